/*
 * Shows the pages of the chosen composites in a cell control and fills in their pictures during
 * idle time. The keys in m_shown give the cell order, and m_cache keeps one entry per key that
 * painting, idle steps, page commands and the pop-up all work from. A page is built the first time
 * something asks for its entry; idle steps then load its pictures bit by bit, the visible page
 * first. Document events drop entries and set m_workPending, which starts the idle work again. A
 * failed page keeps an entry without a page, so it is not built over and over.
 */
#include "screens/forms/PagePreviewView.h"

#include "common/AppEvents.h"
#include "common/MemDC.h"
#include "composite/CompositePage.h"
#include "composite/DocumentComposite.h"
#include "composite/Page.h"
#include "composite/Render.h"
#include "controls/GridTitleTip.h"
#include "design/Design.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/DocumentFoldersEvents.h"
#include "platform/ui/DialogUnits.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Dialog base units set by SetBaseUnits; while either is zero or less, the units are measured from
// the application font.
struct PreviewViewSettings
{
    int dbuX = 0;
    int dbuY = 0;
};

// One instance serves the whole process, so a change reaches all the views.
PreviewViewSettings &PreviewSettings()
{
    static PreviewViewSettings settings;
    return settings;
}

ui::DialogBaseUnits PreviewBaseUnits()
{
    const PreviewViewSettings &s = PreviewSettings();
    if (s.dbuX > 0 && s.dbuY > 0)
        return {s.dbuX, s.dbuY};
    return ui::MeasureDialogBaseUnits(QApplication::font());
}

// Adapts a CCompositePage to the interface the view works with, which lets another factory supply
// pages of a different kind.
class CompositePreviewPage : public CPreviewPage
{
public:
    CompositePreviewPage(CTheDocument *document, const QString &key) : m_page(document, key) {}
    CPage &Page() override { return m_page; }
    bool IsMultiPage() override { return m_page.IsMultiPage(); }
    QString HitTestItem(const jvqImage::TJvqPoint &point, jvqImage::Frame *frame) override
    {
        return m_page.HitTestItem(point, frame);
    }
    bool HasFailed() override { return m_page.ScreenImage().failed != 0; }

private:
    CCompositePage m_page;
};

// The cell's 3-D frame: top and left light, bottom and right dark.
void DrawPreviewCellFrame(QPainter *dc, const QRect &rc)
{
    dc->save();
    // Without antialiasing the one-pixel lines stay sharp; save and restore give the caller its
    // painter back unchanged.
    dc->setRenderHint(QPainter::Antialiasing, false);
    dc->setPen(QColor(0xFF, 0xFF, 0xFF));
    dc->drawLine(rc.topLeft(), rc.topRight());
    dc->drawLine(rc.topLeft(), rc.bottomLeft());
    // The dark lines come last and include their end points, so the top right and bottom left
    // corners, shared with the light lines, end up dark.
    dc->setPen(QColor(0x40, 0x40, 0x40));
    dc->drawLine(rc.bottomLeft(), rc.bottomRight());
    dc->drawLine(rc.topRight(), rc.bottomRight());
    dc->restore();
}

} // namespace

std::unique_ptr<CPreviewPage> MakeCompositePreviewPage(CTheDocument *document, const QString &key)
{
    return std::make_unique<CompositePreviewPage>(document, key);
}

CCompositeFormImagesView::CCompositesCtl::CCompositesCtl(CCompositeFormImagesView &view, QWidget *parent)
    : COwnerCellCtl(1, 1, 0, &view, parent)
{
}

// An empty factory stands for MakeCompositePreviewPage. The commands have to be registered before
// the last call, UpdateToolBar, which asks their handlers for each button's state.
CCompositeFormImagesView::CCompositeFormImagesView(CTheDocument *document, OptionAccess popup, QWidget *parent,
                                                   PreviewPageFactory factory)
    : QWidget(parent),
      m_document(document),
      m_popup(std::move(popup)),
      m_factory(factory ? std::move(factory) : MakeCompositePreviewPage)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_cells = new CCompositesCtl(*this, nullptr);
    m_cells->Create(COwnerCtl::WS_VISIBLE | COwnerCtl::WS_VSCROLL, QRect(), this, 0xFFFF);
    layout->addWidget(m_cells, 1);

    // Flat, along the bottom: first, previous, next, last page, then the static version.
    m_toolBar = new QToolBar(this);
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    QStyle *style = m_toolBar->style();
    const struct
    {
        int id;
        QStyle::StandardPixmap icon;
        const char *tip;
    } buttons[] = {
        {ID_FIRST_PAGE, QStyle::SP_MediaSkipBackward, "First Page"},
        {ID_PREV_PAGE, QStyle::SP_MediaSeekBackward, "Previous Page"},
        {ID_NEXT_PAGE, QStyle::SP_MediaSeekForward, "Next Page"},
        {ID_LAST_PAGE, QStyle::SP_MediaSkipForward, "Last Page"},
        {0, QStyle::SP_CustomBase, nullptr},
        {ID_STATIC_PAGE, QStyle::SP_FileDialogListView, "View Static"},
    };
    for (const auto &b : buttons) {
        if (b.id == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction *action = m_toolBar->addAction(style->standardIcon(b.icon), QString::fromLatin1(b.tip));
        action->setCheckable(b.id == ID_STATIC_PAGE);
        // The handler outlives this local table, so it captures a copy of the id.
        const int id = b.id;
        connect(action, &QAction::triggered, this, [this, id] {
            ExecuteCommand(*this, id);
            // Qt has already flipped a checkable action when it is triggered, so the real state is
            // read back here. A page change can also enable or disable the other buttons.
            UpdateToolBar();
        });
        m_actions[id] = action;
    }
    layout->addWidget(m_toolBar, 0);

    m_tip = new CGridTitleTip(this);
    m_tip->Create(m_cells->viewport());

    RegisterCommands();
    AppEventSource().Attach(this);
    if (m_document)
        m_document->Attach(this);
    UpdateToolBar();
}

// The document is used here, so it must outlive the view. Detaching comes before the pages go, so
// no event finds the view half taken down.
CCompositeFormImagesView::~CCompositeFormImagesView()
{
    AppEventSource().Detach(this);
    if (m_document)
        m_document->Detach(this);
    m_cache.clear();
}

void CCompositeFormImagesView::SetBaseUnits(int dbuX, int dbuY)
{
    PreviewSettings().dbuX = dbuX;
    PreviewSettings().dbuY = dbuY;
}

// The getter and the setter are tested separately, so an option must give both or neither for the
// two methods to work on the same value.
bool CCompositeFormImagesView::PopupOn() const
{
    return m_popup.get ? m_popup.get() : m_ownPopup;
}

void CCompositeFormImagesView::SetPopupOn(bool on)
{
    if (m_popup.set)
        m_popup.set(on);
    else
        m_ownPopup = on;
}

// Leaves a margin of 5 dialog units on each side, where a horizontal unit is a quarter of cx and a
// vertical one an eighth of cy. With base units of 8 by 16 both margins are 10 pixels, so a cell
// of 400 by 300 leaves 380 by 280. The divisions round down: a cx of 7 gives 35 / 4 = 8.
QRect CCompositeFormImagesView::PageArea(const QRect &cell)
{
    const ui::DialogBaseUnits units = PreviewBaseUnits();
    const int dx = 5 * units.cx / 4;
    const int dy = 5 * units.cy / 8;
    return cell.adjusted(dx, dy, -dx, -dy);
}

// Returns null for a command without a button, such as ID_DESCRIPTION_POPUP.
QAction *CCompositeFormImagesView::ToolAction(int id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// Takes each button's state from the command handlers. The page commands look at the visible page,
// so this call can build that page when it is not cached yet.
void CCompositeFormImagesView::UpdateToolBar()
{
    for (const auto &[id, action] : m_actions) {
        const CmdUI ui = QueryCommand(*this, id);
        action->setEnabled(ui.enabled);
        if (action->isCheckable())
            action->setChecked(ui.checked);
    }
}

// Page pointers and entry references taken before this call are invalid after it.
void CCompositeFormImagesView::DropPages()
{
    m_cache.clear();
    m_workPending = true;
}

void CCompositeFormImagesView::RedrawShownPages()
{
    // Only a repaint is asked for: the pages are built when the paint needs them, not here.
    m_tip->Hide();
    if (m_cells->isVisible())
        m_cells->viewport()->update();
}

void CCompositeFormImagesView::SetComposites(const ID_LIST &keys)
{
    m_tip->Hide();
    DropPages();
    // The view keeps a deep copy, so later changes to the caller's list do not reach it. The list
    // is replaced before SetItems, so any painting that follows finds keys matching the new count.
    m_shown = ID_LIST::DeepCopy(keys);
    m_cells->SetItems(int(m_shown.size()), nullptr);
    m_cells->Redraw();
    UpdateToolBar();
}

void CCompositeFormImagesView::ClearAll()
{
    m_tip->Hide();
    DropPages();
    m_shown = ID_LIST();
    m_cells->SetItems(0, nullptr);
    m_cells->Redraw();
    UpdateToolBar();
}

// Finds the entry for a key or builds it on the spot. Failure is remembered too, as an entry whose
// page is null, so callers must test the page before using it.
CCompositeFormImagesView::PAGE_ENTRY &CCompositeFormImagesView::GetPageEntry(const QString &key)
{
    auto it = m_cache.find(key);
    if (it != m_cache.end())
        return it->second;
    PAGE_ENTRY entry;
    try {
        std::unique_ptr<CPreviewPage> page = m_factory(m_document, key);
        if (page) {
            page->Page().BuildPageImage();
            // The page count is read after the build. A composite with several pages opens on page
            // 0, or on -1, the static version, when the count is below 1.
            if (page->IsMultiPage())
                page->Page().SetPageIndex(page->Page().GetPageCount() < 1 ? -1 : 0);
            if (page->HasFailed())
                page.reset();
        }
        entry.page = std::move(page);
    } catch (...) {
        // A page that cannot be built stays without one until the cache is dropped.
        entry.page.reset();
    }
    return m_cache.emplace(key, std::move(entry)).first->second;
}

// Builds the page if needed. The result is null when nothing is shown or the page failed, and it
// must not be kept across a call that can drop pages.
CPreviewPage *CCompositeFormImagesView::VisiblePage()
{
    const int top = m_cells->GetTopIndex();
    if (top < 0 || std::size_t(top) >= m_shown.size())
        return nullptr;
    return GetPageEntry(m_shown.At(std::size_t(top))).page.get();
}

// Does one small piece of work for a composite: checks on its layout or loads one image. True
// means the caller should come back; progress receives the loader's value only when an image load
// was tried, and 0 on failure.
bool CCompositeFormImagesView::StepComposite(const QString &key, int *progress)
{
    CPreviewPage *page = GetPageEntry(key).page.get();
    if (!page)
        return false;
    bool work = false;
    bool failed = false;
    try {
        CPage &p = page->Page();
        if (p.HasPendingImages()) {
            if (!p.UpdateLayout()) {
                work = true; // still being arranged on its worker: come back at the next idle event
            } else {
                std::int32_t loaded = 0;
                work = p.LoadNextImage(&loaded);
                if (progress)
                    *progress = loaded;
            }
        }
        // Asked even when no image was pending, because a page can also report failure without
        // throwing.
        failed = page->HasFailed();
    } catch (...) {
        failed = true;
    }
    if (failed) {
        // Its arrangement or its layers failed: not asked again at every idle step.
        if (progress)
            *progress = 0;
        DropFailedPage(key);
        return false;
    }
    return work;
}

// Empties the entry instead of erasing it, since an erased one would be built again at the next
// paint and fail again. A second call for the same key finds no page and returns at once.
void CCompositeFormImagesView::DropFailedPage(const QString &key)
{
    auto it = m_cache.find(key);
    if (it == m_cache.end() || !it->second.page)
        return;
    it->second.page.reset();
    it->second.drawn = QRect();
    m_tip->Hide();
    const auto &keys = m_shown.Items();
    const auto found = std::find(keys.begin(), keys.end(), key);
    // The key may no longer be among those shown, in which case there is no cell to repaint.
    if (found != keys.end())
        m_cells->InvalidateItem(int(found - keys.begin()));
    // The entry is already empty, so this query disables the page commands without building the
    // page again.
    UpdateToolBar();
}

// Does at most one step that leaves work open, then returns true so that the program stays
// responsive between steps. It returns false once no shown composite has work left.
bool CCompositeFormImagesView::IdleStep()
{
    if (!m_workPending)
        return false;
    const int top = m_cells->GetTopIndex();
    if (top >= 0 && std::size_t(top) < m_shown.size()) {
        if (m_cells->isVisible()) // paints already asked for are done before the page changes
            QCoreApplication::sendPostedEvents(m_cells->window(), QEvent::UpdateRequest);
        // DrawItem reads m_progress during the draw below. Nonzero, it paints the new image over
        // the existing cell; still 0, as when the layout is being arranged, it composes the whole
        // cell. Setting it back to 0 afterwards returns later paints to the whole cell.
        if (StepComposite(m_shown.At(std::size_t(top)), &m_progress)) {
            if (m_cells->isVisible())
                m_cells->DrawItemNow(top);
            m_progress = 0;
            return true;
        }
    }
    // With nothing to do for the visible page, the others get their turn in list order. This also
    // builds pages not seen yet, and their progress is not needed because no cell is drawn for
    // them here.
    for (std::size_t i = 0; i < m_shown.size(); ++i)
        if (StepComposite(m_shown.At(i), nullptr))
            return true;
    m_workPending = false;
    return false;
}

// Draws nothing for an index out of range or an entry without a page, so the background stays.
// Exceptions pass to DrawItem, which drops the page.
void CCompositeFormImagesView::DrawPage(QPainter *dc, int index, const QRect &rcCell)
{
    if (index < 0 || std::size_t(index) >= m_shown.size())
        return;
    PAGE_ENTRY &entry = GetPageEntry(m_shown.At(std::size_t(index)));
    if (!entry.page)
        return;
    const QRect area = PageArea(rcCell);
    // QRect's right and bottom are the last pixels inside, while RECT's lie one past them: a left
    // of 10 and a width of 380 give 389 in the first and 390 in the second. The result is
    // converted back the same way below.
    const jvqImage::RECT rc{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
    jvqImage::RECT drawn;
    RenderPagePreview(dc, rc, &entry.page->Page(), jvqImage::TJvqSize(jvqImage::UNITS_PARENT, 1, 1), 0, false,
                      m_progress, &drawn);
    // CellMouseMove needs this rectangle to turn mouse positions into page positions.
    entry.drawn = QRect(QPoint(drawn.left, drawn.top), QPoint(drawn.right - 1, drawn.bottom - 1));
}

// Has two ways to paint. With progress set it draws straight onto the screen; otherwise it
// composes background and page in an off-screen image and copies that over in one go, which avoids
// flicker. If the direct way throws, the second one repaints the cell.
bool CCompositeFormImagesView::DrawItem(COwnerCellCtl *, QPainter *dc, int index, const QRect &rcCell,
                                        const QRect &rcClip, int)
{
    const auto keyOf = [this](int i) {
        return i >= 0 && std::size_t(i) < m_shown.size() ? m_shown.At(std::size_t(i)) : QString();
    };
    bool whole = m_progress == 0;
    if (!whole) {
        // An image just loaded into the visible page: straight over what is there.
        try {
            DrawPage(dc, index, rcCell);
            return true;
        } catch (...) {
            DropFailedPage(keyOf(index));
            whole = true; // what the failed drawing left goes under the cell's background
        }
    }
    try {
        // After a failed direct drawing the clip is ignored, because the marks it left may lie
        // anywhere in the cell.
        const QRect clip = rcClip.isEmpty() || m_progress != 0 ? rcCell : rcClip;
        // At the screen's own resolution: a scaled screen shows the page sharp.
        QImage off = jvq::DeviceImage(dc, clip.size(), QImage::Format_RGB32);
        const auto background = [&] {
            off.fill(QColor(0xC0, 0xC0, 0xC0));
            QPainter mem(&off);
            // Shifts cell coordinates into the image: with a clip starting at (10, 20), that point
            // lands on pixel (0, 0).
            mem.translate(-clip.topLeft());
            DrawPreviewCellFrame(&mem, rcCell);
        };
        background();
        bool failed = false;
        {
            // This painter lives in its own block so that it has ended before background() may
            // open another; Qt allows one active painter per image.
            QPainter mem(&off);
            mem.translate(-clip.topLeft());
            try {
                DrawPage(&mem, index, rcCell);
            } catch (...) {
                failed = true;
            }
        }
        if (failed) {
            // A page that cannot be drawn shows as the empty cell, never as half a page or as
            // whatever the screen held there before.
            DropFailedPage(keyOf(index));
            background();
        }
        jvq::DrawDeviceImage(dc, clip, off);
        return true;
    } catch (...) {
        return false;
    }
}

void CCompositeFormImagesView::CellLButtonDown(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags,
                                               int x, int y)
{
    COwnerCellCtlOwner::CellLButtonDown(ctl, index, rcCell, flags, x, y);
    m_cells->setFocus(Qt::MouseFocusReason);
}

// Left empty on purpose of the override: a double click does nothing here, and the base class's
// handling is not called.
void CCompositeFormImagesView::CellLButtonDblClk(COwnerCellCtl *, int, const QRect &, unsigned, int, int) {}

// Shows the description of the block under the mouse. It maps the mouse position to the page, asks
// the page what lies there, and maps that block back to pixels to place the tip. It looks only in
// the cache, so moving the mouse does not build a page.
void CCompositeFormImagesView::CellMouseMove(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x,
                                             int y)
{
    COwnerCellCtlOwner::CellMouseMove(ctl, index, rcCell, flags, x, y);
    m_tip->ParentMouseMoved(QPoint(x, y));
    if (!PopupOn() || index < 0 || std::size_t(index) >= m_shown.size())
        return;
    auto it = m_cache.find(m_shown.At(std::size_t(index)));
    // An empty drawn rectangle would also mean a division by zero in the scale below.
    if (it == m_cache.end() || !it->second.page || it->second.drawn.isEmpty())
        return;
    // A failure in here costs only the tip; no exception leaves the mouse handler.
    try {
        const QRect drawn = it->second.drawn;
        CPage &page = it->second.page->Page();
        const jvqImage::TJvqSize size = page.GetPageSize();
        // Page units per pixel. A page 8 wide drawn 400 pixels wide gives 0.02, so a mouse 100
        // pixels right of the centre is at 4 + 100 * 0.02 = 6 on the page.
        const double kx = size.width / drawn.width(), ky = size.height / drawn.height();
        // Mouse to page, about the centres.
        const double dcx = drawn.left() + drawn.width() / 2.0, dcy = drawn.top() + drawn.height() / 2.0;
        const jvqImage::TJvqPoint point(size.units, size.width / 2 + (x - dcx) * kx,
                                        size.height / 2 + (y - dcy) * ky);
        jvqImage::Frame frame;
        const QString subject = it->second.page->HitTestItem(point, &frame);
        if (subject.isEmpty())
            return;
        // The tip pads the text with one space on each side.
        const QString text = m_document ? m_document->GetItemTagText(subject) : subject;
        // The block back into the cell.
        const jvqImage::Frame box = frame.GetBoundingFrame();
        // The same mapping reversed. In that example a block centred at 6 and 1 wide runs from
        // (5.5 - 4) / 0.02 = 75 to (6.5 - 4) / 0.02 = 125 pixels right of the centre.
        const double left = dcx + (box.cx - box.width / 2 - size.width / 2) / kx;
        const double right = dcx + (box.cx + box.width / 2 - size.width / 2) / kx;
        const double bottom = dcy + (box.cy + box.height / 2 - size.height / 2) / ky;
        const double top = dcy + (box.cy - box.height / 2 - size.height / 2) / ky;
        // The corners of a QRect are both inside it, hence the 1 taken off on the right and at the
        // bottom.
        const QRect block(QPoint(int(std::lround(left)), int(std::lround(top))),
                          QPoint(int(std::lround(right)) - 1, int(std::lround(bottom)) - 1));
        QFont font(QApplication::font().family());
        font.setBold(true);
        // The size follows the base units: a cy of 16 gives 14.4, rounded to 14 pixels. Qt needs a
        // pixel size above zero, so 1 is the least.
        font.setPixelSize(std::max(1, int(std::lround(7.2 * PreviewBaseUnits().cy / 8))));
        m_tip->ShowAt(block.center().x(), block.bottom() + 1, text, 14, &block, &font);
    } catch (...) {
    }
}

// The index is not checked here; the commands' enabling tests keep it in range, with -1 for the
// static version. The new page may have pictures to load, so idle work is switched on again.
void CCompositeFormImagesView::ChangePageIndex(int index)
{
    CPreviewPage *page = VisiblePage();
    if (!page)
        return;
    page->Page().SetPageIndex(index);
    m_workPending = true;
    m_cells->DrawItemNow(m_cells->GetTopIndex());
}

void CCompositeFormImagesView::RegisterCommands()
{
    // The page commands act on the visible composite's page; a page that failed disables them.
    auto pageState = [this](bool &multi, int &index, int &count) {
        CPreviewPage *page = VisiblePage();
        multi = page && page->IsMultiPage();
        index = multi ? page->Page().GetPageIndex() : 0;
        count = multi ? page->Page().GetPageCount() : 0;
    };
    OnCommand(
        ID_NEXT_COMPOSITE, [this] { m_cells->SetTopIndex(m_cells->GetTopIndex() + 1); },
        [this](CmdUI &ui) { ui.enabled = m_cells->GetTopIndex() + 1 < m_cells->GetItemCount(); });
    OnCommand(
        ID_PREV_COMPOSITE, [this] { m_cells->SetTopIndex(m_cells->GetTopIndex() - 1); },
        [this](CmdUI &ui) { ui.enabled = m_cells->GetTopIndex() - 1 >= 0; });
    // The action uses VisiblePage() without a null test, so it may run only while the enabling
    // test beside it holds. The same goes for the other page commands that read the current index
    // or count.
    OnCommand(
        ID_NEXT_PAGE, [this] { ChangePageIndex(VisiblePage()->Page().GetPageIndex() + 1); },
        [pageState](CmdUI &ui) {
            bool multi;
            int index, count;
            pageState(multi, index, count);
            // From the static version at -1 the next index is 0, so the command leads to the first
            // page if there is one.
            ui.enabled = multi && index + 1 < count;
        });
    OnCommand(
        ID_PREV_PAGE, [this] { ChangePageIndex(VisiblePage()->Page().GetPageIndex() - 1); },
        [pageState](CmdUI &ui) {
            bool multi;
            int index, count;
            pageState(multi, index, count);
            ui.enabled = multi && index - 1 >= 0;
        });
    OnCommand(
        ID_FIRST_PAGE, [this] { ChangePageIndex(0); },
        [pageState](CmdUI &ui) {
            bool multi;
            int index, count;
            pageState(multi, index, count);
            ui.enabled = multi && count > 0 && index != 0;
        });
    OnCommand(
        ID_LAST_PAGE, [this] { ChangePageIndex(VisiblePage()->Page().GetPageCount() - 1); },
        [pageState](CmdUI &ui) {
            bool multi;
            int index, count;
            pageState(multi, index, count);
            // With 3 pages this is off at index 2 and on elsewhere, the static version included.
            ui.enabled = multi && count > 0 && count != index + 1;
        });
    OnCommand(
        ID_STATIC_PAGE, [this] { ChangePageIndex(VisiblePage()->Page().GetPageIndex() != -1 ? -1 : 0); },
        [pageState](CmdUI &ui) {
            bool multi;
            int index, count;
            pageState(multi, index, count);
            ui.enabled = multi;
            ui.checked = multi && index == -1;
        });
    OnCommand(
        ID_DESCRIPTION_POPUP,
        [this] {
            SetPopupOn(!PopupOn());
            // Switching off removes a tip already on screen; switching on shows nothing until the
            // mouse moves over a drawn page.
            if (!PopupOn())
                m_tip->Hide();
        },
        [this](CmdUI &ui) {
            ui.enabled = true;
            ui.checked = PopupOn();
        });
}

int32_t CCompositeFormImagesView::OnEvent(EventSource *source, Event *event)
{
    if (source == &AppEventSource()) {
        if (auto *idle = EventAs<IdleTimeEvent>(event)) {
            // Tested again after the step, because IdleStep clears the flag when it finds nothing
            // left to do.
            if (m_workPending)
                IdleStep();
            // The program raises idle time after input and while someone asks for it: with
            // pictures still to load, ask, so the preview fills in without the mouse moving.
            if (m_workPending)
                idle->moreIdle = 1;
            return 0;
        }
    }
    if (IsEventOf<DesignsChange>(event)) {
        // A template read again (changed on disk, added or removed) shows at once: the
        // visible page is built anew by its paint, with no input needed to start idle work,
        // and a page with no picture left to load is drawn again all the same.
        DropPages();
        RedrawShownPages();
        return 0;
    }
    if (IsEventOf<FileCloseEvent>(event)) {
        ClearAll();
    } else if (auto *changed = EventAs<CompositeChangedEvent>(event)) {
        // Only the changed composite loses its page. One without an entry needs no idle work, as
        // it is built when first asked for.
        auto it = m_cache.find(changed->key);
        if (it != m_cache.end()) {
            m_cache.erase(it);
            m_workPending = true;
        }
        if (m_cells->isVisible()) {
            const auto &keys = m_shown.Items();
            auto found = std::find(keys.begin(), keys.end(), changed->key);
            if (found != keys.end())
                m_cells->InvalidateItem(int(found - keys.begin()));
        }
    } else if (IsEventOf<FolderEvent>(event) || IsEventOf<ItemEvent>(event)) {
        // These events are not traced to single composites, so all the pages are dropped.
        DropPages();
        RedrawShownPages();
    }
    return 0;
}

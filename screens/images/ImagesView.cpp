// The images view's core: creation and layout, the list of cells and its rebuild, the
// document's events, the selection and set requests, and the keys it pre-translates.
#include "common/EventGuard.h"
#include "screens/images/ImagesView.h"
#include "screens/images/ImagesWaitCursor.h"

#include "common/AppEvents.h"
#include "common/MyException.h"
#include "common/ObjectID.h"
#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/PropertiesEvents.h"
#include "images/EditImage.h"
#include "images/ImageEvents.h"
#include "images/ImageLinkEvents.h"
#include "images/ImageSelectionEvents.h"
#include "images/ImageViewRequests.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageLinks.h"
#include "images/JobImages.h"
#include "platform/registry/Profile.h"

#include <QSet>
#include "screens/images/ChromaKeyTool.h"
#include "screens/images/ImageFilterDlg.h"
#include "screens/images/ImagesEvents.h"
#include "screens/images/ImagesOptions.h"
#include "shell/CellLayoutBar.h"
#include "shell/ShellEvents.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolBar>

#include <algorithm>
#include <set>

namespace {

const QString kImageListSection = QStringLiteral("Settings\\ImageList");
int g_barcodeBeepDelay = 200;

// Works out the cell measures in pixels, cutting fractions off. The sizes depend on the vertical
// unit alone: with y at 16 the margin is 7, the label strip 24 and the number box 15 (from 15.6).
CImagesView::CELL_GEOMETRY MakeGeometry(int x, int y)
{
    CImagesView::CELL_GEOMETRY g;
    g.dbuX = x;
    g.dbuY = y;
    g.margin = int(y * 3.5 / 8);
    g.labelHeight = int(y * 12.0 / 8);
    g.numberBoxHeight = int(y * 7.8 / 8);
    return g;
}

CImagesView::CELL_GEOMETRY &GeometryStore()
{
    // Measured at the first use and not at program start, when the font system that dialog units
    // depend on may not be ready.
    static CImagesView::CELL_GEOMETRY geometry = [] {
        const QSize units = CGridCtrl::DialogBaseUnits();
        return MakeGeometry(units.width(), units.height());
    }();
    return geometry;
}

// The leading decimal digits of a text as a number, as atoi reads them; false without any.
bool ImagesLeadingNumber(const QString &text, int &number)
{
    // " -12ab" gives -12, while "ab" and a lone "-" give false. A run of digits too large for an
    // int also gives false, because toInt fails.
    int i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    const int start = i;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    const int digits = i;
    while (i < text.size() && text[i].isDigit())
        ++i;
    if (i == digits)
        return false;
    bool ok = false;
    number = text.mid(start, i - start).toInt(&ok);
    return ok;
}

// The values are positional, so their order must follow the members of CELL_LAYOUT_COMMANDS. The
// tool bar and the command registration both take their ids from here and so cannot differ.
CELL_LAYOUT_COMMANDS LayoutCommands()
{
    return {ID_ARRANGE_OFF, ID_ARRANGE_ON, ID_CELL_SIZE, ID_LOCK_CELL_SIZE};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The cell list.

CImagesView::CListCtl::CListCtl(CImagesView &view, QWidget *parent)
    : COwnerCellCtl(1, 1, OCS_DEFERDRAW | OCS_MULTISELECT, &view, parent), m_view(view)
{
}

// Each handler stores the modifiers before the base class acts, so that code the base calls back
// into sees those of the present event.
#define QV_IMAGES_LIST_INPUT(Handler, Type)                                                                           \
    void CImagesView::CListCtl::Handler(Type *e)                                                                      \
    {                                                                                                                 \
        m_inputModifiers = e->modifiers();                                                                            \
        COwnerCellCtl::Handler(e);                                                                                    \
    }
QV_IMAGES_LIST_INPUT(mousePressEvent, QMouseEvent)
QV_IMAGES_LIST_INPUT(mouseReleaseEvent, QMouseEvent)
QV_IMAGES_LIST_INPUT(mouseDoubleClickEvent, QMouseEvent)
QV_IMAGES_LIST_INPUT(wheelEvent, QWheelEvent)
QV_IMAGES_LIST_INPUT(keyPressEvent, QKeyEvent)
QV_IMAGES_LIST_INPUT(keyReleaseEvent, QKeyEvent)
#undef QV_IMAGES_LIST_INPUT

void CImagesView::CListCtl::paintEvent(QPaintEvent *e)
try {
    COwnerCellCtl::paintEvent(e);
    // Drawn after the base has painted the cells, so the marquee lies on top of them, in viewport
    // coordinates.
    if (m_view.m_marquee.active && !m_view.m_marquee.shown.isNull()) {
        QPainter painter(viewport());
        painter.drawImage(m_view.m_marquee.rect.topLeft(), m_view.m_marquee.shown);
    }
} catch (...) {
    // Qt does not support exceptions leaving an event handler, so the failure is dealt with here.
    EndFailedPaint();
}

void CImagesView::CListCtl::mouseMoveEvent(QMouseEvent *e)
try {
    m_inputModifiers = e->modifiers();
    // Stored before the base handler runs, so whatever it calls sees this position and not the
    // previous one.
    m_view.m_cursorPoint = e->position().toPoint();
    COwnerCellCtl::mouseMoveEvent(e);
} catch (...) {
    ReportEventFailure();
}

// ---------------------------------------------------------------------------------------------
// Geometry and colours.

void CImagesView::SetBaseUnits(int dbuX, int dbuY)
{
    // Replaces the whole set, so the margin and heights follow the new units. Nothing is laid out
    // again here.
    GeometryStore() = MakeGeometry(dbuX, dbuY);
}

const CImagesView::CELL_GEOMETRY &CImagesView::Geometry()
{
    return GeometryStore();
}

// The image area has a margin at the left, top and right and ends where the label strip begins.
// For a 200 by 200 cell at the origin with margin 7 and label height 24 it is 186 wide and 169
// high, starting at 7, 7.
QRect CImagesView::GetCellImageRect(const QRect &cell)
{
    const CELL_GEOMETRY &g = Geometry();
    return QRect(cell.left() + g.margin, cell.top() + g.margin, cell.width() - 2 * g.margin,
                 cell.height() - g.margin - g.labelHeight);
}

// The label strip at the cell's bottom, drawn in by one pixel on each side. In the same 200 by 200
// cell it starts at 1, 177 and measures 198 by 22.
QRect CImagesView::GetCellLabelRect(const QRect &cell)
{
    const CELL_GEOMETRY &g = Geometry();
    return QRect(cell.left() + 1, cell.top() + cell.height() - g.labelHeight + 1, cell.width() - 2, g.labelHeight - 2);
}

// One set of colours for all views of the process; Create overwrites its defaults with the
// profile's values.
CImagesView::CELL_COLOURS &CImagesView::Colours()
{
    static CELL_COLOURS colours;
    return colours;
}

void CImagesView::SetBarcodeBeepDelay(int milliseconds)
{
    g_barcodeBeepDelay = milliseconds;
}

// ---------------------------------------------------------------------------------------------
// Life.

CImagesView::CImagesView(CTheDocument &doc, ImagesScreenServices services, QWidget *parent)
    : CCellListView(Geometry().dbuY, parent), m_doc(doc), m_services(std::move(services))
{
    // Checked first because the lines below already read the options through this pointer.
    if (!m_services.options)
        throw std::invalid_argument("CImagesView: no options store");
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Remembered so that a later OptionsChange can tell whether this one setting changed.
    m_chromaKeyAllowed = Options().Read().useChromaKey;
    m_rememberedModes.fill(ChromaKeyToolState().viewMode);
    // Only the interval is set here; the timer is not started.
    m_sampleTimer.setInterval(200);
    QObject::connect(&m_sampleTimer, &QTimer::timeout, this, [this] { OnSampleTimer(); });
    // The list does not exist until Create, which is why the command handlers test m_list.
    RegisterCommands();
}

CImagesView::~CImagesView()
{
    // Uses the same section and name as the Load in Create, so the cell arrangement comes back
    // with the next view.
    m_arrange.Save(kImageListSection, QStringLiteral("Cell"));
    // The cells' id texts go before the owner does.
    DestroyCellList();
}

// A null tool is replaced by a standard one. The order matters: the bars and the list are made
// first, then the view is attached to its event sources, and the layout comes last because
// LayoutChildren does nothing until the tool bar, list and focus marker all exist. A false return
// leaves before the view is attached.
bool CImagesView::Create(std::unique_ptr<ChromaKeyTool> tool)
{
    m_keyTool = tool ? std::move(tool) : std::make_unique<ChromaKeyTool>(*this);

    m_toolBar = CreateCellLayoutBar(this, QStringLiteral("ImagesViewToolBar"), LayoutCommands(), [this](int id) { RunCommand(id); });

    // The bar works on the same options store as the view, so a filter set there is the one the
    // view reads.
    m_filterBar = new CImageFilterDlg(m_doc, Options());
    if (!m_filterBar->Create(this))
        return false;
    m_filterBar->show();

    // The tool may supply no bar, so its uses are guarded by a test. It stays hidden until
    // LayoutChildren finds the chroma-key tool chosen.
    m_chromaBar = m_keyTool->CreateBar(this);
    if (m_chromaBar)
        m_chromaBar->hide();

    m_list = new CListCtl(*this, nullptr);
    if (!CreateCellList(*m_list, this, QStringLiteral("ImagesCellList")))
        return false;

    auto *indicator = new QLabel(this);
    indicator->setObjectName(QStringLiteral("FocusIndicator"));
    QImage marker(11, 11, QImage::Format_RGB32);
    marker.fill(Qt::black);
    indicator->setPixmap(QPixmap::fromImage(marker));
    m_list->SetFocusMarker(indicator);
    m_focusMarker = indicator;

    // Attached after the list is made, because several branches of OnEvent use m_list without
    // testing it.
    m_doc.Attach(this);
    AppEventSource().Attach(this);

    m_arrange.Load(kImageListSection, QStringLiteral("Cell"));
    CELL_COLOURS &colours = Colours();
    // The colour in force is passed as the default, so an entry missing from the profile changes
    // nothing. The casts are there because the profile deals in int while colours are unsigned.
    colours.voidColour = std::uint32_t(GetProfileInt(kImageListSection, QStringLiteral("ColorVoid"), int(colours.voidColour)));
    colours.selected = std::uint32_t(GetProfileInt(kImageListSection, QStringLiteral("ColorSelected"), int(colours.selected)));
    colours.background =
        std::uint32_t(GetProfileInt(kImageListSection, QStringLiteral("ColorBackground"), int(colours.background)));
    colours.text = std::uint32_t(GetProfileInt(kImageListSection, QStringLiteral("ColorText"), int(colours.text)));

    RecalcLayout();
    // The view starts empty and disabled; Refresh fills and enables it when a job is created or
    // opened.
    ClearList();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Layout and tools.

bool CImagesView::SetImageTool(ImageTool tool)
{
    // Choosing the tool already in use counts as success and costs no layout. False is returned
    // just for the chroma-key tool while the options do not allow it.
    if (tool == m_tool)
        return true;
    if (tool == ImageToolChromaKey && !m_chromaKeyAllowed)
        return false;
    // Set before the layout, which reads m_tool to decide whether the chroma-key bar takes up
    // room.
    m_tool = tool;
    RecalcLayout();
    if (m_list)
        m_list->Redraw();
    return true;
}

void CImagesView::RecalcLayout()
{
    LayoutChildren(width(), height());
}

void CImagesView::LayoutChildren(int cx, int cy)
{
    // A resize can arrive before Create has made all the parts, and then there is nothing to
    // place.
    if (!m_toolBar || !m_list || !m_focusMarker)
        return;
    int top = 0;
    // The bars are stacked from the top and the cells get the rest. With a filter bar 30 high and
    // a chroma-key bar 40 high, the cells start at 70; without the chroma-key tool they start at
    // 30.
    if (m_filterBar) {
        const int h = m_filterBar->HeightForWidth(cx);
        m_filterBar->setGeometry(0, 0, cx, h);
        top += h;
    }
    if (m_chromaBar) {
        if (m_tool == ImageToolChromaKey) {
            // A bar whose height is zero keeps zero; otherwise the larger of its minimum and its
            // preferred height is used.
            const int h = m_chromaBar->height() > 0 ? std::max(m_chromaBar->minimumHeight(), m_chromaBar->sizeHint().height()) : 0;
            m_chromaBar->setGeometry(0, top, cx, h);
            m_chromaBar->show();
            top += h;
        } else {
            m_chromaBar->hide();
        }
    }
    PlaceCellWindows(cx, cy, top);
    RelayoutCells();
}

void CImagesView::paintEvent(QPaintEvent *)
try {
    // The children cover the view; the area behind the bars is the window colour.
    QPainter p(this);
    // The constructor set WA_OpaquePaintEvent, so Qt does not clear the background and any gap
    // between the children must be filled here.
    p.fillRect(rect(), palette().window());
} catch (...) {
    EndFailedPaint();
}

// ---------------------------------------------------------------------------------------------
// The list of cells.

void CImagesView::SetActive(bool active)
{
    // Set before the rebuild, since RebuildList in an inactive view would just mark itself pending
    // again.
    m_active = active;
    if (active && m_rebuildPending) {
        m_rebuildPending = false;
        RebuildList();
    }
    if (m_filterBar && m_filterBar->IsActive() != active)
        m_filterBar->SetActive(active);
}

bool CImagesView::IsImageShown(const QString &)
{
    // The answer does not depend on the id, so OnImageAdded gives a new image its cell at once.
    // RebuildList takes its set from GetShownImageIds instead.
    return true;
}

bool CImagesView::VetoRemoveImages(const ID_LIST &)
{
    return false;
}

// Gives the text for what the image is matched with, trying subject, folder and miscellaneous text
// in that order. For a subject or folder the tag text comes first and the label or name stands in
// when the tag is empty. An image without a match row gives an empty text.
QString CImagesView::GetMatchText(const QString &id)
{
    const QString row = m_doc.GetMatchIdForImage(id);
    if (row.isEmpty())
        return QString();
    if (m_doc.IsMatchedWithSubject(row)) {
        const QString subject = m_doc.GetMatchedSubjectId(row);
        // A job saved before removals unmatched their rows may still name a lost subject.
        if (!m_doc.ItemExists(subject))
            return QString();
        const QString tag = m_doc.GetItemTagText(subject);
        return !tag.isEmpty() ? tag : m_doc.GetItemLabel(subject);
    }
    if (m_doc.IsMatchedWithFolder(row)) {
        const QString folder = m_doc.GetMatchedFolderId(row);
        const QString tag = m_doc.GetFolderTagText(folder);
        return !tag.isEmpty() ? tag : m_doc.GetFolderName(folder);
    }
    if (m_doc.IsMatchedWithMisc(row))
        return m_doc.GetMatchMiscText(row);
    return QString();
}

// Image 3 against image 7 gives -1 and the reverse gives 1. RebuildList repeats this order in its
// own sort, so the two have to be changed together.
int CImagesView::CompareByNumber(const QString &a, const QString &b)
{
    const std::int32_t na = JobImageAdjustments::Of(m_doc).GetImageNumber(a);
    const std::int32_t nb = JobImageAdjustments::Of(m_doc).GetImageNumber(b);
    if (na != nb)
        return nb < na ? 1 : -1;
    // Equal numbers are ordered by id: answering -1 both ways is no order a sort can rely on.
    if (a == b)
        return 0;
    return CObjectID(a) < CObjectID(b) ? -1 : 1;
}

void CImagesView::ShowError(const std::function<void()> &work)
{
    ReportExceptions(work);
}

void CImagesView::Refresh()
{
    // In an inactive view this just marks the rebuild as pending, but the list is enabled all the
    // same and fills on activation.
    RebuildList();
    if (m_list)
        m_list->setEnabled(true);
}

void CImagesView::ClearList()
{
    if (!m_list)
        return;
    m_list->setEnabled(false);
    m_list->DeleteAllItems();
    // Emptied together with the list, because the handles it holds name cells that no longer
    // exist.
    m_idMap.clear();
    if (m_keyTool)
        m_keyTool->ForgetAll();
}

// Brings the cells into line with the images to show by working on the difference. With cells 1,
// 2, 3 and images 2, 3, 4 wanted, cell 1 is removed, 4 is added, and 2 and 3 stay as they are with
// their handles. While the view is inactive the work is put off, and several requests end in one
// rebuild.
void CImagesView::RebuildList()
{
    if (!m_active) {
        m_rebuildPending = true;
        return;
    }
    if (!m_list)
        return;
    ImagesWaitCursor wait;
    const bool redraw = m_list->SetRedraw(false);
    ShowError([&] {
        const ID_LIST shown = GetShownImageIds();
        // Looked up by hash: the id order, which compares the ids' leading numbers, is not
        // needed to tell which images to show.
        QSet<QString> wanted;
        wanted.reserve(qsizetype(shown.Items().size()));
        std::vector<QString> missing;
        // The set also drops repeats, so an id listed twice is entered in missing once.
        for (const QString &id : shown.Items())
            if (!wanted.contains(id)) {
                wanted.insert(id);
                if (!HasImageId(id))
                    missing.push_back(id);
            }
        // The index moves on just when a cell stays, because a removal brings the next cell to the
        // same index. With a, b, c and b unwanted, b goes at index 1 and c is tested there next.
        // The loop ends only if RemoveImageId really deletes the cell, so each cell's id must be
        // in m_idMap.
        int index = 0;
        while (index < m_list->GetItemCount()) {
            const QString id = GetItemIdAt(index);
            if (!wanted.contains(id))
                RemoveImageId(id);
            else
                ++index;
        }
        if (m_list->GetItemCount() == 0) {
            // A list built from nothing (a job just opened): the images are put in order once
            // and appended. Put at its place one by one, each image moved and renumbered every
            // image behind it, which grew with the square of the job's images.
            // Each image's number is looked up once, not at every comparison of the sort.
            JobImageAdjustments &images = JobImageAdjustments::Of(m_doc);
            std::vector<std::pair<std::int32_t, QString>> numbered;
            numbered.reserve(missing.size());
            // std::move is just a cast; the text is taken inside emplace_back, after
            // GetImageNumber has read it. The strings in missing are not used again in this
            // branch.
            for (QString &id : missing)
                numbered.emplace_back(images.GetImageNumber(id), std::move(id));
            // As CompareByNumber: by number, equal numbers by id.
            std::sort(numbered.begin(), numbered.end(), [](const auto &a, const auto &b) {
                if (a.first != b.first)
                    return a.first < b.first;
                // Equal ids answer false, as std::sort requires of its comparison.
                return a.second != b.second && CObjectID(a.second) < CObjectID(b.second);
            });
            for (const auto &[number, id] : numbered)
                AddImageId(id, false);
        } else {
            for (const QString &id : missing)
                AddImageId(id);
        }
        // Needed even when nothing was added, since cells that stayed may have new numbers.
        m_list->SortItems();
    });
    (void)redraw;
    // Stands outside ShowError, so that an error reported there does not leave the list without
    // drawing. Drawing is switched on whatever its earlier state was.
    m_list->SetRedraw(true);
    RelayoutCells();
}

// An image has at most one cell: a known id returns its present handle and adds nothing. Pass
// sorted as false only when the ids come in order already, as the new cell is then put at the end.
std::uint32_t CImagesView::AddImageId(const QString &id, bool sorted)
{
    const auto found = m_idMap.find(id);
    if (found != m_idMap.end())
        return found->second;
    // The cell's item data points to this copy, which GetItemIdAt reads back. Once the insertion
    // succeeds it goes with the cell; if it fails, the copy is deleted below.
    auto *copy = new (std::nothrow) QString(id);
    if (!copy)
        throw CMyException(E_OUTOFMEMORY, "E_OUTOFMEMORY", "ImagesView", 401);
    const ITEMHANDLE handle = sorted ? m_list->InsertSorted(copy) : m_list->InsertItem(m_list->GetItemCount(), copy);
    if (handle.index < 0) {
        delete copy;
        throw CMyException(E_OUTOFMEMORY, "E_OUTOFMEMORY", "ImagesView", 401);
    }
    // Entered after the insertion has succeeded, so the map never names a cell that was not made.
    m_idMap[id] = handle.id;
    return handle.id;
}

bool CImagesView::RemoveImageId(const QString &id)
{
    const auto found = m_idMap.find(id);
    if (found == m_idMap.end())
        return false;
    // Copied out before the entry is erased, as the iterator is invalid afterwards. Erasing first
    // means that code called during the deletion no longer finds the id.
    const std::uint32_t handle = found->second;
    m_idMap.erase(found);
    m_list->DeleteItem(ITEMREF::ById(handle));
    if (m_keyTool)
        m_keyTool->ForgetImage(id);
    return true;
}

bool CImagesView::HasImageId(const QString &id) const
{
    return m_idMap.count(id) != 0;
}

// Zero means that the image has no cell; RedrawCell and the selection methods test for it and skip
// such images.
std::uint32_t CImagesView::GetCellHandle(const QString &id) const
{
    const auto found = m_idMap.find(id);
    return found == m_idMap.end() ? 0 : found->second;
}

QString CImagesView::GetItemIdAt(int index) const
{
    // An index outside the list, such as the negative one for no selection, gives an empty id.
    if (!m_list || index < 0 || index >= m_list->GetItemCount())
        return QString();
    const auto *text = static_cast<const QString *>(m_list->GetItemData(ITEMREF(index)));
    return text ? *text : QString();
}

QString CImagesView::IdOfIndex(int index) const
{
    return GetItemIdAt(index);
}

std::vector<QString> CImagesView::CellIds() const
{
    std::vector<QString> ids;
    if (!m_list)
        return ids;
    for (int i = 0; i < m_list->GetItemCount(); ++i)
        ids.push_back(GetItemIdAt(i));
    return ids;
}

// The ids come in cell order, not in the order they were selected; AnswerSelection gives the
// latter.
std::vector<QString> CImagesView::SelectedIds() const
{
    std::vector<QString> ids;
    if (!m_list)
        return ids;
    for (int i = 0; i < m_list->GetItemCount(); ++i)
        if (m_list->IsItemSelected(i))
            ids.push_back(GetItemIdAt(i));
    return ids;
}

void CImagesView::RedrawCell(const QString &id)
{
    const std::uint32_t handle = GetCellHandle(id);
    if (handle)
        m_list->InvalidateItem(ITEMREF::ById(handle));
}

void CImagesView::SelectImage(const QString &id)
{
    const std::uint32_t handle = GetCellHandle(id);
    if (!handle)
        return;
    // An index shifts as cells are inserted, removed or sorted while the handle stays, so the
    // index is looked up just before it is used.
    const int index = m_list->FindItemById(handle);
    m_list->SelectItem(index, true);
}

void CImagesView::SelectImages(const ID_LIST &ids)
{
    if (ids.size() == 1) {
        SelectImage(ids.At(0));
        return;
    }
    // The old selection is dropped first, so an empty list of ids clears the selection. Ids
    // without a cell are passed over.
    m_list->SelectItem(-1, false);
    // Off while the cells change one by one, so that the whole change is announced once, by the
    // event fired below. It is on again before that event goes out.
    m_selectionEvents = false;
    for (const QString &id : ids.Items()) {
        const std::uint32_t handle = GetCellHandle(id);
        if (handle)
            m_list->SetItemSelected(m_list->FindItemById(handle), true);
    }
    m_selectionEvents = true;
    ImageSelectionChangeEvent change;
    m_doc.FireEvent(change);
}

void CImagesView::SetAllSelected(bool select)
{
    // Uses the same switch as SelectImages: one event for all cells, fired even when nothing
    // changed.
    m_selectionEvents = false;
    for (int i = 0; i < m_list->GetItemCount(); ++i)
        m_list->SetItemSelected(i, select);
    m_selectionEvents = true;
    ImageSelectionChangeEvent change;
    m_doc.FireEvent(change);
}

void CImagesView::SelectOnly(int index)
{
    // An index outside the list leaves the selection as it is.
    if (index >= 0 && index < m_list->GetItemCount())
        m_list->SelectItem(index, true);
}

// ---------------------------------------------------------------------------------------------
// Requests and events.

void CImagesView::AnswerSelection(ImageSelectionRequestEvent &request)
{
    // Set before the count is looked at, so that an empty selection is also an answer and not a
    // missing one.
    request.answered = true;
    const int count = m_list->GetSelectedCount();
    if (count == 0) {
        request.kind = SelectionNone;
        return;
    }
    if (count == 1) {
        request.kind = SelectionOne;
        request.id = GetItemIdAt(m_list->GetFirstSelected().index);
        return;
    }
    // Several images are given in the order they were selected: if the cells of images 2, 5 and 9
    // were chosen as 9, 2, 5, the ids come as 9, 2, 5.
    std::vector<std::pair<int, QString>> ordered;
    for (int i = 0; i < m_list->GetItemCount(); ++i)
        if (m_list->IsItemSelected(i))
            ordered.emplace_back(m_list->GetSelectOrder(ITEMREF(i)), GetItemIdAt(i));
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    request.kind = SelectionSeveral;
    ID_LIST ids;
    for (const auto &entry : ordered)
        ids.Add(entry.second);
    request.ids = ids;
}

// With five cells and the first selected at index 2, "from first selected" gives indexes 2, 3 and
// 4, and "after first selected" gives index 3 alone. With nothing selected those two sets are
// empty. An unknown type is answered with an empty set as well.
void CImagesView::AnswerSet(ImageSetRequestEvent &request)
{
    ID_LIST ids;
    const int count = m_list->GetItemCount();
    const int first = m_list->GetFirstSelected().index;
    switch (request.type) {
    case ImageSetShown:
        for (int i = 0; i < count; ++i)
            ids.Add(GetItemIdAt(i));
        break;
    case ImageSetFromFirstSelected:
        if (first >= 0)
            for (int i = first; i < count; ++i)
                ids.Add(GetItemIdAt(i));
        break;
    case ImageSetSelected:
        for (int i = 0; i < count; ++i)
            if (m_list->IsItemSelected(i))
                ids.Add(GetItemIdAt(i));
        break;
    case ImageSetAfterFirstSelected:
        if (first >= 0 && first + 1 < count)
            ids.Add(GetItemIdAt(first + 1));
        break;
    default: break;
    }
    request.answered = true;
    request.ids = ids;
}

void CImagesView::OnImageAdded(const QString &id, bool follow)
{
    if (!IsImageShown(id))
        return;
    // While m_captured is set the cells are left alone and new ids wait for AddQueuedIds. The
    // latest image decides whether to follow, which fits the selection of the last id there.
    if (m_captured) {
        m_pendingIds.push_back(id);
        m_pendingSelect = follow;
        return;
    }
    AddImageId(id);
    m_list->SortItems();
    if (follow)
        SelectImage(id);
}

void CImagesView::AddQueuedIds()
{
    if (m_pendingIds.empty())
        return;
    // Moved out first, so that ids queued while these are being added start a fresh list.
    const std::vector<QString> ids = std::move(m_pendingIds);
    m_pendingIds.clear();
    ShowError([&] {
        // An image may have been removed while it waited. It gets a cell if it still has a number
        // or is still in the job's image list.
        for (const QString &id : ids)
            if (JobImageAdjustments::Of(m_doc).GetImageNumber(id) != 0
                || JobImages::Of(m_doc).GetImagesList().Contains(id))
                AddImageId(id);
        m_list->SortItems();
        if (m_pendingSelect)
            SelectImage(ids.back());
    });
    // Reset outside ShowError, so a failed addition does not carry the wish to select over to the
    // next batch.
    m_pendingSelect = false;
}

// Acts on the first branch that fits the event. Between the begin and end of a bulk change, added,
// removed, replaced and changed images are ignored, and the end makes up for them with one
// rebuild. The later redraw branches are not held back.
int32_t CImagesView::OnEvent(EventSource *, Event *event)
{
    if (IsEventOf<FileNewEvent>(event) || IsEventOf<FileOpenEvent>(event)) {
        Refresh();
    } else if (IsEventOf<FileCloseEvent>(event)) {
        ClearList();
    } else if (auto *added = EventAs<ImageAddedEvent>(event)) {
        if (!m_bulkChange)
            ShowError([&] { OnImageAdded(added->id, added->followImages != 0); });
    } else if (auto *removed = EventAs<ImageRemovedEvent>(event)) {
        if (!m_bulkChange)
            RemoveImageId(removed->id);
    } else if (IsEventOf<ImageReplacedEvent>(event) || IsEventOf<ImageChangedEvent>(event)) {
        if (!m_bulkChange)
            RedrawCell(static_cast<ImageEvent *>(event)->id);
    } else if (IsEventOf<ImageStatusEvent>(event) || IsEventOf<ImageCropScaleChangeEvent>(event) ||
               IsEventOf<ImageColorCorrectChangeEvent>(event) || IsEventOf<ImageChromaKeyChangeEvent>(event) ||
               IsEventOf<ImageRotationChangeEvent>(event)) {
        // The cast is unchecked, so an event type added to this condition must derive from
        // ImageEvent.
        RedrawCell(static_cast<ImageEvent *>(event)->id);
    } else if (auto *folder = EventAs<ImageForFolderEvent>(event)) {
        RedrawCell(folder->image);
    } else if (IsEventOf<AspectRatiosChangeEvent>(event) || IsEventOf<PrimatteViewChange>(event)) {
        if (m_list)
            m_list->Redraw();
    } else if (auto *selection = EventAs<ImageSelectionRequestEvent>(event)) {
        AnswerSelection(*selection);
    } else if (auto *set = EventAs<ImageSetRequestEvent>(event)) {
        AnswerSet(*set);
    } else if (auto *select = EventAs<ImageSelectEvent>(event)) {
        if (select->form == ImageSelectEvent::Single)
            SelectImage(select->id);
        else if (select->form == ImageSelectEvent::List)
            SelectImages(select->ids);
    } else if (IsEventOf<ImageMultipleBeginEvent>(event)) {
        m_bulkChange = true;
    } else if (IsEventOf<ImageMultipleEndEvent>(event)) {
        m_bulkChange = false;
        RebuildList();
    } else if (auto *param = EventAs<CmdLineParamEvent>(event)) {
        OnCommandLine(param->param);
    } else if (auto *message = EventAs<MessageEvent>(event)) {
        // The range holds the virtual keys from Page Up to the Down arrow. The list gets the focus
        // first and then the key, as if it had been pressed there. Other keys without Ctrl are
        // tried as device keys, and handled tells the sender to leave the key alone.
        if (Options().Read().arrowKeysSelect && message->key >= 33 && message->key <= 40) {
            RunCommand(ID_ACTIVATE);
            CellKeyDown(m_list, unsigned(message->key), 1, message->flags);
            message->handled = true;
        } else if (!message->ctrl && HandleDeviceKey(message->key, message->shift)) {
            message->handled = true;
        }
    } else if (auto *barcode = EventAs<BCImageEvent>(event)) {
        OnBarcode(barcode->text);
    } else if (IsEventOf<ImageFilterEvent>(event) || IsEventOf<PrimaryImageIsFirstChangeEvent>(event)) {
        RebuildList();
    } else if (IsEventOf<OptionsChange>(event)) {
        // Other option changes pass without effect here. When chroma key is switched off while its
        // tool is in use, the view falls back to no tool, which also hides the bar.
        const bool allowed = Options().Read().useChromaKey;
        if (allowed != m_chromaKeyAllowed) {
            m_chromaKeyAllowed = allowed;
            if (!allowed && m_tool == ImageToolChromaKey)
                SetImageTool(ImageToolNone);
        }
    }
    return 0;
}

// "FIN12" selects image number 12 and "FITsmith" the images with the file name "smith"; the three
// letters may be in either case. Other parameters are ignored without a beep.
void CImagesView::OnCommandLine(const QString &text)
{
    if (text.size() < 3 || !text.startsWith(QStringLiteral("FI"), Qt::CaseInsensitive))
        return;
    const QChar kind = text[2].toUpper();
    const QString rest = text.mid(3);
    if (kind == QLatin1Char('N')) {
        int number = 0;
        if (ImagesLeadingNumber(rest, number))
            JobImageLinks::Of(m_doc).SelectImageByNumber(number);
    } else if (kind == QLatin1Char('T')) {
        JobImageLinks::Of(m_doc).SelectImagesByFileName(rest);
    }
}

bool CImagesView::SelectByFileName(const QString &name)
{
    return !name.isEmpty() && JobImageLinks::Of(m_doc).SelectImagesByFileName(name) > 0;
}

bool CImagesView::SelectByNumber(const QString &digits)
{
    int number = 0;
    return ImagesLeadingNumber(digits, number) && JobImageLinks::Of(m_doc).SelectImageByNumber(number);
}

// "N42" selects by number and "F" or "T" by file name. After "/" the file name is tried first, and
// the number only if no name fits. An empty text, another first letter or a failed search all end
// in the beep.
void CImagesView::OnBarcode(const QString &text)
{
    bool selected = false;
    if (!text.isEmpty()) {
        const QChar kind = text[0].toUpper();
        const QString value = text.mid(1);
        if (kind == QLatin1Char('/'))
            selected = SelectByFileName(value) || SelectByNumber(value);
        else if (kind == QLatin1Char('F') || kind == QLatin1Char('T'))
            selected = SelectByFileName(value);
        else if (kind == QLatin1Char('N'))
            selected = SelectByNumber(value);
    }
    if (!selected)
        FailBarcode();
}

// The view is the timer's context, so no beep comes if the view is destroyed during the pause.
void CImagesView::FailBarcode()
{
    // A pause first, so the beep is heard apart from the scanner's own.
    QTimer::singleShot(g_barcodeBeepDelay, this, [] { ControlBeep(MB_OK_BEEP); });
}

// ---------------------------------------------------------------------------------------------
// Keys.

bool CImagesView::PreTranslateKey(QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = VirtualKeyFromEvent(event);
    // Escape ends the marquee but is not used up; it goes on through the tests below.
    if (key == VK_ESCAPE && m_marquee.active)
        EndMarquee(false);
    const IMAGES_OPTIONS options = Options().Read();
    if (options.keypadCorrects && (event->modifiers() & Qt::KeypadModifier)) {
        int assignment = -1;
        if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)
            assignment = options.keypadDigits[std::size_t(key - VK_NUMPAD0)];
        else if (key == VK_DIVIDE)
            assignment = options.keypadKeys[0];
        else if (key == VK_MULTIPLY)
            assignment = options.keypadKeys[1];
        else if (key == VK_SUBTRACT)
            assignment = options.keypadKeys[2];
        else if (key == VK_ADD)
            assignment = options.keypadKeys[3];
        else if (key == VK_DECIMAL)
            assignment = options.keypadKeys[4];
        // Odd values raise a slider and even ones lower it, two values to a slider: 7 becomes
        // slider 4 with +1, 8 slider 4 with -1, and 12 slider 6 with -1. Zero or no assignment
        // lets the key go on.
        if (assignment >= 1 && assignment <= 12) {
            ImageDoColorCorrectEvent correct((assignment + 1) / 2, assignment % 2 == 1 ? 1 : -1);
            m_doc.FireEvent(correct);
            return true;
        }
    }
    // Ctrl combinations are left to the key table and the other handlers.
    if (event->modifiers() & Qt::ControlModifier)
        return false;
    return HandleDeviceKey(key, (event->modifiers() & Qt::ShiftModifier) != 0);
}

// Handles the keys of the correction device while the options enable it. True means the key is
// taken, even when there was nothing to do, so that it does not act a second time elsewhere.
bool CImagesView::HandleDeviceKey(int key, bool shift)
{
    if (!Options().Read().useKeypadDevice || !m_list)
        return false;
    auto correct = [this](int slider, int step) {
        ImageDoColorCorrectEvent event(slider, step);
        m_doc.FireEvent(event);
    };
    // Runs the command on the top window in a later turn of the event loop, after the key press
    // has been dealt with. If the window is gone by then, the guard is null and nothing runs.
    auto post = [this](int id) {
        QWidget *target = window();
        QPointer<QWidget> guard(target);
        QTimer::singleShot(0, target, [guard, id] {
            if (auto *commands = dynamic_cast<CCmdTarget *>(guard.data()))
                ExecuteCommand(*commands, id);
        });
    };
    const int count = m_list->GetItemCount();
    const int first = m_list->GetFirstSelected().index;
    switch (key) {
    // Plain letters move a colour slider, and the same letters with Shift change the crop: R is
    // slider 1 up, Shift+R the next scale step.
    case 'R': shift ? StepCropScale(1) : correct(1, 1); return true;
    case 'I': shift ? StepCropScale(-1) : correct(1, -1); return true;
    case 'G': shift ? NudgeCrop(1, 0) : correct(2, 1); return true;
    case 'J': shift ? NudgeCrop(-1, 0) : correct(2, -1); return true;
    case 'B': shift ? NudgeCrop(0, -1) : correct(3, 1); return true;
    case 'K': shift ? NudgeCrop(0, 1) : correct(3, -1); return true;
    case VK_OEM_PERIOD: shift ? correct(5, 1) : correct(4, 1); return true;
    case VK_OEM_COMMA: shift ? correct(5, -1) : correct(4, -1); return true;
    case 'A': post(shift ? ID_CROP_APPLY_REST : ID_COLOR_APPLY_REST); return true;
    case 'O':
        // The conditions are tested here as well, and more strictly than for the menu command: the
        // key wants exactly one selected image, while the command accepts several.
        if (!m_doc.IsReadOnly() && HasImageEditor(m_doc) && m_list->GetSelectedCount() == 1)
            RunCommand(ID_EDIT_IMAGE);
        return true;
    case 'U': RunCommand(ID_ROTATE_LEFT); return true;
    case 'W': RunCommand(ID_ROTATE_RIGHT); return true;
    case 'V': RunCommand(ID_ROTATE_180); return true;
    case VK_OEM_1: RunCommand(shift ? int(ID_UNTAG_IMAGES) : int(ID_IMAGES_OFF)); return true;
    case VK_OEM_3: RunCommand(shift ? int(ID_TAG_IMAGES) : int(ID_IMAGES_ON)); return true;
    // Steps back one image, or one page with Shift. With five cells and none selected it starts at
    // index 4; at index 0 it stays.
    case VK_OEM_2:
        if (shift) {
            if (m_list->HasPrevPage())
                m_list->PageUp();
        } else if (first < 0) {
            if (count > 0)
                SelectOnly(count - 1);
        } else if (first > 0) {
            SelectOnly(first - 1);
        }
        return true;
    // The mirror of the step back: with nothing selected it starts at index 0, and at the last
    // cell it stays.
    case VK_OEM_5:
        if (shift) {
            if (m_list->HasNextPage())
                m_list->PageDown();
        } else if (first < 0) {
            if (count > 0)
                SelectOnly(0);
        } else if (first + 1 < count) {
            SelectOnly(first + 1);
        }
        return true;
    // Switches between no tool and the crop tool; the chroma-key tool is left as it is.
    case VK_OEM_6:
        if (m_tool == ImageToolNone)
            SetImageTool(ImageToolCrop);
        else if (m_tool == ImageToolCrop)
            SetImageTool(ImageToolNone);
        return true;
    // Taken without any effect, so these keys do not reach other handlers.
    case 'C': case 'E': case 'F': case 'L': case 'S': return true;
    default: return false;
    }
}

void CImagesView::RunCommand(int id)
{
    // With execute false this only asks whether the view knows the command. The tool bar is
    // refreshed after running it, since the command may have changed what is checked or enabled.
    if (RouteCommand(id, false, nullptr)) {
        ExecuteCommand(*this, id);
        RefreshToolBar();
        return;
    }
    // Commands the view does not know go up the window's routing.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        // The search stops at the first window, whether or not it takes commands.
        if (w->isWindow()) {
            if (auto *commands = dynamic_cast<CCmdTarget *>(w))
                ExecuteCommand(*commands, id);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Commands of the view that this screen has built so far: the tools, the cell arrangement,
// activation, select all and the external editor.

void CImagesView::RegisterCommands()
{
    OnCommand(ID_TOOL_NONE, [this] { SetImageTool(ImageToolNone); }, [this](CmdUI &ui) { ui.checked = m_tool == ImageToolNone; });
    OnCommand(ID_TOOL_CROP, [this] { SetImageTool(ImageToolCrop); }, [this](CmdUI &ui) { ui.checked = m_tool == ImageToolCrop; });
    OnCommand(
        ID_TOOL_CHROMA_KEY, [this] { SetImageTool(ImageToolChromaKey); },
        [this](CmdUI &ui) {
            ui.enabled = m_chromaKeyAllowed;
            ui.checked = m_tool == ImageToolChromaKey;
        });
    // The shared layout commands reach the view through these callbacks: the arrangement they
    // edit, the room for cells (empty before the list exists) and the layout to run afterwards.
    RegisterCellLayoutCommands(
        *this, LayoutCommands(), m_arrange, [this] { return m_list ? m_list->GetClientRect() : QRect(); },
        [this] { RelayoutCells(); },
        {[this] {
             // 2.5 horizontal units in from the left and as many pixels up from the bottom,
             // where the view's layout bar starts.
             const int in = int(2.5 * Geometry().dbuX / 4);
             // With a horizontal unit of 8, in is 5, so the point lies five pixels from the left
             // and five above the bottom.
             return mapToGlobal(QPoint(in, height() - in));
         },
         this});
    OnCommand(ID_ACTIVATE, [this] {
        if (m_list)
            m_list->setFocus();
    });
    OnCommand(
        ID_EDIT_SELECT_ALL, [this] { SetAllSelected(true); },
        [this](CmdUI &ui) { ui.enabled = m_list && m_list->GetItemCount() > 0; });
    OnCommand(
        ID_EDIT_IMAGE,
        [this] {
            // Checked here too, so that a read-only job stays unchanged even if the command is run
            // without asking for its state.
            if (m_doc.IsReadOnly())
                return;
            ShowError([&] { EditImages(m_doc, ID_LIST(SelectedIds())); });
        },
        [this](CmdUI &ui) {
            ui.enabled = !m_doc.IsReadOnly() && HasImageEditor(m_doc) && m_list && m_list->GetSelectedCount() > 0;
        });
    RegisterImageCommands();
}

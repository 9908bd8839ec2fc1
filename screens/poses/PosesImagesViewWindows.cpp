// The Poses images pane's windows: the status strip, the assignment strip, the cell list and
// the layout bar, their layout, the fonts and metrics, the commands and the settings kept
// under "Settings\PosesImageList".
#include "common/EventGuard.h"
#include "screens/poses/PosesImagesView.h"

#include "common/AppEvents.h"
#include "common/MemDC.h"
#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "images/EditImage.h"
#include "images/JobImageAdjustments.h"
#include "platform/registry/Profile.h"
#include "screens/poses/Poses.h"
#include "screens/poses/PosesAssignCtl.h"
#include "shell/CellLayoutBar.h"

#include <QLabel>
#include <QPainter>
#include <QPolygon>
#include <QToolBar>

namespace {

// Sets the pane up and connects it. The constructor only fills the command table; Create then
// makes the strips and the cell windows, loads the settings, lays everything out, attaches to the
// event sources and finally loads the state of a job that is already open. Because commands are
// registered before any window exists, their handlers look at the list when they run. The find
// requirements decide which status icons show, and with them the split between the two strips. The
// display settings are written back when the pane is destroyed.
const QString kPosesImageListSection = QStringLiteral("Settings\\PosesImageList");

// The first call takes the units from the grid control's dialog base units. The reference is
// writable so that SetBaseUnits can replace them; it has to do so before a pane is made, because
// the constructor already hands dbuY to its base class.
CPosesImagesView::GEOMETRY &PosesImagesGeometryStore()
{
    static CPosesImagesView::GEOMETRY geometry = [] {
        const QSize units = CGridCtrl::DialogBaseUnits();
        CPosesImagesView::GEOMETRY g;
        g.dbuX = units.width();
        g.dbuY = units.height();
        return g;
    }();
    return geometry;
}

// The layout bar and the command table both take this list, so the bar's buttons and the
// registered commands stay the same four.
CELL_LAYOUT_COMMANDS PosesLayoutCommands()
{
    return {ID_ARRANGE_OFF, ID_ARRANGE_ON, ID_CELL_SIZE,
            ID_LOCK_CELL_SIZE};
}

QImage MakeStatusIcon(int index)
{
    // 16 × 16 pictures on a transparent ground: the three corner marks, a face, a brush, a tag.
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before painting.
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setPen(Qt::NoPen);
    auto corner = [&](const QColor &colour) {
        QPolygon triangle;
        triangle << QPoint(15, 15) << QPoint(3, 15) << QPoint(15, 3);
        p.setBrush(colour);
        p.drawPolygon(triangle);
    };
    // Pictures 1 and 2 use the same near-black and red as the corner mark in the cells. Index 0
    // and unknown numbers leave the picture transparent.
    switch (index) {
    case 1: corner(QColor(32, 32, 32)); break;
    case 2: corner(QColor(255, 96, 96)); break;
    case 3: corner(QColor(196, 196, 196)); break;
    case 4:
        p.setBrush(QColor(255, 220, 120));
        p.setPen(QColor(96, 64, 0));
        p.drawEllipse(QRect(1, 1, 13, 13));
        p.setBrush(QColor(96, 64, 0));
        p.drawRect(QRect(5, 5, 1, 2));
        p.drawRect(QRect(10, 5, 1, 2));
        p.drawLine(QPoint(5, 10), QPoint(10, 10));
        break;
    case 5:
        p.setBrush(QColor(128, 80, 32));
        p.drawRect(QRect(9, 1, 3, 8));
        p.setBrush(QColor(160, 160, 160));
        p.drawRect(QRect(8, 9, 5, 2));
        p.setBrush(QColor(48, 96, 224));
        p.drawRect(QRect(7, 11, 7, 4));
        break;
    case 6:
        p.setBrush(QColor(255, 240, 160));
        p.setPen(QColor(96, 96, 96));
        p.drawRect(QRect(2, 4, 12, 8));
        break;
    default: break;
    }
    return icon;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Metrics.

void CPosesImagesView::SetBaseUnits(int dbuX, int dbuY)
{
    PosesImagesGeometryStore().dbuX = dbuX;
    PosesImagesGeometryStore().dbuY = dbuY;
}

const CPosesImagesView::GEOMETRY &CPosesImagesView::Geometry()
{
    return PosesImagesGeometryStore();
}

QString CPosesImagesView::GetSettingsKey()
{
    return kPosesImageListSection;
}

// ---------------------------------------------------------------------------------------------
// The cell list.

CPosesImagesView::CListCtl::CListCtl(CPosesImagesView &view, QWidget *parent)
    : COwnerCellCtl(1, 1, OCS_AUTOHIDESCROLL, &view, parent)
{
}

// ---------------------------------------------------------------------------------------------
// The status strip.

CPosesImagesView::CStatusCtl::CStatusCtl(QWidget *parent) : COwnerCtl(nullptr, parent)
{
}

QImage CPosesImagesView::CStatusCtl::Icon(int index)
{
    // The pictures are drawn once, at the first call, and shared by all strips. An index outside 0
    // to 6 gives the empty picture.
    static const std::vector<QImage> icons = [] {
        std::vector<QImage> out;
        for (int i = 0; i < 7; ++i)
            out.push_back(MakeStatusIcon(i));
        return out;
    }();
    return index >= 0 && index < int(icons.size()) ? icons[std::size_t(index)] : icons[0];
}

int CPosesImagesView::CStatusCtl::GetIdealWidth()
{
    // A negative width means it has yet to be worked out. SetIconsShown resets it, but
    // SetBaseUnits does not.
    if (m_width < 0) {
        const GEOMETRY &g = Geometry();
        const int shown = (m_showPoses ? 1 : 0) + (m_showRetouch ? 1 : 0);
        // This is two side margins, 16 pixels for each picture shown and a gap for each optional
        // one. With dbuX 8 both optional icons give 14 + 48 + 10 = 72, one gives 51 and none gives
        // 30.
        m_width = 2 * g.H(3.5) + 48 - 16 * (2 - shown) + g.H(2.5) * shown;
    }
    return m_width;
}

void CPosesImagesView::CStatusCtl::SetIconsShown(bool poses, bool retouch)
{
    m_showPoses = poses;
    m_showRetouch = retouch;
    // The new width takes effect only when the parent lays out again, which
    // OnFindRequirementsChanged does right after this call.
    m_width = -1;
    Redraw();
}

void CPosesImagesView::CStatusCtl::ClearState()
{
    // Only the drawing is switched off; the getters keep returning the last state until the next
    // SetState.
    m_shown = false;
    Redraw();
}

void CPosesImagesView::CStatusCtl::SetState(int primary, bool missingPoses, bool retouch)
{
    m_primary = primary;
    m_missing = missingPoses;
    m_retouch = retouch;
    m_shown = true;
    Redraw();
}

void CPosesImagesView::CStatusCtl::Paint(QPainter *dc, const QRect &, const QRect &rcClient)
{
    jvq::TMemDC<void> mem;
    mem.Create(dc, rcClient);
    QPainter *p = mem.GetDC();
    const QPalette &palette = this->palette();
    p->fillRect(rcClient, palette.color(QPalette::Button));
    const QRect r = rcClient;
    // The right and bottom lines are drawn last, so they own the corners they share with the light
    // ones.
    p->fillRect(QRect(r.left(), r.top(), r.width(), 1), palette.color(QPalette::Light));
    p->fillRect(QRect(r.left(), r.top(), 1, r.height()), palette.color(QPalette::Light));
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), palette.color(QPalette::Mid));
    p->fillRect(QRect(r.right(), r.top(), 1, r.height()), palette.color(QPalette::Mid));
    if (m_shown) {
        const GEOMETRY &g = Geometry();
        // The primary picture always has a place, empty if the state is outside 1 to 3. An
        // optional icon that is shown but not set also keeps its sunken frame, so the icons never
        // shift.
        std::vector<int> icons{m_primary >= 1 && m_primary <= 3 ? m_primary : 0};
        if (m_showPoses)
            icons.push_back(m_missing ? 4 : 0);
        if (m_showRetouch)
            icons.push_back(m_retouch ? 5 : 0);
        // With dbuX 8 the pictures start at 7, 28 and 49. The last one ends at 65, which leaves
        // the 7-pixel margin of the 72 from GetIdealWidth.
        int x = r.left() + g.H(3.5);
        const int y = r.top() + (r.height() - 16) / 2;
        for (int icon : icons) {
            // A sunken frame one pixel outside the picture.
            p->fillRect(QRect(x - 1, y - 1, 18, 1), palette.color(QPalette::Dark));
            p->fillRect(QRect(x - 1, y - 1, 1, 18), palette.color(QPalette::Dark));
            p->fillRect(QRect(x - 1, y + 16, 18, 1), palette.color(QPalette::Light));
            p->fillRect(QRect(x + 16, y - 1, 1, 18), palette.color(QPalette::Light));
            p->drawImage(QPoint(x, y), Icon(icon));
            x += 16 + g.H(2.5);
        }
    }
    mem.BlitBack();
}

// ---------------------------------------------------------------------------------------------
// Life.

CPosesImagesView::CPosesImagesView(CTheDocument &doc, CPoses &poses, CPosesImagesViewOwner *owner, bool tagExtension,
                                   QWidget *parent)
    : CCellListView(Geometry().dbuY, parent), m_doc(doc), m_poses(poses), m_owner(owner), m_tagExtension(tagExtension)
{
    RegisterCommands();
}

CPosesImagesView::~CPosesImagesView()
{
    // The sink's own destruction detaches it from its sources.
    if (m_list)
        SaveSettings();
    // The list goes while this class's overrides are still in force; in the base destructor a call
    // to OnItemReleased would no longer reach this class.
    DestroyCellList();
}

// An early return of false leaves the pane attached to nothing and its settings unread. The
// destructor saves only if there is a cell list, so that a pane without one does not overwrite the
// stored values with defaults.
bool CPosesImagesView::Create()
{
    m_status = new CStatusCtl(nullptr);
    if (!m_status->Create(COwnerCtl::WS_VISIBLE, QRect(), this, IDC_STATUS))
        return false;
    m_status->setObjectName(QStringLiteral("PosesStatusStrip"));
    m_assign = new CPosesAssignCtl(this);
    m_assign->setObjectName(QStringLiteral("PosesAssignStrip"));
    if (!CreateCellWindows(QStringLiteral("135"), PosesLayoutCommands(), new CListCtl(*this, nullptr),
                           QStringLiteral("PosesCellList")))
        return false;

    // The settings come before the first layout because m_arrange holds the cell arrangement.
    LoadSettings();
    LayoutChildren(width(), height());

    // Attaching waits until the children exist, since OnEvent can be called from here on.
    AppEventSource().Attach(this);
    m_doc.Attach(this);
    m_poses.Attach(this);
    // Events sent before the attachment were missed, so the find requirements and the pose names
    // are fetched once by hand.
    OnFindRequirementsChanged();
    RebuildPoseNames();
    ResetAll();
    // A pane made while a job is open starts as if the job had just been opened.
    if (m_doc.IsOpen())
        OnJobOpened();
    RefreshToolBar();
    return true;
}

void CPosesImagesView::LoadSettings()
{
    m_arrange.Load(kPosesImageListSection, QStringLiteral("Cell"));
    // Both switches are off when nothing is stored, and any value other than 0 counts as on.
    m_showNumbers = GetProfileInt(kPosesImageListSection, QStringLiteral("View Image Nos"), 0) != 0;
    m_showTags = GetProfileInt(kPosesImageListSection, QStringLiteral("View Image Tags"), 0) != 0;
}

void CPosesImagesView::SaveSettings() const
{
    // The section and value names must match those in LoadSettings, or the choice is lost at the
    // next start.
    m_arrange.Save(kPosesImageListSection, QStringLiteral("Cell"));
    WriteProfileInt(kPosesImageListSection, QStringLiteral("View Image Nos"), m_showNumbers ? 1 : 0);
    WriteProfileInt(kPosesImageListSection, QStringLiteral("View Image Tags"), m_showTags ? 1 : 0);
}

void CPosesImagesView::LayoutChildren(int cx, int cy)
{
    // A layout can be asked for before Create has made both strips; there is nothing to place
    // then.
    if (!m_status || !m_assign)
        return;
    const int stripHeight = Geometry().V(16);
    const int statusWidth = m_status->GetIdealWidth();
    m_status->setGeometry(0, 0, statusWidth, stripHeight);
    // The assignment strip takes what the status strip leaves: 328 pixels of a 400-pixel pane
    // beside a 72-pixel strip, and 0 when the pane is narrower than the status strip.
    m_assign->setGeometry(statusWidth, 0, std::max(0, cx - statusWidth), stripHeight);
    PlaceCellWindows(cx, cy, stripHeight);
    // The cells are arranged last, once the list has its new place and size.
    RelayoutCells();
}

void CPosesImagesView::OnFindRequirementsChanged()
{
    if (!m_status)
        return;
    m_status->SetIconsShown(m_poses.GetFindRequiresPose(), m_poses.GetFindRequiresRetouching());
    // Showing or hiding an icon changes the ideal width, so the assignment strip has to move
    // along.
    LayoutChildren(width(), height());
}

// ---------------------------------------------------------------------------------------------
// Commands.

bool CPosesImagesView::ListFocused() const
{
    return m_list && m_list->hasFocus();
}

bool CPosesImagesView::RouteCommand(int id, bool execute, CmdUI *ui)
{
    // The test does not look at execute, so a query for the command's state is turned down just
    // like the command itself.
    if ((id == ID_EDIT_SELECT_ALL || id == ID_REMOVE_IMAGES || id == ID_EDIT_DELETE) && !ListFocused())
        return false;
    return CCmdTarget::RouteCommand(id, execute, ui);
}

void CPosesImagesView::RunCommand(int id)
{
    ExecuteCommand(*this, id);
    // A command can change what is enabled or checked, for example Undo after a pose was removed,
    // so the buttons are updated after each one.
    RefreshToolBar();
}

void CPosesImagesView::RegisterCommands()
{
    RegisterCellLayoutCommands(
        *this, PosesLayoutCommands(), m_arrange, [this] { return m_list ? m_list->GetClientRect() : QRect(); },
        [this] { RelayoutCells(); },
        {[this] {
             // The point lies 10 horizontal units in from the left and bottom edges, in screen
             // coordinates. With dbuX 8 and a height of 600 it is 20, 580 within the pane.
             const int in = Geometry().H(10);
             return mapToGlobal(QPoint(in, height() - in));
         },
         this});

    // The handlers outlive this method, so they capture this helper and the ones below by value.
    // It answers 0 while there is no list.
    auto selected = [this] { return m_list ? m_list->GetSelectedCount() : 0; };
    OnCommand(ID_AUTO_ASSIGN, [this] { ReportExceptions([&] { AutoAssignPoses(); }); },
              [this](CmdUI &ui) { ui.enabled = m_doc.IsOpen(); });
    OnCommand(ID_REMOVE_POSES, [this] { ReportExceptions([&] { RemovePoses(); }); },
              [selected](CmdUI &ui) { ui.enabled = selected() == 1; });
    OnCommand(ID_EDIT_UNDO, [this] { ReportExceptions([&] { Undo(); }); }, [this](CmdUI &ui) { ui.enabled = m_current.changed; });
    OnCommand(
        ID_RETOUCH, [this] { ReportExceptions([&] { ToggleRetouch(); }); },
        [this](CmdUI &ui) {
            ui.enabled = !m_subject.isEmpty();
            // The mark is cleared first, so it stays off if there is no subject or the document
            // throws.
            ui.checked = false;
            if (ui.enabled)
                ReportExceptions([&] { ui.checked = m_doc.GetItemRetouch(m_subject); });
        });
    OnCommand(ID_PREVIOUS_SUBJECT, [this] { ReportExceptions([&] { PreviousSubject(); }); },
              [this](CmdUI &ui) { ui.enabled = !m_previous.subjectId.isEmpty(); });
    OnCommand(ID_NEXT_SUBJECT, [this] { ReportExceptions([&] { NextSubject(); }); },
              [this](CmdUI &ui) { ui.enabled = !m_next.subjectId.isEmpty(); });
    OnCommand(ID_EDIT_IMAGE, [this] { EditImage(); },
              [this, selected](CmdUI &ui) {
                  // Disabled is the starting point, so the early return and an exception both
                  // leave the command off.
                  ui.enabled = false;
                  if (!m_list || m_doc.IsReadOnly() || !HasImageEditor(m_doc))
                      return;
                  QString image;
                  // A lone cell counts even when it is not selected; with more cells exactly one
                  // must be selected. Otherwise the id stays empty and the document is not asked
                  // about it.
                  if (m_list->GetItemCount() == 1)
                      image = IdOfIndex(0);
                  else if (selected() == 1)
                      image = IdOfIndex(m_list->GetFirstSelected().index);
                  ReportExceptions(
                      [&] { ui.enabled = !image.isEmpty() && !JobImageAdjustments::Of(m_doc).IsImageBlank(image); });
              });
    OnCommand(
        ID_EDIT_SELECT_ALL,
        [this] {
            for (int i = 0; i < m_list->GetItemCount(); ++i)
                m_list->SetItemSelected(ITEMREF(i), true);
        },
        [this](CmdUI &ui) { ui.enabled = m_list && m_list->GetItemCount() > 0; });
    auto setOff = [this](bool off) {
        ReportExceptions([&] {
            // The ids are copied before the first change, so a reload of the cells set off by
            // SetImageOff cannot disturb the loop.
            const std::vector<QString> ids = SelectedIds();
            for (const QString &id : ids)
                JobImageAdjustments::Of(m_doc).SetImageOff(id, off);
        });
    };
    // One match is enough. With two images selected, one on and one off, both commands are
    // enabled.
    auto someSelected = [this](bool off) {
        bool found = false;
        ReportExceptions([&] {
            for (const QString &id : SelectedIds())
                if (JobImageAdjustments::Of(m_doc).IsImageOff(id) == off)
                    found = true;
        });
        return found;
    };
    // Switching off needs a selected image that is still on, hence the opposite value in the state
    // handler.
    OnCommand(ID_IMAGES_OFF, [setOff] { setOff(true); }, [someSelected](CmdUI &ui) { ui.enabled = someSelected(false); });
    OnCommand(ID_IMAGES_ON, [setOff] { setOff(false); }, [someSelected](CmdUI &ui) { ui.enabled = someSelected(true); });
    OnCommand(ID_REMOVE_IMAGES, [this] { RemoveSelectedImages(); },
              [this, selected](CmdUI &ui) { ui.enabled = m_doc.IsOpen() && selected() > 0; });
    OnCommand(ID_EDIT_DELETE, [this] { RemoveSelectedImages(); }, [selected](CmdUI &ui) { ui.enabled = selected() > 0; });
    OnCommand(ID_ACTIVATE, [this] {
        if (m_list)
            m_list->setFocus();
    });
    OnCommand(
        ID_VIEW_NUMBERS,
        [this] {
            // The switch changes only what is drawn inside the cells, so a redraw is enough and no
            // layout is needed. It reaches the settings when the pane is destroyed.
            m_showNumbers = !m_showNumbers;
            RedrawList();
        },
        [this](CmdUI &ui) { ui.checked = m_showNumbers; });
    OnCommand(
        ID_VIEW_TAGS,
        [this] {
            m_showTags = !m_showTags;
            RedrawList();
        },
        [this](CmdUI &ui) { ui.checked = m_showTags; });
}

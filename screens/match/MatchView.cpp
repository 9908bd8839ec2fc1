// The match view's core: creation and layout, the cells and the document's events, the
// selection and the current row, the table commands, mouse, keys and scans.
#include "common/EventGuard.h"
#include "screens/match/MatchView.h"

#include "common/AppEvents.h"
#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/MatchEvents.h"
#include "images/ImageLinkEvents.h"
#include "images/ImageSelectionEvents.h"
#include "images/ImageViewRequests.h"
#include "orders/JobOrders.h"
#include "platform/registry/Profile.h"
#include "platform/ui/MessageBox.h"
#include "shell/CellLayoutBar.h"
#include "shell/ShellEvents.h"

#include <QKeyEvent>
#include <QLabel>
#include <QToolBar>

namespace {

// Load in Create, save in the destructor and GetSettingsKey share this one section name; changing
// it makes the view start from its defaults, because settings stored under the old name are no
// longer found.
const QString kMatchTableSection = QStringLiteral("Settings\\MatchTable");

CMatchView::GEOMETRY MakeMatchGeometry(int x, int y)
{
    // H and V scale by the base units and cut off fractions, so dbuX and dbuY must be set before
    // the derived sizes. With units 6 x 13, margin is 13 * 2.5 / 8 = 4, marker 6, labelHeight 20
    // and labelGap 3.
    CMatchView::GEOMETRY g;
    g.dbuX = x;
    g.dbuY = y;
    g.margin = g.V(2.5);
    g.marker = g.H(4);
    g.labelHeight = g.V(12.5);
    g.labelGap = g.V(2);
    return g;
}

CMatchView::GEOMETRY &MatchGeometryStore()
{
    // Worked out on the first call rather than at program start, then kept for the whole run;
    // SetBaseUnits overwrites the same object, so all views share one geometry.
    static CMatchView::GEOMETRY geometry = [] {
        const QSize units = CGridCtrl::DialogBaseUnits();
        return MakeMatchGeometry(units.width(), units.height());
    }();
    return geometry;
}

CELL_LAYOUT_COMMANDS MatchLayoutCommands()
{
    // Filled by position, so the ids must follow the field order of CELL_LAYOUT_COMMANDS. Create
    // and RegisterCommands both take the set from here, which keeps the layout bar and the
    // handlers on the same ids.
    return {CMatchView::ID_ARRANGE_OFF, CMatchView::ID_ARRANGE_ON, CMatchView::ID_CELL_SIZE, CMatchView::ID_LOCK_CELL_SIZE};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The cell list.

CMatchView::CListCtl::CListCtl(CMatchView &view, QWidget *parent)
    : COwnerCellCtl(1, 1, OCS_DEFERDRAW, &view, parent)
{
}

void CMatchView::CListCtl::mousePressEvent(QMouseEvent *e)
try {
    // Stored before the base class handles the press, so that an owner callback made from inside
    // it reads the modifiers of this event and not of the one before. The try block around the
    // whole body keeps exceptions from passing into Qt's event loop, which does not support them.
    m_modifiers = e->modifiers();
    COwnerCellCtl::mousePressEvent(e);
} catch (...) {
    ReportEventFailure();
}

void CMatchView::CListCtl::keyPressEvent(QKeyEvent *e)
try {
    m_modifiers = e->modifiers();
    COwnerCellCtl::keyPressEvent(e);
} catch (...) {
    ReportEventFailure();
}

// ---------------------------------------------------------------------------------------------
// Geometry.

void CMatchView::SetBaseUnits(int dbuX, int dbuY)
{
    // Replaces the whole geometry, derived sizes included. A view already made keeps the dbuY its
    // constructor handed to the base class, so the units belong before the first view.
    MatchGeometryStore() = MakeMatchGeometry(dbuX, dbuY);
}

const CMatchView::GEOMETRY &CMatchView::Geometry()
{
    return MatchGeometryStore();
}

QRect CMatchView::GetMarkerRect(const QRect &cell)
{
    // Both corners of this QRect form are inclusive, hence the - 1: with a marker of 6 and a cell
    // starting at x = 0, the strip covers x = 0 to 5.
    return QRect(QPoint(cell.left(), cell.top()), QPoint(cell.left() + Geometry().marker - 1, cell.bottom()));
}

QRect CMatchView::GetImageRect(const QRect &cell)
{
    const GEOMETRY &g = Geometry();
    const int m = g.margin, k = g.marker;
    // The image keeps clear of the marker strip on the left and of the label below. With margin 4,
    // marker 6, labelHeight 20 and labelGap 3, a 100 x 80 cell at the origin gives left 4 + 3 + 1
    // = 8, top 4, right 100 - 4 - 1 = 95 and bottom 57, so 87 x 53 pixels.
    const int left = cell.left() + m + k / 2 + k / 4, top = cell.top() + m;
    const int right = cell.left() + cell.width() - m - k / 4;
    const int bottom = cell.top() + cell.height() - g.labelHeight - g.labelGap;
    return QRect(left, top, right - left, bottom - top);
}

QRect CMatchView::GetLabelRect(const QRect &cell)
{
    const GEOMETRY &g = Geometry();
    // The label starts half a marker in and runs to the cell's right edge: for the same 100 x 80
    // cell it is 97 x 20 pixels at (3, 60).
    const int left = cell.left() + g.marker / 2, bottom = cell.top() + cell.height();
    return QRect(left, bottom - g.labelHeight, cell.left() + cell.width() - left, g.labelHeight);
}

QString CMatchView::GetSettingsKey()
{
    return kMatchTableSection;
}

// ---------------------------------------------------------------------------------------------
// Life.

CMatchView::CMatchView(CTheDocument &doc, bool tagExtension, QWidget *parent)
    : CCellListView(Geometry().dbuY, parent), m_doc(doc), m_tagExtension(tagExtension)
{
    // Runs before Create has built the list, so the handlers look at m_list when they are called
    // and do not capture it here.
    RegisterCommands();
}

CMatchView::~CMatchView()
{
    // The sink's own destruction detaches it from the document and the application.
    m_arrange.Save(kMatchTableSection, QStringLiteral("Cell"));
    WriteProfileInt(kMatchTableSection, QStringLiteral("View Image Nos"), m_showNumbers ? 1 : 0);
    WriteProfileInt(kMatchTableSection, QStringLiteral("View Image Tags"), m_showTags ? 1 : 0);
    WriteProfileInt(kMatchTableSection, QStringLiteral("View Camera Cards"), m_showCameraCards ? 1 : 0);
    // The list calls back into this object as its owner, so it is torn down here, while the
    // CMatchView overrides still answer; once this destructor has ended, virtual calls no longer
    // reach them.
    DestroyCellList();
}

bool CMatchView::Create()
{
    if (!CreateCellWindows(QStringLiteral("539"), MatchLayoutCommands(), new CListCtl(*this, nullptr),
                           QStringLiteral("MatchCellList")))
        return false;

    // Attached only after the windows exist, as the event handlers work on the list.
    AppEventSource().Attach(this);
    m_doc.Attach(this);

    // The arrangement is read before LayoutChildren so that the first layout already uses it. The
    // defaults given here for the flags repeat the member initializers: numbers on, tags and
    // camera cards off.
    m_arrange.Load(kMatchTableSection, QStringLiteral("Cell"));
    m_showNumbers = GetProfileInt(kMatchTableSection, QStringLiteral("View Image Nos"), 1) != 0;
    m_showTags = GetProfileInt(kMatchTableSection, QStringLiteral("View Image Tags"), 0) != 0;
    m_showCameraCards = GetProfileInt(kMatchTableSection, QStringLiteral("View Camera Cards"), 0) != 0;

    LayoutChildren(width(), height());
    ClearCells();
    RefreshToolBar();
    return true;
}

void CMatchView::SetActive(bool active)
{
    m_active = active;
    if (active && !m_pending.isEmpty()) {
        // Copied before the clear, since SelectRow needs the id afterwards. The pending selection
        // is used up even when its row has no cell any more.
        const QString row = m_pending;
        m_pending.clear();
        if (m_rowMap.count(row))
            SelectRow(row);
    }
}

// ---------------------------------------------------------------------------------------------
// Cells.

bool CMatchView::JobOpen() const
{
    return m_doc.IsOpen();
}

bool CMatchView::TableLocked() const
{
    return m_doc.IsMatchTableLocked();
}

void CMatchView::AddCell(const ITEMREF &position, const QString &rowId)
{
    // Cells are tracked by the list's item id and not by index, because an insertion or removal
    // shifts the indexes behind it.
    const ITEMHANDLE item = m_list->InsertItem(position, nullptr);
    if (item.index < 0)
        throw CMyException(E_OUTOFMEMORY, "E_OUTOFMEMORY", "MatchView", 1);
    // The two maps must stay exact inverses. The append cell is entered too, under the empty row
    // id, so looking up an empty id finds the append cell.
    m_rowMap[rowId] = item.id;
    m_itemMap[item.id] = rowId;
}

void CMatchView::RebuildCells()
{
    if (!m_list)
        return;
    // Also resets m_filled, which stays false until the end of the fill; until then InvalidateRow
    // and the handling of added rows do nothing.
    ClearCells();
    m_list->SetRedraw(false);
    ReportExceptions([&] {
        QString firstUnmatched;
        bool found = false;
        // Held in a local so that the list outlives the loop over its Items().
        const ID_LIST allRows = m_doc.GetMatchIds();
        for (const QString &row : allRows.Items()) {
            AddCell(ITEMREF(m_list->GetItemCount()), row);
            if (!found && !m_doc.IsMatched(row)) {
                firstUnmatched = row;
                found = true;
            }
        }
        // The append cell goes in last and stays last, because later rows are inserted in front of
        // an existing cell.
        AddCell(ITEMREF(m_list->GetItemCount()), QString());
        // Starts at the first row still to be matched, or at the append cell when there is none.
        // With rows A matched, B unmatched and C unmatched, index 1 is selected; with all three
        // matched, index 3.
        const int index = found ? IndexOfRow(firstUnmatched) : m_list->GetItemCount() - 1;
        m_list->SelectItem(ITEMREF(index), true);
    });
    // Placed after the guarded block and not inside it, so that an exception caught there does not
    // leave the list with redrawing off.
    m_list->SetRedraw(true);
    RelayoutCells();
    m_list->setEnabled(true);
    m_list->setFocus();
    m_filled = true;
}

void CMatchView::ClearCells()
{
    m_filled = false;
    m_currentRow.clear();
    m_pending.clear();
    // The maps are emptied before the items go, so a lookup made while the list deletes them
    // yields no row.
    m_rowMap.clear();
    m_itemMap.clear();
    if (m_list) {
        m_list->setEnabled(false);
        m_list->DeleteAllItems();
    }
}

QString CMatchView::RowOfIndex(int index) const
{
    // An empty result stands for the append cell as well as for an index out of range; callers
    // that need to tell them apart must check the index.
    if (!m_list || index < 0 || index >= m_list->GetItemCount())
        return QString();
    const auto it = m_itemMap.find(m_list->GetItemId(index));
    return it == m_itemMap.end() ? QString() : it->second;
}

int CMatchView::IndexOfRow(const QString &rowId) const
{
    // Returns -1 for an unknown row. An empty id gives the index of the append cell as long as the
    // cells are filled.
    const auto it = m_rowMap.find(rowId);
    return it == m_rowMap.end() || !m_list ? -1 : m_list->FindItemById(it->second);
}

std::vector<QString> CMatchView::CellRows() const
{
    std::vector<QString> out;
    for (int i = 0; m_list && i < m_list->GetItemCount(); ++i)
        out.push_back(RowOfIndex(i));
    return out;
}

int CMatchView::SelectedIndex() const
{
    return m_list ? m_list->GetFirstSelected().index : -1;
}

QString CMatchView::GetSelectedRowId() const
{
    return RowOfIndex(SelectedIndex());
}

QString CMatchView::GetMarkTargetRowId() const
{
    const int index = SelectedIndex();
    if (index < 0)
        return QString();
    // At the append cell the target is the last row, so a row just appended can be marked. With 4
    // rows the append cell is index 4 and the target is row 3; with no rows, index -1 yields an
    // empty id.
    if (index == m_list->GetItemCount() - 1)
        return RowOfIndex(index - 1);
    return RowOfIndex(index);
}

void CMatchView::SelectIndex(int index)
{
    if (m_list && index >= 0 && index < m_list->GetItemCount())
        m_list->SelectItem(ITEMREF(index), true);
}

void CMatchView::SelectRow(const QString &rowId)
{
    const int index = IndexOfRow(rowId);
    // An unknown row leaves both the selection and the current row as they were. Plain SelectIndex
    // moves the selection without setting the current row.
    if (index < 0)
        return;
    SelectIndex(index);
    m_currentRow = rowId;
}

void CMatchView::NotifyRowSelected()
{
    const QString row = GetSelectedRowId();
    // The append cell and rows without an image announce nothing. The image goes out first, then
    // the subject if the row has one.
    if (row.isEmpty() || !m_doc.MatchHasImage(row))
        return;
    ImageSelectEvent image(0, m_doc.GetMatchImageId(row), ID_LIST());
    m_doc.Fire(&image);
    if (m_doc.IsMatchedWithSubject(row)) {
        ItemSelectEvent item(0, m_doc.GetMatchedSubjectId(row), ID_LIST());
        m_doc.Fire(&item);
    }
}

void CMatchView::InvalidateRow(const QString &rowId)
{
    const int index = m_filled ? IndexOfRow(rowId) : -1;
    if (index >= 0)
        m_list->InvalidateItem(ITEMREF(index));
}

void CMatchView::InvalidateSubjectRows(const QString &subjectId)
{
    if (!m_filled)
        return;
    const ID_LIST allRows = m_doc.GetMatchIdsFor(subjectId);
    for (const QString &row : allRows.Items())
        InvalidateRow(row);
}

void CMatchView::SelectNextCell()
{
    const int index = SelectedIndex();
    if (index >= 0 && index < m_list->GetItemCount() - 1)
        SelectIndex(index + 1);
}

void CMatchView::SelectPreviousCell()
{
    const int index = SelectedIndex();
    if (index > 0)
        SelectIndex(index - 1);
}

void CMatchView::RedrawAll()
{
    if (m_list)
        m_list->Redraw();
}

// ---------------------------------------------------------------------------------------------
// Events.

int32_t CMatchView::OnEvent(EventSource *, Event *event)
{
    if (IsEventOf<FileNewEvent>(event) || IsEventOf<FileOpenEvent>(event)) {
        RebuildCells();
    } else if (IsEventOf<FileCloseEvent>(event)) {
        ClearCells();
    } else if (auto *with = EventAs<MatchedWithEvent>(event)) {
        // Moves on to the cell behind the matched row. The append cell makes sure there is one:
        // matching the last of 4 rows, index 3, selects index 4. The current row is left alone, so
        // scans still reach the row just handled.
        const int index = IndexOfRow(with->id);
        if (index >= 0)
            SelectIndex(index + 1);
    } else if (auto *added = EventAs<MatchAddedEvent>(event)) {
        if (!m_filled)
            return 0;
        // An empty id in before finds the append cell, which puts the new row at the end of the
        // table; an id without a cell drops the event.
        const int before = IndexOfRow(added->before);
        if (before < 0)
            return 0;
        AddCell(ITEMREF(before), added->id);
        // The subject's other rows change their corner mark; a subject's only row is new
        // and drawn anyway.
        if (m_doc.IsMatchedWithSubject(added->id)) {
            const ID_LIST rows = m_doc.GetMatchIdsFor(m_doc.GetMatchedSubjectId(added->id));
            if (rows.size() > 1)
                for (const QString &row : rows.Items())
                    InvalidateRow(row);
        }
        m_currentRow = added->id;
    } else if (auto *removed = EventAs<MatchRemovedEvent>(event)) {
        // Neither remembered id may outlive its row, or a later scan or activation would work on a
        // row that is gone.
        if (m_pending == removed->id)
            m_pending.clear();
        if (m_currentRow == removed->id)
            m_currentRow.clear();
        const auto it = m_rowMap.find(removed->id);
        if (it != m_rowMap.end()) {
            // The item id is copied out first because it is needed for the list and the reverse
            // map as well as the row's own entry.
            const std::uint32_t item = it->second;
            m_list->DeleteItem(ITEMREF::ById(item));
            m_itemMap.erase(item);
            m_rowMap.erase(it);
        }
    } else if (auto *changed = EventAs<MatchChangedEvent>(event)) {
        if (!m_rowMap.count(changed->id))
            return 0;
        InvalidateRow(changed->id);
        // A change in one row can alter how its subject's other rows are drawn, so these are
        // redrawn too.
        if (m_doc.IsMatchedWithSubject(changed->id))
            InvalidateSubjectRows(m_doc.GetMatchedSubjectId(changed->id));
        m_currentRow = changed->id;
    } else if (auto *request = EventAs<MatchSelectionRequestEvent>(event)) {
        request->id = GetSelectedRowId();
        // Set even when the id is empty, which tells the asker that the view replied but no row is
        // selected.
        request->answered = true;
    } else if (auto *select = EventAs<MatchSelectEvent>(event)) {
        if (select->id.isEmpty())
            SelectIndex(m_list ? m_list->GetItemCount() - 1 : -1);
        else
            SelectRow(select->id);
        NotifyRowSelected();
    } else if (IsEventOf<BCOrderEvent>(event) || IsEventOf<BCRetouchEvent>(event) || IsEventOf<BCDetailsEvent>(event)) {
        OnScan(event);
    } else if (IsEventOf<ImageSelectionChangeEvent>(event)) {
        // The change event is answered by asking for the selection; the row follows only if
        // exactly one image is selected and has a row. Nothing is announced back, which keeps the
        // two selections from chasing each other.
        ImageSelectionRequestEvent request;
        m_doc.Fire(&request);
        if (request.answered && request.kind == SelectionOne && m_doc.HasMatchForImage(request.id))
            SelectRow(m_doc.GetMatchIdForImage(request.id));
    } else if (auto *image = EventAs<ImageSelectEvent>(event)) {
        // While the mode is hidden the row is only remembered, and a later image replaces it;
        // SetActive applies it.
        if (!m_active && image->form == 0 && m_doc.HasMatchForImage(image->id))
            m_pending = m_doc.GetMatchIdForImage(image->id);
    }
    return 0;
}

void CMatchView::OnScan(Event *event)
{
    if (!m_active || !JobOpen() || m_currentRow.isEmpty() || !m_doc.IsMatchedWithSubject(m_currentRow))
        return;
    const QString subject = m_doc.GetMatchedSubjectId(m_currentRow);
    // The cast relies on OnEvent passing in only the three scan events.
    const QString text = static_cast<BCEvent *>(event)->text;
    if (IsEventOf<BCOrderEvent>(event)) {
        // A code the orders refuse is refused with a beep, so that nobody at the scanner
        // takes the order for recorded.
        JobOrders &orders = JobOrders::Of(m_doc);
        if (text.isEmpty())
            orders.RemoveOrder(subject);
        else if (!orders.AppendOrderText(subject, text))
            ControlBeep(MB_OK_BEEP);
    } else if (IsEventOf<BCRetouchEvent>(event)) {
        // Empty text or a leading minus switches retouch off, other text switches it on: "-1" is
        // off, "2" is on.
        m_doc.SetItemRetouch(subject, !text.isEmpty() && !text.startsWith(QLatin1Char('-')));
    } else {
        m_doc.SetItemFieldFromText(subject, text);
    }
    InvalidateSubjectRows(subject);
}

// ---------------------------------------------------------------------------------------------
// Commands.

void CMatchView::RunCommand(int id)
{
    ExecuteCommand(*this, id);
    RefreshToolBar();
}

void CMatchView::RemoveMatch()
{
    const QString row = GetSelectedRowId();
    if (row.isEmpty())
        return;
    // Read before Unmatch, as the row no longer leads to its subject afterwards. The subject's
    // remaining rows are then redrawn.
    const QString subject = m_doc.IsMatchedWithSubject(row) ? m_doc.GetMatchedSubjectId(row) : QString();
    m_doc.Unmatch(row);
    if (!subject.isEmpty())
        InvalidateSubjectRows(subject);
}

void CMatchView::RemoveAll()
{
    if (!JobOpen() || TableLocked())
        return;
    // No is the default: a stray Enter must never unmatch the whole table.
    if (ShowMessageBox(QStringLiteral("Are you sure you want to remove all matched objects?"), QString(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, this) == IDYES)
        m_doc.UnmatchAll();
}

void CMatchView::MarkMain(const QString &target)
{
    // Tested here as well as in the command's update, because Ctrl+click comes here without
    // passing through the command.
    if (!JobOpen() || target.isEmpty() || TableLocked() || !m_doc.IsMatchedWithSubject(target))
        return;
    const QString subject = m_doc.GetMatchedSubjectId(target);
    const ID_LIST allRows = m_doc.GetMatchIdsFor(subject);
    // Clearing every row first and setting the target last leaves one main row per subject. With
    // rows A, B and C, A main and C the target, all three are cleared and then C is set; in the
    // reverse order C would be cleared again.
    for (const QString &row : allRows.Items())
        m_doc.SetMatchPrimary(row, false);
    m_doc.SetMatchPrimary(target, true);
}

void CMatchView::RegisterCommands()
{
    RegisterCellLayoutCommands(
        *this, MatchLayoutCommands(), m_arrange, [this] { return m_list ? m_list->GetClientRect() : QRect(); },
        [this] { RelayoutCells(); },
        {[this] {
             // The point lies the same distance in from the left and bottom edges: with dbuX 6,
             // H(10) is 15 pixels.
             const int in = Geometry().H(10);
             return mapToGlobal(QPoint(in, height() - in));
         },
         this});

    // Copied into each handler that uses it, since the handlers outlive this function.
    auto editable = [this] { return JobOpen() && !TableLocked(); };
    using RowTest = std::function<bool(const QString &)>;
    auto shift = [this, editable](int id, RowTest can, RowTest run, bool forward) {
        OnCommand(
            id,
            [this, run, forward] {
                ReportExceptions([&] {
                    // The selection steps along only when the shift reports that it took place, so
                    // a refused shift leaves it where it was.
                    if (run(GetSelectedRowId())) {
                        if (forward)
                            SelectNextCell();
                        else
                            SelectPreviousCell();
                    }
                });
            },
            [this, can, editable](CmdUI &ui) {
                // Off first, so that the early return and the caught exception both leave the
                // button disabled.
                ui.enabled = false;
                if (!editable() || !m_filled)
                    return;
                try {
                    ui.enabled = can(GetSelectedRowId());
                } catch (const std::exception &) {
                    // A row the table no longer holds allows no shift.
                }
            });
    };
    using Shift = bool (CMatchShifts::*)(const QString &);
    auto shiftBy = [this, shift](int id, Shift can, Shift run, bool forward) {
        // The handlers keep this reference, so the document and its shifts object must live as
        // long as the view's commands.
        CMatchShifts &shifts = m_doc.MatchShifts();
        shift(
            id, [&shifts, can](const QString &r) { return (shifts.*can)(r); },
            [&shifts, run](const QString &r) { return (shifts.*run)(r); }, forward);
    };
    shiftBy(ID_MOVE_RIGHT, &CMatchShifts::CanMoveMatchesRightFrom, &CMatchShifts::MoveMatchesRightFrom, true);
    shiftBy(ID_MOVE_LEFT, &CMatchShifts::CanMoveMatchesLeftFrom, &CMatchShifts::MoveMatchesLeftFrom, false);
    shiftBy(ID_SLIDE_RIGHT, &CMatchShifts::CanSlideMatchesRight, &CMatchShifts::SlideMatchesRight, true);
    shiftBy(ID_SLIDE_LEFT, &CMatchShifts::CanSlideMatchesLeft, &CMatchShifts::SlideMatchesLeft, false);

    OnCommand(
        ID_LOCK_MATCH,
        [this] {
            const QString row = GetSelectedRowId();
            m_doc.SetMatchLocked(row, !m_doc.IsMatchLocked(row));
        },
        [this](CmdUI &ui) {
            const QString row = GetSelectedRowId();
            // Both start cleared for the append cell and unmatched rows. In a locked table the
            // check mark still shows the row's lock although the command is disabled.
            ui.enabled = ui.checked = false;
            if (JobOpen() && !row.isEmpty() && m_doc.IsMatched(row)) {
                ui.enabled = !TableLocked();
                ui.checked = m_doc.IsMatchLocked(row);
            }
        });
    OnCommand(
        ID_REMOVE_MATCH, [this] { ReportExceptions([&] { RemoveMatch(); }); },
        [this, editable](CmdUI &ui) {
            const QString row = GetSelectedRowId();
            ui.enabled = editable() && !row.isEmpty() && m_doc.IsMatched(row);
        });
    OnCommand(ID_REMOVE_ALL, [this] { ReportExceptions([&] { RemoveAll(); }); }, [editable](CmdUI &ui) { ui.enabled = editable(); });
    OnCommand(
        ID_REMOVE_BLANKS, [this] { ReportExceptions([&] { m_doc.RemoveAllBlankMatches(); }); },
        [editable](CmdUI &ui) { ui.enabled = editable(); });
    OnCommand(
        ID_MARK_MAIN, [this] { ReportExceptions([&] { MarkMain(GetMarkTargetRowId()); }); },
        [this, editable](CmdUI &ui) {
            // Marking makes sense only where there is a choice: the target has a subject, is not
            // yet its main row, and the subject has further rows.
            const QString target = GetMarkTargetRowId();
            ui.enabled = editable() && !target.isEmpty() && m_doc.IsMatchedWithSubject(target) &&
                         !m_doc.IsMatchPrimary(target) &&
                         m_doc.GetMatchIdsFor(m_doc.GetMatchedSubjectId(target)).size() != 1;
        });
    OnCommand(
        ID_LOCK_TABLE,
        [this] {
            m_doc.SetMatchTableLocked(!TableLocked());
            // OnEvent has no branch for the table lock, so the redraw is asked for here.
            RedrawAll();
        },
        [this](CmdUI &ui) {
            // Depends on the open job alone and not on editable, or a locked table could never be
            // unlocked.
            ui.enabled = JobOpen();
            ui.checked = TableLocked();
        });
    auto flag = [this](int id, bool CMatchView::*member) {
        OnCommand(
            id,
            [this, member] {
                // Flipped in memory only; the destructor writes the flags to the settings.
                this->*member = !(this->*member);
                RedrawAll();
            },
            [this, member](CmdUI &ui) { ui.checked = this->*member; });
    };
    flag(ID_VIEW_NUMBERS, &CMatchView::m_showNumbers);
    flag(ID_VIEW_TAGS, &CMatchView::m_showTags);
    flag(ID_VIEW_CAMERA_CARDS, &CMatchView::m_showCameraCards);
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys.

void CMatchView::OnItemReleased(COwnerCellCtl *, void *)
{
}

void CMatchView::CellLButtonDown(COwnerCellCtl *, int index, const QRect &rcCell, unsigned flags, int x, int)
{
    if (!m_list || !m_filled)
        return;
    const int last = m_list->GetItemCount() - 1;
    // A click outside the cells goes to the append cell. This and a click on the append cell
    // itself keep the current row, so scans still apply to the row chosen before.
    if (index == -1) {
        SelectIndex(last);
        return;
    }
    if (index == last) {
        SelectIndex(last);
        m_list->setFocus();
        return;
    }
    if (flags & MK_CONTROL) {
        SelectIndex(index);
        // The clicked row is passed directly, since GetMarkTargetRowId works from the selection.
        ReportExceptions([&] { MarkMain(RowOfIndex(index)); });
    } else {
        const int right = rcCell.left() + rcCell.width();
        // The selection is the gap in front of a cell, so the right third of a cell means the gap
        // behind it. In a cell 90 wide starting at x = 200 the limit is 260: x = 259 selects
        // index, x = 260 selects index + 1.
        SelectIndex(x >= rcCell.left() + (2 * (right - rcCell.left())) / 3 ? index + 1 : index);
    }
    // Taken from the new selection and not from the clicked cell. After a click on the right third
    // of the last row this is the append cell, so the current row becomes empty and scans are
    // ignored.
    m_currentRow = GetSelectedRowId();
    ReportExceptions([&] { NotifyRowSelected(); });
    m_list->setFocus();
}

void CMatchView::CellLButtonUp(COwnerCellCtl *, int, const QRect &, unsigned, int, int)
{
}

void CMatchView::CellLButtonDblClk(COwnerCellCtl *, int, const QRect &, unsigned, int, int)
{
}

void CMatchView::CellMouseMove(COwnerCellCtl *, int, const QRect &, unsigned, int, int)
{
}

void CMatchView::CellWheel(COwnerCellCtl *, int, const QRect &, unsigned, int, int, int)
{
}

void CMatchView::ClickSelect(COwnerCellCtl *, unsigned, int)
{
}

void CMatchView::CellKeyDown(COwnerCellCtl *ctl, unsigned key, unsigned repeatCount, unsigned flags)
{
    // Lets SelectionChanged tell a move by key from one made in code or by mouse; it counts for
    // selection changes reported during OnCellKeyDown.
    m_keyboardNavigation = true;
    ctl->OnCellKeyDown(key, repeatCount, flags);
    m_keyboardNavigation = false;
}

void CMatchView::SelectionChanged(COwnerCellCtl *, int index)
{
    // The commands depend on the selected row, so the buttons are refreshed however the selection
    // moved; only key moves go on to set the current row and announce it, as CellLButtonDown does
    // that itself for clicks.
    RefreshToolBar();
    if (!m_keyboardNavigation)
        return;
    m_currentRow = RowOfIndex(index);
    ReportExceptions([&] { NotifyRowSelected(); });
}

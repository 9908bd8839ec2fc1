/*
 * Edits pose sets through two linked grids, the upper listing sets and the lower the pose names of
 * the focused set. A set row carries a key to its working copy, and m_shownSetRow remembers whose
 * poses are in the lower grid. StorePoses writes that grid back to its copy and LoadPoses refills
 * it, so a change of set has to store first and load second. Pose edits stay in the grid until the
 * next store. On accept the rows are read from top to bottom and become the new list of sets.
 */
#include "screens/poses/PoseSetsDlg.h"

#include "common/ObjectID.h"
#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "platform/ui/DialogLayout.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>

CPoseSetsDlg::CPoseSetsDlg(CPoses &poses, QWidget *parent) : QDialog(parent), m_poses(poses)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Pose Sets"));
    setModal(true);
    QFont font(DefaultControlFaceName());
    font.setPointSize(8);
    setFont(font);
    ui::DialogLayout layout(this, [](QWidget *control, int id) { SetDlgCtrlID(control, id); });

    const QIcon upIcon = style()->standardIcon(QStyle::SP_ArrowUp);
    const QIcon downIcon = style()->standardIcon(QStyle::SP_ArrowDown);
    const auto makeGrid = [&](int id, const QString &caption, int x, int y, int w, int h) {
        auto *grid = new CGridCtrl(this);
        grid->Create(layout.Rect(x, y, w, h), this, id);
        ui::MarkTemplatePlaced(grid);
        grid->setObjectName(QString::number(id));
        // The title must be set before SetUpGrid, which takes the column heading from it.
        grid->setWindowTitle(caption);
        SetUpGrid(grid);
        return grid;
    };
    const auto arrow = [&](int id, const QIcon &icon, int x, int y) {
        QPushButton *button = layout.Button(QString(), id, x, y, 14, 14);
        button->setIcon(icon);
        return button;
    };

    layout.Label(QStringLiteral("Set &list"), 7, 7, 100);
    m_sets = makeGrid(IDC_SETS, QStringLiteral("Description"), 7, 17, 150, 80);
    QPushButton *setUp = arrow(IDC_SET_UP, upIcon, 161, 35);
    QPushButton *setDown = arrow(IDC_SET_DOWN, downIcon, 161, 51);
    QPushButton *newSet = layout.Button(QStringLiteral("&New"), IDC_NEW_SET, 7, 101, 50, 14);
    QPushButton *removeSet = layout.Button(QStringLiteral("Remo&ve"), IDC_REMOVE_SET, 60, 101, 50, 14);
    layout.Label(QStringLiteral("&Poses in set"), 7, 122, 100);
    m_poseList = makeGrid(IDC_POSES, QStringLiteral("Pose"), 7, 132, 150, 80);
    QPushButton *poseUp = arrow(IDC_POSE_UP, upIcon, 161, 150);
    QPushButton *poseDown = arrow(IDC_POSE_DOWN, downIcon, 161, 166);
    QPushButton *addPose = layout.Button(QStringLiteral("&Add"), IDC_ADD_POSE, 7, 216, 50, 14);
    QPushButton *removePose = layout.Button(QStringLiteral("&Remove"), IDC_REMOVE_POSE, 60, 216, 50, 14);
    layout.OkCancel(68, 238, 121, 238);
    layout.FixedSize(182, 259);

    m_sets->SetRedraw(FALSE);
    for (const CPoses::POSE_SET &set : m_poses.Sets())
        AddSetRow(set);
    m_sets->SetRedraw(TRUE);
    // No set is shown until the operator picks one.
    LoadPoses();
    // Runs after LoadPoses, since the button states depend on the pose grid's rows and focus.
    UpdateButtons();

    connect(newSet, &QPushButton::clicked, this, [this] { OnNewSet(); });
    connect(removeSet, &QPushButton::clicked, this, [this] { OnRemoveSet(); });
    connect(addPose, &QPushButton::clicked, this, [this] { OnAddPose(); });
    connect(removePose, &QPushButton::clicked, this, [this] { OnRemovePose(); });
    connect(setUp, &QPushButton::clicked, this, [this] { MoveSet(-1); });
    connect(setDown, &QPushButton::clicked, this, [this] { MoveSet(1); });
    connect(poseUp, &QPushButton::clicked, this, [this] { MovePose(-1); });
    connect(poseDown, &QPushButton::clicked, this, [this] { MovePose(1); });
    // The handlers are attached after the first fill, so filling the grids cannot call back into a
    // half-built dialog. A selection change and a focus change may both report the same move;
    // OnSetRowChanged ignores the repeat.
    m_sets->SetNotifyHandler([this](QWidget *, int code, void *) -> LRESULT {
        if (code == GRIDN_ROWSELCHANGED || code == GRIDN_FOCUSCHANGED)
            OnSetRowChanged();
        return 0;
    });
    m_poseList->SetNotifyHandler([this](QWidget *, int code, void *) -> LRESULT {
        if (code == GRIDN_ROWSELCHANGED || code == GRIDN_FOCUSCHANGED)
            UpdateButtons();
        return 0;
    });
}

CPoseSetsDlg::~CPoseSetsDlg() = default;

// Row 0 is the heading and column 0 is fixed, so data starts at row 1 with its text in column 1,
// and a row count of 1 means an empty list.
void CPoseSetsDlg::SetUpGrid(CGridCtrl *grid)
{
    const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(font());
    grid->SetEditable(TRUE);
    grid->SetListMode(TRUE);
    grid->SetSingleSelection(TRUE);
    grid->SetDragAndDrop(FALSE);
    grid->SetColumnCount(2);
    grid->SetRowCount(1);
    grid->SetFixedRowCount(1);
    grid->SetFixedColumnCount(1);
    // Dialog units are an eighth of the base height and a quarter of the base width. With base
    // units of 8 x 16 the heading is 16 * 9 / 8 = 18 pixels high and column 0 is 8 * 6.5 / 4 = 13
    // wide.
    grid->SetRowHeight(0, int(units.cy * 9 / 8));
    grid->SetColumnWidth(0, int(units.cx * 6.5 / 4));
    grid->SetFillColumn(1);
    grid->SetItemText(0, 1, grid->windowTitle().section(QLatin1Char('|'), 0, 0));
    grid->SetColumnFlags(1, 1); // a heading click does not sort
}

// Stores the key as the row's value instead of relying on the row's position, which changes when
// sets are moved or removed. Keys count up and are not reused while the dialog lives.
int CPoseSetsDlg::AddSetRow(const CPoses::POSE_SET &set)
{
    const int key = m_nextKey++;
    m_working[key] = WORKING{set.name, set.poses};
    const int row = m_sets->InsertRow(QString());
    m_sets->SetItemText(row, 1, set.description);
    m_sets->SetRowValue(row, Variant(std::int32_t(key)));
    return row;
}

// Gives null for the heading, for -1 or any other row out of range, and for a row without a known
// key. Callers rely on this to treat "no set shown" as nothing to do.
CPoseSetsDlg::WORKING *CPoseSetsDlg::Working(int row)
{
    if (row < 1 || row >= m_sets->GetRowCount())
        return nullptr;
    const Variant value = m_sets->GetRowValue(row);
    if (value.IsEmpty())
        return nullptr;
    const auto it = m_working.find(value.ChangedType(VT_I4).lVal());
    return it == m_working.end() ? nullptr : &it->second;
}

// Saves to the set in m_shownSetRow, not to the focused one, so it must run while that index still
// points at the same set.
void CPoseSetsDlg::StorePoses()
{
    m_poseList->EndEditing();
    WORKING *working = Working(m_shownSetRow);
    if (!working)
        return;
    // The list is rebuilt from the grid, which carries over added, removed and reordered poses in
    // one go.
    working->poses.clear();
    for (int row = 1; row < m_poseList->GetRowCount(); ++row)
        working->poses.push_back(m_poseList->GetItemText(row, 1));
}

// Throws away what the pose grid holds, so callers that want to keep edits call StorePoses first.
void CPoseSetsDlg::LoadPoses()
{
    m_poseList->SetRedraw(FALSE);
    m_poseList->EndEditing();
    while (m_poseList->GetRowCount() > 1)
        m_poseList->DeleteRow(m_poseList->GetRowCount() - 1);
    // Focus on the heading or on nothing is recorded too; Working then finds no copy and the list
    // stays empty.
    m_shownSetRow = m_sets->GetFocusCell().row;
    if (const WORKING *working = Working(m_shownSetRow)) {
        for (const QString &pose : working->poses) {
            const int row = m_poseList->InsertRow(QString());
            m_poseList->SetItemText(row, 1, pose);
        }
    }
    m_poseList->SetRedraw(TRUE);
    m_poseList->update();
}

void CPoseSetsDlg::UpdateButtons()
{
    const int s = m_sets->GetFocusCell().row;
    const int p = m_poseList->GetFocusCell().row;
    const int setRows = m_sets->GetRowCount();
    const int poseRows = m_poseList->GetRowCount();
    // Buttons are found by object name, which is the control id in decimal, so an id passed here
    // must belong to an existing child.
    const auto enable = [this](int id, bool on) { findChild<QWidget *>(QString::number(id))->setEnabled(on); };
    enable(IDC_ADD_POSE, s > 0);
    enable(IDC_REMOVE_SET, s > 0);
    enable(IDC_REMOVE_POSE, p > 0);
    enable(IDC_SET_UP, s > 1);
    // The row count includes the heading. With three sets it is 4, so row 3 fails 3 + 1 < 4 and
    // cannot move down.
    enable(IDC_SET_DOWN, s > 0 && s + 1 < setRows);
    enable(IDC_POSE_UP, p > 1);
    enable(IDC_POSE_DOWN, p > 0 && p + 1 < poseRows);
}

void CPoseSetsDlg::OnNewSet()
{
    m_sets->EndEditing();
    m_poseList->EndEditing();
    // The old set's poses are stored before a row is inserted and the focus moves away from it.
    StorePoses();
    // The new set gets a fresh id as its name and an empty description, which the operator types
    // into the editor opened below.
    const int row = AddSetRow(CPoses::POSE_SET{NewObjectIDText(), QString(), {}});
    m_sets->SetCurrentRow(row, true);
    m_sets->SetFocusCell(row, 1);
    LoadPoses();
    UpdateButtons();
    m_sets->setFocus();
    m_sets->EditFocusCell();
}

// Does not store the pose list first, because the names shown belong to the set being removed.
void CPoseSetsDlg::OnRemoveSet()
{
    m_sets->EndEditing();
    const int row = m_sets->GetFocusCell().row;
    if (row >= 1 && row < m_sets->GetRowCount()) {
        // The removed set's copy goes with the dialog; its row no longer reaches it.
        m_sets->DeleteRow(row);
        // After the delete this index could name the set that moved up into the gap, so it is
        // dropped until LoadPoses sets it again.
        m_shownSetRow = -1;
    }
    m_sets->update();
    LoadPoses();
    UpdateButtons();
}

void CPoseSetsDlg::OnAddPose()
{
    m_poseList->EndEditing();
    const int row = m_poseList->InsertRow(QString());
    m_poseList->SetCurrentRow(row, true);
    m_poseList->SetFocusCell(row, 1);
    UpdateButtons();
    m_poseList->setFocus();
    m_poseList->EditFocusCell();
}

void CPoseSetsDlg::OnRemovePose()
{
    m_poseList->EndEditing();
    const int row = m_poseList->GetFocusCell().row;
    if (row >= 1 && row < m_poseList->GetRowCount())
        m_poseList->DeleteRow(row);
    m_poseList->update();
    UpdateButtons();
}

void CPoseSetsDlg::MoveSet(int direction)
{
    m_sets->EndEditing();
    m_poseList->EndEditing();
    StorePoses();
    // Moving the focus below can trigger OnSetRowChanged. With the old index still in place, that
    // would store these poses into the set swapped into the row; with -1 the store does nothing.
    m_shownSetRow = -1;
    const int row = m_sets->GetFocusCell().row;
    const int other = row + direction;
    // Both rows must lie below the heading and inside the grid, so the first set cannot go up nor
    // the last one down.
    if (row >= 1 && other >= 1 && other < m_sets->GetRowCount()) {
        m_sets->SwapRows(row, other);
        m_sets->SetCurrentRow(other, true);
        m_sets->SetFocusCell(other, 1);
    }
    m_sets->update();
    // Needed even when nothing moved, since the shown row was dropped above.
    LoadPoses();
    UpdateButtons();
}

// Changes the grid alone; the working copy gets the new order at the next StorePoses.
void CPoseSetsDlg::MovePose(int direction)
{
    m_poseList->EndEditing();
    const int row = m_poseList->GetFocusCell().row;
    const int other = row + direction;
    if (row >= 1 && other >= 1 && other < m_poseList->GetRowCount()) {
        m_poseList->SwapRows(row, other);
        m_poseList->SetCurrentRow(other, true);
        m_poseList->SetFocusCell(other, 1);
    }
    m_poseList->update();
    UpdateButtons();
}

void CPoseSetsDlg::OnSetRowChanged()
{
    // Only a move to another row swaps the pose list; a focus change inside the row keeps it.
    if (m_sets->GetFocusCell().row != m_shownSetRow) {
        // StorePoses still needs the old m_shownSetRow, which LoadPoses then overwrites.
        StorePoses();
        LoadPoses();
    }
    UpdateButtons();
}

void CPoseSetsDlg::accept()
{
    // A name still in its editor counts: both grids give up their editors before anything is read.
    m_sets->EndEditing();
    m_poseList->EndEditing();
    StorePoses();
    m_poses.RemoveAllSets();
    bool currentFound = false;
    for (int row = 1; row < m_sets->GetRowCount(); ++row) {
        const WORKING *working = Working(row);
        if (!working)
            continue;
        // The name comes from the copy and the description from the cell, so a changed description
        // does not affect whether the current set is found.
        CPoses::POSE_SET set{working->name, m_sets->GetItemText(row, 1), working->poses};
        currentFound = currentFound || set.name == m_poses.GetCurrentSetName();
        m_poses.AddSet(set);
    }
    QDialog::accept();
    // The current set was removed in the dialog, so its name is cleared. The events are raised
    // after the list is complete, so listeners read the new sets.
    if (!currentFound) {
        m_poses.ClearCurrentSetName();
        m_poses.Raise<PosesCurrentSetChange>();
    }
    m_poses.Raise<PosesSetsChange>();
}

/*
 * Shows the job's folders as a tree of check boxes and reports the ticked ones to its owner. A
 * mouse press is caught in the event filter, becomes a toggle of one box or a choice of one folder
 * alone, and ends in NotifyOwner. The ticks live twice, as node states and as ids in m_checked,
 * and SetNodeChecked changes both together. Opening or creating a job rebuilds the tree at once,
 * whereas folder changes only set m_rebuildPending, which SetActive acts on later while carrying
 * the ticks over by id.
 */
#include "screens/poses/PosesFoldersView.h"

#include "common/EventGuard.h"
#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/DocumentFoldersEvents.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

CPosesFoldersView::CPosesFoldersView(CTheDocument &doc, CPosesFoldersViewOwner *owner, QWidget *parent)
    : QWidget(parent), m_doc(doc), m_owner(owner)
{
    m_tree = new CMyTreeCtrl(this);
    m_tree->setObjectName(QString::number(IDC_TREE));
    QFont font(DefaultControlFaceName());
    font.setPixelSize(std::max(1, int(CGridCtrl::DialogBaseUnits().height() * 7.2 / 8)));
    font.setWeight(QFont::Normal);
    m_tree->setFont(font);
    m_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_tree->setRootIsDecorated(true);
    m_tree->setItemsExpandable(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The tree keeps its selection shown when another pane has the focus.
    QPalette palette = m_tree->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    m_tree->setPalette(palette);
    // Mouse presses arrive at the scroll area's viewport and key presses at the tree itself, so
    // the filter has to sit on both.
    m_tree->viewport()->installEventFilter(this);
    m_tree->installEventFilter(this);

    m_doc.Attach(this);
    if (m_doc.IsOpen()) {
        BuildTree();
        // A job that is already open sends no further open event, so the tree is filled here. The
        // owner is not told, because the frame makes this pane before the two panes its callbacks
        // use.
        ToggleCheck(m_all, false);
    }
}

CPosesFoldersView::~CPosesFoldersView()
{
    m_doc.Detach(this);
}

void CPosesFoldersView::resizeEvent(QResizeEvent *)
try {
    m_tree->setGeometry(rect());
} catch (...) {
    ReportEventFailure();
}

QString CPosesFoldersView::FolderName(const QString &folder)
{
    return m_doc.GetFolderName(folder);
}

std::vector<QString> CPosesFoldersView::SubFolders(const QString &folder)
{
    return m_doc.GetSubFolderIds(folder).Items();
}

QTreeWidgetItem *CPosesFoldersView::FolderNode(const QString &folder) const
{
    return m_tree->FindNode(folder);
}

QString CPosesFoldersView::NodeFolder(const QTreeWidgetItem *node) const
{
    // A node without a folder id gives the empty id, the same one that stands for "All" in
    // m_checked.
    return m_tree->NodeFolder(node).value_or(QString());
}

bool CPosesFoldersView::IsChecked(const QTreeWidgetItem *node) const
{
    return CMyTreeCtrl::NodeState(node) == CMyTreeCtrl::StateChecked;
}

bool CPosesFoldersView::IsAllChecked() const
{
    return m_all && IsChecked(m_all);
}

void CPosesFoldersView::ClearTree()
{
    m_checked.clear();
    // Cleared before the nodes are deleted, so IsAllChecked answers false instead of reading a
    // node that is gone.
    m_all = nullptr;
    m_tree->DeleteAllNodes();
}

void CPosesFoldersView::BuildTree()
{
    m_all = m_tree->AppendNode(nullptr, QStringLiteral("All"), QString());
    m_tree->SetNodeState(m_all, CMyTreeCtrl::StateUnchecked);
    // The empty id is also the parent of the top-level folders. Nodes start unticked without
    // touching m_checked, so callers must have emptied that set first.
    InsertSubFolders(m_all, QString());
    m_all->setExpanded(true);
}

void CPosesFoldersView::InsertSubFolders(QTreeWidgetItem *parent, const QString &folder)
{
    // Each node goes in sorted by its name among its siblings.
    for (const QString &sub : SubFolders(folder)) {
        QTreeWidgetItem *node = m_tree->InsertFolderNode(parent, sub, FolderName(sub));
        m_tree->SetNodeState(node, CMyTreeCtrl::StateUnchecked);
        InsertSubFolders(node, sub);
    }
}

void CPosesFoldersView::SetNodeChecked(QTreeWidgetItem *node, bool checked)
{
    // Box and set change together here; setting a node state elsewhere would leave NotifyOwner
    // reporting the old ticks.
    m_tree->SetNodeState(node, checked ? CMyTreeCtrl::StateChecked : CMyTreeCtrl::StateUnchecked);
    if (checked)
        m_checked.insert(NodeFolder(node));
    else
        m_checked.erase(NodeFolder(node));
}

void CPosesFoldersView::SetSubtreeChecked(QTreeWidgetItem *node, bool checked)
{
    // Covers the nodes below only; callers set the node itself separately.
    for (int i = 0; i < node->childCount(); ++i) {
        SetNodeChecked(node->child(i), checked);
        SetSubtreeChecked(node->child(i), checked);
    }
}

void CPosesFoldersView::ToggleCheck(QTreeWidgetItem *node, bool notify)
{
    if (!node)
        return;
    if (IsChecked(node)) {
        // The folders below keep their ticks.
        SetNodeChecked(node, false);
        if (node != m_all && IsAllChecked())
            SetNodeChecked(m_all, false);
    } else {
        // Ticking takes the whole sub-tree along, but ticking the last open folder does not tick
        // "All". Unticking is narrower: with "All", A, its sub-folder A1 and B ticked, unticking A
        // leaves A1 and B, and the owner then gets those two ids.
        SetNodeChecked(node, true);
        SetSubtreeChecked(node, true);
    }
    if (notify)
        NotifyOwner();
}

void CPosesFoldersView::CheckOnly(QTreeWidgetItem *node)
{
    if (!m_all || !node)
        return;
    // Everything is cleared from the root first, then the chosen branch is ticked. When node is
    // "All" itself the result is the whole tree ticked.
    SetNodeChecked(m_all, false);
    SetSubtreeChecked(m_all, false);
    SetNodeChecked(node, true);
    SetSubtreeChecked(node, true);
    NotifyOwner();
}

void CPosesFoldersView::NotifyOwner()
{
    if (!m_owner)
        return;
    // Has to come before the list: while "All" is ticked m_checked also holds the empty id, which
    // must not reach the owner as a folder.
    if (IsAllChecked()) {
        m_owner->OnAllFoldersChecked();
        return;
    }
    m_owner->OnFoldersChecked(ID_LIST(std::vector<QString>(m_checked.begin(), m_checked.end())));
}

void CPosesFoldersView::RebuildKeepingChecks()
{
    // Read before the swap empties m_checked. Ticks are carried by id because the old nodes are
    // deleted below.
    const bool allWasChecked = m_checked.count(QString()) != 0;
    std::set<QString, ObjectIDLess> previous;
    previous.swap(m_checked);
    m_all = nullptr;
    m_tree->DeleteAllNodes();
    BuildTree();
    if (allWasChecked) {
        // Ticks the whole new tree, so folders added since the last build are included.
        ToggleCheck(m_all, true);
    } else {
        for (const QString &folder : previous) {
            // A folder already ticked with an earlier folder's sub-tree stays ticked.
            if (QTreeWidgetItem *node = m_tree->FindNode(folder)) {
                // A folder that no longer exists finds no node and drops out. Sub-folders that
                // were added to or moved under a ticked folder become ticked with it.
                SetNodeChecked(node, true);
                SetSubtreeChecked(node, true);
            }
        }
    }
    NotifyOwner();
    m_rebuildPending = false;
}

void CPosesFoldersView::SetActive(bool active)
{
    m_active = active;
    if (!active || !m_rebuildPending)
        return;
    // Painting is held back so that the emptied and half-filled tree is not shown; the viewport is
    // refreshed once at the end.
    m_tree->setUpdatesEnabled(false);
    if (m_doc.IsOpen())
        RebuildKeepingChecks();
    m_rebuildPending = false;
    m_tree->setUpdatesEnabled(true);
    m_tree->viewport()->update();
}

void CPosesFoldersView::CheckAll()
{
    if (!m_all)
        return;
    m_tree->setCurrentItem(m_all);
    // Moving the selection does not change ticks by itself; CheckOnly does that and tells the
    // owner.
    CheckOnly(m_all);
}

void CPosesFoldersView::CheckOnlyFolder(const QString &folder)
{
    QTreeWidgetItem *node = m_tree->FindNode(folder);
    if (!node) {
        CheckAll();
        return;
    }
    m_tree->setCurrentItem(node);
    CheckOnly(node);
}

bool CPosesFoldersView::OnTreeClick(const QPoint &viewportPoint)
{
    QTreeWidgetItem *node = m_tree->HitTest(viewportPoint);
    if (!node)
        return false;
    const QRect box = m_tree->NodeImageRect(node);
    if (box.contains(viewportPoint)) {
        ToggleCheck(node, true);
        return true;
    }
    // The label and the space right of it choose that folder alone; the press goes on to
    // the tree, which selects the node.
    if (viewportPoint.x() > box.right())
        CheckOnly(node);
    // A press left of the box, for instance on the expand arrow, changes no tick and is left to
    // the tree.
    return false;
}

bool CPosesFoldersView::eventFilter(QObject *watched, QEvent *event)
{
    // Each press on a box toggles it (the second press of a double click too); a press taken
    // here never reaches the tree, so a double click on a box leaves the node open.
    if (watched == m_tree->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            return OnTreeClick(mouse->position().toPoint());
    } else if (watched == m_tree && event->type() == QEvent::KeyPress) {
        // Space neither searches the labels nor toggles a box.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space && m_tree->currentItem())
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

int32_t CPosesFoldersView::OnEvent(EventSource *source, Event *event)
{
    if (source != &m_doc)
        return 0;
    if (IsEventOf<FileNewEvent>(event) || IsEventOf<FileOpenEvent>(event)) {
        ClearTree();
        BuildTree();
        // BuildTree leaves "All" unticked, so this toggle ticks it with the whole tree and tells
        // the owner, which lists the new job's subjects.
        ToggleCheck(m_all, true);
        // The tree has just been read from the document, so an older request to rebuild has
        // nothing left to do.
        m_rebuildPending = false;
    } else if (IsEventOf<FileClosingEvent>(event)) {
        ClearTree();
        m_rebuildPending = false;
    } else if (IsEventOf<AddFolderEvent>(event) || IsEventOf<RemoveFolderEvent>(event) ||
               IsEventOf<RenameFolderEvent>(event) || IsEventOf<MoveFolderEvent>(event)) {
        // Several folder changes in a row cost one rebuild, done at the next SetActive(true).
        m_rebuildPending = true;
    }
    return 0;
}

/*
 * Shows the document's folders as a tree and turns what the user does in it into document changes.
 * Edits travel one way: a label edit, delete or folder drag calls the document, and the tree
 * changes when the resulting event reaches OnEvent, so a refused change leaves the tree as it was.
 * The raw node pointers kept for drag, press and highlight must be dropped through
 * ForgetNodesUnder before their nodes are deleted. Two flags, m_adding and m_clearing, keep
 * selection changes caused by the code itself from reaching the owner. Create has to run before
 * the tree is used, since the constructor leaves it null.
 */
#include "screens/details/DetailsFoldersView.h"

#include "common/Archive.h"
#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/DocumentFoldersEvents.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <set>

namespace {

// Hovering and dropping both ask for this one format; a drag without it is refused.
const char *const kFoldersItemIdsFormat = "qz_vmr_ItemIDs";

// Label edits end in the view: the document renames the folder and the tree follows it.
class CFolderLabelDelegate : public QStyledItemDelegate
{
public:
    using Commit = std::function<void(const QModelIndex &, const QString &)>;
    CFolderLabelDelegate(QObject *parent, Commit commit) : QStyledItemDelegate(parent), m_commit(std::move(commit)) {}
    // Never writes to the model, unlike the base class: the text goes to the commit callback, so
    // the node keeps its old label until the document reports the rename.
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            m_commit(index, line->text());
    }

private:
    Commit m_commit;
};

} // namespace

// Layout read here: a version word, the source folder, a 32-bit count, then a version word and an
// id for each subject. Any failure throws, so a caller never gets half a payload.
DETAILS_ITEMS_PAYLOAD ReadDetailsItemsPayload(const QByteArray &bytes)
{
    jvq::TArchiveMemory ar(bytes);
    auto checkVersion = [](std::uint16_t version) {
        // Only the high byte has to match: 0x0105 passes because 0x0105 >> 8 is 1, while 0x0200
        // gives 2 and throws.
        if ((version >> 8) != 1)
            throw jvq::TArchiveException(jvq::TArchiveException::BadSchema, "DetailsFoldersView", __LINE__);
    };
    checkVersion(ar.ReadUInt16());
    DETAILS_ITEMS_PAYLOAD payload;
    payload.sourceFolder = ar.ReadCString();
    const std::uint32_t count = ar.ReadUInt32();
    // Each id takes at least three bytes (version word and length): a count the rest of the
    // payload cannot hold is damage, not a reason to reserve memory.
    const std::uint64_t left = ar.BytesLeft().value_or(0);
    // The product is taken in 64 bits so that a huge count cannot wrap round and pass. A count of
    // 10 needs at least 30 bytes, so 29 left throws. An unknown remainder counts as 0, which lets
    // only an empty list through.
    if (std::uint64_t(count) * 3 > left)
        throw jvq::TArchiveException(jvq::TArchiveException::EndOfFile);
    payload.items.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        checkVersion(ar.ReadUInt16());
        payload.items.push_back(ar.ReadCString());
    }
    return payload;
}

CDetailsFoldersView::CDetailsFoldersView(CTheDocument *doc, CDetailsFoldersViewOwner *owner, QWidget *parent)
    : QWidget(parent), m_doc(doc), m_owner(owner)
{
    setObjectName(QStringLiteral("CDetailsFoldersView"));
    RegisterCommands();
}

// The tree is a child widget, so it is destroyed by the base class after this object's own members
// are gone. Everything that could call back from it is cut here first.
CDetailsFoldersView::~CDetailsFoldersView()
{
    if (m_tree) {
        m_tree->blockSignals(true);
        // The delegate is an object of its own, so blocking the tree's signals does not silence
        // its closeEditor.
        m_tree->itemDelegate()->disconnect(this);
    }
    if (m_doc)
        m_doc->Detach(this);
    if (m_tree)
        m_tree->SetDropHandler(nullptr);
}

// Attaches to the document last, when the tree, its delegate and its handlers are ready for the
// first event.
bool CDetailsFoldersView::Create()
{
    m_tree = new CMyTreeCtrl(this);
    m_tree->setObjectName(QString::number(IDC_TREE));
    m_tree->setEditTriggers(QAbstractItemView::EditKeyPressed);
    auto *delegate = new CFolderLabelDelegate(m_tree, [this](const QModelIndex &index, const QString &text) {
        OnLabelEdited(m_tree->itemFromIndex(index), text);
    });
    m_tree->setItemDelegate(delegate);
    // Qt sends closeEditor for a cancelled edit as well as a committed one, so the earlier
    // selection comes back either way.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this] { OnLabelEditClosed(); });
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
    m_tree->SetDropHandler(this);
    // Mouse events of a Qt scroll area arrive at its viewport and key events at the tree itself,
    // so the filter is needed on both.
    m_tree->viewport()->installEventFilter(this);
    m_tree->installEventFilter(this);
    if (m_doc)
        m_doc->Attach(this);
    return true;
}

void CDetailsFoldersView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_tree)
        m_tree->setGeometry(rect());
}

QString CDetailsFoldersView::FolderName(const QString &folder)
{
    return m_doc->GetFolderName(folder);
}

std::vector<QString> CDetailsFoldersView::SubFolders(const QString &folder)
{
    return m_doc->GetSubFolderIds(folder).Items();
}

// Rebuilds the whole tree from the document and ends with nothing chosen. Without a document only
// the two fixed nodes appear.
void CDetailsFoldersView::Fill()
{
    m_tree->setUpdatesEnabled(false);
    // Stays set until the selection has been cleared again, so the owner hears nothing of the
    // rebuild.
    m_clearing = true;
    // Must come before the deletion: ending a drag still touches the highlighted node.
    ForgetNodesUnder(nullptr);
    m_tree->DeleteAllNodes();
    // "All" carries no folder id at all, while "Folders" carries the empty id, which stands for
    // the top level. Code that reads NodeFolder relies on this difference.
    m_all = m_tree->AppendNode(nullptr, QStringLiteral("All"), std::nullopt);
    m_tree->SetNodeImages(m_all, 4, 4);
    m_folders = m_tree->AppendNode(nullptr, QStringLiteral("Folders"), QString());
    m_tree->SetNodeImages(m_folders, 1, 1);
    if (m_doc)
        m_tree->InsertSubFolders(m_folders, QString(), *this);
    m_folders->setExpanded(true);
    m_tree->setCurrentItem(nullptr);
    m_tree->clearSelection();
    m_clearing = false;
    m_tree->setUpdatesEnabled(true);
}

void CDetailsFoldersView::Clear()
{
    m_clearing = true;
    ForgetNodesUnder(nullptr);
    m_tree->setUpdatesEnabled(false);
    m_tree->DeleteAllNodes();
    // These become null along with their nodes, which also disables the new folder command until
    // the next Fill.
    m_all = m_folders = nullptr;
    m_reselect = nullptr;
    m_tree->setUpdatesEnabled(true);
    m_clearing = false;
}

void CDetailsFoldersView::SelectFolder(const QString &folder)
{
    if (QTreeWidgetItem *node = m_tree->FindNode(folder))
        m_tree->setCurrentItem(node);
}

void CDetailsFoldersView::SelectAll()
{
    if (m_all)
        m_tree->setCurrentItem(m_all);
}

bool CDetailsFoldersView::IsAllSelected() const
{
    // Qt can keep a current item after the selection is cleared, so being current is not enough.
    return m_all && m_tree->currentItem() == m_all && m_all->isSelected();
}

// Reports the first selected node to the owner. An empty selection is not reported, so the code
// can clear it without the owner changing what it shows.
void CDetailsFoldersView::OnSelectionChanged()
{
    if (!m_owner || m_adding || m_clearing)
        return;
    const QList<QTreeWidgetItem *> selected = m_tree->selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem *node = selected.front();
    if (node == m_all)
        m_owner->OnAllSelected();
    else if (node == m_folders)
        m_owner->OnRootSelected();
    else if (const auto folder = m_tree->NodeFolder(node))
        m_owner->OnFolderSelected(*folder);
}

void CDetailsFoldersView::OnLabelEdited(QTreeWidgetItem *node, const QString &text)
{
    const auto folder = m_tree->NodeFolder(node);
    if (!IsFolderNode(node) || !folder)
        return;
    ReportExceptions([&] { m_doc->RenameFolder(*folder, text); });
}

void CDetailsFoldersView::OnLabelEditClosed()
{
    if (m_reselect) {
        QTreeWidgetItem *node = m_reselect;
        m_reselect = nullptr;
        m_tree->setCurrentItem(node);
    }
}

// An open label editor counts as focus in the tree, because it is a descendant widget.
bool CDetailsFoldersView::TreeHasFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == m_tree || m_tree->isAncestorOf(focus));
}

void CDetailsFoldersView::RegisterCommands()
{
    OnCommand(ID_FOLDER_NEW, [this] { ReportExceptions([this] { NewFolder(); }); },
              [this](CmdUI &ui) { ui.enabled = m_doc && m_doc->IsOpen() && m_folders; });
    OnCommand(ID_RENAME, [this] { RenameSelected(); },
              [this](CmdUI &ui) { ui.enabled = IsFolderNode(m_tree ? m_tree->currentItem() : nullptr); });
    // Checks the focus again when it runs, not just when the command is enabled, so that a delete
    // command given while another control has the focus removes no folder.
    OnCommand(ID_EDIT_DELETE, [this] {
        if (TreeHasFocus())
            ReportExceptions([this] { DeleteFolder(); });
    }, [this](CmdUI &ui) { ui.enabled = TreeHasFocus() && IsFolderNode(m_tree->currentItem()); });
}

// Creates an unnamed folder under the selected one, or at the top level when a fixed node or
// nothing is selected. The AddFolderEvent raised inside AddFolder finds m_adding set, selects the
// new node and opens its label; OnLabelEditClosed later goes back to the node remembered here.
void CDetailsFoldersView::NewFolder()
{
    QTreeWidgetItem *selected = m_tree->currentItem();
    if (selected && !selected->isSelected())
        selected = nullptr;
    QString parent;
    if (IsFolderNode(selected))
        parent = *m_tree->NodeFolder(selected);
    m_reselect = selected;
    m_adding = true;
    // Resets the flag even when AddFolder throws; a flag left set would stop all later selection
    // reports.
    struct Adding {
        bool &flag;
        ~Adding() { flag = false; }
    } adding{m_adding};
    m_doc->AddFolder(parent, QString(), CDetailsValues());
}

void CDetailsFoldersView::RenameSelected()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    if (IsFolderNode(node))
        m_tree->editItem(node, 0);
}

void CDetailsFoldersView::DeleteFolder()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    if (!IsFolderNode(node))
        return;
    // The id is copied because the node itself is deleted by the event that RemoveFolder causes.
    const QString folder = *m_tree->NodeFolder(node);
    if (ShowMessageBox(QStringLiteral("Are you sure you want to delete this folder?"), QString(),
                       MB_YESNO | MB_ICONQUESTION, this)
        != IDYES)
        return;
    // Qt moves the current item to a neighbour when the current row is removed, and the owner
    // would be told of that folder. With nothing current, this does not happen.
    m_tree->setCurrentItem(nullptr);
    m_tree->clearSelection();
    m_doc->RemoveFolder(folder);
}

// ---- events ------------------------------------------------------------------------------------------

int32_t CDetailsFoldersView::OnEvent(EventSource *, Event *event)
{
    if (!m_tree || !m_doc)
        return 0;
    if (IsEventOf<FileNewEvent>(event) || IsEventOf<FileOpenEvent>(event)) {
        Fill();
    } else if (IsEventOf<FileCloseEvent>(event)) {
        Clear();
    } else if (auto *added = EventAs<AddFolderEvent>(event)) {
        QTreeWidgetItem *parent = m_tree->FindNode(m_doc->GetParentFolderId(added->id));
        if (!parent)
            return 0;
        // A folder whose parent has no node was skipped above, so the parent is valid here.
        QTreeWidgetItem *node = m_tree->InsertFolderNode(parent, added->id, m_doc->GetFolderName(added->id));
        m_tree->SetNodeImages(node, 2, 5);
        // Qt opens an editor only on an editable item, so this has to precede editItem below.
        node->setFlags(node->flags() | Qt::ItemIsEditable);
        // A folder added by NewFolder goes straight into renaming; one added elsewhere only has
        // its parent opened, leaving the selection alone.
        if (m_adding) {
            m_tree->setCurrentItem(node);
            m_tree->editItem(node, 0);
        } else {
            parent->setExpanded(true);
        }
    } else if (auto *renamed = EventAs<RenameFolderEvent>(event)) {
        if (QTreeWidgetItem *node = m_tree->FindNode(renamed->id))
            node->setText(0, m_doc->GetFolderName(renamed->id));
    } else if (auto *removed = EventAs<RemoveFolderEvent>(event)) {
        QTreeWidgetItem *node = m_tree->FindNode(removed->id);
        if (node) {
            if (m_reselect && (m_reselect == node || node->indexOfChild(m_reselect) >= 0))
                m_reselect = nullptr;
            ForgetNodesUnder(node);
            m_tree->DeleteNode(node);
        }
    } else if (auto *moved = EventAs<MoveFolderEvent>(event)) {
        // The node hangs under the same parent, so there is nothing to rebuild.
        if (moved->oldParent == moved->newParent)
            return 0;
        m_tree->setUpdatesEnabled(false);
        // A move deletes the node with its whole branch and builds it again under the new parent.
        // Node pointers into the branch are invalid afterwards, so callers must look the folder up
        // again by id.
        ForgetNodesUnder(m_tree->FindNode(moved->id));
        m_tree->DeleteNode(m_tree->FindNode(moved->id));
        if (QTreeWidgetItem *parent = m_tree->FindNode(moved->newParent)) {
            QTreeWidgetItem *node = m_tree->InsertFolderNode(parent, moved->id, m_doc->GetFolderName(moved->id));
            m_tree->SetNodeImages(node, 2, 5);
            node->setFlags(node->flags() | Qt::ItemIsEditable);
            m_tree->InsertSubFolders(node, moved->id, *this);
        }
        m_tree->setUpdatesEnabled(true);
    }
    return 0;
}

// ---- moving folders ----------------------------------------------------------------------------------

bool CDetailsFoldersView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_dragNode && key->key() == Qt::Key_Escape) {
            CancelFolderDrag();
            return true;
        }
        if (key->key() == Qt::Key_Delete
            && IsFolderNode(m_tree->currentItem())) {
            ReportExceptions([this] { DeleteFolder(); });
            return true;
        }
        return false;
    }
    if (watched != m_tree->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        m_pressPoint = mouse->position().toPoint();
        // Any other button stores null, so only a left press can start a drag.
        m_pressNode = mouse->button() == Qt::LeftButton ? m_tree->HitTest(m_pressPoint) : nullptr;
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint point = mouse->position().toPoint();
        if (m_dragNode) {
            FolderDragMove(point);
            return true;
        }
        // The drag starts once the horizontal and vertical travel together reach the platform
        // distance. With a distance of 10, going from (20, 30) to (26, 34) gives 6 + 4 = 10 and
        // starts it.
        if (m_pressNode && (mouse->buttons() & Qt::LeftButton)
            && (point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            QTreeWidgetItem *node = m_pressNode;
            // Forgotten before the attempt, so a node that cannot be dragged, such as "All", is
            // not tried again on every further move.
            m_pressNode = nullptr;
            if (BeginFolderDrag(node, m_pressPoint)) {
                FolderDragMove(point);
                return true;
            }
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        m_pressNode = nullptr;
        if (m_dragNode) {
            EndFolderDrag(static_cast<QMouseEvent *>(event)->position().toPoint());
            return true;
        }
        return false;
    }
    default: return false;
    }
}

// Returns false with nothing changed for a fixed node or when no picture can be made.
bool CDetailsFoldersView::BeginFolderDrag(QTreeWidgetItem *node, std::optional<QPoint> grabbedAt)
{
    if (!IsFolderNode(node))
        return false;
    const QPixmap picture = m_tree->CreateDragImage(node);
    if (picture.isNull())
        return false;
    const QPoint origin = m_tree->NodeImageOrigin(node);
    const QPoint grabbed = grabbedAt.value_or(origin);
    // The second argument is the cursor's place inside the picture: grabbed at (50, 40) with the
    // picture's origin at (42, 36), it is (8, 4).
    m_dragImage = std::make_unique<CTreeDragImage>(picture, grabbed - origin);
    m_dragNode = node;
    m_tree->setCurrentItem(nullptr);
    m_tree->clearSelection();
    m_dragImage->MoveTo(m_tree->viewport()->mapToGlobal(grabbed));
    // The grab lets moves and the release arrive even outside the tree. The focus set next brings
    // Escape to the key filter.
    m_tree->viewport()->grabMouse();
    m_tree->setFocus();
    return true;
}

void CDetailsFoldersView::FolderDragMove(const QPoint &viewportPoint)
{
    if (m_dragImage)
        m_dragImage->MoveTo(m_tree->viewport()->mapToGlobal(viewportPoint));
    QTreeWidgetItem *node = m_tree->HitTest(viewportPoint);
    // Highlights any folder or "Folders" without asking whether the move is allowed; that is
    // decided on release.
    SetDropHighlight(node && (node == m_folders || IsFolderNode(node)) ? node : nullptr);
}

void CDetailsFoldersView::CancelFolderDrag()
{
    if (!m_dragNode)
        return;
    m_tree->viewport()->releaseMouse();
    m_dragImage.reset();
    SetDropHighlight(nullptr);
    m_dragNode = nullptr;
}

// Ends the drag state completely before touching the document, because the move event deletes the
// dragged node and would otherwise meet a drag still running.
void CDetailsFoldersView::EndFolderDrag(const QPoint &viewportPoint)
{
    if (!m_dragNode)
        return;
    QTreeWidgetItem *dragged = m_dragNode;
    m_tree->viewport()->releaseMouse();
    m_dragImage.reset();
    SetDropHighlight(nullptr);
    m_dragNode = nullptr;
    const QString folder = *m_tree->NodeFolder(dragged);
    QTreeWidgetItem *node = m_tree->HitTest(viewportPoint);
    // Stays empty for a release over blank space or "All", which therefore means the top level,
    // just as "Folders" does.
    QString target;
    if (node && (node == m_folders || IsFolderNode(node)))
        target = *m_tree->NodeFolder(node);
    ReportExceptions([&] {
        // Dropping a folder on itself or on its present parent does nothing and makes no sound;
        // the beep is for a move the document refuses.
        if (target != m_doc->GetParentFolderId(folder) && target != folder) {
            if (m_doc->CanMoveFolder(folder, target))
                m_doc->MoveFolder(folder, target);
            else
                ControlBeep();
        }
    });
    // Looked up by id, since a successful move has replaced the node. This also restores the
    // selection cleared when the drag began.
    if (QTreeWidgetItem *again = m_tree->FindNode(folder))
        m_tree->setCurrentItem(again);
    m_tree->setFocus();
}

// Walks up from each kept pointer to see whether it lies in the branch. In A > B > C with B going,
// a drag of C ends but a drag of A goes on. Call it while the nodes still exist.
void CDetailsFoldersView::ForgetNodesUnder(QTreeWidgetItem *going)
{
    const auto under = [going](const QTreeWidgetItem *node) {
        if (!going)
            return node != nullptr;
        for (; node; node = node->parent())
            if (node == going)
                return true;
        return false;
    };
    // A folder drag whose node goes ends as Escape ends it; a press on it is forgotten.
    if (under(m_dragNode))
        CancelFolderDrag();
    if (under(m_pressNode))
        m_pressNode = nullptr;
    // The background needs no reset, as the item itself is about to go.
    if (under(m_highlight))
        m_highlight = nullptr;
}

// Keeps at most one node highlighted; null removes the highlight. Staying on the same node returns
// early, which matters because every mouse move comes through here.
void CDetailsFoldersView::SetDropHighlight(QTreeWidgetItem *node)
{
    if (m_highlight == node)
        return;
    if (m_highlight && m_tree->FindNode(m_tree->NodeFolder(m_highlight).value_or(QString())) == m_highlight)
        m_highlight->setBackground(0, QBrush());
    m_highlight = node;
    if (m_highlight)
        m_highlight->setBackground(0, m_tree->palette().highlight());
}

// ---- subject drops -----------------------------------------------------------------------------------

int CDetailsFoldersView::OnTreeDragOver(const QMimeData *data, int effect, const QPoint &point)
{
    if (!data || !data->hasFormat(QString::fromLatin1(kFoldersItemIdsFormat)))
        return CMyTreeCtrl::EffectNone;
    QTreeWidgetItem *node = m_tree->HitTest(point);
    // The fixed nodes are not highlighted, yet the effect is still accepted over them: a drop
    // there has the empty folder as its target.
    SetDropHighlight(IsSpecial(node) ? nullptr : node);
    return effect;
}

void CDetailsFoldersView::OnTreeDragLeave()
{
    SetDropHighlight(nullptr);
}

// Files, links or unfiles the dragged subjects. The payload is checked in full before the first
// change, so one unknown subject stops the whole drop.
bool CDetailsFoldersView::OnTreeDrop(const QMimeData *data, int effect, const QPoint &point)
{
    SetDropHighlight(nullptr);
    QTreeWidgetItem *node = m_tree->HitTest(point);
    QString target;
    if (node && !IsSpecial(node)) {
        const auto folder = m_tree->NodeFolder(node);
        if (!folder)
            return false;
        target = *folder;
    }
    const QString format = QString::fromLatin1(kFoldersItemIdsFormat);
    if (!data || !data->hasFormat(format))
        return false;
    DETAILS_ITEMS_PAYLOAD payload;
    try {
        payload = ReadDetailsItemsPayload(data->data(format));
    } catch (...) {
        // A damaged payload changes nothing.
        return true;
    }
    // Dropping back on the source folder is declined as no change.
    if (payload.sourceFolder == target)
        return false;
    // Applied only as a whole: every subject must be the job's, the source one of its folders.
    if (!payload.sourceFolder.isEmpty() && !m_doc->FolderExists(payload.sourceFolder))
        return true;
    for (const QString &item : payload.items)
        if (!m_doc->ItemExists(item))
            return true;
    ReportExceptions([&] {
        for (const QString &item : payload.items) {
            // Read before the calls below, since they change where the subject is filed and the
            // answer is needed after them.
            const bool wasHome = m_doc->GetItemHomeFolder(item) == payload.sourceFolder;
            // A link to a folder adds a relationship unless that folder is already the subject's
            // home; a link to the empty target removes all its relationships.
            if (effect == CMyTreeCtrl::EffectLink) {
                if (target.isEmpty())
                    m_doc->RemoveItemRelationships(item);
                else if (m_doc->GetItemHomeFolder(item) != target)
                    m_doc->AddItemRelationship(item, target);
                continue;
            }
            if (!target.isEmpty())
                m_doc->AddItemToFolder(item, target);
            // Moving from A to B adds the subject to B, takes it out of A along with its
            // relationship to A, and makes B its home only if A was. A copy stops after the adding
            // step, so a copy to the empty target changes nothing.
            if (effect == CMyTreeCtrl::EffectMove) {
                if (!payload.sourceFolder.isEmpty()) {
                    m_doc->RemoveItemFromFolder(item, payload.sourceFolder);
                    m_doc->RemoveItemRelationship(item, payload.sourceFolder);
                }
                if (wasHome)
                    m_doc->SetItemHomeFolder(item, target);
            }
        }
    });
    return true;
}

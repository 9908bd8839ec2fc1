#pragma once
// The folder tree of the Details screen: "All", then "Folders" with the job's folders.
// Choosing a node tells the owner (the Details frame) what the rest of the screen shows.
// Folders are created, renamed, deleted and moved (dragged onto another folder) here;
// subjects dragged from the subjects table are filed, moved, unfiled or linked by dropping
// them on a node.
//
// UI thread only; lives as long as the Details frame.

#include "shell/CommandIds.h"
#include "shell/CommandTarget.h"
#include "controls/MyTreeCtrl.h"
#include "common/Events.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class CTheDocument;

/// How the folder tree reports the chosen node.
class CDetailsFoldersViewOwner
{
public:
    virtual ~CDetailsFoldersViewOwner() = default;
    virtual void OnAllSelected() {}
    virtual void OnRootSelected() {}
    virtual void OnFolderSelected(const QString &folder) { (void)folder; }
};

/// A subject drag payload read whole: the folder the subjects came from and their ids.
struct DETAILS_ITEMS_PAYLOAD {
    QString sourceFolder;
    std::vector<QString> items;
};
/// Reads a payload; throws the archive's error for a damaged one (a count the bytes cannot
/// hold included).
DETAILS_ITEMS_PAYLOAD ReadDetailsItemsPayload(const QByteArray &bytes);

class CDetailsFoldersView : public QWidget, public EventSink, public CCmdTarget, public IMyTreeDropHandler,
                            private IFolderSource
{
public:
    enum Command : int { ID_RENAME = 32815 };
    enum : int { IDC_TREE = 3016 };

    CDetailsFoldersView(CTheDocument *doc, CDetailsFoldersViewOwner *owner, QWidget *parent = nullptr);
    ~CDetailsFoldersView() override;

    bool Create();
    void SelectFolder(const QString &folder);
    void SelectAll();
    bool IsAllSelected() const;

    CMyTreeCtrl *Tree() const { return m_tree; }
    QTreeWidgetItem *AllNode() const { return m_all; }
    QTreeWidgetItem *FoldersNode() const { return m_folders; }

    void Fill();
    void Clear();
    void NewFolder();
    void DeleteFolder();
    void RenameSelected();

    // Moving a folder by dragging it within the tree (driven by the tree's mouse input).
    /// `grabbedAt` (viewport) is where the node was taken; the drag image keeps that point
    /// under the cursor. Without it the node is held by its image's top-left.
    bool BeginFolderDrag(QTreeWidgetItem *node, std::optional<QPoint> grabbedAt = std::nullopt);
    void FolderDragMove(const QPoint &viewportPoint);
    void EndFolderDrag(const QPoint &viewportPoint);
    void CancelFolderDrag();
    bool IsDraggingFolder() const { return m_dragNode != nullptr; }
    /// The picture following the cursor while a folder is dragged; null otherwise.
    const CTreeDragImage *FolderDragImage() const { return m_dragImage.get(); }

    int32_t OnEvent(EventSource *source, Event *event) override;

    // Subject drops.
    int OnTreeDragOver(const QMimeData *data, int effect, const QPoint &point) override;
    void OnTreeDragLeave() override;
    bool OnTreeDrop(const QMimeData *data, int effect, const QPoint &point) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString FolderName(const QString &folder) override;
    std::vector<QString> SubFolders(const QString &folder) override;
    bool IsSpecial(const QTreeWidgetItem *node) const { return node && (node == m_all || node == m_folders); }
    bool IsFolderNode(const QTreeWidgetItem *node) const { return node && !IsSpecial(node) && m_tree->NodeFolder(node); }
    void OnSelectionChanged();
    void OnLabelEdited(QTreeWidgetItem *node, const QString &text);
    void OnLabelEditClosed();
    void SetDropHighlight(QTreeWidgetItem *node);
    /// Drops every pointer to a node that is about to be deleted with `going` (null: all of
    /// them): a folder drag of it ends, a press on it is forgotten.
    void ForgetNodesUnder(QTreeWidgetItem *going);
    void RegisterCommands();
    bool TreeHasFocus() const;

    CTheDocument *m_doc;
    CDetailsFoldersViewOwner *m_owner;
    CMyTreeCtrl *m_tree = nullptr;
    QTreeWidgetItem *m_all = nullptr;
    QTreeWidgetItem *m_folders = nullptr;
    bool m_adding = false;
    bool m_clearing = false;
    QTreeWidgetItem *m_reselect = nullptr;
    QTreeWidgetItem *m_dragNode = nullptr;
    std::unique_ptr<CTreeDragImage> m_dragImage;
    QTreeWidgetItem *m_highlight = nullptr;
    QPoint m_pressPoint;
    QTreeWidgetItem *m_pressNode = nullptr;
};

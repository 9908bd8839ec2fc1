#pragma once
// The folders pane of the Poses mode: the job's folder tree under "All", each node with a
// check box. Clicking a folder's name ticks that folder alone (with its sub-folders);
// clicking a box adds or removes one folder. After each change the owner (the Poses frame)
// hears either that every subject is wanted or which folders are ticked, and lists the
// subjects accordingly.
//
// Folder changes made while the mode is hidden are applied the next time it is shown.
//
// UI thread only.

#include "common/Events.h"
#include "common/ObjectID.h"
#include "common/SharedContainers.h"
#include "controls/MyTreeCtrl.h"
#include "shell/CommandTarget.h"

#include <QWidget>

#include <map>
#include <set>

class CTheDocument;

/// What the folders pane tells the Poses frame.
class CPosesFoldersViewOwner
{
public:
    virtual ~CPosesFoldersViewOwner() = default;
    /// "All" is ticked: every subject of the job.
    virtual void OnAllFoldersChecked() = 0;
    /// The ticked folders in id order (possibly none).
    virtual void OnFoldersChecked(const ID_LIST &folders) = 0;
};

class CPosesFoldersView : public QWidget, public EventSink, public CCmdTarget, private IFolderSource
{
public:
    enum : int { IDC_TREE = 101 };

    CPosesFoldersView(CTheDocument &doc, CPosesFoldersViewOwner *owner, QWidget *parent = nullptr);
    ~CPosesFoldersView() override;

    /// On becoming active, carries out a rebuild that folder changes left pending.
    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    bool IsAllChecked() const;
    /// Selects "All" and ticks it alone, with the whole tree; the owner is told.
    void CheckAll();
    /// Selects the folder's node and ticks it alone with its sub-folders; the owner is told.
    /// A folder without a node (added while a rebuild waits) checks "All" instead.
    void CheckOnlyFolder(const QString &folder);

    int32_t OnEvent(EventSource *source, Event *event) override;

    CMyTreeCtrl *Tree() const { return m_tree; }
    QTreeWidgetItem *AllNode() const { return m_all; }
    QTreeWidgetItem *FolderNode(const QString &folder) const;
    /// The ticked folder ids; the empty id stands for "All".
    const std::set<QString, ObjectIDLess> &CheckedFolders() const { return m_checked; }
    bool IsChecked(const QTreeWidgetItem *node) const;
    bool IsRebuildPending() const { return m_rebuildPending; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString FolderName(const QString &folder) override;
    std::vector<QString> SubFolders(const QString &folder) override;

    void ClearTree();
    void BuildTree();
    void InsertSubFolders(QTreeWidgetItem *parent, const QString &folder);
    void SetNodeChecked(QTreeWidgetItem *node, bool checked);
    void SetSubtreeChecked(QTreeWidgetItem *node, bool checked);
    void ToggleCheck(QTreeWidgetItem *node, bool notify);
    void CheckOnly(QTreeWidgetItem *node);
    void NotifyOwner();
    void RebuildKeepingChecks();
    /// A press on the tree: true when it was on a check box and so is handled here.
    bool OnTreeClick(const QPoint &viewportPoint);
    QString NodeFolder(const QTreeWidgetItem *node) const;

    CTheDocument &m_doc;
    CPosesFoldersViewOwner *m_owner;
    CMyTreeCtrl *m_tree = nullptr;
    QTreeWidgetItem *m_all = nullptr;
    std::set<QString, ObjectIDLess> m_checked;
    bool m_active = false;
    bool m_rebuildPending = false;
};

#pragma once
// The program's folder tree: a tree widget that keeps two maps in step with its nodes,
// folder id to node and node to folder id, inserts folders sorted by name, and builds the
// folders of a folder source depth first. The Details screen, the tick-box trees of the
// form pages, poses and export screens use it; folders come from a small source interface
// so the control needs no document.
//
// Drops of other data are handed to a drop handler; the effect a drop asks for follows the
// keys held (Shift+Ctrl link, Ctrl copy, otherwise move).
//
// UI thread only.

#include <QPixmap>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

/// Where the tree takes its folders from; the root is the empty id.
class IFolderSource
{
public:
    virtual ~IFolderSource() = default;
    virtual QString FolderName(const QString &folder) = 0;
    /// The folder's sub-folders in any order.
    virtual std::vector<QString> SubFolders(const QString &folder) = 0;
};

/// Receives the drag events of other data dropped on the tree.
class IMyTreeDropHandler
{
public:
    virtual ~IMyTreeDropHandler() = default;
    /// The effect allowed (0 none, 1 copy, 2 move, 4 link).
    virtual int OnTreeDragOver(const QMimeData *data, int effect, const QPoint &point) = 0;
    virtual void OnTreeDragLeave() = 0;
    virtual bool OnTreeDrop(const QMimeData *data, int effect, const QPoint &point) = 0;
};

class CMyTreeCtrl : public QTreeWidget
{
public:
    enum : int { EffectNone = 0, EffectCopy = 1, EffectMove = 2, EffectLink = 4 };

    explicit CMyTreeCtrl(QWidget *parent = nullptr);

    /// The drop effect the keys ask for.
    static int DropEffectFromKeys(Qt::KeyboardModifiers modifiers);

    /// A node for the folder under parent (null: the top level), placed by its text among
    /// its siblings, entered in both maps.
    QTreeWidgetItem *InsertFolderNode(QTreeWidgetItem *parent, const QString &folder, const QString &text);
    /// A node placed at the end of the parent's children (for fixed nodes), entered in both
    /// maps when an id is given.
    QTreeWidgetItem *AppendNode(QTreeWidgetItem *parent, const QString &text, const std::optional<QString> &folder);
    /// Inserts the folder's sub-folders under node, each followed by its own, depth first.
    void InsertSubFolders(QTreeWidgetItem *node, const QString &folder, IFolderSource &source);
    /// Deletes the node and everything under it, taking them out of both maps.
    void DeleteNode(QTreeWidgetItem *node);
    /// Empties the tree and both maps.
    void DeleteAllNodes();

    QTreeWidgetItem *FindNode(const QString &folder) const;
    /// The node's folder id; nothing when the node is not in the map.
    std::optional<QString> NodeFolder(const QTreeWidgetItem *node) const;
    std::size_t MappedCount() const { return m_byId.size(); }

    /// Images of the nodes (bitmap 107's pictures): 16 x 15 each.
    static const std::vector<QIcon> &FolderIcons();
    void SetNodeImages(QTreeWidgetItem *node, int image, int selectedImage);

    /// Check-box state pictures (bitmap 639's, 16 x 15): 1 the empty box, 2 the ticked box.
    enum : int { StateNone = 0, StateUnchecked = 1, StateChecked = 2 };
    static const QIcon &CheckBoxStateImage(int state);
    /// Shows the state picture in the node's image place; a node with a state keeps it when
    /// the current node changes. StateNone takes the picture away.
    void SetNodeState(QTreeWidgetItem *node, int state);
    /// The node's state picture index (StateNone when it has none).
    static int NodeState(const QTreeWidgetItem *node);
    /// Where the node's image (or state picture; in a tick-box tree its box) and its label
    /// are drawn, in viewport coordinates; empty when the node is not laid out.
    QRect NodeImageRect(const QTreeWidgetItem *node) const;
    QRect NodeLabelRect(const QTreeWidgetItem *node) const;

    /// Tick-box trees: empties the tree, then adds the root node (the empty id) with its text
    /// and below it children(folder) in the order given, depth first, each with its text and
    /// an empty box; the root is expanded. Each box has the node's picture beside it: the
    /// folders root's for the root (image 1), a folder's for the others (image 2).
    using TickChildrenFn = std::function<std::vector<QString>(const QString &folder)>;
    using TickTextFn = std::function<QString(const QString &folder)>;
    void BuildTickTree(const QString &rootText, const TickChildrenFn &children, const TickTextFn &text);
    /// Shows the folder's box ticked or empty (nothing for a folder without a node).
    void SetFolderTicked(const QString &folder, bool ticked);
    /// The node whose box is under a point of the viewport, or null (also over a label).
    QTreeWidgetItem *HitTestBox(const QPoint &point) const;
    /// Tick-box trees: a left press on a node's box, or Space on the current node, hands the
    /// node to the handler (which turns the box). A double click on a box is taken as well, so
    /// it neither expands nor collapses the node; a click on a label only selects. An empty
    /// handler turns this off.
    using TickHandlerFn = std::function<void(QTreeWidgetItem *node)>;
    void SetTickHandler(TickHandlerFn handler) { m_tickHandler = std::move(handler); }

    /// The picture a node shows while it is dragged: its image and its label, drawn as the
    /// tree draws them but without the selection; null when the node is not laid out (under
    /// a collapsed parent, or not in this tree).
    QPixmap CreateDragImage(const QTreeWidgetItem *node) const;
    /// The top-left of the node's image, in viewport coordinates.
    QPoint NodeImageOrigin(const QTreeWidgetItem *node) const;

    void SetDropHandler(IMyTreeDropHandler *handler);
    /// The node under a point of the viewport, or null.
    QTreeWidgetItem *HitTest(const QPoint &point) const { return itemAt(point); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void Unmap(QTreeWidgetItem *node);
    int AcceptDrag(QDropEvent *event);

    std::map<QString, QTreeWidgetItem *> m_byId;
    std::map<const QTreeWidgetItem *, QString> m_byNode;
    IMyTreeDropHandler *m_dropHandler = nullptr;
    TickHandlerFn m_tickHandler;
    // Set by BuildTickTree: the nodes show their box and their picture side by side.
    bool m_boxesBesidePictures = false;
};

/// A picture that follows the cursor while something is dragged inside a window: a
/// frameless, see-through window above everything that takes neither input nor focus. The
/// cursor holds it at the hot spot, the point of the picture that was grabbed.
class CTreeDragImage : public QWidget
{
public:
    CTreeDragImage(const QPixmap &picture, const QPoint &hotSpot);

    const QPixmap &Picture() const { return m_picture; }
    const QPoint &HotSpot() const { return m_hotSpot; }
    /// Puts the picture under the cursor (screen coordinates) and shows it.
    void MoveTo(const QPoint &globalCursor);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    QPoint m_hotSpot;
};

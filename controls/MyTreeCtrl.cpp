/*
 * Shows a folder tree whose nodes carry a picture, a tick box or both side by side, and passes
 * ticks and drops on to handlers. What a node shows is derived from three data roles in its column
 * 0, while two maps tie folder ids to nodes in both directions and must change together with the
 * tree. Clicks on a box and the space bar just call the tick handler; the stored state changes
 * when SetNodeState or SetFolderTicked is called. Drag events share one decision that asks the
 * drop handler for the effect, and a separate top-level widget draws the dragged picture.
 */
#include "controls/MyTreeCtrl.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPainter>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <functional>

namespace {

// Qt::UserRole itself holds the normal image index, so these two must stay clear of it and of each
// other.
constexpr int kTreeSelectedImageRole = Qt::UserRole + 1;
constexpr int kTreeStateRole = Qt::UserRole + 2;
// A tick-box tree's node picture: the 16 x 15 box, a gap, the 16 x 15 node image.
constexpr QSize kTickPictureSize(34, 15);

// Bitmap 107's pictures: 0 closed folder, 1 the folders root, 2 folder, 3 spare, 4 all,
// 5 open folder.
std::vector<QIcon> MakeTreeFolderIcons()
{
    std::vector<QIcon> icons;
    const QColor colours[6] = {QColor(230, 190, 60), QColor(120, 120, 200), QColor(230, 190, 60),
                               QColor(180, 180, 180), QColor(60, 160, 60), QColor(250, 215, 110)};
    for (int i = 0; i < 6; ++i) {
        QPixmap pixmap(16, 15);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setPen(Qt::black);
        p.setBrush(colours[i]);
        if (i == 4)
            p.drawEllipse(1, 1, 13, 12);
        else
            p.drawRect(1, 3, 13, 10);
        icons.emplace_back(pixmap);
    }
    return icons;
}

// Bitmap 639's pictures: a white box in a dark grey frame, the second with a black tick.
QIcon MakeCheckBoxStateImage(bool ticked)
{
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.fillRect(QRect(2, 1, 13, 13), QColor(128, 128, 128));
    p.fillRect(QRect(3, 2, 11, 11), Qt::white);
    if (ticked) {
        // Three pixels thick, down from (5, 6) to (7, 8), then up to (11, 4).
        for (int i = 0; i < 3; ++i) {
            p.fillRect(QRect(5 + i, 6 + i, 1, 3), Qt::black);
            p.fillRect(QRect(8 + i, 7 - i, 1, 3), Qt::black);
        }
        p.fillRect(QRect(11, 4, 1, 3), Qt::black);
    }
    // The painter is ended before the icon takes the pixmap, so the drawing is complete and the
    // pixmap no longer in use.
    p.end();
    return QIcon(pixmap);
}

} // namespace

CMyTreeCtrl::CMyTreeCtrl(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setIconSize(QSize(16, 15));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Either pointer can be null, for instance previous on the first selection. An image index
    // outside the folder icons leaves the node's icon as it was.
    connect(this, &QTreeWidget::currentItemChanged, this, [](QTreeWidgetItem *current, QTreeWidgetItem *previous) {
        // The selected image shows on the current node only.
        for (QTreeWidgetItem *node : {previous, current}) {
            // Nodes showing a state picture, or given no images, keep what they show.
            if (!node || NodeState(node) != StateNone || !node->data(0, Qt::UserRole).isValid())
                continue;
            const int image = node->data(0, Qt::UserRole).toInt();
            const int selected = node->data(0, kTreeSelectedImageRole).toInt();
            const int shown = node == current ? selected : image;
            if (shown >= 0 && shown < int(FolderIcons().size()))
                node->setIcon(0, FolderIcons()[std::size_t(shown)]);
        }
    });
}

// Ctrl with Shift is tested first, as Ctrl alone would otherwise catch it. Shift alone, like no
// key at all, means a move.
int CMyTreeCtrl::DropEffectFromKeys(Qt::KeyboardModifiers modifiers)
{
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    if (shift && ctrl)
        return EffectLink;
    if (ctrl)
        return EffectCopy;
    return EffectMove;
}

const std::vector<QIcon> &CMyTreeCtrl::FolderIcons()
{
    // Built on first use and not at program start, because a QPixmap needs the application object
    // to exist.
    static const std::vector<QIcon> icons = MakeTreeFolderIcons();
    return icons;
}

// Shows the normal image even when the node is current; the selected one appears when the node
// next becomes current. It also replaces a tick box picture, so on a node with both, SetNodeState
// has to be called afterwards.
void CMyTreeCtrl::SetNodeImages(QTreeWidgetItem *node, int image, int selectedImage)
{
    node->setData(0, Qt::UserRole, image);
    node->setData(0, kTreeSelectedImageRole, selectedImage);
    if (image >= 0 && image < int(FolderIcons().size()))
        node->setIcon(0, FolderIcons()[std::size_t(image)]);
}

const QIcon &CMyTreeCtrl::CheckBoxStateImage(int state)
{
    // Function-level statics, so the returned reference stays valid after the call. A state that
    // is neither checked nor unchecked gives the null icon.
    static const QIcon none;
    static const QIcon unticked = MakeCheckBoxStateImage(false);
    static const QIcon ticked = MakeCheckBoxStateImage(true);
    return state == StateChecked ? ticked : state == StateUnchecked ? unticked : none;
}

void CMyTreeCtrl::SetNodeState(QTreeWidgetItem *node, int state)
{
    if (!node)
        return;
    node->setData(0, kTreeStateRole, state);
    const QVariant image = node->data(0, Qt::UserRole);
    // Only the state picture is shown when boxes stand alone or the node has no usable image
    // index. StateNone also comes this way and takes the icon off altogether, folder picture
    // included.
    if (!m_boxesBesidePictures || state == StateNone || !image.isValid() || image.toInt() < 0
        || image.toInt() >= int(FolderIcons().size())) {
        node->setIcon(0, CheckBoxStateImage(state));
        return;
    }
    // The box, then the node's own picture after a gap of two pixels.
    QPixmap both(kTickPictureSize);
    both.fill(Qt::transparent);
    QPainter p(&both);
    p.drawPixmap(0, 0, CheckBoxStateImage(state).pixmap(QSize(16, 15)));
    // The picture starts at 18, which is the box's 16 pixels plus the gap of 2; with its own 16 it
    // fills the width of 34.
    p.drawPixmap(18, 0, FolderIcons()[std::size_t(image.toInt())].pixmap(QSize(16, 15)));
    p.end();
    node->setIcon(0, QIcon(both));
}

int CMyTreeCtrl::NodeState(const QTreeWidgetItem *node)
{
    // A node that was never given a state has no data for the role, and the missing value converts
    // to 0.
    return node ? node->data(0, kTreeStateRole).toInt() : StateNone;
}

QRect CMyTreeCtrl::NodeImageRect(const QTreeWidgetItem *node) const
{
    // The row is empty for a node that is not visible, such as one under a collapsed parent;
    // callers get an empty rectangle, which contains no point.
    const QRect row = visualItemRect(node);
    if (row.isEmpty())
        return QRect();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = row;
    option.text = node->text(0);
    option.icon = node->icon(0);
    option.decorationSize = iconSize();
    // The style is asked for the layout it uses when painting, so the result follows its margins.
    // The decoration is claimed even for a node without an icon, to get the place where one would
    // be.
    option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    const QRect decoration = style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
    // A box beside a picture: the box is the left part.
    if (m_boxesBesidePictures && NodeState(node) != StateNone && node->data(0, Qt::UserRole).isValid())
        return QRect(decoration.topLeft(), QSize(16, decoration.height()));
    return decoration;
}

QRect CMyTreeCtrl::NodeLabelRect(const QTreeWidgetItem *node) const
{
    const QRect row = visualItemRect(node);
    if (row.isEmpty())
        return QRect();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = row;
    option.text = node->text(0);
    option.icon = node->icon(0);
    option.decorationSize = iconSize();
    option.features |= QStyleOptionViewItem::HasDisplay;
    // Space for a picture is reserved only if there is one; otherwise the label would be reported
    // too far to the right.
    if (!option.icon.isNull())
        option.features |= QStyleOptionViewItem::HasDecoration;
    return style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
}

QTreeWidgetItem *CMyTreeCtrl::AppendNode(QTreeWidgetItem *parent, const QString &text,
                                         const std::optional<QString> &folder)
{
    auto *node = new QTreeWidgetItem(QStringList{text});
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    // No folder leaves the node out of both maps. An empty string is different: it maps the node,
    // marking it as a fixed node that InsertFolderNode passes over.
    if (folder) {
        m_byId[*folder] = node;
        m_byNode[node] = *folder;
    }
    return node;
}

// Places the node by its text, ignoring case, which relies on the sibling folders being in that
// order already. With a fixed node, "Alpha" and "gamma" present, "Beta" passes the first two and
// goes in at index 2. Equal texts go after the existing ones, and a text that sorts last goes to
// the very end.
QTreeWidgetItem *CMyTreeCtrl::InsertFolderNode(QTreeWidgetItem *parent, const QString &folder, const QString &text)
{
    auto *node = new QTreeWidgetItem(QStringList{text});
    const int count = parent ? parent->childCount() : topLevelItemCount();
    int at = count;
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem *sibling = parent ? parent->child(i) : topLevelItem(i);
        // Fixed nodes keep their place; folders are placed among the folder nodes.
        if (m_byNode.count(sibling) && m_byNode.at(sibling).isEmpty())
            continue;
        if (!m_byNode.count(sibling))
            continue;
        if (QString::compare(text, sibling->text(0), Qt::CaseInsensitive) < 0) {
            at = i;
            break;
        }
    }
    if (parent)
        parent->insertChild(at, node);
    else
        insertTopLevelItem(at, node);
    m_byId[folder] = node;
    m_byNode[node] = folder;
    return node;
}

void CMyTreeCtrl::InsertSubFolders(QTreeWidgetItem *node, const QString &folder, IFolderSource &source)
{
    // The child must be in the tree before the call recurses, as it is the parent of the next
    // level.
    for (const QString &sub : source.SubFolders(folder)) {
        QTreeWidgetItem *child = InsertFolderNode(node, sub, source.FolderName(sub));
        // Image 2 is the normal picture and 5 the one shown while the node is current.
        SetNodeImages(child, 2, 5);
        child->setFlags(child->flags() | Qt::ItemIsEditable);
        InsertSubFolders(child, sub, source);
    }
}

void CMyTreeCtrl::Unmap(QTreeWidgetItem *node)
{
    // Works from the leaves up and removes only the map entries; the nodes themselves stay in the
    // tree.
    for (int i = 0; i < node->childCount(); ++i)
        Unmap(node->child(i));
    const auto it = m_byNode.find(node);
    if (it != m_byNode.end()) {
        const auto idIt = m_byId.find(it->second);
        // If two nodes were given the same folder, the id points to the later one. Removing the
        // earlier node must not take that entry away.
        if (idIt != m_byId.end() && idIt->second == node)
            m_byId.erase(idIt);
        // Erased last, because the folder id used above is read through this iterator.
        m_byNode.erase(it);
    }
}

void CMyTreeCtrl::DeleteNode(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // Must come before the delete: the maps hold plain pointers, and deleting a node destroys its
    // children with it.
    Unmap(node);
    delete node;
}

void CMyTreeCtrl::DeleteAllNodes()
{
    // The maps are emptied before the nodes are destroyed, so a look-up made during clear() cannot
    // return a node that is going away.
    m_byId.clear();
    m_byNode.clear();
    clear();
}

// Replaces the whole tree with unticked nodes. The root has the empty folder id, and children is
// called with that id to get the first level.
void CMyTreeCtrl::BuildTickTree(const QString &rootText, const TickChildrenFn &children, const TickTextFn &text)
{
    DeleteAllNodes();
    m_boxesBesidePictures = true;
    // The icon size must match the combined picture, or box and folder would be scaled down to the
    // old 16 pixels of width.
    setIconSize(kTickPictureSize);
    QTreeWidgetItem *root = AppendNode(nullptr, rootText, QString());
    // The roles are set directly, without SetNodeImages, because SetNodeState reads them right
    // after and draws box and picture together.
    root->setData(0, Qt::UserRole, 1);
    root->setData(0, kTreeSelectedImageRole, 1);
    SetNodeState(root, StateUnchecked);
    // Depth first: each node's children are added before the next sibling's.
    std::function<void(QTreeWidgetItem *, const QString &)> add = [&](QTreeWidgetItem *parent, const QString &folder) {
        for (const QString &child : children(folder)) {
            // AppendNode registers a folder before its children are asked for, so a folder listed
            // below itself is found here and the recursion ends.
            if (m_byId.count(child))
                continue; // a folder met twice (a damaged tree) is shown once
            QTreeWidgetItem *node = AppendNode(parent, text(child), child);
            node->setData(0, Qt::UserRole, 2);
            node->setData(0, kTreeSelectedImageRole, 2);
            SetNodeState(node, StateUnchecked);
            add(node, child);
        }
    };
    add(root, QString());
    root->setExpanded(true);
}

void CMyTreeCtrl::SetFolderTicked(const QString &folder, bool ticked)
{
    // Parents and children keep their states, the tick handler is not called, and an unknown
    // folder changes nothing.
    if (QTreeWidgetItem *node = FindNode(folder))
        SetNodeState(node, ticked ? StateChecked : StateUnchecked);
}

QTreeWidgetItem *CMyTreeCtrl::HitTestBox(const QPoint &point) const
{
    QTreeWidgetItem *node = itemAt(point);
    // itemAt answers for the node's row as well as its box, so the picture's rectangle narrows the
    // hit down.
    if (!node || NodeState(node) == StateNone || !NodeImageRect(node).contains(point))
        return nullptr;
    return node;
}

void CMyTreeCtrl::mousePressEvent(QMouseEvent *event)
{
    if (m_tickHandler && event->button() == Qt::LeftButton) {
        if (QTreeWidgetItem *node = HitTestBox(event->position().toPoint())) {
            // The press does not reach the base class, so ticking a box neither selects the node
            // nor starts a drag. The node is not touched after the handler returns, which leaves
            // the handler free to rebuild the tree.
            event->accept();
            m_tickHandler(node);
            return;
        }
    }
    QTreeWidget::mousePressEvent(event);
}

void CMyTreeCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers the second press of a double click as this event. Swallowing it keeps the node
    // from expanding, and two quick clicks on a box call the handler once.
    if (m_tickHandler && event->button() == Qt::LeftButton && HitTestBox(event->position().toPoint())) {
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CMyTreeCtrl::keyPressEvent(QKeyEvent *event)
{
    // Space with a modifier, or on a node without a box, keeps its usual meaning in the tree.
    if (m_tickHandler && event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentItem()
        && NodeState(currentItem()) != StateNone) {
        event->accept();
        m_tickHandler(currentItem());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

QTreeWidgetItem *CMyTreeCtrl::FindNode(const QString &folder) const
{
    const auto it = m_byId.find(folder);
    return it == m_byId.end() ? nullptr : it->second;
}

// Tells apart a node without a folder (nullopt) from a fixed node, whose folder is the empty
// string.
std::optional<QString> CMyTreeCtrl::NodeFolder(const QTreeWidgetItem *node) const
{
    const auto it = m_byNode.find(node);
    if (it == m_byNode.end())
        return std::nullopt;
    return it->second;
}

void CMyTreeCtrl::SetDropHandler(IMyTreeDropHandler *handler)
{
    m_dropHandler = handler;
    setAcceptDrops(handler != nullptr);
    // In a scroll area the drag events arrive at the viewport, so it has to accept drops as well
    // as the widget.
    viewport()->setAcceptDrops(handler != nullptr);
}

int CMyTreeCtrl::AcceptDrag(QDropEvent *event)
{
    if (!m_dropHandler) {
        event->ignore();
        return EffectNone;
    }
    // The keys only propose an effect; the handler's answer decides and may differ, for example a
    // copy where the keys ask for a move.
    const int effect = m_dropHandler->OnTreeDragOver(event->mimeData(), DropEffectFromKeys(event->modifiers()),
                                                     event->position().toPoint());
    if (effect == EffectNone) {
        event->ignore();
        return effect;
    }
    // An effect other than copy or link is reported as a move.
    event->setDropAction(effect == EffectCopy ? Qt::CopyAction : effect == EffectLink ? Qt::LinkAction : Qt::MoveAction);
    event->accept();
    return effect;
}

void CMyTreeCtrl::dragEnterEvent(QDragEnterEvent *event)
{
    AcceptDrag(event);
}

void CMyTreeCtrl::dragMoveEvent(QDragMoveEvent *event)
{
    AcceptDrag(event);
}

void CMyTreeCtrl::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (m_dropHandler)
        m_dropHandler->OnTreeDragLeave();
    event->accept();
}

void CMyTreeCtrl::dropEvent(QDropEvent *event)
{
    if (!m_dropHandler) {
        event->ignore();
        return;
    }
    // The effect is worked out again from the keys held at the moment of the drop; the answer
    // given during the drag is not kept.
    const int effect = DropEffectFromKeys(event->modifiers());
    if (m_dropHandler->OnTreeDrop(event->mimeData(), effect, event->position().toPoint())) {
        event->setDropAction(effect == EffectCopy ? Qt::CopyAction : effect == EffectLink ? Qt::LinkAction : Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

QPoint CMyTreeCtrl::NodeImageOrigin(const QTreeWidgetItem *node) const
{
    const QRect row = visualItemRect(node);
    // The image sits at the start of the row, centred on its height.
    return QPoint(row.left(), row.top() + (row.height() - iconSize().height()) / 2);
}

QPixmap CMyTreeCtrl::CreateDragImage(const QTreeWidgetItem *node) const
{
    // The result is a null pixmap for no node, for a node of another tree and for one whose row is
    // not visible; callers should be ready for it.
    if (!node || node->treeWidget() != this)
        return QPixmap();
    const QRect row = visualItemRect(node);
    if (row.isEmpty())
        return QPixmap();
    const QSize image = iconSize();
    const QFontMetrics metrics(font());
    const int gap = 3;
    const int height = std::max(image.height(), metrics.height());
    // For an icon 16 wide and a text 50 wide the picture is 16 + 3 + 50 + 2 = 71 wide; the text
    // starts at 19 and has 2 pixels to spare.
    QPixmap picture(image.width() + gap + metrics.horizontalAdvance(node->text(0)) + 2, height);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    const QIcon icon = node->icon(0);
    if (!icon.isNull())
        icon.paint(&painter, QRect(QPoint(0, (height - image.height()) / 2), image));
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(image.width() + gap, 0, picture.width() - image.width() - gap, height),
                     Qt::AlignLeft | Qt::AlignVCenter, node->text(0));
    return picture;
}

// The window lies under the cursor during the drag, so it must let input through and take no
// focus; otherwise it would get in the way of the drop target beneath it.
CTreeDragImage::CTreeDragImage(const QPixmap &picture, const QPoint &hotSpot)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput
                           | Qt::WindowDoesNotAcceptFocus),
      m_picture(picture), m_hotSpot(hotSpot)
{
    setObjectName(QStringLiteral("dragImage"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Size in device-independent pixels, so a picture made for a high-density screen does not get
    // a window too large for it.
    resize(picture.deviceIndependentSize().toSize());
}

void CTreeDragImage::MoveTo(const QPoint &globalCursor)
{
    // Moved before it is first shown, so it appears at the cursor at once. With the cursor at
    // (500, 300) and a hot spot of (10, 7) the corner goes to (490, 293).
    move(globalCursor - m_hotSpot);
    if (!isVisible())
        show();
}

void CTreeDragImage::paintEvent(QPaintEvent *)
{
    // Half see-through, as a dragged picture is: what lies under it stays readable.
    QPainter painter(this);
    painter.setOpacity(0.6);
    painter.drawPixmap(0, 0, m_picture);
}

// Tick-box trees of the folder tree control: built from any folder source in the order it
// gives, boxes shown ticked or empty, and the hit test that tells a click on a box from one
// on a name.
#include "controls/MyTreeCtrl.h"

#include <QTest>

#include <gtest/gtest.h>

#include <map>

TEST(MyTreeCtrlTicks, BuildsDepthFirstWithEmptyBoxesAndHitsBoxesOnly)
{
    const std::map<QString, std::vector<QString>> children = {
        {QString(), {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("b"), {QStringLiteral("b1")}},
    };
    CMyTreeCtrl tree;
    tree.resize(200, 200);
    tree.BuildTickTree(
        QStringLiteral("All"),
        [&](const QString &folder) {
            const auto it = children.find(folder);
            return it == children.end() ? std::vector<QString>{} : it->second;
        },
        [](const QString &folder) { return folder.toUpper(); });
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));

    QTreeWidgetItem *root = tree.topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(tree.NodeFolder(root), std::optional<QString>(QString()));
    // The order given is kept, a folder met twice shows once.
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("B"));
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("A"));
    ASSERT_EQ(root->child(0)->childCount(), 1);
    EXPECT_EQ(tree.FindNode(QStringLiteral("b1")), root->child(0)->child(0));
    for (QTreeWidgetItem *node : {root, root->child(0), root->child(1), root->child(0)->child(0)})
        EXPECT_EQ(CMyTreeCtrl::NodeState(node), CMyTreeCtrl::StateUnchecked);

    tree.SetFolderTicked(QStringLiteral("a"), true);
    EXPECT_EQ(CMyTreeCtrl::NodeState(root->child(1)), CMyTreeCtrl::StateChecked);
    tree.SetFolderTicked(QStringLiteral("a"), false);
    EXPECT_EQ(CMyTreeCtrl::NodeState(root->child(1)), CMyTreeCtrl::StateUnchecked);
    tree.SetFolderTicked(QStringLiteral("none"), true); // no node: nothing happens

    QTreeWidgetItem *a = root->child(1);
    EXPECT_EQ(tree.HitTestBox(tree.NodeImageRect(a).center()), a);
    EXPECT_EQ(tree.HitTestBox(tree.NodeLabelRect(a).center()), nullptr);
    EXPECT_EQ(tree.HitTestBox(QPoint(199, 199)), nullptr);
}

// The tick handler: a press on a box, or Space, hands the node over; a press on a name only
// selects it, and a double click on a box leaves the node expanded as it was.
TEST(MyTreeCtrlTicks, TickHandlerTakesBoxPressesAndSpaceOnly)
{
    const std::map<QString, std::vector<QString>> children = {
        {QString(), {QStringLiteral("a")}},
        {QStringLiteral("a"), {QStringLiteral("a1")}},
    };
    CMyTreeCtrl tree;
    tree.resize(200, 200);
    tree.BuildTickTree(
        QStringLiteral("All"),
        [&](const QString &folder) {
            const auto it = children.find(folder);
            return it == children.end() ? std::vector<QString>{} : it->second;
        },
        [](const QString &folder) { return folder; });
    tree.expandAll();
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    std::vector<QString> handed;
    tree.SetTickHandler([&](QTreeWidgetItem *node) { handed.push_back(tree.NodeFolder(node).value_or(QStringLiteral("?"))); });

    QTreeWidgetItem *a = tree.FindNode(QStringLiteral("a"));
    ASSERT_NE(a, nullptr);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.NodeImageRect(a).center());
    EXPECT_EQ(handed, std::vector<QString>{QStringLiteral("a")});

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.NodeLabelRect(a).center());
    EXPECT_EQ(handed.size(), 1u) << "a click on the name selects only";
    EXPECT_EQ(tree.currentItem(), a);

    QTest::keyClick(&tree, Qt::Key_Space);
    EXPECT_EQ(handed.size(), 2u);

    ASSERT_TRUE(a->isExpanded());
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.NodeImageRect(a).center());
    EXPECT_TRUE(a->isExpanded()) << "a double click on the box neither expands nor collapses";

    tree.SetTickHandler({});
    const std::size_t before = handed.size();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.NodeImageRect(a).center());
    QTest::keyClick(&tree, Qt::Key_Space);
    EXPECT_EQ(handed.size(), before) << "no handler: the tree is a plain tree";
}

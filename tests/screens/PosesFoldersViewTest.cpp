// The Poses mode's folder tree with check boxes, driven by real clicks and keys.
#include "screens/poses/PosesFoldersView.h"

#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "images/ImageJobFixture.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Stands in for the view's owner and keeps each report as text: "all", or the names of the listed
// folders. The names are sorted, so the expected lists here are alphabetical while Ticked() gives
// tree order, and the same ticks can read differently in the two.
class FoldersOwnerDouble : public CPosesFoldersViewOwner
{
public:
    void OnAllFoldersChecked() override { heard.push_back(QStringLiteral("all")); }
    void OnFoldersChecked(const ID_LIST &folders) override
    {
        QStringList names;
        for (const QString &id : folders.Items())
            names << doc->GetFolderName(id);
        names.sort();
        heard.push_back(names.join(QLatin1Char(',')));
    }
    CTheDocument *doc = nullptr;
    std::vector<QString> heard;
};

struct PosesFolders : ::testing::Test {
    imagejob::ImageJob job;
    FoldersOwnerDouble owner;
    // Declared after the job and the owner so that it is destroyed before them, as it is given
    // both.
    std::unique_ptr<CPosesFoldersView> view;
    QString school, classA, classA1, classB, extra;

    void SetUp() override
    {
        owner.doc = job.doc.get();
        // School > Class A > Class A1, School > Class B, and a top-level "Extra".
        school = job.doc->AddFolder(QString(), QStringLiteral("School"), {});
        // Class B goes in before Class A, so insertion order and name order differ and the sorting
        // can be seen.
        classB = job.doc->AddFolder(school, QStringLiteral("Class B"), {});
        classA = job.doc->AddFolder(school, QStringLiteral("Class A"), {});
        classA1 = job.doc->AddFolder(classA, QStringLiteral("Class A1"), {});
        extra = job.doc->AddFolder(QString(), QStringLiteral("Extra"), {});
    }
    void Make()
    {
        view = std::make_unique<CPosesFoldersView>(*job.doc, &owner);
        view->resize(300, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // An active view takes folder changes into its tree; a hidden one puts them off until it
        // is activated.
        view->SetActive(true);
    }
    /// A new job with the folders, as the program sees it.
    void NewJobEvent()
    {
        FileNewEvent e;
        job.doc->Fire(&e);
        Settle();
    }
    /// Lets the tree lay its nodes out, as it does before it paints.
    void Settle()
    {
        // The clicks aim at node rectangles, and a node under a collapsed parent has none to aim
        // at, so everything is expanded before the layout.
        view->Tree()->expandAll();
        view->Tree()->doItemsLayout();
        QApplication::processEvents();
    }
    // Looked up again at each use, because a rebuild can take nodes away; null when the folder has
    // no node.
    QTreeWidgetItem *Node(const QString &folder) const { return view->FolderNode(folder); }
    void ClickBox(QTreeWidgetItem *node)
    {
        QTest::mouseClick(view->Tree()->viewport(), Qt::LeftButton, {}, view->Tree()->NodeImageRect(node).center());
    }
    void ClickLabel(QTreeWidgetItem *node)
    {
        QTest::mouseClick(view->Tree()->viewport(), Qt::LeftButton, {}, view->Tree()->NodeLabelRect(node).center());
    }
    /// Names of the ticked nodes in tree order ("All" included).
    std::string Ticked() const
    {
        QStringList out;
        // Walks parents before children and goes on below an unticked node, since a folder can be
        // ticked while its parent is not. The std::function lets the lambda call itself.
        std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *node) {
            if (view->IsChecked(node))
                out << node->text(0);
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i));
        };
        for (int i = 0; i < view->Tree()->topLevelItemCount(); ++i)
            walk(view->Tree()->topLevelItem(i));
        return out.join(QLatin1Char(',')).toStdString();
    }
    // An empty text means that an empty folder list was reported; "(nothing)" means there was no
    // report at all.
    std::string Last() const { return owner.heard.empty() ? std::string("(nothing)") : owner.heard.back().toStdString(); }
};

TEST_F(PosesFolders, NewJobTicksAllAndTheWholeTreeSortedByName)
{
    Make();
    NewJobEvent();
    ASSERT_NE(view->AllNode(), nullptr);
    EXPECT_EQ(view->AllNode()->text(0), QStringLiteral("All"));
    EXPECT_EQ(Ticked(), std::string("All,Extra,School,Class A,Class A1,Class B"));
    EXPECT_EQ(owner.heard.size(), 1u);
    EXPECT_EQ(Last(), "all");
    EXPECT_TRUE(view->IsAllChecked());
    EXPECT_TRUE(view->AllNode()->isExpanded());
    EXPECT_TRUE(view->CheckedFolders().count(QString())) << "the empty id stands for All";
}

TEST_F(PosesFolders, BoxClicksAddAndRemoveOneFolder)
{
    Make();
    NewJobEvent();
    // With All ticked, one folder's box unticks it and All; the others stay.
    ClickBox(Node(classB));
    EXPECT_FALSE(view->IsAllChecked());
    EXPECT_EQ(Ticked(), std::string("Extra,School,Class A,Class A1"));
    EXPECT_EQ(Last(), std::string("Class A,Class A1,Extra,School"));
    // Unticking a box leaves the folders below ticked; ticking it ticks its sub-tree.
    ClickBox(Node(school));
    EXPECT_EQ(Ticked(), std::string("Extra,Class A,Class A1"));
    EXPECT_EQ(Last(), std::string("Class A,Class A1,Extra"));
    ClickBox(Node(school));
    // Class B, unticked at the start, comes back with the sub-tree. All stays unticked although
    // every folder is now ticked.
    EXPECT_EQ(Ticked(), std::string("Extra,School,Class A,Class A1,Class B"));
    // Every folder unticked: an empty list.
    for (QTreeWidgetItem *node : {Node(school), Node(classA), Node(classA1), Node(classB), Node(extra)})
        if (view->IsChecked(node))
            ClickBox(node);
    // The loop above takes parents first and skips unticked boxes, as a click on one of those
    // would tick the folder and its sub-tree again.
    EXPECT_EQ(Last(), std::string());
}

// All ticked and every folder ticked are different states: the first is reported as "all", the
// second as a list of folders. Clicking the box of All moves between them without losing a
// folder's tick.
TEST_F(PosesFolders, UntickingAllAloneListsEveryFolder)
{
    Make();
    NewJobEvent();
    ClickBox(view->AllNode());
    EXPECT_EQ(Ticked(), std::string("Extra,School,Class A,Class A1,Class B"));
    EXPECT_EQ(Last(), std::string("Class A,Class A1,Class B,Extra,School"));
    ClickBox(view->AllNode());
    EXPECT_EQ(Last(), std::string("all"));
}

// A click on the name replaces the ticks with that folder's sub-tree, where a click on the box
// leaves the ticks of folders elsewhere in the tree alone.
TEST_F(PosesFolders, NameClickTicksThatFolderAloneAndSelectsIt)
{
    Make();
    NewJobEvent();
    ClickLabel(Node(classA));
    EXPECT_EQ(Ticked(), std::string("Class A,Class A1"));
    EXPECT_EQ(Last(), std::string("Class A,Class A1"));
    EXPECT_EQ(view->Tree()->currentItem(), Node(classA));
    ClickLabel(view->AllNode());
    EXPECT_EQ(Last(), std::string("all"));
    EXPECT_EQ(Ticked(), std::string("All,Extra,School,Class A,Class A1,Class B"));
}

TEST_F(PosesFolders, EachPressOnABoxTogglesItAndADoubleClickThereKeepsTheNodeOpen)
{
    Make();
    NewJobEvent();
    ClickLabel(Node(school));
    ASSERT_TRUE(Node(classA)->isExpanded());
    // The first press unticks Class A but leaves Class A1, the second ticks Class A and its
    // sub-tree, so the ticks end as they began. A tree would normally collapse an open node on a
    // double click.
    QTest::mouseDClick(view->Tree()->viewport(), Qt::LeftButton, {}, view->Tree()->NodeImageRect(Node(classA)).center());
    EXPECT_EQ(Ticked(), std::string("School,Class A,Class A1,Class B")) << "two presses, two toggles";
    EXPECT_TRUE(Node(classA)->isExpanded());
}

TEST_F(PosesFolders, SpaceTogglesNothing)
{
    Make();
    NewJobEvent();
    ClickLabel(Node(classB));
    // The count is compared as well, because a repeated report of the same folders would leave the
    // last text unchanged.
    const std::size_t heard = owner.heard.size();
    view->Tree()->setFocus();
    QTest::keyClick(view->Tree(), Qt::Key_Space);
    EXPECT_EQ(Ticked(), std::string("Class B"));
    EXPECT_EQ(owner.heard.size(), heard);
}

TEST_F(PosesFolders, TickedBoxesArePaintedWithTheTick)
{
    Make();
    NewJobEvent();
    // The current node keeps its box when the selection moves to it.
    ClickLabel(Node(school));
    ClickBox(Node(classB));
    // The box click must not have moved the current node, or the check of a ticked current box
    // below would look at an ordinary one.
    ASSERT_EQ(view->Tree()->currentItem(), Node(school));
    const QImage picture = view->Tree()->viewport()->grab().toImage();
    const auto darkPixels = [&](QTreeWidgetItem *node) {
        const QRect box = view->Tree()->NodeImageRect(node);
        int dark = 0;
        // The scan starts inside the box so that its frame is not counted; what is left to give
        // grey values below 40, on a scale of 0 to 255, is the tick.
        for (int y = box.top() + 3; y <= box.bottom() - 3; ++y)
            for (int x = box.left() + 4; x <= box.right() - 3; ++x)
                dark += qGray(picture.pixel(x, y)) < 40 ? 1 : 0;
        return dark;
    };
    EXPECT_GT(darkPixels(Node(classA)), 8) << "ticked";
    EXPECT_GT(darkPixels(Node(school)), 8) << "ticked and current";
    EXPECT_EQ(darkPixels(Node(classB)), 0) << "unticked: an empty white box";
    const QRect box = view->Tree()->NodeImageRect(Node(classB));
    EXPECT_EQ(picture.pixelColor(box.center()), QColor(Qt::white));
}

TEST_F(PosesFolders, FolderChangesWaitForActivationAndKeepTheTicks)
{
    Make();
    NewJobEvent();
    ClickLabel(Node(classB));
    view->SetActive(false);
    job.doc->RemoveFolder(classB);
    EXPECT_TRUE(view->IsRebuildPending());
    EXPECT_NE(Node(classB), nullptr) << "not rebuilt while hidden";
    owner.heard.clear();
    view->SetActive(true);
    Settle();
    // A second pass, as the events run by the first may change the tree after it was expanded and
    // laid out.
    Settle();
    EXPECT_FALSE(view->IsRebuildPending());
    EXPECT_EQ(Node(classB), nullptr);
    EXPECT_EQ(Ticked(), std::string());
    EXPECT_EQ(owner.heard.size(), 1u);
    EXPECT_EQ(Last(), std::string()) << "it was the only ticked folder";

    // Ticks of folders still there come back; a new folder is unticked.
    ClickBox(Node(classA1));
    ClickBox(Node(extra));
    view->SetActive(false);
    job.doc->AddFolder(school, QStringLiteral("Class C"), {});
    job.doc->RenameFolder(classA1, QStringLiteral("A1 renamed"));
    view->SetActive(true);
    Settle();
    Settle();
    // The tick follows the folder's id, so the rename does not lose it. Class C arrived under an
    // unticked School and is unticked.
    EXPECT_EQ(Ticked(), std::string("Extra,A1 renamed"));
    EXPECT_EQ(Last(), std::string("A1 renamed,Extra"));
    // A ticked parent ticks its new sub-folder with it.
    ClickLabel(Node(school));
    view->SetActive(false);
    job.doc->AddFolder(school, QStringLiteral("Class D"), {});
    view->SetActive(true);
    Settle();
    Settle();
    EXPECT_EQ(Ticked(), std::string("School,Class A,A1 renamed,Class C,Class D"));
}

// With All ticked a new top-level folder is ticked too, unlike in the test above where only some
// folders were.
TEST_F(PosesFolders, AllTickedSurvivesARebuild)
{
    Make();
    NewJobEvent();
    view->SetActive(false);
    const QString extra2 = job.doc->AddFolder(QString(), QStringLiteral("Another"), {});
    view->SetActive(true);
    Settle();
    Settle();
    EXPECT_TRUE(view->IsChecked(Node(extra2)));
    EXPECT_EQ(Last(), std::string("all"));
}

TEST_F(PosesFolders, CheckOnlyFolderAndCheckAll)
{
    Make();
    NewJobEvent();
    view->CheckOnlyFolder(school);
    EXPECT_EQ(Ticked(), std::string("School,Class A,Class A1,Class B"));
    EXPECT_EQ(view->Tree()->currentItem(), Node(school));
    view->CheckOnlyFolder(QStringLiteral("no such folder"));
    EXPECT_TRUE(view->IsAllChecked()) << "a folder without a node checks All";
    EXPECT_EQ(Last(), std::string("all"));
    view->CheckOnlyFolder(classB);
    view->CheckAll();
    EXPECT_EQ(view->Tree()->currentItem(), view->AllNode());
    EXPECT_EQ(Ticked(), std::string("All,Extra,School,Class A,Class A1,Class B"));
}

TEST_F(PosesFolders, ClosingEmptiesTheTree)
{
    Make();
    NewJobEvent();
    FileClosingEvent closing;
    job.doc->Fire(&closing);
    EXPECT_EQ(view->Tree()->topLevelItemCount(), 0);
    EXPECT_TRUE(view->CheckedFolders().empty());
    // The node for All goes with the rest, and a tree without it does not count as all checked.
    EXPECT_FALSE(view->IsAllChecked());
    view->CheckAll(); // nothing to check, no crash
}

} // namespace

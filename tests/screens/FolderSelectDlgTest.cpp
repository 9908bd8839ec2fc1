// "Folders To Create Pages For" driven with the mouse: "All" ticks every folder without being
// one, emptying boxes, "Next >" only with a folder chosen, a folder no longer in the job kept,
// clicks on names changing nothing, and the extra copies checked to 16 bits.
#include "screens/forms/FolderSelectDlg.h"

#include "controls/MyTreeCtrl.h"
#include "document/Document.h"
#include "platform/ui/DialogSeam.h"
#include "tests/document/FakeJobApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

// Folders "10" (with "10a" below), "9", "B".
class FolderSelectDlgTest : public ::testing::Test
{
protected:
    // Each id that AddFolder returns is kept under the folder's name, so the tests can speak of
    // names while the dialog works with ids. "10a" is added after the loop because it needs the id
    // of "10" as its parent.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app.filesPath = dir.path();
        ASSERT_TRUE(doc.NewFile());
        for (const char *name : {"10", "9", "B"})
            f[name] = doc.AddFolder(QString(), QString::fromLatin1(name), {});
        f["10a"] = doc.AddFolder(f["10"], QStringLiteral("10a"), {});
    }

    // Shown without exec(), so the test goes on and can send clicks; the wait lets the tree be
    // laid out before rectangles are taken from it. The check is EXPECT because a fatal gtest
    // assertion cannot stand in a function that returns a value.
    std::unique_ptr<CCompositeFoldersSelectDlg> Open(const CFolderTicks::FolderSet &chosen, int extra = 0)
    {
        auto dialog = std::make_unique<CCompositeFoldersSelectDlg>(doc, chosen, true, extra);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    // An empty name looks up the empty id, which is the "All" node. Pass just names that SetUp
    // stored: for another one, f[folder] would add an empty id and the click would go to "All". A
    // failed ASSERT here leaves this helper, not the calling test.
    void Click(CCompositeFoldersSelectDlg &dialog, const char *folder, bool onBox = true)
    {
        QTreeWidgetItem *node = dialog.Tree()->FindNode(folder[0] ? f[folder] : QString());
        ASSERT_NE(node, nullptr);
        const QRect rect = onBox ? dialog.Tree()->NodeImageRect(node) : dialog.Tree()->NodeLabelRect(node);
        // With an empty rectangle the click could miss the node, and a test expecting no change
        // would then pass for the wrong reason.
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(dialog.Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    // A name without a stored id goes in as the id itself, so "GONE" can stand for a folder the
    // job does not have. The count() test also keeps f from growing.
    CFolderTicks::FolderSet Set(const std::vector<const char *> &names)
    {
        CFolderTicks::FolderSet out;
        for (const char *name : names)
            out.insert(f.count(name) ? f[name] : QString::fromLatin1(name));
        return out;
    }
    // Reads the box in the tree, not the dialog's chosen set, so a test can check that the two
    // agree.
    bool Shown(CCompositeFoldersSelectDlg &dialog, const char *folder)
    {
        return CMyTreeCtrl::NodeState(dialog.Tree()->FindNode(folder[0] ? f[folder] : QString()))
               == CMyTreeCtrl::StateChecked;
    }

    // Declared in this order so that the document is destroyed before the application it points
    // to, and the directory is removed last.
    QTemporaryDir dir;
    FakeJobApplication app;
    CTheDocument doc{&app};
    std::map<std::string, QString> f;
};

TEST_F(FolderSelectDlgTest, ClicksOnBoxesChooseFolders)
{
    struct Case {
        const char *name;
        std::vector<const char *> clicks; // "" is "All"
        // Compared with Folders(), so "All" does not appear here; it can appear in `ticked`, which
        // is about the boxes alone.
        std::vector<const char *> chosen;
        std::vector<const char *> ticked;
        bool next;
    };
    // In the third case the click on "All" ticks all five boxes, then the one on "10" empties "10"
    // and "All", leaving "10a", "9" and "B".
    const std::vector<Case> cases = {
        {"All chooses every folder, never the empty id", {""}, {"10", "10a", "9", "B"}, {"", "10", "10a", "9", "B"}, true},
        {"emptying All keeps the folders", {"", ""}, {"10", "10a", "9", "B"}, {"10", "10a", "9", "B"}, true},
        {"emptying a folder under All empties All, its sub-folders stay", {"", "10"}, {"10a", "9", "B"},
         {"10a", "9", "B"}, true},
        {"no tick leaves Next off", {"9", "9"}, {}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = Open({});
        EXPECT_FALSE(dialog->NextButton()->isEnabled());
        for (const char *click : c.clicks)
            Click(*dialog, click);
        EXPECT_EQ(dialog->Folders(), Set(c.chosen));
        for (const char *node : {"", "10", "10a", "9", "B"}) {
            // Compared as strings, since == on two const char pointers would compare addresses.
            const bool expected = std::find_if(c.ticked.begin(), c.ticked.end(), [&](const char *t) {
                                      return QString::fromLatin1(t) == QString::fromLatin1(node);
                                  }) != c.ticked.end();
            EXPECT_EQ(Shown(*dialog, node), expected) << node;
        }
        EXPECT_EQ(dialog->NextButton()->isEnabled(), c.next);
    }
}

TEST_F(FolderSelectDlgTest, NamesInTreeOrderAndTextClicksChangeNothing)
{
    auto dialog = Open(Set({"9"}));
    QTreeWidgetItem *root = dialog->Tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("All"));
    // Three, not four: "10a" hangs below "10". That "10" comes before "9" shows the order is not
    // numeric.
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("10"));
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("9"));
    EXPECT_EQ(root->child(2)->text(0), QStringLiteral("B"));
    EXPECT_TRUE(Shown(*dialog, "9"));
    EXPECT_TRUE(dialog->NextButton()->isEnabled());
    // One name with an empty box and one with a ticked box, so a toggle in either direction would
    // show.
    Click(*dialog, "B", false);
    Click(*dialog, "9", false);
    EXPECT_EQ(dialog->Folders(), Set({"9"}));
    EXPECT_FALSE(Shown(*dialog, "B"));
    EXPECT_TRUE(Shown(*dialog, "9"));
}

TEST_F(FolderSelectDlgTest, AFolderNoLongerInTheJobStaysChosen)
{
    auto dialog = Open(Set({"GONE", "B"}), 4);
    EXPECT_TRUE(dialog->NextButton()->isEnabled());
    Click(*dialog, "9");
    Click(*dialog, "B");
    QTest::mouseClick(dialog->NextButton(), Qt::LeftButton);
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    // "9" was added and "B" taken out by the clicks, while "GONE" came through untouched from the
    // set given to Open.
    EXPECT_EQ(dialog->Folders(), Set({"GONE", "9"}));
    EXPECT_TRUE(dialog->CopiesFromOrder());
    EXPECT_EQ(dialog->ExtraCopies(), 4);
}

TEST_F(FolderSelectDlgTest, ExtraCopiesOutsideSixteenBitsAreRefused)
{
    // One value below the range and one above it. Merely cut to 16 bits they would turn into 65535
    // and 4464, both acceptable counts, so the refusal has to look at the full number.
    for (const char *typed : {"-1", "70000"}) {
        SCOPED_TRACE(typed);
        ui::RecordingDialogs boxes;
        ui::ScopedDialogs scoped(boxes);
        auto dialog = Open(Set({"B"}));
        dialog->ExtraCopiesEdit()->setFocus();
        // The typed text must replace what the field holds; otherwise the digits would join the
        // old ones.
        dialog->ExtraCopiesEdit()->selectAll();
        QTest::keyClicks(dialog->ExtraCopiesEdit(), QString::fromLatin1(typed));
        QTest::mouseClick(dialog->NextButton(), Qt::LeftButton);
        ASSERT_EQ(boxes.messageBoxes.size(), 1u);
        EXPECT_EQ(boxes.messageBoxes[0].text, QStringLiteral("Please enter an integer between 0 and 65535."));
        // A QDialog's result is Rejected from the start, so it is the visible window that shows
        // the dialog was not closed.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
    }
    ui::RecordingDialogs boxes;
    ui::ScopedDialogs scoped(boxes);
    auto dialog = Open(Set({"B"}));
    dialog->ExtraCopiesEdit()->setFocus();
    dialog->ExtraCopiesEdit()->selectAll();
    QTest::keyClicks(dialog->ExtraCopiesEdit(), QStringLiteral("65535"));
    // Clicks near the left edge, where the indicator is drawn; the widget's centre can lie beyond
    // the label, where a click does not toggle a check box.
    QTest::mouseClick(dialog->CopiesFromOrderBox(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, dialog->CopiesFromOrderBox()->height() / 2));
    QTest::mouseClick(dialog->NextButton(), Qt::LeftButton);
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->ExtraCopies(), 65535);
    EXPECT_FALSE(dialog->CopiesFromOrder());
}

} // namespace

TEST_F(FolderSelectDlgTest, EachBoxHasItsFolderPictureBesideIt)
{
    // Beside each box the node's picture: the folders root's for "All", a folder's for the
    // folders; a ticked box keeps its picture, and the box alone takes the click.
    auto dialog = Open(Set({"9"}));
    CMyTreeCtrl *tree = dialog->Tree();
    // Samples one pixel: 2 for the gap, then 8 to the middle of the picture, so a box ending at x
    // = 20 is read at x = 30. Widget coordinates are used as image pixels, which holds at a device
    // pixel ratio of 1.
    const auto colourBeside = [&](const char *folder) {
        QTreeWidgetItem *node = tree->FindNode(folder[0] ? f[folder] : QString());
        const QRect box = tree->NodeImageRect(node);
        const QImage shown = tree->viewport()->grab().toImage();
        // The middle of the picture after the box and its gap.
        return shown.pixelColor(box.right() + 2 + 8, box.center().y());
    };
    const QColor rootPicture(120, 120, 200), folderPicture(230, 190, 60);
    EXPECT_EQ(colourBeside(""), rootPicture);
    EXPECT_EQ(colourBeside("10"), folderPicture);
    EXPECT_EQ(colourBeside("9"), folderPicture) << "ticked";
    EXPECT_EQ(colourBeside("B"), folderPicture);
    QTreeWidgetItem *b = tree->FindNode(f["B"]);
    const QRect box = tree->NodeImageRect(b);
    // The rectangle must cover the box alone; if it took in the picture too, box.right() would lie
    // past the picture and the points measured from it would miss.
    EXPECT_LE(box.width(), 16);
    // A click on the picture beside the box changes nothing; one on the box ticks it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(box.right() + 10, box.center().y()));
    EXPECT_EQ(CMyTreeCtrl::NodeState(b), CMyTreeCtrl::StateUnchecked);
    // The same node now reacts, which shows that the click before it was ignored because of its
    // place, not because the tree takes no clicks.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    EXPECT_EQ(CMyTreeCtrl::NodeState(b), CMyTreeCtrl::StateChecked);
}

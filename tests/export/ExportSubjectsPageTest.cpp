// The export wizard's subjects page driven by clicks and keys: the folder tree's tick boxes,
// the include boxes of the two lists, the choices that survive ticking, and the subject
// selection the page hands to the export when it is left.

#include "tests/export/ExportWizardFixture.h"

#include "controls/MyTreeCtrl.h"
#include "export/wizard/ExportSubjectsPage.h"

#include <QComboBox>
#include <QImage>
#include <QTabBar>

using namespace exportwizard;

namespace {

// Builds a small job, walks an open export wizard to its subjects page, and checks what the page
// lists and exports after simulated clicks and keys. The folders are A, B and A1 under A; Ann, Bob
// and Cat are filed one to each, and Dan is filed nowhere. A test ticks or selects folders by
// name, reads a grid back as short strings, and then leaves the page, because the selection is
// read from the run after Next. The two maps tie generated ids to names in both directions.
struct SubjectsPageJob : WizardJob {
    std::map<std::string, QString> f; // folders by name
    std::map<std::string, QString> s; // subjects by surname

    SubjectsPageJob()
    {
        // The base units are static and outlive the page, so they are fixed before the wizard
        // opens and the destructor puts an empty size back. Otherwise later tests would inherit 8
        // x 16.
        CExportItemsSetPpg::SetBaseUnits(QSize(8, 16));
        catalogue.categories.push_back({QStringLiteral("Labs"), {StandardType(QStringLiteral("Lab"))}});
        CTheDocument &doc = Doc();
        f["A"] = doc.AddFolder(QString(), QStringLiteral("A"), {});
        f["B"] = doc.AddFolder(QString(), QStringLiteral("B"), {});
        // A1 takes its parent's id from the map, so A has to be added first.
        f["A1"] = doc.AddFolder(f["A"], QStringLiteral("A1"), {});
        s["Ann"] = Subject("Ann", {"A"});
        s["Bob"] = Subject("Bob", {"B"});
        s["Cat"] = Subject("Cat", {"A1"});
        s["Dan"] = Subject("Dan", {});
        Open();
        // The first Down moves the category box to its only entry, which fills the type list for
        // the click that follows.
        QTest::keyClick(Control<QComboBox>(TypePage::IDC_CATEGORY), Qt::Key_Down);
        ClickType(QStringLiteral("Lab"));
        NextUntil(SubjectsPage::IDD);
    }
    ~SubjectsPageJob() { CExportItemsSetPpg::SetBaseUnits(QSize()); }

    // Puts the surname in the last name field and a value such as "Ann-id" in the unique id field,
    // using the field ids WizardJob set up. The folders must already be in the map.
    QString Subject(const char *surname, std::initializer_list<const char *> folders)
    {
        CDetailsValues values;
        values.SetValue(QStringLiteral("L"), Variant(QString::fromLatin1(surname)));
        values.SetValue(QStringLiteral("U"), Variant(QString::fromLatin1(surname) + QStringLiteral("-id")));
        const QString item = Doc().AddItem(QString(), QString(), values);
        for (const char *folder : folders)
            Doc().AddItemToFolder(item, f[folder]);
        return item;
    }

    // The cast is unchecked, so this holds only while the subjects page is the active one, not
    // after Leave().
    CExportItemsSetPpg &Page() { return *static_cast<CExportItemsSetPpg *>(wizard->GetActivePage()); }
    // An empty name stands for the root node, which is looked up by an empty id. Other names must
    // be keys of the map, since indexing with an unknown one would add an empty id and find the
    // root instead.
    QTreeWidgetItem *Node(const char *folder) { return Page().Tree().FindNode(*folder ? f[folder] : QString()); }
    bool Ticked(const char *folder) { return CMyTreeCtrl::NodeState(Node(folder)) == CMyTreeCtrl::StateChecked; }

    /// A click on the folder's tick box.
    void Tick(const char *folder)
    {
        CMyTreeCtrl &tree = Page().Tree();
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.NodeImageRect(Node(folder)).center());
    }
    /// A click on the folder's name: it becomes the tree's current folder.
    void Select(const char *folder)
    {
        CMyTreeCtrl &tree = Page().Tree();
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.NodeLabelRect(Node(folder)).center());
    }
    // Tab 0 shows the list for the ticked folders, tab 1 the list for the tree's current folder.
    void ShowTab(int tab)
    {
        auto *tabs = Control<QTabBar>(SubjectsPage::IDC_TABS);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
    }

    /// The surnames listed, each with "+" when its box is ticked.
    QStringList Rows(CExportItemsSetPpg::CMyGridCtrl &grid)
    {
        QStringList out;
        // Row 0 is the heading, so subjects start at row 1.
        for (int row = 1; row < grid.GetRowCount(); ++row) {
            const QString text = grid.GetItemText(row, 1);
            // Only the text before the first comma is kept. A cell without any value gives "?",
            // which keeps a missing state apart from an unticked box.
            out << text.section(QLatin1Char(','), 0, 0).trimmed() +
                       (grid.GetItemValue(row, 1).IsEmpty() ? QStringLiteral("?")
                        : VariantToBool(grid.GetItemValue(row, 1)) ? QStringLiteral("+")
                                                                    : QString());
        }
        return out;
    }
    // Matches by prefix and takes the first hit, so no surname in the job may begin with another.
    // Returns -1 when the subject is not listed.
    int RowOf(CExportItemsSetPpg::CMyGridCtrl &grid, const char *surname)
    {
        for (int row = 1; row < grid.GetRowCount(); ++row) {
            if (grid.GetItemText(row, 1).startsWith(QString::fromLatin1(surname)))
                return row;
        }
        return -1;
    }
    /// A click on the subject's include box.
    void ClickBox(CExportItemsSetPpg::CMyGridCtrl &grid, const char *surname)
    {
        const int row = RowOf(grid, surname);
        // Rejects both the -1 of a missing subject and the heading row 0. The assertion leaves
        // only this helper, so the calling test carries on.
        ASSERT_GT(row, 0) << surname;
        QRect r;
        grid.GetCellRect(row, 1, &r);
        // The box sits at the left end of the cell, so the click lands 8 pixels in rather than at
        // the centre.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 8, r.center().y()));
    }

    CItemsSet Leave()
    {
        Next();
        EXPECT_NE(Current(), SubjectsPage::IDD);
        return run->m_items;
    }
    // Turns ids into names through both maps; an id in neither becomes "?" and the empty id
    // "<all>". Sorting makes the result independent of the set's order, and "<all>" comes before
    // the letters.
    QStringList Names(const ID_LIST &ids)
    {
        QStringList out;
        for (const QString &id : ids.Items()) {
            QString name = QStringLiteral("?");
            for (const auto &[n, v] : f)
                if (v == id)
                    name = QString::fromStdString(n);
            for (const auto &[n, v] : s)
                if (v == id)
                    name = QString::fromStdString(n);
            out << (id.isEmpty() ? QStringLiteral("<all>") : name);
        }
        out.sort();
        return out;
    }
};

// With the root ticked, the exported set holds the empty id beside the three real folder ids. No
// include box was touched, so neither list of single subjects has an entry.
TEST(ExportSubjectsPage, FreshPageTicksAllAndExportsTheEmptyFolderId)
{
    SubjectsPageJob w;
    CExportItemsSetPpg &page = w.Page();
    EXPECT_EQ(page.Tree().topLevelItem(0)->text(0), QStringLiteral("All"));
    for (const char *folder : {"", "A", "A1", "B"})
        EXPECT_TRUE(w.Ticked(folder)) << folder;
    EXPECT_EQ(w.Rows(page.CheckedList()), (QStringList{"Ann+", "Bob+", "Cat+", "Dan+"}));
    EXPECT_TRUE(page.CheckedList().isVisible());
    EXPECT_FALSE(page.SelectedList().isVisible());
    EXPECT_TRUE(w.On(CExportWizard::IdBack));
    EXPECT_TRUE(w.On(CExportWizard::IdNext));
    // The heading row and the box column measured in base units of 8 x 16.
    EXPECT_EQ(page.CheckedList().GetRowHeight(0), 18);
    EXPECT_EQ(page.CheckedList().GetColumnWidth(0), 13);
    EXPECT_EQ(page.CheckedList().GetItemText(0, 1), QStringLiteral("Include"));

    const CItemsSet set = w.Leave();
    EXPECT_EQ(w.Names(set.foldersIn), (QStringList{"<all>", "A", "A1", "B"}));
    EXPECT_TRUE(set.itemsIn.Items().empty());
    EXPECT_TRUE(set.itemsOut.Items().empty());
}

// The root's tick stands for itself: clearing it removes only Dan, who is in no folder, and the
// other folders stay ticked.
TEST(ExportSubjectsPage, UntickingAllAloneKeepsTheFoldersAndDropsUnfiledSubjects)
{
    SubjectsPageJob w;
    w.Tick("");
    EXPECT_FALSE(w.Ticked(""));
    for (const char *folder : {"A", "A1", "B"})
        EXPECT_TRUE(w.Ticked(folder)) << folder;
    EXPECT_EQ(w.Rows(w.Page().CheckedList()), (QStringList{"Ann+", "Bob+", "Cat+"}));
    // Unticking a folder leaves the ones below it ticked; ticking it again ticks them all.
    w.Tick("A");
    EXPECT_FALSE(w.Ticked("A"));
    EXPECT_TRUE(w.Ticked("A1"));
    EXPECT_EQ(w.Rows(w.Page().CheckedList()), (QStringList{"Bob+", "Cat+"}));
    const CItemsSet set = w.Leave();
    EXPECT_EQ(w.Names(set.foldersIn), (QStringList{"A1", "B"}));
}

TEST(ExportSubjectsPage, SubjectSwitchedOffStaysOffThroughTicking)
{
    SubjectsPageJob w;
    CExportItemsSetPpg::CMyGridCtrl &checked = w.Page().CheckedList();
    w.ClickBox(checked, "Ann");
    EXPECT_EQ(w.Rows(checked), (QStringList{"Ann", "Bob+", "Cat+", "Dan+"}));

    // The box draws what the model holds: the off box differs from an on one.
    QImage image(checked.size(), QImage::Format_RGB32);
    checked.render(&image);
    QRect on, off;
    checked.GetCellRect(w.RowOf(checked, "Bob"), 1, &on);
    checked.GetCellRect(w.RowOf(checked, "Ann"), 1, &off);
    // Cell rectangles are in viewport coordinates but the image covers the whole widget, so they
    // are shifted by the viewport's position.
    const QPoint offset = checked.viewport()->mapTo(&checked, QPoint(0, 0));
    // Moving the right edge by width - 24 leaves a strip 24 pixels wide: a 200 pixel cell loses
    // 176. The strip holds the box, which is what the comparison is about.
    const QImage onBox = image.copy(on.translated(offset).adjusted(0, 0, -(on.width() - 24), 0));
    const QImage offBox = image.copy(off.translated(offset).adjusted(0, 0, -(off.width() - 24), 0));
    EXPECT_NE(onBox, offBox);

    // The first click takes Ann out of the list and the second brings her back, so her off state
    // has to survive outside the rows.
    w.Tick("A");
    w.Tick("A");
    EXPECT_TRUE(w.Ticked("A"));
    EXPECT_FALSE(w.Ticked("")); // unticking A cleared "All": Dan, filed nowhere, went
    EXPECT_EQ(w.Rows(checked), (QStringList{"Ann", "Bob+", "Cat+"}));
    const CItemsSet set = w.Leave();
    EXPECT_EQ(w.Names(set.itemsOut), (QStringList{"Ann"}));
    EXPECT_TRUE(set.itemsIn.Items().empty());
}

TEST(ExportSubjectsPage, SubjectAddedOnTheSelectedFolderTabStaysIncluded)
{
    SubjectsPageJob w;
    w.Tick("");
    w.Tick("B");
    EXPECT_EQ(w.Rows(w.Page().CheckedList()), (QStringList{"Ann+", "Cat+"}));
    w.Select("B");
    w.ShowTab(1);
    CExportItemsSetPpg::CMyGridCtrl &selected = w.Page().SelectedList();
    EXPECT_TRUE(selected.isVisible());
    EXPECT_FALSE(w.Page().CheckedList().isVisible());
    EXPECT_EQ(w.Rows(selected), (QStringList{"Bob"}));
    w.ClickBox(selected, "Bob");
    EXPECT_EQ(w.Rows(selected), (QStringList{"Bob+"}));
    // Bob is now included, yet this list shows only subjects of ticked folders, and B is still
    // unticked.
    EXPECT_EQ(w.Rows(w.Page().CheckedList()), (QStringList{"Ann+", "Cat+"}));
    w.Select("");
    // With the root current, the list holds every subject with its own state. Dan has no mark
    // because the root is unticked and nobody added him singly.
    EXPECT_EQ(w.Rows(selected), (QStringList{"Ann+", "Bob+", "Cat+", "Dan"}));
    w.ShowTab(0);
    EXPECT_TRUE(w.Page().CheckedList().isVisible());

    const CItemsSet set = w.Leave();
    // Bob travels by his own id, since his folder is not among the exported ones.
    EXPECT_EQ(w.Names(set.itemsIn), (QStringList{"Bob"}));
    EXPECT_EQ(w.Names(set.foldersIn), (QStringList{"A", "A1"}));
}

TEST(ExportSubjectsPage, SpaceTogglesTheCurrentFolderAndChoicesLastWhileTheWizardIsOpen)
{
    SubjectsPageJob w;
    // Space acts on the tree's current folder, so B is selected first; clicking its name must not
    // change its tick.
    w.Select("B");
    QTest::keyClick(&w.Page().Tree(), Qt::Key_Space);
    EXPECT_FALSE(w.Ticked("B"));
    EXPECT_FALSE(w.Ticked(""));
    EXPECT_EQ(w.Rows(w.Page().CheckedList()), (QStringList{"Ann+", "Cat+"}));
    // Back and forth keeps the ticks.
    w.Back();
    w.Next();
    ASSERT_EQ(w.Current(), SubjectsPage::IDD);
    EXPECT_FALSE(w.Ticked("B"));
    EXPECT_EQ(w.Rows(w.Page().CheckedList()), (QStringList{"Ann+", "Cat+"}));
}

} // namespace

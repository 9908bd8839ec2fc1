// The "Print" dialog over a real class job, driven by clicks and keys: the rows and their
// order, the page rows of a composite of one page per subject, the copies the run gets in
// each copy mode, what OK stores, and the output texts and enabling per target.

#include "PrintTestSupport.h"

#include "composite/CompositePage.h"
#include "composite/JobComposites.h"
#include "controls/GridCtrl.h"
#include "controls/GridValue.h"
#include "document/ItemsSet.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "print/PrintCompositeDlg.h"
#include "support/DialogControls.h"
#include "tests/composite/PageFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace printtest;
using namespace pagefixture;

namespace {

using CompositeDlg = CPrintCompositeDlg;

/// The class job's page template again with a main block area and a picture holder: a
/// composite of one page per subject.
void MakeCompositeOfSubjectPages(Templates &templates, ClassJob &job)
{
    // The original page image is only read here: its size and items are copied into the new
    // template, so other users of kPageTemplate keep their design.
    const DesignImagePtr original = GetPageDesignCatalog().GetCurrentImage(kPageTemplate, false);
    const QString title = QStringLiteral("Featured");
    const QString path = templates.dir.filePath(title + QStringLiteral(".cpt"));
    design_fixtures::SaveNewTemplate(5, path, [&](CDesignTemplate &t) {
        const DesignImagePtr image = t.GetCurrentImage(true);
        image->SetSize(original->GetSize());
        // Each item goes in as a duplicate with its own name, frame and placement, so the two
        // images share no items. The block area and the holder are then added on top of the copied
        // layout.
        for (int i = 0; i < original->GetCount(); ++i)
            image->Add(original->GetItem(i)->Duplicate(), original->GetItemName(i), original->GetItemFrame(i),
                       original->GetItemPlacement(i));
        Put(image, jvqImage::CreateArea(jvqImage::AreaKind::MainSubjectBlock), InchBox(7.0, 6.1, 2.5, 1.8));
        Put(image, jvqImage::CreateHolder(jvqImage::HolderKind::Hole), InchBox(0.0, 7.2, 0.4, 0.6));
    });
    // The catalog has to know the template under this title before the composite's designs refer
    // to it by the same title.
    GetPageDesignCatalog().Add(title, path, QString(), title, QString(), QString(), QString());
    CTheDocument &doc = job.Doc();
    // The designs are read, changed in two fields and written back, so the composite's other
    // designs stay as they were.
    COMPOSITE_DESIGNS designs = JobComposites::Of(doc).GetCompositeDesigns(job.composite);
    designs.pageTemplate = title;
    designs.mainBlockTemplate = kBlockTemplate;
    JobComposites::Of(doc).SetCompositeDesigns(job.composite, designs);
}

// Holds one open dialog over the class job and turns its controls and grid cells into clicks and
// keys. A test first prepares the job and the print settings, then calls Open, then drives the
// window and reads the grid, the getters or PrintSettings. In the grid, row 0 is the heading;
// column 0 opens and closes page rows, column 1 holds the tick and the name, column 2 the copies.
class PrintCompositeDlgTest : public ClassPage
{
protected:
    CTheDocument &Doc() { return job.Doc(); }
    void Open()
    {
        // Calling Open again replaces the dialog, and grid is looked up anew because the old
        // pointer went with the old window.
        dlg = std::make_unique<CPrintCompositeDlg>(&Doc(), PrintServices());
        dlg->show();
        grid = dlg->findChild<CGridCtrl *>(QString::number(CompositeDlg::IDC_COMPOSITES));
        // A failed ASSERT leaves only this helper; the test that called it carries on.
        ASSERT_NE(grid, nullptr);
    }
    template <class W>
    W *Control(const QString &name)
    {
        W *w = dlg->findChild<W *>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    template <class W>
    W *Control(int id)
    {
        return ControlOf<W>(*dlg, id);
    }
    void Click(int id) { ClickControl(Control<QWidget>(id)); }
    void Type(int id, const QString &text)
    {
        auto *edit = Control<QLineEdit>(id);
        // Selecting everything first makes the typed keys replace the old value instead of being
        // added to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    void ClickCell(int row, int col)
    {
        // The click lands 8 pixels in from the cell's left edge and halfway down. The page rows of
        // a closed composite have height 0, so the height check reports them instead of clicking
        // on a neighbouring row.
        QRect rect;
        ASSERT_TRUE(grid->GetCellRect(row, col, &rect)) << row << "," << col;
        ASSERT_GT(rect.height(), 1) << "row " << row << " is hidden";
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 8, rect.center().y()));
    }
    void TypeCopies(int row, const QString &text)
    {
        // The click on the copies cell must come first, since it opens the in-place editor that
        // GetEditor returns. Return then ends the edit, so that Copies can read the new value from
        // the cell.
        ClickCell(row, 2);
        auto *editor = qobject_cast<QLineEdit *>(grid->GetEditor());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    bool Ticked(int row) { return VariantToBool(grid->GetItemValue(row, 1)); }
    int Copies(int row) { return grid->GetItemValue(row, 2).lVal(); }
    // Finds a composite's row by its name, since sorting moves rows when others are added. On a
    // miss it records a failure and returns -1 without stopping the test.
    int Row(const QString &text)
    {
        for (int r = 1; r < grid->GetRowCount(); ++r)
            if (grid->GetItemText(r, 1) == text)
                return r;
        ADD_FAILURE() << "no row " << text.toStdString();
        return -1;
    }
    // Adds a composite of the whole class folder with the same designs as the job's own one, and
    // returns its key.
    QString AddComposite(const QString &name)
    {
        CItemsSet items;
        items.foldersIn.Add(job.classFolder);
        const QString key = JobComposites::Of(Doc()).AddComposite(name, QString(), items);
        JobComposites::Of(Doc()).SetCompositeDesigns(key, JobComposites::Of(Doc()).GetCompositeDesigns(job.composite));
        return key;
    }
    void Ok()
    {
        // A disabled OK ignores the click, so a row must be ticked before this. The accepted
        // dialog object stays alive, which lets tests query its copies afterwards.
        QTest::mouseClick(Control<QPushButton>(IDOK), Qt::LeftButton);
        ASSERT_EQ(dlg->result(), QDialog::Accepted);
    }

    ScopedPrintSettings settings;
    ui::RecordingDialogs dialogs;
    // scopedDialogs refers to dialogs and so must be declared after it. dlg comes later still, so
    // it is destroyed before the scopes it ran under.
    ui::ScopedDialogs scopedDialogs{dialogs};
    std::unique_ptr<CPrintCompositeDlg> dlg;
    CGridCtrl *grid = nullptr;
};

TEST_F(PrintCompositeDlgTest, AJobWithoutCompositesShowsTheHeadingAloneAndNoOk)
{
    JobComposites::Of(Doc()).RemoveComposite(job.composite);
    Open();
    EXPECT_EQ(dlg->windowTitle(), "Print");
    EXPECT_EQ(grid->GetRowCount(), 1);
    EXPECT_EQ(grid->GetItemText(0, 1), "Composites (select to print)");
    EXPECT_EQ(grid->GetItemText(0, 2), "Copies");
    EXPECT_FALSE(Control<QPushButton>(IDOK)->isEnabled());
    // Selecting all with no rows to tick must not enable OK.
    Click(CompositeDlg::IDC_SELECT_ALL);
    EXPECT_FALSE(Control<QPushButton>(IDOK)->isEnabled());
}

TEST_F(PrintCompositeDlgTest, RowsAreSortedIgnoringCaseAndTickingEnablesOk)
{
    // The names tell the two orders apart: by character code "School..." would come before "b",
    // while ignoring case it comes last.
    AddComposite(QStringLiteral("b"));
    AddComposite(QStringLiteral("A"));
    AddComposite(QStringLiteral("c"));
    Open();
    // The heading, the three added composites and the one the class job already has.
    ASSERT_EQ(grid->GetRowCount(), 5);
    EXPECT_EQ(grid->GetItemText(1, 1), "A");
    EXPECT_EQ(grid->GetItemText(2, 1), "b");
    EXPECT_EQ(grid->GetItemText(3, 1), "c");
    EXPECT_EQ(grid->GetItemText(4, 1), "School, Class 5 - Class 5 photo");
    EXPECT_EQ(grid->GetCell(1, 0)->crBk, COLORREF(0xE0E0E0));

    auto *ok = Control<QPushButton>(IDOK);
    EXPECT_FALSE(ok->isEnabled());
    ClickCell(2, 1);
    EXPECT_TRUE(Ticked(2));
    EXPECT_TRUE(ok->isEnabled());
    // A second click takes the only tick away, and OK goes with it.
    ClickCell(2, 1);
    EXPECT_FALSE(ok->isEnabled());
    Click(CompositeDlg::IDC_SELECT_ALL);
    EXPECT_TRUE(Ticked(1) && Ticked(4));
    EXPECT_TRUE(ok->isEnabled());
    Click(CompositeDlg::IDC_SELECT_NONE);
    EXPECT_FALSE(Ticked(1) || Ticked(4));
    EXPECT_FALSE(ok->isEnabled());
}

TEST_F(PrintCompositeDlgTest, AsIndicatedAddsTheExtraCopiesToASinglePageComposite)
{
    // This composite stays unticked, to show that the run gets 0 copies of it.
    const QString other = AddComposite(QStringLiteral("Other"));
    Open();
    const int row = Row("School, Class 5 - Class 5 photo");
    const int counted = Copies(row);
    EXPECT_EQ(counted, JobComposites::Of(Doc()).CountCompositeCopies(job.composite));
    Click(CompositeDlg::IDC_COPIES_AS_INDICATED);
    EXPECT_TRUE(Control<QLineEdit>(CompositeDlg::IDC_EXTRA_COPIES)->isEnabled());
    Type(CompositeDlg::IDC_EXTRA_COPIES, "2");
    ClickCell(row, 1);
    Ok();
    // The extra is added once to the counted copies: with 3 counted and 2 extra, the run would get
    // 5.
    EXPECT_EQ(dlg->GetWholeCopies(job.composite), counted + 2);
    EXPECT_TRUE(dlg->GetPageCopies(job.composite).empty());
    EXPECT_EQ(dlg->GetWholeCopies(other), 0) << "not ticked";
    // CopiesOne is true for copies as indicated and false for one only; the next test checks the
    // other value.
    EXPECT_TRUE(PrintSettings::Instance()->CopiesOne);
    EXPECT_EQ(PrintSettings::Instance()->CopiesExtra, 2);
}

TEST_F(PrintCompositeDlgTest, OneOnlyPrintsATickedCompositeOnceAndDisablesTheExtra)
{
    MakeCompositeOfSubjectPages(templates, job);
    Open();
    const int row = 1;
    // The plus/minus cell shows that this composite has page rows, unlike the single-page one
    // above.
    ASSERT_EQ(grid->GetItemType(row, 0), GRID_TYPE_PLUSMINUS);
    Click(CompositeDlg::IDC_COPIES_ONE);
    EXPECT_FALSE(Control<QLineEdit>(CompositeDlg::IDC_EXTRA_COPIES)->isEnabled());
    EXPECT_FALSE(Control<QLabel>(QStringLiteral("extraLabel"))->isEnabled());
    EXPECT_FALSE(Control<QLabel>(QStringLiteral("copiesLabel"))->isEnabled());
    ClickCell(row, 1);
    Ok();
    // In this mode even a composite with page rows is handed over as one whole copy, with no list
    // of pages.
    EXPECT_EQ(dlg->GetWholeCopies(job.composite), 1);
    EXPECT_TRUE(dlg->GetPageCopies(job.composite).empty());
    EXPECT_FALSE(PrintSettings::Instance()->CopiesOne);
}

TEST_F(PrintCompositeDlgTest, PageRowsOpenFromColumnZeroFollowTheCompositeAndSumTheirCopies)
{
    MakeCompositeOfSubjectPages(templates, job);
    Open();
    // The expected order of the page rows comes from the composite page itself, so row 3 + n
    // belongs to page n.
    CCompositePage page(&Doc(), job.composite);
    const std::vector<QString> subjects = page.PageSubjects();
    // The steps below use rows 3, 4 and 5, so at least three subjects are needed.
    ASSERT_GT(subjects.size(), 2u);
    // Heading, composite and extra row, then one row per subject: three subjects give 6 rows.
    ASSERT_EQ(grid->GetRowCount(), 2 + 1 + int(subjects.size()));
    EXPECT_EQ(grid->GetItemText(2, 1), "- Extra");
    EXPECT_TRUE(grid->GetItemFont(2, 1).italic());
    EXPECT_EQ(grid->GetItemText(3, 1), "- " + Doc().GetItemTagText(subjects[0]));
    EXPECT_FALSE(grid->GetItemFont(3, 1).italic());
    // Closed page rows are present in the grid from the start, only with height 0.
    for (int r = 2; r < grid->GetRowCount(); ++r)
        EXPECT_EQ(grid->GetRowHeight(r), 0) << r;
    // The composite's own copies cell can't be edited, because it shows a sum.
    EXPECT_TRUE(grid->IsItemReadOnly(1, 2));

    ClickCell(1, 0);
    for (int r = 2; r < grid->GetRowCount(); ++r)
        EXPECT_GT(grid->GetRowHeight(r), 0) << r;

    // Ticking the composite ticks its pages; unticking one page leaves the others.
    ClickCell(1, 1);
    for (int r = 2; r < grid->GetRowCount(); ++r)
        EXPECT_TRUE(Ticked(r)) << r;
    // Row 4 is page 1.
    ClickCell(4, 1);
    EXPECT_FALSE(Ticked(4));
    EXPECT_TRUE(Ticked(3) && Ticked(5));

    // Copies: the composite row shows the sum of its page rows, the extra row included.
    TypeCopies(2, "1");
    TypeCopies(3, "2");
    TypeCopies(4, "7");
    TypeCopies(5, "0");
    // The sum takes in unticked rows too: with exactly three subjects it is 1 + 2 + 7 + 0 = 10,
    // although page 1 is not going to be printed.
    int sum = 0;
    for (int r = 2; r < grid->GetRowCount(); ++r)
        sum += Copies(r);
    EXPECT_EQ(Copies(1), sum);

    Click(CompositeDlg::IDC_COPIES_AS_INDICATED);
    Type(CompositeDlg::IDC_EXTRA_COPIES, "1");
    Ok();
    // The extra row with the dialog's extra copies; page 0 with 2; page 1 unticked; page 2
    // ticked with 0 copies is left out.
    EXPECT_EQ(dlg->GetWholeCopies(job.composite), 2);
    const auto pages = dlg->GetPageCopies(job.composite);
    ASSERT_FALSE(pages.empty());
    // Page 0 keeps its 2 copies; the dialog's extra copy went to the extra row alone, 1 + 1 = 2.
    EXPECT_EQ(pages[0], std::make_pair(0, 2));
    for (const auto &entry : pages) {
        EXPECT_NE(entry.first, 1);
        EXPECT_NE(entry.first, 2);
        EXPECT_NE(entry.second, 0);
    }

    // The grid still answers clicks after OK, and a second click in column 0 closes the rows
    // again.
    ClickCell(1, 0);
    for (int r = 2; r < grid->GetRowCount(); ++r)
        EXPECT_EQ(grid->GetRowHeight(r), 0) << r;
}

TEST_F(PrintCompositeDlgTest, OkStoresTheOptionsInThePrintSettings)
{
    PrintSettings &s = *PrintSettings::Instance();
    // The settings are filled before Open because the dialog takes its starting values from them.
    s.TargetType = PrintSettings::ToBitmapFiles;
    s.FilenamePathBitmap = QStringLiteral("/out/old");
    Open();
    EXPECT_EQ(Control<QLineEdit>(CompositeDlg::IDC_PATH)->text(), "/out/old");
    EXPECT_EQ(Control<QLineEdit>(CompositeDlg::IDC_NEXT_NUMBER)->text(), "1");
    Type(CompositeDlg::IDC_PATH, "/out/new");
    Type(CompositeDlg::IDC_NEXT_NUMBER, "41");
    Click(CompositeDlg::IDC_USE_THUMBNAILS);
    Click(CompositeDlg::IDC_ONE_AT_A_TIME);
    // OK is enabled only while something is ticked, so a row is ticked even though this test looks
    // at no copies.
    ClickCell(1, 1);
    Ok();
    EXPECT_EQ(s.FilenamePathBitmap, "/out/new");
    EXPECT_EQ(s.FilenameNextNo, 41);
    EXPECT_TRUE(s.UseDrafts);
    EXPECT_TRUE(s.BatchPrint);
}

TEST_F(PrintCompositeDlgTest, TheOutputTextAndFileControlsFollowTheTarget)
{
    struct Case {
        int target, toFile, filenameUse;
        QString text;
        bool path, next;
    };
    PrintSettings &s = *PrintSettings::Instance();
    // A job file takes a path but no number. Bitmap files take a number with filenameUse 2 and not
    // with 3. Target 0 has an empty text and uses path and number only when toFile is set.
    for (const Case &c : {Case{1, 0, 2, "Harrowind Print Job file", true, false},
                          Case{2, 0, 2, "Bitmap file", true, true}, Case{2, 0, 3, "Bitmap file", true, false},
                          Case{3, 0, 2, "Dump", false, false}, Case{4, 0, 2, "PDF file", true, true},
                          Case{0, 0, 2, "", false, false}, Case{0, 1, 2, "", true, true}}) {
        s.TargetType = c.target;
        s.ToFile = c.toFile;
        s.FilenameUse = c.filenameUse;
        s.BmpDumpComponent.name = QStringLiteral("Dump");
        // Every case opens a new dialog, after its settings are in place.
        Open();
        EXPECT_EQ(Control<QLabel>(CompositeDlg::IDC_PRINTER_TEXT)->text(), c.text) << c.target;
        EXPECT_EQ(Control<QLineEdit>(CompositeDlg::IDC_PATH)->isEnabled(), c.path) << c.target << " " << c.toFile;
        EXPECT_EQ(Control<QPushButton>(CompositeDlg::IDC_BROWSE)->isEnabled(), c.path) << c.target;
        EXPECT_EQ(Control<QLineEdit>(CompositeDlg::IDC_NEXT_NUMBER)->isEnabled(), c.next)
            << c.target << " " << c.filenameUse;
    }
}

} // namespace

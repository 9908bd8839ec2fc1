// "Subjects to Include" driven with the mouse and keys: folder boxes in the tree, include and
// "Gets Copy" boxes in the grids, label edits, the description following the ticks, the
// extra-copies check, and the selection written on OK (the rest of the set emptied).
#include "screens/forms/SubjectsIncludeDlg.h"

#include "composite/JobComposites.h"
#include "controls/GridCtrl.h"
#include "controls/MyTreeCtrl.h"
#include "document/Document.h"
#include "document/ItemsSet.h"
#include "platform/ui/DialogSeam.h"
#include "screens/designer/DesignerDialogs.h"
#include "screens/forms/CompositeFormFrame.h"
#include "tests/document/FakeJobApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace {

using GridKind = CSubjectsIncludeDlg::GridKind;

// Folders "A" (with "A1"), "B"; subjects ann and cat in A, bob in B, dan in A1.
class SubjectsIncludeDlgTest : public ::testing::Test
{
protected:
    // Builds the folders and subjects through the document itself, so the dialog reads real ids.
    // A1 comes after A because it needs its parent's id.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app.filesPath = dir.path();
        ASSERT_TRUE(doc.NewFile());
        // Round base units make pixel sizes predictable: a width of 30 dialog units is 8 * 30 / 4
        // = 60 pixels. They are set before a dialog exists, as the layout is worked out from them.
        CSubjectsIncludeDlg::SetBaseUnits(8, 16);
        nameField = doc.GetItemFields().GetAt(0).id;
        f["A"] = doc.AddFolder(QString(), QStringLiteral("A"), {});
        f["B"] = doc.AddFolder(QString(), QStringLiteral("B"), {});
        f["A1"] = doc.AddFolder(f["A"], QStringLiteral("A1"), {});
        s["ann"] = Subject("ann", "A");
        s["cat"] = Subject("cat", "A");
        s["bob"] = Subject("bob", "B");
        s["dan"] = Subject("dan", "A1");
    }
    // The units are static and would carry over into other tests. Zeros hand the measuring back to
    // the dialog's own font.
    void TearDown() override { CSubjectsIncludeDlg::SetBaseUnits(0, 0); }

    // Adds a subject whose first item field holds the name, then puts it in the folder. The folder
    // must already be in f, since f[folder] would otherwise quietly insert an empty id.
    QString Subject(const char *name, const char *folder)
    {
        CDetailsValues values;
        values.SetValue(nameField, Variant(QString::fromLatin1(name)));
        const QString item = doc.AddItem(QString(), QString(), values);
        doc.AddItemToFolder(item, f[folder]);
        return item;
    }

    // Opens the dialog without running it modally, so a test can act on it step by step and read
    // result() after clicking OK. Without withCopies the source stays an empty function, which
    // removes the "Copies" column.
    std::unique_ptr<CSubjectsIncludeDlg> Open(const CItemsSet &items, const QString &description = QString(),
                                              bool withCopies = true)
    {
        CItemsInclude::CopiesSource copies;
        // Only cat has ordered copies, two of them. The function looks s up through the test
        // object when it is called, so the dialog must not outlive the test.
        if (withCopies)
            copies = [this](const QString &item) { return item == s["cat"] ? 2 : 0; };
        auto dialog = std::make_unique<CSubjectsIncludeDlg>(doc, description, items, true, false, nullptr, copies);
        dialog->show();
        // Clicks need a window that is really on screen. This is EXPECT because gtest's ASSERT
        // cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }

    // Finds a folder's node by its id; the empty id stands for the "All" node at the top.
    static QTreeWidgetItem *Node(CSubjectsIncludeDlg &dialog, const QString &folder)
    {
        QTreeWidgetItem *node = dialog.Tree()->FindNode(folder);
        EXPECT_NE(node, nullptr);
        return node;
    }
    static void ClickBox(CSubjectsIncludeDlg &dialog, const QString &folder)
    {
        const QRect box = dialog.Tree()->NodeImageRect(Node(dialog, folder));
        // An empty rectangle would send the click to a meaningless point. A failure here leaves
        // only this helper, and the test itself carries on.
        ASSERT_FALSE(box.isEmpty());
        QTest::mouseClick(dialog.Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    }
    // Clicks the name rather than the box, which makes the folder current without ticking it.
    static void ClickText(CSubjectsIncludeDlg &dialog, const QString &folder)
    {
        const QRect label = dialog.Tree()->NodeLabelRect(Node(dialog, folder));
        QTest::mouseClick(dialog.Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, label.center());
    }
    static bool Ticked(CSubjectsIncludeDlg &dialog, const QString &folder)
    {
        return CMyTreeCtrl::NodeState(Node(dialog, folder)) == CMyTreeCtrl::StateChecked;
    }
    // Clicks the check box of a grid cell.
    static void ClickCellBox(CGridCtrl *grid, int row, int col)
    {
        QRect cell;
        ASSERT_TRUE(grid->GetCellRect(row, col, &cell));
        const QSize box = CGridCtrl::CheckBoxSize();
        // The box sits at the left of the cell, after the margin, so the click goes half a box
        // width in from there. The middle of the cell could miss it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(cell.left() + grid->GetMargin() + box.width() / 2, cell.center().y()));
    }
    // The row listing the subject, or -1.
    static int RowOf(CSubjectsIncludeDlg::CMyGridCtrl *grid, const QString &item)
    {
        // Row 0 holds the headings, so the search starts at 1 and a found row is never 0.
        for (int row = 1; row < grid->GetRowCount(); ++row)
            if (grid->RowItem(row) == item)
                return row;
        return -1;
    }
    // Turns the grid's rows into subject names in the order shown, so that a test checks content
    // and order together. A row whose item is not one of the four subjects is left out.
    std::vector<std::string> Listed(CSubjectsIncludeDlg::CMyGridCtrl *grid)
    {
        std::vector<std::string> out;
        for (int row = 1; row < grid->GetRowCount(); ++row)
            for (const auto &[name, id] : s)
                if (grid->RowItem(row) == id)
                    out.push_back(name);
        return out;
    }
    static void ClickTab(CSubjectsIncludeDlg &dialog, int index)
    {
        QTest::mouseClick(dialog.Tabs(), Qt::LeftButton, Qt::NoModifier, dialog.Tabs()->tabRect(index).center());
    }

    QTemporaryDir dir;
    // Declared before doc, which keeps its address: members are built in this order and destroyed
    // in reverse.
    FakeJobApplication app;
    CTheDocument doc{&app};
    QString nameField;
    // Folder ids by name, filled in SetUp. The ids are made by the document, so tests refer to
    // them through these maps.
    std::map<std::string, QString> f;
    std::map<std::string, QString> s;
};

TEST_F(SubjectsIncludeDlgTest, AllTicksEveryFolderAndClearingOneClearsAllOnly)
{
    auto dialog = Open(CItemsSet(), QString());
    EXPECT_TRUE(dialog->AutomaticDescription()); // nothing ticked gives the empty description
    // The empty id is the "All" node. Ticking it ticks the three folders, nested A1 included.
    ClickBox(*dialog, QString());
    for (const char *name : {"A", "B", "A1"})
        EXPECT_TRUE(Ticked(*dialog, f[name])) << name;
    EXPECT_EQ(dialog->DescriptionEdit()->text(), QStringLiteral("All"));
    // The rows are in name order, not in the order of adding, which was ann, cat, bob, dan.
    EXPECT_EQ(Listed(dialog->Grid(GridKind::Checked)), (std::vector<std::string>{"ann", "bob", "cat", "dan"}));

    // Clearing B has to clear "All" as well, since not everything is ticked any more, but A and A1
    // keep their ticks.
    ClickBox(*dialog, f["B"]);
    EXPECT_FALSE(Ticked(*dialog, QString()));
    EXPECT_FALSE(Ticked(*dialog, f["B"]));
    EXPECT_TRUE(Ticked(*dialog, f["A"]));
    EXPECT_TRUE(Ticked(*dialog, f["A1"]));
    // A1 is ticked too, yet the text names only A, because the parent already covers it.
    EXPECT_EQ(dialog->DescriptionEdit()->text(), QStringLiteral("A"));
    EXPECT_EQ(Listed(dialog->Grid(GridKind::Checked)), (std::vector<std::string>{"ann", "cat", "dan"}));

    // A click on a folder's name only selects it.
    ClickText(*dialog, f["B"]);
    EXPECT_FALSE(Ticked(*dialog, f["B"]));
    EXPECT_EQ(Listed(dialog->Grid(GridKind::Selected)), (std::vector<std::string>{"bob"}));
    // The space bar toggles the current folder.
    QTest::keyClick(dialog->Tree(), Qt::Key_Space);
    EXPECT_TRUE(Ticked(*dialog, f["B"]));
    EXPECT_EQ(dialog->DescriptionEdit()->text(), QStringLiteral("A, B"));

    // Typing in the description stops it following the ticks.
    dialog->DescriptionEdit()->setFocus();
    // The "!" goes after "A, B". From then on the text belongs to the user, so clearing B below
    // must leave it as it is.
    QTest::keyClicks(dialog->DescriptionEdit(), QStringLiteral("!"));
    EXPECT_FALSE(dialog->AutomaticDescription());
    ClickBox(*dialog, f["B"]);
    EXPECT_EQ(dialog->DescriptionEdit()->text(), QStringLiteral("A, B!"));
}

TEST_F(SubjectsIncludeDlgTest, HandChoicesStayThroughTickingAndReachTheSet)
{
    CItemsSet given;
    given.foldersOut = ID_LIST(std::vector<QString>{f["B"]}); // not the dialog's: OK drops it
    given.firstIds.ids.insert(s["dan"]);
    // A description that does not match the ticks counts as typed, so this dialog starts with the
    // automatic text off and still returns "Class" at the end.
    auto dialog = Open(given, QStringLiteral("Class"));
    EXPECT_FALSE(dialog->AutomaticDescription());
    auto *checked = dialog->Grid(GridKind::Checked);
    auto *selected = dialog->Grid(GridKind::Selected);

    ClickBox(*dialog, f["A"]);
    // dan is listed because ticking A also ticks A1, the folder he is in.
    ASSERT_EQ(Listed(checked), (std::vector<std::string>{"ann", "cat", "dan"}));
    // Column 1 is "Include", 2 is "Gets Copy" and 3 is "Copies". Rows are looked up by subject
    // each time, so the test does not depend on where a row stands.
    ClickCellBox(checked, RowOf(checked, s["ann"]), 1);
    EXPECT_EQ(dialog->Model().GetState(s["ann"]), CItemsInclude::StateExcluded);
    EXPECT_FALSE(VariantToBool(checked->GetItemValue(RowOf(checked, s["ann"]), 1)));
    // "Gets Copy" and "Copies" are empty for a subject that is not included.
    EXPECT_TRUE(checked->GetItemValue(RowOf(checked, s["ann"]), 2).IsEmpty());
    EXPECT_TRUE(checked->GetItemValue(RowOf(checked, s["ann"]), 3).IsEmpty());
    EXPECT_EQ(checked->GetItemValue(RowOf(checked, s["cat"]), 3).lVal(), 2);
    // Copies come from the orders: the cells take no typing, and no value set is kept.
    EXPECT_FALSE(checked->IsCellEditable(RowOf(checked, s["cat"]), 3));
    EXPECT_FALSE(checked->SetItemValue(RowOf(checked, s["cat"]), 3, Variant(std::int32_t(9))));
    EXPECT_EQ(checked->GetItemValue(RowOf(checked, s["cat"]), 3).lVal(), 2);

    // Clearing and ticking A again takes ann out of the list and brings her back. The choice to
    // leave her out is kept by subject and has to survive that.
    ClickBox(*dialog, f["A"]);
    ClickBox(*dialog, f["A"]);
    EXPECT_EQ(dialog->Model().GetState(s["ann"]), CItemsInclude::StateExcluded);

    // bob added by hand in the Selected Folder grid stays in outside the ticked folders.
    ClickText(*dialog, f["B"]);
    ClickTab(*dialog, 1);
    EXPECT_TRUE(selected->isVisible());
    EXPECT_FALSE(checked->isVisible());
    ClickCellBox(selected, RowOf(selected, s["bob"]), 1);
    EXPECT_EQ(dialog->Model().GetState(s["bob"]), CItemsInclude::StateByHand);
    // Taking bob in by hand does not tick his folder, so the grid of ticked folders still does not
    // list him.
    EXPECT_EQ(RowOf(checked, s["bob"]), -1);

    // cat gets no copy.
    ClickTab(*dialog, 0);
    // With this box ticked the "Gets Copy" column has no width, and the click on it below would
    // have nothing to hit.
    dialog->CopiesFromOrderBox()->setChecked(false);
    ClickCellBox(checked, RowOf(checked, s["cat"]), 2);
    EXPECT_FALSE(VariantToBool(checked->GetItemValue(RowOf(checked, s["cat"]), 2)));

    // OK turns the choices into a set: ticked folders in foldersIn, subjects added by hand in
    // itemsIn, those taken out in itemsOut and those without a copy in noCopyItems.
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    const CItemsSet &out = dialog->Items();
    std::vector<QString> folders{f["A"], f["A1"]};
    // Ids are made at run time, so the expected list is sorted by the same id order as the list in
    // the set before comparing.
    std::sort(folders.begin(), folders.end(), ObjectIDLess());
    EXPECT_EQ(out.foldersIn.Items(), folders);
    EXPECT_EQ(out.itemsIn.Items(), (std::vector<QString>{s["bob"]}));
    EXPECT_EQ(out.itemsOut.Items(), (std::vector<QString>{s["ann"]}));
    EXPECT_TRUE(out.noCopyItems.ids.contains(s["cat"]));
    EXPECT_TRUE(out.foldersOut.empty());
    // dan was put in firstIds at the start. He is still included through A1, but this part of the
    // set comes back empty.
    EXPECT_TRUE(out.firstIds.ids.empty());
    EXPECT_EQ(dialog->Description(), QStringLiteral("Class"));
}

TEST_F(SubjectsIncludeDlgTest, CopiesFromOrderStoreNoNoCopyMarksAndSwapTheColumns)
{
    CItemsSet given;
    given.foldersIn = ID_LIST(std::vector<QString>{f["A"]});
    // The mark is there from the start so that the test can see OK drop it once copies come from
    // the orders.
    given.noCopyItems.ids.insert(s["cat"]);
    auto dialog = Open(given);
    auto *checked = dialog->Grid(GridKind::Checked);
    // 30 units, or more where "Gets Copy" needs it.
    EXPECT_GE(checked->GetColumnWidth(2), 8 * 30 / 4);
    EXPECT_EQ(checked->GetColumnWidth(3), 0);
    // A point near the left edge falls on the box's indicator; the centre of a wide check box may
    // lie outside the part that takes clicks.
    QTest::mouseClick(dialog->CopiesFromOrderBox(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, dialog->CopiesFromOrderBox()->height() / 2));
    ASSERT_TRUE(dialog->CopiesFromOrderBox()->isChecked());
    // The two columns take turns: the one not in use is set to zero width rather than removed, so
    // column numbers stay the same.
    EXPECT_EQ(checked->GetColumnWidth(2), 0);
    EXPECT_EQ(checked->GetColumnWidth(3), 8 * 30 / 4);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(dialog->Items().copiesFromOrder);
    EXPECT_TRUE(dialog->Items().noCopyItems.ids.empty());
}

TEST_F(SubjectsIncludeDlgTest, GridMetricsInDialogUnits)
{
    auto dialog = Open(CItemsSet());
    for (GridKind kind : {GridKind::Checked, GridKind::Selected, GridKind::Labels}) {
        // With a base height of 16, one vertical dialog unit is 16 / 8 = 2 pixels, so 18 pixels
        // are 9 units.
        EXPECT_EQ(dialog->Grid(kind)->GetRowHeight(0), 18);
        EXPECT_EQ(dialog->Grid(kind)->GetColumnWidth(0), 13);
    }
    EXPECT_EQ(dialog->Grid(GridKind::Checked)->GetItemText(0, 1), QStringLiteral("Include"));
    EXPECT_EQ(dialog->Grid(GridKind::Checked)->GetItemText(0, 3), QStringLiteral("Copies"));
    EXPECT_EQ(dialog->Grid(GridKind::Labels)->GetItemText(0, 2), QStringLiteral("Label"));
    EXPECT_EQ(dialog->OkButton()->text(), QStringLiteral("OK"));

    // Without an order source: no "Copies" column, no copies controls, "Gets Copy" at least
    // 30 units (wider where its heading needs it).
    auto plain = Open(CItemsSet(), QString(), false);
    // The "Copies" column is left out altogether here, while with an order source it exists at
    // zero width until it is wanted.
    EXPECT_EQ(plain->Grid(GridKind::Checked)->GetColumnCount(), 3);
    EXPECT_GE(plain->Grid(GridKind::Checked)->GetColumnWidth(2), 8 * 30 / 4);
    EXPECT_FALSE(plain->CopiesFromOrderBox()->isVisible());
    EXPECT_FALSE(plain->ExtraCopiesEdit()->isVisible());

    // The fifth argument, false in Open, is what turns the "OK" button into "Next >". The button's
    // text can be read without showing the window.
    CSubjectsIncludeDlg wizard(doc, QString(), CItemsSet(), true, true);
    EXPECT_EQ(wizard.OkButton()->text(), QStringLiteral("Next >"));
}

TEST_F(SubjectsIncludeDlgTest, ClearedLabelReturnsToItsItalicDefault)
{
    // Both parts are needed for the default label: the relationship held for this folder and the
    // subject's own label.
    doc.SetItemRelationship(s["ann"], f["A"], QStringLiteral("Teacher"));
    doc.SetItemLabel(s["ann"], QStringLiteral("Ann"));
    CItemsSet given;
    given.foldersIn = ID_LIST(std::vector<QString>{f["A"]});
    auto dialog = Open(given);
    ClickText(*dialog, f["A"]);
    ClickTab(*dialog, 2);
    auto *labels = dialog->Grid(GridKind::Labels);
    ASSERT_TRUE(labels->isVisible());
    const int row = RowOf(labels, s["ann"]);
    ASSERT_GT(row, 0);
    // The default joins the relationship and the label with a middle dot, character 0xB7.
    const QString fallback = QStringLiteral("Teacher") + QChar(0xB7) + QStringLiteral("Ann");
    EXPECT_EQ(labels->GetItemText(row, 2), fallback);
    EXPECT_TRUE(labels->GetItemFont(row, 2).italic());

    QRect cell;
    ASSERT_TRUE(labels->GetCellRect(row, 2, &cell));
    QTest::mouseClick(labels->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    // The first key goes to the grid, which opens an editor starting with "B". Later keys must go
    // to that editor, so "oss" completes "Boss".
    QTest::keyClicks(labels, QStringLiteral("B"));
    ASSERT_NE(labels->GetEditor(), nullptr);
    QTest::keyClicks(labels->GetEditor(), QStringLiteral("oss"));
    QTest::keyClick(labels->GetEditor(), Qt::Key_Return);
    EXPECT_EQ(labels->GetItemText(row, 2), QStringLiteral("Boss"));
    EXPECT_FALSE(labels->GetItemFont(row, 2).italic());
    // Return hands the text to the model, and the cell no longer counts as modified.
    EXPECT_FALSE(labels->GetModified(row, 2));

    // Emptied: the default label comes back in italics and the override goes.
    QTest::keyClicks(labels, QStringLiteral("x"));
    ASSERT_NE(labels->GetEditor(), nullptr);
    QTest::keyClick(labels->GetEditor(), Qt::Key_Backspace);
    QTest::keyClick(labels->GetEditor(), Qt::Key_Return);
    EXPECT_EQ(labels->GetItemText(row, 2), fallback);
    EXPECT_TRUE(labels->GetItemFont(row, 2).italic());
    // The text looks the same as at the start, so the model is asked too: an override equal to the
    // default would not show in the grid.
    EXPECT_FALSE(dialog->Model().HasLabel(s["ann"]));
}

TEST_F(SubjectsIncludeDlgTest, ExtraCopiesOutsideSixteenBitsAreRefusedAndTheDialogStaysOpen)
{
    struct Case {
        const char *typed;
        const char *message; // empty: accepted
        int stored;
    };
    // Both ends of the 16-bit range are tried: 65535 is taken and 65536 refused. Text that is no
    // number gets its own message, and spaces around a number are ignored. The stored value is not
    // read for refused rows.
    const std::vector<Case> cases = {
        {"-1", "Please enter an integer between 0 and 65535.", 0},
        {"65536", "Please enter an integer between 0 and 65535.", 0},
        {"x", "Please enter an integer.", 0},
        {"65535", "", 65535},
        {" 3 ", "", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Recreated for each case, so the message count starts at zero. The dialog is declared
        // after them and is therefore destroyed while the recorder is still in place.
        ui::RecordingDialogs boxes;
        ui::ScopedDialogs scoped(boxes);
        auto dialog = Open(CItemsSet());
        dialog->ExtraCopiesEdit()->setFocus();
        dialog->ExtraCopiesEdit()->selectAll();
        QTest::keyClicks(dialog->ExtraCopiesEdit(), QString::fromLatin1(c.typed));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        if (c.message[0]) {
            ASSERT_EQ(boxes.messageBoxes.size(), 1u);
            EXPECT_EQ(boxes.messageBoxes[0].text, QString::fromLatin1(c.message));
            // A refusal leaves the window open with the focus back in the field, ready for a
            // correction.
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(QApplication::focusWidget(), dialog->ExtraCopiesEdit());
        } else {
            EXPECT_TRUE(boxes.messageBoxes.empty());
            ASSERT_EQ(dialog->result(), QDialog::Accepted);
            EXPECT_EQ(dialog->Items().extraCopies, c.stored);
        }
    }
}

TEST_F(SubjectsIncludeDlgTest, SubjectsCommandOpensTheDialogOverTheComposite)
{
    const QString key = JobComposites::Of(doc).AddComposite(QStringLiteral("Page"), QString(), CItemsSet());
    // The entry is a function object that may be empty, so this checks it is set before the call
    // below.
    ASSERT_TRUE(bool(FormsScreenDialogs(std::make_shared<CDesignerRealDialogs>(), FORMS_OPTIONS()).subjects));
    QString name = JobComposites::Of(doc).GetCompositeName(key);
    CItemsSet items = JobComposites::Of(doc).GetCompositeItemsSet(key);
    bool seen = false;
    // The call below does not return until the dialog closes. The work is therefore queued first
    // and runs from the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto *dialog = dynamic_cast<CSubjectsIncludeDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Proves that the queued steps ran. Failures inside the lambda do not stop the test body,
        // so it is checked after the call.
        seen = true;
        ClickBox(*dialog, f["B"]);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(FormsScreenDialogs(std::make_shared<CDesignerRealDialogs>(), FORMS_OPTIONS()).subjects(doc, name, items, nullptr));
    EXPECT_TRUE(seen);
    EXPECT_EQ(name, QStringLiteral("Page")); // typed before: it does not follow the ticks
    EXPECT_EQ(items.foldersIn.Items(), (std::vector<QString>{f["B"]}));
}

} // namespace

namespace {

// Black pixels inside the check box of a cell, as painted.
int TickPixels(CGridCtrl *grid, const QImage &image, int row, int col)
{
    QRect cell;
    // -1 keeps a cell that is not on screen apart from an empty box, which gives 0.
    if (!grid->GetCellRect(row, col, &cell))
        return -1;
    const QSize box = CGridCtrl::CheckBoxSize();
    // Leaves out the box's frame, which might be black itself, so that what is counted is the
    // tick.
    const QRect inner(cell.left() + grid->GetMargin() + 2, cell.center().y() - box.height() / 2 + 1,
                      box.width() - 2, box.height() - 2);
    int black = 0;
    // QRect's bottom() and right() are the last pixels inside, hence <= in both loops.
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            if (image.pixelColor(x, y) == QColor(Qt::black))
                ++black;
    return black;
}

TEST_F(SubjectsIncludeDlgTest, IncludeBoxesPaintTheModelsStates)
{
    CItemsSet given;
    given.foldersIn = ID_LIST(std::vector<QString>{f["A"]});
    // ann and cat are both listed through A, but cat is taken out, so one picture holds a ticked
    // and an empty box to compare.
    given.itemsOut = ID_LIST(std::vector<QString>{s["cat"]});
    auto dialog = Open(given);
    auto *checked = dialog->Grid(GridKind::Checked);
    QImage image = checked->viewport()->grab().toImage();
    const int ann = RowOf(checked, s["ann"]), cat = RowOf(checked, s["cat"]);
    EXPECT_GT(TickPixels(checked, image, ann, 1), 0);
    EXPECT_EQ(TickPixels(checked, image, cat, 1), 0);
    // Ticking cat by a click repaints its box ticked.
    ClickCellBox(checked, cat, 1);
    // Grabbed again because the first image is a snapshot from before the click.
    image = checked->viewport()->grab().toImage();
    EXPECT_GT(TickPixels(checked, image, RowOf(checked, s["cat"]), 1), 0);
}

TEST_F(SubjectsIncludeDlgTest, CopiesHeadingsAreWholeAtTheDialogFontsOwnUnits)
{
    // The units the program measures from the font, not the fixture's round ones.
    CSubjectsIncludeDlg::SetBaseUnits(0, 0);
    auto dialog = Open(CItemsSet());
    for (GridKind kind : {GridKind::Checked, GridKind::Selected}) {
        CGridCtrl *grid = dialog->Grid(kind);
        // A heading is drawn in demibold inside the cell's margins and raised edge.
        const auto fits = [grid](int col) {
            QFont bold = grid->GetItemFont(0, col);
            bold.setWeight(QFont::DemiBold);
            const int text = QFontMetrics(bold).horizontalAdvance(grid->GetItemText(0, col));
            // The column needs the text's width, a margin on either side and 2 more pixels for the
            // raised edge.
            return grid->GetColumnWidth(col) >= text + 2 * grid->GetMargin() + 2;
        };
        EXPECT_TRUE(fits(2)) << grid->GetItemText(0, 2).toStdString() << " in " << grid->GetColumnWidth(2);
    }
    QTest::mouseClick(dialog->CopiesFromOrderBox(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, dialog->CopiesFromOrderBox()->height() / 2));
    ASSERT_TRUE(dialog->CopiesFromOrderBox()->isChecked());
    // Only this grid is measured after the swap, and only column 3, since column 2 now has no
    // width.
    CGridCtrl *grid = dialog->Grid(GridKind::Checked);
    EXPECT_EQ(grid->GetColumnWidth(2), 0);
    QFont bold = grid->GetItemFont(0, 3);
    bold.setWeight(QFont::DemiBold);
    EXPECT_GE(grid->GetColumnWidth(3),
              QFontMetrics(bold).horizontalAdvance(grid->GetItemText(0, 3)) + 2 * grid->GetMargin() + 2);
}

} // namespace

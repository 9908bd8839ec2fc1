// The Details data view and its subjects table: layout, listing, events, editing, commands.
#include "DetailsTestSupport.h"

#include "screens/details/DetailsDataItemsPage.h"
#include "screens/details/DetailsDataView.h"
#include "document/MatchTable.h"

#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <set>

using namespace detailstest;

namespace {

// Fixture for the table tests: a test arranges the job first, then calls Build, because the view
// is created over the document and services as they stand at that moment. In the helpers row 0 is
// the heading, subjects start at row 1, and the line for a new subject follows the last one.
class DetailsTable : public DetailsJob
{
protected:
    // Returns void because the ASSERT macros leave the function with a plain return. It may be
    // called again for a second view, in which case page and table are set anew.
    void Build(QSize size = QSize(600, 400))
    {
        view = std::make_unique<CDetailsDataView>(doc, services);
        ASSERT_TRUE(view->Create());
        view->resize(size);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Set by hand so that the view counts as the active screen. Order scans depend on this
        // flag, and one test below turns it off to show that.
        view->m_active = true;
        page = static_cast<CDetailsDataItemsPage *>(view->GetPage());
        table = page->Table();
        // The job was opened before the view: it sets itself up as on FileNewEvent.
        FileNewEvent opened;
        doc->FireEvent(opened);
    }
    // Gives the middle of the cell's rectangle at the current scroll position, so the result is
    // stale once the table scrolls.
    QPoint Centre(int row, int col) const
    {
        QRect r;
        table->GetCellRect(row, col, &r);
        return r.center();
    }
    void Click(int row, int col, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The scroll has to come first: Centre is evaluated in the next statement and must see the
        // cell where it is finally drawn.
        table->EnsureVisible(row, col);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, mods, Centre(row, col));
    }
    // Types as a user does: the first character goes to the table and opens the cell's editor, the
    // rest goes to whichever widget then has the focus, and Return commits. For "Carr" the table
    // gets "C" and the editor gets "arr".
    void Type(int row, int col, const QString &text)
    {
        Click(row, col);
        QTest::keyClicks(table, text.left(1));
        QWidget *editor = QApplication::focusWidget();
        // Guards the calls below, which would otherwise send keys to a null widget.
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, text.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
    }
    int SurnameColumn() const { return page->FirstFieldColumn(); }
    // Counts subjects: the heading row is taken off, and FALSE leaves the new-subject line out.
    // With one subject listed GetRowCount(FALSE) is 2, this gives 1, and the new line is row 2,
    // that is RowCount() + 1.
    int RowCount() const { return table->GetRowCount(FALSE) - 1; }

    // Owns the page and the table as well, so the two raw pointers below dangle after a reset
    // until Build fills them again.
    std::unique_ptr<CDetailsDataView> view;
    CDetailsDataItemsPage *page = nullptr;
    CDetailsDataItemsPage::CTableCtl *table = nullptr;
};

} // namespace

TEST_F(DetailsTable, TemplateLayoutFollowsThePaneAndAsksToBeEnlargedWhenTooSmall)
{
    Build(QSize(334, 322));
    EXPECT_EQ(view->TemplateSize(), QSize(334, 322));
    EXPECT_EQ(view->GetTab()->tabText(0), QStringLiteral(" Subjects "));
    // The geometry at the template size is kept as the baseline for the enlargement checked at the
    // end.
    const QRect tab = view->GetTab()->geometry();
    const QRect pageRect = page->geometry();
    EXPECT_TRUE(view->GetTab()->isVisible());
    EXPECT_TRUE(page->isVisible());

    // Width and height have different limits: the height may shrink from 322 to 241, while the
    // width may not lose a single pixel. The cases below step one pixel past each limit, to 240
    // and to 333.
    view->resize(334, 241);
    QApplication::processEvents();
    EXPECT_FALSE(view->IsTooSmall());

    struct Case {
        QSize size;
        bool tooSmall;
    } cases[] = {{{333, 322}, true}, {{334, 240}, true}, {{334, 322}, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()).toStdString());
        view->resize(c.size);
        // Lets the resize be laid out before the visibility is read.
        QApplication::processEvents();
        EXPECT_EQ(view->IsTooSmall(), c.tooSmall);
        EXPECT_EQ(view->GetTab()->isVisible(), !c.tooSmall);
        EXPECT_EQ(page->isVisible(), !c.tooSmall);
    }

    // The last case left the pane large enough, so it is made too narrow again to bring the hint
    // back.
    view->resize(333, 322);
    QApplication::processEvents();
    const QImage hint = view->grab().toImage();
    // The hint is drawn across the middle of the pane, and nowhere near its top.
    auto darkIn = [&hint](QRect area) {
        // Counts pixels darker than a grey level of 100. QRect's bottom() and right() lie inside
        // the rectangle, hence the inclusive loops.
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                dark += qGray(hint.pixel(x, y)) < 100;
        return dark;
    };
    // The pane is 322 high, so its middle row 161 falls within this band of rows 150 to 171.
    EXPECT_GT(darkIn(QRect(40, 150, 253, 22)), 20);
    EXPECT_EQ(darkIn(QRect(0, 0, 333, 60)), 0);

    view->resize(434, 372);
    QApplication::processEvents();
    // From 334x322 to 434x372 the pane grows by 100 and 50. The top left corner must stay put and
    // the right and bottom edges must take up the whole growth, also after the controls were
    // hidden.
    EXPECT_EQ(view->GetTab()->geometry(), tab.adjusted(0, 0, 100, 50));
    EXPECT_EQ(page->geometry(), pageRect.adjusted(0, 0, 100, 50));
}

TEST_F(DetailsTable, ColumnsHeadingsAndSizesFollowTheFieldsAndBaseUnits)
{
    // The fields must be defined before Build, since they decide which columns stand between Image
    // and Label.
    UseSurnameAndAge();
    Build();
    const QStringList expected = {"", "Folder", "Image", "Surname", "Age", "Label", "Order", "Cost/Paid", "Comment"};
    ASSERT_EQ(table->GetColumnCount(), expected.size());
    for (int col = 0; col < expected.size(); ++col)
        EXPECT_EQ(table->GetItemText(0, col), expected[col]) << col;
    EXPECT_EQ(table->GetRowHeight(0), 18);
    EXPECT_GE(table->GetColumnWidth(0), 23);
    EXPECT_EQ(CDetailsDataItemsPage::TableFont().pixelSize(), 14);
    // Surname is a text field, so its column carries a string variant.
    EXPECT_EQ(table->GetColumnValue(SurnameColumn()).Type(), VT_BSTR);
}

// The number column is as wide as the table's own sizing makes it, found without measuring every
// number: the widest of 1 to 1,200 (and again after rows go, when it may narrow).
TEST_F(DetailsTable, TheNumberColumnIsAsWideAsItsWidestNumber)
{
    UseSurnameAndAge();
    // 1,200 subjects bring the numbers to four digits.
    for (int i = 0; i < 1200; ++i)
        Subject(QString(), QStringLiteral("S%1").arg(i));
    Build();
    page->ShowAllItems();
    ASSERT_EQ(RowCount(), 1200);
    // Compares the width on screen with the one the table's own sizing gives. The shown width must
    // be read first because AutoSizeColumn overwrites it; afterwards the column keeps the table's
    // own width.
    const auto tableSizing = [this] {
        const int shown = table->GetColumnWidth(0);
        table->AutoSizeColumn(0, CDetailsDataItemsPage::NumberColumnWidth());
        return std::pair(shown, table->GetColumnWidth(0));
    };
    const auto [wide, expectedWide] = tableSizing();
    EXPECT_EQ(wide, expectedWide);
    EXPECT_GT(wide, CDetailsDataItemsPage::NumberColumnWidth()) << "four digits need more than the start width";

    // Clears the selection, then rows 10 to 1200 are selected. Removing those 1,191 rows leaves
    // nine, whose numbers have one digit.
    table->SelectAll(FALSE);
    for (int row = 10; row <= RowCount(); ++row)
        table->SetRowSelected(row, TRUE);
    page->RemoveSelectedRows();
    ASSERT_EQ(RowCount(), 9);
    const auto [narrow, expectedNarrow] = tableSizing();
    EXPECT_EQ(narrow, expectedNarrow);
    // Equality with the table's sizing alone would also hold if the column had stayed at its old
    // width in both readings, so the narrowing is checked separately.
    EXPECT_LT(narrow, wide);
}

// Surnames that differ only in a Cyrillic letter (Иванов, Иванев) are two names to the
// table's sort: a click on the heading puts them in their order, both ways.
TEST_F(DetailsTable, AHeadingClickSortsNamesThatDifferOnlyInACyrillicLetterApart)
{
    UseSurnameAndAge();
    // The two names differ in their fifth letter, U+043E against U+0435. The escapes keep the test
    // independent of the encoding the source is read in.
    const QString ivanov = QString::fromUtf8("\u0418\u0432\u0430\u043d\u043e\u0432");
    const QString ivanev = QString::fromUtf8("\u0418\u0432\u0430\u043d\u0435\u0432");
    Subject(QString(), ivanov);
    Subject(QString(), QStringLiteral("Adams"));
    Subject(QString(), ivanev);
    Build();
    view->ShowAllItems();
    ASSERT_EQ(RowCount(), 3);
    // Reads the surnames from top to bottom, leaving out the heading and the new-subject line.
    auto column = [this] {
        QStringList out;
        for (int row = 1; row <= RowCount(); ++row)
            out << table->GetItemText(row, SurnameColumn());
        return out;
    };
    // The Latin name sorts before both Cyrillic ones, and U+0435 comes before U+043E, which puts
    // Иванев ahead of Иванов.
    const QStringList ascending{QStringLiteral("Adams"), ivanev, ivanov};
    const QStringList descending{ivanov, ivanev, QStringLiteral("Adams")};
    // Two clicks give the two directions. Which one comes first is not assumed: the expected list
    // is picked by the direction the table reports.
    for (int click = 0; click < 2; ++click) {
        Click(0, SurnameColumn());
        ASSERT_EQ(table->GetSortColumn(), SurnameColumn());
        const QStringList shown = column();
        EXPECT_EQ(shown, table->GetSortAscending() ? ascending : descending) << shown.join(u' ').toStdString();
    }
}

TEST_F(DetailsTable, NothingChosenListsNothingAndAllEnablesTheTable)
{
    UseSurnameAndAge();
    Subject(QString(), QStringLiteral("Ames"));
    Build();
    // Until a choice is made the table is disabled and holds its heading row alone, without a line
    // for a new subject, although the job already has one.
    EXPECT_FALSE(table->isEnabled());
    EXPECT_EQ(table->GetRowCount(TRUE), 1);
    EXPECT_FALSE(table->GetNewRowMode());

    view->ShowAllItems();
    EXPECT_TRUE(table->isEnabled());
    EXPECT_TRUE(table->GetNewRowMode());
    EXPECT_EQ(RowCount(), 1);
    EXPECT_EQ(table->GetItemText(1, SurnameColumn()), QStringLiteral("Ames"));
    EXPECT_EQ(table->GetItemText(1, 0), QStringLiteral("1"));
}

TEST_F(DetailsTable, GraphicCellsShowTheFileNameOfTheirGraphic)
{
    class Graphics : public IDetailsGraphics
    {
    public:
        GRAPHIC_IMAGES LoadGraphic(CTheDocument &, const QString &) override { return {}; }
        void UpdateGraphic(CTheDocument &, const QString &, const GRAPHIC_IMAGES &, const QString &) override {}
        void RemoveGraphic(CTheDocument &, const QString &) override {}
        QString GetGraphicFileName(CTheDocument &, const QString &name) override
        {
            return name == QLatin1String("G1") ? QStringLiteral("C:\\art\\crest.png") : QString();
        }
        bool ChooseGraphic(CTheDocument &, const GRAPHIC_IMAGES &, QWidget *, Choice &) override { return false; }
    };
    // Must be set before Build, which hands the services to the view.
    services.graphics = std::make_shared<Graphics>();
    DETAILSDEF def = doc->GetDetailsDef();
    // With Logo as the sole field its column is 3, after the number, Folder and Image columns.
    def.itemFields.RemoveAll();
    def.itemFields.Add({QStringLiteral("F-LOGO"), QStringLiteral("Logo"), DetailFieldGraphic, {}, {}, 0});
    doc->SetDetailsDef(def);
    CDetailsValues known, unknown;
    known.SetValue(QStringLiteral("F-LOGO"), Variant(QStringLiteral("G1")));
    unknown.SetValue(QStringLiteral("F-LOGO"), Variant(QStringLiteral("G2")));
    const QString a = doc->AddItem(QString(), QStringLiteral("a"), known);
    const QString b = doc->AddItem(QString(), QStringLiteral("b"), unknown);
    Build();
    view->ShowAllItems();
    // The cell cuts the path down to its file name behind "...\". For a graphic without a file
    // name just the dots remain.
    EXPECT_EQ(table->GetItemText(page->FindItemRow(a), 3), QStringLiteral("...\\crest.png"));
    EXPECT_EQ(table->GetItemText(page->FindItemRow(b), 3), QStringLiteral("..."));
}

TEST_F(DetailsTable, AFolderListsItsOwnSubjectsOnceAndFollowsTheJob)
{
    UseSurnameAndAge();
    const QString f = doc->AddFolder(QString(), QStringLiteral("F"), {});
    const QString g = doc->AddFolder(QString(), QStringLiteral("G"), {});
    // This subject is tied to the folder in three ways: by its home, by being filed there and by a
    // labelled relationship. The listing must still give it one row.
    const QString both = Subject(f, QStringLiteral("Both"));
    doc->AddItemToFolder(both, f);
    doc->SetItemRelationship(both, f, QStringLiteral("B"));
    Build();
    view->ShowFolderItems(f);
    EXPECT_EQ(RowCount(), 1);

    // A subject homed in another folder must not join the listing, while the next one, homed in
    // the listed folder, must appear without the folder being chosen again.
    Subject(g, QStringLiteral("Elsewhere"));
    EXPECT_EQ(RowCount(), 1);
    const QString home = Subject(f, QStringLiteral("Home"));
    EXPECT_EQ(RowCount(), 2);
    EXPECT_GE(page->FindItemRow(home), 1);

    // Removing the folder on show leaves nothing to list, so the page falls back to the state of
    // no choice.
    doc->RemoveFolder(f);
    EXPECT_EQ(page->GetListChoice(), CDetailsDataItemsPage::ListNothing);
    EXPECT_EQ(RowCount(), 0);
}

TEST_F(DetailsTable, AnImageTakenByAnotherSubjectInsideABracketLeavesNoStaleCell)
{
    // An import matches an image number with one subject after another between the
    // multiple begin and end events; the subject that lost the image must show none.
    UseSurnameAndAge();
    const QString first = Subject(QString(), QStringLiteral("First"));
    const QString second = Subject(QString(), QStringLiteral("Second"));
    job->Add(1, imagejob::Picture(8, 6), QStringLiteral("pic.jpg"));
    doc->MatchImageNumberWith(1, 2, first, QString());
    Build();
    view->ShowAllItems();
    const int col = page->ImageColumn();
    // The column index is used for cell reads below, so a job without an image column has to stop
    // the test here.
    ASSERT_GE(col, 0);
    // Shows that the image was on the first subject's row to begin with; otherwise the empty cell
    // at the end would prove nothing.
    ASSERT_EQ(table->GetItemText(page->FindItemRow(first), col), QStringLiteral("pic.jpg"));
    ItemMultipleBeginEvent begin;
    doc->Fire(&begin);
    // The call names the second subject, yet the first one changes too because it loses the image.
    // The page has to refresh both rows once the bracket is closed.
    doc->MatchImageNumberWith(1, 2, second, QString());
    ItemMultipleEndEvent end;
    doc->Fire(&end);
    EXPECT_EQ(table->GetItemText(page->FindItemRow(second), col), QStringLiteral("pic.jpg"));
    EXPECT_EQ(table->GetItemText(page->FindItemRow(first), col), QString());
}

TEST_F(DetailsTable, SelectingOneRowRaisesTheSelectionAndTwoRaiseNothing)
{
    UseSurnameAndAge();
    const QString a = Subject(QString(), QStringLiteral("Ames"));
    Subject(QString(), QStringLiteral("Bell"));
    Build();
    view->ShowAllItems();
    // Created after the listing, so that events raised while the view is set up do not get into
    // the log.
    DetailsEventLog log(*doc);
    const int rowA = page->FindItemRow(a);
    Click(rowA, 1);
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("ItemSelect(0,%1)").arg(a)});
    log.lines.clear();
    // Picks whichever of the two rows is not rowA, so the test does not depend on the listing
    // order. Control adds the row to the selection instead of replacing it.
    Click(rowA == 1 ? 2 : 1, 1, Qt::ControlModifier);
    EXPECT_EQ(table->GetSelectedRowCount(), 2);
    // The single-subject event would be wrong for two rows, so widening the selection has to stay
    // silent.
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(DetailsTable, OrderScansReachTheSelectedSubjectsOnlyWhileTheScreenShows)
{
    JobOrders &orders = JobOrders::Of(*doc);
    UseSurnameAndAge();
    const QString a = Subject(QString(), QStringLiteral("Ames"));
    const QString b = Subject(QString(), QStringLiteral("Bell"));
    Build();
    view->ShowAllItems();
    // Both subjects are selected before either scan, so the first one is ignored because of the
    // inactive view and not for lack of a selection.
    table->SelectAll(TRUE);

    view->m_active = false;
    BCOrderEvent hidden(QStringLiteral("A/P12"));
    AppEventSource().Fire(&hidden);
    EXPECT_EQ(orders.GetOrders().GetCount(), 0u);

    // Shown, the scan goes to the job's orders of each selected subject, and their order
    // cells show it.
    view->m_active = true;
    BCOrderEvent shown(QStringLiteral("A/P12"));
    AppEventSource().Fire(&shown);
    EXPECT_EQ(orders.GetOrderText(a), QStringLiteral("A/P12"));
    EXPECT_EQ(orders.GetOrderText(b), QStringLiteral("A/P12"));
    const int orderColumn = page->OrderColumn();
    EXPECT_EQ(table->GetItemText(page->FindItemRow(a), orderColumn), orders.FormatOrder(a));
    // Rules out that the comparison above passed with two empty texts.
    EXPECT_FALSE(orders.FormatOrder(a).isEmpty());
    // An empty scan removes the orders.
    BCOrderEvent removal{QString()};
    AppEventSource().Fire(&removal);
    EXPECT_FALSE(orders.HasOrder(a));
    EXPECT_FALSE(orders.HasOrder(b));
}

TEST_F(DetailsTable, DraggingFromAFolderCarriesTheFolderAndIdsAndAMoveDropRemovesTheRows)
{
    // The ids are fixed by hand instead of being issued by the document, so that the payload can
    // be compared byte for byte.
    CFoldersList::FOLDER folder;
    folder.id = QStringLiteral("A");
    folder.name = QStringLiteral("A");
    doc->InsertFolder(folder, QString());
    CItemsList::ITEM item;
    item.id = QStringLiteral("7");
    doc->InsertItem(item, QStringLiteral("A"));
    // Files the subject in the folder, which is where the move at the end takes it from.
    doc->AddItemToFolder(QStringLiteral("7"), QStringLiteral("A"));
    Build();
    view->ShowFolderItems(QStringLiteral("A"));
    ASSERT_EQ(RowCount(), 1);
    table->SetRowSelected(1, TRUE);
    EXPECT_EQ(page->BuildDragPayload().toHex(' '), QByteArray("00 01 01 41 01 00 00 00 00 01 01 37"));

    QByteArray carried;
    // Replaces the real drag loop. The runner receives ownership of the mime data, so it copies
    // the bytes out before deleting it. The returned 2 reports the drop as a move, which is what
    // makes BeginDrag take the rows out.
    page->SetDragRunner([&carried](QMimeData *data) {
        carried = data->data(QStringLiteral("qz_vmr_ItemIDs"));
        delete data;
        return 2;
    });
    page->BeginDrag();
    // The 12 bytes of the payload compared above arrive under the mime type the runner asked for.
    EXPECT_EQ(carried.size(), 12);
    EXPECT_EQ(RowCount(), 0);
}

TEST_F(DetailsTable, TypingInTheNewLineMakesASubjectHomedInTheFolderNumberedAtOnce)
{
    UseSurnameAndAge();
    const QString f = doc->AddFolder(QString(), QStringLiteral("F"), {});
    Build();
    view->ShowFolderItems(f);
    // The folder is empty, so row 1 is the new-subject line. Committing the cell turns it into a
    // real subject.
    Type(1, SurnameColumn(), QStringLiteral("Carr"));
    ASSERT_EQ(doc->GetItemIds().size(), 1u);
    const QString made = doc->GetItemIds().At(0);
    EXPECT_EQ(doc->GetItemHomeFolder(made), f);
    EXPECT_EQ(VariantToText(doc->GetItemValue(made, QStringLiteral("F-SURNAME"))), QStringLiteral("Carr"));
    EXPECT_EQ(page->FindItemRow(made), 1);
    // The number has to be there at once, without listing the folder again.
    EXPECT_EQ(table->GetItemText(1, 0), QStringLiteral("1"));
    EXPECT_EQ(RowCount(), 1);

    view->ShowAllItems();
    // The new-subject line: one heading and one subject make 2, and as rows count from 0 that is
    // the index of the line after them.
    const int next = table->GetRowCount(FALSE);
    Type(next, SurnameColumn(), QStringLiteral("Dunn"));
    ASSERT_EQ(doc->GetItemIds().size(), 2u);
    // Under "All" there is no folder to take as home, so the subject stays without one.
    EXPECT_TRUE(doc->GetItemHomeFolder(page->RowItem(next)).isEmpty());
}

TEST_F(DetailsTable, EditsWriteOnlyWhatChangedAndAnEmptiedCellRemovesTheValue)
{
    UseSurnameAndAge();
    const QString f = doc->AddFolder(QString(), QStringLiteral("F"), {});
    const QString labelled = Subject(QString(), QStringLiteral("Ames"));
    doc->SetItemLabel(labelled, QStringLiteral("own"));
    // Ties the subject to the folder without a label of its own there, which is why the cell falls
    // back to the subject's label and shows it in italics.
    doc->AddItemRelationship(labelled, f);
    Build();
    view->ShowFolderItems(f);
    ASSERT_EQ(RowCount(), 1);
    EXPECT_EQ(table->GetItemText(1, page->LabelColumn()), QStringLiteral("own"));
    EXPECT_TRUE(table->GetItemFont(1, page->LabelColumn()).italic());

    // In a folder listing an edit of the label belongs to the relationship with that folder. The
    // subject's own label must survive it.
    Type(1, page->LabelColumn(), QStringLiteral("here"));
    EXPECT_EQ(doc->GetItemRelationship(labelled, f), QStringLiteral("here"));
    EXPECT_EQ(doc->GetItemLabel(labelled), QStringLiteral("own"));

    // Opening and leaving a cell unchanged writes nothing.
    doc->SetModified(false);
    Click(1, SurnameColumn());
    QTest::keyClick(table, Qt::Key_F2);
    // Return goes to an editor alone: if F2 opened none, the table still has the focus and must
    // not receive the key.
    if (QWidget *editor = QApplication::focusWidget(); editor && editor != table)
        QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(doc->IsModified());

    Click(1, SurnameColumn());
    QTest::keyClick(table, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->clear();
    QTest::keyClick(editor, Qt::Key_Return);
    // An emptied cell has to take the value away altogether; storing an empty text would leave
    // HasValue true.
    EXPECT_FALSE(doc->ItemValues(labelled).HasValue(QStringLiteral("F-SURNAME")));
}

TEST_F(DetailsTable, DeleteRemovesSubjectsUnderAllAndOnlyUnfilesInAFolder)
{
    UseSurnameAndAge();
    const QString f = doc->AddFolder(QString(), QStringLiteral("F"), {});
    const QString a = Subject(f, QStringLiteral("Ames"));
    // Homed and also filed in the folder: the filing is what Delete takes away in the folder
    // listing.
    doc->AddItemToFolder(a, f);
    const QString b = Subject(QString(), QStringLiteral("Bell"));
    Build();
    // Answers the confirmation that both deletions ask for.
    dialogs.defaultMessageBoxAnswer = IDYES;

    view->ShowFolderItems(f);
    Click(1, 1);
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Are you sure you want to remove these subjects from the folder?"));
    // In a folder listing the subject itself stays in the job and just leaves the folder.
    EXPECT_TRUE(doc->ItemExists(a));
    EXPECT_FALSE(doc->IsItemInFolder(a, f));
    EXPECT_EQ(RowCount(), 0);

    view->ShowAllItems();
    Click(page->FindItemRow(b), 1);
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_EQ(dialogs.messageBoxes.size(), 2u);
    EXPECT_EQ(dialogs.messageBoxes[1].text, QStringLiteral("Are you sure you want to delete these subjects?"));
    EXPECT_FALSE(doc->ItemExists(b));
    EXPECT_EQ(RowCount(), 1);
    // The subject unfiled before is still listed under "All", and moves up to row 1 once the other
    // is gone.
    EXPECT_EQ(page->FindItemRow(a), 1);
}

TEST_F(DetailsTable, DuplicateKeepsHomesSelectsCopiesAndSetHomeFolderFilesALabelledSubject)
{
    UseSurnameAndAge();
    const QString f = doc->AddFolder(QString(), QStringLiteral("F"), {});
    const QString a = Subject(f, QStringLiteral("Ames"));
    Build();
    view->ShowFolderItems(f);
    table->SetRowSelected(page->FindItemRow(a), TRUE);
    ASSERT_TRUE(ExecuteCommand(*view, CDetailsDataItemsPage::ID_DUPLICATE));
    ASSERT_EQ(doc->GetItemIds().size(), 2u);
    // The selection must have moved from the original to its copy, so exactly one id is expected
    // and it differs from the source.
    const std::vector<QString> selected = page->GetSelectedItemIds();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_NE(selected[0], a);
    EXPECT_EQ(doc->GetItemHomeFolder(selected[0]), f);
    EXPECT_EQ(VariantToText(doc->GetItemValue(selected[0], QStringLiteral("F-SURNAME"))), QStringLiteral("Ames"));

    const QString l = Subject(QString(), QStringLiteral("Lab"));
    // This subject belongs to the folder through a labelled relationship alone, and has neither a
    // home nor a filing there.
    doc->SetItemRelationship(l, f, QStringLiteral("x"));
    view->ShowFolderItems(f);
    page->SelectItemRows({l});
    ASSERT_TRUE(ExecuteCommand(*view, ID_SET_HOME_FOLDER));
    // Setting the home folder replaces the relationship by a real filing, so the subject is not
    // tied to the folder twice.
    EXPECT_FALSE(doc->HasItemRelationship(l, f));
    EXPECT_TRUE(doc->IsItemInFolder(l, f));
    EXPECT_EQ(doc->GetItemHomeFolder(l), f);
}

TEST_F(DetailsTable, CommandsWithoutTheirServiceAreDisabled)
{
    UseSurnameAndAge();
    const QString ames = Subject(QString(), QStringLiteral("Ames"));
    Build();
    view->ShowAllItems();
    table->SelectAll(TRUE);
    // Without the order entry dialog and the exchange their commands stay off.
    for (int id : {CDetailsDataItemsPage::ID_ADD_ORDER, CDetailsDataItemsPage::ID_FROM_UNMATCHED_IMAGES}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(QueryCommand(*view, id).enabled);
    }
    EXPECT_TRUE(QueryCommand(*view, CDetailsDataItemsPage::ID_DUPLICATE).enabled);
    // The payments are the job's own: their commands work on its orders part.
    JobOrders &orders = JobOrders::Of(*doc);
    // Marking as paid needs something to pay, so the subject gets an order first.
    ASSERT_TRUE(orders.SetOrderText(ames, QStringLiteral("A/P12")));
    EXPECT_TRUE(ExecuteCommand(*view, CDetailsDataItemsPage::ID_MARK_PAID));
    EXPECT_TRUE(orders.IsPaid(ames));
    const bool assumed = orders.IsPaymentAssumed();
    // Takes the command opposite to the present setting, so the test works whichever way a job
    // starts out. Afterwards that same command must show as checked.
    const int flip = assumed ? CDetailsDataItemsPage::ID_ASSUME_UNPAID : CDetailsDataItemsPage::ID_ASSUME_PAID;
    EXPECT_TRUE(ExecuteCommand(*view, flip));
    EXPECT_NE(orders.IsPaymentAssumed(), assumed);
    EXPECT_TRUE(QueryCommand(*view, flip).checked);

    // The order entry dialog handed in enables "Add Order"; its text goes to the selected
    // subjects' orders.
    view.reset();
    std::vector<bool> offered;
    // Plays the dialog: it notes whether packages were offered, fills in the order text and
    // returns true for a confirmed entry.
    services.enterOrder = [&offered](bool hasPackages, QWidget *, QString &text) {
        offered.push_back(hasPackages);
        text = QStringLiteral("+/P2Y");
        return true;
    };
    Build();
    view->ShowAllItems();
    table->SelectAll(TRUE);
    EXPECT_TRUE(ExecuteCommand(*view, CDetailsDataItemsPage::ID_ADD_ORDER));
    // Comparing the whole vector also checks that the dialog was asked exactly once for the
    // selection.
    EXPECT_EQ(offered, std::vector<bool>{orders.GetPackages().BeginPackages().IsValid()});
    // The entered text is merged into the order the subject already had; it does not replace it.
    EXPECT_EQ(orders.GetOrderText(ames), QStringLiteral("A/P12%Y"));
}

TEST_F(DetailsTable, RowNumbersOfThreeDigitsShowWhole)
{
    // The number column widens to its widest number: row 100 and up must not end in an
    // ellipsis. The program's own template font is narrower than the tests' one.
    QFont narrow(QStringLiteral("Liberation Sans"));
    narrow.setPixelSize(11);
    // Has to precede Build, because the number column is sized while the view is set up and
    // filled.
    SetDetailsTemplateFont(narrow);
    UseSurnameAndAge();
    for (int i = 0; i < 120; ++i)
        Subject(QString(), QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0')));
    Build();
    view->ShowAllItems();
    ASSERT_EQ(RowCount(), 120);
    // The grid's margin is taken as the width of one space in its font.
    const int margin = QFontMetrics(table->GetGridFont()).horizontalAdvance(QLatin1Char(' '));
    // Covers the steps in digit count, from 9 to 10 and at 100, as well as the last row.
    for (int row : {9, 10, 12, 100, 120}) {
        const QString text = table->GetItemText(row, 0);
        EXPECT_EQ(text, QString::number(row));
        QRect cell;
        ASSERT_TRUE(table->GetCellRect(row, 0, &cell));
        // The cell draws its text inside a one-pixel edge and the grid's margin on each side.
        // The number is drawn as the cell's text routine would elide it.
        const QFontMetrics metrics(table->GetItemFont(row, 0));
        // elidedText returns its input unchanged just when it fits. In a cell 30 wide with a
        // margin of 3, for example, 30 - 2 - 6 leaves 22 pixels for the number.
        EXPECT_EQ(metrics.elidedText(text, Qt::ElideRight, cell.width() - 2 - 2 * margin), text)
            << row << ": " << cell.width() << " wide";
    }
}

// ---- rows filled when the table needs them -------------------------------------------------------------

namespace {

// Three hundred subjects made out of surname order (S000 to S299, ages by surname), listed under
// "All": sorted by their (empty) folders, then by surname, row r shows S<r - 1>.
class DetailsLargeTable : public DetailsTable
{
protected:
    static constexpr int kSubjects = 300;

    void SetUp() override
    {
        DetailsTable::SetUp();
        UseSurnameAndAge();
        for (int i = 0; i < kSubjects; ++i) {
            // 7 and 300 have no common factor, so i * 7 modulo 300 meets each number from 0 to 299
            // once, out of order: i = 42 gives 294 and i = 43 gives 1.
            const int n = (i * 7) % kSubjects;
            CDetailsValues values;
            values.SetValue(QStringLiteral("F-SURNAME"), Variant(Surname(n)));
            // The age rises with the surname number and has four digits throughout, so sorting by
            // either gives the same order, whether compared as text or as numbers.
            values.SetValue(QStringLiteral("F-AGE"), Variant(std::int32_t(1000 + n)));
            doc->AddItem(QString(), QString(), values);
        }
        Build();
        view->ShowAllItems();
        ASSERT_EQ(RowCount(), kSubjects);
    }
    static QString Surname(int n) { return QStringLiteral("S%1").arg(n, 3, 10, QLatin1Char('0')); }
    int AgeColumn() const { return page->FirstFieldColumn() + 1; }
    // Takes the surname from the document through the row's subject id. This does not fill the
    // row, so it can serve as the expected value without disturbing what is tested.
    QString JobSurname(int row) const
    {
        return VariantToText(doc->GetItemValue(page->RowItem(row), QStringLiteral("F-SURNAME")));
    }

    // Grabbing the viewport paints it, and with that fills the rows on show.
    QImage Painted() { return table->viewport()->grab().toImage(); }
    // Scrolls down by whole notches. Qt counts 120 per notch, with negative values for down, and
    // the table moves three rows for each: 60 notches make 180 rows.
    void Wheel(int notches)
    {
        const QPoint at = table->viewport()->rect().center();
        QWheelEvent wheel(at, table->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(table->viewport(), &wheel);
        QApplication::processEvents();
    }
    std::vector<int> ShownRows() const
    {
        const GRID_RANGE shown = table->GetVisibleNonFixedCellRange();
        std::vector<int> rows;
        // The visible range can reach past the subjects to the new-subject line, so it is cut off
        // at RowCount().
        for (int row = shown.minRow; row <= std::min(shown.maxRow, RowCount()); ++row)
            rows.push_back(row);
        return rows;
    }
    // The shown rows as painted show their subjects' numbers and surnames from the job: the
    // texts are those, and the picture is the one those texts give when set on the rows again.
    void ExpectShownRowsShowTheirSubjects()
    {
        // The picture must be taken before any cell is read, because reading a cell's text fills
        // its row and could hide that the painting had not.
        const QImage shown = Painted();
        for (int row : ShownRows()) {
            const QString surname = JobSurname(row);
            EXPECT_EQ(table->GetItemText(row, 0), QString::number(row));
            EXPECT_EQ(table->GetItemText(row, SurnameColumn()), surname) << "row " << row;
            table->SetItemText(row, SurnameColumn(), surname);
        }
        // The loop has just set the right surnames, so a second picture that differs means the
        // first was painted with other texts.
        EXPECT_TRUE(shown == Painted()) << "a row was painted with another subject's surname";
    }
};

} // namespace

TEST_F(DetailsLargeTable, ARowPaintedAfterAScrollShowsItsOwnSubject)
{
    ExpectShownRowsShowTheirSubjects();
    // (Sizing the number column fills the one row whose number it measures.)
    for (int row = 150; row <= RowCount(); ++row)
        ASSERT_FALSE(table->IsRowFilled(row)) << "row " << row << " filled before it was shown";
    Wheel(60); // 180 rows down; the table paints the rows it scrolled to
    const std::vector<int> shown = ShownRows();
    // Places the shown rows among those just found unfilled, so it was the scroll that filled
    // them.
    ASSERT_GT(shown.front(), 150);
    ExpectShownRowsShowTheirSubjects();
    for (int row : shown)
        EXPECT_EQ(table->GetItemText(row, SurnameColumn()), Surname(row - 1));
    // This row lies between the old and the new position: if the first shown row is 181, it is row
    // 161.
    EXPECT_FALSE(table->IsRowFilled(shown.front() - 20)) << "rows scrolled past are not filled";
}

TEST_F(DetailsLargeTable, AnEditOfARowNeverPaintedWritesToItsSubject)
{
    const int row = 240;
    ASSERT_FALSE(table->IsRowFilled(row));
    // The id is taken before the edit, so the checks follow the subject and not the row.
    const QString subject = page->RowItem(row);
    Type(row, AgeColumn(), QStringLiteral("77"));
    EXPECT_EQ(doc->GetItemValue(subject, QStringLiteral("F-AGE")).lVal(), 77);
    EXPECT_EQ(VariantToText(doc->GetItemValue(subject, QStringLiteral("F-SURNAME"))), Surname(row - 1));
    EXPECT_EQ(table->GetItemText(row, AgeColumn()), QStringLiteral("77"));
    // No other subject took the value.
    EXPECT_EQ(doc->GetItemValue(page->RowItem(row - 1), QStringLiteral("F-AGE")).lVal(), 1000 + row - 2);
    EXPECT_EQ(doc->GetItemValue(page->RowItem(row + 1), QStringLiteral("F-AGE")).lVal(), 1000 + row);
    ExpectShownRowsShowTheirSubjects();
}

TEST_F(DetailsLargeTable, ASubjectChangedElsewhereWhileItsRowIsNotFilledShowsTheNewValue)
{
    const int row = 200;
    ASSERT_FALSE(table->IsRowFilled(row));
    doc->SetItemValue(page->RowItem(row), QStringLiteral("F-SURNAME"), Variant(QStringLiteral("Changed")));
    EXPECT_FALSE(table->IsRowFilled(row)) << "an update of a row not shown need not fill it";
    // 65 notches move 195 rows, which brings row 196 to the top and row 200 into view.
    Wheel(65);
    const std::vector<int> shown = ShownRows();
    ASSERT_TRUE(std::find(shown.begin(), shown.end(), row) != shown.end());
    ExpectShownRowsShowTheirSubjects();
    EXPECT_EQ(table->GetItemText(row, SurnameColumn()), QStringLiteral("Changed"));

    // A filled row follows its subject at once.
    doc->SetItemValue(page->RowItem(row + 1), QStringLiteral("F-SURNAME"), Variant(QStringLiteral("Again")));
    EXPECT_EQ(table->GetItemText(row + 1, SurnameColumn()), QStringLiteral("Again"));
    ExpectShownRowsShowTheirSubjects();
}

TEST_F(DetailsLargeTable, ASortByAHeadingThenAScrollShowsTheRowsInOrder)
{
    // Descending comes first because it takes two clicks from the folder order. The second round
    // starts from that descending order, and one click turns it to ascending.
    for (const bool ascending : {false, true}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        // The table is sorted by folder (then surname): a click on Age sorts by age ascending,
        // a second one descending.
        Click(0, AgeColumn());
        if (!ascending)
            Click(0, AgeColumn());
        ASSERT_EQ(table->GetSortColumn(), AgeColumn());
        ASSERT_EQ(bool(table->GetSortAscending()), ascending);
        // From the top this goes 120 or 210 rows down, past row 100 either way.
        Wheel(ascending ? 40 : 70);
        const std::vector<int> shown = ShownRows();
        ASSERT_GT(shown.front(), 100);
        ExpectShownRowsShowTheirSubjects();
        for (int row : shown) {
            // Descending, row 1 shows number 299 and row 300 shows 0; ascending, row 1 shows 0.
            const int n = ascending ? row - 1 : kSubjects - row;
            EXPECT_EQ(table->GetItemText(row, SurnameColumn()), Surname(n)) << "row " << row;
            EXPECT_EQ(table->GetItemText(row, AgeColumn()), QString::number(1000 + n)) << "row " << row;
        }
        // Returns to the top, as the next wheel distance is counted from there.
        table->EnsureVisible(1, 0);
    }
}

// The rows' subject records are kept from one heading sort to the next. Whatever changes the job's
// subjects in between, the next sort lists every subject the job holds, once, in its order, each
// row showing its own subject (the sanitized build catches a record read after its subject went).
TEST_F(DetailsLargeTable, ASortAfterTheSubjectsChangedOrdersTheJobAsItIsNow)
{
    dialogs.defaultMessageBoxAnswer = IDYES;
    const QString folder = doc->AddFolder(QString(), QStringLiteral("Class"), {});
    // Starts above the ages 1000 to 1299 already in use, so a new subject's age marks it clearly
    // in the order.
    int nextAge = 2000;
    // The surname is built before nextAge is raised, so name and age carry the same number:
    // New2000 has age 2000.
    auto addSubject = [&] {
        CDetailsValues values;
        values.SetValue(QStringLiteral("F-SURNAME"), Variant(QStringLiteral("New%1").arg(nextAge)));
        values.SetValue(QStringLiteral("F-AGE"), Variant(std::int32_t(nextAge++)));
        return doc->AddItem(QString(), QString(), values);
    };
    struct Case {
        const char *change;
        std::function<void()> make;
    };
    // The cases run in turn on the same job, each starting from what the previous one left.
    const Case cases[] = {
        {"subjects deleted with the Delete key",
         [&] {
             Click(2, AgeColumn());
             Click(5, AgeColumn(), Qt::ControlModifier);
             QTest::keyClick(table, Qt::Key_Delete);
         }},
        {"a subject typed on the new-subject line",
         [&] { Type(RowCount() + 1, AgeColumn(), QString::number(nextAge++)); }},
        {"subjects added and removed elsewhere",
         [&] {
             // Two subjects are added and two removed, so the total ends where it began and a
             // check by count alone would miss the change.
             addSubject();
             doc->RemoveItem(page->RowItem(RowCount() - 3));
             doc->RemoveItem(page->RowItem(40));
             addSubject();
         }},
        {"a folder listed, then every subject again",
         [&] {
             // Filing one subject gives the folder a listing of a single row. The full listing is
             // then built anew from a much shorter one.
             doc->AddItemToFolder(page->RowItem(7), folder);
             view->ShowFolderItems(folder);
             ASSERT_EQ(RowCount(), 1);
             view->ShowAllItems();
         }},
        {"the job saved and opened again",
         [&] {
             // Reopening replaces the document's contents while the view stays, so records kept
             // from the earlier sort no longer have their subjects.
             const QString path = job->Save();
             ASSERT_TRUE(doc->OpenFile(path, false));
             view->ShowAllItems();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        // Sorts once before the change, so that there are kept records for the next sort to deal
        // with.
        Click(0, AgeColumn());
        c.make();
        // An ASSERT failing inside the change leaves that function alone, so the test has to look
        // for it and stop here.
        if (testing::Test::HasFatalFailure())
            return;
        Click(0, AgeColumn());
        ASSERT_EQ(table->GetSortColumn(), AgeColumn());
        // Inside the loop this name hides the fixture's job; the changes above still use the
        // fixture's.
        const std::vector<QString> job = doc->GetItemIds().Items();
        ASSERT_EQ(RowCount(), int(job.size()));
        // A set drops repeats. Together with the equal count, equality with the job's ids means
        // that no subject is missing or listed twice.
        std::set<QString> listed;
        std::vector<std::int32_t> ages;
        for (int row = 1; row <= RowCount(); ++row) {
            listed.insert(page->RowItem(row));
            ages.push_back(doc->GetItemValue(page->RowItem(row), QStringLiteral("F-AGE")).lVal());
        }
        EXPECT_EQ(listed, std::set<QString>(job.begin(), job.end()));
        // Clicks toggle the direction from whatever the last case left, so the order is checked
        // against the one the table reports.
        if (table->GetSortAscending())
            EXPECT_TRUE(std::is_sorted(ages.begin(), ages.end()));
        else
            EXPECT_TRUE(std::is_sorted(ages.rbegin(), ages.rend()));
        EXPECT_FALSE(table->IsRowFilled(RowCount() / 2)) << "the sort filled a row";
        ExpectShownRowsShowTheirSubjects();
        Wheel(50);
        ExpectShownRowsShowTheirSubjects();
        table->EnsureVisible(1, 0);
    }
}

// The listing's sort reads the subjects of rows not filled yet; it must order them exactly as the
// table orders the texts its filled rows show, for every kind of column, both ways, ties included.
TEST_F(DetailsTable, RowsNotFilledSortAsTheTextsTheyShowInEveryKindOfColumn)
{
    DETAILSDEF def = doc->GetDetailsDef();
    def.itemFields.RemoveAll();
    def.itemFields.Add({QStringLiteral("F-SURNAME"), QStringLiteral("Surname"), DetailFieldText, {}, {}, 0});
    def.itemFields.Add({QStringLiteral("F-AGE"), QStringLiteral("Age"), DetailFieldInteger, {}, {}, 0});
    def.itemFields.Add({QStringLiteral("F-HEIGHT"), QStringLiteral("Height"), DetailFieldReal, {}, {}, 0});
    def.itemFields.Add({QStringLiteral("F-BORN"), QStringLiteral("Born"), DetailFieldDate, {}, {}, 0});
    doc->SetDetailsDef(def);
    // Two of the names differ in case alone, and the lower case "b class" comes first, so neither
    // a byte order nor the order of creation happens to match the table's.
    const QString folders[] = {doc->AddFolder(QString(), QStringLiteral("b class"), {}),
                               doc->AddFolder(QString(), QStringLiteral("A class"), {}),
                               doc->AddFolder(QString(), QStringLiteral("a Class"), {})};
    // Texts differing in case only, a letter outside ASCII, empty cells, equal values.
    const QString surnames[] = {QStringLiteral("berg"), QStringLiteral("Åsa"), QStringLiteral("Berg"), QString(),
                                QStringLiteral("zed"), QStringLiteral("Ørn"), QStringLiteral("abel")};
    JobOrders &orders = JobOrders::Of(*doc);
    // Each column leaves out or repeats its values at its own interval, so gaps and ties fall on
    // different subjects in different columns.
    for (int i = 0; i < 60; ++i) {
        CDetailsValues values;
        if (!surnames[i % 7].isEmpty())
            values.SetValue(QStringLiteral("F-SURNAME"), Variant(surnames[i % 7]));
        // Ages run from -3 to 5, with negative numbers among them, where text order and number
        // order part. For i = 2, 26 modulo 9 is 8, which gives 5.
        if (i % 4 != 1)
            values.SetValue(QStringLiteral("F-AGE"), Variant(std::int32_t((i * 13) % 9 - 3)));
        // Heights run from 0 to 2.5 in quarters: for i = 3, 21 modulo 11 is 10, which gives 2.5.
        if (i % 5 != 2)
            values.SetValue(QStringLiteral("F-HEIGHT"), Variant(double((i * 7) % 11) / 4.0));
        if (i % 6 != 0) {
            Variant born;
            // 17 consecutive days shared among 60 subjects, so equal dates are certain.
            born.SetDate(DATE(40000 + (i * 5) % 17));
            values.SetValue(QStringLiteral("F-BORN"), born);
        }
        const QString home = i % 8 == 0 ? QString() : folders[i % 3];
        const QString label = i % 3 == 0 ? QString() : QStringLiteral("L%1").arg((i * 11) % 7);
        const QString item = doc->AddItem(home, label, values);
        if (i % 4 == 0) {
            ASSERT_TRUE(orders.SetOrderText(item, QStringLiteral("A/P%1").arg(i % 3 + 1)));
        }
    }
    // A low pane shows few of the 60 rows, which leaves the last one unfilled for the checks
    // below.
    Build(QSize(600, 200));
    const int columns[] = {0,
                           page->FolderColumn(),
                           page->ImageColumn(),
                           SurnameColumn(),
                           SurnameColumn() + 1,
                           SurnameColumn() + 2,
                           SurnameColumn() + 3,
                           page->LabelColumn(),
                           page->OrderColumn(),
                           page->CostColumn()};
    // Records the order by subject ids. RowItem does not fill rows, so this can run before the
    // texts are read.
    auto subjects = [this] {
        QStringList ids;
        for (int row = 1; row <= RowCount(); ++row)
            ids.push_back(page->RowItem(row));
        return ids;
    };
    QStringList listed; // in the job's order: the listing sorted by the number column
    for (const int col : columns) {
        // Ascending has to come first: for the number column it gives the list that the descending
        // pass is compared with.
        for (const BOOL ascending : {TRUE, FALSE}) {
            SCOPED_TRACE(testing::Message() << "column " << col << (ascending ? " ascending" : " descending"));
            // The listing sorts by the table's sort column: listed afresh, most rows not filled
            // (the first few are painted).
            table->SortByColumn(col, ascending);
            view->ShowAllItems();
            ASSERT_EQ(RowCount(), 60);
            // Taken while most rows are unfilled, so this order comes from the subjects and not
            // from cell texts.
            const QStringList unfilled = subjects();
            EXPECT_FALSE(table->IsRowFilled(RowCount())) << "the sort filled a row";
            if (col == 0) {
                // A row's number is its place: the listing in the job's order, or reversed.
                if (ascending)
                    listed = unfilled;
                else
                    EXPECT_EQ(unfilled, QStringList(listed.rbegin(), listed.rend()));
                // The numbers are given out by position and not kept with the subject, so sorting
                // their texts again would compare nothing.
                continue;
            }
            // Every row filled: the table sorts the texts its cells hold, and finds them in order.
            for (int row = 1; row <= RowCount(); ++row)
                table->GetItemText(row, 0);
            ASSERT_TRUE(table->IsRowFilled(RowCount()));
            table->SortByColumn(col, ascending);
            // Compares whole id lists, so subjects with equal texts must also have come out in the
            // same sequence both ways.
            EXPECT_EQ(unfilled, subjects());
        }
    }
}

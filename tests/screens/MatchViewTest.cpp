// The match view: its cells and selection over the document's events, the requests between
// it and the find bar, its settings and layout commands, the table commands, clicks, keys and
// scans.
#include "MatchTestSupport.h"

#include "CellPickerDriver.h"
#include "shell/CellLayoutBar.h"

#include "images/ImageSelectionEvents.h"
#include "images/ImageViewRequests.h"

using namespace matchtest;

namespace {

// Answers the view's question for the images screen's selection with one or two images.
class SelectionAnswer : public EventSink
{
public:
    SelectionAnswer(CTheDocument &doc, std::vector<QString> ids) : m_doc(doc), m_ids(std::move(ids)) { doc.Attach(this); }
    ~SelectionAnswer() override { m_doc.Detach(this); }
    int32_t OnEvent(EventSource *, Event *e) override
    {
        if (auto *request = EventAs<ImageSelectionRequestEvent>(e)) {
            request->answered = true;
            request->kind = m_ids.size() == 1 ? 1 : 2;
            if (m_ids.size() == 1)
                request->id = m_ids[0];
            for (const QString &id : m_ids)
                request->ids.Add(id);
        }
        return 0;
    }

private:
    CTheDocument &m_doc;
    std::vector<QString> m_ids;
};

} // namespace

using MatchViewCells = MatchJob;

TEST_F(MatchViewCells, OpensOnTheFirstUnmatchedRowOrTheAppendCell)
{
    MakeView();
    EXPECT_EQ(view->List()->GetItemCount(), 1);
    EXPECT_EQ(Selected(), 0);
    EXPECT_TRUE(view->GetSelectedRowId().isEmpty());

    job.Fill(3);
    const QString a = Subject("A"), b = Subject("B");
    job.doc->MatchWithSubject(Row(0), a);
    job.doc->MatchWithSubject(Row(2), b);
    view->RebuildCells();
    EXPECT_EQ(Rows(), (std::vector<QString>{"1/A", "2/-", "3/B"}));
    EXPECT_EQ(Selected(), 1);

    job.doc->MatchWithSubject(Row(1), a);
    view->RebuildCells();
    EXPECT_EQ(Selected(), AppendIndex());
}

TEST_F(MatchViewCells, FollowsMatchesAppendsAndRemovals)
{
    job.Fill(2);
    const QString a = Subject("A"), b = Subject("B");
    MakeView();
    // Matching the last unmatched row moves on to the append cell.
    Select(1);
    job.doc->MatchWithSubject(Row(1), a);
    EXPECT_EQ(Selected(), AppendIndex());
    // A matched row keeps the selection (its old match moves on along the table).
    Select(1);
    job.doc->MatchWithSubject(Row(1), b);
    EXPECT_EQ(Selected(), 1);
    EXPECT_EQ(view->CellRows().size(), std::size_t(RowCount() + 1));
    // Appending a row puts its cell in front of the append cell.
    job.doc->MatchWithSubject(QString(), a);
    const int last = RowCount() - 1;
    ASSERT_EQ(view->List()->GetItemCount(), RowCount() + 1);
    EXPECT_EQ(view->CellRows()[std::size_t(last)], Row(last));
    EXPECT_TRUE(view->CellRows().back().isEmpty());
    // The appended row became current; once it is gone an order scan does nothing.
    EXPECT_EQ(view->CurrentRow(), Row(last));
    const QString gone = Row(last);
    job.doc->Unmatch(gone);
    job.doc->RemoveMatchIfBlank(gone);
    EXPECT_TRUE(view->CurrentRow().isEmpty());
    BCOrderEvent scan(QStringLiteral("A/P12"));
    AppEventSource().Fire(&scan);
    EXPECT_EQ(JobOrders::Of(*job.doc).GetOrders().GetCount(), 0u);
    EXPECT_EQ(view->List()->GetItemCount(), RowCount() + 1);
}

TEST_F(MatchViewCells, FollowsImageSelectionsOfTheImagesScreen)
{
    job.Fill(4);
    MakeView();
    view->SetActive(false);
    // Form 1 is ignored, form 0 waits for the next activation.
    ImageSelectEvent list(1, imageops::Id(job, 2), ID_LIST());
    job.doc->Fire(&list);
    EXPECT_TRUE(view->PendingSelection().isEmpty());
    ImageSelectEvent one(0, imageops::Id(job, 3), ID_LIST());
    job.doc->Fire(&one);
    EXPECT_EQ(Selected(), 0);
    view->SetActive(true);
    EXPECT_EQ(Selected(), 2);

    // A pending row that went meanwhile is forgotten.
    view->SetActive(false);
    ImageSelectEvent again(0, imageops::Id(job, 4), ID_LIST());
    job.doc->Fire(&again);
    const QString pendingRow = view->PendingSelection();
    ASSERT_FALSE(pendingRow.isEmpty());
    job.doc->RemoveImageFromMatchTable(4);
    EXPECT_TRUE(view->PendingSelection().isEmpty());
    view->SetActive(true);
    EXPECT_EQ(Selected(), 2);

    // One selected image selects its row as current; two select nothing.
    {
        SelectionAnswer answer(*job.doc, {imageops::Id(job, 1)});
        ImageSelectionChangeEvent change;
        job.doc->Fire(&change);
    }
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(view->CurrentRow(), Row(0));
    {
        SelectionAnswer answer(*job.doc, {imageops::Id(job, 2), imageops::Id(job, 3)});
        ImageSelectionChangeEvent change;
        job.doc->Fire(&change);
    }
    EXPECT_EQ(Selected(), 0);
}

TEST_F(MatchViewCells, AnswersTheBarAndAnnouncesSelectedRows)
{
    job.Fill(2);
    const QString a = Subject("A");
    job.doc->MatchWithSubject(Row(0), a);
    job.doc->MatchWithMisc(QString(), QStringLiteral("Blank"));
    MakeView();
    SelectionLog log(*job.doc);

    Select(1);
    MatchSelectionRequestEvent request;
    job.doc->Fire(&request);
    EXPECT_TRUE(request.answered);
    EXPECT_EQ(request.id, Row(1));
    Select(AppendIndex());
    MatchSelectionRequestEvent onAppend;
    job.doc->Fire(&onAppend);
    EXPECT_TRUE(onAppend.answered);
    EXPECT_TRUE(onAppend.id.isEmpty());

    MatchSelectEvent select(Row(0));
    job.doc->Fire(&select);
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(log.lines, (QStringList{"Image 0 " + imageops::Id(job, 1) + " 0", "Item " + a}));
    // A blank-image row announces nothing.
    log.lines.clear();
    MatchSelectEvent blank(Row(2));
    job.doc->Fire(&blank);
    EXPECT_EQ(Selected(), 2);
    EXPECT_TRUE(log.lines.empty());
    // An image without a row comes as an empty row id: the append cell.
    MatchSelectEvent none{QString()};
    job.doc->Fire(&none);
    EXPECT_EQ(Selected(), AppendIndex());
}

// ---------------------------------------------------------------------------------------------
// Settings and layout.

using MatchViewLayout = MatchJob;

TEST_F(MatchViewLayout, SettingsDefaultAndCarryToTheNextView)
{
    {
        CMatchView fresh(*job.doc, true, nullptr);
        ASSERT_TRUE(fresh.Create());
        EXPECT_EQ(fresh.Arrangement().arrange, 1);
        EXPECT_EQ(fresh.Arrangement().across, 2);
        EXPECT_EQ(fresh.Arrangement().down, 2);
        EXPECT_EQ(fresh.Arrangement().locked, 0);
        // A stored size of 0 is reset by the arrangement's own reading: unlocked, 1 × 1.
        EXPECT_EQ(fresh.Arrangement().lockedWidth, 1);
        EXPECT_TRUE(fresh.ShowNumbers());
        EXPECT_FALSE(fresh.ShowTags());
        EXPECT_FALSE(fresh.ShowCameraCards());
        fresh.Arrangement().across = 5;
        ExecuteCommand(fresh, CMatchView::ID_VIEW_TAGS);
        ExecuteCommand(fresh, CMatchView::ID_VIEW_NUMBERS);
    }
    CMatchView second(*job.doc, true, nullptr);
    ASSERT_TRUE(second.Create());
    EXPECT_EQ(second.Arrangement().across, 5);
    EXPECT_TRUE(second.ShowTags());
    EXPECT_FALSE(second.ShowNumbers());
}

TEST_F(MatchViewLayout, ArrangeOffAndOnRestoresTheGrid)
{
    MakeView(640, 520, 3, 2);
    view->Arrangement().arrange = 0;
    view->RelayoutCells();
    EXPECT_EQ(view->List()->GetCellsAcross(), 1);
    EXPECT_EQ(view->List()->GetCellsDown(), 1);
    EXPECT_FALSE(State(CMatchView::ID_ARRANGE_ON).checked);
    EXPECT_TRUE(State(CMatchView::ID_ARRANGE_OFF).checked);
    Run(CMatchView::ID_ARRANGE_ON);
    EXPECT_EQ(view->List()->GetCellsAcross(), 3);
    EXPECT_EQ(view->List()->GetCellsDown(), 2);
}

TEST_F(MatchViewLayout, LockingTakesTheCellListsSizeSoTheGridStays)
{
    MakeView(400, 400, 2, 2);
    const QRect client = view->List()->GetClientRect();
    ASSERT_LT(client.height(), 400); // the bar takes the bottom
    Run(CMatchView::ID_LOCK_CELL_SIZE);
    EXPECT_TRUE(State(CMatchView::ID_LOCK_CELL_SIZE).checked);
    EXPECT_EQ(view->Arrangement().lockedWidth, client.width() / 2);
    EXPECT_EQ(view->Arrangement().lockedHeight, client.height() / 2);
    view->RelayoutCells();
    EXPECT_EQ(view->List()->GetCellsAcross(), 2);
    EXPECT_EQ(view->List()->GetCellsDown(), 2);
    // Widening adds columns, up to the picker's largest grid.
    const int largest = LargestCellGrid().width();
    ASSERT_GT(largest, 2);
    view->setGeometry(0, 0, 800, 400);
    EXPECT_EQ(view->List()->GetCellsAcross(), std::min(largest, view->List()->GetClientRect().width() / (client.width() / 2)));
    EXPECT_GT(view->List()->GetCellsAcross(), 2);
    view->setGeometry(0, 0, (largest + 5) * (client.width() / 2), 400);
    EXPECT_EQ(view->List()->GetCellsAcross(), largest);
}

TEST_F(MatchViewLayout, ThePickerChosenWithTheMouseSetsTheGrid)
{
    job.Fill(3);
    MakeView(640, 520, 3, 2);
    host->move(150, 40);
    QToolBar *bar = view->ToolBar();
    const QPoint opening = view->mapToGlobal(QPoint(20, 520 - 20)); // 10 horizontal units, W = 8
    struct Case {
        const char *what;
        int growColumns, growRows; // 0, 0: shrink to one cell; -1: Escape
        int arrange, across, down;
    };
    const Case cases[] = {
        {"two more columns, one more row", 2, 1, 1, 5, 3},
        {"one cell turns Arrange off", 0, 0, 0, 5, 3},
        {"Escape keeps what was there", -1, -1, 0, 5, 3},
        {"a grid again turns Arrange on", 1, 1, 1, 6, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int presetAcross = view->Arrangement().across, presetDown = view->Arrangement().down;
        const bool opened = cellpicker::Pick(bar, CMatchView::ID_CELL_SIZE, [&](CCellSizeCtl &picker) {
            // It opens at the view's bottom-left corner on the grid the view has.
            const int pitch = picker.GetCellWidth() + picker.GetGapWidth();
            EXPECT_TRUE(picker.geometry().adjusted(-pitch, -pitch, pitch, pitch).contains(opening));
            EXPECT_EQ(picker.m_columns, presetAcross);
            EXPECT_EQ(picker.m_rows, presetDown);
            if (c.growColumns < 0)
                QTest::keyClick(&picker, Qt::Key_Escape);
            else if (c.growColumns == 0)
                cellpicker::Click(picker, cellpicker::ShrinkToOne(picker));
            else
                cellpicker::Click(picker, cellpicker::GrowBy(picker, c.growColumns, c.growRows));
        });
        ASSERT_TRUE(opened);
        EXPECT_EQ(view->Arrangement().arrange, c.arrange);
        EXPECT_EQ(view->Arrangement().across, c.across);
        EXPECT_EQ(view->Arrangement().down, c.down);
        EXPECT_EQ(view->List()->GetCellsAcross(), c.arrange ? c.across : 1);
        EXPECT_EQ(view->List()->GetCellsDown(), c.arrange ? c.down : 1);
        EXPECT_TRUE(view->isVisible());
    }
    // A locked cell size disables the picker: its button opens nothing.
    Run(CMatchView::ID_LOCK_CELL_SIZE);
    EXPECT_FALSE(State(CMatchView::ID_CELL_SIZE).enabled);
    view->RefreshToolBar();
    EXPECT_FALSE(cellpicker::Pick(bar, CMatchView::ID_CELL_SIZE, [](CCellSizeCtl &) { ADD_FAILURE(); }));
    Run(CMatchView::ID_LOCK_CELL_SIZE);
    EXPECT_TRUE(State(CMatchView::ID_CELL_SIZE).enabled);
}

// ---------------------------------------------------------------------------------------------
// Commands.

using MatchViewCommands = MatchJob;

TEST_F(MatchViewCommands, ShiftsActOnTheSelectionPoint)
{
    struct Case {
        const char *name;
        std::vector<int> matched; // row indexes matched with subjects named by their index
        std::vector<int> locked;
        int select;               // -1: the append cell
        int command;
        bool enabled;
        std::vector<QString> rows;
        int selectedAfter;        // -1: the append cell
    };
    const std::vector<Case> cases = {
        {"move right up to a locked row", {1, 2, 3}, {3}, 1, CMatchView::ID_MOVE_RIGHT, true,
         {"1/-", "2/-", "3/S1", "-1/S2", "4/S3"}, 2},
        {"move right with every later row matched", {0, 1, 2, 3}, {}, 0, CMatchView::ID_MOVE_RIGHT, true,
         {"1/-", "2/S0", "3/S1", "4/S2", "-1/S3"}, 1},
        {"move left on the first cell", {0}, {}, 0, CMatchView::ID_MOVE_LEFT, false, {"1/S0", "2/-", "3/-", "4/-"}, 0},
        {"move left on the append cell", {2, 3}, {}, -1, CMatchView::ID_MOVE_LEFT, true, {"1/-", "2/S2", "3/S3", "4/-"}, 3},
        {"slide right from after a block", {0, 1}, {}, 2, CMatchView::ID_SLIDE_RIGHT, true, {"1/-", "2/S0", "3/S1", "4/-"}, 3},
        {"slide left inside a block", {1, 2}, {}, 2, CMatchView::ID_SLIDE_LEFT, true, {"1/S1", "2/S2", "3/-", "4/-"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        imageops::OpsJob fresh;
        std::swap(job.doc, fresh.doc);
        job.Fill(4);
        std::vector<QString> subjects;
        for (int i = 0; i < 4; ++i)
            subjects.push_back(Subject(QStringLiteral("S%1").arg(i)));
        for (int i : c.matched)
            job.doc->MatchWithSubject(Row(i), subjects[std::size_t(i)]);
        for (int i : c.locked)
            job.doc->SetMatchLocked(Row(i), true);
        MakeView();
        Select(c.select < 0 ? AppendIndex() : c.select);
        EXPECT_EQ(State(c.command).enabled, c.enabled);
        Run(c.command);
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(Selected(), c.selectedAfter < 0 ? AppendIndex() : c.selectedAfter);
        host.reset();
        std::swap(job.doc, fresh.doc);
    }
}

TEST_F(MatchViewCommands, ALockedTableDisablesTheShiftsAndEdits)
{
    job.Fill(3);
    const QString a = Subject("A");
    job.doc->MatchWithSubject(Row(0), a);
    MakeView();
    Select(0);
    job.doc->SetMatchTableLocked(true);
    for (int id : {CMatchView::ID_MOVE_RIGHT, CMatchView::ID_MOVE_LEFT, CMatchView::ID_SLIDE_RIGHT, CMatchView::ID_SLIDE_LEFT,
                   CMatchView::ID_REMOVE_MATCH, CMatchView::ID_REMOVE_ALL, CMatchView::ID_REMOVE_BLANKS, CMatchView::ID_LOCK_MATCH})
        EXPECT_FALSE(State(id).enabled) << id;
    EXPECT_TRUE(State(CMatchView::ID_LOCK_TABLE).checked);
    // Remove all with the table locked asks nothing and does nothing.
    view->RouteCommand(CMatchView::ID_REMOVE_ALL, true, nullptr);
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_TRUE(job.doc->IsMatched(Row(0)));
}

TEST_F(MatchViewCommands, LockRemoveAndRemoveAll)
{
    job.Fill(3);
    const QString a = Subject("A"), b = Subject("B");
    job.doc->MatchWithSubject(Row(0), a);
    job.doc->MatchWithSubject(Row(1), a);
    job.doc->MatchWithSubject(Row(2), b);
    MakeView();
    Select(AppendIndex());
    EXPECT_FALSE(State(CMatchView::ID_LOCK_MATCH).enabled);
    EXPECT_FALSE(State(CMatchView::ID_LOCK_MATCH).checked);
    Select(0);
    Key(Qt::Key_L, Qt::ControlModifier); // no key table here: the command directly
    Run(CMatchView::ID_LOCK_MATCH);
    EXPECT_TRUE(job.doc->IsMatchLocked(Row(0)));
    EXPECT_TRUE(State(CMatchView::ID_LOCK_MATCH).checked);
    // Remove unmatches a locked row too.
    Run(CMatchView::ID_REMOVE_MATCH);
    EXPECT_FALSE(job.doc->IsMatched(Row(0)));
    EXPECT_FALSE(job.doc->IsMatchLocked(Row(0)));

    // Remove all asks with No as the default; No keeps every match.
    dialogs.messageBoxAnswers.push_back(IDNO);
    Run(CMatchView::ID_REMOVE_ALL);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Are you sure you want to remove all matched objects?"));
    EXPECT_EQ(dialogs.messageBoxes[0].flags & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(dialogs.messageBoxes[0].flags & MB_DEFMASK, MB_DEFBUTTON2);
    EXPECT_TRUE(job.doc->IsMatched(Row(1)));
    job.doc->SetMatchLocked(Row(2), true);
    dialogs.messageBoxAnswers.push_back(IDYES);
    Run(CMatchView::ID_REMOVE_ALL);
    EXPECT_EQ(Rows(), (std::vector<QString>{"1/-", "2/-", "3/-"}));
}

TEST_F(MatchViewCommands, MarkMainAndBlanks)
{
    job.Fill(2);
    const QString a = Subject("A"), b = Subject("B");
    job.doc->MatchWithSubject(Row(0), a);
    job.doc->MatchWithSubject(Row(1), b);
    job.doc->MatchWithSubject(QString(), b);
    job.doc->MatchWithMisc(QString(), QStringLiteral("x"));
    MakeView();
    Select(0);
    EXPECT_FALSE(State(CMatchView::ID_MARK_MAIN).enabled); // one-row subject
    // On the append cell the last row is the target: a miscellaneous row allows nothing.
    Select(AppendIndex());
    EXPECT_FALSE(State(CMatchView::ID_MARK_MAIN).enabled);
    // Ctrl+B asks nothing and removes the blank pair the unmatched row leaves.
    job.doc->Unmatch(Row(3));
    Run(CMatchView::ID_REMOVE_BLANKS);
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_EQ(RowCount(), 3);
    // Now the last row is the second of a subject's two rows.
    Select(AppendIndex());
    EXPECT_TRUE(State(CMatchView::ID_MARK_MAIN).enabled);
    Run(CMatchView::ID_MARK_MAIN);
    EXPECT_TRUE(job.doc->IsMatchPrimary(Row(2)));
    EXPECT_FALSE(State(CMatchView::ID_MARK_MAIN).enabled);
    Select(1);
    Run(CMatchView::ID_MARK_MAIN);
    EXPECT_TRUE(job.doc->IsMatchPrimary(Row(1)));
    EXPECT_FALSE(job.doc->IsMatchPrimary(Row(2)));
    // Ctrl+click marks even a subject's only row.
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier, Cell(0).topLeft() + QPoint(20, 20));
    EXPECT_TRUE(job.doc->IsMatchPrimary(Row(0)));
}

// ---------------------------------------------------------------------------------------------
// Mouse, keys and scans.

using MatchViewInput = MatchJob;

TEST_F(MatchViewInput, ClicksSelectAndAnnounce)
{
    job.Fill(3);
    const QString a = Subject("A");
    job.doc->MatchWithSubject(Row(0), a);
    MakeView(640, 520, 4, 3);
    SelectionLog log(*job.doc);
    // The right third of a cell puts the point after it.
    const QRect first = Cell(0);
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, QPoint(first.left() + first.width() * 5 / 6, first.center().y()));
    EXPECT_EQ(Selected(), 1);
    EXPECT_EQ(view->CurrentRow(), Row(1));
    EXPECT_EQ(log.lines, (QStringList{"Image 0 " + imageops::Id(job, 2) + " 0"}));
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, Cell(0).center() - QPoint(first.width() / 3, 0));
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(log.lines.back(), "Item " + a);
    // After the last row: the append cell.
    const QRect last = Cell(2);
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, QPoint(last.left() + last.width() - 3, last.center().y()));
    EXPECT_EQ(Selected(), AppendIndex());
    // Past the last cell: the append cell; on it: nothing announced.
    Select(0);
    log.lines.clear();
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, Cell(8).center());
    EXPECT_EQ(Selected(), AppendIndex());
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, Cell(3).center());
    EXPECT_TRUE(log.lines.empty());
    // The double click itself and the wheel do nothing.
    Select(1);
    log.lines.clear();
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, Cell(2).center() - QPoint(Cell(2).width() / 3, 0));
    EXPECT_EQ(Selected(), 1);
    EXPECT_TRUE(log.lines.empty());
    const int top = view->List()->GetTopIndex();
    QWheelEvent wheel(QPointF(Cell(0).center()), QPointF(Viewport()->mapToGlobal(Cell(0).center())), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Viewport(), &wheel);
    EXPECT_EQ(view->List()->GetTopIndex(), top);
}

TEST_F(MatchViewInput, ArrowKeysAnnounceButTheProgramsSelectionsDoNot)
{
    job.Fill(3);
    MakeView();
    SelectionLog log(*job.doc);
    Select(0);
    EXPECT_TRUE(log.lines.empty());
    Key(Qt::Key_Right);
    EXPECT_EQ(Selected(), 1);
    EXPECT_EQ(view->CurrentRow(), Row(1));
    EXPECT_EQ(log.lines, (QStringList{"Image 0 " + imageops::Id(job, 2) + " 0"}));
    Key(Qt::Key_End);
    EXPECT_EQ(Selected(), AppendIndex());
    EXPECT_TRUE(view->CurrentRow().isEmpty());
}

TEST_F(MatchViewInput, ScansApplyToTheCurrentSubjectRowOnly)
{
    job.Fill(2);
    const QString a = Subject("A");
    job.doc->ItemFields().Add([] {
        CDetailsFields::FIELD f;
        f.id = QStringLiteral("AG");
        f.name = QStringLiteral("Age");
        return f;
    }());
    job.doc->MatchWithSubject(Row(0), a);
    const QString folder = job.doc->AddFolder(QString(), QStringLiteral("Class"), {});
    job.doc->MatchWithFolder(Row(1), folder);
    MakeView();
    auto fire = [](BCEvent &&e) { AppEventSource().Fire(&e); };
    view->SelectRow(Row(0));
    // Order scans go to the job's orders: appended, and an empty scan removes the order.
    JobOrders &orders = JobOrders::Of(*job.doc);
    fire(BCOrderEvent(QStringLiteral("A/P12")));
    EXPECT_EQ(orders.GetOrderText(a), QStringLiteral("A/P12"));
    fire(BCOrderEvent(QStringLiteral("+/P2Y")));
    EXPECT_EQ(orders.GetOrderText(a), QStringLiteral("A/P12%Y"));
    const int beepsBefore = beeps;
    // A code the orders refuse is refused with a beep and changes nothing; other scans go on
    // silently.
    fire(BCOrderEvent(QStringLiteral("/")));
    EXPECT_EQ(beeps, beepsBefore + 1);
    EXPECT_EQ(orders.GetOrderText(a), QStringLiteral("A/P12%Y"));
    fire(BCRetouchEvent(QStringLiteral("-")));
    EXPECT_EQ(beeps, beepsBefore + 1);
    fire(BCOrderEvent(QString()));
    EXPECT_FALSE(orders.HasOrder(a));
    fire(BCRetouchEvent(QStringLiteral("x")));
    EXPECT_TRUE(job.doc->GetItemRetouch(a));
    fire(BCRetouchEvent(QStringLiteral("-")));
    EXPECT_FALSE(job.doc->GetItemRetouch(a));
    fire(BCRetouchEvent(QStringLiteral("x")));
    fire(BCRetouchEvent(QString()));
    EXPECT_FALSE(job.doc->GetItemRetouch(a));
    fire(BCDetailsEvent(QStringLiteral("Age%12")));
    EXPECT_EQ(job.doc->GetItemValue(a, QStringLiteral("AG")).Text(), QStringLiteral("12"));

    // Inactive, on a folder row or without a current row: ignored.
    view->SetActive(false);
    fire(BCRetouchEvent(QStringLiteral("x")));
    view->SetActive(true);
    view->SelectRow(Row(1));
    fire(BCRetouchEvent(QStringLiteral("x")));
    Select(AppendIndex());
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, Cell(AppendIndex()).center());
    EXPECT_TRUE(view->CurrentRow().isEmpty() || view->CurrentRow() == Row(1));
    fire(BCRetouchEvent(QStringLiteral("x")));
    EXPECT_FALSE(job.doc->GetItemRetouch(a));
    fire(BCOrderEvent(QStringLiteral("A/P12")));
    EXPECT_FALSE(orders.HasOrder(a));
}

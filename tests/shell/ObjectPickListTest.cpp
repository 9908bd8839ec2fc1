#include "shell/ObjectPickList.h"

#include "document/Document.h"
#include "document/MatchEvents.h"
#include "platform/ui/DialogSeam.h"
#include "support/Deadline.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {
constexpr int kListId = 4711; // the pick list's control id in these tests
}
#include <memory>
#include <vector>

namespace {

// A bar with one field whose typing asks for the list, as the find bars use it.
class PickListFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(owner.get());
        field = new QLineEdit(owner.get());
        other = new QLineEdit(owner.get());
        layout->addWidget(field);
        layout->addWidget(other);
        list = new CObjectPickList(*owner, kListId, [this] { chosen.push_back(list->GetSelectedKey()); });
        QObject::connect(field, &QLineEdit::textEdited, list, [this] { list->ShowUnder(field); });
        owner->move(40, 60);
        owner->show();
        QApplication::setActiveWindow(owner.get());
        field->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == field; }));
    }

    void Fill(const std::vector<std::pair<QString, QString>> &items)
    {
        list->RemoveAll();
        for (const auto &[text, key] : items)
            list->AddObject(text, key);
    }

    std::unique_ptr<QWidget> owner;
    QLineEdit *field = nullptr;
    QLineEdit *other = nullptr;
    CObjectPickList *list = nullptr;
    std::vector<QString> chosen;
};

TEST_F(PickListFixture, ShowsUnderTheFieldAfterTheDelayWithoutTakingTheFocus)
{
    Fill({{QStringLiteral("Ames Ann"), QStringLiteral("s1")}, {QStringLiteral("Amos Al"), QStringLiteral("s2")}});
    QElapsedTimer sinceFirstKey;
    sinceFirstKey.start();
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_TRUE(list->IsPending());
    EXPECT_FALSE(list->isVisible());
    // More typing starts the delay (250 ms) again rather than showing early: the list shows a
    // whole delay after the last key, however long the machine takes (a coarse timer may fire
    // 5% early).
    ASSERT_TRUE(WaitUntil([&] { return sinceFirstKey.elapsed() >= 100; }));
    ASSERT_FALSE(list->isVisible()) << "shown before its delay";
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    QTest::keyClick(field, Qt::Key_M);
    ASSERT_TRUE(WaitUntil([&] { return list->isVisible(); }));
    EXPECT_GE(sinceLastKey.elapsed(), 237);
    EXPECT_FALSE(list->IsPending());
    EXPECT_TRUE(list->isWindow());
    EXPECT_EQ(list->pos(), field->mapToGlobal(QPoint(0, field->height())));
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->text(), QStringLiteral("am"));
    EXPECT_EQ(list->objectName(), QString::number(kListId));

    // The shown list paints its items: the rows hold more than one colour.
    const QImage image = list->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const int rowHeight = list->GetItemHeight();
    bool varied = false;
    for (int x = 0; x < image.width() && !varied; ++x)
        for (int y = 0; y < std::min(image.height(), 2 * rowHeight) && !varied; ++y)
            varied = image.pixel(x, y) != image.pixel(0, 0);
    EXPECT_TRUE(varied);

    list->HideList();
    EXPECT_FALSE(list->isVisible());
}

TEST_F(PickListFixture, HidingCancelsAPendingShow)
{
    Fill({{QStringLiteral("Ames"), QStringLiteral("s1")}});
    QTest::keyClick(field, Qt::Key_A);
    ASSERT_TRUE(list->IsPending());
    list->HideList();
    EXPECT_FALSE(list->IsPending());
    ASSERT_TRUE(LetTimersDueWithinFire(250));
    EXPECT_FALSE(list->isVisible());
}

TEST_F(PickListFixture, StepSkipsItemsWithoutTextAndStopsAtTheEnds)
{
    Fill({{QStringLiteral("A"), QStringLiteral("a")},
          {QString(), QStringLiteral("-")},
          {QString(), QStringLiteral("=")},
          {QStringLiteral("D"), QStringLiteral("d")}});
    EXPECT_EQ(list->GetSelectedKey(), QString());
    struct Case {
        int from, direction, to;
        const char *key;
    };
    const Case cases[] = {
        {-1, 1, 0, "a"}, // no selection: Down takes the first item
        {0, 1, 3, "d"},  // two empty items skipped
        {3, 1, 3, "d"},  // the last item stays
        {3, -1, 0, "a"}, // back over the empty items
        {0, -1, 0, "a"}, // the first item stays
    };
    for (const Case &c : cases) {
        list->SetCurSel(c.from);
        list->Step(c.direction);
        EXPECT_EQ(list->GetCurSel(), c.to) << "from " << c.from << " by " << c.direction;
        EXPECT_EQ(list->GetSelectedKey(), QString::fromLatin1(c.key));
    }
    list->RemoveAll();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetSelectedKey(), QString());
}

TEST_F(PickListFixture, AClickOnAnItemSelectsItAndChoosesItsKey)
{
    Fill({{QStringLiteral("Ames Ann"), QStringLiteral("s1")}, {QStringLiteral("Amos Al"), QStringLiteral("s2")}});
    QTest::keyClick(field, Qt::Key_A);
    ASSERT_TRUE(WaitUntil([&] { return list->isVisible(); }));
    const int rowHeight = list->GetItemHeight();
    ASSERT_GT(rowHeight, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(8, rowHeight + rowHeight / 2));
    EXPECT_EQ(list->GetCurSel(), 1);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], QStringLiteral("s2"));
    // The click leaves the typing where it was.
    EXPECT_EQ(QApplication::focusWidget(), field);
}

// The application-wide filter a bar installs to hide its lists.
class HideFilter : public QObject
{
public:
    explicit HideFilter(std::vector<findbar::ListAndFields> lists) : m_lists(std::move(lists)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        findbar::HideListsOn(watched, event, m_lists);
        return false;
    }

private:
    std::vector<findbar::ListAndFields> m_lists;
};

TEST_F(PickListFixture, FocusLossAndPressesElsewhereHideTheList)
{
    HideFilter filter({{list, {field}}});
    qApp->installEventFilter(&filter);
    Fill({{QStringLiteral("Ames"), QStringLiteral("s1")}, {QStringLiteral("Amos"), QStringLiteral("s2")}});
    auto showList = [&] {
        QTest::keyClick(field, Qt::Key_A);
        return WaitUntil([&] { return list->isVisible(); });
    };

    // A press on the list itself or on the field with the focus keeps it.
    ASSERT_TRUE(showList());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(8, list->GetItemHeight() / 2));
    EXPECT_TRUE(list->isVisible());
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(list->isVisible());

    // A press on another widget hides it.
    QTest::mousePress(other, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_FALSE(list->isVisible());
    QTest::mouseRelease(other, Qt::LeftButton, {}, QPoint(4, 4));

    // Leaving the field hides it, and a pending show with it.
    field->setFocus();
    ASSERT_TRUE(showList());
    other->setFocus();
    EXPECT_FALSE(list->isVisible());
    field->setFocus();
    QTest::keyClick(field, Qt::Key_B);
    ASSERT_TRUE(list->IsPending());
    other->setFocus();
    EXPECT_FALSE(list->IsPending());
    ASSERT_TRUE(LetTimersDueWithinFire(250));
    EXPECT_FALSE(list->isVisible());
    qApp->removeEventFilter(&filter);
}

TEST(FindBarHelpers, LeadingIntegerReadsAsAtoiDoes)
{
    const std::pair<const char *, int> cases[] = {
        {"42", 42}, {"  17abc", 17}, {"-5", -5}, {"+8x", 8}, {"abc", 0}, {"", 0}, {"-", 0}, {" 3 4", 3},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(findbar::LeadingInteger(QString::fromLatin1(text)), expected) << text;
}

// Records the rows a find bar asks the match view to select.
class SelectedRows : public EventSink
{
public:
    explicit SelectedRows(CTheDocument &doc) : m_doc(doc) { doc.Attach(this); }
    ~SelectedRows() override { m_doc.Detach(this); }
    int32_t OnEvent(EventSource *, Event *e) override
    {
        if (auto *select = EventAs<MatchSelectEvent>(e))
            rows.push_back(select->id);
        return 0;
    }
    std::vector<QString> rows;

private:
    CTheDocument &m_doc;
};

TEST(FindBarHelpers, AFindThatFindsNothingOrFailsLeavesNoRowsOfThePreviousFind)
{
    // Both find bars step through their found rows with the same logic: after a find that
    // finds nothing, or whose look-up fails, Next and Previous have nothing left to step to and
    // no row of the object found before is selected again.
    struct Case {
        const char *what;
        std::function<std::vector<QString>()> lookup;
        bool found;
        std::vector<QString> rows;
        int boxes;
    };
    const std::vector<QString> two{QStringLiteral("r7"), QStringLiteral("r9")};
    const Case cases[] = {
        {"rows found", [&] { return two; }, true, two, 0},
        {"no rows", [] { return std::vector<QString>(); }, false, {}, 0},
        {"look-up fails",
         []() -> std::vector<QString> { throw std::runtime_error("The match table cannot be read"); },
         false,
         {},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui::RecordingDialogs dialogs;
        ui::ScopedDialogs scoped(dialogs);
        CTheDocument doc;
        SelectedRows selected(doc);
        CFoundRows found;
        ASSERT_TRUE(found.Show(doc, {QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")}));
        ASSERT_TRUE(found.Select(doc, 1));
        selected.rows.clear();

        EXPECT_EQ(found.FindWith(doc, c.lookup), c.found);
        EXPECT_EQ(found.rows, c.rows);
        EXPECT_EQ(found.index, c.found ? 0 : -1);
        EXPECT_EQ(found.CanNext(), c.rows.size() > 1);
        EXPECT_FALSE(found.CanPrevious());
        EXPECT_EQ(selected.rows, c.found ? std::vector<QString>{c.rows.front()} : std::vector<QString>());
        ASSERT_EQ(int(dialogs.messageBoxes.size()), c.boxes);
        if (c.boxes) {
            EXPECT_TRUE(dialogs.messageBoxes.front().text.contains(QStringLiteral("cannot be read")));
        }
    }
}

} // namespace

/*
 * Drives the barcode wedge with simulated key clicks and checks what reaches a line edit, a window
 * shortcut and the list of recorded scans. Keys pass through an application-wide event filter into
 * the wedge, which holds back a possible scan start, then either fires an event with the payload
 * or types the held keys again. Tests that need a timeout run it by hand, except one that lets the
 * real timer expire. The last test feeds the state machine directly, with counting callbacks in
 * place of a timer.
 */
#include "shell/BarcodeWedge.h"

#include "common/AppEvents.h"

#include "support/Deadline.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <typeinfo>

namespace {

// The wedge in an application filter, as the application object installs it, with the scans
// it fires recorded by their run-time type.
class WedgeFilterHost : public QObject
{
public:
    WedgeFilterHost()
        : wedge([this](Event *event) {
              auto *scan = dynamic_cast<BCEvent *>(event);
              ASSERT_NE(scan, nullptr);
              scans.push_back({QString::fromLatin1(typeid(*event).name()), scan->text});
          })
    {
        qApp->installEventFilter(this);
    }
    // Runs before the members are destroyed, so no key can reach a wedge that is already gone.
    ~WedgeFilterHost() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends ShortcutOverride before it matches shortcuts, so the wedge has to see it as
        // well as the KeyPress; both arrive as QKeyEvent, which makes the cast valid.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
            return wedge.OnKey(watched, static_cast<QKeyEvent *>(event));
        return false;
    }
    void FireTimer()
    {
        ASSERT_TRUE(wedge.Wedge().TimerRunning());
        wedge.Wedge().OnTimer();
    }
    CBarcodeWedgeFilter wedge;
    std::vector<std::pair<QString, QString>> scans;
};

// typeid on a polymorphic reference gives the run-time class. The names differ between compilers,
// so tests compare with the name of a sample event, not with a literal.
QString WedgeTypeName(const Event &e)
{
    return QString::fromLatin1(typeid(e).name());
}

class WedgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(300, 100);
        auto *layout = new QVBoxLayout(&window);
        box = new QLineEdit;
        button = new QPushButton(QStringLiteral("Go"));
        layout->addWidget(box);
        layout->addWidget(button);
        window.show();
        window.activateWindow();
        box->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void Type(const QString &keys)
    {
        for (QChar ch : keys)
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    }
    QWidget window;
    QLineEdit *box = nullptr;
    QPushButton *button = nullptr;
    // Declared last, so it is destroyed first and the filter is removed before the widgets go.
    WedgeFilterHost host;
};

TEST_F(WedgeTest, SlashAloneArrivesAfterTheTimeout)
{
    Type(QStringLiteral("/"));
    EXPECT_EQ(box->text(), QString());
    EXPECT_EQ(host.wedge.Wedge().State(), 1);
    host.FireTimer();
    EXPECT_EQ(box->text(), QStringLiteral("/"));
    EXPECT_EQ(host.wedge.Wedge().State(), 0);
}

TEST_F(WedgeTest, RealTimerRetypesTheSlash)
{
    Type(QStringLiteral("/"));
    EXPECT_TRUE(WaitUntil([&] { return box->text() == QStringLiteral("/"); }, std::chrono::seconds(5)))
        << box->text().toStdString();
}

TEST_F(WedgeTest, BrokenStartsAreTypedAgainInOrder)
{
    const struct {
        const char *keys;
        const char *text;
    } cases[] = {{"/x", "/x"}, {"/%q", "/%q"}, {"a/b", "a/b"}, {"//", "//"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        box->clear();
        Type(QString::fromLatin1(c.keys));
        // Read before any timeout is run: in "/%q" the q alone must bring back both held keys
        // ahead of itself. The timer call below only returns the wedge to idle for the next case.
        EXPECT_EQ(box->text(), QString::fromLatin1(c.text));
        if (host.wedge.Wedge().State() != 0)
            host.FireTimer();
    }
    EXPECT_TRUE(host.scans.empty());
}

TEST_F(WedgeTest, SubjectScanFiresEventAndSwallowsEverything)
{
    for (const char *keys : {"/%S12345", "/%s12345"}) {
        SCOPED_TRACE(keys);
        host.scans.clear();
        box->setText(QStringLiteral("keep"));
        bool enterSeen = false;
        QObject::connect(box, &QLineEdit::returnPressed, box, [&] { enterSeen = true; });
        Type(QString::fromLatin1(keys));
        QTest::keyClick(box, Qt::Key_Return);
        ASSERT_EQ(host.scans.size(), 1u);
        EXPECT_EQ(host.scans[0].first, WedgeTypeName(BCSubjectEvent(QString())));
        EXPECT_EQ(host.scans[0].second, QStringLiteral("12345"));
        EXPECT_EQ(box->text(), QStringLiteral("keep"));
        EXPECT_FALSE(enterSeen);
        // enterSeen lives for one pass; without this the second pass's Enter would also call the
        // first lambda through a dead reference.
        box->disconnect();
        EXPECT_FALSE(host.wedge.Wedge().TimerRunning());
    }
}

TEST_F(WedgeTest, SecondScanStartedWithoutEnterEndsTheFirst)
{
    // The second "/%S" closes the image scan at 0042 and opens the subject scan, so the prefix
    // lands in neither payload and the single Enter ends only the second scan.
    Type(QStringLiteral("/%I0042/%S0007"));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(host.scans.size(), 2u);
    EXPECT_EQ(host.scans[0], std::make_pair(WedgeTypeName(BCImageEvent(QString())), QStringLiteral("0042")));
    EXPECT_EQ(host.scans[1], std::make_pair(WedgeTypeName(BCSubjectEvent(QString())), QStringLiteral("0007")));
    EXPECT_EQ(box->text(), QString());
}

TEST_F(WedgeTest, ShortPayloadKeepsSlashPercentAndStalledScanIsDropped)
{
    Type(QStringLiteral("/%Oab/%"));
    EXPECT_EQ(host.wedge.Wedge().Payload(), QStringLiteral("ab/%"));
    Type(QStringLiteral("c"));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(host.scans.size(), 1u);
    EXPECT_EQ(host.scans[0], std::make_pair(WedgeTypeName(BCOrderEvent(QString())), QStringLiteral("ab/%c")));

    // A timeout inside a payload discards the keys, whereas a lone slash is typed again.
    Type(QStringLiteral("/%O77"));
    host.FireTimer();
    EXPECT_EQ(host.scans.size(), 1u);
    EXPECT_EQ(box->text(), QString());
    EXPECT_EQ(host.wedge.Wedge().State(), 0);
}

TEST_F(WedgeTest, EnterPassesInIdleAndAfterTheRetypedSlash)
{
    int enters = 0;
    QObject::connect(box, &QLineEdit::returnPressed, box, [&] { ++enters; });
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(enters, 1);
    Type(QStringLiteral("/"));
    QString textAtEnter;
    // Records the text at the moment Enter arrives; reading the box afterwards could not show that
    // the slash came first.
    QObject::connect(box, &QLineEdit::returnPressed, box, [&] { textAtEnter = box->text(); });
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(enters, 2);
    EXPECT_EQ(textAtEnter, QStringLiteral("/"));
    EXPECT_EQ(host.wedge.Wedge().State(), 0);
}

TEST_F(WedgeTest, ShortcutFiresForTypingButNeverInsideAScan)
{
    int fired = 0;
    auto *shortcut = new QShortcut(QKeySequence(Qt::Key_S), &window);
    QObject::connect(shortcut, &QShortcut::activated, &window, [&] { ++fired; });
    // A focused line edit claims printable keys at ShortcutOverride, which would keep the shortcut
    // from firing even outside a scan.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_S);
    EXPECT_EQ(fired, 1);
    QTest::keyClick(button, Qt::Key_Slash);
    QTest::keyClick(button, Qt::Key_Percent);
    QTest::keyClick(button, Qt::Key_S);
    QTest::keyClick(button, Qt::Key_S);
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(fired, 1);
    ASSERT_EQ(host.scans.size(), 1u);
    EXPECT_EQ(host.scans[0].second, QStringLiteral("s"));
}

// The state machine alone, for what the filter cannot show: the timer's restarts.
TEST(WedgeStateTest, EverySwallowedCharacterRestartsTheTimer)
{
    int starts = 0, stops = 0;
    CBarcodeWedge::Callbacks cb;
    cb.startTimer = [&](int ms) {
        EXPECT_EQ(ms, 150);
        ++starts;
    };
    cb.stopTimer = [&] { ++stops; };
    CBarcodeWedge wedge(cb);
    EXPECT_FALSE(wedge.OnBarcodeChar(QLatin1Char('a'), nullptr));
    EXPECT_EQ(starts, 0);
    for (QChar ch : QStringLiteral("/%T1"))
        EXPECT_TRUE(wedge.OnBarcodeChar(ch, nullptr));
    EXPECT_EQ(starts, 4);
    // Four swallowed characters give four starts but three stops, since no timer was running at
    // the slash. Ending the scan adds the fourth stop.
    EXPECT_EQ(stops, 3);
    EXPECT_EQ(wedge.State(), 10);
    EXPECT_TRUE(wedge.WouldSwallowChar(QLatin1Char('x')));
    EXPECT_EQ(wedge.State(), 10);
    EXPECT_FALSE(wedge.OnBarcodeEnter(9));
    EXPECT_TRUE(wedge.OnBarcodeEnter(13));
    EXPECT_EQ(stops, 4);
    EXPECT_FALSE(wedge.TimerRunning());
}

} // namespace

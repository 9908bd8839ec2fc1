/*
 * Checks a base control that passes painting and input to its owner if it has one, and otherwise
 * to its own overridable methods. The test control and the test owner write to one shared log, so
 * the order of calls across both is compared as a single list. Mouse and wheel events are sent to
 * the viewport, keys to the control itself. The timer tests count paints to see whether a
 * scheduled redraw ran, was replaced or was cancelled.
 */
#include "controls/OwnerCtl.h"
#include "support/Deadline.h"

#include <QPointer>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// A subclass that only paints: red over the whole client area.
class PaintOnly : public COwnerCtl
{
public:
    using COwnerCtl::COwnerCtl;
    // Tests set this back to 0 or remember it, so it counts paints since then.
    int paints = 0;
    QRect lastUpdate, lastClient;
    void Paint(QPainter *dc, const QRect &rcUpdate, const QRect &rcClient) override
    {
        ++paints;
        lastUpdate = rcUpdate;
        lastClient = rcClient;
        dc->fillRect(rcClient, Qt::red);
    }
};

// A subclass that logs the operations a click can reach.
class Logging : public PaintOnly
{
public:
    // The owner may be null, as in the subclassing test; input then goes to these overrides or
    // nowhere.
    Logging(COwnerCtlOwner *owner, Log *log) : PaintOnly(owner), log(log) {}
    Log *log;
    int wheelDelta = 0;
    bool subclassed = false;
    void LButtonDown(unsigned, int x, int y) override { log->push_back("ctl-down " + std::to_string(x) + "," + std::to_string(y)); }
    void LButtonUp(unsigned, int, int) override { log->push_back("ctl-up"); }
    void LButtonDblClk(unsigned, int, int) override { log->push_back("ctl-dbl"); }
    void MouseWheel(unsigned, int delta, int, int) override { wheelDelta += delta; }
    void KeyDown(unsigned key, unsigned, unsigned) override { log->push_back("key " + std::to_string(key)); }
    void Char(unsigned ch, unsigned, unsigned) override { log->push_back("char " + std::to_string(ch)); }
    void AfterSubclass() override { subclassed = true; }
};

// An owner that paints blue and, optionally, takes the left button and the wheel itself.
class CtlOwner : public COwnerCtlOwner
{
public:
    // Must be set before takeButtons is used, as the press handler writes through it.
    Log *log = nullptr;
    bool takeButtons = false;
    int ownerWheel = 0;
    // Does not call the base class, so a control with this owner never runs its own Paint and its
    // counter stays at 0.
    void Paint(COwnerCtl *, QPainter *dc, const QRect &, const QRect &rcClient) override { dc->fillRect(rcClient, Qt::blue); }
    void LButtonDown(COwnerCtl *ctl, unsigned flags, int x, int y) override
    {
        if (takeButtons)
            log->push_back("owner-down");
        else
            COwnerCtlOwner::LButtonDown(ctl, flags, x, y);
    }
    // Counts wheel calls that are expected never to come: the wheel goes to the control even when
    // an owner is set.
    void MouseWheel(COwnerCtl *, unsigned, int delta, int, int) override { ownerWheel += delta; }
};

void Show(QWidget *w)
{
    w->resize(80, 60);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
}

void SendCtlWheel(QWidget *target, int delta)
{
    const QPointF pos(10, 10);
    QWheelEvent ev(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &ev);
}

} // namespace

TEST(OwnerCtl, OwnerlessSubclassPaintsAndIgnoresInput)
{
    PaintOnly ctl;
    ctl.resize(40, 30);
    const QImage img = ctl.grab().toImage();
    // A lower bound, because one grab may paint more than once.
    EXPECT_GE(ctl.paints, 1);
    EXPECT_EQ(ctl.lastUpdate, QRect(0, 0, 40, 30)); // both rectangles are the client rectangle
    EXPECT_EQ(ctl.lastClient, QRect(0, 0, 40, 30));
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(39, 29), QColor(Qt::red));

    Show(&ctl);
    // Read after the window is exposed, so paints caused by showing it are not counted.
    const int before = ctl.paints;
    QTest::mouseClick(ctl.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(&ctl, Qt::Key_A);
    SendCtlWheel(ctl.viewport(), -120);
    // An update requested by the input would be painted here, so an unchanged count means none was
    // asked for.
    QCoreApplication::processEvents();
    EXPECT_EQ(ctl.paints, before); // input changes nothing, not even the picture
}

TEST(OwnerCtl, OwnerDefaultsReachTheControlAndTheWheelNeverReachesTheOwner)
{
    Log log;
    CtlOwner owner;
    owner.log = &log;
    Logging ctl(&owner, &log);
    ctl.resize(40, 30);
    EXPECT_EQ(ctl.grab().toImage().pixelColor(20, 15), QColor(Qt::blue)); // the owner paints
    EXPECT_EQ(ctl.paints, 0);

    Show(&ctl);
    QTest::mouseClick(ctl.viewport(), Qt::LeftButton, {}, QPoint(7, 9));
    // The owner does not take the button, and its base class hands both calls on to the control
    // with the position unchanged.
    EXPECT_EQ(log, (Log{"ctl-down 7,9", "ctl-up"}));

    SendCtlWheel(ctl.viewport(), -240);
    EXPECT_EQ(ctl.wheelDelta, -240);
    EXPECT_EQ(owner.ownerWheel, 0);

    log.clear();
    QTest::keyClick(&ctl, Qt::Key_Down);
    QTest::keyClick(&ctl, Qt::Key_A);
    // Down produces a key call only, while A produces a key call and then a character. The key
    // code is 65 in either case, but the character is the lower-case 97 because Shift is not held.
    EXPECT_EQ(log, (Log{"key 40", "key 65", "char 97"}));
}

TEST(OwnerCtl, ButtonNotificationsSurroundTheOwnerCalls)
{
    Log log;
    CtlOwner owner;
    owner.log = &log;
    owner.takeButtons = true;
    Logging ctl(&owner, &log);
    constexpr int kCtlId = 1234;
    SetDlgCtrlID(&ctl, kCtlId);
    // Logs only the code, so the list below shows where each notification falls among the button
    // calls.
    ctl.SetNotifyHandler([&](QWidget *from, int code, void *record) -> LRESULT {
        auto *hdr = static_cast<NMHDR *>(record);
        EXPECT_EQ(from, &ctl);
        EXPECT_EQ(hdr->idFrom, kCtlId);
        log.push_back("notify " + std::to_string(code));
        return 0;
    });
    Show(&ctl);

    QTest::mouseClick(ctl.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    // Each notification comes before the call it belongs to. The owner keeps the press, so no
    // ctl-down appears; it does not override the release, which therefore reaches the control.
    EXPECT_EQ(log, (Log{"notify -2", "owner-down", "notify -3", "ctl-up"}));

    log.clear();
    QTest::mousePress(ctl.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(ctl.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseDClick(ctl.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(ctl.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    // The double click itself brings no notification; only its release does.
    EXPECT_EQ(log, (Log{"notify -2", "owner-down", "notify -3", "ctl-up", "ctl-dbl", "notify -3", "ctl-up"}));

    // The window system's own double click: its second press comes just before the double-click event
    // and is not reported on its own.
    log.clear();
    auto send = [&](QEvent::Type type, quint64 time) {
        const QPointF pos(6, 6);
        // A release event carries the buttons still held, which here are none.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent ev(type, pos, ctl.viewport()->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        ev.setTimestamp(time);
        QApplication::sendEvent(ctl.viewport(), &ev);
    };
    send(QEvent::MouseButtonPress, 100000);
    send(QEvent::MouseButtonRelease, 100050);
    // This press comes 100 ms after the first and must leave no trace in the log; only the double
    // click with the same time stamp does.
    send(QEvent::MouseButtonPress, 100100);
    send(QEvent::MouseButtonDblClick, 100100);
    send(QEvent::MouseButtonRelease, 100150);
    send(QEvent::MouseButtonPress, 100200); // a third quick press is a press again
    send(QEvent::MouseButtonRelease, 100250);
    EXPECT_EQ(log, (Log{"notify -2", "owner-down", "notify -3", "ctl-up", "ctl-dbl", "notify -3", "ctl-up", "notify -2",
                        "owner-down", "notify -3", "ctl-up"}));

    log.clear();
    QTest::mouseClick(ctl.viewport(), Qt::RightButton, {}, QPoint(5, 5));
    // Neither test class overrides the right-button methods, so only the notifications are logged.
    EXPECT_EQ(log, (Log{"notify -5", "notify -6"}));
}

TEST(OwnerCtl, RedrawAfterKeepsOneTimerWithTheLastDelay)
{
    PaintOnly ctl;
    Show(&ctl);
    QCoreApplication::processEvents();
    ctl.paints = 0;

    // A first delay far beyond the wait below: a paint within the wait can only be the
    // second delay's.
    const unsigned first = ctl.RedrawAfter(10 * 60 * 1000);
    const unsigned second = ctl.RedrawAfter(40);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    // Scheduling again replaces the running timer, so the stored id is that of the last call.
    EXPECT_EQ(ctl.GetRedrawTimer(), second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ctl.paints > 0; }, 30000)); // the second delay won
    EXPECT_EQ(ctl.GetRedrawTimer(), 0u);

    // The other way round: a short first delay is replaced by a long one and never fires.
    ctl.paints = 0;
    ctl.RedrawAfter(40);
    const unsigned later = ctl.RedrawAfter(10 * 60 * 1000);
    // Timers due within 40 ms must have had their chance to fire, or a count of 0 would prove
    // nothing.
    ASSERT_TRUE(LetTimersDueWithinFire(40));
    EXPECT_EQ(ctl.paints, 0); // the first timer was killed
    EXPECT_EQ(ctl.GetRedrawTimer(), later);
}

TEST(OwnerCtl, PaintBeforeTheDelayCancelsTheRedraw)
{
    PaintOnly ctl;
    Show(&ctl);
    QCoreApplication::processEvents();
    ctl.RedrawAfter(150);
    ctl.paints = 0;
    // Paints a small part at once. That is enough to cancel the waiting redraw.
    ctl.viewport()->repaint(QRect(0, 0, 5, 5));
    EXPECT_EQ(ctl.GetRedrawTimer(), 0u);
    ASSERT_TRUE(LetTimersDueWithinFire(150));
    // The partial paint asked for the whole area once more; the timer itself never fired.
    EXPECT_LE(ctl.paints, 2);
    EXPECT_EQ(ctl.GetRedrawTimer(), 0u);

    ctl.RedrawAfter(100);
    // Unlike the repaint above, this direct paint must not clear the timer.
    ctl.PaintNow(); // painting on demand leaves the scheduled redraw alone
    EXPECT_NE(ctl.GetRedrawTimer(), 0u);
}

TEST(OwnerCtl, RegisterAndSubclass)
{
    EXPECT_TRUE(COwnerCtl::RegisterWindowClass());
    // Registering a second time must succeed as well.
    EXPECT_TRUE(COwnerCtl::RegisterWindowClass());
    EXPECT_TRUE(IsControlClassRegistered("jvqOwnerCtl"));

    QWidget dialog;
    auto *layout = new QVBoxLayout(&dialog);
    constexpr int kOriginalId = 1001, kMissingId = 999;
    // A QPointer becomes null when its widget is deleted, which is how the last check shows that
    // the replaced widget is gone.
    QPointer<QWidget> original = new QWidget;
    SetDlgCtrlID(original, kOriginalId);
    original->setGeometry(3, 4, 50, 20);
    layout->addWidget(original);
    Log log;
    auto *ctl = new Logging(nullptr, &log);
    // With no widget of that id in the dialog the call fails, and AfterSubclass is not run.
    EXPECT_FALSE(ctl->SubclassControl(kMissingId, &dialog));
    EXPECT_FALSE(ctl->subclassed);
    // On success the control takes over the old widget's parent, id and place in the layout, and
    // the dialog then owns it.
    ASSERT_TRUE(ctl->SubclassControl(kOriginalId, &dialog));
    EXPECT_TRUE(ctl->subclassed);
    EXPECT_EQ(ctl->parentWidget(), &dialog);
    EXPECT_EQ(GetDlgCtrlID(ctl), kOriginalId);
    EXPECT_EQ(layout->indexOf(ctl), 0);
    EXPECT_TRUE(original.isNull());
}

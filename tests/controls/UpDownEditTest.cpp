/*
 * Drives two numeric edit controls with real key, wheel and mouse events: one that steps its
 * value, and one that opens a slider for it. Both accept free text while the user types and apply
 * the range later, so many checks compare the text before and after such a point. The slider tests
 * also record the messages sent to a handler, whose order and values are part of the contract.
 * Controls are placed on a shown dialog where focus or screen positions matter.
 */
#include "controls/SliderButton.h"
#include "controls/UpDownEdit.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// The movement is passed as an angle delta, where 120 is one notch of a standard wheel; the pixel
// delta is left empty. Negative values turn the wheel towards the user.
void SendUpDownWheel(QWidget *target, int delta)
{
    const QPointF pos(5, 5);
    QWheelEvent ev(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &ev);
}

// Supplies an exposed top-level window as parent. Controls created with new on this dialog are
// deleted together with it, so the tests do not free them.
struct Shown
{
    QWidget dialog;
    Shown()
    {
        dialog.resize(200, 80);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
};

// One slider message with its value and the sender's control id, comparable so that whole
// sequences can be checked in order.
struct Message
{
    int message, value, id;
    bool operator==(const Message &) const = default;
};

} // namespace

TEST(UpDownEdit, WrappingRangeAndSignedFormat)
{
    Shown s;
    auto *edit = new CUpDownEdit(&s.dialog);
    edit->SetRange(-180, 180);
    // With wrapping on, one step past either end lands on the other end: 180 goes to -180 and
    // back.
    edit->SetWrap(true);
    edit->SetValueUnchecked(180);
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), "-180");
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->text(), "+180");
    EXPECT_EQ(edit->FormatValue(45), "+45");
    EXPECT_EQ(edit->FormatValue(0), "0");
    EXPECT_EQ(edit->FormatValue(-5), "-5");
    // The range -180 to 180 holds 361 values. Starting from -542, adding 361 gives -181, and
    // adding it again gives 180, hence "+180". A single correction would not be enough.
    EXPECT_TRUE(edit->CheckedSet(-181 - 361, false)); // wraps however far it is
    EXPECT_EQ(edit->text(), "+180");
}

TEST(UpDownEdit, ClampingRangeKeysAndOutsideText)
{
    Shown s;
    auto *edit = new CUpDownEdit(&s.dialog);
    edit->SetRange(0, 100);
    edit->setFocus();
    edit->SetWindowText("100");
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), "100");

    edit->clear();
    // Typing may pass through values outside the range, so 150 stays until Return commits it and
    // clamps it to 100.
    QTest::keyClicks(edit, "150");
    EXPECT_EQ(edit->text(), "150");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), "100");

    edit->SetWindowText("150"); // set from outside: checked, not clamped
    EXPECT_EQ(edit->text(), "150");
    // Text set from outside is parsed. A value within the range is written back in its normal
    // form, whereas 150 above was left as it was.
    edit->SetWindowText("007");
    EXPECT_EQ(edit->text(), "7"); // in range: reformatted

    QTest::keyClick(edit, Qt::Key_Plus); // maximum above 0: a lone sign
    EXPECT_EQ(edit->text(), "+");
    QTest::keyClick(edit, Qt::Key_Minus); // minimum is not below 0: ignored
    EXPECT_EQ(edit->text(), "+");
    // The period key empties the edit, which gives the typing check below a clean start.
    QTest::keyClick(edit, Qt::Key_Period);
    EXPECT_EQ(edit->text(), "");
    QTest::keyClicks(edit, "4x2");
    EXPECT_EQ(edit->text(), "42"); // letters are ignored
    // On these keys the asterisk steps up and the slash steps down, by the step of 1 in use here,
    // and neither character enters the text.
    QTest::keyClick(edit, Qt::Key_Asterisk);
    EXPECT_EQ(edit->text(), "43");
    QTest::keyClick(edit, Qt::Key_Slash);
    EXPECT_EQ(edit->text(), "42");

    auto *top0 = new CUpDownEdit(&s.dialog);
    // With a maximum of 0 no positive number can be typed, so a plus sign would be pointless and
    // the value has to survive the key.
    top0->SetRange(-10, 0);
    top0->SetValueUnchecked(-3);
    QTest::keyClick(top0, Qt::Key_Plus); // maximum 0: nothing
    EXPECT_EQ(top0->text(), "-3");
}

TEST(UpDownEdit, WheelStepsWholeNotches)
{
    Shown s;
    auto *edit = new CUpDownEdit(&s.dialog);
    // The third argument is the step. A delta of -240 is two notches down, so 50 - 2 * 5 = 40.
    edit->SetRange(0, 100, 5);
    edit->SetValueUnchecked(50);
    // The wheel goes to the edit only while it has the focus.
    edit->show();
    s.dialog.activateWindow();
    // Keyboard focus is only granted in an active window, so the test waits for activation and
    // stops here if it does not come.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.dialog));
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    SendUpDownWheel(edit, -240);
    EXPECT_EQ(edit->text(), "40");
    // Half a notch is not enough for a step, so the value stays at 40.
    SendUpDownWheel(edit, 60);
    EXPECT_EQ(edit->text(), "40");
}

TEST(UpDownEdit, ParseValueReadsLikeTheCLibrary)
{
    CUpDownEdit edit;
    struct Case
    {
        const char *text;
        // Leading blanks and a sign are accepted and reading stops at the first character that is
        // not a digit, so "  -17kg" gives -17. Text without digits gives 0. Numbers too large for
        // an int stop at its limits instead of wrapping, and the limits themselves are read
        // exactly.
        int value;
    } cases[] = {{"42", 42}, {"  -17kg", -17}, {"+8", 8}, {"abc", 0}, {"", 0}, {"-", 0},
                 {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"2147483647", INT_MAX}, {"-2147483648", INT_MIN}};
    for (const Case &c : cases)
        EXPECT_EQ(edit.ParseValue(c.text), c.value) << c.text;
}

TEST(SliderButton, CheckTextAndTypedValues)
{
    Shown s;
    auto *button = new wcSliderButton(&s.dialog);
    SetDlgCtrlID(button, 77);
    button->SetRange(0, 100);
    std::vector<Message> sent;
    int outOfRange = 0;
    button->SetSliderHandler([&](wcSliderButton *, int m, int v, int id) { sent.push_back({m, v, id}); });
    struct Case
    {
        const char *text;
        // The expected codes: 3 for a lone sign, 2 for empty text or text that is not a whole
        // number, 1 for a number outside 0 to 100, and 0 for a usable value. Trailing blanks are
        // tolerated, but trailing letters are not.
        int check;
    } cases[] = {{"+", 3}, {"-", 3}, {"", 2}, {"12x", 2}, {"x", 2}, {"150", 1}, {"50", 0}, {"50 ", 0}};
    for (const Case &c : cases) {
        button->setText(c.text); // as typed
        EXPECT_EQ(button->CheckText(), c.check) << c.text;
    }
    // Setting the texts above may have sent messages, so the record starts afresh before typing.
    sent.clear();
    button->clear();
    QTest::keyClicks(button, "42");
    // Only the last message is compared, which leaves room for one about the intermediate text
    // "4".
    EXPECT_EQ(sent.back(), (Message{wcSliderButton::MSG_SLIDER_MOVED, 42, 77}));
    EXPECT_EQ(button->GetSliderValue(), 42);
    (void)outOfRange;
}

TEST(SliderButton, OpeningMovesTheValueIntoRangeAndEachMoveIsReported)
{
    Shown s;
    auto *button = new wcSliderButton(&s.dialog);
    button->setGeometry(10, 10, 120, 24);
    SetDlgCtrlID(button, 5);
    button->SetRange(0, 100);
    button->show();
    // Opening the slider is what moves this value into the range; until then the text stays at
    // 150.
    button->SetWindowText("150");
    ASSERT_EQ(button->text(), "150");
    EXPECT_FALSE(button->GetButtonRect().isEmpty());

    std::vector<Message> sent;
    button->SetSliderHandler([&](wcSliderButton *, int m, int v, int id) { sent.push_back({m, v, id}); });
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Period, Qt::ControlModifier);
    CSliderPopup *slider = button->GetSlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(button->text(), "100");
    EXPECT_EQ(slider->GetValue(), 100);
    // The value 100 is the maximum, so the thumb has to sit at the very end of the track.
    EXPECT_EQ(slider->GetThumbPosition(), slider->GetTrackLength());
    EXPECT_EQ(button->GetButtonState(), 1);
    sent.clear();

    QTest::keyClick(slider, Qt::Key_Left);
    QTest::keyClick(slider, Qt::Key_Home);
    QTest::keyClick(slider, Qt::Key_Home); // already there: nothing
    // Left goes from 100 to 99 and Home to 0. The second Home changes nothing, so it must not send
    // a third message.
    EXPECT_EQ(sent, (std::vector<Message>{{wcSliderButton::MSG_SLIDER_MOVED, 99, 5},
                                          {wcSliderButton::MSG_SLIDER_MOVED, 0, 5}}));
    EXPECT_EQ(button->text(), "0");

    // A press inside the slider picks the value under the pointer; its release closes.
    const int x = slider->GetMargin() + slider->GetTrackLength() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(x, 5));
    EXPECT_EQ(sent.back().message, wcSliderButton::MSG_SLIDER_MOVED);
    EXPECT_NEAR(sent.back().value, 50, 2);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x, 5));
    // Closing reports the value the button ends up with, so a handler can take the final result
    // from this message alone.
    EXPECT_EQ(sent.back(), (Message{wcSliderButton::MSG_SLIDER_CLOSED, button->GetSliderValue(), 5}));
    EXPECT_EQ(button->GetButtonState(), 0);
    // The popup is let go through the event queue. GetSlider returns null only after this, and the
    // local pointer must not be used from here on.
    QCoreApplication::processEvents();
    EXPECT_EQ(button->GetSlider(), nullptr);
}

TEST(SliderButton, EscapeKeepsTheLastValueAndDataExchangeReplacesTheEdit)
{
    Shown s;
    auto *layout = new QVBoxLayout(&s.dialog);
    constexpr int kEditId = 1200, kMissingId = 4444;
    auto *original = new QLineEdit("30");
    SetDlgCtrlID(original, kEditId);
    layout->addWidget(original);
    // Lives on the stack but gets the dialog as its parent. It is declared after the dialog and so
    // destroyed first, which removes it from the dialog's children before those are deleted.
    wcSliderButton button;
    button.SetRange(0, 100);
    // The button takes the place of the edit with this id and adopts its parent, text and id. The
    // messages further down therefore carry 1200.
    DDX_SliderButton(&s.dialog, kEditId, button, false);
    EXPECT_EQ(button.parentWidget(), &s.dialog);
    EXPECT_EQ(button.text(), "30");
    EXPECT_EQ(GetDlgCtrlID(&button), kEditId);
    wcSliderButton other;
    EXPECT_THROW(DDX_SliderButton(&s.dialog, kMissingId, other, false), std::runtime_error);

    std::vector<Message> sent;
    button.SetSliderHandler([&](wcSliderButton *, int m, int v, int id) { sent.push_back({m, v, id}); });
    // Opens the slider from code, at the horizontal screen position of the middle of the drop-down
    // button.
    button.OpenSlider(button.mapToGlobal(button.GetButtonRect().center()).x(), true);
    ASSERT_NE(button.GetSlider(), nullptr);
    QTest::keyClick(button.GetSlider(), Qt::Key_Right);
    // Escape closes the slider but does not undo: 30 became 31 with the Right key, and 31 is both
    // reported on closing and kept in the text.
    QTest::keyClick(button.GetSlider(), Qt::Key_Escape);
    EXPECT_EQ(sent, (std::vector<Message>{{wcSliderButton::MSG_SLIDER_MOVED, 31, kEditId},
                                          {wcSliderButton::MSG_SLIDER_CLOSED, 31, kEditId}}));
    EXPECT_EQ(button.text(), "31");
    // Lets work queued by the closing run while the button still exists.
    QCoreApplication::processEvents();
}

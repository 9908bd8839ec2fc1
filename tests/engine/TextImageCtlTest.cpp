// The text-image control, shown under the offscreen platform and driven with real keys and
// mouse clicks: editing, the caret and the selection, the key hook and what it paints.
#include "engine/components/TextImageCtl.h"

#include "engine/imaging/TextObject.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

using namespace jvqImage;

namespace {

struct TextControl
{
    std::shared_ptr<TextObject> text = CreateTextObject();
    CJvqTextImageCtl control;
    std::vector<std::array<int, 3>> events; // (caret, start, end) of each event 1

    explicit TextControl(const QString &content = QStringLiteral("Hello world"))
    {
        text->SetSize(TJvqSize(UNITS_INCH, 3, 1));
        text->SetFitToFrame(true);
        text->SetText(content);
        text->SetInsertionPoint(text->GetCount() - 1);
        control.resize(600, 200);
        control.SetObject(text);
        control.SetEventHandler([this](int event, int caret, int start, int end) {
            EXPECT_EQ(event, CJvqTextImageCtl::EVENT_SELECTION_CHANGED);
            events.push_back({caret, start, end});
        });
        control.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&control));
        control.setFocus();
    }
    QString Text() const { return text->GetText(0, -1); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(&control, key, modifiers); }
};

TEST(TextImageCtl, TypingEditingAndMovingTheCaret)
{
    TextControl f;
    f.text->SetWrapMode(TEXT_WRAP_OFF); // one line per paragraph: Home and End reach the paragraph's ends
    EXPECT_EQ(f.control.GetCaret(), 11); // the object's insertion point
    QTest::keyClicks(&f.control, QStringLiteral("!"));
    EXPECT_EQ(f.Text(), QStringLiteral("Hello world!"));
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events.back(), (std::array<int, 3>{12, 12, 12}));

    f.Key(Qt::Key_Home);
    EXPECT_EQ(f.control.GetCaret(), 0);
    f.Key(Qt::Key_Right, Qt::ShiftModifier);
    f.Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(f.control.GetSelStart(), 0);
    EXPECT_EQ(f.control.GetSelEnd(), 2);
    QTest::keyClicks(&f.control, QStringLiteral("J"));
    EXPECT_EQ(f.Text(), QStringLiteral("Jllo world!"));
    f.Key(Qt::Key_Backspace);
    f.Key(Qt::Key_Delete);
    EXPECT_EQ(f.Text(), QStringLiteral("lo world!"));
    f.Key(Qt::Key_End);
    EXPECT_EQ(f.control.GetCaret(), 9);
    f.Key(Qt::Key_Right); // never past the closing mark
    EXPECT_EQ(f.control.GetCaret(), 9);
    f.Key(Qt::Key_Delete);
    EXPECT_EQ(f.Text(), QStringLiteral("lo world!"));
    f.Key(Qt::Key_Return);
    QTest::keyClicks(&f.control, QStringLiteral("x"));
    EXPECT_EQ(f.Text(), QStringLiteral("lo world!\rx"));
    f.Key(Qt::Key_Up);
    EXPECT_LT(f.control.GetCaret(), 9); // back on the first line
    f.Key(Qt::Key_Down);
    EXPECT_GE(f.control.GetCaret(), 10);

    // Select all, copy, paste over a selection: plain text.
    f.Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.control.GetSelStart(), 0);
    EXPECT_EQ(f.control.GetSelEnd(), 11);
    f.Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("lo world!\rx"));
    QGuiApplication::clipboard()->setText(QStringLiteral("ab\ncd"));
    f.Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.Text(), QStringLiteral("ab\rcd"));
    f.Key(Qt::Key_Left, Qt::ShiftModifier);
    f.Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(f.Text(), QStringLiteral("ab\rc"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("d"));

    // Deleting everything leaves the closing mark and the caret at 0.
    f.Key(Qt::Key_A, Qt::ControlModifier);
    f.Key(Qt::Key_Delete);
    EXPECT_EQ(f.Text(), QString());
    EXPECT_EQ(f.control.GetCaret(), 0);
}

TEST(TextImageCtl, TypedCharactersTakeTheInsertionFormat)
{
    TextControl f(QStringLiteral("ab"));
    TEXT_FORMAT bold;
    bold.mask = TFM_BOLD;
    bold.effects = TFE_BOLD;
    f.text->SetCharFormat(0, -1, bold);
    f.text->SetInsertionFormat(bold);
    QTest::keyClicks(&f.control, QStringLiteral("c"));
    TEXT_FORMAT read;
    read.mask = TFM_BOLD;
    f.text->GetCharFormat(2, 1, &read);
    EXPECT_EQ(f.Text(), QStringLiteral("abc"));
    EXPECT_TRUE(read.mask & TFM_BOLD);
    EXPECT_TRUE(read.effects & TFE_BOLD);
}

TEST(TextImageCtl, TheKeyHookSeesChangesAndSwallowsKeys)
{
    TextControl f(QStringLiteral("ab"));
    std::vector<int> seen;
    f.control.SetKeyPressHook([&](int &key) {
        seen.push_back(key);
        if (key == 13)
            key = 0; // no paragraphs here
        else if (key == 'x')
            key = 'y';
    });
    f.Key(Qt::Key_Return);
    QTest::keyClicks(&f.control, QStringLiteral("x"));
    EXPECT_EQ(f.Text(), QStringLiteral("aby"));
    EXPECT_EQ(seen, (std::vector<int>{13, 'x'}));
}

TEST(TextImageCtl, EventOneOnlyWhenCaretOrSelectionMove)
{
    TextControl f;
    f.control.SetLayoutKey(5);
    EXPECT_EQ(f.control.GetLayoutKey(), 5);
    TEXT_FORMAT italic;
    italic.mask = TFM_ITALIC;
    italic.effects = TFE_ITALIC;
    f.text->SetCharFormat(0, 3, italic);
    EXPECT_TRUE(f.events.empty());
    f.Key(Qt::Key_Right); // at the end already: nothing moves
    EXPECT_TRUE(f.events.empty());
    f.Key(Qt::Key_Left);
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events.back(), (std::array<int, 3>{10, 10, 10}));
}

TEST(TextImageCtl, PaintsDarkGlyphsOnWhiteWithTheCaretWhereTyped)
{
    TextControl f(QStringLiteral("WWWW"));
    const QRectF frame = f.control.ObjectRect();
    // The object's 3 by 1 frame fitted into 600 by 200, centred.
    EXPECT_NEAR(frame.width() / frame.height(), 3.0, 0.01);
    EXPECT_NEAR(frame.center().x(), 300, 1);

    const QImage image = f.control.grab().toImage();
    int dark = 0;
    for (int y = int(frame.top()); y < int(frame.bottom()); ++y)
        for (int x = int(frame.left()); x < int(frame.right()); ++x)
            dark += qGray(image.pixel(x, y)) < 64;
    EXPECT_GT(dark, 500);
    EXPECT_EQ(image.pixel(2, 2), 0xFFFFFFFFu);

    // Clicking between the second and third W puts the caret there; the caret is painted.
    const QRectF second = f.control.CaretRect(2);
    EXPECT_GT(second.left(), f.control.CaretRect(1).left());
    EXPECT_LT(second.left(), f.control.CaretRect(3).left());
    QTest::mouseClick(&f.control, Qt::LeftButton, {}, second.center().toPoint());
    EXPECT_EQ(f.control.GetCaret(), 2);
    QTest::keyClicks(&f.control, QStringLiteral("i"));
    EXPECT_EQ(f.Text(), QStringLiteral("WWiWW"));
    EXPECT_EQ(f.control.GetCaret(), 3);
    EXPECT_EQ(f.control.PositionAt(f.control.CaretRect(3).center()), 3);

    // Drag from the start to the caret of position 4 selects 0 to 4.
    QTest::mousePress(&f.control, Qt::LeftButton, {}, f.control.CaretRect(0).center().toPoint() + QPoint(1, 0));
    QMouseEvent move(QEvent::MouseMove, f.control.CaretRect(4).center(), f.control.mapToGlobal(f.control.CaretRect(4).center()),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.control, &move);
    QTest::mouseRelease(&f.control, Qt::LeftButton, {}, f.control.CaretRect(4).center().toPoint());
    EXPECT_EQ(f.control.GetSelStart(), 0);
    EXPECT_EQ(f.control.GetSelEnd(), 4);
}

} // namespace

// The control keeps one layout between changes; whoever changes the object, and however the
// client area changes, caret and hit test must still answer from what would be drawn now.
TEST(TextImageCtl, CaretAndHitTestFollowEveryChangeOfObjectAndArea)
{
    TextControl f;
    const double dpi = f.control.logicalDpiY(); // fitted text: the resolution does not matter
    const auto expectSameAsObject = [&f, dpi](const std::shared_ptr<TextObject> &text, const char *when) {
        for (int position : {0, 3, text->GetCount() - 1}) {
            EXPECT_EQ(f.control.CaretRect(position), text->CaretRect(f.control.ObjectRect(), dpi, position))
                << when << " position " << position;
        }
        const QPointF point = f.control.ObjectRect().center();
        EXPECT_EQ(f.control.PositionAt(point), text->PositionAt(f.control.ObjectRect(), dpi, point)) << when;
    };
    (void)f.control.grab(); // painted once: the layout is made and kept
    const QRectF before = f.control.CaretRect(3);
    expectSameAsObject(f.text, "first paint");

    f.text->SetVerticalAlignment(2); // the owner's change, not through the control
    EXPECT_GT(f.control.CaretRect(3).top(), before.top());
    expectSameAsObject(f.text, "bottom alignment");

    f.text->SetText(QStringLiteral("Hello world, and a few more words to wrap"));
    expectSameAsObject(f.text, "new text");
    QTest::keyClicks(&f.control, QStringLiteral("xy"));
    expectSameAsObject(f.text, "typed");

    f.control.resize(300, 300);
    expectSameAsObject(f.text, "resized");

    auto other = CreateTextObject();
    other->SetSize(TJvqSize(UNITS_INCH, 1, 2));
    other->SetText(QStringLiteral("Other"));
    f.control.SetObject(other);
    expectSameAsObject(other, "another object");
    f.text->SetVerticalAlignment(0); // the old object no longer reaches the control
    expectSameAsObject(other, "old object changed");
}

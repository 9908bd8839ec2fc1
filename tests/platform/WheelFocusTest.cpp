// The wheel keeps to the focused field: real wheel turns, delivered through the window to the
// widget under the pointer, over fields with and without the focus inside a scrolling room,
// over a list and over a scroll bar.
#include "platform/ui/WheelFocus.h"

#include "support/RealWheel.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A control of the program's own that counts the wheel turns it is given.
class WheelCountingEdit : public QLineEdit
{
public:
    explicit WheelCountingEdit(QWidget *parent) : QLineEdit(parent) { ui::SetWheelNeedsFocus(this); }
    int turns = 0;

protected:
    void wheelEvent(QWheelEvent *e) override
    {
        ++turns;
        e->accept();
    }
};

// A window holding a room that scrolls (scroll bars hidden, as the program's bars are cut at
// the window's edge) with one field of each kind at its top, a list, and a plain edit that
// holds the focus.
struct WheelRoom : ::testing::Test {
    QWidget window;
    QScrollArea *room = nullptr;
    QSpinBox *spin = nullptr;
    QComboBox *combo = nullptr;
    QSlider *slider = nullptr;
    QTabBar *tabs = nullptr;
    WheelCountingEdit *own = nullptr;
    QLineEdit *plain = nullptr;
    QListWidget *list = nullptr;

    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        plain = new QLineEdit(&window);
        layout->addWidget(plain);
        room = new QScrollArea(&window);
        room->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        room->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        room->setFocusPolicy(Qt::NoFocus);
        auto *content = new QWidget;
        auto *inner = new QVBoxLayout(content);
        spin = new QSpinBox(content);
        spin->setRange(0, 100);
        spin->setValue(50);
        combo = new QComboBox(content);
        combo->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        combo->setCurrentIndex(1);
        slider = new QSlider(Qt::Horizontal, content);
        slider->setRange(0, 100);
        slider->setValue(50);
        tabs = new QTabBar(content);
        tabs->addTab(QStringLiteral("First"));
        tabs->addTab(QStringLiteral("Second"));
        tabs->addTab(QStringLiteral("Third"));
        tabs->setCurrentIndex(1);
        own = new WheelCountingEdit(content);
        for (QWidget *w : std::initializer_list<QWidget *>{spin, combo, slider, tabs, own})
            inner->addWidget(w);
        inner->addSpacing(2000); // far taller than the room: the room can scroll
        room->setWidget(content);
        room->setWidgetResizable(true);
        layout->addWidget(room, 1);
        list = new QListWidget(&window);
        for (int i = 0; i < 200; ++i)
            list->addItem(QString::number(i));
        layout->addWidget(list, 1);
        window.resize(300, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        plain->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), plain);
    }

    struct Field {
        const char *name;
        QWidget *widget;
        std::function<int()> value;
    };
    std::vector<Field> Fields()
    {
        return {{"spin box", spin, [this] { return spin->value(); }},
                {"combo box", combo, [this] { return combo->currentIndex(); }},
                {"slider", slider, [this] { return slider->value(); }},
                {"tab bar", tabs, [this] { return tabs->currentIndex(); }},
                {"marked control", own, [this] { return own->turns; }}};
    }
};

} // namespace

TEST_F(WheelRoom, AnUnfocusedFieldLeavesItsValueAndTheRoomScrollsWithoutMovingTheFocus)
{
    for (const Field &field : Fields()) {
        room->verticalScrollBar()->setValue(0);
        const int before = field.value();
        for (int notches : {-1, 1, -2}) {
            room->verticalScrollBar()->setValue(0);
            QWidget *under = TurnWheelOver(field.widget, notches);
            ASSERT_TRUE(IsOrInside(under, field.widget)) << field.name;
            EXPECT_EQ(field.value(), before) << field.name << " " << notches;
            EXPECT_EQ(QApplication::focusWidget(), plain) << field.name << " " << notches;
            if (notches < 0) { // towards the user: the room scrolls down
                EXPECT_GT(room->verticalScrollBar()->value(), 0) << field.name;
            }
        }
    }
}

TEST_F(WheelRoom, TheFocusedFieldTakesTheWheelAndTheRoomStays)
{
    for (const Field &field : Fields()) {
        room->verticalScrollBar()->setValue(0);
        field.widget->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const int before = field.value();
        ASSERT_TRUE(IsOrInside(TurnWheelOver(field.widget, -1), field.widget)) << field.name;
        EXPECT_NE(field.value(), before) << field.name;
        EXPECT_EQ(room->verticalScrollBar()->value(), 0) << field.name;
        EXPECT_TRUE(field.widget->hasFocus()) << field.name;
    }
}

TEST_F(WheelRoom, AListAndAScrollBarScrollUnderThePointerWithoutTheFocus)
{
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    ASSERT_TRUE(IsOrInside(TurnWheelOver(list->viewport(), -1), list));
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(QApplication::focusWidget(), plain);

    // The room's own scroll bar, shown: it scrolls under the pointer too.
    room->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QApplication::processEvents();
    QScrollBar *roomBar = room->verticalScrollBar();
    roomBar->setValue(0);
    ASSERT_TRUE(IsOrInside(TurnWheelOver(roomBar, -1), roomBar));
    EXPECT_GT(roomBar->value(), 0);
    EXPECT_EQ(QApplication::focusWidget(), plain);
}

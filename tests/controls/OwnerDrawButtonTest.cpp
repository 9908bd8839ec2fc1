/*
 * Exercises COwnerDrawButton through its public calls, synthetic events and pixels read back from
 * rendered images. The derived picture copies are tested on their own first, and the same expected
 * colours then reappear when a button is drawn idle, hovered and disabled. The menu test is driven
 * by a timer that has to be armed before the click, because the popup runs inside that click and
 * blocks the test until something answers it. The remaining tests cover pictures loaded by id,
 * double clicks, and buttons that take over controls already placed on a dialog.
 */
#include "controls/OwnerDrawButton.h"

#include <QEnterEvent>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A COLORREF stores blue in the high byte and red in the low one. Magenta has both at FF, so it
// reads the same in either order and needs no swapping here.
constexpr COLORREF kMagenta = 0xFF00FF;

// The RGB32 format carries no alpha, so the corner pixel can only become transparent by matching
// the colour passed to the button. The rest is one flat colour, which lets a test sample any other
// pixel of the picture.
QImage Picture()
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(QColor(200, 100, 50));
    img.setPixel(0, 0, qRgb(255, 0, 255)); // the transparent colour
    return img;
}

// Delivers the event directly instead of moving the real pointer, so the hover state does not
// depend on where the cursor happens to be. sendEvent is synchronous: the button has handled the
// event when this returns.
void Enter(QWidget *w)
{
    QEnterEvent ev(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &ev);
}

void Leave(QWidget *w)
{
    QEvent ev(QEvent::Leave);
    QApplication::sendEvent(w, &ev);
}

// Answers the next popup menu with Down n times and Return, or Escape when n < 0.
void AnswerMenu(int downs)
{
    // Call this before the click that opens the menu. The click does not return while the menu is
    // up, so the answer has to come from a timer firing in the menu's own event loop. The
    // application owns the timer in case no popup ever appears.
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, downs] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // The timer is stopped before any key is sent, so a later tick cannot answer a second
        // popup. deleteLater postpones the deletion, which keeps the running lambda and its
        // captures valid until it returns.
        poll->deleteLater();
        poll->stop();
        if (downs < 0) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        // A freshly opened menu has no current action, so the first Down lands on the first entry:
        // downs = 1 picks "One" and downs = 2 picks "Two".
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    poll->start();
}

// One menu notification reduced to its code and value. The defaulted comparison lets a whole
// recorded sequence be checked against an expected vector, including its order.
struct Note
{
    int code, value;
    bool operator==(const Note &) const = default;
};

} // namespace

TEST(OwnerDrawButton, DerivedPicturesKeepTransparentPixels)
{
    QImage src(2, 1, QImage::Format_ARGB32);
    // qRgb sets alpha to 255, so this pixel is opaque, while the plain 0 beside it has alpha 0.
    // The darker copy keeps three quarters of each channel: 200, 100, 50 become 150, 75 and 37,
    // the last one cut down from 37.5.
    src.setPixel(0, 0, qRgb(200, 100, 50));
    src.setPixel(1, 0, 0); // transparent
    struct Case
    {
        QImage image;
        QRgb expected;
    } cases[] = {
        {COwnerDrawButton::GreyCopy(src), qRgb(124, 124, 124)},
        {COwnerDrawButton::DarkerCopy(src), qRgb(150, 75, 37)},
        {COwnerDrawButton::PaleCopy(src), qRgb(156, 156, 156)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.image.pixel(0, 0), c.expected);
        EXPECT_EQ(c.image.pixel(1, 0), 0u);
    }
}

TEST(OwnerDrawButton, GreyCopyUntilHovered)
{
    COwnerDrawButton button;
    button.resize(40, 30);
    ASSERT_EQ(button.SetBitmaps(Picture(), kMagenta, COwnerDrawButton::NORMAL_GREY), 0);
    // Border and background colours are read from the system palette rather than written as
    // constants, so the checks follow whatever colours are in force.
    const QRgb face = ColorFromRef(GetSysColor(COLOR_BTNFACE)).rgb();
    // An 8 x 8 picture centred in 40 x 30: its top-left pixel is at (16, 11).
    QImage img = button.grab().toImage();
    // Widget pixel (20, 15) falls on picture pixel (4, 4), since the picture starts at (16, 11).
    // That is well inside the flat colour, so the value shows which copy was drawn: 124 is the
    // grey one.
    EXPECT_EQ(img.pixel(20, 15), qRgb(124, 124, 124));
    EXPECT_EQ(img.pixel(16, 11), face); // transparent pixel shows the background
    EXPECT_EQ(img.pixel(0, 0), face);   // no border while idle

    Enter(&button);
    EXPECT_TRUE(button.IsHovering());
    img = button.grab().toImage();
    EXPECT_EQ(img.pixel(20, 15), qRgb(200, 100, 50));
    EXPECT_EQ(img.pixel(0, 0), ColorFromRef(GetSysColor(COLOR_BTNHIGHLIGHT)).rgb()); // raised border

    // The pointer still counts as inside, so the corner going back to the face colour is due to
    // the border switch alone.
    button.SetDrawBorder(false);
    img = button.grab().toImage();
    EXPECT_EQ(img.pixel(0, 0), face);

    Leave(&button);
    img = button.grab().toImage();
    EXPECT_EQ(img.pixel(20, 15), qRgb(124, 124, 124));

    // The button was already idle and grey at 124. Disabling it must select the pale copy at 156
    // instead, so the two states stay distinguishable.
    button.setEnabled(false);
    img = button.grab().toImage();
    EXPECT_EQ(img.pixel(20, 15), qRgb(156, 156, 156));
}

TEST(OwnerDrawButton, BitmapResourcesByIdAndFailure)
{
    constexpr int kPictureId = 9001, kUnregisteredId = 424242;
    COwnerDrawButton::RegisterBitmapResource(kPictureId, Picture());
    COwnerDrawButton button;
    EXPECT_EQ(button.SetBitmapResources(kPictureId, kMagenta, COwnerDrawButton::NORMAL_DARKER), 0);
    EXPECT_EQ(button.GetImage(COwnerDrawButton::IMAGE_NORMAL).pixel(3, 3), qRgb(150, 75, 37));
    // The key colour has to be turned into a transparent pixel and not darkened like its
    // neighbours, otherwise the corner would show a dark magenta.
    EXPECT_EQ(button.GetImage(COwnerDrawButton::IMAGE_NORMAL).pixel(0, 0), 0u);
    // An id that was never registered makes the call return 1 and leaves the hover image null,
    // although the main picture id is valid.
    EXPECT_EQ(button.SetBitmapResources(kPictureId, kMagenta, 0, 0, 0, 0, kUnregisteredId), 1);
    EXPECT_TRUE(button.GetImage(COwnerDrawButton::IMAGE_HOVER).isNull());
}

TEST(OwnerDrawButton, MenuNotificationsAndQueuedCommand)
{
    QWidget dialog;
    auto *button = new COwnerDrawButton(&dialog);
    button->setGeometry(10, 10, 40, 30);
    constexpr int kButtonId = 300;
    SetDlgCtrlID(button, kButtonId);
    auto *menu = new QMenu;
    // The action's data is the command number. It comes back as the value of the notifications and
    // as the argument of the command handler.
    menu->addAction("One")->setData(501);
    menu->addAction("Two")->setData(502);
    EXPECT_EQ(button->SetMenu(menu, &dialog), 0);
    std::vector<Note> notes;
    std::vector<int> commands;
    button->SetNotifyHandler([&](QWidget *, int code, void *record) -> LRESULT {
        auto *n = static_cast<COwnerDrawButton::MENUNOTIFY *>(record);
        EXPECT_EQ(n->menu, menu);
        EXPECT_EQ(n->hdr.idFrom, kButtonId);
        notes.push_back({code, n->value});
        return 0;
    });
    button->SetMenuCommandHandler([&](COwnerDrawButton *, int command) { commands.push_back(command); });
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    dialog.resize(100, 60);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    AnswerMenu(-1);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    // A cancelled menu still reports its end: -101 arrives with value 0, and no -102 follows. The
    // vector can be compared at once because the click returned only after the menu had closed.
    EXPECT_EQ(notes, (std::vector<Note>{{-100, 0}, {-101, 0}}));
    // Commands are delivered through the event queue, so the queue is emptied first. Without this,
    // an empty list would not prove that cancelling posts nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(commands.empty());

    notes.clear();
    AnswerMenu(2);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(notes, (std::vector<Note>{{-100, 0}, {-101, 502}, {-102, 502}}));
    EXPECT_TRUE(commands.empty()); // posted, not yet delivered
    QCoreApplication::processEvents();
    EXPECT_EQ(commands, (std::vector<int>{502}));
    // With a menu attached, pressing the button opens the menu and clicked is not emitted, not
    // even after a choice.
    EXPECT_EQ(clicks.count(), 0);

    notes.clear();
    commands.clear();
    AnswerMenu(1);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space); // a click from the keyboard opens it too
    EXPECT_EQ(notes, (std::vector<Note>{{-100, 0}, {-101, 501}, {-102, 501}}));
    QCoreApplication::processEvents();
    EXPECT_EQ(commands, (std::vector<int>{501}));
}

TEST(OwnerDrawButton, DoubleClickIsTwoPresses)
{
    COwnerDrawButton button;
    button.resize(40, 30);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QSignalSpy presses(&button, &QAbstractButton::pressed);
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    // The second press of a quick pair arrives as a double-click event. Counting two presses and
    // two clicks shows that it is treated as an ordinary press, so fast clicking loses nothing.
    QTest::mouseDClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(presses.count(), 2);
    EXPECT_EQ(clicks.count(), 2);
}

TEST(OwnerDrawButton, TemplateTypesAndCheckedState)
{
    QWidget dialog;
    auto *ok = new QPushButton("OK", &dialog);
    ok->setDefault(true);
    SetDlgCtrlID(ok, 1);
    auto *plain = new QPushButton("Plain", &dialog);
    SetDlgCtrlID(plain, 2);
    COwnerDrawButton def, normal;
    // The exchange looks a control up by id and carries its text and default state over to the
    // button. An id with no control on the dialog, such as 77 below, raises std::runtime_error.
    DDX_OwnerDrawButton(&dialog, 1, def);
    DDX_OwnerDrawButton(&dialog, 2, normal);
    EXPECT_EQ(def.text(), "OK");
    EXPECT_EQ(def.GetDlgCode(), COwnerDrawButton::DLGC_DEFPUSHBUTTON);
    // a default push button is in check-box mode as well
    EXPECT_EQ(def.GetButtonMode(), COwnerDrawButton::ButtonMode::CheckBox);
    EXPECT_EQ(normal.GetDlgCode(), COwnerDrawButton::DLGC_UNDEFPUSHBUTTON);
    EXPECT_EQ(normal.GetButtonMode(), COwnerDrawButton::ButtonMode::Push);
    COwnerDrawButton missing;
    EXPECT_THROW(DDX_OwnerDrawButton(&dialog, 77, missing), std::runtime_error);

    normal.SetCheck(1);
    EXPECT_EQ(normal.GetCheck(), 0); // only in check-box mode
    // Any check value above 1 is not kept as such: 2 is read back as 1.
    def.SetCheck(2);
    EXPECT_EQ(def.GetCheck(), 1);
    normal.SetButtonStyle(COwnerDrawButton::BS_DEFPUSHBUTTON);
    EXPECT_EQ(normal.GetDlgCode(), COwnerDrawButton::DLGC_DEFPUSHBUTTON);

    // Checked without a picture shows pressed: a sunken border.
    def.resize(40, 30);
    const QImage img = def.grab().toImage();
    EXPECT_EQ(img.pixel(0, 0), ColorFromRef(GetSysColor(COLOR_BTNSHADOW)).rgb());
    // The last pixel of a 40 x 30 button is (39, 29). A sunken border has shadow at the top left
    // and highlight at the bottom right, whereas the hover test finds highlight at the top left.
    EXPECT_EQ(img.pixel(39, 29), ColorFromRef(GetSysColor(COLOR_BTNHIGHLIGHT)).rgb());
}

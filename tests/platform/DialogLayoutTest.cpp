/*
 * Lays out controls on real Qt dialogs from template coordinates and checks their pixel
 * rectangles, object names and answers to clicks and keys. Most expected rectangles come from
 * Pixels, which measures in DialogFont, so a test that compares with it gives its dialog that font
 * before placing controls. The last test swaps message boxes for a recorder, so that a refused
 * number field can be examined without anyone closing a box.
 */
#include "platform/ui/DialogLayout.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <climits>
#include <vector>

namespace {

// Sized in pixels, not points, so the measurements do not shift with the screen's resolution
// setting.
QFont DialogFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(13);
    return font;
}

// Uses the library's own conversion, so a match shows that the placing helpers agree with
// DialogRectToPixels, not that its arithmetic is right.
QRect Pixels(int x, int y, int w, int h)
{
    return ui::DialogRectToPixels(QRect(x, y, w, h), DialogFont());
}

TEST(DialogLayoutTest, ControlsGetTheirTemplateRectanglesNamesAndSizes)
{
    QDialog dialog;
    dialog.setFont(DialogFont());
    std::vector<std::pair<QString, int>> numbered;
    // The hook stores the object name as it stands during the call, so the comparison at the end
    // also requires the name to be set before the hook runs.
    const ui::DialogLayout place(&dialog, [&](QWidget *control, int id) { numbered.emplace_back(control->objectName(), id); });
    // The ids the test gives its controls; the edit is named by a text of digits instead.
    constexpr int kRadioId = 1623, kCheckId = 1824, kButtonId = 1912;
    const char *const kDigitsName = "1911";

    // The group does not own its buttons; the dialog, as their parent, deletes them.
    QButtonGroup buttons;
    auto *group = place.Group(QStringLiteral("Rotate"), QStringLiteral("rotateGroup"), 7, 7, 130, 34);
    // The 1 after the control id is the button's id within the group, which is separate from its
    // object name.
    auto *radio = place.Radio(&buttons, QStringLiteral("&90"), kRadioId, 1, 42, 96, 28);
    auto *check = place.Check(QStringLiteral("&Sharpen"), kCheckId, 184, 121, 60);
    auto *edit = place.Edit(kDigitsName, 40, 7, 180);
    auto *label = place.Label(QStringLiteral("S&trength"), 220, 134, 40);
    // A fifth number sets the height; the label above leaves it out and is expected to be 8 units
    // high.
    auto *note = place.Label(QStringLiteral("wrapped"), 36, 57, 232, 16);
    // An id of -1 must leave the control without a name and must not reach the hook.
    auto *unnamed = place(new QLabel(&dialog), -1, 1, 2, 3, 4);
    auto *button = place.Button(QStringLiteral("&Browse..."), kButtonId, 226, 6, 60, 14);

    struct Case {
        QWidget *control;
        QString name;
        QRect rect;
    } cases[] = {
        {group, QStringLiteral("rotateGroup"), Pixels(7, 7, 130, 34)},
        {radio, QString::number(kRadioId), Pixels(42, 96, 28, 10)},
        {check, QString::number(kCheckId), Pixels(184, 121, 60, 10)},
        {edit, QString::fromLatin1(kDigitsName), Pixels(40, 7, 180, 12)},
        {label, QString(), Pixels(220, 134, 40, 8)},
        {note, QString(), Pixels(36, 57, 232, 16)},
        {unnamed, QString(), Pixels(1, 2, 3, 4)},
        {button, QString::number(kButtonId), Pixels(226, 6, 60, 14)},
    };
    // The class name in the trace tells which control failed, since some rows have no object name.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control->metaObject()->className());
        EXPECT_EQ(c.control->parentWidget(), &dialog);
        EXPECT_EQ(c.control->objectName(), c.name);
        EXPECT_EQ(c.control->geometry(), c.rect);
    }
    EXPECT_EQ(buttons.id(radio), 1);
    EXPECT_EQ(group->title(), QStringLiteral("Rotate"));
    EXPECT_EQ(check->text(), QStringLiteral("&Sharpen"));
    // Qt turns autoDefault on for push buttons inside a dialog, so Button has to switch it off
    // itself.
    EXPECT_FALSE(button->autoDefault()) << "a side button never takes Enter from the default";
    // Only controls named by a number reach the control-id hook, with that number.
    const std::vector<std::pair<QString, int>> expected = {{QString::number(kRadioId), kRadioId},
                                                           {QString::number(kCheckId), kCheckId},
                                                           {QString::number(kButtonId), kButtonId}};
    // Vectors compare in order, so the hook must run once for each numbered control, in the order
    // they were made.
    EXPECT_EQ(numbered, expected);

    place.FixedSize(280, 181);
    EXPECT_EQ(dialog.size(), Pixels(0, 0, 280, 181).size());
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
}

TEST(DialogLayoutTest, FreePlacementMeasuresTheParentsFont)
{
    // A plain widget, not a dialog: the free function has only the control's parent from which to
    // take the font.
    QWidget parent;
    QFont large = DialogFont();
    large.setPixelSize(26);
    parent.setFont(large);
    constexpr int kEditId = 1804;
    auto *edit = ui::Place(new QLineEdit(&parent), kEditId, 7, 7, 190, 12);
    // An id of 0 leaves the name empty here, as -1 does above.
    auto *label = ui::Place(new QLabel(&parent), 0, 13, 36, 40, 8);
    EXPECT_EQ(edit->objectName(), QString::number(kEditId));
    EXPECT_EQ(edit->geometry(), ui::DialogRectToPixels(QRect(7, 7, 190, 12), large));
    EXPECT_NE(edit->geometry(), Pixels(7, 7, 190, 12)) << "twice the font, twice the pixels";
    EXPECT_TRUE(label->objectName().isEmpty());
}

TEST(DialogLayoutTest, OkAndCancelCloseTheDialogWithTheirAnswers)
{
    // Both settings of the default button are crossed with both answers, giving four fresh
    // dialogs.
    for (const bool okIsDefault : {true, false}) {
        for (const int press : {IDOK, IDCANCEL}) {
            SCOPED_TRACE(press);
            QDialog dialog;
            dialog.setFont(DialogFont());
            const ui::DialogLayout place(&dialog);
            const auto buttons = place.OkCancel(159, 160, 223, 160, okIsDefault);
            EXPECT_EQ(buttons.ok->objectName(), QString::number(IDOK));
            EXPECT_EQ(buttons.ok->text(), QStringLiteral("OK"));
            EXPECT_EQ(buttons.ok->geometry(), Pixels(159, 160, 50, 14));
            EXPECT_EQ(buttons.cancel->objectName(), QString::number(IDCANCEL));
            EXPECT_EQ(buttons.cancel->text(), QStringLiteral("Cancel"));
            EXPECT_EQ(buttons.cancel->geometry(), Pixels(223, 160, 50, 14));
            EXPECT_EQ(buttons.ok->isDefault(), okIsDefault);
            EXPECT_FALSE(buttons.cancel->isDefault());
            dialog.show();
            // Finds the button by its number, so the click also depends on the naming checked
            // above.
            QTest::mouseClick(dialog.findChild<QPushButton *>(QString::number(press)), Qt::LeftButton);
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), press == IDOK ? QDialog::Accepted : QDialog::Rejected);
        }
    }
}

TEST(DialogLayoutTest, EnterPressesTheDefaultOk)
{
    QDialog dialog;
    const ui::DialogLayout place(&dialog);
    // The last argument is left out, so this relies on OK being the default button without it.
    place.OkCancel(7, 7, 7, 24);
    constexpr int kFieldId = 1826;
    auto *field = place.Edit(kFieldId, 60, 7, 30);
    dialog.show();
    field->setFocus();
    // The line edit does not consume Return; the key passes on to the dialog, which presses its
    // default button.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(DialogLayoutTest, WholeNumberFieldCheck)
{
    struct Case {
        const char *text;
        bool accepted;
        // Read only for accepted rows; the 0 in a refused row is a filler.
        int value;
    } cases[] = {
        {"42", true, 42},       {" 70 ", true, 70},    {"-7", true, -7},         {"0", true, 0},
        {"", false, 0},         {"  ", false, 0},      {"4x", false, 0},         {"1.5", false, 0},
        {"2147483647", true, INT_MAX},                 {"2147483648", false, 0}, {"abc", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ui::RecordingDialogs dialogs;
        // Declared after the recorder, so it is destroyed first and never outlives the object it
        // refers to.
        ui::ScopedDialogs scope(dialogs);
        QDialog dialog;
        QLineEdit *field = ui::Place(new QLineEdit(&dialog), 1826, 7, 7, 30, 12);
        QLineEdit *other = ui::Place(new QLineEdit(&dialog), 1827, 7, 27, 30, 12);
        field->setText(QString::fromLatin1(c.text));
        dialog.show();
        // A widget reports focus only while its window is active.
        QApplication::setActiveWindow(&dialog);
        // Focus starts on the other field, so the checks below can tell whether the call moved it.
        other->setFocus();
        // No row expects -99, so an untouched value can be recognised.
        int value = -99;
        EXPECT_EQ(ui::ReadIntegerField(field, value, &dialog), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(value, c.value);
            EXPECT_TRUE(dialogs.messageBoxes.empty());
            EXPECT_TRUE(other->hasFocus());
        } else {
            EXPECT_EQ(value, -99) << "a refused field leaves the value alone";
            // Stops here if nothing was recorded, because the next lines index the first box.
            ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
            EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Please enter an integer."));
            EXPECT_EQ(dialogs.messageBoxes[0].flags, MB_OK | MB_ICONEXCLAMATION);
            EXPECT_EQ(dialogs.messageBoxes[0].parent, &dialog);
            EXPECT_TRUE(field->hasFocus()) << "the dialog stays on the field";
            // The whole text is selected, ready to be typed over; for the empty row both sides are
            // empty.
            EXPECT_EQ(field->selectedText(), field->text());
        }
    }
}

} // namespace

// The colour button: its swatch painted in the colour it holds, and a click or the space
// key opening the colour dialog, whose answer (or cancel) decides the new colour.
#include "platform/ui/ColorButton.h"

#include "platform/ui/DialogSeam.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QRgb Centre(CColorButton &button)
{
    const QImage image = button.grab().toImage();
    return image.pixel(image.width() / 2, image.height() / 2);
}

} // namespace

TEST(ColorButton, SwatchShowsTheColour)
{
    CColorButton button;
    button.resize(60, 24);
    button.SetColor(0x0000FF); // red as COLORREF
    EXPECT_EQ(button.GetColor(), 0x0000FFu);
    EXPECT_EQ(Centre(button), qRgb(255, 0, 0));
    button.SetColor(0x12FF8000); // the top byte is no part of a colour
    EXPECT_EQ(button.GetColor(), 0xFF8000u);
    EXPECT_EQ(Centre(button), qRgb(0, 0x80, 0xFF));
    // Disabled, the swatch no longer shows the colour.
    button.setEnabled(false);
    EXPECT_NE(Centre(button), qRgb(0, 0x80, 0xFF));
}

TEST(ColorButton, ClickAndSpaceAskTheColourDialog)
{
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    CColorButton button;
    button.resize(60, 24);
    button.SetDialogCaption("Transparency");
    button.SetColor(0x0000FF);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QSignalSpy chosen(&button, &CColorButton::colorChosen);

    dialogs.colorAnswers.push_back(QColor(0, 128, 255));
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(dialogs.colorDialogs.size(), 1u);
    EXPECT_EQ(dialogs.colorDialogs[0].initial, QColor(255, 0, 0));
    EXPECT_EQ(dialogs.colorDialogs[0].caption, QString("Transparency"));
    EXPECT_EQ(button.GetColor(), 0xFF8000u);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<std::uint32_t>(), 0xFF8000u);
    EXPECT_EQ(Centre(button), qRgb(0, 128, 255));

    // Cancel keeps the colour and tells nobody.
    button.setFocus();
    QTest::keyClick(&button, Qt::Key_Space);
    ASSERT_EQ(dialogs.colorDialogs.size(), 2u);
    EXPECT_EQ(dialogs.colorDialogs[1].initial, QColor(0, 128, 255));
    EXPECT_EQ(button.GetColor(), 0xFF8000u);
    EXPECT_EQ(chosen.count(), 1);

    // A disabled button opens nothing.
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(dialogs.colorDialogs.size(), 2u);
}

// The tools bar inside the designer frame: a real click on the canvas shows the object in the
// bar, and a typed size is one undo step of the view.
#include "DesignerViewSupport.h"

#include "design/Design.h"
#include "design/DesignSizes.h"
#include "engine/imaging/FillObject.h"
#include "screens/designer/DesignClipboard.h"
#include "screens/designer/DesignFrame.h"
#include "screens/designer/DesignImageView.h"
#include "screens/designer/DesignToolsBar.h"
#include "screens/designer/DesignerSettings.h"
#include "screens/designer/ImageCompositeCtrl.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

// Runs the whole path with the real frame: a click on the canvas selects the object, the bar shows
// it, Enter applies the typed value, and the view's undo takes it back.
TEST(DesignToolsBarInFrame, ClickedObjectShowsAndTypedWidthIsOneUndoStep)
{
    ResetDesignDefaultSizes();
    // The default sizes and the settings are global, so both are reset before the frame is built.
    // The settings are reset again at the end so that this test leaves nothing behind for others.
    GetDesignerSettings() = DesignerSettings();
    GetDesignerSettings().snapToGrid = false;
    CDesignFrame frame(nullptr, std::make_shared<designer_view_test::FakeDesignerDialogs>(), -1);
    frame.resize(900, 700);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

    auto design = CreateDesignOfKind(5);
    ASSERT_TRUE(design->New());
    auto page = std::dynamic_pointer_cast<jvqImage::CompositeImage>(design->GetCurrentImage(true));
    ASSERT_NE(page, nullptr);
    page->SetSize(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 10, 8, 0));
    auto fill = jvqImage::CreateFill(0x0000ff);
    // The first two numbers are the centre. A width of 4 around x = 3 puts the left edge at 3 - 4
    // / 2 = 1, which is the offset the bar has to show.
    const jvqImage::Frame at(jvqImage::UNITS_INCH, 3, 3, 4, 2, 0);
    page->Add(fill, QString(), at, jvqImage::Placement{1, at});
    frame.InstallDesign(design);
    QApplication::processEvents();

    // The tool bar and the dialog inside it carry the same object name. The outer one is found by
    // its type QToolBar, and the inner one by searching only below it.
    auto *band = frame.Inner()->findChild<QToolBar *>(QString::number(CDesignToolsDlg::IDD));
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->windowTitle(), QStringLiteral("Tools"));
    auto *bar = dynamic_cast<CDesignToolsDlg *>(band->findChild<QWidget *>(QString::number(CDesignToolsDlg::IDD)));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetDesign(), design.get());

    CImageCompositeCtrl *canvas = frame.View()->Canvas();
    const QRect pageRect = canvas->GetPageRect();
    // Worked out from the drawn page, so it holds at any zoom: 0.3 of 10 inches and 3/8 of 8
    // inches both give 3, the centre of the fill.
    const QPoint centre(pageRect.left() + int(pageRect.width() * 0.3), pageRect.top() + int(pageRect.height() * 3.0 / 8));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centre);
    QApplication::processEvents();
    ASSERT_EQ(bar->GetMode(), CDesignToolsDlg::MODE_OBJECT);
    auto *width = bar->findChild<QLineEdit *>(QString::number(CDesignToolsDlg::IDC_WIDTH));
    EXPECT_EQ(width->text(), QStringLiteral("4.00"));
    EXPECT_EQ(bar->findChild<QLineEdit *>(QString::number(CDesignToolsDlg::IDC_OFFSET_X))->text(), QStringLiteral("1.00"));
    // Selecting an object must not count as a change that can be undone.
    EXPECT_FALSE(frame.View()->Undo().CanUndo());

    width->setFocus();
    QTest::keyClick(width, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(width, QStringLiteral("5"));
    QTest::keyClick(width, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(page->FrameOf(fill).width, 5);
    EXPECT_TRUE(design->IsModified());
    ASSERT_TRUE(frame.View()->Undo().CanUndo());
    frame.View()->OnEditUndo();
    QApplication::processEvents();
    // The image is fetched from the view again, and the item is read by index, so the check does
    // not rely on undo keeping the same page and fill objects.
    auto shown = frame.View()->GetDesignImage();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->GetCount(), 1);
    EXPECT_DOUBLE_EQ(shown->GetItemFrame(0).width, 4) << "one step undoes the typed width";
    EXPECT_FALSE(frame.View()->Undo().CanUndo());

    // A typed angle: one step too, at the single-precision quarter turn.
    ASSERT_EQ(bar->GetMode(), CDesignToolsDlg::MODE_OBJECT);
    auto *angle = bar->findChild<QLineEdit *>(QString::number(CDesignToolsDlg::IDC_ANGLE));
    angle->setFocus();
    QTest::keyClick(angle, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(angle, QStringLiteral("90"));
    QTest::keyClick(angle, Qt::Key_Return);
    QApplication::processEvents();
    // A degree is a 360th of a turn in single precision, so 90 degrees come out about 6e-9 above
    // 0.25. The tolerance is tight enough to tell the two apart.
    EXPECT_NEAR(shown->GetItemFrame(0).rotation, 0.25000000605, 1e-11);
    ASSERT_TRUE(frame.View()->Undo().CanUndo());
    frame.View()->OnEditUndo();
    EXPECT_EQ(shown->GetItemFrame(0).rotation, 0.0);
    // Typing "9" and then "0" must not leave a step for 9 degrees behind: a single undo empties
    // the list.
    EXPECT_FALSE(frame.View()->Undo().CanUndo()) << "typing 90 was one step";
    // Takes the design out of the frame while both still exist.
    frame.InstallDesign(nullptr);
    GetDesignerSettings() = DesignerSettings();
}

// The standard editing keys typed into a text field of a mode's bars act on the field, in the
// running program: the mode's key table binds Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+Z to its own
// commands, which they keep wherever no text field has the focus.
#include "ShellTestSupport.h"

#include "images/ImageJobFixture.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"
#include "images/JobStoredBitmaps.h"
#include "screens/images/ImageCorrectDlg.h"
#include "screens/images/ImageFindDlg.h"
#include "screens/images/IndividualImagesFrame.h"
#include "screens/poses/Poses.h"
#include "screens/poses/PosesFrame.h"
#include "screens/poses/PosesToolsDlg.h"
#include "support/DialogControls.h"

#include <QClipboard>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

namespace {

// Each test calls Start first, because ImagesModeOver works on the frame and doc of a running
// program. Keys are then sent straight to one widget, and the result is read back from the other
// side: the number of selected images, the values stored in the job, the clipboard and the focus
// widget. A key that went to the mode instead of the field shows up as a changed selection or a
// moved focus.
class TextFieldKeys : public ProgramShellTest
{
protected:
    // The poses are reached through GetPoses() without a job, so they are reset before the program
    // starts as well as after it stops.
    void Start()
    {
        ResetPosesForTest();
        StartProgram();
        ASSERT_NE(frame, nullptr);
        frame->activateWindow();
        // Qt reports a focus widget only in the active window; without this, the focusWidget()
        // checks would find null after setFocus().
        QApplication::setActiveWindow(frame);
    }
    ~TextFieldKeys() override
    {
        StopProgram();
        ResetPosesForTest();
    }

    /// count images in the job, then the Images mode shown with image 1 alone selected.
    void ImagesModeOver(int count)
    {
        for (int i = 1; i <= count; ++i) {
            // The bitmaps are stored first, since InsertImage needs their id. Both calls get the
            // same preview flag and import adjustments.
            const QString stored = JobStoredBitmaps::Of(*doc).CreateImageBitmaps(imagejob::Picture(8, 6), false, {}).id;
            JobImageOperations::Of(*doc).InsertImage(-1, stored, QStringLiteral("img%1.jpg").arg(i), false, {});
        }
        frame->SetMode(ModeImages);
        QApplication::processEvents();
        images = dynamic_cast<CIndividualImagesFrame *>(frame->ModeFrame(ModeImages));
        ASSERT_NE(images, nullptr);
        correction = dynamic_cast<CImageCorrectDlg *>(images->CorrectionBar());
        find = dynamic_cast<CImageFindDlg *>(images->FindBar());
        ASSERT_NE(correction, nullptr);
        ASSERT_NE(find, nullptr);
        // One selected image is the baseline: count must be above 1, or a Ctrl+A that reached the
        // view would leave the same number.
        images->View()->SelectImage(doc->GetImageIdByNumber(1));
        ASSERT_EQ(Selected(), 1u);
    }
    std::size_t Selected() const { return images->View()->SelectedIds().size(); }
    // Takes the image's number, counted from 1, and reads the value stored in the job rather than
    // the field's text.
    int Intensity(int number) const
    {
        return JobImageAdjustments::Of(*doc).GetImageColorCorrect(doc->GetImageIdByNumber(number)).intensity;
    }

    // Set by ImagesModeOver and not deleted here; they stay null in a test that does not call it.
    CIndividualImagesFrame *images = nullptr;
    CImageCorrectDlg *correction = nullptr;
    CImageFindDlg *find = nullptr;
};

} // namespace

TEST_F(TextFieldKeys, CtrlAInAnIntensityFieldSelectsItsTextAndTheValueChangesOneImage)
{
    Start();
    ImagesModeOver(6);
    wcSliderButton *intensity = correction->Edit(CImageCorrectDlg::Intensity);
    ASSERT_TRUE(intensity->isEnabled());
    intensity->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), intensity);
    // Clears any selection the focus made, so that the text found selected below is the work of
    // Ctrl+A.
    intensity->deselect();

    QTest::keyClick(intensity, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Selected(), 1u) << "Ctrl+A in the field selected the images";
    // Two empty strings would pass the comparison that follows.
    EXPECT_FALSE(intensity->text().isEmpty());
    EXPECT_EQ(intensity->selectedText(), intensity->text());
    // The digit replaces the selected text, so the value is exactly 7, applied without Enter. Had
    // Ctrl+A selected all six images, images 2 to 6 would no longer be at 0.
    QTest::keyClicks(intensity, QStringLiteral("7"));
    EXPECT_EQ(Intensity(1), 7);
    for (int n = 2; n <= 6; ++n)
        EXPECT_EQ(Intensity(n), 0) << "image " << n;

    // Ctrl+C copies the field's text; it does not go to the contrast field.
    intensity->selectAll();
    QTest::keyClick(intensity, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), intensity);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), intensity->text());
}

TEST_F(TextFieldKeys, TheFindFieldCutsPastesAndUndoesWhileTheViewKeepsTheModesKeys)
{
    Start();
    ImagesModeOver(4);
    QLineEdit *subject = find->Field(CImageFindDlg::IDC_SUBJECT);
    ASSERT_TRUE(subject->isEnabled());
    subject->setFocus();
    QTest::keyClicks(subject, QStringLiteral("ames"));
    QTest::keyClick(subject, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(subject->selectedText(), QStringLiteral("ames"));
    QTest::keyClick(subject, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(subject->text(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ames"));
    EXPECT_EQ(QApplication::focusWidget(), subject) << "Ctrl+X went to the X offset field";
    // Two pastes give two undo steps: "ames", then "amesames"; one undo returns to "ames" and the
    // redo brings "amesames" back.
    QTest::keyClick(subject, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(subject, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(subject->text(), QStringLiteral("amesames"));
    QTest::keyClick(subject, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(subject->text(), QStringLiteral("ames"));
    QTest::keyClick(subject, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(subject->text(), QStringLiteral("amesames"));
    EXPECT_EQ(Selected(), 1u);

    // With the focus on a button or the cell list, Ctrl+A is the mode's Select all.
    QRadioButton *byNumber = ControlOf<QRadioButton>(*find, CImageFindDlg::IDC_WITH_NUMBER);
    byNumber->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), byNumber);
    QTest::keyClick(byNumber, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Selected(), 4u);
    // Back to one selected image, so that the next count of 4 comes from the list's own Ctrl+A and
    // is not left over from the button's.
    images->View()->SelectImage(doc->GetImageIdByNumber(2));
    images->View()->List()->setFocus();
    QTest::keyClick(images->View()->List(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Selected(), 4u);
    // And Ctrl+C there still goes to the contrast field.
    QTest::keyClick(images->View()->List(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), correction->Edit(CImageCorrectDlg::Contrast));
}

TEST_F(TextFieldKeys, ThePosesNumberBoxTakesCtrlAAndOffersTheNumberTyped)
{
    Start();
    frame->SetMode(ModePoses);
    QApplication::processEvents();
    auto *poses = dynamic_cast<CPosesFrame *>(frame->ModeFrame(ModePoses));
    ASSERT_NE(poses, nullptr);
    CPosesToolsDlg *tools = poses->ToolsBar();
    ASSERT_NE(tools, nullptr);
    // The numbered mode is chosen before the box is used; the assertion below ends the test if the
    // box is still disabled.
    ClickControl(ControlOf<QRadioButton>(*tools, CPosesToolsDlg::IDC_MODE_NUMBERED));
    auto *number = ControlOf<QLineEdit>(*tools, CPosesToolsDlg::IDC_NUMBER);
    ASSERT_TRUE(number->isEnabled());
    number->setFocus();
    // Drops any selection and puts the cursor last, so 23 is added to what the box holds. From a
    // box with 1 the text becomes 123, and 4 typed after Ctrl+A leaves 4; without the selection it
    // would be 1234.
    number->end(false);
    QTest::keyClicks(number, QStringLiteral("23"));
    QTest::keyClick(number, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(number, QStringLiteral("4"));
    EXPECT_EQ(number->text(), QStringLiteral("4"));
    // The poses have the number as soon as it is typed, with no Enter and no change of focus.
    EXPECT_EQ(GetPoses().GetAssignToNumber(), 4);
}

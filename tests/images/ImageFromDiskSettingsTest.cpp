/*
 * Tests the stored settings for importing images from disk, the global import flags and the setup
 * dialog that edits the former. Values travel from the settings store through Load into a settings
 * object, and back through Save. The dialog works on the shared object behind Get(), which it
 * fills from its controls on OK. Tests that touch the store hold a ScopedAppSettings. The dialog
 * tests put the shared object back afterwards, and the flag test ends by resetting the import
 * state.
 */
#include "images/ImportState.h"
#include "controls/LutChoice.h"
#include "images/import/ImageFromDiskSettings.h"
#include "images/import/ImagesFromDiskSetupDlg.h"
#include "images/import/ImagesImportSettings.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "support/DialogControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kDiskSection = QStringLiteral("Image From Disk");

TEST(ImageFromDiskSettings, MissingSectionReadsDefaults)
{
    ScopedAppSettings scoped;
    CImageFromDiskSettings s;
    // Values a load must replace, so a missing value shows as its default, not as these.
    s.Reference = false;
    s.KeepPath = false;
    s.Rotate = 2;
    s.FilenameWidth = 4;
    s.Order = 1;
    s.Sharpen = {1, 7, 80};
    s.Load();
    EXPECT_TRUE(s.Reference);
    EXPECT_TRUE(s.KeepPath);
    EXPECT_EQ(s.Rotate, 0);
    EXPECT_EQ(s.FilenameWidth, 1);
    EXPECT_EQ(s.Order, 0);
    // A load that finds nothing falls back to strength 50, not to the 100 of a new instance.
    EXPECT_EQ(s.Sharpen, (SharpenValues{0, 3, 50}));
    EXPECT_TRUE(s.Path.isEmpty());
    EXPECT_TRUE(s.LUT.isEmpty());
    EXPECT_EQ(s.LUTs.GetCount(), 0);
    // A new instance (before any load) keeps the stronger sharpen default.
    EXPECT_EQ(CImageFromDiskSettings().Sharpen.strength, 100);
}

// A stored value counts only if it has the expected type and lies in range. Otherwise the default
// is used, with no clamping: rotate 7 reads as 0, not as 3.
TEST(ImageFromDiskSettings, OutOfRangeAndWrongTypedValuesReadAsDefaults)
{
    ScopedAppSettings scoped;
    struct Case {
        const char *name;
        SettingValue stored;
        int rotate;
        int kernel;
        bool reference;
    } cases[] = {
        {"rotate 7", SettingValue::DWord(7), 0, 3, true},
        {"rotate -1", SettingValue::DWord(std::uint32_t(-1)), 0, 3, true},
        {"rotate 3", SettingValue::DWord(3), 3, 3, true},
        {"rotate as text", SettingValue::String("2"), 0, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass overwrites the same value, and a fresh settings object then loads it, so no
        // earlier result carries over.
        scoped.store().SetValue(kDiskSection, "Rotate", c.stored);
        CImageFromDiskSettings s;
        s.Load();
        EXPECT_EQ(s.Rotate, c.rotate);
    }
    // Sharpening lives in its own section, apart from the other disk settings. Kernel 4 is not
    // accepted and reads as the default 3.
    scoped.store().SetValue("Sharpen\\ImportFromDisk", "Kernel", SettingValue::DWord(4));
    scoped.store().SetValue(kDiskSection, "Reference", SettingValue::DWord(2));
    scoped.store().SetValue(kDiskSection, "KeepPath", SettingValue::DWord(0));
    CImageFromDiskSettings s;
    s.Load();
    EXPECT_EQ(s.Sharpen.kernel, 3);
    EXPECT_TRUE(s.Reference); // any non-zero value is on
    EXPECT_FALSE(s.KeepPath);
}

TEST(ImageFromDiskSettings, SaveThenLoadKeepsStoredValuesButNotTheNumberLimits)
{
    ScopedAppSettings scoped;
    CImageFromDiskSettings s;
    // Nearly every value differs from its default, so one that Save or Load forgot would show up
    // in the comparison.
    s.Path = "/photos/school";
    s.FromNumber = 10;
    s.ToNumber = 20;
    s.FilenamePre = "IMG_";
    s.FilenameWidth = 4;
    s.FilenamePost = "a";
    s.FilenameExt = "jpg";
    s.Rotate = 3;
    s.FlipVertical = true;
    s.FlipHorizontal = false;
    s.LUT = "warm";
    s.LUTs.Add(LUT{"warm", "Warm tones", 0, nullptr});
    s.Sharpen = {1, 7, 65};
    s.Reference = false;
    s.KeepPath = false;
    s.Order = 1;
    s.Save();

    // The number limits belong to one import and are not written, so they read back as 0 further
    // down.
    EXPECT_FALSE(scoped.store().Value(kDiskSection, "FromNumber").has_value());
    EXPECT_TRUE(scoped.store().Value("LUTs", "ImportFromDisk").has_value());
    EXPECT_EQ(scoped.store().Value("Sharpen\\ImportFromDisk", "Strength"), SettingValue::DWord(65));

    // A second object is used so that the values can only have come from the store.
    CImageFromDiskSettings r;
    r.Load();
    EXPECT_EQ(r.Path, s.Path);
    EXPECT_EQ(r.FromNumber, 0);
    EXPECT_EQ(r.ToNumber, 0);
    EXPECT_EQ(r.FilenamePre, s.FilenamePre);
    EXPECT_EQ(r.FilenameWidth, 4);
    EXPECT_EQ(r.FilenamePost, s.FilenamePost);
    EXPECT_EQ(r.FilenameExt, s.FilenameExt);
    EXPECT_EQ(r.Rotate, 3);
    EXPECT_TRUE(r.FlipVertical);
    EXPECT_FALSE(r.FlipHorizontal);
    EXPECT_EQ(r.LUT, "warm");
    ASSERT_EQ(r.LUTs.GetCount(), 1);
    EXPECT_EQ(r.LUTs.GetAt(0).description, "Warm tones");
    EXPECT_EQ(r.Sharpen, s.Sharpen);
    EXPECT_FALSE(r.Reference);
    EXPECT_FALSE(r.KeepPath);
    EXPECT_EQ(r.Order, 1);

    // The adjustments carry the flips as 1 or 0 and the whole table entry, looked up in the list
    // by the stored name.
    const IMPORT_ADJUST adjust = r.GetImportAdjust();
    EXPECT_EQ(adjust.quarterTurns, 3);
    EXPECT_EQ(adjust.flipVertical, 1);
    EXPECT_EQ(adjust.flipHorizontal, 0);
    EXPECT_EQ(adjust.lut.name, "warm");
    EXPECT_EQ(adjust.sharpen, s.Sharpen);
    // A name that is not in the list gives an empty entry instead of an error.
    r.LUT = "gone";
    EXPECT_TRUE(r.FindLUT().name.isEmpty());
}

TEST(ImagesImportSettings, CreateSubjectDefaultsOnOnlyOnTheFirstRun)
{
    const QString section = QStringLiteral("Images Import");
    {
        ScopedAppSettings scoped;
        // The argument is the default for CreateSubject and applies only while the store has no
        // value for it. The second load, with false, therefore switches the flag off again.
        LoadImagesImportSettings(true);
        EXPECT_TRUE(ImportCreateSubject);
        EXPECT_FALSE(ImportReverse);
        EXPECT_FALSE(ImportFollowImages);
        EXPECT_TRUE(ImportUseExif);
        LoadImagesImportSettings(false);
        EXPECT_FALSE(ImportCreateSubject);
    }
    {
        ScopedAppSettings scoped;
        // A stored 0 must win over the first-run default of true.
        scoped.store().SetValue(section, "CreateSubject", SettingValue::DWord(0));
        scoped.store().SetValue(section, "Reverse", SettingValue::DWord(5));
        scoped.store().SetValue(section, "UseExif", SettingValue::DWord(0));
        LoadImagesImportSettings(true);
        EXPECT_FALSE(ImportCreateSubject);
        EXPECT_TRUE(ImportReverse);
        EXPECT_FALSE(ImportUseExif);

        ImportFollowImages = true;
        ImportCreateSubject = true;
        SaveImagesImportSettings();
        // Any non-zero number reads as on, but saving writes it back as 1: the 5 stored above does
        // not survive.
        EXPECT_EQ(scoped.store().Value(section, "Reverse"), SettingValue::DWord(1));
        EXPECT_EQ(scoped.store().Value(section, "FollowImages"), SettingValue::DWord(1));
        EXPECT_EQ(scoped.store().Value(section, "CreateSubject"), SettingValue::DWord(1));
        EXPECT_EQ(scoped.store().Value(section, "UseExif"), SettingValue::DWord(0));
    }
    // The import flags are globals and would otherwise carry their values into later tests.
    ResetImportState();
}

/// Answers the LUT editor with an edited list and a chosen name.
class FakeLutEditor : public ILUTListEditor
{
public:
    bool Edit(LUTList &list, bool, QString &name, QWidget *) override
    {
        // Noted before the answer is given, so a test can check the name the dialog passed in even
        // if the edit is refused.
        openedWith = name;
        if (!accept)
            return false;
        // Changes the caller's list directly, so the new entry exists as soon as the editor
        // returns true, before the dialog itself is confirmed.
        list.Add(LUT{"cool", "Cool tones", 0, nullptr});
        name = "cool";
        return true;
    }
    bool accept = true;
    QString openedWith;
};

class SetupDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Get() returns the one object the dialogs share. It is copied here and written back in
        // TearDown, so changes made by OK do not reach other tests.
        saved = CImageFromDiskSettings::Get();
        CImageFromDiskSettings &s = CImageFromDiskSettings::Get();
        s = CImageFromDiskSettings();
        // These two entries appear in the combo box at index 1 and 2, after the "[none]" line.
        s.LUTs.Add(LUT{"warm", "Warm tones", 0, nullptr});
        s.LUTs.Add(LUT{"sepia", "Sepia", 0, nullptr});
    }
    void TearDown() override { CImageFromDiskSettings::Get() = saved; }

    template <class T>
    static T *Control(QWidget &dlg, int id)
    {
        return ControlOf<T>(dlg, id);
    }

    CImageFromDiskSettings saved;
};

TEST_F(SetupDialogTest, PathChoiceFollowsPreviewOnlyAndSharpenValuesFollowSharpen)
{
    // Set before the dialog is built, because its controls take their first state from the shared
    // settings.
    CImageFromDiskSettings::Get().Reference = false;
    CImageFromDiskSettings::Get().KeepPath = false;
    CImagesFromDiskSetupDlg dlg(nullptr);
    dlg.show();
    auto *reference = Control<QCheckBox>(dlg, CImagesFromDiskSetupDlg::IDC_REFERENCE);
    auto *remember = Control<QRadioButton>(dlg, CImagesFromDiskSetupDlg::IDC_KEEP_PATH);
    auto *discard = Control<QRadioButton>(dlg, CImagesFromDiskSetupDlg::IDC_DISCARD_PATH);
    auto *note = Control<QLabel>(dlg, CImagesFromDiskSetupDlg::IDC_NOTE);
    auto *sharpen = Control<QCheckBox>(dlg, CImagesFromDiskSetupDlg::IDC_SHARPEN);
    auto *kernel = Control<QWidget>(dlg, CImagesFromDiskSetupDlg::IDC_KERNEL);
    auto *strength = Control<QLineEdit>(dlg, CImagesFromDiskSetupDlg::IDC_STRENGTH);
    ASSERT_TRUE(reference && remember && discard && note && sharpen && kernel && strength);

    EXPECT_FALSE(remember->isEnabled());
    EXPECT_FALSE(discard->isEnabled());
    EXPECT_FALSE(note->isEnabled());
    EXPECT_TRUE(discard->isChecked());
    EXPECT_FALSE(kernel->isEnabled());
    EXPECT_FALSE(strength->isEnabled());
    // Comes from a newly made settings object, which has strength 100; no load has taken place.
    EXPECT_EQ(strength->text(), "100");

    ClickControl(reference);
    EXPECT_TRUE(remember->isEnabled());
    EXPECT_TRUE(discard->isEnabled());
    EXPECT_TRUE(note->isEnabled());
    // The radio can be clicked only while the reference box is on, so the choice is made between
    // the two clicks on that box.
    ClickControl(remember);
    ClickControl(reference);
    EXPECT_FALSE(remember->isEnabled());
    EXPECT_TRUE(remember->isChecked()); // disabled, but the choice stays

    ClickControl(sharpen);
    EXPECT_TRUE(kernel->isEnabled());
    EXPECT_TRUE(strength->isEnabled());
    // Switching sharpening must not enable the path choice again, since the two groups depend on
    // different boxes.
    EXPECT_FALSE(Control<QRadioButton>(dlg, CImagesFromDiskSetupDlg::IDC_KEEP_PATH)->isEnabled());

    // 270 degrees is stored as three quarter turns.
    ClickControl(Control<QRadioButton>(dlg, CImagesFromDiskSetupDlg::IDC_ROTATE_270));
    ClickControl(Control<QCheckBox>(dlg, CImagesFromDiskSetupDlg::IDC_FLIP_HORIZONTAL));
    strength->setText("40");
    QTest::mouseClick(Control<QPushButton>(dlg, IDOK), Qt::LeftButton);

    const CImageFromDiskSettings &s = CImageFromDiskSettings::Get();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(s.Reference);
    EXPECT_TRUE(s.KeepPath); // stored from the disabled radios
    EXPECT_EQ(s.Rotate, 3);
    EXPECT_TRUE(s.FlipHorizontal);
    EXPECT_FALSE(s.FlipVertical);
    // The kernel was not touched and keeps its default 3, while 40 is the text typed above.
    EXPECT_EQ(s.Sharpen, (SharpenValues{1, 3, 40}));
}

TEST_F(SetupDialogTest, UnlistedLutShowsNoneAndOkClearsIt)
{
    CImageFromDiskSettings::Get().LUT = "Warm"; // names compare with case
    CImagesFromDiskSetupDlg dlg(nullptr);
    dlg.show();
    auto *lut = Control<QComboBox>(dlg, CImagesFromDiskSetupDlg::IDC_LUT);
    ASSERT_TRUE(lut);
    // Two tables plus the "[none]" line.
    ASSERT_EQ(lut->count(), 3);
    EXPECT_EQ(lut->itemText(0), "[none]");
    EXPECT_EQ(lut->itemText(1), "Warm tones");
    EXPECT_EQ(lut->itemText(2), "Sepia");
    EXPECT_EQ(lut->currentIndex(), 0);
    // Without an editor there is nothing to open, so the button is disabled.
    EXPECT_FALSE(Control<QPushButton>(dlg, CImagesFromDiskSetupDlg::IDC_EDIT_LUTS)->isEnabled());
    QTest::mouseClick(Control<QPushButton>(dlg, IDOK), Qt::LeftButton);
    // OK stores what the box shows. The unlisted name was shown as "[none]", so it is replaced by
    // an empty one.
    EXPECT_TRUE(CImageFromDiskSettings::Get().LUT.isEmpty());

    CImageFromDiskSettings::Get().LUT = "sepia";
    CImagesFromDiskSetupDlg again(nullptr);
    auto *lut2 = Control<QComboBox>(again, CImagesFromDiskSetupDlg::IDC_LUT);
    EXPECT_EQ(lut2->currentIndex(), 2);
    lut2->setCurrentIndex(1);
    QTest::mouseClick(Control<QPushButton>(again, IDCANCEL), Qt::LeftButton);
    EXPECT_EQ(CImageFromDiskSettings::Get().LUT, "sepia"); // Cancel changes nothing
}

TEST_F(SetupDialogTest, LutEditorRefillsTheListAndSelectsItsCurrentLut)
{
    CImageFromDiskSettings::Get().LUT = "sepia";
    // Declared before the dialog, which holds a pointer to it, so the editor is destroyed after
    // the dialog.
    FakeLutEditor editor;
    CImagesFromDiskSetupDlg dlg(&editor);
    dlg.show();
    auto *button = Control<QPushButton>(dlg, CImagesFromDiskSetupDlg::IDC_EDIT_LUTS);
    ASSERT_TRUE(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(editor.openedWith, "sepia");
    auto *lut = Control<QComboBox>(dlg, CImagesFromDiskSetupDlg::IDC_LUT);
    ASSERT_EQ(lut->count(), 4);
    // The box follows the name the editor handed back, not the "sepia" it was opened with.
    EXPECT_EQ(lut->currentText(), "Cool tones");
    // The edited list stays even when the dialog is cancelled.
    QTest::mouseClick(Control<QPushButton>(dlg, IDCANCEL), Qt::LeftButton);
    // The editor worked on the shared list, so its third entry remains. The selected name is
    // stored only by OK and is still "sepia".
    EXPECT_EQ(CImageFromDiskSettings::Get().LUTs.GetCount(), 3);
    EXPECT_EQ(CImageFromDiskSettings::Get().LUT, "sepia");
}

TEST_F(SetupDialogTest, StrengthThatIsNotANumberKeepsTheDialogOpen)
{
    // Catches the message box, so the test can read its text and does not wait for someone to
    // close it.
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scoped(dialogs);
    CImagesFromDiskSetupDlg dlg(nullptr);
    dlg.show();
    auto *sharpen = Control<QCheckBox>(dlg, CImagesFromDiskSetupDlg::IDC_SHARPEN);
    // The strength field is disabled until sharpening is switched on.
    ClickControl(sharpen);
    Control<QLineEdit>(dlg, CImagesFromDiskSetupDlg::IDC_STRENGTH)->setText("strong");
    QTest::mouseClick(Control<QPushButton>(dlg, IDOK), Qt::LeftButton);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, "Please enter an integer.");
    EXPECT_TRUE(dlg.isVisible());
    // The box is checked on screen, but a refused OK must leave the shared settings as they were.
    EXPECT_EQ(CImageFromDiskSettings::Get().Sharpen.on, 0);
}

} // namespace

// The hot sources' settings section and setup dialog: defaults and mended values on
// reading, the round trip, the adjustments a worker gets, and the setup dialog's controls.
#include "controls/MenuListCtl.h"
#include "controls/LutChoice.h"
#include "images/import/ImageFromHotSettings.h"
#include "images/import/ImagesFromHotSetupDlg.h"
#include "platform/registry/Profile.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "support/DialogControls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kHotSection = QStringLiteral("Images From Hot");
const QString kSharpen = QStringLiteral("Sharpen\\ImportFromHot");

// Writing std::nullopt clears a stored value, so a later Load finds nothing there. The names cover
// three places: the section itself, the sharpen subsection and the LUT list kept under "LUTs". A
// newly stored setting has to be added here, or it carries over from one test to the next.
void Forget()
{
    for (const char *name : {"OnClipboard", "OnVortane", "Rotate", "FlipHorizontal", "FlipVertical", "LUT"})
        WriteProfileString(kHotSection, QString::fromLatin1(name), std::nullopt);
    for (const char *name : {"On", "Kernel", "Strength"})
        WriteProfileString(kSharpen, QString::fromLatin1(name), std::nullopt);
    WriteProfileString(QStringLiteral("LUTs"), QStringLiteral("ImportFromHot"), std::nullopt);
}

// The two strings play different parts: settings refer to an entry by its name, while the setup
// dialog lists it by its description.
LUT HotEntry(const QString &name, const QString &description)
{
    LUT lut;
    lut.name = name;
    lut.description = description;
    return lut;
}

// Settings live both in the profile and in the object behind Get(), which the dialog tests change.
// Both are reset before and after each test, so neither earlier runs nor later tests see
// leftovers.
struct HotSettings : ::testing::Test {
    void SetUp() override
    {
        Forget();
        CImagesFromHotSettings::Get() = CImagesFromHotSettings();
    }
    void TearDown() override
    {
        Forget();
        CImagesFromHotSettings::Get() = CImagesFromHotSettings();
    }
};

struct HotFakeLutEditor : ILUTListEditor {
    bool Edit(LUTList &list, bool, QString &name, QWidget *) override
    {
        // Taken before name is overwritten below, since the same parameter carries the current
        // name in and the chosen one out.
        seenName = name;
        list.Add(HotEntry(QStringLiteral("Cool"), QStringLiteral("Cool tones")));
        name = QStringLiteral("Cool");
        return true;
    }
    QString seenName;
};

} // namespace

TEST_F(HotSettings, MissingValuesReadAsDefaultsAndOddOnesAreMended)
{
    CImagesFromHotSettings fresh;
    // A new object starts with strength 100, whereas Load with nothing stored gives 50, as the
    // loop below checks. The two defaults are separate.
    EXPECT_EQ(fresh.Sharpen, (SharpenValues{0, 3, 100})) << "before loading";

    struct Case {
        const char *what;
        // The marker must stay apart from the numbers under test; -1 could not serve, because it
        // is itself a stored value in one row.
        int rotate;    // -100: not stored
        int kernel;    // -100: not stored
        int wantRotate;
        int wantKernel;
    };
    // Rotate accepts 0 to 3, so 4 and -1 fall back to 0. Kernel 5 and 7 are kept, but 4 becomes 3.
    // The values are mended separately: a bad Rotate leaves kernel 5 alone, and a bad kernel
    // leaves Rotate 3 alone.
    const Case cases[] = {
        {"nothing stored", -100, -100, 0, 3},
        {"rotate 4", 4, 5, 0, 5},
        {"rotate -1", -1, 7, 0, 7},
        {"rotate 3, kernel 4", 3, 4, 3, 3},
    };
    for (const Case &c : cases) {
        // Without this, the first row's "nothing stored" would hold only by luck of order, and
        // values from one row would reach the next.
        Forget();
        if (c.rotate != -100)
            WriteProfileInt(kHotSection, QStringLiteral("Rotate"), c.rotate);
        if (c.kernel != -100)
            WriteProfileInt(kSharpen, QStringLiteral("Kernel"), c.kernel);
        CImagesFromHotSettings s;
        s.Load();
        EXPECT_EQ(s.Rotate, c.wantRotate) << c.what;
        EXPECT_EQ(s.Sharpen.kernel, c.wantKernel) << c.what;
        EXPECT_FALSE(s.OnClipboard) << c.what;
        EXPECT_FALSE(s.OnVortane) << c.what;
        EXPECT_FALSE(s.FlipVertical || s.FlipHorizontal) << c.what;
        EXPECT_TRUE(s.LUT.isEmpty()) << c.what;
        EXPECT_EQ(s.LUTs.GetCount(), 0) << c.what;
        EXPECT_EQ(s.Sharpen.on, 0) << c.what;
        EXPECT_EQ(s.Sharpen.strength, 50) << c.what;
    }

    // Any non-zero number is on.
    WriteProfileInt(kHotSection, QStringLiteral("OnClipboard"), 5);
    WriteProfileInt(kHotSection, QStringLiteral("FlipVertical"), -1);
    CImagesFromHotSettings s;
    s.Load();
    EXPECT_TRUE(s.OnClipboard);
    EXPECT_TRUE(s.FlipVertical);
    EXPECT_FALSE(s.FlipHorizontal);
}

TEST_F(HotSettings, SavedValuesReadBack)
{
    CImagesFromHotSettings s;
    s.OnClipboard = true;
    s.OnVortane = true;
    s.Rotate = 2;
    s.FlipHorizontal = true;
    s.LUT = QStringLiteral("Warm");
    s.LUTs.Add(HotEntry(QStringLiteral("Warm"), QStringLiteral("Warm tones")));
    s.Sharpen = {1, 7, 80};
    s.Save();
    // Reading the raw profile values pins the stored form, a flag as 1 and strength as a plain
    // number. The round trip alone would also pass if Save and Load shared the same mistake.
    EXPECT_EQ(GetProfileInt(kHotSection, QStringLiteral("OnVortane"), 0), 1);
    EXPECT_EQ(GetProfileInt(kSharpen, QStringLiteral("Strength"), 0), 80);

    CImagesFromHotSettings back;
    back.Load();
    EXPECT_TRUE(back.OnClipboard);
    EXPECT_TRUE(back.OnVortane);
    EXPECT_EQ(back.Rotate, 2);
    EXPECT_TRUE(back.FlipHorizontal);
    EXPECT_FALSE(back.FlipVertical);
    EXPECT_EQ(back.LUT, "Warm");
    ASSERT_EQ(back.LUTs.GetCount(), 1);
    EXPECT_EQ(back.LUTs.GetAt(0).description, "Warm tones");
    EXPECT_EQ(back.Sharpen, (SharpenValues{1, 7, 80}));
}

TEST_F(HotSettings, AdjustmentsTakeTheListEntryNamedExactly)
{
    CImagesFromHotSettings s;
    s.Rotate = 3;
    s.FlipVertical = true;
    LUT warm = HotEntry(QStringLiteral("Warm"), QStringLiteral("Warm tones"));
    // The check below tells a found entry from a missing one by IsIdentity, so the listed entry
    // must not count as an identity. This comes before Add, so the list is handed the entry in
    // that state.
    warm.GetObject();
    s.LUTs.Add(warm);
    s.Sharpen = {1, 5, 60};

    s.LUT = QStringLiteral("Warm");
    IMPORT_ADJUST a = s.MakeAdjust();
    EXPECT_EQ(a.quarterTurns, 3);
    EXPECT_EQ(a.flipVertical, 1);
    EXPECT_EQ(a.flipHorizontal, 0);
    EXPECT_EQ(a.lut.name, "Warm");
    EXPECT_FALSE(a.lut.IsIdentity());
    EXPECT_EQ(a.sharpen, (SharpenValues{1, 5, 60}));

    // Three ways to miss while "Warm" stays listed: other letter case, no name, and a name not in
    // the list. Each yields an identity LUT rather than an error.
    for (const char *name : {"warm", "", "Cold"}) {
        s.LUT = QString::fromLatin1(name);
        EXPECT_TRUE(s.MakeAdjust().lut.IsIdentity()) << name;
    }
}

TEST_F(HotSettings, SetupDialogShowsAndStoresTheSettings)
{
    // The dialog works on this shared object, so it is filled before the dialog is built, and the
    // same reference shows what OK stored.
    CImagesFromHotSettings &s = CImagesFromHotSettings::Get();
    s.Rotate = 3;
    s.FlipHorizontal = true;
    s.LUTs.Add(HotEntry(QStringLiteral("Warm"), QStringLiteral("Warm tones")));
    s.LUT = QStringLiteral("Gone"); // no longer listed
    s.Sharpen = {0, 5, 40};

    CImagesFromHotSetupDlg dlg(nullptr);
    dlg.show();
    EXPECT_TRUE(ControlOf<QRadioButton>(dlg, CImagesFromHotSetupDlg::IDC_ROTATE_270)->isChecked())
        << "2&70 is the fourth of the group";
    EXPECT_TRUE(ControlOf<QCheckBox>(dlg, CImagesFromHotSetupDlg::IDC_FLIP_HORIZONTAL)->isChecked());
    EXPECT_FALSE(ControlOf<QCheckBox>(dlg, CImagesFromHotSetupDlg::IDC_FLIP_VERTICAL)->isChecked());
    auto *lut = ControlOf<QComboBox>(dlg, CImagesFromHotSetupDlg::IDC_LUT);
    // Item 0 is [none], so list entry i sits at index i + 1. The assertion stops the test before
    // the texts of absent items are read.
    ASSERT_EQ(lut->count(), 2);
    EXPECT_EQ(lut->itemText(0), "[none]");
    EXPECT_EQ(lut->itemText(1), "Warm tones");
    EXPECT_EQ(lut->currentIndex(), 0) << "an unlisted name shows [none]";
    auto *kernel = ControlOf<CMenuListCtl>(dlg, CImagesFromHotSetupDlg::IDC_KERNEL);
    auto *strength = ControlOf<QLineEdit>(dlg, CImagesFromHotSetupDlg::IDC_STRENGTH);
    EXPECT_EQ(kernel->GetCurrentKey(), 5);
    // Sharpening is off, so kernel and strength are disabled, yet they still show their stored
    // values.
    EXPECT_FALSE(kernel->isEnabled());
    EXPECT_FALSE(strength->isEnabled());
    EXPECT_FALSE(ControlOf<QPushButton>(dlg, CImagesFromHotSetupDlg::IDC_EDIT_LUTS)->isEnabled()) << "no editor";

    ClickControl(ControlOf<QCheckBox>(dlg, CImagesFromHotSetupDlg::IDC_SHARPEN));
    EXPECT_TRUE(kernel->isEnabled());
    EXPECT_TRUE(strength->isEnabled());
    ClickControl(ControlOf<QRadioButton>(dlg, CImagesFromHotSetupDlg::IDC_ROTATE_180));
    strength->setText(QStringLiteral("75"));
    QTest::mouseClick(ControlOf<QPushButton>(dlg, IDOK), Qt::LeftButton);

    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(s.Rotate, 2);
    EXPECT_TRUE(s.LUT.isEmpty()) << "OK with [none] clears the name";
    // Only what was touched changes: on goes from 0 to 1 and strength from 40 to 75, while kernel
    // keeps its 5.
    EXPECT_EQ(s.Sharpen, (SharpenValues{1, 5, 75}));
}

TEST_F(HotSettings, SetupDialogCancelKeepsAndEditorRefillsTheList)
{
    CImagesFromHotSettings &s = CImagesFromHotSettings::Get();
    s.LUTs.Add(HotEntry(QStringLiteral("Warm"), QStringLiteral("Warm tones")));
    s.LUT = QStringLiteral("Warm");
    HotFakeLutEditor editor;
    {
        // The inner scope destroys this dialog before the second one is opened on the same
        // settings.
        CImagesFromHotSetupDlg dlg(&editor);
        dlg.show();
        auto *lut = ControlOf<QComboBox>(dlg, CImagesFromHotSetupDlg::IDC_LUT);
        EXPECT_EQ(lut->currentIndex(), 1);
        QTest::mouseClick(ControlOf<QPushButton>(dlg, CImagesFromHotSetupDlg::IDC_EDIT_LUTS), Qt::LeftButton);
        EXPECT_EQ(editor.seenName, "Warm");
        // The editor added "Cool" to "Warm", so with [none] there are three items. The selection
        // follows the name the editor handed back, shown by its description.
        ASSERT_EQ(lut->count(), 3);
        EXPECT_EQ(lut->currentText(), "Cool tones");
        ClickControl(ControlOf<QRadioButton>(dlg, CImagesFromHotSetupDlg::IDC_ROTATE_90));
        QTest::mouseClick(ControlOf<QPushButton>(dlg, IDCANCEL), Qt::LeftButton);
    }
    // Cancel drops both the 90 degree choice and the switch to "Cool"; the settings keep their
    // values from before the dialog.
    EXPECT_EQ(s.Rotate, 0);
    EXPECT_EQ(s.LUT, "Warm");

    // Installed before OK is clicked, so the message box is recorded instead of waiting for a
    // user. The scope object is declared after the recorder and therefore goes first.
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scoped(dialogs);
    CImagesFromHotSetupDlg dlg(&editor);
    dlg.show();
    ControlOf<QLineEdit>(dlg, CImagesFromHotSetupDlg::IDC_STRENGTH)->setText(QStringLiteral("strong"));
    QTest::mouseClick(ControlOf<QPushButton>(dlg, IDOK), Qt::LeftButton);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, "Please enter an integer.");
    // A strength that is no integer makes OK report and leave the dialog open, so the user can
    // correct it.
    EXPECT_TRUE(dlg.isVisible());
}

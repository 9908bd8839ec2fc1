// The designer settings in "Designer Settings" and the options dialog (651) driven by clicks.
#include "DesignerTestSupport.h"

#include "platform/registry/Profile.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "screens/designer/DesignerSettings.h"
#include "support/DialogControls.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// These tests check how the designer settings travel between memory and the profile section, and
// when the options dialog changes them. Loading, saving and the dialog share the single object
// returned by GetDesignerSettings, so a test sets it or the section, runs one step and looks at
// the other side. The fixture removes the keys before and after a test and puts the object back to
// its defaults afterwards. The dialog is modal, so its clicks are queued by RunOptions before it
// opens.
const QString kSection = QStringLiteral("Designer Settings");
// The order counts: the expected list in AnEmptySectionSavesTheDefaults is matched to these names
// by position. A key left out here would also survive Clear and leak into the next test.
const char *const kNames[] = {
    "ShowRulers", "ShowCutMarks", "ShowGrid", "SnapToGrid", "GridAbstractAuto", "GridAbstractUnits",
    "GridAbstractSpacing", "GridAbstractSubdivisions", "GridAbsoluteAuto", "GridAbsoluteUnits",
    "GridAbsoluteSpacing", "GridAbsoluteSubdivisions", "NudgeAbstractX", "NudgeAbstractY", "NudgeAbsoluteUnits",
    "NudgeAbsoluteX", "NudgeAbsoluteY",
};

class DesignerSettingsFile : public ::testing::Test
{
protected:
    void SetUp() override { Clear(); }
    // The settings object outlives the test, so clearing the section alone would leave changed
    // values for the next one.
    void TearDown() override
    {
        Clear();
        GetDesignerSettings() = DesignerSettings();
    }
    static void Clear()
    {
        for (const char *name : kNames)
            WriteProfileString(kSection, QLatin1String(name), std::nullopt);
    }
    // Reads a key as text whether it was saved as a string or a number. The marker shows that no
    // string was found and the integer is tried next; a key found neither way gives "-999", which
    // none of the tests expects.
    static QString Stored(const char *name)
    {
        const QString text = GetProfileString(kSection, QLatin1String(name), QStringLiteral("<none>"));
        return text == QStringLiteral("<none>") ? QString::number(GetProfileInt(kSection, QLatin1String(name), -999))
                                                 : text;
    }
};

} // namespace

TEST_F(DesignerSettingsFile, AnEmptySectionSavesTheDefaults)
{
    GetDesignerSettings().showGrid = true; // the load replaces it
    LoadDesignerSettings();
    const DesignerSettings &s = GetDesignerSettings();
    EXPECT_TRUE(s.showRulers);
    EXPECT_TRUE(s.showCutMarks);
    EXPECT_FALSE(s.showGrid);
    EXPECT_TRUE(s.snapToGrid);
    // Nothing was in the section at the load, so what is written here are the defaults that the
    // load filled in.
    SaveDesignerSettings();
    QStringList saved;
    for (const char *name : kNames)
        saved << Stored(name);
    // The grid unit keys are stored one above the index in memory, so "1" stands for index 0.
    // Whole spacings keep one decimal, as in "1.0".
    EXPECT_EQ(saved, QStringList({"1", "1", "0", "1", "1", "1", "1.0", "2", "1", "1", "1.0", "4", "0.1", "0.1", "0",
                                  "0.1", "0.1"}));
}

TEST_F(DesignerSettingsFile, UnitIndicesReadOutOfRangeAsTheirFirstOrOther)
{
    // The two unit keys fall back differently: 7 gives index 0 for the absolute units, while 0
    // gives index 1 for the abstract units.
    WriteProfileInt(kSection, QStringLiteral("GridAbsoluteUnits"), 7);
    WriteProfileInt(kSection, QStringLiteral("GridAbstractUnits"), 0);
    LoadDesignerSettings();
    EXPECT_EQ(GetDesignerSettings().gridAbsoluteUnits, 0); // "Inche(s)"
    EXPECT_EQ(GetDesignerSettings().gridAbstractUnits, 1); // "Percent"
    // Saving replaces the bad numbers with valid ones: index 0 is written as 1 and index 1 as 2.
    SaveDesignerSettings();
    EXPECT_EQ(Stored("GridAbsoluteUnits"), "1");
    EXPECT_EQ(Stored("GridAbstractUnits"), "2");
}

// "%.1f" alone wrote 0.04 as "0.0" (arrow keys dead after a restart) and 0.25 as "0.2".
TEST_F(DesignerSettingsFile, SmallStepsSurviveARestart)
{
    GetDesignerSettings().nudgeAbsoluteX = 0.04;
    GetDesignerSettings().nudgeAbsoluteY = 0.25;
    // One decimal is enough for this value, so it must come out as "0.5" without further digits.
    GetDesignerSettings().gridAbsoluteSpacing = 0.5f;
    SaveDesignerSettings();
    EXPECT_EQ(Stored("NudgeAbsoluteX"), "0.04");
    EXPECT_EQ(Stored("NudgeAbsoluteY"), "0.25");
    EXPECT_EQ(Stored("GridAbsoluteSpacing"), "0.5");
    // Back to defaults first, so that the steps checked below can only have come from the section.
    GetDesignerSettings() = DesignerSettings();
    LoadDesignerSettings();
    EXPECT_FLOAT_EQ(float(GetDesignerSettings().nudgeAbsoluteX), 0.04f);
    EXPECT_FLOAT_EQ(float(GetDesignerSettings().nudgeAbsoluteY), 0.25f);
}

// A non-finite spacing or step would reach template frames through snapping and nudging.
TEST_F(DesignerSettingsFile, NonFiniteTextReadsAsTheDefault)
{
    // An expected 0.1 also marks the cases that fall back to the default. Text that starts with a
    // number is read up to the first foreign character, so " 0.3x" gives 0.3, and text without a
    // number gives 0, not the default. "1e999" is too large for a double and counts as infinite.
    struct Case {
        const char *text;
        double expected;
    };
    for (const Case &c : {Case{"inf", 0.1}, Case{"-inf", 0.1}, Case{"nan", 0.1}, Case{"1e999", 0.1},
                          Case{" 0.3x", 0.3}, Case{"abc", 0}}) {
        SCOPED_TRACE(c.text);
        WriteProfileString(kSection, QStringLiteral("NudgeAbstractX"), QString::fromLatin1(c.text));
        WriteProfileString(kSection, QStringLiteral("GridAbstractSpacing"), QString::fromLatin1(c.text));
        LoadDesignerSettings();
        EXPECT_DOUBLE_EQ(GetDesignerSettings().nudgeAbstractX, c.expected);
        // The default spacing is 1.0 where the default step is 0.1, hence the swap for the
        // fallback cases.
        EXPECT_FLOAT_EQ(GetDesignerSettings().gridAbstractSpacing, c.expected == 0.1 ? 1.0f : float(c.expected));
    }
}

// ---- the options dialog

namespace {

// Runs the dialog and acts on it once it is shown.
bool RunOptions(const std::function<void(QDialog *)> &act)
{
    // The timer is set before the call that blocks and fires once the dialog's own event loop
    // runs.
    QTimer::singleShot(0, [act] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(dialog);
        // A dialog still open after the actions, for instance because an ASSERT left them early,
        // is closed here; otherwise the call below would not return.
        if (dialog->isVisible())
            dialog->reject();
    });
    return RunDesignerOptionsDialog(nullptr);
}

template <class W>
W *Control(QDialog *dialog, int id)
{
    return ControlOf<W>(*dialog, id);
}

void ClickButton(QDialog *dialog, int id)
{
    QTest::mouseClick(Control<QPushButton>(dialog, id), Qt::LeftButton);
}

} // namespace

TEST_F(DesignerSettingsFile, AutomaticSpacingDisablesOnlyItsGroup)
{
    // With both groups set by hand all six fields start enabled, so each later click shows which
    // group it turns off.
    GetDesignerSettings().gridAbsoluteAuto = false;
    GetDesignerSettings().gridAbstractAuto = false;
    RunOptions([](QDialog *d) {
        for (int id : {IDC_ABSOLUTE_SPACING, IDC_ABSOLUTE_SUBDIVISIONS, IDC_ABSOLUTE_UNITS, IDC_ABSTRACT_SPACING, IDC_ABSTRACT_SUBDIVISIONS, IDC_ABSTRACT_UNITS})
            EXPECT_TRUE(Control<QWidget>(d, id)->isEnabled()) << id;
        ClickControl(Control<QCheckBox>(d, IDC_ABSOLUTE_AUTO));
        for (int id : {IDC_ABSOLUTE_SPACING, IDC_ABSOLUTE_SUBDIVISIONS, IDC_ABSOLUTE_UNITS})
            EXPECT_FALSE(Control<QWidget>(d, id)->isEnabled()) << id;
        for (int id : {IDC_ABSTRACT_SPACING, IDC_ABSTRACT_SUBDIVISIONS, IDC_ABSTRACT_UNITS})
            EXPECT_TRUE(Control<QWidget>(d, id)->isEnabled()) << id;
        ClickControl(Control<QCheckBox>(d, IDC_ABSTRACT_AUTO));
        for (int id : {IDC_ABSTRACT_SPACING, IDC_ABSTRACT_SUBDIVISIONS, IDC_ABSTRACT_UNITS})
            EXPECT_FALSE(Control<QWidget>(d, id)->isEnabled()) << id;
    });
}

TEST_F(DesignerSettingsFile, BadNumbersKeepTheDialogOpenAndCancelChangesNothing)
{
    // Automatic spacing would disable the fields that are typed into below.
    GetDesignerSettings().gridAbsoluteAuto = false;
    const DesignerSettings before = GetDesignerSettings();
    // Message boxes are recorded instead of shown, so they do not hold up the clicks; the recorded
    // count grows with each refused OK.
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scoped(dialogs);
    const bool ok = RunOptions([&](QDialog *d) {
        designer_test::Retype(Control<QLineEdit>(d, IDC_ABSOLUTE_SPACING), QStringLiteral("abc"));
        ClickButton(d, IDOK);
        ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
        EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Please enter a number."));
        EXPECT_TRUE(d->isVisible());
        designer_test::Retype(Control<QLineEdit>(d, IDC_ABSOLUTE_SPACING), QStringLiteral("inf"));
        ClickButton(d, IDOK);
        ASSERT_EQ(dialogs.messageBoxes.size(), 2u);
        // With the spacing valid again, OK gets as far as the subdivisions and complains about
        // those instead.
        designer_test::Retype(Control<QLineEdit>(d, IDC_ABSOLUTE_SPACING), QStringLiteral("2"));
        designer_test::Retype(Control<QLineEdit>(d, IDC_ABSOLUTE_SUBDIVISIONS), QStringLiteral("two"));
        ClickButton(d, IDOK);
        ASSERT_EQ(dialogs.messageBoxes.size(), 3u);
        EXPECT_EQ(dialogs.messageBoxes[2].text, QStringLiteral("Please enter an integer."));
        EXPECT_TRUE(d->isVisible());
        ClickButton(d, IDCANCEL);
    });
    EXPECT_FALSE(ok);
    // The 2 typed above was a valid spacing, yet it must not reach the settings without a
    // successful OK.
    EXPECT_EQ(GetDesignerSettings().gridAbsoluteSpacing, before.gridAbsoluteSpacing);
    EXPECT_EQ(GetDesignerSettings().gridAbsoluteSubdivisions, before.gridAbsoluteSubdivisions);
}

TEST_F(DesignerSettingsFile, OkCopiesAllEightFields)
{
    const bool ok = RunOptions([](QDialog *d) {
        // Both boxes start checked, so one click each turns automatic spacing off and enables the
        // fields filled in below.
        ClickControl(Control<QCheckBox>(d, IDC_ABSOLUTE_AUTO));
        ClickControl(Control<QCheckBox>(d, IDC_ABSTRACT_AUTO));
        designer_test::Retype(Control<QLineEdit>(d, IDC_ABSOLUTE_SPACING), QStringLiteral("0.25"));
        Control<QComboBox>(d, IDC_ABSOLUTE_UNITS)->setCurrentIndex(1);
        designer_test::Retype(Control<QLineEdit>(d, IDC_ABSOLUTE_SUBDIVISIONS), QStringLiteral("5"));
        designer_test::Retype(Control<QLineEdit>(d, IDC_ABSTRACT_SPACING), QStringLiteral("3"));
        Control<QComboBox>(d, IDC_ABSTRACT_UNITS)->setCurrentIndex(1);
        designer_test::Retype(Control<QLineEdit>(d, IDC_ABSTRACT_SUBDIVISIONS), QStringLiteral("6"));
        ClickButton(d, IDOK);
    });
    EXPECT_TRUE(ok);
    // Spacing and subdivisions differ between the groups, so values copied to the wrong group
    // would show. The unit index equals the list position here, without the shift used in the
    // section.
    const DesignerSettings &s = GetDesignerSettings();
    EXPECT_FALSE(s.gridAbsoluteAuto);
    EXPECT_FLOAT_EQ(s.gridAbsoluteSpacing, 0.25f);
    EXPECT_EQ(s.gridAbsoluteUnits, 1);
    EXPECT_EQ(s.gridAbsoluteSubdivisions, 5);
    EXPECT_FALSE(s.gridAbstractAuto);
    EXPECT_FLOAT_EQ(s.gridAbstractSpacing, 3);
    EXPECT_EQ(s.gridAbstractUnits, 1);
    EXPECT_EQ(s.gridAbstractSubdivisions, 6);
}

/*
 * Opens the options sheet on a set of option values and works its controls with keys and clicks.
 * The second constructor argument picks the pages: 0 shows all four, 1 to 4 a single one. Ordinary
 * options and search paths are written back on OK only, whereas importing or editing the default
 * aspect ratios takes effect at once, even if the sheet is then cancelled. File dialogs are
 * answered from a queue filled beforehand, and message boxes are recorded for the checks.
 */
#include "app/OptionsDlg.h"

#include "ShellTestSupport.h"

#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "design/DesignDialogs.h"
#include "document/Document.h"
#include "common/AspectRatios.h"
#include "platform/com/ProcessWide.h"
#include "platform/registry/Profile.h"
#include "platform/ui/MessageBox.h"
#include "support/DialogControls.h"

#include <QCheckBox>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The default type is a push button, so the sheet's OK, id 1, and Cancel, id 2, need no template
// argument.
template <class W = QPushButton>
W *OptControl(QWidget &dialog, int id)
{
    return ControlOf<W>(dialog, id);
}

// Empties the box and types the new text as key events, so the edit handling runs as it does for a
// user.
void OptSetText(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

class OptionsDlgTest : public ShellTest
{
protected:
    int beeps = 0;
    // Counts beeps through the process-wide hook. It is declared after beeps because the hook
    // writes to that counter, which must exist before it and outlive it.
    ScopedProcessWide<std::function<void(unsigned)>> beepGuard{SetControlBeepHook, [this](unsigned) { ++beeps; }};
};

// Each switch of units converts the rounded number in the box, not the exact size behind it, so
// the value can drift: 200 mm becomes 7.9 in and then 201 mm.
TEST_F(OptionsDlgTest, SizesConvertBetweenUnitsAsShown)
{
    OptionsMembers m;
    m.metricUnits = true;
    m.viewWidth = 8.5f;
    m.viewHeight = 11.0f;
    COptionsDlg dlg(m, 1, {});
    dlg.show();
    auto *width = OptControl<QLineEdit>(dlg, COptionsDlg::COptionsGeneralPpg::IDC_WIDTH);
    // 8.5 in times 25.4 is 215.9 mm, shown as 216.
    EXPECT_EQ(width->text(), QStringLiteral("216"));
    OptSetText(width, QStringLiteral("200"));
    QTest::mouseClick(OptControl<QRadioButton>(dlg, COptionsDlg::COptionsGeneralPpg::IDC_IMPERIAL), Qt::LeftButton);
    EXPECT_EQ(width->text(), QStringLiteral("7.9"));
    // The height went through 279 mm, which is 10.98 in, and rounds back to 11.0.
    EXPECT_EQ(OptControl<QLineEdit>(dlg, COptionsDlg::COptionsGeneralPpg::IDC_HEIGHT)->text(), QStringLiteral("11.0"));
    QTest::mouseClick(OptControl<QRadioButton>(dlg, COptionsDlg::COptionsGeneralPpg::IDC_METRIC), Qt::LeftButton);
    EXPECT_EQ(width->text(), QStringLiteral("201"));
    QTest::mouseClick(OptControl(dlg, 1), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_TRUE(m.metricUnits);
    // Sizes are kept in inches whatever unit is shown, rounded to hundredths: 201 / 25.4 = 7.913,
    // stored as 7.91.
    EXPECT_FLOAT_EQ(m.viewWidth, 7.91f);
}

// Runs once with zero and once with a negative number, each in a different box. One bad size must
// stop the whole OK, not just its own field.
TEST_F(OptionsDlgTest, SizeOfZeroOrBelowBeepsFocusesTheBoxAndKeepsTheOldValues)
{
    const struct {
        int id;
        const char *text;
    } cases[] = {{1307, "0"}, {1306, "-1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        OptionsMembers m;
        m.editorProgram = QStringLiteral("/usr/bin/old");
        const OptionsMembers before = m;
        COptionsDlg dlg(m, 0, {});
        dlg.show();
        dlg.activateWindow();
        // The focus check further down works only while the sheet is the active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        // A valid change on the same page. If it reached the options although the size was
        // refused, the last comparison would fail.
        OptSetText(OptControl<QLineEdit>(dlg, COptionsDlg::COptionsGeneralPpg::IDC_EDITOR), QStringLiteral("/usr/bin/new"));
        OptSetText(OptControl<QLineEdit>(dlg, c.id), QString::fromLatin1(c.text));
        const int beepsBefore = beeps;
        QTest::mouseClick(OptControl(dlg, 1), Qt::LeftButton);
        // Measured against the count just before the click, since the beep counter runs on across
        // both cases.
        EXPECT_EQ(beeps, beepsBefore + 1);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(QApplication::focusWidget(), OptControl<QLineEdit>(dlg, c.id));
        EXPECT_EQ(dlg.Tabs()->currentIndex(), 0);
        EXPECT_EQ(m, before);
    }
}

// Selector 0 gives all four pages in this order, and 4 gives the last of them alone.
TEST_F(OptionsDlgTest, CaptionAndPagesBySelection)
{
    OptionsMembers m;
    COptionsDlg all(m, 0, {});
    EXPECT_EQ(all.windowTitle(), QStringLiteral("Options"));
    QStringList captions;
    for (int i = 0; i < all.Tabs()->count(); ++i)
        captions << all.Tabs()->tabText(i);
    EXPECT_EQ(captions, (QStringList{"General", "Default", "Paths", "Image Correct"}));
    COptionsDlg one(m, 4, {});
    ASSERT_EQ(one.Tabs()->count(), 1);
    EXPECT_EQ(one.Tabs()->tabText(0), QStringLiteral("Image Correct"));
}

// Shown as the program shows it, the sheet is big enough for every page: no control of any
// page lies outside the page's visible area.
TEST_F(OptionsDlgTest, TheSheetShowsEveryPageWhole)
{
    OptionsMembers m;
    COptionsDlg sheet(m, 0, {});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    for (int i = 0; i < sheet.Tabs()->count(); ++i) {
        // Each page is made current and pending events are handled first, so that its geometry is
        // settled before it is measured.
        sheet.Tabs()->setCurrentIndex(i);
        QApplication::processEvents();
        QWidget *page = sheet.Tabs()->widget(i);
        // Direct children only: a nested control's geometry is relative to its own parent and
        // could not be compared with the page's rectangle.
        for (QWidget *control : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!control->isHidden()) {
                EXPECT_TRUE(page->rect().contains(control->geometry()))
                    << sheet.Tabs()->tabText(i).toStdString() << ": " << control->objectName().toStdString();
            }
    }
}

// Clearing the box greys all fifteen lists but must not reset them, and OK stores the choices even
// though the feature is now off.
TEST_F(OptionsDlgTest, KeypadListsGreyWithTheirBoxAndKeepTheirChoices)
{
    OptionsMembers m;
    m.keypadCorrects = true;
    m.keypadDigits[5] = 3;
    COptionsDlg dlg(m, 4, {});
    dlg.show();
    auto *box = OptControl<QCheckBox>(dlg, COptionsDlg::COptionsImageCorrectPpg::IDC_USE_KEYBOARD);
    EXPECT_EQ(box->text(), QStringLiteral("Use numberic &keyboard to color correct"));
    auto *five = OptControl<QComboBox>(dlg, COptionsDlg::COptionsImageCorrectPpg::IDC_KEY_5);
    EXPECT_EQ(five->currentText(), QStringLiteral("+G"));
    // Thirteen choices, so index 12, set next, is the last one.
    EXPECT_EQ(five->count(), 13);
    five->setCurrentIndex(12);
    auto *slash = OptControl<QComboBox>(dlg, COptionsDlg::COptionsImageCorrectPpg::IDC_KEY_SLASH);
    slash->setCurrentIndex(1);
    QTest::mouseClick(box, Qt::LeftButton);
    using Ppg = COptionsDlg::COptionsImageCorrectPpg;
    // Covers every key list, the ten digits as well as slash, star, minus, plus and dot.
    for (int id : {Ppg::IDC_KEY_SLASH, Ppg::IDC_KEY_STAR, Ppg::IDC_KEY_0, Ppg::IDC_KEY_1, Ppg::IDC_KEY_2,
                   Ppg::IDC_KEY_3, Ppg::IDC_KEY_4, Ppg::IDC_KEY_5, Ppg::IDC_KEY_6, Ppg::IDC_KEY_7, Ppg::IDC_KEY_8,
                   Ppg::IDC_KEY_9, Ppg::IDC_KEY_MINUS, Ppg::IDC_KEY_PLUS, Ppg::IDC_KEY_DOT})
        EXPECT_FALSE(OptControl<QComboBox>(dlg, id)->isEnabled()) << id;
    EXPECT_EQ(five->currentIndex(), 12);
    QTest::mouseClick(OptControl(dlg, 1), Qt::LeftButton);
    EXPECT_FALSE(m.keypadCorrects);
    EXPECT_EQ(m.keypadDigits[5], 12);
    // The slash key is the first entry of keypadKeys; digits are kept apart in keypadDigits under
    // their own number.
    EXPECT_EQ(m.keypadKeys[0], 1);
}

// First adds a row and cancels, then adds one and confirms. The search paths are shared by the
// whole program, so they show directly whether an edit got out too early.
TEST_F(OptionsDlgTest, PathListsEditInPlaceAndReachTheProgramOnlyOnOk)
{
    ImagesSearchPaths() = SEARCHPATHS{QStringLiteral("/img/a"), QStringLiteral("/img/b")};
    GraphicsSearchPaths() = SEARCHPATHS{QStringLiteral("/gfx")};
    // A copy taken before the sheet opens, for comparison after the cancel.
    const SEARCHPATHS images = ImagesSearchPaths();
    {
        OptionsMembers m;
        COptionsDlg dlg(m, 3, {});
        dlg.show();
        auto *page = dynamic_cast<COptionsDlg::COptionsPathsPpg *>(dlg.findChild<QWidget *>(QString::number(COptionsDlg::COptionsPathsPpg::IDD)));
        ASSERT_NE(page, nullptr);
        CTemplateFolderList *list = page->List(0);
        ASSERT_NE(list, nullptr);
        auto button = [&](int id) { return list->findChild<QPushButton *>(QString::number(id)); };
        // With no row selected yet there is nothing to remove or browse for.
        EXPECT_FALSE(button(CTemplateFolderList::IDC_REMOVE)->isEnabled());
        EXPECT_FALSE(button(CTemplateFolderList::IDC_BROWSE)->isEnabled());
        QTest::mouseClick(button(CTemplateFolderList::IDC_NEW), Qt::LeftButton);
        // New appends its row and makes it current, so moving down is impossible while moving up
        // and removing are allowed.
        EXPECT_FALSE(button(CTemplateFolderList::IDC_DOWN)->isEnabled()) << "last row";
        EXPECT_TRUE(button(CTemplateFolderList::IDC_UP)->isEnabled());
        EXPECT_TRUE(button(CTemplateFolderList::IDC_REMOVE)->isEnabled());
        // Ends the in-place editing that New began before another row is made current.
        list->Grid()->EndEditing();
        list->Grid()->SetCurrentRow(0, true);
        list->UpdateButtons();
        EXPECT_FALSE(button(CTemplateFolderList::IDC_UP)->isEnabled()) << "first row";
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_EQ(dlg.result(), int(QDialog::Rejected));
    }
    // The added row was seen only by the sheet's own copy of the list.
    EXPECT_TRUE(ImagesSearchPaths().IsSameAs(images));
    {
        OptionsMembers m;
        COptionsDlg dlg(m, 3, {});
        dlg.show();
        auto *page = dynamic_cast<COptionsDlg::COptionsPathsPpg *>(dlg.findChild<QWidget *>(QString::number(COptionsDlg::COptionsPathsPpg::IDD)));
        ASSERT_NE(page, nullptr);
        CTemplateFolderList *list = page->List(0);
        QTest::mouseClick(list->findChild<QPushButton *>(QString::number(CTemplateFolderList::IDC_NEW)), Qt::LeftButton);
        list->Grid()->EndEditing();
        // Enter in the page's tabs presses the sheet's OK.
        auto *tabs = OptControl<QTabWidget>(dlg, COptionsDlg::IDC_TABS);
        tabs->setFocus();
        QTest::keyClick(tabs, Qt::Key_Return);
        EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    }
    // The two paths from the start plus the new row. The row counts although nothing was typed
    // into it, and the graphics list stays as it was.
    ASSERT_EQ(ImagesSearchPaths().size(), 3u);
    EXPECT_EQ(ImagesSearchPaths()[2], QString());
    EXPECT_EQ(GraphicsSearchPaths().size(), 1u);
}

// A failed import must leave both the defaults in memory and the stored profile value untouched.
TEST_F(OptionsDlgTest, ImportFromADamagedJobReportsAndKeepsTheDefaults)
{
    QTemporaryDir dir;
    const QString damaged = dir.filePath(QStringLiteral("damaged.vqk"));
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 700 bytes of one letter do not form a job file, so reading it has to fail.
    file.write(QByteArray(700, 'x'));
    file.close();
    GetDefaultAspectRatios();
    // Stores the current defaults first, so the profile has a definite value to compare with after
    // the import.
    SetDefaultAspectRatios(GetDefaultAspectRatios());
    const std::optional<QByteArray> before = GetProfileBinary(QStringLiteral("General"), QStringLiteral("AspectRatios"));
    const CAspectRatios defaults = GetDefaultAspectRatios();

    OptionsMembers m;
    COptionsDlg dlg(m, 2, {});
    dlg.show();
    // Queued before the click, because the import asks for the file name while the click is being
    // handled.
    dialogs.fileAnswers.push_back(ui::FileDialogResult{{damaged}, {}});
    QTest::mouseClick(OptControl(dlg, COptionsDlg::COptionsDefaultPpg::IDC_ASPECT_IMPORT), Qt::LeftButton);
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs[0].caption, QStringLiteral("Import aspect ratios from"));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    // The flags also carry other bits such as the button set, so the icon part is masked out
    // before comparing.
    EXPECT_EQ(dialogs.messageBoxes[0].flags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(GetDefaultAspectRatios(), defaults);
    EXPECT_EQ(GetProfileBinary(QStringLiteral("General"), QStringLiteral("AspectRatios")), before);
}

// The Default page's "Edit" runs the aspect-ratio dialog the sheet was given on the default
// settings, which take its edits on OK; a sheet given none keeps the button off.
TEST_F(OptionsDlgTest, TheDefaultAspectRatiosAreEditedWithTheGivenDialog)
{
    // The defaults are shared by the whole process, so they are kept here and put back at the end
    // for the tests that follow.
    const CAspectRatios saved = GetDefaultAspectRatios();
    const std::size_t guidesBefore = saved.guides.GetForRead().size();
    int runs = 0;
    bool headGuideGroupHidden = true;
    // Plays the part of the aspect-ratio dialog: it records how it was called, adds one guide and
    // returns true as if OK had been pressed.
    const AspectRatiosEditor editor = [&](CAspectRatios &settings, bool hideHeadGuideGroup, QWidget *) {
        ++runs;
        headGuideGroupHidden = hideHeadGuideGroup;
        settings.guides.push_back(CAspectRatios::GUIDE(QStringLiteral("4:5"), 4, 5, 0));
        return true;
    };
    OptionsMembers m;
    ApplicationServices services;
    services.aspectRatios = editor;
    {
        COptionsDlg dlg(m, 2, services);
        dlg.show();
        QPushButton *edit = OptControl(dlg, COptionsDlg::COptionsDefaultPpg::IDC_ASPECT_EDIT);
        ASSERT_TRUE(edit->isEnabled());
        QTest::mouseClick(edit, Qt::LeftButton);
    }
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(headGuideGroupHidden);
    // The sheet was closed without its OK, yet the new guide is in the defaults: the inner
    // dialog's OK is what counts.
    ASSERT_EQ(GetDefaultAspectRatios().guides.GetForRead().size(), guidesBefore + 1);
    EXPECT_EQ(GetDefaultAspectRatios().guides[guidesBefore].description, QStringLiteral("4:5"));
    {
        // Empty services hold no editor, so there is nothing for the button to run.
        COptionsDlg dlg(m, 2, {});
        dlg.show();
        EXPECT_FALSE(OptControl(dlg, COptionsDlg::COptionsDefaultPpg::IDC_ASPECT_EDIT)->isEnabled());
    }
    SetDefaultAspectRatios(saved);
}

// Makes a real job file with one guide of its own, then imports it and cancels the sheet.
TEST_F(OptionsDlgTest, ImportFromAGoodJobTakesItsSettingsEvenWhenCancelled)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("good.vqk"));
    {
        HeadlessJobApplication quiet;
        quiet.nextSavePath = path;
        CTheDocument job(&quiet);
        ASSERT_TRUE(job.NewFile());
        // Cleared so that the job's only guide is the 10:13 one; a single guide after the import
        // then means the defaults were replaced, not added to.
        job.GetAspectRatios().guides.clear();
        job.GetAspectRatios().guides.push_back(CAspectRatios::GUIDE(QStringLiteral("10:13"), 10, 13, 0xFF00));
        job.GetAspectRatios().headGuide.on = 1;
        ASSERT_TRUE(job.SaveFileAs());
    }
    OptionsMembers m;
    {
        COptionsDlg dlg(m, 2, {});
        dlg.show();
        dialogs.fileAnswers.push_back(ui::FileDialogResult{{path}, {}});
        QTest::mouseClick(OptControl(dlg, COptionsDlg::COptionsDefaultPpg::IDC_ASPECT_IMPORT), Qt::LeftButton);
        EXPECT_TRUE(dialogs.messageBoxes.empty());
        // Cancel does not undo the import, which was applied when the file was chosen.
        QTest::mouseClick(OptControl(dlg, 2), Qt::LeftButton);
    }
    ASSERT_EQ(GetDefaultAspectRatios().guides.GetForRead().size(), 1u);
    EXPECT_EQ(GetDefaultAspectRatios().guides[0].description, QStringLiteral("10:13"));
    EXPECT_EQ(GetDefaultAspectRatios().headGuide.on, 1);
    // A separate object loaded from the profile shows that the import was stored too, not only
    // held in memory.
    CAspectRatios stored;
    ASSERT_TRUE(stored.LoadFromProfile());
    EXPECT_EQ(stored.guides, GetDefaultAspectRatios().guides);
}

} // namespace

// The "Color Management" sheet offscreen, driven with real key and mouse input.

#include "ColorTestSupport.h"

#include "color/BuiltinColorSpaces.h"
#include "color/ColorManagementDlg.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "support/CmykProfile.h"
#include "support/DamagedProfiles.h"
#include "support/DialogControls.h"

#include <QCheckBox>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace colortest;

namespace {

// Fixture that gives the sheet a private colour folder, a new job and recorded dialogs. A test
// builds the dialog on the context, works it by mouse and keys, then reads the outcome from the
// job, the settings, the recorded message boxes and the refresh count. The context points at
// members of the fixture, so a dialog must not outlive it.
class ColorSheet : public ::testing::Test
{
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests can count on the folder
    // and the job being there.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        RegisterColourProfilePart();
        // A colour folder holding two RGB profiles, a CMYK one and a text file.
        const QString folder = dir.filePath("icc");
        ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
        ASSERT_TRUE(QFile::copy(kSystemFolder + "/sRGB.icc", folder + "/sRGB.icc"));
        ASSERT_TRUE(QFile::copy(kSystemFolder + "/compatibleWithAdobeRGB1998.icc", folder + "/sub/adobe.icc"));
        ASSERT_TRUE(testsupport::WriteCmykOutputProfile(folder + "/cmyk.icc"));
        ASSERT_TRUE(WriteFile(folder + "/notes.icm", "not a profile"));
        // Replaces the machine's own colour folders, so the lists hold just the files copied
        // above; scope puts them back.
        icm::SetColorFoldersForTesting({folder});
        ColorManagementSettings &settings = ColorManagementSettings::Instance();
        // The settings are shared by the whole process. The scope member saved them when it was
        // constructed, before SetUp ran, and restores them at the end.
        settings = ColorManagementSettings();
        ASSERT_TRUE(doc.NewFile());
        context.document = &doc;
        context.print = &scope.print;
        context.refresh = [this] { ++refreshes; };
    }

    QWidget *Control(QWidget *page, int id) { return ControlOf(*page, id); }
    // Clicks near the left edge, where a check box has its indicator; the middle of a wide one may
    // lie beyond its text and not react. A failed ASSERT leaves only this helper, not the calling
    // test.
    void Click(QWidget *widget)
    {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, widget->height() / 2));
    }
    void ShowPage(CColorManagementDlg &dlg, int page)
    {
        QTabBar *bar = dlg.Tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
        ASSERT_EQ(dlg.Tabs()->currentIndex(), page);
    }
    // Separators come out as "---", so a comparison also checks how the list is grouped.
    QStringList Texts(const ProfileComboBox &combo)
    {
        QStringList out;
        for (const auto &e : combo.Entries())
            out << (e.IsSeparator() ? QStringLiteral("---") : e.Text());
        return out;
    }
    // Texts of the boxes shown since the list was last cleared; comparing with a one-item list
    // also proves that no other box appeared.
    QStringList Messages() const
    {
        QStringList out;
        for (const auto &m : dialogs.messageBoxes)
            out << m.text;
        return out;
    }

    // Members are built from the top down and destroyed in reverse. The document needs app, and
    // installed needs dialogs, so both must stay below what they refer to.
    QTemporaryDir dir;
    ColourScope scope;
    ScopedAppSettings registry;
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs installed{dialogs};
    HeadlessJobApplication app;
    CTheDocument doc{&app};
    ColorSheetContext context;
    int refreshes = 0;
};

TEST_F(ColorSheet, BitmapsListAndSeparatorsSkippedInTheDirectionOfTravel)
{
    ASSERT_TRUE(JobColour::Of(doc).SetEmbeddedProfileFromFile(kSystemFolder + "/LStar-RGB.icc", false, 0));
    CColorManagementDlg dlg(nullptr, context);
    ASSERT_TRUE(dlg.Prepare());
    dlg.show();
    ShowPage(dlg, 1);
    ProfileComboBox &combo = *dlg.Bitmaps()->Combo();
    QStringList expected{QStringLiteral("None")};
    for (int id = 1; id <= 9; ++id)
        expected << BuiltinSpaceName(id);
    // Indexes: None 0, built-in spaces 1 to 9, separator 10, the job's profile 11, separator 12,
    // installed profiles 13 and 14, separator 15, Load... 16. The CMYK profile and the text file
    // in the folder must not appear.
    expected << "---" << "Lstar-RGB.icc" << "---" << "Compatible with Adobe RGB (1998)" << "sRGB" << "---"
             << "Load...";
    QStringList texts = Texts(combo);
    // Installed profiles come in the folder's order; compare them as a set.
    ASSERT_EQ(texts.size(), expected.size());
    QStringList installedGot = texts.mid(13, 2), installedWanted = expected.mid(13, 2);
    installedGot.sort();
    installedWanted.sort();
    EXPECT_EQ(installedGot, installedWanted);
    texts.remove(13, 2);
    expected.remove(13, 2);
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(combo.Selected(), 11) << "the job's embedded profile is selected";
    // The job's own profile has no file behind it, and its empty path tells it from profiles that
    // do.
    EXPECT_EQ(combo.Entries()[11].path, QString());

    // Keys move off separators the way they travel.
    combo.setFocus();
    // Index 10 is a separator, so Down goes from 9 to 11 and Up goes back to 9.
    combo.Select(9);
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.Selected(), 11);
    QTest::keyClick(&combo, Qt::Key_Up);
    EXPECT_EQ(combo.Selected(), 9);
    // Down skips the separator at 15 and reaches 16. No file answer is queued, so the dialog it
    // opens counts as cancelled.
    combo.Select(14);
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(dialogs.fileDialogs.size(), 1u) << "down over the last separator lands on Load..., which asks for a file";
    EXPECT_EQ(combo.Selected(), 14) << "cancelling the file dialog goes back";

    // The separator is drawn as a line, the entries as text.
    QImage image(200, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 200, 20);
        option.palette = combo.palette();
        combo.itemDelegate()->paint(&painter, option, combo.model()->index(10, 0));
    }
    // QRect's centre rounds down: rows 0 to 19 give 9. The line is looked for there and the plain
    // background at row 3.
    const int middle = QRect(0, 0, 200, 20).center().y();
    EXPECT_EQ(image.pixel(100, middle), combo.palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(image.pixel(100, 3), combo.palette().color(QPalette::Base).rgb());
}

TEST_F(ColorSheet, LoadingBadFilesWarnsAndKeepsTheSelection)
{
    CColorManagementDlg dlg(nullptr, context);
    ASSERT_TRUE(dlg.Prepare());
    dlg.show();
    ShowPage(dlg, 1);
    ProfileComboBox &combo = *dlg.Bitmaps()->Combo();
    combo.Select(2);
    // Load... is the last entry. Refused files add nothing to the list, so this index stays good
    // through the loop.
    const int load = int(combo.Entries().size()) - 1;
    // An RGB profile whose colour table is declared but absent: its texts read, its tables
    // never could.
    const QString damaged = dir.filePath("damaged.icc");
    ASSERT_TRUE(WriteFile(damaged, testsupport::DamagedProfiles(icm::Profile::Srgb().Bytes()).front().bytes));
    // A readable CMYK profile, contents that cannot be used as a profile, and a folder in place of
    // a file lead to three different messages.
    const struct {
        QString file;
        int message;
    } cases[] = {
        {dir.filePath("icc/cmyk.icc"), 1613},
        {dir.filePath("icc/notes.icm"), 1614},
        {damaged, 1614},
        {dir.filePath("icc/sub"), 1615},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        dialogs.messageBoxes.clear();
        // The answer has to be queued first, because choosing Load... opens the file dialog inside
        // setCurrentIndex.
        dialogs.fileAnswers.push_back(ui::FileDialogResult{{c.file}, {}});
        combo.setCurrentIndex(load);
        EXPECT_EQ(combo.Selected(), 2);
        ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
        EXPECT_EQ(dialogs.messageBoxes[0].text, ColorSheetString(c.message));
    }
    // A good file joins the list before Load... and is chosen.
    dialogs.fileAnswers.push_back(ui::FileDialogResult{{kSystemFolder + "/LStar-RGB.icc"}, {}});
    combo.setCurrentIndex(load);
    // The new profile takes the index Load... had and pushes Load... down by one, so the same
    // number now means the loaded file.
    EXPECT_EQ(combo.Selected(), load);
    EXPECT_EQ(combo.SelectedEntry()->texts.description, QStringLiteral("Lstar-RGB.icc"));
}

// A job whose embedded profile is damaged (its colour table declared, its bytes absent) does
// not offer that profile: the page says the job's colour space could not be loaded.
TEST_F(ColorSheet, AJobWithADamagedEmbeddedProfileShowsTheLoadError)
{
    const QString damaged = dir.filePath("damaged.icc");
    ASSERT_TRUE(WriteFile(damaged, testsupport::DamagedProfiles(icm::Profile::Srgb().Bytes()).front().bytes));
    ASSERT_TRUE(JobColour::Of(doc).SetEmbeddedProfileFromFile(damaged, false, 0));
    // Embedding the damaged profile succeeds and the job reports a file profile; the damage shows
    // only when the page tries to offer it.
    ASSERT_EQ(JobColour::Of(doc).GetProfileId(-2), kProfileIdIccFile);
    CColorManagementDlg dlg(nullptr, context);
    ASSERT_TRUE(dlg.Prepare());
    dlg.show();
    ShowPage(dlg, 1);
    const ProfileComboBox &combo = *dlg.Bitmaps()->Combo();
    // Nothing is selected, rather than some other space standing in for the job's.
    EXPECT_EQ(combo.Selected(), -1);
    for (const auto &entry : combo.Entries())
        EXPECT_FALSE(entry.id == kProfileIdIccFile && entry.path.isEmpty()) << "the job's profile is offered";
    EXPECT_EQ(qobject_cast<QLabel *>(Control(dlg.Bitmaps(), CColorManagementBitmapsPpg::IDC_STATUS))->text(),
              ColorSheetString(1619));
}

TEST_F(ColorSheet, EnablingGivesAJobWithoutColourSpaceTheDefaultOnceAtTheLastPageShown)
{
    // Enabling is refused when the printer has no profile, as the next test shows, so one is set
    // for target 0.
    scope.print.profiles[0] = dir.filePath("icc/sRGB.icc");
    // 4 differs from the usual default of 1, so the check after OK can tell that the job got the
    // configured space.
    ColorManagementSettings::Instance().bitmapSpace = 4;
    ASSERT_EQ(JobColour::Of(doc).GetProfileId(-2), 0);
    CColorManagementDlg dlg(nullptr, context);
    ASSERT_TRUE(dlg.Prepare());
    dlg.show();
    EXPECT_FALSE(Control(dlg.Basics(), CColorManagementBasicsPpg::IDC_INTENT)->isEnabled());
    Click(Control(dlg.Basics(), CColorManagementBasicsPpg::IDC_ENABLE));
    EXPECT_TRUE(Control(dlg.Basics(), CColorManagementBasicsPpg::IDC_INTENT)->isEnabled());
    // Visiting both other pages before OK shows that the shared work is still done just once, with
    // the bitmaps page in front.
    ShowPage(dlg, 2);
    ShowPage(dlg, 1);
    // Looking at the page gives the job no colour space; that waits for OK.
    EXPECT_EQ(dlg.Bitmaps()->Combo()->Selected(), -1);
    EXPECT_EQ(qobject_cast<QLabel *>(Control(dlg.Bitmaps(), CColorManagementBitmapsPpg::IDC_STATUS))->text(),
              ColorSheetString(1620));
    // Buttons carry their command id as object name, so IDOK, which is 1, is found as "1".
    Click(dlg.findChild<QPushButton *>(QString::number(IDOK)));

    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.CommonApplyCount(), 1);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(ColorManagementSettings::Instance().enabled);
    EXPECT_EQ(JobColour::Of(doc).GetProfileId(-2), 4);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(Messages(), QStringList{ColorSheetString(1808)});
    // The flags also hold the button set; the mask keeps only the icon bits.
    EXPECT_EQ(dialogs.messageBoxes[0].flags & MB_ICONMASK, MB_ICONINFORMATION);
}

TEST_F(ColorSheet, EnablingWithoutPrinterProfileIsRefused)
{
    // The fixture sets no printer profile, which is the reason for the refusal.
    CColorManagementDlg dlg(nullptr, context);
    ASSERT_TRUE(dlg.Prepare());
    dlg.show();
    Click(Control(dlg.Basics(), CColorManagementBasicsPpg::IDC_ENABLE));
    Click(dlg.findChild<QPushButton *>(QString::number(IDOK)));
    // The sheet stays open, and settings, refresh count and job are as they were before the click.
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(Messages(), QStringList{ColorSheetString(1611)});
    EXPECT_FALSE(ColorManagementSettings::Instance().enabled);
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(JobColour::Of(doc).GetProfileId(-2), 0);
}

TEST_F(ColorSheet, SetDefaultSurvivesCancelAndIsSavedAtExit)
{
    ASSERT_TRUE(JobColour::Of(doc).SetProfileId(1, false, 0));
    CColorManagementDlg dlg(nullptr, context);
    ASSERT_TRUE(dlg.Prepare());
    dlg.show();
    ShowPage(dlg, 1);
    auto *status = qobject_cast<QLabel *>(Control(dlg.Bitmaps(), CColorManagementBitmapsPpg::IDC_STATUS));
    auto *setDefault = qobject_cast<QPushButton *>(Control(dlg.Bitmaps(), CColorManagementBitmapsPpg::IDC_SET_DEFAULT));
    EXPECT_EQ(status->text(), ColorSheetString(1623)) << "sRGB is the default";
    // The job's space 1 already equals the default, so there is nothing to set.
    EXPECT_FALSE(setDefault->isEnabled());
    ProfileComboBox &combo = *dlg.Bitmaps()->Combo();
    combo.setFocus();
    // Moves from sRGB at index 1 to the space with id 2, which is not the default, so the status
    // changes.
    QTest::keyClick(&combo, Qt::Key_Down);
    ASSERT_EQ(combo.SelectedEntry()->id, 2);
    EXPECT_EQ(status->text(), ColorSheetString(1621));
    // Takes effect in the shared settings at once, without waiting for OK; the job's own choice
    // does wait, so Cancel drops one and keeps the other.
    Click(setDefault);
    EXPECT_EQ(status->text(), ColorSheetString(1623));
    Click(dlg.findChild<QPushButton *>(QString::number(IDCANCEL)));
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(JobColour::Of(doc).GetProfileId(-2), 1) << "cancel leaves the job alone";
    EXPECT_EQ(ColorManagementSettings::Instance().bitmapSpace, 2);

    ColorManagementSettings::Instance().Save();
    // A fresh object shows that the 2 came through the store and not from the shared settings.
    ColorManagementSettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.bitmapSpace, 2);
}

TEST_F(ColorSheet, PrinterPageHeadingsFollowTheTarget)
{
    // Target types 0 and 3 put the target's name in the heading, while 1 and 2 use fixed texts.
    // The trailing space is part of the expected heading.
    const struct {
        int type;
        QString heading;
        int explanation;
    } cases[] = {
        {0, "Printing to Studio Lab ", 1606},
        {3, "Printing to Studio Lab ", 1606},
        {1, ColorSheetString(1607) + " ", 1608},
        {2, ColorSheetString(1609) + " ", 1610},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // The target is set before the dialog is built; Prepare alone fills the labels, so the
        // sheet is never shown here.
        scope.print.targetType = c.type;
        scope.print.targetName = QStringLiteral("Studio Lab");
        scope.print.profiles[c.type] = QStringLiteral("missing/printer.icc");
        CColorManagementDlg dlg(nullptr, context);
        ASSERT_TRUE(dlg.Prepare());
        EXPECT_EQ(qobject_cast<QLabel *>(Control(dlg.Printer(), CColorManagementPrinterPpg::IDC_HEADING))->text(),
                  c.heading);
        EXPECT_EQ(qobject_cast<QLabel *>(Control(dlg.Printer(), CColorManagementPrinterPpg::IDC_EXPLANATION))->text(),
                  ColorSheetString(c.explanation));
        // Every installed profile, a separator, the target's own (unreadable) profile, Load...
        const QStringList texts = Texts(*dlg.Printer()->Combo());
        // Three profiles, a separator, the target's own and Load... make 6. Unlike the bitmaps
        // list this one includes the CMYK profile; the text file is still left out.
        EXPECT_EQ(texts.size(), 6) << texts.join(", ").toStdString();
        // A path that cannot be read is kept as the target's profile rather than dropped.
        EXPECT_EQ(dlg.Printer()->Profile(), QStringLiteral("missing/printer.icc"));
    }
}

} // namespace

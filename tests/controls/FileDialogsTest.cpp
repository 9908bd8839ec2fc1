/*
 * Drives the export, import, graphic and merge setup dialogs with simulated keys and clicks, then
 * checks their results and stored choices. Names go through the real file name field and Return,
 * so quoting, the added extension and the questions run as they do in use. Message boxes are
 * recorded by a RecordingDialogs object, whose answers must be queued before the key press that
 * raises the question. The merge settings are shared by the whole process, so their test resets
 * them before and after.
 */
#include "controls/FileDialogs.h"

#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Notes whether the dialog was visible at the moment OnSetup ran. A check made after the click
// could not tell if the dialog had been hidden and shown again meanwhile.
class FdExportDlg : public CFileExportOpenDlg
{
public:
    using CFileExportOpenDlg::CFileExportOpenDlg;
    void OnSetup() override { setupShown.push_back(isVisible()); }
    std::vector<bool> setupShown;
};

class FdImportDlg : public CFileImportOpenDlg
{
public:
    using CFileImportOpenDlg::CFileImportOpenDlg;
    void OnSetup() override { setupShown.push_back(isVisible()); }
    std::vector<bool> setupShown;
};

// Replaces whatever an earlier attempt left in the field, then accepts with Return. A failed
// ASSERT_NE here leaves only this helper, not the calling test.
void FdTypeNameAndAccept(QFileDialog &dlg, const QString &name)
{
    auto *edit = dlg.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->clear();
    QTest::keyClicks(edit, name);
    QTest::keyClick(edit, Qt::Key_Return);
}

TEST(FileDialogs, ExportAddsTxtAndAsksBeforeCreatingAndOverwriting)
{
    QTemporaryDir dir;
    ui::RecordingDialogs boxes;
    ui::ScopedDialogs scope(boxes);
    {
        FdExportDlg dlg(QStringLiteral("Export"), dir.path());
        dlg.show();
        boxes.messageBoxAnswers = {IDNO};
        FdTypeNameAndAccept(dlg, QStringLiteral("x"));
        ASSERT_EQ(boxes.messageBoxes.size(), 1u);
        EXPECT_TRUE(boxes.messageBoxes[0].text.contains(QStringLiteral("create")));
        // MB_TYPEMASK keeps just the button set, so an icon or default button flag would not
        // disturb the comparison.
        EXPECT_EQ(boxes.messageBoxes[0].flags & MB_TYPEMASK, MB_YESNO);
        EXPECT_TRUE(dlg.isVisible()) << "No keeps the dialog open";
        boxes.messageBoxAnswers = {IDYES};
        FdTypeNameAndAccept(dlg, QStringLiteral("x"));
        EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
        ASSERT_EQ(dlg.selectedFiles().size(), 1);
        // Typed as x, returned as x.txt with the full folder path: the extension is already in
        // place when the caller reads selectedFiles.
        EXPECT_EQ(dlg.selectedFiles().front(), dir.filePath(QStringLiteral("x.txt")));
    }
    // With x.txt on disk, the same typed x must now lead to the overwrite question. The lookup
    // therefore has to use the name after the extension is added.
    QFile existing(dir.filePath(QStringLiteral("x.txt")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    // Drops the two boxes recorded so far, so that the count of one below speaks for the second
    // dialog alone.
    boxes.messageBoxes.clear();
    {
        FdExportDlg dlg(QStringLiteral("Export"), dir.path());
        dlg.show();
        boxes.messageBoxAnswers = {IDNO};
        FdTypeNameAndAccept(dlg, QStringLiteral("x"));
        ASSERT_EQ(boxes.messageBoxes.size(), 1u);
        EXPECT_TRUE(boxes.messageBoxes[0].text.contains(QStringLiteral("already exists")));
        EXPECT_TRUE(dlg.isVisible());
        boxes.messageBoxAnswers = {IDYES};
        FdTypeNameAndAccept(dlg, QStringLiteral("x"));
        EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    }
}

TEST(FileDialogs, ExportRefusesAQuoteInsideTheTypedName)
{
    // Qt's dialog reads a quote as the start of a list of quoted names: "report\"2" would be
    // saved as 2.txt (and overwrite it after a question about the wrong file).
    QTemporaryDir dir;
    QFile other(dir.filePath(QStringLiteral("2.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("keep");
    other.close();
    ui::RecordingDialogs boxes;
    ui::ScopedDialogs scope(boxes);
    FdExportDlg dlg(QStringLiteral("Export"), dir.path());
    dlg.show();
    // As in use, the name field has the focus while the name is typed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setFocus();
    // Two answers for the two boxes of this test: the refusal and, later, the question about
    // creating report.txt. Yes to the refusal must still not accept the dialog.
    boxes.messageBoxAnswers = {IDYES, IDYES};
    FdTypeNameAndAccept(dlg, QStringLiteral("report\"2"));
    ASSERT_EQ(boxes.messageBoxes.size(), 1u);
    // The text names the whole typed string, and the count of one shows that no question about
    // 2.txt followed.
    EXPECT_EQ(boxes.messageBoxes[0].text, ui::QuoteInFileNameText(QStringLiteral("report\"2")));
    EXPECT_TRUE(dlg.isVisible()) << "the dialog stays for another name";
    EXPECT_NE(dlg.result(), int(QDialog::Accepted));
    // One whole name in quotes is still one name.
    boxes.messageBoxes.clear();
    // The surrounding quotes are removed before the extension is added, which gives report.txt.
    FdTypeNameAndAccept(dlg, QStringLiteral("\"report\""));
    ASSERT_EQ(boxes.messageBoxes.size(), 1u);
    EXPECT_TRUE(boxes.messageBoxes[0].text.contains(QStringLiteral("create")));
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    ASSERT_EQ(dlg.selectedFiles().size(), 1);
    EXPECT_EQ(dlg.selectedFiles().front(), dir.filePath(QStringLiteral("report.txt")));
}

TEST(FileDialogs, ImportOpensTheTypedFileWithAQuoteInItsName)
{
    // Qt's reading of the quote would open 2.csv, which exists beside it.
    QTemporaryDir dir;
    for (const QString &name : {QStringLiteral("report\"2.csv"), QStringLiteral("2.csv")}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    ui::RecordingDialogs boxes;
    ui::ScopedDialogs scope(boxes);
    FdImportDlg dlg(QStringLiteral("Import"), dir.path());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setFocus();
    FdTypeNameAndAccept(dlg, QStringLiteral("report\"2.csv"));
    // Opening an existing file asks nothing, so a box here would mean that the name was refused or
    // misread.
    EXPECT_TRUE(boxes.messageBoxes.empty());
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    // Joining with a bar makes a name that was split into several files show up as a mismatch in
    // one readable string.
    EXPECT_EQ(dlg.selectedFiles().join(QLatin1Char('|')).toStdString(),
              dir.filePath(QStringLiteral("report\"2.csv")).toStdString());
}

TEST(FileDialogs, SetupRunsWithTheFileDialogStillShown)
{
    QTemporaryDir dir;
    FdExportDlg exportDlg(QStringLiteral("Export"), dir.path());
    FdImportDlg importDlg(QStringLiteral("Import"), dir.path());
    // The casts give both list entries one pointer type, which a braced list in a range for needs.
    for (QFileDialog *dlg : {static_cast<QFileDialog *>(&exportDlg), static_cast<QFileDialog *>(&importDlg)})
        dlg->show();
    ASSERT_EQ(exportDlg.SetupButton()->text(), QStringLiteral("&Setup"));
    QTest::mouseClick(exportDlg.SetupButton(), Qt::LeftButton);
    QTest::mouseClick(importDlg.SetupButton(), Qt::LeftButton);
    // A list of exactly one true says two things: the click ran OnSetup once, and the dialog was
    // visible while it ran.
    EXPECT_EQ(exportDlg.setupShown, std::vector<bool>{true});
    EXPECT_EQ(importDlg.setupShown, std::vector<bool>{true});
    EXPECT_TRUE(exportDlg.isVisible());
    EXPECT_TRUE(importDlg.isVisible());
    // The strip sits below the standard controls.
    auto *box = importDlg.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    ASSERT_NE(box, nullptr);
    // The strip and the button box may have different parents, so both origins are mapped to the
    // dialog before their heights are compared.
    EXPECT_GE(importDlg.Strip()->mapTo(&importDlg, QPoint(0, 0)).y(), box->mapTo(&importDlg, QPoint(0, 0)).y());
    EXPECT_TRUE(importDlg.nameFilters().contains(QStringLiteral("Text Files (*.txt *.csv)")));
    EXPECT_TRUE(importDlg.nameFilters().contains(QStringLiteral("All Files (*)")));
}

TEST(FileDialogs, GraphicChoicesFollowTheBoxAndAreKeptOnCancel)
{
    GraphicFileChoices choices;
    choices.reference = false;
    choices.keepPath = false;
    // The dialog writes back into choices, so this object must outlive it.
    CFileGraphicOpenDlg dlg(QStringLiteral("Graphic"), QString(), choices);
    dlg.show();
    EXPECT_FALSE(dlg.ReferenceBox()->isChecked());
    EXPECT_TRUE(dlg.DiscardPathRadio()->isChecked());
    EXPECT_FALSE(dlg.KeepPathRadio()->isEnabled());
    EXPECT_FALSE(dlg.Note()->isEnabled());
    // Turning the reference box on enables both path radios and the note. Keep path cannot be
    // clicked before that.
    QTest::mouseClick(dlg.ReferenceBox(), Qt::LeftButton);
    EXPECT_TRUE(dlg.KeepPathRadio()->isEnabled());
    EXPECT_TRUE(dlg.DiscardPathRadio()->isEnabled());
    EXPECT_TRUE(dlg.Note()->isEnabled());
    QTest::mouseClick(dlg.KeepPathRadio(), Qt::LeftButton);
    // Even a rejected dialog hands its choices back; only the file selection is given up.
    dlg.reject();
    EXPECT_TRUE(choices.reference);
    EXPECT_TRUE(choices.keepPath);
}

TEST(FileDialogs, MergeSetupStoresOnOkOnlyAndOutOfRangeValuesReadAsZero)
{
    ScopedAppSettings settings;
    GetFileMergeSettings() = FileMergeSettings{};
    {
        CFileMergeSetupDlg dlg;
        dlg.show();
        // The radio buttons carry their control id in decimal as object name, and the push buttons
        // likewise: 1 is OK and 2 is Cancel.
        QTest::mouseClick(dlg.findChild<QRadioButton *>(QString::number(CFileMergeSetupDlg::IDC_PRIMARY_NONE)), Qt::LeftButton);
        QTest::mouseClick(dlg.findChild<QRadioButton *>(QString::number(CFileMergeSetupDlg::IDC_ORDER_REPLACE)), Qt::LeftButton);
        QTest::mouseClick(dlg.findChild<QPushButton *>(QStringLiteral("2")), Qt::LeftButton);
        EXPECT_EQ(GetFileMergeSettings().primaryImage, 0);
        EXPECT_EQ(GetFileMergeSettings().order, 0);
    }
    {
        CFileMergeSetupDlg dlg;
        dlg.show();
        QTest::mouseClick(dlg.findChild<QRadioButton *>(QString::number(CFileMergeSetupDlg::IDC_PRIMARY_NONE)), Qt::LeftButton);
        QTest::mouseClick(dlg.findChild<QRadioButton *>(QString::number(CFileMergeSetupDlg::IDC_ORDER_REPLACE)), Qt::LeftButton);
        QTest::mouseClick(dlg.findChild<QPushButton *>(QStringLiteral("1")), Qt::LeftButton);
        // No primary image is stored as 2 and replace as 1; both were still 0 after the cancelled
        // dialog.
        EXPECT_EQ(GetFileMergeSettings().primaryImage, 2);
        EXPECT_EQ(GetFileMergeSettings().order, 1);
    }
    SaveFileMergeSettings();
    EXPECT_EQ(GetProfileInt(QStringLiteral("File Merge"), QStringLiteral("PrimaryImage"), -9), 2);
    // The value 3 lies just above the highest choice and -1 just below the lowest, so the load
    // that follows meets both ends of the range.
    WriteProfileInt(QStringLiteral("File Merge"), QStringLiteral("PrimaryImage"), 3);
    WriteProfileInt(QStringLiteral("File Merge"), QStringLiteral("Order"), -1);
    LoadFileMergeSettings();
    EXPECT_EQ(GetFileMergeSettings().primaryImage, 0);
    EXPECT_EQ(GetFileMergeSettings().order, 0);
    // A missing value keeps the current choice.
    GetFileMergeSettings().order = 2;
    settings.store().DeleteValue(QStringLiteral("File Merge"), QStringLiteral("Order"));
    LoadFileMergeSettings();
    EXPECT_EQ(GetFileMergeSettings().order, 2);
    // Puts the defaults back, since the settings object outlives this test.
    GetFileMergeSettings() = FileMergeSettings{};
}

} // namespace

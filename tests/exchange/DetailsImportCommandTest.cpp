// The import command driven through its real open dialog: the file imported with the main
// window disabled, the freeze guard held and the busy text shown; all of it given back on
// every way out, also when a job operation fails on line 3; Cancel changes nothing; "&Setup"
// opens the import set-up dialog over the file dialog, which stays open.
#include "exchange/DetailsImportCommand.h"
#include "exchange/DetailsImportSettings.h"
#include "exchange/ImportSetupDlg.h"

#include "images/ImageStore.h"
#include "document/Document.h"
#include "document/DocumentFoldersEvents.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "platform/ui/DialogSeam.h"
#include "tests/document/FakeJobApplication.h"
#include "tests/support/EventLines.h"

#include <QApplication>
#include <QRadioButton>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QString kCmdLast = QStringLiteral("{L}");

// Writes down the bracket events and, at each subject added, the state the run holds.
struct CmdRunLog : EventLines {
    // Folders and items have bracket events of their own, logged under the same word, so one
    // import shows two "begin" and two "end" lines.
    CmdRunLog()
    {
        Record<FolderMultipleBeginEvent>(QStringLiteral("begin"));
        Record<ItemMultipleBeginEvent>(QStringLiteral("begin"));
        Record<FolderMultipleEndEvent>(QStringLiteral("end"));
        Record<ItemMultipleEndEvent>(QStringLiteral("end"));
        // The state is read while the event is being sent, which is the one moment the test can
        // see the window, the guard and the busy text in the middle of a run.
        Record<AddItemEvent>([this](AddItemEvent &) {
            ++added;
            return QStringLiteral("add %1 window %2 frozen %3 busy %4")
                .arg(added)
                .arg(window->isEnabled() ? "on" : "off")
                .arg(doc->GuardDepth())
                .arg(*busy ? "on" : "off");
        });
    }
    // None of the three pointers is owned. The handler follows them without a test, so they must
    // be set before the log is attached to the document.
    CTheDocument *doc = nullptr;
    QWidget *window = nullptr;
    const bool *busy = nullptr;
    int added = 0;
};

// The order of the members matters: doc takes the address of app, and scoped refers to boxes, so
// each is built after what it uses and destroyed before it.
struct ImportCommand : ::testing::Test {
    QTemporaryDir dir;
    FakeJobApplication app;
    CTheDocument doc{&app};
    QWidget mainWindow;
    ui::RecordingDialogs boxes;
    ui::ScopedDialogs scoped{boxes};
    bool busy = false;
    int busyCalls = 0;
    // The busy indicator handed to the import.
    const DetailsImportBusyText busyText = [this](bool shown) {
        // Two calls in a row with the same value fail here, and because busy starts as false the
        // first call has to be the one that shows the text.
        EXPECT_NE(busy, shown) << "the busy text is shown and removed in turn";
        busy = shown;
        ++busyCalls;
    };
    CmdRunLog log;
    // Set from inside the dialog's event loop. The tests check it afterwards, because an ASSERT
    // that fails in a timer's lambda leaves that lambda and not the test.
    bool dialogSeen = false;
    bool setupEnabled = true;
    QString dialogFolder;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app.filesPath = dir.path();
        ASSERT_TRUE(doc.NewFile());
        CDetailsFields &fields = doc.ItemFields();
        fields.RemoveAll();
        CDetailsFields::FIELD f;
        f.id = kCmdLast;
        f.name = QStringLiteral("Last Name");
        f.special = DetailRoleLastName;
        fields.Add(f);
        DetailsImportSettings &s = GetDetailsImportSettings();
        // The settings are one object shared by the whole process, so they are reset before each
        // test as well as after it.
        s = DetailsImportSettings();
        // The last number is the field's place in the line, counted from 1: the surname is the
        // first field.
        s.fieldMap.SetColumn(QStringLiteral("Last Name"), {0, 0, 1});
        s.path = dir.path() + QLatin1Char('/');
        log.doc = &doc;
        log.window = &mainWindow;
        log.busy = &busy;
        // Comes after NewFile and the field set-up, so the log holds nothing but what the import
        // sends.
        doc.Attach(&log);
        mainWindow.show();
    }
    // The log is declared after the document and dies before it, so it must be detached first or
    // the document would keep a pointer to it. The set-up function is removed because it can hold
    // references to locals of a finished test.
    void TearDown() override
    {
        doc.Detach(&log);
        SetDetailsImportSetupDialog(nullptr);
        GetDetailsImportSettings() = DetailsImportSettings();
    }

    // The bytes are written as given, so a test chooses its own line ends. The folder must exist
    // already. The file is closed when the function returns, before the import opens it.
    QString WriteFile(const char *name, const QByteArray &text)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    /// Answers the open dialog with the path (or cancels it when empty).
    void AnswerWith(const QString &path)
    {
        // Has to be called before the import. The command does not return while its dialog is
        // open, so the answer is queued and runs in the dialog's own event loop.
        QTimer::singleShot(0, [this, path] {
            auto *dlg = dynamic_cast<CDetailsItemsImportOpenDlg *>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            dialogSeen = true;
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Text file to import details"));
            // Button and folder are noted before the answer, while the dialog still exists, and
            // compared after the command has returned.
            setupEnabled = dlg->SetupButton()->isEnabled();
            dialogFolder = dlg->directory().absolutePath();
            if (path.isEmpty()) {
                dlg->reject();
                return;
            }
            dlg->selectFile(path);
            dlg->accept();
            // If accept did not take the name, the dialog would stay open and the command would
            // never return; rejecting it lets the test go on and fail on its checks.
            if (dlg->isVisible())
                dlg->reject();
        });
    }

    std::vector<QString> Items() const { return doc.GetItemIds().Items(); }
};

TEST_F(ImportCommand, ImportsTheChosenFileWithTheWindowDisabledFrozenAndBusy)
{
    // The file lies one folder below the stored path, so that the change of "Path" from the outer
    // folder to "in/" can be seen.
    QDir().mkpath(dir.filePath(QStringLiteral("in")));
    const QString path = WriteFile("in/list.txt", "Abel\r\nBrown\r\n");
    AnswerWith(path);
    OnImportTextFile(doc, &mainWindow, busyText);
    ASSERT_TRUE(dialogSeen);
    EXPECT_EQ(dialogFolder, dir.path()) << "the dialog opens in the folder of \"Path\"";
    EXPECT_TRUE(setupEnabled);
    // Both additions lie inside both brackets, and a guard depth of 1 shows that the document is
    // frozen once and not once for each line.
    EXPECT_EQ(log.lines, (QStringList{QStringLiteral("begin"), QStringLiteral("begin"),
                                      QStringLiteral("add 1 window off frozen 1 busy on"),
                                      QStringLiteral("add 2 window off frozen 1 busy on"), QStringLiteral("end"),
                                      QStringLiteral("end")}));
    EXPECT_EQ(Items().size(), 2u);
    EXPECT_EQ(GetDetailsImportSettings().path, dir.filePath(QStringLiteral("in/")));
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_FALSE(busy);
    // Once on and once off for the whole file, however many lines it has.
    EXPECT_EQ(busyCalls, 2);
    EXPECT_EQ(doc.GuardDepth(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(boxes.messageBoxes.empty());
    EXPECT_TRUE(app.errors.isEmpty());
}

TEST_F(ImportCommand, AFailureOnLineThreeKeepsLinesOneAndTwoAndGivesEverythingBack)
{
    // Line 3 names an image file to load, and the image store cannot make a bitmap for it.
    const QString path = WriteFile("list.txt", "Abel\nBrown\nCole,x.png\nDent,y.png\n");
    DetailsImportSettings &s = GetDetailsImportSettings();
    // The image name is the second field, so the first two lines name no image and pass before the
    // factory is needed.
    s.image = {0, 0, 2};
    s.itemMatchImage = true;
    s.matchBy = 1;
    s.matchImage = 3;
    // The factory hands back an empty bitmap, which makes the image operation itself fail in the
    // middle of the run.
    JobImages::Of(doc).Store().SetBitmapFactory([] { return CImageStore::Bitmap(); });
    AnswerWith(path);
    OnImportTextFile(doc, &mainWindow, busyText);
    ASSERT_TRUE(dialogSeen);
    EXPECT_EQ(log.lines.first(), QStringLiteral("begin"));
    // Both closing events still come, and come last, so listeners that began a bracket can finish
    // it after a failure.
    EXPECT_EQ(log.lines.mid(log.lines.size() - 2), (QStringList{QStringLiteral("end"), QStringLiteral("end")}));
    EXPECT_EQ(log.lines.count(QStringLiteral("end")), 2);
    EXPECT_EQ(log.lines.count(QStringLiteral("begin")), 2);
    EXPECT_EQ(log.added, 3) << "line 4 is not read";
    EXPECT_EQ(app.errors.size(), 1) << "one error box";
    EXPECT_TRUE(boxes.messageBoxes.empty());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_FALSE(busy);
    EXPECT_EQ(doc.GuardDepth(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The items are searched by surname, so the test does not depend on the order in which the
    // document lists them.
    bool abel = false, brown = false;
    for (const QString &item : Items()) {
        abel |= doc.GetItemValue(item, kCmdLast).Text() == QStringLiteral("Abel");
        brown |= doc.GetItemValue(item, kCmdLast).Text() == QStringLiteral("Brown");
    }
    EXPECT_TRUE(abel && brown) << "lines 1 and 2 stay";
    // The image that failed leaves no entry behind.
    EXPECT_EQ(JobImageOperations::Of(doc).GetImageCount(), 0);
}

TEST_F(ImportCommand, ADisabledWindowStaysDisabled)
{
    const QString path = WriteFile("list.txt", "Abel\n");
    // The command must put back the state it found; simply enabling the window at the end would
    // pass the other tests and fail this one.
    mainWindow.setEnabled(false);
    AnswerWith(path);
    OnImportTextFile(doc, &mainWindow, busyText);
    ASSERT_TRUE(dialogSeen);
    EXPECT_EQ(Items().size(), 1u);
    EXPECT_FALSE(mainWindow.isEnabled());
}

TEST_F(ImportCommand, CancelChangesNothing)
{
    const QString before = GetDetailsImportSettings().path;
    AnswerWith(QString());
    OnImportTextFile(doc, &mainWindow, busyText);
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(GetDetailsImportSettings().path, before);
    // Not even an empty pair of brackets is sent, so listeners do not refresh for a cancelled
    // import.
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(busyCalls, 0);
    EXPECT_TRUE(Items().empty());
}

TEST_F(ImportCommand, SetupButtonOpensTheInstalledDialogAndTheFileDialogStays)
{
    int shown = 0;
    // An installed function takes the place of the program's own set-up dialog. It captures locals
    // by reference, and TearDown removes it.
    SetDetailsImportSetupDialog([&](CTheDocument &d, QWidget *parent) {
        EXPECT_EQ(&d, &doc);
        EXPECT_NE(parent, nullptr);
        ++shown;
    });
    bool stillOpen = false;
    // AnswerWith does not fit here, since the button has to be pressed while the file dialog is
    // open and before it is closed.
    QTimer::singleShot(0, [&] {
        auto *dlg = dynamic_cast<CDetailsItemsImportOpenDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_TRUE(dlg->SetupButton()->isEnabled());
        QTest::mouseClick(dlg->SetupButton(), Qt::LeftButton);
        // The click is handled before mouseClick returns, so this is the state after the set-up
        // has come and gone.
        stillOpen = dlg->isVisible();
        dlg->reject();
    });
    OnImportTextFile(doc, &mainWindow, busyText);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(ImportCommand, SetupOpensTheImportSetupDialogWhoseOkStoresTheSettings)
{
    // Starts from the other layout, so that 0 at the end can only come from the set-up dialog.
    GetDetailsImportSettings().fileType = 1;
    bool setupSeen = false;
    bool parentIsFileDialog = false;
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
        auto *dlg = dynamic_cast<CDetailsItemsImportOpenDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        // Queued before the click, because the click does not return until the set-up dialog
        // closes. The inner timer then fires in that dialog's loop, when it is the active modal
        // window. dlg is captured by value, as the outer lambda's local; the flags belong to the
        // test and live longer.
        QTimer::singleShot(0, [&, dlg] {
            auto *setup = dynamic_cast<CItemsDetailsImportSetupDlg *>(QApplication::activeModalWidget());
            ASSERT_NE(setup, nullptr);
            setupSeen = true;
            parentIsFileDialog = setup->parentWidget() == dlg;
            // The dialog's controls carry their numeric id as object name, which is how the button
            // is found.
            auto *fixed = setup->findChild<QRadioButton *>(QString::number(CItemsDetailsImportSetupDlg::IDC_FIXED));
            ASSERT_NE(fixed, nullptr);
            QTest::mouseClick(fixed, Qt::LeftButton);
            setup->accept();
        });
        QTest::mouseClick(dlg->SetupButton(), Qt::LeftButton);
        stillOpen = dlg->isVisible();
        dlg->reject();
    });
    OnImportTextFile(doc, &mainWindow, busyText);
    EXPECT_TRUE(setupSeen);
    EXPECT_TRUE(parentIsFileDialog);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(GetDetailsImportSettings().fileType, 0) << "OK stored the fixed layout";
    EXPECT_TRUE(log.lines.isEmpty());
}

} // namespace

// The export command driven through its real save dialog: the file written, the folder
// remembered, the main window enabled again, "&Setup" enabled, and the "Cannot create file."
// box when the file cannot be made.
#include "exchange/DetailsExportCommand.h"
#include "exchange/DetailsExportSettings.h"

#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "tests/images/ImageOperationsFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Answers Yes to the dialog's create question; with blockWith set, it first replaces that
// folder by a file, so that the chosen file cannot be created afterwards.
struct Boxes : ui::RecordingDialogs {
    QString blockWith;
    int MessageBox(const ui::MessageBoxRequest &request) override
    {
        if (!blockWith.isEmpty()) {
            // The chosen file's folder turns into a plain file: nothing can be made in it.
            QDir(blockWith).removeRecursively();
            QFile blocker(blockWith);
            blocker.open(QIODevice::WriteOnly);
        }
        return RecordingDialogs::MessageBox(request);
    }
};

bool IsCannotCreate(const ui::MessageBoxRequest &box)
{
    return box.text.startsWith(QStringLiteral("Cannot create file."));
}

struct ExportCommand : ::testing::Test {
    imageops::OpsJob job;
    QWidget mainWindow;
    Boxes boxes;
    ui::ScopedDialogs scoped{boxes};
    bool dialogSeen = false;
    bool setupEnabled = true;

    void SetUp() override
    {
        GetDetailsExportSettings() = DetailsExportSettings();
        GetDetailsExportSettings().FieldMap.AddPseudoField(QStringLiteral("{image:no}"), 0);
        job.Fill(1);
        CDetailsValues values;
        job.doc->AddItem(QString(), QString(), values);
        mainWindow.show();
        boxes.defaultMessageBoxAnswer = IDYES;
    }
    void TearDown() override { GetDetailsExportSettings() = DetailsExportSettings(); }

    /// Answers the save dialog with the path (or cancels it when empty).
    void AnswerWith(const QString &path)
    {
        QTimer::singleShot(0, [this, path] {
            auto *dlg = dynamic_cast<CDetailsItemsExportOpenDlg *>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            dialogSeen = true;
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Text file to export details"));
            setupEnabled = dlg->SetupButton()->isEnabled();
            if (path.isEmpty()) {
                dlg->reject();
                return;
            }
            dlg->selectFile(path);
            dlg->accept();
            if (dlg->isVisible())
                dlg->reject(); // a refused name must not leave the test waiting
        });
    }
};

TEST_F(ExportCommand, WritesTheFileAndRemembersItsFolder)
{
    const QString path = job.Path(QStringLiteral("subjects.txt"));
    AnswerWith(path);
    OnExportTextFile(*job.doc, &mainWindow);
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(setupEnabled) << "the set-up dialog is built in";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\r\n"));
    EXPECT_EQ(GetDetailsExportSettings().Path, QFileInfo(path).absolutePath() + QStringLiteral("/"));
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_TRUE(std::none_of(boxes.messageBoxes.begin(), boxes.messageBoxes.end(), IsCannotCreate));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ExportCommand, CancelWritesNothing)
{
    AnswerWith(QString());
    OnExportTextFile(*job.doc, &mainWindow);
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(GetDetailsExportSettings().Path.isEmpty());
    EXPECT_TRUE(boxes.messageBoxes.empty());
}

TEST_F(ExportCommand, UncreatableFileShowsTheBoxWithPathAndReason)
{
    const QString folder = job.Path(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/taken.txt");
    boxes.blockWith = folder;
    AnswerWith(path);
    OnExportTextFile(*job.doc, &mainWindow);
    ASSERT_TRUE(dialogSeen);
    ASSERT_FALSE(boxes.messageBoxes.empty());
    const ui::MessageBoxRequest &box = boxes.messageBoxes.back();
    EXPECT_TRUE(IsCannotCreate(box)) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(path)) << box.text.toStdString();
    EXPECT_GT(box.text.split(QLatin1Char('\n')).size(), 2) << "the system's reason follows the path";
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(mainWindow.isEnabled());
}

TEST_F(ExportCommand, SetupButtonOpensTheInstalledDialog)
{
    int shown = 0;
    SetDetailsExportSetupDialog([&](CTheDocument &doc, QWidget *parent) {
        EXPECT_EQ(&doc, job.doc.get());
        EXPECT_NE(parent, nullptr);
        ++shown;
    });
    QTimer::singleShot(0, [&] {
        auto *dlg = dynamic_cast<CDetailsItemsExportOpenDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_TRUE(dlg->SetupButton()->isEnabled());
        QTest::mouseClick(dlg->SetupButton(), Qt::LeftButton);
        dlg->reject();
    });
    OnExportTextFile(*job.doc, &mainWindow);
    SetDetailsExportSetupDialog(nullptr);
    EXPECT_EQ(shown, 1);
}

} // namespace

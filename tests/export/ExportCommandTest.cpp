// The export command: the wizard run modally over the job, then the chosen type's writer
// handed to the run; Cancel runs nothing; a type that makes no writer is reported and
// nothing runs.

#include "tests/export/ExportWizardFixture.h"

#include "common/MyException.h"
#include "platform/ui/DialogSeam.h"
#include "support/DialogControls.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

using namespace exportwizard;

namespace {

struct RecordingWriter : CExportTo {
    explicit RecordingWriter(CExport &run) : CExportTo(run) {}
    bool ExportItem(const QString &, const ExportBitmapPtr &, const ExportBitmapPtr &, const ExportBitmapPtr &,
                    const CROPSCALE &, bool) override
    {
        return true;
    }
    CExport *Run() const { return m_export; }
};

// The runner captures this object's address, so a job must stay where it was built and not be
// copied or moved.
struct CommandJob : WizardJob {
    std::shared_ptr<FakeType> lab = StandardType(QStringLiteral("Lab"));
    QTemporaryDir out;
    int runs = 0;
    // Compared only with null once the command has returned; the writer itself is not used through
    // it after the run.
    CExportTo *ranWriter = nullptr;
    QString ranExportName;
    ExportRunner runner = [this](CTheDocument &doc, CExportTo &writer, QWidget *) {
        EXPECT_EQ(&doc, job.doc.get());
        ++runs;
        ranWriter = &writer;
        // The cast holds only because the lab type makes RecordingWriter objects; a test with
        // another writer must pass a different runner. The name is copied during the run, while
        // the writer certainly exists.
        ranExportName = static_cast<RecordingWriter &>(writer).Run()->m_exportName;
        return int(QDialog::Accepted);
    };

    CommandJob()
    {
        catalogue.categories.push_back({QStringLiteral("Labs"), {lab}});
        lab->make = [](CExport &run) { return std::make_unique<RecordingWriter>(run); };
    }

    /// Runs the command; drive answers the wizard once it shows.
    bool Run(std::function<void(CExportWizard &)> drive)
    {
        // Queued before the command starts, because RunExportCommand does not return until the
        // wizard has closed.
        QTimer::singleShot(0, [drive] {
            auto *sheet = dynamic_cast<CExportWizard *>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            drive(*sheet);
            // A drive that leaves the wizard open would keep the command waiting forever, so it is
            // cancelled here.
            if (sheet->isVisible())
                sheet->reject();
        });
        return RunExportCommand(*job.doc, catalogue, nullptr, runner);
    }

    static QPushButton *Button(CExportWizard &sheet, int id)
    {
        return ControlOf<QPushButton>(sheet, id);
    }
    static void Press(CExportWizard &sheet, int id) { QTest::mouseClick(Button(sheet, id), Qt::LeftButton); }

    /// Chooses the lab type and goes through to Finish with the output path.
    void ToFinish(CExportWizard &sheet, const QString &path)
    {
        auto *combo = sheet.GetActivePage()->findChild<QComboBox *>(QString::number(TypePage::IDC_CATEGORY));
        ASSERT_NE(combo, nullptr);
        QTest::keyClick(combo, Qt::Key_Down);
        auto *list = sheet.GetActivePage()->findChild<QListWidget *>(QString::number(TypePage::IDC_TYPE));
        ASSERT_NE(list, nullptr);
        // The list draws its entries on its viewport and gives their rectangles in the viewport's
        // coordinates, so the click goes there and not to the list widget.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        // The limit of eight ends the loop when a page refuses to move on; the assertion after it
        // then reports the failure. A failed assertion leaves only this method, not the test that
        // called it.
        for (int guard = 0; guard < 8 && sheet.GetActivePage()->GetTemplateId() != PathsPage::IDD; ++guard)
            CommandJob::Press(sheet, CExportWizard::IdNext);
        ASSERT_EQ(sheet.GetActivePage()->GetTemplateId(), PathsPage::IDD);
        auto *edit = sheet.GetActivePage()->findChild<QLineEdit *>(QString::number(PathsPage::IDC_PATH));
        // The keys add to whatever the box holds, so the exact comparison with the stored path
        // needs it to start empty. The folder name below is selected first and thereby replaced.
        QTest::keyClicks(edit, path);
        auto *folder = sheet.GetActivePage()->findChild<QLineEdit *>(QString::number(PathsPage::IDC_FOLDER));
        folder->selectAll();
        QTest::keyClicks(folder, QStringLiteral("Out"));
    }
};

TEST(ExportCommand, FinishRunsTheChosenTypesWriterOverTheWizardsChoices)
{
    CommandJob c;
    const bool ran = c.Run([&c](CExportWizard &sheet) {
        c.ToFinish(sheet, c.out.path());
        CommandJob::Press(sheet, CExportWizard::IdFinish);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(c.lab->writersMade, 1);
    EXPECT_EQ(c.runs, 1);
    EXPECT_NE(c.ranWriter, nullptr);
    EXPECT_EQ(c.ranExportName, QStringLiteral("Out"));
    EXPECT_EQ(CExport::Settings().Path, c.out.path());
}

// The wizard is taken to its last page and filled in before it is cancelled, so the test tells
// settings stored while moving between pages from those stored at the end.
TEST(ExportCommand, CancelRunsNothingButKeepsTheSettingsOfEarlierPages)
{
    CommandJob c;
    const bool ran = c.Run([&c](CExportWizard &sheet) {
        c.ToFinish(sheet, c.out.path());
        CommandJob::Press(sheet, CExportWizard::IdCancel);
    });
    EXPECT_FALSE(ran);
    EXPECT_EQ(c.lab->writersMade, 0);
    EXPECT_EQ(c.runs, 0);
    EXPECT_EQ(CExport::Settings().TypeIndex, 0);
    EXPECT_TRUE(CExport::Settings().Path.isEmpty()); // stored by Finish only
}

TEST(ExportCommand, TypeMakingNoWriterIsReportedAndNothingRuns)
{
    CommandJob c;
    c.lab->make = nullptr;
    // Message boxes are recorded here instead of being shown, where they would wait for a click.
    // The scope is declared after the recorder, so it ends first.
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scoped(dialogs);
    const bool finished = ReportExceptions([&c] {
        c.Run([&c](CExportWizard &sheet) {
            c.ToFinish(sheet, c.out.path());
            CommandJob::Press(sheet, CExportWizard::IdFinish);
        });
    });
    // False means that an exception left the command: the wizard finished normally, and the
    // failure came when the writer was asked for.
    EXPECT_FALSE(finished);
    // The attempt is counted even though it produced no writer.
    EXPECT_EQ(c.lab->writersMade, 1);
    EXPECT_EQ(c.runs, 0);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
}

// With the folder name "Out" the text file lands in Out/index.txt; with an empty name it lies
// directly under the chosen path. Each case builds a new job and so gets a temporary folder of its
// own.
TEST(ExportCommand, RealWriterAndRunWriteUnderThePathWithTheFolderNameOrWithoutALevel)
{
    struct Case {
        const char *folder;
        const char *textFile;
    } cases[] = {{"Out", "Out/index.txt"}, {"", "index.txt"}};
    for (const Case &k : cases) {
        CommandJob c;
        auto standard = std::make_shared<STANDARD>(QStringLiteral("Lab"), 32, 40, 300, 10, 24, 0, QStringLiteral("l"),
                                                   QStringLiteral("images"), QStringLiteral("index.txt"), false);
        // Takes the place of the job's own catalogue, whose type would make a recording writer
        // that puts nothing on disk.
        struct Catalogue : IExportTypeCatalogue {
            std::shared_ptr<CExportType> type;
            int GetCategoryCount() const override { return 1; }
            QString GetCategoryName(int) const override { return QStringLiteral("Labs"); }
            int GetTypeCount(int) const override { return 1; }
            std::shared_ptr<CExportType> GetType(int c, int i) const override { return c == 0 && i == 0 ? type : nullptr; }
        } catalogue;
        catalogue.type = standard;
        QTimer::singleShot(0, [&c, &k] {
            auto *sheet = dynamic_cast<CExportWizard *>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            c.ToFinish(*sheet, c.out.path());
            auto *folder = sheet->GetActivePage()->findChild<QLineEdit *>(QString::number(PathsPage::IDC_FOLDER));
            folder->selectAll();
            // ToFinish has already typed "Out". Typing an empty name sends no keys, so without
            // this Delete the second case would keep the old one.
            QTest::keyClick(folder, Qt::Key_Delete);
            QTest::keyClicks(folder, QString::fromLatin1(k.folder));
            CommandJob::Press(*sheet, CExportWizard::IdFinish);
            if (sheet->isVisible())
                sheet->reject();
        });
        ui::RecordingDialogs dialogs;
        ui::ScopedDialogs scoped(dialogs);
        EXPECT_TRUE(RunExportCommand(*c.job.doc, catalogue, nullptr, &RunExportDialog)) << k.folder;
        // The run's closing count, once its dialog has gone.
        ASSERT_EQ(dialogs.messageBoxes.size(), 1u) << k.folder;
        EXPECT_TRUE(dialogs.messageBoxes[0].text.startsWith(QStringLiteral("Finished, "))) << k.folder;
        EXPECT_TRUE(QFileInfo::exists(c.out.filePath(QString::fromLatin1(k.textFile)))) << k.folder;
        // An empty folder name must add no level at all, not even one under a substitute name.
        EXPECT_FALSE(QFileInfo::exists(c.out.filePath(QStringLiteral("_")))) << k.folder;
    }
}

} // namespace

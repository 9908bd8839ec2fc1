// A yearbook CD of 120 subjects and an images export of the same 120 pictures, each picture a
// camera-size JPEG (4000 x 3000, quality 92, with grain) linked from disk: the CD writes them at
// 320 x 400 through the export wizard's run dialog, and again as a user makes it (File > Export:
// the wizard driven by clicks and keys to "PSPA yearbook CD", the folder typed, Finish), again
// through the running program (its main window, the job open in it, File > Export chosen from
// the menu bar, the same wizard clicks: the main window's idle processing and repaints take
// part), and the images export at 200 x 250 through the "Export images" dialog. The pictures are made once with the program's own JPEG writer and kept
// in the cache folder.
//
// The process works on the cores it is allowed (its affinity, as taskset sets it), N of them.
// Anchor of each: N vipsthumbnail processes at once, one thread each (VIPS_CONCURRENCY=1), each
// given its share of the files in turn, making the same sizes (shrunk and cut to fill, quality
// 90), until the last ends. The sides take turns in each round, first one then the other
// starting; the median of the rounds' ratios is the figure, with the spread (lowest to
// highest). Goal of each: at most 0.6 times its anchor on clean cores, 1.0 on cores shared with
// another build (--shared); the files are checked to be all there. The last lines are
// "CD/vipsthumbnail R (goal G)", "images export/vipsthumbnail R (goal G)", "CD through the
// wizard/vipsthumbnail R (goal G)" and "CD through the main window/vipsthumbnail R (goal G)". Exit code 1 when a goal is missed, 2 when a side cannot
// run; a message box or any other dialog the export shows (a full disk, a folder it may not
// write) is such a side: its text is printed and the run ends (bench/support/UnexpectedDialogs.h).
// Run a release build: bench_export_speed [--shared] [count (120)] [rounds (3)] [output folder
// (the temporary folder)], pinned with taskset. The exports write into new folders inside the
// output folder.

#include "app/MainFrame.h"
#include "app/Options.h"
#include "app/ProgramServices.h"
#include "app/ScreenFrames.h"
#include "app/TamonExe.h"
#include "bench/support/CachedFile.h"
#include "bench/support/CameraFiles.h"
#include "bench/support/JobPictures.h"
#include "bench/support/UnexpectedDialogs.h"
#include "common/Thread.h"
#include "document/MatchTable.h"
#include "engine/imaging/JpegCodec.h"
#include "export/ImageExportJob.h"
#include "export/ImageExportSettings.h"
#include "export/ImagesExportDlg.h"
#include "export/wizard/ExportPages.h"
#include "export/wizard/ExportRunDlg.h"
#include "export/wizard/ExportWizard.h"
#include "export/wizard/ExportWizardCommand.h"
#include "export/wizard/ExportSettings.h"
#include "export/wizard/ExportTypes.h"
#include "images/ImageViewRequests.h"
#include "images/ImagesList.h"
#include "images/JobImageOperations.h"
#include "images/JobStoredBitmaps.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

using benchcamera::Spread;
using benchharness::Median;
using benchharness::SecondsSince;

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kCdWidth = 320, kCdHeight = 400;
constexpr int kExportWidth = 200, kExportHeight = 250;

QStringList MakeFiles(const QString &folder, int count)
{
    return benchcamera::CameraJpegFiles(folder, "DSC", count, kWidth, kHeight,
                                        [](const QImage &picture) { return jvqImage::EncodeJpeg(picture, 92, 300, 300); });
}

// The images the view would give: every image, none selected.
class AllImages : public IImagesViewChoice
{
public:
    explicit AllImages(std::vector<QString> ids) : m_ids(std::move(ids)) {}
    std::vector<QString> SelectedImageIds() override { return {}; }
    std::vector<QString> ShownImageIds() override { return m_ids; }

private:
    std::vector<QString> m_ids;
};

// The control of the wizard's page that shows, by its id; null when there is none.
template <class W>
W *OnPage(const CExportWizard &sheet, int id)
{
    return sheet.GetActivePage()->findChild<W *>(QString::number(id));
}

int JpegFilesUnder(const QString &folder)
{
    int n = 0;
    QDirIterator it(folder, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// A job of one subject per file, in two grades, each subject's picture the file linked from
// disk (as "Reference" imports keep them).
struct SpeedJob {
    benchharness::BenchJobFile job;
    std::vector<QString> images;
    benchdialogs::UnexpectedDialogs &unexpected;
    QString output; // where the exports' folders are made

    SpeedJob(const QStringList &files, benchdialogs::UnexpectedDialogs &dialogs, QString outputFolder)
        : unexpected(dialogs), output(std::move(outputFolder))
    {
        images = FillJob(*job.doc, files);
    }

    // One subject per file in two grades into an open job; the images' ids.
    static std::vector<QString> FillJob(CTheDocument &doc, const QStringList &files)
    {
        std::vector<QString> ids;
        const QString grades[] = {doc.AddFolder(QString(), QStringLiteral("Grade 5"), {}),
                                  doc.AddFolder(QString(), QStringLiteral("Grade 6"), {})};
        for (int i = 0; i < files.size(); ++i) {
            const QString subject =
                doc.AddItem(grades[i % 2], QStringLiteral("Pupil %1").arg(i, 3, 10, QLatin1Char('0')), {});
            const QString stored =
                JobStoredBitmaps::Of(doc).CreateImageBitmaps(benchharness::SyntheticPicture(200, 150, i), true, {}).id;
            JobImageOperations::Of(doc).InsertImage(-1, stored, files[i], true, {});
            const std::int32_t number = JobImageOperations::Of(doc).GetImageCount();
            CMatchTable &table = doc.GetMatchTable();
            doc.MatchWithSubject(table.GetAt(table.FindImage(number)).id, subject);
            ids.push_back(doc.GetImageIdByNumber(number));
        }
        return ids;
    }

    // A new folder for one export's files: in the output folder, else the temporary folder.
    QString OutputTemplate() const
    {
        return output.isEmpty() ? QString() : output + QStringLiteral("/export-XXXXXX");
    }

    // The CD through the run dialog, as the export command makes it; seconds and files written.
    std::pair<double, int> Cd()
    {
        QTemporaryDir out(OutputTemplate());
        if (!out.isValid())
            return {-1, 0};
        CExport::Settings() = EXPORT_SETTINGS();
        CExport::Settings().Path = out.path();
        const YEARBOOK type(QStringLiteral("Yearbook"), kCdWidth, kCdHeight, 300, 10, false, kCdWidth, kCdHeight, 300,
                            QStringLiteral(":^/^@^G^l^f^h^p^t^"), QString(), 10, false, QStringLiteral("CD"));
        CExport run(*job.doc);
        run.SetExportName(QStringLiteral("run"));
        const Clock::time_point start = Clock::now();
        const std::unique_ptr<CExportTo> writer = type.CreateExportTo(run);
        CExportDlg dlg(*job.doc, *writer);
        unexpected.Allow(&dlg);
        if (dlg.exec() != 1)
            return {-1, 0};
        const double seconds = SecondsSince(start);
        return {seconds, JpegFilesUnder(out.path())};
    }

    // Drives the export wizard, once it is the modal window, by clicks and keys to "PSPA
    // yearbook CD", Next to the paths page, the folder typed into path, and clicks Finish,
    // noting when; driven stays false when it could not get there (why is printed).
    void DriveWizardSoon(const QString &path, Clock::time_point &finish, bool &driven)
    {
        QTimer::singleShot(0, [this, path, &finish, &driven] {
            auto *sheet = dynamic_cast<CExportWizard *>(QApplication::activeModalWidget());
            if (!sheet) {
                std::fprintf(stderr, "error: the export wizard did not open\n");
                return;
            }
            unexpected.Allow(sheet);
            auto *combo = OnPage<QComboBox>(*sheet, CExportWhatPpg::IDC_CATEGORY);
            for (int guard = 0; combo && guard < 4 && combo->currentText() != QStringLiteral("Yearbook"); ++guard)
                QTest::keyClick(combo, Qt::Key_Down);
            auto *list = OnPage<QListWidget>(*sheet, CExportWhatPpg::IDC_TYPE);
            const auto found = list ? list->findItems(QStringLiteral("PSPA yearbook CD"), Qt::MatchExactly)
                                    : QList<QListWidgetItem *>();
            if (found.size() != 1) {
                std::fprintf(stderr, "error: no \"PSPA yearbook CD\" on the wizard's type page\n");
                sheet->reject();
                return;
            }
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
            auto *next = sheet->findChild<QPushButton *>(QString::number(CExportWizard::IdNext));
            for (int guard = 0; next && guard < 8 && sheet->GetActivePage()->GetTemplateId() != CExportPathsPpg::IDD;
                 ++guard)
                QTest::mouseClick(next, Qt::LeftButton);
            if (sheet->GetActivePage()->GetTemplateId() != CExportPathsPpg::IDD) {
                std::fprintf(stderr, "error: Next stopped on the wizard's page %d\n",
                             sheet->GetActivePage()->GetTemplateId());
                sheet->reject();
                return;
            }
            auto *pathEdit = OnPage<QLineEdit>(*sheet, CExportPathsPpg::IDC_PATH);
            auto *folder = OnPage<QLineEdit>(*sheet, CExportPathsPpg::IDC_FOLDER);
            auto *done = sheet->findChild<QPushButton *>(QString::number(CExportWizard::IdFinish));
            if (!pathEdit || !folder || !done) {
                std::fprintf(stderr, "error: the wizard's paths page has no path, folder or Finish\n");
                sheet->reject();
                return;
            }
            pathEdit->selectAll();
            QTest::keyClicks(pathEdit, path);
            folder->selectAll();
            QTest::keyClicks(folder, QStringLiteral("CD"));
            driven = true;
            finish = Clock::now();
            QTest::mouseClick(done, Qt::LeftButton);
        });
    }

    // The CD as a user makes it: File > Export, the wizard driven by clicks and keys to
    // "PSPA yearbook CD", Next to the paths page, the folder typed, Finish, and the run in the
    // export progress dialog. Timed from the click on Finish; seconds and files written, -1
    // seconds when the wizard could not be driven there (why is printed).
    std::pair<double, int> CdThroughTheWizard()
    {
        QTemporaryDir out(OutputTemplate());
        if (!out.isValid())
            return {-1, 0};
        CExport::Settings() = EXPORT_SETTINGS();
        const CExportCatalogueTypes catalogue;
        Clock::time_point finish{};
        bool driven = false;
        DriveWizardSoon(out.path(), finish, driven);
        const bool ran = RunExportCommand(*job.doc, catalogue, nullptr, [this](CTheDocument &doc, CExportTo &writer,
                                                                                QWidget *parent) {
            CExportDlg dlg(doc, writer, parent);
            unexpected.Allow(&dlg);
            return dlg.exec();
        });
        if (!ran || !driven)
            return {-1, 0};
        const double seconds = SecondsSince(finish);
        return {seconds, JpegFilesUnder(out.path())};
    }

    // The same through the running program: its main window shown, the job open in it, the
    // File menu's "&Export ..." triggered as a click on it does, the same wizard clicks, the
    // run in the program's own export dialog. Timed from the click on Finish to the closing
    // count the program shows once the dialog has closed.
    std::pair<double, int> CdThroughTheMainWindow(CTamonEXE &program)
    {
        QTemporaryDir out(OutputTemplate());
        if (!out.isValid())
            return {-1, 0};
        CExport::Settings() = EXPORT_SETTINGS();
        QAction *exportAction = nullptr;
        for (QAction *menu : program.MainFrame()->menuBar()->actions())
            if (menu->menu() && menu->text() == QStringLiteral("&File"))
                for (QAction *action : menu->menu()->actions())
                    if (action->text().startsWith(QStringLiteral("&Export")))
                        exportAction = action;
        if (!exportAction || !exportAction->isEnabled()) {
            std::fprintf(stderr, "error: no enabled \"&Export ...\" in the main window's File menu\n");
            return {-1, 0};
        }
        Clock::time_point finish{};
        bool driven = false;
        DriveWizardSoon(out.path(), finish, driven);
        // The program tells the closing count in a box once the dialog has closed: the run
        // is over then, and the box is answered; any other box ends the benchmark.
        CountAnswered count(unexpected);
        const ui::ScopedDialogs answering(count);
        exportAction->trigger();
        if (!driven || !count.seen) {
            std::fprintf(stderr, "error: the program's export %s\n", driven ? "showed no closing count" : "did not run");
            return {-1, 0};
        }
        const double seconds = std::chrono::duration<double>(count.seen.value() - finish).count();
        return {seconds, JpegFilesUnder(out.path())};
    }

    // Answers the export's closing count ("Finished, 120 exported"), noting when it came;
    // every other question goes to the benchmark's own watch.
    struct CountAnswered : ui::Dialogs {
        explicit CountAnswered(benchdialogs::UnexpectedDialogs &others) : rest(others) {}
        int MessageBox(const ui::MessageBoxRequest &request) override
        {
            if (seen || !request.text.startsWith(QStringLiteral("Finished, ")))
                return rest.MessageBox(request);
            seen = Clock::now();
            return IDOK;
        }
        std::optional<ui::FileDialogResult> FileDialog(const ui::FileDialogRequest &request) override
        {
            return rest.FileDialog(request);
        }
        std::optional<QString> FolderDialog(const ui::FolderDialogRequest &request) override
        {
            return rest.FolderDialog(request);
        }
        std::optional<QColor> ColorDialog(const ui::ColorDialogRequest &request) override
        {
            return rest.ColorDialog(request);
        }
        bool PrintDialog(const ui::PrintDialogRequest &request) override { return rest.PrintDialog(request); }

        benchdialogs::UnexpectedDialogs &rest;
        std::optional<Clock::time_point> seen;
    };

    // The images export through its dialog's Start; seconds and files written.
    std::pair<double, int> ImagesExport()
    {
        QTemporaryDir out(OutputTemplate());
        if (!out.isValid())
            return {-1, 0};
        CImageExportSettings &settings = CImageExportSettings::Get();
        settings = CImageExportSettings();
        settings.Path = out.path();
        settings.SameSize = false;
        settings.SizeX = kExportWidth;
        settings.SizeY = kExportHeight;
        settings.DPI = 300;
        DocumentExportJob exportJob(*job.doc);
        AllImages view(images);
        CImagesExportDlg dlg(exportJob, view, nullptr);
        auto *start = dlg.findChild<QPushButton *>(QString::number(CImagesExportDlg::IDC_START));
        if (!start)
            return {-1, 0};
        const Clock::time_point began = Clock::now();
        start->click();
        const double seconds = SecondsSince(began);
        return {seconds, JpegFilesUnder(out.path())};
    }
};


// Lets the export dialog the program opens itself run unasked: it is the benchmark's own run.
class AllowExportDialogs : public QObject
{
public:
    explicit AllowExportDialogs(benchdialogs::UnexpectedDialogs &dialogs) : m_dialogs(dialogs)
    {
        qApp->installEventFilter(this);
    }
    ~AllowExportDialogs() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *dialog = dynamic_cast<CExportDlg *>(watched))
                m_dialogs.Allow(dialog);
        return false;
    }

private:
    benchdialogs::UnexpectedDialogs &m_dialogs;
};

struct Side {
    const char *name;
    QSize size;
    std::vector<double> seconds, anchor, ratios;
    bool complete = true;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    // The settings the wizard and the dialogs keep stay in this process.
    const ScopedAppSettings settings;
    bool shared = false;
    std::vector<const char *> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shared") == 0)
            shared = true;
        else
            args.push_back(argv[i]);
    }
    const int count = args.size() > 0 ? std::max(1, std::atoi(args[0])) : 120;
    const int rounds = args.size() > 1 ? std::max(1, std::atoi(args[1])) : 3;
    if (QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail")).isEmpty()) {
        std::fprintf(stderr, "error: no vipsthumbnail (libvips-tools)\n");
        return 2;
    }
    const int n = jvq::AllowedCoreCount();
    std::printf("allowed cores (affinity): %d\n", n);

    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                          + QStringLiteral("/quorvantelle-bench/export_speed");
    const Clock::time_point made = Clock::now();
    const QStringList files = MakeFiles(cache, count);
    qint64 bytes = 0;
    for (const QString &f : files)
        bytes += QFileInfo(f).size();
    std::printf("pictures ready: %d files of %dx%d q92, %.1f MB each on average (%.1f s)\n", count, kWidth, kHeight,
                double(bytes) / count / 1e6, SecondsSince(made));
    std::fflush(stdout);

    // Nobody answers a question here: one ends the run with its text.
    benchdialogs::UnexpectedDialogs unexpected;
    SpeedJob job(files, unexpected, args.size() > 2 ? QString::fromLocal8Bit(args[2]) : QString());

    // The running program, as main starts it, with the same subjects and pictures in its job.
    const QTemporaryDir programFiles;
    GetOptions().filesPath = programFiles.path();
    const ProgramServices services = MakeProgramServices();
    CTamonEXE::Environment environment;
    environment.splash.closeDelayMs = 0;
    environment.frameFactory = MakeProgramFrameFactory(services);
    environment.services = services.application;
    environment.makeDocument = MakeJobShellDocumentFactory(services.print);
    CTamonEXE program(std::move(environment));
    if (!program.InitInstance() || !program.Document() || !program.Document()->Document()) {
        std::fprintf(stderr, "error: the program did not start\n");
        return 2;
    }
    CTheDocument &programJob = *program.Document()->Document();
    if (!programJob.IsOpen() && !programJob.NewFile()) {
        std::fprintf(stderr, "error: the program could not make a new job\n");
        return 2;
    }
    SpeedJob::FillJob(programJob, files);
    const AllowExportDialogs allowExport(unexpected);

    Side sides[] = {{"CD", QSize(kCdWidth, kCdHeight), {}, {}, {}},
                    {"images export", QSize(kExportWidth, kExportHeight), {}, {}, {}},
                    {"CD through the wizard", QSize(kCdWidth, kCdHeight), {}, {}, {}},
                    {"CD through the main window", QSize(kCdWidth, kCdHeight), {}, {}, {}}};
    for (int round = 1; round <= rounds; ++round) {
        const bool programFirst = round % 2 == 1;
        for (int s = 0; s < 4; ++s) {
            Side &side = sides[s];
            std::pair<double, int> ours{-1, 0};
            double anchor = -1;
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == programFirst)
                    ours = s == 0   ? job.Cd()
                           : s == 1 ? job.ImagesExport()
                           : s == 2 ? job.CdThroughTheWizard()
                                    : job.CdThroughTheMainWindow(program);
                else
                    anchor = benchcamera::VipsProcesses(files, n, side.size, {QStringLiteral("--smartcrop=centre")},
                                                         QStringLiteral("%s.jpg[Q=90]"));
            }
            if (ours.first < 0 || anchor < 0) {
                std::fprintf(stderr, "error: the %s or its anchor did not run\n", side.name);
                std::_Exit(2); // the program's windows and threads are not waited for
            }
            side.complete = side.complete && ours.second == count;
            side.seconds.push_back(ours.first);
            side.anchor.push_back(anchor);
            side.ratios.push_back(ours.first / anchor);
            std::printf("round %d (%s first): %s %.2f s (%d files), %d vipsthumbnail processes %.2f s (%.3f)\n", round,
                        programFirst ? "program" : "vipsthumbnail", side.name, ours.first, ours.second, n, anchor,
                        ours.first / anchor);
            std::fflush(stdout);
        }
    }
    const double goal = shared ? 1.0 : 0.6;
    bool met = true;
    for (const Side &side : sides) {
        std::printf("%s: median of %d rounds (spread), %d files at %dx%d on %d cores: %s s, anchor %s s, ratio %s "
                    "(goal %.1f), every file written: %s\n",
                    side.name, rounds, count, side.size.width(), side.size.height(), n,
                    qPrintable(Spread(side.seconds, "%.2f")), qPrintable(Spread(side.anchor, "%.2f")),
                    qPrintable(Spread(side.ratios, "%.3f")), goal, side.complete ? "yes" : "NO");
        met = met && side.complete && Median(side.ratios) <= goal;
    }
    for (const Side &side : sides) {
        const double ratio = Median(side.ratios);
        std::printf("%s/vipsthumbnail %.3f (goal %.1f) %s\n", side.name, ratio, goal, ratio <= goal ? "met" : "MISSED");
    }
    programJob.SetModified(false);
    program.ExitInstance();
    return met ? 0 : 1;
}

// Stopping the import at each point of the worker's protocol: inside a sent call (the
// worker waits for it), inside a posted question (a message box open, an insertion under
// way), while a file is held back, and from the event loop right after each of these. The
// import must end as stopped, with the dialog usable, every time.

#include "ImportFromDiskFixture.h"
#include "images/JobImageOperations.h"

#include <QTimer>

using namespace diskimport;

namespace {

enum class Point { Progress0, Progress100, FailedBox, Inserting, Done, Held, AtStart };
enum class How { Inside, Queued };

struct StopCase
{
    const char *name;
    Point point;
    How how;
};

void PrintTo(const StopCase &c, std::ostream *os)
{
    *os << c.name;
}

class ImportFromDiskStop : public testing::TestWithParam<StopCase>
{
};

} // namespace

TEST_P(ImportFromDiskStop, EndsStoppedWithoutDeadlock)
{
    const StopCase c = GetParam();
    DiskImport t;
    t.Jpeg("IMG_1.jpg");
    const QString missing = t.Jpeg("IMG_2.jpg");
    t.Jpeg("IMG_3.jpg");
    t.Jpeg("IMG_4.jpg");
    t.AddFolder(t.files.path());
    if (c.point == Point::FailedBox)
        QFile::remove(missing);

    bool stopped = false;
    auto stop = [&] {
        if (stopped)
            return;
        stopped = true;
        if (c.how == How::Inside)
            t.dlg->StopWorker();
        else
            QTimer::singleShot(0, t.dlg.get(), [&] { t.dlg->StopWorker(); });
    };
    switch (c.point) {
    case Point::Progress0:
        QObject::connect(t.Bar(CImagesFromDiskDlg::IDC_FILE_PROGRESS), &QProgressBar::valueChanged, [&](int v) {
            if (v == 0)
                stop();
        });
        break;
    case Point::Progress100:
        QObject::connect(t.Bar(CImagesFromDiskDlg::IDC_FILE_PROGRESS), &QProgressBar::valueChanged, [&](int v) {
            if (v == 100)
                stop();
        });
        break;
    case Point::Done:
        QObject::connect(t.Bar(CImagesFromDiskDlg::IDC_OVERALL_PROGRESS), &QProgressBar::valueChanged,
                         [&](int) { stop(); });
        break;
    case Point::FailedBox:
        t.dialogs.answer = [&](const ui::MessageBoxRequest &) {
            stop();
            return IDIGNORE;
        };
        break;
    case Point::Inserting:
        t.log->onAdded = stop;
        break;
    case Point::Held:
        ImportingOn = false;
        break;
    case Point::AtStart:
        break;
    }

    t.Click(CImagesFromDiskDlg::IDC_START);
    if (c.point == Point::Held) {
        ASSERT_TRUE(WaitUntil([&] { return t.dlg->WithheldFile() != nullptr; }));
        stop();
    } else if (c.point == Point::AtStart) {
        stop();
    }
    ASSERT_TRUE(t.WaitEnd()) << "the import did not end";
    ASSERT_TRUE(WaitUntil([&] { return !t.dlg->IsImporting(); }));
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(t.Text(CImagesFromDiskDlg::IDC_PREVIOUS).startsWith("Stopped, "))
        << t.Text(CImagesFromDiskDlg::IDC_PREVIOUS).toStdString();
    EXPECT_EQ(t.lines().count("stop 0"), 1);
    EXPECT_TRUE(t.Control<QWidget>(CImagesFromDiskDlg::IDC_START)->isEnabled());
    EXPECT_FALSE(t.Control<QWidget>(CImagesFromDiskDlg::IDC_STOP)->isEnabled());
    EXPECT_EQ(t.dlg->WithheldFile(), nullptr);
    // The count shown is the images the job received (an insertion the stop cut short is
    // in the job but was never acknowledged to the worker).
    if (c.point != Point::Inserting) {
        EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_PREVIOUS),
                  QStringLiteral("Stopped, %1 imported").arg(JobImageOperations::Of(*t.doc).GetImageCount()));
    }

    // The dialog takes the next import at once.
    ImportingOn = true;
    t.dialogs.answer = {};
    t.log->onAdded = {};
    stopped = true;
    for (int row = 0; row < t.List().GetRowCount(); ++row)
        t.List().SetItemValue(row, 0, Variant(false));
    ASSERT_TRUE(t.RunImport());
    EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_PREVIOUS), "Finished, 0 imported");
}

INSTANTIATE_TEST_SUITE_P(
    Points, ImportFromDiskStop,
    testing::Values(StopCase{"ProgressZeroInside", Point::Progress0, How::Inside},
                    StopCase{"ProgressZeroQueued", Point::Progress0, How::Queued},
                    StopCase{"ProgressFullInside", Point::Progress100, How::Inside},
                    StopCase{"ProgressFullQueued", Point::Progress100, How::Queued},
                    StopCase{"FileDoneInside", Point::Done, How::Inside},
                    StopCase{"FileDoneQueued", Point::Done, How::Queued},
                    StopCase{"FailedBoxInside", Point::FailedBox, How::Inside},
                    StopCase{"FailedBoxQueued", Point::FailedBox, How::Queued},
                    StopCase{"InsertingInside", Point::Inserting, How::Inside},
                    StopCase{"InsertingQueued", Point::Inserting, How::Queued},
                    StopCase{"HeldInside", Point::Held, How::Inside},
                    StopCase{"RightAfterStart", Point::AtStart, How::Inside}),
    [](const testing::TestParamInfo<StopCase> &info) { return std::string(info.param.name); });

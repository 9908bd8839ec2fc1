// The "Printing" window driven by clicks and keys: Abort, Escape and closing, the output
// and file texts, and where the page preview is drawn.

#include "PrintTestSupport.h"

#include "controls/OwnerCtl.h"
#include "print/PrintProgressDlg.h"
#include "support/DialogControls.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace printtest;

namespace {

// Opens the window under scoped print settings. settings is declared first, so it is in force
// before the window is built and outlives it.
struct ProgressWindow {
    ScopedPrintSettings settings;
    std::unique_ptr<CPrintProgressDlg> dlg;

    ProgressWindow()
    {
        // Starting from true also makes each test independent of the flag an earlier one left set.
        PrintAborted = true; // opening clears it
        dlg = std::make_unique<CPrintProgressDlg>();
        dlg->show();
    }
    template <class W>
    W *Control(int id)
    {
        return ControlOf<W>(*dlg, id);
    }
    QString Text(int id) { return Control<QLabel>(id)->text(); }
};

TEST(PrintProgressDlg, AbortSetsTheFlagOnceAndDisablesItself)
{
    ProgressWindow w;
    EXPECT_FALSE(PrintAborted);
    EXPECT_EQ(w.dlg->windowTitle(), "Printing");
    auto *abort = w.Control<QPushButton>(CPrintProgressDlg::IDC_ABORT);
    EXPECT_EQ(abort->text(), "&Abort");
    // The click only raises the flag and disables the button; the window stays up.
    QTest::mouseClick(abort, Qt::LeftButton);
    EXPECT_TRUE(PrintAborted);
    EXPECT_FALSE(abort->isEnabled());
    EXPECT_TRUE(w.dlg->isVisible());
}

TEST(PrintProgressDlg, EscapeAndClosingActAsAbortAndKeepTheWindow)
{
    {
        // Each way of aborting gets its own window, since the flag and the disabled button would
        // otherwise carry over from the first.
        ProgressWindow w;
        QTest::keyClick(w.dlg.get(), Qt::Key_Escape);
        EXPECT_TRUE(PrintAborted);
        EXPECT_FALSE(w.Control<QPushButton>(CPrintProgressDlg::IDC_ABORT)->isEnabled());
        EXPECT_TRUE(w.dlg->isVisible());
    }
    {
        ProgressWindow w;
        // close() returns false because the window refuses the close event.
        EXPECT_FALSE(w.dlg->close());
        EXPECT_TRUE(PrintAborted);
        EXPECT_FALSE(w.Control<QPushButton>(CPrintProgressDlg::IDC_ABORT)->isEnabled());
        EXPECT_TRUE(w.dlg->isVisible());
    }
}

TEST(PrintProgressDlg, ShowsTheOutputTheFileNameThePageAndTheBar)
{
    struct Case {
        int target;
        QString expected;
    };
    ProgressWindow w;
    PrintSettings &s = *PrintSettings::Instance();
    // Only the progId is set at first, so target 3 shows it; once a name is set further down, the
    // name is shown instead.
    s.BmpDumpComponent.progId = QStringLiteral("Dump.Target");
    for (const Case &c : {Case{1, "Harrowind Print Job file"}, Case{2, "Bitmap file"}, Case{3, "Dump.Target"},
                          Case{4, "PDF file"}}) {
        s.TargetType = c.target;
        // A separate dialog per target, because the text is checked right after construction,
        // without showing the window.
        CPrintProgressDlg dlg;
        EXPECT_EQ(dlg.findChild<QLabel *>(QString::number(CPrintProgressDlg::IDC_PRINTER_TEXT))->text(), c.expected) << c.target;
    }
    s.BmpDumpComponent.name = QStringLiteral("Dump target");
    s.TargetType = PrintSettings::ToBitmapDump;
    EXPECT_EQ(CPrintProgressDlg().findChild<QLabel *>(QString::number(CPrintProgressDlg::IDC_PRINTER_TEXT))->text(), "Dump target");

    w.dlg->SetFileText(QStringLiteral("/a/b/c.jpg"));
    EXPECT_EQ(w.Text(CPrintProgressDlg::IDC_FILE_TEXT), "c.jpg");
    w.dlg->SetPageText(QStringLiteral("Class 5"));
    EXPECT_EQ(w.Text(CPrintProgressDlg::IDC_PAGE_TEXT), "Class 5");
    // The position is set through the base type CPrintingDlg and must still reach this window's
    // bar.
    CPrintingDlg &progress = *w.dlg;
    progress.SetProgressPos(50);
    EXPECT_EQ(w.Control<QProgressBar>(CPrintProgressDlg::IDC_PROGRESS)->value(), 50);
}

TEST(PrintProgressDlg, ThePreviewIsDrawnInsetByAFifteenthOfTheControl)
{
    // 150 / 15 = 10 and 120 / 15 = 8 are taken off on both sides, leaving 150 - 20 = 130 by 120 -
    // 16 = 104.
    EXPECT_EQ(CPrintProgressDlg::PreviewArea(QRect(0, 0, 150, 120)), QRect(10, 8, 130, 104));

    ProgressWindow w;
    auto *ctl = w.Control<COwnerCtl>(CPrintProgressDlg::IDC_PREVIEW);
    // Without a frame the viewport fills the whole control, so the preview measures exactly 150 x
    // 120.
    ctl->setFrameShape(QFrame::NoFrame);
    ctl->resize(150, 120);
    TextPage page(QStringLiteral("Page"));
    w.dlg->ShowPreview(&page, jvqImage::TJvqSize(jvqImage::UNITS_PARENT, 1, 1));
    const QImage image = w.dlg->PreviewImage();
    ASSERT_EQ(image.size(), QSize(150, 120));
    // Pixels that differ from the button colour count as drawn.
    const QRgb face = w.dlg->palette().color(QPalette::Button).rgb();
    const QRect area(10, 8, 130, 104);
    int drawnInside = 0;
    // The outermost ring of pixels is left out, as it holds the 3-D frame checked below.
    for (int y = 1; y < 119; ++y) {
        for (int x = 1; x < 149; ++x) {
            const bool differs = image.pixel(x, y) != face;
            if (area.contains(x, y)) {
                drawnInside += differs;
            } else {
                // Between the frame and the inset area nothing may be drawn.
                ASSERT_FALSE(differs) << x << "," << y;
            }
        }
    }
    // The area has 130 x 104 = 13520 pixels; more than 100 drawn ones show that the page's content
    // arrived, without fixing its exact look.
    EXPECT_GT(drawnInside, 100);
    // The 3-D frame: light above and left, dark below and right.
    EXPECT_EQ(image.pixel(0, 60), w.dlg->palette().color(QPalette::Light).rgb());
    EXPECT_EQ(image.pixel(149, 60), w.dlg->palette().color(QPalette::Dark).rgb());

    // The control paints the kept preview.
    QImage shown(ctl->viewport()->size(), QImage::Format_RGB32);
    // Rendering the viewport runs the control's own painting, and the centre pixel is compared
    // with the kept image.
    ctl->viewport()->render(&shown);
    EXPECT_EQ(shown.pixel(75, 60), image.pixel(75, 60));
}

} // namespace

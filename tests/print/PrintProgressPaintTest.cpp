// The "Printing" window is on the screen, with its Abort button, as soon as the run shows it:
// before any page is built and without the event loop running.

#include "print/PrintProgressDlg.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

int DarkPixelsOnScreen(const QRect &area)
{
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(area);
    int dark = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            dark += qGray(screen.pixel(x, y)) < 96 ? 1 : 0;
    return dark;
}

} // namespace

TEST(PrintProgressPaint, AbortIsOnScreenBeforeTheFirstPage)
{
    QWidget main;
    main.resize(640, 480);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    auto progress = std::make_unique<CPrintProgressDlg>(&main);
    progress->show();
    progress->PaintNow();
    // From here on no event is processed, as while the first page is built.
    auto *abort = progress->findChild<QPushButton *>(QString::number(CPrintProgressDlg::IDC_ABORT));
    ASSERT_NE(abort, nullptr);
    const QRect button(abort->mapToGlobal(QPoint(0, 0)), abort->size());
    EXPECT_GT(DarkPixelsOnScreen(button), 10) << "the Abort button is not on the screen";
    // A later paint of the shown window needs no exposure again.
    progress->SetPageText(QStringLiteral("Class 5A"));
    progress->PaintNow();
    EXPECT_GT(DarkPixelsOnScreen(button), 10);
}

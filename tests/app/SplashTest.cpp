/*
 * Checks the splash window's version and legal lines, where they are painted, what closes the
 * window, and how the greys of dialog bitmaps turn into palette colours. Painted text is measured
 * rather than compared with a stored picture: it is drawn on black and the bright pixels are
 * searched for their outermost rows and columns. The window tests share the one splash that
 * CSplashWnd keeps as its current one. They show it, start its close timer and then wait, or let
 * the application do so, and the fixture closes whatever is left over.
 */
#include "ShellTestSupport.h"

#include "app/SplashWnd.h"
#include "app/StaticBitmap.h"

#include <QTest>

namespace {

TEST(SplashVersionLine, Forms)
{
    VersionInfo release;
    release.productName = QStringLiteral("Quorvantelle");
    release.productVersion = QStringLiteral("2.4.1");
    release.legalCopyright = QStringLiteral("(C) Harrowind");
    EXPECT_EQ(release.VersionLine(), QStringLiteral("Quorvantelle Version 2.4.1"));
    EXPECT_EQ(release.LegalLine(), QStringLiteral("(C) Harrowind"));

    // With both computer and user known, the line reads as a network-style name followed by the
    // date, and the product name and version drop out.
    VersionInfo named = release;
    named.privateBuild = true;
    named.buildComputer = QStringLiteral("BUILDBOX");
    named.buildUser = QStringLiteral("kim");
    named.buildDate = QStringLiteral("2026-12-14");
    EXPECT_EQ(named.VersionLine(), QStringLiteral("Private build \u00B7 \\\\BUILDBOX\\kim \u00B7 2026-12-14"));

    VersionInfo text = release;
    text.privateBuild = true;
    text.buildComputer = QStringLiteral("BUILDBOX"); // no user: the private text instead
    text.privateBuildText = QStringLiteral("test fixes");
    EXPECT_EQ(text.VersionLine(), QStringLiteral("Private build \u00B7 test fixes"));

    VersionInfo unreadable = release;
    unreadable.readable = false;
    EXPECT_EQ(unreadable.VersionLine(), QStringLiteral("Private build \u00B7 "));
    EXPECT_EQ(unreadable.LegalLine(), QString());
}

// Starts inside out, so the first bright pixel sets all four sides. If none is found, right and
// bottom stay -1, which the tests read as "nothing drawn".
struct Extent {
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
};

// Looks at rows fromY up to but not including toY. The results are in coordinates of the whole
// image, not of the band. The threshold of 100 leaves out the faint edge pixels of smoothed text.
Extent WhiteExtent(const QImage &image, int fromY, int toY)
{
    Extent e;
    for (int y = fromY; y < toY; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 100) {
                e.left = std::min(e.left, x);
                e.right = std::max(e.right, x);
                e.top = std::min(e.top, y);
                e.bottom = std::max(e.bottom, y);
            }
    return e;
}

TEST(SplashPainting, TextSitsInItsTwoLines)
{
    const int W = 400, H = 240;
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Qt::black);
    VersionInfo info;
    info.productName = QStringLiteral("Quorvantelle");
    info.productVersion = QStringLiteral("9.9");
    // The letters g, j, p and q reach below the baseline, so the legal line is measured at its
    // full depth.
    info.legalCopyright = QStringLiteral("Copyright gjpq");
    CSplashWnd::PaintSplash(image, info, ui::DialogBaseUnits{8, 16});

    const Extent all = WhiteExtent(image, 0, H);
    ASSERT_GE(all.right, 0) << "nothing drawn";
    // With W = 400 the text has to stay within columns 12 to 387.
    EXPECT_GE(all.left, 12);
    EXPECT_LT(all.right, W - 12);
    // Version line ends at H-44, the legal line at H-28 (both exclusive).
    const Extent version = WhiteExtent(image, 0, H - 44);
    const Extent legal = WhiteExtent(image, H - 44, H);
    ASSERT_GE(version.bottom, 0);
    ASSERT_GE(legal.bottom, 0);
    // With H = 240 the lowest bright row of the version line must be one of 188 to 195, and that
    // of the legal line one of 204 to 211. The slack of eight rows allows for fonts with different
    // descents.
    EXPECT_LE(version.bottom, H - 45);
    EXPECT_GE(version.bottom, H - 44 - 8);
    EXPECT_LE(legal.bottom, H - 29);
    EXPECT_GE(legal.bottom, H - 28 - 8);
    EXPECT_GE(legal.top, H - 28 - 15 - 4);

    // Unreadable information: no legal line.
    QImage bare(W, H, QImage::Format_RGB32);
    bare.fill(Qt::black);
    info.readable = false;
    CSplashWnd::PaintSplash(bare, info, ui::DialogBaseUnits{8, 16});
    EXPECT_LT(WhiteExtent(bare, H - 44, H).bottom, 0);
    EXPECT_GE(WhiteExtent(bare, 0, H - 44).bottom, 0);
}

class SplashTest : public ShellTest
{
protected:
    static CSplashWnd::Setup SmallSetup(int delay)
    {
        CSplashWnd::Setup setup;
        setup.bitmap = QImage(100, 60, QImage::Format_RGB32);
        setup.bitmap.fill(Qt::black);
        setup.closeDelayMs = delay;
        return setup;
    }
    // The current splash outlives a test body that a failed ASSERT leaves early, so it is closed
    // here.
    ~SplashTest() override { CSplashWnd::Close(); }
};

TEST_F(SplashTest, ClosesAfterTheDelay)
{
    CSplashWnd::Show(CSplashWnd::StartUp, nullptr, SmallSetup(50));
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    CSplashWnd::StartCloseTimer();
    // The clock starts after the 50 ms timer and so may read a little less than 50; the limit of
    // 40 leaves room for that and for coarse timers.
    QElapsedTimer clock;
    clock.start();
    CSplashWnd::WaitUntilClosed();
    EXPECT_GE(clock.elapsed(), 40);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

TEST_F(SplashTest, ExpiredTimerEndsTheWaitAtOnce)
{
    CSplashWnd::Show(CSplashWnd::StartUp, nullptr, SmallSetup(0));
    CSplashWnd::StartCloseTimer();
    // Gives the zero-delay timer time to expire. Expiry alone must not take the splash down; the
    // wait that follows does.
    Spin(30);
    ASSERT_NE(CSplashWnd::Current(), nullptr); // nobody waited yet
    CSplashWnd::WaitUntilClosed();
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

TEST_F(SplashTest, KeyOrClickClosesTheStartupSplash)
{
    auto env = Environment();
    // The delay of 60 seconds is twice the limit checked below, so a start that ends in time was
    // ended by the click and not by the timer.
    env.splash = SmallSetup(60000);
    CTamonEXE app(std::move(env));
    // Shown by start-up; a click on it during the wait closes it. Start-up may run the event
    // loop before the splash is up, so keep looking until there is one to click.
    QTimer clicker;
    clicker.setInterval(20);
    QObject::connect(&clicker, &QTimer::timeout, [&clicker] {
        if (CSplashWnd *splash = CSplashWnd::Current()) {
            clicker.stop();
            QTest::mouseClick(splash, Qt::LeftButton);
        }
    });
    clicker.start();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(app.InitInstance());
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    app.ExitInstance();
}

TEST_F(SplashTest, AboutStaysUntilInputAndItsKeyDoesNotSwitchMode)
{
    auto env = Environment();
    CTamonEXE app(std::move(env));
    ASSERT_TRUE(app.InitInstance());
    CMainFrame_Quorvantelle *frame = app.MainFrame();
    const int mode = frame->CurrentMode();
    bool seenAfterDelay = false;
    // Runs while the About command is still waiting. The fixture's close delay is 0, so a splash
    // still up after 150 ms shows that the delay does not apply to it. The key goes to the active
    // frame, not to the splash, and must close the box without also acting as the mode key.
    QTimer::singleShot(150, [&] {
        seenAfterDelay = CSplashWnd::Current() != nullptr;
        QTest::keyClick(frame->ActiveFrame(), Qt::Key_F4);
    });
    ExecuteCommand(*frame, ID_APP_ABOUT);
    EXPECT_TRUE(seenAfterDelay);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_EQ(frame->CurrentMode(), mode);
    // Outside the box F4 switches again.
    QTest::keyClick(frame->ActiveFrame(), Qt::Key_F4);
    EXPECT_EQ(frame->CurrentMode(), ModeDetails);
    app.ExitInstance();
}

TEST_F(SplashTest, SplashWindowShowsVersionOverThePicture)
{
    CSplashWnd::Setup setup = SmallSetup(1000);
    setup.bitmap = QImage(300, 200, QImage::Format_RGB32);
    setup.bitmap.fill(Qt::black);
    setup.baseUnits = ui::DialogBaseUnits{8, 16};
    CSplashWnd::Show(CSplashWnd::StartUp, nullptr, setup);
    CSplashWnd *splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->size(), QSize(300, 200));
    // The picture is plain black, so a bright pixel above row 156 can only be text drawn over it.
    const QImage shot = splash->grab().toImage();
    EXPECT_GE(WhiteExtent(shot, 0, 200 - 44).bottom, 0);
}

TEST(DialogBitmapColours, GreysTakeThePaletteColours)
{
    QImage image(4, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(192, 192, 192));
    image.setPixel(1, 0, qRgb(128, 128, 128));
    image.setPixel(2, 0, qRgb(223, 223, 223));
    image.setPixel(3, 0, qRgb(10, 20, 30));
    // Each role gets a colour of its own, so a mix-up between two of them would show. The last
    // pixel is none of the three greys and must come through unchanged.
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(1, 2, 3));
    palette.setColor(QPalette::Dark, QColor(4, 5, 6));
    palette.setColor(QPalette::Midlight, QColor(7, 8, 9));
    const QImage mapped = MapDialogBitmapColors(image, palette);
    EXPECT_EQ(mapped.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(mapped.pixel(1, 0), qRgb(4, 5, 6));
    EXPECT_EQ(mapped.pixel(2, 0), qRgb(7, 8, 9));
    EXPECT_EQ(mapped.pixel(3, 0), qRgb(10, 20, 30));
}

} // namespace

/*
 * Keeps the one splash window in g_splash and routes showing, timing, input and closing through
 * static methods. Start-up calls Show, then StartCloseTimer, then WaitUntilClosed, which holds the
 * caller in a nested event loop. A press reaches Close through FilterInput; the timer reaches it
 * through OnTimer, but only while someone waits. Close detaches the window and ends the loop, so
 * either route releases the caller. What the window shows is composed by PaintSplash, which lays
 * the text over the picture.
 */
#include "app/SplashWnd.h"

#include "app/Version.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace {

CSplashWnd *g_splash = nullptr;
// Set when the timer ran out before anyone waited; the splash then stays up until WaitUntilClosed
// or a press closes it.
bool g_timerExpired = false;
bool g_waiting = false;
bool g_startupFinished = false;
// Points to a local of WaitUntilClosed, so it is non-null only while that call runs its loop.
QEventLoop *g_waitLoop = nullptr;

// The second press of a quick pair arrives as a double click event, so both kinds are listed,
// inside the window area and on its frame.
bool IsPress(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

// A face whose character cell (ascent plus descent) is the given height, as a font asked
// for by a positive height is.
QFont CellFont(int cellHeight, bool bold)
{
    QFont font(QStringLiteral("Helvetica"));
    font.setBold(bold);
    font.setPixelSize(std::max(1, cellHeight));
    const int cell = QFontMetrics(font).height();
    // The pixel size sets the em square, not the cell, so the first try may come out too tall and
    // is scaled down once. For a wanted 20 with a measured cell of 24, the size becomes 20 * 20 /
    // 24 = 16.
    if (cell > cellHeight && cell > 0)
        font.setPixelSize(std::max(1, cellHeight * cellHeight / cell));
    return font;
}

} // namespace

VersionInfo VersionInfo::Program()
{
    VersionInfo info;
    info.productName = QStringLiteral(QV_PRODUCT_NAME);
    info.productVersion = QStringLiteral(QV_PRODUCT_VERSION);
    info.legalCopyright = QStringLiteral(QV_LEGAL_COPYRIGHT);
    info.privateBuild = QV_PRIVATE_BUILD != 0;
    info.privateBuildText = QStringLiteral(QV_PRIVATE_BUILD_TEXT);
    // Computer, user and date stay empty in an ordinary build, so they cannot show up in its
    // texts.
    if (info.privateBuild) {
        info.buildComputer = QStringLiteral(QV_BUILD_COMPUTER);
        info.buildUser = QStringLiteral(QV_BUILD_USER);
        info.buildDate = QStringLiteral(QV_BUILD_DATE);
    }
    return info;
}

QString VersionInfo::VersionLine() const
{
    // Unreadable information counts as a private build whatever privateBuild says, and then the
    // line is the bare prefix. With computer PC and user ann it goes on as \\PC\ann; if either is
    // empty, privateBuildText stands in for both.
    if (readable && !privateBuild)
        return productName + QStringLiteral(" Version ") + productVersion;
    QString line = QStringLiteral("Private build \u00B7 ");
    if (readable) {
        if (!buildComputer.isEmpty() && !buildUser.isEmpty())
            line += QStringLiteral("\\\\") + buildComputer + QLatin1Char('\\') + buildUser;
        else
            line += privateBuildText;
        if (!buildDate.isEmpty())
            line += QStringLiteral(" \u00B7 ") + buildDate;
    }
    return line;
}

QString VersionInfo::UsageVersionText() const
{
    if (privateBuild)
        return buildComputer + QLatin1Char(',') + buildUser + QLatin1Char(',') + buildDate;
    return productVersion;
}

QString VersionInfo::LegalLine() const
{
    return readable ? legalCopyright : QString();
}

QImage ProductBitmap()
{
    QImage image(480, 300, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0.0, QColor(24, 46, 86));
    sky.setColorAt(1.0, QColor(6, 12, 28));
    // A new QImage holds undefined pixels; this fill covers them all before anything else is
    // drawn.
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    // A portrait frame: the program is about portraits.
    p.setPen(QPen(QColor(200, 170, 90), 4));
    p.setBrush(QColor(40, 70, 120));
    p.drawRoundedRect(QRect(184, 28, 112, 140), 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 200, 160));
    p.drawEllipse(QRect(216, 52, 48, 58));
    p.drawRoundedRect(QRect(202, 112, 76, 52), 20, 20);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(34);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(235, 235, 245));
    p.drawText(QRect(0, 176, image.width(), 48), Qt::AlignCenter, QStringLiteral("Quorvantelle"));
    return image;
}

CSplashWnd::CSplashWnd(const Setup &setup, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_setup(setup)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setCursor(Qt::ArrowCursor);
    setWindowTitle(QStringLiteral("Quorvantelle"));
    setFixedSize(m_setup.bitmap.size());
    // Done before the first paint, because PaintSplash derives every distance from these units.
    if (m_setup.baseUnits.cx <= 0 || m_setup.baseUnits.cy <= 0)
        m_setup.baseUnits = ui::MeasureDialogBaseUnits(QApplication::font());
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    QRect area;
    if (parent)
        area = parent->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // On a free area of 1920 x 1040 at the origin, a 480 x 300 picture lands at 720, 370.
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

CSplashWnd::~CSplashWnd()
{
    // After Close the old window lives on until its deferred deletion, and Show may have made a
    // new one by then; the check keeps the old one from clearing the new pointer.
    if (g_splash == this)
        g_splash = nullptr;
}

void CSplashWnd::Show(Form form, QWidget *parent, const Setup &setup)
{
    if (g_splash || setup.bitmap.isNull())
        return;
    // Only the About form gets a parent, which then also owns the window.
    g_splash = new CSplashWnd(setup, form == About ? parent : nullptr);
    g_timerExpired = false;
    g_waiting = false;
    if (form == StartUp)
        g_startupFinished = false;
    g_splash->show();
    // Showing can deliver input, and a press closes the splash at once.
    if (g_splash)
        g_splash->repaint();
}

void CSplashWnd::StartCloseTimer()
{
    g_startupFinished = true;
    if (!g_splash)
        return;
    g_splash->update();
    g_splash->m_timer.start(g_splash->m_setup.closeDelayMs);
}

void CSplashWnd::WaitUntilClosed()
{
    if (!g_splash)
        return;
    // The timer is single shot and has already fired, so a loop entered now would be left waiting
    // for a press.
    if (g_timerExpired) {
        Close();
        return;
    }
    g_waiting = true;
    QEventLoop loop;
    g_waitLoop = &loop;
    loop.exec();
    g_waitLoop = nullptr;
    g_waiting = false;
}

bool CSplashWnd::FilterInput(QObject *, QEvent *event)
{
    if (!g_splash || !IsPress(event))
        return false;
    // Qt asks about a shortcut before delivering its key press; only the press closes.
    if (event->type() == QEvent::ShortcutOverride)
        return false;
    // Close only asks the loop to quit. g_waiting is still true when this returns, and the
    // application's filter relies on that to let the press through to its window.
    Close();
    return true;
}

void CSplashWnd::Close()
{
    // Cleared before anything else, so that events raised by hiding find no splash and cannot
    // close it twice.
    CSplashWnd *splash = std::exchange(g_splash, nullptr);
    if (splash) {
        // The press that closes the splash may be on its way to the splash itself.
        splash->hide();
        // A late timeout would set g_timerExpired, which may by then belong to the next splash.
        splash->m_timer.stop();
        // Deletion is deferred because the call may come from the window's own timer handler.
        splash->deleteLater();
    }
    if (g_waitLoop)
        g_waitLoop->quit();
}

CSplashWnd *CSplashWnd::Current()
{
    return g_splash;
}

bool CSplashWnd::IsWaiting()
{
    return g_waiting;
}

void CSplashWnd::OnTimer()
{
    if (g_waiting)
        Close();
    else
        g_timerExpired = true;
}

// Draws the two text lines only; the image must already hold the picture.
void CSplashWnd::PaintSplash(QImage &image, const VersionInfo &version, const ui::DialogBaseUnits &units)
{
    const int X = units.cx;
    const int Y = units.cy;
    // Sizes are dialog units turned into pixels, quarters of X across and eighths of Y down. With
    // units of 8 x 16 the bold cell is 18, h 15, m 12, g 1 and b 12.
    const int boldHeight = Y * 9 / 8;
    const int h = int(Y * 7.5 / 8);
    const int m = Y * 6 / 8;
    const int g = int(Y * 0.8 / 8);
    const int b = X * 6 / 4;
    const int W = image.width();
    const int H = image.height();

    QPainter p(&image);
    p.setPen(Qt::white);
    p.setBackgroundMode(Qt::TransparentMode);
    // A line taller than its box grows upwards rather than losing its tops.
    const int flags = Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine | Qt::TextDontClip;

    const QFont bold = CellFont(boldHeight, true);
    // Counted up from the bottom edge. In a picture 300 high, with those units, the version box
    // ends at 256 and the legal box at 272, which leaves one more line's height free above the
    // margin.
    const int versionBottom = H - m - 2 * h - 2 * g;
    const QRect versionRect(QPoint(b, versionBottom - h), QPoint(W - b - 1, versionBottom - 1));
    // Long texts end at the side margin instead of running over the picture's edge.
    p.setClipRect(QRect(b, 0, std::max(0, W - 2 * b), H));
    p.setFont(bold);
    p.drawText(versionRect, flags, version.VersionLine());

    const QString legal = version.LegalLine();
    if (!legal.isEmpty()) {
        const QFont normal = CellFont(h, false);
        const int legalBottom = H - m - h - g;
        const QRect legalRect(QPoint(b, legalBottom - h), QPoint(W - b - 1, legalBottom - 1));
        p.setFont(normal);
        p.drawText(legalRect, flags, legal);
    }
}

void CSplashWnd::paintEvent(QPaintEvent *)
{
    // Drawn off screen first, then copied, so the text never flickers over the picture.
    QImage frame = m_setup.bitmap.convertToFormat(QImage::Format_RGB32);
    // Painting detaches the frame from m_setup.bitmap, so the stored picture stays without text
    // and repaints do not pile up.
    PaintSplash(frame, m_setup.version, m_setup.baseUnits);
    QPainter p(this);
    p.drawImage(0, 0, frame);
}

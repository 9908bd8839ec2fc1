#pragma once
// The borderless window with the product picture, its version line and legal line. At
// start-up it shows before anything else and closes a few seconds after the main window is
// built, or at the first key or mouse press; as the About box it stays over the main
// window until the first key or mouse press.
//
// UI thread only. At most one splash window exists at a time.

#include "platform/ui/DialogUnits.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QEvent;
class QEventLoop;
class QObject;

/// The program file's version information as the splash reads it.
struct VersionInfo {
    /// False when the information could not be read: a private build with empty values.
    bool readable = true;
    bool privateBuild = false;
    QString productName;
    QString productVersion;
    QString legalCopyright;
    QString privateBuildText;
    QString buildComputer;
    QString buildUser;
    QString buildDate;

    /// The information built into this program.
    static VersionInfo Program();
    /// "<name> Version <version>", or for a private build "Private build · " and who made it.
    QString VersionLine() const;
    /// The legal text; empty when the information cannot be read.
    QString LegalLine() const;
    /// What a job's usage record keeps as the version of the program that wrote it: for a
    /// private build "<computer>,<user>,<date>", else the product version.
    QString UsageVersionText() const;
};

/// The product picture (drawn by the program itself).
QImage ProductBitmap();

struct SplashSetup {
    VersionInfo version = VersionInfo::Program();
    QImage bitmap = ProductBitmap();
    /// Delay between the end of start-up and the closing.
    int closeDelayMs = 3000;
    /// Dialog base units for the text layout; measured from the application font when 0.
    ui::DialogBaseUnits baseUnits;
};

class CSplashWnd : public QWidget
{
public:
    enum Form { StartUp, About };

    using Setup = SplashSetup;

    /// Shows a splash unless one exists; the About form is centred over the parent. A null
    /// bitmap shows nothing.
    static void Show(Form form, QWidget *parent, const Setup &setup = Setup());
    /// Start-up is done: repaint and close after the delay.
    static void StartCloseTimer();
    /// Runs a nested event loop until the splash has gone; returns at once without one.
    static void WaitUntilClosed();
    /// While a splash exists a key or mouse press closes it. True when the press is to be
    /// consumed; during a wait the press still goes to its window (and passes nothing else).
    static bool FilterInput(QObject *target, QEvent *event);
    static void Close();
    /// The one splash window, or null.
    static CSplashWnd *Current();
    static bool IsWaiting();

    /// Paints the picture and both lines into the image (what the window shows).
    static void PaintSplash(QImage &image, const VersionInfo &version, const ui::DialogBaseUnits &units);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CSplashWnd(const Setup &setup, QWidget *parent);
    ~CSplashWnd() override;
    void OnTimer();

    Setup m_setup;
    QTimer m_timer;
};

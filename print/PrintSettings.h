#pragma once
// PrintSettings: every choice that decides where and how pages are printed, one instance for
// the program. Loaded once at start-up and saved once at exit (section "Print" and its
// subsections); the print dialogs change it in memory between. It also answers colour
// management's questions about the current print target.

#include "common/ComponentSettings.h"
#include "common/Sharpen.h"
#include "color/IcmPrintSettings.h"
#include "engine/components/Lut.h"
#include "engine/imaging/ImageCodecs.h"
#include "print/Cutter.h"
#include "print/PrinterDevice.h"

#include <QChar>
#include <QString>

#include <memory>

class PrintSettings : public IIcmPrintSettings
{
public:
    enum Target { ToPrinter = 0, ToPrintJobFile = 1, ToBitmapFiles = 2, ToBitmapDump = 3, ToPdf = 4 };

    PrintSettings() = default;
    ~PrintSettings() override;
    PrintSettings(const PrintSettings &) = delete;
    PrintSettings &operator=(const PrintSettings &) = delete;

    /// The program's instance, made with the defaults on first call.
    static PrintSettings *Instance();

    /// Reads every stored value. Loading the program's instance also makes it the print
    /// settings colour management asks.
    void Load();
    /// Writes the stored values, then releases the cutter (which saves its own settings).
    void Save();

    QString GetFilenamePath() const;
    void SetFilenamePath(const QString &path);
    QString GetIcmProfile() override;
    void SetIcmProfile(const QString &path) override;
    int CurrentTargetType() override { return TargetType; }
    QString CurrentTargetName() override;
    QByteArray CurrentDevMode() override { return Printer.GetDevModeBlock(); }

    void SetPrinter(const PRINTERDEVICE &printer);
    void SetBmpDumpComponent(const COMPONENT_INFO &component);
    /// The cutter, made on first call by the registered maker; null when none is registered.
    CPrint::CCutter *GetCutter();

    int TargetType = ToPrinter;
    PRINTERDEVICE Printer;
    COMPONENT_INFO BmpDumpComponent;
    QString IcmProfileVQP;
    QString IcmProfileBitmap;
    int PickBestSize = 0;
    bool UseCustomSizesOnly = false;
    bool SendSeparatePages = false;
    int Align = 1;
    bool CutMarksOn = true;
    int BitmapDPI = 300;
    int BitmapFormat = jvqImage::FormatJpeg;
    int BitmapQuality = 2;
    int BitmapRotate = 0;
    int ToFile = 0;
    QString FilenamePathPrinter;
    QString FilenamePathVQP;
    QString FilenamePathBitmap;
    QString FilenamePathPDF;
    bool ToFileCopies = false;
    QString FilenamePre;
    int FilenameUse = 2;
    QString FilenamePost;
    QString FilenameExt = QStringLiteral("jpg");
    int FilenameNextNo = 1;
    bool Mirror = false;
    QString LUT;
    LUTList LUTs;
    SharpenValues Sharpen;
    bool CopiesOne = true;
    int CopiesExtra = 0;
    int PrintDPI = -1;
    bool UseDrafts = false;
    bool BatchPrint = false;
    bool PrintCutter = false;
    bool PDF_On = false;
    bool PDF_References = true;
    QString PrinterProfile;
    QString BmpDumpProfile;

    // The characters output file names put before a page's variant and piece numbers; the
    // shell copies them from its options at start-up (they are read-only options).
    QChar PrintIndexChar = QLatin1Char('#');
    QChar PrintSectionChar = QLatin1Char('^');

    // Index-line settings (section "Index Line").
    int IndexLineHeight = 12;
    int IndexLineGap = 50;
    int IndexLinePosition = 0;
    int IndexLineAlign = 0;
    QString IndexLineText = QStringLiteral("@f @D @T @n @q @p");

private:
    std::unique_ptr<CPrint::CCutter> m_cutter;
};

/// "Print\BmpDump": where the bitmap-dump components keep their settings.
QString GetBmpDumpRegistryKey();

/// The index-line values of the instance, each keeping its current value when missing.
void LoadIndexLineSettings();
void SaveIndexLineSettings();

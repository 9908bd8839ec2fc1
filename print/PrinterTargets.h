#pragma once
// The printer targets: a run sent to a printer as one document (CPrintToPrinterOne, which can
// print to a file the operator picks) or as one document per page or cut piece
// (CPrintToPrinterIndividual, each named after its page and, printing to files, written to
// its own file). The page context the print settings choose gives every page its paper,
// orientation and device. A page with cut marks (and the settings' CutMarksOn) prints as its
// pieces, each a sheet of its own size; on the maker's own driver every sheet also carries
// its soft cuts and its name through the private escape.
//
// UI thread only.

#include "design/CutMarks.h"
#include "engine/imaging/ImageCodecs.h"
#include "print/PageContext.h"
#include "print/PrintTo.h"

#include <memory>

/// Format codes of a file a printer driver printed to, as the image-file object reports them,
/// and the save codes that file goes back in once it is turned: each printed code has a save
/// code of its own kind (its pair).
enum class PrintedFileCode : int {
    JpegSave = jvqImage::FormatJpeg,
    OtherSave = 11,
    JpegPrinted = 21,
    OtherPrinted = 22,
    JpegPrintedAlt = 23,
    OtherPrintedAlt = 24,
};

/// The save code of a turned printed file: the printed codes become their save code (21 and 23
/// JPEG, 22 and 24 code 11); any other code is saved as reported.
int TurnedFileSaveCode(int reported);

class CPrintToPrinter : public CPrintTo
{
public:
    CPrintToPrinter(CTheDocument *doc, bool toFile);
    ~CPrintToPrinter() override;

    bool Open() override;
    bool OutputPage(CPrintingDlg *progress, CPage *page, int copies, int variant) override;
    bool Close(bool ok) override;

    /// One piece of a cut page (number from 0) with its frame and soft cuts (kind 0, 1, 2).
    virtual bool PrintOnDC(CPrintingDlg *progress, CPage *page, int copies, int variant, int piece,
                           const jvqImage::Frame &frame, const CUTMARKS::SOFT_CUTS &cuts, int cutKind) = 0;

    CPgContext *GetContext() const { return m_pContext.get(); }

protected:
    /// A page without pieces.
    virtual bool OutputWholePage(CPrintingDlg *progress, CPage *page, int copies, int variant) = 0;
    bool PrintPageOnDC(CPage *page, int copies);
    bool PrintPieceOnDC(CPage *page, const jvqImage::Frame &frame, int copies, const CUTMARKS::SOFT_CUTS &cuts,
                        int cutKind);
    bool StartDocument(CPrintingDlg *progress, CPage *page, int copies, int variant, int piece);
    bool EndDocument(CPrintingDlg *progress, bool ok);
    /// Records a failure of the device (the spooler's part of the job).
    bool DeviceError();

    std::unique_ptr<CPgContext> m_pContext;
    bool m_bToFile;
    /// The file of the document being printed (job per page, printing to files).
    QString m_strFile;

private:
    // The sheet's messages to the maker's driver: its soft cuts (none for a whole page) and name.
    void SendSheetMessages(printing::PrinterDevice &dc, CPage *page, int cutKind,
                           const std::vector<std::uint32_t> &positions);
    // Draws with the abort procedure around the drawing; false when drawing failed.
    bool DrawGuarded(const std::function<void()> &draw);
    bool TurnPrintedFile(CPrintingDlg *progress);
};

class CPrintToPrinterOne : public CPrintToPrinter
{
public:
    CPrintToPrinterOne(CTheDocument *doc, bool toFile);

    bool BeginOutput(CPrintingDlg *progress) override;
    bool EndOutput(CPrintingDlg *progress, bool ok) override;
    bool PrintOnDC(CPrintingDlg *progress, CPage *page, int copies, int variant, int piece,
                   const jvqImage::Frame &frame, const CUTMARKS::SOFT_CUTS &cuts, int cutKind) override;

    /// The file the last print-to-file run wrote (kept for the program's lifetime).
    static QString OutputFile();

protected:
    bool OutputWholePage(CPrintingDlg *progress, CPage *page, int copies, int variant) override;

private:
    bool m_bDocStarted = false;
};

class CPrintToPrinterIndividual : public CPrintToPrinter
{
public:
    CPrintToPrinterIndividual(CTheDocument *doc, bool toFile);

    bool EndPage(CPrintingDlg *progress, bool ok) override;
    bool PrintOnDC(CPrintingDlg *progress, CPage *page, int copies, int variant, int piece,
                   const jvqImage::Frame &frame, const CUTMARKS::SOFT_CUTS &cuts, int cutKind) override;

protected:
    bool OutputWholePage(CPrintingDlg *progress, CPage *page, int copies, int variant) override;
};

/// Asked while a page is drawn (before and after, as the device has no callback of its own):
/// pumps the waiting events; false once the run has been aborted.
bool PrintAbortProc();

/// Registers the makers of the two printer targets with the factory.
void RegisterPrinterTargets();

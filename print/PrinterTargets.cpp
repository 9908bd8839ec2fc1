/*
 * Prints pages to a printer or into a print file. The base class opens a page context, splits
 * pages that have cut marks and draws each page or piece on the device. The derived classes decide
 * where a document begins and ends: CPrintToPrinterOne keeps one open from BeginOutput() to
 * EndOutput(), while CPrintToPrinterIndividual opens one for each page or piece. Both draw through
 * m_pContext, which Open() creates and Close() drops. Device, memory and drawing failures are
 * recorded with SetError(), and the PrintAborted flag makes a page count as failed.
 */
#include "print/PrinterTargets.h"

#include "common/MyException.h"
#include "composite/Page.h"
#include "composite/Render.h"
#include "document/Document.h"
#include "document/DocumentStrings.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageFile.h"
#include "platform/com/ComError.h"
#include "platform/ui/DialogSeam.h"
#include "print/PrintEscape.h"
#include "print/PrintSettings.h"
#include "print/PrinterDevice.h"

#include <QFileInfo>
#include <QWidget>

#include <cmath>
#include <new>

namespace {

// Win32 codes the printer targets record: out of memory, and a device that failed a step of
// the job (the spooler's start or end of a document or page, or a reset it refused).
constexpr std::int32_t kPrinterErrorOutOfMemory = 14;
constexpr std::int32_t kPrinterErrorDevice = 31;

// Held outside the target objects, so the path chosen in BeginOutput() outlives the target that
// asked for it. A cancelled file dialog leaves the earlier path.
QString &LastOutputFile()
{
    static QString file;
    return file;
}

double Inches(double value, std::int32_t units)
{
    // The conversion works on a size, so the length is passed as both width and height and either
    // side holds the result.
    jvqImage::TJvqSize size(units, value, value);
    size.ConvertTo(jvqImage::UNITS_INCH);
    return size.width;
}

// The cut kind of a page's pieces: 0 for a single piece, 1 for marks across, 2 down.
int CutKindOf(const CUTMARKS &marks, std::size_t pieces)
{
    // One piece means nothing is cut, whatever direction the marks have.
    if (pieces == 1)
        return 0;
    return marks.horizontal ? 1 : 2;
}

// Where the piece starts on the paper along the cut axis, by the renderer's alignment.
double PieceOffset(int kind, int align, double paperW, double paperH, double w, double h)
{
    // Kind 1 measures along the paper's width. With paper 24 inches wide and a piece of 20, align
    // 2 gives 0, align 4 gives 4 and align 0 gives 2, the centre.
    if (kind == 1) {
        switch (align) {
        case 2:
        case 3:
        case 6:
            return 0;
        case 4:
        case 5:
        case 7:
            return paperW - w;
        default:
            return (paperW - w) * 0.5;
        }
    }
    // Down the paper the values group differently: align 3 starts at 0 across the width but
    // touches the far end here. A piece larger than the paper gives a negative offset, which
    // PrintPieceOnDC() has to cope with.
    switch (align) {
    case 2:
    case 4:
    case 8:
        return 0;
    case 3:
    case 5:
    case 9:
        return paperH - h;
    default:
        return (paperH - h) * 0.5;
    }
}

} // namespace

// True means go on. Messages are pumped before the flag is read, so a cancel handled during the
// pumping takes effect at once.
bool PrintAbortProc()
{
    PumpPrintMessages();
    return !PrintAborted.load();
}

CPrintToPrinter::CPrintToPrinter(CTheDocument *doc, bool toFile) : CPrintTo(doc), m_bToFile(toFile) {}

CPrintToPrinter::~CPrintToPrinter() = default;

bool CPrintToPrinter::DeviceError()
{
    return SetError(kPrinterErrorDevice, false);
}

bool CPrintToPrinter::Open()
{
    try {
        m_pContext = MakePageContext(PrintSettings::Instance()->PickBestSize);
    } catch (const std::bad_alloc &) {
        m_pContext.reset();
    }
    // A null context and a bad_alloc are treated alike, as out of memory.
    if (!m_pContext)
        return SetError(kPrinterErrorOutOfMemory, false);
    if (!m_pContext->Open()) {
        // The code is read before the reset, because it lives in the context that is about to be
        // destroyed.
        const std::int32_t error = m_pContext->GetLastError();
        m_pContext.reset();
        return SetError(error, false);
    }
    return true;
}

// A document that is still open must be ended before this, as EndOutput() and EndDocument() need
// the context's device.
bool CPrintToPrinter::Close(bool)
{
    m_pContext.reset();
    return true;
}

// A page without active cut marks goes to OutputWholePage(). Otherwise the page is split in inches
// and each piece goes to the derived class's PrintOnDC(), numbered from 0; the first failure
// leaves the remaining pieces unprinted.
bool CPrintToPrinter::OutputPage(CPrintingDlg *progress, CPage *page, int copies, int variant)
{
    const PrintSettings &s = *PrintSettings::Instance();
    const CUTMARKS marks = page->GetCutMarks();
    if (!s.CutMarksOn || marks.IsEmpty())
        return OutputWholePage(progress, page, copies, variant);
    jvqImage::TJvqSize size = page->GetPageSize();
    size.ConvertTo(jvqImage::UNITS_INCH);
    const float w = float(size.width), h = float(size.height);
    const CUTMARKS::SPLIT_RESULT pieces = marks.Split(jvqImage::UNITS_INCH, w, h);
    const auto &list = pieces.GetForRead();
    const int kind = CutKindOf(marks, list.size());
    // The sheet is set once from the whole page's size, before the first piece. PrintPieceOnDC()
    // relies on this, whereas PrintPageOnDC() sets its own sheet.
    if (!m_pContext || !m_pContext->SetCutSheet(w, h, kind))
        return false;
    int number = 0;
    for (const CUTMARKS::PIECE &piece : list) {
        if (!PrintOnDC(progress, page, copies, variant, number++, piece.frame, piece.softCuts, kind))
            return false;
    }
    return true;
}

// Both callers run this after StartPage() and before drawing. Results of the cut and title
// messages are not checked, so a refused one does not fail the page.
void CPrintToPrinter::SendSheetMessages(printing::PrinterDevice &dc, CPage *page, int cutKind,
                                        const std::vector<std::uint32_t> &positions)
{
    if (!PRINTERDEVICE::IsOwnDriver(dc))
        return;
    // Cut positions are sent all together or not at all: with a limit of 4 for this kind, 4
    // positions go out, but 5 send no cut message rather than the first 4.
    if (const auto limits = print_escape::QueryCutLimits(dc)) {
        if (cutKind == 0)
            print_escape::Send(dc, print_escape::EncodeSoftCuts(0, {}));
        else if (limits->ForKind(cutKind) >= positions.size())
            print_escape::Send(dc, print_escape::EncodeSoftCuts(cutKind, positions));
    }
    // The title follows only when the driver accepted the query before it.
    if (print_escape::Send(dc, print_escape::EncodeNameQuery()))
        print_escape::Send(dc, print_escape::EncodePageName(page->GetTitle()));
}

// Runs the drawing and turns exceptions into a recorded error, so that callers always get to their
// EndPage(). If the run is already aborted, drawing is skipped and the result is false without an
// error being recorded.
bool CPrintToPrinter::DrawGuarded(const std::function<void()> &draw)
{
    bool ok = PrintAbortProc();
    try {
        if (ok)
            draw();
    } catch (const ComError &e) {
        ok = SetError(e.Error(), false);
    } catch (const CMyException &e) {
        ok = SetError(e.hr(), false);
    } catch (const std::bad_alloc &) {
        // This has to stand before std::exception, its base class, or running out of memory would
        // be recorded as E_FAIL.
        ok = SetError(kPrinterErrorOutOfMemory, false);
    } catch (const std::exception &) {
        ok = SetError(E_FAIL, false);
    }
    // Called for its message pumping; the result is dropped because both callers read PrintAborted
    // themselves.
    PrintAbortProc();
    return ok;
}

bool CPrintToPrinter::PrintPageOnDC(CPage *page, int copies)
{
    if (!m_pContext)
        return false;
    jvqImage::TJvqSize size = page->GetPageSize();
    size.ConvertTo(jvqImage::UNITS_INCH);
    const float w = float(size.width), h = float(size.height);
    // Kind 0 marks a sheet without cuts.
    if (!m_pContext->SetCutSheet(w, h, 0))
        return false;
    printing::PrinterDevice *dc = m_pContext->PreparePage(w, h, copies, 0);
    if (!dc || !dc->StartPage())
        return DeviceError();
    const printing::DeviceCaps caps = dc->Caps();
    const jvqImage::RECT device{0, 0, caps.physical.width(), caps.physical.height()};
    // The paper's size in inches comes from the device's pixels. The cast precedes the division to
    // keep fractions: 5100 pixels at 600 dpi are 8.5 inches, not 8.
    const jvqImage::TJvqSize paper(jvqImage::UNITS_INCH, double(caps.physical.width()) / caps.dpiX,
                                   double(caps.physical.height()) / caps.dpiY);
    SendSheetMessages(*dc, page, 0, {});
    const PrintSettings &s = *PrintSettings::Instance();
    const bool drawn = DrawGuarded([&] { RenderPageToDC(dc->Painter(), device, page, paper, s.Mirror, s.Align); });
    // Called even after failed drawing, because StartPage() succeeded and the page is still open.
    const bool ended = dc->EndPage();
    if (!ended)
        DeviceError();
    // An abort that arrives during drawing fails the page even if it was drawn and ended without
    // error, so the document gets aborted instead of ended.
    return ended && drawn && !PrintAborted.load();
}

bool CPrintToPrinter::PrintPieceOnDC(CPage *page, const jvqImage::Frame &frame, int copies,
                                     const CUTMARKS::SOFT_CUTS &cuts, int cutKind)
{
    if (!m_pContext)
        return false;
    // A frame carries its own units, while PreparePage() is given inches, as for whole pages.
    const float w = float(Inches(frame.width, frame.units));
    const float h = float(Inches(frame.height, frame.units));
    printing::PrinterDevice *dc = m_pContext->PreparePage(w, h, copies, cutKind);
    if (!dc || !dc->StartPage())
        return DeviceError();
    const printing::DeviceCaps caps = dc->Caps();
    const jvqImage::RECT device{0, 0, caps.physical.width(), caps.physical.height()};
    const double paperW = double(caps.physical.width()) / caps.dpiX;
    const double paperH = double(caps.physical.height()) / caps.dpiY;
    const jvqImage::TJvqSize paper(jvqImage::UNITS_INCH, paperW, paperH);
    const PrintSettings &s = *PrintSettings::Instance();
    std::vector<std::uint32_t> positions;
    if (cutKind != 0) {
        const double x0 = PieceOffset(cutKind, s.Align, paperW, paperH, w, h);
        // Cut positions count from the piece's start, so x0 moves them onto the paper before
        // inches become rounded micrometres. With x0 at 2 and a position of 1.5, the result is 3.5
        // * 25400 = 88900. Negative results are raised to 0 before the conversion to unsigned.
        for (const float position : cuts.positions.GetForRead())
            positions.push_back(std::uint32_t(std::max(0.0, (x0 + position) * 25400.0 + 0.5)));
    }
    SendSheetMessages(*dc, page, cutKind, positions);
    const bool drawn = DrawGuarded(
        [&] { RenderPageToDCInFrame(dc->Painter(), device, page, paper, frame, s.Mirror, s.Align); });
    const bool ended = dc->EndPage();
    if (!ended)
        DeviceError();
    return ended && drawn && !PrintAborted.load();
}

// Opens a document for one page or piece; piece is -1 for a whole page. When it fails, the callers
// return without EndDocument(), since no document of theirs is open.
bool CPrintToPrinter::StartDocument(CPrintingDlg *progress, CPage *page, int copies, int variant, int piece)
{
    if (!m_pContext || !m_pContext->GetDC())
        return false;
    const QString name = MakePageName(page, copies, variant, piece);
    // Cleared so that a name from the previous document cannot remain: an empty name goes to
    // StartDoc() when not printing to a file, and EndDocument() tests it as well.
    m_strFile.clear();
    if (m_bToFile) {
        if (!MakeFileName(page, copies, variant, piece, m_strFile))
            return false;
        if (progress)
            progress->SetFileText(m_strFile);
    }
    if (!m_pContext->GetDC()->StartDoc(name, m_strFile))
        return DeviceError();
    return true;
}

bool CPrintToPrinter::EndDocument(CPrintingDlg *progress, bool ok)
{
    printing::PrinterDevice *dc = m_pContext ? m_pContext->GetDC() : nullptr;
    if (!dc)
        return false;
    // True here means that the abort itself worked, not that the page was printed; callers combine
    // it with their own printing result.
    if (!ok)
        return dc->AbortDoc() ? true : DeviceError();
    if (!dc->EndDoc())
        return DeviceError();
    // Only a file can be turned afterwards, and only once EndDoc() has finished writing it.
    if (m_strFile.isEmpty() || m_pContext->GetOutputRotation() == 0)
        return true;
    return TurnPrintedFile(progress);
}

// Maps each pair of printed-file codes to the one code used for saving. A code outside these pairs
// passes through unchanged.
int TurnedFileSaveCode(int reported)
{
    switch (PrintedFileCode(reported)) {
    case PrintedFileCode::JpegPrinted:
    case PrintedFileCode::JpegPrintedAlt: return int(PrintedFileCode::JpegSave);
    case PrintedFileCode::OtherPrinted:
    case PrintedFileCode::OtherPrintedAlt: return int(PrintedFileCode::OtherSave);
    default: return reported;
    }
}

// Reloads the finished file, rotates it by the context's output rotation and saves it under the
// same name, replacing the unturned one.
bool CPrintToPrinter::TurnPrintedFile(CPrintingDlg *progress)
{
    const auto bitmap = jvqImage::CreateBitmap();
    const auto info = jvqImage::CreateImageFile();
    if (!bitmap || !info)
        return SetError(0, false);
    if (progress)
        progress->SetFileText(m_strFile + QStringLiteral(", 90\u00B0"));
    try {
        HRESULT hr = info->Open(m_strFile);
        if (FAILED(hr))
            return SetError(hr, false);
        // Format and save option are taken from the printed file, so the turned image is written
        // back with matching settings.
        const int format = TurnedFileSaveCode(info->GetFormat());
        const int option = info->GetSaveOption();
        bitmap->Reset(0);
        hr = bitmap->LoadFile(m_strFile, 0);
        if (FAILED(hr))
            return SetError(hr, false);
        bitmap->Rotate(m_pContext->GetOutputRotation());
        bitmap->SaveFile(m_strFile, format, 0, option);
    } catch (const ComError &e) {
        return SetError(e.Error(), false);
    } catch (const std::bad_alloc &) {
        return SetError(kPrinterErrorOutOfMemory, false);
    } catch (const std::exception &) {
        return SetError(E_FAIL, false);
    }
    return true;
}

CPrintToPrinterOne::CPrintToPrinterOne(CTheDocument *doc, bool toFile) : CPrintToPrinter(doc, toFile) {}

QString CPrintToPrinterOne::OutputFile()
{
    return LastOutputFile();
}

bool CPrintToPrinterOne::BeginOutput(CPrintingDlg *progress)
{
    QString file;
    if (m_bToFile) {
        // The file is asked for once, before the document starts, because all pages of the run go
        // into it.
        ui::FileDialogRequest request;
        request.mode = ui::FileDialogRequest::SaveFile;
        request.caption = QStringLiteral("Print to file");
        request.filter = QStringLiteral("Print Files  (*.prn);;All Files (*)");
        request.defaultSuffix = QStringLiteral("prn");
        request.directory = PrintSettings::Instance()->GetFilenamePath();
        request.confirmOverwrite = true;
        request.parent = dynamic_cast<QWidget *>(progress);
        const auto chosen = ui::CurrentDialogs().FileDialog(request);
        if (!chosen || chosen->files.isEmpty()) {
            // Cancelled by the operator: the run ends without a box.
            SetError(0, true);
            return false;
        }
        file = chosen->files.front();
        LastOutputFile() = file;
        if (progress)
            progress->SetFileText(file);
    }
    // From here on, file is empty unless the run prints to a file.
    if (!m_pContext || !m_pContext->GetDC())
        return false;
    const QString title = m_pDoc ? m_pDoc->GetDisplayTitle() : DocumentString(DocStr::Untitled);
    const QString name = title + QStringLiteral(" - ") + DocumentString(DocStr::ApplicationTitle);
    if (!m_pContext->GetDC()->StartDoc(name, file))
        return DeviceError();
    // Set only after StartDoc() succeeded, so EndOutput() never ends a document that was not
    // opened.
    m_bDocStarted = true;
    return true;
}

bool CPrintToPrinterOne::EndOutput(CPrintingDlg *, bool ok)
{
    printing::PrinterDevice *dc = m_pContext ? m_pContext->GetDC() : nullptr;
    // With nothing to end, the caller's result is passed back unchanged.
    if (!dc || !m_bDocStarted)
        return ok;
    // Cleared before the device call, so a second EndOutput() cannot end the same document again,
    // even when this one fails.
    m_bDocStarted = false;
    const bool done = ok ? dc->EndDoc() : dc->AbortDoc();
    return done ? true : DeviceError();
}

bool CPrintToPrinterOne::OutputWholePage(CPrintingDlg *, CPage *page, int copies, int)
{
    // The document from BeginOutput() is still open, so the page simply becomes its next one.
    return PrintPageOnDC(page, copies);
}

bool CPrintToPrinterOne::PrintOnDC(CPrintingDlg *, CPage *page, int copies, int, int, const jvqImage::Frame &frame,
                                   const CUTMARKS::SOFT_CUTS &cuts, int cutKind)
{
    return PrintPieceOnDC(page, frame, copies, cuts, cutKind);
}

CPrintToPrinterIndividual::CPrintToPrinterIndividual(CTheDocument *doc, bool toFile) : CPrintToPrinter(doc, toFile)
{
}

bool CPrintToPrinterIndividual::EndPage(CPrintingDlg *, bool ok)
{
    PrintSettings &s = *PrintSettings::Instance();
    // The file number advances only after a successful page: from 7 it goes to 8, while a failed
    // page leaves 7 to be used again. The counter is in the shared settings, so it carries on
    // beyond this target.
    if (m_bToFile && s.FilenameUse == 2 && ok)
        ++s.FilenameNextNo;
    return true;
}

bool CPrintToPrinterIndividual::OutputWholePage(CPrintingDlg *progress, CPage *page, int copies, int variant)
{
    if (!StartDocument(progress, page, copies, variant, -1))
        return false;
    const bool printed = PrintPageOnDC(page, copies);
    // Runs after a failed page too, since the open document must then be aborted. Joining both
    // calls with && would skip it.
    const bool ended = EndDocument(progress, printed);
    return printed && ended;
}

bool CPrintToPrinterIndividual::PrintOnDC(CPrintingDlg *progress, CPage *page, int copies, int variant, int piece,
                                          const jvqImage::Frame &frame, const CUTMARKS::SOFT_CUTS &cuts, int cutKind)
{
    // Each piece becomes a document of its own, with the piece number going into its name.
    if (!StartDocument(progress, page, copies, variant, piece))
        return false;
    const bool printed = PrintPieceOnDC(page, frame, copies, cuts, cutKind);
    const bool ended = EndDocument(progress, printed);
    return printed && ended;
}

// Links each printer target kind to its class, so code that asks for a target by kind needs only
// the CPrintTo interface. Both makers return the base pointer type.
void RegisterPrinterTargets()
{
    SetPrintTargetMaker(PrintTargetKind::PrinterOneJob, [](CTheDocument *doc, bool toFile) -> std::unique_ptr<CPrintTo> {
        return std::make_unique<CPrintToPrinterOne>(doc, toFile);
    });
    SetPrintTargetMaker(PrintTargetKind::PrinterJobPerPage,
                        [](CTheDocument *doc, bool toFile) -> std::unique_ptr<CPrintTo> {
                            return std::make_unique<CPrintToPrinterIndividual>(doc, toFile);
                        });
}

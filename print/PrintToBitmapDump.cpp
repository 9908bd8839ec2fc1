/*
 * Prints through a plug-in component, which supplies the output format, the roll data and each
 * file's path, while this code renders the picture and writes the file. Open creates the component
 * and starts its job, OutputPage brackets the files of a page with StartPage and EndPage, and
 * Close ends the job. In RenderFile, QuarterTurns picks the turn and BitmapExtent sizes the still
 * unturned picture; the turn itself is left to Save. An optional cutter runs alongside with its
 * own batch, pages and lines.
 */
#include "print/PrintToBitmapDump.h"

#include "common/ComponentRegistry.h"
#include "common/MyException.h"
#include "common/PathUtils.h"
#include "composite/Page.h"
#include "composite/Render.h"
#include "document/Document.h"
#include "platform/com/ComError.h"
#include "platform/ui/MessageBox.h"
#include "print/BitmapDC.h"
#include "print/Cutter.h"
#include "print/PrintSettings.h"
#include "print/pdf/PdfFileErrors.h"

#include <QRect>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <new>

namespace {

// The class is not one of the program's built-in components.
constexpr HRESULT kDumpClassNotBuiltIn = qv_hresult_detail::FromBits(0x80040154u);
// Win32's "out of memory" and "invalid parameter": a bitmap that cannot be had.
constexpr std::int32_t kDumpErrorOutOfMemory = 14;
constexpr std::int32_t kDumpErrorBadSize = 87;


} // namespace

// The component's description comes first, then the system's text, then the bare number. Codes of
// FACILITY_ITF belong to each interface, so within it the system is asked only up to 0x800401FF:
// 0x80040154 gets system text, 0x80040200 without a description becomes "Error 0x80040200".
QString BitmapDumpErrorText(const std::shared_ptr<IUnknown> &component, HRESULT hr)
{
    QString text;
    if (const auto info = QueryInterface<IBitmapDumpErrorInfo>(component))
        text = info->GetErrorDescription();
    const std::uint32_t bits = std::uint32_t(hr);
    if (text.isEmpty() && (HRESULT_FACILITY(hr) != FACILITY_ITF || (bits >= 0x80040000u && bits <= 0x800401FFu)))
        text = SystemMessageText(hr).trimmed();
    if (text.isEmpty())
        text = QString::asprintf("Error 0x%08X", unsigned(bits));
    return text;
}

std::unique_ptr<CPrintToBmpDump> CPrintToBmpDump::Create(CTheDocument *doc)
{
    try {
        return std::make_unique<CPrintToBmpDump>(doc);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

CPrintToBmpDump::CPrintToBmpDump(CTheDocument *doc) : CPrintTo(doc) {}

CPrintToBmpDump::~CPrintToBmpDump()
{
    m_formatSettings = Variant();
    m_pPageMedia2.reset();
    m_pPageMedia.reset();
    m_pDump.reset();
    m_pObject.reset();
}

bool CPrintToBmpDump::StartItem(CInfoSource *item)
{
    PrintSettings &s = *PrintSettings::Instance();
    if (!s.PrintCutter)
        return true;
    CPrint::CCutter *cutter = s.GetCutter();
    return cutter ? cutter->StartItem(item) : true;
}

// Shows the text at once and records the code as already shown, so ReportError needs no second box
// for it.
bool CPrintToBmpDump::ComponentError(HRESULT hr)
{
    ShowMessageBox(BitmapDumpErrorText(m_pObject, hr), QString(), MB_OK);
    return SetError(hr, true);
}

// Callers set errno to 0 before the cutter call, so an old value isn't taken for the cutter's; if
// it is still 0 here, EIO is recorded.
bool CPrintToBmpDump::CutterError()
{
    const int err = errno;
    return SetError(pdf_files::FromErrno(err ? err : EIO, pdf_files::FileStep::Write), false);
}

// Without flags a turned picture gets 3 quarter turns. otherWay makes it 1, and halfTurn adds 2 to
// either, modulo 4, so both flags together give 3 again.
int CPrintToBmpDump::TurnedValue(const BITMAPDUMP_MEDIA &media)
{
    if (!media.otherWay)
        return media.halfTurn ? 1 : 3;
    return media.halfTurn ? 3 : 1;
}

// Picks 0 to 3 quarter turns for x by y inches. If only one way fits, it is taken; if both fit,
// the one using less roll wins, and a tie stays straight. On a 24 inch roll limiting the width, 10
// x 20 is turned, as it then takes 24 x 10 instead of 24 x 20.
int CPrintToBmpDump::QuarterTurns(const BITMAPDUMP_MEDIA &media, double x, double y)
{
    const double r = media.rollWidth;
    if (r == 0 || (media.mode != RollLimitsWidth && media.mode != RollLimitsHeight))
        return 0;
    // A roll that limits the height is one that limits the width with the axes exchanged.
    const double along = media.mode == RollLimitsWidth ? x : y;  // the side that lies across the roll when straight
    const double across = media.mode == RollLimitsWidth ? y : x; // the side that lies across it when turned
    const bool straightFits = along <= r;
    const bool turnedFits = across <= r;
    bool turned;
    if (straightFits && turnedFits) {
        turned = r * along < r * across;
    } else if (straightFits || turnedFits) {
        turned = turnedFits;
    } else {
        // Neither way fits, so the one keeping more area wins: 30 x 40 on that 24 inch roll keeps
        // 24 x 40 = 960 straight but 24 x 30 = 720 turned.
        const double keptStraight = std::min(r, along) * across;
        const double keptTurned = std::min(r, across) * along;
        turned = keptTurned > keptStraight;
    }
    if (!turned)
        return media.halfTurn ? 2 : 0;
    return TurnedValue(media);
}

// a and b are the sides before the turn, so an odd q exchanges which of them gets the roll width
// and the fixed length. With a 24 inch roll limiting the width, flags 1 and q 3, a 30 x 20 piece
// gets a 30 x 24 picture.
void CPrintToBmpDump::BitmapExtent(const BITMAPDUMP_MEDIA &media, int q, double x, double y, double *a, double *b)
{
    *a = x;
    *b = y;
    const bool odd = q % 2 != 0;
    const double r = media.rollWidth;
    if (media.mode == RollLimitsWidth) {
        if (media.flags & 1)
            (odd ? *b : *a) = r;
        if (media.flags & 2)
            (odd ? *a : *b) = media.fixedLength;
    } else if (media.mode == RollLimitsHeight) {
        if (media.flags & 1)
            (odd ? *a : *b) = r;
        if (media.flags & 2)
            (odd ? *b : *a) = media.fixedLength;
    }
}

bool CPrintToBmpDump::Open()
{
    PrintSettings &s = *PrintSettings::Instance();
    m_pPageMedia2.reset();
    m_pPageMedia.reset();
    m_pDump.reset();
    m_pObject.reset();
    // Only the program's own classes: a class id from the settings never loads anything else.
    if (s.BmpDumpComponent.filled)
        m_pObject = ComponentRegistry::Instance().Create(s.BmpDumpComponent.clsid);
    m_pDump = QueryInterface<IBitmapDump>(m_pObject);
    if (!m_pDump) {
        const HRESULT hr = m_pObject ? E_NOINTERFACE : kDumpClassNotBuiltIn;
        m_pObject.reset();
        ShowMessageBox(QStringLiteral("Cannot create printer plug-in."), QString(), MB_OK);
        return SetError(hr, true);
    }
    LoadComponentSettings(GetBmpDumpRegistryKey(), m_pObject);

    HRESULT hr = m_pDump->GetOutputFormat(&m_outputFormat);
    if (SUCCEEDED(hr)) {
        if (const auto media = QueryInterface<IBitmapDumpMedia>(m_pObject)) {
            hr = media->GetMedia(&m_media);
        } else {
            // A component without media data counts as having no roll: QuarterTurns then gives 0
            // and BitmapExtent leaves the size alone.
            m_media.rollWidth = 0;
            m_media.mode = RollNone;
            m_media.halfTurn = 0;
            m_media.otherWay = 0;
        }
    }
    m_pPageMedia = QueryInterface<IBitmapDumpPageMedia>(m_pObject);
    m_pPageMedia2 = QueryInterface<IBitmapDumpPageMedia2>(m_pObject);
    if (SUCCEEDED(hr)) {
        const CTheDocument *doc = m_pDoc;
        hr = m_pDump->StartJob(ApplicationCaption(), doc ? doc->GetDisplayTitle() : QString());
    }
    if (SUCCEEDED(hr)) {
        if (const auto settings = QueryInterface<IBitmapDumpSettings>(m_pObject)) {
            hr = settings->GetFormatSettings(&m_formatSettings);
            std::int16_t on = 0, kernel = 3, strength = 100;
            if (SUCCEEDED(hr))
                hr = settings->GetSharpening(&on, &kernel, &strength);
            if (SUCCEEDED(hr) && on) {
                m_sharpen.on = 1;
                m_sharpen.kernel = kernel;
                m_sharpen.strength = strength;
            }
        }
    }
    if (FAILED(hr))
        return ComponentError(hr);

    if (s.PrintCutter) {
        CPrint::CCutter *cutter = s.GetCutter();
        errno = 0;
        if (cutter && !cutter->StartBatch(nullptr))
            return CutterError();
    }
    return true;
}

bool CPrintToBmpDump::OutputPage(CPrintingDlg *progress, CPage *page, int copies, int variant)
{
    if (!m_pDump)
        return SetError(E_POINTER, false);
    PrintSettings &s = *PrintSettings::Instance();
    const CUTMARKS marks = page->GetCutMarks();
    // With cut marks and the cutter both on, a page without marks still takes the piece path,
    // where the cutter is told of it.
    if (!s.CutMarksOn || (marks.IsEmpty() && !s.PrintCutter)) {
        HRESULT hr = m_pDump->StartPage(page->GetTitle(), 1);
        if (FAILED(hr))
            return ComponentError(hr);
        const bool ok = RenderFile(progress, page, copies, variant, -1, nullptr);
        m_pDump->EndPage(ok ? 1 : 0);
        return ok;
    }

    jvqImage::TJvqSize size = page->GetPageSize();
    size.ConvertTo(jvqImage::UNITS_INCH);
    const CUTMARKS::SPLIT_RESULT pieces =
        marks.Split(jvqImage::UNITS_INCH, static_cast<float>(size.width), static_cast<float>(size.height));
    const int n = int(pieces.size());
    const HRESULT hr = m_pDump->StartPage(page->GetTitle(), n);
    if (FAILED(hr))
        return ComponentError(hr);
    CPrint::CCutter *cutter = s.PrintCutter ? s.GetCutter() : nullptr;
    if (cutter) {
        errno = 0;
        if (!cutter->AddPage(page->GetTitle(), n)) {
            m_pDump->EndPage(0);
            return CutterError();
        }
    }
    // With a cutter the whole set is repeated for each copy; otherwise the count is passed on with
    // each file. Two pieces in 3 copies make 6 RenderFile calls with a cutter and 2 without. Zero
    // copies still make one round.
    const int rounds = cutter ? std::max(copies, 1) : 1;
    const int pieceCopies = cutter ? 1 : copies;
    for (int c = 0; c < rounds; ++c) {
        int j = 0;
        for (const CUTMARKS::PIECE &piece : pieces.GetForRead()) {
            if (!RenderFile(progress, page, pieceCopies, variant, n > 1 ? j : -1, &piece)) {
                if (cutter)
                    cutter->OnPageFailed(0);
                m_pDump->EndPage(0);
                return false;
            }
            ++j;
        }
    }
    // Despite its name, OnPageFailed is called for both outcomes: 0 after a failed piece, 1 here
    // once every round is through.
    if (cutter)
        cutter->OnPageFailed(1);
    m_pDump->EndPage(1);
    return true;
}

// The media must be known before the turn is chosen, and the turn before the picture is sized.
// Only the title of MakeFileName's result is used, since the component decides the path, but a
// refused name still stops the page.
bool CPrintToBmpDump::RenderFile(CPrintingDlg *progress, CPage *page, int copies, int variant, int pieceNo,
                                 const CUTMARKS::PIECE *piece)
{
    PrintSettings &s = *PrintSettings::Instance();
    const QString pageName = MakePageName(page, copies, variant, pieceNo);
    QString fileName;
    if (!MakeFileName(page, copies, variant, pieceNo, fileName))
        return false;
    const QString fileTitle = GetPathTitle(fileName);

    jvqImage::TJvqSize size = piece ? piece->frame.GetSize() : page->GetPageSize();
    size.ConvertTo(jvqImage::UNITS_INCH);
    double x = size.width, y = size.height;

    HRESULT hr = S_OK;
    // The component may change m_media for this size, so the turn and extent must be worked out
    // after this call. PageMedia2 is preferred where both exist.
    if (m_pPageMedia2)
        hr = m_pPageMedia2->PageMedia2(float(x), float(y), &m_media);
    else if (m_pPageMedia)
        hr = m_pPageMedia->PageMedia(float(x), float(y), &m_media);
    if (FAILED(hr))
        return ComponentError(hr);

    CPrint::CCutter *cutter = piece && s.PrintCutter ? s.GetCutter() : nullptr;
    const int kind = piece ? piece->softCuts.orientation : 0;
    double t = 0;
    int q;
    if (cutter) {
        t = cutter->GetStripWidth();
        const int mode = m_media.mode;
        // On a roll, the strip lengthens the sheet and the cut orientation sets the turn, so the
        // longer side runs along the roll. With the width limited, kind 1, 20 x 30 inches and a
        // strip of 0.5, x becomes 20.5 and the sheet is turned.
        if (mode == RollLimitsWidth || mode == RollLimitsHeight) {
            if (kind == 1)
                x += t;
            else if (kind == 2)
                y += t;
        }
        if ((mode == RollLimitsWidth && kind == 2) || (mode == RollLimitsHeight && kind == 1))
            q = 0;
        else if ((mode == RollLimitsWidth && kind == 1) || (mode == RollLimitsHeight && kind == 2))
            q = TurnedValue(m_media);
        else
            q = QuarterTurns(m_media, x, y);
    } else {
        q = QuarterTurns(m_media, x, y);
    }
    double a = 0, b = 0;
    BitmapExtent(m_media, q, x, y, &a, &b);

    const int dpi = m_outputFormat.dpi;
    // A dpi of 0 or less gives no pixels and ends in the bad size error, before the divisions by
    // dpi below.
    const int width = dpi > 0 ? PixelsForInches(a, dpi) : 0;
    const int height = dpi > 0 ? PixelsForInches(b, dpi) : 0;
    CBitmapDC dc(false);
    bool created = false;
    try {
        created = width > 0 && height > 0 && dc.Create(dpi, dpi, width, height);
    } catch (const std::bad_alloc &) {
        created = false;
    }
    if (!created)
        return SetError(width > 0 && height > 0 ? kDumpErrorOutOfMemory : kDumpErrorBadSize, false);

    // The drawing rectangle; with the cutter a strip band stays free along one edge for the
    // barcode: the bottom or right edge, or the top or left edge on the other side.
    jvqImage::RECT rect{0, 0, width, height};
    const bool otherSide = cutter && cutter->IsOtherSide();
    if (cutter) {
        const int band = static_cast<int>(std::lround(t * dpi));
        if (kind == 2) {
            if (otherSide)
                rect.top = band;
            else
                rect.bottom = height - band;
        } else if (kind == 1) {
            if (otherSide)
                rect.left = band;
            else
                rect.right = width - band;
        }
    }
    // Taken from the drawing rectangle, not the picture, so the strip doesn't stretch the page:
    // 6150 pixels less a band of 150 (0.5 inch at 300 dpi) give 20 inches.
    const jvqImage::TJvqSize paper(jvqImage::UNITS_INCH, double(rect.right - rect.left) / dpi,
                                   double(rect.bottom - rect.top) / dpi);
    try {
        if (piece)
            RenderPageToDCInFrame(dc.Painter(), rect, page, paper, piece->frame, false, s.Align);
        else
            RenderPageToDC(dc.Painter(), rect, page, paper, false, s.Align);
    } catch (const ComError &e) {
        return SetError(e.Error(), false);
    } catch (const CMyException &e) {
        return SetError(e.hr(), false);
    } catch (const std::bad_alloc &) {
        return SetError(kDumpErrorOutOfMemory, false);
    } catch (const std::exception &) {
        return SetError(E_FAIL, false);
    }

    if (cutter) {
        const QString lineName = cutter->NamesPieces() ? pageName : MakePageName(page, copies, variant, -1);
        // On a roll, along tells whether y runs along it. For kind 1 or 2 that length includes the
        // strip, so t is taken off again: 20.5 - 0.5 = 20.
        const bool along =
            (m_media.mode == RollLimitsWidth && q % 2 == 0) || (m_media.mode != RollLimitsWidth && q % 2 != 0);
        const double length = along ? y : x;
        errno = 0;
        if (!cutter->WriteLine(lineName, float(length - t), copies))
            return CutterError();
        // For kinds 1 and 2 the number matches the band's edge: 8 top, 9 bottom, 6 left, 7 right.
        const int side = kind == 2 ? (otherSide ? 8 : 9) : (otherSide ? 6 : 7);
        cutter->DrawBarcode(dc.Painter(), QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
                            QPointF(paper.width, paper.height), side);
    }

    if (PrintAborted.load())
        return false;

    QString path;
    const bool oddTurn = q % 2 != 0;
    // The component is told the size after the turn: a 30 x 24 picture with q 3 is given as 24 x
    // 30.
    hr = m_pDump->OutputFile(pageName, fileTitle, pageName, float(oddTurn ? b : a), float(oddTurn ? a : b), copies,
                             &path);
    if (FAILED(hr))
        return ComponentError(hr);
    if (progress)
        progress->SetFileText(path);

    // Exceptions become codes here, so that FileDone still hears about the path just handed out.
    HRESULT saved = E_FAIL;
    try {
        saved = dc.Save(path, m_formatSettings, m_sharpen, m_outputFormat.format, m_outputFormat.quality, s.Mirror, q);
    } catch (const ComError &e) {
        saved = e.Error();
    } catch (const std::bad_alloc &) {
        saved = E_OUTOFMEMORY;
    } catch (const std::exception &) {
        saved = E_FAIL;
    }
    // Another success code than S_OK counts as failure too and is recorded as E_FAIL.
    if (saved != S_OK) {
        m_pDump->FileDone(path, 0);
        return SetError(FAILED(saved) ? saved : E_FAIL, false);
    }
    hr = m_pDump->FileDone(path, 1);
    if (FAILED(hr))
        return ComponentError(hr);
    PumpPrintMessages();
    return !PrintAborted.load();
}

// The cutter's batch ends first, because its result helps decide whether the component's job is
// closed as good.
bool CPrintToBmpDump::Close(bool ok)
{
    PrintSettings &s = *PrintSettings::Instance();
    bool c = true;
    if (s.PrintCutter) {
        if (CPrint::CCutter *cutter = s.GetCutter())
            c = cutter->EndBatch(ok);
    }
    bool endFailed = false;
    if (m_pDump) {
        const HRESULT hr = m_pDump->EndJob(ok && c ? 1 : 0);
        if (FAILED(hr)) {
            ComponentError(hr);
            endFailed = true;
        }
        if (!ok || !c || endFailed)
            m_pDump->EndJob(0);
    }
    // ok is left out of the result, so a failed or aborted job that closes without trouble still
    // gives true.
    return c && !endFailed;
}

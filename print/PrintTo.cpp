/*
 * Runs a print job against an abstract target and decides which target that is. BeginJob opens the
 * output, PrintPage is called for each page, and EndJob finishes it; these drive virtual hooks
 * that the concrete targets override. The first error is kept in the object and reported at most
 * once. The class also builds page names, output file names and the expanded index line from the
 * shared PrintSettings. A table of makers, which other code can extend, turns the settings into a
 * target object.
 */
#include "print/PrintTo.h"

#include "common/CleanFileName.h"
#include "common/PumpMessagesAndIdle.h"
#include "composite/Page.h"
#include "document/Document.h"
#include "platform/com/HResult.h"
#include "platform/ui/MessageBox.h"
#include "print/PrintSettings.h"
#include "print/PrintToBitmap.h"
#include "print/PrintToBitmapDump.h"
#include "print/PrintToPdf.h"
#include "print/PrintToScript.h"

#include <QDir>
#include <QLocale>

#include <algorithm>
#include <map>
#include <utility>

// Atomic, so it can be set from one thread while PrintPage reads it on another.
std::atomic<bool> PrintAborted{false};

namespace {

// The Win32 code for a name the system cannot use.
constexpr std::int32_t kErrorInvalidName = 123;

// An empty function means the system time; ExpandIndexLine tests for that. SetClock replaces it.
std::function<QDateTime()> &Clock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// The table is built on first use, so a maker can be registered from another library's static
// initialiser whatever the order of initialisation.
std::map<PrintTargetKind, PrintTargetMaker> &Makers()
{
    // The file targets of this library are there from the start; the others are registered
    // by the libraries that hold them.
    static std::map<PrintTargetKind, PrintTargetMaker> makers{
        {PrintTargetKind::PrintJobFile,
         [](CTheDocument *doc, bool) -> std::unique_ptr<CPrintTo> { return CPrintToScript::Create(doc); }},
        {PrintTargetKind::BitmapFiles,
         [](CTheDocument *doc, bool) -> std::unique_ptr<CPrintTo> { return CPrintToBitmap::Create(doc); }},
        {PrintTargetKind::BitmapDump,
         [](CTheDocument *doc, bool) -> std::unique_ptr<CPrintTo> { return CPrintToBmpDump::Create(doc); }},
        {PrintTargetKind::Pdf,
         [](CTheDocument *doc, bool) -> std::unique_ptr<CPrintTo> { return CPrintToPdf::Create(doc); }},
    };
    return makers;
}

QString LastPathComponent(const QString &path)
{
    // Both separators count, as a display path may use either. With neither present both searches
    // give -1, and mid(0) returns the whole text.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace

CPrintTo::CPrintTo(CTheDocument *doc) : m_pDoc(doc) {}

CPrintTo::~CPrintTo() = default;

// The default hooks do nothing and report success, so a target overrides the steps it needs.
// Returning false from a hook makes the calling job step fail.
bool CPrintTo::StartItem(CInfoSource *)
{
    return true;
}

bool CPrintTo::Open()
{
    return true;
}

bool CPrintTo::BeginOutput(CPrintingDlg *)
{
    return true;
}

bool CPrintTo::StartPage(CPrintingDlg *, CPage *, int, int)
{
    return true;
}

bool CPrintTo::EndPage(CPrintingDlg *, bool)
{
    return true;
}

bool CPrintTo::EndOutput(CPrintingDlg *, bool)
{
    return true;
}

bool CPrintTo::Close(bool)
{
    return true;
}

double CPrintTo::GetHeaderWidth()
{
    return 0.0;
}

bool CPrintTo::BeginJob(CPrintingDlg *progress, int total)
{
    // If Open fails there is nothing to close. Once it has succeeded, a failing BeginOutput must
    // be paired with Close(false), or the output would stay open.
    if (!Open())
        return false;
    m_pProgress = progress;
    if (!BeginOutput(progress)) {
        Close(false);
        return false;
    }
    PrintSettings &settings = *PrintSettings::Instance();
    if (settings.PrintCutter) {
        CPrint::CCutter *cutter = settings.GetCutter();
        // Neither a missing cutter nor a cutter without a header page is an error; the job just
        // starts without one. The variant -1 means that the page has no variant number.
        if (CPage *header = cutter ? cutter->GetHeaderPage(static_cast<float>(GetHeaderWidth())) : nullptr) {
            // The header page is not a page of the job: it moves no progress.
            if (!StartPage(progress, header, 1, -1) || !OutputPage(progress, header, 1, -1)
                || !EndPage(progress, true))
                return false;
        }
    }
    m_nDone = 0;
    m_nTotal = total;
    return true;
}

// A failing StartPage or OutputPage returns at once without EndPage. An abort is different:
// EndPage still runs, with false, so the target can finish the page as cancelled.
bool CPrintTo::PrintPage(CPage *page, int copies, int variant)
{
    if (!StartPage(m_pProgress, page, copies, variant))
        return false;
    if (!OutputPage(m_pProgress, page, copies, variant))
        return false;
    if (!PrintAborted.load()) {
        // The total counts copies, so the counter does too, or the bar would stop short.
        m_nDone += std::max(copies, 0);
        if (m_pProgress && m_nTotal > 0) {
            // Widened before multiplying, as a large count times 100 could exceed an int. With 3
            // of 8 done the bar shows 37; the clamp holds it at 100 if more pages arrive than were
            // announced.
            const long long pos = static_cast<long long>(m_nDone) * 100 / m_nTotal;
            m_pProgress->SetProgressPos(static_cast<int>(std::clamp(pos, 0LL, 100LL)));
        }
    }
    return EndPage(m_pProgress, !PrintAborted.load());
}

bool CPrintTo::EndJob(bool ok)
{
    // Close runs even when EndOutput failed, and is told so. The result covers these two steps
    // alone: EndJob(false) returns true if both succeed.
    const bool e = EndOutput(m_pProgress, ok);
    const bool c = Close(ok && e);
    return c && e;
}

// The first error wins, since later ones tend to be its consequences. The result is false in any
// case, so a caller can write return SetError(...).
bool CPrintTo::SetError(std::int32_t code, bool shown)
{
    if (!m_bErrorSet) {
        m_bErrorSet = true;
        m_nError = code;
        m_bErrorShown = shown;
    }
    return false;
}

void CPrintTo::ReportError()
{
    if (m_bErrorShown)
        return;
    HRESULT code = m_nError;
    // Mapped to Win32 error 3, path not found, to take the system's text for that code.
    if (code == STG_E_PATHNOTFOUND)
        code = 3;
    QString systemText;
    // In FACILITY_ITF, codes from 0x200 up are defined by each interface, so a system text would
    // be missing or about something else. The box then shows the bare "Print Error".
    const bool noText = HRESULT_FACILITY(code) == FACILITY_ITF && HRESULT_CODE(code) >= 0x200 && FAILED(code);
    // A positive value is taken as a Win32 code and wrapped first: 123 becomes 0x8007007B.
    // Negative values are HRESULTs already.
    if (code != 0 && !noText)
        systemText = SystemMessageText(code > 0 ? HRESULT_FROM_WIN32(std::uint32_t(code)) : code).trimmed();
    QString text = QStringLiteral("Print Error");
    if (!systemText.isEmpty())
        text += QStringLiteral(": ") + systemText;
    ShowMessageBox(text, QString(), MB_OK | ErrorBoxFlags);
    m_bErrorShown = true;
}

QString CPrintTo::MakePageName(CPage *page, int, int, int piece) const
{
    QString name = page->GetTitle();
    // piece counts from 0 but is shown from 1; a negative piece means the page is not split.
    if (piece >= 0)
        name += QLatin1Char(' ') + PrintSettings::Instance()->PrintSectionChar + QString::number(piece + 1);
    return name;
}

// Joins prefix, base, variant, piece, postfix, copies and extension in that order. With prefix
// "out", running number 12, no postfix, 3 copies and extension "tif", an unsplit page gives
// "out12(3).tif".
QString CPrintTo::MakeFileTitle(CPage *page, int copies, int variant, int piece) const
{
    const PrintSettings &s = *PrintSettings::Instance();
    QString title = s.FilenamePre;
    QString base;
    switch (s.FilenameUse) {
    case 0:
        base = page->GetTextN();
        break;
    case 1:
        base = page->GetTextT();
        break;
    case 3:
        base = page->GetTitle();
        break;
    case 4:
        base = page->GetFileText();
        break;
    default:
        // Reads the running number without advancing it, so calling this twice gives the same
        // name.
        base = QString::number(s.FilenameNextNo);
        break;
    }
    // The base comes from job data: it must stay one file name in the output folder.
    if (!base.isEmpty())
        base = CleanFileName(base);
    title += base;
    // The variant is left out when the running number is used, so such names differ by the number
    // alone.
    if (variant != -1 && s.FilenameUse != 2)
        title += s.PrintIndexChar + QString::number(variant + 1);
    if (piece != -1)
        title += s.PrintSectionChar + QString::number(piece + 1);
    title += s.FilenamePost;
    if (copies > 0)
        title += QStringLiteral("(%1)").arg(copies);
    if (!s.FilenameExt.isEmpty())
        title += QLatin1Char('.') + s.FilenameExt;
    return title;
}

bool CPrintTo::MakeFileName(CPage *page, int copies, int variant, int piece, QString &fileName)
{
    const QString folder = PrintSettings::Instance()->GetFilenamePath();
    QString name = folder;
    if (!name.isEmpty() && !name.endsWith(QLatin1Char('/')) && !name.endsWith(QLatin1Char('\\')))
        name += QLatin1Char('/');
    name += MakeFileTitle(page, copies, variant, piece);
    // Without a configured folder the name stays relative, and the check is made against the
    // current directory, where it would be created.
    const QString within = folder.isEmpty() ? QDir::currentPath() : folder;
    const QString path = folder.isEmpty() ? QDir(within).filePath(name) : name;
    // Checked on the finished path because prefix, postfix and extension are added without
    // cleaning. A path that leaves the folder clears the name and records an invalid-name error.
    if (!IsPathInsideFolder(within, path)) {
        fileName.clear();
        return SetError(kErrorInvalidName, false);
    }
    fileName = name;
    return true;
}

QString CPrintTo::ExpandIndexLine(CPage *page) const
{
    const auto &clock = Clock();
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    return ExpandIndexLineText(PrintSettings::Instance()->IndexLineText, page,
                               m_pDoc ? m_pDoc->GetDisplayPath() : QString(), now);
}

QString CPrintTo::ExpandIndexLineText(const QString &text, CPage *page, const QString &displayPath,
                                      const QDateTime &now)
{
    // The C locale keeps month names and digits the same whatever language the user runs.
    const QLocale c = QLocale::c();
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch != QLatin1Char('@')) {
            out += ch;
            continue;
        }
        // Steps to the letter after "@". A lone "@" at the end of the text is dropped; "50@@"
        // gives "50@".
        if (++i >= text.size())
            break;
        switch (text.at(i).unicode()) {
        case '@':
            out += QLatin1Char('@');
            break;
        case 'D':
            out += c.toString(now.date(), QStringLiteral("d-MMM-yy"));
            break;
        case 'T':
            out += c.toString(now.time(), QStringLiteral("HH:mm:ss"));
            break;
        case 'F':
            out += displayPath;
            break;
        case 'f':
            out += LastPathComponent(displayPath);
            break;
        case 'p':
            out += page->GetTitle();
            break;
        case 'n':
            out += page->GetTextN();
            break;
        case 't':
            out += page->GetTextT();
            break;
        case 'c':
            out += page->GetTextC();
            break;
        // An unknown letter disappears together with its "@".
        default:
            break;
        }
    }
    return out;
}

void CPrintTo::SetClock(std::function<QDateTime()> clock)
{
    Clock() = std::move(clock);
}

void PumpPrintMessages()
{
    PumpMessagesAndIdle();
}

PrintTargetMaker SetPrintTargetMaker(PrintTargetKind kind, PrintTargetMaker maker)
{
    // Indexing creates an empty slot for an unknown kind, so an empty maker erases the entry
    // again. Passing the returned maker back in restores the earlier state.
    PrintTargetMaker previous = std::move(Makers()[kind]);
    if (maker)
        Makers()[kind] = std::move(maker);
    else
        Makers().erase(kind);
    return previous;
}

PrintTargetChoice ChoosePrintTarget()
{
    const PrintSettings &s = *PrintSettings::Instance();
    switch (s.TargetType) {
    case PrintSettings::ToPrintJobFile:
        return {PrintTargetKind::PrintJobFile, false};
    case PrintSettings::ToBitmapFiles:
        return {PrintTargetKind::BitmapFiles, false};
    case PrintSettings::ToBitmapDump:
        return {PrintTargetKind::BitmapDump, false};
    case PrintSettings::ToPdf:
        return {PrintTargetKind::Pdf, false};
    default:
        break;
    }
    // The order of these tests is the priority. A file for each page comes first, and a driver for
    // which IsDriverZ is true takes this route whatever ToFile says; separate pages are considered
    // after both file cases.
    if (s.ToFile == 2 || s.Printer.IsDriverZ())
        return {PrintTargetKind::PrinterJobPerPage, true};
    if (s.ToFile == 1)
        return {PrintTargetKind::PrinterOneJob, true};
    if (s.SendSeparatePages)
        return {PrintTargetKind::PrinterJobPerPage, false};
    return {PrintTargetKind::PrinterOneJob, false};
}

std::unique_ptr<CPrintTo> CreatePrintTarget(CTheDocument *doc)
{
    const PrintTargetChoice choice = ChoosePrintTarget();
    const auto it = Makers().find(choice.kind);
    // Null tells the caller that no maker is registered for the kind or that memory ran out; other
    // exceptions from a maker pass through.
    if (it == Makers().end() || !it->second)
        return nullptr;
    try {
        return it->second(doc, choice.toFile);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

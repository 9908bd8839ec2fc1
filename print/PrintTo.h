#pragma once
// CPrintTo: the frame every print target runs in. The print command drives a target job by
// job (BeginJob, PrintPage for every copy set, EndJob); the target overrides the steps. The
// base keeps the progress counter and the first error of the target, and carries what all
// targets share: page and output file names, the index-line text, the message pump that
// keeps the progress dialog's Abort button alive, and the error box.
//
// UI thread only. PrintAborted is the one flag the progress dialog's Abort button sets while
// a run pumps messages; targets read it between the steps of a page.

#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class CInfoSource;
class CPage;
class CTheDocument;

/// Set by the progress dialog's Abort button, cleared when the dialog opens.
extern std::atomic<bool> PrintAborted;

/// What a print target tells the progress dialog while it prints.
class CPrintingDlg
{
public:
    virtual ~CPrintingDlg() = default;
    /// The bar's position, 0 to 100.
    virtual void SetProgressPos(int percent) = 0;
    /// The file being written (the dialog shows its name without the folder).
    virtual void SetFileText(const QString &path) { (void)path; }
};

class CPrintTo
{
public:
    /// The white picture the bitmap targets render a page into (print/BitmapDC.h).
    class CBitmapDC;

    explicit CPrintTo(CTheDocument *doc);
    virtual ~CPrintTo();
    CPrintTo(const CPrintTo &) = delete;
    CPrintTo &operator=(const CPrintTo &) = delete;

    // The steps a target overrides, in the order a job passes through them.
    virtual bool StartItem(CInfoSource *item);
    virtual bool Open();
    virtual bool BeginOutput(CPrintingDlg *progress);
    virtual bool StartPage(CPrintingDlg *progress, CPage *page, int copies, int variant);
    virtual bool OutputPage(CPrintingDlg *progress, CPage *page, int copies, int variant) = 0;
    virtual bool EndPage(CPrintingDlg *progress, bool ok);
    virtual bool EndOutput(CPrintingDlg *progress, bool ok);
    virtual bool Close(bool ok);
    /// The width in inches a cutter's header page is made for; 0 for the target's own choice.
    virtual double GetHeaderWidth();

    // The job driver. total is the number of copies the job prints.
    bool BeginJob(CPrintingDlg *progress, int total);
    bool PrintPage(CPage *page, int copies, int variant);
    bool EndJob(bool ok);

    /// Records the first error of the target (a Win32 code or an HRESULT); always false.
    bool SetError(std::int32_t code, bool shown);
    /// Shows the recorded error once: "Print Error" and the system's text for it.
    void ReportError();
    bool HasError() const { return m_bErrorSet; }
    std::int32_t GetError() const { return m_nError; }
    bool IsErrorShown() const { return m_bErrorShown; }

    /// The page's title, with " ^n" for a piece (piece >= 0).
    QString MakePageName(CPage *page, int copies, int variant, int piece) const;
    /// The output file name without folder, from the print settings' naming choices.
    QString MakeFileTitle(CPage *page, int copies, int variant, int piece) const;
    /// The output folder of the current target and the file title. A name that would leave
    /// that folder (a prefix, post text or extension naming a parent) records Win32 error 123
    /// and gives false: the page is not written.
    bool MakeFileName(CPage *page, int copies, int variant, int piece, QString &fileName);
    /// The index-line template of the print settings expanded for the page.
    QString ExpandIndexLine(CPage *page) const;
    /// The expansion itself: displayPath is the job's, now the moment of the expansion.
    static QString ExpandIndexLineText(const QString &text, CPage *page, const QString &displayPath,
                                       const QDateTime &now);
    /// The clock ExpandIndexLine reads (tests fix it); an empty one restores the system's.
    static void SetClock(std::function<QDateTime()> clock);

protected:
    CTheDocument *m_pDoc;
    CPrintingDlg *m_pProgress = nullptr;
    bool m_bErrorSet = false;
    bool m_bErrorShown = false;
    std::int32_t m_nError = 0;
    int m_nTotal = 0;
    int m_nDone = 0;
};

/// Handles waiting events and the application's idle processing between the steps of a page.
void PumpPrintMessages();

/// The kinds of target the factory makes through registered makers.
enum class PrintTargetKind {
    PrinterOneJob,     // one spooler job for the run
    PrinterJobPerPage, // one spooler job per page
    PrintJobFile,
    BitmapFiles,
    BitmapDump,
    Pdf,
};

/// Makes a target of one kind; toFile asks a printer target to print to a file.
using PrintTargetMaker = std::function<std::unique_ptr<CPrintTo>(CTheDocument *doc, bool toFile)>;
/// Registers the maker of a kind; returns the one it replaced.
PrintTargetMaker SetPrintTargetMaker(PrintTargetKind kind, PrintTargetMaker maker);

/// The kind and print-to-file choice the print settings select.
struct PrintTargetChoice
{
    PrintTargetKind kind;
    bool toFile;
};
PrintTargetChoice ChoosePrintTarget();

/// The target the print settings select; null when no maker of that kind is registered or
/// the maker gives none (the run then ends without a word).
std::unique_ptr<CPrintTo> CreatePrintTarget(CTheDocument *doc);

/*
 * Renders a page, or each piece its cut marks split it into, as a picture in memory and saves it
 * as a file. Open makes the output folder; OutputPage chooses between whole page and pieces, and
 * both go through RenderAndSave, which names the file, draws, saves and, if asked, hands over to
 * WriteCopies. Errors are recorded with SetError, whose constant false doubles as the step's
 * result; an abort also gives false but records nothing.
 */
#include "print/PrintToBitmap.h"

#include "common/MyException.h"
#include "common/PathUtils.h"
#include "composite/Page.h"
#include "composite/Render.h"
#include "platform/com/ComError.h"
#include "platform/ui/MessageBox.h"
#include "print/BitmapDC.h"
#include "print/PrintSettings.h"
#include "print/pdf/PdfFileErrors.h"

#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <new>
#include <system_error>

namespace {

// Win32's "out of memory" code, recorded when the pixels of a page cannot be had.
constexpr std::int32_t kBitmapErrorOutOfMemory = 14;
// Win32's "invalid parameter": a page or piece with no pixels to render.
constexpr std::int32_t kBitmapErrorBadSize = 87;

std::filesystem::path FsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

// An error code of 0 is recorded as EIO, so a failed step can't come out as success.
HRESULT FileError(const std::error_code &ec, pdf_files::FileStep step)
{
    return pdf_files::FromErrno(ec.value() ? ec.value() : EIO, step);
}

} // namespace

std::unique_ptr<CPrintToBitmap> CPrintToBitmap::Create(CTheDocument *doc)
{
    try {
        return std::make_unique<CPrintToBitmap>(doc);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

CPrintToBitmap::CPrintToBitmap(CTheDocument *doc) : CPrintTo(doc)
{
    const PrintSettings &s = *PrintSettings::Instance();
    // An empty name or an identity table leaves m_lut empty, and that is what Save then receives.
    if (!s.LUT.isEmpty()) {
        const LUT lut = s.LUTs.FindByName(s.LUT);
        if (!lut.IsIdentity())
            lut.GetTable(m_lut);
    }
    m_sharpen = s.Sharpen;
}

CPrintToBitmap::~CPrintToBitmap()
{
    m_lut = Variant();
}

bool CPrintToBitmap::Open()
{
    const QString folder = PrintSettings::Instance()->GetFilenamePath();
    if (folder.isEmpty())
        return true;
    errno = 0;
    if (CreateFolderPath(folder))
        return true;
    // errno is copied before the message box, whose own work could change it; if it is still 0,
    // ENOENT stands in.
    const int err = errno;
    ShowMessageBox(QStringLiteral("Unable to create directory %1").arg(folder), QString(), MB_OK);
    return SetError(pdf_files::FromErrno(err ? err : ENOENT, pdf_files::FileStep::Create), false);
}

bool CPrintToBitmap::OutputPage(CPrintingDlg *progress, CPage *page, int copies, int variant)
{
    const PrintSettings &s = *PrintSettings::Instance();
    const CUTMARKS marks = s.CutMarksOn ? page->GetCutMarks() : CUTMARKS();
    // With cut marks on but none on this page, the page goes out whole. Pieces are numbered from
    // 0, while the -1 in OutputWholePage means no piece.
    if (s.CutMarksOn && !marks.IsEmpty()) {
        jvqImage::TJvqSize size = page->GetPageSize();
        size.ConvertTo(jvqImage::UNITS_INCH);
        const CUTMARKS::SPLIT_RESULT pieces =
            marks.Split(jvqImage::UNITS_INCH, static_cast<float>(size.width), static_cast<float>(size.height));
        int pieceNo = 0;
        for (const CUTMARKS::PIECE &piece : pieces.GetForRead()) {
            if (!OutputPiece(progress, page, copies, variant, pieceNo++, piece))
                return false;
        }
        return true;
    }
    return OutputWholePage(progress, page, copies, variant);
}

bool CPrintToBitmap::EndPage(CPrintingDlg *, bool ok)
{
    PrintSettings &s = *PrintSettings::Instance();
    // The number moves on only after a page that succeeded, so all pieces of one page share it and
    // a failed page doesn't use it up.
    if (s.FilenameUse == 2 && ok)
        ++s.FilenameNextNo;
    return true;
}

bool CPrintToBitmap::OutputWholePage(CPrintingDlg *progress, CPage *page, int copies, int variant)
{
    return RenderAndSave(progress, page, copies, variant, -1, nullptr);
}

bool CPrintToBitmap::OutputPiece(CPrintingDlg *progress, CPage *page, int copies, int variant, int pieceNo,
                                 const CUTMARKS::PIECE &piece)
{
    return RenderAndSave(progress, page, copies, variant, pieceNo, &piece);
}

bool CPrintToBitmap::RenderAndSave(CPrintingDlg *progress, CPage *page, int copies, int variant, int pieceNo,
                                   const CUTMARKS::PIECE *piece)
{
    const PrintSettings &s = *PrintSettings::Instance();
    QString file;
    if (!MakeFileName(page, copies, variant, pieceNo, file))
        return false;
    if (progress)
        progress->SetFileText(file);

    jvqImage::TJvqSize size = piece ? piece->frame.GetSize() : page->GetPageSize();
    size.ConvertTo(jvqImage::UNITS_INCH);
    const int dpi = s.BitmapDPI;
    const int width = PixelsForInches(size.width, dpi);
    const int height = PixelsForInches(size.height, dpi);
    const bool sizeOk = width > 0 && height > 0;

    CBitmapDC dc(false);
    bool created = false;
    // Create can fail by returning false or by throwing, and both are recorded as out of memory. A
    // size without pixels never reaches Create and is recorded as a bad parameter.
    try {
        created = sizeOk && dc.Create(dpi, dpi, width, height);
    } catch (const std::bad_alloc &) {
        created = false;
    }
    if (!created)
        return SetError(sizeOk ? kBitmapErrorOutOfMemory : kBitmapErrorBadSize, false);

    // The paper size is worked back from whole pixels, so it fits the picture exactly: 602 pixels
    // at 300 dpi give 2.0067 inches, even if the page measured 2.005.
    const jvqImage::TJvqSize paper(jvqImage::UNITS_INCH, double(width) / dpi, double(height) / dpi);
    const jvqImage::RECT device{0, 0, width, height};
    try {
        if (piece) {
            RenderPageToDCInFrame(dc.Painter(), device, page, paper, piece->frame, false, s.Align);
        } else {
            RenderPageToDC(dc.Painter(), device, page, paper, false, s.Align);
        }
    } catch (const ComError &e) {
        return SetError(e.Error(), false);
    } catch (const CMyException &e) {
        return SetError(e.hr(), false);
    } catch (const std::bad_alloc &) {
        return SetError(kBitmapErrorOutOfMemory, false);
    } catch (const std::exception &) {
        return SetError(E_FAIL, false);
    }

    // Nothing has been written yet, so an abort here leaves no new file for this page or piece.
    if (PrintAborted.load())
        return false;

    try {
        const HRESULT hr = dc.Save(file, m_lut, m_sharpen, s.BitmapFormat, s.BitmapQuality, s.Mirror, s.BitmapRotate);
        if (FAILED(hr))
            return SetError(hr, false);
    } catch (const ComError &e) {
        return SetError(e.Error(), false);
    } catch (const std::bad_alloc &) {
        return SetError(kBitmapErrorOutOfMemory, false);
    } catch (const std::exception &) {
        return SetError(E_FAIL, false);
    }

    if (s.ToFileCopies && copies > 1 && !WriteCopies(file, copies))
        return false;

    // The Abort button can only set the flag while events are pumped, so it is read afterwards;
    // the file already written stays.
    PumpPrintMessages();
    return !PrintAborted.load();
}

// Turns the saved file into copy 1 and duplicates that: page.jpg with copies 3 becomes
// page[1].jpg, page[2].jpg and page[3].jpg, and page.jpg itself is gone. A failure part way leaves
// the copies made so far.
bool CPrintToBitmap::WriteCopies(const QString &file, int copies)
{
    const QString base = AddTrailingSlash(GetPathFolder(file)) + GetPathTitle(file);
    const QString ext = GetPathExtension(file);
    const auto copyName = [&](int n) {
        QString name = QStringLiteral("%1[%2]").arg(base).arg(n);
        if (!ext.isEmpty())
            name += QLatin1Char('.') + ext;
        return name;
    };
    const QString first = copyName(1);
    std::error_code ec;
    // Whether a leftover copy 1 could be removed isn't checked, since the rename reports its own
    // result.
    std::filesystem::remove(FsPath(first), ec);
    ec.clear();
    std::filesystem::rename(FsPath(file), FsPath(first), ec);
    if (ec)
        return SetError(FileError(ec, pdf_files::FileStep::Write), false);
    for (int n = 2; n <= copies; ++n) {
        std::filesystem::copy_file(FsPath(first), FsPath(copyName(n)),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec)
            return SetError(FileError(ec, pdf_files::FileStep::Write), false);
    }
    return true;
}

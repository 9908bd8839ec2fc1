/*
 * Writes a print run as a single PDF file, with one PDF page for a whole page or for a cut piece.
 * Open picks the file name, makes a working folder and starts the writer; OutputPage then sends
 * pages through WritePdfPage, and Close finishes the file or drops it. For a page, ComposePage
 * parses the print image into a tree of items measured in 300 dpi pixels, WalkItems goes down to
 * the leaves, and these go into the page content as pictures or raw PDF text. The job state holds
 * the writer, the current page content and the caches that let repeated pictures, masks and
 * profiles be embedded once.
 */
#include "print/PrintToPdf.h"

#include "color/BuiltinColorSpaces.h"
#include "color/JobColour.h"
#include "common/ByteVectorStream.h"
#include "common/CleanFileName.h"
#include "common/ColorCorrect.h"
#include "common/MyException.h"
#include "common/PathUtils.h"
#include "composite/Page.h"
#include "document/Document.h"
#include "engine/imaging/CropRects.h"
#include "engine/imaging/ImageAccess.h"
#include "engine/imaging/ImageParse.h"
#include "images/ImageOrientation.h"
#include "images/ImageRenderSource.h"
#include "images/ImagesList.h"
#include "images/JobImageAdjustments.h"
#include "platform/com/ComError.h"
#include "platform/ui/MessageBox.h"
#include "print/PrintSettings.h"
#include "print/pdf/PdfFileErrors.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace jvqImage;

namespace {

constexpr const char *kPdfSource = "PrintToPdf";
// Win32's "out of memory".
constexpr std::int32_t kPdfErrorOutOfMemory = 14;
constexpr int kPdfDpi = 300;
// Pixels at 300 dpi to PDF points: 0.24 points each, so 300 pixels make 72 points, one inch.
constexpr double kPointsPerPixel = 72.0 / 300.0;

// Returned by reference so that SetRandomGenerator can assign through it. It stays null until
// then, and Open falls back to Qt's global generator.
QRandomGenerator *&PdfRandom()
{
    static QRandomGenerator *generator = nullptr;
    return generator;
}

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where a plain floor(v +
// 0.5) would give -2.
double RoundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }
// Positions and sizes snap to whole points: 10 pixels are 2.4 points and become 2, and 2 pixels or
// fewer become 0.
double ToPoints(double pixels) { return RoundHalfAway(pixels * kPointsPerPixel); }
std::int32_t Trunc(double v) { return static_cast<std::int32_t>(std::trunc(v)); }
// What a size computed from millimetres may miss its whole point by.
constexpr double kPdfPointSlack = 1e-3;
std::int32_t PdfRound(double v) { return static_cast<std::int32_t>(std::lround(v)); }

// The unit frame stands for the whole page: OutputPage passes it for an uncut page and ComposePage
// compares against it.
Frame UnitFrame()
{
    Frame unit;
    unit.InitUnitFrame();
    return unit;
}

// The temporary folder: TMPDIR when set, else /tmp.
QString TemporaryFolder()
{
    const QByteArray dir = qgetenv("TMPDIR");
    return dir.isEmpty() ? QStringLiteral("/tmp") : QString::fromLocal8Bit(dir);
}

// Everything in the folder, then the folder. Only plain entries are expected; a folder
// someone made inside goes with its contents.
void RemoveFolder(const QString &folder)
{
    // An empty path must stop here, because QDir takes it as the current directory and would
    // delete that. The name is empty when Open failed before the folder was made, or never ran.
    if (folder.isEmpty())
        return;
    QDir(folder).removeRecursively();
}

// A temporary JPEG file: removed when this goes, on every path.
class TemporaryFile
{
public:
    // Takes over a file that already exists. Copying is barred so that one object alone unlinks
    // the path.
    explicit TemporaryFile(std::string path) : m_path(std::move(path)) {}
    ~TemporaryFile() { ::unlink(m_path.c_str()); }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    const std::string &Path() const { return m_path; }

private:
    std::string m_path;
};

// The turn and mirror that the file's EXIF orientation asks for (the same steps that make
// the picture upright when it enters the job), then the stored quarter turns.
ExifUpright UprightOnPage(int exifOrientation, std::int32_t storedTurns)
{
    ExifUpright upright = ExifUprightSteps(exifOrientation);
    // Turns add up modulo 4: three from EXIF and two stored give 5 % 4 = 1. A stored value outside
    // 1 to 3 leaves the EXIF turns alone.
    if (storedTurns >= 1 && storedTurns <= 3)
        upright.quarterTurns = (upright.quarterTurns + storedTurns) % 4;
    return upright;
}

// The engine's failure as its HRESULT, rethrown as ours with the line it belongs to.
template <typename Body>
void CallEngine(int line, Body &&body)
{
    // Only ComError is translated here; whatever else the body throws passes on to the handlers in
    // WritePdfPage.
    try {
        body();
    } catch (const ComError &e) {
        throw CMyException(e.Error(), "hr", kPdfSource, line);
    }
}

} // namespace

bool IsUncPath(const QString &path)
{
    // Only two leading backslashes count. A path that starts with two forward slashes is treated
    // as an ordinary local one.
    return path.size() > 1 && path.startsWith(QStringLiteral("\\\\"));
}

// ---------------------------------------------------------------------------------------
// The target.

std::unique_ptr<CPrintToPdf> CPrintToPdf::Create(CTheDocument *doc)
{
    // Running out of memory gives a null pointer, so callers have to test the result.
    try {
        return std::make_unique<CPrintToPdf>(doc);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

CPrintToPdf::CPrintToPdf(CTheDocument *doc) : CPrintTo(doc) { m_job.document = doc; }

CPrintToPdf::~CPrintToPdf()
{
    m_job.content.reset();
    // A writer still open at this point belongs to a run that never closed: it is dropped,
    // never left as a finished file.
    if (m_job.writer && !m_job.writer->IsDone())
        m_job.writer->Abort();
    m_job.writer.reset();
    // The folder goes last, after the page content and the writer have been released.
    RemoveFolder(m_job.workingFolder);
}

// The generator is shared by the whole process, not kept per target, and is not owned: it must
// outlive every Open that may use it. Passing null brings back the global generator.
void CPrintToPdf::SetRandomGenerator(QRandomGenerator *generator) { PdfRandom() = generator; }

bool CPrintToPdf::Open()
{
    const QString folder = PrintSettings::Instance()->GetFilenamePath();
    if (!folder.isEmpty()) {
        // Cleared first so that a stale errno is not reported. If the failed call sets none,
        // ENOENT stands in, which keeps the recorded error from being zero.
        errno = 0;
        if (!CreateFolderPath(folder)) {
            const int err = errno;
            ShowMessageBox(QStringLiteral("Unable to create directory %1").arg(folder), QString(), MB_OK);
            // Passed as true because the message box above has just told the user; the failures
            // further down pass false.
            return SetError(pdf_files::FromErrno(err ? err : ENOENT, pdf_files::FileStep::Create), true);
        }
    }

    QString title = m_pDoc ? m_pDoc->GetDisplayTitle() : QStringLiteral("<untitled>");
    title = CleanFileName(GetPathTitle(title));
    QRandomGenerator *random = PdfRandom() ? PdfRandom() : QRandomGenerator::global();
    // The bound is exclusive, so the number runs from 0 to 10000. It is padded to at least four
    // digits: 7 gives _0007 and 10000 gives _10000.
    const int number = int(random->bounded(10001));
    const QString numberText = QStringLiteral("_%1").arg(number, 4, 10, QLatin1Char('0'));
    m_job.outputPath = AddTrailingSlash(folder.isEmpty() ? QDir::currentPath() : folder) + title + numberText
        + QStringLiteral(".pdf");

    // The private working folder: made fresh, never one that someone else prepared.
    QByteArray pattern = QFile::encodeName(AddTrailingSlash(TemporaryFolder()) + QStringLiteral("qvpdf_XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        const int err = errno;
        return SetError(pdf_files::FromErrno(err ? err : ENOENT, pdf_files::FileStep::Create), false);
    }
    // mkdtemp has replaced the X characters in place, so the pattern now holds the real name. It
    // is stored before the writer is made, so the destructor removes the folder even if the steps
    // below fail.
    m_job.workingFolder = QFile::decodeName(pattern);

    try {
        m_job.writer = std::make_unique<CPdf>(QFile::encodeName(m_job.outputPath).toStdString(), 1.5);
        // Done once, before any page, because EmbedImageById and the backdrop look up entry -2
        // later. Without an entry they use 0, meaning no colour space.
        m_job.RegisterColorSpace(-2);
    } catch (const ComError &e) {
        // A ComError that carries code zero is recorded as E_FAIL, so that a failure cannot read
        // as success.
        return SetError(e.Error() ? e.Error() : E_FAIL, false);
    } catch (const std::bad_alloc &) {
        return SetError(kPdfErrorOutOfMemory, false);
    } catch (const std::exception &) {
        return SetError(E_FAIL, false);
    }
    return true;
}

// The copy count and the variant are ignored: a call writes the page, or its pieces, once.
bool CPrintToPdf::OutputPage(CPrintingDlg *progress, CPage *page, int, int)
{
    if (progress)
        progress->SetFileText(m_job.outputPath);
    const PrintSettings &s = *PrintSettings::Instance();
    const CUTMARKS marks = s.CutMarksOn ? page->GetCutMarks() : CUTMARKS();
    // The page goes out whole when cut marks are off, or when it has none and no cutter is in use.
    // With the cutter on, even a page without marks goes through Split.
    if (!s.CutMarksOn || (marks.IsEmpty() && !s.PrintCutter))
        return WritePdfPage(page, UnitFrame());
    TJvqSize size = page->GetPageSize();
    size.ConvertTo(UNITS_INCH);
    // Split is given inches, hence the conversion of the page size just above.
    const CUTMARKS::SPLIT_RESULT pieces =
        marks.Split(UNITS_INCH, static_cast<float>(size.width), static_cast<float>(size.height));
    // Pieces become PDF pages in the order Split lists them, and the first failure ends the page.
    for (const CUTMARKS::PIECE &piece : pieces.GetForRead())
        if (!WritePdfPage(page, piece.frame))
            return false;
    return true;
}

bool CPrintToPdf::WritePdfPage(CPage *page, const Frame &frame)
{
    // The abort flag is read here, after composing and again after the message pump. An abort
    // returns false without recording an error; only exceptions go through Fail.
    if (PrintAborted.load() || !m_job.writer)
        return false;
    // The page saves its JPEG copies into the working folder while it is written, and is
    // given back its own folder (and the job its page) on every path.
    struct PageLoan
    {
        CPage *page;
        JOB &job;
        // Read when the loan is made, before SetName below changes it, so that the destructor has
        // the real name to put back.
        QString previous = page->GetName();
        ~PageLoan()
        {
            page->SetName(previous);
            job.page = nullptr;
        }
    } loan{page, m_job};
    try {
        page->SetName(AddTrailingSlash(m_job.workingFolder));
        const Frame pageFrame = Frame::FromSize(page->GetPageSize());
        // The frame is relative to the page, so it is first placed on the page and then turned
        // into inches. The unit frame yields the full page.
        const Frame area = Frame::ToUnits(Frame::ChildToParent(pageFrame, frame), UNITS_INCH);
        // Whole points; a piece given in millimetres lands a hair below its inches, and that
        // hair is no reason to lose a point.
        const double width = std::trunc(area.width * 72 + kPdfPointSlack);
        // A height of 10 inches that comes out as 719.9996 points becomes 720, while 841.89 points
        // still becomes 841.
        const double height = std::trunc(area.height * 72 + kPdfPointSlack);
        // The previous page's content is freed before the new one is made, so the two are not in
        // memory together.
        m_job.content.reset();
        m_job.content = std::make_unique<CPdf::PAGE_CONTENT>(width, height);
        m_job.page = page;
        m_job.ComposePage(page, frame);
        // Reached only when composing succeeded, so a page that throws halfway is not written as a
        // page.
        m_job.writer->WritePage(*m_job.content);
    } catch (const ComError &e) {
        return Fail(e.Error() ? e.Error() : E_FAIL);
    } catch (const std::bad_alloc &) {
        return Fail(kPdfErrorOutOfMemory);
    } catch (const std::exception &) {
        return Fail(E_FAIL);
    }
    if (PrintAborted.load())
        return false;
    // Pumping lets the user interface handle a cancel, which is why the flag is read once more
    // afterwards.
    PumpPrintMessages();
    return !PrintAborted.load();
}

bool CPrintToPdf::Close(bool ok)
{
    // Without a writer Open failed or never ran, so there is nothing to finish and this counts as
    // success.
    if (!m_job.writer)
        return true;
    m_job.content.reset();
    if (!ok) {
        // Dropping the file is what the caller asked for with ok false, so it is not reported as
        // an error.
        m_job.writer->Abort();
        return true;
    }
    try {
        m_job.writer->Finish();
    } catch (const ComError &e) {
        // A file that could not be finished is dropped before the error is reported, so that no
        // partial file passes for a complete one.
        m_job.writer->Abort();
        return Fail(e.Error() ? e.Error() : E_FAIL);
    } catch (const std::exception &) {
        m_job.writer->Abort();
        return Fail(E_FAIL);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Composition.

void CPrintToPdf::JOB::ComposePage(CPage *pageIn, const Frame &frame)
{
    // A page without a print image throws, so that the run reports an error instead of writing an
    // empty page.
    const std::shared_ptr<IFrameObject> image = pageIn->GetImage(CPage::QualityPrint);
    if (!image)
        throw CMyException(E_FAIL, "E_FAIL", kPdfSource, 313);

    // The page's placeholders are dressed for the whole walk and let go after it.
    const OnDemandAccess granted(image);
    // WalkItems reads the access pointer, which refers to a local object. This scope is declared
    // after that object and so ends first, clearing the pointer before its target is gone, also
    // when drawing throws.
    struct AccessScope
    {
        const OnDemandAccess *&slot;
        ~AccessScope() { slot = nullptr; }
    } scope{access};
    access = &granted;

    const Frame imageFrame = image->GetFrame();
    const double pw = ConvertUnits(imageFrame.width, imageFrame.units, UNITS_INCH);
    const double ph = ConvertUnits(imageFrame.height, imageFrame.units, UNITS_INCH);
    // The unit frame is converted to the frame's own units first, so that the two can be compared.
    const bool whole = frame.IsEqual(Frame::ToUnits(UnitFrame(), frame.units));
    double left = 0, top = 0, w = pw, h = ph;
    if (!whole) {
        TJvqPoint corner = frame.GetTopLeft();
        corner.ConvertTo(UNITS_INCH);
        left = corner.x;
        top = corner.y;
        w = ConvertUnits(frame.width, frame.units, UNITS_INCH);
        h = ConvertUnits(frame.height, frame.units, UNITS_INCH);
    }
    // Frames are given by centre and size: an 8 by 10 inch page has its centre at 4, 5.
    const Frame pageFrame(UNITS_INCH, pw / 2, ph / 2, pw, ph, 0);
    const Frame areaFrame(UNITS_INCH, left + w / 2, top + h / 2, w, h, 0);
    // The same area in pixels with its corner at 0, 0. The factor 150 is half of 300, so a width
    // of 8 inches gives 2400 pixels with the centre at 1200.
    const Frame pixelFrame(UNITS_DEVICE, w * 150, h * 150, w * 300, h * 300, 0);
    TJvqMapping mapping(RECT{0, 0, PdfRound(w * 300), PdfRound(h * 300)});
    // Moves the area's top left corner to pixel 0, 0. For a piece that starts 4 inches from the
    // left, an item at 5 inches lands at pixel 300.
    mapping.SetFrameToFrame(areaFrame, pixelFrame);

    const auto items = std::make_shared<ImageParseItems>();
    // The full page is parsed even for one piece, so the layout does not depend on the cut;
    // WalkItems leaves out what lies outside.
    ParseInto(image, mapping, pageFrame, PARSE_TREE, *items);
    const auto root = items->At(0);
    if (!root)
        return;
    const Frame visible = whole ? root->GetDeviceFrame() : pixelFrame;
    // The walk starts at the root's children; the root itself is not drawn.
    WalkItems(visible, root->Children(), nullptr, UnitFrame());
}

void CPrintToPdf::JOB::WalkItems(const Frame &visible, const std::shared_ptr<ImageParseItems> &items,
                                 const std::shared_ptr<IBitmap> &inheritedMask, const Frame &inheritedFrame)
{
    if (!items)
        return;
    // The area in points, shrunk by 2 points on every side.
    const Frame vb = visible.GetBoundingFrame();
    // The margin keeps neighbours that barely reach in out of a piece. With an area from 0 to 576
    // points the test runs from 2 to 574, so an item ending at 1.44 points is left out.
    const double vLeft = (vb.cx - vb.width / 2) * kPointsPerPixel + 2;
    const double vTop = (vb.cy - vb.height / 2) * kPointsPerPixel + 2;
    const double vRight = (vb.cx + vb.width / 2) * kPointsPerPixel - 2;
    const double vBottom = (vb.cy + vb.height / 2) * kPointsPerPixel - 2;
    const bool everything = visible.IsEqual(UnitFrame());

    // Items are drawn depth first in list order, so later ones paint over earlier ones.
    for (int i = 0; i < items->Count(); ++i) {
        const auto item = items->At(i);
        const std::shared_ptr<IFrameObject> object = item->Object();
        // A denied item is skipped together with everything below it.
        if (access && object && access->Denied(object.get()))
            continue;
        const Frame frame = item->GetDeviceFrame();

        std::shared_ptr<IBitmap> mask = inheritedMask;
        Frame maskFrame = inheritedFrame;
        // The outermost mask on the way down wins: once one is inherited, inner holders are not
        // asked here. Its frame travels with it, because the mask is placed by the item that
        // supplied it and not by the leaf it covers.
        if (!mask) {
            if (const auto holder = QueryInterface<IMaskHolder>(object)) {
                try {
                    mask = holder->GetMask();
                } catch (const std::exception &) {
                    throw CMyException(E_FAIL, "E_FAIL", kPdfSource, 758);
                }
                if (mask)
                    maskFrame = frame;
            }
        }

        if (!everything) {
            // The item's own extent, unrounded: a hairline inside the area still counts.
            const Frame fb = frame.GetBoundingFrame();
            const double left = (fb.cx - fb.width / 2) * kPointsPerPixel;
            const double top = (fb.cy - fb.height / 2) * kPointsPerPixel;
            const double right = (fb.cx + fb.width / 2) * kPointsPerPixel;
            const double bottom = (fb.cy + fb.height / 2) * kPointsPerPixel;
            // The comparisons are strict, so touching an edge is not overlap, yet an item of zero
            // width at 100 points still passes inside an area from 2 to 574.
            if (!(left < vRight && right > vLeft && top < vBottom && bottom > vTop))
                continue;
        }

        const ClipShape clip = item->GetClipShape();
        // A null list marks a leaf. An empty list is a group with nothing in it and draws nothing.
        const auto children = item->Children();
        if (!children)
            DrawLeaf(object, frame, clip, mask, maskFrame);
        else
            WalkItems(visible, children, mask, maskFrame);
    }
}

void CPrintToPdf::JOB::DrawLeaf(const std::shared_ptr<IFrameObject> &object, const Frame &frame,
                                const ClipShape &clip, const std::shared_ptr<IBitmap> &mask, const Frame &maskFrame)
{
    const pdf_items::CAPABILITIES caps = pdf_items::Query(object);
    // An item that can supply a bitmap is drawn as a picture even if it also offers PDF content.
    if (caps.bitmap)
        DrawBitmapItem(object, caps, frame, clip, mask, maskFrame);
    else
        DrawContentItem(caps, frame);
}

void CPrintToPdf::JOB::DrawBitmapItem(const std::shared_ptr<IFrameObject> &object,
                                      const pdf_items::CAPABILITIES &caps, const Frame &frame, const ClipShape &clip,
                                      std::shared_ptr<IBitmap> mask, const Frame &maskFrame)
{
    CPdf::CONTENT &out = *content;
    const double pageHeight = out.Height();
    // The origin is zero, so the crop and mask rectangles below are measured from the frame's own
    // top left corner and not from the page's.
    const RECT target{0, 0, Trunc(frame.width), Trunc(frame.height)};

    // The image.
    QString id;
    if (object) {
        // The property may have any type that converts to text. Missing, null or unconvertible
        // values leave the id empty, and the item is then handled as an unnamed bitmap.
        const Variant value = object->GetProperty(QStringLiteral("id"));
        if (value.Type() != VT_EMPTY && value.Type() != VT_NULL) {
            try {
                id = value.ChangedType(VT_BSTR).bstrVal().value_or(QString());
            } catch (const ComError &) {
                id.clear();
            }
        }
    }
    CPdf::IMAGE_INFO info;
    // An item with an id may come straight from a file and is cached by that id. One without is
    // rendered at 300 dpi and cached by its content.
    if (!id.isEmpty())
        info = EmbedImageById(id, object, caps, target);
    else
        info = EmbedBitmap(caps.bitmap->GetBitmap(target, kPdfDpi), BuiltinColorSpace(1));
    // A linked file's bytes are as the camera stored them: turned and mirrored upright as
    // its EXIF orientation says, then by the stored turns.
    const ExifUpright upright = UprightOnPage(GetFileOrientation(info), GetImageCorrection(info).quarterTurns);
    const int q = upright.quarterTurns;

    if (object) {
        // This is the stored size, before any turn is applied.
        CallEngine(619, [&] { object->SetImageSize(TJvqSize(UNITS_ABSTRACT, info.width, info.height, 0)); });
    }
    const bool sideways = q == 1 || q == 3;
    // Cropping works on the upright picture, so a quarter turn swaps the sides: 4000 by 3000 is
    // passed as 3000 by 4000.
    const int imageWidth = sideways ? info.height : info.width;
    const int imageHeight = sideways ? info.width : info.height;

    // Without a crop interface, or when it returns anything but S_OK, all four rectangles stay the
    // full frame. The results go to a separate array first, so a failed call cannot leave them
    // half changed.
    RECT crop[4] = {target, target, target, target};
    bool cropped = false;
    if (caps.crop) {
        RECT filled[4];
        if (caps.crop->GetCropRects(target, kPdfDpi, imageWidth, imageHeight, filled) == S_OK) {
            std::copy(filled, filled + 4, crop);
            cropped = true;
        }
    }

    RECT maskRect{};
    if (mask) {
        const TJvqPoint mfTopLeft = maskFrame.GetTopLeft();
        const TJvqPoint fTopLeft = frame.GetTopLeft();
        // The inherited mask is moved into this frame's coordinates. A mask at 100 with width 500
        // over an item at 300 gives dx = -200 and a span from -200 to 300.
        const int dx = Trunc(mfTopLeft.x) - Trunc(fTopLeft.x);
        const int dy = Trunc(mfTopLeft.y) - Trunc(fTopLeft.y);
        maskRect = RECT{dx, dy, Trunc(maskFrame.width) + dx, Trunc(maskFrame.height) + dy};
    }
    if (caps.maskHolder) {
        std::shared_ptr<IBitmap> own;
        CallEngine(651, [&] { own = caps.maskHolder->GetMask(); });
        // The item's own mask replaces an inherited one and is placed by the crop result instead
        // of by a frame.
        if (own) {
            mask = own;
            maskRect = crop[CROP_MASK];
        }
    }

    // Clip, transform and soft mask last until RestoreState; without the pair they would carry
    // over to the next item. The clip comes before the transform because ClipToFrame works in page
    // coordinates.
    out.SaveState();
    if (clip.kind == 1 && !clip.frames.empty()) {
        ClipToFrame(clip.frames.front());
    } else if (clip.kind == 2) {
        // Successive PDF clips intersect, so with kind 2 only the area common to all the frames is
        // painted. Kind 1 uses just the first frame.
        for (const Frame &f : clip.frames)
            ClipToFrame(f);
    }
    const TJvqPoint bl = frame.GetBottomLeft();
    // PDF measures y upwards from the bottom of the page: on a page 720 points high, a bottom edge
    // at pixel 2400 (576 points) lies at 144. From here on, coordinates start at the frame's
    // bottom left corner and turn with it.
    out.Transform(ToPoints(bl.x), pageHeight - ToPoints(bl.y), 1, 1, frame.rotation);

    // The backdrop covers the frame under the picture and is not masked.
    if (const auto background = caps.bitmap->GetBackground()) {
        // Drawn before the soft mask and the crop clip are set, since both would affect it as
        // well.
        const CPdf::IMAGE_INFO backdrop = EmbedBitmap(background, colorSpaces.count(-2) ? colorSpaces[-2] : 0);
        out.DrawImage(backdrop, 0, 0, ToPoints(frame.width), ToPoints(frame.height), 0);
    }
    if (mask) {
        const CPdf::IMAGE_INFO maskInfo = EmbedMask(mask);
        // The rectangle is measured from the top and PDF from the bottom, so y is flipped within
        // the frame: height 600 and bottom 500 leave 100 pixels, or 24 points.
        out.SetSoftMask(maskInfo, ToPoints(maskRect.left), ToPoints(frame.height - maskRect.bottom),
                        ToPoints(maskRect.right - maskRect.left), ToPoints(maskRect.bottom - maskRect.top), 0);
    }
    if (cropped) {
        // The whole picture is drawn, and a crop or a fill lets it reach past the part of the
        // frame it shows: only that part is painted, as on every other target.
        const RECT &shown = crop[CROP_SHOWN];
        const double left = ToPoints(shown.left), right = ToPoints(shown.right);
        const double bottom = ToPoints(frame.height - shown.bottom), top = ToPoints(frame.height - shown.top);
        const CPdf::POINT corners[4] = {{left, bottom}, {left, top}, {right, top}, {right, bottom}};
        out.ClipPolygon(corners, false);
    }
    const RECT &a = crop[CROP_IMAGE];
    const double x = ToPoints(a.left);
    const double y = ToPoints(frame.height - a.bottom);
    const double w = ToPoints(a.right - a.left);
    const double h = ToPoints(a.bottom - a.top);
    // The picture turns about the corner it is drawn from, so that corner moves to keep the result
    // in the same box: bottom right for one quarter turn, top right for two, top left for three.
    // The angle is a fraction of a full turn.
    switch (q) {
    case 1: out.DrawImage(info, x + w, y, w, h, 0.25, upright.mirrored); break;
    case 2: out.DrawImage(info, x + w, y + h, w, h, 0.5, upright.mirrored); break;
    case 3: out.DrawImage(info, x, y + h, w, h, 0.75, upright.mirrored); break;
    default: out.DrawImage(info, x, y, w, h, 0, upright.mirrored); break;
    }
    out.RestoreState();
}

void CPrintToPdf::JOB::DrawContentItem(const pdf_items::CAPABILITIES &caps, const Frame &frame)
{
    // An item with neither a bitmap nor PDF content draws nothing.
    if (!caps.content)
        return;
    const QString text = caps.content->GetPdfContent(RECT{0, 0, Trunc(frame.width), Trunc(frame.height)}, kPdfDpi, 0);
    CPdf::CONTENT &out = *content;
    out.SaveState();
    const TJvqPoint bl = frame.GetBottomLeft();
    // Moves the origin to the frame's bottom left corner, so the item's content does not need to
    // know where on the page it sits.
    out.Transform(ToPoints(bl.x), out.Height() - ToPoints(bl.y), 1, 1, frame.rotation);
    // Latin-1 gives one byte per character, which suits PDF operators written straight into the
    // stream.
    const QByteArray bytes = text.toLatin1();
    out.WriteRaw(bytes.constData(), std::size_t(bytes.size()));
    out.RestoreState();
}

void CPrintToPdf::JOB::ClipToFrame(const Frame &frame)
{
    const double height = content->Height();
    // The corners run around the frame in order, as a polygon needs, and come from the frame
    // itself, so a turned frame clips along its turned edges.
    const TJvqPoint corners[4] = {frame.GetBottomLeft(), frame.GetTopLeft(), frame.GetTopRight(),
                                  frame.GetBottomRight()};
    CPdf::POINT points[4];
    for (int i = 0; i < 4; ++i)
        points[i] = CPdf::POINT{ToPoints(corners[i].x), height - ToPoints(corners[i].y)};
    content->ClipPolygon(points, false);
}

// ---------------------------------------------------------------------------------------
// Embedding.

QString CPrintToPdf::JOB::ImageIdOf(const QString &reference) const
{
    // An empty result means there is no document or it does not know the reference; callers then
    // treat the picture as one without adjustments.
    if (!document || reference.isEmpty() || !document->ImageReferenceExists(reference))
        return QString();
    if (!reference.startsWith(u'@'))
        return reference;
    // A reference that starts with @ names a picture by number and has to be looked up; any other
    // is already the id.
    return document->GetImageIdByNumber(document->GetImageReferenceNumber(reference));
}

bool CPrintToPdf::JOB::IsUnadjusted(const QString &imageId) const
{
    // An image the job does not know has nothing recorded to apply to its file.
    if (!document || imageId.isEmpty())
        return true;
    IMPORT_ADJUST correction = JobImageAdjustments::Of(*document).GetImageCorrection(imageId);
    // Quarter turns are cleared in this copy because they are drawn as a rotation and do not
    // change the file's pixels. Anything else that is set forces the picture to be rendered.
    correction.quarterTurns = 0;
    return !correction.IsSet() && JobImageAdjustments::Of(*document).GetImageColorCorrect(imageId) == COLORCORRECT()
           && JobImageAdjustments::Of(*document).GetImageRotation(imageId) == 0
           && JobImageAdjustments::Of(*document).GetImageChromaKey(imageId).IsDefault();
}

// Creates an empty file with a unique name and closes it again. The caller saves over it by name
// and has to delete it, which TemporaryFile does.
std::string CPrintToPdf::JOB::MakeTemporaryJpeg() const
{
    QByteArray pattern = QFile::encodeName(AddTrailingSlash(workingFolder) + QStringLiteral("~qzXXXXXX"));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw CMyException(pdf_files::FromErrno(errno ? errno : ENOENT, pdf_files::FileStep::Create),
                           "HRESULT_FROM_WIN32(GetLastError())", kPdfSource, 479);
    ::close(fd);
    return pattern.toStdString();
}

CPdf::IMAGE_INFO CPrintToPdf::JOB::EmbedImageById(const QString &id, const std::shared_ptr<IFrameObject> &object,
                                                  const pdf_items::CAPABILITIES &caps, const RECT &target)
{
    // The first use of an id decides what is embedded for the whole job; later uses share that
    // object whatever their frame size.
    if (const auto cached = imagesById.find(id); cached != imagesById.end())
        return cached->second;
    // Reads a property as text. Missing, null and unconvertible values all come back empty, which
    // the code below takes as not given.
    const auto text = [&](const char *name) {
        const Variant value = object ? object->GetProperty(QString::fromLatin1(name)) : Variant();
        if (value.Type() == VT_EMPTY || value.Type() == VT_NULL)
            return QString();
        try {
            return value.ChangedType(VT_BSTR).bstrVal().value_or(QString());
        } catch (const ComError &) {
            return QString();
        }
    };
    const std::uint32_t colorSpace = colorSpaces.count(-2) ? colorSpaces[-2] : 0;
    const QString imageId = ImageIdOf(id);

    CPdf::IMAGE_INFO info;
    bool fromReference = false;
    const QString reference = text("reference");
    if (!reference.isEmpty()) {
        const bool unc = IsUncPath(reference);
        // A local path is embedded as a file. A path with two leading backslashes is only
        // referenced when that setting is on, and otherwise the picture is rendered. All of this
        // applies only to an unadjusted picture.
        const bool byReference = unc && PrintSettings::Instance()->PDF_References;
        // A linked file goes in as it is only when the printed picture is the file itself
        // (turns aside, which are drawn); a path of another platform is only ever referenced.
        if ((byReference || !unc) && IsUnadjusted(imageId)) {
            info = writer->WriteImageXObject(QFile::encodeName(reference).toStdString(), byReference,
                                             CPdf::IMAGE_LINKS{colorSpace, 0});
            fromReference = info.objectNumber != 0;
        }
    } else if (const QString file = text("file"); !file.isEmpty()) {
        // The page's copy of the finished picture, already turned.
        info = writer->WriteImageXObject(QFile::encodeName(file).toStdString(), false, CPdf::IMAGE_LINKS{colorSpace, 0});
    }
    // Object number zero means that no file was used: the link was ruled out, neither property was
    // given, or the writer returned nothing. The picture is then rendered, with the page as the
    // second source; if both yield none, EmbedBitmap throws.
    if (info.objectNumber == 0) {
        std::shared_ptr<IBitmap> bitmap = caps.bitmap ? caps.bitmap->GetBitmap(target, kPdfDpi) : nullptr;
        if (!bitmap && page)
            bitmap = page->FetchPrintBitmap(id);
        info = EmbedBitmap(bitmap, colorSpace);
    }
    // The turns below are stored by object number and not by id, so a later hit in this cache
    // still finds them.
    imagesById[id] = info;
    if (fromReference) {
        // No PDF reader applies EXIF: the camera's turn and mirror are drawn, as the turns
        // the picture was given in the job are, the same way up as the picture's preview.
        const IMPORT_ADJUST correction =
            imageId.isEmpty() ? IMPORT_ADJUST() : JobImageAdjustments::Of(*document).GetImageCorrection(imageId);
        // The document is dereferenced only when the image id is not empty, and ImageIdOf returns
        // an id only when there is a document.
        const QSize preview = imageId.isEmpty() ? QSize() : LinkedPreviewSize(*document, imageId);
        const int orientation = LinkedPictureOrientation(ExifOrientationOf(reference), QSize(info.width, info.height),
                                                         preview, correction.quarterTurns);
        // Only an orientation other than 1 is stored; GetFileOrientation returns 1 for everything
        // else.
        if (orientation != 1)
            fileOrientationsByImage[info.objectNumber] = orientation;
        if (correction.IsSet())
            correctionsByImage[info.objectNumber] = correction;
    }
    return info;
}

CPdf::IMAGE_INFO CPrintToPdf::JOB::EmbedBitmap(const std::shared_ptr<IBitmap> &bitmap, std::uint32_t colorSpace)
{
    if (!bitmap)
        throw CMyException(E_NOINTERFACE, "E_NOINTERFACE", kPdfSource, 447);
    CByteVectorStream serialised;
    CallEngine(457, [&] { bitmap->SaveToStreamAs(&serialised, 75, 24, 2); });
    // The digest of the serialised bitmap is the cache key, so equal pictures from different
    // objects are embedded once. The buffer is freed right after, before the temporary file is
    // made.
    const MD5_DIGEST digest = serialised.GetDigest();
    serialised.FreeBuffer();
    if (const auto cached = bitmapsByDigest.find(digest); cached != bitmapsByDigest.end())
        return cached->second;

    std::uint32_t softMask = 0;
    std::shared_ptr<IBitmap> alpha;
    CallEngine(469, [&] { alpha = bitmap->GetMaskBitmap(); });
    if (alpha) {
        // The bitmap's own transparency is 255 where it shows; masks are black there.
        QImage grey = alpha->GetImage().convertToFormat(QImage::Format_Grayscale8);
        // Turns the values round for EmbedMask: 255 becomes 0 and 200 becomes 55.
        grey.invertPixels();
        const auto mask = CreateBitmap();
        CallEngine(469, [&] { mask->SetImage(grey); });
        // The mask has to be written first, because the picture's entry names it by object number.
        // Without transparency the number stays 0.
        softMask = EmbedMask(mask).objectNumber;
    }

    const TemporaryFile file(MakeTemporaryJpeg());
    CallEngine(483, [&] { bitmap->SaveFile(QFile::decodeName(file.Path().c_str()), 10, 24, 2); });
    // The temporary file must still exist during this call; it is deleted when the function ends,
    // also on a throw.
    const CPdf::IMAGE_INFO info = writer->WriteImageXObject(file.Path(), false, CPdf::IMAGE_LINKS{colorSpace, softMask});
    if (info.objectNumber == 0)
        throw CMyException(E_FAIL, "E_FAIL", kPdfSource, 483);
    // Stored only after the writer returned an object, so a failure is not cached.
    bitmapsByDigest[digest] = info;
    return info;
}

CPdf::IMAGE_INFO CPrintToPdf::JOB::EmbedMask(const std::shared_ptr<IBitmap> &mask)
{
    if (!mask)
        throw CMyException(E_NOINTERFACE, "E_NOINTERFACE", kPdfSource, 404);
    CByteVectorStream serialised;
    CallEngine(414, [&] { mask->SaveToStreamAs(&serialised, 75, 0, 2); });
    const MD5_DIGEST digest = serialised.GetDigest();
    serialised.FreeBuffer();
    // Masks have a cache of their own, since the same pixels used as a picture are embedded as a
    // different kind of object.
    if (const auto cached = masksByDigest.find(digest); cached != masksByDigest.end())
        return cached->second;

    // Preparation works on a separate bitmap, so the mask that belongs to the caller is not
    // altered. The cache key was taken from the mask before this step.
    const auto prepared = CreateBitmap();
    CallEngine(434, [&] {
        prepared->LoadFrom(mask);
        prepared->PrepareMask();
    });
    const TemporaryFile file(MakeTemporaryJpeg());
    CallEngine(434, [&] { prepared->SaveFile(QFile::decodeName(file.Path().c_str()), 10, 0, 2); });
    const CPdf::IMAGE_INFO info =
        writer->WriteImageXObject(file.Path(), false, CPdf::IMAGE_LINKS{}, CPdf::IMAGE_KIND::MASK);
    if (info.objectNumber == 0)
        throw CMyException(E_FAIL, "E_FAIL", kPdfSource, 434);
    masksByDigest[digest] = info;
    return info;
}

IMPORT_ADJUST CPrintToPdf::JOB::GetImageCorrection(const CPdf::IMAGE_INFO &info) const
{
    // A picture without an entry gets a default correction with nothing set, which is what
    // rendered pictures and page copies rely on.
    const auto it = correctionsByImage.find(info.objectNumber);
    return it == correctionsByImage.end() ? IMPORT_ADJUST() : it->second;
}

int CPrintToPdf::JOB::GetFileOrientation(const CPdf::IMAGE_INFO &info) const
{
    // Orientation 1 is EXIF's value for a picture that is already upright.
    const auto it = fileOrientationsByImage.find(info.objectNumber);
    return it == fileOrientationsByImage.end() ? 1 : it->second;
}

void CPrintToPdf::JOB::RegisterColorSpace(std::int32_t profileId)
{
    // The id is first resolved through the job. If it resolves to -2 the job's own profile is
    // embedded, a built-in id uses the built-in profile, and any other result stores nothing, so
    // that lookups fall back to 0.
    const int p = document ? JobColour::Of(*document).GetProfileId(profileId) : 0;
    if (p == -2)
        colorSpaces[profileId] = AddJobProfileColorSpace(profileId);
    else if (IsBuiltinSpace(p))
        colorSpaces[profileId] = BuiltinColorSpace(p);
}

std::uint32_t CPrintToPdf::JOB::BuiltinColorSpace(std::int32_t id)
{
    if (const auto cached = builtinProfiles.find(id); cached != builtinProfiles.end())
        return cached->second;
    const QByteArray bytes = BuiltinSpaceProfileBytes(id);
    // Zero tells the callers to link no colour space. It is not cached, so the next call asks for
    // the bytes again.
    if (bytes.isEmpty())
        return 0;
    const std::uint32_t space = writer->AddIccColorSpace(bytes.constData(), std::size_t(bytes.size()));
    builtinProfiles[id] = space;
    return space;
}

std::uint32_t CPrintToPdf::JOB::AddJobProfileColorSpace(std::int32_t profileId)
{
    class Collect : public JobColour::ColorProfileStreamOut
    {
    public:
        bool Write(const std::uint8_t *data, std::uint32_t count) override
        {
            // Running out of memory is reported as false, so that the exception does not pass
            // through the code that is streaming the profile.
            try {
                bytes.insert(bytes.end(), data, data + count);
                return true;
            } catch (const std::bad_alloc &) {
                return false;
            }
        }
        std::vector<std::uint8_t> bytes;
    } collected;
    if (document)
        JobColour::Of(*document).StreamColorProfile(collected, profileId);
    // A job without profile bytes has no profile to name: its images go without one.
    if (collected.bytes.empty())
        return 0;
    // Keyed by content, so two profile ids with the same bytes share one colour space in the file.
    const MD5_DIGEST digest = ComputeMd5(collected.bytes.data(), collected.bytes.size());
    if (const auto cached = jobProfiles.find(digest); cached != jobProfiles.end())
        return cached->second;
    const std::uint32_t space = writer->AddIccColorSpace(collected.bytes.data(), collected.bytes.size());
    jobProfiles[digest] = space;
    return space;
}

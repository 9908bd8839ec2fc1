#include "composite/Page.h"

#include "color/IcmRender.h"
#include "common/CleanFileName.h"
#include "common/MyException.h"
#include "composite/Render.h"
#include "document/Document.h"
#include "images/ImageRenderSource.h"
#include "images/ImagesList.h"
#include "engine/imaging/ImageParse.h"
#include "engine/imaging/PictureItem.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"
#include "platform/ui/MessageBox.h"

#include <QFileInfo>
#include <QPainter>

#include <cmath>

using namespace jvqImage;

bool CPage::s_useDrafts = false;

namespace {

constexpr const char *kSource = "PageImageHolder";

// The identity of an object: the address of the whole object, whichever interface it was
// handed out as.
const void *IdentityOf(const IUnknown *object) { return dynamic_cast<const void *>(object); }

// "@" and a number names an image by number, any other text by id.
QString ImageIdOf(CTheDocument &doc, const QString &reference)
{
    if (!reference.startsWith(u'@'))
        return reference;
    return doc.GetImageIdByNumber(doc.GetImageReferenceNumber(reference));
}

// A stream name the compound file accepts: 1 to 31 characters, none of "/\:!" nor a
// control character. Job data names these streams, so a bad one is refused before the
// store is touched.
bool IsValidStreamName(const QString &name)
{
    if (name.isEmpty() || name.size() > 31)
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c.unicode() < 0x20)
            return false;
    return true;
}

QRect ToQRect(const RECT &r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

// A device rectangle mirrored about the vertical centre line of the mapping's rectangle,
// as the engine mirrors what it draws.
QRect Mirrored(const QRect &rect, const RECT &bounds)
{
    const int sum = bounds.left + bounds.right; // twice the centre line
    return QRect(QPoint(sum - rect.right() - 1, rect.top()), QPoint(sum - rect.left() - 1, rect.bottom()));
}

} // namespace

class CPage::XImageAccessEventsSink : public IHolderAccessEvents
{
public:
    explicit XImageAccessEventsSink(CPage *page) : m_page(page) {}
    bool OnAccess(HolderObject *holder) override { return m_page && m_page->AccessRequest(holder); }
    void OnRelease(HolderObject *holder) override
    {
        if (m_page)
            m_page->ReleaseRequest(holder);
    }
    // A placeholder may outlive the page that fed it; it then asks nobody.
    void Detach() { m_page = nullptr; }

private:
    CPage *m_page;
};

CPage::CPage(CTheDocument *doc)
    : CTheDocumentUser(doc), m_xImageAccessEventsSink(std::make_shared<XImageAccessEventsSink>(this))
{
}

CPage::~CPage()
{
    m_xImageAccessEventsSink->Detach();
}

std::shared_ptr<IHolderAccessEvents> CPage::GetImageAccessEventsSink() const
{
    return m_xImageAccessEventsSink;
}

QString CPage::GetTitle() { return QString(); }
QString CPage::GetTextN() { return QString(); }
QString CPage::GetTextT() { return QString(); }
QString CPage::GetFileText() { return QString(); }
QString CPage::GetTextC() { return QString(); }
std::int32_t CPage::GetPageCount() { return 1; }
std::int32_t CPage::GetPageIndex() { return 0; }
std::int32_t CPage::SetPageIndex(std::int32_t) { return -1; }
bool CPage::IsCompositeKind() { return false; }
void CPage::BuildPageImage() {}
bool CPage::HasPendingImages() { return false; }
bool CPage::UpdateLayout() { return false; }
bool CPage::LoadNextImage(std::int32_t *) { return false; }
void CPage::LoadAllImages() {}
CUTMARKS CPage::GetCutMarks() { return CUTMARKS(); }
bool CPage::IsCompositePage() { return false; }

namespace {

// The device rectangle that bounds a request's drawing: the options' frame (the page, or
// one cut piece of it) within the mapping's clip. The engine mirrors the drawing but not
// its clip, so the bounds are mirrored here.
QRect DrawBounds(const PAGE_DRAW &request)
{
    const TJvqMapping &mapping = request.mapping.mapping;
    QRect bounds = ToQRect(mapping.FrameToDevice(request.options.frame).GetBoundingFrame().GetRect());
    if (request.flags & PAGE_DRAW_MIRROR)
        bounds = Mirrored(bounds, mapping.rect);
    return bounds.intersected(ToQRect(request.mapping.clip));
}

} // namespace

void CPage::Draw(PAGE_DRAW request)
{
    const std::shared_ptr<IFrameObject> image = GetImage(request.quality);
    if (!image)
        return;
    if (!request.dc)
        throw CMyException(E_POINTER, "E_POINTER", "Render", 0);
    const TJvqMapping &mapping = request.mapping.mapping;
    QRect pageRect = ToQRect(mapping.FrameToDevice(request.frame).GetBoundingFrame().GetRect());
    if (request.flags & PAGE_DRAW_MIRROR)
        pageRect = Mirrored(pageRect, mapping.rect);
    request.dc->fillRect(pageRect.intersected(DrawBounds(request)), Qt::white);
    // The sizes hold for this render only: the next one may draw on another output.
    struct ForgetCells {
        std::map<const void *, QSizeF> &cells;
        ~ForgetCells() { cells.clear(); }
    } forget{m_printCells};
    MeasurePrintCells(image, request);
    RenderColourManaged(image, request);
}

void CPage::MeasurePrintCells(const std::shared_ptr<IFrameObject> &image, const PAGE_DRAW &request)
{
    m_printCells.clear();
    if (request.quality != QualityPrint)
        return;
    try {
        // The render parses the page with the same mapping; a placeholder's own frame does
        // not depend on the content it is about to be given.
        ImageParseItems items;
        ParseInto(image, request.mapping.mapping, request.frame, 0, items);
        for (int i = 0; i < items.Count(); ++i) {
            const auto item = items.At(i);
            const std::shared_ptr<IFrameObject> object = item->Object();
            if (!object)
                continue;
            const void *identity = IdentityOf(object.get());
            if (!m_links.count(identity))
                continue;
            const Frame device = item->GetDeviceFrame();
            // A placeholder shown twice needs the pixels of its larger place.
            QSizeF &cell = m_printCells[identity];
            cell = cell.expandedTo(QSizeF(std::abs(device.width), std::abs(device.height)));
        }
    } catch (...) {
        // A page that cannot be measured prints its pictures whole, as the render decides.
        m_printCells.clear();
    }
}

QSizeF CPage::PrintCellOf(const void *identity, bool linked) const
{
    // A print-job file keeps the pictures themselves, whole.
    if (m_imageStore)
        return QSizeF();
    if (!m_name.isEmpty()) {
        // The PDF takes a picture linked from disk from its file, and a copy of any other
        // whole. Of a linked one the page reads only the proportions, which any reduction
        // that divides the picture exactly keeps: it is decoded for a cell of one pixel.
        return linked ? QSizeF(1, 1) : QSizeF();
    }
    const auto it = m_printCells.find(identity);
    return it == m_printCells.end() ? QSizeF() : it->second;
}

void CPage::RenderColourManaged(const std::shared_ptr<IFrameObject> &image, const PAGE_DRAW &request)
{
    if (!image || !request.dc)
        throw CMyException(E_POINTER, "E_POINTER", "Render", 0);
    RenderOptions options;
    options.kind = 1;
    options.region = QRegion(DrawBounds(request));
    IcmTarget target(request.dc);
    const TJvqMapping &mapping = request.mapping.mapping;
    HRESULT hr = S_OK;
    if (request.flags & PAGE_DRAW_PRINT) {
        IcmPrint icm(target);
        hr = icm.RenderImage(kIcmTransformProperty, image, mapping, request.frame, options, request.flags);
    } else {
        IcmDisplay icm(target);
        hr = icm.RenderImage(kIcmTransformProperty, image, mapping, request.frame, options, request.flags);
    }
    if (FAILED(hr))
        ThrowComError(hr, QStringLiteral("Render"), QStringLiteral("The page could not be drawn"), IID_IFrameObject);
}

void CPage::SetImageObject(const std::shared_ptr<IStorage> &storage)
{
    if (storage != m_imageStore)
        m_imageStore = storage;
}

void CPage::SetName(const QString &name) { m_name = name; }

void CPage::ConnectImage(const std::shared_ptr<IUnknown> &image, std::int32_t quality, const QString &reference)
{
    if (!image)
        throw CMyException(E_POINTER, "E_POINTER", kSource, 23);
    const void *identity = IdentityOf(image.get());
    if (m_links.count(identity))
        throw CMyException(E_UNEXPECTED, "E_UNEXPECTED", kSource, 27);
    const auto holder = QueryInterface<HolderObject>(image);
    if (!holder)
        throw CMyException(E_NOINTERFACE, "hr", kSource, 31);
    IMAGE_LINK &link = m_links[identity];
    link.quality = quality;
    link.reference = reference;
    link.cookie = holder->AdviseAccess(m_xImageAccessEventsSink);
}

void CPage::DisconnectImage(const std::shared_ptr<IUnknown> &image)
{
    const auto holder = QueryInterface<HolderObject>(image);
    if (!holder)
        return;
    const auto it = m_links.find(IdentityOf(image.get()));
    if (it == m_links.end())
        return;
    const std::uint32_t cookie = it->second.cookie;
    m_links.erase(it);
    holder->UnadviseAccess(cookie);
}

bool CPage::IsImageConnected(const std::shared_ptr<IUnknown> &image) const
{
    return image && m_links.count(IdentityOf(image.get())) != 0;
}

bool CPage::AccessRequest(HolderObject *item)
{
    const auto it = m_links.find(IdentityOf(item));
    if (it == m_links.end())
        return false;
    // A copy: the access may show a box, during which the links may change.
    const IMAGE_LINK link = it->second;
    try {
        OnImageAccess(item, link.reference, link.quality);
        return true;
    } catch (...) {
        // The engine draws the placeholder empty; the failure goes no further.
        return false;
    }
}

void CPage::ReleaseRequest(HolderObject *item)
{
    if (m_links.count(IdentityOf(item)))
        OnImageRelease(item);
}

void CPage::OnImageRelease(HolderObject *item)
{
    if (const auto picture = std::dynamic_pointer_cast<PictureItem>(item->GetContent()))
        picture->SetBitmap(nullptr);
}

void CPage::OnImageAccess(IContentHolder *item, const QString &reference, std::int32_t quality)
{
    if (!item)
        throw CMyException(E_POINTER, "E_POINTER", kSource, 80);
    if (reference.isEmpty()) {
        item->SetContent(nullptr);
        return;
    }
    CTheDocument *doc = GetDocument();
    if (!doc)
        throw CMyException(E_FAIL, "E_FAIL", kSource, 106);
    const QString id = ImageIdOf(*doc, reference);

    std::shared_ptr<IBitmap> bitmap;
    switch (quality) {
    case QualityScreen: bitmap = JobImages::Of(*doc).GetImageBitmap(id, 4); break;
    case QualityDraft: bitmap = JobImages::Of(*doc).GetImageBitmap(id, 2); break;
    case QualityPrint: {
        const bool linked =
            !s_useDrafts && doc->ImageReferenceExists(reference) && JobImageAdjustments::Of(*doc).IsImageLinked(id);
        bitmap = FetchPrintBitmap(reference, PrintCellOf(dynamic_cast<const void *>(item), linked));
        break;
    }
    default: throw CMyException(E_UNEXPECTED, "E_UNEXPECTED", kSource, 102);
    }
    if (!bitmap)
        throw CMyException(E_FAIL, "E_FAIL", kSource, 106);

    auto picture = std::dynamic_pointer_cast<PictureItem>(item->GetContent());
    if (!picture) {
        picture = CreatePicture(nullptr);
        if (!picture)
            throw CMyException(E_NOINTERFACE, "E_NOINTERFACE", kSource, 113);
        item->SetContent(picture);
    }

    const CROPSCALE crop = JobImageAdjustments::Of(*doc).GetImageCropScale(id);
    picture->SetCrop(CropSettings{crop.x, crop.y, crop.scale});
    if (crop.trimToAspect) {
        const bool landscape = bitmap->GetWidth() > bitmap->GetHeight();
        const int large = std::max(crop.aspectWidth, crop.aspectHeight);
        const int small = std::min(crop.aspectWidth, crop.aspectHeight);
        picture->SetAspect(landscape ? large : small, landscape ? small : large, true);
    }
    if (const auto mask = JobBackgrounds::Of(*doc).GetImageMaskBitmap(id, quality == QualityPrint))
        picture->SetMask(mask);
    if (const auto background = JobBackgrounds::Of(*doc).GetImageBackgroundBitmap(id, quality == QualityPrint))
        picture->SetBackground(background);
    // The bitmap is in the job's colour space.
    picture->SetProperty(kIcmTransformProperty, Variant(std::int32_t(-2)));

    if (quality != QualityPrint) {
        picture->SetBitmap(bitmap);
        return;
    }
    picture->SetProperty(QStringLiteral("id"), Variant(reference));
    const bool linked = !s_useDrafts && JobImageAdjustments::Of(*doc).IsImageLinked(id);
    if (linked) {
        const QString path = JobImages::Of(*doc).GetImageFilePath(id);
        if (!path.isEmpty())
            picture->SetProperty(QStringLiteral("reference"), Variant(path));
    }
    if (m_imageStore) {
        StoreInImageStore(picture, reference, bitmap);
        return;
    }
    if (!m_name.isEmpty()) {
        if (!linked)
            SaveJpegCopy(picture, reference, bitmap);
        return;
    }
    picture->SetBitmap(bitmap);
}

void CPage::StoreInImageStore(const std::shared_ptr<IFrameObject> &, const QString &reference,
                              const std::shared_ptr<IBitmap> &bitmap)
{
    const auto persist = QueryInterface<IPersistStream>(bitmap);
    if (!persist)
        throw CMyException(E_NOINTERFACE, "E_NOINTERFACE", kSource, 201);
    if (!IsValidStreamName(reference))
        throw CMyException(STG_E_INVALIDNAME, "hr", kSource, 201);
    std::shared_ptr<IStream> stream;
    HRESULT hr = m_imageStore->OpenStream(reference, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, stream);
    if (hr == STG_E_FILENOTFOUND) {
        hr = m_imageStore->CreateStream(reference, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, stream);
        if (FAILED(hr))
            throw CMyException(hr, "hr", kSource, 201);
        hr = persist->Save(stream.get(), true);
        if (FAILED(hr))
            throw CMyException(hr, "hr", kSource, 201);
        return;
    }
    if (FAILED(hr))
        throw CMyException(hr, "hr", kSource, 201);
    // The image is in the store already: one stream per image, however often it prints.
}

bool CPage::SaveJpegCopy(const std::shared_ptr<IFrameObject> &content, const QString &reference,
                         const std::shared_ptr<IBitmap> &bitmap)
{
    // The file's name comes from job data: it must be a plain name that the cleaning leaves
    // as it is (two references never share a copy), and the path must stay in the folder.
    const QString fileName = reference + QStringLiteral(".jpg");
    if (CleanFileName(fileName) != fileName)
        throw CMyException(E_INVALIDARG, "E_INVALIDARG", kSource, 220);
    const QString path = m_name + fileName;
    if (!IsPathInsideFolder(QFileInfo(path).absolutePath(), path))
        throw CMyException(E_INVALIDARG, "E_INVALIDARG", kSource, 220);
    // A copy made earlier in this run is the same picture: it is not written again.
    if (!QFileInfo::exists(path))
        bitmap->SaveFile(path, 10, 0, 2);
    content->SetProperty(QStringLiteral("file"), Variant(path));
    return true;
}

namespace {

// The full-quality bitmap of the image for a picture drawn `cell` device pixels large: a
// linked JPEG file decoded at the reduction its crop and the cell allow.
std::shared_ptr<IBitmap> RenderImageForCell(CTheDocument &doc, const QString &id, const QSizeF &cell)
{
    ImageRenderSource source = TakeImageRenderSource(doc, id);
    // A turn by an angle, a chroma key's areas and sharpening work in pixels: at a reduced
    // size they would give another picture.
    if (cell.isEmpty() || source.image.rotation != 0 || source.image.GetChromaKey().enabled
        || source.correction.sharpen.on)
        return RenderImageSource(std::move(source));
    const CROPSCALE crop = JobImageAdjustments::Of(doc).GetImageCropScale(id);
    return RenderImageSource(std::move(source),
                             [&crop, &cell](QSize picture) { return PrintDecodeReduction(picture, crop, cell); });
}

} // namespace

std::shared_ptr<IBitmap> CPage::FetchPrintBitmap(const QString &reference)
{
    return FetchPrintBitmap(reference, QSizeF());
}

std::shared_ptr<IBitmap> CPage::FetchPrintBitmap(const QString &reference, const QSizeF &cell)
{
    CTheDocument *doc = GetDocument();
    if (!doc || !doc->ImageReferenceExists(reference))
        return nullptr;
    const QString id = ImageIdOf(*doc, reference);
    if (s_useDrafts)
        return JobImages::Of(*doc).GetImageBitmap(id, 2);
    for (;;) {
        try {
            std::shared_ptr<IBitmap> bitmap =
                cell.isEmpty() ? JobImages::Of(*doc).RenderImageBitmap(id) : RenderImageForCell(*doc, id, cell);
            if (bitmap)
                bitmap->SetStreamOptions(1, 2);
            return bitmap;
        } catch (const CMyException &e) {
            if (e.hr() != E_CANNOT_FIND_IMAGE_FILE && e.hr() != E_CANNOT_OPEN_IMAGE_FILE)
                throw;
            QString text = e.hr() == E_CANNOT_FIND_IMAGE_FILE ? QStringLiteral("Cannot find bitmap image file %1!s!")
                                                               : QStringLiteral("Cannot open bitmap image file %1!s!");
            text.replace(QStringLiteral("%1!s!"), JobImageAdjustments::Of(*doc).GetImageFileName(id));
            const int answer = ShowMessageBox(text, QString(), MB_ABORTRETRYIGNORE | MB_ICONWARNING);
            if (answer == IDRETRY)
                continue;
            if (answer == IDIGNORE)
                return nullptr;
            throw;
        }
    }
}

// The job's graphics part: the library, the "@Graphics" part and the graphic streams,
// update, removal and purge, and the graphics service picture tokens load through.

#include "design/JobGraphics.h"

#include "common/ArchiveStream.h"
#include "common/MyException.h"
#include "design/GraphicStream.h"
#include "document/Document.h"
#include "document/details/DetailsValues.h"
#include "images/ImageStore.h"
#include "images/JobImageLinks.h"
#include "images/JobImageOperations.h"

namespace {

constexpr const char *kDocumentGraphicsUnit = "DocumentGraphics";
constexpr int kDocumentGraphicsLineList = 51;
constexpr int kDocumentGraphicsLineLinks = 63;
constexpr int kDocumentGraphicsLineSwap = 120;

// Names starting with "@" cannot clash with a graphic's streams, whatever the id, because those
// start with "-", "+" or "=".
const QString kGraphicsStorage = QStringLiteral("@Graphics");
const QString kGraphicsList = QStringLiteral("@List");
const QString kGraphicsLinks = QStringLiteral("@Links");

// A graphic's stream, the one a new picture is written to before it takes the stream's
// place, and the name the old stream is moved aside to while it does.
QString GraphicStreamName(const QString &id)
{
    // For id "12" the three names are "-12" for the stream in use, "+12" for the new one being
    // written and "=12" for the old one moved aside.
    return QLatin1Char('-') + id;
}
QString GraphicTemporaryName(const QString &id)
{
    return QLatin1Char('+') + id;
}
QString GraphicAsideName(const QString &id)
{
    return QLatin1Char('=') + id;
}

// Picture tokens load the job's graphics here; a non-zero flag asks for print quality.
class JobGraphicsService : public IJobGraphics
{
public:
    // Holds a plain reference, so the service may be used only while its JobGraphics exists.
    explicit JobGraphicsService(JobGraphics &graphics) : m_graphics(graphics) {}
    GRAPHIC_CACHE_ENTRY LoadGraphic(const QString &name, std::int32_t flag) override
    {
        return m_graphics.LoadGraphic(name, flag != 0);
    }

private:
    JobGraphics &m_graphics;
};

// One record stream of the part, written from its start with its wrapper version and cut
// after the record.
template <class Write>
void WriteGraphicsRecordStream(CTheDocument &doc, const IStoragePtr &storage, const QString &name, Write &&write)
{
    jvq::TArchiveStream ar(doc.OpenStream(storage, name, true));
    // An existing stream is overwritten in place, so the truncation at the end matters: a 200-byte
    // record over an old one of 300 bytes would otherwise keep 100 stale bytes behind it.
    ar.Seek(0, 0);
    // This is the wrapper's version, apart from the one the list writes for itself. "@List"
    // therefore starts with two version fields, and ReadGraphicsPart checks both in turn.
    jvq::WriteVersion(ar, 0x0100);
    write(ar);
    ar.Truncate();
}

void ThrowGraphicSwapError(HRESULT hr)
{
    throw CMyException(hr, "hr", kDocumentGraphicsUnit, kDocumentGraphicsLineSwap);
}

} // namespace

JobGraphics::JobGraphics(CTheDocument &doc, std::shared_ptr<IGraphicsOptions> options)
    : m_doc(doc), m_options(std::move(options))
{
    // Installed on construction, so picture tokens can load through the job as soon as this object
    // has been made.
    m_doc.SetGraphicsService(std::make_shared<JobGraphicsService>(*this));
}

JobGraphics::~JobGraphics() = default;

JobGraphics &JobGraphics::Of(CTheDocument &doc)
{
    return doc.Part<JobGraphics>();
}

const JobGraphics &JobGraphics::Of(const CTheDocument &doc)
{
    return doc.Part<JobGraphics>();
}

IStoragePtr JobGraphics::OpenGraphicsStorage(bool create)
{
    // A test's function replaces the job's storage entirely and gets the create flag unchanged.
    // ReadGraphicsPart does not come through here; it opens the storage from the document itself.
    if (m_openStorage)
        return m_openStorage(create);
    return m_doc.OpenStorage(m_doc.RootStorage(), kGraphicsStorage, create);
}

void JobGraphics::SetGraphicsStorageForTests(std::function<IStoragePtr(bool create)> open)
{
    m_openStorage = std::move(open);
}

void JobGraphics::ReadGraphicsPart()
{
    const IStoragePtr root = m_doc.RootStorage();
    // A job without a root storage or without "@Graphics" is no error: the list and the links stay
    // as they are. Each of the two streams may be missing on its own as well.
    if (!root || !StorageExists(root, kGraphicsStorage))
        return;
    const IStoragePtr storage = m_doc.OpenStorage(root, kGraphicsStorage, false);
    if (StreamExists(storage, kGraphicsList)) {
        jvq::TArchiveStream ar(m_doc.OpenStream(storage, kGraphicsList, false));
        jvq::ReadVersion(ar, {1}, kDocumentGraphicsUnit, kDocumentGraphicsLineList);
        ReadGraphicsList(ar, m_list);
    }
    if (StreamExists(storage, kGraphicsLinks)) {
        jvq::TArchiveStream ar(m_doc.OpenStream(storage, kGraphicsLinks, false));
        jvq::ReadVersion(ar, {1}, kDocumentGraphicsUnit, kDocumentGraphicsLineLinks);
        ReadObjectLinksOneMany(ar, m_links);
    }
}

// Writes just the two record streams. The pictures are not part of this step, since
// WriteGraphicStream stores each one when it is chosen.
void JobGraphics::WriteGraphicsPart()
{
    const IStoragePtr storage = OpenGraphicsStorage(true);
    WriteGraphicsRecordStream(m_doc, storage, kGraphicsList, [&](jvq::Archive &ar) { WriteGraphicsList(ar, m_list); });
    WriteGraphicsRecordStream(m_doc, storage, kGraphicsLinks,
                              [&](jvq::Archive &ar) { WriteObjectLinksOneMany(ar, m_links); });
}

// The caches go together with the list, because an entry kept under an id could otherwise be shown
// for another job's graphic with the same id.
void JobGraphics::ClearGraphics()
{
    m_list.Clear();
    m_links.RemoveAll();
    m_displayCache.Clear();
    m_printCache.Clear();
}

QString JobGraphics::GetGraphicFileName(const QString &id) const
{
    // Contains is asked first because Get throws for an unknown id.
    return m_list.Contains(id) ? m_list.Get(id).file : QString();
}

// ---- graphic streams ------------------------------------------------------------------

void JobGraphics::WriteGraphicStream(const QString &id, bool referenced, const GRAPHIC_IMAGES &images)
{
    const IStoragePtr storage = OpenGraphicsStorage(true);
    const QString name = GraphicStreamName(id);
    const QString temporary = GraphicTemporaryName(id);
    const QString aside = GraphicAsideName(id);
    // What an interrupted earlier write left behind.
    storage->DestroyElement(temporary);
    storage->DestroyElement(aside);

    try {
        // The stream is local to the try block, so this reference is released before the renames
        // below, and on a throw before the handler destroys the element.
        IStreamPtr stream = m_doc.OpenStream(storage, temporary, true);
        WriteGraphicStreamTo(stream, referenced, images, m_doc.PreviewBitmapSize());
        // Cuts the stream where the writer stopped, so that no older bytes remain after the
        // picture.
        const HRESULT hr = stream->SetSize(jvq::TellStream(*stream));
        if (FAILED(hr))
            jvq::ThrowArchiveStreamError(hr);
    } catch (...) {
        storage->DestroyElement(temporary);
        throw;
    }

    // From here on the new picture is complete under its temporary name. For id "12", "-12" is
    // first moved to "=12" to free the name, then "+12" becomes "-12". If the first rename fails,
    // the old stream has not moved and only the temporary one is destroyed.
    const bool hadStream = StreamExists(storage, name);
    if (hadStream) {
        const HRESULT hr = storage->RenameElement(name, aside);
        if (FAILED(hr)) {
            storage->DestroyElement(temporary);
            ThrowGraphicSwapError(hr);
        }
    }
    const HRESULT hr = storage->RenameElement(temporary, name);
    if (FAILED(hr)) {
        // The name is free again because the second rename failed, so the old stream is moved back
        // before the error is thrown. A graphic that had no stream simply ends without one.
        if (hadStream)
            storage->RenameElement(aside, name);
        storage->DestroyElement(temporary);
        ThrowGraphicSwapError(hr);
    }
    // A stream that cannot go now is removed by the next write of this graphic.
    if (hadStream)
        storage->DestroyElement(aside);
}

// Any exception, from opening the storage to decoding the picture, ends as an empty result, so
// callers test the kind instead of catching.
GRAPHIC_IMAGES JobGraphics::ReadGraphicStream(const QString &id, bool forPrint)
{
    try {
        // The storage may be created even for a read, except in a read-only job, which must not be
        // written to.
        const IStoragePtr storage = OpenGraphicsStorage(!m_doc.IsReadOnly());
        const QString name = GraphicStreamName(id);
        if (!StreamExists(storage, name))
            return {};
        return ReadGraphicStreamFrom(m_doc.OpenStream(storage, name, false), forPrint);
    } catch (...) {
        return {};
    }
}

// Reads no further than the kind field, so it tells bitmap from vector without decoding a picture.
// A result of 0 covers a missing stream, another version and a read error alike.
std::uint32_t JobGraphics::ReadGraphicStreamKind(const QString &id)
{
    try {
        const IStoragePtr storage = OpenGraphicsStorage(!m_doc.IsReadOnly());
        const QString name = GraphicStreamName(id);
        if (!StreamExists(storage, name))
            return 0;
        return ReadGraphicStreamKindFrom(m_doc.OpenStream(storage, name, false));
    } catch (...) {
        return 0;
    }
}

void JobGraphics::ReadGraphicStreamTransparency(const QString &id, std::int32_t &colour,
                                                std::shared_ptr<jvqImage::IBitmap> &mask)
{
    // Set before anything can fail, so a missing stream also leaves the outputs defined.
    colour = -1;
    mask.reset();
    try {
        const IStoragePtr storage = OpenGraphicsStorage(!m_doc.IsReadOnly());
        const QString name = GraphicStreamName(id);
        if (StreamExists(storage, name))
            ReadGraphicStreamTransparencyFrom(m_doc.OpenStream(storage, name, false), colour, mask);
    } catch (...) {
        // A stream that cannot be read has no transparency: nothing is made transparent.
        colour = -1;
        mask.reset();
    }
}

// Lets failures through; RemoveGraphic is the caller that swallows them.
void JobGraphics::DeleteGraphicStream(const QString &id)
{
    DestroyStorageElement(OpenGraphicsStorage(!m_doc.IsReadOnly()), GraphicStreamName(id));
}

// ---- update, removal, purge -----------------------------------------------------------

void JobGraphics::UpdateGraphic(const QString &id, const GRAPHIC_IMAGES &images, const QString &fileText)
{
    try {
        // The stream is written before the record is touched, so a failed write leaves the old
        // record beside the old stream. A non-empty fileText means the graphic references a file,
        // and then only the draft is stored, without the full bitmap.
        WriteGraphicStream(id, !fileText.isEmpty(), images);
        // An existing record changes only its file text and keeps its other fields.
        if (m_list.Contains(id))
            m_list.Get(id).file = fileText;
        else
            m_list.Set(id, GRAPHIC{fileText, QString(), 0});
    } catch (...) {
        // Has to run inside the handler, where the exception is still the current one. The return
        // then skips the cache removal and the modified flag.
        m_doc.ReportCurrentException();
        return;
    }
    // Without this the display would go on using the picture loaded before the update.
    m_displayCache.Remove(id);
    m_doc.SetModified(true);
}

void JobGraphics::RemoveGraphic(const QString &id)
{
    // Lets PurgeUnusedGraphics pass ids that are not in the library, and keeps such calls from
    // marking the job as modified.
    if (!m_list.Contains(id))
        return;
    m_displayCache.Remove(id);
    // The record goes before the stream, so a failed deletion leaves an unreferenced stream, not a
    // record without its picture.
    m_list.Remove(id);
    try {
        DeleteGraphicStream(id);
    } catch (...) {
        // The stream stays behind; the record is gone, so nothing reads it again.
    }
    m_doc.SetModified(true);
}

namespace {

// Collects the non-empty values that the job's images hold in fields of the graphic type. The
// values are not checked against the library, so the set can contain text that is no graphic id.
std::set<QString> GraphicIdsInUse(CTheDocument &doc)
{
    std::set<QString> used;
    const CDetailsFields &fields = doc.GetImageFields();
    std::vector<QString> pictureFields;
    for (std::int32_t i = 0; i < fields.GetCount(); ++i)
        if (fields.GetAt(i).type == DetailFieldGraphic)
            pictureFields.push_back(fields.GetAt(i).id);
    // Without a graphic field nothing can be in use, so the walk over the images is spared.
    if (pictureFields.empty())
        return used;
    const ID_LIST images = JobImageOperations::Of(doc).GetImageIds();
    for (const QString &field : pictureFields) {
        for (const QString &image : images.Items()) {
            const CDetailsValues values = JobImageLinks::Of(doc).GetImageDetailValues(image);
            const Variant &value = values.GetValue(field);
            // A value of another type is converted to text, so a number 12 counts as the id "12".
            const QString text = value.Type() == VT_BSTR ? value.Text() : value.ChangedType(VT_BSTR).Text();
            if (!text.isEmpty())
                used.insert(text);
        }
    }
    return used;
}

} // namespace

void JobGraphics::RefreshUsedGraphics()
{
    m_usedIds = GraphicIdsInUse(m_doc);
}

void JobGraphics::PurgeUnusedGraphics()
{
    // Compares the ids in use now with those of the last refresh or purge. With {3, 5, 8} before
    // and {5, 9} now, 3 and 8 are removed and {5, 9} is kept for the next purge. A library entry
    // that was in neither set is left alone.
    std::set<QString> used = GraphicIdsInUse(m_doc);
    for (const QString &id : m_usedIds)
        if (used.count(id) == 0)
            RemoveGraphic(id);
    // Replaced only after the loop, which is still iterating over the old set; RemoveGraphic does
    // not touch it.
    m_usedIds = std::move(used);
}

// ---- the part table -------------------------------------------------------------------

JobPartOps GraphicsJobPart()
{
    JobPartOps ops;
    // The functions capture nothing and find the part through the document they are given, so one
    // table can serve several jobs.
    ops.read = [](CTheDocument &doc) { JobGraphics::Of(doc).ReadGraphicsPart(); };
    ops.write = [](CTheDocument &doc) { JobGraphics::Of(doc).WriteGraphicsPart(); };
    ops.clear = [](CTheDocument &doc) { JobGraphics::Of(doc).ClearGraphics(); };
    // Written on every save, also for a job without graphics.
    ops.alwaysWritten = {
        {kGraphicsStorage, kGraphicsList, QStringLiteral("the graphics part (@Graphics)"),
         QStringLiteral("the graphics list (@Graphics/@List)")},
        {kGraphicsStorage, kGraphicsLinks, QStringLiteral("the graphics part (@Graphics)"),
         QStringLiteral("the graphics links (@Graphics/@Links)")},
    };
    return ops;
}

namespace {

JobPartFactory GraphicsPartFactory(std::shared_ptr<IGraphicsOptions> options)
{
    // The captured pointer is copied into each JobGraphics made, so they share one options object
    // and keep it alive.
    return [options](CTheDocument &doc) -> std::unique_ptr<JobPartObject> {
        return std::make_unique<JobGraphics>(doc, options);
    };
}

void FillGraphicsPlaces(JobPartTable &table, std::shared_ptr<IGraphicsOptions> options)
{
    // Fills the same four places whether the table is the process-wide one or belongs to a single
    // document.
    table[JobPart::Graphics] = GraphicsJobPart();
    table.refreshUsedGraphics = [](CTheDocument &doc) { JobGraphics::Of(doc).RefreshUsedGraphics(); };
    table.purgeUnusedGraphics = [](CTheDocument &doc) { JobGraphics::Of(doc).PurgeUnusedGraphics(); };
    // The factory is stored under the class's type. The options are moved here because this is
    // their last use.
    table.objects[typeid(JobGraphics)] = GraphicsPartFactory(std::move(options));
}

void ClearGraphicsPrintCache(CTheDocument &doc)
{
    JobGraphics::Of(doc).GetGraphicCache(true).Clear();
}

// Every program that links the graphics can reach a job's graphics, without search paths
// until the program registers the part with its options; the job file's place stays empty
// until then.
const bool kGraphicsPartObjectRegistered = (RegisterJobPartObject<JobGraphics>(), true);

} // namespace

void RegisterGraphicsJobPart(std::shared_ptr<IGraphicsOptions> options)
{
    (void)kGraphicsPartObjectRegistered;
    // Changes the process-wide defaults, whereas InstallGraphicsJobPart changes the table of one
    // document.
    FillGraphicsPlaces(DefaultJobParts(), std::move(options));
    CTheDocument::RegisterPrintCache(CTheDocument::PrintCache::Graphics, ClearGraphicsPrintCache);
}

void InstallGraphicsJobPart(CTheDocument &doc, std::shared_ptr<IGraphicsOptions> options)
{
    FillGraphicsPlaces(doc.Parts(), std::move(options));
    doc.SetPrintCache(CTheDocument::PrintCache::Graphics, ClearGraphicsPrintCache);
    // Called for its effect only: it makes the JobGraphics, whose constructor installs the
    // graphics service. It must come after the table is filled, since the factory with these
    // options is taken from there.
    JobGraphics::Of(doc);
}

// The document's graphics members: the library, the "@Graphics" part and the graphic
// streams, update, removal and purge.

#include "design/DocumentGraphics.h"

#include "common/ArchiveStream.h"
#include "common/MyException.h"
#include "design/GraphicStream.h"
#include "document/details/DetailsValues.h"
#include "images/ImageStore.h"

namespace {

constexpr const char *kDocumentGraphicsUnit = "DocumentGraphics";
// These numbers are passed as the line of an error and tell a failure in the list, the links or
// the stream swap apart.
constexpr int kDocumentGraphicsLineList = 51;
constexpr int kDocumentGraphicsLineLinks = 63;
constexpr int kDocumentGraphicsLineSwap = 120;

const QString kGraphicsStorage = QStringLiteral("@Graphics");
const QString kGraphicsList = QStringLiteral("@List");
const QString kGraphicsLinks = QStringLiteral("@Links");

// A graphic's stream, the one a new picture is written to before it takes the stream's
// place, and the name the old stream is moved aside to while it does.
QString GraphicStreamName(const QString &id) { return QLatin1Char('-') + id; }
// The prefixes differ so that one graphic can own all three streams at once: id 7 has -7, +7 and
// =7.
QString GraphicTemporaryName(const QString &id) { return QLatin1Char('+') + id; }
QString GraphicAsideName(const QString &id) { return QLatin1Char('=') + id; }

// Stands in while no options are installed, so callers of GraphicsOptions need no null test.
class NoGraphicsOptions : public IGraphicsOptions
{
public:
    QStringList GraphicsSearchPaths() override { return {}; }
};

// Holds a non-null pointer from its first use on, because InstallGraphicsOptions turns null into
// the empty options.
std::shared_ptr<IGraphicsOptions> &GraphicsOptionsSlot()
{
    static std::shared_ptr<IGraphicsOptions> options = std::make_shared<NoGraphicsOptions>();
    return options;
}

// Picture tokens load the job's graphics here; a non-zero flag asks for print quality.
class DocumentGraphicsService : public IJobGraphics
{
public:
    explicit DocumentGraphicsService(CTheDocument &doc) : m_doc(doc) {}
    GRAPHIC_CACHE_ENTRY LoadGraphic(const QString &name, std::int32_t flag) override
    {
        return m_doc.LoadGraphic(name, flag != 0);
    }

private:
    // A plain reference, so the service must not be used after its document is gone.
    CTheDocument &m_doc;
};

// One record stream of the part, written from its start with its wrapper version and cut
// after the record.
template <class Write>
void WriteGraphicsRecordStream(CTheDocument &doc, const IStoragePtr &storage, const QString &name, Write &&write)
{
    jvq::TArchiveStream ar(doc.OpenStream(storage, name, true));
    ar.Seek(0, 0);
    // Goes with the {1} that ReadGraphicsPart passes for both streams; change the two together.
    jvq::WriteVersion(ar, 0x0100);
    write(ar);
    // The stream is reused between saves, so a record shorter than the last one would otherwise be
    // followed by the old tail.
    ar.Truncate();
}

void ThrowGraphicSwapError(HRESULT hr)
{
    throw CMyException(hr, "hr", kDocumentGraphicsUnit, kDocumentGraphicsLineSwap);
}

} // namespace

void InstallGraphicsOptions(std::shared_ptr<IGraphicsOptions> options)
{
    GraphicsOptionsSlot() = options ? std::move(options) : std::make_shared<NoGraphicsOptions>();
}

// The object belongs to the slot, so the reference should not be kept across another install.
IGraphicsOptions &GraphicsOptions()
{
    return *GraphicsOptionsSlot();
}

// The state is made on first use, together with the service that lets picture tokens load
// graphics. The pointer is set before the service is registered, so a call back into Graphics from
// there finds the state instead of making a second one.
CTheDocument::JobGraphics &CTheDocument::Graphics()
{
    if (!m_jobGraphics) {
        m_jobGraphics = std::make_shared<JobGraphics>();
        // Looks up the root storage at each call, so it follows a change of root. It captures this
        // document, so the state must not be handed to another one.
        m_jobGraphics->openStorage = [this](bool create) { return OpenStorage(RootStorage(), kGraphicsStorage, create); };
        SetGraphicsService(std::make_shared<DocumentGraphicsService>(*this));
    }
    return *m_jobGraphics;
}

CGraphicsList &CTheDocument::GetGraphicsList() { return Graphics().list; }
CObjectLinksOneMany &CTheDocument::GetGraphicsLinks() { return Graphics().links; }

CGraphicCache &CTheDocument::GetGraphicCache(bool print)
{
    return print ? Graphics().printCache : Graphics().displayCache;
}

const std::set<QString> &CTheDocument::GetUsedGraphicIds() { return Graphics().usedIds; }

// A missing storage or stream is not an error: the list or links it would have filled keep what
// they held, so clear them first when a fresh state is wanted.
void CTheDocument::ReadGraphicsPart()
{
    JobGraphics &graphics = Graphics();
    const IStoragePtr root = RootStorage();
    if (!root || !StorageExists(root, kGraphicsStorage))
        return;
    const IStoragePtr storage = OpenStorage(root, kGraphicsStorage, false);
    if (StreamExists(storage, kGraphicsList)) {
        jvq::TArchiveStream ar(OpenStream(storage, kGraphicsList, false));
        jvq::ReadVersion(ar, {1}, kDocumentGraphicsUnit, kDocumentGraphicsLineList);
        ReadGraphicsList(ar, graphics.list);
    }
    if (StreamExists(storage, kGraphicsLinks)) {
        jvq::TArchiveStream ar(OpenStream(storage, kGraphicsLinks, false));
        jvq::ReadVersion(ar, {1}, kDocumentGraphicsUnit, kDocumentGraphicsLineLinks);
        ReadObjectLinksOneMany(ar, graphics.links);
    }
}

// Writes only the list and the links. The pictures are already in the storage, since UpdateGraphic
// writes each one when it changes.
void CTheDocument::WriteGraphicsPart()
{
    JobGraphics &graphics = Graphics();
    const IStoragePtr storage = graphics.openStorage(true);
    WriteGraphicsRecordStream(*this, storage, kGraphicsList,
                              [&](jvq::Archive &ar) { WriteGraphicsList(ar, graphics.list); });
    WriteGraphicsRecordStream(*this, storage, kGraphicsLinks,
                              [&](jvq::Archive &ar) { WriteObjectLinksOneMany(ar, graphics.links); });
}

void CTheDocument::ClearGraphics()
{
    // No state means nothing to clear, so none is created here. The state object itself stays,
    // which keeps the registered service and openStorage working.
    if (!m_jobGraphics)
        return;
    m_jobGraphics->list.Clear();
    m_jobGraphics->links.RemoveAll();
    m_jobGraphics->displayCache.Clear();
    m_jobGraphics->printCache.Clear();
}

QString CTheDocument::GetGraphicFileName(const QString &id)
{
    const CGraphicsList &list = Graphics().list;
    // Get is reached only for a known id; an unknown one gives an empty name.
    return list.Contains(id) ? list.Get(id).file : QString();
}

// ---- graphic streams ------------------------------------------------------------------

void CTheDocument::WriteGraphicStream(const QString &id, bool referenced, const GRAPHIC_IMAGES &images)
{
    // The picture is first written completely under the temporary name and then swapped in by two
    // renames: for id 7, -7 becomes =7 and +7 becomes -7. Until the first rename the old picture
    // keeps its name, and if the second one fails it is moved back.
    const IStoragePtr storage = Graphics().openStorage(true);
    const QString name = GraphicStreamName(id);
    const QString temporary = GraphicTemporaryName(id);
    const QString aside = GraphicAsideName(id);
    // What an interrupted earlier write left behind.
    storage->DestroyElement(temporary);
    storage->DestroyElement(aside);

    try {
        // Declared inside the try block so that this handle is released before the stream is
        // renamed.
        IStreamPtr stream = OpenStream(storage, temporary, true);
        WriteGraphicStreamTo(stream, referenced, images, PreviewBitmapSize());
        // Ends the stream at the position where writing stopped.
        const HRESULT hr = stream->SetSize(jvq::TellStream(*stream));
        if (FAILED(hr))
            jvq::ThrowArchiveStreamError(hr);
    } catch (...) {
        // Only the temporary stream is dropped; the graphic's current stream has not been touched
        // yet.
        storage->DestroyElement(temporary);
        throw;
    }

    // A graphic written for the first time has nothing to move aside or bring back.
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
        // Puts the old picture back under its name before the error is thrown, so the graphic
        // still has a stream.
        if (hadStream)
            storage->RenameElement(aside, name);
        storage->DestroyElement(temporary);
        ThrowGraphicSwapError(hr);
    }
    // A stream that cannot go now is removed by the next write of this graphic.
    if (hadStream)
        storage->DestroyElement(aside);
}

GRAPHIC_IMAGES CTheDocument::ReadGraphicStream(const QString &id, bool forPrint)
{
    try {
        // The flag asks for the storage to be created, which must not happen in a read-only
        // document. A missing stream and an unreadable one both give empty images, so callers
        // cannot tell them apart.
        const IStoragePtr storage = Graphics().openStorage(!IsReadOnly());
        const QString name = GraphicStreamName(id);
        if (!StreamExists(storage, name))
            return {};
        return ReadGraphicStreamFrom(OpenStream(storage, name, false), forPrint);
    } catch (...) {
        return {};
    }
}

std::uint32_t CTheDocument::ReadGraphicStreamKind(const QString &id)
{
    try {
        const IStoragePtr storage = Graphics().openStorage(!IsReadOnly());
        const QString name = GraphicStreamName(id);
        // Kind 0 stands for a missing stream as well as for one that fails to read.
        if (!StreamExists(storage, name))
            return 0;
        return ReadGraphicStreamKindFrom(OpenStream(storage, name, false));
    } catch (...) {
        return 0;
    }
}

void CTheDocument::ReadGraphicStreamTransparency(const QString &id, std::int32_t &colour,
                                                 std::shared_ptr<jvqImage::IBitmap> &mask)
{
    // Set before the read so that a missing stream reports no transparency. The handler sets both
    // again, because a read that fails midway may already have filled one of them.
    colour = -1;
    mask.reset();
    try {
        const IStoragePtr storage = Graphics().openStorage(!IsReadOnly());
        const QString name = GraphicStreamName(id);
        if (StreamExists(storage, name))
            ReadGraphicStreamTransparencyFrom(OpenStream(storage, name, false), colour, mask);
    } catch (...) {
        // A stream that cannot be read has no transparency: nothing is made transparent.
        colour = -1;
        mask.reset();
    }
}

void CTheDocument::DeleteGraphicStream(const QString &id)
{
    // Errors are passed on here, unlike in the read methods; RemoveGraphic catches them.
    DestroyStorageElement(Graphics().openStorage(!IsReadOnly()), GraphicStreamName(id));
}

// ---- update, removal, purge -----------------------------------------------------------

void CTheDocument::UpdateGraphic(const QString &id, const GRAPHIC_IMAGES &images, const QString &fileText)
{
    JobGraphics &graphics = Graphics();
    try {
        // The stream is written before the list is touched, so a failed write leaves the record as
        // it was. A non-empty file text marks the graphic as referenced. A record that already
        // exists has only its file replaced.
        WriteGraphicStream(id, !fileText.isEmpty(), images);
        if (graphics.list.Contains(id))
            graphics.list.Get(id).file = fileText;
        else
            graphics.list.Set(id, GRAPHIC{fileText, QString(), 0});
    } catch (...) {
        // The error is reported and not passed on, so the caller does not learn of it; the cache
        // and the modified flag stay as they were.
        ReportCurrentException();
        return;
    }
    // The cached picture is the previous one; without this the display would go on showing it.
    graphics.displayCache.Remove(id);
    SetModified(true);
}

void CTheDocument::RemoveGraphic(const QString &id)
{
    JobGraphics &graphics = Graphics();
    // An unknown id returns before SetModified, so the document is not marked as changed for
    // nothing.
    if (!graphics.list.Contains(id))
        return;
    graphics.displayCache.Remove(id);
    graphics.list.Remove(id);
    try {
        DeleteGraphicStream(id);
    } catch (...) {
        // The stream stays behind; the record is gone, so nothing reads it again.
    }
    SetModified(true);
}

namespace {

// Collects the ids found in picture fields over all images; the set folds repeated uses into one.
// Detail values are fetched once for each pair of field and image, so 2 picture fields and 100
// images mean 200 fetches.
std::set<QString> GraphicIdsInUse(CTheDocument &doc)
{
    std::set<QString> used;
    const CDetailsFields &fields = doc.GetImageFields();
    std::vector<QString> pictureFields;
    for (std::int32_t i = 0; i < fields.GetCount(); ++i)
        if (fields.GetAt(i).type == DetailFieldGraphic)
            pictureFields.push_back(fields.GetAt(i).id);
    // Without picture fields no graphic can be in use, so the images are not visited.
    if (pictureFields.empty())
        return used;
    const ID_LIST images = doc.GetImageIds();
    for (const QString &field : pictureFields) {
        for (const QString &image : images.Items()) {
            const CDetailsValues values = doc.GetImageDetailValues(image);
            // Refers into values, which therefore has to be a named local that outlives it.
            const Variant &value = values.GetValue(field);
            // An id may be held as another variant type, so it is converted to text before it is
            // compared with the list's ids; empty text means no graphic.
            const QString text = value.Type() == VT_BSTR ? value.Text() : value.ChangedType(VT_BSTR).Text();
            if (!text.isEmpty())
                used.insert(text);
        }
    }
    return used;
}

} // namespace

void CTheDocument::RefreshUsedGraphics()
{
    // Takes the snapshot that the next purge compares against.
    Graphics().usedIds = GraphicIdsInUse(*this);
}

void CTheDocument::PurgeUnusedGraphics()
{
    // Removes only graphics that were in use at the last snapshot and no longer are. With a
    // snapshot of A and B and present use of B and C, A goes, and B and C become the new snapshot.
    // A listed graphic that was not in the snapshot stays, even when unused.
    std::set<QString> used = GraphicIdsInUse(*this);
    // RemoveGraphic does not change usedIds, so the set can be walked while graphics are removed.
    for (const QString &id : Graphics().usedIds)
        if (used.count(id) == 0)
            RemoveGraphic(id);
    Graphics().usedIds = std::move(used);
}

// ---- the part table -------------------------------------------------------------------

JobPartOps GraphicsJobPart()
{
    JobPartOps ops;
    ops.read = [](CTheDocument &doc) { doc.ReadGraphicsPart(); };
    ops.write = [](CTheDocument &doc) { doc.WriteGraphicsPart(); };
    ops.clear = [](CTheDocument &doc) { doc.ClearGraphics(); };
    return ops;
}

namespace {

// Shared by the default table and a single document's table, so both get the same operations.
void FillGraphicsPlaces(JobPartTable &table)
{
    table[JobPart::Graphics] = GraphicsJobPart();
    table.refreshUsedGraphics = [](CTheDocument &doc) { doc.RefreshUsedGraphics(); };
    table.purgeUnusedGraphics = [](CTheDocument &doc) { doc.PurgeUnusedGraphics(); };
}

void ClearGraphicsPrintCache(CTheDocument &doc)
{
    // The argument true selects the print cache; the display cache is kept.
    doc.GetGraphicCache(true).Clear();
}

} // namespace

// Fills the process-wide defaults, while InstallGraphicsJobPart sets up one given document.
void RegisterGraphicsJobPart()
{
    FillGraphicsPlaces(DefaultJobParts());
    CTheDocument::RegisterPrintCache(CTheDocument::PrintCache::Graphics, ClearGraphicsPrintCache);
}

void InstallGraphicsJobPart(CTheDocument &doc)
{
    FillGraphicsPlaces(doc.Parts());
    doc.SetPrintCache(CTheDocument::PrintCache::Graphics, ClearGraphicsPrintCache);
    // Called for its side effect: it creates the state and registers the graphics service, so
    // picture tokens can load graphics before anything else has asked for them.
    doc.Graphics();
}

/*
 * Moves a job's backgrounds or masks between the job file, a table with links, and two caches of
 * loaded pictures. Add derives the id from the content, writes the stream and then enters the
 * name; the Get methods check the table, then a cache, and only then load from the file. WritePart
 * purges before it writes the table and links, so a picture must be linked to an existing image by
 * then or it is dropped. The stream functions at the top fix the byte layout that writing and
 * reading must share.
 */
#include "images/PictureLibrary.h"

#include "common/ArchiveStream.h"
#include "common/ByteVectorStream.h"
#include "common/MyException.h"
#include "common/ObjectID.h"
#include "document/Document.h"
#include "images/DraftBitmap.h"
#include "platform/text/CodePage.h"

#include <limits>

namespace {

constexpr int kLineListVersion = 52;
constexpr int kLineLinksVersion = 64;
constexpr int kLineForm = 309;

const QString kPictureListStream = QStringLiteral("@List");
const QString kLinks = QStringLiteral("@Links");

using jvq::BlockLengthBetween;
using jvq::SeekStream;
using jvq::TellStream;

// Writes one record stream of the part from its start and cuts it after the record.
template <class Write>
void WriteRecordStream(IPictureLibraryHost &host, const std::shared_ptr<IStorage> &storage, const QString &name,
                       Write &&write)
{
    jvq::TArchiveStream ar(host.OpenStream(storage, name, true));
    // An existing stream is overwritten in place, so writing has to start at 0, and the cut at the
    // end removes what a longer earlier record would leave behind.
    ar.Seek(0, 0);
    jvq::WriteVersion(ar, 0x0100);
    write(ar);
    ar.Truncate();
}

} // namespace

QString MakePictureStreamName(const QString &id)
{
    return QLatin1Char('-') + id;
}

QString ComputePictureId(const PictureBitmap &picture)
{
    if (!picture)
        return {};
    // The picture is serialised into memory and the digest taken over those bytes. Anything that
    // alters the serialised form alters the id, and the same picture would then be stored again
    // under another one.
    CByteVectorStream stream;
    picture->SaveToStream(&stream, 0);
    const MD5_DIGEST digest = stream.GetDigest();
    // The 16 digest bytes are 128 bits; a base-36 digit carries about 5.17 bits, hence 25
    // characters.
    return GuidToBase36Text(QByteArray(reinterpret_cast<const char *>(digest.data()), int(digest.size())));
}

void WritePictureStream(const std::shared_ptr<IStream> &stream, const PictureBitmap &picture, std::uint64_t budget)
{
    if (!stream || !picture)
        ThrowComError(E_POINTER);
    jvq::TArchiveStream ar(stream);
    jvq::WriteVersion(ar, 0x0100);
    // Reduction comes before the first length is written, so a picture that cannot be reduced
    // leaves only the version word in the stream.
    const PictureBitmap reduced = CreateDraftBitmap(picture, budget, true);
    if (!reduced)
        ThrowComError(E_CANNOT_CREATE_BITMAP);

    const std::uint64_t p1 = TellStream(*stream);
    // The length is unknown until the bitmap is saved, so a zero holds its place and is
    // overwritten below. From position 0, the version ends at p1 = 2; a reduced picture of 1000
    // bytes puts p2 at 2 + 4 + 1000 = 1006, and a full one of 5000 puts p3 at 1006 + 4 + 5000 =
    // 6010.
    ar.WriteUInt32(0);
    reduced->SetStreamOptions(1, 0);
    reduced->SaveToStream(stream.get(), 0);
    const std::uint64_t p2 = TellStream(*stream);
    ar.WriteUInt32(0);
    picture->SetStreamOptions(1, 0);
    picture->SaveToStream(stream.get(), 0);
    const std::uint64_t p3 = TellStream(*stream);

    SeekStream(*stream, p1);
    ar.WriteUInt32(BlockLengthBetween(p1, p2));
    SeekStream(*stream, p2);
    ar.WriteUInt32(BlockLengthBetween(p2, p3));
    // The position returns to the end of the data, because WriteImageInto cuts the stream at the
    // current position.
    SeekStream(*stream, p3);
}

PictureBitmap ReadPictureStream(const std::shared_ptr<IStream> &stream, bool fullSize)
{
    if (!stream)
        ThrowComError(E_POINTER);
    jvq::TArchiveStream ar(stream);
    const std::uint16_t version = ar.ReadUInt16();
    // Only the high byte decides: 0x0100 and 0x0101 are both read, 0x0200 gives no picture.
    if ((version >> 8) != 1)
        return nullptr;
    PictureBitmap picture = jvqImage::CreateBitmap();
    if (!picture)
        return nullptr;
    const std::uint32_t reducedLength = ar.ReadUInt32();
    if (fullSize) {
        // The seek is relative to the end of the length field, so the stored length must count the
        // picture's bytes without the field's own four.
        const HRESULT hr = stream->Seek(std::int64_t(reducedLength), STREAM_SEEK_CUR, nullptr);
        if (FAILED(hr))
            jvq::ThrowArchiveStreamError(hr);
        // Read only to step over the second length; the bitmap loader then starts at the full
        // picture's first byte.
        ar.ReadUInt32();
    }
    picture->LoadFromStream(stream.get(), 0);
    return picture;
}

// ---------------------------------------------------------------------------------------

CPictureLibrary::CPictureLibrary(const PICTURE_FAMILY &family, IPictureLibraryHost &host, CBitmapCache::Clock clock)
    : m_family(&family), m_host(host)
{
    // The family is recognised by address, not by content, so a copy of a family's description
    // would get the plain table.
    if (&family == &BackgroundsFamily())
        m_table = std::make_unique<Backgrounds>();
    else if (&family == &MasksFamily())
        m_table = std::make_unique<Masks>();
    else
        m_table = std::make_unique<CPictureTable>(family);
    // Index 0 is the reduced cache and index 1 the full-size one. Just one of the two arrays is
    // filled, which is why the accessors test for null before dereferencing and the clearing loops
    // skip null slots.
    for (int i = 0; i < 2; ++i) {
        if (family.maskCaches)
            m_maskCaches[i] = std::make_unique<MaskCache>(CacheEntries, clock);
        else
            m_bitmapCaches[i] = std::make_unique<CBitmapCache>(std::uint32_t(CacheEntries), clock);
    }
}

CPictureLibrary::~CPictureLibrary() = default;

CBitmapCache &CPictureLibrary::BitmapCache(bool fullSize)
{
    if (!m_bitmapCaches[fullSize ? 1 : 0])
        ThrowComError(E_UNEXPECTED);
    return *m_bitmapCaches[fullSize ? 1 : 0];
}

MaskCache &CPictureLibrary::PictureCache(bool fullSize)
{
    if (!m_maskCaches[fullSize ? 1 : 0])
        ThrowComError(E_UNEXPECTED);
    return *m_maskCaches[fullSize ? 1 : 0];
}

void CPictureLibrary::RemoveFromCaches(const QString &id)
{
    for (auto &cache : m_bitmapCaches)
        if (cache)
            cache->Remove(id);
    for (auto &cache : m_maskCaches)
        if (cache)
            cache->Remove(id);
}

void CPictureLibrary::ClearCaches()
{
    for (auto &cache : m_bitmapCaches)
        if (cache)
            cache->RemoveAll();
    for (auto &cache : m_maskCaches)
        if (cache)
            cache->Clear();
}

// ---- the job file ---------------------------------------------------------------------

void CPictureLibrary::ReadPart()
{
    const std::shared_ptr<IStorage> root = m_host.Root();
    if (!root || !StorageExists(root, m_family->storage))
        return;
    // Opened without the create flag, so reading a job does not add a storage to it.
    const std::shared_ptr<IStorage> storage = m_host.OpenStorage(root, m_family->storage, false);
    if (StreamExists(storage, kPictureListStream)) {
        jvq::TArchiveStream ar(m_host.OpenStream(storage, kPictureListStream, false));
        jvq::ReadVersion(ar, {1}, m_family->documentUnit, kLineListVersion);
        ReadPictureTable(ar, *m_table);
    }
    if (StreamExists(storage, kLinks)) {
        jvq::TArchiveStream ar(m_host.OpenStream(storage, kLinks, false));
        jvq::ReadVersion(ar, {1}, m_family->documentUnit, kLineLinksVersion);
        ReadObjectLinksOneMany(ar, m_links);
    }
}

void CPictureLibrary::WritePart()
{
    // Has to come first, or the table and links written below would still name pictures whose
    // streams the purge destroys.
    PurgeUnused();
    const std::shared_ptr<IStorage> storage = m_host.OpenStorage(m_host.Root(), m_family->storage, true);
    WriteRecordStream(m_host, storage, kPictureListStream, [this](jvq::Archive &ar) { WritePictureTable(ar, *m_table); });
    WriteRecordStream(m_host, storage, kLinks, [this](jvq::Archive &ar) { WriteObjectLinksOneMany(ar, m_links); });
}

void CPictureLibrary::Clear()
{
    m_table->RemoveAll();
    m_links.RemoveAll();
    ClearCaches();
}

void CPictureLibrary::PurgeUnused()
{
    // The walk goes over local lists, since RemoveMember changes the links meanwhile.
    const ID_LIST owners = m_links.GetOwners();
    for (const QString &owner : owners.Items()) {
        const ID_LIST members = m_links.GetMembers(owner);
        for (const QString &member : members.Items()) {
            if (!m_host.ImageExists(member)) {
                // Links go before the streams are examined, so a picture whose last image has gone
                // loses its stream in this same purge.
                m_links.RemoveMember(member);
                m_host.SetModified();
            }
        }
    }

    const std::shared_ptr<IStorage> storage = m_host.OpenStorage(m_host.Root(), m_family->storage, true);
    std::vector<STATSTG> elements;
    // Without a listing the streams and table entries stay as they are, while the links dropped
    // above stay dropped.
    if (FAILED(storage->EnumElements(elements)))
        return;
    for (const STATSTG &element : elements) {
        // Picture streams start with "-"; this test keeps "@List" and "@Links" from being taken
        // for unused pictures.
        if (!element.name.startsWith(QLatin1Char('-')))
            continue;
        // Stream names go through the job's code page, as the ids of the table do.
        const QString id = text::FromWindows1252(text::ToWindows1252Lossy(QStringView(element.name).mid(1)));
        if (!m_links.GetMembers(id).empty())
            continue;
        // Table entries are dropped only in this loop, so an entry that has no stream in the
        // storage survives the purge.
        if (m_table->Contains(id))
            m_table->Remove(id);
        // A stream that cannot be destroyed now stays for the next save to try again.
        storage->DestroyElement(element.name);
        RemoveFromCaches(id);
        m_host.SetModified();
    }
}

std::shared_ptr<IStorage> CPictureLibrary::OpenPartStorage()
{
    return m_host.OpenStorage(m_host.Root(), m_family->storage, true);
}

namespace {

void WriteImageInto(IPictureLibraryHost &host, const std::shared_ptr<IStorage> &storage, const QString &id,
                    const PictureBitmap &picture)
{
    const std::shared_ptr<IStream> stream = host.OpenStream(storage, MakePictureStreamName(id), true);
    SeekStream(*stream, 0);
    WritePictureStream(stream, picture, host.FinalBudget());
    // Overwriting a 6010-byte stream with 4000 bytes would leave 2010 old bytes at its end without
    // this cut.
    const HRESULT hr = stream->SetSize(TellStream(*stream));
    if (FAILED(hr))
        jvq::ThrowArchiveStreamError(hr);
}

} // namespace

void CPictureLibrary::WriteImage(const QString &id, const PictureBitmap &picture)
{
    WriteImageInto(m_host, OpenPartStorage(), id, picture);
}

PictureBitmap CPictureLibrary::LoadImage(const QString &id, bool fullSize)
{
    // Opening happens outside the try block, so a storage or stream that fails to open throws,
    // while an unreadable picture gives null.
    const std::shared_ptr<IStorage> storage = OpenPartStorage();
    const QString name = MakePictureStreamName(id);
    if (!StreamExists(storage, name))
        return nullptr;
    const std::shared_ptr<IStream> stream = m_host.OpenStream(storage, name, false);
    try {
        return ReadPictureStream(stream, fullSize);
    } catch (...) {
        return nullptr;
    }
}

// ---- adding and fetching --------------------------------------------------------------

QString CPictureLibrary::Add(const PictureBitmap &picture, const QString &name)
{
    if (!picture)
        ThrowComError(E_POINTER);
    const QString id = ComputePictureId(picture);
    picture->SetStreamOptions(0, 0);
    // The same content under another name returns here: the first name stays, nothing is written
    // and the job is not marked modified.
    if (m_table->Contains(id))
        return id;

    const std::shared_ptr<IStorage> storage = OpenPartStorage();
    const QString streamName = MakePictureStreamName(id);
    // A stream can be present without a table entry, for instance when an earlier purge could not
    // destroy it. Remembering this keeps a failed add from destroying a stream it did not make.
    const bool existed = StreamExists(storage, streamName);
    try {
        WriteImageInto(m_host, storage, id, picture);
        GRAPHIC entry;
        entry.file = name;
        // The entry follows the stream, so the table does not gain an id whose picture failed to
        // be written.
        m_table->SetEntry(id, entry);
    } catch (...) {
        // Nothing of a failed add stays: neither its entry nor a stream it made.
        if (!existed)
            storage->DestroyElement(streamName);
        throw;
    }
    m_host.SetModified();
    return id;
}

PictureBitmap CPictureLibrary::GetBackground(const QString &id, int form)
{
    if (!m_table->Contains(id))
        return nullptr;
    CBitmapCache &cache = BitmapCache(false);
    // The form is looked at only on a hit. An unknown form therefore throws once the picture is
    // cached, but returns the loaded picture on the first call.
    if (cache.Contains(id)) {
        switch (form) {
        case 0:
            return cache.GetSource(id);
        case 2:
            return cache.Get(id, false);
        case 4: {
            PictureBitmap out;
            cache.GetProcessed(&out, id, false);
            return out;
        }
        default:
            throw CMyException(E_UNEXPECTED, "E_UNEXPECTED", m_family->documentUnit, kLineForm);
        }
    }
    try {
        PictureBitmap picture = LoadImage(id, false);
        cache.Add(id, picture, COLORCORRECT{}, CHROMAKEY{}, 0);
        return picture;
    } catch (...) {
        return nullptr;
    }
}

PictureBitmap CPictureLibrary::GetBackgroundFull(const QString &id)
{
    if (!m_table->Contains(id))
        return nullptr;
    CBitmapCache &cache = BitmapCache(true);
    // The full-size cache is separate from the reduced one, so a reduced picture cached for the
    // same id does not count as a hit here.
    if (cache.Contains(id))
        return cache.Get(id, false);
    try {
        PictureBitmap picture = LoadImage(id, true);
        cache.Add(id, picture, COLORCORRECT{}, CHROMAKEY{}, 0);
        return picture;
    } catch (...) {
        return nullptr;
    }
}

PictureBitmap CPictureLibrary::GetMask(const QString &id, std::int32_t quarterTurns, bool fullSize)
{
    if (!m_table->Contains(id))
        return nullptr;
    MaskCache &cache = PictureCache(fullSize);
    // Contains is asked first because a cached null is a valid answer; testing the result of Get
    // alone would load such a mask from the file again at each request.
    if (cache.Contains(id, quarterTurns))
        return cache.Get(id, quarterTurns);
    try {
        PictureBitmap picture = LoadImage(id, fullSize);
        // Other values load the picture unturned but are cached under their own number, so 4 does
        // not share the entry of 0.
        if (quarterTurns >= 1 && quarterTurns <= 3) {
            // No picture cannot be turned: nothing is cached for a turned request.
            if (!picture)
                return nullptr;
            try {
                // Rotate takes a fraction of a full turn: 3 quarter turns become 0.75. LoadImage
                // made this bitmap afresh, so turning it in place leaves the entries cached for
                // other turns alone.
                picture->Rotate(0.25f * float(quarterTurns));
            } catch (const ComError &) {
                // The picture is kept as it loaded.
            }
        }
        // The picture is cached as turned, so a later hit must not turn it again.
        cache.Add(id, quarterTurns, picture);
        return picture;
    } catch (...) {
        return nullptr;
    }
}

QString CPictureLibrary::Name(const QString &id) const
{
    return m_table->Contains(id) ? m_table->Get(id).file : QString();
}

/*
 * Keeps named page object trees in a compound-file storage. An index stream maps each name to a
 * serial number, and the serial gives the names of the entry's own stream and of its optional
 * preview stream. Attach comes first: it reads the index into m_entries and m_nextSerial, and
 * storing, loading and removing refuse to run without a storage. A change goes in a fixed order:
 * new streams under an unused serial, then the index, then the members in memory, and last the old
 * streams. Lookups are answered from memory, while loads read the streams afresh.
 */
#include "engine/components/ImageCollection.h"

#include "common/Archive.h"
#include "common/ByteVectorStream.h"
#include "engine/imaging/ImageAccess.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/PictureItem.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace components {

using namespace jvqImage;

namespace {

constexpr char IndexMagic[4] = {'Q', 'V', 'P', 'I'};
constexpr std::uint16_t IndexVersion = 0x0100;
// A stream larger than this is not one this program wrote.
constexpr std::uint64_t MaxStreamBytes = 1ull << 30;
// Working name of an index that is being written. WriteIndex gives it the real name at the end,
// and Attach accepts it when the real one is absent.
const QString IndexNew = QStringLiteral("@IndexNew");

[[noreturn]] void Fail(HRESULT hr, const QString &what)
{
    ThrowComError(hr, QStringLiteral("jvqImage"), what, IID_IImageCollection);
}

// Takes the size from Stat and reads that much in one call. The result is told through *hr alone:
// after a short read the returned array still has its full size, so callers must test *hr before
// using it.
QByteArray ReadWhole(IStorage &storage, const QString &name, HRESULT *hr)
{
    std::shared_ptr<IStream> stream;
    *hr = storage.OpenStream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, stream);
    if (FAILED(*hr))
        return {};
    STATSTG stat;
    *hr = stream->Stat(stat, STATFLAG_NONAME);
    if (FAILED(*hr))
        return {};
    // Checked before the size is narrowed, so that the casts to qsizetype and to 32 bits below
    // keep its value.
    if (stat.size > MaxStreamBytes) {
        *hr = E_FILE_INVALID;
        return {};
    }
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    std::uint32_t read = 0;
    *hr = stream->Read(bytes.data(), std::uint32_t(bytes.size()), &read);
    // A read can succeed and still deliver fewer bytes than asked for; the rest of the
    // uninitialised buffer would then hold arbitrary content.
    if (SUCCEEDED(*hr) && read != std::uint32_t(bytes.size()))
        *hr = E_FILE_INVALID;
    return bytes;
}

HRESULT WriteWhole(IStorage &storage, const QString &name, const QByteArray &bytes)
{
    std::shared_ptr<IStream> stream;
    // STGM_CREATE replaces a stream of the same name, so remains of an earlier attempt do not
    // stand in the way.
    HRESULT hr = storage.CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream);
    if (FAILED(hr))
        return hr;
    std::uint32_t written = 0;
    hr = stream->Write(bytes.constData(), std::uint32_t(bytes.size()), &written);
    // A write that succeeds but stores less is turned into an error, so that callers need to test
    // only the result code.
    if (SUCCEEDED(hr) && written != std::uint32_t(bytes.size()))
        hr = STG_E_MEDIUMFULL;
    return hr;
}

// The defaults describe an empty collection, and Attach uses them as they are for an empty
// storage. Each tuple holds the name, the serial and whether a preview exists.
struct ParsedIndex
{
    std::uint32_t nextSerial = 1;
    std::vector<std::tuple<QString, std::uint32_t, bool>> entries;
};

// Checks the index completely before handing it out, so a caller gets either a consistent result
// or a ComError.
ParsedIndex ParseIndex(const QByteArray &bytes)
{
    // The length is tested first because the comparison reads four bytes.
    if (bytes.size() < 4 || std::memcmp(bytes.constData(), IndexMagic, 4) != 0)
        Fail(E_FILE_INVALID, QStringLiteral("The image collection was not written by this program"));
    ParsedIndex index;
    try {
        jvq::TArchiveMemory ar(bytes);
        ar.Seek(4, 0);
        const std::uint16_t version = ar.ReadUInt16();
        // Only the high byte has to match: 0x0101 would still be read, 0x0200 is refused.
        if ((version >> 8) != (IndexVersion >> 8))
            Fail(E_FILE_INVALID, QStringLiteral("Image collection version %1 is not known").arg(version, 4, 16, QLatin1Char('0')));
        index.nextSerial = ar.ReadUInt32();
        const std::uint32_t count = ar.ReadUInt32();
        // Serial and flags take five bytes and the name at least one, hence 6 per entry. A count
        // of 1000 thus needs 6000 bytes still to come, which bounds the loop before it starts. The
        // product is formed in 64 bits because it can exceed 32, and an unknown remaining length
        // counts as 0.
        if (std::uint64_t(count) * 6 > ar.BytesLeft().value_or(0))
            Fail(E_FILE_INVALID, QStringLiteral("An image collection index counts more entries than it holds"));
        std::set<QString> names;
        std::set<std::uint32_t> serials;
        for (std::uint32_t i = 0; i < count; ++i) {
            const QString name = jvq::ReadCString(ar);
            const std::uint32_t serial = ar.ReadUInt32();
            const std::uint8_t flags = ar.ReadByte();
            // Store uses nextSerial for its next entry, so the serials in use must lie below it:
            // with nextSerial 5, serials 1 to 4 pass while 0 and 5 fail. Names must be unique
            // because lookup goes by name. Serials must be unique because two entries with the
            // same one would share streams, and removing one would destroy the other's content.
            if (serial == 0 || serial >= index.nextSerial || flags > 1 || !names.insert(name).second
                || !serials.insert(serial).second)
                Fail(E_FILE_INVALID, QStringLiteral("An image collection index entry is damaged"));
            index.entries.emplace_back(name, serial, flags != 0);
        }
        if (ar.Position() != ar.Length())
            Fail(E_FILE_INVALID, QStringLiteral("An image collection index has bytes left over"));
    } catch (const ComError &) {
        // Errors raised by Fail above keep their code and text; other standard exceptions from the
        // parsing become E_FILE_INVALID below.
        throw;
    } catch (const std::exception &error) {
        Fail(E_FILE_INVALID, QString::fromLocal8Bit(error.what()));
    }
    return index;
}

} // namespace

// The serial follows the letter as eight capital hex digits: 26 gives E0000001A.
QString EntryStreamName(std::uint32_t serial)
{
    return QStringLiteral("E%1").arg(serial, 8, 16, QLatin1Char('0')).toUpper();
}

// Differs from the entry's stream only in the letter, so both can share one serial: 26 gives
// P0000001A.
QString PreviewStreamName(std::uint32_t serial)
{
    return QStringLiteral("P%1").arg(serial, 8, 16, QLatin1Char('0')).toUpper();
}

void ParseCollectionIndex(const QByteArray &bytes)
{
    ParseIndex(bytes);
}

void ImageCollection::Attach(const std::shared_ptr<IStorage> &storage)
{
    if (!storage)
        Fail(E_POINTER, QStringLiteral("No storage"));
    std::vector<STATSTG> elements;
    HRESULT hr = storage->EnumElements(elements);
    if (FAILED(hr))
        Fail(hr, QStringLiteral("The image collection's storage cannot be listed"));
    const auto has = [&](const QString &name) {
        return std::any_of(elements.begin(), elements.end(), [&](const STATSTG &s) { return s.name == name; });
    };
    ParsedIndex index;
    QString indexName = QString::fromLatin1(CollectionIndexName);
    // WriteIndex destroys the old index only after the new one is written, so a new index standing
    // alone is complete. When both exist the old one is taken, since the new one may be half
    // written.
    if (!has(indexName) && has(IndexNew))
        indexName = IndexNew; // an index rewrite that stopped before its rename
    if (has(indexName)) {
        const QByteArray bytes = ReadWhole(*storage, indexName, &hr);
        // The listing contained this name, so a not-found answer here means a damaged file, not a
        // missing one.
        if (FAILED(hr))
            Fail(hr == STG_E_FILENOTFOUND ? E_FILE_INVALID : hr, QStringLiteral("The image collection's index cannot be read"));
        index = ParseIndex(bytes);
    } else if (!elements.empty()) {
        Fail(E_FILE_INVALID, QStringLiteral("The image collection was not written by this program"));
    }
    // The members change only after the index has been parsed, so a failed Attach leaves an
    // earlier attachment in place.
    m_storage = storage;
    m_nextSerial = index.nextSerial;
    m_entries.clear();
    for (const auto &[name, serial, preview] : index.entries)
        m_entries.push_back(Entry{name, serial, preview});
}

void ImageCollection::RequireAttached() const
{
    if (!m_storage)
        Fail(E_UNEXPECTED, QStringLiteral("The image collection has no storage"));
}

// The pointer leads into m_entries and is valid only until that vector changes.
const ImageCollection::Entry *ImageCollection::Find(const QString &name) const
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.name == name; });
    return it == m_entries.end() ? nullptr : &*it;
}

std::vector<QString> ImageCollection::Names() const
{
    std::vector<QString> names;
    for (const Entry &e : m_entries)
        names.push_back(e.name);
    return names;
}

bool ImageCollection::Has(const QString &name) const
{
    return Find(name) != nullptr;
}

// Writes the entries it is given, not m_entries, so that callers can change their members after it
// has succeeded. The order of the fields must match the one ParseIndex reads.
void ImageCollection::WriteIndex(const std::vector<Entry> &entries, std::uint32_t nextSerial)
{
    jvq::TArchiveMemory ar(4096);
    ar.WriteBytes(IndexMagic, 4);
    ar.WriteUInt16(IndexVersion);
    ar.WriteUInt32(nextSerial);
    ar.WriteUInt32(std::uint32_t(entries.size()));
    for (const Entry &e : entries) {
        jvq::WriteArchiveString(ar, e.name);
        ar.WriteUInt32(e.serial);
        ar.WriteByte(e.preview ? 1 : 0);
    }
    // The new index is written whole beside the old one and only then takes its name.
    HRESULT hr = WriteWhole(*m_storage, IndexNew, ar.ToByteArray());
    if (FAILED(hr)) {
        // A partial new index must not remain: in a storage without an older index, Attach would
        // pick it up.
        m_storage->DestroyElement(IndexNew);
        Fail(hr, QStringLiteral("The image collection's index cannot be written"));
    }
    const QString indexName = QString::fromLatin1(CollectionIndexName);
    // A collection that has never been saved has no index yet, so not-found is no error here.
    hr = m_storage->DestroyElement(indexName);
    if (FAILED(hr) && hr != STG_E_FILENOTFOUND)
        Fail(hr, QStringLiteral("The image collection's index cannot be replaced"));
    hr = m_storage->RenameElement(IndexNew, indexName);
    if (FAILED(hr))
        Fail(hr, QStringLiteral("The image collection's index cannot be replaced"));
}

// Shared by Add and WritePage; a null preview means that the entry has none.
void ImageCollection::Store(const QString &name, const std::shared_ptr<IFrameObject> &object,
                            const std::shared_ptr<IBitmap> &preview)
{
    RequireAttached();
    if (!object)
        Fail(E_POINTER, QStringLiteral("No object to store"));

    // The pictures and holders fed on demand are asked for their content once each while
    // the entry is made, and told after that they may let it go.
    QByteArray bytes, previewBytes;
    {
        const OnDemandAccess access(object);
        // Object and preview are turned into bytes before the storage is touched, so an error in
        // doing so leaves the collection as it was.
        bytes = SavePageEntry(object);
        if (preview) {
            CByteVectorStream stream;
            preview->SaveToStream(&stream, 0);
            previewBytes = QByteArray(reinterpret_cast<const char *>(stream.Bytes().data()), qsizetype(stream.Bytes().size()));
        }
    }

    // The new entry goes under a serial of its own; the old one stays until the index
    // names the new one.
    const std::uint32_t serial = m_nextSerial;
    // The index stores serial + 1 as the next serial, which would wrap to 0 here, and ParseIndex
    // would then refuse every entry. The highest serial that can be used is 0xFFFFFFFE.
    if (serial == 0xFFFFFFFFu)
        Fail(E_FAIL, QStringLiteral("The image collection has no serial left"));
    const auto dropNew = [&] {
        m_storage->DestroyElement(EntryStreamName(serial));
        m_storage->DestroyElement(PreviewStreamName(serial));
    };
    HRESULT hr = WriteWhole(*m_storage, EntryStreamName(serial), bytes);
    if (SUCCEEDED(hr) && preview)
        hr = WriteWhole(*m_storage, PreviewStreamName(serial), previewBytes);
    if (FAILED(hr)) {
        dropNew();
        Fail(hr, QStringLiteral("The image \"%1\" cannot be written").arg(name));
    }

    // The change is made on a copy, and m_entries takes it over once the index is written. A
    // replaced entry keeps its place, which preserves the order Names gives.
    std::vector<Entry> entries = m_entries;
    std::optional<Entry> old;
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry &e) { return e.name == name; });
    if (it != entries.end()) {
        // Copied before it is overwritten, as its serial is needed at the end. Replacing an entry
        // with serial 3 when the next serial is 7 gives it 7, makes 8 the next, and then destroys
        // E00000003.
        old = *it;
        *it = Entry{name, serial, preview != nullptr};
    } else {
        entries.push_back(Entry{name, serial, preview != nullptr});
    }
    try {
        WriteIndex(entries, serial + 1);
    } catch (...) {
        dropNew();
        throw;
    }
    m_entries = std::move(entries);
    m_nextSerial = serial + 1;
    // The index no longer names these streams. The results are ignored because a stream left
    // behind only takes up space, and its serial is not handed out again.
    if (old) {
        m_storage->DestroyElement(EntryStreamName(old->serial));
        if (old->preview)
            m_storage->DestroyElement(PreviewStreamName(old->serial));
    }
}

// Replacing a page that had a preview also drops that preview, since the new entry is stored
// without one.
void ImageCollection::Add(const QString &name, const std::shared_ptr<IFrameObject> &object)
{
    Store(name, object, nullptr);
}

void ImageCollection::WritePage(const QString &name, const std::shared_ptr<IFrameObject> &printImage,
                                const std::shared_ptr<IBitmap> &preview)
{
    if (!preview)
        Fail(E_POINTER, QStringLiteral("No preview bitmap"));
    Store(name, printImage, preview);
}

void ImageCollection::Remove(const QString &name)
{
    RequireAttached();
    const Entry *found = Find(name);
    if (!found)
        Fail(E_INVALIDARG, QStringLiteral("No image named \"%1\"").arg(name));
    // Copied because the found pointer leads into m_entries, which is replaced before the serial
    // is used.
    const Entry gone = *found;
    std::vector<Entry> entries;
    for (const Entry &e : m_entries)
        if (e.name != name)
            entries.push_back(e);
    // The next serial stays as it is, so the removed one is not reused. The index is written
    // first, so that it never names a stream already destroyed here.
    WriteIndex(entries, m_nextSerial);
    m_entries = std::move(entries);
    m_storage->DestroyElement(EntryStreamName(gone.serial));
    if (gone.preview)
        m_storage->DestroyElement(PreviewStreamName(gone.serial));
}

std::shared_ptr<IFrameObject> ImageCollection::Load(const QString &name, CollectionLoad mode, std::int32_t arg) const
{
    RequireAttached();
    if ((mode != CollectionLoad::ForEdit && mode != CollectionLoad::ViewOnly) || arg != 0)
        Fail(E_INVALIDARG, QStringLiteral("Unknown load mode %1, %2").arg(std::int32_t(mode)).arg(arg));
    const Entry *entry = Find(name);
    if (!entry)
        Fail(E_INVALIDARG, QStringLiteral("No image named \"%1\"").arg(name));
    HRESULT hr = S_OK;
    const QByteArray bytes = ReadWhole(*m_storage, EntryStreamName(entry->serial), &hr);
    // The name is in the index, so a missing stream means a damaged file and not a wrong argument.
    if (FAILED(hr))
        Fail(hr == STG_E_FILENOTFOUND ? E_FILE_INVALID : hr, QStringLiteral("The image \"%1\" cannot be read").arg(name));
    return LoadPageEntry(bytes);
}

std::shared_ptr<IBitmap> ImageCollection::LoadPreview(const QString &name) const
{
    RequireAttached();
    const Entry *entry = Find(name);
    if (!entry)
        Fail(E_INVALIDARG, QStringLiteral("No image named \"%1\"").arg(name));
    if (!entry->preview)
        return nullptr;
    HRESULT hr = S_OK;
    const QByteArray bytes = ReadWhole(*m_storage, PreviewStreamName(entry->serial), &hr);
    if (FAILED(hr))
        Fail(hr == STG_E_FILENOTFOUND ? E_FILE_INVALID : hr, QStringLiteral("The preview of \"%1\" cannot be read").arg(name));
    CByteVectorStream stream;
    std::uint32_t written = 0;
    stream.Write(bytes.constData(), std::uint32_t(bytes.size()), &written);
    // Writing left the position at the end, and the bitmap reads from the current position.
    stream.Seek(0, STREAM_SEEK_SET, nullptr);
    auto bitmap = CreateBitmap();
    try {
        bitmap->LoadFromStream(&stream, 0);
    } catch (const ComError &) {
        Fail(E_FILE_INVALID, QStringLiteral("The preview of \"%1\" is damaged").arg(name));
    }
    return bitmap;
}

} // namespace components

#include "images/ImagesList.h"
#include "images/SharedStorageNames.h"

#include "common/Archive.h"
#include "common/MyException.h"
#include "platform/storage/Storage.h"

#include <QStringList>

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>

using jvq::Archive;
using jvq::TArchiveException;

namespace {

constexpr const char *kListSource = "ImagesList";

[[noreturn]] void ThrowOutOfRange()
{
    throw std::out_of_range("invalid vector<T> subscript");
}

char16_t FoldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// The last component of a stored path, whichever system wrote it.
QString LastComponent(const QString &path)
{
    qsizetype i = path.size();
    while (i > 0) {
        const QChar c = path.at(i - 1);
        if (c == u'\\' || c == u'/' || c == u':')
            break;
        --i;
    }
    return path.mid(i);
}

} // namespace

// ---- chroma key ----------------------------------------------------------------------

bool CHROMAKEY::IsDefault() const
{
    if (HasAreas())
        return false;
    if (mode == ChromaKeyParameters)
        return parameters.isEmpty();
    return enabled == 0 && mode == ChromaKeyHue && baseColor == 0 && hueOffset == 0 && range1 == 10 && range2 == 3
           && tolerance1 == 0.05f && tolerance2 == 0.2f;
}

QString AreaVectorToText(const KEY_AREA_LIST &areas)
{
    QString text;
    for (const KEY_AREA &item : areas)
        for (std::int32_t v : item) {
            text += u' ';
            text += QString::number(v);
        }
    return text;
}

KEY_AREA_LIST ParseKeyRegionListText(const QString &text)
{
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    KEY_AREA_LIST areas;
    qsizetype i = 0;
    while (i + 5 <= words.size()) {
        KEY_AREA item{};
        bool ok = true;
        for (int k = 0; k < 5 && ok; ++k)
            item[k] = words.at(i + k).toInt(&ok);
        if (!ok || (item[0] != KeyAreaRectangle && item[0] != KeyAreaEllipse))
            break;
        areas.push_back(item);
        i += 5;
    }
    return areas;
}

void WriteChromaKey(Archive &ar, const CHROMAKEY &key)
{
    if (key.HasAreas()) {
        ar.WriteUInt16(0x0300);
        ar.WriteByte(key.enabled);
        jvq::WriteArchiveString(ar, key.parameters);
        jvq::WriteArchiveString(ar, AreaVectorToText(key.areas1));
        jvq::WriteArchiveString(ar, AreaVectorToText(key.areas2));
    } else if (key.mode == ChromaKeyParameters) {
        ar.WriteUInt16(0x0200);
        ar.WriteByte(key.enabled);
        jvq::WriteArchiveString(ar, key.parameters);
    } else {
        ar.WriteUInt16(0x0100);
        ar.WriteByte(key.enabled);
        ar.WriteInt32(key.baseColor);
        ar.WriteInt16(key.hueOffset);
        ar.WriteInt16(key.range1);
        ar.WriteInt16(key.range2);
        ar.WriteFloat(key.tolerance1);
        ar.WriteFloat(key.tolerance2);
    }
}

void ReadChromaKey(Archive &ar, CHROMAKEY &key)
{
    const std::uint16_t version = jvq::ReadVersion(ar, {1, 2, 3}, "ChromaKey", 291);
    switch (version >> 8) {
    case 3:
        key.mode = ChromaKeyParameters;
        key.enabled = ar.ReadByte();
        key.parameters = jvq::ReadCString(ar);
        key.areas1 = ParseKeyRegionListText(jvq::ReadCString(ar));
        key.areas2 = ParseKeyRegionListText(jvq::ReadCString(ar));
        break;
    case 2:
        key.mode = ChromaKeyParameters;
        key.enabled = ar.ReadByte();
        key.parameters = jvq::ReadCString(ar);
        break;
    default:
        key.mode = ChromaKeyHue;
        key.enabled = ar.ReadByte();
        key.baseColor = ar.ReadInt32();
        key.hueOffset = ar.ReadInt16();
        key.range1 = ar.ReadInt16();
        key.range2 = ar.ReadInt16();
        key.tolerance1 = ar.ReadFloat();
        key.tolerance2 = ar.ReadFloat();
        break;
    }
}

// ---- image record --------------------------------------------------------------------

void CImagesList::IMAGE::SetCorrection(const IMPORT_ADJUST &adjust)
{
    flags |= FlagCorrection;
    correction.quarterTurns = adjust.quarterTurns;
    correction.flipVertical = adjust.flipVertical;
    correction.flipHorizontal = adjust.flipHorizontal;
    {
        jvq::TArchiveMemory ar(1024);
        WriteLUT(ar, adjust.lut);
        correction.lut = ar.ToByteArray();
    }
    {
        jvq::TArchiveMemory ar(64);
        WriteSharpenValues(ar, adjust.sharpen);
        correction.sharpen = ar.ToByteArray();
    }
}

IMPORT_ADJUST CImagesList::IMAGE::GetCorrection() const
{
    IMPORT_ADJUST adjust;
    if ((flags & FlagCorrection) == 0)
        return adjust;
    adjust.quarterTurns = correction.quarterTurns;
    adjust.flipVertical = correction.flipVertical;
    adjust.flipHorizontal = correction.flipHorizontal;
    if (!correction.lut.isEmpty()) {
        jvq::TArchiveMemory ar(correction.lut);
        ReadLUT(ar, adjust.lut);
    }
    if (!correction.sharpen.isEmpty()) {
        jvq::TArchiveMemory ar(correction.sharpen);
        ReadSharpenValues(ar, adjust.sharpen);
    }
    return adjust;
}

void WriteImageRecord(Archive &ar, const CImagesList::IMAGE &image)
{
    std::uint16_t version = 0x0200;
    if (image.rotation != 0)
        version = 0x0300;
    else if (image.chromaKey.IsDefault())
        version = 0x0100;
    ar.WriteUInt16(version);
    WriteObjectID(ar, image.id);
    ar.WriteUInt32(0);
    ar.WriteInt32(image.number);
    jvq::WriteArchiveString(ar, image.fileName);
    ar.WriteUInt16(0x0100);
    ar.WriteDouble(image.cropScale.x);
    ar.WriteDouble(image.cropScale.y);
    ar.WriteDouble(image.cropScale.scale);
    WriteColorCorrect(ar, image.colorCorrect);
    ar.WriteUInt32(image.flags);
    ar.WriteUInt32(0);
    WriteDetailsValues(ar, image.detailValues);
    WriteDetails(ar, image.extraDetails);
    if (image.flags & CImagesList::FlagCorrection) {
        const STORED_CORRECTION &c = image.correction;
        ar.WriteInt32(c.quarterTurns);
        ar.WriteByte(c.flipVertical);
        ar.WriteByte(c.flipHorizontal);
        ar.WriteUInt32(std::uint32_t(c.lut.size()));
        ar.WriteBytes(c.lut.constData(), std::uint32_t(c.lut.size()));
        ar.WriteUInt32(std::uint32_t(c.sharpen.size()));
        ar.WriteBytes(c.sharpen.constData(), std::uint32_t(c.sharpen.size()));
    }
    if (version > 0x01FF)
        WriteChromaKey(ar, image.chromaKey);
    if (version > 0x02FF)
        ar.WriteInt32(image.rotation);
}

void ReadImageRecord(Archive &ar, CImagesList::IMAGE &image)
{
    const std::uint16_t version = ar.ReadUInt16();
    if ((version >> 8) != 1 && version != 0x0200 && version != 0x0300)
        throw TArchiveException(TArchiveException::BadSchema, kListSource, 386);
    image.id = ReadObjectID(ar);
    ar.ReadUInt32();
    image.number = ar.ReadInt32();
    image.fileName = jvq::ReadCString(ar);
    jvq::ReadVersion(ar, {1}, "CropScale", 149);
    image.cropScale.x = ar.ReadDouble();
    image.cropScale.y = ar.ReadDouble();
    image.cropScale.scale = ar.ReadDouble();
    ReadColorCorrect(ar, image.colorCorrect);
    image.flags = ar.ReadUInt32();
    ar.ReadUInt32();
    ReadDetailsValues(ar, image.detailValues);
    ReadDetails(ar, image.extraDetails);
    if (image.flags & CImagesList::FlagCorrection) {
        STORED_CORRECTION &c = image.correction;
        c.quarterTurns = ar.ReadInt32();
        c.flipVertical = ar.ReadByte();
        c.flipHorizontal = ar.ReadByte();
        c.lut = ar.ReadByteArray(ar.ReadUInt32());
        c.sharpen = ar.ReadByteArray(ar.ReadUInt32());
    }
    if (version > 0x01FF)
        ReadChromaKey(ar, image.chromaKey);
    if (version > 0x02FF)
        image.rotation = ar.ReadInt32();
}

bool IsSafeImageId(const QString &id)
{
    if (id.isEmpty() || id.size() > 29)
        return false;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == u'/' || u == u'\\' || u == u':' || u == u'!')
            return false;
    }
    return true;
}

// ---- list ----------------------------------------------------------------------------

bool CImagesList::NoCaseLess::operator()(const QString &a, const QString &b) const
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = FoldAscii(a.at(i).unicode());
        const char16_t y = FoldAscii(b.at(i).unicode());
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

CImagesList::CImagesList() = default;
CImagesList::~CImagesList() = default;

QString CImagesList::FileNameKey(const IMAGE &image)
{
    return image.IsPreviewOnly() ? LastComponent(image.fileName) : image.fileName;
}

QString CImagesList::FileTitleKey(const IMAGE &image)
{
    if (!image.IsPreviewOnly())
        return image.fileName;
    const QString name = LastComponent(image.fileName);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

int CImagesList::GetCount() const
{
    std::lock_guard lock(m_lock);
    return int(m_images.size());
}

CImagesList::IMAGE *CImagesList::GetAt(int position) const
{
    std::lock_guard lock(m_lock);
    if (position < 0 || std::size_t(position) >= m_images.size())
        ThrowOutOfRange();
    return m_images[std::size_t(position)].get();
}

CImagesList::IMAGE *CImagesList::GetByNumber(std::int32_t number) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_byNumber.find(number);
    if (it == m_byNumber.end())
        throw CMyException(E_INVALIDARG, "E_INVALIDARG", kListSource, 52);
    return it->second;
}

CImagesList::IMAGE *CImagesList::Get(const QString &id) const
{
    std::lock_guard lock(m_lock);
    IMAGE *const *found = m_byId.Find(id);
    if (!found)
        throw CMyException(E_INVALIDARG, "E_INVALIDARG", kListSource, 64);
    return *found;
}

ID_LIST CImagesList::FindByFileName(const QString &name) const
{
    std::lock_guard lock(m_lock);
    ID_LIST ids;
    auto [first, last] = m_byName.equal_range(name);
    if (first == last)
        std::tie(first, last) = m_byTitle.equal_range(name);
    for (auto it = first; it != last; ++it)
        ids.Add(it->second->id);
    return ids;
}

bool CImagesList::HasNumber(std::int32_t number) const
{
    std::lock_guard lock(m_lock);
    return m_byNumber.count(number) != 0;
}

bool CImagesList::Contains(const QString &id) const
{
    std::lock_guard lock(m_lock);
    return m_byId.Find(id) != nullptr;
}

bool CImagesList::HasFileName(const QString &name) const
{
    std::lock_guard lock(m_lock);
    return m_byName.count(name) != 0 || m_byTitle.count(name) != 0;
}

std::size_t CImagesList::LowerBound(std::int32_t number) const
{
    const auto it = std::lower_bound(m_images.begin(), m_images.end(), number,
                                     [](const std::unique_ptr<IMAGE> &r, std::int32_t n) { return r->number < n; });
    return std::size_t(it - m_images.begin());
}

void CImagesList::Add(const IMAGE &image)
{
    std::lock_guard lock(m_lock);
    try {
        Add(IMAGE(image));
    } catch (const std::bad_alloc &) {
        throw CMyException(E_OUTOFMEMORY, "E_OUTOFMEMORY", kListSource, 164);
    }
}

void CImagesList::Add(IMAGE &&image)
{
    std::lock_guard lock(m_lock);
    try {
        Insert(std::make_unique<IMAGE>(std::move(image)), false);
    } catch (const std::bad_alloc &) {
        throw CMyException(E_OUTOFMEMORY, "E_OUTOFMEMORY", kListSource, 164);
    }
}

bool CImagesList::Insert(std::unique_ptr<IMAGE> &&owned, bool unique, bool idFiled)
{
    IMAGE *record = owned.get();
    // Records mostly come in number order (a job's open, an import): a number above the
    // last one cannot be there yet.
    const bool numberAfterLast = m_images.empty() || m_images.back()->number < record->number;
    if (unique && !numberAfterLast && m_byNumber.count(record->number) != 0)
        return false;
    const QString nameKey = FileNameKey(*record);
    const QString titleKey = FileTitleKey(*record);
    // The room doubles when it runs out: a job's open adds its records one by one. Every
    // index takes the record or none does, so they never go out of step.
    if (m_images.size() == m_images.capacity())
        m_images.reserve(std::max<std::size_t>(16, m_images.capacity() * 2));
    // A present id keeps its record (the index finds the first record added under it).
    const bool idAdded = !idFiled && m_byId.Insert(record->id, record);
    if (unique && !idFiled && !idAdded)
        return false;
    // A title key that is the name key itself (every record but a preview's) is never filed:
    // the title index is asked only for names the name index has no record of, so such an
    // entry could never be found.
    const bool titled = titleKey != nameKey;
    try {
        // With the end as hint a name that sorts last (names added in order) goes in without
        // a search; any other goes where a plain insert puts it, after the names equal to it.
        const auto nameNode = m_byName.emplace_hint(m_byName.end(), nameKey, record);
        try {
            NameIndex::iterator titleNode = m_byTitle.end();
            if (titled)
                titleNode = m_byTitle.emplace_hint(m_byTitle.end(), titleKey, record);
            try {
                m_byNumber.try_emplace(record->number, record);
            } catch (...) {
                if (titled)
                    m_byTitle.erase(titleNode);
                throw;
            }
        } catch (...) {
            m_byName.erase(nameNode);
            throw;
        }
    } catch (...) {
        if (idAdded)
            m_byId.Erase(record->id);
        throw;
    }
    const std::size_t position = numberAfterLast ? m_images.size() : LowerBound(record->number);
    m_images.insert(m_images.begin() + std::ptrdiff_t(position), std::move(owned)); // room reserved: no throw
    return true;
}

void CImagesList::SetAt(int position, const IMAGE &image)
{
    std::lock_guard lock(m_lock);
    const IMAGE copy = image; // the given record may be the one removed
    RemoveAt(position);
    Add(copy);
}

void CImagesList::EraseFrom(NameIndex &index, const QString &key, const IMAGE *record)
{
    auto [first, last] = index.equal_range(key);
    for (auto it = first; it != last; ++it)
        if (it->second == record) {
            index.erase(it);
            return;
        }
}

void CImagesList::RemoveIndex(std::size_t position)
{
    IMAGE *record = m_images[position].get();
    if (const auto byNumber = m_byNumber.find(record->number); byNumber != m_byNumber.end() && byNumber->second == record)
        m_byNumber.erase(byNumber);
    if (IMAGE *const *byId = m_byId.Find(record->id); byId && *byId == record)
        m_byId.Erase(record->id);
    const QString nameKey = FileNameKey(*record);
    const QString titleKey = FileTitleKey(*record);
    EraseFrom(m_byName, nameKey, record);
    if (titleKey != nameKey)
        EraseFrom(m_byTitle, titleKey, record);
    m_images.erase(m_images.begin() + std::ptrdiff_t(position));
}

void CImagesList::RemoveAt(int position)
{
    std::lock_guard lock(m_lock);
    if (position < 0 || std::size_t(position) >= m_images.size())
        ThrowOutOfRange();
    RemoveIndex(std::size_t(position));
}

void CImagesList::RemoveRecord(const IMAGE &image)
{
    std::lock_guard lock(m_lock);
    const std::size_t position = LowerBound(image.number);
    if (position >= m_images.size())
        ThrowOutOfRange();
    RemoveIndex(position);
}

void CImagesList::Remove(const QString &id)
{
    std::lock_guard lock(m_lock);
    IMAGE *const *found = m_byId.Find(id);
    if (!found)
        throw CMyException(E_INVALIDARG, "E_INVALIDARG", kListSource, 261);
    IMAGE *const record = *found;
    // By the record itself, not the first of its number, so a list that holds a number
    // twice still loses the right record.
    for (std::size_t i = LowerBound(record->number); i < m_images.size(); ++i)
        if (m_images[i].get() == record) {
            RemoveIndex(i);
            return;
        }
}

void CImagesList::RemoveAll()
{
    std::lock_guard lock(m_lock);
    m_renumbered.clear();
    m_byNumber.clear();
    m_byId.Clear();
    m_byName.clear();
    m_byTitle.clear();
    m_images.clear();
}

void CImagesList::Reserve(std::size_t count)
{
    m_images.reserve(count);
    m_byId.Reserve(count);
    m_byNumber.reserve(count);
}

void CImagesList::Write(Archive &ar) const
{
    std::lock_guard lock(m_lock);
    ar.WriteUInt16(0x0100);
    ar.WriteUInt32(0);
    ar.WriteUInt32(0);
    ar.WriteUInt32(std::uint32_t(m_images.size()));
    // Records a few places ahead are fetched while one is written: each is an allocation of its
    // own, and its texts are more.
    constexpr std::size_t kAhead = 4;
    for (std::size_t i = 0; i < m_images.size(); ++i) {
        if (i + 2 * kAhead < m_images.size())
            __builtin_prefetch(m_images[i + 2 * kAhead].get());
        if (i + kAhead < m_images.size()) {
            __builtin_prefetch(m_images[i + kAhead]->id.constData());
            __builtin_prefetch(m_images[i + kAhead]->fileName.constData());
        }
        WriteImageRecord(ar, *m_images[i]);
    }
}

void CImagesList::Read(Archive &ar)
{
    std::lock_guard lock(m_lock);
    RemoveAll();
    jvq::ReadVersion(ar, {1}, kListSource, 449);
    ar.ReadUInt32();
    ar.ReadUInt32();
    const std::int32_t count = ar.ReadInt32();
    // Room for the records told, up to a bound (the count is the file's word, not yet proven
    // by the records themselves): no index is rehashed as it fills.
    const std::size_t expected = std::size_t(std::clamp(count, 0, 1 << 16));
    Reserve(expected);
    // Every record is read first, then added: the ids all at once (the id index fills its
    // slots in their order), then the rest record by record in the file's order. A bad
    // record ends the reading; the records before it are added before its error is thrown,
    // so a failing read leaves the list as adding each record at once did, and the first
    // bad record in the file is the one reported.
    std::vector<std::unique_ptr<IMAGE>> records;
    records.reserve(expected);
    try {
        for (std::int32_t i = 0; i < count; ++i) {
            auto image = std::make_unique<IMAGE>();
            ReadImageRecord(ar, *image);
            if (!IsSafeImageId(image->id))
                throw TArchiveException(TArchiveException::BadIndex, kListSource, 459);
            records.push_back(std::move(image));
        }
    } catch (...) {
        RefuseSharedStorageNames(records);
        AddRead(records);
        throw;
    }
    RefuseSharedStorageNames(records);
    AddRead(records);
}

void CImagesList::RefuseSharedStorageNames(std::vector<std::unique_ptr<IMAGE>> &records)
{
    // An image's bitmaps are kept in a storage named after its id, and the job file finds
    // its elements by name without letter case: two ids that differ in case alone would name
    // one storage, and removing either image would destroy the other's pixels. Such an id
    // is refused as an id met twice is: the records before the first one are kept.
    const std::size_t first = FirstSharedStorageName(
        records.size(), [&records](std::size_t i) -> const QString & { return records[i]->id; });
    if (first == records.size())
        return;
    records.resize(first);
    AddRead(records);
    throw TArchiveException(TArchiveException::BadIndex, kListSource, 459);
}

void CImagesList::AddRead(std::vector<std::unique_ptr<IMAGE>> &records)
{
    // The ids are filed at once into an empty list unless one comes twice; otherwise each
    // record's id is filed with the record, and the first id met twice throws.
    bool idsFiled = false;
    if (m_images.empty() && !records.empty()) {
        try {
            std::vector<IMAGE *> pointers;
            pointers.reserve(records.size());
            for (const auto &record : records)
                pointers.push_back(record.get());
            idsFiled = m_byId.InsertNew(pointers);
        } catch (const std::bad_alloc &) {
            idsFiled = false; // filed one by one instead
        }
    }
    std::size_t next = 0;
    // A record not added takes its id out of the index, and so do the records after it.
    auto dropIds = [&] {
        if (idsFiled)
            for (std::size_t i = next; i < records.size(); ++i)
                m_byId.Erase(records[i]->id);
    };
    // The number the next record met under a held number takes: past every number of the
    // list and of the records read, found when the first such record comes.
    std::int64_t spare = 0;
    auto renumber = [&](IMAGE &record) {
        if (spare == 0) {
            std::int64_t highest = m_images.empty() ? 0 : m_images.back()->number;
            for (std::size_t i = next; i < records.size(); ++i)
                highest = std::max<std::int64_t>(highest, records[i]->number);
            spare = highest + 1;
        }
        if (spare > std::numeric_limits<std::int32_t>::max())
            throw TArchiveException(TArchiveException::BadIndex, kListSource, 459);
        m_renumbered.push_back({record.id, record.number, std::int32_t(spare)});
        record.number = std::int32_t(spare++);
    };
    try {
        for (; next < records.size(); ++next) {
            IMAGE &record = *records[next];
            // Two images under one number: a save of an earlier version could write that.
            // Refused, the job would be lost; the later record takes a number of its own.
            const bool afterLast = m_images.empty() || m_images.back()->number < record.number;
            if (!afterLast && m_byNumber.count(record.number) != 0)
                renumber(record);
            if (!Insert(std::move(records[next]), true, idsFiled)) // an id met twice
                throw TArchiveException(TArchiveException::BadIndex, kListSource, 459);
        }
    } catch (const std::bad_alloc &) {
        dropIds();
        records.clear();
        throw CMyException(E_OUTOFMEMORY, "E_OUTOFMEMORY", kListSource, 164);
    } catch (...) {
        dropIds();
        records.clear();
        throw;
    }
    records.clear();
}

std::size_t FirstSharedStorageName(std::size_t count, const std::function<const QString &(std::size_t)> &idAt)
{
    std::size_t tableSize = 16;
    while (tableSize < count * 2)
        tableSize *= 2;
    struct Slot {
        std::uint64_t hash = 0; // 0: empty (a hash of 0 is taken as 1)
        std::size_t index = 0;
    };
    std::vector<Slot> table(tableSize);
    for (std::size_t i = 0; i < count; ++i) {
        const QString &id = idAt(i);
        const std::uint64_t hash = std::max<std::uint64_t>(HashElementName(id), 1);
        for (std::size_t at = std::size_t(hash) & (tableSize - 1);; at = (at + 1) & (tableSize - 1)) {
            Slot &slot = table[at];
            if (slot.hash == 0) {
                slot = Slot{hash, i};
                break;
            }
            if (slot.hash == hash && CompareElementNames(QStringView(idAt(slot.index)), QStringView(id)) == 0)
                return i;
        }
    }
    return count;
}

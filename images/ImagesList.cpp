#include "images/ImagesList.h"
#include "images/SharedStorageNames.h"

#include "common/Archive.h"
#include "common/HashSlots.h"
#include "common/MyException.h"
#include "platform/storage/Storage.h"

#include <QStringList>

#include <algorithm>
#include <utility>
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
QStringView LastComponent(QStringView path)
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

// ASCII letters compared without case, every other unit as it is.
bool EqualNoCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    const char16_t *x = a.utf16();
    const char16_t *y = b.utf16();
    for (qsizetype i = 0; i < a.size(); ++i)
        if (x[i] != y[i] && FoldAscii(x[i]) != FoldAscii(y[i]))
            return false;
    return true;
}

// A name index slot's tag: 30 bits of the folded key's hash, a bit that is always set (0 marks
// an empty slot) and the kind of key.
std::uint32_t NameTag(QStringView key, std::uint32_t kind)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    const char16_t *units = key.utf16();
    for (qsizetype i = 0; i < key.size(); ++i)
        h = (h ^ FoldAscii(units[i])) * 0x100000001B3ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return (std::uint32_t(h) & ~3u) | 2u | kind;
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

bool CImagesList::EXTRAS::IsDefault() const
{
    return chromaKey == CHROMAKEY() && detailValues.IsEmpty() && extraDetails.fields.GetCount() == 0
           && extraDetails.values.IsEmpty() && correction == STORED_CORRECTION();
}

CImagesList::IMAGE::IMAGE(const IMAGE &other)
    : id(other.id), fileName(other.fileName), cropScale(other.cropScale), colorCorrect(other.colorCorrect),
      number(other.number), rotation(other.rotation), flags(other.flags),
      m_extras(other.m_extras ? std::make_unique<EXTRAS>(*other.m_extras) : nullptr)
{
}

CImagesList::IMAGE &CImagesList::IMAGE::operator=(const IMAGE &other)
{
    if (this != &other)
        *this = IMAGE(other);
    return *this;
}

CImagesList::IMAGE::~IMAGE() = default;

const CImagesList::EXTRAS &CImagesList::IMAGE::Extras() const
{
    static const EXTRAS defaults;
    return m_extras ? *m_extras : defaults;
}

CImagesList::EXTRAS &CImagesList::IMAGE::EditExtras()
{
    if (!m_extras)
        m_extras = std::make_unique<EXTRAS>();
    return *m_extras;
}

void CImagesList::IMAGE::DropDefaultExtras()
{
    if (m_extras && m_extras->IsDefault())
        m_extras.reset();
}

void CImagesList::IMAGE::SetChromaKey(CHROMAKEY key)
{
    if (!m_extras && key == CHROMAKEY())
        return;
    EditExtras().chromaKey = std::move(key);
    DropDefaultExtras();
}

void CImagesList::IMAGE::SetDetailValues(CDetailsValues values)
{
    if (!m_extras && values.IsEmpty())
        return;
    EditExtras().detailValues = std::move(values);
    DropDefaultExtras();
}

void CImagesList::IMAGE::SetExtraDetails(DETAILS details)
{
    if (!m_extras && details.fields.GetCount() == 0 && details.values.IsEmpty())
        return;
    EditExtras().extraDetails = std::move(details);
    DropDefaultExtras();
}

void CImagesList::IMAGE::SetStoredCorrection(STORED_CORRECTION correction)
{
    if (!m_extras && correction == STORED_CORRECTION())
        return;
    EditExtras().correction = std::move(correction);
    DropDefaultExtras();
}

void CImagesList::IMAGE::SetCorrection(const IMPORT_ADJUST &adjust)
{
    flags |= FlagCorrection;
    STORED_CORRECTION correction;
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
    SetStoredCorrection(std::move(correction));
}

IMPORT_ADJUST CImagesList::IMAGE::GetCorrection() const
{
    IMPORT_ADJUST adjust;
    if ((flags & FlagCorrection) == 0)
        return adjust;
    const STORED_CORRECTION &correction = GetStoredCorrection();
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
    else if (image.GetChromaKey().IsDefault())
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
    WriteDetailsValues(ar, image.GetDetailValues());
    WriteDetails(ar, image.GetExtraDetails());
    if (image.flags & CImagesList::FlagCorrection) {
        const STORED_CORRECTION &c = image.GetStoredCorrection();
        ar.WriteInt32(c.quarterTurns);
        ar.WriteByte(c.flipVertical);
        ar.WriteByte(c.flipHorizontal);
        ar.WriteUInt32(std::uint32_t(c.lut.size()));
        ar.WriteBytes(c.lut.constData(), std::uint32_t(c.lut.size()));
        ar.WriteUInt32(std::uint32_t(c.sharpen.size()));
        ar.WriteBytes(c.sharpen.constData(), std::uint32_t(c.sharpen.size()));
    }
    if (version > 0x01FF)
        WriteChromaKey(ar, image.GetChromaKey());
    if (version > 0x02FF)
        ar.WriteInt32(image.rotation);
}

namespace {

// Reads an image record as ReadImageRecord does, with its id's text read aside into idBytes
// (ReadObjectIDBytes: the length returned, or -1 with the id in image.id).
qsizetype ReadImageRecordAside(Archive &ar, CImagesList::IMAGE &image, char *idBytes)
{
    const std::uint16_t version = ar.ReadUInt16();
    if ((version >> 8) != 1 && version != 0x0200 && version != 0x0300)
        throw TArchiveException(TArchiveException::BadSchema, kListSource, 386);
    const qsizetype idLength = ReadObjectIDBytes(ar, idBytes, image.id);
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
    // The parts nearly every image leaves at their defaults are read aside, so that a record
    // whose parts are all defaults is kept without a block for them.
    {
        CDetailsValues values;
        ReadDetailsValues(ar, values);
        image.SetDetailValues(std::move(values));
    }
    {
        DETAILS details;
        ReadDetails(ar, details);
        image.SetExtraDetails(std::move(details));
    }
    if (image.flags & CImagesList::FlagCorrection) {
        STORED_CORRECTION c;
        c.quarterTurns = ar.ReadInt32();
        c.flipVertical = ar.ReadByte();
        c.flipHorizontal = ar.ReadByte();
        c.lut = ar.ReadByteArray(ar.ReadUInt32());
        c.sharpen = ar.ReadByteArray(ar.ReadUInt32());
        image.SetStoredCorrection(std::move(c));
    }
    if (version > 0x01FF) {
        CHROMAKEY key;
        ReadChromaKey(ar, key);
        image.SetChromaKey(std::move(key));
    }
    if (version > 0x02FF)
        image.rotation = ar.ReadInt32();
    return idLength;
}

} // namespace

void ReadImageRecord(Archive &ar, CImagesList::IMAGE &image)
{
    char bytes[kObjectIDBytes];
    const char *text = bytes;
    const qsizetype length = ReadImageRecordAside(ar, image, bytes);
    ShareObjectIDs(&text, &length, &image.id, 1);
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

// ---- name index ----------------------------------------------------------------------

void CImagesList::NameIndex::Add(const IMAGE *record, Kind kind)
{
    const QStringView key = KeyOf(*record, kind);
    const std::uint32_t tag = NameTag(key, kind);
    // At most seven eighths full: runs stay short, and a tag rejects nearly every other key
    // without reading its text.
    if ((m_used + 1) * 8 > m_tags.size() * 7)
        Rehash(m_tags.empty() ? 16 : m_tags.size() * 2);
    if (const std::size_t slot = FindSlot(key, kind, tag); slot != kNone) {
        const auto [later, made] = m_later.try_emplace(Group(m_records[slot], kind));
        try {
            later->second.push_back(record);
        } catch (...) {
            if (made)
                m_later.erase(later);
            throw;
        }
        return;
    }
    Place(tag, record);
    ++m_used;
}

void CImagesList::NameIndex::Remove(const IMAGE *record, Kind kind) noexcept
{
    if (m_used == 0)
        return;
    const std::size_t slot = FindSlot(KeyOf(*record, kind), kind);
    if (slot != kNone) {
        if (m_records[slot] == record) {
            RemoveFirst(slot);
            return;
        }
        if (RemoveLater(slot, record))
            return;
    }
    // Not under its key: a record changed in place while filed. It is looked for everywhere,
    // so that no slot is left pointing at a record that goes.
    for (std::size_t i = 0; i < m_records.size(); ++i)
        if (m_tags[i] != 0 && (m_tags[i] & 1u) == kind) {
            if (m_records[i] == record) {
                RemoveFirst(i);
                return;
            }
            if (RemoveLater(i, record))
                return;
        }
}

std::vector<const CImagesList::IMAGE *> CImagesList::NameIndex::Find(QStringView key, Kind kind) const
{
    std::vector<const IMAGE *> found;
    const std::size_t slot = FindSlot(key, kind);
    if (slot == kNone)
        return found;
    found.push_back(m_records[slot]);
    if (const auto later = m_later.find(Group(m_records[slot], kind)); later != m_later.end())
        found.insert(found.end(), later->second.begin(), later->second.end());
    return found;
}

void CImagesList::NameIndex::Reserve(std::size_t keys)
{
    std::size_t capacity = 16;
    while (capacity * 7 < keys * 8)
        capacity *= 2;
    if (capacity > m_tags.size())
        Rehash(capacity);
}

void CImagesList::NameIndex::Clear()
{
    m_tags = {};
    m_records = {};
    m_mask = 0;
    m_used = 0;
    m_later.clear();
}

std::size_t CImagesList::NameIndex::FindSlot(QStringView key, Kind kind) const
{
    return m_used == 0 ? kNone : FindSlot(key, kind, NameTag(key, kind));
}

std::size_t CImagesList::NameIndex::FindSlot(QStringView key, Kind kind, std::uint32_t tag) const
{
    if (m_tags.empty())
        return kNone;
    for (std::size_t i = Home(tag);; i = (i + 1) & m_mask) {
        const std::uint32_t t = m_tags[i];
        if (t == 0)
            return kNone;
        if (t == tag && EqualNoCase(KeyOf(*m_records[i], kind), key))
            return i;
    }
}

void CImagesList::NameIndex::Place(std::uint32_t tag, const IMAGE *record)
{
    std::size_t i = Home(tag);
    while (m_tags[i] != 0)
        i = (i + 1) & m_mask;
    m_tags[i] = tag;
    m_records[i] = record;
}

void CImagesList::NameIndex::Rehash(std::size_t capacity)
{
    // The new arrays are made before the old ones are touched: when they cannot be, the
    // index is as it was.
    std::vector<std::uint32_t> tags(capacity, 0);
    std::vector<const IMAGE *> records(capacity, nullptr);
    std::swap(tags, m_tags);
    std::swap(records, m_records);
    m_mask = capacity - 1;
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (tags[i] != 0)
            Place(tags[i], records[i]);
}

void CImagesList::NameIndex::EraseSlot(std::size_t hole) noexcept
{
    hole = hashslots::CloseHole(
        hole, m_tags.size(), [this](std::size_t i) { return m_tags[i] != 0; },
        [this](std::size_t i) { return Home(m_tags[i]); },
        [this](std::size_t from, std::size_t to) {
            m_tags[to] = m_tags[from];
            m_records[to] = m_records[from];
        });
    m_tags[hole] = 0;
    m_records[hole] = nullptr;
    --m_used;
}

void CImagesList::NameIndex::RemoveFirst(std::size_t slot) noexcept
{
    const auto later = m_later.find(Group(m_records[slot], Kind(m_tags[slot] & 1u)));
    if (later == m_later.end()) {
        EraseSlot(slot);
        return;
    }
    // The next record takes the slot, and the rest of the list moves under it.
    auto node = m_later.extract(later);
    std::vector<const IMAGE *> &rest = node.mapped();
    m_records[slot] = rest.front();
    rest.erase(rest.begin());
    if (!rest.empty()) {
        node.key().first = m_records[slot];
        m_later.insert(std::move(node));
    }
}

bool CImagesList::NameIndex::RemoveLater(std::size_t slot, const IMAGE *record) noexcept
{
    const auto later = m_later.find(Group(m_records[slot], Kind(m_tags[slot] & 1u)));
    if (later == m_later.end())
        return false;
    std::vector<const IMAGE *> &rest = later->second;
    const auto it = std::find(rest.begin(), rest.end(), record);
    if (it == rest.end())
        return false;
    rest.erase(it);
    if (rest.empty())
        m_later.erase(later);
    return true;
}

// ---- list ----------------------------------------------------------------------------

CImagesList::CImagesList() = default;
CImagesList::~CImagesList() = default;

QStringView CImagesList::NameKeyOf(const IMAGE &image)
{
    return image.IsPreviewOnly() ? LastComponent(image.fileName) : QStringView(image.fileName);
}

QStringView CImagesList::TitleKeyOf(const IMAGE &image)
{
    if (!image.IsPreviewOnly())
        return image.fileName;
    const QStringView name = LastComponent(image.fileName);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QString CImagesList::FileNameKey(const IMAGE &image)
{
    return image.IsPreviewOnly() ? NameKeyOf(image).toString() : image.fileName;
}

QString CImagesList::FileTitleKey(const IMAGE &image)
{
    return image.IsPreviewOnly() ? TitleKeyOf(image).toString() : image.fileName;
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

CImagesList::IMAGE *CImagesList::FindNumber(std::int32_t number) const
{
    // A number added again goes in front of the records that have it already, so the first
    // one added is the last of them.
    const auto it = std::upper_bound(m_images.begin(), m_images.end(), number,
                                     [](std::int32_t n, const std::unique_ptr<IMAGE> &r) { return n < r->number; });
    if (it == m_images.begin() || (*std::prev(it))->number != number)
        return nullptr;
    return std::prev(it)->get();
}

CImagesList::IMAGE *CImagesList::GetByNumber(std::int32_t number) const
{
    std::lock_guard lock(m_lock);
    IMAGE *record = FindNumber(number);
    if (!record)
        throw CMyException(E_INVALIDARG, "E_INVALIDARG", kListSource, 52);
    return record;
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
    std::vector<const IMAGE *> found = m_byFileName.Find(name, NameIndex::Name);
    if (found.empty())
        found = m_byFileName.Find(name, NameIndex::Title);
    for (const IMAGE *record : found)
        ids.Add(record->id);
    return ids;
}

bool CImagesList::HasNumber(std::int32_t number) const
{
    std::lock_guard lock(m_lock);
    return FindNumber(number) != nullptr;
}

bool CImagesList::Contains(const QString &id) const
{
    std::lock_guard lock(m_lock);
    return m_byId.Find(id) != nullptr;
}

bool CImagesList::HasFileName(const QString &name) const
{
    std::lock_guard lock(m_lock);
    return m_byFileName.Contains(name, NameIndex::Name) || m_byFileName.Contains(name, NameIndex::Title);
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
    if (unique && !numberAfterLast && FindNumber(record->number))
        return false;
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
    const bool titled = IsTitled(*record);
    try {
        m_byFileName.Add(record, NameIndex::Name);
        try {
            if (titled)
                m_byFileName.Add(record, NameIndex::Title);
        } catch (...) {
            m_byFileName.Remove(record, NameIndex::Name);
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

void CImagesList::RemoveIndex(std::size_t position)
{
    IMAGE *record = m_images[position].get();
    if (IMAGE *const *byId = m_byId.Find(record->id); byId && *byId == record)
        m_byId.Erase(record->id);
    m_byFileName.Remove(record, NameIndex::Name);
    if (IsTitled(*record))
        m_byFileName.Remove(record, NameIndex::Title);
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
    m_byId.Clear();
    m_byFileName.Clear();
    m_images.clear();
}

void CImagesList::TakeFrom(CImagesList &other)
{
    if (&other == this)
        return;
    std::scoped_lock both(m_lock, other.m_lock);
    m_images = std::exchange(other.m_images, {});
    m_byId = std::exchange(other.m_byId, {});
    m_byFileName = std::exchange(other.m_byFileName, {});
    m_modified = std::exchange(other.m_modified, false);
    m_renumbered = std::exchange(other.m_renumbered, {});
}

void CImagesList::Reserve(std::size_t count)
{
    m_images.reserve(count);
    m_byId.Reserve(count);
    m_byFileName.Reserve(count);
}

namespace {

// The list's header and its records in order, each record handed to each(i, record) once written.
// Records a few places ahead are fetched while one is written: each is an allocation of its own,
// and its texts are more.
template <class Each>
void WriteImageRecords(Archive &ar, const std::vector<std::unique_ptr<CImagesList::IMAGE>> &images, Each each)
{
    const std::size_t count = images.size();
    ar.WriteUInt16(0x0100);
    ar.WriteUInt32(0);
    ar.WriteUInt32(0);
    ar.WriteUInt32(std::uint32_t(count));
    constexpr std::size_t kAhead = 4;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + 2 * kAhead < count)
            __builtin_prefetch(images[i + 2 * kAhead].get());
        if (i + kAhead < count) {
            __builtin_prefetch(images[i + kAhead]->id.constData());
            __builtin_prefetch(images[i + kAhead]->fileName.constData());
        }
        WriteImageRecord(ar, *images[i]);
        each(i, *images[i]);
    }
}

} // namespace

CImagesList::Repeats CImagesList::Write(Archive &ar) const
{
    std::lock_guard lock(m_lock);
    const std::size_t count = m_images.size();
    Repeats repeats{int(count), int(count)};
    // Each id's hash as a storage name is taken while its record is written, its text at hand.
    std::vector<std::uint64_t> idHashes(count);
    WriteImageRecords(ar, m_images, [&](std::size_t i, const IMAGE &image) {
        idHashes[i] = HashElementName(image.id);
        if (i > 0 && repeats.number == int(count) && m_images[i - 1]->number == image.number)
            repeats.number = int(i);
    });
    repeats.id =
        int(FirstSharedStorageName(idHashes, [this](std::size_t i) -> const QString & { return m_images[i]->id; }));
    return repeats;
}

CImagesList::Repeats CImagesList::WriteUnlessRepeated(Archive &ar) const
{
    std::lock_guard lock(m_lock);
    const std::size_t count = m_images.size();
    Repeats repeats{int(count), int(count)};
    for (std::size_t i = 1; i < count; ++i)
        if (m_images[i - 1]->number == m_images[i]->number) {
            repeats.number = int(i);
            break;
        }
    repeats.id =
        int(FirstSharedStorageName(count, [this](std::size_t i) -> const QString & { return m_images[i]->id; }));
    if (repeats.number < int(count) || repeats.id < int(count))
        return repeats;
    WriteImageRecords(ar, m_images, [](std::size_t, const IMAGE &) {});
    return repeats;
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
    // by the records themselves): as many as the bytes left can hold when the archive knows
    // them, else a few thousand. No index is rehashed as it fills.
    constexpr std::uint64_t kLeastRecordBytes = 40; // version, id, number, empty name, crop
    const auto left = ar.BytesLeft();
    const std::size_t expected = std::size_t(
        std::clamp<std::int64_t>(count, 0, left ? std::int64_t(*left / kLeastRecordBytes) : std::int64_t(1) << 16));
    Reserve(expected);
    ObjectIDReadPool::ExpectNew(expected);
    // Every record is read first, then added: the ids all at once (the id index fills its
    // slots in their order), then the rest record by record in the file's order. A bad
    // record ends the reading; the records before it are added before its error is thrown,
    // so a failing read leaves the list as adding each record at once did, and the first
    // bad record in the file is the one reported.
    // The records read are made side by side in a block of their count (common/BulkMemory.h).
    const bulk::RecordBlockScope block(expected, sizeof(IMAGE));
    std::vector<std::unique_ptr<IMAGE>> records;
    records.reserve(expected);
    // The records are read a run at a time, their ids' texts aside, and the run's ids then
    // looked up in the id pool together.
    try {
        ReadRecordsSharingIDs(
            std::size_t(std::max<std::int32_t>(count, 0)),
            [&](char *idBytes, QString &id) {
                auto image = std::make_unique<IMAGE>();
                const qsizetype length = ReadImageRecordAside(ar, *image, idBytes);
                id = std::move(image->id);
                records.push_back(std::move(image));
                return length;
            },
            [&](QString *ids, std::size_t n) {
                // The first bad record in the file's order is the one reported.
                const std::size_t first = records.size() - n;
                for (std::size_t k = 0; k < n; ++k) {
                    IMAGE &image = *records[first + k];
                    image.id = std::move(ids[k]);
                    if (!IsSafeImageId(image.id)) {
                        records.resize(first + k);
                        throw TArchiveException(TArchiveException::BadIndex, kListSource, 459);
                    }
                }
            });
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
            if (!afterLast && FindNumber(record.number))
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

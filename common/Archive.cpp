#include "common/Archive.h"

#include "common/TextBlocks.h"

#include "platform/text/CodePage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jvq {

// ---------------------------------------------------------------------------------------------
// TArchiveException

namespace {

std::string BaseName(const char *path)
{
    if (!path)
        return std::string();
    const char *base = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    return base;
}

} // namespace

const char *TArchiveException::KindName(int kind)
{
    static const char *const names[] = {"Unknown", "Generic", "ReadOnly", "EndOfFile",
                                        "WriteOnly", "BadIndex", "BadClass", "BadSchema"};
    return (kind >= 0 && kind <= 7) ? names[kind] : names[0];
}

TArchiveException::TArchiveException(int kind)
    : m_kind(kind), m_message(std::string("Archive Exception ") + KindName(kind))
{
}

TArchiveException::TArchiveException(int kind, const char *sourceFile, int line)
    : m_kind(kind),
      m_message(std::string("Archive Exception [") + KindName(kind) + "]\n" + BaseName(sourceFile) + "("
                + std::to_string(line) + ")")
{
}

// ---------------------------------------------------------------------------------------------
// Archive: typed reads and writes

void Archive::Truncate() { SetLength(std::uint32_t(Seek(0, 1))); }

void Archive::Clear() { SetLength(std::uint32_t(Seek(0, 0))); }

void Archive::ReadBytesThroughRead(void *buffer, std::uint32_t count)
{
    if (Read(buffer, count) != count)
        throw TArchiveException(TArchiveException::EndOfFile);
}

QByteArray Archive::ReadByteArray(std::uint64_t count)
{
    if (count == 0)
        return QByteArray();
    if (const auto left = BytesLeft(); left && count > *left)
        throw TArchiveException(TArchiveException::EndOfFile);
    // Without a known end, grow piece by piece so a damaged size cannot make us allocate
    // far more than the data that is really there.
    constexpr std::uint64_t kPiece = 1u << 20;
    QByteArray out;
    if (count <= kPiece || BytesLeft()) {
        out.resize(qsizetype(count));
        std::uint64_t done = 0;
        while (done < count) {
            const std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(count - done, 0x40000000u));
            ReadBytes(out.data() + done, n);
            done += n;
        }
        return out;
    }
    std::uint64_t done = 0;
    while (done < count) {
        const std::uint32_t n = std::uint32_t(std::min(count - done, kPiece));
        out.resize(qsizetype(done + n));
        ReadBytes(out.data() + done, n);
        done += n;
    }
    return out;
}

namespace {

template <class T>
T ReadLittle(Archive &ar)
{
    unsigned char b[sizeof(T)];
    ar.ReadBytes(b, sizeof(T));
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v |= std::uint64_t(b[i]) << (8 * i);
    T out;
    if constexpr (sizeof(T) == 8) {
        std::memcpy(&out, &v, 8);
    } else {
        using U = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                                     std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint32_t>>;
        const U u = U(v);
        std::memcpy(&out, &u, sizeof(T));
    }
    return out;
}

template <class T>
void WriteLittle(Archive &ar, T value)
{
    std::uint64_t v = 0;
    std::memcpy(&v, &value, sizeof(T));
    unsigned char b[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i)
        b[i] = static_cast<unsigned char>(v >> (8 * i));
    ar.WriteBytes(b, sizeof(T));
}

} // namespace

std::uint8_t Archive::ReadByte() { return ReadLittle<std::uint8_t>(*this); }
std::int16_t Archive::ReadInt16() { return ReadLittle<std::int16_t>(*this); }
std::int32_t Archive::ReadInt32() { return ReadLittle<std::int32_t>(*this); }
std::int64_t Archive::ReadInt64() { return ReadLittle<std::int64_t>(*this); }
float Archive::ReadFloat() { return ReadLittle<float>(*this); }
double Archive::ReadDouble() { return ReadLittle<double>(*this); }

GUID Archive::ReadGuid()
{
    GUID g;
    g.Data1 = ReadUInt32();
    g.Data2 = ReadUInt16();
    g.Data3 = ReadUInt16();
    ReadBytes(g.Data4, 8);
    return g;
}

void Archive::WriteByte(std::uint8_t v) { WriteLittle(*this, v); }
void Archive::WriteInt16(std::int16_t v) { WriteLittle(*this, v); }
void Archive::WriteInt32(std::int32_t v) { WriteLittle(*this, v); }
void Archive::WriteInt64(std::int64_t v) { WriteLittle(*this, v); }
void Archive::WriteFloat(float v) { WriteLittle(*this, v); }
void Archive::WriteDouble(double v) { WriteLittle(*this, v); }

void Archive::WriteGuid(const GUID &g)
{
    WriteUInt32(g.Data1);
    WriteUInt16(g.Data2);
    WriteUInt16(g.Data3);
    WriteBytes(g.Data4, 8);
}


// ---------------------------------------------------------------------------------------------
// Texts

namespace {

constexpr std::uint16_t kUtf16Marker = 0xFFFE;

std::uint32_t ReadLengthPrefix(Archive &ar, bool *utf16Marker)
{
    const std::uint8_t b = ar.ReadByte();
    if (b < 0xFF)
        return b;
    const std::uint16_t w = ar.ReadUInt16();
    if (w == kUtf16Marker) {
        // A second marker inside the UTF-16 form is not a length any writer produces.
        if (!utf16Marker)
            throw TArchiveException(TArchiveException::BadSchema, __FILE__, __LINE__);
        *utf16Marker = true;
        return 0;
    }
    if (w == 0xFFFF)
        return ar.ReadUInt32();
    return w;
}

void WriteUtf16Units(Archive &ar, const QString &text)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        bytes[2 * i] = char(u & 0xFF);
        bytes[2 * i + 1] = char(u >> 8);
    }
    ar.WriteBytes(bytes.constData(), std::uint32_t(bytes.size()));
}

QString Utf16FromBytes(const QByteArray &bytes)
{
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto lo = static_cast<unsigned char>(bytes[2 * i]);
        const auto hi = static_cast<unsigned char>(bytes[2 * i + 1]);
        text[i] = QChar(char16_t(lo | (hi << 8)));
    }
    return text;
}

// units UTF-16 units (little-endian, as stored) straight into a text, refusing a count beyond the
// bytes left before allocating, as ReadByteArray does; an archive that cannot tell what is left
// goes through ReadByteArray's pieces for a long text.
QString ReadUtf16Units(Archive &ar, std::uint32_t units)
{
    if (units == 0)
        return QString(0, Qt::Uninitialized);
    const std::uint64_t bytes = std::uint64_t(units) * 2;
    const auto left = ar.BytesLeft();
    if (!left && bytes > (1u << 20))
        return Utf16FromBytes(ar.ReadByteArray(bytes));
    if (left && bytes > *left)
        throw TArchiveException(TArchiveException::EndOfFile);
    QString text(qsizetype(units), Qt::Uninitialized);
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the stored units are little-endian");
    ar.ReadBytes(text.data(), std::uint32_t(bytes));
    return text;
}

} // namespace

void WriteArchiveStringLength(Archive &ar, std::uint32_t length)
{
    if (length < 0xFF) {
        ar.WriteByte(std::uint8_t(length));
    } else if (length < 0xFFFE) {
        ar.WriteByte(0xFF);
        ar.WriteUInt16(std::uint16_t(length));
    } else {
        ar.WriteByte(0xFF);
        ar.WriteUInt16(0xFFFF);
        ar.WriteUInt32(length);
    }
}

namespace {

bool IsAscii(const char *bytes, std::uint32_t length)
{
    unsigned char any = 0;
    for (std::uint32_t i = 0; i < length; ++i)
        any |= static_cast<unsigned char>(bytes[i]);
    return any < 0x80;
}

// Copies the length bytes (1 to 254) at from into to, sixteen at a time, and tells whether all of
// them are ASCII: a short text read from memory the archive holds, which a copy of its variable
// length (a string instruction the processor starts slowly, then the check reading back what it
// had just stored) made a tenth of an id's read. With sixteen set, sixteen bytes may be read at
// from and written to to whatever the length.
bool CopyShortText(char *to, const std::uint8_t *from, std::uint32_t length, bool sixteen)
{
#if defined(__SSE2__)
    if (length >= 16) {
        __m128i any = _mm_setzero_si128();
        std::uint32_t i = 0;
        for (; i + 16 <= length; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), v);
            any = _mm_or_si128(any, v);
        }
        if (i < length) { // the last sixteen, over some already copied
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + length - 16));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + length - 16), v);
            any = _mm_or_si128(any, v);
        }
        return _mm_movemask_epi8(any) == 0;
    }
    if (sixteen) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to), v);
        return (unsigned(_mm_movemask_epi8(v)) & ((1u << length) - 1)) == 0;
    }
#endif
    std::memcpy(to, from, length);
    return IsAscii(to, length);
}

// Texts shorter than this (most: ids, names, numbers) are written and read through a buffer on the
// stack, in one call to the archive: a job holds some of them for every record, and an allocation and
// three calls for each cost more than the bytes. Such a text's length is one byte.
constexpr qsizetype kShortText = 0xFF;

// The length byte and the Windows-1252 bytes of a short text in out; false when a character has no
// byte in the code page.
bool ShortTextBytes(const QString &text, unsigned char *out)
{
    out[0] = static_cast<unsigned char>(text.size());
    qsizetype i = 0;
#if defined(__SSE2__)
    // Eight characters at a time while they are ASCII (ids, numbers and most names are), the
    // rest one by one.
    const auto *units = reinterpret_cast<const char16_t *>(text.constData());
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= text.size(); i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) != 0xFFFF)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i + 1), _mm_packus_epi16(v, v));
    }
#endif
    for (; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            out[i + 1] = static_cast<unsigned char>(u);
        } else if (const auto b = text::UnicodeToWindows1252(text[i])) {
            out[i + 1] = *b;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

void WriteArchiveString(Archive &ar, const QString &text)
{
    if (text.size() < kShortText) {
        unsigned char bytes[kShortText + 1];
        if (ShortTextBytes(text, bytes)) {
            ar.WriteBytes(bytes, std::uint32_t(text.size() + 1));
            return;
        }
    } else if (const auto bytes = text::ToWindows1252(text)) {
        WriteArchiveStringLength(ar, std::uint32_t(bytes->size()));
        ar.WriteBytes(bytes->constData(), std::uint32_t(bytes->size()));
        return;
    }
    ar.WriteByte(0xFF);
    ar.WriteUInt16(kUtf16Marker);
    WriteArchiveStringLength(ar, std::uint32_t(text.size()));
    WriteUtf16Units(ar, text);
}

QString ReadCString(Archive &ar) { return ReadCString(ar, static_cast<TextPool *>(nullptr)); }

namespace {

// ReadCString with share(bytes, length) giving a short ASCII text (null: none shares them).
template <typename Share>
QString ReadCStringSharing(Archive &ar, const Share &share)
{
    char bytes[kShortText];
    QString text;
    const qsizetype length = ReadCStringBytes(ar, bytes, text);
    if (length < 0)
        return text;
    if (share)
        return share->Share(bytes, length);
    return bulk::MakeText(bytes, length);
}

} // namespace

qsizetype ReadCStringBytes(Archive &ar, char *bytes, QString &text)
{
    bool utf16 = false;
    const std::uint32_t length = ReadLengthPrefix(ar, &utf16);
    if (utf16) {
        const std::uint32_t units = ReadLengthPrefix(ar, nullptr);
        text = ReadUtf16Units(ar, units);
        return -1;
    }
    if (length > 0 && length < kShortText) {
        if (const std::uint8_t *held = ar.HeldBytes(length)) {
            const bool ascii = CopyShortText(bytes, held, length, ar.HoldsNext(16));
            ar.SkipHeld(length);
            if (ascii)
                return qsizetype(length);
            text = text::FromWindows1252(bytes, length);
            return -1;
        }
        // As ReadByteArray: a length past the archive's known end is refused before reading.
        if (const auto left = ar.BytesLeft(); left && length > *left)
            throw TArchiveException(TArchiveException::EndOfFile);
        ar.ReadBytes(bytes, length);
        if (IsAscii(bytes, length))
            return qsizetype(length);
        text = text::FromWindows1252(bytes, length);
        return -1;
    }
    text = text::FromWindows1252(ar.ReadByteArray(length));
    return -1;
}

QString ReadCString(Archive &ar, TextPool *pool) { return ReadCStringSharing(ar, pool); }

QString ReadCString(Archive &ar, TextPoolFront *front) { return ReadCStringSharing(ar, front); }

namespace {

// FNV-1a over the code units (bytes, or UTF-16 units) of a short text.
template <typename Unit>
std::uint32_t HashUnits(const Unit *units, qsizetype length)
{
    std::uint32_t h = 2166136261u;
    for (qsizetype i = 0; i < length; ++i)
        h = (h ^ std::uint32_t(std::make_unsigned_t<Unit>(units[i]))) * 16777619u;
    return h;
}

// The text holds the length ASCII bytes (compared here, in line: the pool compares at every id read).
bool SameAscii(const QString &text, const char *bytes, qsizetype length)
{
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i < length; ++i)
        if (units[i] != char16_t(static_cast<unsigned char>(bytes[i])))
            return false;
    return true;
}

} // namespace

namespace {

// A front's reading of the pool's tables without a lock: its count is odd from the start to
// End(), so that a table replaced meanwhile is not freed under the read (WaitForReaders). The
// count is the front's thread's alone.
class TableReading
{
public:
    explicit TableReading(std::atomic<std::uint64_t> &count)
        : m_count(count), m_at(count.load(std::memory_order_relaxed))
    {
        m_count.store(m_at + 1, std::memory_order_seq_cst);
    }
    ~TableReading() { End(); }
    TableReading(const TableReading &) = delete;
    TableReading &operator=(const TableReading &) = delete;
    void End()
    {
        if (m_reading)
            m_count.store(m_at + 2, std::memory_order_release);
        m_reading = false;
    }

private:
    std::atomic<std::uint64_t> &m_count;
    const std::uint64_t m_at;
    bool m_reading = true;
};

} // namespace

std::uint32_t TextPool::Hash(const char *bytes, qsizetype length)
{
    // Eight bytes at a time (ids are a few dozen bytes: a byte at a time was a chain of a few
    // dozen multiplications for every id read), the last word's bytes past the end left out.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ std::uint64_t(length);
    qsizetype i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    if (i < length) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, std::size_t(length - i));
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    }
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    const auto hash = std::uint32_t(h);
    return hash != 0 ? hash : 1; // 0 marks an empty slot
}

QString TextPool::Share(const char *bytes, qsizetype length)
{
    return Share(bytes, length, Hash(bytes, length), nullptr);
}

TextPoolFront::TextPoolFront(TextPool &pool) : m_pool(pool)
{
    const std::lock_guard<std::mutex> held(m_pool.m_frontsLock);
    m_pool.m_fronts.push_back(this);
}

TextPoolFront::~TextPoolFront()
{
    const std::lock_guard<std::mutex> held(m_pool.m_frontsLock);
    m_pool.m_fronts.erase(std::find(m_pool.m_fronts.begin(), m_pool.m_fronts.end(), this));
}

bool TextPoolFront::Holds(Place &place, std::uint32_t hash, const char *bytes, qsizetype length)
{
    if (place.hash != hash || place.text.size() != length || !SameAscii(place.text, bytes, length))
        return false;
    if (place.worth < 3)
        ++place.worth;
    return true;
}

void TextPoolFront::Met(Place &place, std::uint32_t hash, const QString &text)
{
    // A text that keeps being met keeps its place against a few others met once each; a free
    // place takes a text met twice in a row there (its hash noted the first time), so that texts
    // met once each do not take turns in it.
    if (place.worth > 0) {
        --place.worth;
    } else if (place.candidate == hash) {
        place.text = text;
        place.hash = hash;
    } else {
        place.candidate = hash;
    }
}

QString TextPoolFront::Share(const char *bytes, qsizetype length)
{
    const std::uint32_t hash = TextPool::Hash(bytes, length);
    // The place by the hash's middle bits: the pool's shard takes the top ones, its slot the low.
    Place &place = PlaceOf(hash);
    if (Holds(place, hash, bytes, length))
        return place.text;
    QString text = m_pool.Share(bytes, length, hash, &m_reading);
    Met(place, hash, text);
    return text;
}

void TextPoolFront::ShareAll(const char *const *texts, const qsizetype *lengths, QString *out, std::size_t count)
{
    constexpr std::size_t kRun = 64;
    std::uint32_t hashes[kRun];
    const TextPool::Table *tables[kRun];
    bool pending[kRun];
    for (std::size_t from = 0; from < count; from += kRun) {
        const std::size_t n = std::min(kRun, count - from);
        const char *const *bytes = texts + from;
        const qsizetype *length = lengths + from;
        QString *text = out + from;
        // As TextPool::Share: the tables are read without a lock.
        TableReading reading(m_reading);
        // The places of every text are fetched first, then the pool's slots' texts, then each
        // text is found, most in memory fetched by then.
        for (std::size_t i = 0; i < n; ++i) {
            if (length[i] < 0)
                continue;
            const std::uint32_t hash = TextPool::Hash(bytes[i], length[i]);
            hashes[i] = hash;
            __builtin_prefetch(&PlaceOf(hash));
            const TextPool::Shard &shard = m_pool.m_shards[hash >> (32 - TextPool::kShardBits)];
            tables[i] = shard.table.load(std::memory_order_seq_cst);
            if (tables[i])
                __builtin_prefetch(&tables[i]->entries[TextPool::Shard::Home(hash, tables[i]->size)]);
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (length[i] < 0)
                continue;
            const Place &place = PlaceOf(hashes[i]);
            if (place.hash == hashes[i]) {
                __builtin_prefetch(place.text.constData());
            } else if (tables[i]) {
                const TextPool::Slot &slot = tables[i]->entries[TextPool::Shard::Home(hashes[i], tables[i]->size)];
                if (slot.hash.load(std::memory_order_acquire) == hashes[i])
                    __builtin_prefetch(slot.Units());
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            pending[i] = false;
            if (length[i] < 0)
                continue;
            Place &place = PlaceOf(hashes[i]);
            if (Holds(place, hashes[i], bytes[i], length[i])) {
                text[i] = QString(place.text); // a reference counted here, not in a call to Qt
            } else if (const TextPool::Slot *slot =
                           tables[i] ? TextPool::Find(*tables[i], bytes[i], length[i], hashes[i]) : nullptr) {
                text[i] = TextPool::TextOf(*slot);
                Met(place, hashes[i], text[i]);
            } else {
                pending[i] = true;
            }
        }
        reading.End();
        // Texts the pool did not hold when the run looked are added in turn (or found, under the
        // shard's lock, where another thread added one since): not looked for again without it.
        for (std::size_t i = 0; i < n; ++i) {
            if (!pending[i])
                continue;
            text[i] = m_pool.Share(bytes[i], length[i], hashes[i], nullptr);
            Met(PlaceOf(hashes[i]), hashes[i], text[i]);
        }
    }
}

TextPool::~TextPool()
{
    // Each table holds the pool's one reference to each of its texts.
    for (Shard &shard : m_shards) {
        const Table *table = shard.owned.get();
        if (!table)
            continue;
        for (std::size_t i = 0; i < table->size; ++i) {
            const Slot &slot = table->entries[i];
            if (slot.hash.load(std::memory_order_relaxed) != 0) {
                const QString::DataPointer release(slot.data, const_cast<char16_t *>(slot.Units()), slot.size);
            }
        }
    }
}

void TextPool::Reserve(std::size_t count)
{
    // The shards fill evenly (by hash); each takes its share of the count and a little more. The
    // room is made when a shard's table next fills: reads that each say what they will add (the
    // subjects', the images') mostly say so before the pool has grown far, and the table is then
    // made once for all of them, not once for each.
    const std::size_t share = count / (1u << kShardBits) + count / (1u << (kShardBits + 3)) + 1;
    for (Shard &shard : m_shards) {
        const std::lock_guard<std::mutex> held(shard.lock);
        shard.expected = std::max(shard.expected, shard.count) + share;
        shard.room = (shard.expected * 4 + 2) / 3;
    }
}

const TextPool::Slot *TextPool::Find(const Table &table, const char *bytes, qsizetype length, std::uint32_t hash)
{
    const std::size_t size = table.size;
    for (std::size_t i = Shard::Home(hash, size);; i = hashslots::Next(i, size)) {
        const Slot &slot = table.entries[i];
        // The slot's text is read only once its hash says it is filled: it was set before.
        const std::uint32_t slotHash = slot.hash.load(std::memory_order_acquire);
        if (slotHash == 0)
            return nullptr;
        if (slotHash == hash && slot.size == length) {
            const char16_t *units = slot.Units();
            qsizetype k = 0;
            while (k < length && units[k] == char16_t(static_cast<unsigned char>(bytes[k])))
                ++k;
            if (k == length)
                return &slot;
        }
    }
}

QString TextPool::TextOf(const Slot &slot)
{
    // The pool's reference keeps the data while the pool lives; the caller gets one more.
    QString::DataPointer borrowed(slot.data, const_cast<char16_t *>(slot.Units()), slot.size);
    QString::DataPointer own(borrowed); // counts a reference
    borrowed.d = nullptr; // the pool's reference stays the pool's
    return QString(std::move(own));
}

QString TextPool::Share(const char *bytes, qsizetype length, std::uint32_t hash, std::atomic<std::uint64_t> *reading)
{
    if (length <= 0 || length > 0xFFFF)
        return QString::fromLatin1(bytes, length);
    // The shard by the hash's top bits, the slot by its low ones: the two do not correlate.
    Shard &shard = m_shards[hash >> (32 - kShardBits)];
    if (reading) {
        const TableReading read(*reading); // ends after the text found is counted
        if (const Table *table = shard.table.load(std::memory_order_seq_cst))
            if (const Slot *slot = Find(*table, bytes, length, hash))
                return TextOf(*slot);
    }
    // The text is made before the lock is taken: its allocation (mostly memory fresh from the
    // system, which the kernel maps page by page) holds up no other thread adding to the shard.
    // Another thread seldom adds the same text meanwhile; this one then goes unused.
    QString text = bulk::MakeText(bytes, length);
    QString::DataPointer &data = text.data_ptr();
    const std::ptrdiff_t offset = reinterpret_cast<const char *>(data.ptr) - reinterpret_cast<const char *>(data.d);
    const std::lock_guard<std::mutex> held(shard.lock);
    // Another thread may have added it since, or grown the table.
    if (shard.owned)
        if (const Slot *slot = Find(*shard.owned, bytes, length, hash))
            return TextOf(*slot);
    if (!data.d || offset < 0 || offset > 0xFFFF)
        return text; // not where a slot can find it (no allocation of Qt's puts it there)
    if (!shard.owned || (shard.count + 1) * 4 > shard.owned->size * 3)
        Grow(shard);
    Table &table = *shard.owned;
    std::size_t i = Shard::Home(hash, table.size);
    while (table.entries[i].hash.load(std::memory_order_relaxed) != 0)
        i = hashslots::Next(i, table.size);
    Slot &slot = table.entries[i];
    slot.data = data.d;
    slot.offset = std::uint16_t(offset);
    slot.size = std::uint16_t(data.size);
    data.ref(); // the pool's own reference
    slot.hash.store(hash, std::memory_order_release);
    ++shard.count;
    return text;
}

std::size_t TextPool::Size() const
{
    std::size_t size = 0;
    for (const Shard &shard : m_shards) {
        const std::lock_guard<std::mutex> held(shard.lock);
        size += shard.count;
    }
    return size;
}

void TextPool::Grow(Shard &shard)
{
    // Half again as large each time (any size will do, not only powers of two): a pool of a
    // large job's ids ends between half and three quarters full, not between three eighths
    // and three quarters.
    const Table *old = shard.owned.get();
    const std::size_t oldSize = old ? old->size : 0;
    // A shard's first tables stay small: the reads that announce their counts (Reserve) start
    // side by side, and a shard taking its first texts has seldom heard from all of them. Made at
    // the room the first one asked for, its table filled and was made again for the others' (a
    // large job's open made every shard's table twice, a third of the pool's memory in tables it
    // dropped); made once it holds kFirstTexts texts, it is mostly made once, at the room all of
    // them asked for.
    constexpr std::size_t kFirstTexts = 768;
    const std::size_t room = shard.count < kFirstTexts ? std::min(shard.room, kFirstTexts * 4 / 3) : shard.room;
    auto grown = std::make_unique<Table>(std::max<std::size_t>({64, oldSize + oldSize / 2, room}));
    const std::size_t size = grown->size;
    for (std::size_t k = 0; k < oldSize; ++k) {
        const Slot &slot = old->entries[k];
        const std::uint32_t hash = slot.hash.load(std::memory_order_relaxed);
        if (hash == 0)
            continue;
        std::size_t i = Shard::Home(hash, size);
        while (grown->entries[i].hash.load(std::memory_order_relaxed) != 0)
            i = hashslots::Next(i, size);
        Slot &to = grown->entries[i];
        to.size = slot.size;
        to.offset = slot.offset;
        to.data = slot.data;
        to.hash.store(hash, std::memory_order_relaxed);
    }
    // Fronts reading the old table go on reading it (what they do not find there they look for
    // again under the lock, in this one); it goes once they are done with it.
    const std::unique_ptr<Table> replaced = std::exchange(shard.owned, std::move(grown));
    shard.table.store(shard.owned.get(), std::memory_order_seq_cst);
    if (replaced)
        WaitForReaders();
}

void TextPool::WaitForReaders() const
{
    const std::lock_guard<std::mutex> held(m_frontsLock);
    for (const TextPoolFront *front : m_fronts) {
        // An even count: not reading, or reading the table in use now. An odd one: reading since
        // before the change, or since after it; either way done once the count moves on.
        const std::uint64_t at = front->m_reading.load(std::memory_order_seq_cst);
        if ((at & 1) == 0)
            continue;
        while (front->m_reading.load(std::memory_order_acquire) == at)
            std::this_thread::yield();
    }
}

QString Archive::ReadCString() { return jvq::ReadCString(*this); }

// ---------------------------------------------------------------------------------------------
// Versions

void CheckVersion(std::uint16_t version, std::initializer_list<int> knownMajors, const char *sourceFile, int line)
{
    const int major = version >> 8;
    if (std::find(knownMajors.begin(), knownMajors.end(), major) == knownMajors.end())
        throw TArchiveException(TArchiveException::BadSchema, sourceFile, line);
}

std::uint16_t ReadVersion(Archive &ar, std::initializer_list<int> knownMajors, const char *sourceFile, int line)
{
    const std::uint16_t version = ar.ReadUInt16();
    CheckVersion(version, knownMajors, sourceFile, line);
    return version;
}

// ---------------------------------------------------------------------------------------------
// VARIANT records

namespace {

// Element types whose values an array record carries; other arrays keep only their shape.
bool ArrayRecordHasData(VARTYPE elementType)
{
    return (elementType >= VT_I2 && elementType <= VT_DATE) || elementType == VT_ERROR || elementType == VT_BOOL
        || (elementType >= VT_I1 && elementType <= VT_UI4);
}

void WriteArray(Archive &ar, const SafeArray *array)
{
    if (!array)
        throw TArchiveException(TArchiveException::Unknown);
    ar.WriteUInt16(array->ElementType());
    ar.WriteUInt32(array->Dims());
    for (const SAFEARRAYBOUND &b : array->Bounds()) {
        ar.WriteInt32(b.lLbound);
        ar.WriteUInt32(b.cElements);
    }
    if (!ArrayRecordHasData(array->ElementType()))
        return;
    // Dimension 1 is contiguous and the later dimensions advance in order, so the runs of
    // the record follow each other exactly as the elements lie in memory.
    const auto data = array->Data();
    std::size_t done = 0;
    while (done < data.size()) {
        const std::uint32_t n = std::uint32_t(std::min<std::size_t>(data.size() - done, 0x40000000u));
        ar.WriteBytes(data.data() + done, n);
        done += n;
    }
}

Variant ReadArray(Archive &ar, VARTYPE typeWord)
{
    const VARTYPE elementType = ar.ReadUInt16();
    const std::uint32_t dims = ar.ReadUInt32();
    if (dims > SafeArray::MaxDims || (typeWord & VT_TYPEMASK) != elementType)
        throw TArchiveException(TArchiveException::BadSchema, __FILE__, __LINE__);
    if (dims == 0)
        throw TArchiveException(TArchiveException::Unknown);
    std::vector<SAFEARRAYBOUND> bounds(dims);
    std::uint64_t count = 1;
    for (SAFEARRAYBOUND &b : bounds) {
        b.lLbound = ar.ReadInt32();
        b.cElements = ar.ReadUInt32();
        count *= b.cElements;
        if (count > SafeArray::MaxElements)
            throw TArchiveException(TArchiveException::BadSchema, __FILE__, __LINE__);
    }
    QByteArray data;
    if (ArrayRecordHasData(elementType))
        data = ar.ReadByteArray(count * SafeArray::ElementSize(elementType));
    SafeArray array;
    try {
        array = SafeArray(elementType, std::move(bounds));
    } catch (const ComError &) {
        throw TArchiveException(TArchiveException::Unknown);
    }
    if (!data.isEmpty())
        std::memcpy(array.Data().data(), data.constData(), std::size_t(data.size()));
    return Variant(std::move(array));
}

} // namespace

void Archive::WriteVariant(const Variant &value)
{
    const VARTYPE vt = value.Type();
    if (vt & VT_ARRAY) {
        // The type word goes as given; a by-reference array is written as the array it refers to.
        WriteUInt16(vt);
        WriteArray(*this, value.parray());
        return;
    }
    switch (vt) {
    case VT_EMPTY: case VT_NULL:
        WriteUInt16(vt);
        break;
    case VT_I2: case VT_BOOL:
        WriteUInt16(vt);
        WriteInt16(value.iVal());
        break;
    case VT_I4: case VT_ERROR:
        WriteUInt16(vt);
        WriteInt32(value.lVal());
        break;
    case VT_R4:
        WriteUInt16(vt);
        WriteFloat(value.fltVal());
        break;
    case VT_R8: case VT_DATE:
        WriteUInt16(vt);
        WriteDouble(value.dblVal());
        break;
    case VT_CY:
        WriteUInt16(vt);
        WriteUInt32(std::uint32_t(std::uint64_t(value.cyVal()) & 0xFFFFFFFFu));
        WriteUInt32(std::uint32_t(std::uint64_t(value.cyVal()) >> 32));
        break;
    case VT_UI1:
        WriteUInt16(vt);
        WriteByte(value.bVal());
        break;
    case VT_BSTR: {
        // The count is of bytes: a byte string of odd length is written as it is. A short one (most
        // values) goes with its type and count in one write from the stack.
        if (const qsizetype length = value.BstrByteLength(); value.HasText() && length <= 2 * kShortText) {
            unsigned char bytes[6 + 2 * kShortText];
            bytes[0] = static_cast<unsigned char>(vt & 0xFF);
            bytes[1] = static_cast<unsigned char>(vt >> 8);
            for (int i = 0; i < 4; ++i)
                bytes[2 + i] = static_cast<unsigned char>(std::uint32_t(length) >> (8 * i));
            value.CopyBstrBytes(reinterpret_cast<char *>(bytes + 6));
            WriteBytes(bytes, std::uint32_t(6 + length));
            break;
        }
        const QByteArray bytes = value.BstrBytes();
        WriteUInt16(vt);
        WriteUInt32(std::uint32_t(bytes.size()));
        WriteBytes(bytes.constData(), std::uint32_t(bytes.size()));
        break;
    }
    default:
        throw TArchiveException(TArchiveException::BadSchema, __FILE__, __LINE__);
    }
}

QString RecentTexts::Share(const char16_t *units, qsizetype count)
{
    const std::uint32_t hash = HashUnits(units, count);
    Place &place = m_places[hash & (m_places.size() - 1)];
    if (place.hash != hash || place.text.size() != count
        || std::memcmp(place.text.constData(), units, std::size_t(count) * 2) != 0) {
        place.text = bulk::MakeText(units, count);
        place.hash = hash;
    }
    return place.text;
}

void Archive::ReadVariant(Variant &value)
{
    ReadVariant(value, nullptr);
}

void Archive::ReadVariant(Variant &value, RecentTexts *recent)
{
    value.Clear();
    const VARTYPE vt = ReadUInt16();
    if (vt & VT_ARRAY) {
        if (vt & ~(VT_ARRAY | VT_TYPEMASK))
            throw TArchiveException(TArchiveException::BadSchema, __FILE__, __LINE__);
        value = ReadArray(*this, vt);
        return;
    }
    switch (vt) {
    case VT_EMPTY: break;
    case VT_NULL: value = Variant::Null(); break;
    case VT_I2: value.SetI2(ReadInt16()); break;
    case VT_BOOL: value.SetBoolVal(ReadInt16()); break; // the stored bits, even other than -1 or 0
    case VT_I4: value.SetI4(ReadInt32()); break;
    case VT_ERROR: value.SetError(ReadInt32()); break;
    case VT_R4: value.SetR4(ReadFloat()); break;
    case VT_R8: value.SetR8(ReadDouble()); break;
    case VT_DATE: value.SetDate(ReadDouble()); break;
    case VT_CY: {
        const std::uint64_t lo = ReadUInt32();
        const std::uint64_t hi = ReadUInt32();
        value.SetCy(std::int64_t(lo | (hi << 32)));
        break;
    }
    case VT_UI1: value.SetUI1(ReadByte()); break;
    case VT_BSTR: {
        const std::uint32_t bytes = ReadUInt32();
        if (bytes == 0) {
            value = Variant::NullBstr();
            break;
        }
        if (bytes % 2 != 0) {
            value = Variant::ByteBstr(ReadByteArray(bytes));
            break;
        }
        if (recent && bytes / 2 < std::uint32_t(RecentTexts::kLongest)) {
            if (!HoldsNext(bytes))
                if (const auto left = BytesLeft(); left && bytes > *left)
                    throw TArchiveException(TArchiveException::EndOfFile);
            char16_t units[RecentTexts::kLongest];
            ReadBytes(units, bytes);
            value.SetBstr(recent->Share(units, qsizetype(bytes / 2)));
            break;
        }
        value.SetBstr(ReadUtf16Units(*this, bytes / 2));
        break;
    }
    default:
        throw TArchiveException(TArchiveException::BadSchema, __FILE__, __LINE__);
    }
}

Variant Archive::ReadVariant()
{
    Variant v;
    ReadVariant(v);
    return v;
}

// ---------------------------------------------------------------------------------------------
// TArchiveMemory

void TArchiveMemoryKeep::Release()
{
    std::lock_guard lock(m_lock);
    std::free(m_data);
    m_data = nullptr;
    m_allocated = 0;
}

std::uint32_t TArchiveMemoryKeep::Bytes() const
{
    std::lock_guard lock(m_lock);
    return m_allocated;
}

std::uint8_t *TArchiveMemoryKeep::Take(std::uint32_t &allocated)
{
    std::lock_guard lock(m_lock);
    std::uint8_t *data = m_data;
    allocated = m_allocated;
    m_data = nullptr;
    m_allocated = 0;
    return data;
}

void TArchiveMemoryKeep::Leave(std::uint8_t *data, std::uint32_t allocated)
{
    std::uint8_t *unused = data;
    {
        std::lock_guard lock(m_lock);
        if (allocated > m_allocated) {
            unused = m_data;
            m_data = data;
            m_allocated = allocated;
        }
    }
    std::free(unused);
}

TArchiveMemory::TArchiveMemory(std::uint32_t blockSize) : m_blockSize(blockSize ? blockSize : 1) {}

TArchiveMemory::TArchiveMemory(TArchiveMemoryKeep &keep, std::uint32_t blockSize)
    : m_blockSize(blockSize ? blockSize : 1), m_keep(&keep)
{
    m_data = keep.Take(m_allocated);
}

TArchiveMemory::TArchiveMemory(void *buffer, std::uint32_t size)
    : m_userBuffer(true)
{
    m_data = static_cast<std::uint8_t *>(buffer);
    m_capacity = m_length = size;
}

TArchiveMemory::TArchiveMemory(const QByteArray &bytes) : m_userBuffer(true), m_ownedCopy(bytes)
{
    m_ownedCopy.detach();
    m_data = reinterpret_cast<std::uint8_t *>(m_ownedCopy.data());
    m_capacity = m_length = std::uint32_t(m_ownedCopy.size());
}

TArchiveMemory::TArchiveMemory(QByteArray &&bytes) : m_userBuffer(true), m_ownedCopy(std::move(bytes))
{
    m_ownedCopy.detach();
    m_data = reinterpret_cast<std::uint8_t *>(m_ownedCopy.data());
    m_capacity = m_length = std::uint32_t(m_ownedCopy.size());
}

TArchiveMemory::~TArchiveMemory()
{
    if (m_keep)
        m_keep->Leave(m_data, m_allocated);
    else if (!m_userBuffer)
        std::free(m_data);
}

void TArchiveMemory::Reallocate(std::uint32_t capacity, bool exact)
{
    m_capacity = capacity;
    if (capacity == 0) {
        std::free(m_data);
        m_data = nullptr;
        m_allocated = 0;
        return;
    }
    // Growing by writes doubles the memory behind the block-rounded capacity, so filling a
    // large archive block by block does not copy it over and over; SetLength allocates exactly.
    std::uint64_t size = capacity;
    if (!exact) {
        if (capacity <= m_allocated)
            return;
        size = std::max<std::uint64_t>(capacity, std::min<std::uint64_t>(std::uint64_t(m_allocated) * 2, 0xFFFFFFFFu));
    } else if (size == m_allocated) {
        return;
    }
    void *p = std::realloc(m_data, std::size_t(size));
    if (!p)
        throw std::bad_alloc();
    m_data = static_cast<std::uint8_t *>(p);
    m_allocated = std::uint32_t(size);
}

void TArchiveMemory::Reserve(std::uint32_t bytes)
{
    if (m_userBuffer || bytes <= m_allocated)
        return;
    if (m_length == 0) {
        // Nothing written yet: memory left from an earlier use need not be copied.
        std::free(m_data);
        m_data = nullptr;
        m_allocated = 0;
    }
    void *p = std::realloc(m_data, bytes);
    if (!p)
        throw std::bad_alloc();
    m_data = static_cast<std::uint8_t *>(p);
    m_allocated = bytes;
}

std::uint32_t TArchiveMemory::Read(void *buffer, std::uint32_t count)
{
    if (!m_data)
        throw std::invalid_argument("Archive Uninitialized");
    if (count == 0)
        return 0;
    if (m_position > m_length)
        throw std::runtime_error("Archive Offset");
    const std::uint32_t n = std::min(count, m_length - m_position);
    if (n)
        std::memcpy(buffer, m_data + m_position, n);
    m_position += n;
    return n;
}

std::uint32_t TArchiveMemory::Write(const void *buffer, std::uint32_t count)
{
    if (count == 0)
        return 0;
    if (m_position > m_length)
        throw std::runtime_error("Archive Offset");
    const std::uint64_t end = std::uint64_t(m_position) + count;
    if (end > m_capacity) {
        if (m_userBuffer)
            throw std::runtime_error("Archive User Buffer");
        const std::uint64_t capacity = (end + m_blockSize - 1) / m_blockSize * m_blockSize;
        if (capacity > 0xFFFFFFFFu)
            throw std::bad_alloc();
        Reallocate(std::uint32_t(capacity), false);
    }
    std::memcpy(m_data + m_position, buffer, count);
    m_position += count;
    m_length = std::max(m_length, m_position);
    return count;
}

std::int32_t TArchiveMemory::Seek(std::int32_t offset, std::int32_t origin)
{
    switch (origin) {
    case 0: m_position = std::uint32_t(offset); break;
    case 1: m_position = std::uint32_t(std::int64_t(m_position) + offset); break;
    case 2: m_position = std::uint32_t(std::int64_t(m_length) + offset); break;
    default: throw std::invalid_argument("Archive Origin");
    }
    return std::int32_t(m_position);
}

std::int64_t TArchiveMemory::SetLength(std::uint32_t length)
{
    if (m_userBuffer)
        throw std::runtime_error("Archive User Buffer");
    const std::uint64_t capacity = (std::uint64_t(length) + m_blockSize - 1) / m_blockSize * m_blockSize;
    if (capacity > 0xFFFFFFFFu)
        throw std::bad_alloc();
    Reallocate(std::uint32_t(capacity), true);
    // Bytes that a longer length exposes read as zero, not as whatever the heap held.
    if (length > m_length)
        std::memset(m_data + m_length, 0, length - m_length);
    m_length = length;
    return length;
}

std::optional<std::uint64_t> TArchiveMemory::BytesLeft() const
{
    // Past the end the next read reports "Archive Offset", so claim nothing here.
    if (m_position > m_length)
        return std::nullopt;
    return m_length - m_position;
}

QByteArray TArchiveMemory::ToByteArray() const
{
    return m_data ? QByteArray(reinterpret_cast<const char *>(m_data), qsizetype(m_length)) : QByteArray();
}

} // namespace jvq

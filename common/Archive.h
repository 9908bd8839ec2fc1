#pragma once
// The archive: the one byte-stream layer through which every binary record of the program
// is stored (streams of compound files, binary registry values). Records are written
// field by field, integers little-endian, texts with a length prefix, and every record
// begins with a two-byte version word whose high byte is the major version.
//
// An archive is used by one caller at a time; archives are not shared between threads.

#include "common/HashSlots.h"
#include "platform/com/Guid.h"
#include "platform/com/Variant.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace jvq {

class RecentTexts;
class TextPoolFront;

// The archive's error. Short reads raise EndOfFile; a record version or VARIANT type that
// the reader does not know raises BadSchema; an array the reader cannot build raises Unknown.
class TArchiveException : public std::exception {
public:
    enum Kind {
        Unknown = 0,
        Generic = 1,
        ReadOnly = 2,
        EndOfFile = 3,
        WriteOnly = 4,
        BadIndex = 5,
        BadClass = 6,
        BadSchema = 7,
    };

    // "Archive Exception <name>".
    explicit TArchiveException(int kind);
    // "Archive Exception [<name>]\n<base name of sourceFile>(<line>)".
    TArchiveException(int kind, const char *sourceFile, int line);

    int kind() const noexcept { return m_kind; }
    QString message() const { return QString::fromStdString(m_message); }
    const char *what() const noexcept override { return m_message.c_str(); }

    // "Unknown", "Generic", … ; "Unknown" for any number outside the table.
    static const char *KindName(int kind);

private:
    int m_kind;
    std::string m_message;
};

class Archive {
public:
    virtual ~Archive() = default;

    // The number of bytes actually read; fewer than count at the end of the data.
    virtual std::uint32_t Read(void *buffer, std::uint32_t count) = 0;
    // The number of bytes written.
    virtual std::uint32_t Write(const void *buffer, std::uint32_t count) = 0;
    // True for every real archive (memory and stream); false for the bare base.
    virtual bool IsReadWrite() const { return false; }
    // origin 0: from the beginning, 1: from the current position, 2: from the end.
    // Returns the new position; the base returns -1.
    virtual std::int32_t Seek(std::int32_t offset, std::int32_t origin) { return -1; }
    // True only for an archive over a compound-file stream.
    virtual bool IsStream() const { return false; }
    // Returns the new length; the base returns -1.
    virtual std::int64_t SetLength(std::uint32_t length) { return -1; }
    // Cuts the archive at the current position.
    void Truncate();
    // Position 0 and length 0.
    void Clear();
    // True when Clone gives a second archive over the same data (stream archives).
    virtual bool CanClone() const { return false; }
    // A new archive over the same data with its own position, or null.
    virtual std::unique_ptr<Archive> Clone() { return nullptr; }
    // Bytes between the position and the end when the archive knows it cheaply; readers use
    // it to refuse sizes a damaged record claims before allocating for them.
    virtual std::optional<std::uint64_t> BytesLeft() const { return std::nullopt; }

    // Typed reads: exactly the field's width or TArchiveException EndOfFile.
    std::uint8_t ReadByte();
    std::int16_t ReadInt16();
    std::uint16_t ReadUInt16() { return std::uint16_t(ReadInt16()); }
    std::int32_t ReadInt32();
    std::uint32_t ReadUInt32() { return std::uint32_t(ReadInt32()); }
    std::int64_t ReadInt64();
    std::uint64_t ReadUInt64() { return std::uint64_t(ReadInt64()); }
    float ReadFloat();
    double ReadDouble();
    GUID ReadGuid();
    // Exactly count bytes or EndOfFile. Bytes a memory archive holds past its position are copied
    // at once (a record is many fields of a few bytes, read as they were written); the rest is Read's.
    void ReadBytes(void *buffer, std::uint32_t count)
    {
        if (m_data && m_position <= m_length && count <= m_length - m_position) {
            if (count > 0)
                std::memcpy(buffer, m_data + m_position, count);
            m_position += count;
            return;
        }
        ReadBytesThroughRead(buffer, count);
    }
    // The next count bytes are held in memory past the position (a memory archive's, a stream
    // reader's window): reading them cannot run past the end. Cheaper than BytesLeft, which a
    // read of a short field then need not ask.
    bool HoldsNext(std::uint32_t count) const
    {
        return m_data && m_position <= m_length && count <= m_length - m_position;
    }
    // The next count bytes where the archive holds them (HoldsNext), left unread: SkipHeld(count)
    // then moves past them. Null when they are not held so.
    const std::uint8_t *HeldBytes(std::uint32_t count) const { return HoldsNext(count) ? m_data + m_position : nullptr; }
    void SkipHeld(std::uint32_t count) { m_position += count; }
    // count bytes into a new array, refusing (EndOfFile) a count beyond the bytes left
    // before allocating; reads in pieces when the archive cannot tell what is left.
    QByteArray ReadByteArray(std::uint64_t count);

    // Typed writes. They do not look at the count Write returns: a write that fails throws (a
    // stream archive its stream's error, a memory archive one that is full or out of range).
    void WriteByte(std::uint8_t v);
    void WriteInt16(std::int16_t v);
    void WriteUInt16(std::uint16_t v) { WriteInt16(std::int16_t(v)); }
    void WriteInt32(std::int32_t v);
    void WriteUInt32(std::uint32_t v) { WriteInt32(std::int32_t(v)); }
    void WriteInt64(std::int64_t v);
    void WriteUInt64(std::uint64_t v) { WriteInt64(std::int64_t(v)); }
    void WriteFloat(float v);
    void WriteDouble(double v);
    void WriteGuid(const GUID &guid);
    // Bytes that fit a memory archive's capacity at a position within its length are copied there
    // at once (a record is many fields of a few bytes, and a call into the archive for each would
    // cost more than the bytes); any other write is Write's.
    void WriteBytes(const void *buffer, std::uint32_t count)
    {
        if (m_data && m_position <= m_length && count <= m_capacity - m_position) {
            if (count > 0)
                std::memcpy(m_data + m_position, buffer, count);
            m_position += count;
            if (m_position > m_length)
                m_length = m_position;
            return;
        }
        Write(buffer, count);
    }

    // One length-prefixed text (see ReadCString below).
    QString ReadCString();
    // One VARIANT record: the u16 type word, then its payload.
    void WriteVariant(const Variant &value);
    // Clears value first; on failure it stays empty.
    void ReadVariant(Variant &value);
    // As ReadVariant; a short text is shared with an equal one met recently when recent is given.
    void ReadVariant(Variant &value, RecentTexts *recent);
    Variant ReadVariant();

protected:
    void ReadBytesThroughRead(void *buffer, std::uint32_t count);

    // The memory of a memory archive (TArchiveMemory keeps them); null and zero in every other.
    std::uint8_t *m_data = nullptr;
    std::uint32_t m_capacity = 0; // block-rounded, as callers see it
    std::uint32_t m_length = 0;
    std::uint32_t m_position = 0;
};

// The text length prefix: one byte for 0-254; 0xFF and a u16 for 255-65533; 0xFF, 0xFFFF and
// a u32 for 65534 and more.
void WriteArchiveStringLength(Archive &ar, std::uint32_t length);
// A text: in Windows-1252 behind its byte-count prefix when every character fits that code
// page; otherwise the UTF-16 form (0xFF, u16 0xFFFE, a prefix counting UTF-16 units, the
// units), which every reader of the format accepts, so no character is lost.
void WriteArchiveString(Archive &ar, const QString &text);
// Reads either form. Every short read raises EndOfFile; a length longer than the data left
// raises EndOfFile before anything is allocated.
QString ReadCString(Archive &ar);

// One copy of each short text a long read meets again and again: the ids of a job's records are
// named once in their list and again in every table that links them, and the field ids of every
// subject's values are the same few. Texts handed out by Share are shared (implicitly) with every
// other equal text it handed out, so each costs its memory once. The parts of a job's open that
// parse side by side share one pool: Share may be called from several threads at once. Through a
// thread's front (TextPoolFront), a text the pool holds is found without taking a lock (most
// calls: every table names ids the pool met before); a text added takes the lock of one of the
// pool's shards (cut by hash, so threads seldom wait for each other).
class TextPool
{
public:
    TextPool() = default;
    ~TextPool();
    TextPool(const TextPool &) = delete;
    TextPool &operator=(const TextPool &) = delete;

    // The pooled text equal to the length bytes, all ASCII (below 0x80); added when new. An
    // empty text, or one of 64 Ki bytes or more, is not pooled: each call makes its own.
    QString Share(const char *bytes, qsizetype length);
    std::size_t Size() const;
    // Room for count texts more than the pool holds, made when its tables next fill, so that they
    // grow at most once on the way to them (a read that knows how many records it holds says so
    // before it reads them).
    void Reserve(std::size_t count);

    // The hash the pool files a text under (never 0).
    static std::uint32_t Hash(const char *bytes, qsizetype length);

private:
    friend class TextPoolFront;
    // As Share; with reading (a front's), the text is first looked for without the lock.
    QString Share(const char *bytes, qsizetype length, std::uint32_t hash, std::atomic<std::uint64_t> *reading);

    // A text of the pool: its hash, set last (0 for an empty slot), and the text's data, which
    // the pool holds one reference to, its units that many bytes into the data's block. A filled
    // slot does not change. Sixteen bytes: a large job's open holds a few hundred thousand.
    struct Slot {
        std::atomic<std::uint32_t> hash{0};
        std::uint16_t size = 0;
        std::uint16_t offset = 0;
        QTypedArrayData<char16_t> *data = nullptr;
        const char16_t *Units() const
        {
            return reinterpret_cast<const char16_t *>(reinterpret_cast<const char *>(data) + offset);
        }
    };
    static_assert(sizeof(void *) != 8 || sizeof(Slot) == 16);
    // Open addressing, at most three quarters full. On lines of its own, which only a table's
    // replacement writes: every look-up reads them.
    struct alignas(64) Table {
        explicit Table(std::size_t count) : size(count), entries(new Slot[count]) {}
        const std::size_t size;
        const std::unique_ptr<Slot[]> entries;
    };
    struct alignas(64) Shard {
        // Read by every look-up; apart from what adding a text writes (the lock, the count).
        std::atomic<Table *> table{nullptr};
        alignas(64) mutable std::mutex lock; // held to add a text or to grow
        std::size_t count = 0;
        std::size_t expected = 0; // the texts Reserve was told of, with those held then
        std::size_t room = 0; // the slots the next table is made with at least
        std::unique_ptr<Table> owned; // the table in use
        // The slot a hash starts from: the bits below the shard's decide.
        static std::size_t Home(std::uint32_t hash, std::size_t size) { return hashslots::Home(hash << kShardBits, size); }
    };
    // The shard's table at least half again as large, and at least its room; under its lock.
    // The table it replaces goes once no front is reading it.
    void Grow(Shard &shard);
    // Returns once every front that may have been reading a table replaced before the call has
    // done so.
    void WaitForReaders() const;
    // The text in table equal to the bytes, null when the table does not hold it.
    static const Slot *Find(const Table &table, const char *bytes, qsizetype length, std::uint32_t hash);
    // A reference of the caller's to the slot's text.
    static QString TextOf(const Slot &slot);
    static constexpr int kShardBits = 4;
    Shard m_shards[1 << kShardBits];
    mutable std::mutex m_frontsLock;
    std::vector<const TextPoolFront *> m_fronts;
};

// One thread's way into the pool: texts the pool holds are found without its locks, and the
// texts it met again and again (the few field ids of every subject's values, the folders that
// file thousands of subjects) are kept here. A text earns its place by being met again; one met
// once (most of a large job's ids) soon gives it up. For one thread; the pool outlives it.
class TextPoolFront
{
public:
    explicit TextPoolFront(TextPool &pool);
    ~TextPoolFront();
    TextPoolFront(const TextPoolFront &) = delete;
    TextPoolFront &operator=(const TextPoolFront &) = delete;
    // As TextPool::Share.
    QString Share(const char *bytes, qsizetype length);
    // As Share for each of count texts in turn (texts[i], lengths[i] bytes) into out[i]; a length
    // below 0 leaves out[i] as it is. The places of a text in the front and in the pool are fetched
    // ahead of its turn, so that the look-ups of a run of ids wait for memory side by side.
    void ShareAll(const char *const *texts, const qsizetype *lengths, QString *out, std::size_t count);
    TextPool &Pool() const { return m_pool; }

private:
    friend class TextPool;
    struct Place {
        QString text;
        std::uint32_t hash = 0;
        std::uint32_t worth = 0; // meetings again, less misses at the place; 0 gives it up
        std::uint32_t candidate = 0; // the hash of the text last met at a free place
    };
    static constexpr std::size_t kPlaces = 4096;
    Place &PlaceOf(std::uint32_t hash) { return m_places[(hash >> 8) & (kPlaces - 1)]; }
    // The place holds the text of the bytes, which it met once more.
    static bool Holds(Place &place, std::uint32_t hash, const char *bytes, qsizetype length);
    // The pool gave text for a text the place did not hold.
    static void Met(Place &place, std::uint32_t hash, const QString &text);
    TextPool &m_pool;
    std::vector<Place> m_places = std::vector<Place>(kPlaces);
    // Odd while this thread reads one of the pool's tables without a lock; one more at each
    // start and end. On a line of its own: only this thread writes it.
    alignas(64) std::atomic<std::uint64_t> m_reading{0};
};

// The texts of a long read's values that repeat (the first names, classes and teachers of
// thousands of subjects): a table holding the last text met in each of its places, placed by
// hash; a text equal to the one in its place is handed out shared with it. Its size is fixed, so
// texts that never repeat cost it nothing more. For one thread.
class RecentTexts
{
public:
    // Texts this long or longer are not looked for.
    static constexpr qsizetype kLongest = 64;
    // The text of the count UTF-16 units (count < kLongest), shared with an equal one met before
    // when that one still holds its place.
    QString Share(const char16_t *units, qsizetype count);

private:
    // A place keeps its text's hash: a text met once (most of a large job's numbers and codes)
    // is told from the one in its place by the hash, without reading that text from memory.
    struct Place {
        QString text;
        std::uint32_t hash = 0;
    };
    std::vector<Place> m_places = std::vector<Place>(1024);
};

// As ReadCString, but a text shorter than 255 characters, all ASCII, is not made: its bytes are
// put in bytes (room for 254) and their count returned. Any other text is put in text, and -1
// returned.
qsizetype ReadCStringBytes(Archive &ar, char *bytes, QString &text);
// As ReadCString; a short text of ASCII characters comes from the pool when one is given.
QString ReadCString(Archive &ar, TextPool *pool);
// The same through a thread's front to a pool (none when null).
QString ReadCString(Archive &ar, TextPoolFront *front);

inline void WriteVariant(Archive &ar, const Variant &value) { ar.WriteVariant(value); }
inline void ReadVariant(Archive &ar, Variant &value) { ar.ReadVariant(value); }

// The version word every record begins with (0x0100 unless the record's owner says otherwise).
constexpr std::uint16_t DefaultRecordVersion = 0x0100;
inline void WriteVersion(Archive &ar, std::uint16_t version = DefaultRecordVersion) { ar.WriteUInt16(version); }
// Throws BadSchema, naming sourceFile and line, unless the major version (high byte) is known.
void CheckVersion(std::uint16_t version, std::initializer_list<int> knownMajors, const char *sourceFile, int line);
// Reads the version word and checks it; returns the whole word (minor versions are not checked).
std::uint16_t ReadVersion(Archive &ar, std::initializer_list<int> knownMajors, const char *sourceFile, int line);

// Memory that growable memory archives hand on from one to the next: an archive made over it
// takes what the last one left and leaves its own memory here when it goes. A record stream
// that every save builds again (tens of megabytes in a large job) is then built in the memory of
// the last save, not in memory fresh from the system, which the kernel must map and clear page by
// page each time and take back after. Holds at most one buffer, the largest left; an archive
// made while another holds the buffer allocates its own.
class TArchiveMemoryKeep {
public:
    TArchiveMemoryKeep() = default;
    ~TArchiveMemoryKeep() { Release(); }
    TArchiveMemoryKeep(const TArchiveMemoryKeep &) = delete;
    TArchiveMemoryKeep &operator=(const TArchiveMemoryKeep &) = delete;

    // Frees the memory held (an archive holding it keeps it until it goes).
    void Release();
    // Bytes of memory held now (0 while an archive has it).
    std::uint32_t Bytes() const;

private:
    friend class TArchiveMemory;
    // Hands the memory held to the caller (null when there is none) and holds none.
    std::uint8_t *Take(std::uint32_t &allocated);
    // Holds data (allocated bytes) unless it holds more already; frees what it does not hold.
    void Leave(std::uint8_t *data, std::uint32_t allocated);

    mutable std::mutex m_lock;
    std::uint8_t *m_data = nullptr;
    std::uint32_t m_allocated = 0;
};

// The archive over memory: growable (allocated in whole blocks; settings blocks use 4000),
// or over a fixed buffer that is never grown or freed.
class TArchiveMemory final : public Archive {
public:
    static constexpr std::uint32_t RegistryBlockSize = 4000;

    // Growable and empty; no buffer until the first write.
    explicit TArchiveMemory(std::uint32_t blockSize = RegistryBlockSize);
    // Growable and empty, in the memory keep holds (if any), which it gets back, grown as the
    // writes needed, when the archive goes.
    TArchiveMemory(TArchiveMemoryKeep &keep, std::uint32_t blockSize);
    // Over the caller's buffer of size bytes: length and capacity size, position 0.
    TArchiveMemory(void *buffer, std::uint32_t size);
    // Over a private copy of bytes, behaving as a fixed buffer (for reading stored values).
    explicit TArchiveMemory(const QByteArray &bytes);
    // The same over bytes taken over: no copy when no one else holds them (a stream just read).
    explicit TArchiveMemory(QByteArray &&bytes);
    ~TArchiveMemory() override;

    TArchiveMemory(const TArchiveMemory &) = delete;
    TArchiveMemory &operator=(const TArchiveMemory &) = delete;

    // No buffer: std::invalid_argument "Archive Uninitialized"; position past the length:
    // std::runtime_error "Archive Offset"; otherwise a short count at the end.
    std::uint32_t Read(void *buffer, std::uint32_t count) override;
    // Position past the length: "Archive Offset"; a fixed buffer that would have to grow:
    // std::runtime_error "Archive User Buffer"; out of memory: std::bad_alloc.
    std::uint32_t Write(const void *buffer, std::uint32_t count) override;
    bool IsReadWrite() const override { return true; }
    // No range check (the next read or write does it); another origin: std::invalid_argument "Archive Origin".
    std::int32_t Seek(std::int32_t offset, std::int32_t origin) override;
    // Capacity becomes length rounded up to whole blocks; the position is kept.
    // A fixed buffer: "Archive User Buffer".
    std::int64_t SetLength(std::uint32_t length) override;
    std::optional<std::uint64_t> BytesLeft() const override;
    // Memory for at least bytes, leaving the length, capacity and position as they are: writes up
    // to that many bytes then never move the data. Does nothing for a fixed buffer.
    void Reserve(std::uint32_t bytes);

    const std::uint8_t *Data() const { return m_data; }
    std::uint32_t Length() const { return m_length; }
    std::uint32_t Capacity() const { return m_capacity; }
    std::uint32_t Position() const { return m_position; }
    std::uint32_t BlockSize() const { return m_blockSize; }
    bool IsUserBuffer() const { return m_userBuffer; }
    // The valid data (Length() bytes).
    QByteArray ToByteArray() const;

private:
    void Reallocate(std::uint32_t capacity, bool exact);

    // m_data, m_capacity, m_length and m_position are Archive's, where the inline writes use them.
    bool m_userBuffer = false;
    std::uint32_t m_allocated = 0; // memory behind data (at least m_capacity)
    std::uint32_t m_blockSize = RegistryBlockSize;
    QByteArray m_ownedCopy;
    TArchiveMemoryKeep *m_keep = nullptr;
};

} // namespace jvq

// Reads a record's version word, accepting the listed major versions and naming this source line.
#define JVQ_READ_VERSION(ar, ...) ::jvq::ReadVersion((ar), {__VA_ARGS__}, __FILE__, __LINE__)

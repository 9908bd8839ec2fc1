#pragma once
// The identity of a job object (subject, folder, image, composite, match row): a short
// text. Generated ids are 25 characters from 0-9 and A-Z made from a fresh GUID; ids
// typed by users or read from old files may be any text, often a number. Ids order by the
// value of their leading decimal digits first and then as text, so numbered ids sort by
// value.

#include "common/SharedContainers.h"
#include "common/TextBlocks.h"
#include "platform/com/Guid.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace jvq {
class Archive;
class TextPool;
class TextPoolFront;
class RecentTexts;
}

/// The integer value of a text's leading decimal digits, as the C library's atoi reads
/// them (leading white space, an optional sign), saturated at the 32-bit limits so that a
/// long run of digits still orders above a shorter one. 0 when there are no digits.
std::int32_t LeadingNumber(const QString &text);

/// 25 characters from the GUID by the id rule (kept as ids always were made; it is not an
/// exact base-36 conversion, and ids in files depend on it).
QString GuidToBase36Text(const GUID &guid);
/// The same for 16 bytes in a GUID's memory layout (Data1..Data3 little-endian, then
/// Data4), such as an MD5 digest; empty unless exactly 16 bytes are given.
QString GuidToBase36Text(const QByteArray &sixteenBytes);
/// The text of a new id made from a fresh GUID.
QString NewObjectIDText();

/// Key order for texts that are usually numbers: numbers first by value (two texts with the
/// same number are equivalent), then texts ignoring case. A text whose number is 0 counts
/// as a text.
bool LessNumericThenText(const QString &a, const QString &b);

class CObjectID
{
public:
    CObjectID() = default;
    CObjectID(const QString &text) : m_text(text) {}
    CObjectID(const char *text) : m_text(QString::fromLatin1(text)) {}

    static CObjectID New() { return CObjectID(NewObjectIDText()); }

    const QString &Text() const { return m_text; }
    operator const QString &() const { return m_text; }
    bool IsEmpty() const { return m_text.isEmpty(); }

    /// Leading number first, then byte by byte in the Windows-1252 code page (a prefix
    /// sorts first).
    friend bool operator<(const CObjectID &a, const CObjectID &b);
    friend bool operator==(const CObjectID &a, const CObjectID &b) { return a.m_text == b.m_text; }
    friend bool operator!=(const CObjectID &a, const CObjectID &b) { return !(a == b); }

private:
    QString m_text;
};

/// The id order on plain texts (for maps keyed by QString ids).
struct ObjectIDLess
{
    bool operator()(const QString &a, const QString &b) const;
};

/// What an id sorts by, read once for a whole sort: its leading number, its first characters packed into
/// one integer (so that most comparisons are of two integers), and the text for the rest.
struct ObjectIDSortKey {
    std::int32_t number = 0;
    std::uint64_t prefix = 0;
    const QString *text = nullptr;
};
ObjectIDSortKey MakeObjectIDSortKey(const QString &id);
/// ObjectIDLess's order on the ids of two keys.
bool ObjectIDSortKeyLess(const ObjectIDSortKey &a, const ObjectIDSortKey &b);

/// Puts the texts in id order (ObjectIDLess's), reading each leading number once.
void SortObjectIDs(std::vector<const QString *> &ids);

/// Puts items in the id order of idOf(item) (a const QString & that outlives the call).
template <typename T, typename IdOf>
void SortByObjectID(std::vector<T> &items, IdOf idOf)
{
    std::vector<std::pair<ObjectIDSortKey, T>> keyed;
    keyed.reserve(items.size());
    for (T &item : items)
        keyed.emplace_back(MakeObjectIDSortKey(idOf(item)), std::move(item));
    std::sort(keyed.begin(), keyed.end(),
              [](const auto &a, const auto &b) { return ObjectIDSortKeyLess(a.first, b.first); });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        items[i] = std::move(keyed[i].second);
}

/// The id record: version word 0x0100, then the text with its length prefix.
void WriteObjectID(jvq::Archive &archive, const QString &id);
/// Reads an id record; an unknown major version throws BadSchema ("ObjectID", line 74), a
/// short read EndOfFile. While an ObjectIDReadPool lives on the calling thread, equal ids read
/// share one copy of their text.
QString ReadObjectID(jvq::Archive &archive);
/// Reads count id records in a row into ids, as ReadObjectID each (a pool's texts looked up a run
/// at a time, side by side). read tells how many were read, also when a record throws.
void ReadObjectIDs(jvq::Archive &archive, QString *ids, std::size_t count, std::size_t &read);
/// The bytes of one id record read aside (ReadObjectIDBytes) for ShareObjectIDs.
constexpr std::size_t kObjectIDBytes = 256;
/// Reads an id record as ReadObjectID does, but leaves a plain ASCII text in bytes (room for
/// kObjectIDBytes) and returns its length; any other text is put in id, and -1 returned.
qsizetype ReadObjectIDBytes(jvq::Archive &archive, char *bytes, QString &id);
/// Makes the ids of count records read by ReadObjectIDBytes: ids[i] becomes texts[i] (of
/// lengths[i]) where that is not negative, shared through the calling thread's pool, if any, as
/// ReadObjectID shares them; the others are left as they are.
void ShareObjectIDs(const char *const *texts, const qsizetype *lengths, QString *ids, std::size_t count);

/// Reads count records a run at a time (kRun records), their ids shared together
/// (ShareObjectIDs) before the run is added. readOne(bytes, id) reads the next record and keeps it aside, its id record read
/// by ReadObjectIDBytes(archive, bytes, id) (bytes has room for kObjectIDBytes), and returns what
/// that returned; add(ids, n) then takes the ids of the run's n records, in the file's order. A
/// record that throws ends the reading: the records of its run before it are added first (add
/// may throw instead, for a fault of its own that comes first in the file), then its error is
/// thrown again.
template <std::size_t kRun = 32, typename ReadOne, typename Add>
void ReadRecordsSharingIDs(std::size_t count, ReadOne &&readOne, Add &&add)
{
    char bytes[kRun][kObjectIDBytes];
    const char *texts[kRun];
    qsizetype lengths[kRun];
    QString ids[kRun];
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(kRun, count - done);
        std::size_t got = 0;
        std::exception_ptr failure;
        try {
            for (; got < n; ++got) {
                lengths[got] = readOne(bytes[got], ids[got]);
                texts[got] = bytes[got];
            }
        } catch (...) {
            failure = std::current_exception();
        }
        ShareObjectIDs(texts, lengths, ids, got);
        add(ids, got);
        if (failure)
            std::rethrow_exception(failure);
        done += got;
    }
}

/// For the length of a large read (a job file's): every id ReadObjectID reads on this thread is
/// kept once and handed out shared, so an id named by its record and again by each table that
/// links it costs its memory once. A pool made while another lives on the thread uses that one.
class ObjectIDReadPool
{
public:
    ObjectIDReadPool();
    ~ObjectIDReadPool();
    ObjectIDReadPool(const ObjectIDReadPool &) = delete;
    ObjectIDReadPool &operator=(const ObjectIDReadPool &) = delete;

    /// The pool in use on the calling thread; null when none.
    static jvq::TextPool *Current();
    /// A read on the calling thread is about to meet about count ids the pool has not met: the
    /// pool makes room for them at once (nothing when no pool is in use).
    static void ExpectNew(std::size_t count);
    /// While a pool is in use on the calling thread: the recent texts of that thread, which the
    /// values read share (see jvq::RecentTexts); null otherwise.
    static jvq::RecentTexts *RecentValueTexts();
    /// While a pool is in use on the calling thread: the last list of ids a record read on that
    /// thread kept (records of a kind mostly name the same ids, and a record whose ids equal it
    /// shares it); null otherwise.
    static TSharedArray<QString> *RecentIDList();

private:
    bulk::TextBlockScope m_texts; // the texts read on this thread, side by side
    bulk::PieceBlockScope m_pieces; // and the bodies of the value arrays
    std::unique_ptr<jvq::TextPool> m_pool; // null when an outer pool is in use
    std::unique_ptr<jvq::TextPoolFront> m_front;
    std::unique_ptr<jvq::RecentTexts> m_recent;
    std::unique_ptr<TSharedArray<QString>> m_recentIds;
};

/// A part of a large read handed to another thread reads its ids into the pool of the thread
/// that handed it over: while this lives, ReadObjectID on the calling thread uses pool (none
/// when null); the thread's own pool comes back after.
class ObjectIDReadPoolUse
{
public:
    explicit ObjectIDReadPoolUse(jvq::TextPool *pool);
    ~ObjectIDReadPoolUse();
    ObjectIDReadPoolUse(const ObjectIDReadPoolUse &) = delete;
    ObjectIDReadPoolUse &operator=(const ObjectIDReadPoolUse &) = delete;

private:
    bulk::TextBlockScope m_texts; // the texts read on this thread, side by side
    bulk::PieceBlockScope m_pieces; // and the bodies of the value arrays
    jvq::TextPool *m_before;
    jvq::TextPoolFront *m_frontBefore;
    jvq::RecentTexts *m_recentBefore;
    TSharedArray<QString> *m_recentIdsBefore;
    std::unique_ptr<jvq::TextPoolFront> m_front;
    std::unique_ptr<jvq::RecentTexts> m_recent;
    std::unique_ptr<TSharedArray<QString>> m_recentIds;
};

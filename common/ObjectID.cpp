#include "common/ObjectID.h"

#include "common/Archive.h"
#include "common/TextBlocks.h"

#include "platform/text/CodePage.h"

#include <algorithm>
#include <climits>

std::int32_t LeadingNumber(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto isSpace = [](QChar c) {
        const char16_t u = c.unicode();
        return u == ' ' || (u >= '\t' && u <= '\r');
    };
    while (i < n && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Accumulate the magnitude with a ceiling just above the 32-bit range, so long digit
    // runs saturate instead of wrapping.
    std::int64_t value = 0;
    constexpr std::int64_t ceiling = std::int64_t(INT_MAX) + 1;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        value = value * 10 + (text[i].unicode() - '0');
        if (value > ceiling)
            value = ceiling;
        ++i;
    }
    if (negative)
        return value >= ceiling ? INT_MIN : std::int32_t(-value);
    return value > INT_MAX ? INT_MAX : std::int32_t(value);
}

QString GuidToBase36Text(const GUID &g)
{
    // W[7] is the most significant word, W[0] the least.
    std::uint32_t w[8];
    w[7] = g.Data1 >> 16;
    w[6] = g.Data1 & 0xFFFFu;
    w[5] = g.Data2;
    w[4] = g.Data3;
    w[3] = std::uint32_t(g.Data4[7]) * 256 + g.Data4[6];
    w[2] = std::uint32_t(g.Data4[5]) * 256 + g.Data4[4];
    w[1] = std::uint32_t(g.Data4[3]) * 256 + g.Data4[2];
    w[0] = std::uint32_t(g.Data4[1]) * 256 + g.Data4[0];

    QString text;
    text.reserve(25);
    for (int digit = 0; digit < 25; ++digit) {
        const std::uint32_t d = w[0] % 36;
        text += QLatin1Char(char(d < 10 ? '0' + d : 'A' + d - 10));
        std::uint32_t r = 0;
        for (int k = 7; k >= 0; --k) {
            const std::uint32_t word = w[k];
            w[k] = word / 36 + 1820 * r;
            r = word % 36;
        }
    }
    return text;
}

QString GuidToBase36Text(const QByteArray &sixteenBytes)
{
    const std::optional<GUID> guid = GuidFromBytes(sixteenBytes);
    return guid ? GuidToBase36Text(*guid) : QString();
}

QString NewObjectIDText()
{
    return GuidToBase36Text(NewGuid());
}

namespace {

// Texts were compared as their bytes in the Windows-1252 code page; a character maps to
// its byte there, and one the code page lacks sorts after every byte (by its code), so the
// order stays total.
std::uint32_t ByteKey(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u;
    if (const auto byte = text::UnicodeToWindows1252(c))
        return *byte;
    return 0x100u + u;
}

std::uint32_t FoldAscii(std::uint32_t c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

int CompareAsBytes(const QString &a, const QString &b, bool ignoreAsciiCase)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        std::uint32_t ca = ByteKey(a[i]);
        std::uint32_t cb = ByteKey(b[i]);
        if (ignoreAsciiCase) {
            ca = FoldAscii(ca);
            cb = FoldAscii(cb);
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

bool LessNumericThenText(const QString &a, const QString &b)
{
    const std::int32_t na = LeadingNumber(a);
    const std::int32_t nb = LeadingNumber(b);
    if (na != 0 && nb != 0)
        return na < nb;
    if (na != 0)
        return true;
    if (nb != 0)
        return false;
    return CompareAsBytes(a, b, true) < 0;
}

namespace {

bool IdTextLess(const QString &a, const QString &b)
{
    const std::int32_t na = LeadingNumber(a);
    const std::int32_t nb = LeadingNumber(b);
    if (na != nb)
        return na < nb;
    return CompareAsBytes(a, b, false) < 0;
}

} // namespace

ObjectIDSortKey MakeObjectIDSortKey(const QString &id)
{
    // Eight characters a byte each, in order: a character's byte key plus one (a missing one is 0,
    // before every character, as a shorter text comes first). A key past 253 cannot be told apart
    // in a byte: it is packed as 255 with nothing after it, so that texts equal up to there fall to
    // the comparison of their texts.
    ObjectIDSortKey key;
    key.number = LeadingNumber(id);
    key.text = &id;
    const qsizetype n = std::min<qsizetype>(id.size(), 8);
    for (qsizetype i = 0; i < n; ++i) {
        const std::uint32_t byte = ByteKey(id[i]);
        if (byte >= 254) {
            key.prefix |= std::uint64_t(255) << (8 * (7 - i));
            break;
        }
        key.prefix |= std::uint64_t(byte + 1) << (8 * (7 - i));
    }
    return key;
}

bool ObjectIDSortKeyLess(const ObjectIDSortKey &a, const ObjectIDSortKey &b)
{
    if (a.number != b.number)
        return a.number < b.number;
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix;
    return CompareAsBytes(*a.text, *b.text, false) < 0;
}

void SortObjectIDs(std::vector<const QString *> &ids)
{
    SortByObjectID(ids, [](const QString *id) -> const QString & { return *id; });
}

bool operator<(const CObjectID &a, const CObjectID &b)
{
    return IdTextLess(a.m_text, b.m_text);
}

// Compares the texts in place: making ids of them would copy (and count) both strings on
// every step of a tree search.
bool ObjectIDLess::operator()(const QString &a, const QString &b) const
{
    return IdTextLess(a, b);
}

void WriteObjectID(jvq::Archive &archive, const QString &id)
{
    jvq::WriteVersion(archive, 0x0100);
    jvq::WriteArchiveString(archive, id);
}

namespace {
thread_local jvq::TextPool *t_idPool = nullptr;
thread_local jvq::TextPoolFront *t_idFront = nullptr; // this thread's way into t_idPool
thread_local jvq::RecentTexts *t_recentTexts = nullptr;
thread_local TSharedArray<QString> *t_recentIds = nullptr;
}

QString ReadObjectID(jvq::Archive &archive)
{
    // The error names the record's own header and line, as files reported it before.
    jvq::ReadVersion(archive, {1}, "ObjectID", 74);
    return jvq::ReadCString(archive, t_idFront);
}

qsizetype ReadObjectIDBytes(jvq::Archive &archive, char *bytes, QString &id)
{
    jvq::ReadVersion(archive, {1}, "ObjectID", 74);
    return jvq::ReadCStringBytes(archive, bytes, id);
}

void ShareObjectIDs(const char *const *texts, const qsizetype *lengths, QString *ids, std::size_t count)
{
    if (t_idFront) {
        t_idFront->ShareAll(texts, lengths, ids, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        if (lengths[i] >= 0)
            ids[i] = bulk::MakeText(texts[i], lengths[i]);
}

void ReadObjectIDs(jvq::Archive &archive, QString *ids, std::size_t count, std::size_t &read)
{
    read = 0;
    // A run's texts are read first, then looked up in the pool together.
    ReadRecordsSharingIDs(
        count, [&archive](char *bytes, QString &id) { return ReadObjectIDBytes(archive, bytes, id); },
        [&](QString *run, std::size_t n) {
            std::move(run, run + n, ids + read);
            read += n;
        });
}

ObjectIDReadPool::ObjectIDReadPool()
{
    if (!t_idPool) {
        // The texts of a job closed before are let go of (its views' copies with it) by now.
        bulk::FreeUnheldTexts();
        m_pool = std::make_unique<jvq::TextPool>();
        m_front = std::make_unique<jvq::TextPoolFront>(*m_pool);
        m_recent = std::make_unique<jvq::RecentTexts>();
        m_recentIds = std::make_unique<TSharedArray<QString>>();
        t_idPool = m_pool.get();
        t_idFront = m_front.get();
        t_recentTexts = m_recent.get();
        t_recentIds = m_recentIds.get();
    }
}

ObjectIDReadPool::~ObjectIDReadPool()
{
    if (m_pool) {
        t_idPool = nullptr;
        t_idFront = nullptr;
        t_recentTexts = nullptr;
        t_recentIds = nullptr;
    }
}

jvq::TextPool *ObjectIDReadPool::Current() { return t_idPool; }

void ObjectIDReadPool::ExpectNew(std::size_t count)
{
    if (t_idPool && count > 0)
        t_idPool->Reserve(count);
}

jvq::RecentTexts *ObjectIDReadPool::RecentValueTexts() { return t_recentTexts; }

TSharedArray<QString> *ObjectIDReadPool::RecentIDList() { return t_recentIds; }

ObjectIDReadPoolUse::ObjectIDReadPoolUse(jvq::TextPool *pool)
    : m_before(t_idPool), m_frontBefore(t_idFront), m_recentBefore(t_recentTexts), m_recentIdsBefore(t_recentIds)
{
    t_idPool = pool;
    if (pool) {
        m_front = std::make_unique<jvq::TextPoolFront>(*pool);
        m_recent = std::make_unique<jvq::RecentTexts>();
        m_recentIds = std::make_unique<TSharedArray<QString>>();
    }
    t_idFront = m_front.get();
    t_recentTexts = m_recent.get();
    t_recentIds = m_recentIds.get();
}

ObjectIDReadPoolUse::~ObjectIDReadPoolUse()
{
    t_idPool = m_before;
    t_idFront = m_frontBefore;
    t_recentTexts = m_recentBefore;
    t_recentIds = m_recentIdsBefore;
}

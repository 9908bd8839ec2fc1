/*
 * Holds mask pictures in an ordered map and keeps a running byte total beside it, so that the
 * bounds can be tested without measuring the pictures again. Add asks MakeRoom for space, MakeRoom
 * drops victims through Erase, and Get renews the stamp by which victims are chosen. Add, Erase
 * and Clear change the map and m_used together; any new path that changes one must change the
 * other.
 */
#include "images/MaskCache.h"

#include <algorithm>
#include <chrono>

namespace {

std::uint64_t MaskSteadyMilliseconds()
{
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

std::uint64_t MaskPictureBytes(const MaskCache::Bitmap &image)
{
    if (!image)
        return 0;
    // The factors are widened before multiplying, since 50000 x 50000 x 3 is 7,500,000,000 and
    // would overflow 32 bits. A negative size counts as 0.
    return std::uint64_t(std::max(image->GetWidth(), 0)) * std::uint64_t(std::max(image->GetHeight(), 0)) * 3;
}

// A maximum of 0 or less becomes 1, because room for one new entry could otherwise never be found.
// An empty clock is replaced, since calling an empty std::function throws.
MaskCache::MaskCache(std::int32_t maximumEntries, Clock clock, std::uint64_t budget)
    : m_maximum(std::max<std::int32_t>(maximumEntries, 1)), m_budget(budget),
      m_clock(clock ? std::move(clock) : Clock(MaskSteadyMilliseconds))
{
}

MaskCache::~MaskCache()
{
    Clear();
}

MaskCache::KEY MaskCache::MakeKey(const QString &name, std::int32_t quarterTurns)
{
    return KEY{name.toUtf8(), quarterTurns};
}

void MaskCache::Erase(Map::iterator it)
{
    // The size is read before the erase, which invalidates the iterator.
    m_used -= it->second.bytes;
    m_entries.erase(it);
}

void MaskCache::MakeRoom(std::uint64_t bytes, std::size_t extraEntries, const Map::const_iterator &keep)
{
    const auto fits = [&] {
        return m_entries.size() + extraEntries <= std::size_t(m_maximum) && m_used + bytes <= m_budget;
    };
    while (!fits()) {
        // The oldest stamp wins; on equal stamps the first in key order, since only a
        // strictly older stamp replaces the candidate.
        auto victim = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it == keep)
                continue;
            if (victim == m_entries.end() || it->second.lastUse < victim->second.lastUse)
                victim = it;
        }
        // Nothing but the spared entry is left, so the loop ends even though the budget may still
        // be exceeded.
        if (victim == m_entries.end())
            return;
        Erase(victim);
    }
}

void MaskCache::Add(const QString &name, std::int32_t quarterTurns, const Bitmap &image)
{
    const std::uint64_t now = m_clock();
    const KEY key = MakeKey(name, quarterTurns);
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        ENTRY &entry = it->second;
        entry.lastUse = now;
        // Pointers are compared, not pixels: another object with equal content replaces the stored
        // one.
        if (entry.image != image) {
            const std::uint64_t bytes = MaskPictureBytes(image);
            // With 900 bytes used, replacing a 300-byte picture by one of 500 gives 900 - 300 +
            // 500 = 1100.
            m_used = m_used - entry.bytes + bytes;
            entry.image = image;
            entry.bytes = bytes;
            // A larger picture under a present key may break the byte bound; the others
            // make room for it.
            MakeRoom(0, 0, it);
        }
        return;
    }
    const std::uint64_t bytes = MaskPictureBytes(image);
    // Room is made before inserting, so the new entry cannot be its own victim. With a maximum of
    // 16 and 16 entries held, 16 + 1 exceeds the bound and one entry goes first.
    MakeRoom(bytes, 1, m_entries.end());
    m_entries.emplace(key, ENTRY{image, now, bytes});
    m_used += bytes;
}

bool MaskCache::Contains(const QString &name, std::int32_t quarterTurns) const
{
    return m_entries.count(MakeKey(name, quarterTurns)) != 0;
}

MaskCache::Bitmap MaskCache::Get(const QString &name, std::int32_t quarterTurns)
{
    const auto it = m_entries.find(MakeKey(name, quarterTurns));
    if (it == m_entries.end())
        return nullptr;
    it->second.lastUse = m_clock();
    // Null may also be a remembered empty mask; Contains tells the two apart.
    return it->second.image;
}

void MaskCache::Remove(const QString &name)
{
    const auto it = m_entries.find(MakeKey(name, 0));
    if (it != m_entries.end())
        Erase(it);
}

void MaskCache::Clear()
{
    m_entries.clear();
    m_used = 0;
}

#pragma once
// Mask pictures loaded from the job file, kept under the mask's id and the number of
// quarter turns they were turned by. The document keeps two: pictures reduced to the job's
// final-bitmap budget and pictures at full size (emptied after every print job).
//
// Bounded twice: at most the entry count given at construction and at most 32 MiB of
// pictures (each charged width x height x 3). A new key evicts the least recently used
// entries until both bounds hold; the picture being added is never evicted, so one picture
// larger than the byte bound is still kept, alone. Last use comes from a 64-bit monotonic
// clock, so stamps never wrap and equal stamps cannot stop eviction.
//
// UI thread only; no lock.

#include "engine/imaging/Bitmap.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class MaskCache
{
public:
    using Bitmap = std::shared_ptr<jvqImage::IBitmap>;
    /// Milliseconds of a monotonic clock.
    using Clock = std::function<std::uint64_t()>;

    static constexpr std::uint64_t DefaultBudget = 0x2000000; // 32 MiB

    struct KEY
    {
        QByteArray name; // the id's bytes, compared as unsigned bytes, a prefix first
        std::int32_t quarterTurns = 0;

        friend bool operator<(const KEY &a, const KEY &b)
        {
            const int c = a.name.compare(b.name);
            return c != 0 ? c < 0 : a.quarterTurns < b.quarterTurns;
        }
    };

    struct ENTRY
    {
        Bitmap image; // may be null: a mask that loads as no picture is remembered as such
        std::uint64_t lastUse = 0;
        std::uint64_t bytes = 0;
    };

    explicit MaskCache(std::int32_t maximumEntries, Clock clock = {}, std::uint64_t budget = DefaultBudget);
    ~MaskCache();
    MaskCache(const MaskCache &) = delete;
    MaskCache &operator=(const MaskCache &) = delete;

    /// Stores image under (name, quarterTurns). A present key keeps its place and takes the
    /// image when it is another one; either way its last use is renewed.
    void Add(const QString &name, std::int32_t quarterTurns, const Bitmap &image);
    bool Contains(const QString &name, std::int32_t quarterTurns) const;
    /// The cached picture, its last use renewed; null for a key that is not cached.
    Bitmap Get(const QString &name, std::int32_t quarterTurns);
    /// Drops (name, 0 quarter turns); the turned entries of name stay.
    void Remove(const QString &name);
    /// Drops every entry, releasing each picture once.
    void Clear();

    std::size_t Count() const { return m_entries.size(); }
    std::uint64_t Used() const { return m_used; }
    std::int32_t MaximumEntries() const { return m_maximum; }
    std::uint64_t Budget() const { return m_budget; }

private:
    using Map = std::map<KEY, ENTRY>;

    static KEY MakeKey(const QString &name, std::int32_t quarterTurns);
    // Evicts least recently used entries other than keep until one more entry of bytes fits.
    void MakeRoom(std::uint64_t bytes, std::size_t extraEntries, const Map::const_iterator &keep);
    void Erase(Map::iterator it);

    const std::int32_t m_maximum;
    const std::uint64_t m_budget;
    Clock m_clock;
    Map m_entries;
    std::uint64_t m_used = 0;
};

/// The bytes a picture is charged in a mask cache: width x height x 3; 0 for no picture.
std::uint64_t MaskPictureBytes(const MaskCache::Bitmap &image);

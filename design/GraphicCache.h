#pragma once
// Loaded graphics kept by name (graphic ids, or picture file names exactly as asked for),
// at most `capacity` of them: a new name evicts the least recently put or got one. Recency
// is a 64-bit counter advanced by every Put and Get, so it never wraps and no two uses tie.
// The document keeps two of 16: for display and for printing.
//
// UI thread only; no lock.

#include "document/JobServices.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>

class CGraphicCache
{
public:
    struct NODE
    {
        GRAPHIC_CACHE_ENTRY entry;
        /// Nanoseconds since the epoch of the disk file's last write; 0 when the graphic did
        /// not come from a disk file.
        std::int64_t fileTime = 0;
        std::uint64_t lastUsed = 0;
    };

    explicit CGraphicCache(std::size_t capacity) : m_capacity(capacity) {}
    ~CGraphicCache() = default;
    CGraphicCache(const CGraphicCache &) = delete;
    CGraphicCache &operator=(const CGraphicCache &) = delete;

    bool Contains(const QString &name) const;
    /// A copy of the entry, its use renewed; an empty entry, changing nothing, for a name not held.
    GRAPHIC_CACHE_ENTRY Get(const QString &name);
    /// 0 for a name not held.
    std::int64_t GetFileTime(const QString &name) const;
    /// Replaces a held name's entry and time; a new name first evicts the least recently
    /// used node when the cache is full.
    void Put(const QString &name, const GRAPHIC_CACHE_ENTRY &entry, std::int64_t fileTime = 0);
    void Remove(const QString &name);
    void Clear() { m_nodes.clear(); }

    std::size_t Count() const { return m_nodes.size(); }
    std::size_t Capacity() const { return m_capacity; }

private:
    // Names are compared as their UTF-8 bytes, letter case counting.
    using MAP = std::map<QByteArray, NODE>;

    std::size_t m_capacity;
    std::uint64_t m_uses = 0;
    MAP m_nodes;
};

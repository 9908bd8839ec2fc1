#pragma once
// Imaging-engine bitmaps kept in memory with the adjustments to apply to them; the
// adjusted (processed) bitmaps are built only when asked for. Bounded by a 32 MiB byte
// budget and an entry limit; the least recently used entry goes first. UI thread only.

#include "common/ColorCorrect.h"
#include "images/ImagesList.h"
#include "engine/imaging/Bitmap.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

// The bytes a bitmap is charged: width x height x 3, plus up to 512 KiB for a held JPEG
// source, plus a third for transparency. 0 for no bitmap.
std::uint64_t EstimateBitmapBytes(const std::shared_ptr<jvqImage::IBitmap> &bitmap);

class CBitmapCache
{
public:
    using Bitmap = std::shared_ptr<jvqImage::IBitmap>;
    // A monotonic clock in milliseconds. 64 bits, so stamps never wrap and the eviction
    // order holds however long the program runs.
    using Clock = std::function<std::uint64_t()>;
    // Makes the new bitmap objects that processing works on.
    using Factory = std::function<Bitmap()>;

    static constexpr std::uint64_t DefaultBudget = 0x2000000; // 32 MiB

    struct ENTRY
    {
        Bitmap source;
        Bitmap processed;      // null while nothing is built; may be the source itself
        Bitmap processedKeyed; // null when not built or the key gives no keyed variant
        COLORCORRECT colorCorrect;
        CHROMAKEY chromaKey;
        std::int32_t rotation = 0;
        std::uint64_t lastUse = 0;
        std::uint64_t sourceBytes = 0;
        std::uint64_t processedBytes = 0;
    };

    explicit CBitmapCache(std::uint32_t entryLimit, Clock clock = {}, Factory factory = {});
    ~CBitmapCache();
    CBitmapCache(const CBitmapCache &) = delete;
    CBitmapCache &operator=(const CBitmapCache &) = delete;

    void Add(const QString &key, const Bitmap &source, const COLORCORRECT &colorCorrect, const CHROMAKEY &chromaKey,
             std::int32_t rotation);
    void SetColorCorrect(const QString &key, const COLORCORRECT &colorCorrect);
    void SetChromaKey(const QString &key, const CHROMAKEY &chromaKey);
    void SetRotation(const QString &key, std::int32_t rotation);
    Bitmap GetSource(const QString &key) const;
    // The processed bitmap (built when needed): without the chroma key when unkeyed is set,
    // else the keyed one when the key gives one. Null when the key is absent or a step of
    // the engine failed. The bitmap stays valid even when trimming evicts its entry.
    Bitmap Get(const QString &key, bool unkeyed);
    Bitmap *GetProcessed(Bitmap *out, const QString &key, bool unkeyed);
    void Remove(const QString &key);
    void RemoveAll();
    bool Contains(const QString &key) const;

    std::uint64_t Budget() const { return m_budget; }
    std::uint64_t Used() const { return m_used; }
    std::uint32_t EntryLimit() const { return m_entryLimit; }
    std::size_t Count() const { return m_entries.size(); }

private:
    using Map = std::map<QString, ENTRY>; // plain text order, case kept

    void ReleaseProcessed(ENTRY &entry, bool withSource);
    void SetSourceImage(ENTRY &entry, std::uint64_t bytes, const Bitmap &bitmap);
    void SetProcessedImages(ENTRY &entry, std::uint64_t bytes, const Bitmap &processed, const Bitmap &keyed);
    void Trim();
    void EvictOldest();
    ENTRY *Process(const QString &key);
    bool BuildProcessed(ENTRY &entry, Bitmap &processed, Bitmap &keyed);

    const std::uint64_t m_budget = DefaultBudget;
    std::uint64_t m_used = 0;
    const std::uint32_t m_entryLimit;
    Map m_entries;
    Clock m_clock;
    Factory m_factory;
};

/*
 * Keeps source pictures under a key together with their rotation, chroma key and colour settings,
 * and makes the corrected pictures from them when first asked. Get goes through Process, which
 * reuses the finished pair or builds it; a changed setting drops that pair and keeps the source.
 * The estimated sizes add up in m_used, so bitmaps have to be set and released through the helpers
 * that adjust it. When m_used passes the budget, or a new key meets the entry limit, the entry
 * unused for longest goes.
 */
#include "images/BitmapCache.h"

#include "images/ImageCorrection.h"
#include "platform/com/Unknown.h"

#include <chrono>

using jvqImage::IBitmap;

namespace {

std::uint64_t SteadyMilliseconds()
{
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

std::uint64_t EstimateBitmapBytes(const std::shared_ptr<IBitmap> &bitmap)
{
    if (!bitmap)
        return 0;
    // Three bytes a pixel, widened to 64 bits before multiplying. A 1000 by 800 picture counts
    // 2,400,000 bytes; a held JPEG source adds at most 524,288, and transparency a third of the
    // sum so far, giving 3,899,050 with both.
    std::uint64_t bytes = std::uint64_t(std::max(bitmap->GetWidth(), 0)) * std::uint64_t(std::max(bitmap->GetHeight(), 0)) * 3;
    if (auto properties = QueryInterface<jvqImage::IBitmapProperties>(bitmap)) {
        if (properties->HoldsJpegSource())
            bytes += std::min<std::uint64_t>(bytes, 0x80000);
        if (properties->HasTransparency())
            bytes += bytes / 3;
    }
    return bytes;
}

CBitmapCache::CBitmapCache(std::uint32_t entryLimit, Clock clock, Factory factory)
    : m_entryLimit(entryLimit), m_clock(clock ? std::move(clock) : Clock(SteadyMilliseconds)),
      m_factory(factory ? std::move(factory) : Factory([] { return jvqImage::CreateBitmap(); }))
{
}

CBitmapCache::~CBitmapCache()
{
    RemoveAll();
}

// Takes the bytes off m_used and sets them to 0, so a second call takes off nothing. Only the
// cache's hold on the bitmaps ends; one that Get gave out lives on with its holder.
void CBitmapCache::ReleaseProcessed(ENTRY &entry, bool withSource)
{
    m_used -= entry.processedBytes;
    entry.processedBytes = 0;
    entry.processedKeyed.reset();
    entry.processed.reset();
    if (withSource) {
        m_used -= entry.sourceBytes;
        entry.sourceBytes = 0;
        entry.source.reset();
    }
}

void CBitmapCache::SetSourceImage(ENTRY &entry, std::uint64_t bytes, const Bitmap &bitmap)
{
    ReleaseProcessed(entry, false);
    m_used -= entry.sourceBytes;
    entry.sourceBytes = bytes;
    m_used += bytes;
    entry.source = bitmap;
}

void CBitmapCache::SetProcessedImages(ENTRY &entry, std::uint64_t bytes, const Bitmap &processed, const Bitmap &keyed)
{
    m_used -= entry.processedBytes;
    entry.processedBytes = bytes;
    m_used += bytes;
    entry.processed = processed;
    entry.processedKeyed = keyed;
}

void CBitmapCache::Add(const QString &key, const Bitmap &source, const COLORCORRECT &colorCorrect,
                       const CHROMAKEY &chromaKey, std::int32_t rotation)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        ENTRY entry;
        entry.colorCorrect = colorCorrect;
        entry.chromaKey = chromaKey;
        entry.rotation = rotation;
        entry.lastUse = m_clock();
        // Makes room before the insert, so the new entry is not a candidate. With a limit of 0 the
        // cache still takes in one entry.
        if (m_entries.size() >= m_entryLimit)
            EvictOldest();
        it = m_entries.emplace(key, std::move(entry)).first;
    } else {
        ReleaseProcessed(it->second, false);
        it->second.colorCorrect = colorCorrect;
        it->second.chromaKey = chromaKey;
        it->second.rotation = rotation;
        it->second.lastUse = m_clock();
    }
    SetSourceImage(it->second, EstimateBitmapBytes(source), source);
    Trim();
}

// An unknown key is ignored. The processed pair is dropped and the next Get makes it again from
// the source; the setters for the chroma key and rotation work the same way.
void CBitmapCache::SetColorCorrect(const QString &key, const COLORCORRECT &colorCorrect)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    ReleaseProcessed(it->second, false);
    it->second.colorCorrect = colorCorrect;
    it->second.lastUse = m_clock();
}

void CBitmapCache::SetChromaKey(const QString &key, const CHROMAKEY &chromaKey)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    ReleaseProcessed(it->second, false);
    it->second.chromaKey = chromaKey;
    it->second.lastUse = m_clock();
}

void CBitmapCache::SetRotation(const QString &key, std::int32_t rotation)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    ReleaseProcessed(it->second, false);
    it->second.rotation = rotation;
    it->second.lastUse = m_clock();
}

// Does not renew lastUse, so reading a source does not keep its entry from being evicted.
CBitmapCache::Bitmap CBitmapCache::GetSource(const QString &key) const
{
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : it->second.source;
}

bool CBitmapCache::Contains(const QString &key) const
{
    return m_entries.count(key) != 0;
}

void CBitmapCache::Remove(const QString &key)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    ReleaseProcessed(it->second, true);
    m_entries.erase(it);
}

void CBitmapCache::RemoveAll()
{
    while (!m_entries.empty()) {
        ReleaseProcessed(m_entries.begin()->second, true);
        m_entries.erase(m_entries.begin());
    }
}

// The last entry stays even when it alone is over the budget; otherwise a single large picture
// could not be held at all.
void CBitmapCache::Trim()
{
    while (m_used > m_budget && m_entries.size() > 1)
        EvictOldest();
}

void CBitmapCache::EvictOldest()
{
    if (m_entries.empty())
        return;
    auto candidate = m_entries.begin();
    for (auto it = std::next(candidate); it != m_entries.end(); ++it)
        if (it->second.lastUse < candidate->second.lastUse)
            candidate = it;
    ReleaseProcessed(candidate->second, true);
    m_entries.erase(candidate);
}

// Rotates first, then keys a second bitmap loaded from the rotated one. keyed stays null when the
// key is off, or when baseColor is 0 outside the parameters mode, and Get then gives the plain
// picture. Returns false on a ComError or when the factory gives nothing.
bool CBitmapCache::BuildProcessed(ENTRY &entry, Bitmap &processed, Bitmap &keyed)
{
    try {
        processed = m_factory();
        if (!processed)
            return false;
        processed->Reset(0);
        processed->LoadFrom(entry.source);
        // The stored rotation counts in 3600ths of what Rotate takes: 5400 becomes 1.5.
        if (entry.rotation != 0)
            processed->Rotate(float(entry.rotation) / 3600.0f);

        const CHROMAKEY &key = entry.chromaKey;
        if (key.enabled && (key.mode == ChromaKeyParameters || key.baseColor != 0)) {
            keyed = m_factory();
            if (!keyed)
                return false;
            keyed->Reset(0);
            keyed->LoadFrom(processed);
            if (key.mode == ChromaKeyParameters) {
                if (auto text = QueryInterface<jvqImage::IChromaKeyText>(keyed)) {
                    text->ApplyChromaKeyText(key.parameters);
                    if (key.HasAreas())
                        if (auto areas = QueryInterface<jvqImage::IChromaKeyAreas>(keyed))
                            areas->ApplyChromaKeyAreas(AreaVectorToText(key.areas1), AreaVectorToText(key.areas2),
                                                       entry.rotation == 0
                                                           ? 0.0f
                                                           : float(double(entry.rotation) / 3600.0 - 1.0));
                }
            } else {
                // With baseColor 2 and an offset of 150 the sum is 390, wrapped to 30 and passed
                // on as 30 / 360, about 0.083.
                int hue = key.hueOffset + (key.baseColor == 1 ? 120 : key.baseColor == 2 ? 240 : -1);
                hue %= 360;
                const int first = key.range1 % 360;
                const int second = key.range2 % 360;
                keyed->HueKey(float(hue) / 360.0f, float(first) / 360.0f, float(second) / 360.0f, key.tolerance1,
                              key.tolerance2);
            }
        }
    } catch (const ComError &) {
        return false;
    }
    return true;
}

CBitmapCache::ENTRY *CBitmapCache::Process(const QString &key)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return nullptr;
    ENTRY &entry = it->second;
    if (entry.processed) {
        entry.lastUse = m_clock();
        return &entry;
    }
    ReleaseProcessed(entry, false);
    // With nothing to correct, the source itself serves as both pictures. They are charged at 0
    // bytes because the source is already counted.
    if (!HasColorCorrection(entry.colorCorrect) && !entry.chromaKey.enabled && entry.rotation == 0) {
        SetProcessedImages(entry, 0, entry.source, entry.source);
    } else {
        Bitmap processed, keyed;
        // A failure leaves the entry in place without a processed picture, so the next call tries
        // again.
        if (!entry.source || !BuildProcessed(entry, processed, keyed))
            return nullptr;
        // Colours are corrected after keying, so the key is matched against the uncorrected
        // colours.
        if (HasColorCorrection(entry.colorCorrect)) {
            ApplyColorCorrection(processed, entry.colorCorrect);
            if (keyed)
                ApplyColorCorrection(keyed, entry.colorCorrect);
        }
        SetProcessedImages(entry, EstimateBitmapBytes(processed) + EstimateBitmapBytes(keyed), processed, keyed);
    }
    entry.lastUse = m_clock();
    return &entry;
}

CBitmapCache::Bitmap CBitmapCache::Get(const QString &key, bool unkeyed)
{
    ENTRY *entry = Process(key);
    if (!entry)
        return nullptr;
    // Held in a local before Trim, which may evict this very entry and leave the pointer dangling.
    Bitmap result = (unkeyed || !entry->processedKeyed) ? entry->processed : entry->processedKeyed;
    Trim();
    return result;
}

CBitmapCache::Bitmap *CBitmapCache::GetProcessed(Bitmap *out, const QString &key, bool unkeyed)
{
    *out = Get(key, unkeyed);
    return out;
}

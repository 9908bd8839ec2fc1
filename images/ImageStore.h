#pragma once
// What a job keeps for its images: the images list, the bitmap cache of display bitmaps, the
// options and bitmap factory the image operations use, and the ring of chroma-key undo steps.
// The job's images part makes it with itself and owns it (JobImages::Store, images/JobImages.h).
// UI thread only, except the images list, which has its own lock.
//
// RegisterImagesJobPart puts the images part into the job file's part table; the
// application calls it once at start-up, before the first document is built.

#include "images/BitmapCache.h"
#include "images/ImageOptions.h"
#include "images/ImagesList.h"
#include "engine/imaging/Bitmap.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CTheDocument;

class CImageStore
{
public:
    using Bitmap = std::shared_ptr<jvqImage::IBitmap>;
    using Factory = std::function<Bitmap()>;

    static constexpr std::uint32_t CacheEntryLimit = 32;
    static constexpr int UndoSteps = 16;

    /// One recorded chroma-key change; undo and redo replay only kind 0.
    struct UNDO_ITEM {
        QString id;
        std::int32_t kind = 0;
        CHROMAKEY before;
        CHROMAKEY after;
    };

    explicit CImageStore(CTheDocument &doc);
    CImageStore(const CImageStore &) = delete;
    CImageStore &operator=(const CImageStore &) = delete;

    CImagesList &List() { return m_list; }
    CBitmapCache &Cache() { return *m_cache; }
    /// Replaces the cache by an empty one on the given clock (tests).
    void ResetCache(CBitmapCache::Clock clock);

    /// The document's own options, else the shell's, else the defaults (the resize option
    /// of the import previews, the application's draft size, no search paths).
    IImageOptions &Options();
    void SetOptions(std::shared_ptr<IImageOptions> options) { m_options = std::move(options); }

    /// Makes every new bitmap the image operations work on (the engine's by default). A null
    /// answer is the engine failing to make one.
    Bitmap NewBitmap() const;
    void SetBitmapFactory(Factory factory)
    {
        m_replacedFactory = bool(factory);
        m_factory = std::move(factory);
    }
    /// True while a factory other than the engine's own makes the store's bitmaps.
    bool HasReplacedBitmapFactory() const { return m_replacedFactory; }
    const Factory &BitmapFactory() const { return m_factory; }

    // The chroma-key undo ring. Indices run modulo UndoSteps; current is at most 15 steps
    // ahead of oldest, so at most 15 steps can be undone.
    std::array<std::vector<UNDO_ITEM>, UndoSteps> undoSlots;
    std::int32_t undoOldest = 0;
    std::int32_t undoLimit = 0;
    std::int32_t undoCurrent = 0;
    bool replaying = false;
    void ResetUndo();

private:
    CTheDocument &m_doc;
    CImagesList m_list;
    std::unique_ptr<CBitmapCache> m_cache;
    std::shared_ptr<IImageOptions> m_options;
    std::shared_ptr<IImageOptions> m_defaultOptions;
    Factory m_factory;
    bool m_replacedFactory = false;
};

/// "-" followed by the id: the element name of an image's storage.
QString MakeImageStorageName(const QString &id);

/// Fills the images place of the process-wide part table (reader, writer, clear, new job).
void RegisterImagesJobPart();
/// The same for one document only (tests, temporary documents built before registration).
void InstallImagesJobPart(CTheDocument &doc);

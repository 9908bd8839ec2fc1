#pragma once
// One of the job's two picture libraries (backgrounds, masks): the table of names, the
// links from images to their picture, the picture streams in the job file and two caches
// of loaded pictures (reduced to the job's final-bitmap budget, and full size).
//
// A picture is stored once by its content: its id is the MD5 of the imaging engine's
// serialisation, so one picture added for two hundred images is one stream. The job file
// keeps a storage per library ("@Backgrounds", "@Masks") with the table in "@List", the
// links in "@Links" and one stream "-" + id per picture, holding the picture twice:
//   u16 0x0100, u32 n1, n1 bytes of the reduced picture, u32 n2, n2 bytes of the full one.
// A save first drops the links of images that are gone and every picture no image uses.
//
// The library reaches the job through IPictureLibraryHost (the document, or a test's
// double). UI thread only; no lock.

#include "document/ObjectLinks.h"
#include "images/BitmapCache.h"
#include "images/MaskCache.h"
#include "images/PictureTables.h"
#include "engine/imaging/Bitmap.h"
#include "platform/storage/Storage.h"

#include <QString>

#include <cstdint>
#include <memory>

using PictureBitmap = std::shared_ptr<jvqImage::IBitmap>;

/// What a picture library needs of the job that holds it.
class IPictureLibraryHost
{
public:
    virtual ~IPictureLibraryHost() = default;
    /// The root storage of the open job file; null when none is open.
    virtual std::shared_ptr<IStorage> Root() = 0;
    /// The document's opener: a missing element is created only when create is set and the
    /// job is not read-only; any failure throws CMyException.
    virtual std::shared_ptr<IStorage> OpenStorage(const std::shared_ptr<IStorage> &parent, const QString &name,
                                                  bool create) = 0;
    virtual std::shared_ptr<IStream> OpenStream(const std::shared_ptr<IStorage> &parent, const QString &name,
                                                bool create) = 0;
    virtual bool IsReadOnly() = 0;
    virtual void SetModified() = 0;
    /// The byte budget of the job's stored final bitmaps (0: no reduction).
    virtual std::uint64_t FinalBudget() = 0;
    /// Whether an image of this id is in the job.
    virtual bool ImageExists(const QString &id) = 0;
};

/// "-" followed by the id.
QString MakePictureStreamName(const QString &id);

/// The picture's id: the MD5 of the engine's serialisation of it, as 25 characters from
/// 0-9 and A-Z; empty for no picture. Failures of the engine are raised as COM errors.
QString ComputePictureId(const PictureBitmap &picture);

/// Writes a picture stream at the stream's position: the version, the picture reduced to
/// budget (copied even when it fits) and the picture itself, each behind its byte length.
/// Failures throw (the engine's as COM errors, the stream's as the archive's stream error).
void WritePictureStream(const std::shared_ptr<IStream> &stream, const PictureBitmap &picture, std::uint64_t budget);

/// Reads a picture stream from the stream's position: the reduced picture, or with
/// fullSize the full one (the reduced block is skipped by its length). Another major
/// version gives no picture; a short stream throws EndOfFile; a damaged picture throws.
PictureBitmap ReadPictureStream(const std::shared_ptr<IStream> &stream, bool fullSize);

class CPictureLibrary
{
public:
    /// Each cache holds at most 16 entries.
    static constexpr std::int32_t CacheEntries = 16;

    CPictureLibrary(const PICTURE_FAMILY &family, IPictureLibraryHost &host, CBitmapCache::Clock clock = {});
    ~CPictureLibrary();
    CPictureLibrary(const CPictureLibrary &) = delete;
    CPictureLibrary &operator=(const CPictureLibrary &) = delete;

    const PICTURE_FAMILY &Family() const { return *m_family; }
    CPictureTable &Table() { return *m_table; }
    const CPictureTable &Table() const { return *m_table; }
    /// member = image id, owner = picture id.
    CObjectLinksOneMany &Links() { return m_links; }
    /// The backgrounds family's caches; the masks family has none of these (E_UNEXPECTED).
    CBitmapCache &BitmapCache(bool fullSize);
    /// The masks family's caches; the backgrounds family has none of these (E_UNEXPECTED).
    MaskCache &PictureCache(bool fullSize);

    // The job file.
    /// Reads the table and the links; a missing storage or stream is no error. Archive errors
    /// propagate: BadSchema naming the family's document unit, line 52 ("@List") or 64
    /// ("@Links"), and the table's and links' own.
    void ReadPart();
    /// Purges, then writes "@List" and "@Links" from their start and cuts each after it.
    void WritePart();
    /// Empties the table, the links and both caches.
    void Clear();
    /// Drops links whose image is gone, then every picture stream that no image links to,
    /// with its table entry and cached pictures. Marks the job modified for each change.
    void PurgeUnused();
    /// The family's storage, created when missing unless the job is read-only.
    std::shared_ptr<IStorage> OpenPartStorage();
    void WriteImage(const QString &id, const PictureBitmap &picture);
    /// No picture when the stream is missing or cannot be read; failures to open the
    /// storage or the stream are thrown.
    PictureBitmap LoadImage(const QString &id, bool fullSize);

    // Adding and fetching.
    /// Stores the picture unless the table already holds its id; returns the id. No picture
    /// throws a COM error E_POINTER before anything is stored. Any failure while storing
    /// is thrown to the caller with nothing added (a stream this call made is destroyed)
    /// and the modified flag as it was.
    QString Add(const PictureBitmap &picture, const QString &name);
    /// Backgrounds: form 0 the cached source, 2 and 4 the cached picture; another form throws
    /// CMyException E_UNEXPECTED (line 309) when the id is cached. A miss loads the reduced
    /// picture into the first cache and returns it whatever the form.
    PictureBitmap GetBackground(const QString &id, int form);
    /// Backgrounds: the full picture, from the second cache.
    PictureBitmap GetBackgroundFull(const QString &id);
    /// Masks: the picture turned counter-clockwise by quarterTurns (0-3), reduced or full.
    PictureBitmap GetMask(const QString &id, std::int32_t quarterTurns, bool fullSize);
    /// The picture's name; empty when the table does not hold id.
    QString Name(const QString &id) const;

private:
    void RemoveFromCaches(const QString &id);
    void ClearCaches();

    const PICTURE_FAMILY *m_family;
    IPictureLibraryHost &m_host;
    std::unique_ptr<CPictureTable> m_table;
    CObjectLinksOneMany m_links;
    std::unique_ptr<CBitmapCache> m_bitmapCaches[2];
    std::unique_ptr<MaskCache> m_maskCaches[2];
};

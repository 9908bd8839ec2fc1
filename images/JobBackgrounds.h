#pragma once
// The job's backgrounds and masks: its two picture libraries, pictures put behind
// (backgrounds) or over (masks) portraits, each stored once by its content in "@Backgrounds"
// / "@Masks" of the job file, with the links from images to them and two caches each
// (reduced to the final-bitmap budget, and full size). One object per job document, made by
// the document from the part this library registers and reached through the job:
// JobBackgrounds::Of(doc).
//
// It keeps which picture each image uses (the links) and reads, writes and clears "@Masks"
// and "@Backgrounds" as the job file's parts (RegisterPictureJobParts); the job's close and
// New empty it through those parts.
//
// UI thread only, as the document.

#include "document/JobParts.h"
#include "images/PictureLibrary.h"

#include <QString>

#include <cstdint>
#include <memory>

class CTheDocument;

class JobBackgrounds : public JobPartObject
{
public:
    /// Made by the job (CTheDocument::Part).
    explicit JobBackgrounds(CTheDocument &doc);
    ~JobBackgrounds() override;
    JobBackgrounds(const JobBackgrounds &) = delete;
    JobBackgrounds &operator=(const JobBackgrounds &) = delete;

    /// The job's backgrounds and masks. Linking this library registers the part; throws
    /// std::logic_error when the job's table lacks it.
    static JobBackgrounds &Of(CTheDocument &doc);
    static const JobBackgrounds &Of(const CTheDocument &doc);

    Backgrounds &GetBackgrounds();
    Masks &GetMasks();
    /// member = image id, owner = picture id.
    CObjectLinksOneMany &GetBackgroundLinks() { return m_backgrounds.Links(); }
    CObjectLinksOneMany &GetMaskLinks() { return m_masks.Links(); }
    /// The reduced pictures' cache, or with fullSize the full pictures' one.
    CBitmapCache &GetBackgroundCache(bool fullSize) { return m_backgrounds.BitmapCache(fullSize); }
    /// The after-print step empties the full-size one with GetMaskCache(true).Clear().
    MaskCache &GetMaskCache(bool fullSize) { return m_masks.PictureCache(fullSize); }
    CPictureLibrary &BackgroundsLibrary() { return m_backgrounds; }
    CPictureLibrary &MasksLibrary() { return m_masks; }

    // ---- The job file
    void ReadBackgroundsPart() { m_backgrounds.ReadPart(); }
    void ReadMasksPart() { m_masks.ReadPart(); }
    /// Purges the pictures no image uses, then writes "@List" and "@Links".
    void WriteBackgroundsPart() { m_backgrounds.WritePart(); }
    void WriteMasksPart() { m_masks.WritePart(); }
    void ClearBackgrounds() { m_backgrounds.Clear(); }
    void ClearMasks() { m_masks.Clear(); }
    void PurgeUnusedBackgrounds() { m_backgrounds.PurgeUnused(); }
    void PurgeUnusedMasks() { m_masks.PurgeUnused(); }
    IStoragePtr OpenBackgroundsStorage() { return m_backgrounds.OpenPartStorage(); }
    IStoragePtr OpenMasksStorage() { return m_masks.OpenPartStorage(); }
    void WriteBackgroundImage(const QString &id, const PictureBitmap &picture)
    {
        m_backgrounds.WriteImage(id, picture);
    }
    void WriteMaskImage(const QString &id, const PictureBitmap &picture) { m_masks.WriteImage(id, picture); }
    PictureBitmap LoadBackgroundImage(const QString &id, bool fullSize)
    {
        return m_backgrounds.LoadImage(id, fullSize);
    }
    PictureBitmap LoadMaskImage(const QString &id, bool fullSize) { return m_masks.LoadImage(id, fullSize); }

    // ---- Adding and fetching
    /// The picture's id; it is stored unless the table holds that id already. A failure is
    /// thrown with nothing added and the modified flag as it was.
    QString AddBackground(const PictureBitmap &picture, const QString &name)
    {
        return m_backgrounds.Add(picture, name);
    }
    QString AddMask(const PictureBitmap &picture, const QString &name) { return m_masks.Add(picture, name); }
    /// Form 0 the cached source, 2 and 4 the cached picture; null for an unknown id.
    PictureBitmap GetBackgroundImage(const QString &id, int form) { return m_backgrounds.GetBackground(id, form); }
    PictureBitmap GetBackgroundImageFull(const QString &id) { return m_backgrounds.GetBackgroundFull(id); }
    /// Turned counter-clockwise by quarterTurns (0-3); null for an unknown id.
    PictureBitmap GetMaskImage(const QString &id, std::int32_t quarterTurns, bool fullSize)
    {
        return m_masks.GetMask(id, quarterTurns, fullSize);
    }
    /// Empty for an unknown id.
    QString GetBackgroundName(const QString &id) const { return m_backgrounds.Name(id); }
    QString GetMaskName(const QString &id) const { return m_masks.Name(id); }

    // ---- Each image's mask and background
    /// Links the image to the picture (an empty id removes the link), raises ImageChangedEvent
    /// and marks the job modified.
    void SetImageMaskName(const QString &id, const QString &maskId);
    QString GetImageMaskName(const QString &id);
    /// Null when the image's mask is off; the link is not read then.
    PictureBitmap GetImageMaskBitmap(const QString &id, bool fullSize);
    void SetImageBackgroundName(const QString &id, const QString &backgroundId);
    QString GetImageBackgroundName(const QString &id);
    /// Null when the image's background is off; the link is not read then.
    PictureBitmap GetImageBackgroundBitmap(const QString &id, bool fullSize);

private:
    void AnnounceLinkChange(const QString &id);

    CTheDocument &m_doc;
    // The job as the libraries' host; declared before them, which keep a reference to it.
    std::unique_ptr<IPictureLibraryHost> m_host;
    CPictureLibrary m_backgrounds;
    CPictureLibrary m_masks;
};

/// The backgrounds and masks parts of the job file, as the document's part table takes them:
/// "@Masks" and "@Backgrounds", read, written and cleared in the table's fixed order.
JobPartOps BackgroundsJobPart();
JobPartOps MasksJobPart();
/// Fills the places Masks and Backgrounds of the process-wide part table. The JobBackgrounds
/// part object itself is registered by linking this library.
void RegisterPictureJobParts();

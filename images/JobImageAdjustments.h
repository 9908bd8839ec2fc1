#pragma once
// An image's adjustments and status: what the screens, print, export and composites ask of one
// image (its number, names, crop and scale, colour correction, chroma key, rotation, import
// correction and status flags), the changes the operator makes to them, the quarter turns and
// bitmap rewrites of its stored draft, and the ring of chroma-key undo steps. One object per
// job document, made by the document from the part this library registers and reached
// through the job: JobImageAdjustments::Of(doc).
//
// The part keeps no state of its own: the adjustments live in each image's record in the
// images list, the display bitmaps in the bitmap cache and the undo ring in the image store
// (images/ImageStore.h), whose clear step empties all three with the job's close and New.
// An id the job does not hold throws E_INVALIDARG from the images list unless a member below
// says otherwise. Each change raises its image event (images/ImageEvents.h) and marks the job
// modified: attribute changes raise their event first, so a sink still sees the old modified
// flag; draft rewrites mark the job first.
//
// The libraries below this one reach an image's number, display name and link through the
// job's image lookup (IJobImageTokens, document/JobServices.h), which the images store answers
// from the records.
//
// UI thread only, as the document.

#include "document/Document.h"
#include "document/JobParts.h"

#include <QString>

#include <cstdint>
#include <memory>

struct CHROMAKEY;
struct COLORCORRECT;
struct CROPSCALE;
struct ID_LIST;
struct IMPORT_ADJUST;

namespace jvqImage {
class IBitmap;
}

class JobImageAdjustments : public JobPartObject
{
public:
    using ImageBitmap = std::shared_ptr<jvqImage::IBitmap>;

    /// Made by the job (CTheDocument::Part).
    explicit JobImageAdjustments(CTheDocument &doc) : m_doc(doc) {}
    JobImageAdjustments(const JobImageAdjustments &) = delete;
    JobImageAdjustments &operator=(const JobImageAdjustments &) = delete;

    /// The job's image adjustments. Linking this library registers the part; throws
    /// std::logic_error when the job's table lacks it.
    static JobImageAdjustments &Of(CTheDocument &doc);

    // ---- Queries.
    bool IsImageBlank(const QString &id);
    /// Empty for an unknown id.
    QString GetImageDisplayName(const QString &id, bool withExtension);
    ID_LIST FindImagesByFileName(const QString &name);
    /// 0 for an unknown id.
    std::int32_t GetImageNumber(const QString &id);
    /// Empty for an unknown id.
    QString GetImageFileName(const QString &id);
    /// With the job's trim to aspect when it is on.
    CROPSCALE GetImageCropScale(const QString &id);
    COLORCORRECT GetImageColorCorrect(const QString &id);
    CHROMAKEY GetImageChromaKey(const QString &id);
    std::int32_t GetImageRotation(const QString &id);
    IMPORT_ADJUST GetImageCorrection(const QString &id);
    bool IsImageOff(const QString &id);
    bool IsImageTagged(const QString &id);
    bool IsImageMaskOn(const QString &id);
    bool IsImageBackgroundOn(const QString &id);
    bool IsImageLinked(const QString &id);

    // ---- Adjustments and status.
    void SetImageCropScale(const QString &id, const CROPSCALE &cropScale);
    void SetImageColorCorrect(const QString &id, const COLORCORRECT &colorCorrect);
    /// Nothing happens for a key equal to the current one; outside an undo or redo the change
    /// is recorded in the current undo step.
    void SetImageChromaKey(const QString &id, const CHROMAKEY &key);
    /// Tenths of a degree, counter-clockwise; the rotation stays within -359..359.
    void RotateImageSlightly(const QString &id, std::int32_t delta);
    /// n quarter turns counter-clockwise of the stored draft and the stored correction; nothing
    /// for a blank or an image without a stored draft.
    void RotateImageQuarterTurns(const QString &id, std::int32_t turns);
    void RotateImageLeft(const QString &id);
    void RotateImage180(const QString &id);
    void RotateImageRight(const QString &id);
    /// Raise ImageStatusEvent when the flag changes.
    void SetImageOff(const QString &id, bool on);
    void SetImageTagged(const QString &id, bool on);
    /// The record's new flags; ImageChangedEvent when the flag changes.
    std::uint32_t SetImageMaskOn(const QString &id, bool on);
    std::uint32_t SetImageBackgroundOn(const QString &id, bool on);
    /// Rebuilds a preview-only image's draft from its disk file; false when nothing was done.
    bool RefreshImageFromDisk(const QString &id);
    /// Rewrites the image's stored bitmaps from the bitmap; raises ImageReplacedEvent.
    void ReplaceImageBitmap(const QString &id, const ImageBitmap &bitmap);

    // ---- Chroma-key undo: a ring of 16 steps, each the key changes of one action (the ring
    // is the image store's; at most 15 steps can be undone).
    void RecordChromaKeyUndo(const QString &id, const CHROMAKEY &oldKey, const CHROMAKEY &newKey);
    /// Closes the current step when it holds a change.
    void BeginChromaKeyUndoStep();
    bool CanUndoChromaKey();
    bool CanRedoChromaKey();
    /// Replays the step's changes backwards; they record nothing.
    void UndoChromaKey();
    void RedoChromaKey();

private:
    CTheDocument &m_doc;
};

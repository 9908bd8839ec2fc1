// The document's queries and changes of one image's adjustments and status, and the ring of
// chroma-key undo steps. Each change raises the image's event and marks the job modified,
// in the order the screens rely on: attribute changes raise their event first, so a sink
// still sees the old modified flag; draft rewrites mark the job first.

#include "document/Document.h"
#include "images/ImageOrientation.h"

#include "common/AspectRatios.h"
#include "common/PathUtils.h"
#include "images/DraftBitmap.h"
#include "images/ImageCorrection.h"
#include "images/ImageEvents.h"
#include "images/ImageStore.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"

namespace {

bool SameAreas(const KEY_AREA_LIST &a, const KEY_AREA_LIST &b)
{
    return a == b;
}

// Keys that look the same to the operator: the fields the key's mode does not use are not
// compared, so a change of one of them alone is no change.
bool SameChromaKey(const CHROMAKEY &a, const CHROMAKEY &b)
{
    // Mode and both area lists must match whatever the mode is, so the test below may look at
    // a.mode alone. Two disabled keys with different settings still count as different.
    if (a.enabled != b.enabled || a.mode != b.mode || !SameAreas(a.areas1, b.areas1) || !SameAreas(a.areas2, b.areas2))
        return false;
    // In this mode a key that differs only in tolerance1, for example, counts as the same, and
    // SetImageChromaKey then drops it without storing the new tolerance.
    if (a.mode == ChromaKeyParameters)
        return a.parameters == b.parameters;
    return a.baseColor == b.baseColor && a.hueOffset == b.hueOffset && a.range1 == b.range1 && a.range2 == b.range2
        && a.tolerance1 == b.tolerance1 && a.tolerance2 == b.tolerance2;
}

constexpr std::int32_t Wrap(std::int32_t index)
{
    // Stepping back from slot 0 asks for -1. The remainder keeps the minus sign, adding UndoSteps
    // gives UndoSteps - 1, and the second remainder leaves that as it is.
    return ((index % CImageStore::UndoSteps) + CImageStore::UndoSteps) % CImageStore::UndoSteps;
}

} // namespace

// ---- queries ---------------------------------------------------------------------------

bool CTheDocument::IsImageBlank(const QString &id)
{
    // The id must be in the list, because the record is used without a Contains test. The same
    // holds for the other queries here that go straight to Get; those for number, file name and
    // display name test first and answer 0 or an empty string.
    return (JobImages::Of(*this).GetImagesList().Get(id)->flags & CImagesList::FlagBlank) != 0;
}

QString CTheDocument::GetImageDisplayName(const QString &id, bool withExtension)
{
    CImagesList &list = JobImages::Of(*this).GetImagesList();
    if (!list.Contains(id))
        return QString();
    const CImagesList::IMAGE &image = *list.Get(id);
    // Only preview-only images have their name cut down from a path. For the others fileName is
    // returned whole and withExtension has no effect.
    if (!image.IsPreviewOnly())
        return image.fileName;
    QString path = image.fileName;
    // Turns backslashes into slashes in a copy, so the path helpers meet a single kind of
    // separator and the record keeps its text.
    path.replace(u'\\', u'/');
    return withExtension ? ::GetPathName(path) : ::GetPathTitle(path);
}

ID_LIST CTheDocument::FindImagesByFileName(const QString &name)
{
    return JobImages::Of(*this).GetImagesList().FindByFileName(name);
}

std::int32_t CTheDocument::GetImageNumber(const QString &id)
{
    CImagesList &list = JobImages::Of(*this).GetImagesList();
    return list.Contains(id) ? list.Get(id)->number : 0;
}

QString CTheDocument::GetImageFileName(const QString &id)
{
    CImagesList &list = JobImages::Of(*this).GetImagesList();
    return list.Contains(id) ? list.Get(id)->fileName : QString();
}

CROPSCALE CTheDocument::GetImageCropScale(const QString &id)
{
    // A copy: the job-wide trim is laid over the answer and the record keeps its own values. A
    // caller that passes this result back to SetImageCropScale while the trim is on stores the
    // trim in the image.
    CROPSCALE cropScale = JobImages::Of(*this).GetImagesList().Get(id)->cropScale;
    const CAspectRatios::TRIM &trim = GetAspectRatios().trim;
    if (trim.on) {
        cropScale.trimToAspect = 1;
        cropScale.aspectWidth = trim.width;
        cropScale.aspectHeight = trim.height;
    }
    return cropScale;
}

COLORCORRECT CTheDocument::GetImageColorCorrect(const QString &id)
{
    return JobImages::Of(*this).GetImagesList().Get(id)->colorCorrect;
}

CHROMAKEY CTheDocument::GetImageChromaKey(const QString &id)
{
    return JobImages::Of(*this).GetImagesList().Get(id)->chromaKey;
}

std::int32_t CTheDocument::GetImageRotation(const QString &id)
{
    return JobImages::Of(*this).GetImagesList().Get(id)->rotation;
}

IMPORT_ADJUST CTheDocument::GetImageCorrection(const QString &id)
{
    return JobImages::Of(*this).GetImagesList().Get(id)->GetCorrection();
}

bool CTheDocument::IsImageOff(const QString &id)
{
    return (JobImages::Of(*this).GetImagesList().Get(id)->flags & CImagesList::FlagOff) != 0;
}

bool CTheDocument::IsImageTagged(const QString &id)
{
    return (JobImages::Of(*this).GetImagesList().Get(id)->flags & CImagesList::FlagTagged) != 0;
}

bool CTheDocument::IsImageMaskOn(const QString &id)
{
    return (JobImages::Of(*this).GetImagesList().Get(id)->flags & CImagesList::FlagMaskOn) != 0;
}

bool CTheDocument::IsImageBackgroundOn(const QString &id)
{
    return (JobImages::Of(*this).GetImagesList().Get(id)->flags & CImagesList::FlagBackgroundOn) != 0;
}

bool CTheDocument::IsImageLinked(const QString &id)
{
    return (JobImages::Of(*this).GetImagesList().Get(id)->flags & CImagesList::FlagPreviewOnly) != 0;
}

// ---- attribute changes -----------------------------------------------------------------

void CTheDocument::SetImageCropScale(const QString &id, const CROPSCALE &cropScale)
{
    CImagesList &list = JobImages::Of(*this).GetImagesList();
    list.Get(id)->cropScale = cropScale;
    // The bitmap cache needs no word of this change: its entries carry colour correction, chroma
    // key and rotation, but no crop.
    list.SetModified();
    ImageCropScaleChangeEvent e(id, -1);
    Fire(&e);
    SetModified();
}

void CTheDocument::SetImageColorCorrect(const QString &id, const COLORCORRECT &colorCorrect)
{
    CImagesList &list = JobImages::Of(*this).GetImagesList();
    list.Get(id)->colorCorrect = colorCorrect;
    list.SetModified();
    // Done before the event, so a sink that repaints at once gets a bitmap with the new correction
    // from the cache.
    JobImages::Of(*this).GetBitmapCache().SetColorCorrect(id, colorCorrect);
    ImageColorCorrectChangeEvent e(id, -1);
    Fire(&e);
    SetModified();
}

void CTheDocument::SetImageChromaKey(const QString &id, const CHROMAKEY &key)
{
    CImagesList &list = JobImages::Of(*this).GetImagesList();
    CImagesList::IMAGE *image = list.Get(id);
    const CHROMAKEY old = image->chromaKey;
    // An equal key ends here: no undo item, no event and no modified mark.
    if (SameChromaKey(old, key))
        return;
    // Undo and redo come through this method too. Recording their changes would write into the
    // ring while it is being replayed and cut off the steps still to be redone.
    if (!JobImages::Of(*this).Store().replaying)
        RecordChromaKeyUndo(id, old, key);
    image->chromaKey = key;
    list.SetModified();
    JobImages::Of(*this).GetBitmapCache().SetChromaKey(id, key);
    ImageChromaKeyChangeEvent e(id, -1);
    Fire(&e);
    SetModified();
}

void CTheDocument::RotateImageSlightly(const QString &id, std::int32_t delta)
{
    CImagesList &list = JobImages::Of(*this).GetImagesList();
    CImagesList::IMAGE *image = list.Get(id);
    // Tenths of a degree, kept within one 36-degree turn either way.
    image->rotation = (image->rotation + delta) % 360;
    list.SetModified();
    // Passes the wrapped value just stored, not the delta, so the cache entry and the record
    // agree.
    JobImages::Of(*this).GetBitmapCache().SetRotation(id, image->rotation);
    ImageRotationChangeEvent e(id, -1);
    Fire(&e);
    SetModified();
}

// ---- draft rewrites --------------------------------------------------------------------

void CTheDocument::RotateImageQuarterTurns(const QString &id, std::int32_t turns)
{
    CImagesList &list = JobImages::Of(*this).GetImagesList();
    if (list.Get(id)->flags & CImagesList::FlagBlank)
        return;
    ImageBitmap draft;
    try {
        draft = JobStoredBitmaps::Of(*this).ReadStoredBitmap(id, false);
    } catch (const CMyException &e) {
        // Only a missing draft is passed over quietly. Any other error goes on to the caller, with
        // nothing changed yet.
        if (e.hr() == STG_E_FILENOTFOUND)
            return; // no stored draft: nothing to turn
        throw;
    }
    // The draft is turned and written before the record changes, so a failing turn (raised
    // by the engine) or write leaves record, draft and cache as they were.
    draft->Rotate(float(turns) * 0.25f);
    JobStoredBitmaps::Of(*this).WriteDraftBitmap(id, draft);

    CImagesList::IMAGE *image = list.Get(id);
    IMPORT_ADJUST correction = image->GetCorrection();
    // The turn is also added to the record because RefreshImageFromDisk and ReplaceImageBitmap
    // apply this correction to new pixels. A stored 3 and another 2 turns make 5 % 4 = 1.
    correction.quarterTurns = (correction.quarterTurns + turns) % 4;
    image->SetCorrection(correction);

    CBitmapCache &cache = JobImages::Of(*this).GetBitmapCache();
    // Replaces an entry only where there is one. Adding the draft regardless would fill the
    // bounded cache with images that were not in it and could push out others.
    if (cache.Contains(id))
        cache.Add(id, draft, image->colorCorrect, image->chromaKey, image->rotation);
    list.SetModified();
    SetModified();
    ImageChangedEvent e(id, image->number);
    Fire(&e);
}

void CTheDocument::RotateImageLeft(const QString &id)
{
    RotateImageQuarterTurns(id, 1);
}

void CTheDocument::RotateImage180(const QString &id)
{
    RotateImageQuarterTurns(id, 2);
}

void CTheDocument::RotateImageRight(const QString &id)
{
    // Positive turns go left, so a right turn is three of them. With a stored 0, -1 would leave -1
    // % 4 = -1 in the record, while 3 stays within 0 to 3.
    RotateImageQuarterTurns(id, 3);
}

bool CTheDocument::RefreshImageFromDisk(const QString &id)
{
    CImagesList &list = JobImages::Of(*this).GetImagesList();
    if (!list.Get(id)->IsPreviewOnly())
        return false;
    const QString path = JobImages::Of(*this).GetImageFilePath(id);
    CImageStore &store = JobImages::Of(*this).Store();
    const ImageBitmap bitmap = store.NewBitmap();
    if (!bitmap)
        ThrowComError(E_NOINTERFACE, QString(), QString(), jvqImage::IID_IBitmap);
    bitmap->Reset(0);
    bitmap->SetStreamOptions(0, 0);
    // Anything but S_OK counts as failure, even another success code. Nothing has been written at
    // this point, so the old draft, the cache entry and the modified flag stay as they were.
    if (bitmap->LoadFile(path, 0) != S_OK)
        return false;
    // The file's own orientation goes on before the draft is made and the record's correction
    // after it, so the operator's turns count from the picture as the file orients it.
    ApplyFileOrientation(bitmap, path);

    // Within the final budget: the draft of a linked image stands in for its final bitmap.
    const ImageBitmap draft =
        CreateDraftBitmap(bitmap, StoredImageSize(), true, store.Options().ResizeDraftOnly(), store.BitmapFactory());
    if (draft)
        ApplyImageCorrection(draft, GetImageCorrection(id));
    JobStoredBitmaps::Of(*this).WriteDraftBitmap(id, draft);

    const CImagesList::IMAGE &image = *list.Get(id);
    CBitmapCache &cache = JobImages::Of(*this).GetBitmapCache();
    if (cache.Contains(id))
        cache.Add(id, draft, image.colorCorrect, image.chromaKey, image.rotation);
    // The image list is not marked as well, since no record changed: only the stored draft is new.
    // A quarter turn marks both because it alters the correction.
    SetModified();
    ImageChangedEvent e(id, image.number);
    Fire(&e);
    return true;
}

void CTheDocument::ReplaceImageBitmap(const QString &id, const ImageBitmap &bitmap)
{
    const IMPORT_ADJUST correction = GetImageCorrection(id);
    // The existing correction goes along with the new bitmap, and the draft that comes back is
    // what the cache receives below. The record itself is only read.
    const ImageBitmap draft =
        JobStoredBitmaps::Of(*this).RewriteImageBitmaps(id, IsImageLinked(id), correction, bitmap);
    const CImagesList::IMAGE &image = *JobImages::Of(*this).GetImagesList().Get(id);
    CBitmapCache &cache = JobImages::Of(*this).GetBitmapCache();
    if (cache.Contains(id))
        cache.Add(id, draft, image.colorCorrect, image.chromaKey, image.rotation);
    ImageReplacedEvent e(id, image.number);
    Fire(&e);
    // The mark follows the event here, whereas a quarter turn and a refresh from disk set it
    // before theirs.
    SetModified();
}

// ---- status flags ----------------------------------------------------------------------

namespace {

// The new flags, or nothing when the bit already has that state.
bool ChangeFlag(CImagesList::IMAGE &image, std::uint32_t bit, bool on)
{
    const std::uint32_t flags = on ? (image.flags | bit) : (image.flags & ~bit);
    // With flags 5, bit 4 and on set, the result is 5 again: false, and the callers raise no event
    // and leave the job unmarked. Turning the same bit off gives 1 and true.
    if (flags == image.flags)
        return false;
    image.flags = flags;
    return true;
}

} // namespace

void CTheDocument::SetImageOff(const QString &id, bool on)
{
    CImagesList &list = JobImages::Of(*this).GetImagesList();
    CImagesList::IMAGE *image = list.Get(id);
    if (!ChangeFlag(*image, CImagesList::FlagOff, on))
        return;
    list.SetModified();
    ImageStatusEvent e(id, image->number);
    Fire(&e);
    SetModified();
}

void CTheDocument::SetImageTagged(const QString &id, bool on)
{
    CImagesList &list = JobImages::Of(*this).GetImagesList();
    CImagesList::IMAGE *image = list.Get(id);
    if (!ChangeFlag(*image, CImagesList::FlagTagged, on))
        return;
    list.SetModified();
    ImageStatusEvent e(id, image->number);
    Fire(&e);
    SetModified();
}

std::uint32_t CTheDocument::SetImageMaskOn(const QString &id, bool on)
{
    CImagesList &list = JobImages::Of(*this).GetImagesList();
    CImagesList::IMAGE *image = list.Get(id);
    if (ChangeFlag(*image, CImagesList::FlagMaskOn, on)) {
        list.SetModified();
        // Mask and background raise the event the draft rewrites use, where off and tagged raise
        // ImageStatusEvent.
        ImageChangedEvent e(id, image->number);
        Fire(&e);
        SetModified();
    }
    // Looked up again because the event's sinks have run in between: the caller gets the flags as
    // they stand now, not as this method set them.
    return list.Get(id)->flags;
}

std::uint32_t CTheDocument::SetImageBackgroundOn(const QString &id, bool on)
{
    CImagesList &list = JobImages::Of(*this).GetImagesList();
    CImagesList::IMAGE *image = list.Get(id);
    if (ChangeFlag(*image, CImagesList::FlagBackgroundOn, on)) {
        list.SetModified();
        ImageChangedEvent e(id, image->number);
        Fire(&e);
        SetModified();
    }
    return list.Get(id)->flags;
}

// ---- chroma-key undo -------------------------------------------------------------------

void CTheDocument::RecordChromaKeyUndo(const QString &id, const CHROMAKEY &oldKey, const CHROMAKEY &newKey)
{
    CImageStore &store = JobImages::Of(*this).Store();
    // undoCurrent is the slot that collects changes, undoOldest the first step that can be undone,
    // undoLimit the end of those that can be redone. Current and limit differ only after an undo,
    // and the slot then still holds the undone step, which has to be emptied before a new change
    // goes in.
    if (store.undoCurrent != store.undoLimit) {
        // A change after undoing forgets the undone steps.
        store.undoLimit = store.undoCurrent;
        store.undoSlots[std::size_t(store.undoCurrent)].clear();
    }
    store.undoSlots[std::size_t(store.undoCurrent)].push_back({id, 0, oldKey, newKey});
}

void CTheDocument::BeginChromaKeyUndoStep()
{
    CImageStore &store = JobImages::Of(*this).Store();
    // An empty slot stays the open one, so calling this repeatedly makes no empty steps.
    if (store.undoSlots[std::size_t(store.undoCurrent)].empty())
        return;
    store.undoCurrent = Wrap(store.undoCurrent + 1);
    // Current equal to oldest means nothing to undo, so a full ring gives up its oldest step to
    // keep the two apart. With four slots, oldest 0 and current 3, current moves to 0 and oldest
    // to 1, leaving steps 1, 2 and 3.
    if (store.undoCurrent == store.undoOldest)
        store.undoOldest = Wrap(store.undoOldest + 1);
    store.undoLimit = store.undoCurrent;
    // After a full round the slot still holds the items of the step just given up.
    store.undoSlots[std::size_t(store.undoCurrent)].clear();
}

bool CTheDocument::CanUndoChromaKey()
{
    CImageStore &store = JobImages::Of(*this).Store();
    // Changes in the slot still open do not count: they can be undone only after
    // BeginChromaKeyUndoStep has moved on from it.
    return store.undoCurrent != store.undoOldest;
}

bool CTheDocument::CanRedoChromaKey()
{
    CImageStore &store = JobImages::Of(*this).Store();
    return store.undoCurrent != store.undoLimit;
}

namespace {

// Sets the flag for the length of one replay, also when a key change throws.
class Replaying
{
public:
    explicit Replaying(bool &flag) : m_flag(flag) { m_flag = true; }
    // Sets false and not the earlier value, so replays must not be nested: the inner one would
    // switch recording on again for the rest of the outer.
    ~Replaying() { m_flag = false; }
    Replaying(const Replaying &) = delete;
    Replaying &operator=(const Replaying &) = delete;

private:
    bool &m_flag;
};

} // namespace

void CTheDocument::UndoChromaKey()
{
    CImageStore &store = JobImages::Of(*this).Store();
    if (store.undoCurrent == store.undoOldest)
        return;
    // Moved before the replay, so sinks of the key events already see the state after the undo.
    store.undoCurrent = Wrap(store.undoCurrent - 1);
    // A copy: the replayed changes must not touch the items being walked.
    const std::vector<CImageStore::UNDO_ITEM> items = store.undoSlots[std::size_t(store.undoCurrent)];
    Replaying replay(store.replaying);
    // Backwards, because a step may change one image twice. For A to B and then B to C, this sets
    // B and then A; walking forwards would end at B.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->kind == 0)
            SetImageChromaKey(it->id, it->before);
}

void CTheDocument::RedoChromaKey()
{
    CImageStore &store = JobImages::Of(*this).Store();
    if (store.undoCurrent == store.undoLimit)
        return;
    const std::vector<CImageStore::UNDO_ITEM> items = store.undoSlots[std::size_t(store.undoCurrent)];
    {
        Replaying replay(store.replaying);
        // In recorded order, so the last change of an image wins. Items of a kind other than 0,
        // the kind RecordChromaKeyUndo writes, are passed over.
        for (const auto &item : items)
            if (item.kind == 0)
                SetImageChromaKey(item.id, item.after);
    }
    // Moved only after the replay: if a key change throws, the step can still be redone.
    store.undoCurrent = Wrap(store.undoCurrent + 1);
}

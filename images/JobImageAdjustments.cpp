// The job's image adjustments part: the queries and changes of one image's adjustments and
// status, and the ring of chroma-key undo steps. Each change raises the image's event and
// marks the job modified, in the order the screens rely on: attribute changes raise their
// event first, so a sink still sees the old modified flag; draft rewrites mark the job first.

#include "images/JobImageAdjustments.h"

#include "common/AspectRatios.h"
#include "common/PathUtils.h"
#include "images/DraftBitmap.h"
#include "images/ImageCorrection.h"
#include "images/ImageEvents.h"
#include "images/ImageOrientation.h"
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
    // The on state, the mode and both area lists count whatever the mode, so they are compared
    // before the fields that belong to one mode only.
    if (a.enabled != b.enabled || a.mode != b.mode || !SameAreas(a.areas1, b.areas1) || !SameAreas(a.areas2, b.areas2))
        return false;
    if (a.mode == ChromaKeyParameters)
        return a.parameters == b.parameters;
    // Outside the parameters mode the base colour, hue offset, ranges and tolerances decide. Two
    // keys that differ only in their parameters are equal here, and SetImageChromaKey then keeps
    // the old ones in the record.
    return a.baseColor == b.baseColor && a.hueOffset == b.hueOffset && a.range1 == b.range1 && a.range2 == b.range2
           && a.tolerance1 == b.tolerance1 && a.tolerance2 == b.tolerance2;
}

// Brings a slot number back into the ring. The remainder of a negative number is negative in C++,
// so the ring size is added before the second remainder: with 16 steps, -1 becomes 15, and 16
// becomes 0.
constexpr std::int32_t Wrap(std::int32_t index)
{
    return ((index % CImageStore::UndoSteps) + CImageStore::UndoSteps) % CImageStore::UndoSteps;
}

// Every program that links the images can reach the job's image adjustments.
const bool kJobImageAdjustmentsRegistered = (RegisterJobPartObject<JobImageAdjustments>(), true);

} // namespace

// Looks the part up by its type in the job. The constant named here registers that type while the
// program's static objects are set up, so calls belong after that stage.
JobImageAdjustments &JobImageAdjustments::Of(CTheDocument &doc)
{
    (void)kJobImageAdjustmentsRegistered;
    return doc.Part<JobImageAdjustments>();
}

// ---- queries ---------------------------------------------------------------------------

bool JobImageAdjustments::IsImageBlank(const QString &id)
{
    return (JobImages::Of(m_doc).GetImagesList().Get(id)->flags & CImagesList::FlagBlank) != 0;
}

// An image that is not preview-only gives its file name unchanged, whatever withExtension says.
// For a preview-only image the file name is a path, which is cut down to its last part;
// backslashes become slashes first, so both kinds of separator are split alike.
QString JobImageAdjustments::GetImageDisplayName(const QString &id, bool withExtension)
{
    CImagesList &list = JobImages::Of(m_doc).GetImagesList();
    if (!list.Contains(id))
        return QString();
    const CImagesList::IMAGE &image = *list.Get(id);
    if (!image.IsPreviewOnly())
        return image.fileName;
    QString path = image.fileName;
    path.replace(u'\\', u'/');
    return withExtension ? ::GetPathName(path) : ::GetPathTitle(path);
}

ID_LIST JobImageAdjustments::FindImagesByFileName(const QString &name)
{
    return JobImages::Of(m_doc).GetImagesList().FindByFileName(name);
}

std::int32_t JobImageAdjustments::GetImageNumber(const QString &id)
{
    CImagesList &list = JobImages::Of(m_doc).GetImagesList();
    return list.Contains(id) ? list.Get(id)->number : 0;
}

// For a linked image this is the path as recorded, which need not be where the file is now;
// JobImages::GetImageFilePath resolves it against the job's own path and the search paths.
QString JobImageAdjustments::GetImageFileName(const QString &id)
{
    CImagesList &list = JobImages::Of(m_doc).GetImagesList();
    return list.Contains(id) ? list.Get(id)->fileName : QString();
}

// Works on a copy of the record's value: the job-wide trim, when on, replaces the image's own
// aspect in the answer, and the record keeps what it had. Passing the answer on to
// SetImageCropScale would write the job's trim into the image.
CROPSCALE JobImageAdjustments::GetImageCropScale(const QString &id)
{
    CROPSCALE cropScale = JobImages::Of(m_doc).GetImagesList().Get(id)->cropScale;
    const CAspectRatios::TRIM &trim = m_doc.GetAspectRatios().trim;
    if (trim.on) {
        cropScale.trimToAspect = 1;
        cropScale.aspectWidth = trim.width;
        cropScale.aspectHeight = trim.height;
    }
    return cropScale;
}

COLORCORRECT JobImageAdjustments::GetImageColorCorrect(const QString &id)
{
    return JobImages::Of(m_doc).GetImagesList().Get(id)->colorCorrect;
}

CHROMAKEY JobImageAdjustments::GetImageChromaKey(const QString &id)
{
    return JobImages::Of(m_doc).GetImagesList().Get(id)->GetChromaKey();
}

std::int32_t JobImageAdjustments::GetImageRotation(const QString &id)
{
    return JobImages::Of(m_doc).GetImagesList().Get(id)->rotation;
}

IMPORT_ADJUST JobImageAdjustments::GetImageCorrection(const QString &id)
{
    return JobImages::Of(m_doc).GetImagesList().Get(id)->GetCorrection();
}

bool JobImageAdjustments::IsImageOff(const QString &id)
{
    return (JobImages::Of(m_doc).GetImagesList().Get(id)->flags & CImagesList::FlagOff) != 0;
}

bool JobImageAdjustments::IsImageTagged(const QString &id)
{
    return (JobImages::Of(m_doc).GetImagesList().Get(id)->flags & CImagesList::FlagTagged) != 0;
}

bool JobImageAdjustments::IsImageMaskOn(const QString &id)
{
    return (JobImages::Of(m_doc).GetImagesList().Get(id)->flags & CImagesList::FlagMaskOn) != 0;
}

bool JobImageAdjustments::IsImageBackgroundOn(const QString &id)
{
    return (JobImages::Of(m_doc).GetImagesList().Get(id)->flags & CImagesList::FlagBackgroundOn) != 0;
}

// Linked and preview-only are the same flag: the job stores a draft, and the full-quality picture
// is read from the disk file.
bool JobImageAdjustments::IsImageLinked(const QString &id)
{
    return (JobImages::Of(m_doc).GetImagesList().Get(id)->flags & CImagesList::FlagPreviewOnly) != 0;
}

// ---- attribute changes -----------------------------------------------------------------

void JobImageAdjustments::SetImageCropScale(const QString &id, const CROPSCALE &cropScale)
{
    CImagesList &list = JobImages::Of(m_doc).GetImagesList();
    list.Get(id)->cropScale = cropScale;
    // The bitmap cache is not told, because crop and scale are not among the values a cached
    // bitmap is added with; those are the draft, colour correction, chroma key and rotation.
    list.SetModified();
    ImageCropScaleChangeEvent e(id, -1);
    m_doc.FireEvent(e);
    m_doc.SetModified();
}

void JobImageAdjustments::SetImageColorCorrect(const QString &id, const COLORCORRECT &colorCorrect)
{
    CImagesList &list = JobImages::Of(m_doc).GetImagesList();
    list.Get(id)->colorCorrect = colorCorrect;
    list.SetModified();
    // The cache gets the new values before the event goes out, so a sink that redraws at once asks
    // a cache that already knows them.
    JobImages::Of(m_doc).GetBitmapCache().SetColorCorrect(id, colorCorrect);
    ImageColorCorrectChangeEvent e(id, -1);
    m_doc.FireEvent(e);
    m_doc.SetModified();
}

void JobImageAdjustments::SetImageChromaKey(const QString &id, const CHROMAKEY &key)
{
    CImagesList &list = JobImages::Of(m_doc).GetImagesList();
    CImagesList::IMAGE *image = list.Get(id);
    const CHROMAKEY old = image->GetChromaKey();
    if (SameChromaKey(old, key))
        return;
    // Undo and redo change keys through this method too. If their changes were recorded,
    // RecordChromaKeyUndo would find undoCurrent away from undoLimit, drop the steps that can be
    // redone and empty the slot being replayed.
    if (!JobImages::Of(m_doc).Store().replaying)
        RecordChromaKeyUndo(id, old, key);
    image->SetChromaKey(key);
    list.SetModified();
    JobImages::Of(m_doc).GetBitmapCache().SetChromaKey(id, key);
    ImageChromaKeyChangeEvent e(id, -1);
    m_doc.FireEvent(e);
    m_doc.SetModified();
}

// The remainder keeps the sign of the sum: 350 plus 20 is stored as 10, and -350 minus 20 as -10.
// The stored draft is left alone; RenderImageSource turns the full-quality bitmap by the recorded
// angle, 10 being 10/3600 of a full turn.
void JobImageAdjustments::RotateImageSlightly(const QString &id, std::int32_t delta)
{
    CImagesList &list = JobImages::Of(m_doc).GetImagesList();
    CImagesList::IMAGE *image = list.Get(id);
    // Tenths of a degree, kept within one 36-degree turn either way.
    image->rotation = (image->rotation + delta) % 360;
    list.SetModified();
    JobImages::Of(m_doc).GetBitmapCache().SetRotation(id, image->rotation);
    ImageRotationChangeEvent e(id, -1);
    m_doc.FireEvent(e);
    m_doc.SetModified();
}

// ---- draft rewrites --------------------------------------------------------------------

void JobImageAdjustments::RotateImageQuarterTurns(const QString &id, std::int32_t turns)
{
    // Only the draft is turned here. The stored final bitmap or the linked file stays as it is and
    // gets its turns from the record's correction whenever RenderImageSource makes the
    // full-quality bitmap, so the draft and quarterTurns must change together.
    CImagesList &list = JobImages::Of(m_doc).GetImagesList();
    if (list.Get(id)->flags & CImagesList::FlagBlank)
        return;
    ImageBitmap draft;
    try {
        // False picks the draft; true would pick the final bitmap.
        draft = JobStoredBitmaps::Of(m_doc).ReadStoredBitmap(id, false);
    } catch (const CMyException &e) {
        if (e.hr() == STG_E_FILENOTFOUND)
            return; // no stored draft: nothing to turn
        throw;
    }
    // The draft is turned and written before the record changes, so a failing turn (raised
    // by the engine) or write leaves record, draft and cache as they were.
    draft->Rotate(float(turns) * 0.25f);
    JobStoredBitmaps::Of(m_doc).WriteDraftBitmap(id, draft);

    CImagesList::IMAGE *image = list.Get(id);
    IMPORT_ADJUST correction = image->GetCorrection();
    // Full turns drop out of the count: 3 with 2 more is 5 and is stored as 1, while the draft
    // above was turned by 2 * 0.25, half a turn.
    correction.quarterTurns = (correction.quarterTurns + turns) % 4;
    image->SetCorrection(correction);

    CBitmapCache &cache = JobImages::Of(m_doc).GetBitmapCache();
    // Only a bitmap the cache already holds is replaced. For an image not in it, GetImageBitmap
    // reads the new draft from the job when it is next asked.
    if (cache.Contains(id))
        cache.Add(id, draft, image->colorCorrect, image->GetChromaKey(), image->rotation);
    list.SetModified();
    m_doc.SetModified();
    ImageChangedEvent e(id, image->number);
    m_doc.FireEvent(e);
}

void JobImageAdjustments::RotateImageLeft(const QString &id)
{
    RotateImageQuarterTurns(id, 1);
}

void JobImageAdjustments::RotateImage180(const QString &id)
{
    RotateImageQuarterTurns(id, 2);
}

// Three quarter turns counter-clockwise are one clockwise. Passing 3 instead of -1 keeps a stored
// count of 0 to 3 in that range: 0 becomes 3, not -1.
void JobImageAdjustments::RotateImageRight(const QString &id)
{
    RotateImageQuarterTurns(id, 3);
}

// Loads the linked file, turns it upright, makes a draft of it and applies the image's correction
// before storing it. A file that cannot be loaded ends the method before anything is written, so
// the old draft stays in use.
bool JobImageAdjustments::RefreshImageFromDisk(const QString &id)
{
    CImagesList &list = JobImages::Of(m_doc).GetImagesList();
    if (!list.Get(id)->IsPreviewOnly())
        return false;
    const QString path = JobImages::Of(m_doc).GetImageFilePath(id);
    CImageStore &store = JobImages::Of(m_doc).Store();
    const ImageBitmap bitmap = store.NewBitmap();
    if (!bitmap)
        ThrowComError(E_NOINTERFACE, QString(), QString(), jvqImage::IID_IBitmap);
    bitmap->Reset(0);
    bitmap->SetStreamOptions(0, 0);
    if (bitmap->LoadFile(path, 0) != S_OK)
        return false;
    // The file's orientation comes before the image's correction, as in LoadImageFile, because the
    // recorded turns count from the upright picture. Swapping the two would show a turned or
    // flipped picture differently from its full-quality bitmap.
    ApplyFileOrientation(bitmap, path);

    // Within the final budget: the draft of a linked image stands in for its final bitmap.
    const ImageBitmap draft = CreateDraftBitmap(bitmap, m_doc.StoredImageSize(), true,
                                                store.Options().ResizeDraftOnly(), store.BitmapFactory());
    if (draft)
        ApplyImageCorrection(draft, GetImageCorrection(id));
    JobStoredBitmaps::Of(m_doc).WriteDraftBitmap(id, draft);

    const CImagesList::IMAGE &image = *list.Get(id);
    CBitmapCache &cache = JobImages::Of(m_doc).GetBitmapCache();
    if (cache.Contains(id))
        cache.Add(id, draft, image.colorCorrect, image.GetChromaKey(), image.rotation);
    // The images list is not marked, since the record is only read here; what changed is the
    // draft.
    m_doc.SetModified();
    ImageChangedEvent e(id, image.number);
    m_doc.FireEvent(e);
    return true;
}

// The record stays as it is: its correction and link state go to RewriteImageBitmaps along with
// the new picture, and the draft that comes back replaces the cached one. That happens before the
// event, so a sink that redraws finds the new picture.
void JobImageAdjustments::ReplaceImageBitmap(const QString &id, const ImageBitmap &bitmap)
{
    const IMPORT_ADJUST correction = GetImageCorrection(id);
    const ImageBitmap draft =
        JobStoredBitmaps::Of(m_doc).RewriteImageBitmaps(id, IsImageLinked(id), correction, bitmap);
    const CImagesList::IMAGE &image = *JobImages::Of(m_doc).GetImagesList().Get(id);
    CBitmapCache &cache = JobImages::Of(m_doc).GetBitmapCache();
    if (cache.Contains(id))
        cache.Add(id, draft, image.colorCorrect, image.GetChromaKey(), image.rotation);
    ImageReplacedEvent e(id, image.number);
    m_doc.FireEvent(e);
    m_doc.SetModified();
}

// ---- status flags ----------------------------------------------------------------------

namespace {

// Sets or clears one status bit of the image; a change marks the images list, raises E for the
// image and marks the job. The record's flags afterwards (read again: a sink may change them).
template <class E>
std::uint32_t ChangeFlag(CTheDocument &doc, const QString &id, std::uint32_t bit, bool on)
{
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    CImagesList::IMAGE &image = *list.Get(id);
    // The other bits are kept: with flags 5, switching bit 2 on gives 7, and switching it off
    // leaves 5.
    const std::uint32_t flags = on ? (image.flags | bit) : (image.flags & ~bit);
    // Asking for the state the flag already has raises no event and does not mark the job.
    if (flags != image.flags) {
        image.flags = flags;
        list.SetModified();
        E e(id, image.number);
        doc.FireEvent(e);
        doc.SetModified();
    }
    return list.Get(id)->flags;
}

} // namespace

void JobImageAdjustments::SetImageOff(const QString &id, bool on)
{
    ChangeFlag<ImageStatusEvent>(m_doc, id, CImagesList::FlagOff, on);
}

void JobImageAdjustments::SetImageTagged(const QString &id, bool on)
{
    ChangeFlag<ImageStatusEvent>(m_doc, id, CImagesList::FlagTagged, on);
}

std::uint32_t JobImageAdjustments::SetImageMaskOn(const QString &id, bool on)
{
    return ChangeFlag<ImageChangedEvent>(m_doc, id, CImagesList::FlagMaskOn, on);
}

std::uint32_t JobImageAdjustments::SetImageBackgroundOn(const QString &id, bool on)
{
    return ChangeFlag<ImageChangedEvent>(m_doc, id, CImagesList::FlagBackgroundOn, on);
}

// ---- chroma-key undo -------------------------------------------------------------------

void JobImageAdjustments::RecordChromaKeyUndo(const QString &id, const CHROMAKEY &oldKey, const CHROMAKEY &newKey)
{
    CImageStore &store = JobImages::Of(m_doc).Store();
    // With undoCurrent 3 and undoLimit 5, steps 3 and 4 could be redone; the limit drops to 3 and
    // slot 3 is emptied, or the new change would join the undone ones. Slot 4 can keep its items,
    // because BeginChromaKeyUndoStep empties a slot on entering it.
    if (store.undoCurrent != store.undoLimit) {
        // A change after undoing forgets the undone steps.
        store.undoLimit = store.undoCurrent;
        store.undoSlots[std::size_t(store.undoCurrent)].clear();
    }
    // Changes recorded before the step is closed share one slot and are undone together. The 0 is
    // the kind that undo and redo look for.
    store.undoSlots[std::size_t(store.undoCurrent)].push_back({id, 0, oldKey, newKey});
}

// Call this between two actions of the operator, or their changes become one step. An action that
// changed no key leaves the slot empty, and the slot is then used again instead of becoming a step
// without effect.
void JobImageAdjustments::BeginChromaKeyUndoStep()
{
    CImageStore &store = JobImages::Of(m_doc).Store();
    if (store.undoSlots[std::size_t(store.undoCurrent)].empty())
        return;
    store.undoCurrent = Wrap(store.undoCurrent + 1);
    // The ring is full when the open slot reaches the oldest step, so that step is forgotten: with
    // 16 slots, going from 15 to 0 while the oldest is 0 moves the oldest to 1. Without this,
    // equal indexes would read as nothing to undo, though 15 closed steps remain.
    if (store.undoCurrent == store.undoOldest)
        store.undoOldest = Wrap(store.undoOldest + 1);
    store.undoLimit = store.undoCurrent;
    store.undoSlots[std::size_t(store.undoCurrent)].clear();
}

// Counts closed steps only: changes in the open slot cannot be undone until BeginChromaKeyUndoStep
// closes it.
bool JobImageAdjustments::CanUndoChromaKey()
{
    CImageStore &store = JobImages::Of(m_doc).Store();
    return store.undoCurrent != store.undoOldest;
}

bool JobImageAdjustments::CanRedoChromaKey()
{
    CImageStore &store = JobImages::Of(m_doc).Store();
    return store.undoCurrent != store.undoLimit;
}

namespace {

// Sets the flag for the length of one replay, also when a key change throws.
class Replaying
{
public:
    // Keeps a reference, so the flag must outlive this object. The destructor sets it to false,
    // not to its former value, so replays must not be nested.
    explicit Replaying(bool &flag) : m_flag(flag) { m_flag = true; }
    ~Replaying() { m_flag = false; }
    // A copy would clear the flag when it is destroyed, while the replay is still running.
    Replaying(const Replaying &) = delete;
    Replaying &operator=(const Replaying &) = delete;

private:
    bool &m_flag;
};

} // namespace

// Steps back first, because undoCurrent names the open slot and the last closed step lies before
// it; from slot 0 that is the last slot of the ring. The keys go through SetImageChromaKey, so
// cache, events and modified mark follow as for any change.
void JobImageAdjustments::UndoChromaKey()
{
    CImageStore &store = JobImages::Of(m_doc).Store();
    if (store.undoCurrent == store.undoOldest)
        return;
    store.undoCurrent = Wrap(store.undoCurrent - 1);
    // A copy: the replayed changes must not touch the items being walked.
    const std::vector<CImageStore::UNDO_ITEM> items = store.undoSlots[std::size_t(store.undoCurrent)];
    Replaying replay(store.replaying);
    // Backwards, because one step may change an image more than once: after A to B and B to C, the
    // walk sets B and then A, while a forward walk would end at B.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->kind == 0)
            SetImageChromaKey(it->id, it->before);
}

// Replays the step at undoCurrent in its recorded order, so an image changed from A to B to C ends
// at C again.
void JobImageAdjustments::RedoChromaKey()
{
    CImageStore &store = JobImages::Of(m_doc).Store();
    if (store.undoCurrent == store.undoLimit)
        return;
    const std::vector<CImageStore::UNDO_ITEM> items = store.undoSlots[std::size_t(store.undoCurrent)];
    {
        Replaying replay(store.replaying);
        for (const auto &item : items)
            if (item.kind == 0)
                SetImageChromaKey(item.id, item.after);
    }
    // Moves on only after the whole step is replayed, so a key change that throws leaves the step
    // available for another redo.
    store.undoCurrent = Wrap(store.undoCurrent + 1);
}

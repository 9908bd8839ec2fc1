// The job's image operations part: inserting, placing, replacing, removing, renumbering and
// duplicating the job's images.

#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"

#include "common/MyException.h"
#include "common/ObjectID.h"
#include "document/MatchTable.h"
#include "images/BitmapCache.h"
#include "images/ImageDefaults.h"
#include "images/ImageEvents.h"
#include "images/ImageStore.h"
#include "images/ImagesList.h"
#include "images/ImportState.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageLinks.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"
#include "platform/storage/Storage.h"

#include <algorithm>
#include <cstdlib>

namespace {

using IMAGE = CImagesList::IMAGE;

constexpr const char *kOperationsSource = "JobImageOperations";

// An empty id makes a blank placeholder: it gets a fresh id and FlagBlank. Crop, colour and chroma
// key come from the program's defaults, and the import adjustment goes into the record only for a
// preview-only image. DuplicateImage depends on this, as it has to carry over the source's own
// settings afterwards.
IMAGE NewRecord(const QString &id, std::int32_t number, const QString &fileName, bool previewOnly,
                const IMPORT_ADJUST &adjust)
{
    const ImageDefaults &defaults = ImageDefaults::Instance();
    IMAGE image;
    image.number = number;
    image.fileName = fileName;
    image.cropScale = defaults.CropScale;
    image.colorCorrect = defaults.ColorCorrect;
    image.SetChromaKey(defaults.ChromaKey);
    image.rotation = 0;
    image.flags = CImagesList::FlagReplaced;
    if (id.isEmpty()) {
        image.id = NewObjectIDText();
        image.flags |= CImagesList::FlagBlank;
    } else {
        image.id = id;
    }
    if (previewOnly) {
        image.flags |= CImagesList::FlagPreviewOnly;
        image.SetCorrection(adjust);
    }
    return image;
}

// Searches from the front and throws E_INVALIDARG when no record has the id, so a caller never
// gets a position outside the list. It is needed because SetAt takes a position while the callers
// hold an id.
int PositionOf(CImagesList &list, const QString &id)
{
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i)->id == id)
            return i;
    throw CMyException(E_INVALIDARG, "E_INVALIDARG", kOperationsSource, __LINE__);
}

// Puts whatever is set back when the scope ends, also by an exception.
template <class Restore>
class ScopeExit
{
public:
    // The restore action runs once, in the destructor. It must not let an exception out: a
    // destructor is noexcept by default, so that would end the program.
    explicit ScopeExit(Restore restore) : m_restore(std::move(restore)) {}
    ~ScopeExit() { m_restore(); }
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;

private:
    Restore m_restore;
};

// Every program that links the images can reach the job's image operations.
const bool kJobImageOperationsRegistered = (RegisterJobPartObject<JobImageOperations>(), true);

} // namespace

// The image at a number gets the bitmap stored under newId. The old storage is moved aside
// first and destroyed only once the new one carries the record's id: a rename that fails
// puts the old storage back and leaves the record as it was.
static void ReplaceNumber(CTheDocument &doc, std::int32_t number, const QString &newId, const QString &fileName,
                          bool previewOnly, const IMPORT_ADJUST &adjust, bool markReplaced)
{
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    // The number must belong to an image in the list. The record is copied by value because its id
    // and flags are still needed after SetAt has overwritten the entry.
    const IMAGE old = *list.GetByNumber(number);
    const int position = PositionOf(list, old.id);

    std::uint32_t flags = old.flags;
    // FlagBlank and FlagPreviewOnly are set or cleared to fit the new bitmap, and the record's
    // other flags carry over. FlagReplaced is only ever added here: with markReplaced false it
    // stays as it was.
    flags = newId.isEmpty() ? (flags | CImagesList::FlagBlank) : (flags & ~std::uint32_t(CImagesList::FlagBlank));
    flags = previewOnly ? (flags | CImagesList::FlagPreviewOnly) : (flags & ~std::uint32_t(CImagesList::FlagPreviewOnly));
    if (markReplaced)
        flags |= CImagesList::FlagReplaced;

    {
        // The lock covers just the storage renames and the destroy. It is released at the end of
        // this block, before the list is changed and the events are raised.
        std::lock_guard lock(doc.StorageLock());
        const IStoragePtr images = JobStoredBitmaps::Of(doc).OpenImagesStorage();
        const QString oldName = MakeImageStorageName(old.id);
        // A fresh object id gives the storage moved aside a name that no image's storage has.
        const QString asideName = MakeImageStorageName(NewObjectIDText());
        const bool hadStorage = StorageExists(images, oldName);
        if (hadStorage) {
            const HRESULT hr = images->RenameElement(oldName, asideName);
            if (FAILED(hr))
                throw CMyException(hr, "RenameElement", kOperationsSource, __LINE__);
        }
        if (!newId.isEmpty()) {
            // The new storage takes over the old record's name, so the image keeps its id and
            // whatever refers to it by id still holds. After this newId no longer names a storage.
            // With an empty newId nothing is renamed, and the image is left without a storage.
            const HRESULT hr = images->RenameElement(MakeImageStorageName(newId), oldName);
            if (FAILED(hr)) {
                if (hadStorage)
                    images->RenameElement(asideName, oldName);
                throw CMyException(hr, "RenameElement", kOperationsSource, __LINE__);
            }
        }
        if (hadStorage)
            images->DestroyElement(asideName);
    }

    const ImageDefaults &defaults = ImageDefaults::Instance();
    // Starts from the old record, so what isn't set below, such as the rotation, survives the
    // replacement. Crop, colour and chroma key go back to the defaults.
    IMAGE image = old;
    image.fileName = fileName;
    image.cropScale = defaults.CropScale;
    image.colorCorrect = defaults.ColorCorrect;
    image.SetChromaKey(defaults.ChromaKey);
    image.flags = flags;
    if (previewOnly)
        image.SetCorrection(adjust);
    list.SetAt(position, image);
    list.SetModified();

    // The id stays the same while the bitmap behind it is new, so an entry left in the cache would
    // go on showing the replaced picture.
    if (JobImages::Of(doc).GetBitmapCache().Contains(old.id))
        JobImages::Of(doc).GetBitmapCache().Remove(old.id);

    ImageReplacedEvent replaced(old.id, number);
    doc.FireEvent(replaced);
    doc.NotifyMatchImageChanged(number);
    doc.SetModified();
}

JobImageOperations &JobImageOperations::Of(CTheDocument &doc)
{
    (void)kJobImageOperationsRegistered;
    return doc.Part<JobImageOperations>();
}

void JobImageOperations::InsertImage(std::int32_t position, const QString &id, const QString &fileName,
                                     bool previewOnly, const IMPORT_ADJUST &adjust)
{
    CImagesList &list = JobImages::Of(m_doc).GetImagesList();
    const std::int32_t count = list.GetCount();
    if (position == -1)
        position = count;
    if (position < 0 || position > count)
        throw CMyException(E_INVALIDARG, "E_INVALIDARG", kOperationsSource, __LINE__);

    // The new image follows the number of the image in front of it. In a job whose numbers
    // run without gaps that is position + 1; behind a gap (a removal not yet compacted, a
    // file whose numbers skip) position + 1 may be held already, and two images with one
    // number make a job that no longer opens. The images behind move up by one, so the
    // number stays free for the new image.
    std::int32_t number = position + 1;
    if (position > 0)
        number = std::max(number, list.GetAt(position - 1)->number + 1);

    // Goes from the back so that each image moves to a number the one behind it has already left;
    // from the front, two images would share a number for a time. Example: numbers 1, 3, 4 and
    // position 2 give the new image max(3, 3 + 1) = 4, and the image that held 4 moves to 5. When
    // appending, the loop doesn't run.
    for (std::int32_t i = count - 1; i >= position; --i) {
        IMAGE moved = *list.GetAt(i);
        const std::int32_t oldNumber = moved.number;
        moved.number = oldNumber + 1;
        list.SetAt(i, moved);
        // The match table finds an image by its number, so its row has to follow in the same step.
        // The new number is passed first, the old one second.
        m_doc.ChangeMatchImageNumber(moved.number, oldNumber);
    }

    const IMAGE image = NewRecord(id, number, fileName, previewOnly, adjust);
    list.Add(image);
    list.SetModified();
    ImageAddedEvent added(image.id, image.number, ImportFollowImages ? 1 : 0);
    m_doc.FireEvent(added);
    m_doc.AddImageToMatchTable(image.number);
    m_doc.SetModified();
}

void JobImageOperations::SetImageAtNumber(std::int32_t number, const QString &id, const QString &fileName,
                                          bool previewOnly, const IMPORT_ADJUST &adjust)
{
    CImagesList &list = JobImages::Of(m_doc).GetImagesList();
    // A number already held means a replacement: the existing record keeps its id, and
    // FlagReplaced is left as it was because markReplaced is false. Otherwise a new record is
    // added with exactly this number, and no other image moves.
    if (list.HasNumber(number)) {
        ReplaceNumber(m_doc, number, id, fileName, previewOnly, adjust, false);
        return;
    }
    const IMAGE image = NewRecord(id, number, fileName, previewOnly, adjust);
    list.Add(image);
    list.SetModified();
    ImageAddedEvent added(image.id, number, ImportFollowImages ? 1 : 0);
    m_doc.FireEvent(added);
    m_doc.AddImageToMatchTable(number);
    m_doc.SetModified();
}

void JobImageOperations::ReplaceImage(std::int32_t position, const QString &id, const QString &fileName,
                                      bool previewOnly, const IMPORT_ADJUST &adjust)
{
    // Turns the position into a number, which is right only while the numbers run 1, 2, 3 without
    // gaps. AddImportedImage comes here only for a job that isn't indexed.
    ReplaceNumber(m_doc, position + 1, id, fileName, previewOnly, adjust, true);
}

void JobImageOperations::AddImportedImage(std::int32_t number, const ImageBitmap &bitmap, const QString &fileName,
                                          bool previewOnly, const IMPORT_ADJUST &adjust,
                                          const PREPARED_IMAGE_BITMAPS *prepared)
{
    // An indexed job places images by number alone, so an import without a positive number is
    // dropped here, before any bitmap is stored for it.
    if (m_doc.AreImagesIndexed() && number <= 0)
        return;

    // The earlier state is kept and put back instead of plainly unfreezing, so a caller that had
    // already frozen the job finds it still frozen.
    const bool wasFrozen = m_doc.IsFrozen();
    m_doc.SetFrozen(true);
    ScopeExit unfreeze([this, wasFrozen] { m_doc.SetFrozen(wasFrozen); });

    // The bitmap is stored first because its id becomes the new record's id, or, in a replacement,
    // names the storage that is moved to the old record.
    IMAGEBITMAP stored = JobStoredBitmaps::Of(m_doc).CreateImageBitmaps(bitmap, previewOnly, adjust, prepared);
    if (m_doc.AreImagesIndexed()) {
        SetImageAtNumber(number, stored.id, fileName, previewOnly, adjust);
        return;
    }

    // The position is advanced in a local copy and written back at the end, so a placement that
    // throws leaves ImportPosition at the image that failed.
    int p = ImportPosition;
    switch (ImportInsertMode) {
    case ImportInsertAt:
        if (ImportReverse) {
            InsertImage(0, stored.id, fileName, previewOnly, adjust);
        } else {
            // Stepping on keeps the images in import order: from p = 2, three images go to
            // positions 2, 3 and 4, and ImportPosition ends at 5.
            InsertImage(p, stored.id, fileName, previewOnly, adjust);
            ++p;
        }
        break;
    case ImportReplaceFrom:
        ReplaceImage(p, stored.id, fileName, previewOnly, adjust);
        // When the images to replace run out, the mode changes to ImportAtEnd and later imports
        // take the default branch. Forward, with 5 images and p = 3: positions 3 and 4 are
        // replaced, p reaches 5, and the rest are appended. In reverse from p = 1: positions 1 and
        // 0 are replaced, p reaches -1, and the rest are inserted at position 0.
        if (ImportReverse) {
            --p;
            if (p == -1)
                ImportInsertMode = ImportAtEnd;
        } else {
            ++p;
            if (p == GetImageCount()) {
                p = -1;
                ImportInsertMode = ImportAtEnd;
            }
        }
        break;
    default:
        InsertImage(ImportReverse ? 0 : -1, stored.id, fileName, previewOnly, adjust);
        break;
    }
    ImportPosition = p;
}

void JobImageOperations::RemoveImage(const QString &imageId)
{
    // Callers may pass the record's own id, which the removal frees.
    const QString id = imageId;
    CImagesList &list = JobImages::Of(m_doc).GetImagesList();
    // Read before anything is removed: the match table and both events need the number, and the
    // record that holds it is gone after list.Remove.
    const std::int32_t number = list.Get(id)->number;

    // Raised while the record, match row and stored bitmap still exist, so a listener can still
    // look the image up. ImageRemovedEvent follows once they are gone and has to carry the id and
    // number itself.
    ImageRemovingEvent removing(id, number);
    m_doc.FireEvent(removing);
    m_doc.RemoveImageFromMatchTable(number);
    JobBackgrounds &pictures = JobBackgrounds::Of(m_doc);
    pictures.GetMaskLinks().RemoveMember(id);
    pictures.GetBackgroundLinks().RemoveMember(id);
    list.Remove(id);
    list.SetModified();
    JobStoredBitmaps::Of(m_doc).DeleteImageStorage(id);
    if (JobImages::Of(m_doc).GetBitmapCache().Contains(id))
        JobImages::Of(m_doc).GetBitmapCache().Remove(id);
    ImageRemovedEvent removed(id, number);
    m_doc.FireEvent(removed);
    m_doc.SetModified();
}

void JobImageOperations::RemoveImages(const ID_LIST &ids)
{
    try {
        // The gaps are closed once, after the last removal. Images are named by id here, so the
        // numbers left uneven in between don't matter.
        for (const QString &id : ids.Items())
            RemoveImage(id);
    } catch (...) {
        // A removal that fails still closes the gaps of those before it: a gap left open
        // would give the next image added a number an image holds.
        CompactImageNumbers();
        throw;
    }
    CompactImageNumbers();
}

void JobImageOperations::RemoveImageAndCompact(const QString &id)
{
    RemoveImage(id);
    CompactImageNumbers();
}

void JobImageOperations::CompactImageNumbers()
{
    // In an indexed job the numbers place the images, so gaps are kept.
    if (m_doc.AreImagesIndexed())
        return;
    ImportPosition -= RenumberImages(ImportPosition);
}

std::int32_t JobImageOperations::RenumberImages(std::int32_t limit)
{
    CImagesList &list = JobImages::Of(m_doc).GetImagesList();
    std::int32_t counted = 0;
    // Gives each image its position + 1, front to back, so each lower number is free by the time
    // it is given out. Numbers 1, 3, 4 become 1, 2, 3: the first image is skipped, and the other
    // two are rewritten with an event each. There is no check for an indexed job here;
    // CompactImageNumbers makes it.
    for (int i = 0; i < list.GetCount(); ++i) {
        IMAGE image = *list.GetAt(i);
        if (image.number == i + 1)
            continue;
        image.number = i + 1;
        list.SetAt(i, image);
        list.SetModified();
        ImageChangedEvent changed(image.id, image.number);
        m_doc.FireEvent(changed);
        m_doc.SetModified();
        if (i < limit)
            ++counted;
    }
    // Runs once after the loop, when the list has its final numbers, and also when no image
    // changed.
    m_doc.RenumberMatchImages();
    return counted;
}

QString JobImageOperations::DuplicateImage(const QString &sourceId, bool withMatches)
{
    CImagesList &list = JobImages::Of(m_doc).GetImagesList();
    // A copy, because the insertion below changes the list and may move records. source.number
    // therefore stays the number from before the insertion.
    const IMAGE source = *list.Get(sourceId);
    if (source.flags & CImagesList::FlagBlank)
        return QString();

    ImageImportStartEvent start;
    m_doc.FireEvent(start);
    // A duplication that stops early still closes the batch it opened.
    bool completed = false;
    // Declared before the inner scope's guard, so the stop event comes last, after the match row
    // setting is back and an unowned storage is gone. It reports 1 only when the end of the method
    // was reached.
    ScopeExit stop([this, &completed] {
        ImageImportStopEvent stopped(completed ? 1 : 0);
        m_doc.FireEvent(stopped);
    });

    const IMPORT_ADJUST correction = source.GetCorrection();
    const QString newId = NewObjectIDText();
    JobStoredBitmaps::Of(m_doc).CopyImageStorage(newId, sourceId);
    try {
        // Reads the copied bitmap back before any record refers to it. Whether the read finds
        // nothing or throws, the copy is deleted and the job's images stay as they were.
        if (!JobStoredBitmaps::Of(m_doc).ReadStoredBitmap(newId, false))
            throw CMyException(STG_E_FILENOTFOUND, "STG_E_FILENOTFOUND", kOperationsSource, __LINE__);
    } catch (...) {
        JobStoredBitmaps::Of(m_doc).DeleteImageStorage(newId);
        throw;
    }

    const bool previewOnly = source.IsPreviewOnly();
    {
        const bool wasInserting = m_doc.GetInsertMatchRows();
        m_doc.SetInsertMatchRows(true);
        // The copied storage goes again when no record came to own it.
        ScopeExit restore([this, wasInserting, &list, &newId] {
            m_doc.SetInsertMatchRows(wasInserting);
            if (!list.Contains(newId))
                JobStoredBitmaps::Of(m_doc).DeleteImageStorage(newId);
        });
        if (m_doc.AreImagesIndexed()) {
            // Past every number the list or the match table holds, so no image is replaced.
            std::int32_t highest = 0;
            // The match table is searched as well as the list, since a row may hold a number that
            // no image has. With images up to 40 and a row for 45, the duplicate gets 46.
            for (int i = 0; i < list.GetCount(); ++i)
                highest = std::max(highest, list.GetAt(i)->number);
            CMatchTable &table = m_doc.GetMatchTable();
            for (auto it = table.Begin(); it.valid; it = table.Next(it))
                highest = std::max(highest, table.GetAt(it).number);
            SetImageAtNumber(highest + 1, newId, source.fileName, previewOnly, correction);
        } else {
            // The source's number used as a position is the place right behind it: image 3 sits at
            // position 2, so the duplicate goes in at position 3 and gets number 4. This relies on
            // numbers without gaps.
            InsertImage(source.number, newId, source.fileName, previewOnly, correction);
            if (withMatches) {
                CMatchTable &table = m_doc.GetMatchTable();
                // Both numbers are read from the list again, after InsertImage has settled them.
                // The match is copied only when both images have a row; an unmatched source leaves
                // the new row as it is.
                const auto sourceAt = table.FindImage(list.Get(sourceId)->number);
                const auto newAt = table.FindImage(list.Get(newId)->number);
                const QString sourceRow = sourceAt.valid ? table.GetAt(sourceAt).id : QString();
                const QString newRow = newAt.valid ? table.GetAt(newAt).id : QString();
                if (!sourceRow.isEmpty() && !newRow.isEmpty()) {
                    if (m_doc.IsMatchedWithFolder(sourceRow))
                        m_doc.MatchWithFolder(newRow, m_doc.GetMatchedFolderId(sourceRow));
                    else if (m_doc.IsMatchedWithSubject(sourceRow))
                        m_doc.MatchWithSubject(newRow, m_doc.GetMatchedSubjectId(sourceRow));
                }
            }
        }
    }

    {
        IMAGE *made = list.Get(newId);
        IMAGE copy = *made;
        // The record was made with plain defaults, so the mark that IsImageDuplicate reads is
        // added here. The correction is set here too, because NewRecord stores it only for
        // preview-only images, while any source with FlagCorrection has one to pass on.
        copy.flags |= CImagesList::FlagDuplicate;
        if (source.flags & CImagesList::FlagCorrection)
            copy.SetCorrection(correction);
        list.SetAt(PositionOf(list, newId), copy);
        list.SetModified();
    }

    if (withMatches) {
        JobImageLinks &links = JobImageLinks::Of(m_doc);
        links.SetImageDetailValues(newId, source.GetDetailValues());
        links.SetImageDetails(newId, source.GetExtraDetails());
    }
    // These calls replace the defaults given by NewRecord with the source's values. They need the
    // new record in the list, so they come after the insertion. Rotation starts at 0 in a new
    // record and needs a call only when the source's differs.
    JobImageAdjustments::Of(m_doc).SetImageCropScale(newId, source.cropScale);
    JobImageAdjustments::Of(m_doc).SetImageColorCorrect(newId, source.colorCorrect);
    JobImageAdjustments::Of(m_doc).SetImageChromaKey(newId, source.GetChromaKey());
    if (source.rotation != 0)
        JobImageAdjustments::Of(m_doc).RotateImageSlightly(newId, source.rotation);
    // The mask name is set before the mask is switched on, so it is never on without its name. A
    // source whose mask is off passes on neither; the background below works the same way.
    if (source.flags & CImagesList::FlagMaskOn) {
        JobBackgrounds &pictures = JobBackgrounds::Of(m_doc);
        pictures.SetImageMaskName(newId, pictures.GetImageMaskName(sourceId));
        JobImageAdjustments::Of(m_doc).SetImageMaskOn(newId, true);
    }
    if (source.flags & CImagesList::FlagBackgroundOn) {
        JobBackgrounds &pictures = JobBackgrounds::Of(m_doc);
        pictures.SetImageBackgroundName(newId, pictures.GetImageBackgroundName(sourceId));
        JobImageAdjustments::Of(m_doc).SetImageBackgroundOn(newId, true);
    }
    // Set only after the last setting is copied, so an exception anywhere above makes the stop
    // event report 0.
    completed = true;
    return newId;
}

ID_LIST JobImageOperations::GetImageIds()
{
    CImagesList &list = JobImages::Of(m_doc).GetImagesList();
    ID_LIST ids;
    for (int i = 0; i < list.GetCount(); ++i)
        ids.Add(list.GetAt(i)->id);
    return ids;
}

std::int32_t JobImageOperations::GetImageCount()
{
    return JobImages::Of(m_doc).GetImagesList().GetCount();
}

bool JobImageOperations::IsImageDuplicate(const QString &id)
{
    return (JobImages::Of(m_doc).GetImagesList().Get(id)->flags & CImagesList::FlagDuplicate) != 0;
}

QString RowOfImage(CTheDocument &doc, const QString &id)
{
    // Takes two steps, as the match table knows images by number only: the list turns the id into
    // a number, and the table turns the number into a row. Contains comes first so that Get is
    // asked only for an id the list holds.
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    if (!list.Contains(id))
        return QString();
    CMatchTable &table = doc.GetMatchTable();
    const CMatchTable::ITERATOR p = table.FindImage(list.Get(id)->number);
    return p.valid ? table.GetAt(p).id : QString();
}

std::int32_t ParseImageNumberReference(const QString &reference)
{
    // The first character is dropped whatever it is: "@12" gives 12, but "12" gives 2. Reading
    // stops at the first character that isn't a digit, so "@12a" gives 12, and "@", "@x" and an
    // empty text give 0.
    return std::int32_t(std::atoi(reference.mid(1).toLatin1().constData()));
}

// The job merge: fields, folders and subjects joined, then the other job's images taken over
// with their stored bitmaps, matches and poses, numbered on after this job's images.
#include "images/ImageMerge.h"

#include "document/Document.h"
#include "document/DocumentFoldersEvents.h"
#include "document/MatchEvents.h"
#include "document/details/DetailsEvents.h"
#include "images/ImageBulkEvents.h"
#include "images/ImageEvents.h"
#include "images/ImagesList.h"
#include "images/JobImageLinks.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"

#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace {

// The bracket events the merge has opened and not closed yet. Views hold their refresh
// until a bracket ends, so when a step fails the brackets still open are closed innermost
// first before the failure goes on; otherwise the views would stay stale after the error.
class Brackets
{
public:
    explicit Brackets(CTheDocument &doc) : m_doc(doc) {}

    template <class Begin, class End>
    void Open()
    {
        Begin begin;
        m_doc.FireEvent(begin);
        m_closers.push_back([this](bool) {
            End end;
            m_doc.FireEvent(end);
        });
    }

    void OpenImport()
    {
        ImageImportStartEvent start;
        m_doc.FireEvent(start);
        m_closers.push_back([this](bool completed) {
            ImageImportStopEvent stop(completed ? 1 : 0);
            m_doc.FireEvent(stop);
        });
    }

    void Close(bool completed = true)
    {
        const std::function<void(bool)> close = std::move(m_closers.back());
        m_closers.pop_back();
        close(completed);
    }

    /// After a failure; the event source discards what sinks throw, so this runs through.
    void CloseAllAfterFailure()
    {
        while (!m_closers.empty())
            Close(false);
    }

private:
    CTheDocument &m_doc;
    std::vector<std::function<void(bool)>> m_closers;
};

template <class E>
void Raise(CTheDocument &doc)
{
    E event;
    doc.FireEvent(event);
}

// The number the first incoming image takes: after the image of the last row holding one
// (indexed numbers), or after the last image (sequential numbers).
std::int32_t FirstFreeNumber(CTheDocument &doc)
{
    if (!doc.AreImagesIndexed())
        return JobImageOperations::Of(doc).GetImageCount() + 1;
    const CMatchTable::ROWS &rows = doc.GetMatchTable().Rows();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        if (row->number != 0)
            return row->number + 1;
    return 1;
}

} // namespace

void MergeJobFrom(CTheDocument &target, CTheDocument &other, const MERGE_SETTINGS &settings)
{
    Brackets brackets(target);
    try {
        MERGE_MAPS maps;

        CDetailsFields folderFields = target.GetFolderFields();
        CDetailsFields itemFields = target.GetItemFields();
        const bool foldersAdded = MergeDetailFields(other.GetFolderFields(), folderFields, maps.folderFieldMap);
        const bool itemsAdded = MergeDetailFields(other.GetItemFields(), itemFields, maps.itemFieldMap);
        if (foldersAdded) {
            target.FolderFields() = folderFields;
            Raise<DetailFoldersFieldsChangedEvent>(target);
        }
        if (itemsAdded) {
            target.ItemFields() = itemFields;
            target.ClearItemCaches();
            Raise<DetailItemsFieldsChangedEvent>(target);
        }
        if (foldersAdded || itemsAdded) {
            Raise<DetailFieldsChangedEvent>(target);
            target.SetModified();
        }

        brackets.Open<FolderMultipleBeginEvent, FolderMultipleEndEvent>();
        target.MergeFolders(other, maps);
        brackets.Close();

        brackets.Open<MatchMultipleBeginEvent, MatchMultipleEndEvent>();
        brackets.Open<ItemMultipleBeginEvent, ItemMultipleEndEvent>();

        // Subjects with images there come first, copying their details, so the subjects the
        // incoming images are matched with carry the other job's values.
        std::set<QString> met;
        std::vector<QString> matchedSubjects;
        for (const CMatchTable::MATCH &row : other.GetMatchTable().Rows())
            if (row.with.kind == CMatchTable::KindSubject && met.insert(row.with.id).second)
                matchedSubjects.push_back(row.with.id);
        for (const QString &subject : matchedSubjects)
            target.MergeSubject(other, subject, maps, true, settings);
        target.MergeSubjects(other, maps, settings);

        brackets.Close();
        brackets.Open<ImageMultipleBeginEvent, ImageMultipleEndEvent>();
        brackets.OpenImport();

        std::int32_t n = FirstFreeNumber(target);
        CImagesList &ours = JobImages::Of(target).GetImagesList();
        CImagesList &theirs = JobImages::Of(other).GetImagesList();
        std::vector<CImagesList::IMAGE> incoming;
        incoming.reserve(std::size_t(theirs.GetCount()));
        for (int i = 0; i < theirs.GetCount(); ++i)
            incoming.push_back(*theirs.GetAt(i));

        for (const CImagesList::IMAGE &image : incoming) {
            // A progress point, as during a save: the busy message is painted, nothing else runs.
            target.BitmapProgress();
            if (!ours.Contains(image.id)) {
                const CMatchTable::ITERATOR theirRow = other.GetMatchTable().FindImage(image.number);
                const std::optional<CMatchTable::MATCH> matched =
                    theirRow.valid ? std::optional(other.GetMatchTable().GetAt(theirRow)) : std::nullopt;

                // A blank placeholder has no storage to bring.
                if (!(image.flags & CImagesList::FlagBlank)) {
                    try {
                        JobStoredBitmaps::Of(target).CopyImageStorageFrom(other, image.id);
                    } catch (...) {
                        JobStoredBitmaps::Of(target).DeleteImageStorage(image.id);
                        throw;
                    }
                }
                // An indexed job may hold numbers past its last matched row; an image never
                // takes a number another one holds.
                while (ours.HasNumber(n))
                    ++n;
                CImagesList::IMAGE copy = image;
                copy.number = n;
                ours.Add(copy);
                ours.SetModified();
                JobImageLinks::Of(target).MergeImageAttributes(other, image.id, maps);
                ImageAddedEvent added(image.id, n, 0);
                target.FireEvent(added);
                target.AddImageToMatchTable(n);

                if (matched) {
                    CMatchTable::MATCHED_WITH with = matched->with;
                    bool formerlyPrimary = false;
                    if (with.kind == CMatchTable::KindFolder) {
                        if (other.FolderExists(with.id)) {
                            formerlyPrimary = other.GetFolderPrimaryImage(with.id) == image.id;
                            with.id = MERGE_MAPS::Lookup(maps.folderIdMap, with.id);
                            if (settings.primaryImage == MERGE_SETTINGS::PrimaryReset)
                                target.ClearFolderPrimaryFlags(with.id);
                        } else {
                            with = CMatchTable::MATCHED_WITH();
                        }
                    } else if (with.kind == CMatchTable::KindSubject) {
                        if (other.ItemExists(with.id)) {
                            formerlyPrimary = other.GetItemPrimaryImage(with.id) == image.id;
                            with.id = MERGE_MAPS::Lookup(maps.itemIdMap, with.id);
                            if (settings.primaryImage == MERGE_SETTINGS::PrimaryReset)
                                target.ClearItemPrimaryFlags(with.id);
                        } else {
                            with = CMatchTable::MATCHED_WITH();
                        }
                    }
                    target.MatchImageNumber(n, with, matched->IsLocked());
                    if (formerlyPrimary && settings.primaryImage == MERGE_SETTINGS::PrimaryFromIncoming)
                        JobImageLinks::Of(target).SetPrimaryImage(image.id);
                } else {
                    target.MatchImageNumberWith(n, CMatchTable::KindNone, QString(), QString());
                }
                ++n;
            }
            // Poses come also for an image this job had already.
            for (const QString &pose : JobImageLinks::Of(other).GetImagePoses(image.id))
                JobImageLinks::Of(target).AddImagePose(image.id, pose);
        }

        brackets.Close(true);
        brackets.Close();
        brackets.Close();

        target.MergeFileValues(other);
        target.SetModified();
    } catch (...) {
        brackets.CloseAllAfterFailure();
        throw;
    }
}

void RegisterMergeJobPart(std::function<MERGE_SETTINGS()> settings)
{
    DefaultJobParts().merge = [settings = std::move(settings)](CTheDocument &target, CTheDocument &other) {
        MergeJobFrom(target, other, settings ? settings() : MERGE_SETTINGS());
    };
}

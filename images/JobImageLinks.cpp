// The job's image links part: an image's detail data, folder, folder picture, the pose
// names of its match row, the primary mark, and selection requests.

#include "images/JobImageLinks.h"

#include "common/FileNameCase.h"
#include "common/MyException.h"
#include "document/MatchEvents.h"
#include "document/MatchTable.h"
#include "document/MergeMaps.h"
#include "images/ImageEvents.h"
#include "images/ImageLinkEvents.h"
#include "images/ImagesList.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"

#include <functional>
#include <vector>

namespace {

using IMAGE = CImagesList::IMAGE;

// Names end at a tab or at the end of the text; the walk stops at the first empty name.
std::vector<QString> SplitPoses(const QString &text)
{
    std::vector<QString> names;
    qsizetype start = 0;
    // A closing tab adds no empty name: a text of one, tab, two, tab gives two names, and the walk
    // ends because start has reached the size.
    while (start < text.size()) {
        qsizetype tab = text.indexOf(u'\t', start);
        if (tab < 0)
            tab = text.size();
        // Two tabs in a row end the list, so names after them are not returned.
        if (tab == start)
            break;
        names.push_back(text.mid(start, tab - start));
        start = tab + 1;
    }
    return names;
}

// Changes one image's record, marks the list and the job changed and tells the views.
void ChangeImage(CTheDocument &doc, const QString &id, const std::function<void(IMAGE &)> &change)
{
    // Get throws for an unknown id, so nothing is changed or announced then. The event goes out
    // before the job is marked, as for the other attribute changes.
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    IMAGE *image = list.Get(id);
    change(*image);
    list.SetModified();
    ImageChangedEvent changed(id, image->number);
    doc.FireEvent(changed);
    doc.SetModified();
}

// The text with the name at that index and its tab cut out.
QString CutPose(const QString &text, std::size_t index)
{
    // The index must come from SplitPoses on the same text, since a missing tab would send start
    // back to 0. For a, b and c, each with its tab, index 1 gives start 2 and end 4, which leaves
    // a and c with their tabs.
    qsizetype start = 0;
    for (std::size_t i = 0; i < index; ++i)
        start = text.indexOf(u'\t', start) + 1;
    qsizetype end = text.indexOf(u'\t', start);
    end = end < 0 ? text.size() : end + 1;
    return text.left(start) + text.mid(end);
}

// Every program that links the images can reach the job's image links.
const bool kJobImageLinksRegistered = (RegisterJobPartObject<JobImageLinks>(), true);

} // namespace

JobImageLinks &JobImageLinks::Of(CTheDocument &doc)
{
    (void)kJobImageLinksRegistered;
    return doc.Part<JobImageLinks>();
}

CDetailsValues JobImageLinks::GetImageDetailValues(const QString &id)
{
    return JobImages::Of(m_doc).GetImagesList().Get(id)->GetDetailValues();
}

void JobImageLinks::SetImageDetailValues(const QString &id, const CDetailsValues &values)
{
    ChangeImage(m_doc, id, [&](IMAGE &image) { image.SetDetailValues(values); });
}

DETAILS JobImageLinks::GetImageDetails(const QString &id)
{
    return JobImages::Of(m_doc).GetImagesList().Get(id)->GetExtraDetails();
}

void JobImageLinks::SetImageDetails(const QString &id, const DETAILS &details)
{
    ChangeImage(m_doc, id, [&](IMAGE &image) { image.SetExtraDetails(details); });
}

// An empty folder id takes the image out of its folder. The event is raised and the job marked
// even when the folder is the one the image already had.
void JobImageLinks::SetImageFolder(const QString &id, const QString &folderId)
{
    if (folderId.isEmpty())
        m_doc.Collections().imagesFolder.RemoveMember(id);
    else
        m_doc.Collections().imagesFolder.SetOwner(id, folderId);
    ImageFolderEvent event(id, folderId);
    m_doc.FireEvent(event);
    m_doc.SetModified();
}

QString JobImageLinks::GetImageFolder(const QString &id)
{
    return m_doc.Collections().imagesFolder.GetOwner(id);
}

// A folder has one picture and an image pictures one folder, so the folder's old picture and the
// image's old link are both removed before the new pair is set.
void JobImageLinks::SetFolderImage(const QString &folderId, const QString &imageId)
{
    CObjectLinksOneOne &links = m_doc.Collections().folderImage;
    const QString old = GetFolderImage(folderId);
    if (old == imageId)
        return;
    if (!old.isEmpty()) {
        links.RemoveSecond(old);
        // Carries the old image's id, so that views can drop its mark; the new link is not yet set
        // when sinks run.
        ImageForFolderEvent lost(folderId, old);
        m_doc.FireEvent(lost);
    }
    links.RemoveSecond(imageId);
    if (!folderId.isEmpty())
        links.Set(folderId, imageId);
    ImageForFolderEvent got(folderId, imageId);
    m_doc.FireEvent(got);
    m_doc.SetModified();
}

QString JobImageLinks::GetFolderImage(const QString &folderId)
{
    return m_doc.Collections().folderImage.GetSecond(folderId);
}

bool JobImageLinks::IsFolderImage(const QString &id)
{
    return !m_doc.Collections().folderImage.GetFirst(id).isEmpty();
}

QString JobImageLinks::GetFolderForImage(const QString &id)
{
    return m_doc.Collections().folderImage.GetFirst(id);
}

// Collects names from the rows of subjects only; folder rows are passed over. The set keeps a name
// used by several rows once.
JobImageLinks::POSE_SET JobImageLinks::GetAllImagePoses()
{
    POSE_SET poses;
    CMatchTable &table = m_doc.GetMatchTable();
    for (auto it = table.Begin(); it.valid; it = table.Next(it)) {
        const CMatchTable::MATCH &row = table.GetAt(it);
        if (row.with.kind != CMatchTable::KindSubject)
            continue;
        for (const QString &name : SplitPoses(row.poses))
            poses.insert(name);
    }
    return poses;
}

// Reads the image's row whatever its kind, unlike GetAllImagePoses. An image without a row has no
// poses.
JobImageLinks::POSE_SET JobImageLinks::GetImagePoses(const QString &id)
{
    POSE_SET poses;
    const QString rowId = RowOfImage(m_doc, id);
    if (rowId.isEmpty())
        return poses;
    for (const QString &name : SplitPoses(m_doc.GetMatchTable().Lookup(rowId).poses))
        poses.insert(name);
    return poses;
}

// Within the rows of one folder or subject a pose belongs to one image. The first pass takes the
// name away from the other images, and the second adds it to this one.
void JobImageLinks::AddImagePose(const QString &id, const QString &pose)
{
    const QString rowId = RowOfImage(m_doc, id);
    if (rowId.isEmpty())
        return;
    const CMatchTable::MATCH own = m_doc.GetMatchTable().Lookup(rowId);
    if (own.with.kind != CMatchTable::KindFolder && own.with.kind != CMatchTable::KindSubject)
        return;

    const ID_LIST rows = m_doc.GetMatchIdsFor(own.with.id);
    for (const QString &other : rows.Items()) {
        CMatchTable::MATCH row = m_doc.GetMatchTable().Lookup(other);
        if (row.number == 0)
            continue;
        const std::vector<QString> names = SplitPoses(row.poses);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Names that differ only in the case of ASCII letters are the same pose.
            if (!EqualIgnoringAsciiCase(names[i], pose))
                continue;
            // The image has the pose already, so its row stays as it is, including the spelling of
            // the name.
            if (m_doc.GetImageIdByNumber(row.number) == id)
                return;
            row.poses = CutPose(row.poses, i);
            // The row is a copy, so the cut takes effect only when it is set back.
            m_doc.GetMatchTable().Set(other, row);
            MatchChangedEvent changed(other);
            m_doc.FireEvent(changed);
            m_doc.SetModified();
            // The names were split before the cut, so their indexes no longer fit the shortened
            // text.
            break;
        }
    }
    for (const QString &other : rows.Items()) {
        // Looked up again, since the first pass and the sinks of its events may have changed the
        // rows.
        CMatchTable::MATCH row = m_doc.GetMatchTable().Lookup(other);
        if (row.number == 0 || m_doc.GetImageIdByNumber(row.number) != id)
            continue;
        // The closing tab keeps this name apart from the next one added. The pose itself must be
        // neither empty nor contain a tab, or SplitPoses would not give it back as one name.
        row.poses += pose + u'\t';
        m_doc.GetMatchTable().Set(other, row);
        MatchChangedEvent changed(other);
        m_doc.FireEvent(changed);
        m_doc.SetModified();
        // One row is enough: a further row of the same image does not get the name.
        return;
    }
}

void JobImageLinks::RemoveImagePoses(const QString &id)
{
    const QString rowId = RowOfImage(m_doc, id);
    if (rowId.isEmpty())
        return;
    CMatchTable::MATCH row = m_doc.GetMatchTable().Lookup(rowId);
    row.poses.clear();
    m_doc.GetMatchTable().Set(rowId, row);
    MatchChangedEvent changed(rowId);
    m_doc.FireEvent(changed);
    m_doc.SetModified();
}

// Works among the rows of the image's folder or subject; for a row of another kind nothing
// happens.
void JobImageLinks::SetPrimaryImage(const QString &id)
{
    const QString rowId = RowOfImage(m_doc, id);
    if (rowId.isEmpty())
        return;
    const CMatchTable::MATCH own = m_doc.GetMatchTable().Lookup(rowId);
    if (own.with.kind != CMatchTable::KindFolder && own.with.kind != CMatchTable::KindSubject)
        return;
    const ID_LIST rows = m_doc.GetMatchIdsFor(own.with.id);
    // The other rows lose the mark first, so the chosen row is not marked beside an older primary
    // one.
    for (const QString &other : rows.Items())
        if (other != rowId)
            m_doc.SetMatchPrimary(other, false);
    m_doc.SetMatchPrimary(rowId, true);
}

// Only asks the views to select the image through an event; the job itself is not changed or
// marked.
bool JobImageLinks::SelectImage(const QString &id)
{
    if (!JobImages::Of(m_doc).GetImagesList().Contains(id))
        return false;
    ImageSelectEvent select(ImageSelectEvent::Single, id, ID_LIST());
    m_doc.FireEvent(select);
    return true;
}

bool JobImageLinks::SelectImageByNumber(std::int32_t number)
{
    CImagesList &list = JobImages::Of(m_doc).GetImagesList();
    // Checked first so that an unknown number gives false and GetByNumber is called only for a
    // number in the list.
    if (!list.HasNumber(number))
        return false;
    return SelectImage(list.GetByNumber(number)->id);
}

// Raises a single event for all the images found, not one for each, and returns how many there
// are.
std::int32_t JobImageLinks::SelectImagesByFileName(const QString &fileName)
{
    const ID_LIST ids = JobImages::Of(m_doc).GetImagesList().FindByFileName(fileName);
    if (ids.empty())
        return 0;
    ImageSelectEvent select(ImageSelectEvent::List, QString(), ids);
    m_doc.FireEvent(select);
    return std::int32_t(ids.size());
}

// The same id is read in the other job and written in this one, so the image must already be in
// this job's list under that id. The setters raise their events and mark this job as for changes
// by the operator.
void JobImageLinks::MergeImageAttributes(CTheDocument &other, const QString &id, const MERGE_MAPS &maps)
{
    JobImageLinks &theirs = Of(other);
    SetImageDetailValues(id, theirs.GetImageDetailValues(id));
    SetImageDetails(id, theirs.GetImageDetails(id));
    const QString folder = theirs.GetImageFolder(id);
    // Folder ids belong to their own job, so the other job's id is translated before it is used
    // here.
    if (!folder.isEmpty())
        SetImageFolder(id, MERGE_MAPS::Lookup(maps.folderIdMap, folder));
    // Being in a folder and being a folder's picture are separate links, so each is carried over
    // by itself.
    if (theirs.IsFolderImage(id)) {
        const QString picturedFolder = theirs.GetFolderForImage(id);
        if (!picturedFolder.isEmpty())
            SetFolderImage(MERGE_MAPS::Lookup(maps.folderIdMap, picturedFolder), id);
    }
}

#pragma once
// An image's ties to the rest of the job: its detail data, its folder, the folder it is the
// picture of, the pose names of its match row, the primary mark, and the selection requests
// the screens follow. One object per job document, made by the document from the part this
// library registers and reached through the job: JobImageLinks::Of(doc).
//
// The part keeps no state of its own: the links live where the job file keeps them (each
// image's record in the images list, the job's collections and match table, all in the
// job's own parts), so the job's close and New empty them with those parts. Each change
// raises its event and marks the job modified. Its mask and background are the backgrounds
// part's (images/JobBackgrounds.h).
//
// The libraries below this one reach an image's poses through the job's image lookup
// (IDocumentImageLookup::GetImagePoses, document/DocumentImageLookup.h), which the images
// store answers from this part.
//
// UI thread only, as the document.

#include "document/Document.h"
#include "document/JobParts.h"

#include <QString>

#include <cstdint>

struct MERGE_MAPS;

class JobImageLinks : public JobPartObject
{
public:
    using POSE_SET = CTheDocument::POSE_SET;

    /// Made by the job (CTheDocument::Part).
    explicit JobImageLinks(CTheDocument &doc) : m_doc(doc) {}
    JobImageLinks(const JobImageLinks &) = delete;
    JobImageLinks &operator=(const JobImageLinks &) = delete;

    /// The job's image links. Linking this library registers the part; throws
    /// std::logic_error when the job's table lacks it.
    static JobImageLinks &Of(CTheDocument &doc);

    // ---- Detail data and folders. An unknown image id throws (CMyException) for the detail
    // data; the folder links take any id.
    CDetailsValues GetImageDetailValues(const QString &id);
    /// Raises ImageChangedEvent.
    void SetImageDetailValues(const QString &id, const CDetailsValues &values);
    DETAILS GetImageDetails(const QString &id);
    void SetImageDetails(const QString &id, const DETAILS &details);
    /// An empty folder id removes the image's folder link; raises ImageFolderEvent each time.
    void SetImageFolder(const QString &id, const QString &folderId);
    QString GetImageFolder(const QString &id);
    /// A folder has at most one picture and an image pictures at most one folder. Raises
    /// ImageForFolderEvent for the folder's old picture and for its new one; nothing when
    /// the picture is already that image.
    void SetFolderImage(const QString &folderId, const QString &imageId);
    QString GetFolderImage(const QString &folderId);
    bool IsFolderImage(const QString &id);
    QString GetFolderForImage(const QString &id);

    // ---- Poses: the names in an image's match row, each followed by a tab; a name belongs
    // to at most one image of a folder or subject, letter case aside. An image without a
    // match row has none and takes none.
    /// The poses of every subject row.
    POSE_SET GetAllImagePoses();
    POSE_SET GetImagePoses(const QString &id);
    /// Takes the name from the other images of the image's folder or subject (MatchChangedEvent
    /// for each row changed); nothing when the image holds it already.
    void AddImagePose(const QString &id, const QString &pose);
    /// Empties the image's row; reported even when it was empty.
    void RemoveImagePoses(const QString &id);
    /// The only primary image of its folder or subject; a row matched otherwise takes no mark.
    void SetPrimaryImage(const QString &id);

    // ---- Selection requests the screens follow (ImageSelectEvent).
    /// False, with no event, for an image the job does not hold.
    bool SelectImage(const QString &id);
    bool SelectImageByNumber(std::int32_t number);
    /// The count of images selected; 0, with no event, when no file name matches.
    std::int32_t SelectImagesByFileName(const QString &fileName);

    /// The job merge's step for one image taken over from the other job: its detail data,
    /// its folder and the folder it pictures, the folders mapped to this job's.
    void MergeImageAttributes(CTheDocument &other, const QString &id, const MERGE_MAPS &maps);

private:
    CTheDocument &m_doc;
};

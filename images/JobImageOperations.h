#pragma once
// Which images a job has: inserting, placing, replacing, removing, renumbering and
// duplicating them. One object per job document, made by the document from the part this
// library registers and reached through the job: JobImageOperations::Of(doc).
//
// The part keeps no state of its own: the images live in the job's images list, their
// bitmaps in the job's stored bitmaps, their matches in the job's match table, so the job's
// close and New empty them with those parts. Positions are 0-based; in a sequentially
// numbered job the image at position p has number p + 1. Each change keeps the images list,
// the stored bitmaps, the bitmap cache and the match table in step, raises its image events
// and marks the job modified. An image's links, poses and selection are the image links
// part's (images/JobImageLinks.h).
//
// The libraries below this one renumber the images through the job's image lookup
// (IJobImageNumbering::RenumberImagesByPosition, document/DocumentMatchImages.h), which the
// images store answers from this part.
//
// UI thread only, as the document.

#include "document/Document.h"
#include "document/JobParts.h"

#include <QString>

#include <cstdint>
#include <memory>

struct IMPORT_ADJUST;
struct PREPARED_IMAGE_BITMAPS;

namespace jvqImage {
class IBitmap;
}

class JobImageOperations : public JobPartObject
{
public:
    using ImageBitmap = std::shared_ptr<jvqImage::IBitmap>;

    /// Made by the job (CTheDocument::Part).
    explicit JobImageOperations(CTheDocument &doc) : m_doc(doc) {}
    JobImageOperations(const JobImageOperations &) = delete;
    JobImageOperations &operator=(const JobImageOperations &) = delete;

    /// The job's image operations. Linking this library registers the part; throws
    /// std::logic_error when the job's table lacks it.
    static JobImageOperations &Of(CTheDocument &doc);

    /// position -1 appends; an empty id inserts a blank placeholder under a fresh id.
    void InsertImage(std::int32_t position, const QString &id, const QString &fileName, bool previewOnly,
                     const IMPORT_ADJUST &adjust);
    /// Adds the image with the number, or replaces the bitmap of the image that has it.
    void SetImageAtNumber(std::int32_t number, const QString &id, const QString &fileName, bool previewOnly,
                          const IMPORT_ADJUST &adjust);
    /// Replaces the bitmap of the image at the position; the record keeps its id.
    void ReplaceImage(std::int32_t position, const QString &id, const QString &fileName, bool previewOnly,
                      const IMPORT_ADJUST &adjust);
    /// Places one imported image where the shared import state says (images/ImportState.h).
    void AddImportedImage(std::int32_t number, const ImageBitmap &bitmap, const QString &fileName, bool previewOnly,
                          const IMPORT_ADJUST &adjust, const PREPARED_IMAGE_BITMAPS *prepared = nullptr);
    /// The numbers behind the removed image are left as they are.
    void RemoveImage(const QString &id);
    void RemoveImages(const ID_LIST &ids);
    void RemoveImageAndCompact(const QString &id);
    /// Closes the gaps of a sequential job and moves the import position back with them.
    void CompactImageNumbers();
    /// The count of images renumbered at positions below the limit.
    std::int32_t RenumberImages(std::int32_t limit);
    /// The new image's id; empty for a blank placeholder, which is not duplicated.
    QString DuplicateImage(const QString &sourceId, bool withMatches);
    ID_LIST GetImageIds();
    std::int32_t GetImageCount();
    bool IsImageDuplicate(const QString &id);

private:
    CTheDocument &m_doc;
};

/// The number after the leading "@" of an image number reference, read as atoi reads it.
std::int32_t ParseImageNumberReference(const QString &reference);

/// The match row that holds the image, found by the image's number; empty when the job has
/// no such image or no row holds it.
QString RowOfImage(CTheDocument &doc, const QString &id);

#pragma once
// What the job's folders and subjects ask of the image store: images by number and by
// reference, and their poses. The image store installs its answer on the document
// (CTheDocument::SetImageLookup); tests install a double. UI thread only.
#include <QString>

#include <cstdint>
#include <set>

class IJobImageLookup
{
public:
    virtual ~IJobImageLookup() = default;
    /// The id of the job's image with that number; empty when there is none.
    virtual QString GetImageIdByNumber(std::int32_t number) = 0;
    /// True when the job has the image: an at sign and a number names it by number, any
    /// other text by id.
    virtual bool ImageReferenceExists(const QString &reference) = 0;
    /// The pose names of the image; empty for an unknown id.
    virtual std::set<QString> GetImagePoses(const QString &imageId) = 0;
};

/*
 * Serves two image interfaces from one public list that a test fills directly: lookups scan it,
 * renumbering rewrites it and then calls the document, and questions on references, poses, names,
 * links and values get fixed empty or false answers.
 */
#pragma once
// An image store double for the matching and properties tests: images known by number and
// id in list order, renumbered by position as the image operations do it.
#include "document/Document.h"
#include "document/DocumentImageLookup.h"
#include "document/DocumentMatchImages.h"
#include "document/JobServices.h"

#include <set>
#include <utility>
#include <vector>

namespace matchtest {

class FakeMatchImages : public IJobImageTokens, public IJobImageNumbering
{
public:
    explicit FakeMatchImages(CTheDocument &document) : doc(document) {}

    // Number first, id second; nothing checks for duplicates, and a lookup returns the first
    // match.
    std::vector<std::pair<std::int32_t, QString>> images; // list order
    // Held by reference, so the document must outlive this object.
    CTheDocument &doc;

    QString GetImageIdByNumber(std::int32_t number) override
    {
        for (const auto &[n, id] : images)
            if (n == number)
                return id;
        return {};
    }
    bool ImageReferenceExists(const QString &) override { return false; }
    std::set<QString> GetImagePoses(const QString &) override { return {}; }
    std::int32_t GetImageNumber(const QString &imageId) override
    {
        for (const auto &[n, id] : images)
            if (id == imageId)
                return n;
        // Zero stands for an unknown id; renumbering starts at 1 and so never gives it out.
        return 0;
    }
    QString GetImageDisplayName(const QString &, std::int32_t) override { return {}; }
    bool IsImageLinked(const QString &) override { return false; }
    std::int32_t GetImageCount() override { return std::int32_t(images.size()); }
    bool GetImageValues(const QString &, CDetailsValues &) override { return false; }
    std::vector<std::int32_t> GetImageNumbers() override
    {
        std::vector<std::int32_t> out;
        for (const auto &image : images)
            out.push_back(image.first);
        return out;
    }
    void RenumberImagesByPosition() override
    {
        // Numbers 3, 7, 5 become 1, 2, 3; ids and order stay.
        std::int32_t next = 1;
        for (auto &image : images)
            image.first = next++;
        // Called last, so that a lookup made here from now on finds the new numbers.
        doc.RenumberMatchImages();
    }
};

} // namespace matchtest

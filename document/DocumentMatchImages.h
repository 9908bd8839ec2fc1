#pragma once
// What the match table's hooks ask of the image store beyond the look-ups of
// IJobImageLookup: every image's number in list order (a table rebuilt for a job file that
// has none) and renumbering the images by position (a job switched to sequential numbers).
// The image store implements it on the same object it installs with
// CTheDocument::SetImageLookup, so the job keeps one image seam; a job whose look-up does
// not implement it has no images to list and renumbers only its match table.
//
// UI thread only, like the document.
#include <cstdint>
#include <vector>

class IJobImageNumbering
{
public:
    virtual ~IJobImageNumbering() = default;
    /// The number of every image of the job, in the images list's order.
    virtual std::vector<std::int32_t> GetImageNumbers() = 0;
    /// Gives the images the numbers 1, 2, 3 ... by their position, raising their image
    /// events, and then renumbers the match table with CTheDocument::RenumberMatchImages.
    virtual void RenumberImagesByPosition() = 0;
};

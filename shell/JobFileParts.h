#pragma once
// Every part of the job file the program keeps (images, details, graphics, pictures,
// composites, colour profile, merge), put into the table new documents copy, with the
// options each part reads when it needs them. The application calls it once at start-up
// with its own options; tools and the fuzz targets with plain values.

#include <memory>

class IGraphicsOptions;
class IImageOptions;

struct JOB_FILE_PART_OPTIONS
{
    /// The image store's options for every job made from now on that has none of its own.
    std::shared_ptr<IImageOptions> images;
    /// Each job's graphics read their search paths from it (null: none).
    std::shared_ptr<IGraphicsOptions> graphics;
};

void RegisterJobFileParts(const JOB_FILE_PART_OPTIONS &options);

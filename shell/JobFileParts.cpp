#include "shell/JobFileParts.h"

#include "color/JobColour.h"
#include "composite/JobComposites.h"
#include "controls/FileDialogs.h"
#include "design/JobGraphics.h"
#include "document/Document.h"
#include "document/DocumentDetails.h"
#include "document/JobMerge.h"
#include "images/ImageMerge.h"
#include "images/ImageOptions.h"
#include "images/ImageStore.h"
#include "images/JobBackgrounds.h"
#include "images/MaskCache.h"

void RegisterJobFileParts(const JOB_FILE_PART_OPTIONS &options)
{
    RegisterImagesJobPart();
    RegisterDetailsPart();
    RegisterGraphicsJobPart(options.graphics);
    RegisterPictureJobParts();
    RegisterCompositesJobPart();
    RegisterColourProfilePart();
    RegisterImageOptions(options.images);
    // Each merge reads the "File Merge" choices of that moment, so a change made in "Merge
    // file setup" applies to the next file.
    RegisterMergeJobPart([] {
        const FileMergeSettings &choices = GetFileMergeSettings();
        return MERGE_SETTINGS::FromValues(choices.primaryImage, choices.order);
    });
    // Print runs fill the full-size mask cache; it is let go once a run has ended.
    CTheDocument::RegisterPrintCache(CTheDocument::PrintCache::FullSizeMasks,
                                     [](CTheDocument &doc) { JobBackgrounds::Of(doc).GetMaskCache(true).Clear(); });
}

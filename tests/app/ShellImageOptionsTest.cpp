// The program's image options reach every job it makes, and follow the options page.

#include "app/JobPartsSetup.h"
#include "app/Options.h"
#include "document/Document.h"
#include "images/ImageOptions.h"
#include "images/ImageStore.h"
#include "images/JobImages.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ShellImageOptions, EveryJobReadsTheOptionsOfThatMomentAndAJobCanHaveItsOwn)
{
    RegisterShellJobParts();
    COptions &options = GetOptions();
    const OptionsMembers kept = options;

    CTheDocument doc;
    CImageStore &store = JobImages::Of(doc).Store();
    options.resizeDraftOnly = true;
    options.defaultDraftSize = 123456;
    EXPECT_TRUE(store.Options().ResizeDraftOnly());
    EXPECT_EQ(store.Options().DefaultDraftSize(), 123456u);
    // A change on the options page applies to the open job at once.
    options.resizeDraftOnly = false;
    EXPECT_FALSE(store.Options().ResizeDraftOnly());

    // Another job reads the same options; one given its own keeps them.
    CTheDocument other;
    EXPECT_EQ(JobImages::Of(other).Store().Options().DefaultDraftSize(), 123456u);
    auto own = std::make_shared<ImageOptionValues>();
    own->defaultDraftSize = 42;
    JobImages::Of(other).Store().SetOptions(own);
    EXPECT_EQ(JobImages::Of(other).Store().Options().DefaultDraftSize(), 42u);
    EXPECT_EQ(store.Options().DefaultDraftSize(), 123456u);

    static_cast<OptionsMembers &>(options) = kept;
}

} // namespace

// The program's frame factory hands the screens the program's options they show: the Match
// and Poses views' file-name tags with or without the extension ("ViewImageTagExt"), as the
// option stands when the frame is made.
#include "ShellTestSupport.h"

#include "app/Options.h"
#include "app/ProgramServices.h"
#include "app/ScreenFrames.h"
#include "images/ImageOperationsFixture.h"
#include "screens/match/MatchFrame.h"
#include "screens/match/MatchView.h"
#include "screens/poses/PosesFrame.h"
#include "screens/poses/PosesImagesView.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ScreenOptionsJob : public FakeDocument
{
public:
    explicit ScreenOptionsJob(CTheDocument &doc) : m_doc(doc) {}
    CTheDocument *Document() override { return &m_doc; }

private:
    CTheDocument &m_doc;
};

// The program's option, put back as it was.
class ScopedTagExtensionOption
{
public:
    ScopedTagExtensionOption() : m_was(GetOptions().showFileExtension) {}
    ~ScopedTagExtensionOption() { GetOptions().showFileExtension = m_was; }

private:
    bool m_was;
};

} // namespace

TEST(ScreenOptions, TheMatchAndPosesViewsShowTagsAsTheOptionStoodWhenTheFrameWasMade)
{
    imageops::OpsJob job;
    ScreenOptionsJob document(*job.doc);
    ScopedTagExtensionOption keep;
    QWidget parent;
    const ModeFrameFactory factory = MakeProgramFrameFactory(MakeProgramServices());
    for (const bool withExtension : {false, true}) {
        GetOptions().showFileExtension = withExtension;
        std::unique_ptr<CChildFrame> match(factory(ModeMatch, document, &parent));
        std::unique_ptr<CChildFrame> poses(factory(ModePoses, document, &parent));
        // The option changed later reaches the next frame made, not these.
        GetOptions().showFileExtension = !withExtension;
        auto *matchFrame = dynamic_cast<CMatchFrame *>(match.get());
        auto *posesFrame = dynamic_cast<CPosesFrame *>(poses.get());
        ASSERT_TRUE(matchFrame && matchFrame->View());
        ASSERT_TRUE(posesFrame && posesFrame->ImagesView());
        EXPECT_EQ(matchFrame->View()->TagExtension(), withExtension);
        EXPECT_EQ(posesFrame->ImagesView()->TagExtension(), withExtension);
    }
}

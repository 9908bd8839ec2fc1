// The program's frame factory installs the Poses frame for mode 3.
#include "ShellTestSupport.h"

#include "app/ScreenFrames.h"
#include "document/Document.h"
#include "screens/poses/PosesFrame.h"
#include "shell/MenuResources.h"

#include <gtest/gtest.h>

namespace {

class PosesJobDocument : public FakeDocument
{
public:
    CTheDocument *Document() override { return &doc; }
    CTheDocument doc;
};

} // namespace

TEST(PosesModeInstall, TheProgramsFactoryMakesThePosesFrameWithMenu720)
{
    PosesJobDocument document;
    QWidget parent;
    const ModeFrameFactory factory = MakeProgramFrameFactory();
    std::unique_ptr<CChildFrame> frame(factory(ModePoses, document, &parent));
    ASSERT_TRUE(frame);
    auto *poses = dynamic_cast<CPosesFrame *>(frame.get());
    ASSERT_TRUE(poses);
    EXPECT_EQ(poses->GetMenuId(), 720);
    ASSERT_TRUE(FindMenuResource(720));
    EXPECT_EQ(FindMenuResource(720)->popups.size(), 3u) << "File, Edit and View; the shell appends Mode and Help";
    EXPECT_TRUE(QueryCommand(*poses, CPosesFrame::ID_POSE_SETS).enabled);
}

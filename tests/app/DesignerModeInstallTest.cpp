// The program's frame factory makes the Template designer's frame for mode 6, and the program
// hands it the designer's dialogs with the Images screen's mask dialogs among them.
#include "ShellTestSupport.h"

#include "app/ProgramServices.h"
#include "app/ScreenFrames.h"
#include "document/Document.h"
#include "screens/designer/DesignFrame.h"
#include "screens/designer/DesignerDialogs.h"
#include "shell/MenuResources.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

class DesignerJobDocument : public FakeDocument
{
public:
    CTheDocument *Document() override { return &doc; }
    CTheDocument doc;
};

} // namespace

TEST(DesignerModeInstall, TheProgramsFactoryMakesTheDesignerFrameWithMenu512)
{
    DesignerJobDocument document;
    QWidget parent;
    const ModeFrameFactory factory = MakeProgramFrameFactory(MakeProgramServices());
    std::unique_ptr<CChildFrame> frame(factory(ModeDesigner, document, &parent));
    ASSERT_TRUE(frame);
    auto *designer = dynamic_cast<CDesignFrame *>(frame.get());
    ASSERT_TRUE(designer);
    EXPECT_EQ(designer->GetMenuId(), IDR_DESIGN_MENU);
    EXPECT_EQ(designer->TemplateKind(), -1);
    ASSERT_TRUE(FindMenuResource(IDR_DESIGN_MENU));
    ASSERT_TRUE(FindAcceleratorResource(IDR_DESIGN_MENU));
    EXPECT_TRUE(QueryCommand(*designer, CDesignFrame::ID_DESIGN_OPEN).enabled);
    EXPECT_FALSE(QueryCommand(*designer, CDesignFrame::ID_DESIGN_SAVE).enabled);
    // The program hands in its own dialogs, which add the Images screen's mask dialogs to
    // this library's.
    const ProgramServices services = MakeProgramServices();
    ASSERT_TRUE(services.designer);
    EXPECT_NE(dynamic_cast<CDesignerRealDialogs *>(services.designer.get()), nullptr);
    const IDesignerDialogs &dialogs = *services.designer;
    EXPECT_NE(typeid(dialogs), typeid(CDesignerRealDialogs));
}

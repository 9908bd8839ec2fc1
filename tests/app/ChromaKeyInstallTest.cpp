// The program's Images frame gets the real chroma-key tool and bar, and the spill colour
// panel's Apply keeps the last solid colour in the options.
#include "ShellTestSupport.h"

#include "app/Options.h"
#include "app/ProgramServices.h"
#include "app/ScreenFrames.h"
#include "images/ImageOperationsFixture.h"
#include "screens/images/ChromaKeyBar.h"
#include "screens/images/ChromaKeyFullTool.h"
#include "screens/images/IndividualImagesFrame.h"
#include "shell/MenuResources.h"

#include <QPushButton>
#include <QTest>

namespace {

// Wraps a document owned elsewhere, which must outlive the wrapper; the test declares the job
// first for that reason.
class JobDocument : public FakeDocument
{
public:
    explicit JobDocument(CTheDocument &doc) : m_doc(doc) {}
    CTheDocument *Document() override { return &m_doc; }

private:
    CTheDocument &m_doc;
};

} // namespace

TEST(ChromaKeyInstall, TheProgramsImagesFrameHasTheChromaKeyToolAndItsBar)
{
    imageops::OpsJob job;
    JobDocument doc(*job.doc);
    COptions &options = GetOptions();
    // The options are process-wide, so the colour is kept here and put back at the end for later
    // tests.
    const std::uint32_t saved = options.spillSuppressColor;
    // Set before the frame is made, because the tool state is expected to take its last solid
    // colour from the option. Its three bytes differ, so swapping red and blue would show as
    // 0x604020.
    options.spillSuppressColor = 0x204060;
    {
        const ModeFrameFactory factory = MakeProgramFrameFactory(MakeProgramServices());
        QWidget parent;
        // Declared after its parent widget, so the frame is destroyed first and the parent has no
        // child left to delete.
        std::unique_ptr<CChildFrame> frame(factory(ModeImages, doc, &parent));
        auto *images = dynamic_cast<CIndividualImagesFrame *>(frame.get());
        ASSERT_NE(images, nullptr);
        ASSERT_NE(dynamic_cast<CChromaKeyTool *>(&images->View()->KeyTool()), nullptr);
        auto *bar = dynamic_cast<CImagePrimatteDlg *>(images->View()->ChromaKeyBar());
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(ChromaKeyToolState().lastSolidColour, 0x204060u);

        // The chroma-key menus join the shell's tables.
        for (int id :
             {int(IDR_CHROMA_KEY_MENU), int(CImagePrimatteDlg::IDR_SPILL_MENU), int(CImagePrimatteDlg::IDR_APPLY_MENU)}) {
            // Looked up by id alone, as for the shell's own menus; the asserts guard the access to
            // the first popup.
            const MenuDef *menu = FindMenuResource(id);
            ASSERT_NE(menu, nullptr);
            ASSERT_EQ(menu->popups.size(), 1u);
            EXPECT_FALSE(menu->popups.front().items.empty());
        }
        EXPECT_EQ(FindMenuResource(CImagePrimatteDlg::IDR_APPLY_MENU)->popups.front().items.back().text, QStringLiteral("Apply to ne&w"));

        // Only Apply writes the option.
        CSpillSuppressColor *panel = bar->SpillColorPanel();
        // Changes the colour as moving a bar would. The option must still hold 0x204060
        // afterwards, which separates previewing a colour from applying it.
        panel->SetColor(0x00FF00);
        panel->OnBarChange();
        EXPECT_EQ(options.spillSuppressColor, 0x204060u);
        // Shown first so that the click goes to a visible button.
        panel->show();
        QTest::mouseClick(panel->ApplyButton(), Qt::LeftButton);
        EXPECT_EQ(options.spillSuppressColor, 0x00FF00u);
        EXPECT_EQ(ChromaKeyToolState().lastSolidColour, 0x00FF00u);
    }
    // Reset after the block, when the frame and its panel are gone and can no longer touch the
    // shared state.
    ChromaKeyToolState() = CHROMAKEY_TOOL_STATE();
    options.spillSuppressColor = saved;
}

// The LUT list editor of the program's services serves the LUT buttons of the imports', the
// images export's and the print bitmap setups; the last settings save releases the LUT lists.
#include "ShellTestSupport.h"

#include "app/AppSettings.h"
#include "app/ProgramServices.h"
#include "app/ScreenFrames.h"
#include "controls/LutChoice.h"
#include "engine/components/Lut.h"
#include "export/ExportImagesCommand.h"
#include "export/ImagesExportDlg.h"
#include "export/ImagesExportSetupDlg.h"
#include "images/ImageOperationsFixture.h"
#include "images/import/ImagesFromDiskDlg.h"
#include "images/import/ImagesFromDiskSetupDlg.h"
#include "images/import/ImagesFromHotDlg.h"
#include "images/import/ImagesFromHotSetupDlg.h"
#include "screens/images/IndividualImagesFrame.h"
#include "screens/images/LUTsDlg.h"
#include "shell/CommandTarget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

class LutEditorJob : public FakeDocument
{
public:
    explicit LutEditorJob(CTheDocument &doc) : m_doc(doc) {}
    CTheDocument *Document() override { return &m_doc; }

private:
    CTheDocument &m_doc;
};

// Clicks setupButton and, in the setup dialog it opens, the LUT button lutButtonId; the LUT
// list dialog that opens is cancelled. Answers whether the button was on and the dialog came.
struct LutRoute {
    bool buttonOn = false;
    bool lutsShown = false;
};
LutRoute RunLutButtonOfSetup(QPushButton *setupButton, int lutButtonId)
{
    LutRoute route;
    QTimer::singleShot(0, [&route, lutButtonId] {
        auto *setup = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!setup)
            return;
        auto *edit = setup->findChild<QPushButton *>(QString::number(lutButtonId));
        if (edit && edit->isEnabled()) {
            route.buttonOn = true;
            QTimer::singleShot(0, [&route] {
                if (auto *luts = dynamic_cast<CLUTsDlg *>(QApplication::activeModalWidget())) {
                    route.lutsShown = true;
                    luts->reject();
                }
            });
            edit->click();
        }
        setup->reject();
    });
    setupButton->click();
    return route;
}

} // namespace

// The program's value has one LUT list editor, the LUT list dialog, for the Images screen and
// the print setups alike.
TEST(LutEditorInstall, TheProgramsServicesEditLutsInTheLutListDialog)
{
    const ProgramServices services = MakeProgramServices();
    ILUTListEditor *editor = services.images.lutEditor.get();
    ASSERT_TRUE(editor);
    EXPECT_EQ(services.print.lutEditor.get(), editor);
    LUTList list;
    LUT entry;
    entry.name = QStringLiteral("n");
    entry.description = QStringLiteral("Warm");
    list.Add(entry);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        if (auto *dialog = dynamic_cast<CLUTsDlg *>(QApplication::activeModalWidget())) {
            shown = dialog->CurrentRow() == 1;
            dialog->reject();
        }
    });
    QString name = QStringLiteral("n");
    EXPECT_FALSE(editor->Edit(list, false, name, nullptr));
    EXPECT_TRUE(shown);
    EXPECT_EQ(name, QStringLiteral("n"));
    EXPECT_EQ(list.GetCount(), 1);
}

// In the program's Images frame, the setups of the disk import, the hot-source import and the
// images export each open the LUT list dialog from their LUT button.
TEST(LutEditorInstall, TheImagesFramesImportAndExportSetupsOpenTheLutListDialog)
{
    imageops::OpsJob job;
    LutEditorJob doc(*job.doc);
    QWidget parent;
    std::unique_ptr<CChildFrame> frame(MakeProgramFrameFactory(MakeProgramServices())(ModeImages, doc, &parent));
    auto *images = dynamic_cast<CIndividualImagesFrame *>(frame.get());
    ASSERT_NE(images, nullptr);

    ASSERT_TRUE(ExecuteCommand(*images, ID_IMPORT_FROM_DISK));
    ASSERT_TRUE(images->DiskDialog());
    const LutRoute disk = RunLutButtonOfSetup(
        images->DiskDialog()->findChild<QPushButton *>(QString::number(CImagesFromDiskDlg::IDC_SETUP)),
        CImagesFromDiskSetupDlg::IDC_EDIT_LUTS);
    EXPECT_TRUE(disk.buttonOn && disk.lutsShown) << "disk import";

    ASSERT_TRUE(ExecuteCommand(*images, CIndividualImagesFrame::ID_IMPORT_FROM_HOT));
    ASSERT_TRUE(images->HotDialog());
    const LutRoute hot = RunLutButtonOfSetup(
        images->HotDialog()->findChild<QPushButton *>(QString::number(CImagesFromHotDlg::IDC_SETUP)),
        CImagesFromHotSetupDlg::IDC_EDIT_LUTS);
    EXPECT_TRUE(hot.buttonOn && hot.lutsShown) << "hot-source import";

    LutRoute exported;
    bool exportShown = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = dynamic_cast<CImagesExportDlg *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        exportShown = true;
        exported = RunLutButtonOfSetup(dialog->findChild<QPushButton *>(QString::number(CImagesExportDlg::IDC_SETUP)),
                                       CImagesExportSetupDlg::IDC_EDIT_LUTS);
        dialog->reject();
    });
    EXPECT_TRUE(ExecuteCommand(*images, ID_EXPORT_IMAGES));
    EXPECT_TRUE(exportShown);
    EXPECT_TRUE(exported.buttonOn && exported.lutsShown) << "images export";
}

TEST(LutEditorInstall, TheLastSaveSlotReleasesEveryLutList)
{
    SettingsSlot *slot = FindSettingsSlot("ReleaseAllLUTLists");
    ASSERT_TRUE(slot);
    ASSERT_TRUE(slot->routine);
    LUTList list;
    LUT entry;
    entry.name = QStringLiteral("n");
    entry.GetObject();
    list.Add(entry);
    std::weak_ptr<components::ILut> object = entry.object;
    entry = LUT{};
    ASSERT_FALSE(object.expired());
    slot->routine();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(object.expired());
}

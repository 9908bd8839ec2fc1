#include "app/AppSettings.h"
#include "app/ProgramServices.h"
#include "app/ScreenFrames.h"
#include "controls/LutChoice.h"
#include "engine/components/Lut.h"
#include "screens/images/LUTsDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

TEST(LutEditorInstall, TheProgramsFactoryInstallsTheLutEditor)
{
    SetImageExportLutEditor(nullptr);
    MakeProgramFrameFactory(MakeProgramServices());
    ILUTListEditor *editor = ImageExportLutEditor();
    ASSERT_TRUE(editor);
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
    SetImageExportLutEditor(nullptr);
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

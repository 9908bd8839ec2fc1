// The program installs "Set Mask" behind the graphic dialog's "Mask file ...", and its "&Load"
// starts in and remembers the image masks folder of the search paths.

#include "app/JobPartsSetup.h"
#include "app/SearchPaths.h"
#include "design/GraphicDlg.h"
#include "engine/imaging/Bitmap.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "screens/images/MaskDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

TEST(ShellMaskDialog, MaskFileOpensSetMaskInTheImageMasksFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage mask(6, 3, QImage::Format_Grayscale8);
    mask.fill(90);
    const QString file = dir.filePath(QStringLiteral("oval.png"));
    ASSERT_TRUE(mask.save(file, "PNG"));

    RegisterShellJobParts();
    const QString saved = ImageMasksFolder();
    ImageMasksFolder() = QStringLiteral("/studio/masks/");
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scoped(dialogs);
    dialogs.fileAnswers.push_back(ui::FileDialogResult{{file}, QString()});

    const auto services = CurrentGraphicDlgServices();
    ASSERT_TRUE(services.mask) << "\"Mask file ...\" has its dialog";
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *dlg = dynamic_cast<CImageMaskDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        seen = true;
        QTest::mouseClick(dlg->Button(CImageMaskDlg::IDC_LOAD), Qt::LeftButton);
        QTest::mouseClick(dlg->Button(IDOK), Qt::LeftButton);
    });
    std::shared_ptr<jvqImage::IBitmap> result;
    EXPECT_TRUE(services.mask->EditMask(nullptr, nullptr, result));
    EXPECT_TRUE(seen);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetWidth(), 6);
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs[0].directory, QStringLiteral("/studio/masks/"));
    EXPECT_EQ(ImageMasksFolder(), dir.path() + QLatin1Char('/'));
    ImageMasksFolder() = saved;
}

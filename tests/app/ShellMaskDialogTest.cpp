// The program's Details screen opens "Graphic value" with "Set Mask" behind its "Mask file ...",
// and that "&Load" starts in and remembers the image masks folder of the search paths.

#include "app/ProgramServices.h"
#include "app/SearchPaths.h"
#include "design/GraphicDlg.h"
#include "engine/imaging/Bitmap.h"
#include "images/ImageOperationsFixture.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "screens/details/DetailsServices.h"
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

    // The masks folder is process-wide state handed out by reference, so its old value is copied
    // here and written back at the end for the tests that follow.
    const QString saved = ImageMasksFolder();
    ImageMasksFolder() = QStringLiteral("/studio/masks/");
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scoped(dialogs);
    // The one queued answer names a file in the temporary folder while the remembered folder is
    // "/studio/masks/". Keeping the two apart lets the checks below tell where the file dialog
    // started from what was remembered afterwards.
    dialogs.fileAnswers.push_back(ui::FileDialogResult{{file}, QString()});

    imageops::OpsJob job;
    GRAPHIC_IMAGES current;
    current.kind = GraphicKindBitmap;
    current.bitmap = jvqImage::CreateBitmap();
    QImage picture(6, 3, QImage::Format_RGB32);
    picture.fill(Qt::white);
    current.bitmap->SetImage(picture);

    // "Graphic value" as the Details screen opens it: "Mask file ..." opens "Set Mask", whose
    // "&Load" takes the file; OK there and in "Graphic value".
    bool graphicSeen = false, maskSeen = false;
    // ChooseGraphic does not return until its dialog closes, so the steps that work the dialog are
    // queued beforehand and run inside its modal loop.
    QTimer::singleShot(0, [&] {
        auto *graphic = dynamic_cast<CGraphicDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(graphic, nullptr);
        graphicSeen = true;
        // Queued before the click on "Mask file ..." for the same reason: that click returns only
        // once "Set Mask" has closed. The OK of "Graphic value" is therefore pressed with the mask
        // already taken.
        QTimer::singleShot(0, [&] {
            auto *masks = dynamic_cast<CImageMaskDlg *>(QApplication::activeModalWidget());
            ASSERT_NE(masks, nullptr);
            maskSeen = true;
            QTest::mouseClick(masks->Button(CImageMaskDlg::IDC_LOAD), Qt::LeftButton);
            QTest::mouseClick(masks->Button(IDOK), Qt::LeftButton);
        });
        auto *maskFile = graphic->findChild<QPushButton *>(QString::number(CGraphicDlg::IDC_MASK_FILE));
        ASSERT_NE(maskFile, nullptr);
        ASSERT_TRUE(maskFile->isEnabled()) << "\"Mask file ...\" has its dialog";
        QTest::mouseClick(maskFile, Qt::LeftButton);
        auto *ok = graphic->findChild<QPushButton *>(QString::number(IDOK));
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    const ProgramServices services = MakeProgramServices();
    IDetailsGraphics::Choice choice;
    EXPECT_TRUE(services.details.graphics->ChooseGraphic(*job.doc, current, nullptr, choice));
    // These flags show that both dialogs really came up.
    EXPECT_TRUE(graphicSeen);
    EXPECT_TRUE(maskSeen);
    EXPECT_FALSE(choice.empty);
    ASSERT_TRUE(choice.images.mask) << "the loaded mask is the choice's";
    EXPECT_EQ(choice.images.mask->GetWidth(), 6);
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs[0].directory, QStringLiteral("/studio/masks/"));
    // QTemporaryDir::path() has no closing slash, but the remembered folder has one: taking
    // "/tmp/x/oval.png" must leave "/tmp/x/".
    EXPECT_EQ(ImageMasksFolder(), dir.path() + QLatin1Char('/'));
    ImageMasksFolder() = saved;
}

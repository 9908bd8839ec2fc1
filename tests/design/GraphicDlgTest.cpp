// "Graphic value" under the offscreen platform: its buttons, choosing files, picking a
// colour with the mouse, masks, editing, emptying, and its preview painted into an image.

#include "GraphicsJobTestSupport.h"

#include "design/GraphicDlg.h"
#include "design/GraphicsList.h"
#include "engine/imaging/VectorPicture.h"
#include "platform/ui/MessageBox.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

using namespace graphicstest;
using namespace picturetest;

namespace {

// Stands in for the file chooser: it gives the prepared answer at once and keeps the title and
// folder it was called with, so a test can check both.
class FakeFileOpen : public IFileGraphicOpenDlg
{
public:
    QString answer; // empty: cancelled
    QString title, folder;
    bool ChooseGraphicFile(QWidget *, const QString &t, const QString &f, QString &path) override
    {
        title = t;
        folder = f;
        // Written on a cancel too, where it is empty; the return value is what tells the caller
        // whether a file was chosen.
        path = answer;
        return !answer.isEmpty();
    }
};

// Stands in for the mask dialog. A null answer acts as a cancel: the result is null and the return
// value false.
class FakeMaskDlg : public IImageMaskDlg
{
public:
    std::shared_ptr<jvqImage::IBitmap> answer;
    bool EditMask(QWidget *, const std::shared_ptr<jvqImage::IBitmap> &, std::shared_ptr<jvqImage::IBitmap> &result) override
    {
        result = answer;
        return bool(answer);
    }
};

// Stands in for the image editor. It records the file and bitmap it was handed, and returns the
// prepared picture, or null when nothing was edited.
class FakeEditor : public IGraphicEditor
{
public:
    std::shared_ptr<jvqImage::IBitmap> answer;
    QString file;
    std::shared_ptr<jvqImage::IBitmap> bitmap;
    std::shared_ptr<jvqImage::IBitmap> Edit(QWidget *, const QString &f, const std::shared_ptr<jvqImage::IBitmap> &b) override
    {
        file = f;
        bitmap = b;
        return answer;
    }
};

// Gives each test its own folder, fakes and services. The services share the fakes by pointer, so
// a test can change an answer between two clicks and an open dialog will see it.
class GraphicDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        services.fileOpen = fileOpen;
        services.mask = mask;
        services.editor = editor;
        // The settings belong to the whole process, and choosing a file changes them. They are
        // reset before and after each test so that none depends on the one before.
        GetGraphicsSettings() = GRAPHICS_SETTINGS{};
    }
    void TearDown() override { GetGraphicsSettings() = GRAPHICS_SETTINGS{}; }

    QPushButton *Button(CGraphicDlg &dlg, int id)
    {
        // Controls are found by object name, which is the control's number written in decimal.
        auto *button = dlg.findChild<QPushButton *>(QString::number(id));
        EXPECT_TRUE(button);
        return button;
    }
    // Goes through a real mouse event, so a disabled button ignores it. The dialog has to be in a
    // state that enables the button first.
    void Click(CGraphicDlg &dlg, int id) { QTest::mouseClick(Button(dlg, id), Qt::LeftButton); }
    QString FileText(CGraphicDlg &dlg) { return dlg.findChild<QLabel *>(QString::number(CGraphicDlg::IDC_FILE_TEXT))->text(); }
    COwnerCtl *Preview(CGraphicDlg &dlg) { return dlg.findChild<COwnerCtl *>(QString::number(CGraphicDlg::IDC_PREVIEW)); }

    QString Save(const char *name, const QImage &image)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        // The format is fixed to PNG, which is lossless and keeps alpha and colour tables, as the
        // transparency tests need.
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeFileOpen> fileOpen = std::make_shared<FakeFileOpen>();
    std::shared_ptr<FakeMaskDlg> mask = std::make_shared<FakeMaskDlg>();
    std::shared_ptr<FakeEditor> editor = std::make_shared<FakeEditor>();
    GRAPHIC_DLG_SERVICES services;
};

// Builds the value a dialog starts from. A colour of -1 means no transparent colour, and
// GraphicKindNone leaves the picture part at its defaults while the two texts are still filled in.
GRAPHIC_CACHE_ENTRY Entry(int kind, const char *file = "", const char *path = "", std::int32_t colour = -1,
                          bool withMask = false)
{
    GRAPHIC_CACHE_ENTRY entry;
    if (kind == GraphicKindBitmap) {
        // The cast assigns just the picture part of the entry; file and path are set separately
        // below.
        static_cast<GRAPHIC_IMAGES &>(entry) =
            MakeBitmapGraphicWithTransparency(MakePicture(RedBlue()), colour, withMask ? MakePicture(4, 4) : nullptr);
    } else if (kind == GraphicKindVector) {
        auto object = std::make_shared<jvqImage::VectorPicture>();
        EXPECT_EQ(object->LoadBytes(TestSvg()), S_OK);
        static_cast<GRAPHIC_IMAGES &>(entry) = MakeObjectGraphic(object);
    }
    entry.file = QString::fromLatin1(file);
    entry.path = QString::fromLatin1(path);
    return entry;
}

TEST_F(GraphicDialog, ButtonStatesFollowTheChoice)
{
    struct Row
    {
        const char *name;
        GRAPHIC_CACHE_ENTRY entry;
        bool empty, edit, hint, maskFile, noMask;
    };
    // Mask from file and the hint need a bitmap, and no mask needs a colour or a mask to remove.
    // Edit is refused for a bitmap that has a name but no path, yet allowed with no picture at all
    // when both texts are present.
    const Row rows[] = {
        {"nothing", Entry(GraphicKindNone), false, false, false, false, false},
        {"nothing with both texts", Entry(GraphicKindNone, "a.png", "/x/a.png"), false, true, false, false, false},
        {"plain bitmap", Entry(GraphicKindBitmap), true, true, true, true, false},
        {"bitmap with a colour", Entry(GraphicKindBitmap, "", "", 0xFF), true, true, true, true, true},
        {"bitmap with a mask", Entry(GraphicKindBitmap, "", "", -1, true), true, true, true, true, true},
        {"referenced name not found", Entry(GraphicKindBitmap, "logo.png", ""), true, false, true, true, false},
        {"referenced and found", Entry(GraphicKindBitmap, "logo.png", "/art/logo.png"), true, true, true, true, false},
        {"vector", Entry(GraphicKindVector), true, false, false, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // OK is checked on a dialog nobody has touched, so even an entry that arrives with a
        // colour or a mask does not count as changed.
        CGraphicDlg dlg(row.entry, services);
        EXPECT_EQ(Button(dlg, CGraphicDlg::IDC_EMPTY)->isEnabled(), row.empty);
        EXPECT_EQ(Button(dlg, CGraphicDlg::IDC_EDIT)->isEnabled(), row.edit);
        EXPECT_EQ(dlg.findChild<QLabel *>(QString::number(CGraphicDlg::IDC_HINT))->isEnabled(), row.hint);
        EXPECT_EQ(Button(dlg, CGraphicDlg::IDC_MASK_FILE)->isEnabled(), row.maskFile);
        EXPECT_EQ(Button(dlg, CGraphicDlg::IDC_NO_MASK)->isEnabled(), row.noMask);
        EXPECT_FALSE(Button(dlg, IDOK)->isEnabled()) << "OK waits for a change";
        EXPECT_EQ(FileText(dlg), row.entry.file);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Graphic value"));
    }
}

TEST_F(GraphicDialog, SelectingAFileFollowsTheSettingsAndTheFilesOwnTransparency)
{
    const QString plain = Save("logo.png", RedBlue());
    // One fully transparent pixel in an otherwise opaque picture with an alpha channel: this is
    // expected to become a mask, not a colour.
    QImage alpha(8, 8, QImage::Format_ARGB32);
    alpha.fill(qRgba(255, 0, 0, 255));
    alpha.setPixel(0, 0, qRgba(0, 0, 0, 0));
    const QString withAlpha = Save("alpha.png", alpha);
    // Here the transparency sits in the colour table: entry 0 is green with zero alpha and entry 1
    // is opaque red. As just one colour is transparent, the dialog can report it as a colour and
    // needs no mask.
    QImage keyed(8, 8, QImage::Format_Indexed8);
    keyed.setColorTable({qRgba(0, 255, 0, 0), qRgb(255, 0, 0)});
    keyed.fill(1);
    keyed.setPixel(0, 0, 0);
    const QString key = Save("key.png", keyed);
    const QString svg = dir.filePath(QStringLiteral("shape.svg"));
    ASSERT_TRUE(imaging_fixtures::WriteFile(svg, TestSvg()));

    struct Row
    {
        const char *name;
        QString file;
        bool reference, keepPath;
        int mode;
        QString fileText, fullPath;
        std::int32_t colour;
        bool mask;
    };
    // With reference on, the full path is kept and keepPath picks the text shown: logo.png or the
    // whole path. With it off, both stay empty even when keepPath is set, and a vector file is
    // embedded under either setting.
    const Row rows[] = {
        {"reference, bare name", plain, true, false, GraphicKindBitmap, QStringLiteral("logo.png"), plain, -1, false},
        {"reference, full path", plain, true, true, GraphicKindBitmap, plain, plain, -1, false},
        {"embedded", plain, false, true, GraphicKindBitmap, QString(), QString(), -1, false},
        {"vector whatever the settings", svg, true, true, GraphicKindVector, QString(), QString(), -1, false},
        {"alpha gives a mask", withAlpha, false, false, GraphicKindBitmap, QString(), QString(), -1, true},
        {"a one-colour key gives the colour", key, false, false, GraphicKindBitmap, QString(), QString(), 0x00FF00,
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Set again for each row because the previous choice has moved the start folder away from
        // /start/.
        GetGraphicsSettings() = GRAPHICS_SETTINGS{QStringLiteral("/start/"), row.reference, row.keepPath};
        CGraphicDlg dlg(Entry(GraphicKindNone), services);
        // The chooser is called during the click, so its answer has to be ready beforehand.
        fileOpen->answer = row.file;
        Click(dlg, CGraphicDlg::IDC_SELECT_FILE);
        EXPECT_EQ(fileOpen->title, QStringLiteral("Open Graphic"));
        EXPECT_EQ(fileOpen->folder, QStringLiteral("/start/"));
        EXPECT_EQ(dlg.Mode(), row.mode);
        EXPECT_EQ(dlg.GetFilePath(), row.fileText);
        EXPECT_EQ(FileText(dlg), row.fileText);
        EXPECT_EQ(dlg.FullPath(), row.fullPath);
        EXPECT_EQ(dlg.TransparentColour(), row.colour);
        EXPECT_EQ(bool(dlg.Mask()), row.mask);
        EXPECT_TRUE(Button(dlg, IDOK)->isEnabled());
        // A successful choice moves the start folder to the chosen file's folder, with a closing
        // slash, so that the next choice begins there.
        EXPECT_EQ(GetGraphicsSettings().path, dir.path() + QLatin1Char('/'));
    }

    // Cancelling changes nothing.
    CGraphicDlg dlg(Entry(GraphicKindNone), services);
    // An empty answer makes the fake report a cancel.
    fileOpen->answer.clear();
    Click(dlg, CGraphicDlg::IDC_SELECT_FILE);
    EXPECT_EQ(dlg.Mode(), 0);
    EXPECT_FALSE(dlg.IsChanged());
}

// The control's own coordinates of the centre of the left (red) half of the picture.
QPoint RedHalf(CGraphicDlg &dlg, COwnerCtl *preview)
{
    // Where the picture lies depends on the size of the control, so the point is computed and not
    // fixed. For a rectangle at 55, 5 of 90 x 90, x is 55 + 90 / 4 = 77.
    const QRect picture = dlg.PictureRect(preview->GetClientRect());
    return QPoint(picture.left() + picture.width() / 4, picture.center().y());
}

TEST_F(GraphicDialog, PickingAColourAMaskAndNoMask)
{
    CGraphicDlg dlg(Entry(GraphicKindBitmap, "", "", -1, true), services);
    // Shown first so that the layout gives the preview its real size before the click position is
    // worked out from it.
    dlg.show();
    COwnerCtl *preview = Preview(dlg);
    ASSERT_TRUE(preview);
    // The click goes to the viewport, the inner widget that receives the mouse events of a
    // scrolling control.
    QTest::mouseClick(preview->viewport(), Qt::LeftButton, {}, RedHalf(dlg, preview));
    // Red is in the low byte, so pure red reads 0x000000FF. The dialog started with a mask, and
    // picking a colour drops it: the two exclude each other.
    EXPECT_EQ(dlg.TransparentColour(), 0x000000FF);
    EXPECT_FALSE(dlg.Mask());
    EXPECT_TRUE(Button(dlg, IDOK)->isEnabled());
    EXPECT_TRUE(Button(dlg, CGraphicDlg::IDC_NO_MASK)->isEnabled());

    mask->answer = MakePicture(imaging_fixtures::Gradient(40, 20).convertToFormat(QImage::Format_Grayscale8));
    Click(dlg, CGraphicDlg::IDC_MASK_FILE);
    // The exclusion works the other way as well: a chosen mask clears the colour picked before.
    EXPECT_EQ(dlg.TransparentColour(), -1);
    // The same object is expected back from the dialog, not merely an equal mask.
    EXPECT_EQ(dlg.Mask(), mask->answer);
    EXPECT_EQ(dlg.GetGraphicImages().mask, mask->answer);

    Click(dlg, CGraphicDlg::IDC_NO_MASK);
    EXPECT_EQ(dlg.TransparentColour(), -1);
    EXPECT_FALSE(dlg.Mask());
    // The mask must leave the bitmap itself too, not just the dialog's own record of it.
    EXPECT_FALSE(dlg.Bitmap()->GetMaskBitmap());
    EXPECT_FALSE(Button(dlg, CGraphicDlg::IDC_NO_MASK)->isEnabled());

    // A click outside the picture picks nothing.
    QTest::mouseClick(preview->viewport(), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(dlg.TransparentColour(), -1);

    // OK hands back the plain bitmap with the colour as a value.
    QTest::mouseClick(preview->viewport(), Qt::LeftButton, {}, RedHalf(dlg, preview));
    Click(dlg, IDOK);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The colour is returned beside the bitmap and is not turned into a mask on it, which leaves
    // the pixels and mask of the result untouched.
    EXPECT_FALSE(dlg.Bitmap()->GetMaskBitmap());
    const GRAPHIC_IMAGES images = dlg.GetGraphicImages();
    EXPECT_EQ(images.kind, 1);
    EXPECT_EQ(images.transparentColour, 0x000000FF);
}

TEST_F(GraphicDialog, EmptyEditAndTheirResults)
{
    {
        CGraphicDlg dlg(Entry(GraphicKindBitmap, "logo.png", "/art/logo.png"), services);
        // Emptying counts as a change, so OK becomes available. The result is then an explicit
        // choice of nothing, which IsEmptyChoice reports.
        Click(dlg, CGraphicDlg::IDC_EMPTY);
        EXPECT_TRUE(FileText(dlg).isEmpty());
        EXPECT_TRUE(Button(dlg, IDOK)->isEnabled());
        Click(dlg, IDOK);
        EXPECT_TRUE(dlg.IsEmptyChoice());
        EXPECT_FALSE(dlg.GetGraphicImages().IsLoaded());
    }
    {
        CGraphicDlg dlg(Entry(GraphicKindBitmap, "logo.png", "/art/logo.png"), services);
        // A null answer means the edit gave no new picture, and the dialog must not count that as
        // a change.
        editor->answer = nullptr;
        Click(dlg, CGraphicDlg::IDC_EDIT);
        // The editor gets the full path, not the short name shown in the dialog.
        EXPECT_EQ(editor->file, QStringLiteral("/art/logo.png"));
        EXPECT_FALSE(dlg.IsChanged());
    }
    {
        // An embedded picture has no file, so the editor gets an empty path and works on the
        // bitmap in memory. Its width of 40 shows it is the original and not the 7 x 5 answer.
        CGraphicDlg dlg(Entry(GraphicKindBitmap, "", "", 0xFF), services);
        editor->answer = MakePicture(7, 5);
        Click(dlg, CGraphicDlg::IDC_EDIT);
        EXPECT_TRUE(editor->file.isEmpty());
        EXPECT_EQ(editor->bitmap->GetWidth(), 40);
        EXPECT_EQ(dlg.Bitmap(), editor->answer);
        // The new picture replaces the bitmap, but the colour chosen earlier stays in force.
        EXPECT_EQ(dlg.TransparentColour(), 0xFF);
        EXPECT_TRUE(dlg.IsChanged());
    }
}

TEST_F(GraphicDialog, ThePreviewShowsThePictureOnAHatchInsideItsBorder)
{
    // A blue square whose top left quarter is green. Green is the transparent colour, so that
    // quarter should let the background through.
    QImage picture(100, 100, QImage::Format_RGB888);
    picture.fill(QColor(0, 0, 255));
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            picture.setPixelColor(x, y, QColor(0, 255, 0));
    GRAPHIC_CACHE_ENTRY entry;
    auto bitmap = MakePicture(picture);
    static_cast<GRAPHIC_IMAGES &>(entry) = MakeBitmapGraphicWithColour(bitmap, 0x00FF00);
    CGraphicDlg dlg(entry, services);
    // Applied directly to the dialog's bitmap, so the painting is tested without a click in the
    // preview.
    dlg.Bitmap()->MakeColorTransparent(0x00FF00);
    COwnerCtl *preview = Preview(dlg);
    ASSERT_TRUE(preview);

    QImage image(200, 100, QImage::Format_RGB32);
    // Black is expected nowhere in the result, so a sampled spot that Paint missed would stand
    // out.
    image.fill(Qt::black);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&image);
        dlg.Paint(preview, &painter, image.rect(), image.rect());
    }
    // A margin of 5 leaves 190 x 90. The square picture fits as 90 x 90 and is centred: (200 - 90)
    // / 2 = 55.
    EXPECT_EQ(dlg.PictureRect(image.rect()), QRect(55, 5, 90, 90));
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(204, 204, 204));
    // The last column before the picture, which starts at x = 55, so this catches a picture drawn
    // one pixel too far left.
    EXPECT_EQ(QColor(image.pixel(54, 50)), QColor(204, 204, 204));
    EXPECT_EQ(QColor(image.pixel(199, 99)), QColor(204, 204, 204));
    EXPECT_EQ(QColor(image.pixel(120, 70)), QColor(0, 0, 255));
    // The transparent quarter shows white and the grey hatch, nothing else.
    int white = 0, hatch = 0;
    // The green quarter is 50 of 100 pixels each way and is drawn at 90 / 100, so it covers 45: y
    // from 5 to 49 and x from 55 to 99.
    for (int y = 5; y < 50; ++y)
        for (int x = 55; x < 100; ++x) {
            const QColor c(image.pixel(x, y));
            if (c == QColor(255, 255, 255))
                ++white;
            else if (c == QColor(192, 192, 192))
                ++hatch;
            else
                ADD_FAILURE() << x << "," << y << " " << c.name().toStdString();
        }
    // Both colours have to occur; a plain fill in either one would pass the loop above.
    EXPECT_GT(white, 0);
    EXPECT_GT(hatch, 0);
}

} // namespace

TEST_F(GraphicDialog, MaskAndEditStayDisabledWithoutTheirServices)
{
    // Only the file chooser is supplied. The mask and editor pointers stay null, and a dialog
    // built with them must still work.
    GRAPHIC_DLG_SERVICES bare;
    bare.fileOpen = fileOpen;
    {
        CGraphicDlg dlg(Entry(GraphicKindBitmap), bare);
        EXPECT_FALSE(Button(dlg, CGraphicDlg::IDC_MASK_FILE)->isEnabled()) << "no mask dialog yet";
        EXPECT_FALSE(Button(dlg, CGraphicDlg::IDC_EDIT)->isEnabled()) << "no editor";
        EXPECT_TRUE(Button(dlg, CGraphicDlg::IDC_EMPTY)->isEnabled());
    }
    QString program;
    // The callback captures the string by reference, so the editor sees later changes to it and
    // need not be made again.
    bare.editor = MakeExternalGraphicEditor([&program] { return program; });
    {
        CGraphicDlg dlg(Entry(GraphicKindBitmap), bare);
        EXPECT_FALSE(Button(dlg, CGraphicDlg::IDC_EDIT)->isEnabled()) << "the option names no program";
    }
    // Naming a program is enough to enable the button. Nothing clicks Edit here, so the program is
    // not started.
    program = QStringLiteral("/usr/bin/true");
    {
        CGraphicDlg dlg(Entry(GraphicKindBitmap), bare);
        EXPECT_TRUE(Button(dlg, CGraphicDlg::IDC_EDIT)->isEnabled());
        // The services are judged separately: gaining an editor does not enable the mask button.
        EXPECT_FALSE(Button(dlg, CGraphicDlg::IDC_MASK_FILE)->isEnabled());
    }
}

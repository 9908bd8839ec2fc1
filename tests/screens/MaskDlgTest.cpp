// "Set Mask" and "Set Bitmap Mask" under the offscreen platform: their buttons, loading,
// turning and mirroring a mask, a failed load, picking a key colour with the mouse, masks
// chosen through "Set Mask", and their previews painted and probed.

#include "screens/images/MaskDlg.h"

#include "design/GraphicDlg.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/MaskHolder.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>

namespace maskdlg_test {

using jvqImage::IBitmap;

// The tests keep this shared pointer as the caller's bitmap, so they can see whether a dialog
// changed it behind their back.
std::shared_ptr<IBitmap> BitmapOf(const QImage &image)
{
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

// A grey picture whose every pixel differs, so any turn or mirror shows.
QImage Ramp(int width, int height)
{
    // For 5 by 3 the values run from 20 to 20 + 60 + 28 = 108 with no two equal. The cast keeps
    // only the low eight bits, so much larger pictures repeat values.
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = std::uint8_t(20 + 30 * y + 7 * x);
    return image;
}

// Left half white, right half red.
QImage WhiteRed(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::red);
    // Integer halving puts the seam of a 40 wide picture between x = 19 and x = 20. The tests
    // probe x = 5 for white and x = 35 for red.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixelColor(x, y, Qt::white);
    return image;
}

QImage Pixels(const std::shared_ptr<IBitmap> &bitmap)
{
    // QImage equality also looks at the format, so both sides are brought to one grey format and
    // only size and pixels decide.
    return bitmap->GetImage().convertToFormat(QImage::Format_Grayscale8);
}

// The alpha the bitmap's transparency gives the pixel: 255 where it shows.
int Shows(const std::shared_ptr<IBitmap> &bitmap, int x, int y)
{
    // A bitmap without a mask counts as fully shown, so 255 can mean either no mask or a mask that
    // shows this pixel.
    const auto mask = bitmap->GetMaskBitmap();
    if (!mask)
        return 255;
    return qGray(mask->GetImage().pixel(x, y));
}

QImage Painted(COwnerCtl *preview)
{
    // RGB32 pixels read back with full alpha, which lets the tests compare them directly with qRgb
    // values.
    return preview->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void Click(QPushButton *button)
{
    ASSERT_TRUE(button);
    // A mouse click on a disabled button does nothing, so without this check a test could go on as
    // if the command had run.
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// Runs steps on the "Set Mask" run that the next event loop shows modally.
void WhenSetMaskShows(std::function<void(CImageMaskDlg &)> steps)
{
    // Call this before the click that opens the dialog, because that click returns only once the
    // dialog has closed. The zero timer fires inside the dialog's own event loop, and the steps
    // must end with OK or Cancel or the loop keeps running.
    QTimer::singleShot(0, [steps] {
        auto *dialog = dynamic_cast<CImageMaskDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        steps(*dialog);
    });
}

// Fixture that answers file dialogs from a queue and records message boxes, so loading runs
// unattended. The temporary directory holds the pictures to load, and `folder` stands for the
// application's remembered mask folder.
class MaskDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder.clear();
    }
    // The mask folder handed to the dialogs: `folder`.
    MASK_FOLDER_ACCESS Access()
    {
        // Both functions capture the fixture, so a dialog reads and writes `folder` at the moment
        // it loads, not as it was when the dialog was built.
        return {[this] { return folder; }, [this](const QString &f) { folder = f; }};
    }

    QString SaveImage(const char *name, const QImage &image)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // Writes the bytes as they are, so a test can make broken or empty picture files. The QFile is
    // closed when the function returns, before a dialog opens the path.
    QString SaveBytes(const char *name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Answers the next file dialog with path.
    void Choose(const QString &path) { dialogs.fileAnswers.push_back(ui::FileDialogResult{{path}, QString()}); }
    void Load(CImageMaskDlg &dlg, const QString &path)
    {
        // The answer must be queued before the click, since the click runs the file dialog to its
        // end; with an empty queue the dialog counts as cancelled.
        Choose(path);
        Click(dlg.Button(CImageMaskDlg::IDC_LOAD));
    }
    static void Show(QDialog &dlg)
    {
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }
    static bool TurnsEnabled(CImageMaskDlg &dlg)
    {
        // The two flags differ only when some of the buttons are on and others off, which is
        // reported as a failure of its own.
        bool all = true, any = false;
        for (int id : {CImageMaskDlg::IDC_NONE, CImageMaskDlg::IDC_ROTATE_CW, CImageMaskDlg::IDC_ROTATE_CCW,
                       CImageMaskDlg::IDC_FLIP_X, CImageMaskDlg::IDC_FLIP_Y}) {
            all = all && dlg.Button(id)->isEnabled();
            any = any || dlg.Button(id)->isEnabled();
        }
        EXPECT_EQ(all, any) << "the five buttons go together";
        return all;
    }

    QTemporaryDir dir;
    QString folder;
    // Must stay declared before `scoped`, which is built from it. Members are destroyed in reverse
    // order, so the redirection ends while the recorder still exists.
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scoped{dialogs};
};

TEST(MaskDialogHelpers, DibNumColorsCountsThePalette)
{
    struct Row
    {
        int bits;
        std::uint32_t used;
        int expected;
    };
    // A colour count given in the header wins, as in {8, 17, 17}. With a count of 0 the palette
    // size is two to the power of the bits up to 8, and 0 for 24 and 32 bits.
    const Row rows[] = {{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {24, 0, 0}, {8, 17, 17}, {24, 3, 3}, {32, 0, 0}};
    for (const Row &row : rows) {
        std::uint8_t header[40] = {};
        // These are the offsets of a BITMAPINFOHEADER: its own size at 0, the bit count at 14 and
        // the colours used at 32. The values are below 256, so writing the low byte of each
        // little-endian field is enough.
        header[0] = 40;
        header[14] = std::uint8_t(row.bits);
        header[32] = std::uint8_t(row.used);
        EXPECT_EQ(DibNumColors(header, sizeof header), row.expected) << row.bits << " bits, " << row.used << " used";
    }
    // Twenty bytes end before the colours-used field at offset 32, so the answer is 0 although the
    // bit count says 8. A null header gives 0 whatever size is claimed.
    std::uint8_t shortHeader[20] = {};
    shortHeader[14] = 8;
    EXPECT_EQ(DibNumColors(shortHeader, sizeof shortHeader), 0);
    EXPECT_EQ(DibNumColors(nullptr, 40), 0);
}

TEST_F(MaskDialogs, SetMaskWithoutAMaskShowsGreyAndOffersOnlyLoad)
{
    CImageMaskDlg dlg(nullptr, Access());
    Show(dlg);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Set Mask"));
    EXPECT_FALSE(TurnsEnabled(dlg));
    for (int id : {int(CImageMaskDlg::IDC_LOAD), IDOK, IDCANCEL})
        EXPECT_TRUE(dlg.Button(id)->isEnabled()) << id;
    const QImage empty = Painted(dlg.Preview());
    for (QPoint p : {QPoint(1, 1), empty.rect().center(), QPoint(empty.width() - 2, empty.height() - 2)})
        EXPECT_EQ(empty.pixel(p), qRgb(192, 192, 192));

    // Set after the dialog was built: the file dialog below still starts here, which shows that
    // the folder is asked for at each load.
    folder = QStringLiteral("/masks/");
    QImage whiteImage(40, 20, QImage::Format_Grayscale8);
    whiteImage.fill(255);
    const QString white = SaveImage("white.png", whiteImage);
    Load(dlg, white);
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs[0].directory, QStringLiteral("/masks/"));
    EXPECT_TRUE(dialogs.fileDialogs[0].filter.startsWith(QStringLiteral("Bitmap Files (*.bmp *.png *.jpg *.tif)")));
    EXPECT_EQ(folder, dir.path() + QLatin1Char('/')) << "the chosen file's folder is remembered";
    ASSERT_TRUE(dlg.GetMask());
    EXPECT_TRUE(TurnsEnabled(dlg));

    // The mask fills the middle of the preview, its aspect kept, grey around it.
    const QImage loaded = Painted(dlg.Preview());
    // PreviewRect gives the part of the client area that the picture covers. The 40 by 20 mask has
    // an aspect of 2, and the tolerance below covers rounding to whole pixels.
    const QRect picture = dlg.PreviewRect(dlg.Preview()->GetClientRect());
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_NEAR(double(picture.width()) / picture.height(), 2.0, 0.05);
    EXPECT_EQ(loaded.pixel(picture.center()), qRgb(255, 255, 255));
    EXPECT_EQ(loaded.pixel(picture.left() + 1, picture.top() + 1), qRgb(255, 255, 255));
    EXPECT_EQ(loaded.pixel(picture.left() - 2, picture.center().y()), qRgb(192, 192, 192));
    EXPECT_EQ(loaded.pixel(1, 1), qRgb(192, 192, 192));

    Click(dlg.Button(CImageMaskDlg::IDC_NONE));
    EXPECT_FALSE(dlg.GetMask());
    EXPECT_FALSE(TurnsEnabled(dlg));
    // Uses the rectangle worked out while the mask was loaded, so this is the very spot that was
    // white before.
    EXPECT_EQ(Painted(dlg.Preview()).pixel(picture.center()), qRgb(192, 192, 192));
    Click(dlg.Button(IDOK));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.GetMask()) << "OK with no mask hands back none";
}

TEST_F(MaskDialogs, TurnsAndMirrorsComeBackToTheFirstPixels)
{
    const auto caller = BitmapOf(Ramp(5, 3));
    const QImage first = Pixels(caller);
    CImageMaskDlg dlg(caller);
    Show(dlg);
    EXPECT_TRUE(TurnsEnabled(dlg));
    // Fetched once and used to the end: the turns and mirrors change this bitmap in place, so the
    // pointer follows each edit.
    const auto mask = dlg.GetMask();
    ASSERT_TRUE(mask);
    EXPECT_NE(mask, caller) << "the dialog works on a copy";

    // One clockwise quarter: the top-left pixel goes to the top-right corner.
    Click(dlg.Button(CImageMaskDlg::IDC_ROTATE_CW));
    QImage turned = Pixels(mask);
    // A clockwise turn takes pixel (x, y) to (height - 1 - y, x). In the 5 by 3 picture (0, 0)
    // goes to (2, 0), (0, 2) to (0, 0) and (4, 2) to (0, 4).
    ASSERT_EQ(turned.size(), QSize(3, 5));
    EXPECT_EQ(turned.scanLine(0)[2], first.scanLine(0)[0]);
    EXPECT_EQ(turned.scanLine(0)[0], first.scanLine(2)[0]);
    EXPECT_EQ(turned.scanLine(4)[0], first.scanLine(2)[4]);
    Click(dlg.Button(CImageMaskDlg::IDC_ROTATE_CCW));
    EXPECT_EQ(Pixels(mask), first) << "CCW undoes CW";

    for (int i = 0; i < 4; ++i)
        Click(dlg.Button(CImageMaskDlg::IDC_ROTATE_CW));
    EXPECT_EQ(Pixels(mask), first) << "four CW turns";

    Click(dlg.Button(CImageMaskDlg::IDC_FLIP_X));
    EXPECT_EQ(Pixels(mask), first.mirrored(true, false));
    Click(dlg.Button(CImageMaskDlg::IDC_FLIP_Y));
    EXPECT_EQ(Pixels(mask), first.mirrored(true, true));
    Click(dlg.Button(CImageMaskDlg::IDC_FLIP_X));
    Click(dlg.Button(CImageMaskDlg::IDC_FLIP_Y));
    EXPECT_EQ(Pixels(mask), first);
    EXPECT_EQ(Pixels(caller), first);
}

TEST_F(MaskDialogs, CancelLeavesTheCallersMaskAndOkHandsBackTheEditedCopy)
{
    const auto caller = BitmapOf(Ramp(6, 4));
    const QImage first = Pixels(caller);
    const QString other = SaveImage("other.png", Ramp(9, 2));
    {
        CImageMaskDlg dlg(caller);
        Show(dlg);
        // Replaces the working mask by a picture of another size and then edits it, so Cancel has
        // both a load and two edits to drop.
        Load(dlg, other);
        Click(dlg.Button(CImageMaskDlg::IDC_ROTATE_CW));
        Click(dlg.Button(CImageMaskDlg::IDC_FLIP_X));
        Click(dlg.Button(IDCANCEL));
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    EXPECT_EQ(Pixels(caller), first);

    CImageMaskDlg dlg(caller);
    Show(dlg);
    Click(dlg.Button(CImageMaskDlg::IDC_ROTATE_CW));
    Click(dlg.Button(IDOK));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const auto result = dlg.GetMask();
    ASSERT_TRUE(result);
    // One quarter turn of the 6 by 4 mask gives 4 by 6, while the caller's own bitmap keeps its
    // pixels even after OK.
    EXPECT_EQ(result->GetWidth(), 4);
    EXPECT_EQ(result->GetHeight(), 6);
    EXPECT_EQ(Pixels(caller), first);
}

// A load that fails is reported and keeps the working mask, its preview and the buttons.
TEST_F(MaskDialogs, AFailedLoadKeepsTheEarlierMask)
{
    QByteArray png;
    {
        QImage big = Ramp(64, 48).convertToFormat(QImage::Format_RGB888);
        big.setPixelColor(3, 3, Qt::blue);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        big.save(&buffer, "PNG");
    }
    struct Row
    {
        const char *name;
        QByteArray bytes;
    };
    // The first two files start as a valid PNG: one stops halfway, the other after 40 bytes, just
    // past the signature and header that take up 33. The text file has only the name of a PNG, and
    // the last file has no bytes at all.
    const Row rows[] = {
        {"truncated.png", png.left(png.size() / 2)},
        {"header-only.png", png.left(40)},
        {"text.png", QByteArray("not a picture at all")},
        {"empty.bmp", QByteArray()},
    };
    const QString good = SaveImage("good.png", Ramp(8, 4));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString bad = SaveBytes(row.name, row.bytes);
        CImageMaskDlg dlg(nullptr);
        Show(dlg);
        Load(dlg, good);
        const auto earlier = dlg.GetMask();
        ASSERT_TRUE(earlier);
        const QImage pixels = Pixels(earlier);
        const QImage painted = Painted(dlg.Preview());
        // Cleared so that the count below covers the failing load alone.
        dialogs.messageBoxes.clear();

        Load(dlg, bad);
        EXPECT_EQ(dialogs.messageBoxes.size(), 1u) << "the failure is shown";
        // Compares pointers: the earlier bitmap itself is kept, not an equal copy of it.
        EXPECT_EQ(dlg.GetMask(), earlier);
        EXPECT_EQ(Pixels(dlg.GetMask()), pixels);
        EXPECT_TRUE(TurnsEnabled(dlg));
        EXPECT_EQ(Painted(dlg.Preview()), painted);

        // Without an earlier mask a failed load leaves none, and the buttons off.
        CImageMaskDlg fresh(nullptr);
        Show(fresh);
        Load(fresh, bad);
        EXPECT_FALSE(fresh.GetMask());
        EXPECT_FALSE(TurnsEnabled(fresh));
    }
}

TEST_F(MaskDialogs, ACancelledFileDialogChangesNothing)
{
    const auto caller = BitmapOf(Ramp(4, 4));
    CImageMaskDlg dlg(caller, Access());
    Show(dlg);
    const auto mask = dlg.GetMask();
    folder = QStringLiteral("/kept/");
    Click(dlg.Button(CImageMaskDlg::IDC_LOAD)); // no answer queued: cancelled
    EXPECT_EQ(dlg.GetMask(), mask);
    EXPECT_EQ(folder, QStringLiteral("/kept/"));
    EXPECT_TRUE(dialogs.messageBoxes.empty());
}

// Without a mask folder handed in, "&Load" starts where the dialog's last load was, and
// nothing outlives the dialog.
TEST_F(MaskDialogs, WithoutAMaskFolderTheDialogKeepsItsOwn)
{
    const QString file = SaveImage("own.png", Ramp(4, 4));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Each run has to count its own two file dialogs, because the recorder lives as long as
        // the fixture.
        dialogs.fileDialogs.clear();
        CImageMaskDlg dlg(nullptr);
        Show(dlg);
        Load(dlg, file);
        Load(dlg, file);
        ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
        // The first load of each new dialog starts with no folder, in the second run too, and only
        // the second load starts where the first one ended.
        EXPECT_EQ(dialogs.fileDialogs[0].directory, QString());
        EXPECT_EQ(dialogs.fileDialogs[1].directory, dir.path() + QLatin1Char('/'));
    }
    EXPECT_EQ(folder, QString()) << "no folder was handed in";
}

// Adds helpers that work in viewport coordinates of the preview. The picture's rectangle is asked
// for anew at each use, so the helpers need the dialog shown and laid out first.
class BitmapMaskDialog : public MaskDialogs
{
protected:
    // The point of the preview at fractions of the picture's width and height.
    static QPoint Over(CBitmapMaskDlg &dlg, double fx, double fy)
    {
        // Fractions make the points independent of the preview's size: on the white and red
        // picture 0.25 of the width is in the white half and 0.75 in the red.
        const QRect r = dlg.PreviewRect(dlg.Preview()->GetClientRect());
        return QPoint(r.left() + int(r.width() * fx), r.top() + int(r.height() * fy));
    }
    static void ClickPreview(CBitmapMaskDlg &dlg, QPoint at)
    {
        QTest::mouseClick(dlg.Preview()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // How many pixels of the area show the hatch's grey lines, and how many are white.
    static std::pair<int, int> HatchAndWhite(const QImage &painted, const QRect &area)
    {
        // Only exact colours count, so blended pixels fall into neither number. Each comparison
        // adds 0 or 1, and right() and bottom() of a QRect still belong to it.
        int grey = 0, white = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb c = painted.pixel(x, y);
                grey += c == qRgb(192, 192, 192);
                white += c == qRgb(255, 255, 255);
            }
        return {grey, white};
    }
};

TEST_F(BitmapMaskDialog, AClickOnWhiteKeysWhiteInThePreviewAndOnOkInTheBitmap)
{
    const auto caller = BitmapOf(WhiteRed(40, 30));
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // Both runs share this bitmap, so each starts by clearing whatever transparency it may
        // carry.
        caller->RemoveTransparency();
        CBitmapMaskDlg dlg(caller);
        ASSERT_TRUE(dlg.IsUsable());
        Show(dlg);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Set Bitmap Mask"));
        const QRect r = dlg.PreviewRect(dlg.Preview()->GetClientRect());
        // The inset of 4 pixels keeps the picture's edge and the seam between white and red out of
        // the counts.
        const QRect whiteArea(r.left() + 4, r.top() + 4, r.width() / 2 - 8, r.height() - 8);
        const QRect redArea(r.center().x() + 4, r.top() + 4, r.width() / 2 - 8, r.height() - 8);
        auto [greyBefore, whiteBefore] = HatchAndWhite(Painted(dlg.Preview()), whiteArea);
        EXPECT_EQ(greyBefore, 0);
        EXPECT_EQ(whiteBefore, whiteArea.width() * whiteArea.height());

        ClickPreview(dlg, Over(dlg, 0.25, 0.5));
        EXPECT_EQ(dlg.LastAction(), CBitmapMaskDlg::ActionKeyColour);
        EXPECT_EQ(dlg.KeyColour(), jvqImage::RGB(255, 255, 255));
        const QImage painted = Painted(dlg.Preview());
        auto [grey, white] = HatchAndWhite(painted, whiteArea);
        // More grey than one row of the area is wide, so a single stray line would not be enough.
        // White has to remain too, between the hatch lines.
        EXPECT_GT(grey, whiteArea.width()) << "the hatch shows where white was";
        EXPECT_GT(white, 0);
        EXPECT_EQ(painted.pixel(redArea.center()), qRgb(255, 0, 0));
        EXPECT_EQ(Shows(caller, 5, 5), 255) << "the caller's bitmap waits for OK";

        Click(dlg.Button(ok ? IDOK : IDCANCEL));
        EXPECT_EQ(dlg.result(), ok ? QDialog::Accepted : QDialog::Rejected);
        // After OK the white pixel at x = 5 is hidden and the red one at x = 35 still shows; after
        // Cancel both show.
        EXPECT_EQ(Shows(caller, 5, 5), ok ? 0 : 255);
        EXPECT_EQ(Shows(caller, 35, 5), 255);
    }
}

TEST_F(BitmapMaskDialog, AClickOnTheGreyBorderPicksNothing)
{
    const auto caller = BitmapOf(WhiteRed(40, 30));
    CBitmapMaskDlg dlg(caller);
    Show(dlg);
    const QRect r = dlg.PreviewRect(dlg.Preview()->GetClientRect());
    // Makes sure that there is a border above and to the left; otherwise the points below could
    // miss it and the test would prove nothing.
    ASSERT_GT(r.top(), 2);
    ASSERT_GT(r.left(), 2);
    // The last two points lie one pixel outside the picture: left() and bottom() are still part of
    // it, so left() - 1 and bottom() + 1 are the first ones off it.
    for (QPoint p : {QPoint(1, 1), QPoint(r.left() - 1, r.center().y()), QPoint(r.center().x(), r.bottom() + 1)})
        ClickPreview(dlg, p);
    EXPECT_EQ(dlg.LastAction(), CBitmapMaskDlg::ActionNone);
    EXPECT_FALSE(dlg.WorkingCopy()->GetMaskBitmap());
    Click(dlg.Button(IDOK));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(caller->GetMaskBitmap()) << "OK without an action changes nothing";
}

TEST_F(BitmapMaskDialog, FromFileNoneOkThenOkRemovesTheCallersMask)
{
    const auto caller = BitmapOf(WhiteRed(40, 30));
    QImage half(40, 30, QImage::Format_Grayscale8);
    half.fill(255);
    // Rows 0 to 14 become black and the rest stay white. The picture is one byte a pixel, so 40
    // bytes cover a row.
    for (int y = 0; y < 15; ++y)
        std::memset(half.scanLine(y), 0, 40);
    caller->SetMask(BitmapOf(half));
    // SetMask hides where the mask is black, the opposite of a mask loaded from a file, which
    // shows the picture there.
    ASSERT_EQ(Shows(caller, 5, 5), 0);
    // Flipped top to bottom, so the file is white above and black below. Under the file rule this
    // shows the lower half, just as the caller's present mask does.
    const QString maskFile = SaveImage("lower.png", half.mirrored(false, true));

    CBitmapMaskDlg dlg(caller);
    Show(dlg);
    // First a mask from a file: the working copy takes it, the caller not yet.
    WhenSetMaskShows([&](CImageMaskDlg &masks) {
        // The caller's bitmap already has a mask, but "Set Mask" is offered only one chosen in
        // this dialog, and there is none yet.
        EXPECT_FALSE(masks.GetMask()) << "no mask chosen yet";
        Load(masks, maskFile);
        Click(masks.Button(IDOK));
    });
    Click(dlg.Button(CBitmapMaskDlg::IDC_FROM_FILE));
    EXPECT_EQ(dlg.LastAction(), CBitmapMaskDlg::ActionMaskFromFile);
    ASSERT_TRUE(dlg.ChosenMask());
    // The file is black below: the picture shows there, as a mask always shows it.
    EXPECT_EQ(Shows(dlg.WorkingCopy(), 5, 25), 255);
    EXPECT_EQ(Shows(dlg.WorkingCopy(), 5, 5), 0);
    EXPECT_EQ(Shows(caller, 5, 25), 255) << "the caller's bitmap waits for OK";

    // Then "&None": the chosen mask goes.
    WhenSetMaskShows([&](CImageMaskDlg &masks) {
        EXPECT_TRUE(masks.GetMask()) << "the chosen mask is offered again";
        Click(masks.Button(CImageMaskDlg::IDC_NONE));
        Click(masks.Button(IDOK));
    });
    Click(dlg.Button(CBitmapMaskDlg::IDC_FROM_FILE));
    EXPECT_FALSE(dlg.ChosenMask());
    EXPECT_FALSE(dlg.WorkingCopy()->GetMaskBitmap());
    EXPECT_EQ(Shows(caller, 5, 5), 0) << "still unchanged before OK";

    Click(dlg.Button(IDOK));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(caller->GetMaskBitmap());
}

// One mask file gives one picture: what "From file" makes of the caller's bitmap shows and
// hides the same pixels as the file does on a mask holder (pages, cells, exports, PDF), and
// the preview paints the picture where the file is black and the hatch where it is white.
TEST_F(BitmapMaskDialog, AMaskFromFileShowsThePictureWhereTheMaskIsBlack)
{
    const auto caller = BitmapOf(WhiteRed(40, 30));
    // Black left of x = 10, white right of it, with a grey step between.
    QImage mask(40, 30, QImage::Format_Grayscale8);
    // Pixels 0 to 9 get 0, 10 to 19 get 128 and 20 to 39 get 255. The middle step shows that greys
    // give partial transparency and not just on or off.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            mask.scanLine(y)[x] = x < 10 ? 0 : x < 20 ? 128 : 255;
    const QString maskFile = SaveImage("left.png", mask);

    CBitmapMaskDlg dlg(caller);
    Show(dlg);
    WhenSetMaskShows([&](CImageMaskDlg &masks) {
        Load(masks, maskFile);
        Click(masks.Button(IDOK));
    });
    Click(dlg.Button(CBitmapMaskDlg::IDC_FROM_FILE));
    ASSERT_TRUE(dlg.ChosenMask());

    const QRect r = dlg.PreviewRect(dlg.Preview()->GetClientRect());
    const QImage painted = Painted(dlg.Preview());
    // An eighth of the width is about x = 5 in the bitmap, where the mask is black, and seven
    // eighths is about x = 35, where it is white.
    EXPECT_EQ(painted.pixel(r.left() + r.width() / 8, r.center().y()), qRgb(255, 255, 255)) << "the white picture";
    // The point may fall on a hatch line or on the gap between two, so the test asks only that the
    // red is gone.
    const QRgb hatched = painted.pixel(r.left() + r.width() * 7 / 8, r.center().y());
    EXPECT_NE(hatched, qRgb(255, 0, 0)) << "the red picture is hidden where the mask is white";

    Click(dlg.Button(IDOK));
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    // The mask holder's rule for the same file, as loaded by "Set Mask".
    const QImage holder = jvqImage::MaskVisibility(dlg.ChosenMask());
    ASSERT_EQ(holder.size(), QSize(40, 30));
    ASSERT_EQ(holder.format(), QImage::Format_Alpha8);
    // Samples both sides of the steps at 10 and 20, for instance 19 with the grey and 20 with the
    // white. A difference of 1 is allowed for rounding.
    for (const int x : {0, 5, 9, 12, 19, 20, 30, 39})
        for (const int y : {0, 15, 29}) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_NEAR(Shows(caller, x, y), int(holder.constScanLine(y)[x]), 1);
        }
    EXPECT_EQ(Shows(caller, 5, 15), 255);
    EXPECT_EQ(Shows(caller, 30, 15), 0);
}

// "From file" opens "Set Mask" on the mask folder the dialog was given.
TEST_F(BitmapMaskDialog, FromFileLoadsFromTheMaskFolder)
{
    const auto caller = BitmapOf(WhiteRed(40, 30));
    const QString maskFile = SaveImage("kept.png", Ramp(40, 30));
    folder = QStringLiteral("/studio/masks/");
    CBitmapMaskDlg dlg(caller, Access());
    Show(dlg);
    WhenSetMaskShows([&](CImageMaskDlg &masks) {
        Load(masks, maskFile);
        // Even when "Set Mask" is cancelled, the folder of the file loaded in it stays remembered.
        Click(masks.Button(IDCANCEL));
    });
    Click(dlg.Button(CBitmapMaskDlg::IDC_FROM_FILE));
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs[0].directory, QStringLiteral("/studio/masks/"));
    EXPECT_EQ(folder, dir.path() + QLatin1Char('/'));
}

TEST_F(BitmapMaskDialog, ACancelledSetMaskChangesNothing)
{
    const auto caller = BitmapOf(WhiteRed(40, 30));
    CBitmapMaskDlg dlg(caller);
    Show(dlg);
    WhenSetMaskShows([&](CImageMaskDlg &masks) { Click(masks.Button(IDCANCEL)); });
    Click(dlg.Button(CBitmapMaskDlg::IDC_FROM_FILE));
    EXPECT_EQ(dlg.LastAction(), CBitmapMaskDlg::ActionNone);
    EXPECT_FALSE(dlg.WorkingCopy()->GetMaskBitmap());
}

TEST_F(BitmapMaskDialog, ResetThenOkRemovesTransparency)
{
    const auto caller = BitmapOf(WhiteRed(40, 30));
    caller->MakeColorTransparent(jvqImage::RGB(255, 0, 0));
    ASSERT_EQ(Shows(caller, 35, 5), 0);
    CBitmapMaskDlg dlg(caller);
    Show(dlg);
    Click(dlg.Button(CBitmapMaskDlg::IDC_RESET));
    EXPECT_EQ(dlg.LastAction(), CBitmapMaskDlg::ActionReset);
    // Reset works on the dialog's copy: the caller's red stays hidden until OK, while the preview
    // below already paints it.
    EXPECT_EQ(Shows(caller, 35, 5), 0);
    const QRect r = dlg.PreviewRect(dlg.Preview()->GetClientRect());
    EXPECT_EQ(Painted(dlg.Preview()).pixel(r.left() + r.width() * 3 / 4, r.center().y()), qRgb(255, 0, 0));
    Click(dlg.Button(IDOK));
    EXPECT_FALSE(caller->GetMaskBitmap());
}

TEST_F(BitmapMaskDialog, WithoutABitmapItEndsWithCancelBeforeShowing)
{
    CBitmapMaskDlg none(nullptr);
    EXPECT_FALSE(none.IsUsable());
    // DoModal has to return at once for an unusable dialog. If it entered its event loop, nothing
    // here would close it.
    EXPECT_EQ(none.DoModal(), IDCANCEL);
    EXPECT_FALSE(none.isVisible());

    // A bitmap that exists but holds no picture is refused in the same way as a null one.
    CBitmapMaskDlg empty(jvqImage::CreateBitmap());
    EXPECT_FALSE(empty.IsUsable());
    EXPECT_EQ(empty.DoModal(), IDCANCEL);
}

TEST_F(MaskDialogs, TheMaskServiceRunsSetMaskOnACopy)
{
    const auto service = MakeImageMaskDialog(Access());
    const auto caller = BitmapOf(Ramp(4, 2));
    const QImage first = Pixels(caller);
    WhenSetMaskShows([&](CImageMaskDlg &masks) {
        Click(masks.Button(CImageMaskDlg::IDC_ROTATE_CW));
        Click(masks.Button(IDOK));
    });
    std::shared_ptr<IBitmap> result;
    ASSERT_TRUE(service->EditMask(nullptr, caller, result));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetWidth(), 2);
    EXPECT_EQ(Pixels(caller), first);

    WhenSetMaskShows([&](CImageMaskDlg &masks) { Click(masks.Button(IDCANCEL)); });
    // Starts out holding the caller's bitmap, so the last check can tell that a cancelled edit
    // leaves the output argument alone.
    std::shared_ptr<IBitmap> untouched = caller;
    EXPECT_FALSE(service->EditMask(nullptr, caller, untouched));
    EXPECT_EQ(untouched, caller);
}

// Runs the dialog modally and, once the keyboard focus is inside it, presses Escape there;
// true when that closed it as Cancel (a dialog left open is closed after a while).
bool EscapeCancels(QDialog &dlg, bool &focusInside)
{
    bool pressed = false;
    focusInside = false;
    QTimer poll;
    poll.setInterval(10);
    QElapsedTimer clock;
    clock.start();
    // The ticks run inside exec() below. Until the focus is inside, each one activates the dialog
    // and waits for the next, for at most 2000 ms; then Escape goes to the dialog itself and
    // focusInside stays false.
    QObject::connect(&poll, &QTimer::timeout, &dlg, [&] {
        if (!dlg.isVisible() || pressed)
            return;
        QWidget *focus = QApplication::focusWidget();
        focusInside = focus && (focus == &dlg || dlg.isAncestorOf(focus));
        if (!focusInside) {
            dlg.activateWindow();
            if (clock.elapsed() < 2000)
                return;
        }
        // Set before the key is sent, so that no later tick sends a second Escape.
        pressed = true;
        QTest::keyClick(focusInside ? focus : &dlg, Qt::Key_Escape);
        // The result 100 differs from Rejected, so a dialog that ignored Escape ends the loop and
        // still makes the function return false.
        if (dlg.isVisible())
            QTimer::singleShot(200, &dlg, [&dlg] { dlg.done(100); });
    });
    poll.start();
    const int result = dlg.exec();
    return pressed && result == QDialog::Rejected;
}

TEST_F(BitmapMaskDialog, BothMaskDialogsCloseOnEscapeWhereverTheFocusOpensThem)
{
    const auto caller = BitmapOf(Ramp(6, 4));
    bool focusInside = false;
    {
        CImageMaskDlg setMask(caller);
        EXPECT_TRUE(EscapeCancels(setMask, focusInside)) << "Set Mask";
        EXPECT_TRUE(focusInside);
    }
    auto bitmap = BitmapOf(Ramp(6, 4));
    CBitmapMaskDlg bitmapMask(bitmap);
    EXPECT_TRUE(EscapeCancels(bitmapMask, focusInside)) << "Set Bitmap Mask";
    EXPECT_TRUE(focusInside);
}

} // namespace maskdlg_test

// The bitmap print target: a file per page or piece at the settings' resolution and format,
// mirrored, turned and passed through the print look-up table; copies as numbered files;
// the file number advancing per good page; nothing saved for an aborted page. Also the
// picture it renders into, handed to the engine without a copy.

#include "PrintTestSupport.h"

#include "composite/PageTestSupport.h"
#include "engine/imaging/Bitmap.h"
#include "platform/com/ComError.h"
#include "platform/ui/DialogSeam.h"
#include "print/BitmapDC.h"
#include "print/PrintToBitmap.h"
#include "print/PrintToScript.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace printtest;

namespace {

// Runs small fixed pages through CPrintToBitmap and checks the files left in a temporary folder:
// their names, sizes, formats and pixel colours. BitmapOutput points the shared PrintSettings
// object at that folder, and its Print drives a target in the order a job needs: BeginJob,
// PrintPage per page, EndJob. CellsPage and its two variants supply known colours, blank paper or
// a failing render. A few tests drive the target by hand because they must change something
// between those steps. Since the settings are one shared object, a test reads the results of one
// BitmapOutput before it builds another.
constexpr int kFormatJpeg = 10, kFormatPng = 75, kFormatTiff = 3, kFormatTga = 4, kFormatBmp = 6;

/// The four-cell page (4 x 3 in: red, green / blue, yellow), optionally with cut marks.
class CellsPage : public pagetest::FixedPage
{
public:
    // In the initialiser, the title being moved is the parameter, not the member of the same name,
    // so the caller's string ends up in the member.
    explicit CellsPage(QString title = QStringLiteral("Cells"))
        : FixedPage(nullptr, pagetest::FillsPageImage()), title(std::move(title))
    {
    }
    QString GetTitle() override { return title; }
    CUTMARKS GetCutMarks() override { return marks; }

    QString title;
    // Left as constructed, the page prints whole; a test fills this in before printing to have it
    // cut.
    CUTMARKS marks;
};

/// The page with nothing on it.
class WhitePage : public CellsPage
{
public:
    using CellsPage::CellsPage;
    // Replaces nothing but the picture, so a file printed from this page differs from a CellsPage
    // file in content and not in name.
    std::shared_ptr<jvqImage::IFrameObject> GetImage(std::int32_t) override { return pagetest::EmptyPageImage(); }
};

/// A page whose image cannot be drawn.
class BrokenPage : public CellsPage
{
public:
    // Throws instead of returning, so the failure comes up in the middle of PrintPage, after
    // BeginJob has already succeeded. The code thrown here is the one the target must report from
    // GetError.
    std::shared_ptr<jvqImage::IFrameObject> GetImage(std::int32_t) override { ThrowComError(E_ACCESSDENIED); }
};

/// Settings for bitmap output into a folder of its own, at 20 dpi as PNG unless a test says otherwise.
struct BitmapOutput
{
    // Declared first, so it exists before the constructor changes any setting and is destroyed
    // last, after the target and the folder.
    ScopedPrintSettings scoped;
    QTemporaryDir dir;
    // A reference to the shared settings, not a copy: writing through s is how a test reaches the
    // target, and two BitmapOutputs alive together write to the same object.
    PrintSettings &s = *PrintSettings::Instance();

    BitmapOutput()
    {
        s.TargetType = PrintSettings::ToBitmapFiles;
        s.SetFilenamePath(dir.path());
        // Kept low so that files stay small and sizes are easy to work out: 4 x 3 in at 20 dpi is
        // 80 x 60 pixels.
        s.BitmapDPI = 20;
        s.BitmapFormat = kFormatPng;
        // The extension is a setting separate from the format, so a test that changes BitmapFormat
        // sets this as well.
        s.FilenameExt = QStringLiteral("png");
    }
    QString Path(const QString &name) const { return dir.filePath(name); }
    // Sorted by name, so tests can compare the whole list and thereby also prove that no extra
    // file was written.
    QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    /// One job of the pages through a new target; false when any step failed.
    bool Print(std::vector<std::pair<CPage *, int>> pages, CPrintToBitmap **kept = nullptr)
    {
        // The target is kept in the member after the job, so a test can still ask it for its error
        // once Print has returned.
        target = CPrintToBitmap::Create(nullptr);
        if (kept)
            *kept = target.get();
        // BeginJob is told the sum of the copies, not the number of pages: one page with 3 copies
        // gives 3, and pages asked for with 0 copies add nothing.
        int total = 0;
        for (const auto &p : pages)
            total += p.second;
        bool ok = target->BeginJob(&progress, total);
        // The && stops at the first failure: if BeginJob or a page fails, no later page is sent.
        for (const auto &p : pages)
            ok = ok && target->PrintPage(p.first, p.second, -1);
        // EndJob stands on the left so that it runs after a failure too, and is told of it; with
        // the operands swapped, a failed job would never be ended.
        return target->EndJob(ok) && ok;
    }

    RecordingProgress progress;
    std::unique_ptr<CPrintToBitmap> target;
};

// Fractions let one probe serve any resolution: (0.25, 0.25) on 80 x 60 pixels is (20, 15), well
// inside the top-left cell. They must stay below 1, since 1.0 would land one pixel past the edge.
QRgb PixelAt(const QImage &image, double xFraction, double yFraction)
{
    return image.pixel(int(xFraction * image.width()), int(yFraction * image.height()));
}

bool CloseColour(QRgb a, QRgb b)
{
    return pagetest::Near(a, b, 12);
}

} // namespace

TEST(BitmapDC, IsAWhitePictureAtTheResolutionHandedOnWithoutACopy)
{
    CPrintTo::CBitmapDC dc;
    // The arguments are the two resolutions, then width and height in pixels; a width of zero is
    // refused.
    EXPECT_FALSE(dc.Create(300, 300, 0, 10));
    ASSERT_TRUE(dc.Create(300, 150, 40, 30));
    ASSERT_NE(dc.Painter(), nullptr);
    EXPECT_EQ(dc.Image().format(), QImage::Format_RGB888);
    EXPECT_EQ(dc.Image().size(), QSize(40, 30));
    EXPECT_EQ(dc.Image().pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(dc.Image().pixel(39, 29), qRgb(255, 255, 255));
    // Dots per metre are dpi / 0.0254 with the fraction dropped: 300 gives 11811.02, so 11811, and
    // 150 gives 5905.51, so 5905 and not 5906. The unequal resolutions would also expose swapped
    // axes.
    EXPECT_EQ(dc.Image().dotsPerMeterX(), 11811);
    EXPECT_EQ(dc.Image().dotsPerMeterY(), 5905);

    dc.Painter()->fillRect(QRect(0, 0, 10, 10), Qt::red);
    // The address is noted before the hand-over, as the image is empty afterwards. constBits is
    // used because bits() could detach a shared QImage and give the address of a fresh copy.
    const uchar *pixels = dc.Image().constBits();
    const auto bitmap = dc.TakeBitmap();
    ASSERT_NE(bitmap, nullptr);
    // Taking the bitmap ends the drawing: the painter is gone and the image null, so nothing can
    // paint on pixels the engine now holds.
    EXPECT_EQ(dc.Painter(), nullptr);
    EXPECT_TRUE(dc.Image().isNull());
    const QImage held = bitmap->GetImage();
    EXPECT_EQ(held.constBits(), pixels) << "the engine works on the rendered pixels themselves";
    EXPECT_EQ(held.pixel(5, 5), qRgb(255, 0, 0));
}

TEST(BitmapTarget, FactoryMakesTheFileTargetsForTheirTypes)
{
    ScopedPrintSettings scoped;
    PrintSettings &s = *PrintSettings::Instance();
    s.TargetType = PrintSettings::ToBitmapFiles;
    // The temporary target lives until the end of the full expression, so the cast sees a live
    // object; the resulting pointer is compared with null and not kept.
    EXPECT_NE(dynamic_cast<CPrintToBitmap *>(CreatePrintTarget(nullptr).get()), nullptr);
    s.TargetType = PrintSettings::ToPrintJobFile;
    EXPECT_NE(dynamic_cast<CPrintToScript *>(CreatePrintTarget(nullptr).get()), nullptr);
}

TEST(BitmapTarget, LetterPageAt300DpiIsAJpegOfThatSizeAndResolution)
{
    BitmapOutput out;
    out.s.BitmapDPI = 300;
    out.s.BitmapFormat = kFormatJpeg;
    out.s.FilenameExt = QStringLiteral("jpg");
    CellsPage page;
    // 8.5 x 11 in at 300 dpi is 2550 x 3300 pixels, the size expected below.
    page.SetSize(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 8.5, 11));
    ASSERT_TRUE(out.Print({{&page, 1}}));
    // The number in brackets is the copy count. Pages printed with 0 copies in the other tests get
    // a name without brackets, such as 1.png.
    ASSERT_EQ(out.Files(), QStringList{QStringLiteral("1(1).jpg")});
    QImageReader reader(out.Path(QStringLiteral("1(1).jpg")));
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage image = reader.read();
    EXPECT_EQ(image.size(), QSize(2550, 3300));
    // QImage gives whole dots per metre, so the way back to dpi is not exact: 11811 x 0.0254 is
    // 299.9994. Hence the tolerance.
    EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 300.0, 0.5);
    EXPECT_NEAR(image.dotsPerMeterY() * 0.0254, 300.0, 0.5);
    EXPECT_EQ(out.progress.positions, std::vector<int>{100});
}

TEST(BitmapTarget, FormatSettingPicksTheFileFormat)
{
    struct Case
    {
        int format;
        QByteArray magic; // empty: checked by loading
    };
    // The TIFF signature ends in a zero byte, so its length is given; without it QByteArray would
    // stop there and compare just three bytes.
    const Case cases[] = {
        {kFormatTiff, QByteArray("II*\0", 4)},
        {kFormatPng, QByteArray("\x89PNG", 4)},
        {kFormatBmp, QByteArray("BM")},
        {kFormatTga, QByteArray()},
    };
    for (const Case &c : cases) {
        BitmapOutput out;
        out.s.BitmapFormat = c.format;
        // One neutral extension for all cases shows that the format follows BitmapFormat and not
        // the file name.
        out.s.FilenameExt = QStringLiteral("out");
        CellsPage page;
        ASSERT_TRUE(out.Print({{&page, 0}})) << c.format;
        const QString file = out.Path(QStringLiteral("1.out"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.format;
        const QByteArray bytes = f.readAll();
        if (!c.magic.isEmpty()) {
            EXPECT_TRUE(bytes.startsWith(c.magic)) << c.format;
        } else {
            // An uncompressed or run-length true-colour TGA of 80 x 60.
            ASSERT_GE(bytes.size(), 18);
            EXPECT_TRUE(bytes[2] == 2 || bytes[2] == 10) << int(bytes[2]);
            // TGA stores its sizes low byte first. The casts matter where char is signed: a byte
            // of 200 would otherwise widen to -56 and spoil the sum. The shift binds tighter than
            // the |, so 80 and 0 give 80 | (0 << 8) = 80.
            EXPECT_EQ(std::uint8_t(bytes[12]) | std::uint8_t(bytes[13]) << 8, 80);
            EXPECT_EQ(std::uint8_t(bytes[14]) | std::uint8_t(bytes[15]) << 8, 60);
        }
        if (c.format == kFormatTga)
            continue; // the engine writes TGA but does not read it
        // Reading the file back through the engine proves more than the signature does: the whole
        // picture must decode to 80 x 60.
        auto loaded = jvqImage::CreateBitmap();
        ASSERT_EQ(loaded->LoadFile(file, 0), S_OK) << c.format;
        EXPECT_EQ(loaded->GetWidth(), 80) << c.format;
        EXPECT_EQ(loaded->GetHeight(), 60) << c.format;
    }
}

TEST(BitmapTarget, MirrorTurnAndLookUpTableReachThePixels)
{
    const QRgb red = qRgb(220, 30, 30), green = qRgb(30, 180, 40), blue = qRgb(30, 40, 210);
    {
        BitmapOutput out;
        CellsPage page;
        ASSERT_TRUE(out.Print({{&page, 0}}));
        const QImage plain(out.Path(QStringLiteral("1.png")));
        ASSERT_EQ(plain.size(), QSize(80, 60));
        EXPECT_TRUE(CloseColour(PixelAt(plain, 0.25, 0.25), red));
        EXPECT_TRUE(CloseColour(PixelAt(plain, 0.75, 0.25), green));
    }
    {
        BitmapOutput out;
        out.s.Mirror = true;
        CellsPage page;
        ASSERT_TRUE(out.Print({{&page, 0}}));
        const QImage mirrored(out.Path(QStringLiteral("1.png")));
        // The same two points as in the plain case, with the colours exchanged: green is now on
        // the left.
        EXPECT_TRUE(CloseColour(PixelAt(mirrored, 0.25, 0.25), green));
        EXPECT_TRUE(CloseColour(PixelAt(mirrored, 0.75, 0.25), red));
    }
    {
        BitmapOutput out;
        out.s.BitmapRotate = 1;
        CellsPage page;
        ASSERT_TRUE(out.Print({{&page, 0}}));
        const QImage turned(out.Path(QStringLiteral("1.png")));
        // A quarter turn swaps the sides, 80 x 60 becoming 60 x 80; this is asserted first because
        // the probes below scale with the size.
        ASSERT_EQ(turned.size(), QSize(60, 80));
        // A quarter turn counter-clockwise: the top-right cell comes to the top left.
        EXPECT_TRUE(CloseColour(PixelAt(turned, 0.25, 0.25), green));
        EXPECT_TRUE(CloseColour(PixelAt(turned, 0.25, 0.75), red));
        EXPECT_TRUE(CloseColour(PixelAt(turned, 0.75, 0.75), blue));
    }
    {
        BitmapOutput out;
        LUT invert;
        invert.name = QStringLiteral("Invert red");
        invert.SetChannelColour();
        components::LutTable table;
        // Every level is turned round: 0 becomes 255, 220 becomes 35 and 255 becomes 0. Put on
        // channel 1 alone, it leaves green and blue as they were.
        for (int i = 0; i < 256; ++i)
            table[std::size_t(i)] = std::uint8_t(255 - i);
        ASSERT_EQ(invert.GetObject()->SetChannelTable(1, table), S_OK);
        // The table goes into the list and is then chosen by its name, so both settings are
        // needed.
        out.s.LUTs.Add(invert);
        out.s.LUT = invert.name;
        CellsPage page;
        // Borrowed from out.target, which stays the owner. Print cannot be used here, as it would
        // create the target and start the job with no chance to change the settings in between.
        CPrintToBitmap *target = nullptr;
        // The table is taken when the target is made: a later change of the settings does
        // not reach the running job.
        out.target = CPrintToBitmap::Create(nullptr);
        out.s.LUT.clear();
        target = out.target.get();
        ASSERT_TRUE(target->BeginJob(&out.progress, 1));
        ASSERT_TRUE(target->PrintPage(&page, 0, -1));
        ASSERT_TRUE(target->EndJob(true));
        const QImage image(out.Path(QStringLiteral("1.png")));
        EXPECT_TRUE(CloseColour(PixelAt(image, 0.25, 0.25), qRgb(255 - 220, 30, 30)));
        EXPECT_TRUE(CloseColour(PixelAt(image, 0.75, 0.25), qRgb(255 - 30, 180, 40)));
        // White is (255, 255, 255), and inverting red alone turns it into cyan.
        EXPECT_TRUE(CloseColour(image.pixel(0, 0), qRgb(0, 255, 255))) << "the white margin goes through the table too";
    }
}

TEST(BitmapTarget, CutMarksGiveAFilePerPiece)
{
    BitmapOutput out;
    CellsPage page;
    page.marks.horizontal = true;
    page.marks.units = jvqImage::UNITS_INCH;
    // The mark lies 2 in along the 4 in width, so each piece is 2 x 3 in, or 40 x 60 pixels at 20
    // dpi.
    page.marks.marks = {CUTMARK{2.0, true, false}};
    ASSERT_TRUE(out.Print({{&page, 1}}));
    // The number after the caret is the piece; both pieces share the page's file number 1.
    EXPECT_EQ(out.Files(), (QStringList{QStringLiteral("1^1(1).png"), QStringLiteral("1^2(1).png")}));
    const QImage left(out.Path(QStringLiteral("1^1(1).png")));
    const QImage right(out.Path(QStringLiteral("1^2(1).png")));
    ASSERT_EQ(left.size(), QSize(40, 60));
    ASSERT_EQ(right.size(), QSize(40, 60));
    EXPECT_TRUE(CloseColour(PixelAt(left, 0.5, 0.25), qRgb(220, 30, 30)));
    // Probes are relative to the piece: pixel (20, 15) of the right piece is pixel (60, 15) of the
    // page, in the green cell.
    EXPECT_TRUE(CloseColour(PixelAt(right, 0.5, 0.25), qRgb(30, 180, 40)));
    // Read before the next BitmapOutput is built, because that one works on the same settings
    // object.
    EXPECT_EQ(out.s.FilenameNextNo, 2) << "one page, whatever its pieces";

    BitmapOutput off;
    // The page still carries its mark; with the setting off it is ignored and the page comes out
    // as one file.
    off.s.CutMarksOn = false;
    ASSERT_TRUE(off.Print({{&page, 1}}));
    EXPECT_EQ(off.Files(), QStringList{QStringLiteral("1(1).png")});
}

TEST(BitmapTarget, PiecesGivenInMillimetresKeepEveryRow)
{
    // A 6 x 3 in page laid out in millimetres, cut at 76.2 mm: two 3 in squares. The mark's
    // millimetres come through single precision a hair below 3 in, which must not cost a row.
    const struct
    {
        int dpi;
        QSize piece;
    } rows[] = {{100, QSize(300, 300)}, {300, QSize(900, 900)}, {72, QSize(216, 216)}};
    for (const auto &r : rows) {
        BitmapOutput out;
        out.s.BitmapDPI = r.dpi;
        CellsPage page;
        // 152.4 x 76.2 mm is 6 x 3 in, so the cut at 76.2 mm falls exactly in the middle.
        page.SetSize(jvqImage::TJvqSize(jvqImage::UNITS_MM, 152.4, 76.2));
        page.marks.horizontal = true;
        page.marks.units = jvqImage::UNITS_MM;
        page.marks.marks = {CUTMARK{76.2, true, false}};
        ASSERT_TRUE(out.Print({{&page, 1}}));
        ASSERT_EQ(out.Files().size(), 2) << r.dpi;
        for (const QString &name : out.Files())
            EXPECT_EQ(QImage(out.Path(name)).size(), r.piece) << name.toStdString() << " at " << r.dpi << " dpi";

        BitmapOutput whole;
        whole.s.BitmapDPI = r.dpi;
        whole.s.CutMarksOn = false;
        // The f suffix brings in the single-precision shortfall directly: 76.2f is about 76.199997
        // mm, or 2.9999999 in. At 100 dpi that is 299.99999, which plain truncation would make
        // 299.
        page.SetSize(jvqImage::TJvqSize(jvqImage::UNITS_MM, 76.2f, 76.2f));
        ASSERT_TRUE(whole.Print({{&page, 1}}));
        ASSERT_EQ(whole.Files().size(), 1);
        EXPECT_EQ(QImage(whole.Path(whole.Files().at(0))).size(), r.piece) << "whole page at " << r.dpi << " dpi";
    }
}

TEST(BitmapTarget, OfTwoPagesWithOneNameTheLaterWins)
{
    BitmapOutput out;
    out.s.FilenameUse = 3;
    CellsPage cells(QStringLiteral("Same"));
    WhitePage white(QStringLiteral("Same"));
    // The order is the point: the white page comes second, so white where the red cell was proves
    // that its file replaced the first.
    ASSERT_TRUE(out.Print({{&cells, 0}, {&white, 0}}));
    EXPECT_EQ(out.Files(), QStringList{QStringLiteral("Same.png")});
    EXPECT_TRUE(CloseColour(PixelAt(QImage(out.Path(QStringLiteral("Same.png"))), 0.25, 0.25), qRgb(255, 255, 255)));
}

TEST(BitmapTarget, CopiesAsFilesAreNumberedAndThePlainNameGoes)
{
    BitmapOutput out;
    out.s.ToFileCopies = true;
    CellsPage page;
    // A leftover file under the first copy's name. Its text is not a picture, so the size check
    // below passes for copy 1 only if the file was overwritten.
    QFile stale(out.Path(QStringLiteral("1(3)[1].png")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();
    ASSERT_TRUE(out.Print({{&page, 3}}));
    // The full list also shows that 1(3).png, the plain name, is not left behind.
    EXPECT_EQ(out.Files(), (QStringList{QStringLiteral("1(3)[1].png"), QStringLiteral("1(3)[2].png"),
                                        QStringLiteral("1(3)[3].png")}));
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(QImage(out.Path(QStringLiteral("1(3)[%1].png").arg(n))).size(), QSize(80, 60)) << n;

    BitmapOutput single;
    // Without ToFileCopies, three copies are still one file, with the count in its name.
    ASSERT_TRUE(single.Print({{&page, 3}}));
    EXPECT_EQ(single.Files(), QStringList{QStringLiteral("1(3).png")});
}

TEST(BitmapTarget, FileNumberAdvancesPerGoodPageOnly)
{
    BitmapOutput out;
    out.s.FilenameNextNo = 7;
    CellsPage good;
    BrokenPage broken;
    // The failing page is last, so the two good ones have already been saved when the job stops.
    ASSERT_FALSE(out.Print({{&good, 0}, {&good, 0}, {&broken, 0}}));
    EXPECT_EQ(out.Files(), (QStringList{QStringLiteral("7.png"), QStringLiteral("8.png")}));
    // Started at 7 and moved on by two good pages; the failed page used up no number.
    EXPECT_EQ(out.s.FilenameNextNo, 9);
    EXPECT_EQ(out.target->GetError(), E_ACCESSDENIED) << "a failed render is recorded";
    EXPECT_FALSE(out.target->IsErrorShown());

    BitmapOutput byTitle;
    byTitle.s.FilenameUse = 3;
    ASSERT_TRUE(byTitle.Print({{&good, 0}}));
    // Files named by title take no number, so the counter stays at 1.
    EXPECT_EQ(byTitle.s.FilenameNextNo, 1);
}

TEST(BitmapTarget, AbortedPageSavesNothing)
{
    BitmapOutput out;
    CellsPage page;
    auto target = CPrintToBitmap::Create(nullptr);
    ASSERT_TRUE(target->BeginJob(&out.progress, 1));
    // Set after BeginJob has succeeded, so it is PrintPage that has to notice the abort.
    PrintAborted = true;
    EXPECT_FALSE(target->PrintPage(&page, 1, -1));
    target->EndJob(false);
    EXPECT_TRUE(out.Files().isEmpty());
    EXPECT_EQ(out.s.FilenameNextNo, 1);
    EXPECT_TRUE(out.progress.positions.empty());
}

TEST(BitmapTarget, FolderThatCannotBeMadeIsReportedAndRecorded)
{
    BitmapOutput out;
    // An ordinary file takes the place of the parent folder, so creating file/sub fails whatever
    // the user's rights are.
    QFile blocker(out.Path(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = out.Path(QStringLiteral("file/sub"));
    out.s.SetFilenamePath(folder);
    ui::RecordingDialogs dialogs;
    // Declared after dialogs, which it refers to, and therefore destroyed before it.
    ui::ScopedDialogs installed{dialogs};
    auto target = CPrintToBitmap::Create(nullptr);
    EXPECT_FALSE(target->BeginJob(&out.progress, 1));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Unable to create directory ") + folder);
    EXPECT_TRUE(target->HasError());
    EXPECT_FALSE(target->IsErrorShown()) << "the folder box counts as not shown";
}

// The PDF print target: file names and life, pages and cut pieces, the composition of a
// layer tree into page content (over stand-in objects answering the composer's questions),
// embedding each image, mask and profile once, and failures. Files are read back with qpdf.

#include "PdfTestSupport.h"
#include "PrintTestSupport.h"
#include "color/BuiltinColorSpaces.h"
#include "color/JobColour.h"
#include "composite/PageTestSupport.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/ImageAccess.h"
#include "engine/imaging/MaskHolder.h"
#include "engine/imaging/PageKinds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"
#include "platform/com/ComError.h"
#include "platform/ui/DialogSeam.h"
#include "print/PrintToPdf.h"
#include "tests/images/ImageJobFixture.h"

#include <exiv2/exiv2.hpp>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace printtest;
using jvqImage::Frame;
using jvqImage::UNITS_INCH;

namespace {

// A generator whose first draw from 0 to 10000 is `number`.
QRandomGenerator GeneratorDrawing(int number)
{
    // Tries seeds in turn until one gives the wanted first draw. The probe is used up by its own
    // draw, so a fresh generator with the same seed is returned. The number must lie within 0 to
    // 10000: for any other value no seed can match and the loop does not end.
    for (quint32 seed = 1;; ++seed) {
        QRandomGenerator probe(seed);
        if (int(probe.bounded(10001)) == number)
            return QRandomGenerator(seed);
    }
}

// Gives each call its own bitmap object. Tests that print equal pixels twice therefore show that
// images are shared by content and not by pointer.
std::shared_ptr<jvqImage::IBitmap> SolidBitmap(int w, int h, QRgb colour)
{
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(pdf_test::Filled(w, h, colour));
    return bitmap;
}

std::shared_ptr<jvqImage::IBitmap> GreyBitmap(int w, int h, int grey)
{
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(pdf_test::FilledGrey(w, h, grey));
    return bitmap;
}

// A leaf that answers as a bitmap item, optionally with a crop and a backdrop; a mask
// holder like every engine object that carries a mask.
class FakeBitmapItem : public jvqImage::MaskedObject, public pdf_items::IBitmapItem, public pdf_items::ICropItem
{
public:
    explicit FakeBitmapItem(std::shared_ptr<jvqImage::IBitmap> bitmap) : bitmap(std::move(bitmap)) {}
    std::shared_ptr<jvqImage::IBitmap> GetBitmap(const jvqImage::RECT &, int) override { return bitmap; }
    std::shared_ptr<jvqImage::IBitmap> GetBackground() override { return background; }
    // Without a crop the item answers E_NOTIMPL, so the composer has to place the picture by its
    // frame. With one, the four stored rectangles are handed over unchanged, whatever rectangle or
    // resolution was asked for.
    HRESULT GetCropRects(const jvqImage::RECT &, int, int, int, jvqImage::RECT rects[4]) override
    {
        if (!crop)
            return E_NOTIMPL;
        std::copy(cropRects, cropRects + 4, rects);
        return S_OK;
    }
    QString KindName() const override { return QStringLiteral("fake bitmap"); }

    // Either pointer may be null. A null background means no backdrop, and a null bitmap makes an
    // item that can print only if its pixels come from elsewhere, such as a file named in its
    // properties.
    std::shared_ptr<jvqImage::IBitmap> bitmap, background;
    bool crop = false;
    jvqImage::RECT cropRects[4];

protected:
    std::shared_ptr<jvqImage::FrameObjectBase> CloneInto(CloneMap &) const override { return nullptr; }
};

// A leaf that writes its own operators, or fails as told.
class FakeContentItem : public jvqImage::MaskedObject, public pdf_items::IContentItem
{
public:
    QString GetPdfContent(const jvqImage::RECT &rect, int dpi, int flags) override
    {
        // The request is noted before the failure hook runs, so a call that throws is still
        // recorded. Only the right and bottom edges are kept, which equal the size when the
        // rectangle starts at zero.
        asked.push_back({rect.right, rect.bottom, dpi, flags});
        if (fail)
            fail();
        return text;
    }
    QString KindName() const override { return QStringLiteral("fake content"); }

    // Three operators, each ended by CR LF, because the tests split page content at that pair.
    // They come back as the separate lines "0 0 m", "10 10 l" and "S".
    QString text = QStringLiteral("0 0 m\r\n10 10 l\r\nS\r\n");
    // Empty means no failure. When set, it is expected to throw, which takes the place of
    // returning the text.
    std::function<void()> fail;
    std::vector<std::array<int, 4>> asked;

protected:
    std::shared_ptr<jvqImage::FrameObjectBase> CloneInto(CloneMap &) const override { return nullptr; }
};

// An object that answers nothing the composer asks.
class MuteItem : public jvqImage::MaskedObject
{
public:
    QString KindName() const override { return QStringLiteral("mute"); }

protected:
    std::shared_ptr<jvqImage::FrameObjectBase> CloneInto(CloneMap &) const override { return nullptr; }
};

// A page of a given size whose image the test builds; cut marks as set.
class TreePage : public CPage
{
public:
    // The image is built from the size member, so size has to be initialised first. That order
    // comes from the member declarations below and not from this list.
    explicit TreePage(double w = 8.5, double h = 11, CTheDocument *doc = nullptr)
        : CPage(doc), size(UNITS_INCH, w, h), image(jvqImage::CreateCompositeImage(size))
    {
    }
    jvqImage::TJvqSize GetPageSize() override { return size; }
    std::shared_ptr<jvqImage::IFrameObject> GetImage(std::int32_t) override
    {
        if (onImage)
            onImage();
        return noImage ? nullptr : image;
    }
    CUTMARKS GetCutMarks() override { return marks; }
    QString GetTitle() override { return QStringLiteral("Tree"); }

    // Uses the same frame both as the object's frame and as its placement, so an object is
    // composed exactly where the test puts it.
    void Put(const std::shared_ptr<jvqImage::IFrameObject> &object, const Frame &frame)
    {
        image->Add(object, QString(), frame, jvqImage::Placement{1, frame});
    }

    // Must stay declared before image, which the constructor builds from it. A test may replace
    // the size afterwards; the image then keeps the size it was built with, so both should
    // describe the same physical page.
    jvqImage::TJvqSize size;
    std::shared_ptr<jvqImage::CompositeImage> image;
    CUTMARKS marks;
    bool noImage = false;
    std::function<void()> onImage;
};

// PDF output into a folder of its own, with the temporary folder moved to another.
struct PdfOutput
{
    ScopedPrintSettings scoped;
    // Both folders are created while TMPDIR still has its old value, because members are
    // initialised before the constructor body changes it. Temporary folders made later, by the
    // target or by the helpers here, land inside temp, which is how tests can check that nothing
    // is left over.
    QTemporaryDir dir;
    QTemporaryDir temp;
    // Read before the constructor body overwrites the variable, so the destructor can put the old
    // value back.
    QByteArray oldTmp = qgetenv("TMPDIR");
    PrintSettings &s = *PrintSettings::Instance();
    // Drawing 7 is why files of an unsaved job are called _untitled__0007.pdf in these tests. The
    // target is given this member's address, so assigning another generator to it later takes
    // effect without registering it again.
    QRandomGenerator random = GeneratorDrawing(7);

    PdfOutput()
    {
        s.TargetType = PrintSettings::ToPdf;
        s.SetFilenamePath(dir.path());
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        CPrintToPdf::SetRandomGenerator(&random);
    }
    ~PdfOutput()
    {
        // The registered pointer refers to a member of this object, so it has to be withdrawn
        // before the members are destroyed.
        CPrintToPdf::SetRandomGenerator(nullptr);
        // A null array means the variable was not set at all, which differs from being set to an
        // empty value. In that case it is removed again instead of being left behind empty.
        if (oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
    }
    QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
    QString Path(const QString &name) const { return dir.filePath(name); }
};

// Runs a command line tool and returns its standard output, waiting at most 60 seconds. The exit
// code is not passed on, so a tool that cannot start simply yields empty text and the caller
// notices by the content it misses.
QString PdfToolOutput(const QString &program, const QStringList &args, QString *err = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (err)
        *err = QString::fromLocal8Bit(p.readAllStandardError());
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The file rewritten with every stream uncompressed, as text.
std::string Expanded(const QString &pdf)
{
    // The folder vanishes when the function returns, so the text is read into the result before
    // that. In qpdf's QDF layout each array element stands on its own line, which is why tests
    // search for boxes with line breaks in them, and disabling object streams keeps dictionaries
    // visible as plain text.
    QTemporaryDir out;
    const QString qdf = out.filePath(QStringLiteral("x.pdf"));
    PdfToolOutput(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), pdf, qdf});
    return pdf_test::ReadAll(qdf);
}

int Count(const std::string &text, const std::string &what)
{
    int n = 0;
    // The search resumes one character after each hit and not after its end, so overlapping
    // occurrences count separately.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits at CR LF. A closing pair adds no empty last line, while text after the last pair
    // still counts: "a\r\nb" gives "a" from 0 to 1, then "b" from 3 to 4, and start becomes 6,
    // past the end.
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// One whole page through an opened target; the content lines of that page.
std::vector<std::string> Compose(CPrintToPdf &target, CPage &page)
{
    // The unit frame stands for the whole page, with no cutting. A page that fails is reported
    // here but the function still returns, and a page without a content object gives an empty
    // list.
    EXPECT_TRUE(target.WritePdfPage(&page, Frame().InitUnitFrame()));
    return target.Job().content ? Lines(target.Job().content->Text()) : std::vector<std::string>{};
}

// The frame of an item whose device frame at 300 dpi is centre (x, y), size w x h pixels.
Frame PixelBox(double x, double y, double w, double h)
{
    // Converts pixels at 300 dpi to inches. PixelBox(300, 450, 300, 600) is centred at 1 by 1.5
    // inches and measures 1 by 2 inches, which is 72 by 144 points.
    return Frame(UNITS_INCH, x / 300, y / 300, w / 300, h / 300, 0);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Names and life.

TEST(PdfTarget, FileNameIsTheCleanedTitleAndADrawnNumber)
{
    struct Case
    {
        QString jobName; // empty: a job never saved
        int drawn;
        QString expected;
    };
    // The number is padded to four digits but never cut, so 10000 keeps all five. The extension is
    // dropped from a saved name, and a question mark or a tab becomes an underscore. An unsaved
    // job's title already ends in an underscore, and the separator adds the second.
    const Case cases[] = {
        {QString(), 7, QStringLiteral("_untitled__0007.pdf")},
        {QString(), 0, QStringLiteral("_untitled__0000.pdf")},
        {QString(), 10000, QStringLiteral("_untitled__10000.pdf")},
        {QStringLiteral("Class 5?B.vqk"), 7, QStringLiteral("Class 5_B_0007.pdf")},
        {QStringLiteral("Tab\there.vqk"), 7, QStringLiteral("Tab_here_0007.pdf")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        PdfOutput out;
        // Replaces the generator in place before the target exists, so the registered pointer
        // remains valid and the name is drawn from the new one.
        out.random = GeneratorDrawing(c.drawn);
        std::unique_ptr<imagejob::ImageJob> job;
        if (!c.jobName.isEmpty()) {
            job = std::make_unique<imagejob::ImageJob>();
            job->Save(c.jobName);
        }
        auto target = CPrintToPdf::Create(job ? job->doc.get() : nullptr);
        ASSERT_TRUE(target->Open());
        EXPECT_EQ(target->Job().outputPath, out.Path(c.expected));
        EXPECT_TRUE(target->Close(true));
        EXPECT_EQ(out.Files(), QStringList{c.expected});
    }
}

// An ordinary file stands where a parent folder would be needed, so creating "file/sub" cannot
// succeed. This failure is shown at once by BeginJob, and the error is marked as shown so that a
// later ReportError does not open a second box.
TEST(PdfTarget, FolderInTheWayIsShownOnceAndRecordedAsShown)
{
    PdfOutput out;
    QFile blocker(out.Path(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = out.Path(QStringLiteral("file/sub"));
    out.s.SetFilenamePath(folder);
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs installed{dialogs};
    auto target = CPrintToPdf::Create(nullptr);
    EXPECT_FALSE(target->BeginJob(nullptr, 1));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Unable to create directory ") + folder);
    EXPECT_TRUE(target->HasError());
    EXPECT_NE(target->GetError(), 0);
    EXPECT_TRUE(target->IsErrorShown());
    target->ReportError();
    EXPECT_EQ(dialogs.messageBoxes.size(), 1u);
    // Closing without success returns true even though the job never began, so cleaning up is not
    // itself reported as a failure.
    EXPECT_TRUE(target->Close(false));
    target.reset();
    EXPECT_TRUE(pdf_test::Entries(out.temp.path()).isEmpty());
}

TEST(PdfTarget, WorkingFolderIsPrivateAndGoesWithTheTarget)
{
    PdfOutput out;
    // Both ways of closing are tried, since the working folder has to disappear after a discarded
    // run just as after a finished one.
    for (const bool ok : {true, false}) {
        auto target = CPrintToPdf::Create(nullptr);
        ASSERT_TRUE(target->Open());
        const QString folder = target->Job().workingFolder;
        EXPECT_TRUE(folder.startsWith(out.temp.path() + QLatin1Char('/')));
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // The mask keeps only the permission bits. 0700 means that only the owner may list, read
        // or write the folder.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        TreePage page;
        page.Put(std::make_shared<FakeBitmapItem>(SolidBitmap(30, 30, qRgb(200, 10, 10))), PixelBox(300, 300, 300, 300));
        // The page gets a name of its own first, so the check after printing can tell a restored
        // name from one that was cleared or left pointing at the working folder.
        page.SetName(QStringLiteral("/own/"));
        EXPECT_TRUE(target->WritePdfPage(&page, Frame().InitUnitFrame()));
        // The page lent its copies' folder for the page only.
        EXPECT_EQ(page.GetName(), QStringLiteral("/own/"));
        // Only the page's copies remain while it lives: temporary JPEGs went with their use.
        EXPECT_TRUE(pdf_test::Entries(folder).isEmpty());
        target->Close(ok);
        // Removal is checked after the target is destroyed, not after Close, because the folder
        // belongs to the target and lives as long as it does.
        target.reset();
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
    EXPECT_TRUE(pdf_test::Entries(out.temp.path()).isEmpty());
}

TEST(PdfTarget, CancelledOrFailedRunLeavesNoFileAndKeepsAnExistingOne)
{
    struct Case
    {
        const char *name;
        int abortBeforePage; // 0: none
        bool abortInPump;
        bool failPage2;
    };
    const Case cases[] = {
        {"abort before page 2", 2, false, false},
        {"abort in the pump after page 1", 0, true, false},
        {"page 2 fails", 0, false, true},
        {"good run", 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PdfOutput out;
        // Puts an older file at the very path the run will use, as the draw is fixed at 7. A
        // stopped run must leave its content "old" untouched, and a good run must replace it.
        ASSERT_TRUE(pdf_test::WriteAll(out.Path(QStringLiteral("_untitled__0007.pdf")), "old"));
        TreePage pages[3];
        for (TreePage &p : pages)
            p.Put(std::make_shared<FakeContentItem>(), PixelBox(300, 300, 300, 300));
        if (c.failPage2)
            pages[1].noImage = true;
        auto target = CPrintToPdf::Create(nullptr);
        ASSERT_TRUE(target->BeginJob(nullptr, 3));
        bool ok = true;
        for (int i = 0; i < 3 && ok; ++i) {
            if (c.abortBeforePage == i + 1)
                PrintAborted = true;
            // A zero timer fires only when events are processed. Nothing in this loop does so,
            // which means the flag can turn true only if printing itself pumps events. The run
            // must then stop before all three pages are done.
            if (c.abortInPump && i == 0)
                QTimer::singleShot(0, [] { PrintAborted = true; });
            ok = target->PrintPage(&pages[i], 1, -1);
        }
        const bool good = !c.abortBeforePage && !c.abortInPump && !c.failPage2;
        EXPECT_EQ(ok, good);
        // Ending succeeds for stopped runs as well: the return value speaks of the ending, not of
        // the pages. The next check shows that an abort is no error either, and only the failing
        // page is recorded as one.
        EXPECT_TRUE(target->EndJob(ok));
        EXPECT_EQ(target->HasError(), c.failPage2);
        const std::string bytes = pdf_test::ReadAll(out.Path(QStringLiteral("_untitled__0007.pdf")));
        if (good) {
            EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
        } else {
            EXPECT_EQ(bytes, "old");
        }
        EXPECT_EQ(out.Files().size(), 1);
        target.reset();
        EXPECT_TRUE(pdf_test::Entries(out.temp.path()).isEmpty());
        // The flag is global, so it is cleared here; otherwise the next case would stop at its
        // first page.
        PrintAborted = false;
    }
}

// ---------------------------------------------------------------------------------------
// Pages and pieces.

TEST(PdfTarget, PageSizeIsTruncatedToWholePoints)
{
    struct Case
    {
        double width;
        bool marksOn;
        const char *box;
    };
    // One inch is 72 points. 8.5 inches make 612 exactly, and 8.51 make 612.72, which is cut to
    // 612 and not rounded to 613. Switching the cut marks on must not change the box when the page
    // has none.
    const Case cases[] = {
        {8.5, false, "/MediaBox [ 0.0 0.0 612.0 792.0 ]"},
        {8.5, true, "/MediaBox [ 0.0 0.0 612.0 792.0 ]"},
        {8.51, true, "/MediaBox [ 0.0 0.0 612.0 792.0 ]"},
    };
    for (const Case &c : cases) {
        PdfOutput out;
        out.s.CutMarksOn = c.marksOn;
        TreePage page(c.width, 11);
        auto target = CPrintToPdf::Create(nullptr);
        ASSERT_TRUE(target->BeginJob(nullptr, 1));
        ASSERT_TRUE(target->PrintPage(&page, 1, -1));
        ASSERT_TRUE(target->EndJob(true));
        const std::string file = pdf_test::ReadAll(target->Job().outputPath);
        // Counts the page entry with either character that may follow it. Searching for the bare
        // "/Type /Page" would also match the "/Type /Pages" node of the page tree.
        EXPECT_EQ(Count(file, "/Type /Page\r\n") + Count(file, "/Type /Page "), 1) << file.substr(0, 0);
        EXPECT_NE(file.find(c.box), std::string::npos) << c.width;
    }
}

TEST(PdfTarget, PiecesGivenInMillimetresKeepTheirWholePoints)
{
    // 6 x 3 in in millimetres cut at 76.2 mm: the mark comes through single precision a hair
    // below 3 in, which still makes 216 points, not 215.
    PdfOutput out;
    TreePage page(6, 3);
    // The same physical size in the other unit: 152.4 mm are 6 inches and 76.2 mm are 3. The image
    // built by the constructor therefore still fits the page.
    page.size = jvqImage::TJvqSize(jvqImage::UNITS_MM, 152.4, 76.2);
    page.marks.horizontal = true;
    page.marks.units = jvqImage::UNITS_MM;
    page.marks.marks.push_back(CUTMARK{76.2, true});
    auto target = CPrintToPdf::Create(nullptr);
    ASSERT_TRUE(target->BeginJob(nullptr, 1));
    ASSERT_TRUE(target->PrintPage(&page, 1, -1));
    ASSERT_TRUE(target->EndJob(true));
    const std::string file = Expanded(target->Job().outputPath);
    EXPECT_EQ(Count(file, "/MediaBox [\n    0.0\n    0.0\n    216.0\n    216.0\n  ]"), 2) << file;
}

TEST(PdfTarget, CutPiecesBecomePagesOfTheirOwnWithTheirOwnImages)
{
    PdfOutput out;
    TreePage page(10, 8);
    page.marks.horizontal = true;
    page.marks.units = 3;
    // Only marks whose second value is true cut the page. Cutting at 2 and 6 splits a width of 10
    // into 2, 4 and 4 inches, which are 144, 288 and 288 points. The mark at 5 has no effect, so
    // there are three pieces and not four.
    page.marks.marks.push_back(CUTMARK{2, true});
    page.marks.marks.push_back(CUTMARK{5, false});
    page.marks.marks.push_back(CUTMARK{6, true});
    // Inside the first piece, and one reaching 0.72 pt (3 px) into the second.
    page.Put(std::make_shared<FakeBitmapItem>(SolidBitmap(20, 20, qRgb(250, 0, 0))), PixelBox(300, 1200, 300, 300));
    // Spans 450 - 153 = 297 to 450 + 153 = 603 pixels, while the cut lies at 600. The sliver of 3
    // pixels is less than a point, and the second piece must come out without an image for it.
    page.Put(std::make_shared<FakeBitmapItem>(SolidBitmap(20, 20, qRgb(0, 250, 0))), PixelBox(450, 600, 306, 300));
    auto target = CPrintToPdf::Create(nullptr);
    ASSERT_TRUE(target->BeginJob(nullptr, 1));
    ASSERT_TRUE(target->PrintPage(&page, 1, -1));
    ASSERT_TRUE(target->EndJob(true));
    const QString pages = PdfToolOutput(QStringLiteral("qpdf"), {QStringLiteral("--show-pages"), QStringLiteral("--with-images"),
                                                       target->Job().outputPath});
    const std::string file = Expanded(target->Job().outputPath);
    EXPECT_NE(file.find("/MediaBox [\n    0.0\n    0.0\n    144.0\n    576.0\n  ]"), std::string::npos) << file;
    EXPECT_EQ(Count(file, "288.0\n    576.0"), 2);
    // Page 1 names both images' pieces; pages 2 and 3 none.
    const QStringList perPage = pages.split(QStringLiteral("page "), Qt::SkipEmptyParts);
    // The listing is split at the word that begins each page's entry, so each element covers one
    // page. The size is asserted first because the following lines index all three.
    ASSERT_EQ(perPage.size(), 3) << pages.toStdString();
    EXPECT_EQ(perPage[0].count(QStringLiteral("/Img")), 2) << pages.toStdString();
    EXPECT_EQ(perPage[1].count(QStringLiteral("/Img")), 0) << pages.toStdString();
    EXPECT_EQ(perPage[2].count(QStringLiteral("/Img")), 0) << pages.toStdString();
}

// ---------------------------------------------------------------------------------------
// Composition (H = 792).

namespace {

// Member order matters here: the target is destroyed first, while the page and the moved temporary
// folder still exist. Opening in the constructor lets a test go straight to composing.
struct Composed
{
    PdfOutput out;
    TreePage page;
    std::unique_ptr<CPrintToPdf> target = CPrintToPdf::Create(nullptr);

    Composed() { EXPECT_TRUE(target->Open()); }
    // Writes a further page on each call and does not just read the last one, so tests call it
    // once and keep the result. Inside Compose the free function of the same name does the
    // splitting.
    std::vector<std::string> Lines() { return Compose(*target, page); }
};

// The leaf of the examples: centre (300, 450), 300 x 600 pixels.
const Frame kLeaf = PixelBox(300, 450, 300, 600);

std::vector<std::string> Slice(const std::vector<std::string> &lines, std::size_t from, std::size_t count)
{
    // Both ends are clamped to the number of lines. Output that is too short gives a shorter slice
    // and a readable mismatch instead of a read past the end.
    return std::vector<std::string>(lines.begin() + std::ptrdiff_t(std::min(from, lines.size())),
                                    lines.begin() + std::ptrdiff_t(std::min(from + count, lines.size())));
}

} // namespace

TEST(PdfComposition, LeafIsPlacedAtItsBottomLeftInWholePoints)
{
    Composed c;
    c.page.Put(std::make_shared<FakeBitmapItem>(SolidBitmap(30, 60, qRgb(10, 200, 10))), kLeaf);
    // The leaf's left edge is at 150 pixels, or 36 points. Its bottom edge is at 450 + 300 = 750
    // pixels, or 180 points from the top, and 792 - 180 = 612 because PDF measures upwards. The
    // size of 300 by 600 pixels becomes 72 by 144 points, the scale for the unit square of the
    // image.
    EXPECT_EQ(c.Lines(), (std::vector<std::string>{"q", "1 0 0 1 36 612 cm", "q", "72 0 0 144 0 0 cm", "/Img1 Do",
                                                   "Q", "Q"}));
}

TEST(PdfComposition, StoredQuarterTurnsOfALinkedImageAreDrawn)
{
    struct Case
    {
        int turns;
        std::vector<std::string> expected;
    };
    // Each turn moves the unit square off the origin, and the shift in the first matrix brings it
    // back. After one turn x runs from -1 to 0, so the box moves right by its width of 72. After
    // two turns both axes are negative and it moves by 72 and 144. After three only y is negative
    // and it moves up by 144.
    const Case cases[] = {
        {1, {"72 0 0 144 72 0 cm", "0 1 -1 0 0 0 cm"}},
        {2, {"72 0 0 144 72 144 cm", "-1 0 -0 -1 0 0 cm"}},
        {3, {"72 0 0 144 0 144 cm", "0 -1 1 0 0 0 cm"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.turns);
        Composed c;
        auto item = std::make_shared<FakeBitmapItem>(SolidBitmap(30, 60, qRgb(10, 200, 10)));
        item->SetProperty(QStringLiteral("id"), Variant(QStringLiteral("linked")));
        // The image as the linked file put it in, with its stored turns.
        CPrintToPdf::JOB &job = c.target->Job();
        // Embeds the picture by hand and files it under the item's id, so composing finds it
        // there. The correction is keyed by the image's object number, not by the id, which is why
        // the embedding has to come first.
        const CPdf::IMAGE_INFO info = job.EmbedBitmap(SolidBitmap(30, 60, qRgb(10, 200, 10)), 0);
        job.imagesById[QStringLiteral("linked")] = info;
        job.correctionsByImage[info.objectNumber].quarterTurns = k.turns;
        c.page.Put(item, kLeaf);
        const auto lines = c.Lines();
        ASSERT_GE(lines.size(), 5u);
        // Skips the outer q, the move to the leaf's corner and the inner q, leaving the box matrix
        // and the turn.
        EXPECT_EQ(Slice(lines, 3, 2), k.expected);
    }
}

TEST(PdfComposition, ClipShapesComeBeforeTheTransform)
{
    Composed c;
    auto item = std::make_shared<FakeBitmapItem>(SolidBitmap(30, 60, qRgb(10, 200, 10)));
    // Centre 0.5, 0.5 and size 1 by 1 in units of the parent cover the whole item, so the clip
    // outline equals the leaf's own box.
    item->SetClip(true, Frame(jvqImage::UNITS_PARENT, 0.5, 0.5, 1, 1));
    c.page.Put(item, kLeaf);
    const auto lines = c.Lines();
    // The outline is given in page coordinates, from 36 to 36 + 72 = 108 and from 612 to 612 + 144
    // = 756. It must precede the move to the leaf's corner, since after that matrix the same
    // numbers would be shifted a second time.
    EXPECT_EQ(Slice(lines, 0, 8), (std::vector<std::string>{"q", "36 612 m", "36 756 l", "108 756 l", "108 612 l", "h",
                                                            "W* n", "1 0 0 1 36 612 cm"}));

    // A clip inside a clipped group: one polygon per frame.
    Composed g;
    auto group = jvqImage::CreateCompositeImage(jvqImage::TJvqSize(UNITS_INCH, 2, 3));
    group->SetClip(true, Frame(jvqImage::UNITS_PARENT, 0.5, 0.5, 1, 1));
    auto inner = std::make_shared<FakeBitmapItem>(SolidBitmap(30, 60, qRgb(10, 200, 10)));
    inner->SetClip(true, Frame(jvqImage::UNITS_PARENT, 0.5, 0.5, 1, 1));
    group->Add(inner, QString(), Frame(UNITS_INCH, 1, 1.5, 1, 2), jvqImage::Placement{1, Frame(UNITS_INCH, 1, 1.5, 1, 2)});
    g.page.Put(group, Frame(UNITS_INCH, 1, 1.5, 2, 3));
    const auto both = g.Lines();
    int polygons = 0;
    for (const std::string &line : both)
        polygons += line == "W* n";
    // Two separate clip operators, one after the other, intersect, so the inner item shows only
    // where both frames allow it.
    EXPECT_EQ(polygons, 2);
}

TEST(PdfComposition, MasksOwnAndInherited)
{
    // Its own mask, placed at the crop's mask rectangle (the frame).
    {
        Composed c;
        auto item = std::make_shared<FakeBitmapItem>(SolidBitmap(30, 60, qRgb(10, 200, 10)));
        item->SetMask(GreyBitmap(30, 60, 0));
        c.page.Put(item, kLeaf);
        const auto lines = c.Lines();
        // PDF fixes a soft mask's position by the matrix in force when its graphics state is set.
        // So the mask's box is applied, the state set, and the box undone by its inverse, 1/72 =
        // 0.0138889 and 1/144 = 0.00694444. The picture's own box then starts from plain points
        // again.
        EXPECT_EQ(Slice(lines, 2, 7), (std::vector<std::string>{"72 0 0 144 0 0 cm", "/GS1 gs",
                                                                "0.0138889 0 0 0.00694444 0 0 cm", "q",
                                                                "72 0 0 144 0 0 cm", "/Img1 Do", "Q"}));
    }
    // A group's mask reaches every leaf at the group's frame; a leaf's own wins.
    {
        Composed c;
        auto group = jvqImage::CreateCompositeImage(jvqImage::TJvqSize(UNITS_INCH, 2, 3));
        group->SetMask(GreyBitmap(20, 30, 0));
        auto first = std::make_shared<FakeBitmapItem>(SolidBitmap(30, 60, qRgb(10, 200, 10)));
        auto second = std::make_shared<FakeBitmapItem>(SolidBitmap(30, 60, qRgb(200, 10, 10)));
        second->SetMask(GreyBitmap(30, 60, 128));
        const Frame left(UNITS_INCH, 0.5, 1.5, 1, 3), right(UNITS_INCH, 1.5, 1.5, 1, 3);
        group->Add(first, QString(), left, jvqImage::Placement{1, left});
        group->Add(second, QString(), right, jvqImage::Placement{1, right});
        c.page.Put(group, Frame(UNITS_INCH, 1, 1.5, 2, 3));
        const auto lines = c.Lines();
        // Collects the lines that select a graphics state, in drawing order. The first leaf has to
        // take the group's mask and the second its own, so two different states are expected.
        std::vector<std::string> states;
        for (const std::string &line : lines)
            if (line.size() > 3 && line.compare(line.size() - 3, 3, " gs") == 0)
                states.push_back(line);
        EXPECT_EQ(states, (std::vector<std::string>{"/GS1 gs", "/GS2 gs"}));
        // The group's mask spans the group (144 x 216 pt) from the first leaf's corner.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "144 0 0 216 0 0 cm"), lines.end());
        // The two masks differ in pixels, so each has an entry of its own.
        EXPECT_EQ(c.target->Job().masksByDigest.size(), 2u);
    }
}

TEST(PdfComposition, ContentItemsOtherObjectsAndEmptyTrees)
{
    {
        Composed c;
        auto item = std::make_shared<FakeContentItem>();
        // A clip and a mask are set on purpose. The expected lines contain neither: a content item
        // is only moved to its corner and its text is copied in between q and Q.
        item->SetClip(true, Frame(jvqImage::UNITS_PARENT, 0.5, 0.5, 0.5, 0.5));
        item->SetMask(GreyBitmap(4, 4, 0));
        c.page.Put(item, kLeaf);
        EXPECT_EQ(c.Lines(), (std::vector<std::string>{"q", "1 0 0 1 36 612 cm", "0 0 m", "10 10 l", "S", "Q"}));
        ASSERT_EQ(item->asked.size(), 1u);
        // The item is asked for its size in device pixels at 300 dpi, 300 by 600, and not in
        // points.
        EXPECT_EQ(item->asked[0], (std::array<int, 4>{300, 600, 300, 0}));
    }
    {
        Composed c;
        c.page.Put(std::make_shared<MuteItem>(), kLeaf);
        // An object that offers neither a bitmap nor content leaves no trace, not even an empty q
        // and Q pair.
        EXPECT_TRUE(c.Lines().empty());
    }
    {
        Composed c;
        EXPECT_TRUE(c.Lines().empty());
    }
    // A 3-pixel rule (0.72 pt) is drawn.
    {
        Composed c;
        // 3 pixels are 3 / 300 * 72 = 0.72 points, which would be zero if cut to whole points. The
        // size test must not discard such thin items, or hairlines would vanish from the print.
        c.page.Put(std::make_shared<FakeContentItem>(), PixelBox(1275, 1500, 2000, 3));
        EXPECT_FALSE(c.Lines().empty());
    }
}

TEST(PdfComposition, BackdropIsDrawnUnderAMaskedPictureInsideTheClip)
{
    Composed c;
    auto item = std::make_shared<FakeBitmapItem>(SolidBitmap(30, 60, qRgb(10, 200, 10)));
    item->background = SolidBitmap(10, 10, qRgb(0, 0, 250));
    item->SetMask(GreyBitmap(30, 60, 0));
    item->SetClip(true, Frame(jvqImage::UNITS_PARENT, 0.5, 0.5, 1, 1));
    c.page.Put(item, kLeaf);
    const auto lines = c.Lines();
    // Gives the index of a line, or the number of lines when it is absent. The last comparison
    // below therefore also proves that the final image was found, and the chain before it proves
    // the same for the others.
    const auto at = [&](const std::string &line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    // The backdrop is embedded first and so is named Img1. Its place before the graphics state
    // matters: the mask must thin out only the picture, and the clip ahead of both must bound the
    // two alike.
    const auto clip = at("W* n"), backdrop = at("/Img1 Do"), mask = at("/GS1 gs"), image = at("/Img2 Do");
    EXPECT_LT(clip, backdrop);
    EXPECT_LT(backdrop, mask);
    EXPECT_LT(mask, image);
    EXPECT_LT(image, std::ptrdiff_t(lines.size()));
}

// ---------------------------------------------------------------------------------------
// Embedding.

TEST(PdfEmbedding, EachImageAndMaskIsWrittenOnce)
{
    PdfOutput out;
    auto target = CPrintToPdf::Create(nullptr);
    ASSERT_TRUE(target->BeginJob(nullptr, 2));
    const auto mask = GreyBitmap(30, 60, 100);
    TreePage pages[2];
    for (TreePage &page : pages) {
        auto byId = std::make_shared<FakeBitmapItem>(SolidBitmap(30, 60, qRgb(10, 200, 10)));
        byId->SetProperty(QStringLiteral("id"), Variant(QStringLiteral("img1")));
        page.Put(byId, kLeaf);
        // Id-less items with equal pixels, three sharing one mask.
        for (int i = 0; i < 3; ++i) {
            // A new bitmap object each time, with the same pixels. Sharing can work only by
            // comparing content.
            auto item = std::make_shared<FakeBitmapItem>(SolidBitmap(30, 30, qRgb(200, 10, 10)));
            item->SetMask(mask);
            page.Put(item, PixelBox(900 + 400 * i, 300, 300, 300));
        }
    }
    ASSERT_TRUE(target->PrintPage(&pages[0], 1, -1));
    ASSERT_TRUE(target->PrintPage(&pages[1], 1, -1));
    ASSERT_TRUE(target->EndJob(true));
    const CPrintToPdf::JOB &job = target->Job();
    EXPECT_EQ(job.imagesById.size(), 1u);
    // The green picture that has an id and the red one without are both filed by digest, giving
    // two entries for eight items on two pages.
    EXPECT_EQ(job.bitmapsByDigest.size(), 2u);
    EXPECT_EQ(job.masksByDigest.size(), 1u);
    const std::string file = Expanded(job.outputPath);
    EXPECT_EQ(Count(file, "/Subtype /Image"), 3); // two pictures and the mask
    EXPECT_EQ(Count(file, "/Type /ExtGState"), 1);
    // The inverted decode array belongs to the mask. It turns a mask value of 0 into full opacity,
    // so black shows the picture.
    EXPECT_EQ(Count(file, "/Decode [\n    1\n    0\n  ]"), 1) << file.substr(0, 0);
}

TEST(PdfEmbedding, IdLessBitmapsGoUnderTheSrgbProfile)
{
    PdfOutput out;
    auto target = CPrintToPdf::Create(nullptr);
    ASSERT_TRUE(target->Open());
    TreePage page;
    page.Put(std::make_shared<FakeBitmapItem>(SolidBitmap(30, 60, qRgb(10, 200, 10))), kLeaf);
    ASSERT_TRUE(target->WritePdfPage(&page, Frame().InitUnitFrame()));
    ASSERT_TRUE(target->Close(true));
    // Read without expanding, so the search below also shows that the profile's bytes are stored
    // uncompressed.
    const std::string file = pdf_test::ReadAll(target->Job().outputPath);
    const QByteArray srgb = BuiltinSpaceProfileBytes(1);
    ASSERT_FALSE(srgb.isEmpty());
    // The first 128 bytes are the ICC header, which includes the creation time and may differ
    // between two copies of the same profile. Only the tags and data after it are compared.
    EXPECT_NE(file.find(std::string(srgb.constData() + 128, std::size_t(srgb.size() - 128))), std::string::npos);
    EXPECT_EQ(Count(file, "/ICCBased"), 1);
}

// ---------------------------------------------------------------------------------------
// Failures: recorded once, no file.

TEST(PdfTarget, FailuresAreRecordedAndLeaveNoFile)
{
    struct Case
    {
        const char *name;
        std::function<void(TreePage &)> make;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"no page image", [](TreePage &p) { p.noImage = true; }, E_FAIL},
        {"COM error of the content",
         [](TreePage &p) {
             auto item = std::make_shared<FakeContentItem>();
             // Thrown from inside the composition. PrintPage has to catch it, keep its code as the
             // recorded error and return false, because an exception that got through would end
             // the test.
             item->fail = [] { throw ComError(E_ACCESSDENIED); };
             p.Put(item, kLeaf);
         },
         E_ACCESSDENIED},
        {"out of memory",
         [](TreePage &p) {
             auto item = std::make_shared<FakeContentItem>();
             item->fail = [] { throw std::bad_alloc(); };
             p.Put(item, kLeaf);
         },
         14},
        {"bitmap item without pixels", [](TreePage &p) { p.Put(std::make_shared<FakeBitmapItem>(nullptr), kLeaf); },
         E_FAIL},
        // Wider than a JPEG file can be: the engine cannot save it for the writer.
        {"bitmap the engine cannot save",
         [](TreePage &p) { p.Put(std::make_shared<FakeBitmapItem>(SolidBitmap(70000, 1, qRgb(9, 9, 9))), kLeaf); },
         E_FAIL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PdfOutput out;
        ui::RecordingDialogs dialogs;
        ui::ScopedDialogs installed{dialogs};
        TreePage page;
        c.make(page);
        auto target = CPrintToPdf::Create(nullptr);
        ASSERT_TRUE(target->BeginJob(nullptr, 1));
        EXPECT_FALSE(target->PrintPage(&page, 1, -1));
        target->EndJob(false);
        EXPECT_TRUE(target->HasError());
        EXPECT_EQ(target->GetError(), c.expected);
        // The failure is only recorded while printing. The first ReportError shows it and the
        // second adds nothing, which leaves one box in all.
        EXPECT_FALSE(target->IsErrorShown());
        target->ReportError();
        target->ReportError();
        ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
        EXPECT_TRUE(dialogs.messageBoxes[0].text.startsWith(QStringLiteral("Print Error")));
        EXPECT_TRUE(out.Files().isEmpty());
        target.reset();
        EXPECT_TRUE(pdf_test::Entries(out.temp.path()).isEmpty());
    }
}

TEST(PdfTarget, FactoryMakesThePdfTargetForType4)
{
    PdfOutput out;
    // The factory gets no hint about the kind wanted; it follows the target type that PdfOutput
    // put into the settings.
    auto target = CreatePrintTarget(nullptr);
    ASSERT_TRUE(target);
    EXPECT_NE(dynamic_cast<CPrintToPdf *>(target.get()), nullptr);
}

// ---------------------------------------------------------------------------------------
// Embedding with a job: linked files, JPEG copies, corrections and colour spaces.

namespace {

// Hands out a byte array as a stream with a reading position, so a profile can be set from memory.
class PdfProfileBytesIn : public JobColour::ColorProfileStreamIn
{
public:
    explicit PdfProfileBytesIn(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    bool Read(std::uint8_t *buffer, std::uint32_t &count) override
    {
        // The count is the buffer size on entry and the number of bytes delivered on return. With
        // 10 bytes left and 4096 asked for, 10 are copied. At the end the count becomes 0 while
        // the result is still true, so the reader must go by the count.
        const auto n = std::min<std::uint32_t>(count, std::uint32_t(m_bytes.size() - m_at));
        std::memcpy(buffer, m_bytes.constData() + m_at, n);
        m_at += n;
        count = n;
        return true;
    }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
};

// Declared in order of dependence. The files folder is made after out has moved TMPDIR and so lies
// inside its temporary folder. Destruction runs backwards: the target goes first, then the files
// and the job, and last the output folders.
struct PdfJobOutput
{
    PdfOutput out;
    imagejob::ImageJob job;
    QTemporaryDir files;
    std::unique_ptr<CPrintToPdf> target;

    QString File(const QString &name) const { return files.filePath(name); }
    /// A linked image of one colour saved as a JPEG (or as `format`) at `name`.
    QString Linked(const QString &name, QRgb colour, const IMPORT_ADJUST &adjust = {}, const char *format = "JPG")
    {
        const QString path = File(name);
        EXPECT_TRUE(pdf_test::Filled(40, 60, colour).save(path, format, 95));
        // The file is loaded back by the engine, so the job's bitmap holds the pixels as decoded
        // from the file and not the exact colour passed in.
        auto bitmap = jvqImage::CreateBitmap();
        EXPECT_EQ(bitmap->LoadFile(path, 0), S_OK);
        // One more than the current count, so that each linked image is added at the end of the
        // list.
        return job.Add(JobImages::Of(*job.doc).GetImagesList().GetCount() + 1, bitmap, path, true, adjust);
    }
    /// A picture item as a page dresses a job image for print.
    std::shared_ptr<FakeBitmapItem> Item(const QString &id, const QString &property, const QString &path,
                                         std::shared_ptr<jvqImage::IBitmap> pixels = nullptr)
    {
        // Without pixels an item offers only its id and path. A page that prints all the same has
        // then taken the picture from the file or from the job.
        auto item = std::make_shared<FakeBitmapItem>(std::move(pixels));
        item->SetProperty(QStringLiteral("id"), Variant(id));
        if (!property.isEmpty())
            item->SetProperty(property, Variant(path));
        return item;
    }
    /// Prints the pages as one run; the file's path.
    QString Print(std::vector<TreePage *> pages)
    {
        // The target is kept in a member so that a test can still look into its job after
        // printing. The checks use EXPECT because ASSERT needs a function without a return value.
        target = CPrintToPdf::Create(job.doc.get());
        EXPECT_TRUE(target->BeginJob(nullptr, int(pages.size())));
        for (TreePage *page : pages)
            EXPECT_TRUE(target->PrintPage(page, 1, -1));
        EXPECT_TRUE(target->EndJob(true));
        return target->Job().outputPath;
    }
};

// The colour pdftoppm shows at the centre of the first page, at 20 dpi.
QRgb RenderedCentre(const QString &pdf)
{
    QTemporaryDir dir;
    QString err;
    PdfToolOutput(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
                   dir.filePath(QStringLiteral("p"))},
                  &err);
    // pdftoppm writes its complaints about a damaged file to standard error, so a file that
    // renders but is malformed fails here as well.
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    const QImage image(dir.filePath(QStringLiteral("p.png")));
    // A missing image gives 0, a value no opaque pixel has. At 20 dpi a page of 2 by 3 inches is
    // 40 by 60 pixels, and the pixel read is at 20, 30.
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
}

} // namespace

TEST(PdfEmbedding, UncReferenceIsNamedWhenReferencesAreOnElseTheFinishedBitmapGoesIn)
{
    for (const bool references : {true, false}) {
        SCOPED_TRACE(references);
        PdfJobOutput j;
        j.out.s.PDF_References = references;
        QTemporaryDir cwd;
        const QString old = QDir::currentPath();
        // Backslashes are ordinary characters in a file name here, so the path counts as relative
        // and is looked up in the current folder. The old folder is restored before the temporary
        // one is deleted.
        ASSERT_TRUE(QDir::setCurrent(cwd.path()));
        // A path of the other platform: here a file of that odd name in the current folder.
        const QString unc = QStringLiteral("\\\\server\\share\\a.jpg");
        ASSERT_TRUE(pdf_test::Filled(40, 60, qRgb(200, 0, 0)).save(unc, "JPG"));
        const QString id = j.job.Add(1, SolidBitmap(40, 60, qRgb(200, 0, 0)), unc, true);
        TreePage page(8.5, 11, j.job.doc.get());
        // The file is red and the finished bitmap blue, so the two possible sources are different
        // pictures.
        page.Put(j.Item(id, QStringLiteral("reference"), unc, SolidBitmap(40, 60, qRgb(0, 0, 200))), kLeaf);
        const std::string file = Expanded(j.Print({&page}));
        QDir::setCurrent(old);
        if (references) {
            // FFilter describes data kept in an external file, Filter data held in the PDF itself.
            // The search for "/Filter" cannot match "/FFilter", because the slash has to stand
            // directly before the word.
            EXPECT_NE(file.find("/FFilter /DCTDecode"), std::string::npos);
            // The path is written in PDF's own notation: backslashes become slashes, and the two
            // leading ones become a single slash.
            EXPECT_NE(file.find("(/server/share/a.jpg)"), std::string::npos);
            EXPECT_EQ(file.find("/Filter /DCTDecode"), std::string::npos);
        } else {
            EXPECT_EQ(file.find("/FFilter"), std::string::npos);
            EXPECT_NE(file.find("/Filter /DCTDecode"), std::string::npos);
            EXPECT_EQ(j.target->Job().bitmapsByDigest.size(), 1u);
        }
    }
}

TEST(PdfEmbedding, LinkedFilesGoInAsTheyAreOnlyWhenThePrintedPictureIsTheFile)
{
    PdfJobOutput j;
    COLORCORRECT redder;
    redder.redCyan = 40;
    // An unadjusted linked JPEG, a grey one, a linked JPEG with a correction, a linked TIFF,
    // and a page's JPEG copy.
    const QString plain = j.Linked(QStringLiteral("plain.jpg"), qRgb(30, 120, 200));
    // The file is a neutral grey, so any surplus of red in the rendering must come from the
    // correction.
    const QString adjusted = j.Linked(QStringLiteral("adjusted.jpg"), qRgb(100, 100, 100));
    JobImageAdjustments::Of(*j.job.doc).SetImageColorCorrect(adjusted, redder);
    const QString tiff = j.Linked(QStringLiteral("linked.tif"), qRgb(20, 160, 60), {}, "TIFF");
    const QString grey = j.File(QStringLiteral("grey.jpg"));
    ASSERT_TRUE(pdf_test::FilledGrey(40, 60, 50).save(grey, "JPG", 95));
    const QString greyId = j.job.Add(9, GreyBitmap(40, 60, 50), grey, true);
    const QString copy = j.File(QStringLiteral("copy.jpg"));
    ASSERT_TRUE(pdf_test::Filled(40, 60, qRgb(220, 200, 20)).save(copy, "JPG", 95));

    struct Case
    {
        QString id, property, path;
        bool bytesAsTheyAre;
        QRgb shown;
    };
    // The last case has the same id as the first but names a copy by its "file" property. The
    // copy's yellow must appear and not the linked file's blue, so the path given by the page
    // wins. A shown colour of 0 marks the case that is checked by comparison only.
    const Case cases[] = {
        {plain, QStringLiteral("reference"), j.File(QStringLiteral("plain.jpg")), true, qRgb(30, 120, 200)},
        {greyId, QStringLiteral("reference"), grey, true, qRgb(50, 50, 50)},
        {adjusted, QStringLiteral("reference"), j.File(QStringLiteral("adjusted.jpg")), false, 0},
        {tiff, QStringLiteral("reference"), j.File(QStringLiteral("linked.tif")), false, qRgb(20, 160, 60)},
        {plain, QStringLiteral("file"), copy, true, qRgb(220, 200, 20)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TreePage page(2, 3, j.job.doc.get());
        page.Put(j.Item(c.id, c.property, c.path), Frame(UNITS_INCH, 1, 1.5, 2, 3));
        const QString pdf = j.Print({&page});
        const std::string bytes = pdf_test::ReadAll(pdf);
        const std::string source = pdf_test::ReadAll(c.path);
        // Looks for the whole source file as one run of bytes inside the PDF. This holds only if
        // the JPEG went in without being encoded again; a TIFF or a corrected picture has to be
        // converted first.
        EXPECT_EQ(bytes.find(source) != std::string::npos, c.bytesAsTheyAre);
        const QRgb shown = RenderedCentre(pdf);
        if (c.shown != 0) {
            // The colour has passed through JPEG, so a small difference per channel is allowed.
            EXPECT_TRUE(pagetest::Near(shown, c.shown, c.id == greyId ? 2 : 3)) << pagetest::ColourText(shown);
        } else {
            // The correction the printed picture carries: more red than the file's grey.
            EXPECT_GT(qRed(shown), qGreen(shown) + 10) << pagetest::ColourText(shown);
        }
    }
}

TEST(PdfEmbedding, StoredTurnsAreDrawnForLinkedFilesOnlyAndReferencesResolve)
{
    IMPORT_ADJUST turned;
    turned.quarterTurns = 1;
    struct Case
    {
        const char *name;
        QString property; // "reference" or "file"
        bool byNumber;    // the item names the image "@n"
        bool turnDrawn;
    };
    const Case cases[] = {
        {"linked file", QStringLiteral("reference"), false, true},
        {"linked file by number", QStringLiteral("reference"), true, true},
        {"page copy", QStringLiteral("file"), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PdfJobOutput j;
        const QString id = j.Linked(QStringLiteral("turned.jpg"), qRgb(30, 120, 200), turned);
        // Builds the "@n" form from the image's number in the job. It must lead to the same image,
        // and so to the same stored turn, as the id does.
        const QString name =
            c.byNumber ? QStringLiteral("@%1").arg(JobImageAdjustments::Of(*j.job.doc).GetImageNumber(id)) : id;
        TreePage page(8.5, 11, j.job.doc.get());
        page.Put(j.Item(name, c.property, j.File(QStringLiteral("turned.jpg"))), kLeaf);
        j.target = CPrintToPdf::Create(j.job.doc.get());
        ASSERT_TRUE(j.target->Open());
        const auto lines = Compose(*j.target, page);
        // This matrix is the single quarter turn of the earlier composition test. It is expected
        // for a linked file and not for a page's own copy, even though both name the same file
        // here.
        const bool turn = std::find(lines.begin(), lines.end(), "0 1 -1 0 0 0 cm") != lines.end();
        EXPECT_EQ(turn, c.turnDrawn);
    }
    // An id the job does not know has no correction, and the page still prints.
    PdfJobOutput j;
    const QString path = j.File(QStringLiteral("loose.jpg"));
    ASSERT_TRUE(pdf_test::Filled(40, 60, qRgb(1, 2, 3)).save(path, "JPG"));
    TreePage page(8.5, 11, j.job.doc.get());
    // The item carries an id without an entry in the job. Composing has to go on without a
    // correction and must not treat the failed lookup as an error.
    page.Put(j.Item(QStringLiteral("@77"), QStringLiteral("reference"), path, SolidBitmap(4, 4, qRgb(1, 2, 3))), kLeaf);
    j.target = CPrintToPdf::Create(j.job.doc.get());
    ASSERT_TRUE(j.target->Open());
    EXPECT_FALSE(Compose(*j.target, page).empty());
    EXPECT_FALSE(j.target->HasError());
}

// A camera's file says in its EXIF orientation (7: mirrored, then a quarter turn to the
// right) how to stand it up. Whether its bytes go in or the file is named, they stay as the
// camera wrote them and the drawing turns and mirrors them, after a stored turn of its own.
TEST(PdfEmbedding, ACameraFilesOrientationIsDrawnWhetherItsBytesGoInOrItIsNamed)
{
    for (const bool referenced : {false, true}) {
        SCOPED_TRACE(referenced);
        PdfJobOutput j;
        QTemporaryDir cwd;
        const QString old = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(cwd.path()));
        // A path of the other platform (a file of that odd name in the current folder) is
        // named in the file; a plain path goes in.
        const QString path =
            referenced ? QStringLiteral("\\\\server\\share\\cam.jpg") : j.File(QStringLiteral("cam.jpg"));
        // Stored lying down, 60 by 40. The job's bitmap below is 40 by 60, because orientation 7
        // includes a quarter turn that swaps the sides.
        ASSERT_TRUE(pdf_test::Filled(60, 40, qRgb(30, 120, 200)).save(path, "JPG", 95));
        {
            auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
            image->readMetadata();
            Exiv2::ExifData exif;
            // The EXIF orientation tag is a 16-bit value, so the type is spelled out; a plain int
            // would be stored as another type.
            exif["Exif.Image.Orientation"] = std::uint16_t(7);
            image->setExifData(exif);
            image->writeMetadata();
        }
        IMPORT_ADJUST turnedLeft;
        turnedLeft.quarterTurns = 1;
        const QString id = j.job.Add(1, SolidBitmap(40, 60, qRgb(30, 120, 200)), path, true, turnedLeft);
        TreePage page(8.5, 11, j.job.doc.get());
        page.Put(j.Item(id, QStringLiteral("reference"), path), kLeaf);
        j.target = CPrintToPdf::Create(j.job.doc.get());
        ASSERT_TRUE(j.target->Open());
        // The remaining mirror is the matrix -1 0 0 1 1 0, which maps x to 1 - x. It flips the
        // unit square left to right and keeps it in place, so the box matrix before it needs no
        // extra shift.
        const auto lines = Compose(*j.target, page);
        // Three quarter turns and one make a whole: the mirror alone is left.
        EXPECT_EQ(Slice(lines, 2, 4),
                  (std::vector<std::string>{"q", "72 0 0 144 0 0 cm", "-1 0 0 1 1 0 cm", "/Img1 Do"}));
        // The output is read only after closing, since that is when the finished file is put in
        // place.
        EXPECT_TRUE(j.target->Close(true));
        const std::string file = Expanded(j.target->Job().outputPath);
        QDir::setCurrent(old);
        EXPECT_EQ(file.find("/FFilter /DCTDecode") != std::string::npos, referenced);
        // The image is the stored picture, 60 x 40.
        EXPECT_NE(file.find("/Width 60"), std::string::npos);
        if (!referenced) {
            EXPECT_NE(pdf_test::ReadAll(j.target->Job().outputPath).find(pdf_test::ReadAll(path)), std::string::npos);
        }
    }
}

TEST(PdfEmbedding, JobColourSpace)
{
    const QByteArray space2 = BuiltinSpaceProfileBytes(2);
    const QByteArray embedded = BuiltinSpaceProfileBytes(5);
    struct Case
    {
        const char *name;
        std::function<void(CTheDocument &)> set;
        QByteArray iccBytes; // empty: no ICC object for job images
    };
    // Covers a profile carried by the job, no profile at all, and a built-in space. The lambdas
    // run on a fresh job in each round, before its image is added and printed.
    const Case cases[] = {
        {"embedded profile",
         [&](CTheDocument &doc) {
             PdfProfileBytesIn in(embedded);
             ASSERT_TRUE(JobColour::Of(doc).SetEmbeddedProfile(in, false, 0));
         },
         embedded},
        {"None", [](CTheDocument &doc) { JobColour::Of(doc).SetProfileId(-1, false, 0); }, QByteArray()},
        {"built-in space 2", [](CTheDocument &doc) { JobColour::Of(doc).SetProfileId(2, false, 0); }, space2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PdfJobOutput j;
        c.set(*j.job.doc);
        const QString id = j.job.Add(1, SolidBitmap(40, 60, qRgb(30, 120, 200)));
        TreePage pages[3] = {TreePage(8.5, 11, j.job.doc.get()), TreePage(8.5, 11, j.job.doc.get()),
                             TreePage(8.5, 11, j.job.doc.get())};
        // Three pages show the same job image, so one image object and one colour space must serve
        // all of them.
        for (TreePage &p : pages)
            p.Put(j.Item(id, QString(), QString(), SolidBitmap(40, 60, qRgb(30, 120, 200))), kLeaf);
        const std::string file = pdf_test::ReadAll(j.Print({&pages[0], &pages[1], &pages[2]}));
        if (c.iccBytes.isEmpty()) {
            EXPECT_EQ(Count(file, "/ICCBased"), 0);
        } else {
            EXPECT_EQ(Count(file, "/ICCBased"), 1);
            // The colour space is the first object of the file and its profile the second, so
            // images can refer to it as 1 0 R.
            EXPECT_NE(file.find("1 0 obj\r\n[ /ICCBased 2 0 R ]"), std::string::npos) << file.substr(0, 400);
            // The profile's tags and data (its header carries the moment it was made).
            const QByteArray body = c.iccBytes.mid(128);
            EXPECT_EQ(Count(file, std::string(body.constData(), std::size_t(body.size()))), 1);
            EXPECT_EQ(Count(file, "/ColorSpace 1 0 R"), 1); // one image, written once
        }
    }
}

TEST(PdfEmbedding, JobProfileWithoutBytesIsNoColourSpace)
{
    PdfOutput out;
    auto target = CPrintToPdf::Create(nullptr);
    ASSERT_TRUE(target->Open());
    // No profile bytes to be had: no colour space, and no empty profile stream in the file.
    EXPECT_EQ(target->Job().AddJobProfileColorSpace(-2), 0u);
    ASSERT_TRUE(target->Close(true));
    EXPECT_EQ(Count(pdf_test::ReadAll(target->Job().outputPath), "/ICCBased"), 0);
}

TEST(PdfTarget, WorkingFolderThatCannotBeMadeFailsOpenQuietly)
{
    PdfOutput out;
    // Points TMPDIR at a folder whose parent does not exist either. PdfOutput remembered the value
    // from before its own change, so its destructor still restores the right one.
    qputenv("TMPDIR", out.Path(QStringLiteral("missing/deeper")).toLocal8Bit());
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs installed{dialogs};
    auto target = CPrintToPdf::Create(nullptr);
    EXPECT_FALSE(target->Open());
    EXPECT_TRUE(target->HasError());
    EXPECT_NE(target->GetError(), 0);
    // The error is recorded but no box appears, unlike a failure to create the output folder,
    // which is shown at once. The caller can still report this one.
    EXPECT_FALSE(target->IsErrorShown());
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_TRUE(target->Close(false));
    EXPECT_TRUE(out.Files().isEmpty());
}

TEST(PdfComposition, MaskShowsThePictureWhereBlackAndTheBackdropWhereWhite)
{
    struct Case
    {
        int maskGrey;
        bool backdrop;
        QRgb shown;
    };
    const Case cases[] = {
        {0, true, qRgb(200, 70, 60)},    // black: the picture
        {255, true, qRgb(60, 80, 200)},  // white: the backdrop
        {255, false, qRgb(255, 255, 255)}, // white and no backdrop: the paper
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maskGrey);
        PdfOutput out;
        // The item fills the whole page, so the centre pixel shows the picture, its backdrop or
        // the bare paper and nothing else.
        TreePage page(2, 3);
        auto item = std::make_shared<FakeBitmapItem>(SolidBitmap(40, 60, qRgb(200, 70, 60)));
        item->SetMask(GreyBitmap(40, 60, c.maskGrey));
        if (c.backdrop)
            item->background = SolidBitmap(8, 8, qRgb(60, 80, 200));
        page.Put(item, Frame(UNITS_INCH, 1, 1.5, 2, 3));
        auto target = CPrintToPdf::Create(nullptr);
        ASSERT_TRUE(target->BeginJob(nullptr, 1));
        ASSERT_TRUE(target->PrintPage(&page, 1, -1));
        ASSERT_TRUE(target->EndJob(true));
        QTemporaryDir dir;
        QString err;
        PdfToolOutput(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                       target->Job().outputPath, dir.filePath(QStringLiteral("p"))},
                      &err);
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        const QImage image(dir.filePath(QStringLiteral("p.png")));
        ASSERT_FALSE(image.isNull());
        const QRgb shown = image.pixel(image.width() / 2, image.height() / 2);
        // The tolerance is wider than for plain pictures, leaving room for both JPEG coding and
        // mask blending.
        EXPECT_TRUE(pagetest::Near(shown, c.shown, 6)) << pagetest::ColourText(shown);
    }
}

TEST(PdfTarget, FailedFinishIsRecordedAndCloseSaysSo)
{
    PdfOutput out;
    const QString folder = out.Path(QStringLiteral("out"));
    out.s.SetFilenamePath(folder);
    auto target = CPrintToPdf::Create(nullptr);
    ASSERT_TRUE(target->Open());
    // The output folder goes while the file is written: it cannot be put in place.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // Finishing must report the failure through its return value as well as the recorded error.
    // The last check shows that Close does not quietly create the folder again.
    EXPECT_FALSE(target->Close(true));
    EXPECT_TRUE(target->HasError());
    EXPECT_NE(target->GetError(), 0);
    EXPECT_NE(target->GetError(), S_OK);
    EXPECT_FALSE(target->IsErrorShown());
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(PdfTarget, UncPathsBeginWithTwoBackslashes)
{
    EXPECT_TRUE(IsUncPath(QStringLiteral("\\\\server\\share\\a.jpg")));
    // Two backslashes are enough; the test does not ask for a server name after them.
    EXPECT_TRUE(IsUncPath(QStringLiteral("\\\\")));
    EXPECT_FALSE(IsUncPath(QStringLiteral("\\")));
    EXPECT_FALSE(IsUncPath(QStringLiteral("\\server\\a.jpg")));
    // Forward slashes do not count, even where they name the same kind of share.
    EXPECT_FALSE(IsUncPath(QStringLiteral("//server/share/a.jpg")));
    EXPECT_FALSE(IsUncPath(QString()));
}

TEST(PdfComposition, WhatTheHostRefusedShowsNothing)
{
    // A host that turns down every access, so the holder's content may not be used.
    class Refusing : public jvqImage::IHolderAccessEvents
    {
    public:
        bool OnAccess(jvqImage::HolderObject *) override { return false; }
        void OnRelease(jvqImage::HolderObject *) override {}
    };
    Composed c;
    auto holder = jvqImage::CreateHolder(jvqImage::HolderKind::Hole);
    // Content left from an earlier pass, without pixels: drawing it would fail the page.
    holder->SetContent(std::make_shared<FakeBitmapItem>(nullptr));
    holder->AdviseAccess(std::make_shared<Refusing>());
    c.page.Put(holder, kLeaf);
    c.page.Put(std::make_shared<FakeContentItem>(), PixelBox(900, 450, 300, 600));
    // Only the second object is drawn. Its left edge is at 900 - 150 = 750 pixels, or 180 points,
    // and its bottom at 612 as for the usual leaf. The refused holder adds no lines and, by the
    // next check, no error.
    EXPECT_EQ(c.Lines(), (std::vector<std::string>{"q", "1 0 0 1 180 612 cm", "0 0 m", "10 10 l", "S", "Q"}));
    EXPECT_FALSE(c.target->HasError());
}

// The page base: the image-access connection between a page's placeholders and the job's
// images, in each quality, into a print-job storage and as JPEG copies, with the retry box
// of a missing image file.
#include "tests/composite/PageTestSupport.h"
#include "tests/images/ImageJobFixture.h"

#include "color/IcmRender.h"
#include "engine/imaging/PageRender.h"
#include "engine/imaging/PictureItem.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace jvqImage;
using namespace pagetest;
using imagejob::ImageJob;

namespace {

std::shared_ptr<IBitmap> Solid(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    auto bitmap = CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

std::shared_ptr<PictureItem> PictureOf(const std::shared_ptr<HolderObject> &holder)
{
    return std::dynamic_pointer_cast<PictureItem>(holder->GetContent());
}

std::shared_ptr<HolderObject> NewHolder() { return CreateHolder(HolderKind::Placeholder); }

// Restores the shared flag whatever a test does with it.
struct DraftsFlag
{
    explicit DraftsFlag(bool on) { CPage::s_useDrafts = on; }
    ~DraftsFlag() { CPage::s_useDrafts = false; }
};

// A job with two solid images, A (red, 40 x 30) and B (blue, 30 x 40).
struct PageJob : ImageJob
{
    QString a = Add(1, Solid(40, 30, qRgb(200, 0, 0)));
    QString b = Add(2, Solid(30, 40, qRgb(0, 0, 200)));
    FixedPage page{doc.get(), EmptyPageImage()};

    /// Adds a record with an id of the caller's choice whose draft is in the bitmap cache
    /// only (a job file can carry any id text).
    void AddRecordWithId(const QString &id, std::int32_t number)
    {
        CImagesList::IMAGE image = *JobImages::Of(*doc).GetImagesList().Get(a);
        image.id = id;
        image.number = number;
        JobImages::Of(*doc).GetImagesList().Add(image);
        JobImages::Of(*doc).GetBitmapCache().Add(id, Solid(10, 10, qRgb(9, 9, 9)), COLORCORRECT(), CHROMAKEY(), 0);
    }
};

// Answers each message box by running a step first, then with a fixed button.
class AnsweringDialogs : public ui::RecordingDialogs
{
public:
    int MessageBox(const ui::MessageBoxRequest &request) override
    {
        if (beforeAnswer)
            beforeAnswer();
        return RecordingDialogs::MessageBox(request);
    }
    std::function<void()> beforeAnswer;
};

HRESULT CaughtCode(const std::function<void()> &call, QString *message = nullptr)
{
    try {
        call();
    } catch (const CMyException &e) {
        if (message)
            *message = e.message();
        return e.hr();
    }
    return S_OK;
}

TEST(PageImageAccess, ASecondConnectOfOnePlaceholderFailsAndKeepsTheFirstLink)
{
    PageJob job;
    const auto holder = NewHolder();
    job.page.ConnectImage(holder, CPage::QualityScreen, job.a);
    QString message;
    EXPECT_EQ(CaughtCode([&] { job.page.ConnectImage(holder, CPage::QualityPrint, job.b); }, &message),
              E_UNEXPECTED);
    EXPECT_TRUE(message.endsWith(QStringLiteral("PageImageHolder(27)"))) << message.toStdString();

    // The first link answers: image A at screen quality.
    ASSERT_TRUE(holder->BeginAccess());
    ASSERT_TRUE(PictureOf(holder));
    EXPECT_EQ(PictureOf(holder)->GetBitmap(), JobImages::Of(*job.doc).GetImageBitmap(job.a, 4));

    // What is no on-demand holder, or nothing, is refused and not linked.
    const auto fill = CreateFill(RGB(1, 2, 3));
    EXPECT_EQ(CaughtCode([&] { job.page.ConnectImage(fill, CPage::QualityScreen, job.a); }), E_NOINTERFACE);
    EXPECT_FALSE(job.page.IsImageConnected(fill));
    EXPECT_EQ(CaughtCode([&] { job.page.ConnectImage(nullptr, CPage::QualityScreen, job.a); }), E_POINTER);
}

TEST(PageImageAccess, RequestsAnswerByLinkQualityAndReference)
{
    PageJob job;
    struct Case
    {
        const char *name;
        bool connect;
        std::int32_t quality;
        QString reference;
        bool granted;
        int kind; // the document's bitmap kind the picture shows; -1 none; -2 no content at all
    };
    const Case cases[] = {
        {"never connected", false, 0, job.a, false, -1},
        {"screen", true, 0, job.a, true, 4},
        {"draft", true, 1, job.a, true, 2},
        {"by number", true, 1, QStringLiteral("@2"), true, 2},
        {"quality 3", true, 3, job.a, false, -1},
        {"unknown image", true, 0, QStringLiteral("NOSUCH"), false, -1},
        {"empty reference", true, 0, QString(), true, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto holder = NewHolder();
        // A picture left from an earlier pass: the empty reference takes it away.
        holder->SetContent(CreatePicture(Solid(2, 2, qRgb(1, 1, 1))));
        if (!c.connect) {
            // A request for a placeholder the page never linked touches nothing.
            const auto before = holder->GetContent();
            EXPECT_FALSE(job.page.GetImageAccessEventsSink()->OnAccess(holder.get()));
            EXPECT_EQ(holder->GetContent(), before);
            EXPECT_FALSE(PictureOf(holder)->GetBitmap() == JobImages::Of(*job.doc).GetImageBitmap(job.a, 4));
            continue;
        }
        job.page.ConnectImage(holder, c.quality, c.reference);
        EXPECT_EQ(holder->BeginAccess(), c.granted);
        const auto picture = PictureOf(holder);
        if (c.kind == -2) {
            EXPECT_FALSE(holder->GetContent());
        } else if (c.kind == -1) {
            // A failed request leaves no pixels of the job in the placeholder.
            ASSERT_TRUE(picture);
            EXPECT_NE(picture->GetBitmap(), JobImages::Of(*job.doc).GetImageBitmap(job.a, 4));
        } else {
            ASSERT_TRUE(picture);
            const QString id = c.reference.startsWith(u'@') ? job.b : c.reference;
            EXPECT_EQ(picture->GetBitmap(), JobImages::Of(*job.doc).GetImageBitmap(id, c.kind));
            EXPECT_EQ(picture->GetProperty(kIcmTransformProperty).ChangedType(VT_I4).lVal(), -2);
        }
        holder->EndAccess();
        job.page.DisconnectImage(holder);
    }
}

TEST(PageImageAccess, PictureTakesTheImagesCropAspectAndMaskAndReleaseFreesThePixels)
{
    PageJob job;
    CROPSCALE crop;
    crop.x = 0.125;
    crop.y = -0.25;
    crop.scale = 1.5;
    crop.trimToAspect = 1;
    crop.aspectWidth = 4;
    crop.aspectHeight = 5;
    JobImageAdjustments::Of(*job.doc).SetImageCropScale(job.a, crop); // A is landscape: the larger number goes across
    JobImageAdjustments::Of(*job.doc).SetImageCropScale(job.b, crop); // B is portrait
    for (const auto &[id, across, down] : {std::tuple{job.a, 5.0, 4.0}, std::tuple{job.b, 4.0, 5.0}}) {
        const auto holder = NewHolder();
        job.page.ConnectImage(holder, CPage::QualityDraft, id);
        ASSERT_TRUE(holder->BeginAccess());
        const auto picture = PictureOf(holder);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->GetCrop().cx, 0.125);
        EXPECT_EQ(picture->GetCrop().cy, -0.25);
        EXPECT_EQ(picture->GetCrop().scale, 1.5);
        double w = 0, h = 0;
        EXPECT_TRUE(picture->GetAspect(&w, &h));
        EXPECT_EQ(w, across);
        EXPECT_EQ(h, down);

        holder->EndAccess();
        EXPECT_FALSE(picture->GetBitmap());
        job.page.DisconnectImage(holder);
        EXPECT_FALSE(holder->IsOnDemand());
        job.page.DisconnectImage(holder); // quiet the second time
    }
}

TEST(PageImageAccess, APlaceholderThatOutlivesItsPageIsDrawnEmpty)
{
    PageJob job;
    const auto holder = NewHolder();
    {
        FixedPage page(job.doc.get(), EmptyPageImage());
        page.ConnectImage(holder, CPage::QualityScreen, job.a);
        ASSERT_TRUE(holder->BeginAccess());
        holder->EndAccess();
    }
    EXPECT_FALSE(holder->BeginAccess());
    holder->EndAccess();
}

TEST(PageImageAccess, PrintJobStorageHoldsOneStreamPerImage)
{
    PageJob job;
    job.AddRecordWithId(QStringLiteral("../x"), 3);
    QTemporaryDir dir;
    std::shared_ptr<IStorage> store;
    ASSERT_TRUE(SUCCEEDED(StgCreateDocfile(dir.filePath(QStringLiteral("job.vqp")),
                                           STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, store)));
    job.page.SetImageObject(store);

    std::vector<std::shared_ptr<HolderObject>> holders;
    for (const QString &reference : {job.a, job.a, job.b}) {
        holders.push_back(NewHolder());
        job.page.ConnectImage(holders.back(), CPage::QualityPrint, reference);
    }
    for (int pass = 0; pass < 2; ++pass)
        for (const auto &holder : holders) {
            ASSERT_TRUE(holder->BeginAccess());
            holder->EndAccess();
            // The pixels went to the store, not to the placeholder.
            EXPECT_FALSE(PictureOf(holder)->GetBitmap());
            EXPECT_FALSE(PictureOf(holder)->GetProperty(QStringLiteral("id")).Text().isEmpty());
        }

    // A reference that is no valid stream name writes nothing (drafts on: the record has
    // only a draft, so the request gets as far as the store).
    {
        DraftsFlag drafts(true);
        const auto bad = NewHolder();
        job.page.ConnectImage(bad, CPage::QualityPrint, QStringLiteral("../x"));
        EXPECT_FALSE(bad->BeginAccess());
        ASSERT_TRUE(PictureOf(bad));
        EXPECT_FALSE(PictureOf(bad)->GetBitmap());
    }

    std::vector<STATSTG> elements;
    ASSERT_TRUE(SUCCEEDED(store->EnumElements(elements)));
    QStringList names;
    for (const STATSTG &e : elements)
        names << e.name;
    names.sort();
    QStringList expected{job.a, job.b};
    expected.sort();
    EXPECT_EQ(names, expected);

    // The stream holds the print-quality bitmap.
    std::shared_ptr<IStream> stream;
    ASSERT_TRUE(SUCCEEDED(store->OpenStream(job.a, STGM_READ | STGM_SHARE_EXCLUSIVE, stream)));
    auto back = CreateBitmap();
    ASSERT_TRUE(SUCCEEDED(QueryInterface<IPersistStream>(back)->Load(stream.get())));
    EXPECT_EQ(back->GetWidth(), 40);
    EXPECT_EQ(QColor(back->GetImage().pixel(20, 15)).rgb(), qRgb(200, 0, 0));
}

TEST(PageImageAccess, JpegCopiesAreMadeOnceAndOnlyInsideTheFolder)
{
    PageJob job;
    job.AddRecordWithId(QStringLiteral("../x"), 3);
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("pdf"));
    ASSERT_TRUE(QDir().mkpath(folder));
    job.page.SetName(folder + QStringLiteral("/"));

    const auto holder = NewHolder();
    job.page.ConnectImage(holder, CPage::QualityPrint, job.a);
    ASSERT_TRUE(holder->BeginAccess());
    const QString copy = folder + QStringLiteral("/") + job.a + QStringLiteral(".jpg");
    EXPECT_EQ(PictureOf(holder)->GetProperty(QStringLiteral("file")).Text(), copy);
    QImage written(copy);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(40, 30));
    EXPECT_TRUE(Near(written.pixel(20, 15), qRgb(200, 0, 0), 8));

    // An existing copy is not written again; the property still names it.
    {
        QFile f(folder + QStringLiteral("/") + job.b + QStringLiteral(".jpg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    const auto second = NewHolder();
    job.page.ConnectImage(second, CPage::QualityPrint, job.b);
    ASSERT_TRUE(second->BeginAccess());
    EXPECT_EQ(imagejob::FileBytes(folder + QStringLiteral("/") + job.b + QStringLiteral(".jpg")), QByteArray("kept"));
    EXPECT_EQ(PictureOf(second)->GetProperty(QStringLiteral("file")).Text(),
              folder + QStringLiteral("/") + job.b + QStringLiteral(".jpg"));

    // A reference that climbs out of the folder writes nothing anywhere; the item stays empty.
    const QStringList before = QDir(folder).entryList(QDir::Files);
    const auto bad = NewHolder();
    DraftsFlag drafts(true); // the record has only a draft
    job.page.ConnectImage(bad, CPage::QualityPrint, QStringLiteral("../x"));
    EXPECT_FALSE(bad->BeginAccess());
    ASSERT_TRUE(PictureOf(bad));
    EXPECT_FALSE(PictureOf(bad)->GetBitmap());
    EXPECT_TRUE(PictureOf(bad)->GetProperty(QStringLiteral("file")).IsEmpty());
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("x.jpg"))));
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files), QStringList());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
}

// A subject linked to a file on disk whose file has gone.
struct MissingFileJob : PageJob
{
    QString file = Path(QStringLiteral("IMG_7.png"));
    QString linked;
    MissingFileJob()
    {
        QImage picture(16, 12, QImage::Format_RGB32);
        picture.fill(qRgb(0, 160, 0));
        EXPECT_TRUE(picture.save(file));
        linked = Add(7, Solid(16, 12, qRgb(0, 90, 0)), file, true);
        EXPECT_TRUE(QFile::remove(file));
    }
    void Restore()
    {
        QImage picture(16, 12, QImage::Format_RGB32);
        picture.fill(qRgb(0, 160, 0));
        picture.save(file);
    }
};

TEST(PageImageAccess, MissingImageFileAsksAbortRetryIgnore)
{
    MissingFileJob job;
    AnsweringDialogs dialogs;
    ui::ScopedDialogs scoped(dialogs);

    // Ignore: no picture, and the print goes on.
    dialogs.messageBoxAnswers = {IDIGNORE};
    EXPECT_FALSE(job.page.FetchPrintBitmap(job.linked));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Cannot find bitmap image file ") + job.file);
    EXPECT_EQ(dialogs.messageBoxes[0].flags, MB_ABORTRETRYIGNORE | MB_ICONWARNING);

    // Abort: the failure goes on to the caller.
    dialogs.messageBoxAnswers = {IDABORT};
    EXPECT_EQ(CaughtCode([&] { job.page.FetchPrintBitmap(job.linked); }), E_CANNOT_FIND_IMAGE_FILE);

    // Retry after the file is back: the full-quality picture from the file.
    dialogs.messageBoxAnswers = {IDRETRY};
    dialogs.beforeAnswer = [&] { job.Restore(); };
    const auto bitmap = job.page.FetchPrintBitmap(job.linked);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(QColor(bitmap->GetImage().pixel(8, 6)).rgb(), qRgb(0, 160, 0));
    EXPECT_EQ(dialogs.messageBoxes.size(), 3u);

    // Unknown references give nothing and ask nothing.
    EXPECT_FALSE(job.page.FetchPrintBitmap(QStringLiteral("NOSUCH")));
    EXPECT_EQ(dialogs.messageBoxes.size(), 3u);
}

TEST(PageImageAccess, IgnoredMissingFilePrintsThePageWithThatSubjectEmpty)
{
    MissingFileJob job;
    AnsweringDialogs dialogs;
    ui::ScopedDialogs scoped(dialogs);
    dialogs.defaultMessageBoxAnswer = IDIGNORE;

    const auto cells = Cells();
    auto image = EmptyPageImage();
    const auto present = NewHolder(), missing = NewHolder();
    image->Add(present, QStringLiteral("block/0"), cells[0].frame, Placement{1, cells[0].frame});
    image->Add(missing, QStringLiteral("block/1"), cells[1].frame, Placement{1, cells[1].frame});
    for (const auto &holder : {present, missing})
        holder->SetHolderFillMode(2);
    job.page.ConnectImage(present, CPage::QualityPrint, job.a);
    job.page.ConnectImage(missing, CPage::QualityPrint, job.linked);

    TJvqMapping mapping(RECT{0, 0, 400, 300});
    const Frame pageFrame(UNITS_INCH, 2, 1.5, 4, 3);
    mapping.SetFrameToRect(pageFrame, RECT{0, 0, 400, 300});
    const QImage out = RenderToImage(image, mapping, pageFrame, RenderOptions(), 0);
    EXPECT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(QColor(out.pixel(100, 75)).rgb(), qRgb(200, 0, 0)); // cell 0 centre
    EXPECT_EQ(qAlpha(out.pixel(300, 75)), 0);                        // cell 1: nothing drawn

    // With drafts on, the draft is printed and no box is shown.
    DraftsFlag drafts(true);
    const QImage draft = RenderToImage(image, mapping, pageFrame, RenderOptions(), 0);
    EXPECT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(QColor(draft.pixel(300, 75)).rgb(), qRgb(0, 90, 0));
}

TEST(PageBase, AnswersThePrintTargetsQuestionsWithTheBaseValues)
{
    FixedPage page(nullptr, EmptyPageImage());
    EXPECT_TRUE(page.GetTitle().isEmpty());
    EXPECT_TRUE(page.GetTextN().isEmpty() && page.GetTextT().isEmpty() && page.GetTextC().isEmpty());
    EXPECT_TRUE(page.GetFileText().isEmpty());
    EXPECT_EQ(page.GetPageCount(), 1);
    EXPECT_EQ(page.GetPageIndex(), 0);
    EXPECT_EQ(page.SetPageIndex(3), -1);
    EXPECT_EQ(page.GetPageIndex(), 0);
    EXPECT_FALSE(page.IsCompositeKind() || page.IsCompositePage() || page.HasPendingImages() || page.UpdateLayout());
    std::int32_t loaded = 0;
    EXPECT_FALSE(page.LoadNextImage(&loaded));
    EXPECT_EQ(page.GetCutMarks(), CUTMARKS());
}

} // namespace

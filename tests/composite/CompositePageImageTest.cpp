// The page image of a composite: what the print image holds and where, the tokens its
// sources answer, names of one size, the screen image's stages, hit testing, and the
// composites that used to fail to print.
#include "composite/CompositePage.h"
#include "composite/JobComposites.h"
#include "composite/PageFrames.h"
#include "design/DesignCatalog.h"
#include "images/JobImageAdjustments.h"
#include "tests/composite/PageFixture.h"
#include "tests/composite/PageProbes.h"

#include "engine/imaging/PageRender.h"
#include "engine/imaging/PictureItem.h"
#include "images/JobBackgrounds.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <future>
#include <thread>

using namespace jvqImage;
using namespace pagefixture;
using namespace pageprobes;

namespace {

// Frames are stored by their centre, while the tests think in left and top edges. Box(7.0, 6.1,
// 2.5, 1.8) gives a centre of 8.25, 7.0 with the size unchanged and no rotation.
Frame Box(double left, double top, double width, double height)
{
    return Frame(UNITS_INCH, left + width / 2, top + height / 2, width, height, 0);
}

// One entry of a page image, copied out so that name, frame and object can be searched together.
// The object is shared with the image, so changes to it show in both.
struct TOP_ITEM
{
    QString name;
    Frame frame;
    std::shared_ptr<IFrameObject> object;
};

// Lists what is placed directly on a page, in the image's own order and without going into nested
// images. Entries that are registered names are skipped, so they do not appear here even though
// the image counts them. An object that is no image gives an empty list.
std::vector<TOP_ITEM> TopItems(const std::shared_ptr<IFrameObject> &image)
{
    std::vector<TOP_ITEM> out;
    const auto page = QueryInterface<IImage>(image);
    if (!page)
        return out;
    for (int i = 0; i < page->GetCount(); ++i)
        if (!page->IsRegisteredName(i))
            out.push_back({page->GetItemName(i), page->GetItemFrame(i), page->GetItem(i)});
    return out;
}

// Finds the first item of that name, or null. The pointer leads into the vector passed in, so it
// may be followed only while that vector lives; where a temporary list is passed, the tests just
// compare the result with null.
const TOP_ITEM *Named(const std::vector<TOP_ITEM> &items, const QString &name)
{
    for (const TOP_ITEM &item : items)
        if (item.name == name)
            return &item;
    return nullptr;
}

/// The texts of an object and everything below it, in drawing order, without the closing mark.
QStringList Texts(const std::shared_ptr<IFrameObject> &object)
{
    QStringList out;
    if (const auto text = std::dynamic_pointer_cast<TextObject>(object)) {
        out << text->GetText(0, -1);
        // A text ends the descent, so it is reported once and its own content is not searched for
        // further objects.
        return out;
    }
    if (const auto image = QueryInterface<IImage>(object))
        for (int i = 0; i < image->GetCount(); ++i)
            out << Texts(image->GetItem(i));
    return out;
}

// Same walk as Texts, but it returns the objects themselves for tests that measure or inspect a
// text instead of reading it.
std::vector<std::shared_ptr<TextObject>> TextObjects(const std::shared_ptr<IFrameObject> &object)
{
    std::vector<std::shared_ptr<TextObject>> out;
    if (const auto text = std::dynamic_pointer_cast<TextObject>(object))
        out.push_back(text);
    else if (const auto image = QueryInterface<IImage>(object))
        for (int i = 0; i < image->GetCount(); ++i)
            for (auto &t : TextObjects(image->GetItem(i)))
                out.push_back(t);
    return out;
}

// Compares edges computed from the centres, with a slack of 1e-9 because halving and adding
// doubles may leave tiny differences for cells that touch the area's border. Rotation is ignored
// and both frames must be in the same units.
bool Inside(const Frame &inner, const Frame &outer)
{
    constexpr double e = 1e-9;
    return inner.cx - inner.width / 2 >= outer.cx - outer.width / 2 - e &&
           inner.cx + inner.width / 2 <= outer.cx + outer.width / 2 + e &&
           inner.cy - inner.height / 2 >= outer.cy - outer.height / 2 - e &&
           inner.cy + inner.height / 2 <= outer.cy + outer.height / 2 + e;
}

/// The subject's "Firstname Lastname" as the fixture gives it.
QString FullName(ClassJob &job, int i)
{
    const QString subject = job.subjects[std::size_t(i)];
    return job.Doc().GetItemValue(subject, QStringLiteral("f1")).Text() + QLatin1Char(' ') +
           job.Doc().GetItemValue(subject, QStringLiteral("f2")).Text();
}

/// The image drawn at `dpi` onto white, the page's own frame mapped onto the whole bitmap.
QImage Draw(const std::shared_ptr<IFrameObject> &image, double dpi)
{
    // The bitmap size is rounded and not cut off, so a page whose width times dpi comes to
    // 399.9999 still gets 400 pixels.
    const TJvqSize size = image->GetSize();
    const int w = int(std::lround(size.width * dpi)), h = int(std::lround(size.height * dpi));
    TJvqMapping mapping(RECT{0, 0, w, h});
    const Frame frame(size.units, size.width / 2, size.height / 2, size.width, size.height, 0);
    // Maps the page's frame onto the whole bitmap, with the page's top left corner at pixel 0,0.
    // At relies on this when it turns a point into a pixel by multiplying alone.
    mapping.SetFrameToRect(frame, RECT{0, 0, w, h});
    QImage out(w, h, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    RenderImage(image, painter, mapping, frame, RenderOptions{}, 0);
    painter.end();
    return out;
}

// Converts a point in inches to the pixel that contains it: x = 1.51 at 40 dpi is 60.4 and
// therefore pixel 60. The dpi must be the one given to Draw.
QColor At(const QImage &image, const TJvqPoint &point, double dpi)
{
    return image.pixelColor(int(point.x * dpi), int(point.y * dpi));
}

} // namespace

using CompositePageImage = ClassPage;

TEST_F(CompositePageImage, PrintImageNamesEveryPlaceholderAtItsArrangedFrame)
{
    CCompositePage page(&job.Doc(), job.composite);
    const auto image = page.GetImage(CPage::QualityPrint);
    ASSERT_NE(image, nullptr);
    const auto items = TopItems(image);

    // Gathered for the failure messages below, so that a missing block shows which names the page
    // has instead.
    QStringList names;
    for (const TOP_ITEM &item : items)
        names << item.name;

    // Ten placed subjects: eight in the ungrouped area, the two "Staff" ones in theirs.
    const int ungrouped[] = {0, 1, 3, 4, 6, 7, 8, 9};
    for (int n = 0; n < 8; ++n) {
        const TOP_ITEM *block = Named(items, QStringLiteral("block/%1").arg(n));
        ASSERT_NE(block, nullptr) << qPrintable(names.join(u' '));
        EXPECT_TRUE(Inside(block->frame, kAreaA)) << n;
        // Sort order: the n-th block shows the n-th ungrouped subject, its tokens expanded.
        EXPECT_EQ(Texts(block->object), QStringList{FullName(job, ungrouped[n])}) << n;
    }
    // The second area has its own category in the name and starts counting at 0 again, so a block
    // is identified by category and number together.
    for (int n = 0; n < 2; ++n) {
        const TOP_ITEM *block = Named(items, QStringLiteral("block1/%1").arg(n));
        ASSERT_NE(block, nullptr) << qPrintable(names.join(u' '));
        EXPECT_TRUE(Inside(block->frame, kAreaB)) << n;
        EXPECT_EQ(Texts(block->object), QStringList{FullName(job, kStaff[n])});
    }
    // The numbers must stop with the last subject: eight blocks end at block/7 and the two staff
    // blocks at block1/1, with no empty cells named after them.
    EXPECT_EQ(Named(items, QStringLiteral("block/8")), nullptr);
    EXPECT_EQ(Named(items, QStringLiteral("block1/2")), nullptr);

    // Every cell of one area has one size; the cells do not overlap.
    const Frame first = Named(items, QStringLiteral("block/0"))->frame;
    for (int n = 1; n < 8; ++n) {
        const Frame cell = Named(items, QStringLiteral("block/%1").arg(n))->frame;
        EXPECT_DOUBLE_EQ(cell.width, first.width);
        EXPECT_DOUBLE_EQ(cell.height, first.height);
    }

    const TOP_ITEM *board = Named(items, QStringLiteral("board/0"));
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(Inside(board->frame, kAreaA));
    EXPECT_EQ(Texts(board->object), QStringList{QStringLiteral("Class 5")});

    const TOP_ITEM *list = Named(items, QStringLiteral("unfeatured/0"));
    ASSERT_NE(list, nullptr);
    // Compared exactly, without a tolerance, because the list takes over the template's frame and
    // is not laid out like the blocks.
    EXPECT_EQ(list->frame.cx, kList.cx);
    EXPECT_EQ(list->frame.width, kList.width);
    EXPECT_EQ(Texts(list->object),
              QStringList{QStringLiteral("Unfeatured: %1, %2.").arg(FullName(job, 10), FullName(job, 11))});

    // The title text is no placeholder: it is named as a plain object, its token filled.
    const TOP_ITEM *title = Named(items, QStringLiteral("misc/0"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->frame.cx, kTitle.cx);
    EXPECT_EQ(Texts(title->object), QStringList{QStringLiteral("Class 5 photo")});

    // No area and no spacer is left; every object has a name.
    for (const TOP_ITEM &item : items) {
        // Later steps find objects by name, so an unnamed one could not be reached; the areas
        // themselves have to be replaced by what was arranged in them.
        EXPECT_FALSE(item.name.isEmpty());
        EXPECT_EQ(QueryInterface<AreaObject>(item.object), nullptr) << qPrintable(item.name);
    }
}

TEST_F(CompositePageImage, UnnamedObjectsAreNamedByTheirGuidPerGuidOrAsMisc)
{
    CCompositePage page(&job.Doc(), job.composite);
    // A record filled by hand, so that the naming step runs by itself without a template or an
    // arrangement before it.
    CCompositePage::PAGE_IMAGE record;
    record.image = CreateCompositeImage(TJvqSize(UNITS_INCH, 4, 1, 0));
    auto holder = CreateHolder(HolderKind::Hole);
    auto other = CreateHolder(HolderKind::Hole);
    // The same holder goes in twice, here and after the spacer. Both placements share one
    // identity, and that is what makes the counter behind the GUID advance.
    record.image->Add(holder, QString(), Box(0, 0, 1, 1), Placement{});
    record.image->Add(CreateArea(AreaKind::BlocksSpacer), QString(), Box(0, 0, 1, 1), Placement{});
    record.image->Add(holder, QString(), Box(1, 0, 1, 1), Placement{});
    record.image->Add(other, QString(), Box(2, 0, 1, 1), Placement{});
    record.image->Add(CreateTextObject(), QStringLiteral("kept"), Box(3, 0, 1, 1), Placement{});
    record.image->Add(CreateTextObject(), QString(), Box(3, 0, 1, 1), Placement{});
    // Goes through the image in order: objects with a name keep it, the spacer is taken out, and
    // the rest get a name of their own.
    page.NameMiscObjects(record, 0);

    const QString guid = CCompositePage::FormatGuidText(holder->GetIdentity());
    const QString guid2 = CCompositePage::FormatGuidText(other->GetIdentity());
    EXPECT_EQ(guid.size(), 32);
    QStringList names;
    for (const TOP_ITEM &item : TopItems(record.image))
        names << item.name;
    // Six objects went in and five names come out, since the spacer is gone. The repeated holder
    // has /0 and /1, the other holder starts again at /0, and the unnamed text, which gets no GUID
    // name, falls under misc. The name "kept" uses up no misc number.
    EXPECT_EQ(names, (QStringList{guid + "/0", guid + "/1", guid2 + "/0", "kept", "misc/0"}));
}

TEST(CompositePageNames, FormattersTable)
{
    // The category is part of the prefix, and -1 leaves it out: number 3 with -1 is "block/3",
    // number 0 with category 2 is "block2/0". For a bitmap -1 means the shared entry, written with
    // a star. A GUID becomes 32 upper-case digits without separators, each part padded with zeros.
    const struct
    {
        QString got, want;
    } cases[] = {
        {CCompositePage::FormatBlockName(3, -1), "block/3"},
        {CCompositePage::FormatBlockName(0, 2), "block2/0"},
        {CCompositePage::FormatMainBlockName(1), "main-block/1"},
        {CCompositePage::FormatBoardName(0), "board/0"},
        {CCompositePage::FormatUnfeaturedName(2), "unfeatured/2"},
        {CCompositePage::FormatBitmapName(4), "bitmap/4"},
        {CCompositePage::FormatBitmapName(-1), "bitmap*"},
        {CCompositePage::FormatGuidText(GUID{0x0A0B0C0D, 0x1E2F, 0x3A4B, {1, 2, 3, 4, 5, 6, 7, 0xFF}}),
         "0A0B0C0D1E2F3A4B01020304050607FF"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST_F(CompositePageImage, UsageConditionsByModeAndUnfeaturedList)
{
    CCompositePage page(&job.Doc(), job.composite); // the fixture lists two unfeatured subjects
    // The columns are the answers for the second argument of IsObjectUsed, 0 to 2. The table also
    // fixes the fallback: a condition that cannot be read, or whose first number is unknown, keeps
    // the object, so a damaged property does not make things vanish from the page.
    const struct
    {
        const char *usage;
        bool mode0, mode1, mode2;
    } cases[] = {
        {"0/0", true, true, false}, // rotated subject page version
        {"0/1", true, false, true}, // general static page version
        {"1/0", true, true, true},  // while the unfeatured list is on
        {"1/1", false, false, false},
        {"2/0", true, true, true},  // an unknown base keeps the object
        {"x", true, true, true},    // no two numbers: kept
        {"", true, true, true},
    };
    for (const auto &c : cases) {
        auto object = CreateTextObject();
        // The row with the empty string leaves the property unset, so it covers objects that carry
        // no condition.
        if (*c.usage)
            object->SetProperty(QStringLiteral("usage"), Variant(QString::fromLatin1(c.usage)));
        EXPECT_EQ(page.IsObjectUsed(object, 0), c.mode0) << c.usage;
        EXPECT_EQ(page.IsObjectUsed(object, 1), c.mode1) << c.usage;
        EXPECT_EQ(page.IsObjectUsed(object, 2), c.mode2) << c.usage;
    }
}

TEST_F(CompositePageImage, PageAndSubjectSourcesAnswerTheirTokens)
{
    CTheDocument &doc = job.Doc();
    DETAILSDEF def = doc.GetDetailsDef();
    // The field is defined first and its value is then stored at the school, the folder above the
    // composite's own. The class folder is given no value, so finding the motto from there takes a
    // step upwards.
    def.folderFields.Add(tokentest::Field(QStringLiteral("m1"), QStringLiteral("Motto")));
    doc.SetDetailsDef(def);
    CDetailsValues motto;
    motto.SetValue(QStringLiteral("m1"), Variant(QStringLiteral("Learn and grow")));
    doc.SetFolderValues(job.school, motto);
    // The set is a copy: the labels take effect once it is written back, and the page is created
    // after that so that it sees them.
    CItemsSet items = JobComposites::Of(doc).GetCompositeItemsSet(job.composite);
    // One subject is Captain and two are Twin, which gives the scoped tokens below one case with a
    // clear answer and one without.
    items.labels.Set(job.subjects[3], QStringLiteral("Captain"));
    items.labels.Set(job.subjects[4], QStringLiteral("Twin"));
    items.labels.Set(job.subjects[6], QStringLiteral("Twin"));
    JobComposites::Of(doc).SetCompositeItemsSet(job.composite, items);

    CCompositePage page(&doc, job.composite);
    CCompositePage::CPageItemInfoSource subject(&page, job.subjects[0]);
    // The source is given the address of this vector, so the vector has to outlive it. Being
    // empty, it leaves the source with no current subject.
    const std::vector<QString> none;
    CCompositePage::CMultipleItemsInfoSource emptyRun(&page, &none);
    // The rows show the order of lookup. A subject's source answers from the subject first, so
    // @Firstname gives Name00, and passes what the subject lacks, such as @composite, on to the
    // page. A scope has to lead to exactly one subject; with two candidates the token becomes
    // empty instead of taking the first.
    const struct
    {
        CInfoSource *source;
        const char *text;
        QString want;
    } cases[] = {
        {&page, "@name", "Class 5 photo"},
        {&page, "@composite", "Class 5 photo"},
        {&page, "@folder", "Class 5"},                  // the one folder the composite includes
        {&page, "@folders:Motto", "Learn and grow"},    // found going up from "Class 5"
        {&page, "@Motto", "Learn and grow"},            // no scope: the folder walk too
        {&page, "@Captain:Firstname", "Name03"},        // a label one subject carries
        {&page, "@Twin:Firstname", ""},                 // two subjects: nobody answers
        {&page, "@Staff:Firstname", ""},                // two subjects by their own label
        {&page, "@nosuch:Firstname", ""},
        {&subject, "@Firstname @Lastname", FullName(job, 0)},
        {&subject, "@Firstname of @name", "Name00 of " + FullName(job, 0)}, // the subject first
        {&subject, "@composite", "Class 5 photo"},                    // then the page
        {&emptyRun, "@name", "Class 5 photo"},                        // no subject: the page
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.source->ExpandText(QString::fromLatin1(c.text)), c.want) << c.text;
}

TEST_F(CompositePageImage, TwoFoldersLeaveTheFolderTokenToTheJob)
{
    CTheDocument &doc = job.Doc();
    CItemsSet items = JobComposites::Of(doc).GetCompositeItemsSet(job.composite);
    // With the class folder already included, the school makes two, so there is no longer one
    // folder that could stand for the composite.
    items.foldersIn.Add(job.school);
    JobComposites::Of(doc).SetCompositeItemsSet(job.composite, items);
    CCompositePage page(&doc, job.composite);
    // The brackets show that the token was replaced by nothing: a token left as written would
    // stand between them.
    EXPECT_EQ(page.ExpandText(QStringLiteral("[@folder]")), QStringLiteral("[]"));
    // A subject's own source still knows its home folder.
    CCompositePage::CPageItemInfoSource subject(&page, job.subjects[0]);
    EXPECT_EQ(subject.ExpandText(QStringLiteral("@folder")), QStringLiteral("Class 5"));
}

TEST_F(CompositePageImage, MultipleSourceWalksItsSubjectsOnceEach)
{
    CCompositePage page(&job.Doc(), job.composite);
    const std::vector<QString> three = job.Keys({0, 1, 3});
    // Holds a pointer to the vector and not the subjects themselves, so the vector must stay alive
    // and unchanged during the walk.
    CCompositePage::CMultipleItemsInfoSource run(&page, &three);
    EXPECT_TRUE(run.IsMultiple());
    QStringList seen;
    // The walk starts before the first subject: Reset, then Next ahead of each use, then Done.
    // Expanding before the first Next would not yet refer to a subject of the run.
    run.Reset();
    while (run.Next())
        seen << run.ExpandText(QStringLiteral("@Firstname"));
    run.Done();
    EXPECT_EQ(seen, (QStringList{"Name00", "Name01", "Name03"}));
    // There are three subjects, so four successful steps in a row are impossible wherever the walk
    // stands; it must report its end and not circle without a stop.
    EXPECT_FALSE(run.Next() && run.Next() && run.Next() && run.Next()); // past the end again after three

    // A text's repeated part over the three: body, separator, body, separator, body.
    auto text = CreateTextObject();
    // Inside the brackets the part before the bar is repeated for each subject and the part after
    // it is put between two of them, so three names get two separators and none follows the last.
    text->SetText(QStringLiteral("[@Firstname|; ]"));
    // Drives the source through its whole walk. The test has already run it once, so this also
    // shows that a finished source can be started again.
    BuildObjectFrames(text, &run, false);
    EXPECT_EQ(text->GetText(0, -1), QStringLiteral("Name00; Name01; Name03"));
}

TEST_F(CompositePageImage, PictureTokenOfASubjectGivesItsPortrait)
{
    CCompositePage page(&job.Doc(), job.composite);
    Variant value;
    ASSERT_TRUE(page.GetSubjectValue(job.subjects[1], QStringLiteral("image"), false, value, 1, 0));
    ASSERT_EQ(value.Type(), VT_UNKNOWN);
    // The variant carries an untyped object, which is first taken back to its base interface and
    // then checked at run time. A value of another kind gives null and fails the next line instead
    // of being misread.
    const auto picture =
        std::dynamic_pointer_cast<PictureItem>(std::static_pointer_cast<IUnknown>(value.ObjectPtr()));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetProperty(QStringLiteral("_Tamon_IcmTransform")), Variant(std::int32_t(-2)));
    const QImage pixels = picture->GetBitmap()->GetImage();
    // The middle pixel is compared within a tolerance. The fixture gives each portrait its own
    // colour, so this also proves that the picture belongs to subject 1.
    EXPECT_TRUE(Near(pixels.pixelColor(pixels.width() / 2, pixels.height() / 2), PortraitColour(1)));
    // A subject without an image answers nothing.
    Variant none;
    // The call has to return false and not succeed with an empty value, so that the caller can
    // tell a missing picture from one that is there.
    EXPECT_FALSE(page.GetSubjectValue(job.subjects[10], QString(), false, none, 1, 0));
}

namespace {

/// Holds a page's main arrangement at its first cancellation point until released.
class ArrangementGate
{
public:
    // Installs a hook that the arrangement calls at its cancellation points. It notes its arrival,
    // wakes the test and sleeps until Open. The gate must exist before the run it is meant to hold
    // is started, or that run could pass its first point unseen.
    explicit ArrangementGate(CCompositePage::ARRANGEMENT &arrangement) : m_arrangement(arrangement)
    {
        m_arrangement.SetCancelPointHook([this] {
            std::unique_lock lock(m_mutex);
            m_arrived = true;
            m_changed.notify_all();
            // The predicate guards against spurious wake-ups. The open flag is not reset, so later
            // cancellation points of the same run pass straight through.
            m_changed.wait(lock, [this] { return m_open; });
        });
    }
    // The order matters. Opening comes first, or the wait for the arrangement would not end; the
    // hook is removed after that wait, so that no run is still inside it when the mutex and the
    // condition variable are destroyed.
    ~ArrangementGate()
    {
        Open();
        m_arrangement.Wait();
        m_arrangement.SetCancelPointHook({});
    }
    // Returns once the run is inside the hook. Without this the test might ask for the screen
    // image before the run has got going. The flag makes it work as well when the run arrived
    // first.
    void WaitArrived()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_arrived; });
    }
    // May be called more than once: the test's helper thread opens the gate and the destructor
    // does it again, which also covers a test that fails early.
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    CCompositePage::ARRANGEMENT &m_arrangement;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_arrived = false;
    bool m_open = false;
};

// Looks for the prefix "block", which fits both block/0 and block1/0 but not main-block/0, so a
// featured subject's main block does not count.
bool HasBlocks(const std::shared_ptr<IFrameObject> &image)
{
    for (const TOP_ITEM &item : TopItems(image))
        if (item.name.startsWith(QLatin1String("block")))
            return true;
    return false;
}

} // namespace

TEST_F(CompositePageImage, ScreenImageShowsTheTemplateWhileArrangingAndPrintImageWaits)
{
    CCompositePage page(&job.Doc(), job.composite);
    // Lets any run started by the page itself finish before the gate is installed, so that the
    // hook catches the rebuild below and not an earlier run.
    page.WaitArranged();
    // Written by the helper thread and read by the test, hence atomic.
    std::atomic<bool> released{false};
    {
        ArrangementGate gate(page.MainArrangement());
        // Stopping here on failure is important: without a new run nothing would reach the gate
        // and the wait on the next line would hang.
        ASSERT_TRUE(page.Rebuild(true)); // a new run, held at its first cancellation point
        gate.WaitArrived();

        // Must come back although the arrangement is held. If it waited, the test would stand
        // still here, since nobody has opened the gate yet.
        const auto screen = page.GetImage(CPage::QualityScreen);
        ASSERT_NE(screen, nullptr);
        EXPECT_FALSE(HasBlocks(screen));
        // The template layer: both blocks areas still there, its token filled.
        int areas = 0;
        // The comparison adds 1 for each blocks area still in the image. Finding both shows that
        // the template itself is displayed and not a half-arranged page.
        for (const TOP_ITEM &item : TopItems(screen))
            areas += QueryInterface<SubjectBlocksArea>(item.object) != nullptr;
        EXPECT_EQ(areas, 2);
        EXPECT_TRUE(Texts(screen).contains(QStringLiteral("Class 5 photo")));
        // False because the arrangement is still running; the same call returns true at the end of
        // the test, when there is a finished layout to take over.
        EXPECT_FALSE(page.UpdateLayout());

        // The print image waits for the arrangement: it can only come back once released.
        std::thread opener([&] {
            // Gives the print request below time to begin its wait. The flag is set before the
            // gate opens, so a request that really waited cannot return and still find it false.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            released = true;
            gate.Open();
        });
        const auto print = page.GetImage(CPage::QualityPrint);
        // Fails if the print image came back early, while the arrangement was still held.
        EXPECT_TRUE(released.load());
        // Joined before the next assertion, which may leave the test: destroying a thread that is
        // still joinable would end the whole program.
        opener.join();
        ASSERT_NE(print, nullptr);
        EXPECT_TRUE(HasBlocks(print));
    }
    // The screen record completes on the next request once the arrangement is done.
    EXPECT_TRUE(HasBlocks(page.GetImage(CPage::QualityScreen)));
    EXPECT_TRUE(page.UpdateLayout());
}

TEST_F(CompositePageImage, LoadNextImageReportsPositionsAndSkipsSubjectsWithoutImage)
{
    const struct
    {
        std::uint32_t unmatched;
        int placed;
    } cases[] = {{COMPOSITE_SETTINGS::UnmatchedList, 10}, {COMPOSITE_SETTINGS::UnmatchedOnPage, 12}};
    // Both cases must report the same sequence. Placing the two subjects without images raises the
    // number of blocks from 10 to 12 but adds nothing to load.
    for (const auto &c : cases) {
        COMPOSITE_SETTINGS settings = JobComposites::Of(job.Doc()).GetCompositeSettings(job.composite);
        settings.unmatched = c.unmatched;
        JobComposites::Of(job.Doc()).SetCompositeSettings(job.composite, settings);
        CCompositePage page(&job.Doc(), job.composite);
        page.WaitArranged();
        ASSERT_EQ(int(page.Placed().size()), c.placed);
        EXPECT_TRUE(page.HasPendingImages());

        std::vector<int> reported;
        // A value the loader does not report, so a call that succeeds without setting the position
        // would show up as -7 in the list.
        std::int32_t loaded = -7;
        // Each call does one step and returns false when nothing is left. The eleven reports are 0
        // and then 1 to 10, counting subjects from 1.
        while (page.LoadNextImage(&loaded))
            reported.push_back(loaded);
        // The first call loads nothing and reports 0; the unmatched subjects, last in sort
        // order and without images, are never reported.
        std::vector<int> want{0};
        for (int i = 1; i <= 10; ++i)
            want.push_back(i);
        EXPECT_EQ(reported, want) << c.unmatched;
        EXPECT_FALSE(page.HasPendingImages());
        // Every reported subject's portrait is now in its screen block.
        for (int i = 0; i < 10; ++i) {
            // The first ten placed subjects are the ones with images, since those without sort
            // last. The lookup throws if a block has no entry, so a missing block fails here as
            // well.
            const auto &block = page.ScreenImage().blocks.at(page.Placed()[std::size_t(i)]);
            EXPECT_NE(QueryInterface<IContentHolder>(block.portrait)->GetContent(), nullptr) << i;
        }
    }
}

TEST_F(CompositePageImage, HitTestIsHalfOpenAndTurnsThePointBackForARotatedBlock)
{
    CCompositePage page(&job.Doc(), job.composite);
    page.WaitArranged();
    // The screen image has to be requested before hit testing: the rotated part of the test
    // changes a frame in this very object, and the page must see that change.
    const auto screen = QueryInterface<IImage>(page.GetImage(CPage::QualityScreen));
    ASSERT_NE(screen, nullptr);
    const QString first = page.Placed()[0];
    const Frame f = page.GetSubjectFrame(first);
    // The points below are built in inches from this frame, so other units would make them
    // meaningless.
    ASSERT_EQ(f.units, UNITS_INCH);
    const double left = f.cx - f.width / 2, right = f.cx + f.width / 2;
    const double top = f.cy - f.height / 2, bottom = f.cy + f.height / 2;

    // Left and top edges belong to the block, right and bottom edges do not. Of two blocks sharing
    // an edge, a point on it therefore hits one and not both.
    const struct
    {
        double x, y;
        bool hit;
    } edges[] = {
        {left, f.cy, true}, {f.cx, top, true}, {right, f.cy, false}, {f.cx, bottom, false}, {f.cx, f.cy, true},
    };
    for (const auto &e : edges) {
        Frame out;
        const QString key = page.HitTestItem(TJvqPoint(UNITS_INCH, e.x, e.y), &out);
        EXPECT_EQ(key == first, e.hit) << e.x << "," << e.y;
        if (e.hit) {
            EXPECT_EQ(out.cx, f.cx);
        }
    }
    // The same point in millimetres.
    EXPECT_EQ(page.HitTestItem(TJvqPoint(UNITS_MM, f.cx * 25.4, f.cy * 25.4)), first);
    EXPECT_EQ(page.HitTestItem(TJvqPoint(UNITS_INCH, -5, -5)), QString());

    // A quarter turn: the block now lies across. Its top and bottom strips are outside, the
    // centre still inside.
    ASSERT_GT(f.height, f.width);
    // The first placed subject is shown by block/0 of the ungrouped area, so this is the item
    // whose frame was read above.
    const int index = screen->FindIndex(CCompositePage::FormatBlockName(0, -1));
    Frame turned = f;
    // Rotation is given in full turns, so 0.25 is a quarter. The frame keeps its unrotated width
    // and height, and hit testing has to turn the point back instead.
    turned.rotation = 0.25;
    screen->SetItemFrame(index, turned);
    // Halfway between half the width and half the height. For a block 1 wide and 2 high it is
    // 0.75: inside the upright block, which reaches 1.0 from its centre, but outside the turned
    // one, which reaches 0.5.
    const double strip = (f.width / 2 + f.height / 2) / 2;
    EXPECT_NE(page.HitTestItem(TJvqPoint(UNITS_INCH, f.cx, f.cy - strip)), first);
    EXPECT_EQ(page.HitTestItem(TJvqPoint(UNITS_INCH, f.cx, f.cy)), first);
}

namespace {

/// The height each block's name text is drawn with, by subject index, in a 100 x 25 pixel frame.
std::map<int, double> NameHeights(CCompositePage &page, const ClassJob &job, const std::shared_ptr<IFrameObject> &image)
{
    std::map<int, double> out;
    const auto items = TopItems(image);
    // Goes by the recorded placements and not by the drawing order, because the placement is what
    // links a subject to its number and category, and so to the name of its block.
    for (const auto &[subject, placement] : page.PrintImage().placements) {
        const TOP_ITEM *block = Named(items, CCompositePage::FormatBlockName(placement.number, placement.category));
        const auto texts = block ? TextObjects(block->object) : std::vector<std::shared_ptr<TextObject>>{};
        // Blocks that are missing or hold more than one text are left out instead of guessed at.
        // The caller notices, since it checks how many entries came back.
        if (texts.size() != 1)
            continue;
        const int index = int(std::find(job.subjects.begin(), job.subjects.end(), subject) - job.subjects.begin());
        // Each text is measured in the same frame at the same resolution, so the heights differ
        // through the text and its size setting alone and not through the cell.
        out[index] = texts[0]->DrawHeight(QRectF(0, 0, 100, 25), 100);
    }
    return out;
}

} // namespace

TEST_F(CompositePageImage, NamesSameSizeGivesEveryBlockTheLongestNamesSize)
{
    CTheDocument &doc = job.Doc();
    CDetailsValues values;
    values.SetValue(QStringLiteral("f1"), Variant(QStringLiteral("Bartholomew-Maximilian Alexander")));
    // The last name is written back as it was, because the values are set as a whole and the first
    // name alone is meant to change.
    values.SetValue(QStringLiteral("f2"), doc.GetItemValue(job.subjects[3], QStringLiteral("f2")));
    doc.SetItemValues(job.subjects[3], values);

    // Bit 0x1000 off: each name fits its own frame, so the long one is drawn smaller.
    std::map<int, double> own;
    {
        // The page lives in this inner block, so it is gone before the flag changes and the second
        // page starts from the new setting.
        CCompositePage page(&doc, job.composite);
        own = NameHeights(page, job, page.GetImage(CPage::QualityPrint));
    }
    ASSERT_EQ(own.size(), 10u);
    // Confirms that the long name really is drawn clearly smaller. Without a difference here the
    // common size tested below would be met by doing nothing.
    EXPECT_LT(own[3], own[0] * 0.8);

    JobComposites::Of(doc).SetCompositeFlags(
        job.composite, std::uint16_t(JobComposites::Of(doc).GetCompositeFlags(job.composite) | 0x1000));
    CCompositePage page(&doc, job.composite);
    const auto same = NameHeights(page, job, page.GetImage(CPage::QualityPrint));
    ASSERT_EQ(same.size(), 10u);
    for (const auto &[index, height] : same)
        EXPECT_NEAR(height, own[3], own[3] * 0.02) << index; // the long name's size, short names too

    // Draft blocks hold their portraits already, those of subjects without an image do not:
    // the texts still line up and every block takes the common size.
    COMPOSITE_SETTINGS settings = JobComposites::Of(doc).GetCompositeSettings(job.composite);
    // Puts the two subjects without images on the page too, so blocks with and without a portrait
    // have to be matched with one another.
    settings.unmatched = COMPOSITE_SETTINGS::UnmatchedOnPage;
    JobComposites::Of(doc).SetCompositeSettings(job.composite, settings);
    CCompositePage draftPage(&doc, job.composite);
    const auto draft = QueryInterface<IImage>(draftPage.GetImage(CPage::QualityDraft));
    ASSERT_NE(draft, nullptr);
    int sized = 0;
    for (const auto &[subject, placement] : draftPage.DraftImage().placements) {
        const int item = draft->FindIndex(CCompositePage::FormatBlockName(placement.number, placement.category));
        ASSERT_GE(item, 0);
        // The text is searched for through the whole block and not at a fixed position, so it is
        // found whether or not the block holds a portrait.
        const auto texts = TextObjects(draft->GetItem(item));
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NEAR(texts[0]->DrawHeight(QRectF(0, 0, 100, 25), 100), own[3], own[3] * 0.02);
        ++sized;
    }
    // Ten subjects with images and two without; the count makes sure that the loop has checked
    // them all and did not run over an empty list.
    EXPECT_EQ(sized, 12);
}

TEST_F(CompositePageImage, AllUnmatchedCompositePrintsTemplateBoardAndList)
{
    CTheDocument &doc = job.Doc();
    // Takes just the two subjects that have no image. With the list setting below they are named
    // in the text and not placed, so the page has no block to arrange.
    CItemsSet items;
    items.itemsIn.Add(job.subjects[10]);
    items.itemsIn.Add(job.subjects[11]);
    const QString key = JobComposites::Of(doc).AddComposite(QStringLiteral("Absent"), job.classFolder, items);
    COMPOSITE_SETTINGS settings = JobComposites::Of(doc).GetCompositeSettings(key);
    settings.unmatched = COMPOSITE_SETTINGS::UnmatchedList;
    JobComposites::Of(doc).SetCompositeSettings(key, settings);
    // A new composite has designs of its own, so it borrows those of the fixture's composite; the
    // board and the list come from these templates.
    JobComposites::Of(doc).SetCompositeDesigns(key, JobComposites::Of(doc).GetCompositeDesigns(job.composite));

    CCompositePage page(&doc, key);
    // The precondition of the test: an empty arrangement has to count as a finished one and not as
    // a failure or as work still to be awaited.
    ASSERT_TRUE(page.Placed().empty());
    const auto image = page.GetImage(CPage::QualityPrint);
    ASSERT_NE(image, nullptr);
    const auto items2 = TopItems(image);
    EXPECT_FALSE(HasBlocks(image));
    EXPECT_NE(Named(items2, QStringLiteral("board/0")), nullptr);
    const TOP_ITEM *list = Named(items2, QStringLiteral("unfeatured/0"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Texts(list->object), QStringList{QStringLiteral("Unfeatured: %1, %2.").arg(FullName(job, 10), FullName(job, 11))});
    // The title token follows this composite's own name, which shows that the template texts are
    // filled even without blocks.
    EXPECT_TRUE(Texts(image).contains(QStringLiteral("Absent")));
}

namespace {

/// The fixture's page template under a new title with objects added to it.
void SaveVariantTemplate(Templates &templates, const QString &title,
                         const std::function<void(const DesignImagePtr &)> &add)
{
    // The source is the fixture's template as the catalogue has it now, so the fixture must have
    // registered it before this is called.
    const DesignImagePtr original = GetPageDesignCatalog().GetCurrentImage(kPageTemplate, false);
    const QString path = templates.dir.filePath(title + QStringLiteral(".cpt"));
    design_fixtures::SaveNewTemplate(5, path, [&](CDesignTemplate &t) {
        const DesignImagePtr image = t.GetCurrentImage(true);
        image->SetSize(original->GetSize());
        // The objects are duplicated so that the two templates do not share any. Names, frames and
        // placements go along, which keeps the copy's layout equal to the original.
        for (int i = 0; i < original->GetCount(); ++i)
            image->Add(original->GetItem(i)->Duplicate(), original->GetItemName(i), original->GetItemFrame(i),
                       original->GetItemPlacement(i));
        // Runs after the copying, so the added objects come last in the image and the fixture's
        // areas keep their places in front of them.
        add(image);
    });
    // Registered under the title, which is the name the tests then put into the composite's
    // designs. The file must have been saved before this.
    GetPageDesignCatalog().Add(title, path, QString(), title, QString(), QString(), QString());
}

} // namespace

TEST_F(CompositePageImage, ABlocksAreaWithoutWidthIsLeftOut)
{
    // The fixture's page template again, with a third blocks area of no width.
    SaveVariantTemplate(templates, QStringLiteral("Thin"), [](const DesignImagePtr &image) {
        // A width of 0 leaves no room for even one cell, so an arrangement that divided by it or
        // waited for subjects to fit would fail here.
        Put(image, CreateArea(AreaKind::SubjectBlocks), Box(9.8, 1.0, 0, 2));
    });
    COMPOSITE_DESIGNS designs = JobComposites::Of(job.Doc()).GetCompositeDesigns(job.composite);
    // The designs are changed before the page is created, so its first build already uses the new
    // template.
    designs.pageTemplate = QStringLiteral("Thin");
    JobComposites::Of(job.Doc()).SetCompositeDesigns(job.composite, designs);

    CCompositePage page(&job.Doc(), job.composite);
    const auto image = page.GetImage(CPage::QualityPrint);
    ASSERT_NE(image, nullptr);
    const auto items = TopItems(image);
    // The last block of each real area is looked up: if block/7 and block1/1 exist, the empty area
    // has taken no subject away from the other two.
    EXPECT_NE(Named(items, QStringLiteral("block/7")), nullptr);
    EXPECT_NE(Named(items, QStringLiteral("block1/1")), nullptr);
    for (const TOP_ITEM &item : items)
        EXPECT_EQ(QueryInterface<AreaObject>(item.object), nullptr) << qPrintable(item.name);
}

TEST_F(CompositePageImage, AMaskedPortraitShowsThePortraitNotTheMask)
{
    CTheDocument &doc = job.Doc();
    // The mask is attached to the image and not to the subject, so the subject's primary image has
    // to be looked up first.
    const QString image = doc.GetItemPrimaryImage(job.subjects[0]);
    auto maskBitmap = CreateBitmap();
    QImage black(40, 50, QImage::Format_RGB888);
    black.fill(Qt::black); // black shows the picture everywhere
    maskBitmap->SetImage(black);
    // Adding the mask returns the name it is stored under, and that name, not the title passed in,
    // is what gets assigned to the image.
    JobBackgrounds::Of(doc).SetImageMaskName(image,
                                             JobBackgrounds::Of(doc).AddMask(maskBitmap, QStringLiteral("full")));
    JobImageAdjustments::Of(doc).SetImageMaskOn(image, true);
    // Makes sure that a mask is in force. Otherwise the portrait would show for the simple reason
    // that nothing covers it, and the test would prove nothing.
    ASSERT_NE(JobBackgrounds::Of(doc).GetImageMaskBitmap(image, false), nullptr);

    CCompositePage page(&job.Doc(), job.composite);
    constexpr double dpi = 40;
    for (const int quality : {CPage::QualityDraft, CPage::QualityPrint}) {
        const auto pageImage = page.GetImage(quality);
        ASSERT_NE(pageImage, nullptr);
        const auto items = TopItems(pageImage);
        const TOP_ITEM *block = Named(items, QStringLiteral("block/0"));
        ASSERT_NE(block, nullptr);
        const QImage drawn = Draw(pageImage, dpi);
        // Reads the centre of the portrait in the finished drawing. If the mask were drawn as the
        // picture this pixel would be black, far from the subject's colour.
        const QColor shown = At(drawn, PortraitCentre(block->frame), dpi);
        EXPECT_TRUE(Near(shown, PortraitColour(0), 6)) << quality << " " << qPrintable(shown.name());
    }
}

TEST_F(CompositePageImage, ListBoardAndBlocksFollowTheCompositesSettings)
{
    const struct
    {
        std::uint32_t unmatched;
        std::int32_t board;
        bool list, hasBoard;
        int blocks;
    } cases[] = {
        {COMPOSITE_SETTINGS::UnmatchedList, 1, true, true, 10},
        {COMPOSITE_SETTINGS::UnmatchedOnPage, 1, false, true, 12}, // the list area goes with nobody to list
        {COMPOSITE_SETTINGS::UnmatchedIgnore, 0, false, false, 10}, // no board without a board position
    };
    for (const auto &c : cases) {
        CTheDocument &doc = job.Doc();
        COMPOSITE_SETTINGS settings = JobComposites::Of(doc).GetCompositeSettings(job.composite);
        // Each row sets both values on the same composite, so nothing carries over from the row
        // before and the order of the rows does not matter.
        settings.unmatched = c.unmatched;
        JobComposites::Of(doc).SetCompositeSettings(job.composite, settings);
        COMPOSITE_DESIGNS designs = JobComposites::Of(doc).GetCompositeDesigns(job.composite);
        designs.boardPlacement = c.board;
        JobComposites::Of(doc).SetCompositeDesigns(job.composite, designs);

        CCompositePage page(&doc, job.composite);
        const auto items = TopItems(page.GetImage(CPage::QualityDraft));
        int blocks = 0;
        for (const TOP_ITEM &item : items) {
            // Adds 1 for each name that starts with "block", whichever area it belongs to, so the
            // staff blocks are included in the total.
            blocks += item.name.startsWith(QLatin1String("block"));
            // Areas may not remain in the finished page even where they had nothing to show, as
            // with the unused list area of the second row.
            EXPECT_EQ(QueryInterface<AreaObject>(item.object), nullptr) << qPrintable(item.name);
        }
        EXPECT_EQ(blocks, c.blocks) << c.unmatched;
        EXPECT_EQ(Named(items, QStringLiteral("unfeatured/0")) != nullptr, c.list) << c.unmatched;
        EXPECT_EQ(Named(items, QStringLiteral("board/0")) != nullptr, c.hasBoard) << c.unmatched;
    }
}

TEST_F(CompositePageImage, APageWithoutBlocksAreaFailsInsteadOfGivingAnEmptyPage)
{
    CCompositePage page(&job.Doc(), job.composite);
    page.WaitArranged();
    // Built by hand with a single text, so the step that fills the blocks areas finds none
    // although the page has subjects to place.
    CCompositePage::PAGE_IMAGE record;
    record.image = CreateCompositeImage(TJvqSize(UNITS_INCH, 4, 4, 0));
    record.image->Add(CreateTextObject(), QString(), Box(0, 0, 1, 1), Placement{});
    try {
        page.BuildBlockPlaceholders(record, page.MainArrangement(), 0);
        // Reached when nothing was thrown. FAIL leaves the test by returning, so the handler below
        // does not catch it.
        FAIL() << "no failure";
    } catch (const CMyException &e) {
        EXPECT_EQ(e.hr(), E_FAIL);
        EXPECT_TRUE(e.message().contains(QLatin1String("CompositePage(1470)"))) << qPrintable(e.message());
    }
}

TEST_F(CompositePageImage, RepaintingASubjectNumberBeyondThePlacedOnesDrawsNothing)
{
    CCompositePage page(&job.Doc(), job.composite);
    // All portraits are loaded first, so that a black canvas afterwards means that nothing was
    // drawn and not that a picture was still on its way.
    page.LoadAllImages();
    QImage canvas(200, 160, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    // The copy shares its pixels with the canvas until something is painted, at which point the
    // canvas gets its own, so this one keeps the state before drawing.
    const QImage before = canvas;
    QPainter painter(&canvas);
    PAGE_DRAW request;
    request.dc = &painter;
    request.quality = CPage::QualityScreen;
    request.mapping = InitDeviceMapping(RECT{0, 0, 200, 160}, RECT{0, 0, 200, 160});
    request.frame = Frame(UNITS_INCH, 5, 4, 10, 8, 0);
    // 200 pixels for 10 inches and 160 for 8 give 20 pixels per inch in both directions, the
    // factor used below to find the portrait.
    request.mapping.mapping.SetFrameToRect(request.frame, RECT{0, 0, 200, 160});
    request.options = PAGE_DRAW_OPTIONS{1, request.frame};
    request.subject = 11; // ten subjects are placed
    page.Draw(request);
    // The whole canvas is compared, so a background or any other block drawn for an unknown number
    // would be noticed as well.
    EXPECT_EQ(canvas, before);

    // The first subject's number repaints its block alone: its portrait shows, a point far
    // from it stays as it was.
    request.subject = 1;
    page.Draw(request);
    // The painter is ended before the canvas is read pixel by pixel, so that all drawing has
    // reached it.
    painter.end();
    const Frame block = page.GetSubjectFrame(page.Placed()[0]);
    const TJvqPoint centre = PortraitCentre(block);
    EXPECT_TRUE(Near(canvas.pixelColor(int(centre.x * 20), int(centre.y * 20)),
                     PortraitColour(int(std::find(job.subjects.begin(), job.subjects.end(), page.Placed()[0]) -
                                        job.subjects.begin())),
                     8));
    // The bottom right corner lies outside the first block, so it must keep the black it was
    // filled with; a full repaint would have covered it.
    EXPECT_EQ(canvas.pixelColor(199, 159), QColor(Qt::black));
}


namespace {

/// Gives the fixture's composite a page template with a main block area and a picture holder,
/// which makes it a composite of one page per subject.
void UseFeaturedTemplate(Templates &templates, ClassJob &job)
{
    SaveVariantTemplate(templates, QStringLiteral("Featured"), [](const DesignImagePtr &image) {
        // The objects are placed clear of one another, and the main block area has the same frame
        // that the featured page test checks the main block against.
        Put(image, CreateArea(AreaKind::MainSubjectBlock), Box(7.0, 6.1, 2.5, 1.8));
        Put(image, CreateHolder(HolderKind::Hole), Box(0.0, 7.2, 0.4, 0.6));
        // A token with no scope on the page itself. It can be filled only when the page has a
        // current subject, which lets a test tell from the text whose page was built.
        Put(image, Text(QStringLiteral("Page of @Firstname")), Box(7.0, 0.2, 2.5, 0.4));
    });
    CTheDocument &doc = job.Doc();
    COMPOSITE_DESIGNS designs = JobComposites::Of(doc).GetCompositeDesigns(job.composite);
    designs.pageTemplate = QStringLiteral("Featured");
    // The same block template serves the main block, so a main block holds one text with the
    // subject's full name, just like the small blocks.
    designs.mainBlockTemplate = kBlockTemplate;
    JobComposites::Of(doc).SetCompositeDesigns(job.composite, designs);
}

} // namespace

// The page questions a print target asks: a single page counts 1 with no index whatever is
// set; a page per subject counts its subjects, and setting an index (even the same one)
// returns the previous one and sends the built image back to be rebuilt.
TEST_F(CompositePageImage, PageCountIndexAndTitleFollowTheKindOfComposite)
{
    CTheDocument &doc = job.Doc();
    const QString name = JobComposites::Of(doc).GetCompositeName(job.composite);
    {
        CCompositePage single(&doc, job.composite);
        ASSERT_FALSE(single.IsMultiPage());
        EXPECT_TRUE(single.IsSinglePage());
        EXPECT_EQ(single.GetPageCount(), 1);
        // The return value is the index stored before: -1 at first and then 3. The index is
        // remembered even for a single page, but GetPageIndex still answers -1, so callers cannot
        // select a page that does not exist.
        EXPECT_EQ(single.SetPageIndex(3), -1);
        EXPECT_EQ(single.SetPageIndex(3), 3);
        EXPECT_EQ(single.GetPageIndex(), -1);
        EXPECT_EQ(single.GetTitle(), name);
    }
    UseFeaturedTemplate(templates, job);
    CCompositePage page(&doc, job.composite);
    ASSERT_TRUE(page.IsMultiPage());
    ASSERT_GT(page.PageSubjects().size(), 2u);
    EXPECT_EQ(page.GetPageCount(), std::int32_t(page.PageSubjects().size()));
    EXPECT_EQ(page.SetPageIndex(1), -1);
    EXPECT_EQ(page.GetPageIndex(), 1);
    // Builds the page completely first, so that the later drop in its state can be put down to
    // setting the index.
    ASSERT_NE(page.GetImage(CPage::QualityPrint), nullptr);
    EXPECT_EQ(page.PrintImage().state, int(CCompositePage::PAGE_IMAGE::Complete));
    EXPECT_EQ(page.SetPageIndex(1), 1);
    // At most LayersBuilt: the template layers may be kept, but what depends on the current
    // subject has to be built again with the next request.
    EXPECT_LE(page.PrintImage().state, int(CCompositePage::PAGE_IMAGE::LayersBuilt));
    EXPECT_EQ(page.GetTitle(), name + QStringLiteral(" - ") + doc.GetItemTagText(page.PageSubjects()[1]));
    // An index beyond the last page is accepted, so the title must check the range before it looks
    // up a subject.
    page.SetPageIndex(std::int32_t(page.PageSubjects().size()) + 5);
    EXPECT_EQ(page.GetTitle(), name) << "an index past the pages names the composite alone";
}

TEST_F(CompositePageImage, FeaturedSubjectPageShowsItsPictureAndMainBlockAndLeavesItsCell)
{
    UseFeaturedTemplate(templates, job);
    CTheDocument &doc = job.Doc();

    CCompositePage page(&doc, job.composite);
    ASSERT_TRUE(page.IsMultiPage());
    // The page index counts in PageSubjects, whose first entry is checked here to be subject 0,
    // because the names expected below are that subject's.
    const QString featured = page.PageSubjects().front();
    ASSERT_EQ(featured, job.subjects[0]);
    page.SetPageIndex(0);
    const auto image = QueryInterface<IImage>(page.GetImage(CPage::QualityPrint));
    ASSERT_NE(image, nullptr);
    const auto items = TopItems(image);

    // The page's own picture placeholder shows the featured subject's picture.
    const TOP_ITEM *bitmap = Named(items, QStringLiteral("bitmap/0"));
    ASSERT_NE(bitmap, nullptr);
    // Page pictures are linked in two steps: the placeholder bitmap/0 holds the shared entry
    // bitmap*, and that entry holds the featured subject's picture. Changing the subject thus
    // needs one exchange, however many placeholders show it.
    const auto shared = image->Find(QStringLiteral("bitmap*"));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(QueryInterface<IContentHolder>(bitmap->object)->GetContent(), shared);
    EXPECT_EQ(QueryInterface<IContentHolder>(shared)->GetContent(), page.PrintImage().blocks.at(featured).picture);

    // Its main block sits in the main block area; its own cell is given to nobody.
    const TOP_ITEM *main = Named(items, QStringLiteral("main-block/0"));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(Inside(main->frame, Box(7.0, 6.1, 2.5, 1.8)));
    EXPECT_EQ(Texts(main->object), QStringList{FullName(job, 0)});
    // A number of -1 marks a subject that is placed in no cell. Code that builds a block name from
    // a placement has to expect it.
    EXPECT_EQ(page.PrintImage().placements.at(featured).number, -1);
    for (const TOP_ITEM &item : items)
        if (item.name.startsWith(QLatin1String("block"))) {
            // The name must be missing from all the small blocks, which shows that the cell was
            // really cleared and not just taken out of the placements.
            EXPECT_NE(Texts(item.object), QStringList{FullName(job, 0)}) << qPrintable(item.name);
        }

    EXPECT_TRUE(Texts(image).contains(QStringLiteral("Page of Name00")));

    // An unfeatured subject's own page is the general version filled with its tokens.
    const auto unfeatured = std::find(page.PageSubjects().begin(), page.PageSubjects().end(), job.subjects[10]);
    ASSERT_NE(unfeatured, page.PageSubjects().end());
    // The position in the list is the page index, so the subject has to be found there first.
    page.SetPageIndex(std::int32_t(unfeatured - page.PageSubjects().begin()));
    const auto own = page.GetImage(CPage::QualityPrint);
    EXPECT_TRUE(Texts(own).contains(QStringLiteral("Page of Name10")));
    // This subject has no block of its own to enlarge, so no main block appears, and all eight
    // ungrouped cells stay in use, up to block/7.
    EXPECT_EQ(Named(TopItems(own), QStringLiteral("main-block/0")), nullptr);
    EXPECT_NE(Named(TopItems(own), QStringLiteral("block/7")), nullptr);

    // The general page keeps every subject in a cell and no main block.
    page.SetPageIndex(-1);
    const auto general = TopItems(page.GetImage(CPage::QualityPrint));
    EXPECT_EQ(Named(general, QStringLiteral("main-block/0")), nullptr);
    int blocks = 0;
    for (const TOP_ITEM &item : general)
        blocks += item.name.startsWith(QLatin1String("block"));
    // Eight ungrouped blocks and two staff blocks, the full set.
    EXPECT_EQ(blocks, 10);
}

TEST_F(CompositePageImage, AFolderTreeThatLoopsEndsTheFolderWalk)
{
    CTheDocument &doc = job.Doc();
    // A damaged tree: "School" below its own child.
    doc.MoveFolder(job.school, job.classFolder);
    // Confirms that the document accepted the move. Class 5 lies below School and School now below
    // Class 5, so a walk from child to parent meets no end.
    ASSERT_EQ(doc.GetParentFolderId(job.school), job.classFolder);
    CCompositePage page(&doc, job.composite);
    // The name belongs to no field, so the search cannot stop early with a result; it must notice
    // that it is going in circles and give an empty value. The angle brackets show that the token
    // was replaced.
    EXPECT_EQ(page.ExpandText(QStringLiteral("<@folders:Nothing>")), QStringLiteral("<>"));
    EXPECT_EQ(page.ExpandText(QStringLiteral("<@Nothing>")), QStringLiteral("<>"));
}

TEST_F(CompositePageImage, FilledTokensKeepTheTemplateTextsFormat)
{
    SaveVariantTemplate(templates, QStringLiteral("Styled"), [](const DesignImagePtr &image) {
        auto text = CreateTextObject();
        text->SetText(QStringLiteral("Room @folder"));
        // Starts from the text's own format and changes some of its parts, so the rest stays as a
        // new text has it.
        TEXT_FORMAT format = text->GetInsertionFormat();
        format.mask = 0x02 | 0x20 | 0x100;
        format.effects = 0x01; // bold
        format.color = 0x0000C0; // red
        format.SetFace(QStringLiteral("DejaVu Serif"));
        // The range 0 to -1 is the whole text, so the token carries the same format as the words
        // before it.
        text->SetCharFormat(0, -1, format);
        Put(image, text, Box(7.0, 7.2, 2.5, 0.6));
    });
    COMPOSITE_DESIGNS designs = JobComposites::Of(job.Doc()).GetCompositeDesigns(job.composite);
    designs.pageTemplate = QStringLiteral("Styled");
    JobComposites::Of(job.Doc()).SetCompositeDesigns(job.composite, designs);

    CCompositePage page(&job.Doc(), job.composite);
    std::shared_ptr<TextObject> room;
    // The page holds several texts, so the one under test is picked by its literal beginning,
    // which is the same before and after filling.
    for (const auto &text : TextObjects(page.GetImage(CPage::QualityPrint)))
        if (text->GetText(0, -1).startsWith(QLatin1String("Room")))
            room = text;
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->GetText(0, -1), QStringLiteral("Room Class 5"));
    // In "Room Class 5" position 0 is in the literal word, 5 is the first letter of the filled
    // value and 11 its last character. The value is longer than three letters, so its far end is
    // checked too.
    for (const int at : {0, 5, 11}) { // the literal text and the filled value alike
        const TEXT_FORMAT &format = room->Content().FormatAt(at);
        EXPECT_EQ(format.Face(), QStringLiteral("DejaVu Serif")) << at;
        EXPECT_EQ(format.color, 0x0000C0u) << at;
        EXPECT_EQ(format.effects & 0x01u, 0x01u) << at;
    }
}

// A page template saved by the designer into the template folder and damaged there afterwards
// leaves the catalogue, and the rebuild says that its file is damaged, not that it is missing;
// once the file is gone from the folder it is missing.
TEST_F(CompositePageImage, APageTemplateDamagedInItsFolderIsNamedDamaged)
{
    TEMPLATE_FOLDER_WATCH settings;
    settings.monitor = [] { return false; };
    StartTemplateFolderWatch(std::move(settings));
    // The watch and the folder choice are global, so they are put back by a destructor, which also
    // runs when an assertion leaves the test early. Otherwise later tests would find this test's
    // folders.
    struct StopWatch {
        ~StopWatch()
        {
            StopTemplateFolderWatch();
            ResetTemplateFolderChoice();
        }
    } stop;
    UseDefaultTemplateFolders(templates.dir.path());
    // Both templates have to be found in the folder first, so that the later absence of the page
    // template comes from the damage.
    ASSERT_TRUE(GetPageDesignCatalog().Contains(kPageTemplate));
    ASSERT_TRUE(GetBlockDesignCatalog().Contains(kBlockTemplate));

    QFile file(templates.pagePath);
    // The file is emptied and refilled under the same path, so it still exists with content but no
    // longer reads as a template.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(QByteArray(1000, '\x5a')), 1000);
    file.close();
    RescanTemplateFolders(false);
    // The rescan takes the entry out of the catalogue. The message can therefore not come from the
    // catalogue entry; the reason for the loss has to be known in another way.
    ASSERT_FALSE(GetPageDesignCatalog().Contains(kPageTemplate));

    // Creates a new page for each call, so nothing is carried over from the failed build before.
    // Without an exception it returns "built", which then shows in the comparison as a readable
    // failure.
    const auto rebuildFailure = [this] {
        CCompositePage page(&job.Doc(), job.composite);
        try {
            page.Rebuild(true);
        } catch (const CMyException &e) {
            return e.message();
        }
        return QStringLiteral("built");
    };
    // The path is compared in the platform's own notation, since the message shows it to the user
    // that way.
    EXPECT_EQ(rebuildFailure(), QStringLiteral("The page template \"%1\" cannot be read: its file \"%2\" is damaged "
                                               "or is not a template file. CompositePage(920)")
                                    .arg(kPageTemplate, QDir::toNativeSeparators(templates.pagePath)));

    ASSERT_TRUE(QFile::remove(templates.pagePath));
    // The second rescan has to forget the earlier finding: with the file gone the message changes
    // from damaged to missing and no longer names a path.
    RescanTemplateFolders(false);
    EXPECT_EQ(rebuildFailure(), QStringLiteral("The page template \"%1\" is not in the template folders. "
                                               "CompositePage(920)")
                                    .arg(kPageTemplate));
}

// A page template gone from the catalogue (its file rewritten into bytes that no longer read)
// while the block and board are there: the rebuild says which template and why, not an
// unspecified error.
TEST_F(CompositePageImage, APageTemplateMissingAloneIsNamedWhenThePageIsBuilt)
{
    // Takes out the page template alone and must report success; if the path were unknown, the
    // rebuild would succeed and the test would fail for another reason.
    ASSERT_TRUE(GetPageDesignCatalog().RemovePath(templates.pagePath));
    CCompositePage page(&job.Doc(), job.composite);
    try {
        page.Rebuild(true);
        FAIL() << "a page without its page template was built";
    } catch (const CMyException &e) {
        // The whole text is compared, so the template's name, the reason and the closing position
        // mark all belong to what this test fixes.
        EXPECT_EQ(e.message(), QStringLiteral("The page template \"%1\" is not in the template folders. "
                                              "CompositePage(920)")
                                   .arg(pagefixture::kPageTemplate));
    }
}

// Pages that cannot be built or drawn, in the Form pages preview and in Tweak page: the
// preview shows the cell's grey background and frame (never a white sheet or what the screen
// held before), disables the page commands and leaves the page alone at idle time; Tweak page
// reports the failure once and opens no window.

#include "images/ImageJobFixture.h"

#include "common/AppEvents.h"
#include "common/MyException.h"
#include "composite/CompositeRecords.h"
#include "composite/JobComposites.h"
#include "composite/Page.h"
#include "design/Design.h"
#include "design/DesignCatalog.h"
#include "design/DesignSizes.h"
#include "document/Document.h"
#include "document/ItemsSet.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/TextObject.h"
#include "platform/ui/DialogSeam.h"
#include "screens/designer/DesignerDialogs.h"
#include "screens/forms/PagePreviewView.h"
#include "screens/forms/TweakPage.h"
#include "tests/design/DesignFixtures.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <cstdlib>
#include <stdexcept>

namespace {

// Gives the preview and Tweak page composites with missing templates, a page that throws while
// drawing, and a page with objects that cannot be placed. The fixture makes a job with one
// composite of three subjects; a test uses it as it stands, swaps in its own page through the
// view's page factory, or assigns other templates. The preview tests paint a cell into an image
// and compare single pixels. The tweak tests count the message boxes caught by the recording
// dialogs and look through the top-level widgets for a tweak window.
constexpr QRgb kCellGrey = 0xC0C0C0;

QRgb BrokenPixel(const QImage &image, QPoint at)
{
    // Removes the alpha byte that QImage::pixel returns, so 0xFFC0C0C0 becomes 0xC0C0C0 and can be
    // compared with kCellGrey.
    return image.pixel(at) & 0xFFFFFF;
}

// A page that draws a red sheet until it is told to fail.
class BrokenDrawPage : public CPage, public CPreviewPage
{
public:
    BrokenDrawPage() : CPage(nullptr) {}
    CPage &Page() override { return *this; }
    bool IsMultiPage() override { return false; }
    QString HitTestItem(const jvqImage::TJvqPoint &, jvqImage::Frame *) override { return {}; }
    jvqImage::TJvqSize GetPageSize() override { return {jvqImage::UNITS_INCH, 8, 10}; }
    std::shared_ptr<jvqImage::IFrameObject> GetImage(std::int32_t) override
    {
        ++images;
        // Read on each call, so a page that has already drawn well can start to fail while the
        // view still holds it.
        if (fail)
            throw std::runtime_error("cannot draw");
        auto page = jvqImage::CreateCompositeImage(GetPageSize());
        // In parent units the frame is centred at 0.5, 0.5 and is 1 by 1 in size, so the fill
        // covers the whole page.
        const jvqImage::Frame all(jvqImage::UNITS_PARENT, 0.5, 0.5, 1, 1, 0);
        // The lowest byte is red here, so 0x0000ff is pure red and not blue.
        page->Add(jvqImage::CreateFill(0x0000ff), QString(), all, jvqImage::Placement{1, all});
        return page;
    }

    bool fail = false;
    int images = 0;
};

struct BrokenPreviewTest : ::testing::Test
{
    imagejob::ImageJob job;
    CDesignerRealDialogs designer;
    ui::RecordingDialogs dialogs;
    // Refers to dialogs, so it has to be declared after it; it is then also destroyed first.
    ui::ScopedDialogs scopedDialogs{dialogs};
    QString key;

    void SetUp() override
    {
        // A setting shared by the views and not held by one of them, so it is made before a view
        // exists and TearDown sets it back to zero.
        CCompositeFormImagesView::SetBaseUnits(8, 16);
        CTheDocument &doc = *job.doc;
        const QString folder = doc.AddFolder(QString(), QStringLiteral("Class 4"), CDetailsValues());
        for (int i = 0; i < 3; ++i)
            doc.AddItem(folder, QString(), CDetailsValues());
        CItemsSet items;
        items.foldersIn.Add(folder);
        key = JobComposites::Of(doc).AddComposite(QStringLiteral("Class 4 photo"), folder, items);
        // Templates that no catalogue lists.
        COMPOSITE_DESIGNS designs;
        designs.pageTemplate = QStringLiteral("Missing Page");
        designs.blockTemplate = QStringLiteral("Missing Block");
        JobComposites::Of(doc).SetCompositeDesigns(key, designs);
    }
    void TearDown() override { CCompositeFormImagesView::SetBaseUnits(0, 0); }

    // The cell drawn by the view's owner callback over a picture full of magenta, standing
    // for whatever the screen showed there before.
    static QImage DrawOverStale(CCompositeFormImagesView &view, bool *answered)
    {
        const QRect cell = view.Cells()->GetCellRect(0);
        // As large as the viewport, so the cell's rectangle can be used in the image without
        // shifting it.
        QImage shot(view.Cells()->viewport()->size(), QImage::Format_RGB32);
        shot.fill(QColor(255, 0, 255));
        QPainter painter(&shot);
        *answered = view.DrawItem(view.Cells(), &painter, 0, cell, cell, 0);
        return shot;
    }
    static void ExpectEmptyCell(CCompositeFormImagesView &view, const QImage &shot)
    {
        const QRect cell = view.Cells()->GetCellRect(0);
        const QRect area = CCompositeFormImagesView::PageArea(cell);
        // The centre and two opposite corners, 2 pixels inside the page area, so that a sheet or
        // leftover magenta covering only part of the area is likely to be hit.
        for (const QPoint at : {cell.center(), area.topLeft() + QPoint(2, 2), area.bottomRight() - QPoint(2, 2)})
            EXPECT_EQ(BrokenPixel(shot, at), kCellGrey) << at.x() << "," << at.y();
        // The frame is white on the left and dark on the right and bottom. The samples lie 5
        // pixels away from a corner, where two edge colours could meet. QRect::right() and
        // bottom() are the last pixels inside the cell: a cell from 0 with width 100 has right()
        // 99.
        EXPECT_EQ(BrokenPixel(shot, QPoint(cell.left(), cell.top() + 5)), 0xFFFFFFu);
        EXPECT_EQ(BrokenPixel(shot, QPoint(cell.right(), cell.top() + 5)), 0x404040u);
        EXPECT_EQ(BrokenPixel(shot, QPoint(cell.left() + 5, cell.bottom())), 0x404040u);
    }
};

TEST_F(BrokenPreviewTest, ACompositeWhoseTemplatesAreNotFoundIsAnEmptyFramedCellLeftAloneAtIdle)
{
    // No page factory is passed, so the view builds the page from the composite's templates and
    // meets the missing one itself.
    CCompositeFormImagesView view(job.doc.get(), FormsOption());
    view.resize(300, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.SetComposites(ID_LIST(std::vector<QString>{key}));
    QApplication::processEvents();

    // Several idle rounds, because a view that kept retrying the failed page would still have work
    // pending after them.
    for (int i = 0; i < 5; ++i)
        RaiseIdleTimeEvent();
    // The key stays cached although its page is null, which is how the view can tell a page that
    // failed from one it has not tried.
    ASSERT_TRUE(view.HasCachedEntry(key));
    EXPECT_EQ(view.GetPageEntry(key).page, nullptr) << "a page that failed is not kept to be tried again";
    EXPECT_FALSE(view.IsWorkPending()) << "no idle work for it";
    for (int id : {CCompositeFormImagesView::ID_PREV_PAGE, CCompositeFormImagesView::ID_NEXT_PAGE, CCompositeFormImagesView::ID_FIRST_PAGE, CCompositeFormImagesView::ID_LAST_PAGE, CCompositeFormImagesView::ID_STATIC_PAGE})
        EXPECT_FALSE(QueryCommand(view, id).enabled) << id;

    bool answered = false;
    const QImage shot = DrawOverStale(view, &answered);
    EXPECT_TRUE(answered);
    ExpectEmptyCell(view, shot);
}

TEST_F(BrokenPreviewTest, APageThatStopsDrawingLeavesNoStalePixelsAndIsNotDrawnAgain)
{
    // Observes a page that the view owns. It may be used while the view keeps the page, and not
    // after the failed draw has made the view drop it.
    BrokenDrawPage *made = nullptr;
    CCompositeFormImagesView view(job.doc.get(), FormsOption(), nullptr, [&](CTheDocument *, const QString &) {
        auto page = std::make_unique<BrokenDrawPage>();
        made = page.get();
        return std::unique_ptr<CPreviewPage>(std::move(page));
    });
    view.resize(300, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.SetComposites(ID_LIST(std::vector<QString>{key}));
    QApplication::processEvents();
    ASSERT_NE(made, nullptr);

    bool answered = false;
    QImage shot = DrawOverStale(view, &answered);
    const QRect area = CCompositeFormImagesView::PageArea(view.Cells()->GetCellRect(0));
    // Checked by thresholds and not by an exact colour, since the page is rendered at another
    // scale before it reaches the cell.
    const QColor drawn(BrokenPixel(shot, area.center()));
    EXPECT_TRUE(drawn.red() > 200 && drawn.green() < 80 && drawn.blue() < 80) << "the page draws while it can";

    // The page has been drawn successfully by now, so the next draw shows that neither the old red
    // sheet nor the magenta background survives a failure.
    made->fail = true;
    shot = DrawOverStale(view, &answered);
    EXPECT_TRUE(answered);
    ExpectEmptyCell(view, shot);
    EXPECT_EQ(view.GetPageEntry(key).page, nullptr);
    // A grab paints the viewport again by its normal route, now with no page in the entry, so the
    // empty cell must also hold without a fresh exception.
    const QImage again = view.Cells()->viewport()->grab().toImage();
    EXPECT_EQ(BrokenPixel(again, area.center()), kCellGrey) << "repainted as the empty cell";
}

TEST_F(BrokenPreviewTest, TweakPageOfACompositeThatCannotBeBuiltReportsOnceAndOpensNoWindow)
{
    QWidget owner;
    owner.show();
    // Returns by itself: with nothing to show, no tweak window is opened and no handler is needed
    // to close one.
    RunTweakPage(job.doc.get(), key, designer, &owner);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text,
              QStringLiteral("The page template \"Missing Page\" is not in the template folders. CompositePage(1178)"));
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<CTweakPageFrame *>(w), nullptr) << "no tweak window was made";
    // The early exit must leave the owner enabled and the running state cleared, just as a tweak
    // that was closed normally would.
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_FALSE(IsTweakPageRunning());
}

// A page whose image is made but whose objects cannot be placed: a fill in device units on
// an inch page. Reading it for a tweak works; drawing it fails.
class UnplaceablePage : public CPage
{
public:
    UnplaceablePage() : CPage(nullptr) {}
    jvqImage::TJvqSize GetPageSize() override { return {jvqImage::UNITS_INCH, 10, 8}; }
    std::shared_ptr<jvqImage::IFrameObject> GetImage(std::int32_t) override
    {
        auto page = jvqImage::CreateCompositeImage(GetPageSize());
        const jvqImage::Frame device(jvqImage::UNITS_DEVICE, 50, 50, 40, 40, 0);
        page->Add(jvqImage::CreateFill(0x0000ff), QString(), device, jvqImage::Placement{1, device});
        return page;
    }
};

TEST_F(BrokenPreviewTest, TweakOfAPageThatCannotBeBuiltOrDrawnReportsOnceAndOpensNoWindow)
{
    // The designer's New of a page holding only its title and of a block with a hole and a
    // name: the page is found and read, but its subjects have nowhere to go.
    QTemporaryDir dir;
    // Loaded before the templates are created and reset at the end of the test, together with the
    // catalogues, because these are shared beyond it.
    LoadDesignDefaultSizes();
    const QString pagePath = dir.filePath(QStringLiteral("Title Only.") + DesignKindExtension(5));
    const QString blockPath = dir.filePath(QStringLiteral("Name Block.") + DesignKindExtension(6));
    const auto put = [](const DesignImagePtr &image, const std::shared_ptr<jvqImage::IFrameObject> &object,
                        const jvqImage::Frame &frame) {
        // The same frame serves as the object's own frame and as its placement.
        image->Add(object, QString(), frame, jvqImage::Placement{1, frame});
    };
    design_fixtures::SaveNewTemplate(5, pagePath, [&](CDesignTemplate &t) {
        const DesignImagePtr image = t.GetCurrentImage(true);
        const jvqImage::TJvqSize size = image->GetSize();
        auto title = jvqImage::CreateTextObject();
        title->SetText(QStringLiteral("Class of @folder"));
        put(image, title, jvqImage::Frame(size.units, size.width / 2, size.height / 2, size.width * 0.7, 1, 0));
    });
    design_fixtures::SaveNewTemplate(6, blockPath, [&](CDesignTemplate &t) {
        const DesignImagePtr image = t.GetCurrentImage(true);
        const jvqImage::TJvqSize size = image->GetSize();
        // Frames are given by centre and size: the hole spans 0.1 to 3.1 from top to bottom (1.6
        // plus or minus 1.5), and the name below it 3.5 to 4.5, so the two do not overlap.
        put(image, jvqImage::CreateHolder(jvqImage::HolderKind::Hole),
            jvqImage::Frame(size.units, 1.5, 1.6, 2.4, 3, 0));
        auto name = jvqImage::CreateTextObject();
        name->SetText(QStringLiteral("@Firstname @Lastname"));
        put(image, name, jvqImage::Frame(size.units, 1.5, 4, 3, 1, 0));
    });
    // Now that both templates are listed and can be opened, the lookup that fails in the test
    // above succeeds, and the failure moves on to placing the blocks.
    GetPageDesignCatalog().Add(QStringLiteral("Title Only"), pagePath, QString(), QStringLiteral("Title Only"),
                               QString(), QString(), QString());
    GetBlockDesignCatalog().Add(QStringLiteral("Name Block"), blockPath, QString(), QStringLiteral("Name Block"),
                                QString(), QString(), QString());
    COMPOSITE_DESIGNS designs;
    designs.pageTemplate = QStringLiteral("Title Only");
    designs.blockTemplate = QStringLiteral("Name Block");
    JobComposites::Of(*job.doc).SetCompositeDesigns(key, designs);

    // Declared before the cases because their functions capture it by reference.
    UnplaceablePage unplaceable;
    struct TweakCase
    {
        const char *name;
        std::function<void(QWidget *)> run;
        // Left empty, the wording is not compared and only the number of reports counts.
        QString says; // the report's words, when the case knows them
    };
    const TweakCase cases[] = {
        {"a page template with no blocks area", [&](QWidget *owner) { RunTweakPage(job.doc.get(), key, designer, owner); },
         QStringLiteral("The page template \"Title Only\" has no area for the subjects' blocks. CompositePage(2464)")},
        {"a page whose objects cannot be placed",
         [&](QWidget *owner) {
             // As the command runs it: what fails before the window exists is reported.
             ReportExceptions([&] { RunTweakPageOn(job.doc.get(), key, unplaceable, true, false, designer, owner); });
         },
         QString()},
    };
    for (const TweakCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the count of one below is that case's own.
        dialogs.messageBoxes.clear();
        QWidget owner;
        owner.show();
        // A tweak window that opens anyway is closed again from its own loop (and a loop that
        // does not end then ends the run with the reason instead of hanging it).
        bool opened = false;
        // Fires as soon as an event loop runs: the tweak window's own loop if one opens, otherwise
        // the processEvents after the run. Tied to owner, so it cannot fire after owner is gone.
        QTimer::singleShot(0, &owner, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *tweak = dynamic_cast<CTweakPageFrame *>(w); tweak && tweak->isVisible()) {
                    opened = true;
                    // The answer is put in place before close(), so a question asked while closing
                    // is answered with No and the loop can end.
                    dialogs.messageBoxAnswers.assign({IDNO});
                    tweak->close();
                }
        });
        QTimer hang;
        hang.setSingleShot(true);
        QObject::connect(&hang, &QTimer::timeout, [] {
            std::fprintf(stderr, "Tweak page of a page that cannot be built or drawn: its loop did not end\n");
            std::fflush(nullptr);
            // Ends the process at once, because a nested loop that will not return cannot be left
            // from a timer. _Exit need not flush streams, hence the fflush before it.
            std::_Exit(1);
        });
        hang.start(60000);
        c.run(&owner);
        hang.stop();
        // If the run never entered a loop, the single-shot timer is still waiting; this lets it
        // look for a window before opened is checked.
        QApplication::processEvents();
        EXPECT_FALSE(opened) << "no tweak window for a page that cannot be built or drawn";
        EXPECT_EQ(dialogs.messageBoxes.size(), 1u) << "the failure is reported once";
        // The count above is not a fatal check, so an empty list can reach this point and must not
        // be indexed.
        if (!c.says.isEmpty() && !dialogs.messageBoxes.empty()) {
            EXPECT_EQ(dialogs.messageBoxes[0].text, c.says) << "which template, and what is wrong in it";
        }
        EXPECT_TRUE(owner.isEnabled());
        EXPECT_FALSE(IsTweakPageRunning());
    }
    GetPageDesignCatalog().Clear();
    GetBlockDesignCatalog().Clear();
    ResetDesignDefaultSizes();
}

} // namespace

// The Form pages preview with scripted pages: building once per cache, one image per idle
// event with the visible composite first, incremental drawing, the page commands and the
// description pop-up.

#include "images/ImageJobFixture.h"
#include "tests/screens/FailingPictures.h"

#include "common/AppEvents.h"
#include "composite/DocumentComposite.h"
#include "composite/Page.h"
#include "controls/GridTitleTip.h"
#include "design/Design.h"
#include "design/DesignCatalog.h"
#include "engine/imaging/FillObject.h"
#include "support/Deadline.h"
#include "document/DocumentEvents.h"
#include "document/DocumentFoldersEvents.h"
#include "platform/com/ComError.h"
#include "platform/ui/DialogSeam.h"
#include "screens/forms/PagePreviewView.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

// What one fake page is told to do. The page factory copies the script into each page it makes, so
// the counters below run down per page object, and a page built again after a cache drop starts
// with the full counts.
struct PreviewScript
{
    bool throwBuild = false;
    bool multi = false;
    int count = 1;
    // Pictures still to load. LoadNextImage takes one off per success, and HasPendingImages stays
    // true until this reaches zero.
    int pending = 0;
    int layoutPolls = 0; // UpdateLayout answers "still arranging" this many times first
    int startIndex = 0;  // the page index a freshly built page reports
    // The frames are measured from their centre: a frame at 4, 5 with size 2 x 2 covers 3 to 5
    // across and 4 to 6 down.
    std::map<QString, jvqImage::Frame> blocks; // subject -> block frame, inches
    bool throwImages = false; // every look at the page's pictures fails, as a damaged job's do
};

// Lives in the fixture, outside the pages, so the counts add up over every page object made for
// the same composite.
struct PreviewLog
{
    std::map<QString, int> builds;
    std::vector<QString> loads;
    // The subject passed to each Draw call, in call order. When a freshly loaded picture is drawn,
    // it is the number LoadNextImage handed out.
    std::vector<int> drawSubjects;
};

// Plays both roles the view needs in one object: it is the CPage that gets drawn and the
// CPreviewPage that gets built, polled and loaded. Page() therefore returns the object itself, and
// both sides see the same page index.
class ScriptedPreviewPage : public CPage, public CPreviewPage
{
public:
    // The start index is read from m_script, not from the script parameter, which has been moved
    // from by then. This relies on m_script being declared before m_index.
    ScriptedPreviewPage(const QString &key, PreviewScript script, PreviewLog *log)
        : CPage(nullptr), m_key(key), m_script(std::move(script)), m_log(log), m_index(m_script.startIndex)
    {
    }
    CPage &Page() override { return *this; }
    bool IsMultiPage() override { return m_script.multi; }
    QString HitTestItem(const jvqImage::TJvqPoint &point, jvqImage::Frame *frame) override
    {
        if (m_script.throwImages)
            ThrowComError(E_FAIL);
        // Compares the distance to each block's centre with half its size, edges included.
        // Overlapping blocks are decided by the order of the map's keys, and the first match wins.
        for (const auto &[subject, block] : m_script.blocks)
            if (std::abs(point.x - block.cx) <= block.width / 2 && std::abs(point.y - block.cy) <= block.height / 2) {
                if (frame)
                    *frame = block;
                return subject;
            }
        return {};
    }
    jvqImage::TJvqSize GetPageSize() override { return {jvqImage::UNITS_INCH, 8, 10}; }
    std::shared_ptr<jvqImage::IFrameObject> GetImage(std::int32_t) override
    {
        if (m_script.throwImages)
            ThrowComError(E_FAIL);
        return nullptr;
    }
    void BuildPageImage() override
    {
        // Counted before the throw, so a failed attempt shows up in the log as well and a test can
        // tell one failure from repeated tries.
        ++m_log->builds[m_key];
        if (m_script.throwBuild)
            throw std::runtime_error("no page");
    }
    bool HasPendingImages() override { return m_script.pending > 0; }
    // Each negative answer uses up one poll: with layoutPolls at 2 the calls return false, false
    // and then true.
    bool UpdateLayout() override
    {
        if (m_script.layoutPolls > 0) {
            --m_script.layoutPolls;
            return false;
        }
        return true;
    }
    bool LoadNextImage(std::int32_t *loaded) override
    {
        if (m_script.pending <= 0)
            return false;
        // The throw comes before any counter moves, so a failing page keeps its pending count and
        // goes on claiming that it has pictures left.
        if (m_script.throwImages)
            ThrowComError(STG_E_FILENOTFOUND);
        --m_script.pending;
        // Pictures are numbered from 1 in the order they load.
        ++m_loaded;
        if (loaded)
            *loaded = m_loaded;
        m_log->loads.push_back(m_key);
        return true;
    }
    std::int32_t GetPageCount() override { return m_script.count; }
    std::int32_t GetPageIndex() override { return m_index; }
    std::int32_t SetPageIndex(std::int32_t index) override
    {
        // The swap stores the new index and leaves the previous one in the parameter, which is
        // what gets returned. There is no range check, so -1, the static version, is accepted like
        // any other index.
        std::swap(index, m_index);
        return index;
    }
    void Draw(PAGE_DRAW request) override
    {
        // Logged ahead of the throw, so that failed draws are recorded too.
        m_log->drawSubjects.push_back(request.subject);
        if (m_script.throwImages)
            ThrowComError(E_FAIL);
        CPage::Draw(request);
    }

private:
    QString m_key;
    PreviewScript m_script;
    // Not owned. It points into the fixture and has to outlive the page.
    PreviewLog *m_log;
    int m_loaded = 0;
    int m_index;
};

// Counts the paints a widget receives.
class PreviewPaintCounter : public QObject
{
public:
    // The filter needs no removal: Qt drops an event filter object when that object is destroyed.
    explicit PreviewPaintCounter(QWidget *watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the paint go on to the widget, so counting does not change what is
        // drawn.
        return false;
    }
    int paints = 0;
};

// Masks off the alpha byte, so an opaque white 0xFFFFFFFF compares equal to 0xFFFFFF.
QRgb PreviewPixel(const QImage &image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// The pages point to the log and the factory reads the scripts, so the view is declared last and
// is also destroyed first in TearDown.
struct PagePreviewTest : ::testing::Test {
    imagejob::ImageJob job;
    std::map<QString, PreviewScript> scripts;
    PreviewLog log;
    bool popup = false;
    std::unique_ptr<CCompositeFormImagesView> view;

    void SetUp() override
    {
        // With base units of 8 x 16, one dialog unit is 8 / 4 = 2 pixels across and 16 / 8 = 2
        // pixels down. The pixel positions in the tests depend on this.
        CCompositeFormImagesView::SetBaseUnits(8, 16);
    }
    void TearDown() override
    {
        view.reset();
    }

    void Make(bool show = true)
    {
        // The option's getter and setter are bound to the popup member, so a test can switch the
        // option or see it switched. The factory looks up the script when a page is made, and a
        // key without an entry gets a default script: a single page with nothing to load.
        view = std::make_unique<CCompositeFormImagesView>(
            job.doc.get(), FormsOption{[this] { return popup; }, [this](bool on) { popup = on; }}, nullptr, [this](CTheDocument *, const QString &key) -> std::unique_ptr<CPreviewPage> {
                return std::make_unique<ScriptedPreviewPage>(key, scripts[key], &log);
            });
        view->resize(300, 400);
        if (show) {
            view->show();
            QApplication::setActiveWindow(view.get());
            view->Cells()->setFocus();
            QApplication::processEvents();
        }
    }
    void Show(std::vector<QString> keys)
    {
        view->SetComposites(ID_LIST(keys));
        // Lets the paint run, which builds the page of the visible composite.
        QApplication::processEvents();
    }
    // Grabbing renders the viewport and so goes through its paint code. A visible page that is not
    // cached gets built by this call.
    QImage Grab() { return view->Cells()->viewport()->grab().toImage(); }
    bool Enabled(int id) { return QueryCommand(*view, id).enabled; }
    bool Checked(int id) { return QueryCommand(*view, id).checked; }
    void Idle(int times)
    {
        for (int i = 0; i < times; ++i)
            RaiseIdleTimeEvent();
    }
};

// The commands that move within a page set, as opposed to those that move between composites.
const int kPageCommands[] = {CCompositeFormImagesView::ID_PREV_PAGE, CCompositeFormImagesView::ID_NEXT_PAGE, CCompositeFormImagesView::ID_FIRST_PAGE, CCompositeFormImagesView::ID_LAST_PAGE, CCompositeFormImagesView::ID_STATIC_PAGE};

TEST_F(PagePreviewTest, EmptySelectionLeavesOnlyThePopupCommand)
{
    Make();
    Show({});
    EXPECT_EQ(view->Cells()->GetItemCount(), 0);
    for (int id : {CCompositeFormImagesView::ID_NEXT_COMPOSITE, CCompositeFormImagesView::ID_PREV_COMPOSITE, CCompositeFormImagesView::ID_PREV_PAGE, CCompositeFormImagesView::ID_NEXT_PAGE, CCompositeFormImagesView::ID_FIRST_PAGE, CCompositeFormImagesView::ID_LAST_PAGE, CCompositeFormImagesView::ID_STATIC_PAGE})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(CCompositeFormImagesView::ID_DESCRIPTION_POPUP));
    for (int id : kPageCommands)
        EXPECT_FALSE(view->ToolAction(id)->isEnabled()) << id;
}

TEST_F(PagePreviewTest, ThrowingBuildShowsFramedCellAndNeverBlocksTheOthers)
{
    scripts["A"].throwBuild = true;
    scripts["B"].pending = 2;
    Make();
    Show({"A", "B"});
    const QImage shot = Grab();
    const QRect cell = view->Cells()->GetCellRect(0);
    // A page that could not be built leaves the plain grey background in the cell, without a white
    // sheet. The next three checks find the frame around it: light on the left, dark on the right
    // and at the bottom.
    EXPECT_EQ(PreviewPixel(shot, cell.center().x(), cell.center().y()), 0xC0C0C0u);
    EXPECT_EQ(PreviewPixel(shot, cell.left(), cell.top() + 5), 0xFFFFFFu);
    EXPECT_EQ(PreviewPixel(shot, cell.right(), cell.top() + 5), 0x404040u);
    EXPECT_EQ(PreviewPixel(shot, cell.left() + 5, cell.bottom()), 0x404040u);

    // Six events for two pictures: the spare ones would show up as extra loads or as another build
    // of A if the failed page were tried again.
    Idle(6);
    EXPECT_EQ(log.loads, (std::vector<QString>{"B", "B"}));
    EXPECT_EQ(log.builds["A"], 1); // not built again while cached
    EXPECT_FALSE(view->IsWorkPending());
    for (int id : kPageCommands)
        EXPECT_FALSE(Enabled(id)) << id;

    // Only dropping the cache builds it again.
    ItemEvent e;
    // An item event empties the whole cache. The grab that follows paints the visible cell and so
    // makes the second attempt at A.
    job.doc->Fire(&e);
    EXPECT_EQ(view->CachedCount(), 0u);
    Grab();
    EXPECT_EQ(log.builds["A"], 2);
}

TEST_F(PagePreviewTest, FailingPicturesNeverLeaveTheHandlers)
{
    ui::RecordingDialogs boxes;
    // Message boxes raised while this scope is alive go to the recorder, so the test can go
    // through them at the end.
    ui::ScopedDialogs scope(boxes);
    scripts["A"].throwImages = true;
    scripts["A"].pending = 2;
    scripts["A"].blocks[QStringLiteral("s1")] = jvqImage::Frame(jvqImage::UNITS_INCH, 4, 5, 8, 10);
    scripts["B"].pending = 1;
    popup = true;
    Make();
    Show({"A", "B"});
    // A fails each time it is asked for a picture and keeps its pending count, so these events
    // also show that it does not keep B from its turn.
    Idle(4);
    QWidget *cells = view->Cells()->viewport();
    failing_pictures::ExerciseHandlers(cells, view->Cells()->GetCellRect(0).center());
    QTest::mouseMove(cells, view->Cells()->GetCellRect(0).center() + QPoint(3, 3));
    Idle(4);
    failing_pictures::ExerciseHandlers(view.get(), QPoint(4, 4));
    // The other page goes on loading and drawing.
    EXPECT_EQ(std::count(log.loads.begin(), log.loads.end(), QStringLiteral("B")), 1);
    for (const auto &box : boxes.messageBoxes)
        EXPECT_FALSE(box.text.isEmpty());
}

TEST_F(PagePreviewTest, OneImagePerIdleEventVisibleFirstDrawnIncrementally)
{
    scripts["A"].pending = 1;
    scripts["B"].pending = 2;
    scripts["C"].pending = 2;
    scripts["C"].layoutPolls = 2;
    Make();
    Show({"A", "B", "C"});
    ExecuteCommand(*view, CCompositeFormImagesView::ID_NEXT_COMPOSITE); // B is visible
    QApplication::processEvents();
    // Scrolling to B painted the whole page and logged those draws. Clearing the log leaves just
    // the draws caused by loading pictures.
    log.drawSubjects.clear();

    std::vector<std::size_t> after;
    for (int i = 0; i < 8; ++i) {
        IdleTimeEvent e;
        AppEventSource().Fire(&e);
        // While pictures are left to load the view asks for more idle time, so the
        // program keeps raising it without input; once all are in, it asks for none.
        EXPECT_EQ(e.moreIdle != 0, view->IsWorkPending()) << i;
        after.push_back(log.loads.size());
    }
    // B, B, then A; C answers "arranging" twice before its images come.
    EXPECT_EQ(log.loads, (std::vector<QString>{"B", "B", "A", "C", "C"}));
    // The running total after each event: B at 1 and 2, A at 3, two events without a load while C
    // is arranging, C at 4 and 5, and nothing left for the eighth.
    EXPECT_EQ(after, (std::vector<std::size_t>{1, 2, 3, 3, 3, 4, 5, 5}));
    // Each image of the visible page was drawn at once, only its own subject's cell.
    EXPECT_EQ(log.drawSubjects, (std::vector<int>{1, 2}));
    EXPECT_FALSE(view->IsWorkPending());
    // Sent once everything is loaded: a view that still asked for idle time here would keep the
    // program busy for nothing.
    IdleTimeEvent quiet;
    AppEventSource().Fire(&quiet);
    EXPECT_EQ(quiet.moreIdle, 0);
}

TEST_F(PagePreviewTest, PageCommandsFollowThePageSet)
{
    scripts["single"] = PreviewScript();
    scripts["set"].multi = true;
    scripts["set"].count = 3;
    scripts["set"].startIndex = 1; // the view, not the page, decides where a built set starts
    scripts["empty"].multi = true;
    scripts["empty"].count = 0;
    Make();
    Show({"single", "set", "empty"});
    // The visible composite is a single page, so none of the page commands applies. Moving between
    // composites depends on the position in the list instead: next works on the first one,
    // previous does not.
    for (int id : kPageCommands)
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(CCompositeFormImagesView::ID_NEXT_COMPOSITE));
    EXPECT_FALSE(Enabled(CCompositeFormImagesView::ID_PREV_COMPOSITE));

    ExecuteCommand(*view, CCompositeFormImagesView::ID_NEXT_COMPOSITE);
    // The command states are computed on each query, but the tool bar's actions have to be
    // refreshed before the button can be clicked.
    view->UpdateToolBar();
    ASSERT_EQ(view->Cells()->GetTopIndex(), 1);
    // The script reports index 1 for a new page, so a 0 here shows that the view set the index
    // itself after building.
    EXPECT_EQ(view->GetPageEntry("set").page->Page().GetPageIndex(), 0);
    struct Row
    {
        int id;
        bool enabled;
    };
    for (const Row &r : {Row{CCompositeFormImagesView::ID_PREV_PAGE, false}, Row{CCompositeFormImagesView::ID_NEXT_PAGE, true}, Row{CCompositeFormImagesView::ID_FIRST_PAGE, false}, Row{CCompositeFormImagesView::ID_LAST_PAGE, true}, Row{CCompositeFormImagesView::ID_STATIC_PAGE, true}})
        EXPECT_EQ(Enabled(r.id), r.enabled) << r.id;

    // The toolbar's Last button, clicked.
    QWidget *last = view->ToolBar()->widgetForAction(view->ToolAction(CCompositeFormImagesView::ID_LAST_PAGE));
    ASSERT_NE(last, nullptr);
    QTest::mouseClick(last, Qt::LeftButton);
    // With three pages the indexes run from 0 to 2. At 2 there is no next page, and both the
    // command and its button must say so.
    EXPECT_EQ(view->GetPageEntry("set").page->Page().GetPageIndex(), 2);
    EXPECT_FALSE(Enabled(CCompositeFormImagesView::ID_NEXT_PAGE));
    EXPECT_FALSE(view->ToolAction(CCompositeFormImagesView::ID_NEXT_PAGE)->isEnabled());
    EXPECT_TRUE(Enabled(CCompositeFormImagesView::ID_PREV_PAGE));

    ExecuteCommand(*view, CCompositeFormImagesView::ID_STATIC_PAGE);
    // The static version has index -1, outside the range of the ordinary pages. Executing the
    // command a second time goes back to page 0, not to page 2 where the set stood before.
    EXPECT_EQ(view->GetPageEntry("set").page->Page().GetPageIndex(), -1);
    EXPECT_TRUE(Checked(CCompositeFormImagesView::ID_STATIC_PAGE));
    ExecuteCommand(*view, CCompositeFormImagesView::ID_STATIC_PAGE);
    EXPECT_EQ(view->GetPageEntry("set").page->Page().GetPageIndex(), 0);
    EXPECT_FALSE(Checked(CCompositeFormImagesView::ID_STATIC_PAGE));

    // A rebuilt page loses its page index: it starts again at its first page.
    ExecuteCommand(*view, CCompositeFormImagesView::ID_LAST_PAGE);
    ASSERT_EQ(view->GetPageEntry("set").page->Page().GetPageIndex(), 2);
    CompositeChangedEvent dropped(QStringLiteral("set"));
    job.doc->Fire(&dropped);
    EXPECT_FALSE(view->HasCachedEntry("set"));
    // The event dropped the entry, and GetPageEntry builds the page when it is missing, which
    // makes this the second build of the set.
    EXPECT_EQ(view->GetPageEntry("set").page->Page().GetPageIndex(), 0);
    EXPECT_EQ(log.builds["set"], 2);
    EXPECT_FALSE(Checked(CCompositeFormImagesView::ID_STATIC_PAGE));

    // A set without pages starts at its static version.
    ExecuteCommand(*view, CCompositeFormImagesView::ID_NEXT_COMPOSITE);
    // With a count of 0 there is no page 0 to start at, so the view picks -1.
    EXPECT_EQ(view->GetPageEntry("empty").page->Page().GetPageIndex(), -1);
    EXPECT_FALSE(Enabled(CCompositeFormImagesView::ID_NEXT_COMPOSITE));
}

TEST_F(PagePreviewTest, EventsDropWhatTheyShould)
{
    scripts["A"].pending = 1;
    Make();
    Show({"A", "B"});
    Idle(4);
    ASSERT_TRUE(view->HasCachedEntry("A"));
    ASSERT_TRUE(view->HasCachedEntry("B"));
    ASSERT_FALSE(view->IsWorkPending());

    // A composite that is not shown must leave both cached pages alone and must not bring back any
    // idle work.
    CompositeChangedEvent unknown(QStringLiteral("Z"));
    job.doc->Fire(&unknown);
    EXPECT_EQ(view->CachedCount(), 2u);
    EXPECT_FALSE(view->IsWorkPending());

    CompositeChangedEvent changed(QStringLiteral("B"));
    job.doc->Fire(&changed);
    EXPECT_TRUE(view->HasCachedEntry("A"));
    EXPECT_FALSE(view->HasCachedEntry("B"));
    // Dropping B's page leaves a shown composite without one, and that counts as pending work
    // until it is built again.
    EXPECT_TRUE(view->IsWorkPending());

    // A change of designs can touch any page, so it clears the cache instead of a single entry.
    DesignsChange designs;
    AppEventSource().Fire(&designs);
    EXPECT_EQ(view->CachedCount(), 0u);

    // A change of a shown composite without a cached page only repaints it: the pages of
    // the others stay cached and nothing is built until the paint needs the page.
    Idle(4);
    ExecuteCommand(*view, CCompositeFormImagesView::ID_NEXT_COMPOSITE); // B is visible
    QApplication::processEvents();
    ASSERT_EQ(view->Cells()->GetTopIndex(), 1);
    AppEventSource().Fire(&designs);
    EXPECT_EQ(view->CachedCount(), 0u);
    QApplication::processEvents(); // the shown page is drawn again, and so built again
    EXPECT_TRUE(view->HasCachedEntry("B")) << "built again by its paint";
    // Puts A back into the cache by hand, since the paint built just the visible B. The event for
    // B then has another page that it must leave cached.
    view->GetPageEntry("A");
    const int buildsA = log.builds["A"], buildsB = log.builds["B"];
    PreviewPaintCounter counter(view->Cells()->viewport());
    // Runs any paint still waiting from the steps above, so that paints counted later come from
    // the event alone.
    QApplication::processEvents();
    ASSERT_EQ(counter.paints, 0);
    CompositeChangedEvent uncached(QStringLiteral("B"));
    job.doc->Fire(&uncached);
    EXPECT_TRUE(view->HasCachedEntry("A"));
    EXPECT_FALSE(view->HasCachedEntry("B"));
    // The count is unchanged right after the event: dropping happens at once, while building waits
    // for the paint run by processEvents below.
    EXPECT_EQ(log.builds["B"], buildsB);
    QApplication::processEvents();
    EXPECT_GE(counter.paints, 1) << "the changed composite is repainted";
    EXPECT_EQ(log.builds["A"], buildsA) << "the other page is not rebuilt";
    EXPECT_EQ(log.builds["B"], buildsB + 1) << "built once, by its paint";

    // Closing the document clears the list of shown composites as well as the grid, so the view
    // keeps no ids of a closed job.
    FileCloseEvent closed;
    job.doc->Fire(&closed);
    EXPECT_EQ(view->Cells()->GetItemCount(), 0);
    EXPECT_TRUE(view->Shown().empty());
}

TEST_F(PagePreviewTest, PageAreaIsInsetByFiveDialogUnits)
{
    // Five dialog units are 5 x 2 = 10 pixels on each side, so 200 x 300 shrinks to 180 x 280.
    EXPECT_EQ(CCompositeFormImagesView::PageArea(QRect(0, 0, 200, 300)), QRect(10, 10, 180, 280));
    Make();
    Show({"A"});
    const QImage shot = Grab();
    const QRect cell = view->Cells()->GetCellRect(0);
    EXPECT_EQ(PreviewPixel(shot, cell.center().x(), cell.center().y()), 0xFFFFFFu); // the sheet
    // Five pixels in from the left is still inside the 10 pixel margin, so the background shows.
    EXPECT_EQ(PreviewPixel(shot, cell.left() + 5, cell.center().y()), 0xC0C0C0u);   // outside the page area
}

TEST_F(PagePreviewTest, PopupShowsTheSubjectUnderTheMouse)
{
    const QString subject = job.doc->AddItem(QString(), QStringLiteral("Anna"), CDetailsValues());
    const QString tag = job.doc->GetItemTagText(subject);
    ASSERT_FALSE(tag.isEmpty());
    // A block in the middle of an 8 x 10 inch page.
    scripts["A"].blocks[subject] = jvqImage::Frame(jvqImage::UNITS_INCH, 4, 5, 2, 2);
    Make();
    Show({"A"});
    // The page's drawn rectangle is filled in by painting, so the page has to be painted before it
    // is read below.
    Grab();
    const QRect drawn = view->GetPageEntry("A").drawn;
    ASSERT_FALSE(drawn.isEmpty());
    QWidget *viewport = view->Cells()->viewport();
    auto move = [&](QPoint at) {
        // Sent straight to the viewport, so the result does not depend on where the real mouse
        // pointer is.
        QMouseEvent e(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    };
    const QPoint centre = drawn.center();
    // Three pixels in is on the page but well outside the block, which covers 3 to 5 of 8 inches
    // across and 4 to 6 of 10 down.
    const QPoint corner = drawn.topLeft() + QPoint(3, 3);

    struct Case
    {
        bool on;
        QPoint at;
        bool shown;
    } cases[] = {{false, centre, false}, {true, corner, false}, {true, centre, true}};
    for (const Case &c : cases) {
        // Hidden before each move, so a tip left over from an earlier case cannot pass for a new
        // one.
        view->TitleTip()->Hide();
        popup = c.on;
        move(c.at);
        EXPECT_EQ(view->TitleTip()->isVisible(), c.shown) << c.on << " " << c.at.x();
    }
    EXPECT_EQ(view->TitleTip()->ShownText(), QStringLiteral(" ") + tag + QStringLiteral(" "));
    // In bold: the tip is as wide as the text set in the bold font, which differs from the
    // same text in the regular weight.
    QFont bold(QApplication::font().family());
    bold.setPixelSize(14); // 7.2 points at 16 pixels a dialog unit height
    bold.setBold(true);
    QFont regular = bold;
    regular.setBold(false);
    const QString padded = view->TitleTip()->ShownText();
    // If both weights were equally wide, the width check below could not tell whether the tip is
    // bold.
    ASSERT_NE(QFontMetrics(bold).horizontalAdvance(padded), QFontMetrics(regular).horizontalAdvance(padded));
    EXPECT_EQ(view->TitleTip()->width(), QFontMetrics(bold).horizontalAdvance(padded));
    // Centred on the block, its bottom on the block's bottom edge.
    const QRect tip(viewport->mapFromGlobal(view->TitleTip()->geometry().topLeft()), view->TitleTip()->size());
    // The block is centred at 5 of 10 inches and 2 high, so its bottom edge lies at 6 / 10 of the
    // drawn height. Across, its centre at 4 of 8 inches is the middle of the page. The checks
    // allow 2 pixels for rounding.
    const int blockBottom = drawn.top() + drawn.height() * 6 / 10;
    EXPECT_NEAR(tip.top() + tip.height(), blockBottom, 2);
    EXPECT_NEAR(tip.left() + tip.width() / 2, drawn.left() + drawn.width() / 2, 2);

    // The command toggles the option.
    popup = false;
    ExecuteCommand(*view, CCompositeFormImagesView::ID_DESCRIPTION_POPUP);
    EXPECT_TRUE(popup);
    EXPECT_TRUE(Checked(CCompositeFormImagesView::ID_DESCRIPTION_POPUP));
}

} // namespace

// A real composite page of the class fixture, filled in by the view's idle steps.
#include "composite/CompositePage.h"
#include "composite/Render.h"
#include "tests/composite/PageFixture.h"

#include <QPainter>
#include <QThread>

namespace {

struct PagePreviewRealTest : pagefixture::ClassPage {
    void SetUp() override { CCompositeFormImagesView::SetBaseUnits(8, 16); }
};

TEST_F(PagePreviewRealTest, FixturePageFillsInOverIdleEventsAndEndsAsItsOwnPreview)
{
    // Without a page factory the view makes real composite pages, so the whole chain of arranging,
    // loading and drawing is run.
    CCompositeFormImagesView view(&job.Doc(), FormsOption());
    view.resize(420, 380);
    view.show();
    QApplication::processEvents();
    view.SetComposites(ID_LIST(std::vector<QString>{job.composite}));
    QApplication::processEvents();

    int steps = 0;
    // The limit turns a page that never finishes into a failed assertion instead of a test that
    // hangs.
    for (int i = 0; i < 20000 && view.IsWorkPending(); ++i) {
        RaiseIdleTimeEvent();
        ++steps;
        if (view.IsWorkPending())
            QThread::msleep(1); // the arrangement runs on its worker
    }
    ASSERT_FALSE(view.IsWorkPending());
    EXPECT_GE(steps, 2); // the portraits came over several idle events, not in one go
    CCompositeFormImagesView::PAGE_ENTRY &entry = view.GetPageEntry(job.composite);
    ASSERT_TRUE(entry.page);
    EXPECT_FALSE(entry.page->Page().HasPendingImages());

    // Both images are brought to the same format, so that pixels can be compared one by one.
    const QImage shot = view.Cells()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect cell = view.Cells()->GetCellRect(0);
    const QRect area = CCompositeFormImagesView::PageArea(cell);
    QImage own(shot.size(), QImage::Format_RGB32);
    own.fill(QColor(0xC0, 0xC0, 0xC0));
    jvqImage::RECT placed{};
    {
        QPainter painter(&own);
        // Draws the finished page in one go into a separate image, as the reference for what the
        // view put together in steps. QRect's right and bottom are the last pixels inside, while
        // RECT's lie one past them, hence the + 1. A QRect from 10 with width 180 has right 189
        // and becomes 190.
        RenderPagePreview(&painter, jvqImage::RECT{area.left(), area.top(), area.right() + 1, area.bottom() + 1},
                          &entry.page->Page(), jvqImage::TJvqSize(jvqImage::UNITS_PARENT, 1, 1), 0, false, 0, &placed);
    }
    // Guards the comparison below, which would find no differences in an empty area.
    ASSERT_GT(placed.right - placed.left, 100);
    // The reverse conversion: one is taken off to get from the RECT's outer edge to the last pixel
    // inside.
    EXPECT_EQ(entry.drawn, QRect(QPoint(placed.left, placed.top), QPoint(placed.right - 1, placed.bottom - 1)));
    int differing = 0;
    for (int y = placed.top; y < placed.bottom; ++y)
        for (int x = placed.left; x < placed.right; ++x) {
            // A pixel counts as different when its worst colour channel is off by more than 2,
            // which leaves room for rounding.
            const QColor a = shot.pixelColor(x, y), b = own.pixelColor(x, y);
            differing += std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                   std::abs(a.blue() - b.blue())})
                         > 2;
        }
    EXPECT_EQ(differing, 0);
}

// The page template saved again on disk while its page is shown: the watched folder is read
// again and the preview draws the new template at once, with no input to start idle work.
TEST_F(PagePreviewRealTest, APageTemplateRewrittenOnDiskIsDrawnAgainAtOnce)
{
    ResetTemplateFolderChoice();
    StartTemplateFolderWatch({});
    UseDefaultTemplateFolders(templates.dir.path());
    // Makes sure that the template in the fixture's folder was really picked up, since the test
    // rewrites exactly that one.
    ASSERT_TRUE(GetPageDesignCatalog().Contains(pagefixture::kPageTemplate));
    CCompositeFormImagesView view(&job.Doc(), FormsOption());
    view.resize(420, 380);
    view.show();
    QApplication::processEvents();
    view.SetComposites(ID_LIST(std::vector<QString>{job.composite}));
    for (int i = 0; i < 20000 && view.IsWorkPending(); ++i) {
        RaiseIdleTimeEvent();
        if (view.IsWorkPending())
            QThread::msleep(1);
    }
    QApplication::processEvents();
    const QRect drawn = view.GetPageEntry(job.composite).drawn;
    ASSERT_GT(drawn.width(), 100);
    // A point of the page where the template leaves the paper white.
    const QImage before = view.Cells()->viewport()->grab().toImage();
    // A negative x means nothing found yet. Both loops test it, so the search stops at the first
    // white point.
    QPoint paper(-1, -1);
    for (int y = drawn.top() + 2; y < drawn.bottom() - 2 && paper.x() < 0; ++y)
        for (int x = drawn.left() + 2; x < drawn.right() - 2 && paper.x() < 0; ++x)
            if (PreviewPixel(before, x, y) == 0xFFFFFFu)
                paper = QPoint(x, y);
    ASSERT_GE(paper.x(), 0);

    // Installed after the grab above, so the paint caused by grabbing is not counted as a redraw.
    PreviewPaintCounter counter(view.Cells()->viewport());
    {
        // Saved again from the designer of another instance: a small red square on that
        // point of the paper, away from the subjects' areas.
        auto other = OpenDesignFile(DESIGN_PATH{1, templates.pagePath}, true);
        const DesignImagePtr image = other->GetCurrentImage(true);
        // The frame is placed by its centre in fractions of the page: a point 60 pixels into a
        // page 300 wide gives 0.2. At a size of 0.03 and a page more than 100 pixels wide, the
        // square is at least 3 pixels across, so it covers the point that is checked later.
        const jvqImage::Frame square(jvqImage::UNITS_PARENT, double(paper.x() - drawn.left()) / drawn.width(),
                                     double(paper.y() - drawn.top()) / drawn.height(), 0.03, 0.03, 0);
        // The colour has red in its lowest byte, so 0x0000ff is pure red, as the check at the end
        // expects.
        image->Add(jvqImage::CreateFill(0x0000ff), QString(), square, jvqImage::Placement{1, square});
        ASSERT_TRUE(other->Save(nullptr));
    }
    const bool redrawn =
        WaitUntil([&] { return counter.paints > 0 && view.HasCachedEntry(job.composite); }, std::chrono::seconds(10));
    EXPECT_TRUE(redrawn) << "the shown page is drawn again without input";
    // Once the page has been rebuilt, its pictures load over idle events as before.
    for (int i = 0; i < 20000 && view.IsWorkPending(); ++i) {
        RaiseIdleTimeEvent();
        if (view.IsWorkPending())
            QThread::msleep(1);
    }
    const QColor after(view.Cells()->viewport()->grab().toImage().pixel(paper));
    // Limits per channel instead of an exact red, so slight blending in the drawing does not
    // matter.
    EXPECT_TRUE(after.red() > 200 && after.green() < 80 && after.blue() < 80) << qPrintable(after.name());
    // The watch and the folder choice are not part of the fixture, so the test puts them back
    // itself.
    StopTemplateFolderWatch();
    ResetTemplateFolderChoice();
}

} // namespace

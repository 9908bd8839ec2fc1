// The composite page's subject lists, page size, layout read from its page template,
// bitmap budgets and the starting and polling of its arrangements.
#include "common/MyException.h"
#include "composite/CompositePage.h"
#include "composite/CompositePageLayout.h"
#include "composite/JobComposites.h"
#include "tests/composite/PageFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

// Named, so that nothing here reaches the other files of a unity build.
namespace compositepagelayout {

using composite::ARRANGEMENT;
using composite::ArrangeFrame;
using composite::LabelSet;
using namespace pagefixture;

namespace {

// Joins the labels in the set's own iteration order, so an expected text has to follow that order:
// the fields Staff and Choir of one area read back as "Choir|Staff".
std::string Labels(const LabelSet &set)
{
    QStringList out;
    for (const QString &l : set)
        out << l;
    return out.join(QLatin1Char('|')).toStdString();
}

// Turns a frame into text with its units, centre and size, so that a failed comparison prints
// readable values. A difference in anything else a frame carries goes unnoticed here.
std::string FrameText(const ArrangeFrame &f)
{
    // QString::arg writes a double with six significant digits by default, so rounding noise from
    // scaling does not make equal frames differ. Tests that need a tighter comparison use
    // EXPECT_NEAR on the single fields.
    return QStringLiteral("%1:%2,%3 %4x%5").arg(f.units).arg(f.cx).arg(f.cy).arg(f.width).arg(f.height).toStdString();
}

// The result keeps the order of the input, so comparing two such lists also checks the order in
// which the layout collected its blocked frames.
std::vector<std::string> FrameTexts(const std::vector<ArrangeFrame> &frames)
{
    std::vector<std::string> out;
    for (const ArrangeFrame &f : frames)
        out.push_back(FrameText(f));
    return out;
}

/// What the page hands the layout, made from the fixture's composite.
struct LayoutInput
{
    composite::PAGE_SUBJECTS subjects;
    composite::PAGE_LAYOUT_SOURCE source;

    // Collects the subjects from the document as it is now. Settings, labels and designs must
    // therefore be stored in the document before a LayoutInput is made; later changes there do not
    // reach this object.
    LayoutInput(CTheDocument &doc, const QString &key, const std::shared_ptr<jvqImage::IImage> &page)
        : subjects(composite::CollectPageSubjects(doc, key))
    {
        source.document = &doc;
        source.pageTemplate = page;
        // These pointers lead into this object's own subjects member, so a copy of a LayoutInput
        // would still read the original. Tests rely on the link: they clear subjects.placed and
        // the next Build sees an empty list.
        source.placed = &subjects.placed;
        // This is a snapshot, unlike the pointers around it. Emptying subjects.unfeatured later
        // would not change it.
        source.hasUnfeatured = !subjects.unfeatured.empty();
        source.categories = &subjects.categories;
        source.itemsSet = &subjects.itemsSet;
        // A folder is named only when the items set holds exactly one; with none or several the id
        // keeps its default.
        if (subjects.itemsSet.foldersIn.size() == 1)
            source.folderId = subjects.itemsSet.foldersIn.At(0);
        // Taken from the stored designs as a starting value. Tests overwrite source.boardPosition
        // to try a page with or without a board.
        source.boardPosition = JobComposites::Of(doc).GetCompositeDesigns(key).boardPlacement;
    }

    // Builds into a fresh layout on each call, so one input can be changed and built repeatedly
    // without results leaking from one build to the next. Version 0 is the general page and
    // version 1 the one with a featured subject.
    ARRANGEMENT::LAYOUT Build(int version, composite::PAGE_LAYOUT_FLAGS *flags = nullptr)
    {
        ARRANGEMENT::LAYOUT layout;
        composite::PAGE_LAYOUT_FLAGS local;
        // The flags are an output that BuildPageLayout takes by reference, so a caller who does
        // not want them still needs an object for it to write to.
        composite::BuildPageLayout(source, version, layout, flags ? *flags : local);
        return layout;
    }
};

std::shared_ptr<jvqImage::CompositeImage> BlankPage()
{
    return jvqImage::CreateCompositeImage(jvqImage::TJvqSize(UNITS_INCH, 10, 8, 0));
}

// Makes a subject blocks area that carries just the properties a test asks for, so that a missing
// property can be told from one with an empty or false value.
std::shared_ptr<jvqImage::IFrameObject> BlocksArea(const QString &grouping = QString(), bool board = false)
{
    auto area = jvqImage::CreateArea(jvqImage::AreaKind::SubjectBlocks);
    // The test is for a null string, not an empty one: QString() leaves the property off, while an
    // empty but non-null text would still be set.
    if (!grouping.isNull())
        area->SetProperty(QStringLiteral("Grouping"), Variant(grouping));
    if (board)
        area->SetProperty(QStringLiteral("Board"), Variant(true));
    return area;
}

} // namespace

using CompositePageSubjects = ClassPage;

// Subjects 0 to 9 match the composite's class, 10 and 11 do not. The handling decides whether
// those two are listed, placed or dropped, while the set of subjects with a page of their own
// stays the same in all three cases.
TEST_F(CompositePageSubjects, UnmatchedSubjectsFollowTheHandlingAndStillGetTheirPages)
{
    CTheDocument &doc = job.Doc();
    const QString key = job.composite;
    // The last subject gets no copy: it has no page of its own whatever the handling.
    CItemsSet items = JobComposites::Of(doc).GetCompositeItemsSet(key);
    // The changed set has to be stored again below, because CollectPageSubjects reads from the
    // document and not from this local value.
    items.noCopyItems.ids.GetForWrite().insert(job.subjects[11]);
    JobComposites::Of(doc).SetCompositeItemsSet(key, items);

    // One handling with its expected lists. A position is the subject's index among the placed
    // ones, or -1 when a page's subject is not placed: subject 10 has the last page and gets -1
    // when listed or ignored, but 10 when put on the page.
    struct Case
    {
        std::uint32_t handling;
        std::string placed, unfeatured;
        std::size_t placedCount;
        std::vector<int> positions; // by page number
    } cases[] = {
        {COMPOSITE_SETTINGS::UnmatchedList, "0 1 2 3 4 5 6 7 8 9", "10 11", 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1}},
        {COMPOSITE_SETTINGS::UnmatchedOnPage, "0 1 2 3 4 5 6 7 8 9 10 11", "", 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {COMPOSITE_SETTINGS::UnmatchedIgnore, "0 1 2 3 4 5 6 7 8 9", "", 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1}},
    };
    // The document is shared by the cases and keeps the previous setting, so each case sets its
    // own handling before collecting.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.handling);
        COMPOSITE_SETTINGS settings = JobComposites::Of(doc).GetCompositeSettings(key);
        settings.unmatched = c.handling;
        JobComposites::Of(doc).SetCompositeSettings(key, settings);
        const composite::PAGE_SUBJECTS s = composite::CollectPageSubjects(doc, key);
        EXPECT_EQ(job.Indexes(s.placed), c.placed);
        EXPECT_EQ(job.Indexes(s.unfeatured), c.unfeatured);
        // Subject 11 is absent even in the case that places it on the composite: being placed and
        // having a page are decided separately.
        EXPECT_EQ(job.Indexes(s.pageSubjects), "0 1 2 3 4 5 6 7 8 9 10");
        std::vector<int> positions;
        for (const auto &[page, position] : s.pagePositions)
            positions.push_back(position);
        EXPECT_EQ(positions, c.positions);
        // An assertion rather than an expectation, since the next lines dereference begin(), which
        // is not allowed on an empty map.
        ASSERT_EQ(s.categories.size(), 1u);
        EXPECT_EQ(s.categories.begin()->first, QStringLiteral("Class 5"));
        EXPECT_EQ(s.categories.begin()->second.size(), c.placedCount);
        EXPECT_EQ(s.subjectInfo.size(), c.placedCount);
        // This covers the unmatched subjects too: when 10 and 11 are placed they are filed under
        // the composite's class like the others.
        for (const auto &[subject, home] : s.subjectInfo)
            EXPECT_EQ(home, QStringLiteral("Class 5"));
    }
}

TEST(CompositePageSize, InchesAsTheyAreMillimetresTruncatedOthersZero)
{
    // The sizes are compared exactly, so this factor and the order of truncating and multiplying
    // must agree with PageSizeInInches to the last bit.
    const double mm = 0.03937007874015748;
    struct Case
    {
        const char *what;
        jvqImage::TJvqSize size;
        double width, height;
    } cases[] = {
        {"millimetres", {jvqImage::UNITS_MM, 203.9, 254.0, 0.25}, 203 * mm, 254 * mm},
        {"inches", {UNITS_INCH, 8.5, 11.25, 0}, 8.5, 11.25},
        {"twips", {jvqImage::UNITS_TWIP, 1440, 1440, 0}, 0, 0},
        {"parent", {jvqImage::UNITS_PARENT, 1, 1, 0}, 0, 0},
    };
    for (const Case &c : cases) {
        const jvqImage::TJvqSize s = composite::PageSizeInInches(c.size);
        EXPECT_EQ(s.units, UNITS_INCH) << c.what;
        EXPECT_EQ(s.width, c.width) << c.what;
        EXPECT_EQ(s.height, c.height) << c.what;
        EXPECT_EQ(s.rotation, 0) << c.what;
    }
}

using CompositePageLayout = ClassPage;

// Reads the fixture's template from the catalog and checks the whole layout at once: frames,
// blocking, board, grouping and the numbering of categories that the arrangements later use.
TEST_F(CompositePageLayout, TheClassTemplateGivesTwoAreasTheStaffCategoryAndTheBoardInTheMarkedArea)
{
    CTheDocument &doc = job.Doc();
    LayoutInput input(doc, job.composite, GetPageDesignCatalog().GetCurrentImage(kPageTemplate, false));
    composite::PAGE_LAYOUT_FLAGS flags;
    const ARRANGEMENT::LAYOUT layout = input.Build(0, &flags);

    ASSERT_EQ(layout.areas.size(), 2u);
    const ARRANGEMENT::AREA &a = layout.areas[0];
    const ARRANGEMENT::AREA &b = layout.areas[1];
    EXPECT_EQ(FrameText(a.frame), FrameText(kAreaA));
    EXPECT_EQ(FrameText(b.frame), FrameText(kAreaB));
    // The spacer comes before area B in the template, so it blocks area A only; the list
    // (there are unfeatured subjects) and the title block both.
    EXPECT_EQ(FrameTexts(a.blocked), FrameTexts({kSpacer, kList, kTitle}));
    EXPECT_EQ(FrameTexts(b.blocked), FrameTexts({kList, kTitle}));
    // The number is the placement taken from the composite's designs, and 0 stands for an area
    // without the board.
    EXPECT_EQ(a.boardPosition, 1);
    EXPECT_EQ(b.boardPosition, 0) << "two areas: only the one marked \"Board\"";
    EXPECT_FALSE(a.grouped);
    EXPECT_TRUE(b.grouped);
    EXPECT_EQ(Labels(b.labels), "Staff");

    // The map goes from area index to category number. An ungrouped area has -1, and real
    // categories are numbered from 1 in the order the areas introduce them.
    EXPECT_EQ(layout.areaCategories, (std::map<int, int>{{0, -1}, {1, 1}}));
    EXPECT_EQ(Labels(layout.categoryNumbers.at(1)), "Staff");
    EXPECT_EQ(layout.categories.at(LabelSet{QStringLiteral("Staff")}).subjectCount, 2);
    // Only the two carriers of the label are listed; subjects without a category have no entry at
    // all.
    EXPECT_EQ(layout.subjectCategories,
              (std::map<QString, int>{{job.subjects[2], 1}, {job.subjects[5], 1}}));
    EXPECT_EQ(layout.scaleX, 1);
    EXPECT_EQ(layout.offsetX, 0);
    EXPECT_FALSE(flags.multiPage);
    EXPECT_FALSE(flags.hasMainBlock);
}

// Ignoring unmatched subjects leaves the unfeatured list empty, so hasUnfeatured is false and the
// list's frame disappears from both areas. The spacer and title go on blocking as before.
TEST_F(CompositePageLayout, WithoutUnfeaturedSubjectsTheListAreaBlocksNothing)
{
    CTheDocument &doc = job.Doc();
    // The setting must be stored before the LayoutInput below is made, because its constructor
    // collects the subjects.
    COMPOSITE_SETTINGS settings = JobComposites::Of(doc).GetCompositeSettings(job.composite);
    settings.unmatched = COMPOSITE_SETTINGS::UnmatchedIgnore;
    JobComposites::Of(doc).SetCompositeSettings(job.composite, settings);
    LayoutInput input(doc, job.composite, GetPageDesignCatalog().GetCurrentImage(kPageTemplate, false));
    const ARRANGEMENT::LAYOUT layout = input.Build(0);
    ASSERT_EQ(layout.areas.size(), 2u);
    EXPECT_EQ(FrameTexts(layout.areas[0].blocked), FrameTexts({kSpacer, kTitle}));
    EXPECT_EQ(FrameTexts(layout.areas[1].blocked), FrameTexts({kTitle}));
}

// Places one blocks area and four later objects, then builds both versions. Recording the mode of
// each usage question shows which objects are asked about at all, besides which ones end up
// blocking.
TEST_F(CompositePageLayout, ObjectsOutOfTheBuildModeOrMarkedWatermarkNeverBlock)
{
    CTheDocument &doc = job.Doc();
    auto page = BlankPage();
    // The area goes in first because an object blocks only the areas that come before it in the
    // template; added last, it would have nothing blocked and the test would prove nothing.
    Put(page, BlocksArea(), kAreaA);
    auto watermark = Text(QStringLiteral("proof"));
    watermark->SetProperty(QStringLiteral("watermark"), Variant(true));
    Put(page, watermark, InchBox(1, 1, 1, 1));
    auto onlyRotated = Text(QStringLiteral("rotated only"));
    onlyRotated->SetProperty(QStringLiteral("usage"), Variant(QStringLiteral("0/0")));
    Put(page, onlyRotated, InchBox(2, 2, 1, 1));
    Put(page, jvqImage::CreateHolder(jvqImage::HolderKind::Hole), InchBox(3, 3, 1, 1));
    Put(page, jvqImage::CreateArea(jvqImage::AreaKind::MainSubjectBlock), InchBox(4, 4, 2, 1));

    LayoutInput input(doc, job.composite, page);
    // A stand-in for the page's usage rule: "0/0" objects belong to the featured page only.
    std::vector<int> modesAsked;
    // Only the object with usage "0/0" depends on the mode. The other three are reported as used
    // in both, so whatever keeps them from blocking must come from the layout itself.
    input.source.isUsed = [&](const std::shared_ptr<jvqImage::IFrameObject> &o, int mode) {
        modesAsked.push_back(mode);
        return o->GetProperty(QStringLiteral("usage")).Text() != QStringLiteral("0/0")
               || mode == composite::BuildFeaturedPage;
    };
    composite::PAGE_LAYOUT_FLAGS flags0, flags1;
    const ARRANGEMENT::LAYOUT general = input.Build(0, &flags0);
    ASSERT_EQ(general.areas.size(), 1u);
    EXPECT_TRUE(general.areas[0].blocked.empty()) << "version 0 leaves out the featured subject's objects";
    EXPECT_FALSE(flags0.multiPage);
    // Two questions for four objects: the watermark and the text are asked about, while the hole
    // and the main block area are passed over in version 0 without a question.
    EXPECT_EQ(modesAsked, (std::vector<int>{composite::BuildSubjectPage, composite::BuildSubjectPage}))
        << "asked before the watermark is looked at";

    // The record has to be emptied, or the two questions of the first build would be counted with
    // those of the second.
    modesAsked.clear();
    const ARRANGEMENT::LAYOUT featured = input.Build(1, &flags1);
    ASSERT_EQ(featured.areas.size(), 1u);
    // Without a main block template the main block area keeps its own frame.
    EXPECT_EQ(FrameTexts(featured.areas[0].blocked),
              FrameTexts({InchBox(2, 2, 1, 1), InchBox(3, 3, 1, 1), InchBox(4, 4, 2, 1)}));
    EXPECT_TRUE(flags1.multiPage);
    EXPECT_TRUE(flags1.hasMainBlock);
    // All four objects are asked about now, but only three frames block: the watermark is reported
    // as used and still left out.
    EXPECT_EQ(modesAsked, (std::vector<int>(4, composite::BuildFeaturedPage)));
}

// The area spans 7 to 9 across and 1 to 5 down, with its centre at (8, 3). A block with real units
// is scaled to fit inside while keeping its proportions, and is centred; a block in parent units
// takes that fraction of each side.
TEST_F(CompositePageLayout, TheMainBlockAreaBlocksOnlyTheMainBlockTemplatesShape)
{
    auto page = BlankPage();
    Put(page, BlocksArea(), kAreaA);
    Put(page, jvqImage::CreateArea(jvqImage::AreaKind::MainSubjectBlock), InchBox(7, 1, 2, 4));
    LayoutInput input(job.Doc(), job.composite, page);
    // Worked sizes: 1 x 1 inch grows to 2 x 2, limited by the width. 254 x 25.4 mm is 10 to 1 and
    // becomes 2 x 0.2; cutting 25.4 down to 25 would give about 0.197 and fail. Parent units 0.5 x
    // 1 give 1 x 4.
    struct Case
    {
        const char *what;
        jvqImage::TJvqSize block;
        ArrangeFrame blocked;
    } cases[] = {
        {"inches, narrower than the area", {UNITS_INCH, 1, 1, 0}, InchBox(7, 2, 2, 2)},
        {"millimetres, wider than the area", {jvqImage::UNITS_MM, 254, 25.4, 0}, InchBox(7, 2.9, 2, 0.2)},
        {"parent units, a part of the area", {jvqImage::UNITS_PARENT, 0.5, 1, 0}, InchBox(7.5, 1, 1, 4)},
    };
    for (const Case &c : cases) {
        // One input serves all cases, as only the block size differs. The build below uses version
        // 1, because version 0 leaves the main block area out.
        input.source.mainBlockSize = c.block;
        const ARRANGEMENT::LAYOUT layout = input.Build(1);
        ASSERT_EQ(layout.areas.size(), 1u) << c.what;
        ASSERT_EQ(layout.areas[0].blocked.size(), 1u) << c.what;
        const ArrangeFrame &f = layout.areas[0].blocked[0];
        EXPECT_NEAR(f.cx, c.blocked.cx, 1e-9) << c.what;
        EXPECT_NEAR(f.cy, c.blocked.cy, 1e-9) << c.what;
        EXPECT_NEAR(f.width, c.blocked.width, 1e-9) << c.what;
        EXPECT_NEAR(f.height, c.blocked.height, 1e-9) << c.what;
    }
}

// Runs templates built from a few areas through version 0, to pin down which areas count, which
// gets the board, how the grouping text is split and how categories are numbered.
TEST_F(CompositePageLayout, AreasBoardsAndGroupingEdgeCases)
{
    CTheDocument &doc = job.Doc();
    // A second label, "Choir", carried by subject 7 through the composite's own label texts.
    CItemsSet items = JobComposites::Of(doc).GetCompositeItemsSet(job.composite);
    items.labels.Set(job.subjects[7], QStringLiteral("Choir"));
    JobComposites::Of(doc).SetCompositeItemsSet(job.composite, items);

    struct AreaRow
    {
        // Left implicit so that a row in the table can be written as just {kAreaA}.
        AreaRow(const Frame &f, const QString &g = QString(), bool b = false) : frame(f), grouping(g), board(b) {}
        Frame frame;
        QString grouping;
        bool board;
    };
    // What one area of the layout should hold. The category is -1 for an area without one of its
    // own, 1 or more for a category number, and 0 when the area is in conflict with an earlier
    // one.
    struct Expected
    {
        bool grouped;
        std::string labels;
        int board;
        int category;
    };
    // The padded text splits at tabs into Staff, Choir, an empty field, Nobody and another empty
    // field; trimming and dropping leave Choir and Staff. In the quoted text a doubled quote
    // stands for one, so the first field reads St"aff, which no subject carries, and only Choir is
    // left.
    struct Case
    {
        const char *what;
        std::vector<AreaRow> areas;
        std::vector<Expected> expected;
    } cases[] = {
        {"no blocks area", {}, {}},
        // The layout ignores an area without extent, so it never meets a placeholder count.
        {"zero width and zero height are ignored",
         {{InchBox(1, 1, 0, 3)}, {InchBox(1, 1, 3, 0)}, {kAreaA}},
         {{false, "", 1, -1}}},
        {"one area takes the board whatever its mark", {{kAreaA}}, {{false, "", 1, -1}}},
        {"two areas: the marked one only", {{kAreaA, QString(), true}, {kAreaB}}, {{false, "", 1, -1}, {false, "", 0, -1}}},
        {"empty fields dropped, padding trimmed, labels without subjects dropped",
         {{kAreaA}, {kAreaB, QStringLiteral("Staff\t  Choir  \t\tNobody\t")}},
         {{false, "", 0, -1}, {true, "Choir|Staff", 0, 1}}},
        {"quoted field", {{kAreaA}, {kAreaB, QStringLiteral("\"St\"\"aff\"\t\" Choir\"")}},
         {{false, "", 0, -1}, {true, "Choir", 0, 1}}},
        {"grouped but nobody carries the labels", {{kAreaA}, {kAreaB, QStringLiteral("Nobody")}},
         {{false, "", 0, -1}, {true, "", 0, -1}}},
        {"{Staff} then {Staff, Choir}: the second conflicts",
         {{kAreaA, QStringLiteral("Staff")}, {kAreaB, QStringLiteral("Staff\tChoir")}},
         {{true, "Staff", 0, 1}, {false, "Choir|Staff", 0, 0}}},
        {"two areas both {Staff} share one category",
         {{kAreaA, QStringLiteral("Staff")}, {kAreaB, QStringLiteral("Staff")}},
         {{true, "Staff", 0, 1}, {true, "Staff", 0, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto page = BlankPage();
        for (const AreaRow &row : c.areas)
            Put(page, BlocksArea(row.grouping, row.board), row.frame);
        LayoutInput input(doc, job.composite, page);
        const ARRANGEMENT::LAYOUT layout = input.Build(0);
        // Counts the areas that were kept, which can be fewer than the rows: of three rows, the
        // two without extent are gone and the third is index 0.
        ASSERT_EQ(layout.areas.size(), c.expected.size());
        for (std::size_t w = 0; w < c.expected.size(); ++w) {
            SCOPED_TRACE(w);
            EXPECT_EQ(layout.areas[w].grouped, c.expected[w].grouped);
            EXPECT_EQ(Labels(layout.areas[w].labels), c.expected[w].labels);
            // The board rule looks at the areas that are kept. A single one takes the board
            // without a mark, even when ignored areas stand beside it on the template; with two
            // and no mark, neither gets it.
            EXPECT_EQ(layout.areas[w].boardPosition, c.expected[w].board);
            // An area missing from the map is read as 0, the same as a stored 0, so the test does
            // not care how a conflict is recorded. Identical label sets share a number, but a
            // different set that reuses a taken label gets none.
            const auto it = layout.areaCategories.find(int(w));
            EXPECT_EQ(it == layout.areaCategories.end() ? 0 : it->second, c.expected[w].category);
        }
    }
}

// Numbering follows the order of the areas, while the choice for a subject with two matching
// labels follows the order of the label sets. The two orders are made to disagree here.
TEST_F(CompositePageLayout, ASubjectWithLabelsOfTwoCategoriesBelongsToTheFirstInMapOrder)
{
    CTheDocument &doc = job.Doc();
    // Subject 2 is "Staff" by its own label and "Choir" by the composite's label text.
    CItemsSet items = JobComposites::Of(doc).GetCompositeItemsSet(job.composite);
    items.labels.Set(job.subjects[2], QStringLiteral("Choir"));
    JobComposites::Of(doc).SetCompositeItemsSet(job.composite, items);
    auto page = BlankPage();
    Put(page, BlocksArea(QStringLiteral("Staff")), kAreaA);
    Put(page, BlocksArea(QStringLiteral("Choir")), kAreaB);
    LayoutInput input(doc, job.composite, page);
    const ARRANGEMENT::LAYOUT layout = input.Build(0);
    // {Choir} sorts before {Staff}, although "Staff" met first took number 1.
    EXPECT_EQ(layout.areaCategories, (std::map<int, int>{{0, 1}, {1, 2}}));
    EXPECT_EQ(layout.subjectCategories,
              (std::map<QString, int>{{job.subjects[2], 2}, {job.subjects[5], 1}}));
    // Subject 2 is counted once, under Choir, which leaves subject 5 alone under Staff. Counting
    // it in both would reserve a place that nobody fills.
    EXPECT_EQ(layout.categories.at(LabelSet{QStringLiteral("Choir")}).subjectCount, 1);
    EXPECT_EQ(layout.categories.at(LabelSet{QStringLiteral("Staff")}).subjectCount, 1);
}

// A scale in the source takes effect only together with the fitted flag. The second half checks
// that a missing template throws and leaves the caller's layout as it was.
TEST_F(CompositePageLayout, AFittedPageSizeMapsTheResultsAndNoTemplateFails)
{
    LayoutInput input(job.Doc(), job.composite, GetPageDesignCatalog().GetCurrentImage(kPageTemplate, false));
    input.source.scale = {0.5, 0.25, 1, 2};
    EXPECT_EQ(input.Build(0).scaleX, 1) << "not fitted: identity";
    input.source.fitted = true;
    const ARRANGEMENT::LAYOUT fitted = input.Build(0);
    EXPECT_EQ(fitted.scaleX, 0.5);
    EXPECT_EQ(fitted.scaleY, 0.25);
    EXPECT_EQ(fitted.offsetX, 1);
    EXPECT_EQ(fitted.offsetY, 2);

    input.source.pageTemplate = nullptr;
    // Starts from a filled layout, so that the check at the end can tell an untouched output from
    // one that was cleared before the failure.
    ARRANGEMENT::LAYOUT untouched = fitted;
    composite::PAGE_LAYOUT_FLAGS flags;
    try {
        composite::BuildPageLayout(input.source, 0, untouched, flags);
        // FAIL records the failure and returns from the test; it is not caught by the handler
        // below.
        FAIL() << "no template must fail";
    } catch (const CMyException &e) {
        EXPECT_EQ(e.hr(), E_FAIL);
        EXPECT_TRUE(e.message().contains(QStringLiteral("CompositePage(920)"))) << e.message().toStdString();
    }
    EXPECT_EQ(untouched.areas.size(), 2u) << "a failed layout keeps nothing";
}

// The values fit 2097152 / n for loading and 1048576 / n for blocks, cut to whole numbers and held
// between 4096 and 524288. For 3 subjects that is 699050, capped to 524288, and 349525; for 1000
// both fall to the lower limit. No subjects gives -1 for both.
TEST(CompositePageBudgets, PerSubjectBitmapSizes)
{
    struct Case
    {
        std::size_t subjects;
        int load, block;
    } cases[] = {{0, -1, -1}, {1, 524288, 524288}, {8, 262144, 131072}, {1000, 4096, 4096}, {3, 524288, 349525}};
    for (const Case &c : cases) {
        const composite::BITMAP_BUDGETS b = composite::SubjectBitmapBudgets(c.subjects);
        EXPECT_EQ(b.load, c.load) << c.subjects;
        EXPECT_EQ(b.block, c.block) << c.subjects;
    }
}

namespace {

/// The three kinds of arrangement a page owns.
struct PageArrangements
{
    ARRANGEMENT main, page;
    // Keyed by the category number of the featured subject, with -1 for a subject without a
    // category.
    std::map<int, std::unique_ptr<ARRANGEMENT>> subjects;
    // The set refers to these members, so arrangements that a start adds appear in subjects here.
    // This object must therefore outlive the runs started through it.
    composite::PAGE_ARRANGEMENTS Set() { return {main, page, subjects}; }
};

// Adds up the cells over all areas, which is the number of subjects arranged. Read it after the
// run has been waited for.
int CellCount(const ARRANGEMENT &a)
{
    int n = 0;
    for (const ARRANGEMENT::RESULT &r : a.Results())
        n += int(r.cells.size());
    return n;
}

/// Holds a worker at its next cancellation point until released.
struct Gate
{
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    // Atomic because the test thread polls it without taking the mutex, which guards only open.
    std::atomic<bool> reached{false};
    void Hold()
    {
        // Set before blocking, so a test that sees it knows the worker is inside the hook and
        // cannot finish until Release.
        reached = true;
        std::unique_lock<std::mutex> lock(mutex);
        // The condition covers spurious wake-ups and a Release that came first. As open is never
        // reset, later cancellation points pass straight through.
        cv.wait(lock, [this] { return open; });
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        // Notified after the lock is given up, so the woken worker does not run straight into a
        // held mutex.
        cv.notify_all();
    }
};

} // namespace

using CompositePageArrangements = ClassPage;

// With ten subjects placed, the main arrangement holds ten cells and each featured-page
// arrangement nine, or ten when the featured subject keeps its place among the others.
TEST_F(CompositePageArrangements, FeaturedPagesArrangeAllButTheFeaturedSubjectUnlessKept)
{
    LayoutInput input(job.Doc(), job.composite, GetPageDesignCatalog().GetCurrentImage(kPageTemplate, false));
    const ARRANGEMENT::LAYOUT layout0 = input.Build(0);
    const ARRANGEMENT::LAYOUT layout1 = input.Build(1);
    const jvqImage::TJvqSize cell(UNITS_INCH, 1, 1.25, 0);
    const jvqImage::TJvqSize board(UNITS_INCH, 2, 1, 0);
    const int n = int(input.subjects.placed.size());
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        PageArrangements a;
        composite::StartPageArrangements(a.Set(), layout0, layout1, cell, n, true, keep, ArrangementOriginal, board);
        // The start only launches the runs, so results may be read after this wait and not before.
        composite::WaitPageArrangements(a.Set(), true);
        ASSERT_TRUE(composite::PageArrangementsDone(a.Set(), true, true));
        EXPECT_EQ(CellCount(a.main), n);
        const int others = keep ? n : n - 1;
        EXPECT_EQ(CellCount(a.page), others);
        // One arrangement per category of the featured subject: none and "Staff".
        ASSERT_EQ(a.subjects.size(), 2u);
        EXPECT_EQ(CellCount(*a.subjects.at(-1)), others);
        EXPECT_EQ(CellCount(*a.subjects.at(1)), others);
        // The board goes into the marked area of every arrangement.
        EXPECT_TRUE(a.main.Results().at(0).hasBoard);
        EXPECT_FALSE(a.main.Results().at(1).hasBoard);
    }
}

// An empty page is a success, not an error: each run ends with one result per area and no cells.
// Leaving out the featured subject must not take the count of zero down to -1.
TEST_F(CompositePageArrangements, WithNoPlacedSubjectTheArrangementsStillRunAndSucceed)
{
    // Every subject unmatched and listed: nothing is placed, yet the page must be printable.
    CTheDocument &doc = job.Doc();
    LayoutInput input(doc, job.composite, GetPageDesignCatalog().GetCurrentImage(kPageTemplate, false));
    // The source points at these containers, so clearing them here is enough for the builds below
    // to see a page without placed subjects.
    input.subjects.placed.clear();
    input.subjects.categories.clear();
    const ARRANGEMENT::LAYOUT layout0 = input.Build(0);
    const ARRANGEMENT::LAYOUT layout1 = input.Build(1);
    EXPECT_EQ(composite::SubjectBitmapBudgets(0).load, -1);
    PageArrangements a;
    composite::StartPageArrangements(a.Set(), layout0, layout1, jvqImage::TJvqSize(UNITS_INCH, 1, 1.25, 0), 0, true,
                                     false, ArrangementOriginal, jvqImage::TJvqSize(UNITS_INCH, 2, 1, 0));
    composite::WaitPageArrangements(a.Set(), true);
    EXPECT_TRUE(composite::PageArrangementsDone(a.Set(), true, true));
    EXPECT_EQ(a.main.Results().size(), 2u) << "one result per blocks area";
    EXPECT_EQ(CellCount(a.main), 0);
    EXPECT_EQ(CellCount(a.page), 0);
}

// Holds the main run at a known point to test the unfinished state, then lets it go and tests a
// finished set in which one arrangement has failed.
TEST_F(CompositePageArrangements, DoneOnlyWhenEveryArrangementIsAndSuccessOnlyWhenEveryOneSucceeded)
{
    LayoutInput input(job.Doc(), job.composite, GetPageDesignCatalog().GetCurrentImage(kPageTemplate, false));
    const ARRANGEMENT::LAYOUT layout = input.Build(0);
    const jvqImage::TJvqSize cell(UNITS_INCH, 1, 1.25, 0);
    const jvqImage::TJvqSize noBoard(jvqImage::UNITS_PARENT, 1, 1, 0);
    PageArrangements a;

    // A featured-page arrangement left from an earlier start with a category that no longer
    // occurs: a layout without areas, which fails.
    a.subjects[7] = std::make_unique<ARRANGEMENT>();
    a.subjects[7]->StartWithoutCategories(ARRANGEMENT::LAYOUT(), cell, 3, ArrangementOriginal, noBoard);

    Gate gate;
    // The hook must be in place before the start, or the worker could pass its cancellation points
    // unheld.
    a.main.SetCancelPointHook([&] { gate.Hold(); });
    composite::StartPageArrangements(a.Set(), layout, layout, cell, 10, true, false, ArrangementOriginal, noBoard);
    // Once the worker is in the gate the main run cannot end by itself, so the two checks that
    // follow do not depend on timing.
    while (!gate.reached)
        std::this_thread::yield();
    EXPECT_FALSE(composite::PageArrangementsDone(a.Set(), true, false)) << "the main one is held";
    EXPECT_FALSE(composite::PageArrangementsDone(a.Set(), false, false));
    gate.Release();
    composite::WaitPageArrangements(a.Set(), true);

    // Done without asking for success is true even though arrangement 7 failed; the next line asks
    // for success as well and gets false.
    EXPECT_TRUE(composite::PageArrangementsDone(a.Set(), true, false));
    EXPECT_FALSE(composite::PageArrangementsDone(a.Set(), true, true)) << "the kept arrangement failed";
    EXPECT_TRUE(composite::PageArrangementsDone(a.Set(), false, true)) << "a single page looks at its own only";
    EXPECT_FALSE(a.subjects[7]->Succeeded());
    // A start adds the categories it needs and does not remove entries it no longer uses, which is
    // why the leftover one still counts for a page with featured subjects.
    EXPECT_EQ(a.subjects.size(), 3u) << "-1 and 1 added, 7 kept";

    // Cancelling reaches every arrangement in the set, the leftover one included, and marks them
    // even though their runs are already over.
    composite::CancelPageArrangements(a.Set());
    EXPECT_TRUE(a.main.IsCancelled());
    EXPECT_TRUE(a.subjects[7]->IsCancelled());
}

// Each case begins with a run held in progress and then rebuilds. A rebuild that lacks a needed
// template throws before any layout is built, but the old run is stopped in that case as well.
TEST_F(CompositePageArrangements, ARebuildChecksItsTemplatesStopsTheRunsAndStartsThemAgain)
{
    CTheDocument &doc = job.Doc();
    LayoutInput input(doc, job.composite, GetPageDesignCatalog().GetCurrentImage(kPageTemplate, false));
    const DesignImagePtr block = GetBlockDesignCatalog().GetCurrentImage(kBlockTemplate, false);
    const DesignImagePtr board = GetBoardDesignCatalog().GetCurrentImage(kBoardTemplate, false);
    std::vector<int> versions;
    composite::PAGE_REBUILD page;
    page.blockTemplate = block;
    page.boardTemplate = board;
    page.boardPosition = 1;
    page.subjects = int(input.subjects.placed.size());
    // Recording the versions shows both that the general layout is built before the featured one
    // and that a failed check builds none. The build reads the source at call time, so changes
    // made between cases take effect.
    page.buildLayout = [&](ARRANGEMENT::LAYOUT &layout, int version) {
        versions.push_back(version);
        layout = input.Build(version);
    };
    // Even for a page without featured subjects the rebuild asks for both layouts, as the expected
    // versions 0 and 1 show.
    page.multiPage = [] { return false; };

    // The line is the number expected inside the error text, such as CompositePage(1178). It is
    // checked on both paths, so an unexpected success and an unexpected error both fail the case.
    struct Case
    {
        const char *what;
        bool block, board;
        int boardPosition;
        int line; // 0: the rebuild goes through
    } cases[] = {
        {"no block template", false, true, 1, 1178},
        {"a board placement without a board template", true, false, 1, 1184},
        {"no board placement needs no board template", true, false, 0, 0},
        {"everything there", true, true, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PageArrangements a;
        Gate gate;
        a.main.SetCancelPointHook([&] { gate.Hold(); });
        a.main.StartWithoutCategories(input.Build(0), jvqImage::TJvqSize(UNITS_INCH, 1, 1.25, 0), 3,
                                      ArrangementOriginal, jvqImage::TJvqSize(jvqImage::UNITS_PARENT, 1, 1, 0));
        while (!gate.reached)
            std::this_thread::yield();
        // The rebuild cancels the held run; the worker sees the cancel once let go.
        std::thread release([&] {
            while (!a.main.IsCancelled())
                std::this_thread::yield();
            gate.Release();
        });
        // Works on a copy, so a template removed for one case is there again for the next.
        composite::PAGE_REBUILD p = page;
        p.blockTemplate = c.block ? block : nullptr;
        p.boardTemplate = c.board ? board : nullptr;
        p.boardPosition = c.boardPosition;
        // The layout and the rebuild each carry a board position, and they must agree for the
        // board check below to mean anything.
        input.source.boardPosition = c.boardPosition; // as the page lays out its own placement
        versions.clear();
        try {
            const composite::BITMAP_BUDGETS budgets = composite::RebuildPageArrangements(a.Set(), p);
            EXPECT_EQ(c.line, 0);
            EXPECT_EQ(versions, (std::vector<int>{0, 1}));
            // Ten subjects: 2097152 / 10 and 1048576 / 10, both cut to whole numbers.
            EXPECT_EQ(budgets.load, 209715);
            EXPECT_EQ(budgets.block, 104857);
            // The rebuild returns once the new runs are started, so they must be waited for before
            // the results are read.
            a.main.Wait();
            EXPECT_TRUE(a.main.Succeeded());
            EXPECT_EQ(CellCount(a.main), 10);
            EXPECT_EQ(a.main.Results().at(0).hasBoard, c.boardPosition != 0);
        } catch (const CMyException &e) {
            EXPECT_EQ(e.hr(), E_FAIL);
            EXPECT_TRUE(e.message().contains(QStringLiteral("CompositePage(%1)").arg(c.line)))
                << e.message().toStdString();
            EXPECT_TRUE(versions.empty()) << "no layout is built";
            // The failing cases also leave the arrangement finished, not running on with the old
            // layout.
            EXPECT_TRUE(a.main.IsDone());
            EXPECT_FALSE(a.main.Succeeded()) << "the held run was stopped";
        }
        // Joined on both paths, since destroying a thread that is still joinable ends the program.
        // The join returns only after the rebuild has cancelled the held run.
        release.join();
    }

    // Nothing placed (every subject unmatched and listed): the runs still start, over no
    // subject, and succeed, so the page can be completed and printed.
    input.subjects.placed.clear();
    input.subjects.categories.clear();
    input.source.boardPosition = 1;
    // The rebuild takes its count from this field and not from the cleared list, so both have to
    // be brought to zero.
    page.subjects = 0;
    PageArrangements a;
    const composite::BITMAP_BUDGETS none = composite::RebuildPageArrangements(a.Set(), page);
    EXPECT_EQ(none.load, -1);
    EXPECT_EQ(none.block, -1);
    // False here and below because multiPage answered false, which leaves the main arrangement as
    // the one that matters.
    composite::WaitPageArrangements(a.Set(), false);
    EXPECT_TRUE(composite::PageArrangementsDone(a.Set(), false, true));
    EXPECT_EQ(CellCount(a.main), 0);
    ASSERT_EQ(a.main.Results().size(), 2u) << "one result per blocks area";
    EXPECT_TRUE(a.main.Results()[0].hasBoard) << "the board shows on a page without subjects";
    // The board's place depends on the layout and not on any subject. Its frame must have width
    // and stay within area A from left to right, with a small tolerance for rounding.
    const ArrangeFrame band = a.main.Results()[0].boardFrame;
    EXPECT_GT(band.width, 0);
    EXPECT_GE(band.cx - band.width / 2, kAreaA.cx - kAreaA.width / 2 - 1e-9);
    EXPECT_LE(band.cx + band.width / 2, kAreaA.cx + kAreaA.width / 2 + 1e-9);
}

// Lowering takes the smaller of the current state and the level, so marking a record dirty twice,
// or at a higher level than it has reached, changes nothing. Quality is 1 by default, 0 with the
// screen flag and 2 with the print flag.
TEST(CompositePageImageRecord, MarkingDirtyLowersStatesAndNeverRaisesThem)
{
    struct Case
    {
        int from, level, to;
    } cases[] = {{4, 3, 3}, {3, 3, 3}, {0, 3, 0}, {4, 0, 0}};
    for (const Case &c : cases) {
        CCompositePage::PAGE_IMAGE record;
        record.state = c.from;
        record.LowerState(c.level);
        EXPECT_EQ(record.state, c.to) << c.from << " to " << c.level;
    }
    CCompositePage::PAGE_IMAGE screen, draft, print;
    screen.screen = 1;
    print.print = 1;
    EXPECT_EQ(screen.Quality(), 0);
    EXPECT_EQ(draft.Quality(), 1);
    EXPECT_EQ(print.Quality(), 2);
}

TEST(CompositePageTemplateScale, ResizeFitAndFillOntoThePageSize)
{
    // A 10 x 8 inch template onto a page of 254 x 254 mm (10 x 10 inches).
    const jvqImage::TJvqSize tpl(UNITS_INCH, 10, 8, 0);
    // The ratios are 10 / 10 = 1 across and 10 / 8 = 1.25 down. Fit takes the smaller, leaving 2
    // inches of height and an offset of 1. Fill takes the larger, making the width 12.5, so half
    // of the extra 2.5 lies to the left at -1.25.
    struct Case
    {
        int mode;
        double sx, sy, ox, oy;
    } cases[] = {
        {PageSizeResize, 1, 1.25, 0, 0},      // stretched over the whole page
        {PageSizeFit, 1, 1, 0, 1},            // fitted: full width, centred down the page
        {PageSizeFill, 1.25, 1.25, -1.25, 0}, // filled: full height, centred across
    };
    for (const Case &c : cases) {
        PAGE_SIZE target;
        target.size = jvqImage::TJvqSize(jvqImage::UNITS_MM, 254, 254, 0);
        target.mode = c.mode;
        const composite::PAGE_SCALE s = composite::TemplateScaleFor(tpl, target);
        EXPECT_NEAR(s.sx, c.sx, 1e-9) << c.mode;
        EXPECT_NEAR(s.sy, c.sy, 1e-9) << c.mode;
        EXPECT_NEAR(s.ox, c.ox, 1e-9) << c.mode;
        EXPECT_NEAR(s.oy, c.oy, 1e-9) << c.mode;
    }
    // A template without width gives no ratio to scale by, so the result is the identity instead
    // of a division by zero.
    EXPECT_TRUE(composite::TemplateScaleFor(jvqImage::TJvqSize(UNITS_INCH, 0, 8, 0), PAGE_SIZE()).IsIdentity());
}

// Resizing works on copies of the objects. Frames in inches are scaled about the page origin, a
// clip frame is scaled with its object, and frames in parent units stay as they are because they
// already follow the page size.
TEST(CompositePageTemplateScale, TheResizedTemplateMovesItsObjectsButNotTheOriginal)
{
    auto page = BlankPage();
    Put(page, BlocksArea(), InchBox(1, 1, 2, 2));
    auto clipped = Text(QStringLiteral("clipped"));
    clipped->SetClip(true, InchBox(0, 0, 1, 1));
    Put(page, clipped, InchBox(4, 4, 2, 2));
    const Frame relative(jvqImage::UNITS_PARENT, 0.5, 0.5, 0.1, 0.1, 0);
    page->Add(Text(QStringLiteral("relative")), QString(), relative, jvqImage::Placement{1, relative});

    PAGE_SIZE target;
    target.size = jvqImage::TJvqSize(jvqImage::UNITS_MM, 254, 254, 0);
    // The same scale that resizing a 10 x 8 inch template to this page gives, written out so that
    // the test does not depend on TemplateScaleFor.
    const composite::PAGE_SCALE scale{1, 1.25, 0, 0};
    const auto resized = composite::ResizeTemplateImage(page, target, scale);
    EXPECT_NEAR(resized->GetSize().width, 10, 1e-9);
    EXPECT_NEAR(resized->GetSize().height, 10, 1e-9);
    EXPECT_EQ(resized->GetSize().units, UNITS_INCH);
    // The box from 1 to 3 has its centre at (2, 2). Times 1 and 1.25 that is (2, 2.5), and the
    // height grows from 2 to 2.5.
    EXPECT_EQ(FrameText(resized->GetItemFrame(0)), FrameText(Frame(UNITS_INCH, 2, 2.5, 2, 2.5, 0)));
    EXPECT_EQ(FrameText(resized->GetItemFrame(1)), FrameText(Frame(UNITS_INCH, 5, 6.25, 2, 2.5, 0)));
    Frame clip;
    ASSERT_TRUE(resized->GetItem(1)->GetClip(&clip));
    EXPECT_EQ(FrameText(clip), FrameText(Frame(UNITS_INCH, 0.5, 0.625, 1, 1.25, 0)));
    EXPECT_EQ(FrameText(resized->GetItemFrame(2)), FrameText(relative)) << "parent units follow the page";
    EXPECT_EQ(FrameText(page->GetItemFrame(0)), FrameText(InchBox(1, 1, 2, 2))) << "the template is untouched";
    // The clip belongs to the object and not to the page's list of frames, so this shows that the
    // object itself was copied and not shared.
    ASSERT_TRUE(page->GetItem(1)->GetClip(&clip));
    EXPECT_EQ(FrameText(clip), FrameText(InchBox(0, 0, 1, 1)));
}

// A mark's offset becomes offset times scale plus shift, using the x values for a horizontal set
// and the y values otherwise. Across, 5 gives 5 * 0.5 + 1 = 3.5; down, it gives 5 * 2 + 3 = 13.
TEST(CompositePageTemplateScale, CutMarksMoveAlongTheirAxisOnly)
{
    CUTMARKS marks;
    marks.marks.push_back(CUTMARK{2, true, false});
    marks.marks.push_back(CUTMARK{5, false, false});
    const composite::PAGE_SCALE scale{0.5, 2, 1, 3};
    const CUTMARKS across = composite::ScaleCutMarks(marks, scale);
    // With these numbers an offset of 2 maps onto itself, so the second mark is the one that shows
    // the scale was applied.
    EXPECT_EQ(across.marks[0].offset, 2);
    EXPECT_EQ(across.marks[1].offset, 3.5);
    marks.horizontal = false;
    const CUTMARKS down = composite::ScaleCutMarks(marks, scale);
    EXPECT_EQ(down.marks[0].offset, 7);
    EXPECT_EQ(down.marks[1].offset, 13);
    EXPECT_EQ(marks.marks[0].offset, 2) << "the template's own set is not changed";
    EXPECT_TRUE(composite::ScaleCutMarks(CUTMARKS(), scale).IsEmpty());
}

} // namespace compositepagelayout

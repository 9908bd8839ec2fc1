// How a page finds its paper: the picker's choice among the printer's papers, the custom
// sizer's exact paper, and what the page contexts write into the settings for every page.

#include "PrintTestSupport.h"
#include "PrinterTestSupport.h"

#include "print/PageContext.h"
#include "print/PaperChoice.h"
#include "platform/ui/DialogSeam.h"

#include <gtest/gtest.h>

using namespace printtest;

namespace {

// Checks how a page size becomes printer settings, first through tables for the free functions and
// then through page contexts on a fake driver. The tables preset a DEVMODE, call the picker, the
// custom sizer or a rotation function, and compare both the values and the dmFields bits that say
// which values count. The PageContext tests put a printer into the shared PrintSettings instance,
// open a context and prepare pages on it; a context must be open before it can give a device. Page
// sizes are in inches, device extents in tenths of a millimetre.
const std::vector<PAPER> kPapers = {{8.5f, 11.0f, 1}, {4.0f, 6.0f, 300}, {5.0f, 7.0f, 301}};

// Makes the callback by which the picker asks whether a paper takes the cuts: it says no for the
// listed paper numbers and yes otherwise. The list is captured by value, so the callback does not
// depend on the argument's lifetime.
AcceptsCutsFn Refusing(std::vector<std::int16_t> refused, int *asked = nullptr)
{
    return [refused, asked](const DEVMODE &dm, int) {
        if (asked)
            ++*asked;
        return std::find(refused.begin(), refused.end(), dm.dmPaperSize) == refused.end();
    };
}

} // namespace

TEST(PaperChoice, PickerTable)
{
    struct Case
    {
        const char *what;
        std::vector<PAPER> papers;
        float w, h;
        // With 0 the callback's answer plays no part; with 1 a refused paper is passed over.
        int kind;
        // Limits the choice to papers numbered 256 and up, so a 4 x 6 paper numbered 9 is not
        // taken even for a 4 x 6 page.
        bool customOnly;
        std::vector<std::int16_t> refused;
        std::int16_t id;        // 0: no paper
        // 1 keeps the paper as listed, 2 turns it; 0 goes with no paper.
        std::int16_t orientation;
    };
    // All three have 36 square inches and hold a 3 x 3 page, so the height decides: 9 x 4 is the
    // lowest, and 12 wins although it is listed last.
    const std::vector<PAPER> equalAreas = {{4.0f, 9.0f, 10}, {6.0f, 6.0f, 11}, {9.0f, 4.0f, 12}};
    const std::vector<PAPER> sameTwice = {{5.0f, 7.0f, 20}, {5.0f, 7.0f, 21}};
    // The refusal rows show the fallback. A 4 x 6 page prefers paper 300; when that is refused,
    // 301 with 35 square inches comes before Letter with 93.5. When all are refused the choice
    // returns to 300, so a refusal alone never leaves the page without paper.
    const Case cases[] = {
        {"5 x 7 page", kPapers, 5, 7, 0, false, {}, 301, 1},
        {"7 x 5 page turns the paper", kPapers, 7, 5, 0, false, {}, 301, 2},
        {"4 x 6 page", kPapers, 4, 6, 0, false, {}, 300, 1},
        {"too large: the largest, lying as the page", kPapers, 11, 17, 0, false, {}, 1, 1},
        {"too large landscape", kPapers, 17, 11, 0, false, {}, 1, 2},
        {"equal areas: smaller height first", equalAreas, 3, 3, 0, false, {}, 12, 1},
        {"fully equal: listed first", sameTwice, 5, 7, 0, false, {}, 20, 1},
        {"custom only, none numbered 256 up", {{8.5f, 11.0f, 1}, {4.0f, 6.0f, 9}}, 4, 6, 0, true, {}, 0, 0},
        {"custom only skips standard papers", kPapers, 3, 3, 0, true, {}, 300, 1},
        {"refused kind-1 cuts: the next paper", kPapers, 4, 6, 1, false, {300}, 301, 1},
        {"all refused: the first choice", kPapers, 4, 6, 1, false, {1, 300, 301}, 300, 1},
        {"whole sheets are never asked about", kPapers, 4, 6, 0, false, {1, 300, 301}, 300, 1},
        {"no papers at all", {}, 4, 6, 0, false, {}, 0, 0},
    };
    for (const Case &c : cases) {
        DEVMODE dm;
        // Length and width are flagged beforehand to show that the picker clears them, since a
        // numbered paper and a custom size exclude each other. The copies flag has nothing to do
        // with paper and must survive.
        dm.dmFields = DEVMODE::DM_PAPERLENGTH | DEVMODE::DM_PAPERWIDTH | DEVMODE::DM_COPIES;
        // No paper in the table has this number, so a value left untouched would show up.
        dm.dmPaperSize = 77;
        dm.dmOrientation = 1;
        const auto paper = ChoosePaper(dm, c.papers, c.w, c.h, c.kind, c.customOnly, Refusing(c.refused));
        EXPECT_EQ(dm.dmPaperSize, c.id) << c.what;
        EXPECT_EQ(dm.dmOrientation, c.orientation) << c.what;
        EXPECT_FALSE(dm.dmFields & (DEVMODE::DM_PAPERLENGTH | DEVMODE::DM_PAPERWIDTH)) << c.what;
        EXPECT_TRUE(dm.dmFields & DEVMODE::DM_COPIES) << c.what;
        if (c.id == 0) {
            EXPECT_FALSE(paper) << c.what;
            EXPECT_FALSE(dm.dmFields & (DEVMODE::DM_PAPERSIZE | DEVMODE::DM_ORIENTATION)) << c.what;
        } else {
            ASSERT_TRUE(paper) << c.what;
            EXPECT_EQ(paper->id, c.id) << c.what;
            EXPECT_TRUE(dm.dmFields & DEVMODE::DM_PAPERSIZE) << c.what;
            EXPECT_TRUE(dm.dmFields & DEVMODE::DM_ORIENTATION) << c.what;
        }
    }
}

TEST(PaperChoice, PapersReadInInches)
{
    // Extents come in tenths of a millimetre, 254 to the inch: 2159 / 254 = 8.5 and 1524 / 254 =
    // 6.
    const auto papers = PapersInInches({{1, QSize(2159, 2794)}, {256, QSize(1016, 1524)}});
    ASSERT_EQ(papers.size(), 2u);
    EXPECT_NEAR(papers[0].width, 8.5, 1e-3);
    EXPECT_NEAR(papers[0].height, 11.0, 1e-3);
    EXPECT_EQ(papers[1].id, 256);
    EXPECT_NEAR(papers[1].height, 6.0, 1e-3);
}

TEST(PaperChoice, CustomSizerTable)
{
    // In inches the short sides are 3302 / 254 = 13, and the small device is 6 x 8. Narrow means
    // that the width is the shorter extent.
    const QSize narrow(3302, 32767), wide(32767, 3302), small(1524, 2032);
    struct Case
    {
        const char *what;
        // Fixed width, fixed length and swap, in that order; a zero leaves that dimension free,
        // and empty braces fix neither.
        CutSheet sheet;
        float w, h;
        QSize max;
        int kind;
        // When set, the callback turns down every option offered.
        bool refuse;
        std::int16_t width, length, orientation;
    };
    // An 8 x 10 page can lie as 2032 x 2540 or, turned, as 2540 x 2032. The narrow device takes
    // the shorter length and so turns it; the wide one takes the narrower width and does not. A
    // length of 130 inches is first cut to 129, which is 32766, and then to the device's own
    // extent. With a width fixed at 6 inches, the 4 x 9 page gives 1524 x 2286.
    const Case cases[] = {
        {"130-inch page: 129 in, then the device", {}, 8, 130, narrow, 0, false, 2032, 32766, 1},
        {"130-inch page on a shorter device", {}, 8, 130, QSize(3302, 20000), 0, false, 2032, 20000, 1},
        {"both fit, narrow device: shorter length", {}, 8, 10, narrow, 0, false, 2540, 2032, 2},
        {"both fit, narrow device, page wider than long", {}, 10, 8, narrow, 0, false, 2540, 2032, 1},
        {"both fit, wide device: narrower width", {}, 8, 10, wide, 0, false, 2032, 2540, 1},
        {"only turned fits", {}, 7, 5, small, 0, false, 1270, 1778, 2},
        {"neither fits, narrow: the longer length", {}, 10, 12, small, 0, false, 1524, 2032, 1},
        {"refused cuts: the other option", {}, 8, 10, narrow, 1, true, 2032, 2540, 1},
        {"fixed width", {6.0f, 0, false}, 4, 9, narrow, 2, false, 1524, 2286, 1},
        {"fixed width, swapped", {6.0f, 0, true}, 9, 4, narrow, 1, false, 1524, 2286, 2},
        {"fixed length", {0, 6.0f, false}, 4, 9, wide, 1, false, 1016, 1524, 1},
        {"fixed length, swapped", {0, 6.0f, true}, 9, 4, wide, 2, false, 1016, 1524, 2},
    };
    for (const Case &c : cases) {
        DEVMODE dm;
        // Starts from a numbered paper, whose number and flag the custom size must both remove.
        dm.dmFields = DEVMODE::DM_PAPERSIZE;
        dm.dmPaperSize = 9;
        SizeCustomPaper(dm, c.sheet, c.w, c.h, c.kind, c.max, [&](const DEVMODE &, int) { return !c.refuse; });
        EXPECT_EQ(dm.dmPaperWidth, c.width) << c.what;
        EXPECT_EQ(dm.dmPaperLength, c.length) << c.what;
        EXPECT_EQ(dm.dmOrientation, c.orientation) << c.what;
        EXPECT_EQ(dm.dmPaperSize, 0) << c.what;
        const std::uint32_t custom = DEVMODE::DM_ORIENTATION | DEVMODE::DM_PAPERLENGTH | DEVMODE::DM_PAPERWIDTH;
        // Masking with the paper flag as well tests two things at once: the three custom flags are
        // set and the paper flag is clear.
        EXPECT_EQ(dm.dmFields & (custom | DEVMODE::DM_PAPERSIZE), custom) << c.what;
    }
}

TEST(PaperChoice, CutSheetFixesOneDimensionByKindAndDeviceShape)
{
    const QSize narrow(3302, 32767), wide(32767, 3302);
    struct Case
    {
        const char *what;
        int kind;
        QSize max;
        // 1 makes the device count as narrow and 2 as wide, whatever its extents; 0 leaves it to
        // the extents.
        int driverOrientation;
        // A narrow device has its width fixed and a wide one its length. For the 4 x 6 page kind 1
        // fixes the 6 and kind 2 the 4.
        float fixedWidth, fixedLength;
        // Set when the fixed side changes axis: the page's height of 6 put on the device's width,
        // or its width of 4 on the device's length.
        bool swap;
    };
    const Case cases[] = {
        {"no cuts", 0, narrow, 0, 0, 0, false},
        {"narrow, across", 1, narrow, 0, 6, 0, true},
        {"narrow, down", 2, narrow, 0, 4, 0, false},
        {"wide, across", 1, wide, 0, 0, 6, false},
        {"wide, down", 2, wide, 0, 0, 4, true},
        {"driver portrait makes a wide device narrow", 2, wide, 1, 4, 0, false},
        {"driver landscape makes a narrow device wide", 1, narrow, 2, 0, 6, false},
        {"extents above 32767 read as 32767", 2, QSize(40000, 32767), 0, 4, 0, false},
    };
    // The last row tells a limited extent from a raw one: 40000 x 32767 would be wide, but read as
    // 32767 x 32767 it is a tie, and a tie counts as narrow.
    for (const Case &c : cases) {
        const CutSheet sheet = FixCutSheet(4, 6, c.kind, c.max, c.driverOrientation);
        EXPECT_EQ(sheet.fixedWidth, c.fixedWidth) << c.what;
        EXPECT_EQ(sheet.fixedLength, c.fixedLength) << c.what;
        EXPECT_EQ(sheet.swap, c.swap) << c.what;
    }
}

TEST(PaperChoice, OrientationTurnsAndOutputRotation)
{
    DEVMODE dm;
    // No orientation is flagged yet, so the second argument alone decides: true gives 1, false
    // gives 2.
    EXPECT_EQ(TurnOrientation(dm, true), 1);
    EXPECT_EQ(TurnOrientation(dm, false), 2);
    // Once the flag is set, the stored orientation is what gets turned, so the same argument gives
    // 2 from 1 and 1 from 2.
    dm.dmFields = DEVMODE::DM_ORIENTATION;
    dm.dmOrientation = 1;
    EXPECT_EQ(TurnOrientation(dm, false), 2);
    dm.dmOrientation = 2;
    EXPECT_EQ(TurnOrientation(dm, false), 1);

    struct Case
    {
        std::uint32_t fields;
        std::int16_t orientation;
        int driver;
        float rotation;
    };
    // A rotation is due only when the orientation is flagged and the driver reports the opposite
    // one. A driver value of 0 or a missing flag gives none.
    const Case cases[] = {
        {DEVMODE::DM_ORIENTATION, 2, 1, 0.75f}, {DEVMODE::DM_ORIENTATION, 1, 2, 0.75f},
        {DEVMODE::DM_ORIENTATION, 1, 1, 0.0f},  {DEVMODE::DM_ORIENTATION, 2, 0, 0.0f},
        {0, 2, 1, 0.0f},
    };
    for (const Case &c : cases) {
        DEVMODE d;
        d.dmFields = c.fields;
        d.dmOrientation = c.orientation;
        EXPECT_EQ(OutputRotation(d, c.driver), c.rotation) << c.fields << " " << c.orientation << " " << c.driver;
    }
    DEVMODE custom;
    custom.dmFields = DEVMODE::DM_ORIENTATION | DEVMODE::DM_PAPERLENGTH | DEVMODE::DM_PAPERWIDTH;
    custom.dmOrientation = 2;
    // For a custom size the driver's opposite orientation gives 0 here, and the third argument
    // comes back only when the driver reports 0.
    EXPECT_EQ(CustomOutputRotation(custom, 1, 0.5f), 0.0f);
    EXPECT_EQ(CustomOutputRotation(custom, 0, 0.5f), 0.5f);
    // With a paper number flagged the size no longer counts as custom, and the result is the 0.75
    // of the first table row.
    custom.dmFields |= DEVMODE::DM_PAPERSIZE;
    EXPECT_EQ(CustomOutputRotation(custom, 1, 0.0f), 0.75f);
}

namespace {

// The settings' printer on a fake driver, with a block in portrait.
struct ContextFixture
{
    explicit ContextFixture(const QString &driverName = QStringLiteral("Acme Photo"))
    {
        driver.driverNames[QStringLiteral("P")] = driverName;
        driver.papers = {{1, InchesToTenths(8.5, 11)}, {300, InchesToTenths(4, 6)}, {301, InchesToTenths(5, 7)}};
        PRINTERDEVICE printer(QStringLiteral("P"));
        DEVMODE dm;
        // A value in the block counts only if its flag is set, so both flags go with the two
        // values below.
        dm.dmFields = DEVMODE::DM_ORIENTATION | DEVMODE::DM_PAPERSIZE;
        dm.dmOrientation = 1;
        dm.dmPaperSize = 1;
        printer.SetDevModeBlock(dm.ToBlock());
        PrintSettings::Instance()->Printer = printer;
    }
    // These members are built before the constructor's body runs, so the body already works under
    // the scoped settings and the installed driver. The driver must stay above the member that
    // takes its address: it is then built earlier and destroyed later.
    ScopedPrintSettings settings;
    FakeDriver driver;
    ScopedDriver installed{&driver};
};

} // namespace

TEST(PageContext, DefaultTurnsToThePageAndBackWhenTheDriverKeepsItsShape)
{
    ContextFixture f;
    PrintSettings::Instance()->PrintDPI = 600;
    CDefaultPgContext context;
    ASSERT_TRUE(context.Open());
    printing::PrinterDevice *dc = context.PreparePage(11, 8.5f, 3, 0);
    ASSERT_NE(dc, nullptr);
    // The settings hold portrait; the 11 x 8.5 page is what turns it to 2.
    EXPECT_EQ(context.GetDevMode().dmOrientation, 2);
    EXPECT_EQ(context.GetDevMode().dmCopies, 3);
    EXPECT_TRUE(context.GetDevMode().dmFields & DEVMODE::DM_COPIES);
    EXPECT_EQ(context.GetDevMode().dmPrintQuality, 600);
    EXPECT_GT(dc->Caps().physical.width(), dc->Caps().physical.height());
    EXPECT_EQ(context.GetOutputRotation(), 0.0f);

    // A driver that keeps portrait whatever it is told: the orientation goes back to 1.
    f.driver.configure = [](RecordingDevice &d) { d.keepPortrait = true; };
    // A new context is opened so that its device comes from the driver as now configured.
    CDefaultPgContext keeping;
    ASSERT_TRUE(keeping.Open());
    ASSERT_NE(keeping.PreparePage(11, 8.5f, 1, 0), nullptr);
    EXPECT_EQ(keeping.GetDevMode().dmOrientation, 1);
    // The second context resets once to turn the device to 2 and once more to go back to 1, as the
    // device stayed upright.
    EXPECT_EQ(f.driver.log->resets.size(), 3u); // one for the first context, two here
}

TEST(PageContext, DriverZPrintingAgainstItsOrientationTurnsTheFile)
{
    {
        // Each fixture has its own block, so the first one's driver and settings are gone before
        // the second sets up its own.
        ContextFixture f(QStringLiteral("Acme (Z) 1"));
        CDefaultPgContext context;
        ASSERT_TRUE(context.Open());
        ASSERT_NE(context.PreparePage(11, 8.5f, 1, 0), nullptr);
        EXPECT_EQ(context.GetOutputRotation(), 0.75f);
        // The same context then takes an upright page: the rotation is worked out anew for each
        // page and does not stick.
        ASSERT_NE(context.PreparePage(8.5f, 11, 1, 0), nullptr);
        EXPECT_EQ(context.GetOutputRotation(), 0.0f);
    }
    {
        // Only the driver's name differs from the first block, and the same wide page now needs no
        // rotation.
        ContextFixture f(QStringLiteral("Acme Photo"));
        CDefaultPgContext context;
        ASSERT_TRUE(context.Open());
        ASSERT_NE(context.PreparePage(11, 8.5f, 1, 0), nullptr);
        EXPECT_EQ(context.GetOutputRotation(), 0.0f);
    }
}

TEST(PageContext, PickerAsksTheMakersDriverAboutCuts)
{
    ContextFixture f;
    // The maker's driver takes kind-1 cuts on 5 x 7 only.
    f.driver.configure = [](RecordingDevice &d) {
        d.ownDriver = true;
        // A limit of 0 makes the picker treat the paper as refused, so the 4 x 6 page passes over
        // paper 300 and lands on 301.
        d.cutLimitKind1 = d.devMode.dmPaperSize == 301 ? 4 : 0;
    };
    CPaperPickerPgContext context;
    ASSERT_TRUE(context.Open());
    printing::PrinterDevice *dc = context.PreparePage(4, 6, 1, 1);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(context.GetDevMode().dmPaperSize, 301);
    // A landscape page on the chosen paper lies turned on the device.
    ASSERT_NE(context.PreparePage(7, 5, 1, 0), nullptr);
    EXPECT_EQ(context.GetDevMode().dmPaperSize, 301);
    EXPECT_EQ(context.GetDevMode().dmOrientation, 2);
    // This is still the pointer from the first page: the context keeps its device and resets it
    // for the next page, so the new shape shows here.
    EXPECT_GT(dc->Caps().physical.width(), dc->Caps().physical.height());
}

TEST(PageContext, UnknownPrinterCannotBeOpened)
{
    ScopedPrintSettings settings;
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scoped(dialogs);
    // No driver name is entered for "Gone", which makes the printer unknown.
    FakeDriver driver;
    ScopedDriver installed(&driver);
    PrintSettings::Instance()->Printer = PRINTERDEVICE(QStringLiteral("Gone"));
    CDefaultPgContext context;
    EXPECT_FALSE(context.Open());
    EXPECT_EQ(context.GetLastError(), 1801);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Cannot open printer"));
    // After a failed Open, preparing a page gives null, which callers must check for.
    EXPECT_EQ(context.PreparePage(4, 6, 1, 0), nullptr);
}

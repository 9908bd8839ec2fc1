// The template object kinds besides pictures and fills: the four areas, the holders with
// their content, record and identity, the labeled holder's value, and the crop rectangles
// of a picture item.
#include "engine/imaging/Container.h"
#include "engine/imaging/CropRects.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/ImageParse.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/PageRender.h"
#include "engine/imaging/PictureItem.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace jvqImage;

namespace {

// The centre of the frame is given, not its corner: KindsInch(2, 2, 4, 4) covers 0 to 4 inches
// both ways.
Frame KindsInch(double cx, double cy, double w, double h, double r = 0) { return Frame(UNITS_INCH, cx, cy, w, h, r); }

// Maps a page of 4 x 4 inches onto 400 x 400 pixels, so 100 pixels are an inch and the page centre
// (2, 2) is pixel (200, 200). The pixel positions probed in the render tests below are worked out
// from this scale and must move with it.
TJvqMapping Square400()
{
    TJvqMapping mapping(RECT{0, 0, 400, 400});
    mapping.SetFrameToRect(KindsInch(2, 2, 4, 4), RECT{0, 0, 400, 400});
    return mapping;
}

// RGB888 has no alpha channel, so a picture made here is opaque and an alpha of 0 in a render
// means that no picture was drawn at that pixel.
std::shared_ptr<IBitmap> SolidBitmap(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(colour);
    auto bitmap = CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

// Counts notices without looking at the sender. The tests compare counts before and after an edit
// instead of expecting an exact number, so one edit may raise several notices.
class CountingSink : public IImageEvents
{
public:
    void OnImageChanged(IFrameObject *) override { ++count; }
    int count = 0;
};

TEST(PageKinds, AreasAnswerOnlyTheirOwnKindAndDrawNothing)
{
    struct Row
    {
        AreaKind kind;
        bool blocks, main, unfeatured, spacer;
    };
    const Row rows[] = {
        {AreaKind::SubjectBlocks, true, false, false, false},
        {AreaKind::MainSubjectBlock, false, true, false, false},
        {AreaKind::UnfeaturedList, false, false, true, false},
        {AreaKind::BlocksSpacer, false, false, false, true},
    };
    for (const Row &row : rows) {
        std::shared_ptr<IFrameObject> area = CreateArea(row.kind);
        // The duplicate goes through the same checks as the original, so a copy that lost its kind
        // would fail here.
        for (const auto &object : {area, area->Duplicate()}) {
            EXPECT_EQ(QueryInterface<SubjectBlocksArea>(object) != nullptr, row.blocks);
            EXPECT_EQ(QueryInterface<MainSubjectBlock>(object) != nullptr, row.main);
            EXPECT_EQ(QueryInterface<UnfeaturedList>(object) != nullptr, row.unfeatured);
            EXPECT_EQ(QueryInterface<BlocksSpacer>(object) != nullptr, row.spacer);
            EXPECT_EQ(QueryInterface<IContentHolder>(object), nullptr);
        }
        // The area spans 0.5 to 3.5 inches, so the pixel read at the centre lies well inside it.
        // It stays transparent because neither the page nor the area paints anything.
        auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 4, 4));
        page->Add(area, "area", KindsInch(2, 2, 3, 3), Placement{});
        const QImage image = RenderToImage(page, Square400(), Frame(), RenderOptions{}, 0);
        EXPECT_EQ(qAlpha(image.pixel(200, 200)), 0);
    }
}

TEST(PageKinds, HolderRecordCarriesTheFillModeFirstAndKeepsTheRest)
{
    auto hole = CreateHolder(HolderKind::Hole);
    EXPECT_EQ(hole->GetHolderFillMode(), FIT_FIT); // a new holder fits
    // The record is a block of bytes whose first four hold the fill mode as a 32-bit integer. It
    // is written with memcpy because the record has no typed field for it.
    HolderRecord record{};
    const std::int32_t fill = FIT_FILL;
    std::memcpy(record.data(), &fill, 4);
    // Two arbitrary marks beyond the mode, the second far into the record, show that bytes the
    // holder does not interpret come back unchanged.
    record[20] = 0xAB;
    record[63] = 0x5C;
    hole->SetHolderRecord(record);
    EXPECT_EQ(hole->GetHolderFillMode(), FIT_FILL);
    EXPECT_EQ(hole->GetHolderRecord(), record);

    // The copy differs from the accepted record in its mode alone, so the refusal can be put down
    // to the 9.
    HolderRecord bad = record;
    const std::int32_t nine = 9;
    std::memcpy(bad.data(), &nine, 4);
    try {
        hole->SetHolderRecord(bad);
        FAIL() << "a fill mode of 9 was taken";
    } catch (const ComError &e) {
        EXPECT_EQ(e.Error(), E_INVALIDARG);
    }
    // A refused record must leave the earlier one whole, so the mode has to be checked before
    // anything is stored.
    EXPECT_EQ(hole->GetHolderRecord(), record);
}

TEST(PageKinds, HolderContentIsSetAndClearedAndItsChangesReachTheHolder)
{
    auto holder = CreateHolder(HolderKind::Placeholder);
    EXPECT_EQ(holder->GetContent(), nullptr);
    auto sink = std::make_shared<CountingSink>();
    holder->Advise(sink);
    auto fill = CreateFill(RGB(1, 2, 3));
    holder->SetContent(fill);
    EXPECT_EQ(holder->GetContent(), fill);
    // The count is taken after SetContent, so a notice raised by setting the content cannot pass
    // for one raised by the colour change.
    const int before = sink->count;
    fill->SetColor(0, RGB(9, 9, 9));
    EXPECT_GT(sink->count, before);
    holder->SetContent(nullptr);
    EXPECT_EQ(holder->GetContent(), nullptr);
    // Read again after clearing, because taking the content out may itself raise a notice. From
    // here on the old content must be silent towards the holder.
    const int after = sink->count;
    fill->SetColor(0, RGB(7, 7, 7));
    EXPECT_EQ(sink->count, after); // no longer watched
    // A holder that contained itself would make any walk down through the contents endless, so it
    // is refused with an exception.
    EXPECT_THROW(holder->SetContent(holder), ComError);
}

// A duplicate is deep: the content is copied too, while the identity is carried over and not made
// anew. The text dumps serve as snapshots, so a change leaking from one side to the other shows as
// a changed dump.
TEST(PageKinds, DuplicateCopiesContentAndKeepsIdentityAndLabel)
{
    auto labeled = std::dynamic_pointer_cast<LabeledHolder>(CreateHolder(HolderKind::Labeled));
    ASSERT_TRUE(labeled);
    labeled->PutValue(Variant(QStringLiteral("Portrait")));
    labeled->PutLabel(QStringLiteral("Portrait"));
    auto fill = CreateFill(RGB(10, 20, 30));
    labeled->SetContent(fill);
    const GUID identity = labeled->GetIdentity();
    EXPECT_NE(identity, GUID{});

    const auto copy = labeled->Duplicate();
    const QString dumped = DescribeObject(copy);
    EXPECT_EQ(dumped, DescribeObject(labeled));
    const auto copyHolder = QueryInterface<LabeledHolder>(copy);
    ASSERT_TRUE(copyHolder);
    EXPECT_EQ(copyHolder->GetIdentity(), identity);
    // A shared content pointer would let an edit of the original's fill show up in the copy.
    EXPECT_NE(copyHolder->GetContent(), fill);

    // Edits of either side leave the other's dump as it was.
    fill->SetColor(0, RGB(0, 0, 0));
    labeled->PutValue(Variant(std::int32_t(3)));
    EXPECT_EQ(DescribeObject(copy), dumped);
    // The original has been edited since the first dump, so a new snapshot is needed before the
    // copy is changed.
    const QString original = DescribeObject(labeled);
    copyHolder->PutLabel(QStringLiteral("Other"));
    copyHolder->SetContent(nullptr);
    EXPECT_EQ(DescribeObject(labeled), original);

    // The page builder reads the value through the design attribute.
    const auto attribute = QueryInterface<IDesignAttribute>(std::shared_ptr<IFrameObject>(copy));
    ASSERT_TRUE(attribute);
    // The copy still answers "Portrait" although its label is now "Other" and the original's value
    // is now 3: label and value are kept apart, and so are the two holders.
    EXPECT_EQ(attribute->GetValue().Text(), QStringLiteral("Portrait"));
    EXPECT_EQ(QueryInterface<IDesignAttribute>(std::shared_ptr<IFrameObject>(CreateHolder(HolderKind::Hole))), nullptr);
    // A variant that carries an object is refused as a value; text and integers were accepted
    // above.
    EXPECT_THROW(labeled->PutValue(Variant::Object(VT_UNKNOWN, fill)), ComError);
}

TEST(PageKinds, GuidTextIs32UpperCaseDigits)
{
    // The text has no braces or hyphens. The last eight bytes are written in array order, so B5 D8
    // A0 33 becomes B5D8A033, and the zero GUID below shows that leading zeros are kept.
    const GUID guid{0x305D0C61, 0xB6B2, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};
    EXPECT_EQ(FormatGuidText(guid), QStringLiteral("305D0C61B6B211D0B5D8A0332E90214F"));
    EXPECT_EQ(FormatGuidText(GUID{}), QString(32, QLatin1Char('0')));
}

// A 2 x 1 in holder at (2, 2) holding content 1 x 1 in: where the content lands by mode.
TEST(PageKinds, HolderPlacesItsContentByFillModeAndClipsIt)
{
    struct Row
    {
        std::int32_t mode;
        double width, height;
    };
    // Fit takes the smaller of the ratios 2/1 and 1/1, so the content stays 1 x 1. Fill takes the
    // larger and gives 2 x 2, half an inch too much above and below. Stretch scales each side on
    // its own.
    const Row rows[] = {{FIT_HOLDER, 1, 1}, {FIT_FIT, 1, 1}, {FIT_FILL, 2, 2}, {FIT_STRETCH, 2, 1}};
    for (const Row &row : rows) {
        auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 4, 4));
        auto holder = CreateHolder(HolderKind::Hole, TJvqSize(UNITS_INCH, 2, 1));
        holder->SetHolderFillMode(row.mode);
        auto content = CreateCompositeImage(TJvqSize(UNITS_INCH, 1, 1));
        content->Add(CreateFill(RGB(255, 0, 0)), "red", Frame(UNITS_PARENT, 0.5, 0.5, 1, 1), Placement{});
        holder->SetContent(content);
        page->Add(holder, "main", KindsInch(2, 2, 2, 1), Placement{});

        ImageParseItems items;
        ParseInto(page, Square400(), Frame(), 0, items);
        // Parents come before their children in the list, which is why fixed indexes can be used
        // below.
        ASSERT_EQ(items.Count(), 4) << row.mode; // page, holder, content, fill
        EXPECT_EQ(items.At(2)->Parent(), items.At(1));
        const Frame placed = items.At(2)->GetPlacedFrame();
        EXPECT_NEAR(placed.cx, 2, 1e-9);
        EXPECT_NEAR(placed.width, row.width, 1e-9) << row.mode;
        EXPECT_NEAR(placed.height, row.height, 1e-9) << row.mode;
        EXPECT_GE(items.At(3)->GetClipShape().kind, 1) << "content is clipped to its holder";

        const QImage image = RenderToImage(page, Square400(), Frame(), RenderOptions{}, 0);
        EXPECT_EQ(image.pixel(200, 200), 0xFFFF0000u);
        // The holder covers rows 150 to 250. In fill mode the content reaches from 100 to 300, so
        // it is the clip that keeps row 140 empty.
        EXPECT_EQ(qAlpha(image.pixel(200, 140)), 0) << "nothing outside the holder, mode " << row.mode;
        const bool sidesCovered = row.mode == FIT_FILL || row.mode == FIT_STRETCH;
        // The holder covers columns 100 to 300, but content one inch wide covers just 150 to 250.
        // Column 110 is therefore painted in the two modes that widen it.
        EXPECT_EQ(qAlpha(image.pixel(110, 200)) != 0, sidesCovered) << row.mode;
    }
}

TEST(PageKinds, HolderFitsAPictureByTheAspectItShows)
{
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 4, 4));
    auto holder = CreateHolder(HolderKind::Placeholder, TJvqSize(UNITS_INCH, 2, 2));
    holder->SetContent(CreatePicture(SolidBitmap(40, 20, Qt::blue))); // landscape 2:1
    page->Add(holder, "bitmap/0", KindsInch(2, 2, 2, 2), Placement{});
    // At 2:1 the picture fits as 2 x 1 inches, rows 150 to 250, and fills as 4 x 2 inches, rows
    // 100 to 300. Row 110 tells the two apart, and row 310 lies below the holder in both.
    for (auto [mode, topCovered] : {std::pair{FIT_FIT, false}, std::pair{FIT_FILL, true}}) {
        holder->SetHolderFillMode(mode);
        const QImage image = RenderToImage(page, Square400(), Frame(), RenderOptions{}, 0);
        EXPECT_EQ(image.pixel(200, 200), 0xFF0000FFu);
        EXPECT_EQ(qAlpha(image.pixel(200, 110)) != 0, topCovered) << mode;
        EXPECT_EQ(qAlpha(image.pixel(200, 310)), 0) << "clipped to the holder";
    }
}

TEST(PageKinds, CropRectsFollowTheDrawnPlacement)
{
    PictureItem picture;
    picture.SetBitmap(SolidBitmap(40, 30, Qt::red));
    const RECT target{0, 0, 600, 300};
    RECT rects[4];
    // Fitted, no crop: a 4:3 image in a 2:1 frame is 400 x 300, centred.
    ASSERT_EQ(GetCropRects(picture, target, 300, 4000, 3000, rects), S_OK);
    EXPECT_EQ(rects[CROP_IMAGE], (RECT{100, 0, 500, 300}));
    EXPECT_EQ(rects[CROP_MASK], target);
    EXPECT_EQ(rects[CROP_VISIBLE], (RECT{100, 0, 500, 300}));

    // Scale 2 shows the centre half: the whole image lands twice as large, beyond the frame.
    picture.SetCrop(CropSettings{0, 0, 2});
    ASSERT_EQ(GetCropRects(picture, target, 300, 4000, 3000, rects), S_OK);
    // The fitted 400 x 300 image doubles to 800 x 600 about the centre (300, 150), which gives
    // -100 to 700 across and -150 to 450 down. The visible part is cut back to the target.
    EXPECT_EQ(rects[CROP_IMAGE], (RECT{-100, -150, 700, 450}));
    EXPECT_EQ(rects[CROP_VISIBLE], target);

    // Filling the frame with a trimmed square aspect.
    picture.SetCrop(CropSettings{});
    // Trimming 4:3 to a square keeps the full height and cuts the sides. At 300 pixels high the
    // untrimmed image is 400 wide, so it sticks out 50 pixels on each side, and the image
    // rectangle reports that whole width.
    picture.SetAspect(1, 1, true);
    picture.SetFitMode(FIT_FILL);
    ASSERT_EQ(GetCropRects(picture, RECT{0, 0, 300, 300}, 300, 4000, 3000, rects), S_OK);
    EXPECT_EQ(rects[CROP_IMAGE], (RECT{-50, 0, 350, 300}));

    // A target without width and a source without width are both answered with an error code, not
    // an exception.
    EXPECT_EQ(GetCropRects(picture, RECT{0, 0, 0, 10}, 300, 4000, 3000, rects), E_INVALIDARG);
    EXPECT_EQ(GetCropRects(picture, target, 300, 0, 3000, rects), E_INVALIDARG);
}

} // namespace

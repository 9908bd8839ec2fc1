// Barcode objects: the five types encode their own texts, text a type cannot encode draws
// nothing without an error, the bars take the object's colour and density, and the bar
// shapes for vector output match what is drawn.
#include "engine/components/Barcode.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/PageRender.h"

#include <gtest/gtest.h>

using namespace jvqImage;
using components::BarcodeObject;
using components::CreateBarcode;

namespace {

// A 3 x 1 in page at 100 pixels per inch with the barcode over all of it.
QImage Draw(const std::shared_ptr<BarcodeObject> &barcode)
{
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 3, 1));
    page->Add(barcode, "code", Frame(UNITS_INCH, 1.5, 0.5, 3, 1), Placement{});
    TJvqMapping mapping(RECT{0, 0, 300, 100});
    mapping.SetFrameToRect(Frame(UNITS_INCH, 1.5, 0.5, 3, 1), RECT{0, 0, 300, 100});
    return RenderToImage(page, mapping, Frame(), RenderOptions{}, 0);
}

int InkedColumns(const QImage &image, int y)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    return count;
}

TEST(PageBarcode, EachTypeDrawsItsTextAndNothingForTextItCannotEncode)
{
    struct Row
    {
        std::int32_t type;
        const char *text;
        bool encodable;
    };
    const Row rows[] = {
        {components::BARCODE_TYPE_CODE39, "ABC-123", true},
        {components::BARCODE_TYPE_CODE39, "abc~", false},
        {components::BARCODE_TYPE_EXTENDED_CODE39, "abc~", true},
        {components::BARCODE_TYPE_CODE128, "Subject 0042", true},
        {components::BARCODE_TYPE_INTERLEAVED_2OF5, "123456", true},
        {components::BARCODE_TYPE_INTERLEAVED_2OF5, "12A4", false},
        {components::BARCODE_TYPE_CODABAR, "123456", true},
        {components::BARCODE_TYPE_CODABAR, "A40156B", true},
        {components::BARCODE_TYPE_CODABAR, "12XY", false},
        {-1, "123456", false},
        {5, "123456", false},
        {components::BARCODE_TYPE_CODE128, "", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + " " + row.text);
        const auto barcode = CreateBarcode(row.type, QString::fromLatin1(row.text), TJvqSize(UNITS_INCH, 3, 1));
        EXPECT_EQ(barcode->IsEncodable(), row.encodable);
        QImage image;
        ASSERT_NO_THROW(image = Draw(barcode));
        const int inked = InkedColumns(image, 50);
        if (row.encodable) {
            EXPECT_GT(inked, 40);
            EXPECT_LT(inked, 260);
        } else {
            EXPECT_EQ(inked, 0);
        }
    }
}

TEST(PageBarcode, BarsTakeTheColourAndDensityAndMatchTheirShapes)
{
    const auto barcode = CreateBarcode(components::BARCODE_TYPE_CODE39, QStringLiteral("QV42"), TJvqSize(UNITS_INCH, 3, 1));
    barcode->SetColor(0xFF0000FFu); // the top byte is not part of the colour
    EXPECT_EQ(barcode->GetColor(), 0x000000FFu);
    const QImage full = Draw(barcode);

    const auto shapes = barcode->GetBarShapes(QRectF(0, 0, 300, 100), 100);
    ASSERT_FALSE(shapes.empty());
    for (const QRectF &bar : shapes) {
        EXPECT_GE(bar.left(), -1e-9);
        EXPECT_LE(bar.right(), 300 + 1e-9);
        EXPECT_DOUBLE_EQ(bar.height(), 100);
        const int x = int(bar.center().x());
        if (bar.width() >= 2) { // wide enough to hold one whole pixel
            EXPECT_EQ(full.pixel(x, 50), 0xFFFF0000u) << x;
        }
    }
    // The symbol spans the frame: first bar at the left edge, last at the right.
    EXPECT_NEAR(shapes.front().left(), 0, 1e-6);
    EXPECT_NEAR(shapes.back().right(), 300, 1e-6);

    // Four characters at 4 per inch take 1 in, centred.
    barcode->SetCharsPerInch(4);
    const auto dense = barcode->GetBarShapes(QRectF(0, 0, 300, 100), 100);
    ASSERT_EQ(dense.size(), shapes.size());
    EXPECT_NEAR(dense.front().left(), 100, 1e-6);
    EXPECT_NEAR(dense.back().right(), 200, 1e-6);
    const QImage narrow = Draw(barcode);
    EXPECT_EQ(qAlpha(narrow.pixel(40, 50)), 0);
    EXPECT_EQ(qAlpha(narrow.pixel(260, 50)), 0);
}

TEST(PageBarcode, DuplicateIsIndependent)
{
    const auto barcode = CreateBarcode(components::BARCODE_TYPE_CODE128, QStringLiteral("1234"));
    barcode->SetCharsPerInch(3);
    const auto copy = barcode->Duplicate();
    const QString dumped = DescribeObject(copy);
    EXPECT_EQ(dumped, DescribeObject(barcode));
    barcode->SetText(QStringLiteral("9999"));
    barcode->SetType(components::BARCODE_TYPE_CODABAR);
    EXPECT_EQ(DescribeObject(copy), dumped);
    EXPECT_EQ(QueryInterface<BarcodeObject>(copy)->GetText(), QStringLiteral("1234"));
}

} // namespace

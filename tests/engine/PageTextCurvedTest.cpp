// Curved text: the copy to a text object and back, drawing along the arc with its letter
// spacing, and its persisted form.

#include "engine/imaging/CurvedText.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace jvqImage;

namespace {

// The mask names only face and size, so a range given this format keeps its other members, and a
// later change of boldness alone leaves the face in place.
TEXT_FORMAT FaceFormat(const char *face, double size)
{
    TEXT_FORMAT f;
    f.mask = TFM_FACE | TFM_SIZE;
    f.SetFace(QString::fromLatin1(face));
    f.size = size;
    return f;
}

// The shared sample has 13 characters, and the three formats cover them without a gap: "Class" at
// 0+5, " of" at 5+3 and " 2026" at 8+5. The label at 9+4 starts one character into the last run,
// on "2026" without its space. Tests below rely on these offsets.
std::shared_ptr<CurvedTextObject> ThreeFaces()
{
    auto curved = CreateCurvedText();
    curved->SetText(QStringLiteral("Class of 2026"));
    curved->SetCharFormat(0, 5, FaceFormat("Times New Roman", 1.0));
    curved->SetCharFormat(5, 3, FaceFormat("Courier New", 0.8));
    curved->SetCharFormat(8, 5, FaceFormat("Arial", 1.2));
    // Size 0.5 matches none of the three runs, so this format differs from that of every letter.
    TEXT_FORMAT insertion = FaceFormat("Courier New", 0.5);
    curved->SetInsertionFormat(insertion);
    curved->SetAlignment(ALIGN_RIGHT);
    curved->SetKerning(1.3);
    curved->SetScaling(0.9);
    curved->SetSizeUnits(SIZE_UNITS{UNITS_MM, 0, 4.0});
    curved->SetLabel(9, 4, QStringLiteral("year"));
    return curved;
}

// Topmost inked row in a column band, -1 when none.
int TopInk(const QImage &image, int x0, int x1)
{
    // Rows are scanned from the top, so the first dark pixel gives the smallest y. Column x1
    // itself is not part of the band.
    for (int y = 0; y < image.height(); ++y)
        for (int x = x0; x < x1; ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return y;
    return -1;
}

std::pair<int, int> InkSpan(const QImage &image)
{
    // The bounds start inverted so that the first dark pixel replaces both. A blank image 600 wide
    // gives {600, -1}.
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

QImage Paint(CurvedTextObject &curved, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and the ink helpers count dark ones, so the background
    // must be white before anything is drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    curved.Paint(painter, QRectF(QPointF(0, 0), size), nullptr);
    // The painter is declared after the image and would still be active on it at the return, so it
    // is ended first.
    painter.end();
    return image;
}

} // namespace

TEST(PageTextCurved, OpenedAndConfirmedUnchangedKeepsEverything)
{
    auto curved = ThreeFaces();
    const QString before = DescribeObject(curved);

    const auto text = CopyCurvedToText(curved);
    EXPECT_EQ(text->GetText(0, -1), QStringLiteral("Class of 2026"));
    EXPECT_FALSE(text->GetFitToFrame());
    EXPECT_EQ(text->GetScaling(), 0.9);
    EXPECT_EQ(text->GetSizeUnits().units, UNITS_MM);
    EXPECT_EQ(text->EnumRuns(0, -1), curved->EnumRuns(0, -1));
    EXPECT_EQ(text->LabelRanges(QStringLiteral("year")), (std::vector<TextRange>{{9, 4}}));
    PARA_FORMAT para;
    text->GetParaFormat(0, -1, &para);
    EXPECT_EQ(para.alignment, ALIGN_RIGHT);
    EXPECT_EQ(text->GetInsertionFormat().Face(), QStringLiteral("Courier New"));

    // What the dialog does for the time of the edit, undone on OK, then the copy back.
    text->SetFitToFrame(true);
    text->SetVerticalAlignment(TEXT_VALIGN_MIDDLE);
    // The two settings above are still in force at this point, so the equal description below
    // shows that they leave no trace in the curved text.
    CopyTextToCurved(text, curved);
    EXPECT_EQ(DescribeObject(curved), before);
    const auto runs = curved->EnumRuns(0, -1);
    // Stops the test on a wrong count, as the lines below index the first three runs.
    ASSERT_EQ(runs.size(), 4u); // three faces and the closing mark
    EXPECT_EQ(runs[0], (TextRange{0, 5}));
    EXPECT_EQ(runs[1], (TextRange{5, 3}));
    EXPECT_EQ(runs[2], (TextRange{8, 5}));
    EXPECT_EQ(curved->GetKerning(), 1.3);
}

TEST(PageTextCurved, EditsGoBackAndAnEmptyCurvedTextGivesAnEmptyText)
{
    auto curved = ThreeFaces();
    auto text = CopyCurvedToText(curved);
    // Removes "Class ", six characters: the whole first run and the space that opens the second.
    // The Courier New run is now "of" at 0+2, exactly the range made bold below.
    text->Delete(0, 6); // "of 2026"
    TEXT_FORMAT bold;
    bold.mask = TFM_BOLD;
    bold.effects = TFE_BOLD;
    text->SetCharFormat(0, 2, bold);
    PARA_FORMAT left;
    left.mask = PFM_ALIGNMENT;
    left.alignment = ALIGN_LEFT;
    text->SetParaFormat(0, -1, left);
    CopyTextToCurved(text, curved);
    EXPECT_EQ(curved->GetText(0, -1), QStringLiteral("of 2026"));
    EXPECT_EQ(curved->GetAlignment(), std::int32_t(ALIGN_LEFT));
    TEXT_FORMAT f;
    f.mask = TFM_ALL;
    curved->GetCharFormat(0, 2, &f);
    EXPECT_TRUE(f.effects & TFE_BOLD);
    EXPECT_EQ(f.Face(), QStringLiteral("Courier New"));
    // The label moves with its text: 9 less the 6 deleted characters is 3, and its length stays 4.
    EXPECT_EQ(curved->LabelRanges(QStringLiteral("year")), (std::vector<TextRange>{{3, 4}}));

    auto empty = CreateCurvedText();
    const auto fromEmpty = CopyCurvedToText(empty);
    // The one remaining position is the closing mark.
    EXPECT_EQ(fromEmpty->GetCount(), 1);
    EXPECT_THROW(CopyCurvedToText(nullptr), ComError);
    EXPECT_THROW(CopyTextToCurved(nullptr, curved), ComError);
}

TEST(PageTextCurved, LettersFollowTheArcAndTheirSpacing)
{
    auto curved = CreateCurvedText();
    curved->SetText(QStringLiteral("IIIIIIIIIIIIIIIIIIII"));
    curved->SetSweep(0.4);
    const QImage arc = Paint(*curved, QSize(400, 200));
    const int middle = TopInk(arc, 190, 210);
    const int side = TopInk(arc, 20, 60);
    // An empty band gives -1, and a middle of -1 would pass the height comparison below, so both
    // bands must hold ink first.
    ASSERT_GE(middle, 0);
    ASSERT_GE(side, 0);
    // Rows count downwards, so the higher ink has the smaller y.
    EXPECT_LT(middle + 30, side); // the middle of the arc is well above its ends

    // Two letters on a wide, low frame: the height limits them, so closer spacing shows as a
    // narrower line of ink.
    curved->SetText(QStringLiteral("HH"));
    curved->SetSweep(0.05);
    const auto normal = InkSpan(Paint(*curved, QSize(600, 80)));
    curved->SetKerning(3.0);
    const auto wide = InkSpan(Paint(*curved, QSize(600, 80)));
    // Integer arithmetic: a normal span of 100 columns asks for more than 150.
    EXPECT_GT(wide.second - wide.first, (normal.second - normal.first) * 3 / 2);
    EXPECT_THROW(curved->SetSweep(0.6), ComError);
}

TEST(PageTextCurved, LettersStayInsideTheFrameWhateverTheSpacing)
{
    // The frame sits inside a larger picture; no ink may fall outside it (a pixel of
    // smoothing allowed).
    const QRectF frame(60, 40, 400, 160);
    // The aligned frame covers columns 60 to 459 and rows 40 to 199. With the extra pixel on each
    // side, ink may lie in columns 59 to 460 and rows 39 to 200.
    const QRect allowed = frame.toAlignedRect().adjusted(-1, -1, 1, 1);
    for (const char *text : {"Class of 2026", "WWWWWWWWWWWW", "Aj"}) {
        for (double sweep : {0.05, 0.2, 0.4}) {
            for (double kerning : {1.0, 1.05, 1.3, 2.0}) {
                SCOPED_TRACE(std::string(text) + " sweep " + std::to_string(sweep) + " kerning " + std::to_string(kerning));
                // A new object for each combination keeps one case's settings out of the next.
                auto curved = CreateCurvedText();
                curved->SetText(QString::fromLatin1(text));
                curved->SetSweep(sweep);
                curved->SetKerning(kerning);
                // The picture leaves 60 pixels free beside the frame and 40 above and below it, so
                // letters that spill over are counted instead of being clipped at the picture's
                // edge.
                QImage image(520, 240, QImage::Format_ARGB32);
                image.fill(Qt::white);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                curved->Paint(painter, frame, nullptr);
                painter.end();
                int outside = 0, inside = 0;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        if (qGray(image.pixel(x, y)) < 200)
                            ++(allowed.contains(x, y) ? inside : outside);
                // Without this a blank picture would pass, since it has no ink outside either.
                EXPECT_GT(inside, 0);
                EXPECT_EQ(outside, 0);
            }
        }
    }
}

TEST(PageTextCurved, PersistedFormRoundTripsAndRefusesDamage)
{
    auto curved = ThreeFaces();
    const QByteArray bytes = curved->SaveToBytes();
    auto loaded = CreateCurvedText();
    loaded->LoadFromBytes(bytes);
    EXPECT_EQ(loaded->SaveToBytes(), bytes);
    EXPECT_EQ(loaded->DescribeContent(), curved->DescribeContent());

    const QString before = DescribeObject(loaded);
    // Cuts the record at 0, 3, 6 and so on, always short of its full length. The same loaded
    // object takes every attempt, so each failure must leave it as it was for the next comparison
    // to hold.
    for (int n = 0; n < bytes.size(); n += 3) {
        EXPECT_THROW(loaded->LoadFromBytes(bytes.left(n)), ComError) << n;
        EXPECT_EQ(DescribeObject(loaded), before);
    }
}

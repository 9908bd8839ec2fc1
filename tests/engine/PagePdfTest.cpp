// PDF content of page objects: text as glyph outlines checked by independent PDF tools,
// operators only (no resources), and the bitmap form of objects a path cannot give.

#include "engine/components/Barcode.h"
#include "engine/imaging/CurvedText.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PdfContent.h"
#include "engine/imaging/TextObject.h"
#include "engine/imaging/VectorPicture.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jvqImage;

namespace {

// One PDF page of width x height points holding `content` placed at (x, y) points.
QByteArray OnePagePdf(int width, int height, int x, int y, const QByteArray &content)
{
    // The matrix only moves the content, so it must already be in points. PDF measures y upwards
    // from the bottom of the page. The content has to end with a line break, because the closing Q
    // is joined straight on to it.
    const QByteArray stream = "q 1 0 0 1 " + QByteArray::number(x) + ' ' + QByteArray::number(y) + " cm\n" + content + "Q\n";
    // An object's number is its position in this list plus one, so references such as "3 0 R"
    // depend on the order. The length is taken from the finished stream and counts the wrapping
    // operators too.
    std::vector<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + ' ' + QByteArray::number(height)
            + "] /Resources << >> /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "endstream",
    };
    QByteArray pdf = "%PDF-1.5\n";
    std::vector<qsizetype> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is recorded before the object is appended, because the cross-reference table
        // needs the byte where the object starts. The first one is 9, the length of the header
        // line.
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(qsizetype(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count is one more than the objects, because entry 0 is the head of the free list.
    // Entries must be exactly 20 bytes long, hence the padding to ten digits and the space before
    // the line break.
    pdf += "xref\n0 " + QByteArray::number(qsizetype(objects.size() + 1)) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    // Readers start from the end of the file: startxref gives the byte offset of the table, and
    // the trailer names the catalog as the root.
    pdf += "trailer\n<< /Size " + QByteArray::number(qsizetype(objects.size() + 1))
        + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Every token is a number or one of the path, colour and state operators.
bool OnlyPathOperators(const QString &content)
{
    // Text, image and graphics state operators such as Tj, Do and gs fail the match, as they would
    // need resources the page does not have. Numbers in exponent form such as 1e-05 fail too,
    // since PDF does not allow them. Empty content passes, so callers that need output must check
    // for it separately.
    static const QRegularExpression token(QStringLiteral("^(-?[0-9]+(\\.[0-9]+)?|m|l|c|h|re|f|f\\*|W|W\\*|n|q|Q|rg)$"));
    for (const QString &t : content.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (!token.match(t).hasMatch())
            return false;
    return true;
}

// A stand-in effect: the object only needs to have one.
class TestEffect : public IDesignEffect
{
public:
    std::shared_ptr<IDesignEffect> CloneEffect() const override { return std::make_shared<TestEffect>(); }
    QString DescribeEffect() const override { return QStringLiteral("test"); }
    double Reach(const EffectScale &) const override { return 0; }
    void RenderEffect(QPainter &, const QImage &, const QPoint &, const EffectScale &, bool) const override {}
};

} // namespace

TEST(PagePdf, TextContentMakesAValidPageWithGlyphOutlinesAndNoFont)
{
    auto text = CreateTextObject();
    text->SetText(QStringLiteral("Go"));
    // Without wrapping the two letters stay on one line.
    text->SetWrapMode(TEXT_WRAP_OFF);
    // A 2 x 1 inch frame at 300 dpi: its content is 144 x 72 points.
    const RECT rect{0, 0, 600, 300};
    ASSERT_EQ(GetPdfForm(text), PDF_FORM_CONTENT);
    const QString content = GetPdfContent(text, rect, 300, 0);
    ASSERT_FALSE(content.isEmpty());
    EXPECT_TRUE(OnlyPathOperators(content)) << content.left(400).toStdString();
    // Straight segments alone would mean that the round letters had been flattened to polygons.
    EXPECT_TRUE(content.contains(QLatin1String(" c\n"))); // curves of the glyph outlines

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdfPath = dir.filePath(QStringLiteral("text.pdf"));
    QFile file(pdfPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The page is 200 x 100 points and the content 144 x 72, so an offset of (28, 14) centres it:
    // 28 + 144 leaves 28 at the right, and 14 + 72 leaves 14 at the top.
    const QByteArray pdf = OnePagePdf(200, 100, 28, 14, content.toLatin1());
    file.write(pdf);
    // The file is closed first so that the whole document is on disk when the other programs open
    // it.
    file.close();
    EXPECT_FALSE(pdf.contains("/Font"));

    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdfPath});
    // The wait also fails when the program could not be started, so a machine without the tool
    // fails the test instead of skipping it.
    ASSERT_TRUE(qpdf.waitForFinished(60000));
    // qpdf exits with a code other than 0 for warnings as well as errors, so a wrong offset that
    // it could repair would still be caught.
    EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardOutput().toStdString()
                                  << qpdf.readAllStandardError().toStdString();

    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {pdfPath});
    ASSERT_TRUE(fonts.waitForFinished(60000));
    const QStringList lines = QString::fromLatin1(fonts.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString(); // the heading lines only

    QProcess ppm;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    // At 72 dots per inch a pixel is a point, so the image can be checked in page units. With
    // -singlefile no page number is added to the name, which is why the result is found at the
    // prefix plus ".pgm".
    ppm.start(QStringLiteral("pdftoppm"),
              {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-gray"), QStringLiteral("-singlefile"),
               pdfPath, prefix});
    ASSERT_TRUE(ppm.waitForFinished(60000));
    ASSERT_EQ(ppm.exitCode(), 0);
    const QImage page(prefix + QStringLiteral(".pgm"));
    ASSERT_FALSE(page.isNull());
    ASSERT_EQ(page.size(), QSize(200, 100));
    // The frame spans x 28..172 and, from the top, y 14..86 at 72 dpi: the glyphs are there.
    int inside = 0, outside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            // The threshold counts dark ink and leaves out the pale pixels of smoothed edges,
            // which could otherwise lie just across the frame's border.
            const bool dark = qGray(page.pixel(x, y)) < 100;
            const bool inFrame = x >= 28 && x < 172 && y >= 14 && y < 86;
            (inFrame ? inside : outside) += dark ? 1 : 0;
        }
    EXPECT_GT(inside, 1000);
    // One dark pixel beyond the frame is enough to fail, which catches content that is misplaced
    // or scaled too large.
    EXPECT_EQ(outside, 0);
}

TEST(PagePdf, FillsVectorPicturesAndCurvedTextAreOperatorsWithTheirColours)
{
    auto fill = CreateFill(RGB(255, 0, 0), TJvqSize(UNITS_INCH, 1, 1, 0));
    const QString fillContent = GetPdfContent(fill, RECT{0, 0, 300, 300}, 300, 0);
    EXPECT_TRUE(OnlyPathOperators(fillContent));
    // Colours are written as parts of one, so 255 becomes 1, and the colour must be set before the
    // path it fills.
    EXPECT_TRUE(fillContent.startsWith(QLatin1String("1 0 0 rg\n"))) << fillContent.toStdString();
    // The fill covers the frame: 300 pixels at 300 dpi are 72 points.
    EXPECT_TRUE(fillContent.contains(QLatin1String("72 72"))) << fillContent.toStdString();

    auto picture = std::make_shared<VectorPicture>();
    // The drawing paints its left half blue. The colour expected below has to come from the
    // picture itself, since none is given to the item.
    ASSERT_EQ(picture->LoadBytes(QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="10mm" viewBox="0 0 10 10">
<rect x="0" y="0" width="5" height="10" fill="#0000ff"/></svg>)")),
              S_OK);
    auto vector = CreateVectorItem(picture);
    const QString vectorContent = GetPdfContent(vector, RECT{0, 0, 100, 100}, 300, 0);
    EXPECT_TRUE(OnlyPathOperators(vectorContent)) << vectorContent.toStdString();
    EXPECT_TRUE(vectorContent.contains(QLatin1String("0 0 1 rg"))) << vectorContent.toStdString();

    auto curved = CreateCurvedText();
    curved->SetText(QStringLiteral("ARC"));
    const QString curvedContent = GetPdfContent(curved, RECT{0, 0, 600, 300}, 300, 0);
    EXPECT_TRUE(OnlyPathOperators(curvedContent));
    EXPECT_TRUE(curvedContent.contains(QLatin1String(" c\n")));

    // A rectangle without width is refused with an exception; empty content stands for an object
    // that draws nothing.
    EXPECT_THROW(GetPdfContent(fill, RECT{0, 0, 0, 10}, 300, 0), ComError);
}

TEST(PagePdf, EffectsAndFountainsOfferTheBitmapItemWithTheirAlphaAsMask)
{
    // Just the first colour is set here. The second keeps its default, which the pixel checks
    // below expect to be dark.
    auto fountain = CreateFill(RGB(255, 0, 0), TJvqSize(UNITS_INCH, 1, 1, 0));
    fountain->SetMode(FILL_FOUNTAIN);
    auto shadowed = CreateTextObject();
    shadowed->SetText(QStringLiteral("I"));
    // Plain text offers path content, as the first test shows, so it is the effect that moves this
    // one to the bitmap form.
    shadowed->AddEffect(std::make_shared<TestEffect>());

    for (const std::shared_ptr<IFrameObject> &object : {std::shared_ptr<IFrameObject>(fountain),
                                                        std::shared_ptr<IFrameObject>(shadowed)}) {
        EXPECT_EQ(GetPdfForm(object), PDF_FORM_BITMAP) << object->KindName().toStdString();
        try {
            // An object in bitmap form must refuse to give content instead of returning a version
            // that lacks its effect or gradient. Callers are expected to ask for the form first.
            GetPdfContent(object, RECT{0, 0, 300, 150}, 300, 0);
            ADD_FAILURE() << "content offered";
        } catch (const ComError &e) {
            EXPECT_EQ(e.Error(), E_NOINTERFACE);
        }
    }

    // The bitmap has the size of the rectangle in pixels, with no scaling to points.
    const auto bitmap = GetPdfBitmap(fountain, RECT{0, 0, 300, 150}, 300);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetWidth(), 300);
    EXPECT_EQ(bitmap->GetHeight(), 150);
    const QImage left = bitmap->GetImage();
    // Both samples lie 5 pixels in from their edge, where the blend is still close to the pure end
    // colour.
    EXPECT_GT(qRed(left.pixel(5, 75)), 200);  // the fountain's first colour on the left
    EXPECT_LT(qRed(left.pixel(295, 75)), 60); // its second (black) on the right

    // The text's bitmap: its glyph opaque in the mask, the rest transparent.
    const auto textBitmap = GetPdfBitmap(shadowed, RECT{0, 0, 300, 150}, 300);
    const auto mask = textBitmap->GetMaskBitmap();
    ASSERT_TRUE(mask);
    const QImage alpha = mask->GetImage().convertToFormat(QImage::Format_Grayscale8);
    int opaque = 0, clear = 0;
    for (int y = 0; y < alpha.height(); ++y)
        for (int x = 0; x < alpha.width(); ++x)
            (qGray(alpha.pixel(x, y)) > 200 ? opaque : clear) += 1;
    EXPECT_GT(opaque, 100);
    EXPECT_GT(clear, opaque);

    // A null object is answered with "none" and does not throw.
    EXPECT_EQ(GetPdfForm(nullptr), PDF_FORM_NONE);
}

TEST(PagePdf, BarcodeContentIsOneFilledPathPerBar)
{
    auto barcode = components::CreateBarcode(components::BARCODE_TYPE_CODE128, QStringLiteral("QV-2026"));
    barcode->SetSize(TJvqSize(UNITS_INCH, 2, 1, 0));
    ASSERT_EQ(GetPdfForm(barcode), PDF_FORM_CONTENT);
    const QString content = GetPdfContent(barcode, RECT{0, 0, 600, 300}, 300, 0);
    EXPECT_TRUE(OnlyPathOperators(content));
    // The bars are asked for with the same rectangle and resolution as the content, so the two
    // counts describe the same layout.
    const auto bars = barcode->GetBarShapes(QRectF(0, 0, 600, 300), 300);
    ASSERT_FALSE(bars.empty());
    // A fill operator stands on a line of its own, as f or f*, so counting such lines counts the
    // filled paths. Bars merged into one path would give too few.
    EXPECT_EQ(content.count(QRegularExpression(QStringLiteral("(^|\n)f\\*?\n"))), qsizetype(bars.size()));
    EXPECT_TRUE(content.startsWith(QLatin1String("0 0 0 rg\n")));

    // An unencodable text draws nothing, and so writes nothing.
    barcode->SetType(components::BARCODE_TYPE_INTERLEAVED_2OF5);
    barcode->SetText(QStringLiteral("letters"));
    EXPECT_TRUE(GetPdfContent(barcode, RECT{0, 0, 600, 300}, 300, 0).isEmpty());
}

// Text objects: the format records' bytes, the run operations that token filling relies on,
// paragraphs, measuring and sizing, drawing, duplicates and the persisted form.

#include "engine/imaging/PageRender.h"
#include "engine/imaging/TextLayoutEngine.h"
#include "engine/imaging/TextObject.h"

#include "common/Archive.h"

#include <QCryptographicHash>
#include <QFontInfo>
#include <QGlyphRun>
#include <QTextLayout>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstring>

using namespace jvqImage;

namespace {

std::uint32_t U32At(const QByteArray &b, int offset)
{
    std::uint32_t v;
    std::memcpy(&v, b.constData() + offset, 4);
    return v;
}

TEXT_FORMAT Format(std::uint32_t mask)
{
    TEXT_FORMAT f;
    f.mask = mask;
    return f;
}

TEXT_FORMAT Bold(bool on)
{
    TEXT_FORMAT f = Format(TFM_BOLD);
    f.effects = on ? std::uint32_t(TFE_BOLD) : 0u;
    return f;
}

// The default unfeatured-list text, as the designer makes it.
std::shared_ptr<TextObject> UnfeaturedText()
{
    auto text = CreateTextObject();
    FONT_RECORD font;
    font.height = 256;
    font.SetFace(QStringLiteral("Times New Roman"));
    text->SetFont(font);
    text->SetText(QStringLiteral("Unfeatured: [@name|, ]."));
    return text;
}

// Runs as "start+length:bold" texts.
std::vector<QString> BoldRuns(const TextObject &text)
{
    std::vector<QString> out;
    for (const TextRange &r : text.EnumRuns(0, -1)) {
        TEXT_FORMAT f = Format(TFM_ALL);
        text.GetCharFormat(r.start, r.length, &f);
        out.push_back(QStringLiteral("%1+%2:%3").arg(r.start).arg(r.length).arg(f.effects & TFE_BOLD ? "b" : "-"));
    }
    return out;
}

int DarkPixels(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++n;
    return n;
}

QImage Paint(TextObject &text, const QSize &size, const QRectF &rect)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    text.Paint(painter, rect, nullptr);
    painter.end();
    return image;
}

} // namespace

TEST(PageTextFormat, RecordsHaveTheirByteLayout)
{
    TEXT_FORMAT f;
    f.mask = TFM_SIZE | TFM_BOLD | TFM_STRIKE | TFM_COLOR | TFM_CODEPAGE | TFM_FACE | TFM_ITEMBOUNDARY;
    f.size = 1.5;
    f.effects = TFE_BOLD | TFE_STRIKE;
    f.color = 0x00332211;
    f.itemBoundary = 1;
    f.codePage = 1252;
    f.SetFace(QStringLiteral("Arial"));
    const QByteArray b = f.ToBytes();
    ASSERT_EQ(b.size(), 96);
    EXPECT_EQ(U32At(b, 0), 96u);
    EXPECT_EQ(U32At(b, 4), 0x373u);
    double size;
    std::memcpy(&size, b.constData() + 8, 8);
    EXPECT_EQ(size, 1.5);
    EXPECT_EQ(U32At(b, 16), 0x9u);
    EXPECT_EQ(U32At(b, 20), 0x00332211u);
    EXPECT_EQ(std::uint8_t(b[24]), 1);
    EXPECT_EQ(std::uint8_t(b[27]), 0);
    EXPECT_EQ(U32At(b, 28), 1252u);
    EXPECT_EQ(b.mid(32, 12), QByteArray("A\0r\0i\0a\0l\0\0\0", 12));

    TEXT_FORMAT back;
    ASSERT_TRUE(TEXT_FORMAT::FromBytes(b, &back));
    EXPECT_EQ(back.ToBytes(), b);
    EXPECT_FALSE(TEXT_FORMAT::FromBytes(b.left(95), &back));
    QByteArray wrongSize = b;
    wrongSize[0] = 95;
    EXPECT_FALSE(TEXT_FORMAT::FromBytes(wrongSize, &back));

    PARA_FORMAT p;
    p.mask = PFM_ALIGNMENT;
    p.alignment = ALIGN_RIGHT;
    std::uint32_t words[4];
    std::memcpy(words, &p, 16);
    EXPECT_EQ(words[0], 16u);
    EXPECT_EQ(words[2], 2u);

    FONT_RECORD font;
    font.height = 256;
    font.SetFace(QStringLiteral("Times New Roman"));
    const QByteArray fb = font.ToBytes();
    ASSERT_EQ(fb.size(), 96);
    EXPECT_EQ(U32At(fb, 0), 96u);
    EXPECT_EQ(U32At(fb, 4), 256u);
    EXPECT_EQ(fb.mid(32, 4), QByteArray("T\0i\0", 4));
}

TEST(PageTextFormat, OfficeFacesMapToMetricCompatibleFaces)
{
    const struct
    {
        const char *face;
        const char *family;
    } cases[] = {{"Times New Roman", "Liberation Serif"}, {"Arial", "Liberation Sans"},
                 {"Microsoft Sans Serif", "Liberation Sans"}, {"Courier New", "Liberation Mono"},
                 {"Comic Sans MS", "DejaVu Sans"}, {"", "DejaVu Sans"}};
    for (const auto &c : cases) {
        TEXT_FORMAT f = DefaultTextFormat();
        f.SetFace(QString::fromLatin1(c.face));
        EXPECT_EQ(MapFontFamily(f.Face()), QLatin1String(c.family)) << c.face;
        // The face is really installed: Qt resolves the font to it, not to a substitute.
        EXPECT_EQ(QFontInfo(LayoutFont(f, 1.0)).family(), QLatin1String(c.family)) << c.face;
    }
}

TEST(PageTextFormat, NamesInAnyScriptFindTheirGlyphs)
{
    // Subjects' names come in every script: each character must find a face with its glyph
    // (Qt falls back along the face's families), so nothing prints as a missing-glyph box.
    const std::pair<const char *, QString> names[] = {
        {"Latin", QStringLiteral("Zoë Ångström")},
        {"Arabic", QString::fromUtf8("\u0645\u0631\u064A\u0645 \u062D\u0633\u0646")},
        {"Hebrew", QString::fromUtf8("\u05E9\u05E8\u05D4 \u05DC\u05D5\u05D9")},
        {"Chinese", QString::fromUtf8("\u674E\u5C0F\u9F99 \u738B\u82B3")},
        {"combining accents", QString::fromUtf8("Jose\u0301 Nin\u0303o")},
    };
    for (const char *face : {"Arial", "Times New Roman", "Comic Sans MS"}) {
        TEXT_FORMAT f = DefaultTextFormat();
        f.SetFace(QString::fromLatin1(face));
        for (const auto &[script, text] : names) {
            SCOPED_TRACE(std::string(face) + ", " + script);
            QTextLayout layout(text, LayoutFont(f, 1.0));
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            int glyphs = 0, missing = 0;
            for (const QGlyphRun &run : layout.glyphRuns()) {
                for (const quint32 index : run.glyphIndexes()) {
                    ++glyphs;
                    missing += index == 0 ? 1 : 0; // glyph 0 is the face's missing-glyph box
                }
            }
            EXPECT_GT(glyphs, 0);
            EXPECT_EQ(missing, 0);
        }
    }
}

TEST(PageTextRuns, RewritingKeepsTheClosingMarkAndGivesTheExpectedRuns)
{
    auto text = CreateTextObject();
    text->SetText(QStringLiteral("Dear @name, hello"));
    ASSERT_EQ(text->GetCount(), 18); // with the closing mark
    text->SetCharFormat(5, 5, Bold(true));
    EXPECT_EQ(BoldRuns(*text), (std::vector<QString>{"0+5:-", "5+5:b", "10+8:-"}));

    // Empty all but the closing mark, write again from position 0 in front of it.
    text->Delete(0, text->GetCount() - 1);
    EXPECT_EQ(text->GetCount(), 1);
    EXPECT_EQ(text->GetText(0, -1), QString());
    text->SetInsertionPoint(0);
    text->SetInsertionFormat(Bold(false));
    text->Append(QStringLiteral("Dear "));
    text->SetInsertionFormat(Bold(true));
    text->Append(QStringLiteral("Anna"));
    text->SetInsertionFormat(Bold(false));
    text->Append(QStringLiteral(", hello"));
    EXPECT_EQ(text->GetText(0, -1), QStringLiteral("Dear Anna, hello"));
    EXPECT_EQ(text->GetText(0, text->GetCount()).back(), QLatin1Char('o')); // the mark is never read as text
    EXPECT_EQ(BoldRuns(*text), (std::vector<QString>{"0+5:-", "5+4:b", "9+8:-"}));

    // Inserting in the middle moves the insertion point past the new text.
    text->SetInsertionPoint(4);
    text->Append(QStringLiteral(" dear"));
    EXPECT_EQ(text->GetInsertionPoint(), 9);
    EXPECT_EQ(text->GetText(0, -1), QStringLiteral("Dear dear Anna, hello"));

    // Deleting to the end (-1) never takes the closing mark.
    text->Delete(4, -1);
    EXPECT_EQ(text->GetText(0, -1), QStringLiteral("Dear"));
    EXPECT_EQ(text->GetCount(), 5);
    EXPECT_LE(text->GetInsertionPoint(), 4);
}

TEST(PageTextRuns, ReadingARangeClearsTheMaskOfMembersThatDiffer)
{
    auto text = CreateTextObject();
    text->SetText(QStringLiteral("abcd"));
    TEXT_FORMAT big = Format(TFM_SIZE);
    big.size = 2.0;
    text->SetCharFormat(2, 2, big);

    TEXT_FORMAT f = Format(0x13F);
    text->GetCharFormat(0, 4, &f);
    EXPECT_EQ(f.mask, 0x13Fu & ~TFM_SIZE);
    f = Format(0x13F);
    text->GetCharFormat(2, 2, &f);
    EXPECT_EQ(f.mask, 0x13Fu);
    EXPECT_EQ(f.size, 2.0);

    // The item-boundary mark: read one character's format, add the mark, write it back.
    TEXT_FORMAT one = Format(TFM_ALL);
    text->GetCharFormat(1, 1, &one);
    one.mask = TFM_ITEMBOUNDARY;
    one.itemBoundary = 1;
    text->SetCharFormat(1, 1, one);
    TEXT_FORMAT check = Format(TFM_ALL);
    text->GetCharFormat(1, 1, &check);
    EXPECT_EQ(check.itemBoundary, 1);
    text->GetCharFormat(0, 1, &check);
    EXPECT_EQ(check.itemBoundary, 0);
    EXPECT_EQ(text->EnumRuns(0, -1).size(), 4u); // a, b (marked), cd (big), closing mark

    // The insertion format reads back whole even when asked with mask 0.
    TEXT_FORMAT insertion = text->GetInsertionFormat();
    EXPECT_EQ(insertion.mask, TFM_ALL);
    EXPECT_EQ(insertion.Face(), QStringLiteral("Arial"));
}

TEST(PageTextRuns, ParagraphFormatsFollowTheCurrentFormatWhenAppending)
{
    auto text = CreateTextObject();
    text->Delete(0, -1);
    PARA_FORMAT centre;
    centre.mask = PFM_ALIGNMENT;
    centre.alignment = ALIGN_CENTER;
    text->SetCurrentParaFormat(centre);
    text->Append(QStringLiteral("first\r"));
    PARA_FORMAT right = centre;
    right.alignment = ALIGN_RIGHT;
    text->SetCurrentParaFormat(right);
    text->Append(QStringLiteral("second"));

    PARA_FORMAT p;
    text->GetParaFormat(0, 1, &p);
    EXPECT_EQ(p.alignment, ALIGN_CENTER);
    EXPECT_EQ(p.mask, PFM_ALIGNMENT);
    text->GetParaFormat(6, 1, &p);
    EXPECT_EQ(p.alignment, ALIGN_RIGHT);
    text->GetParaFormat(0, -1, &p);
    EXPECT_EQ(p.mask, 0u); // two alignments

    PARA_FORMAT left = centre;
    left.alignment = ALIGN_LEFT;
    text->SetParaFormat(0, 0, left); // an empty range counts as its paragraph
    text->GetParaFormat(3, 1, &p);
    EXPECT_EQ(p.alignment, ALIGN_LEFT);
    text->GetParaFormat(8, 1, &p);
    EXPECT_EQ(p.alignment, ALIGN_RIGHT);
}

TEST(PageTextSize, MeasureGrowsWithTheFrameAndRelativeSizeApplies)
{
    auto text = CreateTextObject();
    text->SetText(QStringLiteral("Anna Maria Smith-Jones"));
    TJvqMapping mapping(RECT{0, 0, 1000, 1000});
    mapping.SetFrameToRect(Frame(UNITS_INCH, 5, 5, 10, 10, 0), RECT{0, 0, 1000, 1000});

    double previous = 0;
    for (double width : {0.5, 1.0, 2.0, 4.0}) {
        const double m = text->Measure(nullptr, mapping, Frame(UNITS_INCH, 5, 5, width, 1.0, 0), 0);
        EXPECT_GT(m, previous) << width;
        previous = m;
    }
    // A frame too tall for the width to matter: the height no longer grows it.
    const double wide = text->Measure(nullptr, mapping, Frame(UNITS_INCH, 5, 5, 10, 0.2, 0), 0);
    const double wider = text->Measure(nullptr, mapping, Frame(UNITS_INCH, 5, 5, 10, 0.4, 0), 0);
    EXPECT_NEAR(wider / wide, 2.0, 0.01);
    EXPECT_THROW(text->Measure(nullptr, mapping, Frame(UNITS_INCH, 5, 5, 0, 1, 0), 0), ComError);

    // The measured height fits: laid out at it the text stays inside the frame.
    const QSizeF frame(200, 100);
    const double fit = text->FittingHeight(frame);
    const LaidOutText laid = LayOutText(text->Content(), frame.width() * kTextLayoutHeight / fit, {true, false});
    EXPECT_LE(laid.height * fit / kTextLayoutHeight, frame.height() + 1e-6);
    EXPECT_LE(laid.width * fit / kTextLayoutHeight, frame.width() + 1e-6);

    // Fit to frame draws at the scaling value times the fitting size.
    text->SetScaling(0.5);
    EXPECT_NEAR(text->DrawHeight(QRectF(QPointF(0, 0), frame), 0), 0.5 * fit, 1e-9);

    // Relative size r: the largest characters are r times the frame's height.
    TEXT_FORMAT half = Format(TFM_SIZE);
    half.size = 0.5;
    text->SetCharFormat(0, 4, half);
    text->SetRelativeSize(0.25);
    text->UpdateLayout(0);
    text->UpdateExtent(0, 0);
    EXPECT_FALSE(text->GetFitToFrame());
    EXPECT_NEAR(text->DrawHeight(QRectF(0, 0, 300, 80), 0), 20.0, 1e-9);
    EXPECT_NEAR(text->DrawHeight(QRectF(0, 0, 300, 160), 0), 40.0, 1e-9);

    // A text height in inches (the unfeatured list's cell height times 0.85).
    text->SetTextHeight(0, UNITS_INCH, 0.5, 0.85);
    EXPECT_NEAR(text->DrawHeight(QRectF(0, 0, 300, 80), 300), 0.425 * 300, 1e-9);
}

TEST(PageTextDraw, GlyphsLandInsideTheFrameAtTheirAlignment)
{
    auto text = CreateTextObject();
    text->SetText(QStringLiteral("WWWW"));
    text->SetWrapMode(TEXT_WRAP_OFF);
    text->SetFitToFrame(false);
    text->SetSizeUnits(SIZE_UNITS{UNITS_DEVICE, 0, 30.0}); // 30-pixel characters
    text->SetVerticalAlignment(TEXT_VALIGN_MIDDLE);
    const QRectF frame(50, 20, 300, 100);

    struct Case
    {
        std::uint32_t alignment;
        QRect inked, clear;
    } cases[] = {
        {ALIGN_LEFT, QRect(50, 20, 60, 100), QRect(250, 20, 100, 100)},
        {ALIGN_CENTER, QRect(170, 20, 60, 100), QRect(50, 20, 60, 100)},
        {ALIGN_RIGHT, QRect(290, 20, 60, 100), QRect(50, 20, 150, 100)},
    };
    for (const Case &c : cases) {
        PARA_FORMAT p;
        p.mask = PFM_ALIGNMENT;
        p.alignment = c.alignment;
        text->SetParaFormat(0, -1, p);
        const QImage image = Paint(*text, QSize(400, 140), frame);
        EXPECT_GT(DarkPixels(image, c.inked), 300) << c.alignment;
        EXPECT_EQ(DarkPixels(image, c.clear), 0) << c.alignment;
        // Middle: nothing in the top and bottom quarters of the frame.
        EXPECT_EQ(DarkPixels(image, QRect(50, 20, 300, 25)), 0) << c.alignment;
        EXPECT_EQ(DarkPixels(image, QRect(50, 95, 300, 25)), 0) << c.alignment;
        EXPECT_EQ(DarkPixels(image, QRect(0, 0, 400, 20)) + DarkPixels(image, QRect(0, 120, 400, 20)), 0);
    }

    // A coloured run draws in its colour.
    TEXT_FORMAT red = Format(TFM_COLOR);
    red.color = 0x0000FF;
    text->SetCharFormat(0, -1, red);
    const QImage image = Paint(*text, QSize(400, 140), frame);
    int reds = 0;
    for (int y = 20; y < 120; ++y)
        for (int x = 50; x < 350; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                ++reds;
        }
    EXPECT_GT(reds, 200);
}

TEST(PageTextDraw, ListItemsAreNotBrokenWithItemLayout)
{
    auto text = CreateTextObject();
    text->SetText(QStringLiteral("Anna Smith, Bob Jones"));
    TEXT_FORMAT mark = Format(TFM_ITEMBOUNDARY);
    mark.itemBoundary = 1;
    text->SetCharFormat(9, 1, mark);  // the h of Smith
    text->SetCharFormat(20, 1, mark); // the s of Jones

    // A line as wide as "Anna Smith, Bob" laid out at the fixed resolution.
    const LaidOutText natural = LayOutText(text->Content(), 0, {false, false});
    QTextLayout probe(QStringLiteral("Anna Smith, Bob"), LayoutFont(text->Content().FormatAt(0), 1.0));
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLineWidth(1e7);
    probe.endLayout();
    const double width = line.naturalTextWidth() + 5;
    ASSERT_LT(width, natural.width);

    auto firstLine = [&](bool items) {
        const LaidOutText laid = LayOutText(text->Content(), width, {true, items});
        const QTextLine l = laid.paragraphs.front()->lineAt(0);
        // Item layout keeps an item whole with no-break spaces; compare as plain text.
        return laid.paragraphs.front()->text().mid(l.textStart(), l.textLength()).replace(QChar(0x00A0), QLatin1Char(' '));
    };
    EXPECT_EQ(firstLine(false), QStringLiteral("Anna Smith, Bob "));
    EXPECT_EQ(firstLine(true).trimmed(), QStringLiteral("Anna Smith,"));
}

TEST(PageTextCopy, DuplicateAndOriginalChangeApart)
{
    auto original = UnfeaturedText();
    original->SetLabel(0, 10, QStringLiteral("title"));
    original->SetProperty(QStringLiteral("usage"), Variant(QStringLiteral("1/0")));
    auto copy = std::dynamic_pointer_cast<TextObject>(original->Duplicate());
    ASSERT_TRUE(copy);
    const QString copyDump = DescribeObject(copy);
    const QString originalDump = DescribeObject(original);
    EXPECT_EQ(copyDump, originalDump);
    EXPECT_NE(originalDump.indexOf(QStringLiteral("Unfeatured: [@name|, ].")), -1); // runs are in the dump
    EXPECT_NE(originalDump.indexOf(QStringLiteral("label \"title\" 0+10")), -1);

    original->SetText(QStringLiteral("changed"));
    original->SetCharFormat(0, 2, Bold(true));
    original->SetScaling(0.3);
    EXPECT_EQ(DescribeObject(copy), copyDump);

    copy->Append(QStringLiteral("more"));
    const QString changedOriginal = DescribeObject(original);
    copy->SetLabel(0, 3, QStringLiteral("other"));
    EXPECT_EQ(DescribeObject(original), changedOriginal);
}

TEST(PageTextPersist, UnfeaturedTextBytesAreStableAndRoundTrip)
{
    auto text = UnfeaturedText();
    const QByteArray bytes = text->SaveToBytes();
    // The form is ours and versioned; these bytes must not drift between builds.
    EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16),
              QByteArray("ae541066e021d979"))
        << bytes.toHex().toStdString();
    EXPECT_EQ(UnfeaturedText()->SaveToBytes(), bytes);

    auto loaded = CreateTextObject();
    loaded->LoadFromBytes(bytes);
    EXPECT_EQ(loaded->SaveToBytes(), bytes);
    EXPECT_EQ(DescribeObject(loaded), DescribeObject(text));
    EXPECT_EQ(loaded->GetFont().Face(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(loaded->GetFont().height, 256);

    // As the byte-string attribute, odd lengths included.
    for (const QString &t : {QStringLiteral("Unfeatured: [@name|, ]."), QStringLiteral("x")}) {
        text->SetText(t);
        const Variant attribute = TextObjectToAttribute(*text);
        EXPECT_EQ(attribute.Type(), VT_BSTR);
        const auto back = TextObjectFromAttribute(attribute);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->SaveToBytes(), text->SaveToBytes());
    }
    EXPECT_FALSE(TextObjectFromAttribute(Variant()));
    const auto fresh = TextObjectFromAttribute(Variant(std::int32_t(5)));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->GetCount(), 1);
}

TEST(PageTextPersist, DamagedBytesFailAndChangeNothing)
{
    auto source = UnfeaturedText();
    TEXT_FORMAT big = Format(TFM_SIZE | TFM_ITEMBOUNDARY);
    big.size = 2;
    big.itemBoundary = 1;
    source->SetCharFormat(3, 4, big);
    source->SetLabel(1, 2, QStringLiteral("L"));
    const QByteArray bytes = source->SaveToBytes();

    auto target = CreateTextObject();
    target->SetText(QStringLiteral("kept"));
    const QString before = DescribeObject(target);
    int failures = 0;
    auto tryLoad = [&](const QByteArray &damaged) {
        try {
            target->LoadFromBytes(damaged);
            target->SetText(QStringLiteral("kept")); // a load that passed: back to the reference
            target->LoadFromBytes(source->SaveToBytes());
            target = CreateTextObject();
            target->SetText(QStringLiteral("kept"));
        } catch (const ComError &e) {
            EXPECT_EQ(e.Error(), E_FILE_INVALID);
            EXPECT_EQ(DescribeObject(target), before);
            ++failures;
        }
    };
    for (int n = 0; n < bytes.size(); ++n)
        tryLoad(bytes.left(n)); // every truncation
    EXPECT_EQ(failures, bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        QByteArray flipped = bytes;
        flipped[i] = char(flipped[i] ^ 0xFF);
        tryLoad(flipped);
    }
    QByteArray newerMajor = bytes;
    newerMajor[1] = 2;
    EXPECT_THROW(target->LoadFromBytes(newerMajor), ComError);
}

TEST(PageTextDraw, ThePageRendererDrawsTextItemsInTheirFrames)
{
    // A letter-size page at 100 dpi with a text item 2 x 1 inch centred at (2, 3) inch.
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 8.5, 11, 0));
    auto text = CreateTextObject();
    text->SetText(QStringLiteral("Quorvantelle"));
    text->SetSize(TJvqSize(UNITS_INCH, 2, 1, 0));
    page->Add(text, QStringLiteral("title"), Frame(UNITS_INCH, 2, 3, 2, 1, 0), Placement());
    const Frame whole(UNITS_INCH, 4.25, 5.5, 8.5, 11, 0);
    TJvqMapping mapping(RECT{0, 0, 850, 1100});
    mapping.SetFrameToRect(whole, RECT{0, 0, 850, 1100});
    QImage image = RenderToImage(page, mapping, whole, RenderOptions(), 0);
    QImage flat(image.size(), QImage::Format_ARGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    EXPECT_GT(DarkPixels(flat, QRect(100, 250, 200, 100)), 500);
    EXPECT_EQ(DarkPixels(flat, QRect(0, 0, 850, 245)) + DarkPixels(flat, QRect(0, 355, 850, 745)), 0);
}

TEST(PageTextSize, LineMetricsGiveTheShareOfAFittedFrameALineTakes)
{
    auto text = CreateTextObject();
    text->SetText(QStringLiteral("Anna"));
    EXPECT_NEAR(text->RunLineHeight(0, 4) / text->LinesHeight(), 1.0, 2e-3); // a layout pixel of rounding

    text->SetText(QStringLiteral("Anna\rSmith\rJones"));
    EXPECT_NEAR(text->RunLineHeight(5, 5) / text->LinesHeight(), 1.0 / 3, 2e-3);

    // A run at half the size needs half the line: sizes are in character-size units.
    TEXT_FORMAT half = Format(TFM_SIZE);
    half.size = 0.5;
    text->SetCharFormat(0, 4, half);
    EXPECT_NEAR(text->RunLineHeight(0, 4) * 2, text->RunLineHeight(5, 5), 0.02 * text->RunLineHeight(5, 5));
    EXPECT_GT(text->RunLineHeight(5, 5), 1.0); // a line is taller than its characters' size
    EXPECT_LT(text->RunLineHeight(5, 5), 1.5);
}

TEST(PageTextSize, NamesOfOneSizeFitEveryBlockAtTheSmallestMeasure)
{
    // Blocks measure their text in a frame mapped onto a rectangle whose longer side is
    // 100000, and all take the smallest measure over the rectangle's height as their size.
    const Frame frame(UNITS_INCH, 1, 0.25, 2, 0.5, 0);
    const RECT rect{0, 0, 100000, 25000};
    TJvqMapping mapping(rect);
    mapping.SetFrameToRect(frame, rect);

    std::vector<std::shared_ptr<TextObject>> names;
    double smallest = 0;
    for (const char *name : {"Al", "Maximilian Alexander-Smythe", "Jo Li"}) {
        auto text = CreateTextObject();
        text->SetText(QString::fromLatin1(name));
        text->SetWrapMode(TEXT_WRAP_OFF);
        const double m = text->Measure(nullptr, mapping, frame, 0);
        smallest = smallest == 0 ? m : std::min(smallest, m);
        names.push_back(text);
    }
    const QRectF drawn(0, 0, 400, 100); // the same frame at 200 dpi
    for (const auto &text : names) {
        text->SetRelativeSize(smallest / rect.bottom);
        text->UpdateLayout(0);
        text->UpdateExtent(0, 0);
    }
    const double height = names[0]->DrawHeight(drawn, 200);
    for (const auto &text : names) {
        EXPECT_NEAR(text->DrawHeight(drawn, 200), height, 1e-9);
        // Every name fits its frame at that size, the longest one just.
        const LaidOutText laid = LayOutText(text->Content(), 0, {false, false});
        EXPECT_LE(laid.width * height / kTextLayoutHeight, drawn.width() * 1.001);
        EXPECT_LE(laid.height * height / kTextLayoutHeight, drawn.height() * 1.001);
    }
    const LaidOutText longest = LayOutText(names[1]->Content(), 0, {false, false});
    EXPECT_NEAR(longest.width * height / kTextLayoutHeight, drawn.width(), drawn.width() * 0.01);
}

TEST(PageTextSize, ARelativeSizeWithItsShapeBreaksLinesAlikeInEveryDrawnShapeAndIsKept)
{
    // A name at the largest size that fits a 4:1 shape, so its lines break right at the
    // edge. Drawn rectangles a hair narrower or wider than that shape (another output's
    // rounding) break it alike, and so does a copy read back from the saved form.
    auto text = CreateTextObject();
    text->SetText(QStringLiteral("Alexander Family07"));
    const QSizeF shape(100000, 25000);
    const double fit = text->FittingHeight(shape);
    ASSERT_GT(fit, 0);
    text->SetRelativeSize(fit / shape.height(), shape.width() / shape.height());
    const auto lines = [](const TextObject &t, const QRectF &rect) {
        int n = 0;
        for (const auto &paragraph : t.Place(rect, 100).laid.paragraphs)
            n += paragraph->lineCount();
        return n;
    };
    const int reference = lines(*text, QRectF(0, 0, 400, 100));
    for (const QRectF &rect : {QRectF(0, 0, 398, 100), QRectF(0, 0, 400, 100.4), QRectF(0, 0, 1199, 300),
                               QRectF(0, 0, 40, 10.04)})
        EXPECT_EQ(lines(*text, rect), reference) << rect.width() << " x " << rect.height();

    auto loaded = CreateTextObject();
    loaded->LoadFromBytes(text->SaveToBytes());
    EXPECT_DOUBLE_EQ(loaded->GetLayoutAspect(), 4.0);
    EXPECT_EQ(lines(*loaded, QRectF(0, 0, 398, 100)), reference);
    EXPECT_EQ(loaded->SaveToBytes(), text->SaveToBytes());

    // Fitting again, or a size in physical units, forgets the shape; a damaged shape is refused.
    text->SetFitToFrame(true);
    EXPECT_EQ(text->GetLayoutAspect(), 0.0);
    EXPECT_THROW(text->SetRelativeSize(0.5, -1), ComError);
}

// A stored shape far beyond any frame's (a damaged record) is dropped: the text breaks its
// lines in its frame and draws, and a save writes it without the shape. Shapes a frame can
// have are kept.
TEST(PageTextSize, AStoredShapeBeyondAnyFramesIsDropped)
{
    auto text = CreateTextObject();
    text->SetText(QStringLiteral("Alexander Family07"));
    const QSizeF shape(100000, 25000);
    text->SetRelativeSize(text->FittingHeight(shape) / shape.height(), 4.0);
    const QByteArray saved = text->SaveToBytes();
    const auto doubleBytes = [](double v) {
        QByteArray b(8, 0);
        std::memcpy(b.data(), &v, 8);
        return b;
    };
    const qsizetype at = saved.indexOf(doubleBytes(4.0));
    ASSERT_GE(at, 0);
    const QRectF frame(0, 0, 400, 100);
    const QImage drawn = Paint(*text, QSize(400, 100), frame);
    ASSERT_GT(DarkPixels(drawn, drawn.rect()), 0);

    auto unshaped = CreateTextObject();
    unshaped->LoadFromBytes(saved);
    unshaped->SetRelativeSize(text->FittingHeight(shape) / shape.height());
    const QByteArray withoutShape = unshaped->SaveToBytes();
    ASSERT_GT(DarkPixels(Paint(*unshaped, QSize(400, 100), frame), drawn.rect()), 0);
    for (double stored : {1e308, 1.5e5, 1e-300, 5e-6}) {
        SCOPED_TRACE(stored);
        QByteArray damaged = saved;
        damaged.replace(at, 8, doubleBytes(stored));
        auto loaded = CreateTextObject();
        loaded->LoadFromBytes(damaged);
        EXPECT_EQ(loaded->GetLayoutAspect(), 0.0);
        EXPECT_EQ(Paint(*loaded, QSize(400, 100), frame), Paint(*unshaped, QSize(400, 100), frame));
        EXPECT_EQ(loaded->SaveToBytes(), withoutShape);
        EXPECT_THROW(text->SetRelativeSize(0.5, stored), ComError);
    }
    for (double stored : {1e5, 1e-5, 0.25}) {
        SCOPED_TRACE(stored);
        QByteArray kept = saved;
        kept.replace(at, 8, doubleBytes(stored));
        auto loaded = CreateTextObject();
        loaded->LoadFromBytes(kept);
        EXPECT_EQ(loaded->GetLayoutAspect(), stored);
        EXPECT_EQ(loaded->SaveToBytes(), kept);
    }
}

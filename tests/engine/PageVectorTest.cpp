// Vector pictures: one drawing written as SVG, WMF and EMF (the metafiles' records are
// written here) renders alike; natural sizes; damaged files fail; the item's stream form.

#include "engine/imaging/CurvedText.h"
#include "engine/imaging/MetafilePlayer.h"
#include "engine/imaging/TextObject.h"
#include "engine/imaging/VectorPicture.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

using namespace jvqImage;

namespace {

void Put16(QByteArray &b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void Put32(QByteArray &b, std::uint32_t v)
{
    Put16(b, int(v & 0xFFFF));
    Put16(b, int(v >> 16));
}

// The drawing in a 1000 x 1000 space that is 100 mm square: a red rectangle, a blue circle,
// a green triangle and a thick black line along the top.
const char kSvg[] = R"(<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 1000 1000">
<rect x="100" y="100" width="500" height="400" fill="#ff0000"/>
<ellipse cx="700" cy="700" rx="200" ry="200" fill="#0000ff"/>
<polygon points="100,900 300,600 450,900" fill="#00ff00"/>
<line x1="50" y1="50" x2="950" y2="50" stroke="#000000" stroke-width="20"/>
</svg>
)";

class WmfWriter
{
public:
    void Record(int function, const std::vector<int> &params)
    {
        Put32(m_records, std::uint32_t(3 + params.size()));
        Put16(m_records, function);
        for (int p : params)
            Put16(m_records, p);
        m_max = std::max<std::uint32_t>(m_max, std::uint32_t(3 + params.size()));
    }
    QByteArray Bytes()
    {
        Record(0x0000, {});
        QByteArray b;
        // Placeable header: 0..1000 logical units, 254 per inch (100 mm).
        std::vector<int> words = {0xCDD7, 0x9AC6, 0, 0, 0, 1000, 1000, 254, 0, 0};
        int checksum = 0;
        for (int w : words)
            checksum ^= w;
        for (int w : words)
            Put16(b, w);
        Put16(b, checksum);
        Put16(b, 1);
        Put16(b, 9);
        Put16(b, 0x0300);
        Put32(b, std::uint32_t(9 + m_records.size() / 2));
        Put16(b, 4);
        Put32(b, m_max);
        Put16(b, 0);
        return b + m_records;
    }

private:
    QByteArray m_records;
    std::uint32_t m_max = 0;
};

QByteArray DrawingWmf()
{
    WmfWriter w;
    w.Record(0x02FA, {5, 0, 0, 0, 0});           // null pen: object 0
    w.Record(0x012D, {0});
    w.Record(0x02FC, {0, 0x00FF, 0x0000, 0});    // red brush: object 1
    w.Record(0x012D, {1});
    w.Record(0x041B, {500, 600, 100, 100});      // rectangle (bottom, right, top, left)
    w.Record(0x02FC, {0, 0x0000, 0x00FF, 0});    // blue brush: object 2
    w.Record(0x012D, {2});
    w.Record(0x0418, {900, 900, 500, 500});      // ellipse
    w.Record(0x02FC, {0, 0xFF00, 0x0000, 0});    // green brush: object 3
    w.Record(0x012D, {3});
    w.Record(0x0324, {3, 100, 900, 300, 600, 450, 900});
    w.Record(0x01F0, {1});                       // frees slot 1
    w.Record(0x02FA, {0, 20, 0, 0, 0});          // black pen 20 wide takes slot 1
    w.Record(0x012D, {1});
    w.Record(0x0214, {50, 50});                  // move to (y, x)
    w.Record(0x0213, {50, 950});                 // line to
    return w.Bytes();
}

class EmfWriter
{
public:
    void Record(std::uint32_t type, const std::vector<std::int32_t> &params)
    {
        Put32(m_records, type);
        Put32(m_records, std::uint32_t(8 + 4 * params.size()));
        for (std::int32_t p : params)
            Put32(m_records, std::uint32_t(p));
        ++m_count;
    }
    void Raw(std::uint32_t type, const QByteArray &payload)
    {
        Put32(m_records, type);
        Put32(m_records, std::uint32_t(8 + payload.size()));
        m_records += payload;
        ++m_count;
    }
    QByteArray Bytes()
    {
        Record(14, {0, 16, 20}); // EMR_EOF
        QByteArray h;
        Put32(h, 1);
        Put32(h, 88);
        for (int v : {0, 0, 999, 999, 0, 0, 10000, 10000})
            Put32(h, std::uint32_t(v));
        Put32(h, 0x464D4520);
        Put32(h, 0x10000);
        Put32(h, std::uint32_t(88 + m_records.size()));
        Put32(h, m_count + 1);
        Put16(h, 5);
        Put16(h, 0);
        for (int v : {0, 0, 0, 1000, 1000, 100, 100})
            Put32(h, std::uint32_t(v));
        return h + m_records;
    }

private:
    QByteArray m_records;
    std::uint32_t m_count = 0;
};

// The drawing as EMF records. `scale` multiplies every logical coordinate and the pen's width;
// `setUp` writes records ahead of the drawing.
QByteArray DrawingEmf(int scale = 1, const std::function<void(EmfWriter &)> &setUp = {})
{
    const int k = scale;
    EmfWriter e;
    if (setUp)
        setUp(e);
    e.Record(37, {std::int32_t(0x80000008)}); // stock null pen
    e.Record(39, {1, 0, 0x0000FF, 0});         // red brush
    e.Record(37, {1});
    e.Record(43, {100 * k, 100 * k, 600 * k, 500 * k});
    e.Record(39, {2, 0, 0xFF0000, 0}); // blue brush
    e.Record(37, {2});
    e.Record(42, {500 * k, 500 * k, 900 * k, 900 * k});
    e.Record(39, {3, 0, 0x00FF00, 0}); // green brush
    e.Record(37, {3});
    QByteArray triangle;
    for (int v : {100, 600, 450, 900})
        Put32(triangle, std::uint32_t(v * k));
    Put32(triangle, 3);
    for (int v : {100, 900, 300, 600, 450, 900})
        Put16(triangle, v * k);
    e.Raw(86, triangle);                // EMR_POLYGON16
    e.Record(38, {4, 0, 20 * k, 0, 0}); // black pen 20 wide
    e.Record(37, {4});
    e.Record(27, {50 * k, 50 * k});
    e.Record(54, {950 * k, 50 * k});
    return e.Bytes();
}

QImage Render(const QByteArray &bytes)
{
    auto picture = std::make_shared<VectorPicture>();
    EXPECT_EQ(picture->LoadBytes(bytes), S_OK);
    auto item = CreateVectorItem(picture);
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    item->Paint(painter, QRectF(0, 0, 200, 200), nullptr);
    painter.end();
    return image;
}

int DifferentPixels(const QImage &a, const QImage &b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) > 64 || std::abs(p.green() - q.green()) > 64
                || std::abs(p.blue() - q.blue()) > 64)
                ++n;
        }
    return n;
}

} // namespace

TEST(PageVector, TheSameDrawingAsSvgWmfAndEmfRendersAlike)
{
    const QByteArray svg(kSvg);
    const struct
    {
        const char *name;
        QByteArray bytes;
        VectorFormat format;
    } formats[] = {{"svg", svg, VECTOR_SVG}, {"wmf", DrawingWmf(), VECTOR_WMF}, {"emf", DrawingEmf(), VECTOR_EMF}};

    const QImage reference = Render(svg);
    for (const auto &f : formats) {
        VectorPicture picture;
        ASSERT_EQ(picture.LoadBytes(f.bytes), S_OK) << f.name;
        EXPECT_EQ(picture.Format(), f.format) << f.name;
        EXPECT_NEAR(picture.NaturalSize().width(), 10000, 1) << f.name;
        EXPECT_NEAR(picture.NaturalSize().height(), 10000, 1) << f.name;

        const QImage image = Render(f.bytes);
        // Edges may differ by a pixel between the renderers; shapes and colours may not.
        EXPECT_LT(DifferentPixels(image, reference), 200 * 200 / 50) << f.name;
        const struct
        {
            QPoint at;
            QColor colour;
        } probes[] = {{{70, 60}, Qt::red},   {{140, 140}, Qt::blue}, {{57, 165}, Qt::green},
                      {{100, 10}, Qt::black}, {{180, 40}, Qt::white}, {{20, 140}, Qt::white}};
        for (const auto &p : probes)
            EXPECT_EQ(image.pixelColor(p.at).name(), p.colour.name()) << f.name << " at " << p.at.x() << "," << p.at.y();
    }
}

TEST(PageVector, EmfMapModeDecidesWhetherWindowAndViewportExtentsScale)
{
    const QImage reference = Render(QByteArray(kSvg));
    // The drawing at twice the size, with a window twice the viewport.
    const auto twiceAsLarge = [](MetafileMapMode mode) {
        return DrawingEmf(2, [mode](EmfWriter &e) {
            e.Record(17, {std::int32_t(mode)}); // EMR_SETMAPMODE
            e.Record(9, {2000, 2000});          // EMR_SETWINDOWEXTEX
            e.Record(11, {1000, 1000});         // EMR_SETVIEWPORTEXTEX
        });
    };
    // A scaled mode brings it back to the reference size.
    for (const MetafileMapMode mode : {MetafileMapMode::Anisotropic, MetafileMapMode::Isotropic}) {
        const QImage scaled = Render(twiceAsLarge(mode));
        EXPECT_LT(DifferentPixels(scaled, reference), 200 * 200 / 50) << int(mode);
        EXPECT_EQ(scaled.pixelColor(140, 140).name(), QColor(Qt::blue).name()) << int(mode);
    }
    // Text ignores the extents: the red rectangle, twice as large, covers the circle's place.
    const QImage text = Render(twiceAsLarge(MetafileMapMode::Text));
    EXPECT_EQ(text.pixelColor(140, 140).name(), QColor(Qt::red).name());
    EXPECT_GT(DifferentPixels(text, reference), 200 * 200 / 10);
}

TEST(PageVector, EmfRestoreCountsOfAnySizeKeepTheDrawing)
{
    const QImage reference = Render(QByteArray(kSvg));
    // A state saved, then restored by a count a damaged file may give: none drops the drawing,
    // and the lowest one is no longer negated out of range.
    for (const std::int32_t count : {std::numeric_limits<std::int32_t>::min(), -5, -1, 0, 1, 7,
                                     std::numeric_limits<std::int32_t>::max()}) {
        const QImage image = Render(DrawingEmf(1, [count](EmfWriter &e) {
            e.Record(33, {});      // EMR_SAVEDC
            e.Record(34, {count}); // EMR_RESTOREDC
        }));
        EXPECT_LT(DifferentPixels(image, reference), 200 * 200 / 50) << count;
    }
}

TEST(PageVector, DamagedOrForeignFilesFail)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    VectorPicture picture;
    EXPECT_EQ(picture.LoadFile(dir.filePath(QStringLiteral("missing.svg"))), E_CANNOT_OPEN_FILE);

    const QByteArray wmf = DrawingWmf(), emf = DrawingEmf(), svg(kSvg);
    ASSERT_EQ(picture.LoadBytes(emf), S_OK);
    // Every cut of a metafile loses its end record or a record's tail.
    for (const QByteArray &whole : {wmf, emf})
        for (int n = 0; n < whole.size(); n += 2) {
            VectorPicture p;
            EXPECT_EQ(p.LoadBytes(whole.left(n)), E_FILE_INVALID) << n;
        }
    QByteArray badSize = emf;
    badSize[88 + 4] = char(0xF0); // first record claims more than the file holds
    QByteArray badSignature = emf;
    badSignature[40] = 'X';
    for (const QByteArray &damaged : {badSize, badSignature, svg.left(svg.size() / 2), QByteArray("not a picture"),
                                      QByteArray(600, '\0')}) {
        EXPECT_EQ(picture.LoadBytes(damaged), E_FILE_INVALID);
        EXPECT_EQ(picture.Format(), VECTOR_EMF); // a failure keeps the picture
    }

    QFile file(dir.filePath(QStringLiteral("garbage.emf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(emf.left(100));
    file.close();
    EXPECT_EQ(picture.LoadFile(file.fileName()), E_FILE_INVALID);
    QFile good(dir.filePath(QStringLiteral("drawing.wmf")));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write(wmf);
    good.close();
    auto item = CreateVectorItem();
    EXPECT_EQ(item->LoadFile(good.fileName()), S_OK);
    EXPECT_EQ(item->GetPicture()->Format(), VECTOR_WMF);
}

TEST(PageVector, ItemCopiesAndStreamFormKeepThePicture)
{
    auto picture = std::make_shared<VectorPicture>();
    ASSERT_EQ(picture->LoadBytes(DrawingEmf()), S_OK);
    auto item = CreateVectorItem(picture);
    EXPECT_EQ(item->GetSize().units, UNITS_MM);
    EXPECT_DOUBLE_EQ(item->GetSize().width, 100.0);

    const auto copy = std::dynamic_pointer_cast<VectorItem>(item->Duplicate());
    ASSERT_TRUE(copy);
    const QString copyDump = DescribeObject(copy);
    EXPECT_EQ(copyDump, DescribeObject(item));
    auto svg = std::make_shared<VectorPicture>();
    ASSERT_EQ(svg->LoadBytes(QByteArray(kSvg)), S_OK);
    item->SetPicture(svg);
    EXPECT_EQ(DescribeObject(copy), copyDump);
    EXPECT_EQ(copy->GetPicture()->Format(), VECTOR_EMF);

    const QByteArray bytes = item->SaveToBytes();
    auto loaded = CreateVectorItem();
    loaded->LoadFromBytes(bytes);
    EXPECT_EQ(loaded->GetPicture()->Bytes(), QByteArray(kSvg));
    EXPECT_EQ(loaded->SaveToBytes(), bytes);
    EXPECT_EQ(loaded->DescribeContent(), item->DescribeContent());

    // Damaged stream bytes: E_FILE_INVALID, the item keeps its picture.
    const QString before = DescribeObject(copy);
    for (int n = 0; n < bytes.size(); n += 7) {
        try {
            copy->LoadFromBytes(bytes.left(n));
            ADD_FAILURE() << "a cut at " << n << " loaded";
        } catch (const ComError &e) {
            EXPECT_EQ(e.Error(), E_FILE_INVALID);
        }
        EXPECT_EQ(DescribeObject(copy), before);
    }
}

TEST(PageVector, FuzzSeedsOfTheTextAndVectorReadersAreValidInputs)
{
    // The seeds reach deep into each reader only if they load; a seed that drifted from the
    // byte form would leave the fuzzer at the first check.
    const QString root = qEnvironmentVariable("QV_SOURCE_DIR", QStringLiteral("."));
    auto seed = [&](const char *name) {
        QFile file(root + QStringLiteral("/tests/fuzz/corpus/fuzz_imaging_load/") + QLatin1String(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll().mid(4);
    };
    EXPECT_NO_THROW(CreateTextObject()->LoadFromBytes(seed("text-object")));
    EXPECT_NO_THROW(CreateCurvedText()->LoadFromBytes(seed("curved-text")));
    for (const char *name : {"vector-item", "vector-item-svg"}) {
        auto item = CreateVectorItem();
        EXPECT_NO_THROW(item->LoadFromBytes(seed(name))) << name;
        EXPECT_TRUE(item->GetPicture()) << name;
    }
    for (const char *name : {"metafile-wmf", "metafile-emf"}) {
        QString error;
        EXPECT_TRUE(ReadMetafile(seed(name), nullptr, &error)) << name << ": " << error.toStdString();
    }
}

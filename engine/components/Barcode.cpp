/*
 * Turns a type and a text into bar rectangles through zint and paints them with QPainter. Encode
 * does the costly step once and keeps the result in modules, so the same bars serve a frame of any
 * size; GetBarShapes scales them to a rectangle and Paint fills those shapes in the object's
 * colour. Changing the type or the text marks the kept result stale, while density and colour
 * apply after encoding and leave it alone.
 */
#include "engine/components/Barcode.h"

#include "engine/imaging/Bitmap.h"

#include <QPainter>

#include <zint.h>

#include <algorithm>
#include <cmath>

namespace components {

namespace {

// The 0 for an unknown type means no symbology; Encode tests for it and leaves its result invalid.
int ZintSymbology(std::int32_t type)
{
    switch (type) {
    case BARCODE_TYPE_CODE39:
        return BARCODE_CODE39;
    case BARCODE_TYPE_EXTENDED_CODE39:
        return BARCODE_EXCODE39;
    case BARCODE_TYPE_CODE128:
        return BARCODE_CODE128;
    case BARCODE_TYPE_INTERLEAVED_2OF5:
        return BARCODE_C25INTER;
    case BARCODE_TYPE_CODABAR:
        return BARCODE_CODABAR;
    default:
        return 0;
    }
}

// Codabar needs start and stop characters; a text without them gets A at both ends.
QByteArray SymbolText(std::int32_t type, const QString &text)
{
    QByteArray bytes = text.toLatin1();
    if (type == BARCODE_TYPE_CODABAR && !bytes.isEmpty()) {
        const auto isGuard = [](char c) {
            c = char(std::toupper(static_cast<unsigned char>(c)));
            return c >= 'A' && c <= 'D';
        };
        // The size test catches a lone guard letter, which is front and back at once: "A" becomes
        // "AAA", "123" becomes "A123A", and "B12C" stays as it is.
        if (!isGuard(bytes.front()) || !isGuard(bytes.back()) || bytes.size() < 2)
            bytes = "A" + bytes + "A";
    }
    return bytes;
}

struct SymbolDeleter
{
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};

} // namespace

std::shared_ptr<BarcodeObject> CreateBarcode(std::int32_t type, const QString &text, const jvqImage::TJvqSize &size)
{
    auto barcode = std::make_shared<BarcodeObject>();
    barcode->SetSize(size);
    barcode->SetType(type);
    barcode->SetText(text);
    return barcode;
}

BarcodeObject::BarcodeObject()
{
    m_size = jvqImage::TJvqSize(jvqImage::UNITS_INCH, 2, 0.5, 0);
}

// The cached encoding is not copied, so a clone starts stale and encodes on its first use.
BarcodeObject::BarcodeObject(const BarcodeObject &other)
    : IUnknown(), IFrameObject(), FrameObjectBase(other), IPaintObject(), IDescribeContent(), m_type(other.m_type),
      m_text(other.m_text), m_charsPerInch(other.m_charsPerInch), m_color(other.m_color)
{
}

std::shared_ptr<jvqImage::FrameObjectBase> BarcodeObject::CloneInto(CloneMap &) const
{
    return std::shared_ptr<BarcodeObject>(new BarcodeObject(*this));
}

void BarcodeObject::SetType(std::int32_t type)
{
    m_type = type;
    m_encodedFresh = false;
    FireChanged();
}

void BarcodeObject::SetText(const QString &text)
{
    m_text = text;
    m_encodedFresh = false;
    FireChanged();
}

void BarcodeObject::SetCharsPerInch(std::int16_t cpi)
{
    m_charsPerInch = cpi;
    FireChanged();
}

void BarcodeObject::SetColor(std::uint32_t color)
{
    m_color = color & 0x00FFFFFFu;
    FireChanged();
}

const BarcodeObject::Encoded &BarcodeObject::Encode() const
{
    if (m_encodedFresh)
        return m_encoded;
    // Reset and marked fresh before the checks, so a failure is remembered too: the early returns
    // hand out an empty, invalid result, and zint is not tried again until the type or the text
    // changes.
    m_encoded = Encoded{};
    m_encodedFresh = true;
    const int symbology = ZintSymbology(m_type);
    // Characters beyond Latin-1 cannot be in any of the five symbols.
    const bool latin1 = std::all_of(m_text.begin(), m_text.end(), [](QChar c) { return c.unicode() < 256; });
    if (!symbology || m_text.isEmpty() || !latin1)
        return m_encoded;
    const QByteArray bytes = SymbolText(m_type, m_text);
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        return m_encoded;
    symbol->symbology = symbology;
    symbol->input_mode = DATA_MODE;
    symbol->show_hrt = 0;
    symbol->whitespace_width = 0;
    symbol->border_width = 0;
    symbol->height = 50;
    // Makes zint report its warnings as errors, so the ZINT_ERROR checks below turn those symbols
    // down as well.
    symbol->warn_level = WARN_FAIL_ALL;
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()))
        >= ZINT_ERROR)
        return m_encoded;
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector)
        return m_encoded;
    const double scale = symbol->scale > 0 ? symbol->scale : 1;
    // The vector has two units per module, times the scale, so dividing by both gives modules: at
    // scale 1 a rectangle at x 6 with width 4 becomes a bar at 3, 2 modules wide.
    m_encoded.width = symbol->vector->width / (2 * scale);
    for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next)
        if (r->colour == -1)
            m_encoded.bars.emplace_back(r->x / (2 * scale), r->width / (2 * scale));
    std::sort(m_encoded.bars.begin(), m_encoded.bars.end());
    m_encoded.valid = m_encoded.width > 0 && !m_encoded.bars.empty();
    return m_encoded;
}

bool BarcodeObject::IsEncodable() const
{
    return Encode().valid;
}

std::vector<QRectF> BarcodeObject::GetBarShapes(const QRectF &rect, double pixelsPerInch) const
{
    const Encoded &encoded = Encode();
    std::vector<QRectF> shapes;
    if (!encoded.valid || rect.width() <= 0 || rect.height() <= 0)
        return shapes;
    // The symbol spans the frame's width unless a density asks for a narrower one; it never
    // grows past the frame.
    double width = rect.width();
    if (m_charsPerInch > 0 && pixelsPerInch > 0) {
        // Ten characters at 5 per inch and 100 pixels per inch make the symbol 200 wide: a frame
        // of 300 leaves 50 free on each side, a frame of 150 is simply filled. Guards added by
        // SymbolText are not counted.
        const double characters = std::max<qsizetype>(1, m_text.size());
        width = std::min(width, characters / m_charsPerInch * pixelsPerInch);
    }
    const double module = width / encoded.width;
    const double left = rect.center().x() - width / 2;
    shapes.reserve(encoded.bars.size());
    for (const auto &[x, w] : encoded.bars)
        shapes.emplace_back(left + x * module, rect.top(), w * module, rect.height());
    return shapes;
}

void BarcodeObject::Paint(QPainter &painter, const QRectF &rect, jvqImage::IRenderIcmCallback *)
{
    // The scale follows from the frame's physical size: 2 inches painted 600 wide give 300 per
    // inch. For units outside the range tested here it stays 0, and GetBarShapes then ignores the
    // density.
    double ppi = 0;
    if (m_size.units >= jvqImage::UNITS_INCH && m_size.units <= jvqImage::UNITS_TWIP) {
        const double inches = jvqImage::ConvertUnits(m_size.width, m_size.units, jvqImage::UNITS_INCH);
        if (inches > 0)
            ppi = rect.width() / inches;
    }
    const auto shapes = GetBarShapes(rect, ppi);
    if (shapes.empty())
        return;
    const QColor colour(int(m_color & 0xFF), int((m_color >> 8) & 0xFF), int((m_color >> 16) & 0xFF));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (const QRectF &bar : shapes)
        painter.drawRect(bar);
    painter.restore();
}

std::vector<QString> BarcodeObject::DescribeContent() const
{
    return {QStringLiteral("barcode type%1 \"%2\" cpi%3 colour %4")
                .arg(m_type)
                .arg(m_text)
                .arg(m_charsPerInch)
                .arg(m_color, 6, 16, QLatin1Char('0'))};
}

} // namespace components

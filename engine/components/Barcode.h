#pragma once
// The barcode object of page templates: a linear symbol of one of five types drawn across
// its frame in one colour, encoded by zint. Text that the type cannot encode draws nothing
// and raises no error, so a template filled with a subject's data still prints.

#include "engine/imaging/PageObject.h"
#include "engine/imaging/PaintObject.h"

#include <QRectF>

#include <vector>

namespace components {

inline constexpr IID IID_IBarcodeObject{0x305D0CAD, 0xB6B2, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};

/// The barcode types, by the key the designer shows them under.
enum BarcodeType : std::int32_t {
    BARCODE_TYPE_CODE39 = 0,
    BARCODE_TYPE_EXTENDED_CODE39 = 1,
    BARCODE_TYPE_CODE128 = 2,
    BARCODE_TYPE_INTERLEAVED_2OF5 = 3,
    BARCODE_TYPE_CODABAR = 4,
};

class BarcodeObject : public jvqImage::FrameObjectBase, public jvqImage::IPaintObject, public jvqImage::IDescribeContent
{
public:
    BarcodeObject();

    /// A type outside 0 to 4 is kept (and draws nothing), as the designer may store -1.
    std::int32_t GetType() const { return m_type; }
    void SetType(std::int32_t type);
    QString GetText() const { return m_text; }
    void SetText(const QString &text);
    /// Density: characters of the text per inch; 0 or less fills the frame's width. The
    /// symbol never grows past the frame.
    std::int16_t GetCharsPerInch() const { return m_charsPerInch; }
    void SetCharsPerInch(std::int16_t cpi);
    /// Bar colour, COLORREF 0x00BBGGRR (the top byte is dropped).
    std::uint32_t GetColor() const { return m_color; }
    void SetColor(std::uint32_t color);

    /// True when the text can be drawn in the current type.
    bool IsEncodable() const;

    /// The bars as rectangles inside `rect` (any units, y downwards), for a drawing of the
    /// barcode at that rectangle, e.g. PDF paths. Empty when the text cannot be encoded.
    /// `pixelsPerInch` gives the rectangle's scale for the density; 0 ignores the density.
    std::vector<QRectF> GetBarShapes(const QRectF &rect, double pixelsPerInch) const;

    void Paint(QPainter &painter, const QRectF &rect, jvqImage::IRenderIcmCallback *icm) override;

    QString KindName() const override { return QStringLiteral("barcode"); }
    std::vector<QString> DescribeContent() const override;

protected:
    BarcodeObject(const BarcodeObject &other);
    std::shared_ptr<jvqImage::FrameObjectBase> CloneInto(CloneMap &map) const override;
    const IID &InterfaceId() const override { return IID_IBarcodeObject; }

private:
    struct Encoded
    {
        bool valid = false;
        double width = 0;                 // in modules
        std::vector<std::pair<double, double>> bars; // left edge and width, in modules
    };
    const Encoded &Encode() const;

    std::int32_t m_type = BARCODE_TYPE_CODE39;
    QString m_text;
    std::int16_t m_charsPerInch = 0;
    std::uint32_t m_color = 0;
    mutable bool m_encodedFresh = false;
    mutable Encoded m_encoded;
};

std::shared_ptr<BarcodeObject> CreateBarcode(std::int32_t type, const QString &text,
                                             const jvqImage::TJvqSize &size = jvqImage::TJvqSize(jvqImage::UNITS_INCH, 2, 0.5, 0));

} // namespace components

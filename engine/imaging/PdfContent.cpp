/*
 * Turns a page object into PDF drawing operators, or into a bitmap where it has effects or a
 * fountain fill. GetPdfForm makes the choice, and GetPdfContent refuses an object whose form is
 * not content. For content, a QPainter draws on PdfPathDevice, whose engine receives the shapes as
 * paths and appends them to a byte string, in points with the origin at the bottom left. Strokes
 * become filled outlines on the way, so the output paints with fills only. GetPdfBitmap takes the
 * other route, through the page renderer.
 */
#include "engine/imaging/PdfContent.h"

#include "engine/imaging/Container.h"
#include "engine/imaging/Effects.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PageRender.h"
#include "engine/imaging/PaintObject.h"
#include "engine/imaging/TextObject.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>

namespace jvqImage {

namespace {

QByteArray Num(double v)
{
    if (!std::isfinite(v))
        v = 0;
    QByteArray s = QByteArray::number(v, 'f', 3);
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.'))
        s.chop(1);
    // A tiny negative such as -0.0001 rounds to -0.000 and has been cut down to -0 by now.
    if (s == "-0" || s.isEmpty())
        s = "0";
    return s;
}

// An invalid colour means there is nothing to paint. A gradient is reduced to the colour of its
// first stop, and hatch patterns count as solid.
QColor BrushColor(const QBrush &brush)
{
    switch (brush.style()) {
    case Qt::NoBrush:
        return QColor();
    case Qt::LinearGradientPattern:
    case Qt::RadialGradientPattern:
    case Qt::ConicalGradientPattern:
        if (brush.gradient() && !brush.gradient()->stops().isEmpty())
            return brush.gradient()->stops().first().second;
        return QColor();
    case Qt::TexturePattern:
        return QColor();
    default:
        return brush.color();
    }
}

} // namespace

// Claims all features so that QPainter hands shapes over unconverted, still in logical
// coordinates; Draw applies the transform itself. Text and other shapes without an override here
// come in through the base class, which turns them into paths or polygons. The content grows from
// one painter to the next, as begin does not clear it.
class PdfPathEngine : public QPaintEngine
{
public:
    PdfPathEngine(double heightPixels, double dpi)
        : QPaintEngine(QPaintEngine::AllFeatures), m_height(heightPixels), m_scale(72.0 / dpi)
    {
    }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawPath(const QPainterPath &path) override { Draw(path, true); }

    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        if (count < 2)
            return;
        QPainterPath path;
        path.moveTo(points[0]);
        for (int i = 1; i < count; ++i)
            path.lineTo(points[i]);
        if (mode != PolylineMode)
            path.closeSubpath();
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        Draw(path, mode != PolylineMode);
    }

    // Pictures would need image resources: left out of path content.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}

    QByteArray content;

private:
    // Scales pixels to points of 1/72 inch and flips y, since PDF counts upwards: at 300 dpi and a
    // height of 600, pixel (150, 150) becomes 36 108.
    void Point(const QPointF &p)
    {
        content += Num(p.x() * m_scale);
        content += ' ';
        content += Num((m_height - p.y()) * m_scale);
    }

    void PathOps(const QPainterPath &path)
    {
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.isMoveTo()) {
                Point(e);
                content += " m\n";
            } else if (e.isLineTo()) {
                Point(e);
                content += " l\n";
            } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
                // Qt stores a cubic curve as three elements: this one is the first control point,
                // and the next two are the second control point and the end point.
                Point(e);
                content += ' ';
                Point(path.elementAt(i + 1));
                content += ' ';
                Point(path.elementAt(i + 2));
                content += " c\n";
                i += 2;
            }
        }
    }

    void Fill(const QPainterPath &devicePath, const QColor &color)
    {
        if (devicePath.isEmpty() || !color.isValid() || color.alpha() == 0)
            return;
        content += Num(color.redF()) + ' ' + Num(color.greenF()) + ' ' + Num(color.blueF()) + " rg\n";
        PathOps(devicePath);
        content += devicePath.fillRule() == Qt::WindingFill ? "f\n" : "f*\n";
    }

    void Draw(const QPainterPath &path, bool fill)
    {
        QPainter *p = painter();
        if (!p || path.isEmpty())
            return;
        const QTransform t = p->combinedTransform();
        const QColor fillColor = fill ? BrushColor(p->brush()) : QColor();
        const QPen pen = p->pen();
        const QColor penColor = pen.style() == Qt::NoPen ? QColor() : BrushColor(pen.brush());
        const bool hasFill = fillColor.isValid() && fillColor.alpha() > 0;
        const bool hasPen = penColor.isValid() && penColor.alpha() > 0;
        if (!hasFill && !hasPen)
            return;
        const bool clipped = p->hasClipping();
        if (clipped) {
            const QPainterPath clip = t.map(p->clipPath());
            // A PDF clip can only shrink, so it is set between q and Q; otherwise it would also
            // cut whatever is drawn later.
            content += "q\n";
            PathOps(clip);
            content += clip.fillRule() == Qt::WindingFill ? "W n\n" : "W* n\n";
        }
        if (hasFill)
            Fill(t.map(path), fillColor);
        if (hasPen) {
            QPainterPathStroker stroker(pen);
            QPainterPath outline;
            if (pen.isCosmetic()) {
                // Cosmetic pens are as wide on the device whatever the transform.
                stroker.setWidth(pen.widthF() > 0 ? pen.widthF() : 1.0);
                outline = stroker.createStroke(t.map(path));
            } else {
                // Stroking before the transform lets the pen scale with it: width 2 under a scale
                // of 3 comes out 6 pixels wide.
                outline = t.map(stroker.createStroke(path));
            }
            // A stroke's outline can overlap itself, and the odd-even rule would leave holes
            // there.
            outline.setFillRule(Qt::WindingFill);
            Fill(outline, penColor);
        }
        if (clipped)
            content += "Q\n";
    }

    double m_height;
    double m_scale;
};

PdfPathDevice::PdfPathDevice(const QSize &pixels, double dpi)
    : m_pixels(pixels), m_dpi(dpi), m_engine(std::make_unique<PdfPathEngine>(pixels.height(), dpi))
{
}

PdfPathDevice::~PdfPathDevice() = default;

QPaintEngine *PdfPathDevice::paintEngine() const
{
    return m_engine.get();
}

QByteArray PdfPathDevice::Content() const
{
    return m_engine->content;
}

int PdfPathDevice::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        return m_pixels.width();
    case PdmHeight:
        return m_pixels.height();
    case PdmWidthMM:
        return int(std::lround(m_pixels.width() * 25.4 / m_dpi));
    case PdmHeightMM:
        return int(std::lround(m_pixels.height() * 25.4 / m_dpi));
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return int(std::lround(m_dpi));
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(QPaintDevice::devicePixelRatioFScale());
    default:
        return QPaintDevice::metric(metric);
    }
}

namespace {

bool HasEffects(const std::shared_ptr<IFrameObject> &object)
{
    const auto effects = QueryInterface<IEffects>(object);
    return effects && effects->GetEffectCount() > 0;
}

void CheckArguments(const RECT &rect, int dpi)
{
    // The side tests come first, so the area is a product of two positive lengths. It is taken in
    // 64 bits, and exactly 30000 by 30000 still passes.
    if (rect.right <= rect.left || rect.bottom <= rect.top || dpi < 1 || dpi > 4800
        || std::int64_t(rect.right - rect.left) * (rect.bottom - rect.top) > std::int64_t(30000) * 30000)
        ThrowComError(E_INVALIDARG, QStringLiteral("jvqImage"), QStringLiteral("Invalid PDF content rectangle"),
                      IID_IPdfContent);
}

} // namespace

// The order of the tests decides: an image is refused even if it has effects, and effects or a
// fountain win over content, although a fill would also pass the last test.
PdfForm GetPdfForm(const std::shared_ptr<IFrameObject> &object)
{
    if (!object || QueryInterface<IImage>(object))
        return PDF_FORM_NONE;
    const auto fill = std::dynamic_pointer_cast<FillObject>(object);
    if (HasEffects(object) || (fill && fill->GetMode() == FILL_FOUNTAIN))
        return PDF_FORM_BITMAP;
    if (fill || QueryInterface<IPaintObject>(object))
        return PDF_FORM_CONTENT;
    return PDF_FORM_NONE;
}

QString GetPdfContent(const std::shared_ptr<IFrameObject> &object, const RECT &rect, int dpi, int)
{
    if (GetPdfForm(object) != PDF_FORM_CONTENT)
        ThrowComError(E_NOINTERFACE, QStringLiteral("jvqImage"), QStringLiteral("The object has no PDF content"),
                      IID_IPdfContent);
    CheckArguments(rect, dpi);
    const QSize pixels(rect.right - rect.left, rect.bottom - rect.top);
    const QRectF frame(0, 0, pixels.width(), pixels.height());
    PdfPathDevice device(pixels, dpi);
    {
        // The painter lives in its own block so that it has ended before the content is read and
        // the device goes away.
        QPainter painter(&device);
        if (const auto fill = std::dynamic_pointer_cast<FillObject>(object)) {
            // The lowest byte is red: 0x00FF8000 gives red 0, green 128, blue 255.
            QColor color(int(fill->GetColor(0) & 0xFF), int((fill->GetColor(0) >> 8) & 0xFF),
                         int((fill->GetColor(0) >> 16) & 0xFF));
            if (fill->GetOpacity() > 0)
                painter.fillRect(frame, color);
        } else if (const auto text = std::dynamic_pointer_cast<TextObject>(object)) {
            // Text that gets here also answers IPaintObject, so this test has to precede that one
            // for PaintAt to receive the dpi.
            text->PaintAt(painter, frame, dpi);
        } else if (const auto paint = QueryInterface<IPaintObject>(object)) {
            paint->Paint(painter, frame, nullptr);
        }
    }
    return QString::fromLatin1(device.Content());
}

std::shared_ptr<IBitmap> GetPdfBitmap(const std::shared_ptr<IFrameObject> &object, const RECT &rect, int dpi)
{
    if (!object)
        ThrowComError(E_POINTER, QStringLiteral("jvqImage"), QStringLiteral("No object"), IID_IPdfContent);
    CheckArguments(rect, dpi);
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // The object alone in a holder the size of its frame, rendered as the page renderer
    // renders it, so that effects and fountains look as they do everywhere else.
    const double wi = double(w) / dpi, hi = double(h) / dpi;
    // The position is the centre: 600 by 300 pixels at 300 dpi give a frame of 2 by 1 inches
    // around (1, 0.5).
    const Frame whole(UNITS_INCH, wi / 2, hi / 2, wi, hi, 0);
    auto holder = CreateCompositeImage(TJvqSize(UNITS_INCH, wi, hi, 0));
    holder->Add(object, QString(), Frame(UNITS_PARENT, 0.5, 0.5, 1, 1, 0), Placement());
    TJvqMapping mapping(RECT{0, 0, w, h});
    mapping.SetFrameToRect(whole, RECT{0, 0, w, h});
    const QImage image = RenderToImage(holder, mapping, whole, RenderOptions(), 0);
    holder->RemoveAll();
    auto bitmap = CreateBitmap();
    bitmap->SetImage(image.convertToFormat(QImage::Format_ARGB32));
    return bitmap;
}

} // namespace jvqImage

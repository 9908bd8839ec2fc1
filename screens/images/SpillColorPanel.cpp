/*
 * Draws three colour bars for hue, intensity and saturation and mixes their values into one
 * colour. A drag runs through TrackTo, which turns the mouse position into a value and calls the
 * panel's OnBarChange; that redraws the bars and fires a preview, while Apply fires the final
 * event and stores the colour. The bar values are the panel's only record of the colour. Each bar
 * asks the panel for the mixed colour while painting, so a change on one bar makes the gradients
 * of the others stale.
 */
#include "screens/images/SpillColorPanel.h"

#include "common/AppEvents.h"
#include "screens/images/ChromaKeyTool.h"
#include "screens/images/ImagesEvents.h"
#include "screens/images/ImagesView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

// Falls back to 8 while the geometry holds no positive width, so the sizes derived from it do not
// collapse to zero.
int BaseUnitX()
{
    const int u = CImagesView::Geometry().dbuX;
    return u > 0 ? u : 8;
}

int BaseUnitY()
{
    const int u = CImagesView::Geometry().dbuY;
    return u > 0 ? u : 16;
}

QColor SpillQColor(std::uint32_t c)
{
    // The channels are passed singly because Qt's own packed QRgb has blue, not red, in the low
    // byte.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Each channel must lie in 0 to 255, since a larger one would run into the bits of the next: (255,
// 127, 0) gives 0x00007FFF.
std::uint32_t SpillRgb(int r, int g, int b)
{
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16;
}

// A raised frame (highlight top and left, shadow bottom and right), or sunken.
void SpillFrame(QPainter &p, const QRect &r, bool raised, const QPalette &palette)
{
    const QColor light = palette.color(QPalette::Light), dark = palette.color(QPalette::Dark);
    const QColor &tl = raised ? light : dark, &br = raised ? dark : light;
    p.setPen(tl);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    // Drawn second, so the top right and bottom left corner pixels take this colour.
    p.setPen(br);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

} // namespace

SPILL_HSV RgbToHsv(std::uint32_t colour)
{
    const int R = int(colour & 0xFF), G = int((colour >> 8) & 0xFF), B = int((colour >> 16) & 0xFF);
    const int max = (G < R && B < R) ? R : std::max(G, B);
    const int min = (R < G && R < B) ? R : std::min(G, B);
    SPILL_HSV out;
    // The factor is a touch above 1/255, so the truncation in HsvToRgb gives the largest channel
    // back unchanged: 128 becomes about 0.50196 and then just over 128, cut to 128.
    out.intensity = float(max * 0.003921569);
    // Greys leave here with hue and saturation 0, which also keeps black from dividing by a zero
    // max.
    if (max == min)
        return out;
    const double d = max - min;
    out.saturation = float(d / max);
    int hue;
    if (max == R)
        hue = int((G - B) * 60 / d);
    else if (max == G)
        hue = int(((B - R) / d + 2) * 60);
    else
        hue = int(((R - G) / d + 4) * 60);
    // Reds with more blue than green come out negative: (255, 0, 128) gives -30, which wraps to
    // 330.
    out.hue = (hue + 360) % 360;
    return out;
}

// Finds the 60 degree sector of the hue and blends between its two edges by the fraction f. Hue 30
// at full saturation and intensity lies in sector 0 with f and t about 0.5, which gives (255, 127,
// 0), as channels are cut and not rounded.
std::uint32_t HsvToRgb(int hue, float s, float v)
{
    auto channel = [](double x) { return int(std::trunc(x * 255)); };
    if (s == 0.0f) {
        const int grey = channel(v);
        return SpillRgb(grey, grey, grey);
    }
    // The remainder of a negative number is negative in C++, so 360 is added before the second
    // one: -20 becomes 340.
    const int h = ((hue % 360) + 360) % 360;
    const int sector = h / 60;
    const double f = h * 0.016666668 - sector;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r = 0, g = 0, b = 0;
    switch (sector) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    return SpillRgb(channel(r), channel(g), channel(b));
}

// ---------------------------------------------------------------------------------------------
// The colour bars.

template <class T>
CSliderCtl<T>::CSliderCtl(CSpillSuppressColor &panel, T minimum, T maximum, QWidget *parent)
    : QWidget(parent), m_panel(panel), m_min(minimum), m_max(maximum), m_value(minimum)
{
    // Tells Qt not to clear the background first, so paintEvent has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

template <class T>
void CSliderCtl<T>::Redraw()
{
    m_cacheValid = false;
    update();
}

template <class T>
QRect CSliderCtl<T>::GradientRect() const
{
    // The margin leaves room for half a thumb at both ends. With a base unit of 8 the gradient
    // starts at x = 6 and the thumb at the minimum at x = 2.
    const int inset = int(BaseUnitX() * 0.5) + 1;
    return rect().adjusted(inset, 1, -inset, -1).adjusted(1, 1, -1, -1);
}

template <class T>
void CSliderCtl<T>::paintEvent(QPaintEvent *)
{
    // Drawn off screen and copied in at once.
    QImage image(size(), QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(rect(), palette().color(QPalette::Button));
    const QRect gradient = GradientRect();
    p.fillRect(gradient.adjusted(-1, -1, 1, 1), Qt::black);
    const int W = gradient.width();
    if (W > 0 && gradient.height() > 0) {
        // The cache holds the whole widget, so a resize makes it useless and the gradient
        // rectangle serves as the source area too.
        if (m_cacheValid && m_cache.size() == size()) {
            p.drawImage(gradient.topLeft(), m_cache, gradient);
        } else {
            for (int i = 0; i < W; ++i) {
                T value;
                if constexpr (std::is_integral_v<T>)
                    value = m_min + (m_max - m_min) * i / W;
                else
                    value = m_min + (m_max - m_min) * T(i) / T(W);
                p.setPen(SpillQColor(ColorAt(value)));
                p.drawLine(gradient.left() + i, gradient.top(), gradient.left() + i, gradient.bottom());
            }
            // Copied before the thumb is drawn, or old thumbs would stay in the cached gradient.
            m_cache = image.copy();
            m_cacheValid = true;
        }
        const int width = BaseUnitX();
        int left;
        if constexpr (std::is_integral_v<T>)
            left = gradient.left() + (m_value - m_min) * W / (m_max - m_min) - width / 2;
        else
            left = int(std::trunc(gradient.left() + double(m_value - m_min) * W / double(m_max - m_min) - width / 2.0));
        const QRect thumb(left, gradient.top() - 2, width, gradient.height() + 4);
        p.fillRect(thumb, palette().color(QPalette::Button));
        SpillFrame(p, thumb, true, palette());
        SpillFrame(p, thumb.adjusted(1, 1, -1, -1), false, palette());
    }
    p.end();
    QPainter out(this);
    out.drawImage(0, 0, image);
}

// The inverse of the thumb placement in paintEvent: with the gradient at x = 6 and 228 wide, x =
// 120 on the hue bar gives -20 + 114 * 400 / 228 = 180.
template <class T>
void CSliderCtl<T>::TrackTo(int x)
{
    const QRect gradient = GradientRect();
    const int W = gradient.width();
    if (W <= 0)
        return;
    T value;
    if constexpr (std::is_integral_v<T>)
        value = m_min + (x - gradient.left()) * (m_max - m_min) / W;
    else
        value = m_min + T(x - gradient.left()) * (m_max - m_min) / T(W);
    // While the mouse is grabbed, x can lie far outside the widget, so the value is held at the
    // ends.
    value = std::clamp(value, m_min, m_max);
    // Moves that leave the value as it is cause no redraw and no preview.
    if (value != m_value) {
        m_value = value;
        m_panel.OnBarChange();
    }
}

template <class T>
void CSliderCtl<T>::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_captured = true;
    grabMouse();
    TrackTo(e->position().toPoint().x());
}

template <class T>
void CSliderCtl<T>::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_captured || e->button() != Qt::LeftButton)
        return;
    // The release point counts as the last drag position, so it is tracked before the capture
    // ends.
    TrackTo(e->position().toPoint().x());
    m_captured = false;
    releaseMouse();
}

template <class T>
void CSliderCtl<T>::mouseMoveEvent(QMouseEvent *e)
{
    if (m_captured)
        TrackTo(e->position().toPoint().x());
}

// The member templates are defined in this source file, so a bar of another value type needs its
// own instantiation here.
template class CSliderCtl<int>;
template class CSliderCtl<float>;

std::uint32_t CHueCtl::ColorAt(int value) const
{
    // A grey colour has saturation 0, which turns the hue bar into one flat grey.
    const SPILL_HSV hsv = RgbToHsv(m_panel.GetColor());
    return HsvToRgb(value, hsv.saturation, hsv.intensity);
}

std::uint32_t CIntensityCtl::ColorAt(float value) const
{
    const SPILL_HSV hsv = RgbToHsv(m_panel.GetColor());
    return HsvToRgb(hsv.hue, hsv.saturation, value);
}

std::uint32_t CSaturationCtl::ColorAt(float value) const
{
    const SPILL_HSV hsv = RgbToHsv(m_panel.GetColor());
    // A grey has lost its hue and RgbToHsv reports 0, so a ramp would run to red; the bar shows
    // the flat grey instead.
    if (hsv.saturation == 0.0f) {
        const int grey = int(std::trunc(hsv.intensity * 255));
        return SpillRgb(grey, grey, grey);
    }
    return HsvToRgb(hsv.hue, value, hsv.intensity);
}

// ---------------------------------------------------------------------------------------------
// The panel.

CSpillSuppressColor::CSpillSuppressColor(QWidget *parent, std::function<void(std::uint32_t colour)> store)
    : QWidget(parent), m_store(std::move(store))
{
    setObjectName(QStringLiteral("SpillSuppressColor"));
    const int ux = BaseUnitX(), uy = BaseUnitY();
    // Dialog units are quarters of the horizontal and eighths of the vertical base unit: with 8
    // and 16, (40, 10, 120, 9) becomes 240 by 18 pixels at (80, 20).
    auto dlu = [&](int x, int y, int w, int h) { return QRect(x * ux / 4, y * uy / 8, w * ux / 4, h * uy / 8); };
    resize(198 * ux / 4, 30 * uy / 8);
    const char *labels[] = {"hue", "intensity", "saturation"};
    for (int row = 0; row < 3; ++row) {
        auto *label = new QLabel(QString::fromLatin1(labels[row]), this);
        label->setGeometry(dlu(2, 1 + row * 10, 36, 8));
    }
    m_hue = new CHueCtl(*this, this);
    m_intensity = new CIntensityCtl(*this, this);
    m_saturation = new CSaturationCtl(*this, this);
    m_hue->setObjectName(QString::number(CSpillSuppressColor::IDC_HUE));
    m_intensity->setObjectName(QString::number(CSpillSuppressColor::IDC_INTENSITY));
    m_saturation->setObjectName(QString::number(CSpillSuppressColor::IDC_SATURATION));
    m_hue->setGeometry(dlu(40, 0, 120, 9));
    m_intensity->setGeometry(dlu(40, 10, 120, 9));
    m_saturation->setGeometry(dlu(40, 20, 120, 9));
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    m_apply->setObjectName(QString::number(CSpillSuppressColor::IDC_APPLY));
    m_apply->setGeometry(dlu(164, 8, 32, 14));
    QObject::connect(m_apply, &QPushButton::clicked, this, [this] { Apply(); });
    // Pure red until the bar sets a colour.
    m_hue->SetValue(0);
    m_intensity->SetValue(1.0f);
    m_saturation->SetValue(1.0f);
}

void CSpillSuppressColor::SetColor(std::int32_t colour)
{
    // The sign is tested before the mask, which would otherwise turn -1 into a plain colour value.
    const SPILL_HSV hsv = RgbToHsv(colour < 0 ? 0xFFFFFFu : std::uint32_t(colour) & 0xFFFFFF);
    m_hue->SetValue(hsv.hue);
    m_intensity->SetValue(hsv.intensity);
    m_saturation->SetValue(hsv.saturation);
    RedrawBars();
}

std::uint32_t CSpillSuppressColor::GetColor() const
{
    // The hue bar runs past the circle at both ends, from -20 to 380, so -20 becomes 340 and 380
    // becomes 20.
    return HsvToRgb((m_hue->Value() + 360) % 360, m_saturation->Value(), m_intensity->Value());
}

void CSpillSuppressColor::RedrawBars()
{
    m_hue->Redraw();
    m_intensity->Redraw();
    m_saturation->Redraw();
}

void CSpillSuppressColor::OnBarChange()
{
    RedrawBars();
    PrimatteSpillSuppressColorValues preview(std::int32_t(GetColor()), false);
    AppEventSource().Fire(&preview);
}

void CSpillSuppressColor::Apply()
{
    // Read once, so the event, the tool state and the store get the same colour.
    const std::uint32_t colour = GetColor();
    PrimatteSpillSuppressColorValues apply(std::int32_t(colour), true);
    AppEventSource().Fire(&apply);
    ChromaKeyToolState().lastSolidColour = colour;
    // Calling an empty std::function would throw.
    if (m_store)
        m_store(colour);
}

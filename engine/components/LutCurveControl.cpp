/*
 * Shows the look-up curve of one channel and lets the user reshape it by dragging points. ShowLut
 * copies the given object, so edits do not reach the original, and fills m_points for four
 * channels. The mouse handlers pick or insert a point and keep its index in m_dragged, -1 meaning
 * none; MoveDragged then interpolates the points into a table, stores both in the copy and asks
 * for a repaint. The x values of a channel's points must rise strictly, because the interpolation
 * divides by their distances and the insertion searches by them.
 */
#include "engine/components/LutCurveControl.h"

#include "platform/com/ComError.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace components {

namespace {

constexpr int Margin = 6;
constexpr int GrabDistance = 6;

// A table shown without points of its own gets points sampled along it; the identity needs
// only its two ends.
std::vector<LutCurveControl::CurvePoint> PointsOf(const LutTable &table)
{
    if (table == LutObject::Identity())
        return {{0, 0}, {255, 255}};
    std::vector<LutCurveControl::CurvePoint> points;
    // Samples at 0, 32 and so on up to 224, with 255 added below, make nine points. The table
    // stays as given until the first drag, which recomputes it from these points.
    for (int x = 0; x < 256; x += 32)
        points.push_back({x, table[std::size_t(x)]});
    points.push_back({255, table[255]});
    return points;
}

} // namespace

LutCurveControl::LutCurveControl(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(64, 64);
    // The other methods use m_lut without a test, so the control starts with an object of its own.
    ShowLut(nullptr);
}

void LutCurveControl::ShowLut(const std::shared_ptr<ILut> &lut)
{
    auto copy = std::make_shared<LutObject>();
    if (lut) {
        CheckHResult(copy->SetChannelMode(lut->GetChannelMode()));
        for (int c = 0; c < 4; ++c) {
            LutTable t{};
            CheckHResult(lut->GetChannelTable(c, &t));
            CheckHResult(copy->SetChannelTable(c, t));
            LutPoints points;
            if (SUCCEEDED(lut->GetChannelPoints(c, &points)))
                copy->SetChannelPoints(c, points); // an invalid set is simply not kept
        }
    }
    // Replaced only after all four channels have been copied.
    m_lut = std::move(copy);
    for (int c = 0; c < 4; ++c) {
        LutTable t{};
        m_lut->GetChannelTable(c, &t);
        LutPoints points;
        m_lut->GetChannelPoints(c, &points);
        // The points are read back from the copy, so a set it did not keep shows up as empty and
        // is sampled from the table.
        m_points[std::size_t(c)] = points.empty() ? PointsOf(t) : points;
    }
    // The index belonged to the previous points, so a drag in progress ends here.
    m_dragged = -1;
    if (m_lut->GetChannelMode() == LUT_CHANNEL_MASTER)
        m_channel = 0;
    update();
}

bool LutCurveControl::HasColourChannels() const
{
    return m_lut->GetChannelMode() == LUT_CHANNEL_COLOUR;
}

void LutCurveControl::SetChannel(int channel)
{
    // Channels 1 to 3 can be chosen only in colour mode; other requests are ignored and the
    // current channel stays.
    if (channel < 0 || channel > 3 || (channel != 0 && m_lut->GetChannelMode() == LUT_CHANNEL_MASTER))
        return;
    m_channel = channel;
    m_dragged = -1;
    update();
}

// Lays a cubic curve through the points and reads it at each of the 256 inputs. Before the first
// point and after the last, the height of that point holds.
LutTable LutCurveControl::Interpolate(const std::vector<CurvePoint> &points)
{
    LutTable table{};
    const std::size_t n = points.size();
    if (n == 0)
        return LutObject::Identity();
    if (n == 1) {
        table.fill(std::uint8_t(std::clamp(points[0].y, 0, 255)));
        return table;
    }
    // Fritsch and Carlson: secant slopes, their means at inner points (0 where the curve
    // turns), then each pair of end slopes pulled in so that no segment overshoots.
    std::vector<double> d(n - 1), m(n);
    for (std::size_t k = 0; k + 1 < n; ++k)
        d[k] = double(points[k + 1].y - points[k].y) / double(points[k + 1].x - points[k].x);
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    // Secants 1 and 3 give slope 2; secants 2 and -1 have a negative product and give 0, which
    // puts the peak at the point itself.
    for (std::size_t k = 1; k + 1 < n; ++k)
        m[k] = d[k - 1] * d[k] <= 0 ? 0 : (d[k - 1] + d[k]) / 2;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        // A level segment needs level ends to stay level, and skipping it avoids dividing by zero.
        if (d[k] == 0) {
            m[k] = m[k + 1] = 0;
            continue;
        }
        const double a = m[k] / d[k], b = m[k + 1] / d[k];
        const double s = a * a + b * b;
        // With secant 1 and end slopes 4 and 3, s is 25 and t is 0.6, so the slopes become 2.4 and
        // 1.8, whose squares add up to 9.
        if (s > 9) {
            const double t = 3 / std::sqrt(s);
            m[k] = t * a * d[k];
            m[k + 1] = t * b * d[k];
        }
    }
    std::size_t k = 0;
    for (int x = 0; x < 256; ++x) {
        double y;
        if (x <= points.front().x) {
            y = points.front().y;
        } else if (x >= points.back().x) {
            y = points.back().y;
        } else {
            // x only grows, so k never has to go back. The branch above has caught x at or beyond
            // the last point, so points[k + 1] exists.
            while (points[k + 1].x < x)
                ++k;
            const double h = points[k + 1].x - points[k].x, t = (x - points[k].x) / h;
            const double t2 = t * t, t3 = t2 * t;
            y = (2 * t3 - 3 * t2 + 1) * points[k].y + (t3 - 2 * t2 + t) * h * m[k] + (-2 * t3 + 3 * t2) * points[k + 1].y
                + (t3 - t2) * h * m[k + 1];
        }
        table[std::size_t(x)] = std::uint8_t(std::clamp(int(std::lround(y)), 0, 255));
    }
    return table;
}

QRect LutCurveControl::PlotRect() const { return rect().adjusted(Margin, Margin, -Margin, -Margin); }

// Values grow upwards but widget coordinates downwards, so y is measured from the bottom. In a
// plot 511 pixels wide, value 100 lies 200 pixels from the left edge.
QPoint LutCurveControl::WidgetPoint(int x, int y) const
{
    const QRect r = PlotRect();
    return {r.left() + int(std::lround(x * (r.width() - 1) / 255.0)),
            r.bottom() - int(std::lround(y * (r.height() - 1) / 255.0))};
}

// The inverse of WidgetPoint. The lower bound of 1 avoids a division by zero in a tiny plot, and
// the clamp covers a mouse dragged outside it.
LutCurveControl::CurvePoint LutCurveControl::ValueAt(QPoint p) const
{
    const QRect r = PlotRect();
    const int x = int(std::lround((p.x() - r.left()) * 255.0 / std::max(1, r.width() - 1)));
    const int y = int(std::lround((r.bottom() - p.y()) * 255.0 / std::max(1, r.height() - 1)));
    return {std::clamp(x, 0, 255), std::clamp(y, 0, 255)};
}

void LutCurveControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QRect r = PlotRect();
    painter.setPen(QPen(palette().mid().color(), 1, Qt::DotLine));
    // Integer division puts the grid lines at 0, 63, 127, 191 and 255.
    for (int i = 0; i <= 4; ++i) {
        painter.drawLine(WidgetPoint(i * 255 / 4, 0), WidgetPoint(i * 255 / 4, 255));
        painter.drawLine(WidgetPoint(0, i * 255 / 4), WidgetPoint(255, i * 255 / 4));
    }
    static const QColor colours[] = {Qt::black, Qt::red, Qt::darkGreen, Qt::blue};
    LutTable table{};
    m_lut->GetChannelTable(m_channel, &table);
    QPainterPath path;
    path.moveTo(WidgetPoint(0, table[0]));
    for (int x = 1; x < 256; ++x)
        path.lineTo(WidgetPoint(x, table[std::size_t(x)]));
    painter.setPen(QPen(colours[m_channel], 1));
    painter.drawPath(path);
    painter.setBrush(colours[m_channel]);
    for (const CurvePoint &p : m_points[std::size_t(m_channel)])
        painter.drawRect(QRect(WidgetPoint(p.x, p.y) - QPoint(2, 2), QSize(5, 5)));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(palette().dark().color());
    painter.drawRect(r.adjusted(0, 0, -1, -1));
}

void LutCurveControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    auto &points = m_points[std::size_t(m_channel)];
    const QPoint at = event->position().toPoint();
    m_dragged = -1;
    // The loop runs on after a hit, so of several points within reach the last one is taken.
    for (std::size_t i = 0; i < points.size(); ++i)
        if ((WidgetPoint(points[i].x, points[i].y) - at).manhattanLength() <= GrabDistance)
            m_dragged = int(i);
    if (m_dragged < 0) {
        const CurvePoint v = ValueAt(at);
        const auto it = std::lower_bound(points.begin(), points.end(), v.x,
                                         [](const CurvePoint &p, int x) { return p.x < x; });
        // A click in the column of an existing point grabs it at whatever height, since two points
        // must not share an x. Otherwise a new point goes in at its sorted place, and only between
        // the two ends.
        if (it != points.end() && it->x == v.x)
            m_dragged = int(it - points.begin());
        else if (it != points.begin() && it != points.end() && points.size() < MaxPoints) {
            // The insertion may move the points, so the index is taken from its answer alone.
            const auto inserted = points.insert(it, v);
            m_dragged = int(std::distance(points.begin(), inserted));
        }
        else
            return; // outside the end points, or no room for another point: nothing to grab
    }
    MoveDragged(at);
}

void LutCurveControl::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragged >= 0 && (event->buttons() & Qt::LeftButton))
        MoveDragged(event->position().toPoint());
}

void LutCurveControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragged >= 0 && event->button() == Qt::LeftButton) {
        MoveDragged(event->position().toPoint());
        m_dragged = -1;
    }
}

// Needs a valid m_dragged; the callers make sure of it.
void LutCurveControl::MoveDragged(QPoint p)
{
    auto &points = m_points[std::size_t(m_channel)];
    CurvePoint &moved = points[std::size_t(m_dragged)];
    const CurvePoint v = ValueAt(p);
    const bool end = m_dragged == 0 || m_dragged + 1 == int(points.size());
    // End points move only in height. An inner point stays at least one step away from its
    // neighbours: between 64 and 70 it can take 65 to 69.
    if (!end)
        moved.x = std::clamp(v.x, points[std::size_t(m_dragged) - 1].x + 1, points[std::size_t(m_dragged) + 1].x - 1);
    moved.y = v.y;
    CheckHResult(m_lut->SetChannelTable(m_channel, Interpolate(points)));
    CheckHResult(m_lut->SetChannelPoints(m_channel, points));
    update();
}

} // namespace components

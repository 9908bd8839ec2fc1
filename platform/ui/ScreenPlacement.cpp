#include "platform/ui/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// One axis of the placement: the window's own span [low, high) with the frame's margins
// before and after it, fitted into the area's span [areaLow, areaHigh). Gives the new low
// edge and length of the window's own span.
struct Span {
    std::int64_t low;
    std::int64_t length;
};

Span FitSpan(std::int64_t low, std::int64_t high, std::int64_t before, std::int64_t after, std::int64_t areaLow,
             std::int64_t areaHigh)
{
    const std::int64_t room = areaHigh - areaLow - before - after;
    const std::int64_t length = std::max<std::int64_t>(1, std::min(high - low, room));
    const std::int64_t first = areaLow + before;
    const std::int64_t last = std::max(first, areaHigh - after - length);
    return {std::clamp(low, first, last), length};
}

std::int64_t Overlap(std::int64_t low, std::int64_t high, std::int64_t areaLow, std::int64_t areaHigh)
{
    return std::max<std::int64_t>(0, std::min(high, areaHigh) - std::max(low, areaLow));
}

} // namespace

WindowEdges WindowEdges::Of(const QRect &rect)
{
    return {rect.x(), rect.y(), std::int64_t(rect.x()) + rect.width(), std::int64_t(rect.y()) + rect.height()};
}

QRect WholePixelWorkArea(const QScreen *screen)
{
    const QRect area = screen->availableGeometry();
    const qreal ratio = screen->devicePixelRatio();
    if (ratio <= 0 || std::floor(ratio) == ratio)
        return area;
    // Qt rounds the screen's length to the nearest of its own pixels: the screen has at least
    // the least number of its pixels that rounds so, and the area keeps the whole pixels of
    // Qt's that those hold.
    const auto whole = [ratio](int length) {
        const qreal least = std::ceil((length - 0.5) * ratio - 1e-6);
        return std::max(0, int(std::floor(least / ratio + 1e-6)));
    };
    return QRect(area.topLeft(), QSize(whole(area.width()), whole(area.height())));
}

QMargins WholePixelMargins(const QMargins &frame, qreal ratio)
{
    if (ratio <= 0 || std::floor(ratio) == ratio)
        return frame;
    const auto grow = [ratio](int margin) {
        if (margin <= 0)
            return margin;
        // The most of the screen's pixels that round to `margin` of Qt's, in Qt's again.
        const qreal most = std::floor((margin + 0.5) * ratio - 1e-6);
        return std::max(margin, int(std::ceil(most / ratio - 1e-6)));
    };
    return QMargins(grow(frame.left()), grow(frame.top()), grow(frame.right()), grow(frame.bottom()));
}

QList<QRect> ScreenWorkAreas()
{
    QList<QRect> areas;
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        areas << WholePixelWorkArea(primary);
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen != primary)
            areas << WholePixelWorkArea(screen);
    return areas;
}

std::optional<QRect> PlaceOnScreen(const WindowEdges &rect, const QMargins &frame, const QList<QRect> &areas)
{
    if (rect.IsEmpty())
        return std::nullopt;
    // The frame's edges; the margins are small, the stored edges anything at all, and 64 bits
    // hold every sum of the two.
    const std::int64_t left = rect.left - frame.left(), right = rect.right + frame.right();
    const std::int64_t top = rect.top - frame.top(), bottom = rect.bottom + frame.bottom();
    const QRect *best = nullptr;
    // Each overlap is at most the area's side (an int): their product fits 64 bits.
    std::int64_t bestOverlap = 0;
    for (const QRect &area : areas) {
        if (area.isEmpty())
            continue;
        const std::int64_t areaRight = std::int64_t(area.x()) + area.width();
        const std::int64_t areaBottom = std::int64_t(area.y()) + area.height();
        const std::int64_t overlap = Overlap(left, right, area.x(), areaRight) * Overlap(top, bottom, area.y(), areaBottom);
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = &area;
        }
    }
    if (!best)
        return std::nullopt;
    const std::int64_t areaRight = std::int64_t(best->x()) + best->width();
    const std::int64_t areaBottom = std::int64_t(best->y()) + best->height();
    const Span x = FitSpan(rect.left, rect.right, frame.left(), frame.right(), best->x(), areaRight);
    const Span y = FitSpan(rect.top, rect.bottom, frame.top(), frame.bottom(), best->y(), areaBottom);
    // Inside the area now, so every value fits an int.
    return QRect(int(x.low), int(y.low), int(x.length), int(y.length));
}

} // namespace ui

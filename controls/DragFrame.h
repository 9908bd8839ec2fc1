#pragma once
// The selection frame of the template designer's canvas: the outline of every selected object and of
// their common bounding rectangle, kept as merged horizontal and vertical segments so that drawing it with
// an inverting raster operation touches each pixel once and a second draw restores the picture.
#include <QPoint>
#include <QRect>
#include <vector>

class QPainter;

class CDragFrame
{
public:
    // Rectangles are half-open: right and bottom are excluded. QRect(x, y, w, h) maps to
    // {x, y, x + w, y + h}.
    struct RECTI
    {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool IsEmpty() const { return left >= right || top >= bottom; }
        bool operator==(const RECTI &) const = default;
        static RECTI FromQRect(const QRect &r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
        QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    };
    struct LINE
    {
        QPoint start, end;
    };

    explicit CDragFrame(int handleStyle = 1);

    void AddRect(const QRect &rect);
    void RemoveRect(const QRect &rect);
    void Clear();
    /// 1: filled handles (the selection can be edited); 2: outlined handles (the page is selected).
    void SetHandleStyle(int style) { m_handleStyle = style; }
    int GetHandleStyle() const { return m_handleStyle; }

    bool HitTestInside(const QPoint &pt) const;
    int HitTestHandle(const QPoint &pt) const;
    int HitTestZone(const QPoint &pt) const;
    /// The anchor of handle 1 to 9 on the bounding rectangle (DragHandles.h); (0, 0) for another number.
    QPoint GetHandlePoint(int handle) const;

    // Inverts the outline and handles 1 to 8 on the painter's device.
    void Draw(QPainter *painter) const;

    QRect GetBoundingRect() const { return m_bounds.ToQRect(); }
    QRect GetHandleRect(int handle) const;
    const std::vector<LINE> &GetLines() const { return m_lines; }
    int GetHorizontalCount() const { return m_horizontalCount; }
    int GetVerticalCount() const { return m_verticalCount; }
    int GetRectCount() const { return int(m_rects.size()); }

private:
    void UpdateHandles();
    void AddHorizontalLine(int y, int x1, int x2);
    void AddVerticalLine(int x, int y1, int y2);
    void RebuildHorizontalLines(int y);
    void RebuildVerticalLines(int x);
    void AddRectEdges(const RECTI &r, const std::vector<int> &skipRows, const std::vector<int> &skipCols);

    RECTI m_bounds;
    int m_handleStyle;
    RECTI m_handles[9];
    std::vector<RECTI> m_rects;
    std::vector<LINE> m_lines;
    std::vector<unsigned> m_counts;
    int m_horizontalCount = 0;
    int m_verticalCount = 0;
};

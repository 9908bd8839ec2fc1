#pragma once
// The LUT editor's curve control: draws one table of a LUT object as a curve through control
// points and lets the operator shape it with the mouse (a press away from every point adds
// one there; dragging moves a point up and down and between its neighbours; the end points
// keep their places along the input axis). Between the points the curve is a monotone cubic,
// so a rising set of points gives a rising table with no overshoot.
//
// The control edits a copy of the object it is shown: the caller's table changes only when
// the caller takes GetEditedLut back into its entry, so an editor's Cancel leaves it alone.
// Channels never dragged keep their table bytes exactly.
//
// UI thread only.
#include "engine/components/Lut.h"
#include "engine/components/LutObject.h"

#include <QPoint>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

namespace components {

class LutCurveControl : public QWidget, public ILutCurveControl
{
public:
    struct CurvePoint
    {
        int x = 0; // input value 0..255
        int y = 0; // output value 0..255
        friend bool operator==(const CurvePoint &, const CurvePoint &) = default;
    };

    explicit LutCurveControl(QWidget *parent = nullptr);

    void ShowLut(const std::shared_ptr<ILut> &lut) override;
    std::shared_ptr<ILut> GetEditedLut() override { return m_lut; }

    /// The channel the mouse edits: 0 master, 1 red, 2 green, 3 blue (a master-mode object
    /// edits the master only).
    void SetChannel(int channel);
    int Channel() const { return m_channel; }
    const std::vector<CurvePoint> &Points(int channel) const { return m_points.at(std::size_t(channel)); }

    /// The table of the monotone cubic through the points (sorted by input, distinct inputs).
    static LutTable Interpolate(const std::vector<CurvePoint> &points);

    /// Where the point of value (x, y) lies in the widget.
    QPoint WidgetPoint(int x, int y) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect PlotRect() const;
    CurvePoint ValueAt(QPoint p) const;
    void MoveDragged(QPoint p);

    std::shared_ptr<LutObject> m_lut;
    std::array<std::vector<CurvePoint>, 4> m_points;
    int m_channel = 0;
    int m_dragged = -1;
};

} // namespace components

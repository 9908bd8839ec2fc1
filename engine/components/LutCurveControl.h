#pragma once
// The LUT editor's curve control: draws one table of a LUT object as a curve through control
// points and lets the operator shape it with the mouse (a press away from every point adds
// one there; dragging moves a point up and down and between its neighbours; the end points
// keep their places along the input axis). Between the points the curve is a monotone cubic,
// so a rising set of points gives a rising table with no overshoot.
//
// The control edits a copy of the object it is shown: the caller's table changes only when
// the caller takes GetEditedLut back into its entry, so an editor's Cancel leaves it alone.
// Channels never dragged keep their table bytes exactly. The points of every dragged curve
// go into the edited object with its table, so the curve comes back as it was drawn; a table
// without points of its own is shown through points sampled along it.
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
    using CurvePoint = LutPoint;
    /// Most points one curve keeps (what the object's points block can hold).
    static constexpr std::size_t MaxPoints = 255;

    explicit LutCurveControl(QWidget *parent = nullptr);

    void ShowLut(const std::shared_ptr<ILut> &lut) override;
    std::shared_ptr<ILut> GetEditedLut() override { return m_lut; }

    /// The channel the mouse edits: 0 master, 1 red, 2 green, 3 blue (a master-mode object
    /// edits the master only, and showing one goes back to the master).
    void SetChannel(int channel);
    /// Whether the shown object has a table per colour channel.
    bool HasColourChannels() const;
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

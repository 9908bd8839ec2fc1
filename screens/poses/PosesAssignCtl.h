#pragma once
// The narrow strip above the Poses images that shows the pose names on offer as a row of
// boxes: the ones the current subject already uses look flat, the rest sunken, and the one
// the next Shift+click hands out is highlighted. A click on a box makes that pose current.

#include "document/Document.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

class CPosesAssignCtl : public QWidget
{
public:
    struct METRICS
    {
        int fontHeight = 0; // F
        int left = 0;       // L: margin before the first box
        int gap = 0;        // G: between boxes
        int padY = 0;       // V: above and below a name
        int padX = 0;       // H: left and right of a name
    };
    /// Metrics from the dialog base units; the program measures them once at start-up.
    static METRICS MakeMetrics(int dbuX, int dbuY);
    static const METRICS &Metrics();
    /// Replaces the metrics every strip made afterwards uses (tests use fixed units).
    static void SetBaseUnits(int dbuX, int dbuY);

    struct BOX
    {
        QString name;
        QRect rect;
    };

    explicit CPosesAssignCtl(QWidget *parent = nullptr);

    void ClearPoses();
    void SetPoses(const std::vector<QString> &names);
    void ClearUsed();
    void SetUsed(const CTheDocument::POSE_SET &used);
    bool HasCurrentPose() const { return m_current != -1; }
    /// Empty when there is none.
    QString GetCurrentPose() const;
    void ResetCurrentPose();
    /// Moves to the next pose after the current one, wrapping, that is not used; none when
    /// every pose is used. Always true.
    bool SelectNextPose();

    const std::vector<BOX> &Boxes() const { return m_boxes; }
    const CTheDocument::POSE_SET &Used() const { return m_used; }
    int CurrentIndex() const { return m_current; }
    const QFont &StripFont() const { return m_font; }
    /// Draws the whole strip; the paint handler draws it through here.
    void Paint(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // Placed only when the offered names change: a resize leaves boxes past the right edge clipped.
    void Layout();

    QFont m_font;
    std::vector<BOX> m_boxes;
    CTheDocument::POSE_SET m_used;
    int m_current = -1;
};

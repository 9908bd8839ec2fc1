#pragma once
// The columns-by-rows picker: a small modal popup in which the user picks a grid size by moving the mouse
// over a field of squares. The caller sets the current size, calls TrackPopup and reads the size back;
// Escape restores what the caller set. The field grows from the corner nearest the opening point towards
// the larger part of the work area.

#include <QEventLoop>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

class CCellSizeCtl : public QWidget
{
public:
    static constexpr const char *ClassName = "GridPopupCtl";

    CCellSizeCtl();
    ~CCellSizeCtl() override;

    /// Shows the popup at a screen point, owned by parent, and runs until it closes; false when it could not
    /// be shown.
    bool TrackPopup(const QPoint &screenPoint, QWidget *parent);

    int m_columns = 2, m_rows = 2;
    int m_minColumns = 1, m_minRows = 1;
    /// How many squares fit on the screen; for the caller, the picker itself does not cut the selection.
    int m_maxColumns = 1, m_maxRows = 1;

    int GetCellWidth() const { return m_cellWidth; }
    int GetCellHeight() const { return m_cellHeight; }
    int GetGapWidth() const { return m_gapWidth; }
    int GetGapHeight() const { return m_gapHeight; }
    int GetShownColumns() const { return m_shownColumns; }
    int GetShownRows() const { return m_shownRows; }
    /// 0 right and down, 1 left and down, 2 right and up, 3 left and up.
    int GetGrowthCorner() const { return m_corner; }
    QRect GetSelectionRect() const { return m_selection; }
    bool IsOpen() const { return m_open; }
    /// Whether the picking ended with a choice (the selection was moved or clicked); false
    /// after Escape, which leaves the caller's size.
    bool IsChosen() const { return m_accepted; }

    /// The largest grid (columns, rows) of the picker's squares that fits on the (virtual)
    /// screen, at least 1 × 1: what views read as the limit of their layouts.
    static QSize LargestGrid();

    /// The growth corner for a point in a work area: the point is compared with half the work area's width
    /// and height, not with its centre.
    static int GrowthCorner(const QPoint &pt, const QRect &workArea);
    /// Thickness of the popup's own frame, per side.
    static constexpr int FrameThickness = 3;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    bool GrowsLeft() const { return m_corner & 1; }
    bool GrowsUp() const { return m_corner & 2; }
    QSize WindowSize() const;
    void PlaceWindow();
    void KeepOnScreen();
    void ComputeSelectionRect();
    void ChangeSelection(int dc, int dr);
    void PointerMoved(const QPoint &screen);
    void Close();

    int m_cellWidth, m_cellHeight, m_gapWidth, m_gapHeight;
    int m_frameWidth = 2 * FrameThickness, m_frameHeight = 2 * FrameThickness;
    int m_openingColumns = 2, m_openingRows = 2;
    int m_shownColumns = 2, m_shownRows = 2;
    int m_corner = 0;
    QPoint m_anchor;
    QRect m_work; // the work area of the screen the popup opened on
    QRect m_selection;
    bool m_crossedX = false, m_crossedY = false;
    QPoint m_lastPointer;
    bool m_accepted = false;
    bool m_open = false;
    QEventLoop *m_loop = nullptr;
};

#pragma once
// The template designer's editing canvas: one composite image fitted to the window as it
// will print, with rulers, grid and cut marks, and its objects selected, moved, resized and
// nudged with the mouse and the keyboard. It knows nothing of designs or undo: everything
// the designer needs is told to one owner through CImageCompositeCtrlUser, and the owner
// drives the canvas through the operations below.
//
// The composite is rendered into a kept page image only after a change, a layout or a grid
// update; the tracker, the rubber band, the selection frame and the grid points are state
// drawn by inversion over it, so a drag repaints only the overlay rectangles it touches.
//
// UI thread only. Failures of the imaging engine pass on as ComError.

#include "design/CanvasGeometry.h"
#include "design/CutMarks.h"
#include "controls/DragFrame.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/ImageParse.h"
#include "engine/imaging/ParseItems.h"

#include <QImage>
#include <QLine>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

/// What the canvas tells its owner; every call comes from inside the canvas's own event
/// handling or operations.
class CImageCompositeCtrlUser
{
public:
    virtual ~CImageCompositeCtrlUser() = default;
    /// First on every left-button press, also without an image.
    virtual void OnMouseDown() = 0;
    /// A double click: the owner edits what GetSelection holds.
    virtual void EditObject() = 0;
    virtual void OnTrackStart() = 0;
    virtual void OnTrackMove() = 0;
    /// The new rectangle is done; the owner reads GetTrackedFrame.
    virtual void OnTrackEnd() = 0;
    virtual void OnSelectionChanged() = 0;
    /// The frame (packed) the canvas is about to give an object; the owner may replace it.
    /// The handle is 1-8 for a resize by that handle, 9 for a move or any keyboard step.
    virtual void AdjustFrame(Variant &frame, short handle) = 0;
    /// The composite changed (the canvas has not re-read it yet).
    virtual void OnImageChanged() = 0;
    /// Around a mouse move or resize of the selection: its changes are one user action.
    virtual void BeginChangeBatch() = 0;
    virtual void EndChangeBatch() = 0;
};

class CImageCompositeCtrl : public QWidget
{
public:
    /// `clientEdge` draws a sunken edge inside the window.
    explicit CImageCompositeCtrl(CImageCompositeCtrlUser *owner, QWidget *parent = nullptr, bool clientEdge = false);
    ~CImageCompositeCtrl() override;

    /// Shows the composite (anything without the image interface, or null, shows none). The
    /// composite already shown changes nothing; another empties the selection silently.
    void SetImage(const std::shared_ptr<IUnknown> &image);
    std::shared_ptr<jvqImage::IImage> GetImage() const { return m_image; }
    void SetCutMarks(const CUTMARKS &marks);

    /// Selects alone the item showing this object (the first from the page upwards).
    void SelectItemOfImage(const std::shared_ptr<jvqImage::IFrameObject> &object);
    /// The selection; valid until the next change.
    const CParseItemList &GetSelection() const { return m_selection; }
    /// Replaces the selection by the given items in their order (null: none).
    void SetSelection(const CParseItemList *items);
    /// Selects the items at these item-list indices (0 the page); indices out of range are
    /// dropped. What an undo history keeps, since restoring replaces the objects.
    void SelectItemsAt(const std::vector<int> &indices);
    /// The item-list index of each selected item.
    std::vector<int> GetSelectionIndices() const;
    /// The item list: the page first, then the composite's children bottom to top.
    int GetItemCount() const;
    std::shared_ptr<jvqImage::ImageParseItem> GetItemAt(int index) const;

    void SetShowTracker(bool show);
    /// The rectangle drawn in mouse mode 1 in image units; the unit frame without an image.
    jvqImage::Frame GetTrackedFrame() const;
    void ResetTracking();
    void UpdateRulers();
    void UpdateCutMarks();
    void UpdateGrid();
    /// What the left button does: select, move and resize, or draw a new rectangle.
    enum MouseMode : int { MouseSelect = 0, MouseDraw = 1 };
    /// Other values than a MouseMode are ignored.
    void SetMouseMode(int mode);
    int GetMouseMode() const { return m_mouseMode; }
    bool CanDeleteSelection() const;
    void DeleteSelection();

    /// Changes made from outside between these calls are handled once, at the end: a change
    /// of many objects re-reads the composite once, not once per object.
    void BeginOutsideChanges();
    void EndOutsideChanges();

    // What painting and input go by, for the owner and for checks.
    QRect GetPageRect() const { return m_page; }
    QRect GetCanvasArea() const { return m_canvasArea; }
    const canvas::GridRecord &GetGrid() const { return m_grid; }
    bool IsSnapOn() const { return m_snapOn; }
    bool IsGridShown() const { return m_gridShown; }
    int GetHandleStyle() const { return m_handleStyle; }
    int GetDragState() const { return m_dragState; }
    /// 203 the canvas arrow, 204 the draw cursor, else 0 (a system cursor is shown).
    int GetCursorResource() const { return m_cursorResource; }
    const std::vector<std::pair<QPoint, QString>> &GetTopLabels() const { return m_topLabels; }
    const std::vector<QLine> &GetTopTicks() const { return m_topTicks; }
    /// How many times the composite was rendered into the page image.
    int GetPageRenderCount() const { return m_pageRenders; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    class EventsSink;
    friend class EventsSink;
    using ItemPtr = std::shared_ptr<jvqImage::ImageParseItem>;

    // composite and items
    void OnCompositeChanged();
    void HandleChange();
    void RebuildItems();
    void RebuildSelection();
    jvqImage::TJvqMapping PageMapping() const;
    jvqImage::Frame PageFrame() const;
    ItemPtr ItemAt(int index) const;
    bool IsSelected(const jvqImage::IImageParseItem *item) const;
    bool IsPageItem(const ItemPtr &item) const;
    QRect ItemRect(const ItemPtr &item) const;
    void AddToSelection(const ItemPtr &item);
    void RemoveFromSelection(const ItemPtr &item);
    void ClearSelection();
    void SelectOnly(const ItemPtr &item);
    void UpdateSelectionArea();

    // layout and painting
    void Layout();
    void ComputeRulers();
    void ComputeGrid();
    void ComputeCutMarks();
    void RebuildPageImage();
    void PaintRulers(QPainter &painter, const QRect &paint);
    void PaintOverlays(QPainter &painter);
    /// Holders and areas draw nothing of their own on a page: each one not selected is shown
    /// by a dashed outline with its name, so that a template shows where its places are.
    void PaintPlaceOutlines(QPainter &painter);
    QRect TrackerRect() const;
    QRect BandRect() const;
    void UpdateOverlayRect(const QRect &rect);
    void UpdateBandOutline(const QRect &rect);

    // input
    jvqImage::TJvqPoint UnitPoint(const QPoint &pixel) const;
    jvqImage::TJvqPoint SnappedPoint(QPoint &pixel) const;
    int HitTest(const QPoint &pixel) const;
    bool ClickSelection(Qt::KeyboardModifiers modifiers, const QPoint &pixel);
    bool CtrlClickSelection(Qt::KeyboardModifiers modifiers, const QPoint &pixel);
    void TabSelection(bool ctrl, bool shift);
    void BeginDrag(const QPoint &pointer, int handle, const QPoint &anchorPixel, int state);
    void DragMove(const QPoint &pointer);
    void DragResize(const QPoint &pointer, bool shift);
    void EndDrag();
    void EndCapture();
    void Nudge(int dx, int dy, bool resize);
    bool NudgeSteps(double &x, double &y) const;
    /// Gives the object the frame through the owner's AdjustFrame; false when its parent
    /// holds no children (the step ends there).
    bool ApplyFrame(const ItemPtr &item, const jvqImage::Frame &imageUnits, short handle);
    void UpdateCursor(const QPoint &pixel);

    CImageCompositeCtrlUser *m_owner;
    std::shared_ptr<jvqImage::IImage> m_image;
    jvqImage::TJvqSize m_imageSize{jvqImage::UNITS_PARENT, 1, 1, 0};
    std::uint32_t m_cookie = 0;
    std::shared_ptr<EventsSink> m_sink;
    CUTMARKS m_cutMarks;
    std::shared_ptr<jvqImage::ImageParseItems> m_items;
    CParseItemList m_selection;
    canvas::CFrameSet m_selectionFrames;
    CDragFrame m_dragFrame;
    int m_handleStyle = 1;
    bool m_showTracker = true;
    int m_mouseMode = MouseSelect;
    int m_dragState = 0;
    bool m_dragCursorSet = false;
    QPoint m_trackStart, m_trackEnd;
    jvqImage::TJvqPoint m_trackUnitStart, m_trackUnitEnd;
    QPoint m_bandStart, m_bandEnd;
    jvqImage::TJvqPoint m_bandUnitStart, m_bandUnitEnd;
    QPoint m_lastMouse, m_anchorOffset;
    int m_dragHandle = 0;
    jvqImage::TJvqPoint m_anchor{jvqImage::UNITS_ABSTRACT, 0, 0};
    jvqImage::Frame m_startBounding = canvas::UnitFrame();
    std::map<const jvqImage::IFrameObject *, jvqImage::Frame> m_startFrames;
    bool m_ownChange = false;
    bool m_clientEdge;
    bool m_capture = false;
    int m_cursorResource = 0;

    bool m_rulersShown = false, m_cutMarksShown = false, m_gridShown = false, m_snapOn = false;
    QRect m_topRuler, m_leftRuler, m_edgeRect, m_canvasArea, m_available, m_page;
    QRect m_margins[4];
    std::vector<QLine> m_topTicks, m_leftTicks;
    std::vector<std::pair<QPoint, QString>> m_topLabels, m_leftLabels;
    canvas::GridRecord m_grid;
    canvas::GridPoints m_gridPoints;
    std::vector<QLine> m_softCuts, m_hardCuts;

    QImage m_pageImage;
    bool m_pageDirty = true;
    int m_pageRenders = 0;
    int m_outsideDepth = 0;
    bool m_outsidePending = false;
};

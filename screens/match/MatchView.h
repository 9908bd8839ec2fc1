#pragma once
// The Match mode's view: the job's match table as a grid of owner-drawn cells, one per row in
// table order and one more, the append cell, for the position after the last row. The
// selection is a point between rows (the gap in front of the selected cell); the table
// commands act on the rows around it and matching the append cell appends a row.
//
// Besides the selection the view keeps a current row (the row that order, retouch and details
// scans apply to) and a pending selection applied when the mode next becomes active. It holds
// no job data: every cell is looked up in the document when drawn, and every change reaches
// it through the document's events, each applied at once. Order scans go to the job's orders
// part (orders/JobOrders.h); a code the orders refuse is refused with a beep.
//
// UI thread only.

#include "common/ObjectID.h"
#include "shell/CellListView.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <unordered_map>

class CTheDocument;

class CMatchView : public CCellListView
{
public:
    /// A single-selecting cell list with deferred drawing whose focus shows the view's marker.
    class CListCtl : public COwnerCellCtl
    {
    public:
        CListCtl(CMatchView &view, QWidget *parent);
        Qt::KeyboardModifiers InputModifiers() const { return m_modifiers; }

    protected:
        void mousePressEvent(QMouseEvent *e) override;
        void keyPressEvent(QKeyEvent *e) override;

    private:
        Qt::KeyboardModifiers m_modifiers;
    };

    enum Command : int {
        ID_ARRANGE_OFF = 33701,
        ID_ARRANGE_ON = 33702,
        ID_CELL_SIZE = 33703,
        ID_LOCK_CELL_SIZE = 33704,
        ID_MOVE_RIGHT = 33708,
        ID_MOVE_LEFT = 33709,
        ID_SLIDE_RIGHT = 33710,
        ID_SLIDE_LEFT = 33711,
        ID_LOCK_MATCH = 33712,
        ID_REMOVE_MATCH = 33713,
        ID_VIEW_NUMBERS = 33718,
        ID_VIEW_TAGS = 33719,
        ID_VIEW_CAMERA_CARDS = 33720,
        ID_REMOVE_BLANKS = 33721,
        ID_LOCK_TABLE = 33722,
        ID_MARK_MAIN = 33727,
        ID_REMOVE_ALL = 33729,
    };

    /// Cell geometry in pixels from the dialog base units.
    struct GEOMETRY {
        int dbuX = 0, dbuY = 0;
        int margin = 0, marker = 0, labelHeight = 0, labelGap = 0;
        int H(double units) const { return int(dbuX * units / 4); }
        int V(double units) const { return int(dbuY * units / 8); }
    };
    /// The program sets the base units once at start; tests set their own.
    static void SetBaseUnits(int dbuX, int dbuY);
    static const GEOMETRY &Geometry();
    static QRect GetMarkerRect(const QRect &cell);
    static QRect GetImageRect(const QRect &cell);
    static QRect GetLabelRect(const QRect &cell);
    /// The settings section of the view's layout and display flags.
    static QString GetSettingsKey();
    /// tagExtension: whether file-name tags show the extension (the program's option as the
    /// frame was made).
    CMatchView(CTheDocument &doc, bool tagExtension, QWidget *parent);
    ~CMatchView() override;

    /// Builds the children, attaches to the application's and the document's events, reads
    /// the settings; the view starts empty and disabled. False when the cell list fails.
    bool Create();

    CTheDocument &Document() const { return m_doc; }
    bool TagExtension() const { return m_tagExtension; }
    CListCtl *List() const { return static_cast<CListCtl *>(m_list); }
    bool IsFilled() const { return m_filled; }
    /// The frame sets the flag, then calls this: a pending selection is applied.
    void SetActive(bool active);
    QString CurrentRow() const { return m_currentRow; }
    QString PendingSelection() const { return m_pending; }
    bool ShowNumbers() const { return m_showNumbers; }
    bool ShowTags() const { return m_showTags; }
    bool ShowCameraCards() const { return m_showCameraCards; }

    void RebuildCells();
    void ClearCells();

    QString GetSelectedRowId() const;
    QString GetMarkTargetRowId() const;
    void SelectRow(const QString &rowId);
    void NotifyRowSelected();
    void InvalidateRow(const QString &rowId);
    void InvalidateSubjectRows(const QString &subjectId);
    void SelectNextCell();
    void SelectPreviousCell();
    /// The row ids of the cells in list order, the append cell as an empty id.
    std::vector<QString> CellRows() const;
    /// The index of the selected cell, -1 when none.
    int SelectedIndex() const;

    // Painting of one cell (off-screen).
    bool DrawImagePart(QPainter *dc, const QRect &area, const QString &rowId, bool quick);
    bool DrawLabelPart(QPainter *dc, const QRect &area, const QString &rowId);
    static void DrawSelectionMarker(QPainter *dc, const QRect &marker);

    // COwnerCellCtlOwner.
    void OnItemReleased(COwnerCellCtl *ctl, void *data) override;
    bool DrawItem(COwnerCellCtl *ctl, QPainter *dc, int index, const QRect &rcCell, const QRect &rcClip, int state) override;
    void CellLButtonDown(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y) override;
    void CellLButtonUp(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y) override;
    void CellLButtonDblClk(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y) override;
    void CellMouseMove(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y) override;
    void CellWheel(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int delta, int x, int y) override;
    void CellKeyDown(COwnerCellCtl *ctl, unsigned key, unsigned repeatCount, unsigned flags) override;
    void ClickSelect(COwnerCellCtl *ctl, unsigned flags, int index) override;
    void SelectionChanged(COwnerCellCtl *ctl, int index) override;

    int32_t OnEvent(EventSource *source, Event *event) override;

protected:
    void RunCommand(int id) override;

private:
    void RegisterCommands();
    QString RowOfIndex(int index) const;
    int IndexOfRow(const QString &rowId) const;
    void AddCell(const ITEMREF &position, const QString &rowId);
    void SelectIndex(int index);
    bool JobOpen() const;
    bool TableLocked() const;
    void MarkMain(const QString &target);
    void RemoveMatch();
    void RemoveAll();
    void OnScan(Event *event);
    void RedrawAll();

    CTheDocument &m_doc;
    const bool m_tagExtension;
    bool m_filled = false;
    bool m_showNumbers = true;
    bool m_showTags = false;
    bool m_showCameraCards = false;
    bool m_keyboardNavigation = false;
    QString m_pending;
    // Row id -> cell id and back; looked up on every row event, so hashed: the view never
    // walks them in order.
    std::unordered_map<QString, std::uint32_t> m_rowMap;
    std::unordered_map<std::uint32_t, QString> m_itemMap;
    QString m_currentRow;
};

#pragma once
// A grid of equal cells showing a list of opaque items, a fixed number across and down, scrolled by rows
// (or by single cells in a one-row strip, when created with WS_HSCROLL). The control keeps no item content:
// each item is the owner's data pointer plus a permanent id given by the control. The owner draws each
// cell, compares items for sorting and hears about selection, clicks and keys.
//
// With deferred drawing (style 0x1) the owner may decline to draw a slow item during a paint; the control
// asks again, one item per application idle-time event, so thousands of thumbnails scroll without waiting.
// UI thread only.

#include "controls/OwnerCtl.h"

#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

class COwnerCellCtl;

/// Names an item: by index (kind 0) or by id (kind 1). An int converts to a by-index reference.
struct ITEMREF
{
    std::int32_t kind = 0;
    std::int32_t index = -1;
    std::uint32_t id = 0;

    ITEMREF() = default;
    ITEMREF(int i) : kind(0), index(i) {}
    static ITEMREF ByIndex(int i) { return ITEMREF(i); }
    static ITEMREF ById(std::uint32_t id)
    {
        ITEMREF r;
        r.kind = 1;
        r.id = id;
        return r;
    }
};

/// An item as returned: {-1, 0} means none.
struct ITEMHANDLE
{
    std::int32_t index = -1;
    std::uint32_t id = 0;
    bool operator==(const ITEMHANDLE &) const = default;
};

/// The owner of cell lists. Every default calls the control's own operation of the same meaning.
class COwnerCellCtlOwner : public COwnerCtlOwner
{
public:
    virtual void OnItemInserted(COwnerCellCtl *ctl, int index, void *data);
    virtual void OnItemReleased(COwnerCellCtl *ctl, void *data);
    virtual bool DrawItem(COwnerCellCtl *ctl, QPainter *dc, int index, const QRect &rcCell, const QRect &rcClip,
                          int state);
    virtual int CompareItems(COwnerCellCtl *ctl, int indexA, void *dataA, int indexB, void *dataB);
    virtual void CellLButtonDown(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y);
    virtual void CellLButtonUp(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y);
    virtual void CellLButtonDblClk(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y);
    virtual void CellRButtonDown(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y);
    virtual void CellRButtonUp(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y);
    virtual void CellRButtonDblClk(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y);
    virtual void CellMouseMove(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y);
    virtual void CellWheel(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int delta, int x, int y);
    virtual void CellKeyDown(COwnerCellCtl *ctl, unsigned key, unsigned repeatCount, unsigned flags);
    virtual void CellKeyUp(COwnerCellCtl *ctl, unsigned key, unsigned repeatCount, unsigned flags);
    virtual void CellChar(COwnerCellCtl *ctl, unsigned character, unsigned repeatCount, unsigned flags);
    virtual void ClickSelect(COwnerCellCtl *ctl, unsigned flags, int index);
    /// Default: this owner's ClickSelect.
    virtual void RClickSelect(COwnerCellCtl *ctl, unsigned flags, int index);
    virtual void OpenItem(COwnerCellCtl *ctl, int index);
    /// Default: this owner's OpenItem.
    virtual void ROpenItem(COwnerCellCtl *ctl, int index);
    virtual void SelectionChanged(COwnerCellCtl *ctl, int index);
    virtual void HoverItem(COwnerCellCtl *ctl, int index);
    virtual void TopIndexChanged(COwnerCellCtl *ctl);
    virtual void UpdateScrollBars(COwnerCellCtl *ctl);
};

class COwnerCellCtl : public COwnerCtl
{
public:
    // Style flags.
    static constexpr unsigned OCS_DEFERDRAW = 0x1;
    static constexpr unsigned OCS_MULTISELECT = 0x2;
    static constexpr unsigned OCS_AUTOHIDESCROLL = 0x4;
    static constexpr unsigned OCS_NOTIFYEMPTYSELECTION = 0x8;

    // Draw states.
    static constexpr int DRAW_NORMAL = 0;
    static constexpr int DRAW_MAYDEFER = 1;
    static constexpr int DRAW_IDLE = 2;

    // Scroll codes of the scroll handler.
    static constexpr int SB_LINEUP = 0;
    static constexpr int SB_LINEDOWN = 1;
    static constexpr int SB_PAGEUP = 2;
    static constexpr int SB_PAGEDOWN = 3;
    static constexpr int SB_THUMBPOSITION = 4;
    static constexpr int SB_THUMBTRACK = 5;
    static constexpr int SB_TOP = 6;
    static constexpr int SB_BOTTOM = 7;
    static constexpr int SB_ENDSCROLL = 8;

    // The scroll bar a row layout uses.
    static constexpr int SB_HORZ = 0;
    static constexpr int SB_VERT = 1;

    struct ITEMRECORD
    {
        std::uint32_t id = 0;
        void *data = nullptr;
    };

    COwnerCellCtl(int cellsAcross, int cellsDown, unsigned styleFlags, COwnerCellCtlOwner *owner,
                  QWidget *parent = nullptr);
    ~COwnerCellCtl() override;

    static bool RegisterWindowClass();
    static constexpr const char *ClassName = "jvqOwnerCellCtl";

    // Items.
    ITEMHANDLE InsertItem(const ITEMREF &ref, void *data);
    ITEMHANDLE InsertSorted(void *data);
    int SetItems(int count, void *const *data);
    void DeleteItem(const ITEMREF &ref);
    void DeleteAllItems();
    void SortItems();
    int GetItemCount() const { return int(m_items.size()); }
    void *GetItemData(const ITEMREF &ref) const;
    std::uint32_t GetItemId(int index) const;
    int FindItemById(std::uint32_t id) const;
    /// The index a reference names: by index unchecked, by id -1 when unknown, any other kind -1.
    int ResolveRef(const ITEMREF &ref) const;
    /// The record a reference names; raises CMyException E_INVALIDARG when it names none.
    ITEMRECORD &GetItemRecord(const ITEMREF &ref);
    const ITEMRECORD &GetItemRecord(const ITEMREF &ref) const;

    // Selection.
    void SelectItem(const ITEMREF &ref, bool ensureVisible);
    void SetItemSelected(const ITEMREF &ref, bool selected);
    /// Shift-extension from the anchor to target.
    void ExtendSelection(int target);
    int GetSelectedCount() const { return int(m_selection.size()); }
    int GetSelectOrder(const ITEMREF &ref) const;
    ITEMHANDLE GetFirstSelected() const;
    ITEMHANDLE GetNextSelected(const ITEMREF &ref) const;
    bool IsItemSelected(int index) const { return m_selection.count(index) != 0; }
    int GetAnchor() const { return m_anchor; }
    int GetFocusItem() const { return m_focus; }

    // Layout, scrolling and drawing.
    void SetLayout(int across, int down);
    int GetCellsAcross() const { return m_across; }
    int GetCellsDown() const { return m_down; }
    int GetPageSize() const { return m_across * m_down; }
    bool SetRedraw(bool on);
    int GetTopIndex() const { return m_top; }
    void SetTopIndex(const ITEMREF &ref);
    void EnsureVisible(const ITEMREF &ref);
    void PageUp();
    void PageDown();
    bool HasPrevPage() const { return m_top > 0; }
    bool HasNextPage() const { return m_top + GetPageSize() < GetItemCount(); }
    bool IsItemVisible(int index) const { return index >= m_top && index < m_top + GetPageSize(); }
    void InvalidateItem(const ITEMREF &ref);
    void DrawItemNow(const ITEMREF &ref);
    void RedrawItemLater(const ITEMREF &ref, int milliseconds);
    static void DrawCellBorder(QPainter *dc, const QRect &rect, bool hasItem, bool selected);
    /// The rectangle of visible cell v (0 .. page size - 1) in the client area.
    QRect GetCellRect(int v) const;
    /// The scroll handler behind both bars and the wheel.
    void HandleScroll(int code, int position);
    bool IsStripLayout() const { return m_strip; }
    unsigned GetStyleFlags() const { return m_flags; }

    /// Queued idle-time draws (index -> clip), pending timed redraws and the timer id (0 when none).
    const std::map<int, QRect> &GetDeferredDraws() const { return m_deferred; }
    const std::set<int> &GetPendingRedraws() const { return m_pending; }
    unsigned GetPendingRedrawTimer() const { return m_pendingTimer; }
    /// The bar the row layout shows: SB_VERT while the window has WS_VSCROLL, else the remembered one.
    int GetRememberedScrollBar() const { return m_rememberedBar; }
    /// What the last scroll-bar update set, in the bar's own terms: range 0..max, page and position
    /// (bar -1 when no bar was set).
    struct BARINFO
    {
        int bar = -1, max = 0, page = 0, pos = 0;
    };
    BARINFO GetBarInfo() const { return m_barInfo; }

    void Redraw() override;
    void PaintNow() override;
    unsigned RedrawAfter(int milliseconds) override;

    // The control's own cell operations, reached without an owner or through the owner's defaults.
    virtual void OnItemInserted(int index, void *data) {}
    virtual void OnItemReleased(void *data) {}
    virtual bool DrawItem(QPainter *dc, int index, const QRect &rcCell, const QRect &rcClip, int state) { return true; }
    virtual int CompareItems(int indexA, void *dataA, int indexB, void *dataB);
    virtual void CellLButtonDown(int index, const QRect &rcCell, unsigned flags, int x, int y) {}
    virtual void CellLButtonUp(int index, const QRect &rcCell, unsigned flags, int x, int y) {}
    virtual void CellLButtonDblClk(int index, const QRect &rcCell, unsigned flags, int x, int y) {}
    virtual void CellRButtonDown(int index, const QRect &rcCell, unsigned flags, int x, int y) {}
    virtual void CellRButtonUp(int index, const QRect &rcCell, unsigned flags, int x, int y) {}
    virtual void CellRButtonDblClk(int index, const QRect &rcCell, unsigned flags, int x, int y) {}
    virtual void CellMouseMove(int index, const QRect &rcCell, unsigned flags, int x, int y) {}
    virtual void CellWheel(int index, const QRect &rcCell, unsigned flags, int delta, int x, int y);
    /// Keyboard navigation; owners call it for the keys they leave alone.
    virtual void OnCellKeyDown(unsigned key, unsigned repeatCount, unsigned flags);
    virtual void CellKeyUp(unsigned key, unsigned repeatCount, unsigned flags) {}
    virtual void CellChar(unsigned character, unsigned repeatCount, unsigned flags) {}
    virtual void ClickSelect(unsigned flags, int index);
    virtual void RClickSelect(unsigned flags, int index) { ClickSelect(flags, index); }
    virtual void OpenItem(int index) {}
    virtual void ROpenItem(int index) { OpenItem(index); }
    virtual void HoverItem(int index) {}
    virtual void SelectionChanged(int index) {}
    virtual void TopIndexChanged() {}
    virtual void UpdateScrollBars();

    // The COwnerCtl operations, turned into cell operations.
    void Paint(QPainter *dc, const QRect &rcUpdate, const QRect &rcClient) override;
    void LButtonDown(unsigned flags, int x, int y) override;
    void LButtonUp(unsigned flags, int x, int y) override;
    void LButtonDblClk(unsigned flags, int x, int y) override;
    void RButtonDown(unsigned flags, int x, int y) override;
    void RButtonUp(unsigned flags, int x, int y) override;
    void RButtonDblClk(unsigned flags, int x, int y) override;
    void MouseMove(unsigned flags, int x, int y) override;
    void MouseWheel(unsigned flags, int delta, int x, int y) override;
    void KeyDown(unsigned key, unsigned repeatCount, unsigned flags) override;
    void KeyUp(unsigned key, unsigned repeatCount, unsigned flags) override;
    void Char(unsigned character, unsigned repeatCount, unsigned flags) override;
    void Timer(int id) override;
    void AfterSubclass() override;

    int32_t OnEvent(EventSource *source, Event *event) override;

    /// The focus marker's control id, its object name as a number.
    static constexpr int IDC_FOCUS_MARKER = 134;
    /// The focus marker of the image lists: a small black cross on white (IDC_FOCUS_MARKER),
    /// made hidden as a child of parent for the owner to place. The list shows it while it
    /// has the keyboard focus and hides it when the focus leaves.
    QWidget *CreateFocusMarker(QWidget *parent);
    /// Any other widget as the marker (shown or hidden with the focus from now on).
    void SetFocusMarker(QWidget *marker);
    QWidget *FocusMarker() const { return m_focusMarker; }
    void SetFocus(QWidget *previous) override;
    void KillFocus(QWidget *next) override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void ApplyStyle(unsigned style) override;

private:
    QPointer<QWidget> m_focusMarker;
    // Calls through the owner when there is one.
    void DoSelectionChanged(int index);
    void DoTopIndexChanged();
    void DoUpdateScrollBars();
    bool DoDrawItem(QPainter *dc, int index, const QRect &rcCell, const QRect &rcClip, int state);
    int DoCompareItems(int indexA, void *dataA, int indexB, void *dataB);
    void DoClickSelect(unsigned flags, int index);

    /// The item under a point (-1 when none) and its cell rectangle.
    int HitTest(int x, int y, QRect *rcCell) const;
    void DropQueuedDraws();
    void QueueDeferred(int index, const QRect &clip);
    void InvalidateFrom(int index);
    void OnPendingTimer();
    void OnBarAction(Qt::Orientation orientation, int action);
    /// Draws one item at once through a synchronous repaint of its cell.
    void DirectDraw(int index, const QRect &clip, int state, bool ownerGetsCell);

    COwnerCellCtlOwner *m_cellOwner;
    bool m_redrawOn = true;
    unsigned m_flags;
    int m_across;
    int m_down;
    std::vector<ITEMRECORD> m_items;
    std::map<std::uint32_t, int> m_idIndex;
    std::map<int, int> m_selection;
    int m_top = 0;
    int m_anchor = -1;
    int m_focus = -1;
    std::uint32_t m_lastId = 0;
    int m_lastSelectionNumber = 0;
    int m_rememberedBar = -1;
    std::map<int, QRect> m_deferred;
    std::set<int> m_pending;
    unsigned m_pendingTimer = 0;
    QTimer m_pendingClock;
    bool m_strip = false;
    bool m_settingBar = false;
    BARINFO m_barInfo;

    struct DirectRequest
    {
        bool active = false;
        int index = -1;
        QRect clip;
        int state = 0;
        bool ownerGetsCell = false;
    } m_direct;
};

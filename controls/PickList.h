#pragma once
/// CPickList: a light owner-drawn list of one-line texts, each with a value, with its own vertical scroll
/// bar and optionally a size grip. Used as a drop-down under an edit field (the grid's list editor, the
/// find boxes), which drives it from the edit's keys. Items added with a null text are separators: drawn
/// as a line and never selectable. Items may be greyed.
///
/// Reports to its owner with notifications: 1 selection changed, -2 press on the selected item, -3 double
/// click on it, -7/-8 focus gained/lost. UI thread only.

#include "controls/ControlCommon.h"
#include "platform/com/Variant.h"

#include <QAbstractScrollArea>
#include <QRect>
#include <QString>

#include <vector>

class QScrollBar;

class CPickList : public QAbstractScrollArea, public NotifySender {
    Q_OBJECT
public:
    /// Style bits (the low bits of the window style).
    enum : unsigned { PLS_HOVERSELECT = 0x1, PLS_SIZEGRIP = 0x2 };
    /// Notification codes.
    enum : int { PLN_SELCHANGE = 1, PLN_CLICK = -2, PLN_DBLCLK = -3, PLN_SETFOCUS = -7, PLN_KILLFOCUS = -8 };
    /// Messages answered by HandleMessage.
    enum : unsigned { PLM_GETCURSEL = 0x400, PLM_SETCURSEL = 0x401, PLM_GETTEXTLEN = 0x402, PLM_GETTEXT = 0x403 };

    explicit CPickList(QWidget *parent = nullptr);
    ~CPickList() override;

    static constexpr const char *kWindowClass = "vmrPickListCtl";
    static bool RegisterWindowClass();

    /// Creates the list: as a popup window when parent is null or style has PLS_SIZEGRIP together with
    /// popup, else as a child of parent. rect is in the parent's coordinates (screen for a popup).
    bool CreateEx(unsigned exStyle, unsigned style, const QRect &rect, QWidget *parent, int id, bool popup = false);

    unsigned GetStyle() const { return m_style; }
    void SetStyle(unsigned style);

    int AddItem(const QString *text, bool greyed = false, bool select = false);
    int AddItem(const QString &text, bool greyed = false, bool select = false) { return AddItem(&text, greyed, select); }
    void DeleteAllItems();
    int GetCount() const { return int(m_items.size()); }
    QString GetItemText(int index) const;
    bool IsSeparator(int index) const;
    void SetItemValue(int index, const Variant &value);
    Variant GetItemValue(int index) const;
    void SetCurSel(int index);
    int GetCurSel() const { return m_selection; }
    void SetRedraw(bool on);
    void SelectNext();
    void SelectPrevious();
    void PageDown();
    void PageUp();
    int GetTopIndex() const { return m_top; }
    void SetTopIndex(int top);
    int GetItemHeight();
    /// Rows that fit in the client area.
    int VisibleRows();
    bool IsScrollBarShown() const { return m_scrollShown != 0; }
    bool IsResizing() const { return m_resizing != 0; }
    /// The grip square in client coordinates (empty without the size-grip style).
    QRect GripRect() const;

    /// The four list messages; lParam of PLM_GETTEXT is a QString* receiving the text.
    LRESULT HandleMessage(unsigned msg, std::uintptr_t wParam, void *lParam);

    /// Sets the list's font (what WM_SETFONT kept) and measures the item height again.
    void SetListFont(const QFont &font);

protected:
    /// A left press on the selected item.
    virtual void ItemClicked(int index);
    /// A double click on the selected item.
    virtual void ItemDoubleClicked(int index);

    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

    int ItemAt(const QPoint &clientPt);
    void EnsureItemVisible(int index);
    void UpdateScrollBar();

private:
    struct Item {
        bool separator = false;
        QString text;
        Variant value;
        bool greyed = false;
    };

    void placeScrollBar();

    unsigned m_style = 0;
    int m_scrollWidth = 16;
    int m_gripWidth = 16;
    int m_gripHeight = 16;
    int m_scrollShown = 0;
    QScrollBar *m_scrollBar = nullptr;
    bool m_resizing = false;
    QPoint m_pressPt;
    QRect m_startRect;
    bool m_redraw = true;
    std::vector<Item> m_items;
    int m_top = 0;
    int m_selection = -1;
    int m_itemHeight = -1;
    bool m_syncing = false;
};

/*
 * Keeps a vector of one-line items, a first visible row and one selected index, and paints the
 * rows itself. SetTopIndex clamps and moves the view, while SetCurSel and the SelectNext pair move
 * the selection. UpdateScrollBar mirrors item count, page and top row into a private scroll bar,
 * whose valueChanged leads back to SetTopIndex. While SetRedraw is off, adding, clearing and
 * scrolling skip the bar, and switching it on catches up.
 */
#include "controls/PickList.h"

#include "controls/GridCtrl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

CPickList::CPickList(QWidget *parent) : QAbstractScrollArea(parent)
{
    RegisterWindowClass();
    setFrameShape(QFrame::NoFrame);
    // The built-in bars stay off because UpdateScrollBar makes a separate one, which can stop
    // short of the size grip.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_gripWidth = m_scrollWidth;
    m_gripHeight = m_scrollWidth;
    // Tracking delivers moves with no button down, which hover selection and the grip cursor
    // depend on.
    viewport()->setMouseTracking(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    QFont f(DefaultControlFaceName());
    f.setPixelSize(12);
    setFont(f);
}

CPickList::~CPickList() = default;

bool CPickList::RegisterWindowClass()
{
    return RegisterControlClass(QString::fromLatin1(kWindowClass));
}

// The parent is set before the geometry, since rect is relative to it for a child but in screen
// coordinates for a popup. exStyle has no effect, and nothing here shows the list.
bool CPickList::CreateEx(unsigned exStyle, unsigned style, const QRect &rect, QWidget *parent, int id, bool popup)
{
    (void)exStyle;
    SetStyle(style);
    if (popup) {
        setParent(parent, Qt::Popup);
    } else if (parent) {
        setParent(parent);
    }
    setGeometry(rect);
    SetDlgCtrlID(this, id);
    UpdateScrollBar();
    return true;
}

// Replaces the whole style word. The bar is placed again because PLS_SIZEGRIP takes the grip's
// height off its lower end.
void CPickList::SetStyle(unsigned style)
{
    m_style = style;
    if (m_style & PLS_HOVERSELECT)
        setAttribute(Qt::WA_ShowWithoutActivating);
    placeScrollBar();
}

void CPickList::SetListFont(const QFont &font)
{
    setFont(font);
    m_itemHeight = -1;
    UpdateScrollBar();
    viewport()->update();
}

// Measures on first use and caches the result until SetListFont resets it. The floor of 1 keeps
// VisibleRows and ItemAt from dividing by zero.
int CPickList::GetItemHeight()
{
    if (m_itemHeight < 0) {
        const QFontMetrics fm(font());
        m_itemHeight = std::max(1, fm.height() + fm.leading());
    }
    return m_itemHeight;
}

// Counts whole rows only: a viewport 100 pixels high with 15-pixel rows gives 6, although
// paintEvent also draws the cut-off seventh.
int CPickList::VisibleRows()
{
    return viewport()->height() / GetItemHeight();
}

// Appends an item and returns its index. The select flag sets m_selection directly, so the owner
// gets no PLN_SELCHANGE. SetRedraw(false) spares a long fill the bar update after each item.
int CPickList::AddItem(const QString *text, bool greyed, bool select)
{
    Item item;
    item.separator = text == nullptr;
    if (text)
        item.text = *text;
    item.greyed = greyed;
    m_items.push_back(std::move(item));
    const int index = int(m_items.size()) - 1;
    if (select)
        m_selection = index;
    if (m_redraw)
        UpdateScrollBar();
    return index;
}

void CPickList::DeleteAllItems()
{
    m_items.clear();
    m_top = 0;
    m_selection = -1;
    if (m_redraw) {
        UpdateScrollBar();
        viewport()->update();
    }
}

QString CPickList::GetItemText(int index) const
{
    if (index < 0 || index >= int(m_items.size()))
        return QString();
    return m_items[size_t(index)].text;
}

bool CPickList::IsSeparator(int index) const
{
    return index >= 0 && index < int(m_items.size()) && m_items[size_t(index)].separator;
}

void CPickList::SetItemValue(int index, const Variant &value)
{
    if (index < 0 || index >= int(m_items.size()))
        return;
    m_items[size_t(index)].value = value;
}

Variant CPickList::GetItemValue(int index) const
{
    if (index < 0 || index >= int(m_items.size()))
        return Variant();
    return m_items[size_t(index)].value;
}

// Ignores the current index and one out of range, so -1 does not clear the selection and hovering
// along one row notifies once. m_selection changes before the notification, so a handler reads the
// new index.
void CPickList::SetCurSel(int index)
{
    if (index < 0 || index >= int(m_items.size()) || index == m_selection)
        return;
    m_selection = index;
    NMHDR hdr;
    SendNotifyRecord(this, PLN_SELCHANGE, &hdr);
    if (m_redraw)
        viewport()->update();
}

void CPickList::SetRedraw(bool on)
{
    m_redraw = on;
    if (on) {
        viewport()->update();
        UpdateScrollBar();
    }
}

// Searches from the row after the selection, or from the first if there is none, and skips
// separators: from 2 with a separator at 3 it lands on 4. It does not wrap at the end, and unlike
// SetCurSel it sends no PLN_SELCHANGE.
void CPickList::SelectNext()
{
    const int count = int(m_items.size());
    for (int i = m_selection < 0 ? 0 : m_selection + 1; i < count; ++i) {
        if (!m_items[size_t(i)].separator) {
            m_selection = i;
            EnsureItemVisible(i);
            viewport()->update();
            return;
        }
    }
}

void CPickList::SelectPrevious()
{
    const int count = int(m_items.size());
    for (int i = m_selection < 0 ? count - 1 : m_selection - 1; i >= 0; --i) {
        if (!m_items[size_t(i)].separator) {
            m_selection = i;
            EnsureItemVisible(i);
            viewport()->update();
            return;
        }
    }
}

void CPickList::SetTopIndex(int t)
{
    const int count = int(m_items.size());
    const int v = VisibleRows();
    if (t < 0)
        t = 0;
    // The last allowed top row still fills the view: 10 items and 4 visible rows stop at 6. With
    // fewer items than rows this goes negative, hence the second test against zero.
    if (t > count - v)
        t = count - v;
    if (t < 0)
        t = 0;
    if (t == m_top)
        return;
    m_top = t;
    if (m_redraw) {
        viewport()->update();
        UpdateScrollBar();
    }
}

// The last whole row becomes the first, which keeps one row of overlap: top 0 with 4 rows goes to
// 3. Near the end SetTopIndex cuts the target back to a full last page. The selection stays where
// it is.
void CPickList::PageDown()
{
    const int count = int(m_items.size());
    const int v = VisibleRows();
    if (v + m_top - 1 < count - 1)
        SetTopIndex(v + m_top - 1);
    else
        SetTopIndex(count - 1);
}

// Keeps one row of overlap too: top 5 with 4 rows goes to 2, so row 5 is now the last whole one.
void CPickList::PageUp()
{
    const int v = VisibleRows();
    if (m_top - v < 0)
        SetTopIndex(0);
    else
        SetTopIndex(m_top - v + 1);
}

// Scrolls no further than needed. With a 100-pixel view, 20-pixel rows and top 0, row 7 ends at
// 160, so the top becomes 7 + 1 - 5 = 3. A row above the view becomes the first.
void CPickList::EnsureItemVisible(int index)
{
    const int h = GetItemHeight();
    const int rowTop = (index - m_top) * h;
    const int rowBottom = rowTop + h;
    if (rowTop >= 0 && rowBottom > viewport()->height())
        SetTopIndex(index + 1 - VisibleRows());
    else if (rowTop < 0)
        SetTopIndex(index);
}

// The result is relative to the whole widget, so mouse points are mapped out of the viewport
// before they are tested against it.
QRect CPickList::GripRect() const
{
    if (!(m_style & PLS_SIZEGRIP))
        return QRect();
    return QRect(width() - m_gripWidth, height() - m_gripHeight, m_gripWidth, m_gripHeight);
}

void CPickList::placeScrollBar()
{
    if (!m_scrollBar)
        return;
    const int h = (m_style & PLS_SIZEGRIP) ? height() - m_gripHeight : height();
    m_scrollBar->setGeometry(width() - m_scrollWidth, 0, m_scrollWidth, std::max(0, h));
}

void CPickList::UpdateScrollBar()
{
    if (!m_scrollBar) {
        m_scrollBar = new QScrollBar(Qt::Vertical, this);
        m_scrollBar->setObjectName(QStringLiteral("1"));
        m_scrollBar->hide();
        connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
            if (!m_syncing)
                SetTopIndex(value);
        });
        placeScrollBar();
    }
    const int count = int(m_items.size());
    const int v = VisibleRows();
    // Setting the range or value can emit valueChanged; the flag stops its handler from scrolling
    // the list and coming back here.
    m_syncing = true;
    m_scrollBar->setRange(0, std::max(0, count - v));
    m_scrollBar->setPageStep(std::max(1, v));
    m_scrollBar->setValue(m_top);
    m_syncing = false;
    const bool show = count - 1 >= v;
    m_scrollShown = show ? 1 : 0;
    m_scrollBar->setVisible(show);
    if (show)
        m_scrollBar->raise();
}

// Takes viewport coordinates and looks only at y: with top 3 and 20-pixel rows, y 45 is index 5.
// Negative y is refused first because integer division would turn -5 / 20 into row 0.
int CPickList::ItemAt(const QPoint &pt)
{
    if (pt.y() < 0)
        return -1;
    const int row = pt.y() / GetItemHeight();
    const int index = m_top + row;
    if (index < 0 || index >= int(m_items.size()))
        return -1;
    return index;
}

LRESULT CPickList::HandleMessage(unsigned msg, std::uintptr_t wParam, void *lParam)
{
    switch (msg) {
    case PLM_GETCURSEL: return m_selection;
    case PLM_SETCURSEL: SetCurSel(int(wParam)); return LRESULT(wParam);
    // The length counts one place beyond the text: "abc" gives 4 and no selection gives 1, while
    // PLM_GETTEXT returns 3 for "abc".
    case PLM_GETTEXTLEN: return m_selection < 0 ? 1 : GetItemText(m_selection).size() + 1;
    case PLM_GETTEXT: {
        const QString text = m_selection < 0 ? QString() : GetItemText(m_selection);
        if (auto *out = static_cast<QString *>(lParam))
            *out = text;
        return text.size();
    }
    default: return 0;
    }
}

void CPickList::ItemClicked(int index)
{
    (void)index;
}

void CPickList::ItemDoubleClicked(int index)
{
    (void)index;
}

void CPickList::paintEvent(QPaintEvent *e)
{
    QPainter p(viewport());
    const QRect update = e->rect();
    p.fillRect(update, ColorFromRef(GetSysColor(COLOR_WINDOW)));
    const int h = GetItemHeight();
    const int v = VisibleRows();
    const int w = viewport()->width();
    const int inset = CGridCtrl::DialogBaseUnits().width() / 4;
    p.setFont(font());
    // Runs one row past VisibleRows to paint the row cut off at the bottom.
    for (int r = 0; r <= v; ++r) {
        const int index = m_top + r;
        if (index >= int(m_items.size()))
            break;
        const QRect row(0, r * h, w, h);
        if (!row.intersects(update))
            continue;
        const Item &item = m_items[size_t(index)];
        if (item.separator) {
            const int y = row.top() + h / 2;
            p.setPen(ColorFromRef(GetSysColor(COLOR_3DDKSHADOW)));
            p.drawLine(row.left(), y, row.right() - 1, y);
            p.setPen(ColorFromRef(GetSysColor(COLOR_BTNSHADOW)));
            p.drawPoint(row.right(), y);
            continue;
        }
        QColor text = ColorFromRef(GetSysColor(COLOR_WINDOWTEXT));
        // Selection is tested before greyed, so a selected greyed item gets the highlight colours.
        if (index == m_selection) {
            p.fillRect(row, ColorFromRef(GetSysColor(COLOR_HIGHLIGHT)));
            text = ColorFromRef(GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else if (item.greyed) {
            text = ColorFromRef(GetSysColor(COLOR_GRAYTEXT));
        }
        p.setPen(text);
        DrawTextFlags(&p, row.adjusted(inset, 0, -inset, 0), item.text,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (m_style & PLS_SIZEGRIP) {
        const QRect g = GripRect().translated(-viewport()->pos());
        if (m_scrollShown)
            p.fillRect(g, ColorFromRef(GetSysColor(COLOR_SCROLLBAR)));
        const QColor colours[4] = {ColorFromRef(GetSysColor(COLOR_BTNSHADOW)), ColorFromRef(GetSysColor(COLOR_BTNSHADOW)),
                                   ColorFromRef(GetSysColor(COLOR_BTNHIGHLIGHT)), ColorFromRef(GetSysColor(COLOR_SCROLLBAR))};
        const int groups = std::min(m_gripWidth, m_gripHeight) / 4;
        int k = 0;
        for (int gi = 0; gi < groups; ++gi) {
            for (int j = 0; j < 4; ++j, ++k) {
                p.setPen(colours[j]);
                // a diagonal from the bottom edge to the right edge, one pixel further up-left each time
                const int d = k + 1;
                p.drawLine(QPoint(g.right() - d, g.bottom()), QPoint(g.right(), g.bottom() - d));
            }
        }
    }
}

void CPickList::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    placeScrollBar();
    UpdateScrollBar();
}

void CPickList::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    const QPoint windowPt = viewport()->mapTo(this, e->position().toPoint());
    if ((m_style & PLS_SIZEGRIP) && GripRect().contains(windowPt)) {
        m_pressPt = windowPt;
        m_startRect = isWindow() ? geometry() : QRect(mapToGlobal(QPoint(0, 0)), size());
        m_resizing = true;
        return;
    }
    const int index = ItemAt(e->position().toPoint());
    if (index < 0 || m_items[size_t(index)].separator)
        return;
    SetCurSel(index);
    // A handler of the selection notice may have moved the selection; the click is reported only
    // if it stayed on this row.
    if (m_selection == index) {
        // An override of ItemClicked may destroy the list, so the guard is checked before the
        // object is used again.
        const QPointer<CPickList> guard(this);
        ItemClicked(index);
        if (!guard)
            return;
        NMHDR hdr;
        SendNotifyRecord(this, PLN_CLICK, &hdr);
    }
}

// Qt delivers the second press of a pair here rather than to mousePressEvent, so PLN_CLICK is not
// repeated.
void CPickList::mouseDoubleClickEvent(QMouseEvent *e)
{
    const int index = ItemAt(e->position().toPoint());
    if (index >= 0 && index == m_selection) {
        const QPointer<CPickList> guard(this);
        ItemDoubleClicked(index);
        if (!guard)
            return;
        NMHDR hdr;
        SendNotifyRecord(this, PLN_DBLCLK, &hdr);
    }
}

void CPickList::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint windowPt = viewport()->mapTo(this, e->position().toPoint());
    if (m_resizing) {
        // Start size plus pointer travel: width 200, pressed at x 195 and now at 215, gives 220.
        // The grip's own size is the minimum.
        const int w = std::max(m_gripWidth, windowPt.x() + m_startRect.width() - m_pressPt.x());
        const int h = std::max(m_gripHeight, windowPt.y() + m_startRect.height() - m_pressPt.y());
        if (isWindow())
            setGeometry(QRect(m_startRect.topLeft(), QSize(w, h)));
        else
            resize(w, h);
        return;
    }
    if ((m_style & PLS_SIZEGRIP) && GripRect().contains(windowPt)) {
        viewport()->setCursor(Qt::SizeFDiagCursor);
        return;
    }
    viewport()->setCursor(Qt::ArrowCursor);
    if (m_style & PLS_HOVERSELECT) {
        const int index = ItemAt(e->position().toPoint());
        if (index >= 0 && !m_items[size_t(index)].separator)
            SetCurSel(index);
    }
}

void CPickList::mouseReleaseEvent(QMouseEvent *e)
{
    (void)e;
    m_resizing = false;
}

// Accepts the event without scrolling, so the wheel neither moves the list nor passes on to the
// parent.
void CPickList::wheelEvent(QWheelEvent *e)
{
    e->accept();
}

void CPickList::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_PageUp: PageUp(); return;
    case Qt::Key_PageDown: PageDown(); return;
    case Qt::Key_Up: SelectPrevious(); return;
    case Qt::Key_Down: SelectNext(); return;
    case Qt::Key_Escape:
        // Escape during a grip drag restores the starting size; at other times it has no effect.
        if (m_resizing) {
            if (isWindow())
                setGeometry(m_startRect);
            else
                resize(m_startRect.size());
            m_resizing = false;
        }
        return;
    default: QAbstractScrollArea::keyPressEvent(e); return;
    }
}

void CPickList::focusInEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusInEvent(e);
    NMHDR hdr;
    SendNotifyRecord(this, PLN_SETFOCUS, &hdr);
    viewport()->update();
}

void CPickList::focusOutEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusOutEvent(e);
    NMHDR hdr;
    SendNotifyRecord(this, PLN_KILLFOCUS, &hdr);
    viewport()->update();
}

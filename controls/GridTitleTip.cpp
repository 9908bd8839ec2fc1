/*
 * Pops up a text in a window of its own, sized to that text, and takes it away when the mouse or
 * keyboard moves on. Create must name the parent first; until then both show methods return
 * without effect. They store text, font and draw flags for paintEvent and end in showAtGlobal. The
 * hover rectangle, in parent coordinates, is checked both for moves the parent reports and for
 * moves over the tip itself. Input that lands on the tip and hides it is sent on as a copy.
 */
#include "controls/GridTitleTip.h"

#include "controls/ControlCommon.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

CGridTitleTip::CGridTitleTip(QWidget *owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    RegisterControlClass(QStringLiteral("ZTitleTip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, mouseMoveEvent would come only while a button is held, and leaving the
    // hover area would go unnoticed.
    setMouseTracking(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorFromRef(GetSysColor(COLOR_INFOBK)));
    setPalette(pal);
    setAutoFillBackground(true);
    hide();
}

bool CGridTitleTip::Create(QWidget *parent)
{
    m_parent = parent;
    return parent != nullptr;
}

// A visible tip is not replaced until it is hidden, and a null focus widget, as when another
// application is active, keeps it from opening.
bool CGridTitleTip::canShow() const
{
    return m_parent && !isVisible() && QApplication::focusWidget() != nullptr;
}

// Opens only if the padded text is wider than the cell less three offsets. For a cell from 10 to
// 110 with offset 4, the test is 106 < 18 + w, so a width of 88 opens nothing and 89 opens the
// tip.
void CGridTitleTip::Show(const QRect &cellRect, const QString &text, int offset, const QRect *hover, const QFont *font)
{
    if (!m_parent || cellRect.isEmpty())
        return;
    // The hover area follows the mouse even while the tip is up.
    m_hoverInParent = hover ? *hover : cellRect;
    if (!canShow())
        return;
    m_text = QLatin1Char(' ') + text + QLatin1Char(' ');
    m_font = font ? *font : m_parent->font();
    const QFontMetrics fm(m_font);
    const int w = fm.horizontalAdvance(m_text);
    const int overhang = 0;
    // Shown only when the text does not fit between the offsets.
    if (!(cellRect.right() + 1 - offset < cellRect.left() + offset + w + overhang + offset))
        return;
    const QPoint topLeft = m_parent->mapToGlobal(QPoint(cellRect.left() + offset, cellRect.top()));
    m_drawFlags = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    showAtGlobal(QRect(topLeft, QSize(w + overhang + offset, cellRect.height())));
}

void CGridTitleTip::ShowAt(int x, int y, const QString &text, unsigned alignment, const QRect *hover, const QFont *font)
{
    if (!canShow())
        return;
    m_text = QLatin1Char(' ') + text + QLatin1Char(' ');
    m_font = font ? *font : m_parent->font();
    const QFontMetrics fm(m_font);
    const int w = fm.horizontalAdvance(m_text);
    const int h = fm.height() + 2 * fm.leading() + 2 * (fm.height() - fm.ascent() - fm.descent() + fm.leading());
    // With x 200 and w 60, the left edge becomes 140 for 2 and 170 for 6; without these bits x is
    // the left edge.
    if ((alignment & 0x6) == 2)
        x -= w;
    else if (alignment & 0x6)
        x -= w / 2;
    const unsigned v = alignment & 0x18;
    if (v == 8)
        y -= h;
    else if (v == 0x18)
        y -= fm.leading() + (fm.height() - fm.ascent() - fm.descent());
    else if (v == 0x10)
        y -= h / 2;
    const QRect shown(x, y, w, h);
    m_hoverInParent = hover ? *hover : shown;
    m_drawFlags = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    showAtGlobal(QRect(m_parent->mapToGlobal(shown.topLeft()), shown.size()));
}

void CGridTitleTip::showAtGlobal(const QRect &globalRect)
{
    setGeometry(globalRect);
    show();
    raise();
    update();
}

bool CGridTitleTip::Hide()
{
    if (isVisible())
        hide();
    return true;
}

void CGridTitleTip::ParentMouseMoved(const QPoint &parentPt)
{
    if (isVisible() && !m_hoverInParent.contains(parentPt))
        Hide();
}

void CGridTitleTip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ColorFromRef(GetSysColor(COLOR_INFOBK)));
    p.setPen(ColorFromRef(GetSysColor(COLOR_INFOTEXT)));
    p.setFont(m_font);
    DrawTextFlags(&p, rect(), m_text, m_drawFlags);
}

void CGridTitleTip::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_parent)
        return;
    const QPoint parentPt = m_parent->mapFromGlobal(e->globalPosition().toPoint());
    if (m_hoverInParent.contains(parentPt))
        return;
    Hide();
    // The move belongs to whatever lies beneath.
    QWidget *top = m_parent->window();
    const QPoint topPt = top->mapFromGlobal(e->globalPosition().toPoint());
    // childAt gives null where no child lies under the point; the window itself then gets the
    // event.
    QWidget *target = top->childAt(topPt);
    if (!target)
        target = top;
    const QPoint local = target->mapFromGlobal(e->globalPosition().toPoint());
    QMouseEvent move(QEvent::MouseMove, QPointF(local), e->globalPosition(), e->button(), e->buttons(),
                     e->modifiers());
    QApplication::sendEvent(target, &move);
}

// Unlike a move, a press hides the tip even inside the hover area. The local position is
// recomputed for the target, while the global one is kept.
void CGridTitleTip::forwardPress(QMouseEvent *e)
{
    Hide();
    if (!m_parent)
        return;
    QWidget *top = m_parent->window();
    const QPoint global = e->globalPosition().toPoint();
    QWidget *target = top->childAt(top->mapFromGlobal(global));
    if (!target)
        target = top;
    const QPoint local = target->mapFromGlobal(global);
    QMouseEvent press(e->type(), QPointF(local), e->globalPosition(), e->button(), e->buttons(), e->modifiers());
    QApplication::sendEvent(target, &press);
}

void CGridTitleTip::mousePressEvent(QMouseEvent *e)
{
    forwardPress(e);
}

// Keys go to the parent, not to the widget under the mouse.
void CGridTitleTip::keyPressEvent(QKeyEvent *e)
{
    Hide();
    if (m_parent) {
        QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), ushort(e->count()));
        QApplication::sendEvent(m_parent, &copy);
    }
}

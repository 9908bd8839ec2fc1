/*
 * Translates Qt events on a scroll area's viewport into window-style control calls with flags,
 * virtual keys and plain coordinates. Paint, button, move and key events go to the owner when
 * there is one, otherwise to the control's own virtual of the same name; the owner's defaults lead
 * back to that virtual. Wheel, focus and timer events go straight to the control. A control gets
 * its place either through Create or through SubclassControl, which replaces an existing widget.
 * Immediate, queued and timed redraws all end in paintEvent, where m_redrawTimer tells whether a
 * timed one is still pending.
 */
#include "controls/OwnerCtl.h"

#include "common/EventGuard.h"
#include "common/AppEvents.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleHints>
#include <QGuiApplication>
#include <QScrollBar>
#include <QWheelEvent>

// ---------------------------------------------------------------------------------------------------------
// Owner defaults: hand the call to the control.

void COwnerCtlOwner::Paint(COwnerCtl *ctl, QPainter *dc, const QRect &rcUpdate, const QRect &rcClient)
{
    // The control's virtual is called directly, not through its event handler, so the call does
    // not come back to the owner. An override that calls this default adds to the control's
    // behaviour; one that doesn't replaces it.
    ctl->Paint(dc, rcUpdate, rcClient);
}
void COwnerCtlOwner::LButtonDown(COwnerCtl *ctl, unsigned flags, int x, int y) { ctl->LButtonDown(flags, x, y); }
void COwnerCtlOwner::LButtonUp(COwnerCtl *ctl, unsigned flags, int x, int y) { ctl->LButtonUp(flags, x, y); }
void COwnerCtlOwner::LButtonDblClk(COwnerCtl *ctl, unsigned flags, int x, int y) { ctl->LButtonDblClk(flags, x, y); }
void COwnerCtlOwner::RButtonDown(COwnerCtl *ctl, unsigned flags, int x, int y) { ctl->RButtonDown(flags, x, y); }
void COwnerCtlOwner::RButtonUp(COwnerCtl *ctl, unsigned flags, int x, int y) { ctl->RButtonUp(flags, x, y); }
void COwnerCtlOwner::RButtonDblClk(COwnerCtl *ctl, unsigned flags, int x, int y) { ctl->RButtonDblClk(flags, x, y); }
void COwnerCtlOwner::MouseMove(COwnerCtl *ctl, unsigned flags, int x, int y) { ctl->MouseMove(flags, x, y); }
void COwnerCtlOwner::MouseWheel(COwnerCtl *ctl, unsigned flags, int delta, int x, int y)
{
    ctl->MouseWheel(flags, delta, x, y);
}
void COwnerCtlOwner::KeyDown(COwnerCtl *ctl, unsigned key, unsigned repeatCount, unsigned flags)
{
    ctl->KeyDown(key, repeatCount, flags);
}
void COwnerCtlOwner::KeyUp(COwnerCtl *ctl, unsigned key, unsigned repeatCount, unsigned flags)
{
    ctl->KeyUp(key, repeatCount, flags);
}
void COwnerCtlOwner::Char(COwnerCtl *ctl, unsigned character, unsigned repeatCount, unsigned flags)
{
    ctl->Char(character, repeatCount, flags);
}

// ---------------------------------------------------------------------------------------------------------

COwnerCtl::COwnerCtl(COwnerCtlOwner *owner, QWidget *parent) : QAbstractScrollArea(parent), m_owner(owner)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Like a custom window class, the control takes the focus by tabbing, not by a click.
    setFocusPolicy(Qt::TabFocus);
    // Paint covers the whole client area; nothing is erased first.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking Qt reports moves only while a button is held, and MouseMove would miss
    // plain hovering.
    viewport()->setMouseTracking(true);
    QFont f = font();
    f.setFamily(DefaultControlFaceName());
    setFont(f);
    m_redrawClock.setSingleShot(true);
    QObject::connect(&m_redrawClock, &QTimer::timeout, this, [this] { GuardEvent([this] { OnRedrawTimer(); }); });
    AppEventSource().Attach(this);
}

COwnerCtl::~COwnerCtl()
{
    m_redrawClock.stop();
    EventSink::DetachAll();
}

bool COwnerCtl::RegisterWindowClass()
{
    return RegisterControlClass(QString::fromLatin1(ClassName));
}

QRect COwnerCtl::GetClientRect() const
{
    if (testAttribute(Qt::WA_PendingResizeEvent)) {
        // Not shown yet: lay the viewport out now so the client area matches the control's geometry.
        auto *self = const_cast<COwnerCtl *>(this);
        // The event is delivered synchronously, so resizeEvent overrides run inside this const
        // getter. The invalid old size says there was no earlier one. Clearing the attribute
        // afterwards keeps Qt from sending the same resize again at the first show.
        QResizeEvent e(size(), QSize());
        QCoreApplication::sendEvent(self, &e);
        self->setAttribute(Qt::WA_PendingResizeEvent, false);
    }
    return viewport()->rect();
}

void COwnerCtl::ApplyStyle(unsigned style)
{
    m_style = style;
    setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

bool COwnerCtl::Create(unsigned style, const QRect &rect, QWidget *parent, int id)
{
    // Reparenting hides a widget, so visibility is set last, once geometry, id and scroll bars are
    // in place.
    setParent(parent);
    setGeometry(rect);
    SetDlgCtrlID(this, id);
    if (objectName().isEmpty())
        setObjectName(QString::number(id));
    ApplyStyle(style);
    setEnabled(!(style & WS_DISABLED));
    setVisible((style & WS_VISIBLE) != 0);
    return true;
}

bool COwnerCtl::SubclassControl(int id, QWidget *parent)
{
    if (!parent)
        return false;
    QWidget *original = nullptr;
    const auto children = parent->findChildren<QWidget *>();
    for (QWidget *w : children) {
        // The search covers all descendants, and either the control id or an object name spelling
        // the number will match. This control is excluded because it may already be a child of
        // parent under the same id.
        if (w != this && (GetDlgCtrlID(w) == id || w->objectName() == QString::number(id))) {
            original = w;
            break;
        }
    }
    if (!original)
        return false;
    // The match may sit deeper than parent, so the new control joins the original's direct parent;
    // the copied geometry is relative to that one.
    QWidget *host = original->parentWidget();
    setParent(host);
    setGeometry(original->geometry());
    SetDlgCtrlID(this, id);
    setObjectName(original->objectName().isEmpty() ? QString::number(id) : original->objectName());
    setEnabled(original->isEnabled());
    // replaceWidget needs the original alive and hands back the old layout item, which the caller
    // must delete. It returns null when the layout does not hold the widget, and deleting null
    // does nothing.
    if (host && host->layout())
        delete host->layout()->replaceWidget(original, this, Qt::FindChildrenRecursively);
    // isHidden reads the widget's own flag. isVisible would be false for every child of a dialog
    // not yet shown, and the replacement would then stay hidden.
    const bool visible = !original->isHidden();
    delete original;
    setVisible(visible);
    // Called last, so an override finds parent, geometry, id and visibility settled and the
    // original gone.
    AfterSubclass();
    return true;
}

void COwnerCtl::Redraw()
{
    viewport()->update();
}

void COwnerCtl::PaintNow()
{
    // Tells paintEvent that this paint was forced, so a pending timed redraw stays scheduled.
    m_paintingNow = true;
    viewport()->repaint();
    m_paintingNow = false;
}

unsigned COwnerCtl::RedrawAfter(int milliseconds)
{
    // Only one timed redraw is pending at a time and the latest call wins: RedrawAfter(500)
    // followed by RedrawAfter(100) gives one redraw, 100 ms after the second call.
    if (m_redrawTimer) {
        m_redrawClock.stop();
        m_redrawTimer = 0;
    }
    m_redrawClock.start(std::max(0, milliseconds));
    // Zero means no timer pending, so the counter skips it when it wraps around. The id is only a
    // token; the clock itself is m_redrawClock.
    if (++m_nextTimerId == 0)
        ++m_nextTimerId;
    m_redrawTimer = m_nextTimerId;
    return m_redrawTimer;
}

void COwnerCtl::OnRedrawTimer()
{
    // Cleared before the update, so the paint that follows does not take this redraw for a pending
    // one.
    m_redrawTimer = 0;
    viewport()->update();
}

int32_t COwnerCtl::OnEvent(EventSource *, Event *)
{
    return 0;
}

void COwnerCtl::PaintVia(QPainter *painter)
{
    // The client area is passed as the update rectangle too, so painting code is asked for
    // everything even when Qt clips the painter to a smaller region.
    const QRect rc = GetClientRect();
    if (m_owner)
        m_owner->Paint(this, painter, rc, rc);
    else
        Paint(painter, rc, rc);
}

void COwnerCtl::paintEvent(QPaintEvent *e)
try {
    // An ordinary paint cancels the timed redraw, while one made through PaintNow leaves it
    // running.
    if (m_redrawTimer && !m_paintingNow) {
        m_redrawClock.stop();
        m_redrawTimer = 0;
        // The pending redraw covered everything; make sure this paint does too.
        if (!e->region().contains(GetClientRect()))
            viewport()->update();
    }
    QPainter painter(viewport());
    PaintVia(&painter);
} catch (...) {
    // Locals of a function try block are destroyed before its handler runs, so the QPainter has
    // already ended here.
    EndFailedPaint();
}

void COwnerCtl::NotifyParent(int code)
{
    NMHDR hdr;
    SendNotifyRecord(this, code, &hdr);
}

bool COwnerCtl::IsSecondPressOfDoubleClick(const QMouseEvent *e)
{
    // The same test the window system applies when it decides to follow a press with a double click.
    const QStyleHints *hints = QGuiApplication::styleHints();
    const QPointF delta = e->position() - m_lastPressPos;
    // Time must be under the interval, and distance is the sum of the x and y offsets. With a 400
    // ms interval, left presses at 1000, 1200 and 1350 ms on one spot give first, second, first:
    // the press at 1200 stores NoButton, which the one at 1350 cannot match.
    const bool second = e->button() == m_lastPressButton && m_lastPressButton != Qt::NoButton &&
                        e->timestamp() - m_lastPressTime < quint64(hints->mouseDoubleClickInterval()) &&
                        std::abs(delta.x()) + std::abs(delta.y()) <= hints->mouseDoubleClickDistance();
    m_lastPressTime = e->timestamp();
    m_lastPressPos = e->position();
    m_lastPressButton = second ? Qt::NoButton : e->button(); // a third quick press starts afresh
    return second;
}

void COwnerCtl::mousePressEvent(QMouseEvent *e)
try {
    // Qt sends a press ahead of the double-click event as well. Dropping it gives owners the
    // sequence down, up, double click, up, and the parent no second NM_LDOWN.
    if (IsSecondPressOfDoubleClick(e)) {
        e->accept();
        return;
    }
    const unsigned flags = MouseFlagsFromEvent(e);
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        // The parent is notified before the owner or control acts on the press; releases keep the
        // same order.
        NotifyParent(NM_LDOWN);
        if (m_owner)
            m_owner->LButtonDown(this, flags, p.x(), p.y());
        else
            LButtonDown(flags, p.x(), p.y());
    } else if (e->button() == Qt::RightButton) {
        NotifyParent(NM_RDOWN);
        if (m_owner)
            m_owner->RButtonDown(this, flags, p.x(), p.y());
        else
            RButtonDown(flags, p.x(), p.y());
    }
    e->accept();
} catch (...) {
    ReportEventFailure();
}

void COwnerCtl::mouseReleaseEvent(QMouseEvent *e)
try {
    const unsigned flags = MouseFlagsFromEvent(e);
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        NotifyParent(NM_LUP);
        if (m_owner)
            m_owner->LButtonUp(this, flags, p.x(), p.y());
        else
            LButtonUp(flags, p.x(), p.y());
    } else if (e->button() == Qt::RightButton) {
        NotifyParent(NM_RUP);
        if (m_owner)
            m_owner->RButtonUp(this, flags, p.x(), p.y());
        else
            RButtonUp(flags, p.x(), p.y());
    }
    e->accept();
} catch (...) {
    ReportEventFailure();
}

void COwnerCtl::mouseDoubleClickEvent(QMouseEvent *e)
try {
    const unsigned flags = MouseFlagsFromEvent(e);
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        if (m_owner)
            m_owner->LButtonDblClk(this, flags, p.x(), p.y());
        else
            LButtonDblClk(flags, p.x(), p.y());
    } else if (e->button() == Qt::RightButton) {
        if (m_owner)
            m_owner->RButtonDblClk(this, flags, p.x(), p.y());
        else
            RButtonDblClk(flags, p.x(), p.y());
    }
    e->accept();
} catch (...) {
    ReportEventFailure();
}

void COwnerCtl::mouseMoveEvent(QMouseEvent *e)
try {
    const unsigned flags = MouseFlagsFromEvent(e);
    const QPoint p = e->position().toPoint();
    if (m_owner)
        m_owner->MouseMove(this, flags, p.x(), p.y());
    else
        MouseMove(flags, p.x(), p.y());
    e->accept();
} catch (...) {
    ReportEventFailure();
}

void COwnerCtl::wheelEvent(QWheelEvent *e)
try {
    // The wheel is the control's own business: owners never see it.
    const QPoint p = e->position().toPoint();
    // Only the vertical angle is passed, so a purely horizontal scroll arrives with delta 0.
    MouseWheel(MouseFlags(e->buttons(), e->modifiers()), e->angleDelta().y(), p.x(), p.y());
    e->accept();
} catch (...) {
    ReportEventFailure();
}

void COwnerCtl::keyPressEvent(QKeyEvent *e)
try {
    // Stored before dispatch, so the modifiers are current while the key and character handlers
    // run.
    m_keyModifiers = e->modifiers();
    const unsigned key = unsigned(VirtualKeyFromEvent(e));
    const unsigned flags = KeyFlagsFromEvent(e);
    const unsigned repeat = unsigned(std::max(1, e->count()));
    // A key without a virtual code gets no KeyDown, but its text is still delivered below. That
    // text goes out in UTF-16 units, so a character beyond 16 bits makes two Char calls.
    if (key) {
        if (m_owner)
            m_owner->KeyDown(this, key, repeat, flags);
        else
            KeyDown(key, repeat, flags);
    }
    // The characters a key produces follow its key-down, as the keyboard translation delivers them.
    for (const QChar ch : e->text()) {
        if (m_owner)
            m_owner->Char(this, ch.unicode(), repeat, flags);
        else
            Char(ch.unicode(), repeat, flags);
    }
    e->accept();
} catch (...) {
    ReportEventFailure();
}

void COwnerCtl::keyReleaseEvent(QKeyEvent *e)
try {
    const unsigned key = unsigned(VirtualKeyFromEvent(e));
    if (key) {
        const unsigned flags = KeyFlagsFromEvent(e) | KF_UP;
        if (m_owner)
            m_owner->KeyUp(this, key, 1, flags);
        else
            KeyUp(key, 1, flags);
    }
    e->accept();
} catch (...) {
    ReportEventFailure();
}

void COwnerCtl::focusInEvent(QFocusEvent *e)
try {
    QAbstractScrollArea::focusInEvent(e);
    // Qt's focus event does not name the widget that lost the focus, hence null.
    SetFocus(nullptr);
} catch (...) {
    ReportEventFailure();
}

void COwnerCtl::focusOutEvent(QFocusEvent *e)
try {
    QAbstractScrollArea::focusOutEvent(e);
    // The widget passed on is null when no widget of this application has the focus.
    KillFocus(QApplication::focusWidget());
} catch (...) {
    ReportEventFailure();
}

void COwnerCtl::timerEvent(QTimerEvent *e)
try {
    // Receives timers started on this object by id. The redraw clock is a separate QTimer and
    // reports through its own connection.
    Timer(e->timerId());
} catch (...) {
    ReportEventFailure();
}

void COwnerCtl::changeEvent(QEvent *e)
try {
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        Redraw();
} catch (...) {
    ReportEventFailure();
}

bool COwnerCtl::viewportEvent(QEvent *e)
{
    switch (e->type()) {
    case QEvent::Wheel:
        // Handled here whether or not a bar is shown, so a bar never scrolls on its own.
        wheelEvent(static_cast<QWheelEvent *>(e));
        return true;
    default:
        // The base class routes the viewport's paint, mouse and resize events to the handlers of
        // this class, which is why their coordinates are relative to the viewport.
        return QAbstractScrollArea::viewportEvent(e);
    }
}

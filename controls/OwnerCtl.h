#pragma once
// A blank control whose painting and input belong to someone else: an owner object implementing
// COwnerCtlOwner, or, without an owner, a subclass overriding the virtual operations. Image previews,
// colour swatches, status strips and the owner-drawn cell list are built on it.
//
// The client area is the viewport of the scroll area (the bars are off unless a subclass turns one on).
// Paint must cover the whole client area: the control paints no background of its own.
// Every control listens to the application's event source; this class ignores every event.
// UI thread only.

#include "common/Events.h"
#include "controls/ControlCommon.h"

#include <QAbstractScrollArea>
#include <QRect>
#include <QTimer>

class COwnerCtl;
class QPainter;

/// Receives the paint and input of the controls it owns. Each default passes the call on to the control's
/// own operation, so an owner overrides only what it handles; the first argument tells controls apart.
class COwnerCtlOwner
{
public:
    virtual ~COwnerCtlOwner() = default;

    virtual void Paint(COwnerCtl *ctl, QPainter *dc, const QRect &rcUpdate, const QRect &rcClient);
    virtual void LButtonDown(COwnerCtl *ctl, unsigned flags, int x, int y);
    virtual void LButtonUp(COwnerCtl *ctl, unsigned flags, int x, int y);
    virtual void LButtonDblClk(COwnerCtl *ctl, unsigned flags, int x, int y);
    virtual void RButtonDown(COwnerCtl *ctl, unsigned flags, int x, int y);
    virtual void RButtonUp(COwnerCtl *ctl, unsigned flags, int x, int y);
    virtual void RButtonDblClk(COwnerCtl *ctl, unsigned flags, int x, int y);
    virtual void MouseMove(COwnerCtl *ctl, unsigned flags, int x, int y);
    virtual void MouseWheel(COwnerCtl *ctl, unsigned flags, int delta, int x, int y);
    virtual void KeyDown(COwnerCtl *ctl, unsigned key, unsigned repeatCount, unsigned flags);
    virtual void KeyUp(COwnerCtl *ctl, unsigned key, unsigned repeatCount, unsigned flags);
    virtual void Char(COwnerCtl *ctl, unsigned character, unsigned repeatCount, unsigned flags);
};

class COwnerCtl : public QAbstractScrollArea, public EventSink, public NotifySender
{
public:
    // Window styles that matter to these controls.
    static constexpr unsigned WS_VSCROLL = 0x00200000u;
    static constexpr unsigned WS_HSCROLL = 0x00100000u;
    static constexpr unsigned WS_VISIBLE = 0x10000000u;
    static constexpr unsigned WS_DISABLED = 0x08000000u;

    // Parent notification codes.
    static constexpr int NM_LDOWN = -2;
    static constexpr int NM_LUP = -3;
    static constexpr int NM_RDOWN = -5;
    static constexpr int NM_RUP = -6;

    explicit COwnerCtl(COwnerCtlOwner *owner = nullptr, QWidget *parent = nullptr);
    ~COwnerCtl() override;

    /// The class name dialogs place; registering twice succeeds twice.
    static bool RegisterWindowClass();
    static constexpr const char *ClassName = "jvqOwnerCtl";

    /// Makes the control a child of parent at rect with the control id; style bits WS_VISIBLE, WS_DISABLED,
    /// WS_VSCROLL and WS_HSCROLL are honoured.
    bool Create(unsigned style, const QRect &rect, QWidget *parent, int id);
    /// Takes the place (geometry, id, name, layout slot) of parent's child with the control id, which is
    /// deleted; then AfterSubclass. False when parent has no such child.
    bool SubclassControl(int id, QWidget *parent);

    COwnerCtlOwner *GetOwner() const { return m_owner; }
    unsigned GetStyle() const { return m_style; }
    QRect GetClientRect() const;

    // The control's own operations, reached when there is no owner or through the owner's defaults.
    virtual void Redraw();
    virtual void PaintNow();
    virtual unsigned RedrawAfter(int milliseconds);
    virtual void Paint(QPainter *dc, const QRect &rcUpdate, const QRect &rcClient) {}
    virtual void LButtonDown(unsigned flags, int x, int y) {}
    virtual void LButtonUp(unsigned flags, int x, int y) {}
    virtual void LButtonDblClk(unsigned flags, int x, int y) {}
    virtual void RButtonDown(unsigned flags, int x, int y) {}
    virtual void RButtonUp(unsigned flags, int x, int y) {}
    virtual void RButtonDblClk(unsigned flags, int x, int y) {}
    virtual void MouseMove(unsigned flags, int x, int y) {}
    virtual void MouseWheel(unsigned flags, int delta, int x, int y) {}
    virtual void KeyDown(unsigned key, unsigned repeatCount, unsigned flags) {}
    virtual void KeyUp(unsigned key, unsigned repeatCount, unsigned flags) {}
    virtual void Char(unsigned character, unsigned repeatCount, unsigned flags) {}
    virtual void SetFocus(QWidget *previous) {}
    virtual void KillFocus(QWidget *next) {}
    /// Timers the control or a subclass started with QObject::startTimer.
    virtual void Timer(int id) {}
    virtual void AfterSubclass() {}

    /// The id of the pending delayed redraw; 0 when none.
    unsigned GetRedrawTimer() const { return m_redrawTimer; }

    int32_t OnEvent(EventSource *source, Event *event) override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void timerEvent(QTimerEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void scrollContentsBy(int dx, int dy) override {}

    /// Paints through the forwarding rule into painter; used by the paint handler and by PaintNow.
    void PaintVia(QPainter *painter);
    /// Applies the scroll-bar bits of a style.
    virtual void ApplyStyle(unsigned style);

    /// Set while PaintNow repaints, so the paint handler keeps a pending delayed redraw.
    bool m_paintingNow = false;
    /// Modifiers of the key event being handled (Shift extends selections in subclasses).
    Qt::KeyboardModifiers m_keyModifiers;
    unsigned m_style = 0;

private:
    void NotifyParent(int code);
    void OnRedrawTimer();
    /// True for the press that the window system sends just before a double-click event: the double
    /// click stands for it, as the second press of a double click has always been reported.
    bool IsSecondPressOfDoubleClick(const QMouseEvent *e);

    COwnerCtlOwner *m_owner;
    unsigned m_redrawTimer = 0;
    QTimer m_redrawClock;
    unsigned m_nextTimerId = 0;
    quint64 m_lastPressTime = 0;
    QPointF m_lastPressPos;
    Qt::MouseButton m_lastPressButton = Qt::NoButton;
};

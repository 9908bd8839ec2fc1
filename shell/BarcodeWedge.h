#pragma once
// The keyboard wedge: barcode scanners attached as keyboards type "/", "%", a type letter and
// a payload, ended by Enter (or by the "/%" of the next scan). The wedge sees every key of the
// application before it is delivered; a scan is swallowed and fired as a BCEvent on the
// application's source, anything else passes. Characters swallowed at the start of what turned
// out to be typing are typed again into the focus widget, and a scan that stalls for 150 ms is
// dropped.
//
// CBarcodeWedge is the pure state machine; its timer, the retyping and the events go through
// injected callbacks so tests drive it directly. CBarcodeWedgeFilter puts it into the
// application's event filter. UI thread only.

#include <QChar>
#include <QString>

#include <functional>
#include <memory>

class Event;
class QKeyEvent;
class QObject;

/// Something that reads barcode scans from the keys of every window; true swallows the key.
/// It is offered key presses and shortcut overrides, the latter so that no shortcut fires for a
/// key that belongs to a scan.
class IBarcodeWedge
{
public:
    virtual ~IBarcodeWedge() = default;
    virtual bool OnKey(QObject *watched, QKeyEvent *event) = 0;
};

class CBarcodeWedge
{
public:
    /// What a swallowed character needs to be typed again; opaque to the state machine.
    using KeyData = std::shared_ptr<const QKeyEvent>;
    struct Callbacks {
        std::function<void(int ms)> startTimer;
        std::function<void()> stopTimer;
        /// Types the character again into the focus widget (if any).
        std::function<void(QChar ch, const KeyData &key)> retype;
        /// A finished scan: its type letter (upper case) and payload.
        std::function<void(QChar letter, const QString &payload)> scanned;
    };
    static constexpr int kTimeoutMs = 150;
    static constexpr int kEnter = 13;

    explicit CBarcodeWedge(Callbacks callbacks);

    /// True when the character is swallowed.
    bool OnBarcodeChar(QChar ch, const KeyData &key);
    /// True when the key ends a scan (and is swallowed).
    bool OnBarcodeEnter(int virtualKey);
    /// The 150 ms timer ran out.
    void OnTimer();
    /// Whether OnBarcodeChar would swallow the character now; changes nothing.
    bool WouldSwallowChar(QChar ch) const;
    bool WouldSwallowEnter() const { return m_state >= 3; }

    /// 0 idle, 1 after "/", 2 after "/%", 3 to 10 collecting a scan of type S I O R D P C T.
    int State() const { return m_state; }
    const QString &Payload() const { return m_payload; }
    bool TimerRunning() const { return m_timer; }

private:
    void StopTimer();
    void StartTimer();

    Callbacks m_cb;
    int m_state = 0;
    bool m_timer = false;
    KeyData m_slash;
    KeyData m_percent;
    QString m_payload;
};

/// The scan letters in state order: S I O R D P C T.
inline const char *BarcodeLetters()
{
    return "SIORDPCT";
}

/// The event of a scan's letter (BCSubjectEvent for S …); null for another letter.
std::unique_ptr<Event> MakeBarcodeEvent(QChar letter, const QString &payload);

/// True while the wedge (or anyone using RetypeScope) sends a key again: the application's
/// filters (splash, wedge, accelerators) let such a key pass.
bool IsRetypedKey();
class RetypeScope
{
public:
    RetypeScope();
    ~RetypeScope();
    RetypeScope(const RetypeScope &) = delete;
    RetypeScope &operator=(const RetypeScope &) = delete;
};

/// The wedge in the application's event filter: a real 150 ms timer, retyped keys sent to the
/// focus widget at once, scans fired on AppEventSource().
class CBarcodeWedgeFilter : public IBarcodeWedge
{
public:
    /// fire: where scans go; AppEventSource() when empty.
    explicit CBarcodeWedgeFilter(std::function<void(Event *)> fire = {});
    ~CBarcodeWedgeFilter() override;
    bool OnKey(QObject *watched, QKeyEvent *event) override;
    CBarcodeWedge &Wedge() { return *m_wedge; }
    /// The real timer, for tests that let it run out.
    QObject *TimerObject() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
    std::unique_ptr<CBarcodeWedge> m_wedge;
};

/*
 * Turns a fast run of "/", "%", a type letter and a payload into one event, while ordinary typing
 * still reaches the focus widget. The filter looks at each key first as a shortcut override, which
 * only asks the state machine, and then as a key press, which moves it on. Characters are held
 * back until the machine knows whether they open a scan; a wrong guess is undone by sending the
 * kept presses again, under a counter that keeps the filter from reading them a second time. Each
 * accepted character restarts the timeout, so a stalled scan falls back to idle.
 */
#include "shell/BarcodeWedge.h"

#include "common/AppEvents.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <cstring>

namespace {

// The state a type letter leads to (3 for S … 10 for T, either case); 0 for anything else.
int ScanState(QChar ch)
{
    // Zero is refused because strchr would match the terminator of the letters and yield state 11;
    // from 128 up the cast to char could hit a wrong letter. As an example, "o" becomes "O", found
    // at offset 2, which gives state 5.
    const char16_t upper = ch.toUpper().unicode();
    if (upper == 0 || upper >= 128)
        return 0;
    const char *found = std::strchr(BarcodeLetters(), char(upper));
    return found ? 3 + int(found - BarcodeLetters()) : 0;
}

} // namespace

CBarcodeWedge::CBarcodeWedge(Callbacks callbacks) : m_cb(std::move(callbacks)) {}

void CBarcodeWedge::StopTimer()
{
    // The callback runs only for a running timer, so callers may stop without checking first.
    if (m_timer && m_cb.stopTimer)
        m_cb.stopTimer();
    m_timer = false;
}

void CBarcodeWedge::StartTimer()
{
    m_timer = true;
    if (m_cb.startTimer)
        m_cb.startTimer(kTimeoutMs);
}

// Must agree with OnBarcodeChar state by state: a difference would let a shortcut fire for a key
// of a scan, or hold one back for plain typing.
bool CBarcodeWedge::WouldSwallowChar(QChar ch) const
{
    switch (m_state) {
    case 0: return ch == QLatin1Char('/');
    case 1: return ch == QLatin1Char('%');
    case 2: return ScanState(ch) != 0;
    default: return true;
    }
}

bool CBarcodeWedge::OnBarcodeChar(QChar ch, const KeyData &key)
{
    // Stopped before the character is judged, so a refused one leaves no timer behind; an accepted
    // one starts the full timeout again at the end.
    if (m_state != 0)
        StopTimer();
    switch (m_state) {
    case 0:
        if (ch != QLatin1Char('/'))
            return false;
        m_slash = key;
        m_state = 1;
        break;
    case 1:
        if (ch != QLatin1Char('%')) {
            // The state is idle before the callback runs. The slash goes out before false is
            // returned, so it lands ahead of the current character: typing "/a" still gives "/a".
            m_state = 0;
            if (m_cb.retype)
                m_cb.retype(QLatin1Char('/'), m_slash);
            return false;
        }
        m_percent = key;
        m_state = 2;
        break;
    case 2: {
        const int next = ScanState(ch);
        if (next == 0) {
            m_state = 0;
            if (m_cb.retype) {
                m_cb.retype(QLatin1Char('/'), m_slash);
                m_cb.retype(QLatin1Char('%'), m_percent);
            }
            return false;
        }
        m_state = next;
        break;
    }
    default:
        m_payload += ch;
        // A payload of more than five characters ending in "/%" is the start of the next scan
        // typed straight after this one without Enter; shorter ones keep the two characters.
        if (m_payload.size() > 5 && m_payload.endsWith(QLatin1String("/%"))) {
            // With "1234/%" the size is 6, so "1234" is fired and a new scan is open in state 2;
            // "123/%" has size 5 and stays payload. The nested calls start the timer themselves,
            // hence the direct return.
            m_payload.chop(2);
            OnBarcodeEnter(kEnter);
            // The new scan reuses the presses kept from this one's opening, copied first because
            // the calls below assign those same members.
            const KeyData slash = m_slash, percent = m_percent;
            OnBarcodeChar(QLatin1Char('/'), slash);
            OnBarcodeChar(QLatin1Char('%'), percent);
            return true;
        }
        break;
    }
    StartTimer();
    return true;
}

bool CBarcodeWedge::OnBarcodeEnter(int virtualKey)
{
    if (m_state < 3 || virtualKey != kEnter)
        return false;
    StopTimer();
    // Letter and payload are taken out before the reset, and the reset comes before the callback,
    // so a handler finds the machine idle and its payload is unaffected by the clearing. State 5
    // gives index 2, "O".
    const QChar letter = QLatin1Char(BarcodeLetters()[m_state - 3]);
    const QString payload = m_payload;
    m_payload.clear();
    m_state = 0;
    if (m_cb.scanned)
        m_cb.scanned(letter, payload);
    return true;
}

// Only an unfinished opening is typed again: "/" in state 1, "/%" in state 2. From state 3 on, the
// letter and payload collected so far are discarded.
void CBarcodeWedge::OnTimer()
{
    StopTimer();
    const int state = m_state;
    m_payload.clear();
    m_state = 0;
    if (!m_cb.retype)
        return;
    if (state == 1 || state == 2)
        m_cb.retype(QLatin1Char('/'), m_slash);
    if (state == 2)
        m_cb.retype(QLatin1Char('%'), m_percent);
}

// The cases have to cover the same letters as BarcodeLetters; for one that is missing here, the
// filter gets null and drops the scan.
std::unique_ptr<Event> MakeBarcodeEvent(QChar letter, const QString &payload)
{
    switch (letter.toUpper().unicode()) {
    case 'S': return std::make_unique<BCSubjectEvent>(payload);
    case 'I': return std::make_unique<BCImageEvent>(payload);
    case 'O': return std::make_unique<BCOrderEvent>(payload);
    case 'R': return std::make_unique<BCRetouchEvent>(payload);
    case 'D': return std::make_unique<BCDetailsEvent>(payload);
    case 'P': return std::make_unique<BCPoseEvent>(payload);
    case 'C': return std::make_unique<BCCommandEvent>(payload);
    case 'T': return std::make_unique<BCTicketEvent>(payload);
    default: return nullptr;
    }
}

namespace {
// A count instead of a flag, so that when scopes nest, the end of an inner one does not end the
// outer one.
int g_retyping = 0;
}

bool IsRetypedKey()
{
    return g_retyping > 0;
}

RetypeScope::RetypeScope()
{
    ++g_retyping;
}

RetypeScope::~RetypeScope()
{
    --g_retyping;
}

// ---------------------------------------------------------------------------------------------------------

struct CBarcodeWedgeFilter::Private {
    QTimer timer;
    std::function<void(Event *)> fire;
};

CBarcodeWedgeFilter::CBarcodeWedgeFilter(std::function<void(Event *)> fire) : d(std::make_unique<Private>())
{
    d->fire = std::move(fire);
    d->timer.setSingleShot(true);
    CBarcodeWedge::Callbacks callbacks;
    callbacks.startTimer = [this](int ms) { d->timer.start(ms); };
    callbacks.stopTimer = [this] { d->timer.stop(); };
    callbacks.retype = [](QChar ch, const CBarcodeWedge::KeyData &key) {
        // Without a focus widget the held character is lost, as there is nowhere to type it.
        QWidget *target = QApplication::focusWidget();
        if (!target)
            return;
        // sendEvent runs through the application's event filters again; without the scope OnKey
        // would swallow the same slash once more.
        RetypeScope scope;
        // A copy of the kept press, so the widget sees the key as it was typed.
        if (key) {
            std::unique_ptr<QKeyEvent> copy(static_cast<QKeyEvent *>(key->clone()));
            QApplication::sendEvent(target, copy.get());
        } else {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
        }
    };
    callbacks.scanned = [this](QChar letter, const QString &payload) {
        // The event belongs to this callback and is deleted when it returns, so receivers must not
        // keep the pointer.
        std::unique_ptr<Event> event = MakeBarcodeEvent(letter, payload);
        if (!event)
            return;
        if (d->fire)
            d->fire(event.get());
        else
            AppEventSource().Fire(event.get());
    };
    m_wedge = std::make_unique<CBarcodeWedge>(std::move(callbacks));
    QObject::connect(&d->timer, &QTimer::timeout, [this] { m_wedge->OnTimer(); });
}

CBarcodeWedgeFilter::~CBarcodeWedgeFilter() = default;

QObject *CBarcodeWedgeFilter::TimerObject() const
{
    return &d->timer;
}

bool CBarcodeWedgeFilter::OnKey(QObject *watched, QKeyEvent *event)
{
    if (IsRetypedKey())
        return false;
    // Key releases pass, including that of a press that was swallowed.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    // A key reaches the application's filter once for the window and once for every widget it
    // propagates to; only its first target, the focus widget (or the window without one), counts.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (focus ? widget != focus : !widget->isWindow())
        return false;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString text = event->text();
    // Control combinations are commands, never scanned characters.
    const bool character = text.size() == 1 && !event->modifiers().testFlag(Qt::ControlModifier);
    // The override comes ahead of the press for the same key, so it must not advance the machine,
    // or each character would count twice. Accepting it tells Qt to deliver the key as a normal
    // press instead of a shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        const bool swallow = enter ? m_wedge->WouldSwallowEnter() : (character && m_wedge->WouldSwallowChar(text[0]));
        if (swallow)
            event->accept();
        return swallow;
    }
    // Enter before a type letter is not taken here; if it carries text it goes on to
    // OnBarcodeChar, which gives back the pending characters and lets Enter pass.
    if (enter && m_wedge->OnBarcodeEnter(CBarcodeWedge::kEnter))
        return true;
    if (!character)
        return false;
    // Cloned because Qt's event does not outlive its delivery, while a slash may have to be typed
    // again later.
    CBarcodeWedge::KeyData key(static_cast<QKeyEvent *>(event->clone()));
    return m_wedge->OnBarcodeChar(text[0], key);
}

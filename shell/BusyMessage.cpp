/*
 * Keeps a stack of nested busy messages and decides which of two windows shows the top one, and
 * when. A CBusyMessage calls Begin when built and End when destroyed, passing back the position it
 * was given; the global state drives the windows through the installed host. All messages in the
 * stack share one due time, so nesting does not postpone the first appearance. The dialog has two
 * ways to appear on time, its timer when events are processed and the progress points when they
 * are not.
 */
#include "shell/BusyMessage.h"

#include "document/DocumentStrings.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/PaintOnly.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace busy {

namespace {
// Kept beside the state's own host pointer only to hand back the previous host.
IBusyHost *g_host = nullptr;
}

BusyState &GlobalBusyState()
{
    static BusyState state;
    return state;
}

IBusyHost *InstallBusyHost(IBusyHost *host)
{
    IBusyHost *previous = g_host;
    g_host = host;
    GlobalBusyState().SetHost(host);
    return previous;
}

void BusyState::HideOther(bool threaded)
{
    // Asks without creating, so that no window is made just to be hidden. Callers must have a
    // host.
    if (IBusyWindow *other = m_host->Window(!threaded, false))
        other->Show(0, nullptr);
}

unsigned BusyState::Begin(const QString &text, unsigned delaySeconds, bool threaded, bool cancelable)
{
    unsigned position = 0;
    Entry entry;
    entry.text = text;
    // An empty text can be neither cancelable nor threaded, so if it is pushed at all it goes to
    // the UI window.
    entry.cancelable = !text.isEmpty() && cancelable;
    entry.threaded = !text.isEmpty() && threaded;
    unsigned delay = delaySeconds;
    bool pushEntry = m_host != nullptr;

    if (m_host && !m_stack.empty()) {
        Entry &top = m_stack.back();
        if (IBusyWindow *window = m_host->Window(top.threaded, false)) {
            // The outer message's cancel flag is saved now, since showing the new entry in the
            // same window overwrites the window's flag.
            if (!top.cancelled)
                top.cancelled = window->Cancelled();
            // The state gets no word when a window's wait runs out, so it looks here. If a message
            // is already visible, the new one replaces it without delay.
            if (window->IsShown()) {
                m_shown = true;
                delay = 0;
            }
        }
        if (entry.text.isEmpty()) {
            // The text is on screen or pending in the UI window already, so nothing is pushed and
            // the position stays 0.
            if (!top.threaded)
                pushEntry = false;
            else
                entry.text = top.text; // the UI window repeats the threaded message
        }
    } else if (entry.text.isEmpty()) {
        pushEntry = false;
    }

    if (pushEntry) {
        if (IBusyWindow *window = m_host->Window(entry.threaded, true)) {
            m_stack.push_back(entry);
            position = unsigned(m_stack.size());
            const std::uint32_t now = m_host->Now();
            const std::uint32_t delayMs = delay * 1000u;
            std::uint32_t wait = 0;
            // The first message sets the due time that later ones are measured against.
            if (m_stack.size() == 1) {
                wait = delayMs;
                m_shown = wait == 0;
                m_due = now + wait;
            } else if (m_shown) {
                wait = 0;
            } else if (delay == 0 || TickAtOrAfter(now, m_due)) {
                m_shown = true;
                wait = 0;
            } else {
                // Suppose the first message is due at tick 3000 and another begins at 1500. With a
                // 3 second delay it would be due at 4500, so it waits 1500 ms for the earlier
                // time; with 1 second it is due at 2500, which becomes the new due time, with a
                // wait of 1000 ms.
                const std::uint32_t newDue = now + delayMs;
                if (!TickAtOrAfter(m_due, newDue)) {
                    wait = m_due - now; // the earlier due time wins
                } else {
                    m_due = newDue;
                    wait = delayMs;
                }
            }
            // The pointer leads into the vector and holds only until the stack next changes, so a
            // window must copy what it needs during the call.
            window->Show(wait, &m_stack.back());
        }
        HideOther(entry.threaded);
    }

    if (m_host)
        m_host->SetBusy(true);
    // Counted even when nothing was pushed or there is no host, because each Begin is paired with
    // an End that counts down.
    ++m_depth;
    if (m_host)
        m_host->UpdateMainWindow();
    return position;
}

void BusyState::End(unsigned position)
{
    const std::size_t before = m_stack.size();
    if (position != 0 && position <= before) {
        // Empty text marks an entry as ended. With three entries, End(2) only empties the second;
        // End(3) then removes both, and the first message comes back.
        m_stack[position - 1].text.clear();
        // An entry that ends below others stays, emptied, until those above it end.
        while (!m_stack.empty() && m_stack.back().text.isEmpty())
            m_stack.pop_back();
    }
    if (m_host) {
        // Only the end of the top entry changes what is to be seen; after any other the window
        // already shows the right message.
        if (position != 0 && position == before && !m_stack.empty()) {
            const Entry &top = m_stack.back();
            if (IBusyWindow *window = m_host->Window(top.threaded, true)) {
                std::uint32_t wait = 0;
                const std::uint32_t now = m_host->Now();
                // The outer message was never visible, so it waits just the rest of the shared due
                // time.
                if (!m_shown) {
                    if (TickAtOrAfter(now, m_due))
                        m_shown = true;
                    else
                        wait = m_due - now;
                }
                window->Show(wait, &top);
            }
            HideOther(top.threaded);
        }
        // Clearing the shown flag makes the next first message wait its own delay again.
        if (m_stack.empty()) {
            m_host->DestroyWindows();
            m_shown = false;
        }
    }
    // The host is tested last so that the depth goes down without one too; the first test keeps an
    // unmatched End from taking it below zero.
    if (m_depth > 0 && --m_depth == 0 && m_host)
        m_host->SetBusy(false);
    if (m_host)
        m_host->UpdateMainWindow();
}

bool BusyState::IsCancelled(unsigned position) const
{
    // Position 0, from a message that pushed nothing, is never cancelled.
    if (position == 0 || position > m_stack.size())
        return false;
    const Entry &top = m_stack.back();
    if (position == m_stack.size()) {
        IBusyWindow *window = m_host ? m_host->Window(top.threaded, false) : nullptr;
        return window != nullptr && window->Cancelled();
    }
    // Below the top, the flag the top entry took from its window when a message was pushed
    // over it: the window shows only the top entry, so it is the only answer there is.
    return top.cancelled;
}

} // namespace busy

// An unknown id gives an empty text, so the message built from it merely marks the program busy.
QString BusyString(int id)
{
    switch (id) {
    case DocStr::CompactingBusy: return QStringLiteral("Compacting file ... please wait.");
    case DocStr::SavingBusy: return QStringLiteral("Saving file ... please wait.");
    case DocStr::MergingBusy: return QStringLiteral("Merging file ... please wait.");
    case DocStr::ImportingBusy: return QStringLiteral("Importing file ... please wait.");
    default: return QString();
    }
}

CBusyMessage::CBusyMessage(const QString &text, unsigned delaySeconds, bool threaded, bool cancelable)
    : m_position(busy::GlobalBusyState().Begin(text, delaySeconds, threaded, cancelable))
{
}

CBusyMessage::CBusyMessage(int stringId, unsigned delaySeconds, bool threaded, bool cancelable)
    : CBusyMessage(BusyString(stringId), delaySeconds, threaded, cancelable)
{
}

CBusyMessage::~CBusyMessage()
{
    // Called for position 0 as well, since the depth still has to be lowered.
    busy::GlobalBusyState().End(m_position);
}

bool CBusyMessage::IsCancelled() const
{
    return busy::GlobalBusyState().IsCancelled(m_position);
}

// ---------------------------------------------------------------------------------------------------------

CBusyDlg::CBusyDlg(QWidget *owner, int baseX, int baseY)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), m_owner(owner)
{
    setObjectName(QString::number(IDD));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // The message is read while its owner is disabled (an import or a print disables the
    // main window, and with it this window): its text and frame keep the normal text colour.
    QPalette colours = palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
        colours.setColor(QPalette::Disabled, role, colours.color(QPalette::Active, role));
    setPalette(colours);
    ui::DialogBaseUnits units{baseX, baseY};
    // If either unit is not positive, both are measured from the font.
    if (units.cx <= 0 || units.cy <= 0)
        units = ui::MeasureDialogBaseUnits(font());
    m_text = new QLabel(this);
    m_text->setObjectName(QString::number(IDC_TEXT));
    m_text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_text->setWordWrap(true);
    ui::SetTemplateGeometry(m_text, ui::DialogRectToPixels(QRect(7, 7, 172, 16), units));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QString::number(IDCANCEL_));
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->setEnabled(false);
    const QRect cancelRect = ui::DialogRectToPixels(QRect(67, 30, 50, 14), units);
    m_cancel->setGeometry(cancelRect);
    // Over the window and anything disabled the wait cursor; over the live button the arrow
    // with an hourglass, to say it can still be pressed.
    setCursor(Qt::WaitCursor);
    m_cancel->setCursor(Qt::BusyCursor);
    const QRect full = ui::DialogRectToPixels(QRect(0, 0, 186, 51), units);
    m_fullWidth = full.width();
    m_fullHeight = full.height();
    // The button's top edge, 30 dialog units down, is the height of the window without a button.
    m_shortHeight = cancelRect.top();
    resize(m_fullWidth, m_fullHeight);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { ShowNow(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    // The callback holds this object, so the destructor has to unregister it.
    m_painter = ui::AddProgressPainter([this] { OnProgressPoint(); });
}

CBusyDlg::~CBusyDlg()
{
    ui::RemoveProgressPainter(m_painter);
}

// Does the timer's work when no events are processed. The paint flag is cleared only after a
// successful paint, so otherwise the next progress point tries again.
void CBusyDlg::OnProgressPoint()
{
    if (m_timer->isActive() && m_due.hasExpired())
        ShowNow();
    if (m_needsPaint && isVisible() && ui::PaintWindowNow(this))
        m_needsPaint = false;
}

void CBusyDlg::Show(std::uint32_t wait, const busy::Entry *entry)
{
    if (!entry) {
        m_text->clear();
        m_cancel->setEnabled(false);
        m_timer->stop();
        m_cancelled = false;
        m_needsPaint = false;
        hide();
        return;
    }
    m_needsPaint = true;
    m_text->setText(entry->text);
    // A message that was cancelled earlier and comes back keeps its button greyed and its flag
    // set.
    m_cancel->setEnabled(entry->cancelable && !entry->cancelled);
    // A message that cannot be cancelled has no button: the window ends above where it sits.
    m_cancel->setVisible(entry->cancelable);
    m_cancelled = entry->cancelled;
    resize(m_fullWidth, entry->cancelable ? m_fullHeight : m_shortHeight);
    QRect area;
    if (m_owner)
        area = m_owner->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (!area.isEmpty())
        move(area.center() - QPoint(width() / 2, height() / 2));
    if (wait > 0) {
        // QTimer takes a signed int, so the unsigned wait is capped at the largest one. The
        // deadline repeats the timer's time for OnProgressPoint, which cannot rely on the timeout
        // being delivered.
        const int ms = int(std::min<std::uint32_t>(wait, 0x7FFFFFFF));
        m_due.setRemainingTime(ms);
        m_timer->start(ms);
    } else
        ShowNow();
}

void CBusyDlg::ShowNow()
{
    // Reached from the timer, a progress point or Show itself; stopping the timer keeps a second
    // route from showing the window again.
    m_timer->stop();
    show();
    if (m_owner)
        raise();
    update();
    // update() only schedules a repaint, so the flag asks the next progress point to paint
    // directly.
    m_needsPaint = true;
}

void CBusyDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    // A one-pixel outline is drawn one pixel beyond the given width and height, so the rectangle
    // shrinks by one to keep the right and bottom edges inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Nothing is interrupted here: the flag is set and the window stays, and the operation has to ask
// IsCancelled.
void CBusyDlg::OnCancel()
{
    m_cancelled = true;
    m_cancel->setEnabled(false);
}

void CBusyDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_cancel->isEnabled())
            OnCancel();
        // Escape is consumed even when there is nothing to cancel.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------------------

CBusyWindows::CBusyWindows(Setup setup) : m_setup(std::move(setup)) {}

CBusyWindows::~CBusyWindows()
{
    DestroyWindows();
}

std::uint32_t CBusyWindows::Now()
{
    if (m_setup.clock)
        return m_setup.clock();
    // One clock for all hosts, started at the first call. The cast wraps after 2^32 ms, about 49.7
    // days, which TickAtOrAfter allows for.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return std::uint32_t(clock.elapsed());
}

busy::IBusyWindow *CBusyWindows::Window(bool threaded, bool create)
{
    QPointer<CBusyDlg> &window = threaded ? m_thread : m_ui;
    // The QPointer turns null when the main window deletes its child, so the window is made anew
    // here instead of a dead one being returned.
    if (!window && create) {
        QWidget *owner = !threaded && m_setup.mainWindow ? m_setup.mainWindow() : nullptr;
        window = new CBusyDlg(owner, m_setup.baseX, m_setup.baseY);
    }
    return window.data();
}

void CBusyWindows::DestroyWindows()
{
    // Deleting through the QPointers also nulls them, so a second call does nothing.
    delete m_ui.data();
    delete m_thread.data();
}

void CBusyWindows::SetBusy(bool busy)
{
    if (m_setup.setBusy)
        m_setup.setBusy(busy);
}

void CBusyWindows::UpdateMainWindow()
{
    if (QWidget *main = m_setup.mainWindow ? m_setup.mainWindow() : nullptr)
        main->update();
}

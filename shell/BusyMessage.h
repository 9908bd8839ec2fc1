#pragma once
// The busy indicator: a stack object marks the program busy for its lifetime and shows a
// message after a delay, so short operations show nothing. Messages nest: an inner message
// replaces the outer one, which comes back when the inner ends. A message is shown either by
// the UI window (a child of the main window) or by the "thread's" window, a parentless window
// centred on the screen. The two are never visible together.
//
// The operations that show a message run on the UI thread and pump no messages; at their
// progress points (ui::ProgressPoint, e.g. the document's bitmap progress during a save) each
// message window shows itself when its delay has passed and repaints itself alone
// (ui::PaintWindowNow), so the message appears on time while nothing else runs.
//
// The state machine (stack, shown flag, due time, depth) lives in BusyState and talks to its
// windows, its clock and the main window only through IBusyHost, so tests drive it with a fake
// clock and fake windows. UI thread only.

#include <QDeadlineTimer>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;

namespace busy {

struct Entry {
    QString text;
    bool cancelable = false;
    bool cancelled = false;
    bool threaded = false;
};

/// One of the two message windows, as the state machine drives it.
class IBusyWindow
{
public:
    virtual ~IBusyWindow() = default;
    /// Shows the entry after wait milliseconds (at once for 0); null hides the window.
    virtual void Show(std::uint32_t wait, const Entry *entry) = 0;
    /// Whether Cancel was pressed while the current entry was shown.
    virtual bool Cancelled() const = 0;
    virtual bool IsShown() const = 0;
};

class IBusyHost
{
public:
    virtual ~IBusyHost() = default;
    /// The tick count in milliseconds; it wraps at 2^32.
    virtual std::uint32_t Now() = 0;
    /// The window of that kind; made when create is true and it is missing. Null when there is
    /// none (or it cannot be made).
    virtual IBusyWindow *Window(bool threaded, bool create) = 0;
    /// Both windows go; the next message makes them again.
    virtual void DestroyWindows() = 0;
    /// The main window greys its menu and frames while busy.
    virtual void SetBusy(bool busy) = 0;
    virtual void UpdateMainWindow() {}
};

/// True when tick a is at or after tick b, the count wrapping at 2^32.
inline bool TickAtOrAfter(std::uint32_t a, std::uint32_t b)
{
    return std::uint32_t(a - b) < 0x80000000u;
}

class BusyState
{
public:
    explicit BusyState(IBusyHost *host = nullptr) : m_host(host) {}
    void SetHost(IBusyHost *host) { m_host = host; }
    IBusyHost *Host() const { return m_host; }

    /// Starts a message; returns its 1-based stack position, 0 when it pushed none.
    unsigned Begin(const QString &text, unsigned delaySeconds, bool threaded, bool cancelable);
    void End(unsigned position);
    bool IsCancelled(unsigned position) const;

    const std::vector<Entry> &Stack() const { return m_stack; }
    bool Shown() const { return m_shown; }
    std::uint32_t DueTime() const { return m_due; }
    int Depth() const { return m_depth; }

private:
    void HideOther(bool threaded);

    IBusyHost *m_host;
    std::vector<Entry> m_stack;
    bool m_shown = false;
    std::uint32_t m_due = 0;
    int m_depth = 0;
};

/// The program's one state; its host is installed by the application.
BusyState &GlobalBusyState();
/// Installs the host (not owned; null: messages only count depth); returns the previous one.
IBusyHost *InstallBusyHost(IBusyHost *host);

} // namespace busy

/// One long operation's message, for the lifetime of the object.
class CBusyMessage
{
public:
    /// An empty text only marks the program busy (and repeats a threaded message in the UI
    /// window). delay in seconds.
    CBusyMessage(const QString &text, unsigned delaySeconds = 1, bool threaded = false, bool cancelable = false);
    /// A string-table id: 899 compacting, 900 saving, 902 merging, 904 importing.
    CBusyMessage(int stringId, unsigned delaySeconds = 1, bool threaded = false, bool cancelable = false);
    ~CBusyMessage();
    CBusyMessage(const CBusyMessage &) = delete;
    CBusyMessage &operator=(const CBusyMessage &) = delete;

    /// For the top message, the window's answer; for one below, the flag the top entry holds.
    bool IsCancelled() const;
    unsigned Position() const { return m_position; }

private:
    unsigned m_position = 0;
};

/// The text of one of the busy strings (899, 900, 902, 904); empty for another id.
QString BusyString(int id);

/// The message window (186 by 51 dialog units): a thin border, no caption, a centred text and a
/// Cancel button that the window cuts off when the message cannot be cancelled. Shown without
/// activation; timer 1 shows it after the wait.
class CBusyDlg : public QWidget, public busy::IBusyWindow
{
public:
    enum { IDD = 692, IDC_TEXT = 3515, IDCANCEL_ = 2 };
    /// owner: the main window (null for the screen-centred window). units: base units to lay
    /// out with; measured from the font when zero.
    explicit CBusyDlg(QWidget *owner, int baseX = 0, int baseY = 0);
    ~CBusyDlg() override;

    void Show(std::uint32_t wait, const busy::Entry *entry) override;
    bool Cancelled() const override { return m_cancelled; }
    bool IsShown() const override { return isVisible(); }

    QLabel *Text() const { return m_text; }
    QPushButton *CancelButton() const { return m_cancel; }
    QTimer *Timer() const { return m_timer; }
    int FullHeight() const { return m_fullHeight; }
    int ShortHeight() const { return m_shortHeight; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void OnCancel();
    void ShowNow();
    /// At a progress point: shows the window when its wait is over, and paints it when it
    /// changed since it was last painted.
    void OnProgressPoint();

    QWidget *m_owner;
    int m_painter = 0;
    QDeadlineTimer m_due;
    bool m_needsPaint = false;
    QLabel *m_text = nullptr;
    QPushButton *m_cancel = nullptr;
    QTimer *m_timer = nullptr;
    int m_fullWidth = 0;
    int m_fullHeight = 0;
    int m_shortHeight = 0;
    bool m_cancelled = false;
};

/// The real host: a CBusyDlg over the main window and one centred on the screen, the system
/// tick count, and the main window's busy state.
class CBusyWindows : public busy::IBusyHost
{
public:
    struct Setup {
        std::function<QWidget *()> mainWindow;
        std::function<void(bool)> setBusy;
        std::function<std::uint32_t()> clock; // the monotonic clock when empty
        int baseX = 0, baseY = 0;             // measured from the font when zero
    };
    explicit CBusyWindows(Setup setup);
    ~CBusyWindows() override;
    std::uint32_t Now() override;
    busy::IBusyWindow *Window(bool threaded, bool create) override;
    void DestroyWindows() override;
    void SetBusy(bool busy) override;
    void UpdateMainWindow() override;

    CBusyDlg *UiWindow() const { return m_ui; }
    CBusyDlg *ThreadWindow() const { return m_thread; }

private:
    Setup m_setup;
    // The UI window is a child of the main window, which may take it along when it goes.
    QPointer<CBusyDlg> m_ui;
    QPointer<CBusyDlg> m_thread;
};

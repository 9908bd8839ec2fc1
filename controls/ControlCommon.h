#pragma once
/// Pieces every control of this folder shares: the process-wide registry of control class names, the
/// notification records and how they reach the owner, virtual-key and mouse-flag codes taken from Qt
/// events, COLORREF values and the system colour table, the default control face and a beep seam.
///
/// UI thread only. Nothing here owns a widget.

#include <QColor>
#include <QPalette>
#include <QString>

#include <cstdint>
#include <functional>

class QWidget;
class QPainter;
class QRect;
class QFont;
class QKeyEvent;
class QMouseEvent;
class QObject;

// ---------------------------------------------------------------------------------------------------------
// Basic value types of the controls' interfaces.

using BOOL = int;
#ifndef TRUE
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
#endif
using LRESULT = std::intptr_t;

/// 0x00BBGGRR; the high byte 0xFF marks "use the control's own colour".
using COLORREF = std::uint32_t;
constexpr COLORREF CLR_DEFAULT = 0xFF000000u;

constexpr COLORREF RGB(int r, int g, int b)
{
    return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}
constexpr int GetRValue(COLORREF c) { return int(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return int((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return int((c >> 16) & 0xFF); }

/// The colour a COLORREF names (its high byte ignored).
QColor ColorFromRef(COLORREF c);
/// The COLORREF of a colour (alpha dropped).
COLORREF RefFromColor(const QColor &c);

// ---------------------------------------------------------------------------------------------------------
// System colours. The indexes are the usual COLOR_* numbers so colour settings stored as numbers keep
// their meaning; each maps to a role of the application palette.

enum SysColor : int {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
    COLOR_3DFACE = COLOR_BTNFACE,
    COLOR_3DSHADOW = COLOR_BTNSHADOW,
    COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT,
};

struct SysColorRole {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};
/// The palette group and role that stand for a COLOR_* index (Active/Window for an unknown index).
SysColorRole SysColorToPaletteRole(int index);
/// The current colour of a COLOR_* index, read from the application palette.
COLORREF GetSysColor(int index);

// ---------------------------------------------------------------------------------------------------------
// Control class names. Dialogs create controls by class name; a class built as a copy of another one
// (the button list from the grid) can only be registered after it.

/// Enters name; returns true when it is registered afterwards (also when it already was).
bool RegisterControlClass(const QString &name);
bool IsControlClassRegistered(const QString &name);
/// Empties the registry; for tests that check the order of registration.
void ResetControlClassRegistryForTests();

// ---------------------------------------------------------------------------------------------------------
// Notifications to the owner (what WM_NOTIFY and WM_COMMAND did).
//
// Every notification record starts with NMHDR. The control fills it, then delivers the record
// synchronously: to the handler set on the control when there is one, else to the nearest ancestor widget
// that implements INotifyReceiver. The handler's return value is the notification's result; 0 when
// nobody receives it.

struct NMHDR {
    QWidget *hwndFrom = nullptr;
    std::intptr_t idFrom = 0;
    int code = 0;
};

using NotifyHandler = std::function<LRESULT(QWidget *control, int code, void *record)>;
/// A command from a control: control id and the notification code (0 for a click).
using CommandHandler = std::function<void(QWidget *control, int id, int notifyCode)>;

class INotifyReceiver {
public:
    virtual ~INotifyReceiver() = default;
    virtual LRESULT OnControlNotify(QWidget *control, int code, void *record) = 0;
    virtual void OnControlCommand(QWidget *control, int id, int notifyCode)
    {
        (void)control;
        (void)id;
        (void)notifyCode;
    }
};

/// The control id of a widget (the dialog template's id); 0 when none was set.
int GetDlgCtrlID(const QWidget *w);
void SetDlgCtrlID(QWidget *w, int id);

/// Mixin for controls that report to an owner. Not a QObject; the control passes itself in.
class NotifySender {
public:
    void SetNotifyHandler(NotifyHandler handler) { m_notify = std::move(handler); }
    void SetCommandHandler(CommandHandler handler) { m_command = std::move(handler); }
    bool HasNotifyReceiver(const QWidget *self) const;

    /// Fills record->hwndFrom/idFrom/code and delivers it at once; returns the receiver's result.
    LRESULT SendNotifyRecord(QWidget *self, int code, NMHDR *record) const;
    /// The WM_COMMAND a control posted: delivered later by a queued call (dropped if self is gone).
    void PostCommand(QWidget *self, int notifyCode = 0) const;
    /// The same, delivered at once.
    void SendCommand(QWidget *self, int notifyCode = 0) const;
    /// GetDlgCtrlID(self), kept from SetDlgCtrlID: a grid notifies once per cell it removes, and a
    /// property look-up each time cost more than the cell.
    int ControlId(const QWidget *self) const;

private:
    friend void SetDlgCtrlID(QWidget *w, int id);

    NotifyHandler m_notify;
    CommandHandler m_command;
    mutable int m_ctrlId = 0;
    mutable bool m_ctrlIdKnown = false;
};

// ---------------------------------------------------------------------------------------------------------
// Keys and mouse flags.

enum VirtualKey : int {
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_CANCEL = 0x03,
    VK_MBUTTON = 0x04,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_CLEAR = 0x0C,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_HELP = 0x2F,
    // '0'..'9' are 0x30..0x39, 'A'..'Z' are 0x41..0x5A
    VK_LWIN = 0x5B,
    VK_RWIN = 0x5C,
    VK_APPS = 0x5D,
    VK_NUMPAD0 = 0x60,
    VK_NUMPAD9 = 0x69,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SEPARATOR = 0x6C,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F2 = 0x71,
    VK_F3 = 0x72,
    VK_F4 = 0x73,
    VK_F5 = 0x74,
    VK_F6 = 0x75,
    VK_F7 = 0x76,
    VK_F8 = 0x77,
    VK_F9 = 0x78,
    VK_F10 = 0x79,
    VK_F11 = 0x7A,
    VK_F12 = 0x7B,
    VK_F24 = 0x87,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_OEM_1 = 0xBA,      // ;:
    VK_OEM_PLUS = 0xBB,   // =+
    VK_OEM_COMMA = 0xBC,  // ,<
    VK_OEM_MINUS = 0xBD,  // -_
    VK_OEM_PERIOD = 0xBE, // .>
    VK_OEM_2 = 0xBF,      // /?
    VK_OEM_3 = 0xC0,      // `~
    VK_OEM_4 = 0xDB,      // [{
    VK_OEM_5 = 0xDC,      // backslash |
    VK_OEM_6 = 0xDD,      // ]}
    VK_OEM_7 = 0xDE,      // '"
};

/// Key flags: the high word of a key message's lParam.
enum KeyFlag : unsigned {
    KF_EXTENDED = 0x0100, // keypad Enter, and the navigation keys of the extended block
    KF_ALTDOWN = 0x2000,
    KF_REPEAT = 0x4000,
    KF_UP = 0x8000,
};

/// The virtual key of a Qt key event; 0 when it has none.
int VirtualKeyFromEvent(const QKeyEvent *e);
/// The virtual key of a Qt key code (keypad keys need the modifiers); 0 when it has none.
int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier);
/// The key flags of a key event (KF_EXTENDED for keypad Enter, KF_REPEAT for auto-repeat, ...).
unsigned KeyFlagsFromEvent(const QKeyEvent *e);
/// A key held with Alt, Ctrl or Meta: a command (a mnemonic, a shortcut), never a character
/// typed into a cell, whatever text the key event carries.
bool IsCommandChord(const QKeyEvent *e);
/// Whether a modifier key (VK_SHIFT, VK_CONTROL, VK_MENU) is held right now.
bool IsKeyDown(int virtualKey);

enum MouseFlag : unsigned {
    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
    MK_MBUTTON = 0x0010,
};
unsigned MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
unsigned MouseFlagsFromEvent(const QMouseEvent *e);

// ---------------------------------------------------------------------------------------------------------
// Text drawing with the DT_* format flags that cell and item formats are stored with.

enum DrawTextFlag : unsigned {
    DT_TOP = 0x0,
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_EXPANDTABS = 0x40,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_EDITCONTROL = 0x2000,
    DT_PATH_ELLIPSIS = 0x4000,
    DT_END_ELLIPSIS = 0x8000,
};

/// Draws text in rect (Qt pixel semantics) with the painter's font and pen, aligned and elided by the
/// DT_* flags. Without DT_SINGLELINE line feeds start new lines (and DT_WORDBREAK wraps); clipped to
/// rect unless DT_NOCLIP.
void DrawTextFlags(QPainter *painter, const QRect &rect, const QString &text, unsigned format);

// ---------------------------------------------------------------------------------------------------------
// Fonts and feedback.

/// The default face of owner-drawn controls: what the hook gives when one is installed and it
/// names a face, else the first installed of "Microsoft Sans Serif", "Liberation Sans",
/// "DejaVu Sans" (the last when none is found).
QString DefaultControlFaceName();
/// Installs where the controls take their default face from (the application's setting);
/// null removes it. Answers the hook it replaced (process-wide: platform/com/ProcessWide.h).
std::function<QString()> SetDefaultControlFaceHook(std::function<QString()> hook);

/// Beep codes as MessageBeep took them.
constexpr unsigned MB_OK_BEEP = 0x0;
constexpr unsigned MB_ICONHAND_BEEP = 0x10;
constexpr unsigned MB_SIMPLE_BEEP = 0xFFFFFFFFu;
/// Sounds the beep, or hands it to the hook when one is set (tests count beeps that way).
void ControlBeep(unsigned type = MB_OK_BEEP);
/// Sets (or, with an empty function, removes) the beep hook; returns the previous one.
std::function<void(unsigned)> SetControlBeepHook(std::function<void(unsigned)> hook);

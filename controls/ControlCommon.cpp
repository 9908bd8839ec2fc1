/*
 * Provides Win32-style services on top of Qt: system colours, a register of control class names,
 * control ids, parent notifications, key and mouse codes, a default font, a beep and flag-driven
 * text drawing. A notification or command goes to the handler set on the sender if there is one,
 * otherwise to the nearest ancestor widget that implements INotifyReceiver. The class names and
 * the font and beep hooks are process-wide and are kept in function-local statics without locking.
 * Ids live in a widget property, with a cached copy in NotifySender.
 */
#include "controls/ControlCommon.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QFontMetrics>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <set>
#include <utility>

QColor ColorFromRef(COLORREF c)
{
    // A COLORREF is laid out as 0x00BBGGRR, so 0x800000 becomes red 0, green 0, blue 128.
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF RefFromColor(const QColor &c)
{
    // Alpha has no place in a COLORREF and is dropped, so a translucent colour comes back opaque
    // from a round trip.
    return RGB(c.red(), c.green(), c.blue());
}

// Several indexes share a role and differ only in the group: the active and inactive captions both
// use Highlight, and grey text is the Disabled form of Text. An index not listed gets the window
// background.
SysColorRole SysColorToPaletteRole(int index)
{
    switch (index) {
    case COLOR_SCROLLBAR: return {QPalette::Active, QPalette::Button};
    case COLOR_BACKGROUND: return {QPalette::Active, QPalette::Window};
    case COLOR_ACTIVECAPTION: return {QPalette::Active, QPalette::Highlight};
    case COLOR_INACTIVECAPTION: return {QPalette::Inactive, QPalette::Highlight};
    case COLOR_MENU: return {QPalette::Active, QPalette::Window};
    case COLOR_WINDOW: return {QPalette::Active, QPalette::Base};
    case COLOR_WINDOWFRAME: return {QPalette::Active, QPalette::Shadow};
    case COLOR_MENUTEXT: return {QPalette::Active, QPalette::WindowText};
    case COLOR_WINDOWTEXT: return {QPalette::Active, QPalette::Text};
    case COLOR_CAPTIONTEXT: return {QPalette::Active, QPalette::HighlightedText};
    case COLOR_ACTIVEBORDER: return {QPalette::Active, QPalette::Window};
    case COLOR_INACTIVEBORDER: return {QPalette::Inactive, QPalette::Window};
    case COLOR_APPWORKSPACE: return {QPalette::Active, QPalette::Mid};
    case COLOR_HIGHLIGHT: return {QPalette::Active, QPalette::Highlight};
    case COLOR_HIGHLIGHTTEXT: return {QPalette::Active, QPalette::HighlightedText};
    case COLOR_BTNFACE: return {QPalette::Active, QPalette::Button};
    case COLOR_BTNSHADOW: return {QPalette::Active, QPalette::Dark};
    case COLOR_GRAYTEXT: return {QPalette::Disabled, QPalette::Text};
    case COLOR_BTNTEXT: return {QPalette::Active, QPalette::ButtonText};
    case COLOR_INACTIVECAPTIONTEXT: return {QPalette::Inactive, QPalette::HighlightedText};
    case COLOR_BTNHIGHLIGHT: return {QPalette::Active, QPalette::Light};
    case COLOR_3DDKSHADOW: return {QPalette::Active, QPalette::Shadow};
    case COLOR_3DLIGHT: return {QPalette::Active, QPalette::Midlight};
    case COLOR_INFOTEXT: return {QPalette::Active, QPalette::ToolTipText};
    case COLOR_INFOBK: return {QPalette::Active, QPalette::ToolTipBase};
    default: return {QPalette::Active, QPalette::Window};
    }
}

COLORREF GetSysColor(int index)
{
    // The palette is read on every call, so a changed application palette shows at the next call;
    // a caller that stores the result keeps the old colour.
    const SysColorRole r = SysColorToPaletteRole(index);
    return RefFromColor(QApplication::palette().color(r.group, r.role));
}

// ---------------------------------------------------------------------------------------------------------

namespace {
std::set<QString> &classRegistry()
{
    // Built on first use, so names can be registered even while other static objects are being
    // constructed.
    static std::set<QString> names;
    return names;
}
} // namespace

bool RegisterControlClass(const QString &name)
{
    if (name.isEmpty())
        return false;
    // Registering a name twice is harmless and still returns true; only an empty name fails.
    classRegistry().insert(name);
    return true;
}

bool IsControlClassRegistered(const QString &name)
{
    return classRegistry().count(name) != 0;
}

void ResetControlClassRegistryForTests()
{
    // Clears the names for the whole process, so classes that depend on another one being
    // registered need that one registered again first.
    classRegistry().clear();
}

// ---------------------------------------------------------------------------------------------------------

namespace {
constexpr const char *kCtrlIdProperty = "qvDlgCtrlId";

INotifyReceiver *findReceiver(const QWidget *self)
{
    // The search begins at the parent, so a widget is not its own receiver even if it implements
    // the interface. The cast is dynamic because INotifyReceiver is not a base of QWidget.
    for (QWidget *w = self ? self->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *r = dynamic_cast<INotifyReceiver *>(w))
            return r;
    }
    return nullptr;
}
} // namespace

int GetDlgCtrlID(const QWidget *w)
{
    // A widget whose id was never set also gives 0, because an invalid property value converts to
    // 0.
    return w ? w->property(kCtrlIdProperty).toInt() : 0;
}

void SetDlgCtrlID(QWidget *w, int id)
{
    if (!w)
        return;
    w->setProperty(kCtrlIdProperty, id);
    // Keeps the sender's cached id in step with the property. Writing the property directly would
    // leave ControlId returning the old id once it has been read.
    if (auto *sender = dynamic_cast<NotifySender *>(w)) {
        sender->m_ctrlId = id;
        sender->m_ctrlIdKnown = true;
    }
}

int NotifySender::ControlId(const QWidget *self) const
{
    // The first call reads the property and later calls use the copy, even when the id was 0. The
    // cache belongs to this sender, so self must be the same widget each time.
    if (!m_ctrlIdKnown) {
        m_ctrlId = GetDlgCtrlID(self);
        m_ctrlIdKnown = true;
    }
    return m_ctrlId;
}

bool NotifySender::HasNotifyReceiver(const QWidget *self) const
{
    // True exactly when SendNotifyRecord would find somebody to call.
    return bool(m_notify) || findReceiver(self) != nullptr;
}

LRESULT NotifySender::SendNotifyRecord(QWidget *self, int code, NMHDR *record) const
{
    // The record is optional, as the code is also passed by itself. When there is one, its header
    // fields are overwritten here, so callers fill in only what follows the header.
    if (record) {
        record->hwndFrom = self;
        record->idFrom = ControlId(self);
        record->code = code;
    }
    // The handler replaces the ancestor search, so a notification is delivered once at most. With
    // neither, the result is 0.
    if (m_notify)
        return m_notify(self, code, record);
    if (INotifyReceiver *r = findReceiver(self))
        return r->OnControlNotify(self, code, record);
    return 0;
}

void NotifySender::SendCommand(QWidget *self, int notifyCode) const
{
    const int id = GetDlgCtrlID(self);
    // Same precedence as for notifications, but the id comes straight from the property and
    // nothing is returned.
    if (m_command) {
        m_command(self, id, notifyCode);
        return;
    }
    if (INotifyReceiver *r = findReceiver(self))
        r->OnControlCommand(self, id, notifyCode);
}

void NotifySender::PostCommand(QWidget *self, int notifyCode) const
{
    if (!self)
        return;
    // Copy the handler now: the sender object may be gone by the time the call runs, the widget guard
    // below covers the widget itself.
    CommandHandler handler = m_command;
    QPointer<QWidget> guard(self);
    // The id is fixed when the command is posted, while the receiver is looked up when it runs.
    // Moving the widget to another parent in between therefore changes who gets the command, but
    // not its id.
    const int id = GetDlgCtrlID(self);
    QMetaObject::invokeMethod(
        self,
        [guard, handler, id, notifyCode]() {
            if (!guard)
                return;
            if (handler) {
                handler(guard.data(), id, notifyCode);
                return;
            }
            if (INotifyReceiver *r = findReceiver(guard.data()))
                r->OnControlCommand(guard.data(), id, notifyCode);
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------------------

int VirtualKeyFromQt(int key, Qt::KeyboardModifiers mods)
{
    // Keypad keys come first because Qt uses the same key code for both places: Key_5 with the
    // keypad flag is VK_NUMPAD5, and without it '5'.
    const bool keypad = mods.testFlag(Qt::KeypadModifier);
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return VK_NUMPAD0 + (key - Qt::Key_0);
        switch (key) {
        case Qt::Key_Asterisk: return VK_MULTIPLY;
        case Qt::Key_Plus: return VK_ADD;
        case Qt::Key_Minus: return VK_SUBTRACT;
        case Qt::Key_Period: return VK_DECIMAL;
        // On some layouts the keypad's decimal key types a comma; it is still the decimal key.
        case Qt::Key_Comma: return VK_DECIMAL;
        case Qt::Key_Slash: return VK_DIVIDE;
        // Keypad keys without a code of their own here, such as Enter and the arrows, go on to the
        // general table.
        default: break;
        }
    }
    // Virtual keys for digits and letters equal their ASCII codes, with letters in upper case
    // whatever the Shift state.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    // Both sets number the function keys without gaps, so F5 is VK_F1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab, but it is the same physical key.
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Clear: return VK_CLEAR;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Meta: return VK_LWIN;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    // Qt names the character typed, while a virtual key names the key itself, so from here on the
    // plain and shifted characters of one key share a result. The pairs are those of the US
    // layout.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Period:
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Slash:
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return VK_OEM_7;
    // A key with no entry, such as Key_Exclam, gives 0, so callers must be ready for a key press
    // without a code.
    default: return 0;
    }
}

int VirtualKeyFromEvent(const QKeyEvent *e)
{
    return e ? VirtualKeyFromQt(e->key(), e->modifiers()) : 0;
}

bool IsCommandChord(const QKeyEvent *e)
{
    // Any one of the three modifiers is enough; Shift alone does not count.
    return e && (e->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier));
}

unsigned KeyFlagsFromEvent(const QKeyEvent *e)
{
    if (!e)
        return 0;
    unsigned flags = 0;
    const int key = e->key();
    const bool keypad = e->modifiers().testFlag(Qt::KeypadModifier);
    // Key_Enter is Qt's name for the keypad Enter, the main one being Key_Return. It and the
    // keypad slash carry the extended flag to tell them from their twins on the main block.
    if (key == Qt::Key_Enter || (keypad && key == Qt::Key_Slash))
        flags |= KF_EXTENDED;
    // The navigation block and Insert/Delete are extended keys unless they came from the keypad.
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
        // Home on the navigation block gets KF_EXTENDED, while Home on the keypad does not.
        if (!keypad)
            flags |= KF_EXTENDED;
        break;
    default: break;
    }
    if (e->modifiers().testFlag(Qt::AltModifier))
        flags |= KF_ALTDOWN;
    if (e->isAutoRepeat())
        flags |= KF_REPEAT;
    if (e->type() == QEvent::KeyRelease)
        flags |= KF_UP;
    return flags;
}

bool IsKeyDown(int virtualKey)
{
    // Qt's modifier and button states follow the events it has handled, not the keyboard at this
    // instant. Keys other than the listed modifiers and mouse buttons are reported as up.
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    switch (virtualKey) {
    case VK_SHIFT: return mods.testFlag(Qt::ShiftModifier);
    case VK_CONTROL: return mods.testFlag(Qt::ControlModifier);
    case VK_MENU: return mods.testFlag(Qt::AltModifier);
    case VK_LBUTTON: return QApplication::mouseButtons().testFlag(Qt::LeftButton);
    case VK_RBUTTON: return QApplication::mouseButtons().testFlag(Qt::RightButton);
    case VK_MBUTTON: return QApplication::mouseButtons().testFlag(Qt::MiddleButton);
    default: return false;
    }
}

unsigned MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    unsigned f = 0;
    if (buttons.testFlag(Qt::LeftButton))
        f |= MK_LBUTTON;
    if (buttons.testFlag(Qt::RightButton))
        f |= MK_RBUTTON;
    if (buttons.testFlag(Qt::MiddleButton))
        f |= MK_MBUTTON;
    if (mods.testFlag(Qt::ShiftModifier))
        f |= MK_SHIFT;
    if (mods.testFlag(Qt::ControlModifier))
        f |= MK_CONTROL;
    return f;
}

unsigned MouseFlagsFromEvent(const QMouseEvent *e)
{
    if (!e)
        return 0;
    // A press event's buttons() already holds the pressed button; a release no longer does, which
    // matches what the button-up messages carried.
    return MouseFlags(e->buttons(), e->modifiers());
}

// ---------------------------------------------------------------------------------------------------------

namespace {
std::function<QString()> &faceHook()
{
    static std::function<QString()> hook;
    return hook;
}
} // namespace

std::function<QString()> SetDefaultControlFaceHook(std::function<QString()> hook)
{
    // Returns the previous hook, so a caller can put it back later; passing an empty function
    // removes the hook.
    return std::exchange(faceHook(), std::move(hook));
}

QString DefaultControlFaceName()
{
    // The hook is asked on every call, so its answer may change over time. A blank answer falls
    // through to the built-in choice; trimming is only for that test, and the name is returned as
    // given.
    if (const auto &hook = faceHook()) {
        const QString chosen = hook();
        if (!chosen.trimmed().isEmpty())
            return chosen;
    }
    // Chosen once, on the first call that gets this far, so fonts added later are not noticed.
    // QFontDatabase needs the application object to exist by then.
    static const QString face = [] {
        const QStringList families = QFontDatabase::families();
        for (const char *candidate : {"Microsoft Sans Serif", "Liberation Sans", "DejaVu Sans"}) {
            if (families.contains(QString::fromLatin1(candidate), Qt::CaseInsensitive))
                return QString::fromLatin1(candidate);
        }
        // Returned even when none of the candidates is installed; Qt then substitutes a font of
        // its own when the name is used.
        return QStringLiteral("DejaVu Sans");
    }();
    return face;
}

namespace {
std::function<void(unsigned)> &beepHook()
{
    static std::function<void(unsigned)> hook;
    return hook;
}
} // namespace

void ControlBeep(unsigned type)
{
    if (beepHook()) {
        beepHook()(type);
        return;
    }
    // Qt's beep has no kinds, so the type matters only to a hook.
    QApplication::beep();
}

std::function<void(unsigned)> SetControlBeepHook(std::function<void(unsigned)> hook)
{
    std::function<void(unsigned)> old = std::move(beepHook());
    // Assigned straight after the move, because a moved-from std::function is left in an
    // unspecified state.
    beepHook() = std::move(hook);
    return old;
}

// ---------------------------------------------------------------------------------------------------------

void DrawTextFlags(QPainter *painter, const QRect &rect, const QString &text, unsigned format)
{
    // An empty rectangle or a missing painter draws nothing, and font metrics are not asked for.
    if (!painter || rect.isEmpty())
        return;
    int align = 0;
    // Right wins over centre when both flags are set, and left is what remains with neither.
    if (format & DT_RIGHT)
        align |= Qt::AlignRight;
    else if (format & DT_CENTER)
        align |= Qt::AlignHCenter;
    else
        align |= Qt::AlignLeft;
    QString shown = text;
    const QFontMetrics fm(painter->font());
    // Vertical placement and ellipses apply to single-line text only. DT_VCENTER without
    // DT_SINGLELINE is ignored, and the text starts at the top.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            align |= Qt::AlignVCenter;
        else if (format & DT_BOTTOM)
            align |= Qt::AlignBottom;
        else
            align |= Qt::AlignTop;
        // Qt would start a new line at a line feed, so each becomes a space to keep the text on
        // one line.
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // The text is shortened to the width before drawing, at its end or in its middle; when
        // both flags are given, the end is cut.
        if (format & DT_END_ELLIPSIS)
            shown = fm.elidedText(shown, Qt::ElideRight, rect.width());
        else if (format & DT_PATH_ELLIPSIS)
            shown = fm.elidedText(shown, Qt::ElideMiddle, rect.width());
    } else {
        align |= Qt::AlignTop;
        if (format & DT_WORDBREAK)
            align |= Qt::TextWordWrap;
    }
    if (format & DT_EXPANDTABS)
        align |= Qt::TextExpandTabs;
    const bool clip = !(format & DT_NOCLIP);
    if (clip) {
        // The new clip is intersected with the caller's, so it can only narrow it. The save is
        // paired with the restore after drawing, which brings the caller's clip back.
        painter->save();
        painter->setClipRect(rect, Qt::IntersectClip);
    }
    painter->drawText(rect, align, shown);
    if (clip)
        painter->restore();
}

/*
 * Decides whether a key press is taken before the mode's key table sees it. One function climbs
 * the parent chain and stops at the first widget that consumes the key; the other matches the key
 * against a table, then asks the field itself. Neither keeps state between calls.
 */
#include "shell/PreTranslate.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <iterator>

namespace {

bool IsTextField(QObject *target)
{
    // An editable combo box is no QLineEdit itself, so it needs its own test; one with a fixed
    // list holds no text to edit.
    if (auto *combo = qobject_cast<QComboBox *>(target))
        return combo->isEditable();
    return qobject_cast<QLineEdit *>(target) || qobject_cast<QAbstractSpinBox *>(target)
           || qobject_cast<QTextEdit *>(target) || qobject_cast<QPlainTextEdit *>(target);
}

struct EDITING_KEY {
    int key;
    Qt::KeyboardModifiers modifiers;
};

const EDITING_KEY kEditingKeys[] = {
    {Qt::Key_A, Qt::ControlModifier},      {Qt::Key_C, Qt::ControlModifier},
    {Qt::Key_X, Qt::ControlModifier},      {Qt::Key_V, Qt::ControlModifier},
    {Qt::Key_Z, Qt::ControlModifier},      {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
    {Qt::Key_Insert, Qt::ControlModifier}, {Qt::Key_Insert, Qt::ShiftModifier},
    {Qt::Key_Delete, Qt::ShiftModifier},
};

} // namespace

bool PreTranslateKeyPress(QObject *target, QKeyEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(target);
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *hook = dynamic_cast<IPreTranslateKeys *>(w); hook && hook->PreTranslateKey(event))
            return true;
        // The climb ends at the window, so a dialog's keys do not reach the window that owns it.
        if (w->isWindow())
            break;
    }
    return false;
}

bool IsTextFieldEditingKey(QObject *target, QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress || !IsTextField(target))
        return false;
    // The keypad flag is masked out, so Ctrl+Ins on the keypad matches too.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (std::none_of(std::begin(kEditingKeys), std::end(kEditingKeys),
                     [&](const EDITING_KEY &k) { return k.key == event->key() && k.modifiers == mods; }))
        return false;
    // The field says whether it acts on the key, as it tells the window's shortcuts: the
    // question has no effect on it.
    QKeyEvent probe(QEvent::ShortcutOverride, event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                    ushort(event->count()));
    // Qt events start out accepted; without this, a field that ignores the probe would seem to
    // want the key.
    probe.ignore();
    // A direct call to event() bypasses event filters.
    target->event(&probe);
    return probe.isAccepted();
}

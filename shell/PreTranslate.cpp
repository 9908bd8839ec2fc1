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
    if (auto *combo = qobject_cast<QComboBox *>(target))
        return combo->isEditable();
    return qobject_cast<QLineEdit *>(target) || qobject_cast<QAbstractSpinBox *>(target)
           || qobject_cast<QTextEdit *>(target) || qobject_cast<QPlainTextEdit *>(target);
}

struct EDITING_KEY {
    int key;
    Qt::KeyboardModifiers modifiers;
};

constexpr Qt::KeyboardModifier kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifier kShift = Qt::ShiftModifier;

const EDITING_KEY kEditingKeys[] = {
    {Qt::Key_A, kCtrl},      {Qt::Key_C, kCtrl},       {Qt::Key_X, kCtrl},
    {Qt::Key_V, kCtrl},      {Qt::Key_Z, kCtrl},       {Qt::Key_Z, kCtrl | kShift},
    {Qt::Key_Insert, kCtrl}, {Qt::Key_Insert, kShift}, {Qt::Key_Delete, kShift},
};

} // namespace

bool PreTranslateKeyPress(QObject *target, QKeyEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(target);
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *hook = dynamic_cast<IPreTranslateKeys *>(w); hook && hook->PreTranslateKey(event))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

bool IsTextFieldEditingKey(QObject *target, QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress || !IsTextField(target))
        return false;
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (std::none_of(std::begin(kEditingKeys), std::end(kEditingKeys),
                     [&](const EDITING_KEY &k) { return k.key == event->key() && k.modifiers == mods; }))
        return false;
    // The field says whether it acts on the key, as it tells the window's shortcuts: the
    // question has no effect on it.
    QKeyEvent probe(QEvent::ShortcutOverride, event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                    ushort(event->count()));
    probe.ignore();
    target->event(&probe);
    return probe.isAccepted();
}

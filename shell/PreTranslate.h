#pragma once
// Key pre-translation: before the active mode's key table sees a key press, the widget with
// the focus and then each of its parents may take it, nearest first. Views use it so that
// their own keys (colour correction, tool keys) win over the mode's accelerators wherever
// the focus is inside them.
//
// UI thread only.

class QKeyEvent;
class QObject;
class QWidget;

/// A widget that looks at key presses meant for itself or its children first.
class IPreTranslateKeys
{
public:
    virtual ~IPreTranslateKeys() = default;
    /// True consumes the key: neither the key table nor the target sees it.
    virtual bool PreTranslateKey(QKeyEvent *event) = 0;
};

/// Offers the key press to target and its parents (up to and including the window) that
/// implement IPreTranslateKeys; true when one of them consumed it.
bool PreTranslateKeyPress(QObject *target, QKeyEvent *event);

/// True when target is a text field (a line edit, a spin box, an editable combo box, a text
/// edit) and the key is a standard editing key it acts on now: Ctrl+A, Ctrl+C, Ctrl+X,
/// Ctrl+V, Ctrl+Z, Ctrl+Shift+Z, Ctrl+Ins, Shift+Ins or Shift+Del (a read-only field takes
/// no paste, cut or undo). Such a key is the field's: neither the bars' pre-translation nor
/// the mode's key table sees it. Other keys, and every key while no text field has the
/// focus, go the usual way.
bool IsTextFieldEditingKey(QObject *target, QKeyEvent *event);

#pragma once
// Labels with a mnemonic ("&Files to import") work as dialog statics always have: the key
// moves the focus to the control that follows the label, and the letter shows underlined
// instead of a literal "&". Dialogs are built control by control in tab order, so "follows"
// is the next sibling that takes the focus.

#include <QString>

class QObject;
class QWidget;

namespace ui {

/// The text a control shows for a text with mnemonics: "&&" as one "&", a mnemonic's "&"
/// dropped. For tool tips and measuring.
QString MnemonicFreeText(const QString &text);

/// Gives every label under `root` that has a mnemonic and no buddy the next sibling control
/// that takes the focus (not a label or a group box) as its buddy. Labels with a buddy, or
/// with no following control, are left alone.
void AssignLabelBuddies(QWidget *root);

/// Installs an application-wide filter that assigns the buddies of each window's labels
/// when the window is first shown. Call once, after the application object exists.
void InstallLabelMnemonics();

} // namespace ui

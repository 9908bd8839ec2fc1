#pragma once
// Checks that a window shows what it holds: walks every visible control under it and
// reports, by the control's path of names, each one that lies outside its parent's visible
// area or the screen, overlaps a visible sibling, cuts off its own text (labels, buttons,
// check boxes, radio buttons, group titles, column headings, drop-down lists), or shows a
// mnemonic on a blank. Each tab of a tab widget is checked in turn.
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

/// The text a control shows for `text` with mnemonics: "&&" as "&", a single "&" dropped.
QString ShownMnemonicText(const QString &text);
/// True when `text` puts a mnemonic on a blank or at its end ("group & portrait", "Save &").
bool HasMnemonicOnBlank(const QString &text);

/// Every problem found under `window` (shown and laid out by the caller), one line each,
/// naming the control; empty when all fits. `screen` is the screen area the window must lie
/// inside, in global coordinates.
QStringList WindowFitProblems(QWidget *window, const QRect &screen);

/// Every mnemonic on a blank under `window`, in controls, menus and tool bars, one line each.
QStringList MnemonicProblems(QWidget *window);

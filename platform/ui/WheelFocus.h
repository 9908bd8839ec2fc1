#pragma once
// The mouse wheel goes to the focused field, as it always has in dialogs: a spin box, slider,
// combo box or number edit that merely passes under the pointer never takes the wheel, so
// scrolling over a bar or a dialog cannot change a value without a word. Over a field that
// does not have the focus the wheel goes on to what holds the field (a scroll area scrolls;
// a bar or dialog does nothing), and the wheel never moves the focus. Grids, lists and views
// are not fields: they scroll under the pointer as before.
//
// The rule is one application-wide filter, installed once at start-up by the program and by
// every test program's start-up.
// UI thread only.

class QWidget;

namespace ui {

/// Marks a control of the program's own as a field: it takes the wheel only while it (or a
/// widget inside it) has the focus. Qt's spin boxes, sliders other than scroll bars, combo
/// boxes and tab bars are fields without being marked.
void SetWheelNeedsFocus(QWidget *field);

/// Whether `widget` is a field in the sense above.
bool IsWheelField(const QWidget *widget);

/// Installs the application-wide filter that keeps the wheel to the focused field. Call once,
/// after the application object exists; later calls do nothing.
void InstallWheelFollowsFocus();

} // namespace ui

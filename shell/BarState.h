#pragma once
// The layout of a mode frame's bars (tool bars and docked panes), kept in the program's
// settings. A stored layout is put back only when every bar it names still exists in the
// frame: a layout saved by another version of the program, or a damaged value, leaves the
// frame's default layout as it is instead of half-applying.
//
// UI thread only.

#include <QString>

class QMainWindow;

/// Stores the bars' layout as the binary value `entry` of `section`; each bar is named by
/// its object name, so bars need one.
void SaveBarState(const QMainWindow &frame, const QString &section, const QString &entry = QStringLiteral("BarState"));

/// Puts the stored layout back; false (the layout untouched) when nothing is stored, the
/// value is damaged, or it names a bar the frame does not have.
bool SafeLoadBarState(QMainWindow &frame, const QString &section, const QString &entry = QStringLiteral("BarState"));

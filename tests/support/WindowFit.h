#pragma once
// Checks that a window shows what it holds: walks every visible control under it and
// reports, by the control's path of names, each one that lies outside its parent's visible
// area or the screen (inside a scroll area, the part its view shows), overlaps a visible
// sibling, lies under a group box's title, cuts off its own text (labels, buttons, check
// boxes, radio buttons, group titles, column headings, drop-down lists), or shows a mnemonic
// on a blank. Each tab of a tab widget is checked in turn. Group boxes are measured as the
// program's own fitting measures them (platform/ui/DialogFit.h).
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

/// A column heading of a list or grid: its text, the width its column has and the width the
/// text needs there.
struct ColumnHeading {
    QString text;
    int width = 0;
    int needed = 0;
};
/// Reads the headings of a kind of control the checker does not know by itself (a grid of
/// the program's own); returns false for a control that is not of its kind.
using HeadingReader = std::function<bool(QWidget *control, std::vector<ColumnHeading> &headings)>;
/// Adds a reader the checks below consult for every control; for the rest of the run.
void AddHeadingReader(HeadingReader reader);

/// True when `text` puts a mnemonic on a blank or at its end ("group & portrait", "Save &").
bool HasMnemonicOnBlank(const QString &text);

/// Every problem found under `window` (shown and laid out by the caller), one line each,
/// naming the control; empty when all fits. `screen` is the screen area the window must lie
/// inside, in global coordinates.
QStringList WindowFitProblems(QWidget *window, const QRect &screen);
/// The screen area the fit tests lay their windows out in.
inline const QRect kFitScreen(0, 0, 1600, 1000);

/// Every mnemonic on a blank under `window`, in controls, menus and tool bars, one line each.
QStringList MnemonicProblems(QWidget *window);

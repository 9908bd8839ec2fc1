#pragma once
// Bars that wrap: the tool bars along the top of a mode frame start a new row where the
// frame is narrower than the bars of a row together, so no bar is pushed off the frame's
// edge or folded behind its overflow button. Rows are only ever broken, never joined: a
// layout the user arranged stays as it was wherever it fits, and the breaks are part of the
// bars' stored state like any other.
//
// UI thread only.

#include <functional>

class QMainWindow;

/// Breaks the top rows of `frame` that are wider than it, once, at its present size.
void FitBarRows(QMainWindow &frame);

/// Keeps the top rows of `frame` fitted from now on: each time the frame is resized (its
/// first show included) the rows are fitted before it is laid out. `beforeFitting`, when
/// given, is told the frame's new width first: a bar that can take a narrower form takes it
/// there.
void WrapBarRows(QMainWindow &frame, std::function<void(int width)> beforeFitting = {});

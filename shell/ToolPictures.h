#pragma once
// The pictures of the mode frames' tool bar buttons for the commands several screens share
// (New, Open, Save, Delete, the images commands, the folder commands), and of the cell-layout
// bar's buttons: drawn at the bars' 16 x 15 so that they need no image files.
//
// UI thread only.

#include <QIcon>

/// The picture of a command's tool bar button; a null icon for a command without one.
QIcon CommandPicture(int id);

/// The cell-layout bar's pictures: 0 one picture at a time, 1 cells in rows and columns,
/// 2 the cell-size picker, 3 the locked cell size; a null icon for any other.
QIcon CellLayoutPicture(int role);

#pragma once
// The pictures of the mode frames' tool bar buttons for the commands several screens share
// (New, Open, Save, Delete, the images commands, the folder commands), and of the cell-layout
// bar's buttons: drawn at the bars' 16 x 15 so that they need no image files.
//
// UI thread only.

#include <QColor>
#include <QIcon>
#include <QPixmap>

/// The picture of a command's tool bar button; a null icon for a command without one.
QIcon CommandPicture(int id);

/// The cell-layout bar's pictures: 0 one picture at a time, 1 cells in rows and columns,
/// 2 the cell-size picker, 3 the locked cell size; a null icon for any other.
QIcon CellLayoutPicture(int role);

class QPainter;
class QRect;

// The palette and the small drawings the pictures are made of, for the screens that draw
// pictures of their own commands in the same style.
namespace tool_pictures {

inline const QColor kInk(0, 0, 0);
inline const QColor kBlue(0, 96, 160);
inline const QColor kGreen(0, 140, 40);
inline const QColor kRed(200, 0, 0);
inline const QColor kFolder(240, 200, 80);
inline const QColor kFolderTab(200, 160, 40);

/// A transparent picture at the bars' 16 x 15, to draw a button's picture on.
QPixmap Blank();
/// A closed folder.
void Folder(QPainter &p);
/// A sheet with its corner turned, its top left at (x, y), `height` pixels from top to bottom edge.
void Sheet(QPainter &p, int x, int y, int height = 13);
/// A picture: a landscape in the rectangle.
void Photo(QPainter &p, const QRect &rc);
/// A disk.
void Disk(QPainter &p);

} // namespace tool_pictures

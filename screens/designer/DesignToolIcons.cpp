#include "screens/designer/DesignToolIcons.h"
#include "screens/designer/DesignFrame.h"
#include "screens/designer/DesignImageView.h"

#include "shell/ToolPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace design_icons {
namespace {

using tool_pictures::kBlue;
using tool_pictures::kGreen;
using tool_pictures::kInk;
const QColor kGrey(128, 128, 128);
const QColor kPaper(255, 255, 255);
const QColor kGold = tool_pictures::kFolder;

void Page(QPainter &p, const QRect &rc)
{
    p.setPen(kInk);
    p.setBrush(kPaper);
    p.drawRect(rc);
}

void Plus(QPainter &p, int x, int y)
{
    p.fillRect(QRect(x - 1, y - 3, 3, 7), kGreen);
    p.fillRect(QRect(x - 3, y - 1, 7, 3), kGreen);
}

// A subject's head and shoulders in a box of the given size.
void Person(QPainter &p, const QRectF &box, const QColor &colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const qreal head = box.width() * 0.45;
    p.drawEllipse(QRectF(box.center().x() - head / 2, box.top(), head, head));
    p.drawChord(QRectF(box.left(), box.top() + head + 1, box.width(), box.height()), 0, 180 * 16);
    p.restore();
}

// An arrow from (x1, y1) to its tip at (x2, y2), horizontal or vertical.
void Arrow(QPainter &p, int x1, int y1, int x2, int y2, const QColor &colour)
{
    p.save();
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(x1, y1, x2, y2);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    if (x1 == x2) {
        const int d = y2 < y1 ? -1 : 1;
        p.drawPolygon(QPolygon({QPoint(x2 - 3, y2 - 3 * d), QPoint(x2 + 4, y2 - 3 * d), QPoint(x2, y2 + d)}));
    } else {
        const int d = x2 < x1 ? -1 : 1;
        p.drawPolygon(QPolygon({QPoint(x2 - 3 * d, y2 - 3), QPoint(x2 - 3 * d, y2 + 4), QPoint(x2 + d, y2)}));
    }
    p.restore();
}

// Two overlapping objects, the front one blue, with an arrow beside them.
void Stack(QPainter &p, bool up, bool all)
{
    p.setPen(kInk);
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRect(1, up ? 6 : 1, 7, 7));
    p.setBrush(kBlue);
    p.drawRect(QRect(4, up ? 2 : 5, 7, 7));
    Arrow(p, 13, up ? 13 : 1, 13, up ? 2 : 12, kGreen);
    if (all)
        p.fillRect(QRect(10, up ? 0 : 13, 6, 2), kInk);
}

// Three bars lined up against an edge or a centre line.
void Align(QPainter &p, Qt::Orientation across, int where)
{
    // `where`: 0 the near edge, 1 the centre, 2 the far edge.
    const int lengths[3] = {11, 7, 9};
    for (int i = 0; i < 3; ++i) {
        const int len = lengths[i];
        const int start = where == 0 ? 2 : where == 1 ? 8 - len / 2 : 14 - len;
        if (across == Qt::Horizontal)
            p.fillRect(QRect(start, 2 + i * 4, len, 3), kBlue);
        else
            p.fillRect(QRect(2 + i * 4, start, 3, len), kBlue);
    }
    const int line = where == 0 ? 1 : where == 1 ? 8 : 14;
    if (across == Qt::Horizontal)
        p.fillRect(QRect(line, 0, 1, 15), kInk);
    else
        p.fillRect(QRect(0, line, 16, 1), kInk);
}

// Two objects made alike: a grey one and a blue one of the same width, height or both.
void Same(QPainter &p, bool width, bool height)
{
    p.setPen(kInk);
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRect(1, 1, 8, 5));
    p.setBrush(kBlue);
    p.drawRect(QRect(width ? 1 : 4, 8, width ? 8 : 4, height ? 5 : 3));
    if (width)
        Arrow(p, 11, 11, 15, 11, kGreen);
    if (height)
        Arrow(p, 13, 4, 13, 14, kGreen);
}

// A picture: a landscape with its sun.
void Picture(QPainter &p, const QRect &rc)
{
    tool_pictures::Photo(p, rc);
    p.setBrush(QColor(250, 200, 0));
    p.drawEllipse(QRect(rc.right() - 4, rc.top() + 1, 3, 3));
}

// A subject in its frame, added: the frame drawn with `frame` and filled with `fill`, the
// subject's head and shoulders in `subject`, the plus of an added object at the corner.
void AddedSubject(QPainter &p, const QPen &frame, const QBrush &fill, const QRect &rc, const QRectF &subject,
                  const QColor &colour)
{
    p.setPen(frame);
    p.setBrush(fill);
    p.drawRect(rc);
    Person(p, subject, colour);
    Plus(p, 12, 11);
}

void DrawGlyph(QPainter &p, int id)
{
    switch (id) {
    case CDesignFrame::ID_DESIGN_NEW: // New: a sheet with its corner turned
        tool_pictures::Sheet(p, 3, 0, 14);
        break;
    case CDesignFrame::ID_DESIGN_OPEN: // Open: a folder
        tool_pictures::Folder(p);
        break;
    case CDesignFrame::ID_DESIGN_SAVE: // Save: a disk
        tool_pictures::Disk(p);
        break;
    case CDesignImageView::ID_ADD_BLOCKS_AREA: // Add Block Area: a dashed area holding blocks
        p.setPen(QPen(kInk, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(0, 0, 13, 12));
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                p.fillRect(QRect(2 + col * 4, 2 + row * 5, 3, 4), kBlue);
        Plus(p, 12, 11);
        break;
    case CDesignImageView::ID_ADD_SPACER: // Add Spacer: a gap held open between two blocks
        p.fillRect(QRect(0, 2, 3, 11), kBlue);
        p.fillRect(QRect(13, 2, 3, 11), kBlue);
        p.setPen(QPen(kInk, 1));
        p.drawLine(4, 7, 11, 7);
        p.drawLine(4, 7, 6, 5);
        p.drawLine(4, 7, 6, 9);
        p.drawLine(11, 7, 9, 5);
        p.drawLine(11, 7, 9, 9);
        break;
    case CDesignImageView::ID_ADD_UNFEATURED: // Add Unfeatured: a small grey subject
        AddedSubject(p, QPen(kInk, 1, Qt::DotLine), Qt::NoBrush, QRect(1, 1, 10, 11), QRectF(2.5, 3, 7, 9), kGrey);
        break;
    case CDesignImageView::ID_ADD_MAIN_BLOCK: // Add Main Block: a large subject in a frame
        AddedSubject(p, QPen(kInk), kPaper, QRect(0, 0, 12, 13), QRectF(1.5, 2, 10, 11), kBlue);
        break;
    case CDesignImageView::ID_ADD_HOLE: // Add Hole: an open frame where the portrait goes
        AddedSubject(p, QPen(kInk, 1, Qt::DashLine), Qt::NoBrush, QRect(1, 0, 10, 13), QRectF(2.5, 2.5, 7, 10),
                     QColor(160, 190, 220));
        break;
    case CDesignImageView::ID_ADD_GRAPHIC: // Add Graphic: a picture
        Picture(p, QRect(0, 1, 13, 11));
        Plus(p, 12, 11);
        break;
    case CDesignImageView::ID_ADD_FILL: // Add Fill: a block of colour
        p.setPen(kInk);
        p.setBrush(QColor(220, 120, 40));
        p.drawRect(QRect(0, 1, 12, 10));
        Plus(p, 12, 11);
        break;
    case CDesignImageView::ID_ADD_TEXT: // Add Text: lines of text under a capital
        p.fillRect(QRect(1, 1, 9, 2), kInk);
        p.fillRect(QRect(4, 1, 3, 10), kInk);
        p.fillRect(QRect(0, 12, 10, 1), kGrey);
        Plus(p, 12, 11);
        break;
    case CDesignImageView::ID_ADD_CURVED_TEXT: { // Add Curved Text: a line of text along an arc
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kInk, 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(1, 3, 12, 12), 20 * 16, 140 * 16);
        p.setPen(QPen(kGrey, 1));
        p.drawArc(QRectF(3, 7, 8, 8), 20 * 16, 140 * 16);
        Plus(p, 12, 11);
        break;
    }
    case CDesignImageView::ID_ADD_BARCODE: // Add Barcode: bars of several widths
        for (const auto &[x, w] : {std::pair{0, 1}, {2, 2}, {5, 1}, {7, 1}, {9, 2}, {12, 1}})
            p.fillRect(QRect(x, 1, w, 12), kInk);
        Plus(p, 12, 11);
        break;
    case CDesignImageView::ID_ADD_LABELED: // Add Labeled Image: a picture with its label under it
        Picture(p, QRect(0, 0, 12, 9));
        p.fillRect(QRect(1, 11, 9, 2), kBlue);
        Plus(p, 12, 11);
        break;
    case CDesignImageView::ID_SHOW_RULERS: // Show Rulers: a ruler along the top and the left
        p.fillRect(QRect(0, 0, 16, 4), kGold);
        p.fillRect(QRect(0, 0, 4, 15), kGold);
        p.setPen(kInk);
        for (int x = 5; x < 16; x += 3)
            p.drawLine(x, 0, x, x % 2 ? 2 : 1);
        for (int y = 5; y < 15; y += 3)
            p.drawLine(0, y, y % 2 ? 2 : 1, y);
        break;
    case CDesignImageView::ID_SHOW_CUT_MARKS: // Show Cut Marks: the four corners of a trim
        p.setPen(kInk);
        for (const QPoint &c : {QPoint(3, 3), QPoint(12, 3), QPoint(3, 11), QPoint(12, 11)}) {
            const int dx = c.x() < 8 ? -3 : 3, dy = c.y() < 8 ? -3 : 3;
            p.drawLine(c.x(), c.y() + dy / 3, c.x(), c.y() + dy);
            p.drawLine(c.x() + dx / 3, c.y(), c.x() + dx, c.y());
        }
        p.setPen(QPen(kGrey, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(3, 3, 9, 8));
        break;
    case CDesignImageView::ID_SHOW_GRID: // Show Grid
    case CDesignImageView::ID_SNAP_TO_GRID: // Snap to Grid: the grid with an object held to it
        for (int y = 1; y < 15; y += 4)
            for (int x = 1; x < 16; x += 4)
                p.fillRect(QRect(x, y, 2, 2), id == CDesignImageView::ID_SHOW_GRID ? kInk : kGrey);
        if (id == CDesignImageView::ID_SNAP_TO_GRID) {
            p.setPen(kInk);
            p.setBrush(kBlue);
            p.drawRect(QRect(5, 5, 8, 8));
        }
        break;
    case CDesignImageView::ID_ORDER_UP: // Move Up
        Stack(p, true, false);
        break;
    case CDesignImageView::ID_ORDER_DOWN: // Move Down
        Stack(p, false, false);
        break;
    case CDesignImageView::ID_ORDER_TOP: // Move to Top
        Stack(p, true, true);
        break;
    case CDesignImageView::ID_ORDER_BOTTOM: // Move to Bottom
        Stack(p, false, true);
        break;
    case CDesignImageView::ID_ALIGN_LEFT: // Align Left
        Align(p, Qt::Horizontal, 0);
        break;
    case CDesignImageView::ID_ALIGN_VCENTRE: // Align Vertically: centred on a vertical line
        Align(p, Qt::Horizontal, 1);
        break;
    case CDesignImageView::ID_ALIGN_RIGHT: // Align Right
        Align(p, Qt::Horizontal, 2);
        break;
    case CDesignImageView::ID_ALIGN_TOP: // Align Top
        Align(p, Qt::Vertical, 0);
        break;
    case CDesignImageView::ID_ALIGN_HCENTRE: // Align Horizontally: centred on a horizontal line
        Align(p, Qt::Vertical, 1);
        break;
    case CDesignImageView::ID_ALIGN_BOTTOM: // Align Bottom
        Align(p, Qt::Vertical, 2);
        break;
    case CDesignImageView::ID_SAME_WIDTH: // Same Width
        Same(p, true, false);
        break;
    case CDesignImageView::ID_SAME_HEIGHT: // Same Height
        Same(p, false, true);
        break;
    case CDesignImageView::ID_SAME_SIZE: // Same Size
        Same(p, true, true);
        break;
    case CDesignImageView::ID_SAME_ANGLE: { // Same Angle: two objects turned alike
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(kInk);
        for (const auto &[x, colour] : {std::pair{4.0, QColor(200, 200, 200)}, {11.0, kBlue}}) {
            p.save();
            p.translate(x, 7.5);
            p.rotate(-30);
            p.setBrush(colour);
            p.drawRect(QRectF(-3, -5, 6, 10));
            p.restore();
        }
        break;
    }
    case CDesignImageView::ID_SET_MASK: { // Set Mask: a portrait showing through an oval
        p.fillRect(QRect(0, 0, 16, 15), QColor(90, 90, 90));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kPaper);
        p.drawEllipse(QRectF(2.5, 0.5, 11, 14));
        Person(p, QRectF(4.5, 3, 7, 12), kBlue);
        break;
    }
    case CDesignImageView::ID_IMAGE_FILL: // Set Image Fill: the picture covers the frame, its sides cut off
        p.fillRect(QRect(0, 2, 16, 11), QColor(170, 210, 240));
        Person(p, QRectF(4, 3, 8, 10), kBlue);
        p.setPen(kInk);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(3, 2, 9, 10));
        break;
    case CDesignImageView::ID_IMAGE_FIT: // Set Image Fit: the whole picture inside the frame
        p.setPen(kInk);
        p.setBrush(kPaper);
        p.drawRect(QRect(0, 0, 15, 14));
        p.fillRect(QRect(2, 4, 12, 7), QColor(170, 210, 240));
        Person(p, QRectF(6, 5, 4, 6), kBlue);
        break;
    case CDesignImageView::ID_IMAGE_STRETCH: // Set Image Stretch: the picture pulled out to the frame's sides
        p.fillRect(QRect(0, 0, 16, 15), QColor(170, 210, 240));
        Person(p, QRectF(1, 2, 14, 13), kBlue);
        Arrow(p, 7, 1, 1, 1, kInk);
        Arrow(p, 8, 1, 14, 1, kInk);
        break;
    case CDesignFrame::ID_VERSIONS_MAKE: // Different versions: an upright and a lying page
        Page(p, QRect(0, 0, 7, 12));
        Page(p, QRect(5, 7, 10, 7));
        break;
    case CDesignFrame::ID_VERSION_1: // Rotated version: the lying page shown
    case CDesignFrame::ID_VERSION_2: { // Non-rotated version: the upright page shown
        const bool rotated = id == CDesignFrame::ID_VERSION_1;
        p.setPen(kGrey);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rotated ? QRect(0, 0, 7, 12) : QRect(5, 7, 10, 7));
        p.setPen(kInk);
        p.setBrush(kGold);
        p.drawRect(rotated ? QRect(5, 7, 10, 7) : QRect(0, 0, 7, 12));
        break;
    }
    default:
        break;
    }
}

bool HasGlyph(int id)
{
    return (id >= CDesignFrame::ID_DESIGN_NEW && id <= CDesignFrame::ID_DESIGN_SAVE) || (id >= CDesignImageView::ID_ADD_GRAPHIC && id <= CDesignImageView::ID_ORDER_UP) || (id >= CDesignImageView::ID_ADD_BLOCKS_AREA && id <= CDesignImageView::ID_IMAGE_STRETCH) ||
           id == CDesignImageView::ID_SET_MASK || id == CDesignImageView::ID_ADD_SPACER || (id >= CDesignFrame::ID_VERSIONS_MAKE && id <= CDesignFrame::ID_VERSION_2) || (id >= CDesignImageView::ID_SHOW_GRID && id <= CDesignImageView::ID_SHOW_CUT_MARKS) ||
           id == CDesignImageView::ID_ADD_CURVED_TEXT || id == CDesignImageView::ID_ADD_FILL || (id >= CDesignImageView::ID_ALIGN_LEFT && id <= CDesignImageView::ID_SAME_ANGLE);
}

} // namespace
} // namespace design_icons

QIcon DesignToolIcon(int id)
{
    using namespace design_icons;
    if (!HasGlyph(id))
        return QIcon();
    QPixmap pixmap = tool_pictures::Blank();
    QPainter p(&pixmap);
    DrawGlyph(p, id);
    p.end();
    return QIcon(pixmap);
}

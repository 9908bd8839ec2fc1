#include "shell/ToolPictures.h"

#include "document/Document.h"
#include "export/ExportImagesCommand.h"
#include "shell/CommandIds.h"

#include <QPainter>
#include <QPixmap>

namespace tool_pictures {

void Folder(QPainter &p)
{
    p.fillRect(QRect(1, 3, 6, 2), kFolderTab);
    p.fillRect(QRect(1, 5, 13, 8), kFolder);
    p.setPen(kInk);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(1, 5, 12, 7));
}

void Sheet(QPainter &p, int x, int y, int height)
{
    p.setPen(kInk);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({QPoint(x, y), QPoint(x + 6, y), QPoint(x + 9, y + 3), QPoint(x + 9, y + height),
                            QPoint(x, y + height)}));
    p.drawPolyline(QPolygon({QPoint(x + 6, y), QPoint(x + 6, y + 3), QPoint(x + 9, y + 3)}));
}

void Photo(QPainter &p, const QRect &rc)
{
    p.setPen(kInk);
    p.setBrush(QColor(170, 210, 240));
    p.drawRect(rc);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawPolygon(QPolygon({QPoint(rc.left() + 1, rc.bottom()), QPoint(rc.left() + rc.width() / 3, rc.top() + rc.height() / 2),
                            QPoint(rc.left() + rc.width() * 2 / 3, rc.bottom() - 2), QPoint(rc.right(), rc.top() + rc.height() / 2),
                            QPoint(rc.right(), rc.bottom())}));
}

void Disk(QPainter &p)
{
    p.fillRect(QRect(1, 1, 14, 13), QColor(40, 60, 140));
    p.fillRect(QRect(4, 1, 8, 5), Qt::white);
    p.fillRect(QRect(4, 9, 8, 5), QColor(200, 200, 200));
}

QPixmap Blank()
{
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

namespace {

// An arrow, horizontal, from x1 to its tip at x2.
void Arrow(QPainter &p, int x1, int x2, int y, const QColor &colour)
{
    p.fillRect(QRect(std::min(x1, x2), y - 1, std::abs(x2 - x1), 3), colour);
    const int d = x2 > x1 ? 1 : -1;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygon({QPoint(x2 + d, y), QPoint(x2 - 3 * d, y - 4), QPoint(x2 - 3 * d, y + 4)}));
}

bool DrawCommand(QPainter &p, int id)
{
    switch (id) {
    case CTheDocument::ID_FILE_NEW: // New: a sheet with its corner turned
        Sheet(p, 3, 0);
        return true;
    case CTheDocument::ID_FILE_OPEN: // Open: a folder
        Folder(p);
        return true;
    case CTheDocument::ID_FILE_SAVE: // Save: a disk
        Disk(p);
        return true;
    case ID_EDIT_DELETE: // Delete: a red cross
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(3, 2, 13, 12);
        p.drawLine(13, 2, 3, 12);
        return true;
    case ID_FOLDER_NEW: // New Folder: a folder with a plus
        Folder(p);
        p.fillRect(QRect(11, 7, 3, 8), kGreen);
        p.fillRect(QRect(9, 9, 7, 3), kGreen);
        return true;
    case ID_SET_HOME_FOLDER: // Set Home Folder: a folder with a house over it
        Folder(p);
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawPolygon(QPolygon({QPoint(4, 7), QPoint(8, 3), QPoint(12, 7)}));
        p.fillRect(QRect(5, 7, 6, 5), kRed);
        p.fillRect(QRect(7, 9, 2, 3), Qt::white);
        return true;
    case ID_IMPORT_TEXT: // Import text file: a sheet with lines and an arrow into it
    case ID_EXPORT_TEXT: { // Export text file: the arrow out of it
        Sheet(p, 6, 0);
        for (int y = 5; y < 12; y += 2)
            p.fillRect(QRect(8, y, 5, 1), kInk);
        if (id == ID_IMPORT_TEXT)
            Arrow(p, 0, 6, 8, kGreen);
        else
            Arrow(p, 8, 15, 8, kBlue);
        return true;
    }
    case ID_IMPORT_FROM_DISK: // Import (images): a picture with an arrow into it
    case ID_EXPORT_IMAGES:    // Export (images): the arrow out of it
        Photo(p, QRect(5, 1, 10, 10));
        if (id == ID_IMPORT_FROM_DISK)
            Arrow(p, 0, 7, 11, kGreen);
        else
            Arrow(p, 7, 15, 11, kBlue);
        return true;
    case ID_EDIT_IMAGE: // Edit image: a picture with a pencil over it
        Photo(p, QRect(0, 2, 12, 11));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(220, 150, 0), 3, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(15, 1.5), QPointF(8.5, 8));
        p.setPen(QPen(kInk, 2));
        p.drawLine(QPointF(8, 8.5), QPointF(6.5, 10));
        return true;
    case ID_TOOL_NONE: // No tool: the plain pointer
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(kInk);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(4, 1), QPointF(4, 13), QPointF(7, 10), QPointF(9.5, 14.5), QPointF(11.5, 13.5),
                                 QPointF(9, 9), QPointF(13, 9)}));
        return true;
    case ID_TOOL_CROP: // Crop & scale: the crop marks over a picture
        Photo(p, QRect(3, 3, 9, 8));
        p.fillRect(QRect(3, 0, 2, 13), kInk);
        p.fillRect(QRect(0, 11, 13, 2), kInk);
        p.fillRect(QRect(11, 2, 2, 13), kInk);
        p.fillRect(QRect(2, 2, 14, 2), kInk);
        return true;
    case ID_TOOL_CHROMA_KEY: // Chroma key: a subject on the green backdrop
        p.fillRect(QRect(0, 0, 16, 15), QColor(40, 170, 70));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 180, 140));
        p.drawEllipse(QRectF(5.5, 1.5, 5, 6));
        p.setBrush(kBlue);
        p.drawChord(QRectF(2, 8, 12, 14), 0, 180 * 16);
        return true;
    default:
        return false;
    }
}

} // namespace
} // namespace tool_pictures

QIcon CommandPicture(int id)
{
    using namespace tool_pictures;
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    const bool drawn = DrawCommand(p, id);
    p.end();
    return drawn ? QIcon(pixmap) : QIcon();
}

QIcon CellLayoutPicture(int role)
{
    using namespace tool_pictures;
    if (role < 0 || role > 3)
        return QIcon();
    // Drawn on the bar's 12 x 12.
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QColor cell(0, 0, 128);
    switch (role) {
    case 0: // one picture filling the view
        p.fillRect(QRect(1, 1, 10, 10), cell);
        break;
    case 1: // cells in rows and columns
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                p.fillRect(QRect(col * 4, row * 4, 3, 3), cell);
        break;
    case 2: // the picker: a grid with a corner being pulled out
        p.setPen(kInk);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(0, 0, 8, 8));
        p.drawLine(4, 0, 4, 8);
        p.drawLine(0, 4, 8, 4);
        p.fillRect(QRect(8, 8, 4, 4), kGreen);
        break;
    case 3: // the cell size locked: a padlock
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(3, 0.5, 6, 7), 0, 180 * 16);
        p.drawLine(QPointF(3, 4), QPointF(3, 6));
        p.drawLine(QPointF(9, 4), QPointF(9, 6));
        p.fillRect(QRect(1, 5, 10, 7), kFolderTab);
        p.fillRect(QRect(5, 7, 2, 3), kInk);
        break;
    }
    p.end();
    return QIcon(pixmap);
}

#include "screens/images/ChromaKeyIcons.h"
#include "screens/images/ChromaKeyBar.h"
#include "screens/images/ChromaKeyFullTool.h"
#include "shell/ToolPictures.h"

#include <QPainter>
#include <QPixmap>

namespace chroma_icons {
namespace {

const QColor kInk(0, 0, 0);
const QColor kScreen(40, 170, 70); // the green of a keying backdrop
const QColor kSkin(230, 180, 140);
const QColor kShirt(0, 96, 160);
const QColor kRed(200, 0, 0);

// A subject's head and shoulders filling the picture.
void Subject(QPainter &p, const QColor &head, const QColor &body, qreal x = 3, qreal w = 10)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(head);
    p.drawEllipse(QRectF(x + w * 0.28, 1.5, w * 0.44, 6));
    p.setBrush(body);
    p.drawChord(QRectF(x, 8, w, 14), 0, 180 * 16);
    p.restore();
}

void Checks(QPainter &p, const QRect &rc)
{
    for (int y = rc.top(); y <= rc.bottom(); y += 3)
        for (int x = rc.left(); x <= rc.right(); x += 3)
            p.fillRect(QRect(x, y, 3, 3).intersected(rc), ((x - rc.left()) / 3 + (y - rc.top()) / 3) % 2 ? QColor(200, 200, 200) : Qt::white);
}

void Frame(QPainter &p)
{
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(0, 0, 15, 14));
}

// A sponge, yellow or grey, with its pores.
void Sponge(QPainter &p, const QColor &colour)
{
    p.setPen(kInk);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(1.5, 5.5, 12, 8), 2, 2);
    p.fillRect(QRect(4, 8, 1, 1), kInk);
    p.fillRect(QRect(8, 7, 1, 1), kInk);
    p.fillRect(QRect(11, 10, 1, 1), kInk);
    p.fillRect(QRect(6, 11, 1, 1), kInk);
}

// A brush sweeping from the top right.
void Brush(QPainter &p)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 90, 30), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(14, 1), QPointF(8, 7));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 200, 80));
    p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(10, 8), QPointF(5, 13), QPointF(3, 10)}));
    p.restore();
}

// An area's outline, drawn as a dashed polygon.
void Area(QPainter &p, const QColor &fill)
{
    p.setPen(QPen(kInk, 1, Qt::DashLine));
    p.setBrush(fill);
    p.drawPolygon(QPolygon({QPoint(2, 3), QPoint(9, 1), QPoint(14, 6), QPoint(11, 13), QPoint(3, 11)}));
}

void PlusMinus(QPainter &p, bool plus)
{
    p.fillRect(QRect(3, 6, 10, 3), kInk);
    if (plus)
        p.fillRect(QRect(6, 2, 3, 11), kInk);
}

void DrawGlyph(QPainter &p, int id)
{
    switch (id) {
    case CChromaKeyTool::ID_VIEW_UNKEYED: // View Unkeyed Image: the subject on the backdrop
        p.fillRect(QRect(0, 0, 16, 15), kScreen);
        Subject(p, kSkin, kShirt);
        break;
    case CChromaKeyTool::ID_VIEW_MATTE: // View Matte: the subject white on black
        p.fillRect(QRect(0, 0, 16, 15), kInk);
        Subject(p, Qt::white, Qt::white);
        break;
    case CChromaKeyTool::ID_VIEW_KEYED: // View Keyed Image: the subject with the backdrop gone
        Checks(p, QRect(0, 0, 16, 15));
        Subject(p, kSkin, kShirt);
        Frame(p);
        break;
    case CChromaKeyTool::ID_VIEW_ON_BACKGROUND: { // View Keyed Image on Background: the subject on a new background
        QLinearGradient sky(0, 0, 0, 15);
        sky.setColorAt(0, QColor(120, 170, 230));
        sky.setColorAt(1, QColor(230, 200, 150));
        p.fillRect(QRect(0, 0, 16, 15), sky);
        Subject(p, kSkin, kShirt);
        break;
    }
    case CChromaKeyTool::ID_AUTO_COMPUTE: // Auto Compute: a wand with its spark
        p.fillRect(QRect(0, 0, 16, 15), kScreen.lighter(150));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2, 13), QPointF(9, 6));
        p.setPen(QPen(QColor(250, 200, 0), 1.5));
        p.drawLine(QPointF(12, 1), QPointF(12, 7));
        p.drawLine(QPointF(9, 4), QPointF(15, 4));
        p.drawLine(QPointF(10, 2), QPointF(14, 6));
        p.drawLine(QPointF(14, 2), QPointF(10, 6));
        break;
    case CChromaKeyTool::ID_SELECT_BACKGROUND: // Select Background Color: a dropper over the backdrop
        p.fillRect(QRect(0, 7, 16, 8), kScreen);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kInk, 1));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(3, 12), QPointF(9, 5), QPointF(11, 7), QPointF(4, 13)}));
        p.setBrush(kInk);
        p.drawEllipse(QRectF(9.5, 1.5, 4.5, 4.5));
        break;
    case CChromaKeyTool::ID_CLEAN_BACKGROUND: // Clean Background: a brush over the backdrop
        p.fillRect(QRect(0, 0, 16, 15), kScreen);
        p.fillRect(QRect(0, 10, 9, 5), Qt::white);
        Brush(p);
        break;
    case CChromaKeyTool::ID_CLEAN_FOREGROUND: // Clean Foreground: a brush over the subject
        p.fillRect(QRect(0, 0, 16, 15), Qt::white);
        Subject(p, kSkin, kShirt, 0, 10);
        Brush(p);
        break;
    case CChromaKeyTool::ID_PROTECT_AREA: // Protect area: an area kept, outlined and green
        Area(p, QColor(120, 210, 120));
        break;
    case CChromaKeyTool::ID_GARBAGE_AREA: // Garbage area: an area thrown away, outlined and crossed out
        Area(p, QColor(220, 220, 220));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kRed, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(5, 4, 11, 10);
        p.drawLine(11, 4, 5, 10);
        break;
    case CChromaKeyTool::ID_SPILL_SPONGE: // Spill Sponge: a sponge soaking up green
        Sponge(p, QColor(240, 210, 60));
        p.fillRect(QRect(4, 1, 2, 3), kScreen);
        p.fillRect(QRect(9, 0, 2, 3), kScreen);
        break;
    case CChromaKeyTool::ID_MATTE_SPONGE: // Matte Sponge: a sponge over the matte's black and white
        p.fillRect(QRect(0, 0, 8, 6), kInk);
        p.fillRect(QRect(8, 0, 8, 6), Qt::white);
        Sponge(p, QColor(170, 170, 170));
        break;
    case CChromaKeyTool::ID_MAKE_FG_TRANSPARENT: // Make FG Transparent: the subject half gone
        Checks(p, QRect(0, 0, 16, 15));
        p.save();
        p.setClipRect(QRect(0, 0, 8, 15));
        Subject(p, kSkin, kShirt);
        p.restore();
        p.setOpacity(0.35);
        Subject(p, kSkin, kShirt);
        p.setOpacity(1);
        break;
    case CChromaKeyTool::ID_RESTORE_DETAIL: // Restore Detail: fine hairs brought back along the head
        p.fillRect(QRect(0, 0, 16, 15), Qt::white);
        Subject(p, kSkin, kShirt);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(110, 70, 30), 1));
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(6 + i * 1.3, 2), QPointF(4 + i * 2.5, 0));
        break;
    case CChromaKeyTool::ID_FINE_TUNE: // Fine Tune: three sliders
        for (int row = 0; row < 3; ++row) {
            p.fillRect(QRect(1, 2 + row * 5, 14, 1), kInk);
            p.fillRect(QRect(3 + (row * 4 + 2) % 9, row * 5, 3, 5), kShirt);
        }
        break;
    case CChromaKeyTool::ID_SPILL_REPLACE: // Spill Replace: green spill turned into another colour
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kScreen);
        p.drawEllipse(QRectF(0.5, 4, 6, 7));
        p.setBrush(QColor(210, 170, 120));
        p.drawEllipse(QRectF(9.5, 4, 6, 7));
        p.setPen(QPen(kInk, 1));
        p.drawLine(QPointF(6.5, 7.5), QPointF(9, 7.5));
        p.drawLine(QPointF(7.5, 6), QPointF(9, 7.5));
        p.drawLine(QPointF(7.5, 9), QPointF(9, 7.5));
        break;
    case CChromaKeyTool::ID_SPILL_PLUS: // More Spill
    case CChromaKeyTool::ID_MATTE_PLUS: // More Matte
    case CChromaKeyTool::ID_DETAIL_PLUS: // More Detail
        PlusMinus(p, true);
        break;
    case CChromaKeyTool::ID_SPILL_MINUS: // Less Spill
    case CChromaKeyTool::ID_MATTE_MINUS: // Less Matte
    case CChromaKeyTool::ID_DETAIL_MINUS: // Less Detail
        PlusMinus(p, false);
        break;
    case CImagePrimatteDlg::IDC_RESET: // Reset: a turning arrow
        p.setPen(QPen(QColor(0, 0, 128), 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRect(3, 3, 10, 10), 90 * 16, 270 * 16);
        p.setBrush(QColor(0, 0, 128));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygon({QPoint(8, 0), QPoint(12, 3), QPoint(8, 6)}));
        break;
    case CImagePrimatteDlg::IDC_APPLY: // Apply: a tick, with the mark of its menu
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kScreen.darker(130), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(1.5, 7), QPointF(4.5, 10.5), QPointF(10, 2.5)}));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 128));
        p.drawPolygon(QPolygon({QPoint(10, 10), QPoint(16, 10), QPoint(13, 14)}));
        break;
    default:
        break;
    }
}

bool HasGlyph(int id)
{
    return (id >= CChromaKeyTool::ID_VIEW_UNKEYED && id <= CChromaKeyTool::ID_DETAIL_PLUS) || id == CChromaKeyTool::ID_GARBAGE_AREA || id == CImagePrimatteDlg::IDC_APPLY || id == CImagePrimatteDlg::IDC_RESET;
}

} // namespace
} // namespace chroma_icons

QIcon ChromaKeyToolIcon(int id, bool set)
{
    using namespace chroma_icons;
    if (!HasGlyph(id))
        return QIcon();
    QPixmap pixmap = tool_pictures::Blank();
    QPainter p(&pixmap);
    if (set && id == CChromaKeyTool::ID_SPILL_REPLACE)
        p.fillRect(QRect(0, 0, 16, 15), QColor(255, 240, 170));
    DrawGlyph(p, id);
    p.end();
    return QIcon(pixmap);
}

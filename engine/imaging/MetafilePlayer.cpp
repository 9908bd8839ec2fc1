/*
 * Recognises WMF and EMF pictures, measures them and plays their records onto a QPainter. One
 * player walks the records in file order: state records change a device context, object records
 * fill a table of pens and brushes, and drawing records build a path that is drawn with the state
 * of that moment. The same walk serves measuring, with a null painter, and drawing, so both check
 * the file by the same rules. Damage found on the way is thrown and caught in the two public
 * functions that start a walk. Drawing does a full measuring walk first, so a file that fails it
 * leaves no marks.
 */
#include "engine/imaging/MetafilePlayer.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace jvqImage {

namespace {

// The first four bytes of a WMF that carries the 22-byte placeable header, with its bounds and
// units per inch, before the ordinary header.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr std::uint32_t kEmfSignature = 0x464D4520u; // " EMF"

// Thrown wherever the data breaks a rule. The text is a string literal, so the pointer stays good
// while the exception unwinds.
struct Damaged
{
    const char *why;
};

// Little-endian reads bounded by one record (or header).
class Bytes
{
public:
    // The window is cut to the data: reads beyond it fail like reads beyond the record.
    Bytes(const QByteArray &data, std::size_t begin, std::size_t size)
        : m_data(data), m_begin(std::min(begin, std::size_t(data.size()))),
          m_size(std::min(size, std::size_t(data.size()) - m_begin))
    {
    }

    std::size_t Size() const { return m_size; }
    // The bytes are stored as plain char, which may be signed; the cast to an unsigned type keeps
    // 0x80 and above from spreading sign bits into the wider values built below.
    std::uint8_t U8(std::size_t at) const { return std::uint8_t(m_data[qsizetype(Check(at, 1))]); }
    std::uint16_t U16(std::size_t at) const
    {
        const std::size_t p = Check(at, 2);
        return std::uint16_t(std::uint8_t(m_data[qsizetype(p)]) | (std::uint8_t(m_data[qsizetype(p + 1)]) << 8));
    }
    std::int16_t I16(std::size_t at) const { return std::int16_t(U16(at)); }
    std::uint32_t U32(std::size_t at) const { return std::uint32_t(U16(at)) | (std::uint32_t(U16(at + 2)) << 16); }
    std::int32_t I32(std::size_t at) const { return std::int32_t(U32(at)); }

private:
    // Takes an offset within the window and gives one within the whole data. The test subtracts
    // instead of adding at and n, since a sum could wrap round for a huge offset and pass.
    std::size_t Check(std::size_t at, std::size_t n) const
    {
        if (at > m_size || n > m_size - at)
            throw Damaged{"A record is shorter than its content"};
        return m_begin + at;
    }
    // Only a reference is held, so the byte array must outlive this reader.
    const QByteArray &m_data;
    std::size_t m_begin;
    std::size_t m_size;
};

// A COLORREF has red in its lowest byte, then green, then blue: 0x00FF8000 gives red 0, green 128,
// blue 255.
QColor FromColorRef(std::uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// A GDI object of the player's table.
struct GdiObject
{
    enum Kind { Empty, Pen, Brush, Other } kind = Empty;
    QPen pen;
    QBrush brush;
};

// Only the low four bits of the style choose the line pattern; the higher bits, which hold caps,
// joins and the pen type, have no effect here. The width is in logical units and grows with the
// transform, except that 0 or less makes a cosmetic pen, whose width ignores the transform.
QPen MakePen(std::uint32_t style, double width, std::uint32_t color)
{
    const std::uint32_t s = style & 0x0F;
    if (s == 5) // PS_NULL
        return QPen(Qt::NoPen);
    QPen pen(FromColorRef(color));
    pen.setWidthF(width); // 0: one device pixel (cosmetic)
    pen.setCosmetic(width <= 0);
    switch (s) {
    case 1:
        pen.setStyle(Qt::DashLine);
        break;
    case 2:
        pen.setStyle(Qt::DotLine);
        break;
    case 3:
        pen.setStyle(Qt::DashDotLine);
        break;
    case 4:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    default:
        pen.setStyle(Qt::SolidLine);
        break;
    }
    return pen;
}

QBrush MakeBrush(std::uint32_t style, std::uint32_t color, std::uint32_t hatch)
{
    switch (style) {
    case 0: // BS_SOLID
        return QBrush(FromColorRef(color));
    case 1: // BS_NULL
        return QBrush(Qt::NoBrush);
    case 2: { // BS_HATCHED
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                 Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        // A hatch number beyond the six known ones becomes a plain fill instead of reading past
        // the array.
        return QBrush(FromColorRef(color), hatch < 6 ? hatches[hatch] : Qt::SolidPattern);
    }
    default: // pattern and DIB brushes are not played: a plain fill stands in
        return QBrush(FromColorRef(color));
    }
}

// Builds the object for a stock number, with the select flag already taken off. Numbers without a
// pen or brush here, such as the stock fonts, come back as Other, and selecting those changes
// nothing.
GdiObject StockObject(std::uint32_t index)
{
    GdiObject o;
    switch (index) {
    case 0: o.kind = GdiObject::Brush; o.brush = QBrush(Qt::white); break;
    case 1: o.kind = GdiObject::Brush; o.brush = QBrush(QColor(192, 192, 192)); break;
    case 2: o.kind = GdiObject::Brush; o.brush = QBrush(QColor(128, 128, 128)); break;
    case 3: o.kind = GdiObject::Brush; o.brush = QBrush(QColor(64, 64, 64)); break;
    case 4: o.kind = GdiObject::Brush; o.brush = QBrush(Qt::black); break;
    case 5: o.kind = GdiObject::Brush; o.brush = QBrush(Qt::NoBrush); break;
    case 6: o.kind = GdiObject::Pen; o.pen = MakePen(0, 0, 0xFFFFFF); break;
    case 7: o.kind = GdiObject::Pen; o.pen = MakePen(0, 0, 0); break;
    case 8: o.kind = GdiObject::Pen; o.pen = QPen(Qt::NoPen); break;
    default: o.kind = GdiObject::Other; break;
    }
    return o;
}

// The device context the records change.
struct DcState
{
    // The starting state is a black one-pixel pen and a white brush, so a file that selects
    // nothing still outlines and fills its shapes.
    QPen pen = MakePen(0, 0, 0);
    QBrush brush = QBrush(Qt::white);
    Qt::FillRule fill = Qt::OddEvenFill;
    MetafileMapMode mapMode = MetafileMapMode::Text;
    QPointF windowOrg, viewportOrg;
    QSizeF windowExt{1, 1}, viewportExt{1, 1};
    // Tells a window the file has set from the 1 x 1 default above, which must not be taken for
    // the picture's size.
    bool windowExtSet = false;
    QPointF current;
};

class Player
{
public:
    Player(QPainter *painter, const QRectF &dest) : m_painter(painter), m_dest(dest) {}

    void PlayWmf(const QByteArray &data, MetafileInfo *info);
    void PlayEmf(const QByteArray &data, MetafileInfo *info);

private:
    // Logical coordinates to the picture's own space (WMF: logical; EMF: reference device).
    QTransform LogicalToSpace() const
    {
        QTransform t;
        if (m_emf) {
            if (m_dc.mapMode == MetafileMapMode::Text) {
                // In text mode one logical unit is one device pixel, so only the origins count and
                // the extents are left out.
                t.translate(m_dc.viewportOrg.x() - m_dc.windowOrg.x(), m_dc.viewportOrg.y() - m_dc.windowOrg.y());
            } else {
                // Other modes scale by viewport over window: with both origins at 0, a window 1000
                // wide and a viewport 500 wide, x = 200 lands on 100. A window extent of 0 would
                // divide by zero, so the scale is then 1.
                const double sx = m_dc.windowExt.width() != 0 ? m_dc.viewportExt.width() / m_dc.windowExt.width() : 1;
                const double sy = m_dc.windowExt.height() != 0 ? m_dc.viewportExt.height() / m_dc.windowExt.height() : 1;
                // Each QTransform call is applied before those already made, so a point first
                // loses the window origin, is then scaled, and last gains the viewport origin.
                t.translate(m_dc.viewportOrg.x(), m_dc.viewportOrg.y());
                t.scale(sx, sy);
                t.translate(-m_dc.windowOrg.x(), -m_dc.windowOrg.y());
            }
            return t;
        }
        return t; // a WMF's space is its window, set below
    }

    // The rectangle that is stretched over the destination. For a WMF, a window set by a record
    // takes the place of the placeable bounds, and is read afresh for each drawing, so a window
    // change in mid-file applies from there on.
    QRectF Space() const
    {
        if (!m_emf && m_dc.windowExtSet)
            return QRectF(m_dc.windowOrg, m_dc.windowExt);
        return m_space;
    }

    // Puts the whole device context on the painter before each drawing. The transform is built
    // anew from the one the painter came with, so nothing piles up from one record to the next and
    // the caller's own placement is kept.
    void Apply()
    {
        if (!m_painter)
            return;
        const QRectF space = Space();
        QTransform toDest;
        // Before a WMF without placeable bounds sets its window there is no space to scale from,
        // and coordinates pass through as they are.
        if (space.width() != 0 && space.height() != 0) {
            toDest.translate(m_dest.left(), m_dest.top());
            // A negative extent turns the axis round: for a window with origin y 100 and height
            // -100, y = 100 falls on the top of the destination and y = 0 on its bottom.
            toDest.scale(m_dest.width() / space.width(), m_dest.height() / space.height());
            toDest.translate(-space.left(), -space.top());
        }
        m_painter->setTransform(LogicalToSpace() * toDest * m_base);
        m_painter->setPen(m_dc.pen);
        m_painter->setBrush(m_dc.brush);
    }

    void DrawPath(const QPainterPath &path, bool fill)
    {
        if (!m_painter)
            return;
        Apply();
        if (fill) {
            m_painter->drawPath(path);
        } else {
            // Has to follow Apply, which sets the brush; drawPath would otherwise fill an open
            // line as if it were closed.
            m_painter->setBrush(Qt::NoBrush);
            m_painter->drawPath(path);
        }
    }

    // The closed flag decides both things: a polygon is closed and filled, a polyline is left open
    // and only stroked. No points draw nothing.
    void Polygon(const QPolygonF &points, bool closed)
    {
        QPainterPath path;
        path.setFillRule(m_dc.fill);
        if (points.isEmpty())
            return;
        path.moveTo(points.front());
        for (int i = 1; i < points.size(); ++i)
            path.lineTo(points[i]);
        if (closed)
            path.closeSubpath();
        DrawPath(path, closed);
    }

    // Copies the pen or brush into the device context, so deleting the table entry later does not
    // disturb what is selected. The top bit marks a stock object; a WMF index has 16 bits and
    // cannot carry it. Empty slots and other kinds leave the context unchanged.
    void Select(std::uint32_t index)
    {
        GdiObject o;
        if (index & 0x80000000u)
            o = StockObject(index & 0x7FFFFFFFu);
        else if (index < m_objects.size())
            o = m_objects[index];
        else
            throw Damaged{"An object index outside the table"};
        if (o.kind == GdiObject::Pen)
            m_dc.pen = o.pen;
        else if (o.kind == GdiObject::Brush)
            m_dc.brush = o.brush;
    }

    // A WMF does not say where a new object goes, while later records name it by number, so the
    // slot must be found by GDI's own rule. With slots 0 to 2 taken and 1 deleted, the next object
    // gets 1 and the one after it 3. An EMF names the slot, and what was there is replaced.
    void Store(const GdiObject &o, std::int64_t index)
    {
        if (index < 0) { // WMF: the lowest free slot
            for (auto &slot : m_objects)
                if (slot.kind == GdiObject::Empty) {
                    slot = o;
                    return;
                }
            m_objects.push_back(o);
            return;
        }
        // The limit keeps one damaged index from growing the table to billions of entries.
        if (index > 65535)
            throw Damaged{"An object index outside the table"};
        if (std::size_t(index) >= m_objects.size())
            m_objects.resize(std::size_t(index) + 1);
        m_objects[std::size_t(index)] = o;
    }

    // Frees the slot without shifting the others, since later records still use their numbers.
    // Indexes outside the table, stock objects among them, are ignored.
    void Delete(std::uint32_t index)
    {
        if (index < m_objects.size())
            m_objects[index] = GdiObject();
    }

    void SaveDc() { m_saved.push_back(m_dc); }
    // n below 0 counts back from the last state saved, n above 0 names a saved state; any count a
    // damaged file gives (the lowest int too) pops no more than the states saved.
    void RestoreDc(int n)
    {
        // With three states saved, -1 pops one. Naming state 2 pops 3 - 2 + 1 = 2, so state 2
        // becomes current and state 1 stays saved. The negation is done in 64 bits because the
        // lowest int has no positive twin.
        std::int64_t pops = n < 0 ? -std::int64_t(n) : std::int64_t(m_saved.size()) - n + 1;
        while (pops-- > 0 && !m_saved.empty()) {
            m_dc = m_saved.back();
            m_saved.pop_back();
        }
    }

    // Null when the file is only being measured; the records are then read and checked in full,
    // but nothing is drawn.
    QPainter *m_painter;
    QRectF m_dest;
    // The painter's transform on entry, which Apply puts after the picture's own. It must be taken
    // before the first record draws, since drawing overwrites the painter's transform.
    QTransform m_base;
    bool m_emf = false;
    // The placeable bounds of a WMF, or the frame of an EMF in pixels of its reference device.
    // Stays null for a WMF without a placeable header.
    QRectF m_space;
    DcState m_dc;
    std::vector<DcState> m_saved;
    std::vector<GdiObject> m_objects;
};

// Reads the optional placeable header, then the 18-byte header, then records up to the end record.
// Whatever follows the end record is not looked at. Info may be null when only drawing is wanted.
void Player::PlayWmf(const QByteArray &data, MetafileInfo *info)
{
    const std::size_t size = std::size_t(data.size());
    std::size_t pos = 0;
    // The scale for a file without a placeable header, where nothing states one.
    double unitsPerInch = 1440;
    Bytes all(data, 0, size);
    if (size >= 4 && all.U32(0) == kPlaceableKey) {
        Bytes p(data, 0, 22);
        const double l = p.I16(6), t = p.I16(8), r = p.I16(10), b = p.I16(12);
        unitsPerInch = p.U16(14);
        // Either a zero resolution or a box without width or height would lead to a division by
        // zero or an empty picture.
        if (unitsPerInch == 0 || r == l || b == t)
            throw Damaged{"An empty placeable header"};
        m_space = QRectF(QPointF(std::min(l, r), std::min(t, b)), QPointF(std::max(l, r), std::max(t, b)));
        pos = 22;
    }
    // The inner min keeps the subtraction from wrapping when the file stops inside the placeable
    // header; the window is then empty and the first read throws.
    Bytes header(data, pos, std::min<std::size_t>(18, size - std::min(pos, size)));
    const std::uint16_t type = header.U16(0), words = header.U16(2);
    // The header gives its own length in 16-bit words, and 9 words are the 18 bytes skipped below.
    if ((type != 1 && type != 2) || words != 9)
        throw Damaged{"Not a metafile header"};
    pos += 18;
    if (m_painter)
        m_base = m_painter->transform();

    bool ended = false;
    while (!ended) {
        if (size - pos < 6)
            throw Damaged{"The metafile ends without its end record"};
        Bytes head(data, pos, 6);
        // Record sizes count 16-bit words, head included. Doubling in 64 bits cannot overflow, and
        // the minimum of 6 bytes means each round moves forward, so the loop must end.
        const std::uint64_t bytes = std::uint64_t(head.U32(0)) * 2;
        if (bytes < 6 || bytes > size - pos)
            throw Damaged{"A record reaches past the end of the file"};
        Bytes r(data, pos, std::size_t(bytes));
        const std::uint16_t fn = r.U16(4);
        // Parameter i of the record, counted from 0 after the 6-byte head. WMF stores the
        // arguments last to first, so y comes before x, and points are read as P(1), P(0).
        auto P = [&](int i) { return double(r.I16(6 + 2 * std::size_t(i))); };
        switch (fn) {
        case 0x0000: // META_EOF
            ended = true;
            break;
        case 0x020B: // META_SETWINDOWORG
            m_dc.windowOrg = QPointF(P(1), P(0));
            break;
        case 0x020C: // META_SETWINDOWEXT
            m_dc.windowExt = QSizeF(P(1), P(0));
            // A window with a zero side does not count as set, and the placeable bounds serve
            // again.
            m_dc.windowExtSet = m_dc.windowExt.width() != 0 && m_dc.windowExt.height() != 0;
            break;
        case 0x0103: // META_SETMAPMODE
            m_dc.mapMode = MetafileMapMode(r.I16(6));
            break;
        case 0x0106: // META_SETPOLYFILLMODE
            m_dc.fill = r.U16(6) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
            break;
        case 0x02FA: { // META_CREATEPENINDIRECT
            GdiObject o{GdiObject::Pen, MakePen(r.U16(6), r.I16(8), r.U32(12)), {}};
            Store(o, -1);
            break;
        }
        case 0x02FC: { // META_CREATEBRUSHINDIRECT
            GdiObject o{GdiObject::Brush, {}, MakeBrush(r.U16(6), r.U32(8), r.U16(12))};
            Store(o, -1);
            break;
        }
        case 0x00F7: // META_CREATEPALETTE
        case 0x02FB: // META_CREATEFONTINDIRECT
        case 0x0142: // META_DIBCREATEPATTERNBRUSH
        case 0x06FF: // META_CREATEREGION
            // Objects that are not played still take a slot; without it, each later object would
            // get too low a number and the select records would pick the wrong ones.
            Store(GdiObject{GdiObject::Other, {}, {}}, -1);
            break;
        case 0x012D: // META_SELECTOBJECT
            Select(r.U16(6));
            break;
        case 0x01F0: // META_DELETEOBJECT
            Delete(r.U16(6));
            break;
        case 0x0214: // META_MOVETO
            m_dc.current = QPointF(P(1), P(0));
            break;
        case 0x0213: { // META_LINETO
            const QPointF to(P(1), P(0));
            Polygon(QPolygonF{m_dc.current, to}, false);
            m_dc.current = to;
            break;
        }
        case 0x041B: { // META_RECTANGLE: bottom, right, top, left
            QPainterPath path;
            // Normalized, because the corners may come in either order.
            path.addRect(QRectF(QPointF(P(3), P(2)), QPointF(P(1), P(0))).normalized());
            DrawPath(path, true);
            break;
        }
        case 0x061C: { // META_ROUNDRECT: height, width, bottom, right, top, left
            QPainterPath path;
            // The record gives the full width and height of the corner ellipse, and Qt wants
            // radii: 20 by 10 becomes 10 by 5.
            path.addRoundedRect(QRectF(QPointF(P(5), P(4)), QPointF(P(3), P(2))).normalized(), P(1) / 2, P(0) / 2);
            DrawPath(path, true);
            break;
        }
        case 0x0418: { // META_ELLIPSE: bottom, right, top, left
            QPainterPath path;
            path.addEllipse(QRectF(QPointF(P(3), P(2)), QPointF(P(1), P(0))).normalized());
            DrawPath(path, true);
            break;
        }
        case 0x0324:   // META_POLYGON
        case 0x0325: { // META_POLYLINE
            const int n = r.I16(6);
            // The points start after 6 bytes of head and 2 of count, at 4 bytes each, so 3 points
            // need a record of 20 bytes. The signed count can be negative and is ruled out first.
            if (n < 0 || std::size_t(8 + 4 * n) > r.Size())
                throw Damaged{"A point count the record cannot hold"};
            QPolygonF points;
            for (int i = 0; i < n; ++i)
                points << QPointF(r.I16(8 + 4 * std::size_t(i)), r.I16(10 + 4 * std::size_t(i)));
            Polygon(points, fn == 0x0324);
            break;
        }
        case 0x0538: { // META_POLYPOLYGON
            const int polys = r.U16(6);
            // The points follow the list of counts: for two polygons the counts are at 8 and 10
            // and the points begin at 12.
            std::size_t at = 8 + 2 * std::size_t(polys);
            // All the polygons go into one path, so that the fill rule works across them and an
            // inner one can cut a hole.
            QPainterPath path;
            path.setFillRule(m_dc.fill);
            for (int k = 0; k < polys; ++k) {
                const int n = r.U16(8 + 2 * std::size_t(k));
                if (at + 4 * std::size_t(n) > r.Size())
                    throw Damaged{"A point count the record cannot hold"};
                for (int i = 0; i < n; ++i) {
                    const QPointF p(r.I16(at), r.I16(at + 2));
                    at += 4;
                    i == 0 ? path.moveTo(p) : path.lineTo(p);
                }
                path.closeSubpath();
            }
            DrawPath(path, true);
            break;
        }
        case 0x001E: // META_SAVEDC
            SaveDc();
            break;
        case 0x0127: // META_RESTOREDC
            RestoreDc(r.I16(6));
            break;
        default: // every other record is skipped (docs/vector-pictures.md)
            break;
        }
        pos += std::size_t(bytes);
    }
    // Raised only while measuring, when neither the placeable header nor a window record says how
    // large the picture is.
    if (m_space.isNull() && !m_dc.windowExtSet && !m_painter)
        throw Damaged{"The metafile gives no extent"};
    if (info) {
        info->kind = METAFILE_WMF;
        QRectF space = m_space;
        // Falls back to the window in force at the end of the file; its extents may be negative,
        // hence normalized.
        if (space.isNull())
            space = QRectF(m_dc.windowOrg, m_dc.windowExt).normalized();
        // The size is in units of 0.01 mm, 2540 to the inch: a box 1000 by 500 at 1000 units per
        // inch gives 2540 by 1270, which is 25.4 by 12.7 mm.
        info->naturalSize = QSizeF(space.width() * 2540.0 / unitsPerInch, space.height() * 2540.0 / unitsPerInch);
    }
}

// Takes the frame and the reference device from the header, then plays the records up to the end
// record. Unlike WMF, sizes are in bytes, objects name their slots and x comes before y.
void Player::PlayEmf(const QByteArray &data, MetafileInfo *info)
{
    m_emf = true;
    const std::size_t size = std::size_t(data.size());
    if (size < 88)
        throw Damaged{"Too short for a metafile header"};
    Bytes h(data, 0, 88);
    const std::uint32_t headerBytes = h.U32(4);
    if (h.U32(0) != 1 || h.U32(40) != kEmfSignature || headerBytes < 88 || headerBytes > size || headerBytes % 4)
        throw Damaged{"Not a metafile header"};
    const QRectF frame(QPointF(h.I32(24), h.I32(28)), QPointF(h.I32(32), h.I32(36)));
    const double devW = h.I32(72), devH = h.I32(76), mmW = h.I32(80), mmH = h.I32(84);
    if (!(frame.width() > 0) || !(frame.height() > 0) || devW <= 0 || devH <= 0 || mmW <= 0 || mmH <= 0)
        throw Damaged{"An empty metafile frame"};
    // The frame (0.01 mm) on the reference device.
    const double sx = devW / (mmW * 100.0), sy = devH / (mmH * 100.0);
    // Record coordinates end up in device pixels, so the frame must be in them too. A device 1920
    // pixels and 480 mm wide has 1920 / 48000 = 0.04 pixels per 0.01 mm, and a frame 10000 wide
    // (100 mm) covers 400 pixels.
    m_space = QRectF(frame.left() * sx, frame.top() * sy, frame.width() * sx, frame.height() * sy);
    if (m_painter)
        m_base = m_painter->transform();

    // The header is itself the first record and may be longer than the 88 bytes read, so its own
    // size says where the next one starts.
    std::size_t pos = headerBytes;
    bool ended = false;
    while (!ended) {
        if (size - pos < 8)
            throw Damaged{"The metafile ends without its end record"};
        Bytes head(data, pos, 8);
        const std::uint32_t type = head.U32(0), bytes = head.U32(4);
        // The size includes the 8-byte head and must be a multiple of 4; the lower bound also
        // keeps the loop moving.
        if (bytes < 8 || bytes % 4 || bytes > size - pos)
            throw Damaged{"A record reaches past the end of the file"};
        Bytes r(data, pos, bytes);
        auto Points = [&](std::size_t countAt, std::size_t pointsAt, bool shortPoints) {
            const std::uint32_t n = r.U32(countAt);
            const std::size_t each = shortPoints ? 4 : 8;
            // Dividing the room left avoids the overflow that multiplying a huge count could
            // bring. A 60-byte record with short points from 28 on holds at most (60 - 28) / 4 =
            // 8.
            if (n > (r.Size() - std::min(pointsAt, r.Size())) / each)
                throw Damaged{"A point count the record cannot hold"};
            QPolygonF points;
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::size_t at = pointsAt + each * i;
                points << (shortPoints ? QPointF(r.I16(at), r.I16(at + 2)) : QPointF(r.I32(at), r.I32(at + 4)));
            }
            return points;
        };
        auto Rect = [&](std::size_t at) {
            return QRectF(QPointF(r.I32(at), r.I32(at + 4)), QPointF(r.I32(at + 8), r.I32(at + 12))).normalized();
        };
        switch (type) {
        case 14: // EMR_EOF
            ended = true;
            break;
        case 3:  // EMR_POLYGON
        case 4:  // EMR_POLYLINE
            Polygon(Points(24, 28, false), type == 3);
            break;
        case 86: // EMR_POLYGON16
        case 87: // EMR_POLYLINE16
            Polygon(Points(24, 28, true), type == 86);
            break;
        case 89: { // EMR_POLYLINETO16
            QPolygonF points = Points(24, 28, true);
            // The line starts at the current position and leaves it at the last point. Prepending
            // also means that the list is not empty when back() is called; with no points in the
            // record the position stays put.
            points.prepend(m_dc.current);
            Polygon(points, false);
            m_dc.current = points.back();
            break;
        }
        case 8:    // EMR_POLYPOLYGON
        case 91: { // EMR_POLYPOLYGON16
            const bool shortPoints = type == 91;
            const std::uint32_t polys = r.U32(24), total = r.U32(28);
            // Bounds the number of polygons by the record's size before anything is computed or
            // looped from it.
            if (polys > r.Size() / 4)
                throw Damaged{"A polygon count the record cannot hold"};
            // The counts start at 32, 4 bytes each, and the points follow: for two polygons, at
            // 40.
            std::size_t at = 32 + 4 * std::size_t(polys);
            const std::size_t each = shortPoints ? 4 : 8;
            if (total > (r.Size() - std::min(at, r.Size())) / each)
                throw Damaged{"A point count the record cannot hold"};
            QPainterPath path;
            path.setFillRule(m_dc.fill);
            // Summed in 64 bits, so that large 32-bit counts cannot wrap back under the total.
            // Each count is checked before its points are read.
            std::uint64_t used = 0;
            for (std::uint32_t k = 0; k < polys; ++k) {
                const std::uint32_t n = r.U32(32 + 4 * std::size_t(k));
                used += n;
                if (used > total)
                    throw Damaged{"Polygon counts beyond the points given"};
                for (std::uint32_t i = 0; i < n; ++i) {
                    const QPointF p = shortPoints ? QPointF(r.I16(at), r.I16(at + 2)) : QPointF(r.I32(at), r.I32(at + 4));
                    at += each;
                    i == 0 ? path.moveTo(p) : path.lineTo(p);
                }
                path.closeSubpath();
            }
            DrawPath(path, true);
            break;
        }
        case 9: // EMR_SETWINDOWEXTEX
            m_dc.windowExt = QSizeF(r.I32(8), r.I32(12));
            break;
        case 10: // EMR_SETWINDOWORGEX
            m_dc.windowOrg = QPointF(r.I32(8), r.I32(12));
            break;
        case 11: // EMR_SETVIEWPORTEXTEX
            m_dc.viewportExt = QSizeF(r.I32(8), r.I32(12));
            break;
        case 12: // EMR_SETVIEWPORTORGEX
            m_dc.viewportOrg = QPointF(r.I32(8), r.I32(12));
            break;
        case 17: // EMR_SETMAPMODE
            m_dc.mapMode = MetafileMapMode(r.I32(8));
            break;
        case 19: // EMR_SETPOLYFILLMODE
            m_dc.fill = r.U32(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
            break;
        case 27: // EMR_MOVETOEX
            m_dc.current = QPointF(r.I32(8), r.I32(12));
            break;
        case 54: { // EMR_LINETO
            const QPointF to(r.I32(8), r.I32(12));
            Polygon(QPolygonF{m_dc.current, to}, false);
            m_dc.current = to;
            break;
        }
        case 33: // EMR_SAVEDC
            SaveDc();
            break;
        case 34: // EMR_RESTOREDC
            RestoreDc(r.I32(8));
            break;
        case 37: // EMR_SELECTOBJECT
            Select(r.U32(8));
            break;
        case 38: // EMR_CREATEPEN: index, style, width (x of a POINTL), colour
            // The unsigned index widens to a 64-bit value that is not negative, so Store uses the
            // slot named and does not search for a free one.
            Store(GdiObject{GdiObject::Pen, MakePen(r.U32(12), r.I32(16), r.U32(24)), {}}, r.U32(8));
            break;
        case 95: // EMR_EXTCREATEPEN: index, bitmap offsets and sizes, style, width, brush style, colour
            Store(GdiObject{GdiObject::Pen, MakePen(r.U32(28), r.U32(32), r.U32(40)), {}}, r.U32(8));
            break;
        case 39: // EMR_CREATEBRUSHINDIRECT: index, style, colour, hatch
            Store(GdiObject{GdiObject::Brush, {}, MakeBrush(r.U32(12), r.U32(16), r.U32(20))}, r.U32(8));
            break;
        case 40: // EMR_DELETEOBJECT
            Delete(r.U32(8));
            break;
        case 42: { // EMR_ELLIPSE
            QPainterPath path;
            path.addEllipse(Rect(8));
            DrawPath(path, true);
            break;
        }
        case 43: { // EMR_RECTANGLE
            QPainterPath path;
            path.addRect(Rect(8));
            DrawPath(path, true);
            break;
        }
        case 44: { // EMR_ROUNDRECT
            QPainterPath path;
            path.addRoundedRect(Rect(8), r.I32(24) / 2.0, r.I32(28) / 2.0);
            DrawPath(path, true);
            break;
        }
        // The real header was passed over before the loop, so meeting its type here means damage.
        case 1:
            throw Damaged{"A second metafile header"};
        default: // every other record is skipped (docs/vector-pictures.md)
            break;
        }
        pos += bytes;
    }
    if (info) {
        info->kind = METAFILE_EMF;
        // The frame is already in units of 0.01 mm, the same as the size given for a WMF.
        info->naturalSize = frame.size();
    }
}

} // namespace

// Looks at the leading bytes alone, so a file named as a metafile here can still be refused when
// it is played. The length tests come first because a read past the end would throw out of this
// function, which has no handler.
MetafileKind SniffMetafile(const QByteArray &bytes)
{
    if (bytes.size() >= 44) {
        Bytes b(bytes, 0, std::size_t(bytes.size()));
        if (b.U32(0) == 1 && b.U32(40) == kEmfSignature)
            return METAFILE_EMF;
    }
    if (bytes.size() >= 18) {
        Bytes b(bytes, 0, std::size_t(bytes.size()));
        if (b.U32(0) == kPlaceableKey)
            return METAFILE_WMF;
        // A WMF without the placeable key has only small numbers to go by, so type, header length
        // and version must all fit.
        if ((b.U16(0) == 1 || b.U16(0) == 2) && b.U16(2) == 9 && (b.U16(4) == 0x0100 || b.U16(4) == 0x0300))
            return METAFILE_WMF;
    }
    return METAFILE_NONE;
}

// Plays the whole file without a painter, which checks each record up to the end record as well as
// finding the size. Both output pointers may be null; info is written only on success, and error
// only on failure.
bool ReadMetafile(const QByteArray &bytes, MetafileInfo *info, QString *error)
{
    MetafileInfo read;
    try {
        Player player(nullptr, QRectF());
        switch (SniffMetafile(bytes)) {
        case METAFILE_WMF:
            player.PlayWmf(bytes, &read);
            break;
        case METAFILE_EMF:
            player.PlayEmf(bytes, &read);
            break;
        default:
            throw Damaged{"Not a metafile"};
        }
    } catch (const Damaged &d) {
        if (error)
            *error = QString::fromLatin1(d.why);
        return false;
    }
    if (!(read.naturalSize.width() > 0) || !(read.naturalSize.height() > 0)) {
        if (error)
            *error = QStringLiteral("The metafile has no size");
        return false;
    }
    if (info)
        *info = read;
    return true;
}

// The trial run costs a second pass, but a damaged file is turned away before its first shape is
// drawn.
void PlayMetafile(const QByteArray &bytes, QPainter &painter, const QRectF &dest)
{
    if (!ReadMetafile(bytes, nullptr, nullptr))
        return;
    painter.save();
    try {
        Player player(&painter, dest);
        if (SniffMetafile(bytes) == METAFILE_EMF)
            player.PlayEmf(bytes, nullptr);
        else
            player.PlayWmf(bytes, nullptr);
    } catch (const Damaged &) {
        // Checked above; nothing more is drawn.
    }
    // Stands after the handler, so the painter gets its state back whether or not the playing was
    // cut short.
    painter.restore();
}

} // namespace jvqImage

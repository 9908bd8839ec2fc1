/*
 * Lays the characters of a rich text along a circular arc and draws each one turned to follow it.
 * Letters measures the characters at a fixed layout height, DrawHeight turns the frame and those
 * measures into a character height, and Paint scales the letters by that height over the layout
 * height. The fit test and the painting both walk the letters through PlaceLetters, so what is
 * tested is what is drawn. The setters and Load hold kerning, alignment and sweep to the same
 * ranges. The free functions at the end carry the content to and from a plain text object.
 */
#include "engine/imaging/CurvedText.h"

#include "engine/imaging/PageRender.h"
#include "engine/imaging/TextLayoutEngine.h"

#include "common/Archive.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <map>

namespace jvqImage {

namespace {

[[noreturn]] void Invalid(const char *what)
{
    ThrowComError(E_FILE_INVALID, QStringLiteral("jvqImage"), QString::fromLatin1(what), IID_ICurvedText);
}

// Each drawn character with its advance and font at the fixed layout resolution.
struct Letter
{
    QChar ch;
    QFont font;
    QColor color;
    double advance = 0; // with the kerning
    double glyph = 0;   // the letter's own advance
    QRectF ink;         // where the letter inks, drawn from its baseline's left end
};

// The last of the GetCount() characters is left out, just as the copies below stop at GetCount() -
// 1. Ascent and descent are the largest among the kept letters and stay 0 when none is kept, which
// DrawHeight takes as nothing to draw.
std::vector<Letter> Letters(const RichTextContent &content, double kerning, double *ascent, double *descent)
{
    std::vector<Letter> letters;
    const double largest = content.LargestSize();
    *ascent = *descent = 0;
    for (int i = 0; i + 1 < content.GetCount(); ++i) {
        const QChar ch = content.Chars().at(i);
        if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n'))
            continue; // one line along the arc
        const TEXT_FORMAT &f = content.FormatAt(i);
        Letter l;
        l.ch = ch;
        l.font = LayoutFont(f, largest);
        // Red is in the low byte, then green, then blue: 0x0000FF is pure red, 0xFF0000 pure blue.
        l.color = QColor(int(f.color & 0xFF), int((f.color >> 8) & 0xFF), int((f.color >> 16) & 0xFF));
        const QFontMetricsF metrics(l.font);
        l.glyph = metrics.horizontalAdvance(ch);
        // The full cell from ascent to descent is joined to the ink, so a space, which inks
        // nothing, still takes room in the fit, and a slanted letter reaching past its advance is
        // counted too.
        l.ink = metrics.boundingRect(ch).united(QRectF(0, -metrics.ascent(), l.glyph, metrics.ascent() + metrics.descent()));
        // Only the step to the next letter takes the kerning; the letter itself is not stretched
        // but centred in its step.
        l.advance = l.glyph * kerning;
        *ascent = std::max(*ascent, double(metrics.ascent()));
        *descent = std::max(*descent, double(metrics.descent()));
        letters.push_back(l);
    }
    return letters;
}

// The arc over the frame's width: radius and how far its middle rises above its ends.
void Arc(const QRectF &rect, double sweep, double *radius, double *rise)
{
    // Half the frame's width lies opposite half the swept angle, hence the sine. A frame 200 wide
    // at a sweep of 0.25 has a half angle of 45 degrees, a radius of 141.4 and a rise of 41.4. The
    // sweep must be above 0, or the sine is 0 and there is no radius.
    const double half = M_PI * sweep; // half the swept angle
    *radius = rect.width() / 2 / std::sin(half);
    *rise = *radius * (1 - std::cos(half));
}

// Walks the letters as they are drawn at this scale: each letter's point on the baseline
// circle and its turn (0 at the top of the arc), as `place` (letter, point, turn) takes them.
template <class Place>
void PlaceLetters(const std::vector<Letter> &letters, const QRectF &rect, double scale, double ascent, double sweep,
                  std::int32_t alignment, Place &&place)
{
    // The whole width is needed before the first letter is placed, as centred and right-aligned
    // text start from the length the arc has left over.
    double width = 0;
    for (const Letter &l : letters)
        width += l.advance * scale;
    double radius = 0, rise = 0;
    Arc(rect, sweep, &radius, &rise);
    // The baseline's circle: its top touches the frame's top plus the tallest ascent.
    const QPointF centre(rect.center().x(), rect.top() + ascent * scale + radius);
    // The swept part of the full circle: 222.1 for a radius of 141.4 at a sweep of 0.25.
    const double length = radius * 2 * M_PI * sweep;
    double along = alignment == std::int32_t(ALIGN_LEFT) ? 0
        : alignment == std::int32_t(ALIGN_RIGHT)         ? length - width
                                                          : (length - width) / 2;
    for (const Letter &l : letters) {
        const double advance = l.advance * scale;
        // The letter's middle sets its angle, so it leans evenly about its own centre. Taking off
        // half the swept angle puts 0 at the top: halfway along an arc of 222.1, the distance over
        // the radius is 0.785, which less pi * 0.25 is 0.
        const double angle = (along + advance / 2) / radius - M_PI * sweep;
        place(l, QPointF(centre.x() + radius * std::sin(angle), centre.y() - radius * std::cos(angle)), angle);
        along += advance;
    }
}

// Whether every letter's box (its cell and its ink, turned with it) lies inside the frame at
// this scale. The arc's own fit keeps the baseline inside; the letters at its ends lean
// outwards and may not be.
bool LettersInside(const std::vector<Letter> &letters, const QRectF &rect, double scale, double ascent, double sweep,
                   std::int32_t alignment)
{
    // Half a pixel of slack on each side, so rounding does not fail a letter that just touches the
    // edge.
    const QRectF room = rect.adjusted(-0.5, -0.5, 0.5, 0.5);
    bool inside = true;
    PlaceLetters(letters, rect, scale, ascent, sweep, alignment, [&](const Letter &l, QPointF at, double angle) {
        const double c = std::cos(angle), si = std::sin(angle);
        // Moved left by half the glyph as Paint does, so the tested box is the drawn one. Each
        // corner is then scaled, turned and moved to the letter's point, the same order in which
        // Paint's transforms act on the glyph.
        const QRectF box = l.ink.translated(-l.glyph / 2, 0);
        for (const QPointF &p : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
            const double x = p.x() * scale, y = p.y() * scale;
            if (!room.contains(QPointF(at.x() + x * c - y * si, at.y() + x * si + y * c)))
                inside = false;
        }
    });
    return inside;
}

} // namespace

CurvedTextObject::CurvedTextObject()
{
    m_size = TJvqSize(UNITS_INCH, 3, 1.5, 0);
}

CurvedTextObject::CurvedTextObject(const CurvedTextObject &other)
    : IUnknown(), IFrameObject(), RichTextObject(other), m_kerning(other.m_kerning), m_alignment(other.m_alignment),
      m_sweep(other.m_sweep)
{
}

std::shared_ptr<FrameObjectBase> CurvedTextObject::CloneInto(CloneMap &) const
{
    // The copy constructor is protected, so make_shared could not reach it.
    return std::shared_ptr<CurvedTextObject>(new CurvedTextObject(*this));
}

std::shared_ptr<CurvedTextObject> CreateCurvedText()
{
    return std::make_shared<CurvedTextObject>();
}

void CurvedTextObject::SetKerning(double kerning)
{
    // NaN passes both range comparisons and is refused only by the finite test.
    if (!std::isfinite(kerning) || kerning < 0 || kerning > 100)
        Fail(E_INVALIDARG, QStringLiteral("Invalid kerning"));
    m_kerning = kerning;
    Changed();
}

void CurvedTextObject::SetAlignment(std::int32_t alignment)
{
    if (alignment < std::int32_t(ALIGN_LEFT) || alignment > std::int32_t(ALIGN_RIGHT))
        Fail(E_INVALIDARG, QStringLiteral("Invalid alignment"));
    m_alignment = alignment;
    Changed();
}

void CurvedTextObject::SetSweep(double turns)
{
    // The negated comparison refuses NaN as well. Above half a turn the arc would bulge out wider
    // than the frame it is meant to span.
    if (!(turns > 0) || turns > 0.5)
        Fail(E_INVALIDARG, QStringLiteral("Invalid arc sweep"));
    m_sweep = turns;
    Changed();
}

void CurvedTextObject::InsertText(const QString &text, int length)
{
    Append(length < 0 ? text : text.left(length));
}

// Takes the smaller of two limits, the height left beside the arc's rise and the arc's length,
// multiplies it by the scaling, then shrinks it if a letter leaves the frame. A scaling above 1
// therefore enlarges the text only as far as it still fits.
double CurvedTextObject::DrawHeight(const QRectF &rect) const
{
    if (rect.isEmpty())
        return 0;
    double ascent = 0, descent = 0;
    const std::vector<Letter> letters = Letters(m_content, m_kerning, &ascent, &descent);
    double width = 0;
    for (const Letter &l : letters)
        width += l.advance;
    double radius = 0, rise = 0;
    Arc(rect, m_sweep, &radius, &rise);
    // The curve itself uses up the rise; the rest is for the letters. A frame 200 by 80 at a sweep
    // of 0.5 has a rise of 100, so no room is left and nothing is drawn.
    const double room = rect.height() - rise;
    if (room <= 0 || ascent + descent <= 0)
        return 0;
    // Scales the tallest line to fill the room: with 58.6 of room and 100 of ascent plus descent,
    // the height is 0.586 of the layout height.
    double height = kTextLayoutHeight * room / (ascent + descent);
    const double length = radius * 2 * M_PI * m_sweep;
    // A kerning of 0 makes the width 0, and then the arc's length sets no limit.
    if (width > 0)
        height = std::min(height, kTextLayoutHeight * length / width);
    height *= m_scaling;
    if (!(height > 0) || !std::isfinite(height))
        return height;
    // When the text fills the arc, the letters at its ends lean out of the frame: the
    // largest height that keeps every letter inside.
    const auto inside = [&](double h) {
        return LettersInside(letters, rect, h / kTextLayoutHeight, ascent, m_sweep, m_alignment);
    };
    if (inside(height))
        return height;
    // low stays at 0 or at a height that passed, high at one that failed, so low is the one to
    // return. Forty halvings narrow the gap to height / 2^40, far below a pixel.
    double low = 0, high = height;
    for (int i = 0; i < 40; ++i) {
        const double middle = (low + high) / 2;
        (inside(middle) ? low : high) = middle;
    }
    return low;
}

void CurvedTextObject::Paint(QPainter &painter, const QRectF &rect, IRenderIcmCallback *icm)
{
    const double height = DrawHeight(rect);
    // DrawHeight can hand back 0 or a height that is not finite, and neither gives a usable scale.
    if (!(height > 0) || !std::isfinite(height))
        return;
    const double scale = height / kTextLayoutHeight;
    double ascent = 0, descent = 0;
    std::vector<Letter> letters = Letters(m_content, m_kerning, &ascent, &descent);
    if (icm) {
        // Each colour converted once for the target, as the object's pixels would be.
        std::map<QRgb, QColor> converted;
        for (Letter &l : letters) {
            const auto found = converted.find(l.color.rgba());
            l.color = found != converted.end() ? found->second
                                               : (converted[l.color.rgba()] = TransformColour(icm, l.color, this));
        }
    }
    painter.save();
    PlaceLetters(letters, rect, scale, ascent, m_sweep, m_alignment, [&](const Letter &l, QPointF at, double angle) {
        painter.save();
        // The transforms act on the glyph in the reverse of this order: it is scaled about the
        // middle of its baseline, turned, then moved to the arc. The font keeps its layout size,
        // so the advances measured in Letters hold at any scale.
        painter.translate(at);
        painter.rotate(angle * 180 / M_PI);
        painter.scale(scale, scale);
        painter.setFont(l.font);
        painter.setPen(l.color);
        painter.drawText(QPointF(-l.glyph / 2, 0), QString(l.ch));
        painter.restore();
    });
    painter.restore();
}

std::vector<QString> CurvedTextObject::DescribeContent() const
{
    std::vector<QString> lines;
    lines.push_back(QStringLiteral("curved kerning%1 align%2 sweep%3 scaling%4 units%5x%6")
                        .arg(m_kerning, 0, 'g', 10)
                        .arg(m_alignment)
                        .arg(m_sweep, 0, 'g', 10)
                        .arg(m_scaling, 0, 'g', 10)
                        .arg(m_sizeUnits.units)
                        .arg(m_sizeUnits.factor, 0, 'g', 10));
    for (QString &line : m_content.Describe())
        lines.push_back(std::move(line));
    return lines;
}

void CurvedTextObject::Save(jvq::Archive &ar) const
{
    // Load checks only the high byte, so 0x0101 would still be read and 0x0200 refused. It reads
    // the fields in exactly this order.
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteInt32(m_sizeUnits.units);
    ar.WriteDouble(m_sizeUnits.factor);
    ar.WriteDouble(m_scaling);
    ar.WriteDouble(m_kerning);
    ar.WriteInt32(m_alignment);
    ar.WriteDouble(m_sweep);
    m_content.Save(ar);
}

void CurvedTextObject::Load(jvq::Archive &ar)
{
    try {
        const std::uint16_t version = ar.ReadUInt16();
        if ((version >> 8) != 1)
            Invalid("Unknown curved text version");
        // Everything is read into locals and reaches the object only after the content has loaded,
        // so a damaged stream leaves the object as it was.
        SIZE_UNITS units;
        units.units = ar.ReadInt32();
        units.factor = ar.ReadDouble();
        const double scaling = ar.ReadDouble();
        const double kerning = ar.ReadDouble();
        const std::int32_t alignment = ar.ReadInt32();
        const double sweep = ar.ReadDouble();
        if (units.units < UNITS_DEVICE || units.units > UNITS_TWIP || !std::isfinite(units.factor) || units.factor < 0
            || !std::isfinite(scaling) || scaling < 0 || !std::isfinite(kerning) || kerning < 0 || kerning > 100
            || alignment < 0 || alignment > 2 || !(sweep > 0) || sweep > 0.5)
            Invalid("Damaged curved text settings");
        RichTextContent content;
        content.Load(ar);
        m_content = std::move(content);
        m_sizeUnits = units;
        m_scaling = scaling;
        m_kerning = kerning;
        m_alignment = alignment;
        m_sweep = sweep;
    } catch (const jvq::TArchiveException &) {
        Invalid("Damaged curved text");
    } catch (const std::bad_alloc &) {
        // A damaged length can ask for more memory than there is, so a failed allocation is
        // reported as damage.
        Invalid("Damaged curved text");
    }
    Changed();
}

namespace {

// Every format run of `from` set on the same range of `to`.
template <typename From, typename To>
void CopyRuns(const From &from, To &to)
{
    for (const TextRange &run : from.EnumRuns(0, -1)) {
        TEXT_FORMAT f;
        f.mask = TFM_ALL;
        from.GetCharFormat(run.start, run.length, &f);
        // Set again so that the whole format is applied, whatever mask the reading left behind.
        f.mask = TFM_ALL;
        to.SetCharFormat(run.start, run.length, f);
    }
}

template <typename From, typename To>
void CopyLabels(const From &from, To &to)
{
    for (const QString &name : from.LabelNames())
        for (const TextRange &range : from.LabelRanges(name))
            to.SetLabel(range.start, range.length, name);
}

} // namespace

std::shared_ptr<TextObject> CopyCurvedToText(const std::shared_ptr<const CurvedTextObject> &curved)
{
    if (!curved)
        ThrowComError(E_POINTER, QStringLiteral("jvqImage"), QStringLiteral("No curved text"), IID_ICurvedText);
    auto text = CreateTextObject();
    // The characters go in first, because the runs and labels below are set by character range.
    text->SetText(curved->GetText(0, curved->GetCount() - 1));
    text->SetFitToFrame(false);
    text->SetSizeUnits(curved->GetSizeUnits());
    text->SetScaling(curved->GetScaling());
    CopyRuns(*curved, *text);
    CopyLabels(*curved, *text);
    TEXT_FORMAT insertion = curved->GetInsertionFormat();
    insertion.mask = TFM_ALL;
    text->SetInsertionFormat(insertion);
    PARA_FORMAT para;
    para.mask = PFM_ALIGNMENT;
    para.alignment = std::uint32_t(curved->GetAlignment());
    text->SetParaFormat(0, -1, para);
    return text;
}

void CopyTextToCurved(const std::shared_ptr<const TextObject> &text, const std::shared_ptr<CurvedTextObject> &curved)
{
    if (!text || !curved)
        ThrowComError(E_POINTER, QStringLiteral("jvqImage"), QStringLiteral("No text"), IID_ICurvedText);
    curved->Delete(0, -1);
    curved->SetLabel(0, -1, QString());
    // The new text has to start at 0 for the ranges copied below to fall on the same characters.
    curved->SetInsertionPoint(0);
    curved->InsertText(text->GetText(0, text->GetCount() - 1), -1);
    curved->SetSizeUnits(text->GetSizeUnits());
    curved->SetScaling(text->GetScaling());
    CopyRuns(*text, *curved);
    CopyLabels(*text, *curved);
    TEXT_FORMAT insertion = text->GetInsertionFormat();
    insertion.mask = TFM_ALL;
    curved->SetInsertionFormat(insertion);
    PARA_FORMAT para;
    // Asks about the first character's paragraph. When the mask comes back without the alignment
    // bit, the curved text keeps the alignment it had.
    text->GetParaFormat(0, 1, &para);
    if (para.mask & PFM_ALIGNMENT)
        curved->SetAlignment(std::int32_t(para.alignment));
}

} // namespace jvqImage

#include "engine/imaging/TextLayoutEngine.h"

#include <QPainter>
#include <QTextCharFormat>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace jvqImage {

namespace {

QColor LayoutColorFromRef(std::uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

Qt::Alignment ToQtAlignment(std::uint32_t a)
{
    switch (a) {
    case ALIGN_CENTER:
        return Qt::AlignHCenter;
    case ALIGN_RIGHT:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

bool IsBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

} // namespace

QFont LayoutFont(const TEXT_FORMAT &format, double largest)
{
    QFont font;
    font.setFamilies(FontFamiliesFor(format.Face()));
    const double ratio = largest > 0 ? format.size / largest : 1.0;
    // Pixel sizes do not depend on any device's resolution; hinting would.
    font.setPixelSize(std::max(1, int(std::lround(kTextLayoutHeight * ratio))));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setBold(format.effects & TFE_BOLD);
    font.setItalic(format.effects & TFE_ITALIC);
    font.setUnderline(format.effects & TFE_UNDERLINE);
    font.setStrikeOut(format.effects & TFE_STRIKE);
    font.setKerning(true);
    return font;
}

LaidOutText LayOutText(const RichTextContent &content, double lineWidth, const TextLayoutOptions &options,
                       const TextColourMap &colour)
{
    LaidOutText out;
    const QString &chars = content.Chars();
    const double largest = content.LargestSize();
    const int count = int(chars.size());
    double y = 0;
    int start = 0;
    while (start < count) {
        // A paragraph runs to its carriage return (or line feed; CR LF is one break), and the
        // last one to the closing mark.
        int end = start;
        while (end < count - 1 && !IsBreak(chars.at(end)))
            ++end;
        QString text = chars.mid(start, end - start);
        if (options.itemLayout) {
            // Inside an item spaces do not break; the first space after an item's end does.
            bool afterItem = false;
            for (int i = 0; i < text.size(); ++i) {
                if (content.FormatAt(start + i).itemBoundary) {
                    afterItem = true;
                } else if (text.at(i) == QLatin1Char(' ')) {
                    if (!afterItem)
                        text[i] = QChar(0x00A0);
                    afterItem = false;
                }
            }
        }
        auto layout = std::make_unique<QTextLayout>(text, LayoutFont(content.FormatAt(end), largest));
        QList<QTextLayout::FormatRange> ranges;
        for (int i = 0; i < text.size();) {
            int j = i + 1;
            const TEXT_FORMAT &f = content.FormatAt(start + i);
            while (j < text.size()) {
                const TEXT_FORMAT &g = content.FormatAt(start + j);
                if (g.size != f.size || g.effects != f.effects || g.color != f.color || g.Face() != f.Face())
                    break;
                ++j;
            }
            QTextLayout::FormatRange range;
            range.start = i;
            range.length = j - i;
            range.format.setFont(LayoutFont(f, largest));
            range.format.setForeground(colour ? colour(LayoutColorFromRef(f.color)) : LayoutColorFromRef(f.color));
            ranges.append(range);
            i = j;
        }
        layout->setFormats(ranges);
        QTextOption option(ToQtAlignment(content.AlignmentOfParagraphAt(end)));
        const bool wrap = options.wrap && lineWidth > 0;
        option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(lineWidth > 0 ? lineWidth : 1e7);
            line.setPosition(QPointF(0, y));
            y += line.height();
            out.width = std::max(out.width, double(line.naturalTextWidth()));
        }
        layout->endLayout();
        out.paragraphs.push_back(std::move(layout));
        out.starts.push_back(start);
        start = end + 1;
        if (end < count - 1 && chars.at(end) == QLatin1Char('\r') && chars.at(end + 1) == QLatin1Char('\n')
            && end + 1 < count - 1)
            start = end + 2;
    }
    out.height = y;
    return out;
}

double FitTextHeight(const RichTextContent &content, const QSizeF &size, const TextLayoutOptions &options)
{
    if (!(size.width() > 0) || !(size.height() > 0))
        return 0;
    const LaidOutText natural = LayOutText(content, 0, options);
    if (natural.height <= 0)
        return 0;
    const double byHeight = kTextLayoutHeight * size.height() / natural.height;
    const double byWidth = natural.width > 0 ? kTextLayoutHeight * size.width() / natural.width : byHeight;
    if (!options.wrap || byWidth >= byHeight)
        return std::min(byHeight, byWidth); // every paragraph fits on its own lines
    // Wrapping: the larger the characters, the more lines; search the largest that fits.
    double lo = byWidth, hi = byHeight;
    for (int i = 0; i < 40 && hi - lo > hi * 1e-4; ++i) {
        const double mid = (lo + hi) / 2;
        const double scale = mid / kTextLayoutHeight;
        const LaidOutText laid = LayOutText(content, size.width() / scale, options);
        if (laid.height * scale <= size.height() && laid.width * scale <= size.width() * (1 + 1e-9))
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

namespace {

bool Drawable(double height, const QRectF &rect)
{
    return height > 0 && std::isfinite(height) && !rect.isEmpty();
}

} // namespace

PlacedText PlaceText(const RichTextContent &content, const QRectF &rect, double height,
                     const TextLayoutOptions &options, int valign, const TextColourMap &colour)
{
    PlacedText placed;
    placed.rect = rect;
    placed.count = content.GetCount();
    placed.drawable = Drawable(height, rect);
    if (!placed.drawable)
        return placed;
    placed.scale = height / kTextLayoutHeight;
    placed.laid = LayOutText(content, rect.width() / placed.scale, options, colour);
    const double free = rect.height() - placed.laid.height * placed.scale;
    const double top = valign == 1 ? free / 2 : valign == 2 ? free : 0;
    placed.origin = QPointF(rect.left(), rect.top() + top);
    return placed;
}

void DrawPlacedText(const PlacedText &placed, QPainter &painter)
{
    if (!placed.drawable)
        return;
    painter.save();
    painter.translate(placed.origin);
    painter.scale(placed.scale, placed.scale);
    for (const auto &paragraph : placed.laid.paragraphs)
        paragraph->draw(&painter, QPointF(0, 0));
    painter.restore();
}

int PlacedPositionAt(const PlacedText &placed, const QPointF &point)
{
    if (!placed.drawable)
        return 0;
    const QPointF at = placed.ToLayout(point);
    const QTextLayout *best = nullptr;
    QTextLine bestLine;
    int bestStart = 0;
    for (std::size_t i = 0; i < placed.laid.paragraphs.size(); ++i) {
        const QTextLayout &layout = *placed.laid.paragraphs[i];
        for (int l = 0; l < layout.lineCount(); ++l) {
            const QTextLine line = layout.lineAt(l);
            // The first line starting below the point ends the search: the point belongs to
            // the line before it (or to the first line when it lies above the text).
            if (best && line.y() > at.y())
                break;
            best = &layout;
            bestLine = line;
            bestStart = placed.laid.starts[i];
        }
        if (best && bestLine.y() + bestLine.height() > at.y())
            break;
    }
    if (!best || !bestLine.isValid())
        return 0;
    const int cursor = bestLine.xToCursor(at.x(), QTextLine::CursorBetweenCharacters);
    return std::clamp(bestStart + cursor, 0, std::max(0, placed.count - 1));
}

QRectF PlacedCaretRect(const PlacedText &placed, int position)
{
    if (!placed.drawable)
        return QRectF(placed.rect.topLeft(), QSizeF(0, 0));
    std::size_t index = 0;
    for (std::size_t i = 0; i < placed.laid.starts.size(); ++i) {
        if (placed.laid.starts[i] <= position)
            index = i;
    }
    if (placed.laid.paragraphs.empty())
        return QRectF(placed.origin, QSizeF(0, 0));
    const QTextLayout &layout = *placed.laid.paragraphs[index];
    const int cursor = std::clamp(position - placed.laid.starts[index], 0, int(layout.text().size()));
    QTextLine line = layout.lineForTextPosition(cursor);
    if (!line.isValid())
        line = layout.lineAt(std::max(0, layout.lineCount() - 1));
    if (!line.isValid())
        return QRectF(placed.origin, QSizeF(0, 0));
    const QPointF top = placed.FromLayout(QPointF(line.cursorToX(cursor), line.y()));
    return QRectF(top, QSizeF(0, line.height() * placed.scale));
}

void DrawTextContent(const RichTextContent &content, QPainter &painter, const QRectF &rect, double height,
                     const TextLayoutOptions &options, int valign, const TextColourMap &colour)
{
    if (Drawable(height, rect))
        DrawPlacedText(PlaceText(content, rect, height, options, valign, colour), painter);
}

int TextPositionAt(const RichTextContent &content, const QRectF &rect, double height, const TextLayoutOptions &options,
                   int valign, const QPointF &point)
{
    return PlacedPositionAt(PlaceText(content, rect, height, options, valign), point);
}

QRectF TextCaretRect(const RichTextContent &content, const QRectF &rect, double height,
                     const TextLayoutOptions &options, int valign, int position)
{
    return PlacedCaretRect(PlaceText(content, rect, height, options, valign), position);
}

} // namespace jvqImage

#pragma once
// Lays a rich text out with QTextLayout at one fixed resolution: the largest character size
// of the text is laid out at kTextLayoutHeight pixels and the result is scaled to the
// character height wanted. Paragraphs end at carriage returns; the closing mark is not drawn.

#include "engine/imaging/TextObject.h"

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace jvqImage {

inline constexpr double kTextLayoutHeight = 1000.0;

struct TextLayoutOptions
{
    bool wrap = true;
    bool itemLayout = false; // list items (ended by an item-boundary mark) never break
};

/// The font of a character format with the largest size of the text at `largest`.
QFont LayoutFont(const TEXT_FORMAT &format, double largest);

/// A text laid out at the fixed resolution.
struct LaidOutText
{
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    std::vector<int> starts; // the content position of each paragraph's first character
    std::vector<std::uint32_t> alignments; // each paragraph's alignment
    double width = 0;  // widest line
    double height = 0; // all lines
};

/// The colour a character format's colour is drawn in (the target's conversion of it).
using TextColourMap = std::function<QColor(const QColor &)>;

/// `lineWidth` in layout pixels; 0 lays every paragraph out on lines as long as it needs.
/// `colour`, when given, converts the characters' colours.
LaidOutText LayOutText(const RichTextContent &content, double lineWidth, const TextLayoutOptions &options,
                       const TextColourMap &colour = {});

/// The largest character height (in the units of `size`) at which the text fits `size`. The
/// answers for the last texts and frames are kept (per thread), so asking again about an
/// unchanged text costs no layout, and a changed text is shaped once for the whole search.
double FitTextHeight(const RichTextContent &content, const QSizeF &size, const TextLayoutOptions &options);

/// A text laid out for one rectangle and character height, and where its layout pixels land
/// in it. Drawing, caret and hit test all read it, so the caret sits on what was drawn, and a
/// caller that keeps it (an editor repainting while the user types) lays the text out, and
/// fits it, once per change instead of once per question.
struct PlacedText
{
    LaidOutText laid;
    QRectF rect;
    double scale = 1;
    QPointF origin;
    int count = 0;         // characters of the content, the closing mark included
    bool drawable = false; // a usable height and a rectangle that is not empty

    QPointF ToLayout(const QPointF &p) const { return (p - origin) / scale; }
    QPointF FromLayout(const QPointF &p) const { return p * scale + origin; }
};

/// Lays the text out into `rect` with its largest characters `height` high; `valign` 0 top,
/// 1 middle, 2 bottom.
PlacedText PlaceText(const RichTextContent &content, const QRectF &rect, double height,
                     const TextLayoutOptions &options, int valign, const TextColourMap &colour = {});
void DrawPlacedText(const PlacedText &placed, QPainter &painter);
/// The nearest caret position of the line at the point's height (the first or last line
/// above or below the text).
int PlacedPositionAt(const PlacedText &placed, const QPointF &point);
/// The caret of a character position: a rectangle of no width, as high as its line.
QRectF PlacedCaretRect(const PlacedText &placed, int position);

/// One-off forms of the above, for callers that ask once.
void DrawTextContent(const RichTextContent &content, QPainter &painter, const QRectF &rect, double height,
                     const TextLayoutOptions &options, int valign, const TextColourMap &colour = {});
int TextPositionAt(const RichTextContent &content, const QRectF &rect, double height, const TextLayoutOptions &options,
                   int valign, const QPointF &point);
QRectF TextCaretRect(const RichTextContent &content, const QRectF &rect, double height,
                     const TextLayoutOptions &options, int valign, int position);

} // namespace jvqImage

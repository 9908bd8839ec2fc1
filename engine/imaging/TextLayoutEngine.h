#pragma once
// Lays a rich text out with QTextLayout at one fixed resolution: the largest character size
// of the text is laid out at kTextLayoutHeight pixels and the result is scaled to the
// character height wanted. Paragraphs end at carriage returns; the closing mark is not drawn.

#include "engine/imaging/TextObject.h"

#include <QFont>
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
    double width = 0;  // widest line
    double height = 0; // all lines
};

/// The colour a character format's colour is drawn in (the target's conversion of it).
using TextColourMap = std::function<QColor(const QColor &)>;

/// `lineWidth` in layout pixels; 0 lays every paragraph out on lines as long as it needs.
/// `colour`, when given, converts the characters' colours.
LaidOutText LayOutText(const RichTextContent &content, double lineWidth, const TextLayoutOptions &options,
                       const TextColourMap &colour = {});

/// The largest character height (in the units of `size`) at which the text fits `size`.
double FitTextHeight(const RichTextContent &content, const QSizeF &size, const TextLayoutOptions &options);

/// Draws the text into `rect` with its largest characters `height` high; `valign` 0 top,
/// 1 middle, 2 bottom.
void DrawTextContent(const RichTextContent &content, QPainter &painter, const QRectF &rect, double height,
                     const TextLayoutOptions &options, int valign, const TextColourMap &colour = {});

/// The character position under `point` in the drawing DrawTextContent makes with the same
/// arguments: the nearest caret position of the line at that height (the first or last line
/// above or below the text).
int TextPositionAt(const RichTextContent &content, const QRectF &rect, double height, const TextLayoutOptions &options,
                   int valign, const QPointF &point);

/// The caret of a character position in that drawing: a rectangle of no width, as high as
/// its line.
QRectF TextCaretRect(const RichTextContent &content, const QRectF &rect, double height,
                     const TextLayoutOptions &options, int valign, int position);

} // namespace jvqImage

#include "engine/imaging/TextLayoutEngine.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QThread>
#include <QTextCharFormat>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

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

namespace {

// The fonts of the sizes in use, kept by this thread: a kept font holds its engines (and
// their glyph metrics, which the large layout size would otherwise load from the font file
// again for every layout), so a text laid out again costs its shaping alone.
struct KeptFont
{
    std::uint64_t key;
    QString face;
    QFont font;
};

constexpr std::size_t kKeptFonts = 64;

std::vector<KeptFont> &KeptFonts()
{
    thread_local std::vector<KeptFont> fonts;
    static std::once_flag registered;
    if (QCoreApplication *app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        std::call_once(registered, [] { qAddPostRoutine([] { KeptFonts().clear(); }); });
    return fonts;
}

QFont MakeLayoutFont(const TEXT_FORMAT &format, int pixels)
{
    QFont font;
    font.setFamilies(FontFamiliesFor(format.Face()));
    font.setPixelSize(pixels);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setBold(format.effects & TFE_BOLD);
    font.setItalic(format.effects & TFE_ITALIC);
    font.setUnderline(format.effects & TFE_UNDERLINE);
    font.setStrikeOut(format.effects & TFE_STRIKE);
    font.setKerning(true);
    return font;
}

} // namespace

QFont LayoutFont(const TEXT_FORMAT &format, double largest)
{
    const double ratio = largest > 0 ? format.size / largest : 1.0;
    // Pixel sizes do not depend on any device's resolution; hinting would.
    const int pixels = std::max(1, int(std::lround(kTextLayoutHeight * ratio)));
    const std::uint64_t key =
        (std::uint64_t(std::uint32_t(pixels)) << 32) | (format.effects & (TFE_BOLD | TFE_ITALIC | TFE_UNDERLINE | TFE_STRIKE));
    const QString face = format.Face();
    std::vector<KeptFont> &kept = KeptFonts();
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (kept[i].key == key && kept[i].face == face) {
            if (i == 0)
                return kept[0].font;
            std::swap(kept[i], kept[i - 1]); // the fonts most asked for move to the front
            return kept[i - 1].font;
        }
    QFont font = MakeLayoutFont(format, pixels);
    (void)QFontMetricsF(font).height(); // loads the engine now, so the kept font holds it
    if (kept.size() == kKeptFonts)
        kept.pop_back();
    kept.push_back(KeptFont{key, face, font});
    return font;
}

namespace {

// The paragraphs of the text with their characters' formats, not yet broken into lines. Qt
// shapes a layout's text once and keeps it, so one prepared text breaks into lines at many
// widths for the cost of the first.
LaidOutText PrepareText(const RichTextContent &content, const TextLayoutOptions &options, const TextColourMap &colour)
{
    LaidOutText out;
    const QString &chars = content.Chars();
    const double largest = content.LargestSize();
    const int count = int(chars.size());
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
        layout->setCacheEnabled(true);
        out.paragraphs.push_back(std::move(layout));
        out.alignments.push_back(content.AlignmentOfParagraphAt(end));
        out.starts.push_back(start);
        start = end + 1;
        if (end < count - 1 && chars.at(end) == QLatin1Char('\r') && chars.at(end + 1) == QLatin1Char('\n')
            && end + 1 < count - 1)
            start = end + 2;
    }
    return out;
}

// Breaks the prepared paragraphs into lines `lineWidth` long (0: each on lines as long as it
// needs) and sets the width and height of the whole. QTextLayout's beginLayout throws its
// shaping away and shapes the text again; a text kept open (`keepOpen`) stays in one layout
// pass, so breaking it again (`open`) clears the lines alone and reuses the glyphs shaped
// already.
void BreakLines(LaidOutText &out, double lineWidth, const TextLayoutOptions &options, bool open = false,
                bool keepOpen = false)
{
    double y = 0;
    out.width = 0;
    for (std::size_t p = 0; p < out.paragraphs.size(); ++p) {
        QTextLayout &layout = *out.paragraphs[p];
        QTextOption option(ToQtAlignment(out.alignments[p]));
        const bool wrap = options.wrap && lineWidth > 0;
        option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        layout.setTextOption(option);
        if (open)
            layout.clearLayout();
        else
            layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(lineWidth > 0 ? lineWidth : 1e7);
            line.setPosition(QPointF(0, y));
            y += line.height();
            out.width = std::max(out.width, double(line.naturalTextWidth()));
        }
        if (!keepOpen)
            layout.endLayout();
    }
    out.height = y;
}

// What a text's layout depends on, one record per run of equal formats: two texts with the
// same signature lay out alike.
QByteArray LayoutSignature(const RichTextContent &content, const TextLayoutOptions &options)
{
    QByteArray out;
    const QString &chars = content.Chars();
    const int count = int(chars.size());
    out.reserve(count * 2 + 64);
    const auto put = [&out](const void *data, std::size_t size) { out.append(static_cast<const char *>(data), qsizetype(size)); };
    const std::uint8_t flags = std::uint8_t((options.wrap ? 1 : 0) | (options.itemLayout ? 2 : 0));
    put(&flags, 1);
    put(&count, sizeof count);
    put(chars.constData(), std::size_t(count) * sizeof(QChar));
    // Each paragraph's alignment (read at its end, as the layout reads it), then the runs.
    for (int start = 0; start < count;) {
        int end = start;
        while (end < count - 1 && !IsBreak(chars.at(end)))
            ++end;
        const std::uint32_t alignment = content.AlignmentOfParagraphAt(end);
        put(&end, sizeof end);
        put(&alignment, sizeof alignment);
        start = end + 1;
    }
    for (int i = 0; i < count;) {
        const TEXT_FORMAT &f = content.FormatAt(i);
        int j = i + 1;
        while (j < count) {
            const TEXT_FORMAT &g = content.FormatAt(j);
            if (g.size != f.size || g.effects != f.effects || g.color != f.color || g.itemBoundary != f.itemBoundary
                || std::memcmp(g.face, f.face, sizeof f.face) != 0)
                break;
            ++j;
        }
        put(&i, sizeof i);
        put(&f.size, sizeof f.size);
        put(&f.effects, sizeof f.effects);
        put(&f.color, sizeof f.color);
        put(&f.itemBoundary, sizeof f.itemBoundary);
        put(f.face, sizeof f.face);
        i = j;
    }
    return out;
}

// A prepared text the fit left in its layout pass (see BreakLines).
struct OpenText
{
    explicit OpenText(LaidOutText text) : laid(std::move(text)) {}
    LaidOutText laid;
    bool open = false;
};

// The fits of the last texts this thread asked about, and the prepared text of each, which
// the placement of the same text at the fitted size takes over instead of shaping it again.
// An editor repainting, a page drawn again or printed lays an unchanged text out once.
struct FitMemo
{
    QByteArray signature;
    QSizeF size;
    double height = 0;
    std::shared_ptr<OpenText> prepared; // null once a placement took it
};

constexpr std::size_t kFitMemos = 8;

std::vector<FitMemo> &FitMemos()
{
    thread_local std::vector<FitMemo> memos;
    // The application thread's memos hold layouts, and with them font engines: they go
    // with the application, before its fonts do (a worker's go when the worker ends).
    static std::once_flag registered;
    if (QCoreApplication *app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        std::call_once(registered, [] { qAddPostRoutine([] { FitMemos().clear(); }); });
    return memos;
}

// Every step breaks the one shaped text again (it is left open for the placement that follows).
double SearchFit(OpenText &text, const QSizeF &size, const TextLayoutOptions &options)
{
    LaidOutText &laid = text.laid;
    BreakLines(laid, 0, options, text.open, true);
    text.open = true;
    const LaidOutText &natural = laid;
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
        BreakLines(laid, size.width() / scale, options, true, true);
        if (laid.height * scale <= size.height() && laid.width * scale <= size.width() * (1 + 1e-9))
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

} // namespace

LaidOutText LayOutText(const RichTextContent &content, double lineWidth, const TextLayoutOptions &options,
                       const TextColourMap &colour)
{
    LaidOutText out = PrepareText(content, options, colour);
    BreakLines(out, lineWidth, options);
    return out;
}

double FitTextHeight(const RichTextContent &content, const QSizeF &size, const TextLayoutOptions &options)
{
    if (!(size.width() > 0) || !(size.height() > 0))
        return 0;
    QByteArray signature = LayoutSignature(content, options);
    std::vector<FitMemo> &memos = FitMemos();
    for (std::size_t i = 0; i < memos.size(); ++i)
        if (memos[i].size == size && memos[i].signature == signature) {
            std::rotate(memos.begin(), memos.begin() + std::ptrdiff_t(i), memos.begin() + std::ptrdiff_t(i) + 1);
            return memos.front().height;
        }
    // A text asked about in a frame of another size keeps its shaping: only the lines move.
    std::shared_ptr<OpenText> laid;
    for (const FitMemo &memo : memos)
        if (memo.prepared && memo.signature == signature) {
            laid = memo.prepared;
            break;
        }
    if (!laid)
        laid = std::make_shared<OpenText>(PrepareText(content, options, {}));
    const double height = SearchFit(*laid, size, options);
    if (memos.size() == kFitMemos)
        memos.pop_back();
    memos.insert(memos.begin(), FitMemo{std::move(signature), size, height, std::move(laid)});
    return height;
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
    // The text just fitted (an editor's keystroke, a fitted text drawn) is shaped already.
    bool prepared = false;
    bool open = false;
    if (!colour) {
        const QByteArray signature = LayoutSignature(content, options);
        std::vector<FitMemo> &memos = FitMemos();
        for (FitMemo &memo : memos)
            if (memo.prepared && memo.signature == signature) {
                const std::shared_ptr<OpenText> taken = memo.prepared;
                placed.laid = std::move(taken->laid);
                open = taken->open;
                // The fits of the same text in frames of other sizes shared it: none keeps
                // the emptied text.
                for (FitMemo &other : memos)
                    if (other.prepared == taken)
                        other.prepared.reset();
                prepared = true;
                break;
            }
    }
    if (!prepared)
        placed.laid = PrepareText(content, options, colour);
    BreakLines(placed.laid, rect.width() / placed.scale, options, open);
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

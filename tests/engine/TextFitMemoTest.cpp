// Fitted text keeps the fits of the texts it was last asked about (per thread) and hands the
// shaped paragraphs on to the placement. A kept answer must never outlive a change that moves
// the lines: each fit here, asked in a thread that has seen every earlier state of the text,
// must equal the fit of a thread that sees the text for the first time, and the placement
// must break the lines where a fresh layout does.

#include "engine/imaging/TextLayoutEngine.h"
#include "engine/imaging/TextObject.h"

#include <QSizeF>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

using namespace jvqImage;

namespace {

double FreshFit(const RichTextContent &content, const QSizeF &size, const TextLayoutOptions &options)
{
    double height = 0;
    std::thread([&] { height = FitTextHeight(content, size, options); }).join();
    return height;
}

// Where each line of a laid-out text starts, paragraph by paragraph.
std::vector<int> LineStarts(const LaidOutText &laid)
{
    std::vector<int> starts;
    for (std::size_t p = 0; p < laid.paragraphs.size(); ++p)
        for (int l = 0; l < laid.paragraphs[p]->lineCount(); ++l)
            starts.push_back(laid.starts[p] + laid.paragraphs[p]->lineAt(l).textStart());
    return starts;
}

TEXT_FORMAT Sized(double size)
{
    TEXT_FORMAT f;
    f.mask = TFM_SIZE;
    f.size = size;
    return f;
}

TEXT_FORMAT Bold()
{
    TEXT_FORMAT f;
    f.mask = TFM_BOLD;
    f.effects = TFE_BOLD;
    return f;
}

TEXT_FORMAT Face(const QString &face)
{
    TEXT_FORMAT f;
    f.mask = TFM_FACE;
    f.SetFace(face);
    return f;
}

} // namespace

TEST(TextFitMemo, EveryChangeThatMovesTheLinesGivesAFreshFit)
{
    RichTextContent content;
    content.SetText(QStringLiteral("Anna Maria Lindqvist-Oberholzer and Jonathan Pemberton-Smythe"));
    const QSizeF frame(300, 80);
    const TextLayoutOptions wrapped{true, false};
    struct Step {
        const char *what;
        std::function<void()> change;
        QSizeF size;
        TextLayoutOptions options;
    };
    const std::vector<Step> steps = {
        {"as it is", [] {}, frame, wrapped},
        {"asked again", [] {}, frame, wrapped},
        {"a wider frame", [] {}, QSizeF(420, 80), wrapped},
        {"the first frame again", [] {}, frame, wrapped},
        {"not wrapped", [] {}, frame, TextLayoutOptions{false, false}},
        {"one character more", [&] { content.SetInsertionPoint(4); content.Append(QStringLiteral("x")); }, frame, wrapped},
        {"a word in bold", [&] { content.SetCharFormat(0, 5, Bold()); }, frame, wrapped},
        {"a word larger", [&] { content.SetCharFormat(11, 10, Sized(1.6)); }, frame, wrapped},
        {"another face", [&] { content.SetCharFormat(30, 10, Face(QStringLiteral("Courier New"))); }, frame, wrapped},
        {"a paragraph break", [&] { content.SetInsertionPoint(25); content.Append(QStringLiteral("\r")); }, frame, wrapped},
        {"the character taken out", [&] { content.Delete(4, 1); }, frame, wrapped},
    };
    for (const Step &step : steps) {
        step.change();
        const double kept = FitTextHeight(content, step.size, step.options);
        EXPECT_GT(kept, 0) << step.what;
        EXPECT_EQ(kept, FreshFit(content, step.size, step.options)) << step.what;
        // The placement at that size takes over the shaped paragraphs of the fit.
        const QRectF rect(QPointF(0, 0), step.size);
        const PlacedText placed = PlaceText(content, rect, kept, step.options, 0);
        const LaidOutText fresh = LayOutText(content, rect.width() / placed.scale, step.options);
        EXPECT_EQ(LineStarts(placed.laid), LineStarts(fresh)) << step.what;
        EXPECT_EQ(placed.laid.height, fresh.height) << step.what;
        EXPECT_EQ(placed.laid.width, fresh.width) << step.what;
    }
}

namespace {

// The search as a text laid out afresh for every candidate size would make it: the fit that
// breaks the one shaped text again must give the same size, to the last bit.
double FitByFreshLayouts(const RichTextContent &content, const QSizeF &size, const TextLayoutOptions &options)
{
    const LaidOutText natural = LayOutText(content, 0, options);
    if (natural.height <= 0)
        return 0;
    const double byHeight = kTextLayoutHeight * size.height() / natural.height;
    const double byWidth = natural.width > 0 ? kTextLayoutHeight * size.width() / natural.width : byHeight;
    if (!options.wrap || byWidth >= byHeight)
        return std::min(byHeight, byWidth);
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

RichTextContent LongMixedText()
{
    // The editor's long case: 2,000 characters in 40 runs of size and weight.
    RichTextContent content;
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += (i % 9 == 8) ? QLatin1Char(' ') : QChar(u'a' + i % 26);
    content.SetText(text);
    for (int r = 0; r < 40; ++r) {
        TEXT_FORMAT f = Sized(1.0 + 0.1 * (r % 3));
        f.mask |= TFM_BOLD;
        f.effects = r % 2 ? std::uint32_t(TFE_BOLD) : 0u;
        content.SetCharFormat(r * 50, 50, f);
    }
    return content;
}

} // namespace

TEST(TextFitMemo, BreakingTheShapedTextAgainFitsAndBreaksAsFreshLayouts)
{
    RichTextContent names;
    names.SetText(QStringLiteral("Anna Maria Lindqvist-Oberholzer\rJonathan Pemberton-Smythe and "
                                 "Bartholomew Featherstonehaugh\r\nClass 4B"));
    names.SetCharFormat(0, 11, Sized(1.4));
    names.SetCharFormat(32, 8, Bold());
    RichTextContent oneLongWord; // wider than the frame at any size that fills its height
    oneLongWord.SetText(QStringLiteral("Wolfeschlegelsteinhausenbergerdorff"));
    RichTextContent items; // list items never break inside
    items.SetText(QStringLiteral("Ann Lee, Bo Chan, Carla de la Cruz, Dmitri Ivanov, Eve Ng"));
    struct Case {
        const char *what;
        const RichTextContent &content;
        TextLayoutOptions options;
    };
    const RichTextContent mixed = LongMixedText();
    const std::vector<Case> cases = {
        {"names in paragraphs", names, {true, false}},
        {"one long word", oneLongWord, {true, false}},
        {"items", items, {true, true}},
        {"2,000 characters in runs", mixed, {true, false}},
        {"not wrapped", names, {false, false}},
    };
    const std::vector<QSizeF> frames = {{600, 200}, {120, 300}, {300, 40}, {75.5, 33.25}};
    for (const Case &c : cases)
        for (const QSizeF &frame : frames) {
            const double fitted = FitTextHeight(c.content, frame, c.options);
            EXPECT_EQ(fitted, FitByFreshLayouts(c.content, frame, c.options)) << c.what << " in " << frame.width();
            const QRectF rect(QPointF(0, 0), frame);
            const PlacedText placed = PlaceText(c.content, rect, fitted, c.options, 0);
            const LaidOutText fresh = LayOutText(c.content, rect.width() / placed.scale, c.options);
            EXPECT_EQ(LineStarts(placed.laid), LineStarts(fresh)) << c.what << " in " << frame.width();
            EXPECT_EQ(placed.laid.height, fresh.height) << c.what << " in " << frame.width();
            EXPECT_EQ(placed.laid.width, fresh.width) << c.what << " in " << frame.width();
        }
}

TEST(TextFitMemo, APlacementLeavesTheFitsOfOtherFramesWhole)
{
    // The fits of one text in two frames share its shaped paragraphs; the placement takes them
    // over, and a fit in a third frame must still see the whole text. In a thread of its own,
    // which has kept no fit of the text yet.
    const RichTextContent content = LongMixedText();
    const TextLayoutOptions wrapped{true, false};
    const QSizeF first(600, 200), second(400, 300), third(500, 150);
    double height = 0, fitted = 0, again = 0;
    bool placedWhole = false;
    std::thread([&] {
        height = FitTextHeight(content, first, wrapped);
        fitted = FitTextHeight(content, second, wrapped);
        placedWhole = !PlaceText(content, QRectF(QPointF(0, 0), first), height, wrapped, 0).laid.paragraphs.empty();
        again = FitTextHeight(content, third, wrapped);
    }).join();
    EXPECT_GT(fitted, 0);
    EXPECT_TRUE(placedWhole);
    EXPECT_GT(again, 0);
    EXPECT_EQ(again, FreshFit(content, third, wrapped));
}

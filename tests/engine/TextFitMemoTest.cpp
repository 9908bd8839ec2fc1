// Fitted text keeps the fits of the texts it was last asked about (per thread) and hands the
// shaped paragraphs on to the placement. A kept answer must never outlive a change that moves
// the lines: each fit here, asked in a thread that has seen every earlier state of the text,
// must equal the fit of a thread that sees the text for the first time, and the placement
// must break the lines where a fresh layout does.

#include "engine/imaging/TextLayoutEngine.h"
#include "engine/imaging/TextObject.h"

#include <QSizeF>

#include <gtest/gtest.h>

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

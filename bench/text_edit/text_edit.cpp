// Typing into the text dialog's text-image control must cost about what plain Qt pays to fit
// and draw the same text: each key is handled, the dialog refreshes its toolbar from the
// selection and the control repaints its fitted text.
//
// Goal, the median of per-round ratios timed in alternating rounds (bench/support/Harness.h):
//   60 characters typed as key events into the control holding a fitted text of 2,000
//   characters in 40 runs of format, each with the dialog's refresh and a repaint at 600 x 200
//     <= 1.5 x plain Qt typing the same 60 characters into the same text: after each, the
//        text is fitted into the same rectangle by at most 10 QTextLayout passes at candidate
//        character sizes and the one that fits is drawn.
// The last line reads "<work>/<anchor> R (goal G)"; exit code 1 when the goal is missed.
// Run a release build: bench_text_edit [harness options].

#include "bench/support/Harness.h"
#include "engine/imaging/TextFormat.h"
#include "engine/imaging/TextObject.h"
#include "screens/designer/DesignEditTextDlg.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kKeys = 60;
constexpr int kCharacters = 2000;
constexpr int kRuns = 40;

std::shared_ptr<jvqImage::TextObject> MakeText()
{
    auto text = jvqImage::CreateTextObject();
    text->SetSize(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 6, 2));
    text->SetFitToFrame(true);
    QString content;
    for (int i = 0; i < kCharacters; ++i)
        content += (i % 9 == 8) ? QLatin1Char(' ') : QChar(u'a' + i % 26);
    text->SetText(content);
    const int run = kCharacters / kRuns;
    for (int r = 0; r < kRuns; ++r) {
        jvqImage::TEXT_FORMAT format;
        format.mask = jvqImage::TFM_BOLD | jvqImage::TFM_SIZE;
        format.effects = r % 2 ? std::uint32_t(jvqImage::TFE_BOLD) : 0u;
        format.size = 1.0 + 0.1 * (r % 3);
        text->SetCharFormat(r * run, run, format);
    }
    text->SetInsertionPoint(kCharacters / 2);
    return text;
}

benchharness::Work TypingWork()
{
    return benchharness::Work::Timed("type 60 characters", [] {
        CDesignEditTextDlg dialog;
        dialog.SetTextObject(MakeText(), 0);
        dialog.show();
        // Typing happens in the active dialog, so the control paints its caret as well.
        dialog.activateWindow();
        QApplication::setActiveWindow(&dialog);
        CJvqTextImageCtl *control = dialog.Control();
        control->resize(600, 200);
        control->setFocus();
        QApplication::processEvents();
        if (!control->hasFocus()) {
            std::fprintf(stderr, "bench_text_edit: the control has no focus, its caret would not be drawn\n");
            std::exit(2);
        }
        QImage image(600, 200, QImage::Format_ARGB32_Premultiplied);
        const benchharness::Stopwatch watch;
        for (int i = 0; i < kKeys; ++i) {
            const QChar c(u'a' + i % 26);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, QString(c));
            QApplication::sendEvent(control, &press);
            QPainter painter(&image);
            control->render(&painter);
        }
        return watch.Seconds();
    });
}

// The anchor: the same text and runs of format with plain Qt. Each run's characters are
// `relative` times the size of the text's base characters, bold or not.
struct PlainRun
{
    int length = 0;
    double relative = 1;
    bool bold = false;
};

std::vector<PlainRun> PlainRuns()
{
    std::vector<PlainRun> runs;
    const int run = kCharacters / kRuns;
    for (int r = 0; r < kRuns; ++r)
        runs.push_back({run, 1.0 + 0.1 * (r % 3), r % 2 != 0});
    return runs;
}

std::unique_ptr<QTextLayout> PlainLayout(const QString &text, const std::vector<PlainRun> &runs, double base,
                                         const QRectF &rect)
{
    auto layout = std::make_unique<QTextLayout>(text);
    QList<QTextLayout::FormatRange> ranges;
    int start = 0;
    for (const PlainRun &run : runs) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = run.length;
        QFont font;
        font.setPixelSize(std::max(1, int(std::lround(base * run.relative))));
        font.setBold(run.bold);
        range.format.setFont(font);
        range.format.setForeground(Qt::black);
        ranges.append(range);
        start += run.length;
    }
    layout->setFormats(ranges);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

benchharness::Work PlainQtWork()
{
    return benchharness::Work::Timed("plain Qt: type, fit by up to 10 layouts and draw", [] {
        QString text;
        for (int i = 0; i < kCharacters; ++i)
            text += (i % 9 == 8) ? QLatin1Char(' ') : QChar(u'a' + i % 26);
        std::vector<PlainRun> runs = PlainRuns();
        QImage image(600, 200, QImage::Format_ARGB32_Premultiplied);
        const QRectF rect(4, 4, 592, 192);
        int at = kCharacters / 2;
        const benchharness::Stopwatch watch;
        for (int i = 0; i < kKeys; ++i) {
            text.insert(at++, QChar(u'a' + i % 26));
            ++runs[std::size_t(kRuns / 2)].length; // the middle run takes the typed characters
            double lo = 1, hi = 100;
            std::unique_ptr<QTextLayout> fitted;
            for (int step = 0; step < 10; ++step) {
                const double mid = (lo + hi) / 2;
                auto layout = PlainLayout(text, runs, mid, rect);
                if (layout->boundingRect().height() <= rect.height()) {
                    lo = mid;
                    fitted = std::move(layout);
                } else {
                    hi = mid;
                }
            }
            if (!fitted)
                fitted = PlainLayout(text, runs, lo, rect);
            image.fill(Qt::white);
            QPainter painter(&image);
            fitted->draw(&painter, rect.topLeft());
        }
        return watch.Seconds();
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_text_edit", argc, argv);
    QApplication app(argc, argv);
    benchharness::Options options = bench.Defaults();
    options.roundSeconds = std::max(options.roundSeconds, 0.5);
    // A round of 60 keys on each side lasts about a second: ten rounds, and the whole run stays
    // under a minute.
    options.minRounds = std::min(options.minRounds, 10);
    options.maxSeconds = std::min(options.maxSeconds, 30.0);
    constexpr double kGoal = 1.5;
    const benchharness::Summary typing = bench.Ratio(TypingWork(), PlainQtWork(), kGoal, options);
    const int code = bench.Finish();
    std::printf("type 60 characters/plain Qt typing, fitting and drawing %.3g (goal %.3g)\n", typing.median, kGoal);
    return code;
}

// Typing into the text dialog's text-image control must stay close to the cost of drawing the
// text: each key is handled, the dialog refreshes its toolbar from the selection and the
// control repaints.
//
// Limit, the median of per-round ratios timed in alternating rounds (bench/support/Harness.h):
//   300 characters typed as key events into the control holding a fitted text of 2,000
//   characters in 40 runs, each with the dialog's refresh and a repaint at 600 x 200
//     <= 2 x 300 PaintAt of that object into the same rectangle
// Exit code 1 when it is missed. Run a release build: bench_text_edit [harness options].

#include "bench/support/Harness.h"
#include "engine/imaging/TextFormat.h"
#include "engine/imaging/TextObject.h"
#include "screens/designer/DesignEditTextDlg.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kKeys = 300;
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
    return benchharness::Work::Timed("type 300 characters", [] {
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

benchharness::Work PaintWork()
{
    return benchharness::Work::Timed("paint the text 300 times", [] {
        auto text = MakeText();
        QImage image(600, 200, QImage::Format_ARGB32_Premultiplied);
        const QRectF rect(4, 4, 592, 192);
        const benchharness::Stopwatch watch;
        for (int i = 0; i < kKeys; ++i) {
            image.fill(Qt::white);
            QPainter painter(&image);
            text->PaintAt(painter, rect, 96);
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
    bench.Ratio(TypingWork(), PaintWork(), 2.0, options);
    return bench.Finish();
}

// Timed comparison of keying a portrait against applying a look-up table to it, both through
// the imaging engine's bitmap interfaces, on a 1500 x 2000 picture made in code: keying (a
// parameter text, then a protect and a garbage area list with a fine rotation) must cost at
// most 4 times the table. Each contender runs on a fresh copy of the picture per round (the
// copy is not timed). The two take turns within each round and the median of the per-round
// ratios is judged, on the CPU clock (bench/support/Harness.h): a busy machine preempts either
// side at random, which a comparison of two separately timed medians on the wall clock counted
// against whichever side it hit. Exits 1 when the goal is missed; the last line is
// "key/lut R (goal 4)".
//
// Run a release build: bench_chroma_key [harness options].

#include "bench/support/Harness.h"
#include "engine/components/ChromaKeyEngine.h"
#include "engine/components/LutObject.h"
#include "engine/imaging/Bitmap.h"

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A green backdrop with grain, an oval subject with a spill-tinted edge.
QImage Portrait(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> grain(-8, 8);
    for (int y = 0; y < h; ++y) {
        uchar *row = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double nx = (x - w / 2.0) / (w * 0.3), ny = (y - h * 0.55) / (h * 0.35);
            const double r = std::sqrt(nx * nx + ny * ny);
            int c[3];
            if (r < 0.95)
                c[0] = 190, c[1] = 140, c[2] = 120;
            else if (r < 1.0)
                c[0] = 90, c[1] = 170, c[2] = 60;
            else
                c[0] = 10, c[1] = 180 - y / 100, c[2] = 20;
            for (int i = 0; i < 3; ++i)
                row[3 * x + i] = uchar(std::clamp(c[i] + grain(rng), 0, 255));
        }
    }
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    benchharness::Harness bench("bench_chroma_key", argc, argv);
    QGuiApplication app(argc, argv);
    components::RegisterChromaKeyComponent();

    // Keying makes a new mask every time: the heap keeps the memory it is given back, so that whether
    // the mask lands on fresh pages does not depend on the heap's history.
    benchharness::KeepFreedMemory();
    auto source = jvqImage::CreateBitmap();
    source->SetImage(Portrait(1500, 2000));

    // The operator's gesture: a 32 x 32 marquee on the backdrop beside the subject.
    auto engine = components::CreateChromaKeyEngine();
    const QImage picture = source->GetImage();
    SafeArray samples(VT_I4, {SAFEARRAYBOUND{32, 0}, SAFEARRAYBOUND{32, 0}});
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb p = picture.pixel(40 + x, 1000 + y);
            const std::int32_t c = std::int32_t(jvqImage::RGB(qRed(p), qGreen(p), qBlue(p)));
            std::memcpy(samples.Data().data() + 4 * (y * 32 + x), &c, 4);
        }
    if (!engine || FAILED(engine->SelectBackgroundColor(Variant(std::move(samples))))
        || FAILED(engine->SetSpillReplaceDefocus()))
        return 2;
    const Variant rim(std::int32_t(jvqImage::RGB(90, 170, 60)));
    engine->AdjustSpill(rim, true);
    QString text;
    engine->GetParameterText(&text);

    auto lut = std::make_shared<components::LutObject>();
    components::LutTable curve{};
    for (int i = 0; i < 256; ++i)
        curve[std::size_t(i)] = std::uint8_t(std::lround(255.0 * std::pow(i / 255.0, 0.8)));
    lut->SetChannelTable(0, curve);
    Variant table;
    lut->GetTable(&table);

    std::shared_ptr<jvqImage::IBitmap> keyedOnce;
    bool failed = false;
    const benchharness::Work key = benchharness::Work::Timed("key", [&] {
        auto keyed = jvqImage::CreateBitmap();
        keyed->LoadFrom(source);
        auto keyText = QueryInterface<jvqImage::IChromaKeyText>(keyed);
        auto keyAreas = QueryInterface<jvqImage::IChromaKeyAreas>(keyed);
        if (!keyText || !keyAreas) {
            failed = true;
            return 0.0;
        }
        const benchharness::Stopwatch watch;
        keyText->ApplyChromaKeyText(text);
        keyAreas->ApplyChromaKeyAreas(QStringLiteral(" 0 300 300 700 900 1 350 100 650 300"),
                                      QStringLiteral(" 0 0 0 150 1000 0 850 0 1000 1000"), 25.0f / 3600.0f);
        const double seconds = watch.Seconds();
        keyedOnce = keyed;
        return seconds;
    });
    const benchharness::Work tone = benchharness::Work::Timed("lut", [&] {
        auto toned = jvqImage::CreateBitmap();
        toned->LoadFrom(source);
        auto settings = QueryInterface<jvqImage::ISettings>(toned);
        const benchharness::Stopwatch watch;
        if (!settings || FAILED(settings->ApplySettings(table)))
            failed = true;
        return watch.Seconds();
    });
    constexpr double kGoal = 4;
    const benchharness::Summary ratio = bench.Ratio(key, tone, kGoal);
    if (failed || !keyedOnce)
        bench.Fail("keying or the table could not be applied");
    else {
        QImage mask = keyedOnce->GetMaskBitmap()->GetImage();
        qint64 clear = 0;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x)
                clear += qGray(mask.pixel(x, y)) == 0;
        std::printf("transparent %.0f %%\n", 100.0 * double(clear) / (double(mask.width()) * mask.height()));
    }
    const int code = bench.Finish();
    std::printf("key/lut %.3g (goal %.3g)\n", ratio.median, kGoal);
    return code;
}

// Timed comparison: composing and rendering a letter page at 300 pixels per inch with 30
// portrait pictures, against decoding those 30 pictures alone, in the same run on the same
// files. The page run decodes the pictures too (each through the engine's file load), then
// builds the page (30 holders of cropped, trimmed pictures in a grid, names, a barcode, a
// fill band, one shadowed item) and renders it whole. Limit: the page within 1.5 times the
// decode, as the median of per-round ratios of CPU time in alternating rounds, Qt's painting kept to
// one thread (bench/support/Harness.h). Exit code 1 when it is missed.
//
// Run a release build: bench_page_bench [harness options].

#include "bench/support/Harness.h"
#include "engine/components/Barcode.h"
#include "engine/components/DesignEffects.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/PageRender.h"
#include "engine/imaging/PictureItem.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace jvqImage;
constexpr int PictureCount = 30;

// A portrait-like picture: smooth shading with fine grain, different for each seed.
QImage SyntheticPortrait(int w, int h, unsigned seed)
{
    QImage img(w, h, QImage::Format_RGB888);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> grain(-5, 5);
    for (int y = 0; y < h; ++y) {
        uchar *row = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double dx = (x - w / 2.0) / w, dy = (y - h * 0.4) / h;
            const double face = std::exp(-(dx * dx + dy * dy) * 12);
            row[3 * x] = uchar(std::clamp(int(60 + 170 * face) + grain(rng), 0, 255));
            row[3 * x + 1] = uchar(std::clamp(int(70 + 120 * face + 20 * std::sin(y * 0.01 + seed)) + grain(rng), 0, 255));
            row[3 * x + 2] = uchar(std::clamp(int(120 - 40 * face) + grain(rng), 0, 255));
        }
    }
    return img;
}

std::vector<std::shared_ptr<IBitmap>> DecodeAll(const std::vector<QString> &files)
{
    std::vector<std::shared_ptr<IBitmap>> bitmaps;
    for (const QString &file : files) {
        auto bitmap = CreateBitmap();
        if (FAILED(bitmap->LoadFile(file, 0))) {
            std::fprintf(stderr, "cannot load %s\n", qPrintable(file));
            std::exit(2);
        }
        bitmaps.push_back(bitmap);
    }
    return bitmaps;
}

// The page of a class: a title band, 6 x 5 portraits with a name under each, a barcode.
std::shared_ptr<CompositeImage> ComposePage(const std::vector<std::shared_ptr<IBitmap>> &portraits)
{
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 8.5, 11));
    page->Add(CreateFill(RGB(255, 255, 255)), "paper", Frame(UNITS_PARENT, 0.5, 0.5, 1, 1), Placement{});
    auto band = CreateFill(RGB(20, 60, 140));
    band->SetMode(FILL_FOUNTAIN);
    band->SetColor(1, RGB(90, 140, 220));
    auto shadow = std::make_shared<components::DropShadowEffect>();
    band->AddEffect(shadow);
    page->Add(band, "band", Frame(UNITS_INCH, 4.25, 0.8, 7.5, 0.8), Placement{});
    for (int i = 0; i < int(portraits.size()); ++i) {
        const int col = i % 6, row = i / 6;
        auto block = CreateCompositeImage(TJvqSize(UNITS_INCH, 1.25, 1.8));
        auto picture = CreatePicture(portraits[std::size_t(i)]);
        picture->SetCrop(CropSettings{0, -0.02, 1.1});
        picture->SetAspect(4, 5, true);
        auto holder = CreateHolder(HolderKind::Placeholder, TJvqSize(UNITS_INCH, 1.2, 1.5));
        holder->SetHolderFillMode(FIT_FILL);
        holder->SetContent(picture);
        block->Add(holder, "portrait", Frame(UNITS_PARENT, 0.5, 0.42, 0.96, 0.83), Placement{});
        block->Add(CreateFill(RGB(230, 230, 230)), "name", Frame(UNITS_PARENT, 0.5, 0.92, 0.96, 0.12), Placement{});
        page->Add(block, QStringLiteral("block/%1").arg(i),
                  Frame(UNITS_INCH, 0.9 + col * 1.34, 2.2 + row * 1.9, 1.25, 1.8), Placement{});
    }
    page->Add(components::CreateBarcode(components::BARCODE_TYPE_CODE128, QStringLiteral("CLASS-5B-2026")),
              "code", Frame(UNITS_INCH, 4.25, 10.5, 3, 0.4), Placement{});
    return page;
}

QImage RenderAt300(const std::shared_ptr<CompositeImage> &page)
{
    TJvqMapping mapping(RECT{0, 0, 2550, 3300});
    mapping.SetFrameToRect(Frame(UNITS_INCH, 4.25, 5.5, 8.5, 11), RECT{0, 0, 2550, 3300});
    return RenderToImage(page, mapping, Frame(), RenderOptions{}, 0);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_page_bench", argc, argv);
    // Qt spreads a large scaled drawImage over its thread pool. On a busy machine the pool's helpers wait for
    // a processor and the page's time depends on the load; in CPU time the hand-offs themselves add a
    // third to the drawing. With one thread the rounds time the engine's own work.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QGuiApplication app(argc, argv);

    QTemporaryDir dir;
    std::vector<QString> files;
    for (int i = 0; i < PictureCount; ++i) {
        const QString path = dir.filePath(QStringLiteral("portrait%1.jpg").arg(i));
        SyntheticPortrait(1200, 1500, unsigned(i + 1)).save(path, "JPEG", 90);
        files.push_back(path);
    }
    if (RenderAt300(ComposePage(DecodeAll(files))).isNull()) {
        bench.Fail("the page did not render");
        return bench.Finish();
    }
    // Each run starts with the same memory: what a run decoded or rendered is let go at its end, so
    // neither side inherits the other's heap.
    const benchharness::Work page{"decode, compose and render the page", [&files] {
                                      const QImage image = RenderAt300(ComposePage(DecodeAll(files)));
                                      if (image.isNull())
                                          std::exit(2);
                                  }};
    const benchharness::Work decode{"decode the 30 pictures", [&files] { DecodeAll(files); }};
    bench.Ratio(page, decode, 1.5);
    return bench.Finish();
}

// Timed comparison: composing and rendering a letter page at 300 pixels per inch with 30
// portrait pictures, against decoding those 30 pictures alone, in the same run on the same
// files. The page run decodes the pictures too (each through the engine's file load), then
// builds the page (30 holders of cropped, trimmed pictures in a grid, names, a barcode, a
// fill band, one shadowed item) and renders it whole. Target: within 1.5 times the decode.
// The last line gives the ratio of the best of several rounds of each.
//
// Run a release build: bench_page_bench [rounds] (default 5).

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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace jvqImage;
using Clock = std::chrono::steady_clock;

constexpr int PictureCount = 30;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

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
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QTemporaryDir dir;
    std::vector<QString> files;
    for (int i = 0; i < PictureCount; ++i) {
        const QString path = dir.filePath(QStringLiteral("portrait%1.jpg").arg(i));
        SyntheticPortrait(1200, 1500, unsigned(i + 1)).save(path, "JPEG", 90);
        files.push_back(path);
    }
    // One untimed round of each warms the file cache and the allocator.
    DecodeAll(files);
    RenderAt300(ComposePage(DecodeAll(files)));

    double bestDecode = 1e9, bestPage = 1e9;
    for (int r = 0; r < rounds; ++r) {
        // Each run starts with the same memory: the pictures decoded alone are let go first.
        const auto a = Clock::now();
        const std::size_t decodedCount = DecodeAll(files).size();
        const auto b = Clock::now();
        const auto pictures = DecodeAll(files);
        const auto b1 = Clock::now();
        const auto composed = ComposePage(pictures);
        const auto b2 = Clock::now();
        std::printf("  decode again %.3f s, compose %.3f s\n", Seconds(b, b1), Seconds(b1, b2));
        const QImage page = RenderAt300(composed);
        const auto c = Clock::now();
        std::printf("  decode and compose %.3f s, render %.3f s\n", Seconds(b, b2), Seconds(b2, c));
        if (page.isNull() || decodedCount != files.size())
            return 2;
        bestDecode = std::min(bestDecode, Seconds(a, b));
        bestPage = std::min(bestPage, Seconds(b, c));
        std::printf("round %d: decode %.3f s, page %.3f s\n", r + 1, Seconds(a, b), Seconds(b, c));
    }
    const double ratio = bestPage / bestDecode;
    std::printf("page/decode %.2f (target 1.50): %s\n", ratio, ratio <= 1.5 ? "met" : "missed");
    return ratio <= 1.5 ? 0 : 1;
}

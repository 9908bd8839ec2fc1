// Memory of the image bitmap cache under load: 1,000 adds and gets of colour-corrected
// 1024 x 768 drafts, each a new key, as scrolling through a large job does. Checks after
// every step that the charged bytes stay within the 32 MiB budget (a single larger entry
// aside) and at the end that resident memory grew at most 1.5 x (budget + the largest
// entry) over the start of the run. Prints the figures; exit code 1 when a check fails.
//
// Run a release build: bench_bitmap_cache_budget [steps] (default 1000). Under AddressSanitizer
// freed memory sits in its quarantine and counts as resident; there run it with
// ASAN_OPTIONS=quarantine_size_mb=0:allocator_release_to_os_interval_ms=0.

#include "images/BitmapCache.h"

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

std::uint64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * std::uint64_t(sysconf(_SC_PAGESIZE));
}

std::shared_ptr<jvqImage::IBitmap> Draft(int seed)
{
    QImage img(1024, 768, QImage::Format_RGB888);
    img.fill(QColor((seed * 37) & 0xFF, (seed * 91) & 0xFF, (seed * 13) & 0xFF));
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(img);
    return bitmap;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int steps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

    CBitmapCache cache(32);
    COLORCORRECT cc;
    cc.intensity = 10;
    cc.saturation = 15;
    const CHROMAKEY key;

    // Warm the engine up first, so its one-time allocations do not count as growth.
    {
        auto warm = Draft(0);
        cache.Add("warm", warm, cc, key, 0);
        cache.Get("warm", true);
        cache.RemoveAll();
    }
    const std::uint64_t startRss = ResidentBytes();
    std::uint64_t largestEntry = 0, maxUsed = 0;
    bool overBudget = false;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) {
        const QString id = QString::number(i);
        cache.Add(id, Draft(i), cc, key, i % 7 == 0 ? 15 : 0);
        const auto shown = cache.Get(id, false);
        if (!shown) {
            std::printf("step %d: no processed bitmap\n", i);
            return 1;
        }
        largestEntry = std::max(largestEntry, EstimateBitmapBytes(cache.GetSource(id)) + EstimateBitmapBytes(shown));
        maxUsed = std::max(maxUsed, cache.Used());
        if (cache.Used() > cache.Budget() && cache.Count() > 1)
            overBudget = true;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::uint64_t endRss = ResidentBytes();
    const double allowed = 1.5 * double(cache.Budget() + largestEntry);
    const double growth = endRss > startRss ? double(endRss - startRss) : 0.0;

    std::printf("steps %d, %.3f s (%.2f ms a step)\n", steps, seconds, 1000.0 * seconds / steps);
    std::printf("used at most %llu of %llu bytes; largest entry %llu\n", (unsigned long long)maxUsed,
                (unsigned long long)cache.Budget(), (unsigned long long)largestEntry);
    std::printf("resident growth %.1f MiB, allowed %.1f MiB\n", growth / 1048576.0, allowed / 1048576.0);
    const bool ok = !overBudget && growth <= allowed;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}

// Memory of the image bitmap cache under load: 1,000 adds and gets of colour-corrected
// 1024 x 768 drafts, each a new key, as scrolling through a large job does. Checks after
// every step that the charged bytes stay within the 32 MiB budget (a single larger entry
// aside) and at the end that resident memory grew at most 1.5 x (budget + the largest
// entry) over the start of the run. One line per check (bench/support/Harness.h); exit code 1
// when one fails. Memory does not depend on the machine's load, so one run of the steps is enough.
//
// Run a release build: bench_bitmap_cache_budget [steps] (default 1000). Under AddressSanitizer
// freed memory sits in its quarantine and counts as resident; there run it with
// ASAN_OPTIONS=quarantine_size_mb=0:allocator_release_to_os_interval_ms=0.

#include "bench/support/Harness.h"
#include "images/BitmapCache.h"

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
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
    benchharness::Harness bench("bench_bitmap_cache_budget", argc, argv);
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
    // maxShared: the most bytes charged while the cache held more than one entry (one larger entry alone may
    // exceed the budget).
    std::uint64_t largestEntry = 0, maxUsed = 0, maxShared = 0;
    const benchharness::Stopwatch watch;
    for (int i = 0; i < steps; ++i) {
        const QString id = QString::number(i);
        cache.Add(id, Draft(i), cc, key, i % 7 == 0 ? 15 : 0);
        const auto shown = cache.Get(id, false);
        if (!shown) {
            bench.Fail("step " + std::to_string(i) + ": no processed bitmap");
            return bench.Finish();
        }
        largestEntry = std::max(largestEntry, EstimateBitmapBytes(cache.GetSource(id)) + EstimateBitmapBytes(shown));
        maxUsed = std::max(maxUsed, cache.Used());
        if (cache.Count() > 1)
            maxShared = std::max(maxShared, cache.Used());
    }
    const double seconds = watch.Seconds();
    const std::uint64_t endRss = ResidentBytes();
    const double allowed = 1.5 * double(cache.Budget() + largestEntry);
    const double growth = endRss > startRss ? double(endRss - startRss) : 0.0;

    std::printf("steps %d, %.3f s (%.2f ms a step)\n", steps, seconds, 1000.0 * seconds / steps);
    std::printf("used at most %llu of %llu bytes; largest entry %llu\n", (unsigned long long)maxUsed,
                (unsigned long long)cache.Budget(), (unsigned long long)largestEntry);
    const double mib = 1048576.0;
    char baseline[160];
    std::snprintf(baseline, sizeof baseline, "the budget, %.1f MiB", double(cache.Budget()) / mib);
    bench.Check("most charged with more than one entry", double(maxShared) / mib, double(cache.Budget()) / mib, "MiB",
                baseline);
    std::snprintf(baseline, sizeof baseline, "1.5 x (budget %.1f MiB + largest entry %.1f MiB), resident at start %.1f MiB",
                  double(cache.Budget()) / mib, double(largestEntry) / mib, double(startRss) / mib);
    bench.Check("resident growth", growth / mib, allowed / mib, "MiB", baseline);
    return bench.Finish();
}

// Loading and saving the program's settings file against Qt's own INI reader and writer on the
// same bytes. The file is 5 MB, made by the store itself: 20,000 sections of a few values of
// each type, and long numbered lists (search paths and a field map of 10,000 entries each).
//
// Limit (bench/support/Harness.h): the store made on the file (its load) and a save after one
// change <= 1.5 x QSettings reading every key's value of the same file and writing them all
// to a new one. Both sides read afresh each time (from a copy of their own name, which QSettings
// has not cached). Exit code 1 when the limit is missed, or when either side fails (a store
// that does not read back what was stored, a save that reports an error, QSettings in error).
// Memory (counted by the heap's bytes in use, every allocation of the process taken through
// glibc's allocator): the heap the store's load adds at its peak <= 1.5 x what QSettings adds
// reading every key of the same file, and held once loaded <= 6 x the file's bytes. Printed
// before the times; a miss exits with 1 as well. What a save adds on top is printed for
// information.
// Run a release build: bench_settings [harness options].
#include "bench/support/Harness.h"
#include "platform/registry/SettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include <malloc.h>

// The heap's bytes in use and their peak, counted by taking every allocation of the process
// through glibc's own allocator.
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

namespace {

std::atomic<long long> g_heapInUse{0};
std::atomic<long long> g_heapPeak{0};

void *Counted(void *p)
{
    if (p) {
        const long long now = g_heapInUse += (long long)malloc_usable_size(p);
        long long peak = g_heapPeak.load(std::memory_order_relaxed);
        while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
        }
    }
    return p;
}

void Uncount(void *p)
{
    if (p)
        g_heapInUse -= (long long)malloc_usable_size(p);
}

} // namespace

extern "C" {
void *malloc(size_t n)
{
    return Counted(__libc_malloc(n));
}
void *calloc(size_t n, size_t size)
{
    return Counted(__libc_calloc(n, size));
}
void free(void *p)
{
    Uncount(p);
    __libc_free(p);
}
void *realloc(void *p, size_t n)
{
    Uncount(p);
    void *q = __libc_realloc(p, n);
    // A failed realloc keeps the old block; one to no size frees it.
    return Counted(q ? q : (n ? p : nullptr));
}
void *memalign(size_t alignment, size_t n)
{
    return Counted(__libc_memalign(alignment, n));
}
void *aligned_alloc(size_t alignment, size_t n)
{
    return Counted(__libc_memalign(alignment, n));
}
int posix_memalign(void **out, size_t alignment, size_t n)
{
    void *p = Counted(__libc_memalign(alignment, n));
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
}

namespace {

constexpr int kSections = 20000;
constexpr int kListEntries = 10000;
// The heap the store's load adds: at its peak (QSettings' parse and the tree made from it, side
// by side), at most this many times what QSettings alone adds reading every key of the file...
constexpr double kPeakLimit = 1.5;
// ... and, once loaded, at most this many times the file's bytes (names and values in UTF-16,
// each in an entry of its own).
constexpr double kHeldLimit = 6.0;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return benchharness::SecondsSince(start);
}

// The fixture, written through the store as the program writes its settings.
bool MakeSettingsFile(const QString &path)
{
    auto store = MakeIniSettingsStore(path);
    for (int i = 0; i < kSections; ++i) {
        const QString section = QStringLiteral("Features\\Feature %1\\Window").arg(i);
        store->SetDWord(section, QStringLiteral("Enabled"), std::uint32_t(i & 1));
        store->SetString(section, QStringLiteral("Caption"), QStringLiteral("Feature number %1").arg(i));
        store->SetBinary(section, QStringLiteral("Placement"), QByteArray(12, char(i)));
    }
    for (const char *list : {"Paths\\Images", "Paths\\Graphics"}) {
        const QString section = QString::fromLatin1(list);
        store->SetDWord(section, QStringLiteral("Count"), kListEntries);
        for (int i = 1; i <= kListEntries; ++i)
            store->SetString(section, QStringLiteral("Path%1").arg(i), QStringLiteral("/srv/photos/2026/school-%1").arg(i));
    }
    const QString map = QStringLiteral("Details Export\\FieldMapItem");
    store->SetDWord(map, QStringLiteral("Count"), kListEntries);
    for (int i = 1; i <= kListEntries; ++i) {
        store->SetString(map, QStringLiteral("ID%1").arg(i), QStringLiteral("Field%1").arg(i));
        store->SetDWord(map, QStringLiteral("Length%1").arg(i), std::uint32_t(i % 40));
    }
    return store->Flush();
}

bool CopyTo(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

// What a piece of work adds to the heap: at its peak, and still held when it is done.
struct HeapAdded {
    long long peak = 0;
    long long held = 0;
};

template <class Work>
HeapAdded MeasureHeap(Work &&work)
{
    const long long before = g_heapInUse.load();
    g_heapPeak = before;
    HeapAdded added;
    bool held = false;
    // The peak up to holding(), when the work calls it: what the work does after (with the
    // thing it holds) is not its making.
    work([&] {
        added.held = g_heapInUse.load() - before;
        added.peak = g_heapPeak.load() - before;
        held = true;
    });
    if (!held)
        added.peak = g_heapPeak.load() - before;
    return added;
}

} // namespace

int main(int argc, char **argv)
{
    benchharness::Harness bench("bench_settings", argc, argv);
    QCoreApplication app(argc, argv);
    benchharness::KeepFreedMemory();
    QTemporaryDir dir;
    const QString fixture = dir.filePath(QStringLiteral("fixture.ini"));
    if (!dir.isValid() || !MakeSettingsFile(fixture)) {
        std::printf("bench_settings: the settings file could not be made\n");
        return 1;
    }
    const qint64 bytes = QFileInfo(fixture).size();
    std::printf("bench_settings: the file is %lld bytes\n", static_cast<long long>(bytes));

    bool failed = false;
    const auto fail = [&failed](const char *what) {
        if (!failed)
            std::printf("bench_settings: FAILED: %s\n", what);
        failed = true;
    };

    // The heap the store's load adds at its peak, against QSettings reading every key of the
    // same bytes.
    {
        const QString memStore = dir.filePath(QStringLiteral("memory-store.ini"));
        const QString memAnchor = dir.filePath(QStringLiteral("memory-anchor.ini"));
        if (!CopyTo(fixture, memStore) || !CopyTo(fixture, memAnchor))
            fail("copy of the fixture");
        HeapAdded save;
        const HeapAdded store = MeasureHeap([&](auto holding) {
            auto s = MakeIniSettingsStore(memStore);
            if (s->DWord(QStringLiteral("Paths\\Images"), QStringLiteral("Count")) != std::uint32_t(kListEntries))
                fail("the store did not read the file");
            holding();
            // For information: what a save adds on top of the loaded store (QSettings' writer
            // holds every key and value it is given until it has written the file).
            save = MeasureHeap([&](auto) {
                s->SetDWord(QStringLiteral("General"), QStringLiteral("Runs"), 1);
                if (!s->Flush())
                    fail("the store's save");
            });
        });
        const HeapAdded anchor = MeasureHeap([&](auto holding) {
            QSettings reader(memAnchor, QSettings::IniFormat);
            const QStringList keys = reader.allKeys();
            if (keys.size() < kSections * 3)
                fail("QSettings read");
            holding();
        });
        const double file = double(bytes);
        std::printf("bench_settings: heap added by the store's load: peak %.1f MB (%.1f x the file), held %.1f MB (%.1f x)\n",
                    store.peak / 1e6, store.peak / file, store.held / 1e6, store.held / file);
        std::printf("bench_settings: heap added by QSettings reading every key: peak %.1f MB (%.1f x), held %.1f MB (%.1f x)\n",
                    anchor.peak / 1e6, anchor.peak / file, anchor.held / 1e6, anchor.held / file);
        std::printf("bench_settings: heap a save adds to the loaded store at its peak: %.1f MB (%.1f x the file)\n",
                    save.peak / 1e6, save.peak / file);
        const double peakRatio = double(store.peak) / double(anchor.peak);
        const bool peakMet = peakRatio <= kPeakLimit;
        const bool heldMet = store.held <= kHeldLimit * file;
        std::printf("bench_settings: store's peak / QSettings' peak = %.2f (limit %.2f): %s\n", peakRatio, kPeakLimit,
                    peakMet ? "met" : "MISSED");
        std::printf("bench_settings: store's held / the file = %.2f (limit %.2f): %s\n", store.held / file, kHeldLimit,
                    heldMet ? "met" : "MISSED");
        if (!peakMet || !heldMet)
            fail("the store's memory is over its limit");
    }

    int serial = 0;
    const QString storeFile = dir.filePath(QStringLiteral("store.ini"));
    auto subject = benchharness::Work::Timed("settings store load and save", [&] {
        if (!CopyTo(fixture, storeFile))
            fail("copy of the fixture");
        const auto start = std::chrono::steady_clock::now();
        {
            auto store = MakeIniSettingsStore(storeFile);
            if (store->DWord(QStringLiteral("Paths\\Images"), QStringLiteral("Count")) != std::uint32_t(kListEntries) ||
                store->String(QStringLiteral("features\\feature 19999\\window"), QStringLiteral("caption")) !=
                    QStringLiteral("Feature number 19999"))
                fail("the store did not read the file");
            store->SetDWord(QStringLiteral("General"), QStringLiteral("Runs"), std::uint32_t(++serial));
            if (!store->Flush())
                fail("the store's save");
        }
        return Seconds(start);
    });
    subject.Per(double(bytes), "byte");

    const QString anchorIn = dir.filePath(QStringLiteral("anchor%1.ini"));
    const QString anchorOut = dir.filePath(QStringLiteral("anchor-out%1.ini"));
    auto anchor = benchharness::Work::Timed("QSettings read and write", [&] {
        // A name QSettings has not seen, so that it reads the file and keeps nothing of a run before.
        const QString in = anchorIn.arg(++serial);
        const QString out = anchorOut.arg(serial);
        if (!CopyTo(fixture, in))
            fail("copy of the fixture");
        QFile::remove(out);
        const auto start = std::chrono::steady_clock::now();
        {
            QSettings reader(in, QSettings::IniFormat);
            QSettings writer(out, QSettings::IniFormat);
            const QStringList keys = reader.allKeys();
            for (const QString &key : keys)
                writer.setValue(key, reader.value(key));
            writer.sync();
            if (keys.size() < kSections * 3 || reader.status() != QSettings::NoError ||
                writer.status() != QSettings::NoError)
                fail("QSettings read or write");
        }
        const double seconds = Seconds(start);
        QFile::remove(in);
        QFile::remove(out);
        return seconds;
    });
    anchor.Per(double(bytes), "byte");

    bench.Ratio(subject, anchor, 1.5);
    const int code = bench.Finish();
    return failed ? 1 : code;
}

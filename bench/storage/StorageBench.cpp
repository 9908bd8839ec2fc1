// Benchmarks of the compound file store.
//   commit          a 1 GB file of 500 streams; the commit after a 1 KB change must write
//                   under 64 KB (counted by the store) and take at most 4 times writing
//                   the same bytes at the same places of a plain 1 GB file with pwrite(2)
//                   and the same two fdatasyncs, in the same rounds (2.0 measured on a
//                   loaded machine, middle half 1.4 to 3.3: a commit about twice as slow
//                   fails). Besides the disk's two waits a commit works out the new tables
//                   of all the file's sectors, about 1.5 ms of CPU time for the 1 GB file,
//                   which on a machine whose processors are all busy waits for one as well.
//   sequential read a 100 MB stream read at least half as fast as read(2) on a plain file.
//   open element    opening one of 20,000 elements at most 3 times opening one of 100.
// One line per limit (bench/support/Harness.h); exit code 1 when one is missed. The last line
// reads "<work>/<anchor> R (goal G)" for the commit.
// QV_BENCH_STORAGE_SCALE (a divisor, default 1) shrinks the data for quick runs.
// Run a release build: bench_storage [harness options].

#include "bench/support/Harness.h"
#include "platform/storage/Storage.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

// A commit of a 1 KB change against the plain writes of its bytes with its syncs: 2.0 measured.
constexpr double kCommitLimit = 4.0;

constexpr std::uint32_t RW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr std::uint32_t RO = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr std::uint32_t Transacted = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_DENY_WRITE;

std::uint64_t Scale()
{
    const char *s = std::getenv("QV_BENCH_STORAGE_SCALE");
    const long v = s ? std::atol(s) : 1;
    return v > 0 ? std::uint64_t(v) : 1;
}

QByteArray Noise(std::size_t n, unsigned seed)
{
    QByteArray b(qsizetype(n), Qt::Uninitialized);
    std::mt19937 rng(seed);
    auto *w = reinterpret_cast<std::uint32_t *>(b.data());
    for (std::size_t i = 0; i < n / 4; ++i)
        w[i] = rng();
    return b;
}

// What one commit wrote: its own writes (tables, directory, header) at their offsets, in order, and the
// bytes of stream data it sent to the file besides.
struct CommitWrites {
    std::vector<std::pair<std::uint64_t, std::size_t>> pieces;
    std::uint64_t dataBytes = 0;
};

// The same bytes as a commit's, written at the same places of a plain file of the same size with
// pwrite(2), and synced as the commit syncs them: the data and the tables, fdatasync, the header,
// fdatasync. The stream data goes to a sector-aligned place drawn at random. Returns the seconds.
double PlainCommit(int fd, const CommitWrites &commit, std::uint64_t fileSize, const QByteArray &bytes,
                   std::mt19937 &rng)
{
    const auto write = [fd, &bytes](std::uint64_t offset, std::size_t count) {
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min(count - done, std::size_t(bytes.size()));
            if (::pwrite(fd, bytes.constData(), n, off_t(offset + done)) != ssize_t(n))
                std::abort();
            done += n;
        }
    };
    const benchharness::Stopwatch watch;
    if (commit.dataBytes > 0)
        write((rng() % (fileSize / 4096 - 16)) * 4096, std::size_t(commit.dataBytes));
    for (std::size_t i = 0; i + 1 < commit.pieces.size(); ++i)
        write(commit.pieces[i].first, commit.pieces[i].second);
    if (::fdatasync(fd) != 0)
        std::abort();
    if (!commit.pieces.empty())
        write(commit.pieces.back().first, commit.pieces.back().second);
    if (::fdatasync(fd) != 0)
        std::abort();
    return watch.Seconds();
}

// A 1 GB file of 500 streams, then commits of 1 KB changes at random places, each timed alone; the most
// bytes a commit wrote is checked, and the commit's time against writing the same bytes at the same
// places of a plain file of the same size with the same syncs, in the same rounds. A commit waits for
// the disk twice (the new state, then the header that points at it); on a machine whose disk other
// builds keep busy that wait is most of its time and changes from round to round, which the plain
// writes see too. Returns the median of the per-round ratios (-1 when the file could not be written).
double CommitSmallChange(benchharness::Harness &bench)
{
    const int streams = 500;
    const std::size_t streamSize = (std::size_t(2) << 20) / Scale(); // 500 x 2 MB = 1 GB
    QTemporaryDir dir;
    const QString path = dir.filePath("big.cfb");
    const QByteArray chunk = Noise(streamSize, 1);

    const benchharness::Stopwatch writing;
    {
        std::shared_ptr<IStorage> root;
        StgCreateDocfile(path, RW | STGM_CREATE, root);
        for (int i = 0; i < streams; ++i) {
            std::shared_ptr<IStream> s;
            root->CreateStream(QStringLiteral("Image%1").arg(i), RW, s);
            s->Write(chunk.constData(), std::uint32_t(chunk.size()), nullptr);
        }
        if (FAILED(root->Commit())) {
            bench.Fail("writing the file failed");
            return -1;
        }
    }
    const double fullWrite = writing.Seconds();

    // The plain file: as many bytes as the compound file, all written and on the disk.
    const std::uint64_t fileSize = std::uint64_t(QFileInfo(path).size());
    const QByteArray plainName = QFile::encodeName(dir.filePath("plain.bin"));
    const int plain = ::open(plainName.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (std::uint64_t written = 0; plain >= 0 && written < fileSize;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(fileSize - written, std::uint64_t(chunk.size())));
        if (::write(plain, chunk.constData(), n) != ssize_t(n))
            break;
        written += n;
    }
    if (plain < 0 || ::fdatasync(plain) != 0 || std::uint64_t(::lseek(plain, 0, SEEK_END)) != fileSize) {
        bench.Fail("writing the plain file failed");
        if (plain >= 0)
            ::close(plain);
        return -1;
    }

    std::shared_ptr<IStorage> root;
    StgOpenStorage(path, Transacted, root);
    const QByteArray change = Noise(1024, 2);
    std::mt19937 rng(3), plainRng(4);
    double worstBytes = 0;
    bool failed = false;
    CommitWrites last;
    SetCommitWriteHook([&last](std::uint64_t offset, std::size_t length) { last.pieces.emplace_back(offset, length); });
    const auto commit = benchharness::Work::Timed("commit of a 1 KB change", [&] {
        std::shared_ptr<IStream> s;
        root->OpenStream(QStringLiteral("Image%1").arg(rng() % streams), RW, s);
        s->Seek(std::int64_t(rng() % (streamSize - 1024)), STREAM_SEEK_SET, nullptr);
        s->Write(change.constData(), 1024, nullptr);
        s.reset();
        StorageWriteStats written;
        GetStorageWriteStats(root.get(), written);
        last.pieces.clear();
        const benchharness::Stopwatch watch;
        failed = FAILED(root->Commit()) || failed;
        const double seconds = watch.Seconds();
        StorageWriteStats stats;
        GetStorageWriteStats(root.get(), stats);
        worstBytes = std::max(worstBytes, double(stats.lastCommitBytesWritten));
        // The stream data that reached the file in the commit rather than before it.
        const std::uint64_t total = stats.bytesWritten - written.bytesWritten;
        last.dataBytes = total > stats.lastCommitBytesWritten ? total - stats.lastCommitBytesWritten : 0;
        return seconds;
    });
    const auto plainWrites = benchharness::Work::Timed("pwrite of the same bytes with the same fdatasyncs", [&] {
        return PlainCommit(plain, last, fileSize, change, plainRng);
    });
    // A commit lasts about a millisecond; short rounds keep the file from growing by thousands of them.
    benchharness::Options o = bench.Defaults();
    o.roundSeconds = std::min(o.roundSeconds, 0.02);
    const benchharness::Summary ratio = bench.Ratio(commit, plainWrites, kCommitLimit, o);
    SetCommitWriteHook(nullptr);
    ::close(plain);
    if (failed)
        bench.Fail("a commit failed");
    bench.Check("most bytes one commit of a 1 KB change wrote", worstBytes, 64 * 1024 - 1, "bytes",
                "under 64 KiB, whatever the size of the file");
    std::printf("bench_storage: writing the 1 GB file once took %s (not judged: timed once, outside the rounds)\n",
                benchharness::FormatSeconds(fullWrite).c_str());
    return ratio.median;
}

// A 100 MB stream read in 1 MB chunks against read(2) of a plain file with the same bytes, in the same
// chunks, both from the page cache. Reading the stream at least half as fast: at most twice the time.
void SequentialRead(benchharness::Harness &bench)
{
    const std::size_t size = (std::size_t(100) << 20) / Scale();
    QTemporaryDir dir;
    const QByteArray data = Noise(size, 4);
    const QString plain = dir.filePath("plain.bin");
    {
        QFile f(plain);
        f.open(QIODevice::WriteOnly);
        f.write(data);
    }
    const QString path = dir.filePath("read.cfb");
    {
        std::shared_ptr<IStorage> root;
        StgCreateDocfile(path, RW | STGM_CREATE, root);
        std::shared_ptr<IStream> s;
        root->CreateStream("Data", RW, s);
        s->Write(data.constData(), std::uint32_t(data.size()), nullptr);
        root->Commit();
    }
    std::vector<char> buf(1 << 20);
    std::shared_ptr<IStorage> root;
    StgOpenStorage(path, RO, root);
    const QByteArray plainName = QFile::encodeName(plain);
    const auto check = [size](std::uint64_t total) {
        if (total != size)
            std::abort();
    };
    bench.Ratio(benchharness::Work::Timed("read a 100 MB stream", [&] {
                     std::shared_ptr<IStream> s;
                     root->OpenStream("Data", RO, s);
                     const benchharness::Stopwatch watch;
                     std::uint32_t got = 0;
                     std::uint64_t total = 0;
                     while (SUCCEEDED(s->Read(buf.data(), std::uint32_t(buf.size()), &got)) && got)
                         total += got;
                     const double seconds = watch.Seconds();
                     check(total);
                     return seconds;
                 }),
                benchharness::Work::Timed("read(2) of a 100 MB file", [&] {
                     const int fd = ::open(plainName.constData(), O_RDONLY);
                     const benchharness::Stopwatch watch;
                     std::uint64_t total = 0;
                     for (ssize_t got; (got = ::read(fd, buf.data(), buf.size())) > 0;)
                         total += std::uint64_t(got);
                     const double seconds = watch.Seconds();
                     ::close(fd);
                     check(total);
                     return seconds;
                 }),
                2.0);
}

// A storage of count one-byte streams, opened and ready for opening its elements by name.
struct ManyElements
{
    QTemporaryDir dir;
    std::shared_ptr<IStorage> root;
    std::shared_ptr<IStorage> images;
    std::vector<QString> names; // 1,024 names drawn at random from the elements

    explicit ManyElements(int count)
    {
        const QString path = dir.filePath("many.cfb");
        {
            std::shared_ptr<IStorage> created;
            StgCreateDocfile(path, RW | STGM_CREATE, created);
            std::shared_ptr<IStorage> folder;
            created->CreateStorage("@Images-Individual", RW, folder);
            for (int i = 0; i < count; ++i) {
                std::shared_ptr<IStream> s;
                folder->CreateStream(QStringLiteral("-%1").arg(i * 7919, 8, 10, QLatin1Char('0')), RW, s);
                s->Write("x", 1, nullptr);
            }
            folder.reset();
            created->Commit();
        }
        StgOpenStorage(path, RO, root);
        root->OpenStorage("@Images-Individual", RO, images);
        std::mt19937 rng(5);
        for (int i = 0; i < 1024; ++i)
            names.push_back(QStringLiteral("-%1").arg(int(rng() % unsigned(count)) * 7919, 8, 10, QLatin1Char('0')));
    }

    benchharness::Work OpenAll(const char *name)
    {
        benchharness::Work work{name, [this] {
                                    for (const QString &n : names) {
                                        std::shared_ptr<IStream> s;
                                        if (FAILED(images->OpenStream(n, RO, s)))
                                            std::abort();
                                    }
                                }};
        work.items = double(names.size());
        work.per = "open";
        return work;
    }
};

// Opening one of 20,000 elements at most 3 times opening one of 100.
void OpenElement(benchharness::Harness &bench)
{
    ManyElements few(100), many(20000);
    // Opening reads the directory from memory: the CPU time is the cost, and a busy machine barely moves it.
    benchharness::Options o = bench.Defaults();
    o.clock = benchharness::Timing::Cpu;
    bench.Ratio(many.OpenAll("open one of 20,000 elements"), few.OpenAll("open one of 100 elements"), 3.0, o);
}

} // namespace

int main(int argc, char **argv)
{
    // Commits wait for the disk and reads copy from the page cache: the wall clock is what they cost.
    benchharness::Harness bench("bench_storage", argc, argv, benchharness::Timing::Wall);
    const double commit = CommitSmallChange(bench);
    SequentialRead(bench);
    OpenElement(bench);
    const int code = bench.Finish();
    std::printf("commit of a 1 KB change/pwrite of the same bytes with the same fdatasyncs %.3g (goal %.3g)\n", commit,
                kCommitLimit);
    return code;
}

// A write or a sync that fails (a full disk, a failing device) at any step of a change or of a
// commit: the change is taken back whole, the failure reaches the caller, and the file stays a
// compound file that this store and python3-olefile read with every change that succeeded.

#include "storage_TestUtil.h"

#include "support/StorageFaults.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <vector>

using namespace storage_test;
using storagefaults::StorageFaults;

namespace {

constexpr std::uint32_t kFaultTransacted = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_DENY_WRITE;

// The streams a file should hold: path ("Sub/A") to bytes.
using FaultStreams = std::map<QString, QByteArray>;

// What olefile reads: the FAT and the mini FAT (without their free tails), every directory
// entry in use (id, name, type, first sector, size) and each stream's MD5.
const char *FaultOlefileTables = R"PY(
import sys, hashlib, olefile
ole = olefile.OleFileIO(sys.argv[1])
def trimmed(t):
    t = list(t)
    while t and t[-1] == 0xFFFFFFFF:
        t.pop()
    return ' '.join('%x' % v for v in t)
ole.loadminifat()
print('fat', trimmed(ole.fat))
print('minifat', trimmed(ole.minifat))
for e in ole.direntries:
    if e is not None:
        print('entry', e.sid, e.name, e.entry_type, e.isectStart, e.size)
for parts in sorted(ole.listdir(streams=True, storages=False)):
    path = '/'.join(parts)
    print('md5', path, hashlib.md5(ole.openstream(path).read()).hexdigest())
)PY";

// One line a table, entry or stream; compared as one text, so that a difference shows as lines.
std::string FaultOlefileView(const QString &file)
{
    const ProcessResult r = RunTool(Python(), {"-c", FaultOlefileTables, file});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.exitCode == 0 ? r.out.toStdString() : "(olefile fails: " + r.err.toStdString() + ")";
}

// The stream lines of a view.
std::string FaultMd5Part(const std::string &view)
{
    QStringList lines = QString::fromStdString(view).split('\n', Qt::SkipEmptyParts);
    lines = lines.filter(QRegularExpression(QStringLiteral("^md5 ")));
    lines.sort();
    return lines.join('\n').toStdString();
}

std::string FaultMd5Lines(const FaultStreams &streams)
{
    QStringList lines;
    for (const auto &[path, bytes] : streams)
        lines << QStringLiteral("md5 %1 %2")
                     .arg(path, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
    lines.sort();
    return lines.join('\n').toStdString();
}

// Every stream below the storage, by path.
void FaultCollectStreams(IStorage &storage, const QString &prefix, FaultStreams &out)
{
    std::vector<STATSTG> kids;
    ASSERT_EQ(storage.EnumElements(kids), S_OK);
    for (const STATSTG &kid : kids) {
        if (kid.type == STGTY_STREAM) {
            out[prefix + kid.name] = GetStream(storage, kid.name);
            continue;
        }
        std::shared_ptr<IStorage> sub;
        ASSERT_EQ(storage.OpenStorage(kid.name, RO, sub), S_OK);
        FaultCollectStreams(*sub, prefix + kid.name + '/', out);
    }
}

FaultStreams FaultStreamsOf(IStorage &root)
{
    FaultStreams out;
    FaultCollectStreams(root, QString(), out);
    return out;
}

FaultStreams FaultStreamsOfFile(const QString &path)
{
    std::shared_ptr<IStorage> root;
    EXPECT_EQ(StgOpenStorage(path, STGM_READ | STGM_SHARE_DENY_NONE, root), S_OK) << path.toStdString();
    return root ? FaultStreamsOf(*root) : FaultStreams{{QStringLiteral("(does not open)"), QByteArray()}};
}

// One change of the store, and what it does to the streams when it succeeds.
struct FaultChange {
    const char *what;
    std::function<HRESULT(IStorage &root)> apply;
    std::function<void(FaultStreams &)> effect;
};

HRESULT FaultWriteAt(IStorage &root, const QString &name, std::uint64_t offset, const QByteArray &bytes)
{
    std::shared_ptr<IStream> s;
    HRESULT hr = root.OpenStream(name, RW, s);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = s->Seek(std::int64_t(offset), STREAM_SEEK_SET, nullptr)))
        return hr;
    return s->Write(bytes.constData(), std::uint32_t(bytes.size()), nullptr);
}

void FaultOverwrite(QByteArray &stream, std::uint64_t offset, const QByteArray &bytes)
{
    if (stream.size() < qsizetype(offset) + bytes.size())
        stream.append(QByteArray(qsizetype(offset) + bytes.size() - stream.size(), '\0'));
    stream.replace(qsizetype(offset), bytes.size(), bytes);
}

FaultChange FaultWrite(const char *what, const QString &name, std::uint64_t offset, QByteArray bytes)
{
    return {what, [=](IStorage &root) { return FaultWriteAt(root, name, offset, bytes); },
            [=](FaultStreams &s) { FaultOverwrite(s[name], offset, bytes); }};
}

FaultChange FaultResize(const char *what, const QString &name, std::uint64_t size)
{
    return {what,
            [=](IStorage &root) {
                std::shared_ptr<IStream> s;
                const HRESULT hr = root.OpenStream(name, RW, s);
                return FAILED(hr) ? hr : s->SetSize(size);
            },
            [=](FaultStreams &s) {
                QByteArray &b = s[name];
                if (b.size() > qsizetype(size))
                    b.truncate(qsizetype(size));
                else
                    b.append(QByteArray(qsizetype(size) - b.size(), '\0'));
            }};
}

// FaultStreams on both sides of the mini-stream cutoff, and a hole of one free sector in the middle
// of the file (where a stream's sectors were), so that changes reuse sectors the file has as
// well as add sectors at its end.
FaultStreams MakeFaultBase(const QString &path)
{
    FaultStreams base = {
        {"Gone", Pattern(4096, 1)},  {"S1", Pattern(3000, 2)},   {"S2", Pattern(3500, 3)},
        {"Big", Pattern(20000, 4)},  {"Peer", Pattern(1000, 5)}, {"Shrink", Pattern(10000, 6)},
        {"Sub/A", Pattern(6000, 7)}, {"Sub/B", Pattern(100, 8)}, {"Cut", Pattern(9000, 9)},
    };
    std::shared_ptr<IStorage> root;
    EXPECT_EQ(StgCreateDocfile(path, RW | STGM_CREATE, root), S_OK);
    std::shared_ptr<IStorage> sub;
    EXPECT_EQ(root->CreateStorage("Sub", RW, sub), S_OK);
    for (const auto &[name, bytes] : base) {
        const bool inSub = name.startsWith("Sub/");
        EXPECT_EQ(PutStream(inSub ? *sub : *root, inSub ? name.mid(4) : name, bytes), S_OK);
    }
    sub.reset();
    EXPECT_EQ(root->Commit(), S_OK);
    EXPECT_EQ(root->DestroyElement("Gone"), S_OK);
    EXPECT_EQ(root->Commit(), S_OK);
    base.erase("Gone");
    return base;
}

// Changes that move streams across the cutoff both ways, copy committed sectors before
// changing them (a stream's and the mini stream's), grow a new stream across the cutoff in
// the middle of a write and grow a large one by many sectors. The first two rewrite a stream
// into the hole and then cut it below the cutoff: the cut gives back sectors written since the
// commit while the mini stream grows, and a failed cut must find its bytes where they were.
// The last two give back the mini stream's end and grow the directory, so that the commit
// places the directory's new sector just after giving back sectors of the mini stream.
std::vector<FaultChange> FaultStreamChanges()
{
    return {
        FaultWrite("rewrite from its start", "Cut", 0, Pattern(9000, 10)),
        FaultResize("cut below the cutoff of a stream written since the commit", "Cut", 3000),
        FaultWrite("copy-on-write of a regular sector", "Big", 19000, Pattern(100, 11)),
        FaultWrite("copy-on-write of a mini sector", "Peer", 0, Pattern(100, 12)),
        FaultWrite("move out of the mini stream", "S1", 3000, Pattern(2000, 13)),
        FaultResize("move into the mini stream", "Shrink", 2000),
        {"create", [](IStorage &root) {
             std::shared_ptr<IStream> s;
             return root.CreateStream("New", RW, s);
         },
         [](FaultStreams &s) { s["New"]; }},
        FaultWrite("first half of a new stream", "New", 0, Pattern(3000, 14)),
        FaultWrite("second half, across the cutoff", "New", 3000, Pattern(3000, 15)),
        FaultWrite("another move out of the mini stream", "S2", 3500, Pattern(1500, 16)),
        FaultWrite("growth by many sectors", "Big", 20000, Pattern(40000, 17)),
        FaultWrite("overwrite of moved bytes", "S1", 10, Pattern(50, 18)),
        FaultWrite("overwrite of bytes written since the commit, in scattered sectors", "Big", 16000,
                   Pattern(44000, 19)),
        FaultWrite("overwrite of a mini stream's bytes", "Shrink", 100, Pattern(1800, 20)),
        {"removal of the stream at the mini stream's end", [](IStorage &root) { return root.DestroyElement("Shrink"); },
         [](FaultStreams &s) { s.erase("Shrink"); }},
        {"streams enough for the directory to grow",
         [](IStorage &root) {
             for (int i = 0; i < 40; ++i) {
                 std::shared_ptr<IStream> s;
                 if (const HRESULT hr = root.CreateStream(QStringLiteral("E%1").arg(i), RW, s); FAILED(hr))
                     return hr;
             }
             return S_OK;
         },
         [](FaultStreams &s) {
             for (int i = 0; i < 40; ++i)
                 s[QStringLiteral("E%1").arg(i)];
         }},
    };
}

class StorageFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(RunTool(Python(), {"-c", "import olefile"}).exitCode, 0) << "python3-olefile is required";
        base = dir.filePath("base.cfb");
        baseStreams = MakeFaultBase(base);
    }

    QString Copy(const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(base, path));
        return path;
    }

    // Applies the changes (all of them, or those whose bit is set in `only`) and commits; with
    // `faults` armed until the first commit, then without. Returns which changes failed (a bit
    // each) and the streams the open root showed after them.
    struct Run {
        unsigned failed = 0;
        bool firstCommitFailed = false;
        FaultStreams expected;
    };
    Run Apply(const QString &path, const std::vector<FaultChange> &changes, StorageFaults *faults, unsigned only = ~0u)
    {
        Run run;
        run.expected = baseStreams;
        std::shared_ptr<IStorage> root;
        EXPECT_EQ(StgOpenStorage(path, kFaultTransacted, root), S_OK);
        if (!root)
            return run;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            if (!(only & (1u << i)))
                continue;
            const HRESULT hr = changes[i].apply(*root);
            if (FAILED(hr)) {
                run.failed |= 1u << i;
                // The failure is the disk's, in words the caller can show.
                EXPECT_TRUE(hr == STG_E_MEDIUMFULL || hr == HResultFromErrno(EIO)) << changes[i].what << " " << hr;
                EXPECT_TRUE(faults && faults->Fired()) << changes[i].what;
            } else {
                changes[i].effect(run.expected);
            }
        }
        // The open root shows every change that succeeded and nothing of those that failed.
        EXPECT_EQ(FaultStreamsOf(*root), run.expected);
        HRESULT hr = root->Commit();
        if (FAILED(hr)) {
            run.firstCommitFailed = true;
            EXPECT_TRUE(faults && faults->Fired());
            EXPECT_EQ(FaultStreamsOf(*root), run.expected);
        }
        if (faults)
            faults->Stop();
        if (run.firstCommitFailed)
            hr = root->Commit();
        EXPECT_EQ(hr, S_OK);
        return run;
    }

    QTemporaryDir dir;
    QString base;
    FaultStreams baseStreams;
};

// The k-th write fails, for every k of the changes and their commit: each change that fails
// leaves its entry, its chain and both allocation tables as they were (the committed tables
// are those of the same changes without the failed ones), the failure reaches the caller,
// and the next commit gives a file that this store and olefile read.
TEST_F(StorageFaultTest, AWriteFailingAtAnyStepOfAChangeTakesTheChangeBack)
{
    const std::vector<FaultChange> changes = FaultStreamChanges();
    int writes = 0;
    {
        StorageFaults count(StorageFileCall::Write, 0, 0);
        const Run dry = Apply(Copy("dry.cfb"), changes, &count);
        ASSERT_EQ(dry.failed, 0u);
        writes = count.Calls();
    }
    ASSERT_GE(writes, 5);

    std::map<unsigned, std::string> referenceTables; // by the set of changes that succeeded
    std::map<int, QByteArray> fullDiskFiles;          // by k
    int failedChanges = 0;
    for (const int err : {ENOSPC, EIO}) {
        for (int k = 1; k <= writes; ++k) {
            SCOPED_TRACE(testing::Message() << (err == ENOSPC ? "ENOSPC" : "EIO") << " at write " << k);
            const QString work = Copy("work.cfb");
            Run run;
            {
                StorageFaults faults(StorageFileCall::Write, k, err);
                run = Apply(work, changes, &faults);
                EXPECT_TRUE(faults.Fired());
            }
            failedChanges += run.failed ? 1 : 0;
            EXPECT_EQ(FaultStreamsOfFile(work), run.expected);
            // A failing device takes the same way as a full disk, to the same bytes.
            QFile file(work);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            if (err == EIO) {
                EXPECT_TRUE(bytes == fullDiskFiles[k]) << "EIO and ENOSPC gave different files";
                continue;
            }
            fullDiskFiles[k] = bytes;
            const unsigned succeeded = ~run.failed;
            if (!referenceTables.count(succeeded)) {
                const QString reference = Copy("reference.cfb");
                EXPECT_EQ(Apply(reference, changes, nullptr, succeeded).failed, 0u);
                referenceTables[succeeded] = FaultOlefileView(reference);
            }
            const std::string view = FaultOlefileView(work);
            // The last write is the commit's header: once it may be in the file, the commit
            // after it keeps clear of that state's sectors and so places its tables elsewhere.
            if (k < writes) {
                EXPECT_EQ(view, referenceTables[succeeded]);
            }
            EXPECT_EQ(FaultMd5Part(view), FaultMd5Lines(run.expected));
        }
    }
    EXPECT_GT(failedChanges, 0) << "no change met a failing write";
}

// Copying or moving an element into a storage with a write failing on the way: the copy that
// fails leaves nothing it created, never removes or cuts short a stream it was to replace, and
// a move that fails never removes its source.
TEST_F(StorageFaultTest, ACopyThatFailsLeavesNoElementAndAFailedMoveKeepsItsSource)
{
    const std::vector<FaultChange> changes = {
        {"move of a storage",
         [](IStorage &root) { return root.MoveElementTo("Sub", &root, "Moved", STGMOVE_MOVE); },
         [](FaultStreams &s) {
             s["Moved/A"] = s["Sub/A"];
             s["Moved/B"] = s["Sub/B"];
             s.erase("Sub/A");
             s.erase("Sub/B");
         }},
        {"copy of a stream",
         [](IStorage &root) { return root.MoveElementTo("Big", &root, "BigCopy", STGMOVE_COPY); },
         [](FaultStreams &s) { s["BigCopy"] = s["Big"]; }},
        // Onto streams that exist: each keeps its old bytes whole unless the copy succeeds.
        {"copy onto a smaller stream, across the cutoff",
         [](IStorage &root) { return root.MoveElementTo("Big", &root, "S2", STGMOVE_COPY); },
         [](FaultStreams &s) { s["S2"] = s["Big"]; }},
        {"copy onto a larger stream",
         [](IStorage &root) { return root.MoveElementTo("Peer", &root, "Shrink", STGMOVE_COPY); },
         [](FaultStreams &s) { s["Shrink"] = s["Peer"]; }},
    };
    int writes = 0;
    {
        StorageFaults count(StorageFileCall::Write, 0, 0);
        ASSERT_EQ(Apply(Copy("dry.cfb"), changes, &count).failed, 0u);
        writes = count.Calls();
    }
    int failedChanges = 0;
    for (int k = 1; k <= writes; ++k) {
        SCOPED_TRACE(testing::Message() << "write " << k);
        const QString work = Copy("work.cfb");
        Run run;
        {
            StorageFaults faults(StorageFileCall::Write, k, ENOSPC);
            run = Apply(work, changes, &faults);
        }
        failedChanges += run.failed ? 1 : 0;
        // No element is left that the changes that failed created ("Moved" or "BigCopy" half
        // made), and "Sub" is there with its streams unless the move succeeded.
        EXPECT_EQ(FaultStreamsOfFile(work), run.expected);
        EXPECT_EQ(FaultMd5Part(FaultOlefileView(work)), FaultMd5Lines(run.expected));
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(work, STGM_READ | STGM_SHARE_DENY_NONE, root), S_OK);
        std::vector<STATSTG> elements;
        ASSERT_EQ(root->EnumElements(elements), S_OK);
        QStringList names;
        for (const STATSTG &e : elements)
            names << e.name;
        EXPECT_EQ(names.contains("Moved"), !(run.failed & 1u)) << names.join(' ').toStdString();
        EXPECT_EQ(names.contains("Sub"), bool(run.failed & 1u)) << names.join(' ').toStdString();
    }
    EXPECT_GT(failedChanges, 0) << "no change met a failing write";
}

// The sync right after the header fails: the file may hold the new state, so the commit that
// follows must not write a sector that state uses. A second commit that fails at any write
// before its header leaves the file as the first commit's header made it, and the one after
// that holds every change.
TEST_F(StorageFaultTest, AFailedSyncAfterTheHeaderKeepsThatStatesSectorsFromTheNextCommit)
{
    const std::vector<FaultChange> first = FaultStreamChanges();
    const std::vector<FaultChange> second = {
        FaultWrite("second copy-on-write of a regular sector", "Big", 0, Pattern(5000, 21)),
        FaultWrite("second change of a mini sector", "Peer", 500, Pattern(100, 22)),
        FaultWrite("second growth", "New", 6000, Pattern(9000, 23)),
        FaultResize("second move into the mini stream", "S2", 1000),
    };
    // The writes of the second commit, counted once.
    int writes = 0;
    for (int k = 0; k <= writes; ++k) {
        SCOPED_TRACE(testing::Message() << "second commit failing at write " << k);
        const QString work = Copy("work.cfb");
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(work, kFaultTransacted, root), S_OK);
        FaultStreams afterFirst = baseStreams;
        for (const FaultChange &c : first) {
            ASSERT_EQ(c.apply(*root), S_OK) << c.what;
            c.effect(afterFirst);
        }
        {
            StorageFaults faults(StorageFileCall::Sync, 2, EIO); // data synced, header written, its sync fails
            EXPECT_EQ(root->Commit(), HResultFromErrno(EIO));
            ASSERT_TRUE(faults.Fired());
        }
        // The header reached the file: readers see the first commit's state.
        EXPECT_EQ(FaultStreamsOfFile(work), afterFirst);
        FaultStreams afterSecond = afterFirst;
        for (const FaultChange &c : second) {
            ASSERT_EQ(c.apply(*root), S_OK) << c.what;
            c.effect(afterSecond);
        }
        if (k == 0) {
            StorageFaults count(StorageFileCall::Write, 0, 0);
            ASSERT_EQ(root->Commit(), S_OK);
            // Every write of that commit but its header is one to fail.
            writes = count.Calls() - 1;
            ASSERT_GE(writes, 3);
        } else {
            StorageFaults faults(StorageFileCall::Write, k, ENOSPC);
            EXPECT_EQ(root->Commit(), STG_E_MEDIUMFULL);
            EXPECT_EQ(FaultStreamsOfFile(work), afterFirst);
            EXPECT_EQ(FaultMd5Part(FaultOlefileView(work)), FaultMd5Lines(afterFirst));
            faults.Stop();
            ASSERT_EQ(root->Commit(), S_OK);
        }
        root.reset();
        EXPECT_EQ(FaultStreamsOfFile(work), afterSecond);
        EXPECT_EQ(FaultMd5Part(FaultOlefileView(work)), FaultMd5Lines(afterSecond));
    }
}

// A stream of the committed state written again whole, as a save writes its record streams, with
// a write failing at each step: its old bytes are not kept aside (they stay in the committed
// sectors, which the rewrite does not touch), and the change is taken back all the same. The
// rewrite fills a hole of free sectors in the middle of the file and goes on at its end, so it
// reaches the file in more than one write.
TEST_F(StorageFaultTest, AWholeRewriteOfCommittedBytesFailingAtAnyWriteLeavesThem)
{
    const QString made = dir.filePath("rewrite.cfb");
    FaultStreams committed = {{"Large", Pattern(2500 * 1024, 31)}, {"Tail", Pattern(10000, 33)}};
    {
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(made, RW | STGM_CREATE, root), S_OK);
        ASSERT_EQ(PutStream(*root, "Large", committed["Large"]), S_OK);
        ASSERT_EQ(PutStream(*root, "Hole", Pattern(600 * 1024, 32)), S_OK);
        ASSERT_EQ(PutStream(*root, "Tail", committed["Tail"]), S_OK);
        ASSERT_EQ(root->Commit(), S_OK);
        ASSERT_EQ(root->DestroyElement("Hole"), S_OK);
        ASSERT_EQ(root->Commit(), S_OK);
    }
    const QByteArray rewritten = Pattern(2500 * 1024, 34);
    const auto rewrite = [&rewritten](IStorage &root) { return FaultWriteAt(root, "Large", 0, rewritten); };
    int writes = 0;
    {
        const QString dry = dir.filePath("dry.cfb");
        ASSERT_TRUE(QFile::copy(made, dry));
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(dry, kFaultTransacted, root), S_OK);
        StorageFaults count(StorageFileCall::Write, 0, 0);
        ASSERT_EQ(rewrite(*root), S_OK);
        writes = count.Calls();
        EXPECT_EQ(GetStream(*root, "Large"), rewritten);
    }
    ASSERT_GE(writes, 2);
    for (int k = 1; k <= writes; ++k) {
        SCOPED_TRACE(testing::Message() << "write " << k);
        const QString work = dir.filePath(QStringLiteral("work%1.cfb").arg(k));
        ASSERT_TRUE(QFile::copy(made, work));
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(work, kFaultTransacted, root), S_OK);
        {
            StorageFaults faults(StorageFileCall::Write, k, ENOSPC);
            EXPECT_EQ(rewrite(*root), STG_E_MEDIUMFULL);
            EXPECT_TRUE(faults.Fired());
        }
        EXPECT_EQ(FaultStreamsOf(*root), committed);
        // The next attempt, with room on the disk, writes it; the commit keeps it.
        ASSERT_EQ(rewrite(*root), S_OK);
        ASSERT_EQ(root->Commit(), S_OK);
        root.reset();
        FaultStreams after = committed;
        after["Large"] = rewritten;
        EXPECT_EQ(FaultStreamsOfFile(work), after);
        EXPECT_EQ(FaultMd5Part(FaultOlefileView(work)), FaultMd5Lines(after));
    }
}

} // namespace

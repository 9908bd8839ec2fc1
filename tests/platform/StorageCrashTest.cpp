// A writer killed during a commit leaves a file that opens in the old or the new state, with
// every stream of one generation.

#include "storage_TestUtil.h"

#include "platform/storage/CompoundFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <random>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace storage_test;

namespace {

constexpr int StreamCount = 5;

// Stream sizes change with the generation, so commits move streams across the mini-stream
// cutoff, grow and shrink chains, and add and remove elements.
std::size_t SizeOf(int stream, int gen)
{
    static const std::size_t base[StreamCount] = {100, 5000, 70000, 300000, 2000};
    return gen % 2 && stream < 2 ? base[stream] * 30 + std::size_t(gen) : base[stream] + std::size_t(gen) * 37;
}

QByteArray Content(int stream, int gen) { return Pattern(SizeOf(stream, gen), unsigned(gen * 16 + stream)); }

HRESULT WriteGeneration(IStorage &root, int gen)
{
    HRESULT hr = S_OK;
    std::shared_ptr<IStorage> sub;
    if (FAILED(hr = root.OpenStorage("Sub", RW, sub)) && FAILED(hr = root.CreateStorage("Sub", RW, sub)))
        return hr;
    for (int i = 0; i < StreamCount; ++i) {
        IStorage &where = i == StreamCount - 1 ? *sub : root;
        std::shared_ptr<IStream> s;
        if (FAILED(hr = where.OpenStream(QStringLiteral("S%1").arg(i), RW, s))
            && FAILED(hr = where.CreateStream(QStringLiteral("S%1").arg(i), RW, s)))
            return hr;
        const QByteArray bytes = Content(i, gen);
        if (FAILED(hr = s->SetSize(0)) || FAILED(hr = s->Write(bytes.constData(), std::uint32_t(bytes.size()), nullptr)))
            return hr;
    }
    root.DestroyElement(QStringLiteral("Extra%1").arg(gen - 1));
    if (FAILED(hr = PutStream(*sub, QStringLiteral("Extra%1").arg(gen), Pattern(600, unsigned(gen)))))
        return hr;
    return PutStream(root, "@Gen", QByteArray::number(gen));
}

// The generation the file holds, or -1 when it does not open or its streams disagree.
int CheckedGeneration(const QString &path)
{
    std::shared_ptr<IStorage> root;
    if (FAILED(StgOpenStorage(path, STGM_READ | STGM_SHARE_DENY_WRITE, root)))
        return -1;
    bool ok = false;
    const int gen = GetStream(*root, "@Gen").toInt(&ok);
    if (!ok)
        return -1;
    std::shared_ptr<IStorage> sub;
    if (FAILED(root->OpenStorage("Sub", RO, sub)))
        return -1;
    for (int i = 0; i < StreamCount; ++i) {
        IStorage &where = i == StreamCount - 1 ? *sub : *root;
        if (GetStream(where, QStringLiteral("S%1").arg(i)) != Content(i, gen))
            return -1;
    }
    if (GetStream(*sub, QStringLiteral("Extra%1").arg(gen)) != Pattern(600, unsigned(gen)))
        return -1;
    return gen;
}

constexpr std::uint32_t Transacted = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_DENY_WRITE;

class StorageCrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        base = dir.filePath("base.cfb");
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(base, RW | STGM_CREATE, root), S_OK);
        ASSERT_EQ(WriteGeneration(*root, 0), S_OK);
        ASSERT_EQ(root->Commit(), S_OK);
        root.reset();
        ASSERT_EQ(CheckedGeneration(base), 0);
    }
    QString Copy(const char *name)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(base, path));
        return path;
    }
    QTemporaryDir dir;
    QString base;
};

TEST_F(StorageCrashTest, KilledAtEachWriteOfACommit)
{
    // Count the writes of the commit from generation 0 to 1.
    const QString dry = Copy("dry.cfb");
    int writes = 0;
    {
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(dry, Transacted, root), S_OK);
        ASSERT_EQ(WriteGeneration(*root, 1), S_OK);
        SetCommitWriteHook([&](std::uint64_t, std::size_t) { ++writes; });
        ASSERT_EQ(root->Commit(), S_OK);
        SetCommitWriteHook(nullptr);
    }
    ASSERT_EQ(CheckedGeneration(dry), 1);
    ASSERT_GE(writes, 3); // tables, directory, header at least

    for (int k = 1; k <= writes + 1; ++k) {
        SCOPED_TRACE(k);
        const QString work = Copy("work.cfb");
        const pid_t pid = fork();
        if (pid == 0) {
            int n = 0;
            SetCommitWriteHook([&](std::uint64_t, std::size_t) {
                if (++n == k)
                    raise(SIGKILL);
            });
            std::shared_ptr<IStorage> root;
            if (FAILED(StgOpenStorage(work, Transacted, root)) || FAILED(WriteGeneration(*root, 1)))
                _exit(2);
            _exit(SUCCEEDED(root->Commit()) ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (k <= writes) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            EXPECT_EQ(CheckedGeneration(work), 0); // the header was not yet written
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(CheckedGeneration(work), 1);
        }
    }
}

// The first save of a new file: killed at any write of its commit, the file opens, empty
// (as it was created) or with the whole first generation.
TEST_F(StorageCrashTest, KilledAtEachWriteOfTheFirstCommitOfANewFile)
{
    const auto firstCommit = [](const QString &path, std::function<void()> armHook) {
        std::shared_ptr<IStorage> root;
        if (FAILED(StgCreateDocfile(path, Transacted | STGM_CREATE, root)))
            return E_FAIL;
        armHook();
        const HRESULT hr = WriteGeneration(*root, 1);
        return FAILED(hr) ? hr : root->Commit();
    };
    const QString dry = dir.filePath("first-dry.cfb");
    int writes = 0;
    ASSERT_EQ(firstCommit(dry, [&] { SetCommitWriteHook([&](std::uint64_t, std::size_t) { ++writes; }); }), S_OK);
    SetCommitWriteHook(nullptr);
    ASSERT_EQ(CheckedGeneration(dry), 1);
    ASSERT_GE(writes, 3);

    for (int k = 1; k <= writes; ++k) {
        SCOPED_TRACE(k);
        const QString work = dir.filePath("first.cfb");
        QFile::remove(work);
        const pid_t pid = fork();
        if (pid == 0) {
            int n = 0;
            const HRESULT hr = firstCommit(work, [&] {
                SetCommitWriteHook([&](std::uint64_t, std::size_t) {
                    if (++n == k)
                        raise(SIGKILL);
                });
            });
            _exit(SUCCEEDED(hr) ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // The header of the first generation is the last write: until it, the empty file.
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(work, STGM_READ | STGM_SHARE_DENY_WRITE, root), S_OK);
        std::vector<STATSTG> elements;
        EXPECT_EQ(root->EnumElements(elements), S_OK);
        EXPECT_TRUE(elements.empty());
    }
}

// Creating a file: killed at any write of its empty state, the chosen name holds nothing or
// the file that was there before, whole; never a file that does not open.
TEST_F(StorageCrashTest, KilledWhileANewFileIsCreated)
{
    int writes = 0;
    {
        SetCommitWriteHook([&](std::uint64_t, std::size_t) { ++writes; });
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(dir.filePath("create-dry.cfb"), Transacted | STGM_CREATE, root), S_OK);
        SetCommitWriteHook(nullptr);
    }
    ASSERT_GE(writes, 1);

    for (const bool unnamed : {true, false}) {
        for (const bool replacing : {false, true}) {
            for (int k = 1; k <= writes; ++k) {
                SCOPED_TRACE(testing::Message() << (unnamed ? "" : "staging name, ")
                                            << (replacing ? "replacing, write " : "new, write ") << k);
                const QString work = replacing ? Copy("create.cfb") : dir.filePath("create.cfb");
                if (!replacing)
                    QFile::remove(work);
                const pid_t pid = fork();
                if (pid == 0) {
                    qv::cfb::SetUnnamedNewFiles(unnamed);
                    int n = 0;
                    SetCommitWriteHook([&](std::uint64_t, std::size_t) {
                        if (++n == k)
                            raise(SIGKILL);
                    });
                    std::shared_ptr<IStorage> root;
                    _exit(SUCCEEDED(StgCreateDocfile(work, Transacted | STGM_CREATE, root)) ? 0 : 3);
                }
                int status = 0;
                ASSERT_EQ(waitpid(pid, &status, 0), pid);
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
                if (replacing) {
                    EXPECT_EQ(CheckedGeneration(work), 0);
                }
                else
                    EXPECT_FALSE(QFile::exists(work));
                const QStringList left =
                    QDir(dir.path()).entryList({QStringLiteral("create.cfb.*")}, QDir::Files | QDir::Hidden);
                if (unnamed) {
                    EXPECT_EQ(left, QStringList{}) << "nothing is left beside the chosen name";
                } else {
                    // Without files that have no name, a kill leaves the staging file, named so
                    // that a later replacing creation knows it for left over.
                    for (const QString &name : left)
                        EXPECT_TRUE(name.startsWith(QStringLiteral("create.cfb.~new%1-").arg(pid))) << name.toStdString();
                    for (const QString &name : left)
                        QFile::remove(dir.filePath(name));
                }
            }
        }
    }

    // Once created, the file is the empty one under the chosen name, and nothing else is left.
    QTemporaryDir clean;
    ASSERT_TRUE(clean.isValid());
    const QString made = clean.filePath("made.cfb");
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(made, Transacted | STGM_CREATE, root), S_OK);
    ASSERT_EQ(PutStream(*root, "S", QByteArray("x")), S_OK);
    ASSERT_EQ(root->Commit(), S_OK);
    root.reset();
    EXPECT_EQ(GetStream(*[&] {
        std::shared_ptr<IStorage> r;
        EXPECT_EQ(StgOpenStorage(made, STGM_READ | STGM_SHARE_DENY_WRITE, r), S_OK);
        return r;
    }(), "S"), QByteArray("x"));
    // Without STGM_CREATE an existing file is refused and left as it was.
    EXPECT_EQ(StgCreateDocfile(made, Transacted, root), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(QDir(clean.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("made.cfb")});
}

// A staging file left beside a job (its process killed between naming the empty state and
// renaming it over the job, or a folder that cannot hold a file without a name) goes with the
// next creation that replaces the job once its process is gone; nothing else is touched.
TEST_F(StorageCrashTest, StagingFilesOfGoneProcessesGoWithTheNextCreation)
{
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(gone, &status, 0), gone);

    const QString work = Copy("job.cfb");
    const QByteArray emptyState(1536, '\0');
    struct Row
    {
        QString name;
        long pid;
        int ageSeconds;
        QByteArray bytes;
        bool removed;
    };
    const std::vector<Row> rows = {
        {qv::cfb::StagingNameOf(work, gone, 0), gone, 600, emptyState, true},
        {qv::cfb::StagingNameOf(work, gone, 1), gone, 0, emptyState, false},          // maybe being written now
        {qv::cfb::StagingNameOf(work, 1, 0), 1, 600, emptyState, false},              // its process runs
        {qv::cfb::StagingNameOf(work, gone, 2), gone, 600, QByteArray(100000, 'x'), false}, // not an empty state
        {work + QStringLiteral(".~newest"), 0, 600, emptyState, false},                // not a staging name
        {qv::cfb::StagingNameOf(dir.filePath("other.cfb"), gone, 0), gone, 600, emptyState, false},
    };
    for (const Row &row : rows) {
        QFile f(row.name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(row.bytes), row.bytes.size());
        f.close();
        const QByteArray native = QFile::encodeName(row.name);
        const struct timeval then[2] = {{time(nullptr) - row.ageSeconds, 0}, {time(nullptr) - row.ageSeconds, 0}};
        ASSERT_EQ(utimes(native.constData(), then), 0);
    }
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(work, Transacted | STGM_CREATE, root), S_OK);
    root.reset();
    for (const Row &row : rows)
        EXPECT_EQ(QFile::exists(row.name), !row.removed) << row.name.toStdString();
    std::shared_ptr<IStorage> reopened;
    EXPECT_EQ(StgOpenStorage(work, STGM_READ | STGM_SHARE_DENY_WRITE, reopened), S_OK);
}

TEST_F(StorageCrashTest, DirectWriterKilledBeforeReleaseLeavesThePreviousState)
{
    const QString work = Copy("direct.cfb");
    const pid_t pid = fork();
    if (pid == 0) {
        std::shared_ptr<IStorage> root;
        if (FAILED(StgOpenStorage(work, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root))
            || FAILED(WriteGeneration(*root, 1)))
            _exit(2);
        raise(SIGKILL); // changes are written, but never committed by a release
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(CheckedGeneration(work), 0);
    {
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(work, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root), S_OK);
        ASSERT_EQ(WriteGeneration(*root, 1), S_OK);
    }
    EXPECT_EQ(CheckedGeneration(work), 1);
}

TEST_F(StorageCrashTest, KilledAtRandomPointsOfRepeatedCommits)
{
    const QString work = Copy("random.cfb");
    std::mt19937 rng(2024);
    int last = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const pid_t pid = fork();
        if (pid == 0) {
            const int from = CheckedGeneration(work);
            std::shared_ptr<IStorage> root;
            if (from < 0 || FAILED(StgOpenStorage(work, Transacted, root)))
                _exit(2);
            for (int gen = from + 1;; ++gen) {
                if (FAILED(WriteGeneration(*root, gen)) || FAILED(root->Commit()))
                    _exit(3);
            }
        }
        usleep(useconds_t(50000 + rng() % 650000));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << WEXITSTATUS(status);
        const int gen = CheckedGeneration(work);
        EXPECT_GE(gen, last);
        if (gen < 0)
            break;
        last = gen;
    }
    EXPECT_GT(last, 0);
}

} // namespace

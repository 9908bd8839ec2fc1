// Semantics of the compound file store: transactions, share modes, names, copy, sizes.

#include "storage_TestUtil.h"

#include "platform/storage/CompoundFile.h"
#include "platform/storage/DirectoryTree.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace storage_test;

namespace {

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const char *name = "t.cfb") const { return dir.filePath(QString::fromLatin1(name)); }

    // A committed file with the stream "A" = "old".
    void MakeFile(const QString &path)
    {
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path, RW | STGM_CREATE, root), S_OK);
        ASSERT_EQ(PutStream(*root, "A", "old"), S_OK);
        ASSERT_EQ(root->Commit(), S_OK);
    }

    QTemporaryDir dir;
};

constexpr std::uint32_t kTransactedMode = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_DENY_WRITE;

TEST_F(StorageTest, TransactedChangesAppearOnlyAfterCommit)
{
    MakeFile(Path());
    struct Case {
        const char *name;
        int ending; // 0 Revert, 1 release without commit, 2 Commit
        const char *expected;
    };
    const Case cases[] = {{"Revert", 0, "old"}, {"release", 1, "old"}, {"Commit", 2, "new"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::shared_ptr<IStorage> root;
            ASSERT_EQ(StgOpenStorage(Path(), kTransactedMode, root), S_OK);
            ASSERT_EQ(PutStream(*root, "A", c.expected == std::string("new") ? "new" : "changed"), S_OK);
            ASSERT_EQ(PutStream(*root, "B", Pattern(100000, 1)), S_OK);
            EXPECT_EQ(GetStream(*root, "A").size(), c.ending == 2 ? 3 : 7);
            if (c.ending == 0) {
                std::shared_ptr<IStream> held;
                ASSERT_EQ(root->OpenStream("B", RO, held), S_OK);
                ASSERT_EQ(root->Revert(), S_OK);
                char b;
                EXPECT_EQ(held->Read(&b, 1, nullptr), STG_E_REVERTED); // dropped with the transaction
                EXPECT_EQ(GetStream(*root, "A"), QByteArray("old"));
                EXPECT_TRUE(GetStream(*root, "B").isNull());
            } else if (c.ending == 2) {
                ASSERT_EQ(root->Commit(), S_OK);
            }
        }
        std::shared_ptr<IStorage> again;
        ASSERT_EQ(StgOpenStorage(Path(), STGM_READ | STGM_SHARE_DENY_WRITE, again), S_OK);
        EXPECT_EQ(GetStream(*again, "A"), QByteArray(c.expected));
        EXPECT_EQ(GetStream(*again, "B").isNull(), c.ending != 2);
        if (c.ending == 2) {
            // Leave the file as the next case expects it.
            again.reset();
            MakeFile(Path());
        }
    }
    // Dropped transactions leave no uncommitted data behind at the end of the file.
    StorageWriteStats stats;
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(Path(), kTransactedMode, root), S_OK);
    ASSERT_TRUE(GetStorageWriteStats(root.get(), stats));
    EXPECT_EQ(stats.version, 4u);
    EXPECT_LT(QFileInfo(Path()).size(), 64 * 1024);
}

TEST_F(StorageTest, DirectRootCommitsOnRelease)
{
    {
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(Path(), RW | STGM_CREATE, root), S_OK);
        std::shared_ptr<IStorage> images;
        ASSERT_EQ(root->CreateStorage("@Images", RW | STGM_CREATE, images), S_OK);
        ASSERT_EQ(PutStream(*images, "Default", Pattern(5000, 2)), S_OK);
    }
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(Path(), STGM_READ | STGM_SHARE_DENY_WRITE, root), S_OK);
    std::shared_ptr<IStorage> images;
    ASSERT_EQ(root->OpenStorage("@Images", RO, images), S_OK);
    EXPECT_EQ(GetStream(*images, "Default"), Pattern(5000, 2));
}

TEST_F(StorageTest, ShareModesBetweenOpens)
{
    MakeFile(Path());
    std::shared_ptr<IStorage> holder;
    ASSERT_EQ(StgOpenStorage(Path(), STGM_READ | STGM_SHARE_DENY_WRITE, holder), S_OK);

    // A second reader that also denies writing coexists; a writer does not.
    std::shared_ptr<IStorage> reader;
    EXPECT_EQ(StgOpenStorage(Path(), STGM_READ | STGM_SHARE_DENY_WRITE, reader), S_OK);
    std::shared_ptr<IStorage> writer;
    EXPECT_EQ(StgOpenStorage(Path(), kTransactedMode, writer), STG_E_LOCKVIOLATION);
    EXPECT_EQ(StgOpenStorage(Path(), STGM_READWRITE | STGM_SHARE_DENY_NONE, writer), STG_E_LOCKVIOLATION);
    EXPECT_EQ(StgCreateDocfile(Path(), RW | STGM_CREATE, writer), STG_E_LOCKVIOLATION);
    EXPECT_EQ(GetStream(*holder, "A"), QByteArray("old")); // the refused create did not truncate

    // The same from another process.
    const pid_t pid = fork();
    if (pid == 0) {
        std::shared_ptr<IStorage> w;
        const HRESULT hr = StgOpenStorage(Path(), kTransactedMode, w);
        std::shared_ptr<IStorage> r;
        const HRESULT hr2 = StgOpenStorage(Path(), STGM_READ | STGM_SHARE_DENY_WRITE, r);
        _exit(hr == STG_E_LOCKVIOLATION && hr2 == S_OK ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Once the readers are gone, a writer that denies writing keeps readers that write out.
    holder.reset();
    reader.reset();
    ASSERT_EQ(StgOpenStorage(Path(), kTransactedMode, writer), S_OK);
    EXPECT_EQ(StgOpenStorage(Path(), STGM_READWRITE | STGM_SHARE_DENY_NONE, reader), STG_E_LOCKVIOLATION);
    EXPECT_EQ(StgOpenStorage(Path(), STGM_READ | STGM_SHARE_EXCLUSIVE, reader), STG_E_LOCKVIOLATION);
    EXPECT_EQ(StgOpenStorage(Path(), STGM_READ | STGM_SHARE_DENY_NONE, reader), S_OK);
}

TEST_F(StorageTest, FileErrorsMapToStorageCodes)
{
    std::shared_ptr<IStorage> root;
    EXPECT_EQ(StgOpenStorage(Path("missing.cfb"), RW, root), STG_E_FILENOTFOUND);
    EXPECT_EQ(StgOpenStorage(dir.filePath("no/such/folder.cfb"), RW, root), STG_E_PATHNOTFOUND);
    MakeFile(Path());
    EXPECT_EQ(StgCreateDocfile(Path(), RW, root), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(StgOpenStorage(Path(), RO, root), S_OK); // the refused create left it intact
    ASSERT_TRUE(root);
    EXPECT_EQ(GetStream(*root, "A"), QByteArray("old"));
    root.reset();
    QFile plain(Path("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write(QByteArray(600, 'x'));
    plain.close();
    EXPECT_EQ(StgOpenStorage(Path("plain.txt"), RO, root), STG_E_INVALIDHEADER);

    // A read-only file: write access is refused, reading works. File modes deny root
    // nothing, so the check runs as an unprivileged user in a child.
    ASSERT_EQ(chmod(QFile::encodeName(Path()).constData(), 0444), 0);
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        std::shared_ptr<IStorage> w;
        if (StgOpenStorage(Path(), kTransactedMode, w) != STG_E_ACCESSDENIED)
            _exit(1);
        std::shared_ptr<IStorage> r;
        if (StgOpenStorage(Path(), STGM_TRANSACTED | STGM_READ | STGM_SHARE_DENY_WRITE, r) != S_OK
            || GetStream(*r, "A") != QByteArray("old"))
            _exit(2);
        std::shared_ptr<IStream> s;
        if (r->CreateStream("X", RW, s) != STG_E_ACCESSDENIED || r->OpenStream("A", RW, s) != STG_E_ACCESSDENIED)
            _exit(4);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(StorageTest, NamesAndExclusiveOpens)
{
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(Path(), RW | STGM_CREATE, root), S_OK);
    ASSERT_EQ(PutStream(*root, "@List", "list"), S_OK);
    ASSERT_EQ(PutStream(*root, "Other", "o"), S_OK);

    // Lookup ignores case.
    EXPECT_EQ(GetStream(*root, "@LIST"), QByteArray("list"));
    std::shared_ptr<IStream> s;
    EXPECT_EQ(root->CreateStream("@LIST", RW, s), STG_E_FILEALREADYEXISTS);

    struct BadName {
        QString name;
    };
    for (const QString &bad : {QString(32, QChar('x')), QString(), QStringLiteral("a/b"), QStringLiteral("a\\b"),
                               QStringLiteral("a:b"), QStringLiteral("a!b")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(root->CreateStream(bad, RW, s), STG_E_INVALIDNAME);
        EXPECT_EQ(root->OpenStream(bad, RW, s), STG_E_INVALIDNAME);
    }
    EXPECT_EQ(PutStream(*root, QString(31, QChar(u'\u00C4')), "31"), S_OK);

    EXPECT_EQ(root->RenameElement("Other", "@list"), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(root->DestroyElement("Missing"), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->OpenStream("Missing", RW, s), STG_E_FILENOTFOUND);
    std::shared_ptr<IStorage> sub;
    EXPECT_EQ(root->OpenStorage("Other", RW, sub), STG_E_FILENOTFOUND); // a stream, not a storage

    // An element is open once at a time; a destroyed open element is reverted.
    std::shared_ptr<IStream> first;
    ASSERT_EQ(root->OpenStream("Other", RW, first), S_OK);
    EXPECT_EQ(root->OpenStream("Other", RO, s), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->RenameElement("Other", "Renamed"), STG_E_ACCESSDENIED);
    ASSERT_EQ(root->DestroyElement("Other"), S_OK);
    char c;
    std::uint32_t got = 0;
    EXPECT_EQ(first->Read(&c, 1, &got), STG_E_REVERTED);
    EXPECT_EQ(first->Write("x", 1, nullptr), STG_E_REVERTED);

    ASSERT_EQ(root->RenameElement("@list", "Renamed"), S_OK);
    ASSERT_EQ(root->Commit(), S_OK);
    // Any object of the file keeps it open with its share mode.
    root.reset();
    EXPECT_EQ(StgOpenStorage(Path(), RO, root), STG_E_LOCKVIOLATION);
    first.reset();
    ASSERT_EQ(StgOpenStorage(Path(), RO, root), S_OK);
    std::vector<STATSTG> all;
    ASSERT_EQ(root->EnumElements(all), S_OK);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, QStringLiteral("Renamed"));
    EXPECT_EQ(GetStream(*root, "RENAMED"), QByteArray("list"));
}

// Builds a three-level tree: storages and streams of every size class.
void BuildTree(IStorage &root)
{
    ASSERT_EQ(PutStream(root, "Top", Pattern(10, 1)), S_OK);
    for (int i = 0; i < 3; ++i) {
        std::shared_ptr<IStorage> a;
        ASSERT_EQ(root.CreateStorage(QStringLiteral("Level1-%1").arg(i), RW, a), S_OK);
        ASSERT_EQ(PutStream(*a, "Mini", Pattern(100 + i, 2)), S_OK);
        std::shared_ptr<IStorage> b;
        ASSERT_EQ(a->CreateStorage("Level2", RW, b), S_OK);
        ASSERT_EQ(PutStream(*b, "Big", Pattern(9000 + i, 3)), S_OK);
        ASSERT_EQ(PutStream(*b, "Empty", QByteArray()), S_OK);
    }
}

// name -> (type, size, bytes) of every element below storage, depth first.
void Flatten(IStorage &storage, const QString &prefix, std::map<QString, QByteArray> &out)
{
    std::vector<STATSTG> kids;
    ASSERT_EQ(storage.EnumElements(kids), S_OK);
    for (const STATSTG &k : kids) {
        const QString path = prefix + '/' + k.name;
        if (k.type == STGTY_STREAM) {
            out[path] = GetStream(storage, k.name);
        } else {
            out[path + '/'] = QByteArray();
            std::shared_ptr<IStorage> sub;
            ASSERT_EQ(storage.OpenStorage(k.name, RO, sub), S_OK);
            Flatten(*sub, path, out);
        }
    }
}

TEST_F(StorageTest, CopyToMakesAnEqualTreeWithNoFreeSectorsButTheEmptyStates)
{
    std::shared_ptr<IStorage> src;
    ASSERT_EQ(StgCreateDocfile(Path("src.cfb"), RW | STGM_CREATE, src), S_OK);
    BuildTree(*src);
    ASSERT_EQ(src->Commit(), S_OK);
    std::map<QString, QByteArray> expected;
    Flatten(*src, QString(), expected);
    ASSERT_EQ(expected.size(), 1u + 3 * 5);

    std::shared_ptr<IStorage> dst;
    ASSERT_EQ(StgCreateDocfile(Path("dst.cfb"), RW | STGM_CREATE, dst), S_OK);
    ASSERT_EQ(src->CopyTo(dst.get()), S_OK);
    ASSERT_EQ(dst->Commit(), S_OK);
    StorageWriteStats stats;
    ASSERT_TRUE(GetStorageWriteStats(dst.get(), stats));
    // The empty file's directory and table sector stay untouched until the first commit is
    // complete, so they are the only free ones after it.
    EXPECT_LE(stats.freeSectorCount, 2u);
    dst.reset();

    ASSERT_EQ(StgOpenStorage(Path("dst.cfb"), RO, dst), S_OK);
    std::map<QString, QByteArray> copied;
    Flatten(*dst, QString(), copied);
    EXPECT_EQ(copied, expected);

    // Copying onto an existing tree replaces streams and merges storages.
    dst.reset();
    ASSERT_EQ(StgOpenStorage(Path("dst.cfb"), kTransactedMode, dst), S_OK);
    ASSERT_EQ(PutStream(*dst, "Top", "replaced"), S_OK);
    std::shared_ptr<IStorage> extra;
    ASSERT_EQ(dst->CreateStorage("Level1-0", RW | STGM_CREATE, extra), S_OK);
    ASSERT_EQ(PutStream(*extra, "Own", "kept"), S_OK);
    extra.reset();
    ASSERT_EQ(src->CopyTo(dst.get()), S_OK);
    std::map<QString, QByteArray> merged;
    Flatten(*dst, QString(), merged);
    EXPECT_EQ(merged["/Top"], Pattern(10, 1));
    EXPECT_EQ(merged["/Level1-0/Own"], QByteArray("kept"));
    EXPECT_EQ(merged["/Level1-0/Level2/Big"], Pattern(9000, 3));

    // A storage cannot be copied into itself.
    std::shared_ptr<IStorage> inner;
    ASSERT_EQ(dst->OpenStorage("Level1-1", RW, inner), S_OK);
    EXPECT_EQ(dst->CopyTo(inner.get()), STG_E_ACCESSDENIED);
}

TEST_F(StorageTest, StatCloneAndSizeChanges)
{
    MakeFile(Path());
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(Path(), STGM_SHARE_DENY_WRITE, root), S_OK);
    STATSTG st;
    ASSERT_EQ(root->Stat(st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.grfMode, 0x20u);
    EXPECT_TRUE(st.name.isEmpty());
    EXPECT_EQ(st.type, STGTY_STORAGE);
    ASSERT_EQ(root->Stat(st, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(st.name, Path());
    root.reset();

    ASSERT_EQ(StgOpenStorage(Path(), kTransactedMode, root), S_OK);
    std::shared_ptr<IStream> s;
    ASSERT_EQ(root->CreateStream("S", RW, s), S_OK);
    const QByteArray data = Pattern(5000, 9);
    ASSERT_EQ(s->Write(data.constData(), 5000, nullptr), S_OK);

    // A clone keeps its own position.
    std::shared_ptr<IStream> clone;
    ASSERT_EQ(s->Clone(clone), S_OK);
    std::uint64_t pos = 0;
    ASSERT_EQ(clone->Seek(0, STREAM_SEEK_CUR, &pos), S_OK);
    EXPECT_EQ(pos, 5000u);
    ASSERT_EQ(clone->Seek(10, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(s->Seek(0, STREAM_SEEK_CUR, &pos), S_OK);
    EXPECT_EQ(pos, 5000u);
    char b[4];
    std::uint32_t got = 0;
    ASSERT_EQ(clone->Read(b, 4, &got), S_OK);
    EXPECT_EQ(QByteArray(b, 4), data.mid(10, 4));
    EXPECT_EQ(s->Seek(-1, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);

    // 5000 -> 100 -> 5000 crosses into the mini stream and back, keeping the first 100 bytes.
    ASSERT_EQ(s->SetSize(100), S_OK);
    ASSERT_EQ(s->Stat(st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.size, 100u);
    ASSERT_EQ(s->SetSize(5000), S_OK);
    EXPECT_EQ(ReadAll(*s).left(100), data.left(100));
    EXPECT_EQ(ReadAll(*s).size(), 5000);
    ASSERT_EQ(root->Commit(), S_OK);
    s.reset();
    clone.reset();
    root.reset();
    ASSERT_EQ(StgOpenStorage(Path(), RO, root), S_OK);
    EXPECT_EQ(GetStream(*root, "S").left(100), data.left(100));
}

TEST_F(StorageTest, RepeatedRewritesReuseFreedSectors)
{
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(Path(), RW | STGM_CREATE, root), S_OK);
    ASSERT_EQ(root->Commit(), S_OK);
    root.reset();
    ASSERT_EQ(StgOpenStorage(Path(), kTransactedMode, root), S_OK);
    QByteArray data = Pattern(1 << 20, 5);
    for (int i = 0; i < 100; ++i) {
        data[i] = 'x'; // each generation differs
        ASSERT_EQ(PutStream(*root, "Big", data), S_OK);
        ASSERT_EQ(root->Commit(STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE), S_OK);
    }
    root.reset();
    EXPECT_LT(QFileInfo(Path()).size(), 3 << 20);
    ASSERT_EQ(StgOpenStorage(Path(), RO, root), S_OK);
    EXPECT_EQ(GetStream(*root, "Big"), data);
}

TEST_F(StorageTest, VersionThreeKeepsItsVersionAndStreamLimit)
{
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(Path(), RW | STGM_CREATE, root, CfbVersion::V3), S_OK);
    ASSERT_EQ(PutStream(*root, "A", Pattern(70000, 4)), S_OK);
    ASSERT_EQ(root->Commit(), S_OK);
    root.reset();
    ASSERT_EQ(StgOpenStorage(Path(), kTransactedMode, root), S_OK);
    std::shared_ptr<IStream> s;
    ASSERT_EQ(root->OpenStream("A", RW, s), S_OK);
    EXPECT_EQ(s->SetSize(0x80000001ull), STG_E_MEDIUMFULL);
    ASSERT_EQ(s->Write("x", 1, nullptr), S_OK);
    s.reset();
    ASSERT_EQ(root->Commit(), S_OK);
    StorageWriteStats stats;
    ASSERT_TRUE(GetStorageWriteStats(root.get(), stats));
    EXPECT_EQ(stats.version, 3u);
    root.reset();
    QFile f(Path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray header = f.read(32);
    EXPECT_EQ(header[26], 3);
    EXPECT_EQ(header[30], 9);
}

TEST_F(StorageTest, ManyElementsStayOrderedAndFindable)
{
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(Path(), RW | STGM_CREATE, root), S_OK);
    std::shared_ptr<IStorage> images;
    ASSERT_EQ(root->CreateStorage("@Images-Individual", RW, images), S_OK);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(PutStream(*images, QStringLiteral("-img%1").arg(i * 7919 % 1000), QByteArray::number(i)), S_OK);
    images.reset();
    ASSERT_EQ(root->Commit(), S_OK);
    // Remove a third, then reopen: every survivor is found, in the format's order.
    ASSERT_EQ(root->OpenStorage("@Images-Individual", RW, images), S_OK);
    for (int i = 0; i < 300; i += 3)
        ASSERT_EQ(images->DestroyElement(QStringLiteral("-IMG%1").arg(i * 7919 % 1000)), S_OK);
    images.reset();
    ASSERT_EQ(root->Commit(), S_OK);
    root.reset();
    ASSERT_EQ(StgOpenStorage(Path(), RO, root), S_OK);
    ASSERT_EQ(root->OpenStorage("@images-individual", RO, images), S_OK);
    std::vector<STATSTG> kids;
    ASSERT_EQ(images->EnumElements(kids), S_OK);
    ASSERT_EQ(kids.size(), 200u);
    for (std::size_t i = 1; i < kids.size(); ++i) {
        const QString &a = kids[i - 1].name;
        const QString &b = kids[i].name;
        EXPECT_TRUE(a.size() < b.size() || (a.size() == b.size() && a.toUpper() < b.toUpper())) << a.toStdString();
    }
    for (int i = 1; i < 300; i += 3)
        EXPECT_EQ(GetStream(*images, QStringLiteral("-img%1").arg(i * 7919 % 1000)), QByteArray::number(i));
}

// Reads the directory of a small version-4 file straight from its bytes and checks the tree of
// the root's children: a binary search tree in the format's name order and a valid red-black
// tree (black top, no red node with a red child, the same black count on every path).
struct RawEntry {
    std::u16string name;
    std::uint8_t color = 0;
    std::uint32_t left = 0, right = 0, child = 0;
};

int BlackHeight(const std::vector<RawEntry> &dir, std::uint32_t node, bool parentRed, int &count)
{
    if (node == 0xFFFFFFFFu)
        return 1;
    EXPECT_LT(node, dir.size());
    if (node >= dir.size() || ++count > int(dir.size()))
        return -1;
    const RawEntry &e = dir[node];
    const bool red = e.color == 0;
    EXPECT_FALSE(parentRed && red) << "red node with a red child";
    for (std::uint32_t kid : {e.left, e.right}) {
        if (kid != 0xFFFFFFFFu && kid < dir.size()) {
            const int cmp = qv::cfb::CompareNames(dir[kid].name, e.name);
            EXPECT_EQ(cmp < 0, kid == e.left) << "tree out of order";
        }
    }
    const int l = BlackHeight(dir, e.left, red, count);
    const int r = BlackHeight(dir, e.right, red, count);
    EXPECT_EQ(l, r) << "black counts differ";
    return l + (red ? 0 : 1);
}

TEST_F(StorageTest, DirectoryTreeIsAValidRedBlackTree)
{
    for (int n : {1, 2, 3, 7, 8, 100, 255}) {
        SCOPED_TRACE(n);
        {
            std::shared_ptr<IStorage> root;
            ASSERT_EQ(StgCreateDocfile(Path(), RW | STGM_CREATE, root), S_OK);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(PutStream(*root, QStringLiteral("E%1").arg(i * 37 % 1000), "x"), S_OK);
            ASSERT_EQ(root->Commit(), S_OK);
        }
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        auto get32 = [&](qsizetype at) {
            std::uint32_t v = 0;
            std::memcpy(&v, bytes.constData() + at, 4);
            return v;
        };
        // Follow the directory chain through the first FAT sector (enough for these files).
        const qsizetype fat = (qsizetype(get32(76)) + 1) * 4096;
        std::vector<RawEntry> dir;
        for (std::uint32_t s = get32(48); s != 0xFFFFFFFEu; s = get32(fat + 4 * s)) {
            ASSERT_LT(s, 1024u);
            for (int i = 0; i < 32; ++i) {
                const qsizetype at = (qsizetype(s) + 1) * 4096 + 128 * i;
                RawEntry e;
                const int units = std::max(0, int(get32(at + 64) % 65536) / 2 - 1);
                for (int u = 0; u < units; ++u)
                    e.name.push_back(char16_t(std::uint8_t(bytes[at + 2 * u]) | (std::uint8_t(bytes[at + 2 * u + 1]) << 8)));
                e.color = std::uint8_t(bytes[at + 67]);
                e.left = get32(at + 68);
                e.right = get32(at + 72);
                e.child = get32(at + 76);
                dir.push_back(e);
            }
        }
        ASSERT_FALSE(dir.empty());
        const std::uint32_t top = dir[0].child;
        ASSERT_LT(top, dir.size());
        EXPECT_EQ(dir[top].color, 1) << "the top of the tree is black";
        int count = 0;
        EXPECT_GT(BlackHeight(dir, top, false, count), 0);
        EXPECT_EQ(count, n);
    }
}

TEST_F(StorageTest, ASmallChangeWritesLittle)
{
    {
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(Path(), RW | STGM_CREATE, root), S_OK);
        const QByteArray data = Pattern(64 * 1024, 3);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(PutStream(*root, QStringLiteral("S%1").arg(i), data), S_OK);
    }
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(Path(), kTransactedMode, root), S_OK);
    std::shared_ptr<IStream> s;
    ASSERT_EQ(root->OpenStream("S57", RW, s), S_OK);
    ASSERT_EQ(s->Seek(30000, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(s->Write(Pattern(1024, 4).constData(), 1024, nullptr), S_OK);
    StorageWriteStats before;
    ASSERT_TRUE(GetStorageWriteStats(root.get(), before));
    ASSERT_EQ(root->Commit(), S_OK);
    StorageWriteStats after;
    ASSERT_TRUE(GetStorageWriteStats(root.get(), after));
    // The changed data went to one fresh sector (copy on write); the commit itself writes a
    // few table sectors, the directory sector and the header.
    EXPECT_LE(before.bytesWritten, 4096u * 2 + after.bytesWritten - after.lastCommitBytesWritten);
    EXPECT_LT(after.lastCommitBytesWritten, 32u * 1024);
    EXPECT_LT(after.bytesWritten - before.bytesWritten, 32u * 1024);
}

// A save writes each record stream whole over its last version. The bytes of the committed state
// are never written (a change goes to fresh sectors), so the rewrite keeps no copy of them for a
// change that fails: it reads none of them. Bytes written since the commit are still read and
// kept before they are replaced; either way a revert gives the committed bytes back.
TEST_F(StorageTest, RewritingCommittedBytesReadsNoneOfThem)
{
    const QByteArray committed = Pattern(3 << 20, 5);
    {
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(Path(), RW | STGM_CREATE, root), S_OK);
        ASSERT_EQ(PutStream(*root, "Big", committed), S_OK);
    }
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(Path(), kTransactedMode, root), S_OK);
    const auto bytesRead = [&root] {
        StorageWriteStats stats;
        EXPECT_TRUE(GetStorageWriteStats(root.get(), stats));
        return stats.bytesRead;
    };
    const auto rewrite = [&root](const char *name, const QByteArray &bytes) {
        std::shared_ptr<IStream> s;
        EXPECT_EQ(root->OpenStream(name, RW, s), S_OK);
        if (!s)
            return;
        EXPECT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
        EXPECT_EQ(s->Write(bytes.constData(), std::uint32_t(bytes.size()), nullptr), S_OK);
    };
    struct Case {
        const char *what;
        const char *stream;
        QByteArray bytes;
        std::uint64_t readAtLeast, readAtMost;
    };
    const Case cases[] = {
        {"committed bytes", "Big", Pattern(3 << 20, 7), 0, 0},
        {"bytes written since the commit", "Big", Pattern(3 << 20, 8), 3u << 20, 4u << 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t before = bytesRead();
        rewrite(c.stream, c.bytes);
        EXPECT_GE(bytesRead() - before, c.readAtLeast);
        EXPECT_LE(bytesRead() - before, c.readAtMost);
        EXPECT_TRUE(GetStream(*root, c.stream) == c.bytes);
    }
    ASSERT_EQ(root->Revert(), S_OK);
    EXPECT_TRUE(GetStream(*root, "Big") == committed);
}

// Write calls the process has made (/proc/self/io's syscw).
std::uint64_t WriteCallsSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("syscw:"))
            return line.mid(6).trimmed().toULongLong();
    return 0;
}

// A job's records are written a field at a time, a few bytes a call. They reach the file in large
// writes, not one write call per field; reads before the commit see them; and the file is the same
// byte for byte as one whose streams were each written in one piece.
TEST_F(StorageTest, FieldByFieldWritesReachTheFileInLargeWritesAsTheSameBytes)
{
    // One stream past the mini stream's cutoff, one below it, and one that crosses it on the way.
    const std::map<QString, QByteArray> streams = {{QStringLiteral("Records"), Pattern(300000, 5)},
                                                   {QStringLiteral("Small"), Pattern(3000, 6)},
                                                   {QStringLiteral("Crossing"), Pattern(5000, 7)}};
    const auto make = [&](const QString &path, bool byField) {
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path, RW | STGM_CREATE, root), S_OK);
        for (const auto &[name, bytes] : streams) {
            if (!byField) {
                ASSERT_EQ(PutStream(*root, name, bytes), S_OK);
                continue;
            }
            std::shared_ptr<IStream> s;
            ASSERT_EQ(root->CreateStream(name, RW | STGM_CREATE, s), S_OK);
            for (qsizetype at = 0, field = 0; at < bytes.size(); ++field) {
                const auto count = std::uint32_t(std::min<qsizetype>(1 + field % 23, bytes.size() - at));
                std::uint32_t written = 0;
                ASSERT_EQ(s->Write(bytes.constData() + at, count, &written), S_OK);
                ASSERT_EQ(written, count);
                at += count;
            }
            // Read back before the commit, through a second seek pointer.
            std::shared_ptr<IStream> clone;
            ASSERT_EQ(s->Clone(clone), S_OK);
            EXPECT_EQ(ReadAll(*clone), bytes) << name.toStdString();
        }
        ASSERT_EQ(root->Commit(), S_OK);
    };
    const std::uint64_t before = WriteCallsSoFar();
    make(Path("fields.cfb"), true);
    const std::uint64_t calls = WriteCallsSoFar() - before;
    make(Path("whole.cfb"), false);

    // Some 27,000 fields: a write call for each was the cost of a save.
    EXPECT_LT(calls, 100u);
    // The bytes of both files, as the store wrote them when every write went to the file at once.
    const struct {
        const char *name;
        const char *sha256;
    } files[] = {{"fields.cfb", "9b68abc0db2237b5213462401a480afbc62a8a4d5737906d4f6ec988fe114101"},
                 {"whole.cfb", "f53475b739ac5ced92d9988c24e66768df2691662e24747b54346cb501dafe8d"}};
    for (const auto &f : files) {
        QFile file(Path(f.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().toStdString(),
                  std::string(f.sha256))
            << f.name;
    }
    std::shared_ptr<IStorage> again;
    ASSERT_EQ(StgOpenStorage(Path("fields.cfb"), RO, again), S_OK);
    for (const auto &[name, bytes] : streams)
        EXPECT_EQ(GetStream(*again, name), bytes) << name.toStdString();
}

// The file may not grow while the guard lives, as on a full disk: writes past its end fail with
// EFBIG (the signal that would end the process is ignored meanwhile).
class FileGrowthStopped
{
public:
    explicit FileGrowthStopped(rlim_t limit)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit stopped = m_old;
        stopped.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &stopped);
    }
    ~FileGrowthStopped()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }
    FileGrowthStopped(const FileGrowthStopped &) = delete;
    FileGrowthStopped &operator=(const FileGrowthStopped &) = delete;

private:
    rlimit m_old = {};
    void (*m_signal)(int) = SIG_DFL;
};

// Stream writes wait in memory before they reach the file. When the disk is full at that moment, the
// bytes a write has already taken stay the stream's: they read back, the commit fails and leaves
// the file as it was, and once there is room again a commit writes them whole. (They were dropped:
// an imported picture whose stream was still waiting read back as zeros, and the next save wrote
// the zeros into the job.)
TEST_F(StorageTest, AFullDiskKeepsTheWaitingWritesAndFailsTheCommit)
{
    MakeFile(Path());
    const QByteArray waiting = Pattern(200000, 8);
    {
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(Path(), kTransactedMode, root), S_OK);
        ASSERT_EQ(PutStream(*root, "B", waiting), S_OK);
        const auto size = QFileInfo(Path()).size();
        ASSERT_LT(size, 100000) << "the stream's bytes should still be waiting in memory";
        {
            const FileGrowthStopped full{rlim_t(size)};
            EXPECT_EQ(root->Commit(), STG_E_MEDIUMFULL);
            EXPECT_EQ(GetStream(*root, "B"), waiting);
            EXPECT_EQ(GetStream(*root, "A"), QByteArray("old"));
        }
        // The file on disk is still the committed one.
        {
            std::shared_ptr<IStorage> reader;
            ASSERT_EQ(StgOpenStorage(Path(), STGM_READ | STGM_SHARE_DENY_NONE, reader), S_OK);
            EXPECT_EQ(GetStream(*reader, "A"), QByteArray("old"));
            std::shared_ptr<IStream> none;
            EXPECT_EQ(reader->OpenStream(QStringLiteral("B"), STGM_READ | STGM_SHARE_EXCLUSIVE, none),
                      STG_E_FILENOTFOUND);
        }
        ASSERT_EQ(root->Commit(), S_OK);
    }
    std::shared_ptr<IStorage> again;
    ASSERT_EQ(StgOpenStorage(Path(), RO, again), S_OK);
    EXPECT_EQ(GetStream(*again, "B"), waiting);
    EXPECT_EQ(GetStream(*again, "A"), QByteArray("old"));
}

TEST_F(StorageTest, ThreadsUseDifferentElementsOfOneFile)
{
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(Path(), RW | STGM_CREATE, root), S_OK);
    std::vector<std::shared_ptr<IStream>> streams(4);
    for (int t = 0; t < 4; ++t)
        ASSERT_EQ(root->CreateStream(QStringLiteral("T%1").arg(t), RW, streams[t]), S_OK);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const QByteArray chunk = Pattern(3000, unsigned(t));
            for (int i = 0; i < 50; ++i)
                streams[t]->Write(chunk.constData(), std::uint32_t(chunk.size()), nullptr);
        });
    }
    for (auto &th : threads)
        th.join();
    ASSERT_EQ(root->Commit(), S_OK);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(ReadAll(*streams[t]), Pattern(3000, unsigned(t)).repeated(50));
}

} // namespace

namespace {

TEST(StorageErrno, SystemErrorsBecomeStorageCodes)
{
    struct Case {
        int err;
        HRESULT hr;
    };
    const Case cases[] = {
        {ENOENT, STG_E_FILENOTFOUND}, {ENOTDIR, STG_E_PATHNOTFOUND}, {EACCES, STG_E_ACCESSDENIED},
        {EPERM, STG_E_ACCESSDENIED},  {EROFS, E_DISK_READ_ONLY},     {ENOSPC, STG_E_MEDIUMFULL},
        {EEXIST, STG_E_FILEALREADYEXISTS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(qv::cfb::ErrnoToHResult(c.err), c.hr);
    }
}

} // namespace

// An element name's hash is the same for every name the file holds equal (letter case aside, as
// its comparison upper-cases each UTF-16 unit, also where a unit outside ASCII upper-cases into
// ASCII), over names of every length around the four units hashed together; names that differ
// give other hashes, whose top bits spread as their bottom bits do.
TEST(ElementNameHash, FollowsTheNamesComparison)
{
    const std::pair<const char16_t *, const char16_t *> same[] = {
        {u"a", u"A"},
        {u"ab", u"AB"},
        {u"abc", u"aBc"},
        {u"abcd", u"ABCD"},
        {u"z{`@", u"Z{`@"},
        {u"abcde", u"ABCDe"},
        {u"@list", u"@LIST"},
        {u"{8c1f0a2b-2b4a-4d0e-9a77-0000deadbeef}", u"{8C1F0A2B-2B4A-4D0E-9A77-0000DEADBEEF}"},
        {u"\u00e9t\u00e9", u"\u00c9T\u00c9"},
        {u"d\u0131sk", u"DISK"},       // a dotless i upper-cases to an ASCII I
        {u"ab\u017fcdef", u"ABSCDEF"}, // so does a long s, to S
        {u"\u0436\u0443\u043a", u"\u0416\u0423\u041a"},
    };
    for (const auto &[a, b] : same) {
        SCOPED_TRACE(QString::fromUtf16(a).toStdString());
        ASSERT_EQ(qv::cfb::CompareNames(a, b), 0);
        EXPECT_EQ(qv::cfb::HashName(a), qv::cfb::HashName(b));
        EXPECT_EQ(HashElementName(QString::fromUtf16(a)), HashElementName(QString::fromUtf16(b)));
    }
    const std::pair<const char16_t *, const char16_t *> apart[] = {
        {u"a", u"b"}, {u"ab", u"ab "}, {u"abcd", u"abce"}, {u"[", u"{"}, {u"`", u"@"}, {u"abcdefgh", u"abcdefgi"},
    };
    for (const auto &[a, b] : apart) {
        SCOPED_TRACE(QString::fromUtf16(a).toStdString());
        EXPECT_NE(qv::cfb::HashName(a), qv::cfb::HashName(b));
    }
    // Ids made one after another, alike but for a few units: each sixteenth of the top bits and
    // of the bottom bits takes a fair share.
    std::map<std::uint64_t, int> top, bottom;
    std::set<std::uint64_t> hashes;
    constexpr int kIds = 16000;
    for (int i = 0; i < kIds; ++i) {
        const QString id = QStringLiteral("{00000000-0000-0000-0000-%1}").arg(i, 12, 16, QLatin1Char('0'));
        const std::uint64_t hash = HashElementName(id);
        hashes.insert(hash);
        ++top[hash >> 60];
        ++bottom[hash & 15];
    }
    EXPECT_EQ(hashes.size(), std::size_t(kIds));
    for (std::uint64_t share = 0; share < 16; ++share) {
        EXPECT_GT(top[share], kIds / 16 / 2) << "top bits " << share;
        EXPECT_GT(bottom[share], kIds / 16 / 2) << "bottom bits " << share;
    }
}

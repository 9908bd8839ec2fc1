// Damaged and crafted compound files: each is refused at open with STG_E_INVALIDHEADER or
// STG_E_DOCFILECORRUPT, quickly and without touching memory it should not.

#include "storage_TestUtil.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

using namespace storage_test;

namespace {

std::uint32_t Get32(const QByteArray &b, qsizetype at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}
void Put32(QByteArray &b, qsizetype at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A small version-3 file (512-byte sectors) and what a test needs to know of its layout.
struct Fixture {
    QByteArray bytes;
    qsizetype fatAt = 0;  // file offset of the first FAT sector
    qsizetype dirAt = 0;  // file offset of the first directory sector
    std::uint32_t bigStart = 0; // first sector of the stream "Big"
    std::uint32_t bigEntry = 0; // directory entry of "Big"

    static qsizetype Offset(std::uint32_t sector) { return (qsizetype(sector) + 1) * 512; }
    std::uint32_t Fat(std::uint32_t s) const { return Get32(bytes, fatAt + 4 * s); }
    void SetFat(std::uint32_t s, std::uint32_t v) { Put32(bytes, fatAt + 4 * s, v); }
    qsizetype Entry(std::uint32_t id) const { return dirAt + 128 * id; }
};

Fixture MakeFixture(const QString &path)
{
    {
        std::shared_ptr<IStorage> root;
        EXPECT_EQ(StgCreateDocfile(path, RW | STGM_CREATE, root, CfbVersion::V3), S_OK);
        EXPECT_EQ(PutStream(*root, "Mini", Pattern(100, 1)), S_OK);
        EXPECT_EQ(PutStream(*root, "Big", Pattern(5000, 2)), S_OK);
        std::shared_ptr<IStorage> d;
        EXPECT_EQ(root->CreateStorage("Dir", RW, d), S_OK);
        EXPECT_EQ(PutStream(*d, "X", Pattern(3000, 3)), S_OK);
        EXPECT_EQ(root->Commit(), S_OK);
    }
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    Fixture fx;
    fx.bytes = f.readAll();
    fx.fatAt = Fixture::Offset(Get32(fx.bytes, 76));
    fx.dirAt = Fixture::Offset(Get32(fx.bytes, 48));
    for (std::uint32_t id = 0; id < 4; ++id) {
        if (QByteArray(fx.bytes.constData() + fx.Entry(id), 6) == QByteArray("B\0i\0g\0", 6)) {
            fx.bigEntry = id;
            fx.bigStart = Get32(fx.bytes, fx.Entry(id) + 116);
        }
    }
    EXPECT_NE(fx.bigEntry, 0u);
    return fx;
}

// The names of storage's children, in the order it lists them.
HRESULT ChildNames(IStorage &storage, std::vector<QString> &names)
{
    std::vector<STATSTG> kids;
    const HRESULT hr = storage.EnumElements(kids);
    names.clear();
    for (const STATSTG &k : kids)
        names.push_back(k.name);
    return hr;
}

// Opens the file and reads every stream of every storage.
HRESULT OpenAndWalk(const QString &path)
{
    std::shared_ptr<IStorage> root;
    HRESULT hr = StgOpenStorage(path, RO, root);
    if (FAILED(hr))
        return hr;
    std::function<HRESULT(IStorage &)> walk = [&](IStorage &s) -> HRESULT {
        std::vector<STATSTG> kids;
        HRESULT r = s.EnumElements(kids);
        for (const STATSTG &k : kids) {
            if (FAILED(r))
                break;
            if (k.type == STGTY_STREAM) {
                std::shared_ptr<IStream> st;
                r = s.OpenStream(k.name, RO, st);
                char buf[4096];
                std::uint32_t got = 0;
                while (SUCCEEDED(r) && SUCCEEDED(r = st->Read(buf, sizeof buf, &got)) && got > 0) {
                }
            } else {
                std::shared_ptr<IStorage> sub;
                r = s.OpenStorage(k.name, RO, sub);
                if (SUCCEEDED(r))
                    r = walk(*sub);
            }
        }
        return r;
    };
    return walk(*root);
}

class StorageHostileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        fx = MakeFixture(dir.filePath("good.cfb"));
    }
    HRESULT OpenBytes(const QByteArray &bytes)
    {
        const QString path = dir.filePath("bad.cfb");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        return OpenAndWalk(path);
    }
    QTemporaryDir dir;
    Fixture fx;
};

TEST_F(StorageHostileTest, TheFixtureItselfIsSound)
{
    EXPECT_EQ(OpenBytes(fx.bytes), S_OK);
    EXPECT_EQ(fx.bytes.at(26), 3);
    EXPECT_NE(fx.Fat(fx.bigStart), 0xFFFFFFFEu);
}

TEST_F(StorageHostileTest, CraftedFilesAreRefusedAtOnce)
{
    struct Case {
        const char *name;
        std::function<void(Fixture &)> damage;
        HRESULT expected;
    };
    const std::uint32_t endOfChain = 0xFFFFFFFEu;
    const Case cases[] = {
        {"bad signature", [](Fixture &f) { f.bytes[0] = 0; }, STG_E_INVALIDHEADER},
        {"shorter than a header", [](Fixture &f) { f.bytes.truncate(300); }, STG_E_INVALIDHEADER},
        {"bad sector shift", [](Fixture &f) { f.bytes[30] = 10; }, STG_E_INVALIDHEADER},
        {"version 4 with 512-byte sectors", [](Fixture &f) { f.bytes[26] = 4; }, STG_E_INVALIDHEADER},
        {"FAT cycle", [](Fixture &f) { f.SetFat(f.Fat(f.bigStart), f.bigStart); }, STG_E_DOCFILECORRUPT},
        {"chain into the header", [](Fixture &f) { f.SetFat(f.bigStart, 0xFFFFFFFFu); }, STG_E_DOCFILECORRUPT},
        {"chain into a FAT sector",
         [](Fixture &f) { f.SetFat(f.bigStart, Get32(f.bytes, 76)); }, STG_E_DOCFILECORRUPT},
        {"sector past the end", [](Fixture &f) { f.SetFat(f.bigStart, 100000); }, STG_E_DOCFILECORRUPT},
        {"chain ends early", [=](Fixture &f) { f.SetFat(f.bigStart, endOfChain); }, STG_E_DOCFILECORRUPT},
        {"stream larger than the file",
         [](Fixture &f) { Put32(f.bytes, f.Entry(f.bigEntry) + 120, 0x7FFFFFFF); }, STG_E_DOCFILECORRUPT},
        {"directory loop",
         [](Fixture &f) {
             const std::uint32_t top = Get32(f.bytes, f.Entry(0) + 76);
             Put32(f.bytes, f.Entry(top) + 68, top);
         },
         STG_E_DOCFILECORRUPT},
        {"directory points back at the root",
         [](Fixture &f) {
             const std::uint32_t top = Get32(f.bytes, f.Entry(0) + 76);
             Put32(f.bytes, f.Entry(top) + 72, 0);
         },
         STG_E_DOCFILECORRUPT},
        {"directory entry out of range",
         [](Fixture &f) { Put32(f.bytes, f.Entry(0) + 76, 5000); }, STG_E_DOCFILECORRUPT},
        {"odd name length", [](Fixture &f) { f.bytes[f.Entry(f.bigEntry) + 64] = 7; }, STG_E_DOCFILECORRUPT},
        {"mini stream past its chain",
         [](Fixture &f) {
             const std::uint32_t size = Get32(f.bytes, f.Entry(0) + 120);
             Put32(f.bytes, f.Entry(0) + 120, size + 4096);
         },
         STG_E_DOCFILECORRUPT},
        {"2^31 FAT sectors claimed", [](Fixture &f) { Put32(f.bytes, 44, 0x80000000u); }, STG_E_DOCFILECORRUPT},
        {"no FAT sector", [](Fixture &f) { Put32(f.bytes, 44, 0); }, STG_E_DOCFILECORRUPT},
        {"DIFAT loop",
         [](Fixture &f) {
             // Enough sectors for 240 FAT sectors, which need DIFAT sectors; the first one
             // names itself as the next.
             const std::uint32_t first = std::uint32_t(f.bytes.size() / 512); // the first added sector
             f.bytes.append(QByteArray(300 * 512, '\0'));
             Put32(f.bytes, 44, 240);
             Put32(f.bytes, 68, first - 1);
             Put32(f.bytes, 72, 3);
             Put32(f.bytes, Fixture::Offset(first - 1) + 127 * 4, first - 1);
         },
         STG_E_DOCFILECORRUPT},
        {"DIFAT past the end",
         [](Fixture &f) {
             f.bytes.append(QByteArray(300 * 512, '\0'));
             Put32(f.bytes, 44, 200);
             Put32(f.bytes, 68, 90000);
             Put32(f.bytes, 72, 1);
         },
         STG_E_DOCFILECORRUPT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture damaged = fx;
        c.damage(damaged);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(OpenBytes(damaged.bytes), c.expected);
        // A guard against a damaged chain that makes the open walk for minutes, not a speed
        // check (the storage benchmarks measure speed): far above a sanitized open on a busy
        // machine, far below what a runaway walk takes.
        EXPECT_LT(timer.elapsed(), 30000);
    }
}

// The directory's trees give each storage's children; a tree out of name order still loads
// with every name found (and listed in name order), while two children of one name are refused.
TEST_F(StorageHostileTest, ChildrenOutOfOrderLoadButANameTwiceIsRefused)
{
    // The root's children Big, Dir and Mini sit at entries 1 to 3; renames keep each name's length.
    auto entryNamed = [](const Fixture &f, const char16_t *name) {
        for (std::uint32_t id = 1; id < 4; ++id)
            if (std::memcmp(f.bytes.constData() + f.Entry(id), name, 2 * std::char_traits<char16_t>::length(name)) == 0)
                return id;
        ADD_FAILURE() << "no such entry";
        return 0u;
    };
    auto rename = [](Fixture &f, std::uint32_t id, const char16_t *name) {
        std::memcpy(f.bytes.data() + f.Entry(id), name, 2 * std::char_traits<char16_t>::length(name));
    };
    {
        SCOPED_TRACE("out of order");
        Fixture damaged = fx;
        rename(damaged, entryNamed(damaged, u"Big"), u"Zed"); // now after Dir, where the tree puts it before
        ASSERT_EQ(OpenBytes(damaged.bytes), S_OK);
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(dir.filePath("bad.cfb"), RO, root), S_OK);
        std::vector<QString> names;
        ASSERT_EQ(ChildNames(*root, names), S_OK);
        EXPECT_EQ(names, (std::vector<QString>{"Dir", "Zed", "Mini"}));
        EXPECT_EQ(GetStream(*root, "zed"), Pattern(5000, 2));
        EXPECT_EQ(GetStream(*root, "MINI"), Pattern(100, 1));
        std::shared_ptr<IStorage> sub;
        EXPECT_EQ(root->OpenStorage("dir", RO, sub), S_OK);
    }
    for (const char16_t *twice : {u"Dir", u"dIR"}) {
        SCOPED_TRACE(QString::fromStdU16String(twice).toStdString());
        Fixture damaged = fx;
        rename(damaged, entryNamed(damaged, u"Big"), twice);
        EXPECT_EQ(OpenBytes(damaged.bytes), STG_E_DOCFILECORRUPT);
    }
}

// Another writer may store names with '!', which this store never creates: such elements are
// listed, and open, rename and destroy under the names they are listed by.
TEST_F(StorageHostileTest, ElementsNamedWithAnExclamationMarkOpen)
{
    Fixture foreign = fx;
    for (std::uint32_t id = 1; id < 4; ++id) {
        char16_t *name = reinterpret_cast<char16_t *>(foreign.bytes.data() + foreign.Entry(id));
        if (name[0] == u'B' || name[0] == u'D')
            name[1] = u'!'; // "B!g" and "D!r", still in the tree's order
    }
    ASSERT_EQ(OpenBytes(foreign.bytes), S_OK);

    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(dir.filePath("bad.cfb"), RW, root), S_OK);
    std::vector<QString> names;
    ASSERT_EQ(ChildNames(*root, names), S_OK);
    EXPECT_EQ(names, (std::vector<QString>{"B!g", "D!r", "Mini"}));
    EXPECT_EQ(GetStream(*root, "b!G"), Pattern(5000, 2));
    std::shared_ptr<IStorage> sub;
    ASSERT_EQ(root->OpenStorage("D!r", RO, sub), S_OK);
    EXPECT_EQ(GetStream(*sub, "X"), Pattern(3000, 3));
    sub.reset();

    // The format's rule for new names stands: no element gets a name with '!'.
    std::shared_ptr<IStream> s;
    EXPECT_EQ(root->CreateStream("N!ew", RW, s), STG_E_INVALIDNAME);
    EXPECT_EQ(root->OpenStream("N!ew", RO, s), STG_E_INVALIDNAME);
    EXPECT_EQ(root->RenameElement("Mini", "M!ni"), STG_E_INVALIDNAME);
    EXPECT_EQ(root->OpenStream("D!r", RO, s), STG_E_FILENOTFOUND); // a storage, not a stream

    ASSERT_EQ(root->RenameElement("B!g", "Big"), S_OK);
    ASSERT_EQ(root->DestroyElement("d!R"), S_OK);
    ASSERT_EQ(root->Commit(), S_OK);
    root.reset();
    ASSERT_EQ(StgOpenStorage(dir.filePath("bad.cfb"), RO, root), S_OK);
    ASSERT_EQ(ChildNames(*root, names), S_OK);
    EXPECT_EQ(names, (std::vector<QString>{"Big", "Mini"}));
    EXPECT_EQ(GetStream(*root, "Big"), Pattern(5000, 2));
}

TEST_F(StorageHostileTest, RandomDamageNeverCrashes)
{
    std::mt19937 rng(12345);
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = fx.bytes;
        const int flips = 1 + int(rng() % 8);
        for (int i = 0; i < flips; ++i) {
            // Most damage goes to the header, the FAT and the directory, where it matters.
            const qsizetype regions[] = {0, fx.fatAt, fx.dirAt, qsizetype(rng() % bytes.size())};
            const qsizetype base = regions[rng() % 4];
            const qsizetype at = std::min<qsizetype>(bytes.size() - 1, base + qsizetype(rng() % 512));
            bytes[at] = char(rng());
        }
        const HRESULT hr = OpenBytes(bytes);
        EXPECT_TRUE(hr == S_OK || hr == STG_E_INVALIDHEADER || hr == STG_E_DOCFILECORRUPT) << std::hex << hr;
    }
}

} // namespace

// The store against independent readers and writers of the format: python3-olefile and
// libgsf's gsf. Both must be installed; a missing one fails these tests.

#include "storage_TestUtil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace storage_test;

namespace {

// Lists a compound file as "stream|storage SIZE /path" lines, sorted, and prints each
// stream's MD5 as "md5 HEX /path" (streams larger than 64 MB are not read).
const char *OlefileLister = R"PY(
import sys, hashlib, olefile
ole = olefile.OleFileIO(sys.argv[1])
lines = []
for parts in ole.listdir(streams=True, storages=True):
    path = '/'.join(parts)
    if ole.get_type(path) == olefile.STGTY_STREAM:
        size = ole.get_size(path)
        lines.append('stream %d /%s' % (size, path))
        if size <= (64 << 20):
            lines.append('md5 %s /%s' % (hashlib.md5(ole.openstream(path).read()).hexdigest(), path))
    else:
        lines.append('storage 0 /%s' % path)
for l in sorted(lines):
    print(l)
)PY";

// Two tools list elements in different orders, so every listing is sorted before it is compared.
// SkipEmptyParts drops the empty piece after the last newline.
QStringList SortedLines(const QByteArray &text)
{
    QStringList lines = QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

// The script gets the file as sys.argv[1], since Python's -c ends the interpreter's own arguments.
// Its output is sorted again here so that both lists of a comparison follow QString's order rather
// than Python's. A failing tool is only recorded by EXPECT, and the caller goes on with whatever
// was printed.
QStringList OlefileList(const QString &file)
{
    const ProcessResult r = RunTool(Python(), {"-c", OlefileLister, file});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return SortedLines(r.out);
}

QStringList CfbpackList(const QString &file)
{
    const ProcessResult r = RunTool(CfbpackPath(), {"list", file});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return SortedLines(r.out);
}

// gsf's listing in cfbpack's form. gsf shows a storage without children as a file of size 0,
// so such storages are listed as streams of size 0 by both sides of a comparison.
QStringList GsfList(const QString &file)
{
    const ProcessResult r = RunTool(QStringLiteral("gsf"), {"list", file});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Captures the kind, the size and the name; the date is optional and not captured. "f 4096
    // Sub/at" gives "f", "4096" and "Sub/at". One space is matched after the size, and the rest of
    // the line, spaces included, is the name.
    static const QRegularExpression line(
        QStringLiteral("^([df])\\s+(?:\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)?\\s*(\\d+) (.*)$"));
    QStringList out;
    for (const QString &l : QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = line.match(l);
        // Heading or summary lines do not match the pattern, and the root entry is dropped because
        // cfbpack's listing has no line for it.
        if (!m.hasMatch() || m.captured(3) == QLatin1String("*root*"))
            continue;
        // gsf's names have no leading slash, so one is added. The three values go into a single
        // arg call, which keeps a "%1" inside a name from being replaced.
        out << QStringLiteral("%1 %2 /%3")
                   .arg(m.captured(1) == QLatin1String("d") ? "storage" : "stream", m.captured(2), m.captured(3));
    }
    out.sort();
    return out;
}

QStringList AsGsfSeesIt(const QStringList &cfbpackLines)
{
    QStringList out;
    for (const QString &l : cfbpackLines) {
        if (l.startsWith(QLatin1String("storage "))) {
            // Takes everything from the third field on, so a name with spaces stays whole:
            // "storage 0 /Empty" gives "/Empty".
            const QString path = l.section(' ', 2);
            // The slash is part of the prefix, so "/Sub" finds "/Sub/at" but does not take a
            // sibling such as "/Subway" for its child.
            const bool hasChildren = std::any_of(cfbpackLines.begin(), cfbpackLines.end(), [&](const QString &o) {
                return o.section(' ', 2).startsWith(path + '/');
            });
            out << (hasChildren ? l : QStringLiteral("stream 0 ") + path);
        } else {
            out << l;
        }
    }
    // A rewritten line changes its place: "stream 0 /Empty" sorts behind the storages it stood
    // among.
    out.sort();
    return out;
}

// Adds "md5 HEX /path" lines for each stream of a cfbpack listing from the source folder.
QStringList WithDigests(const QStringList &cfbpackLines, const QString &sourceDir)
{
    // The digests come from the source folder, not from the packed file, so comparing them with
    // olefile's checks the contents as well as the names. The lister leaves out digests above 64
    // MB and this function does not, so source streams have to stay below that size.
    QStringList out = cfbpackLines;
    for (const QString &l : cfbpackLines) {
        if (!l.startsWith(QLatin1String("stream ")))
            continue;
        const QString path = l.section(' ', 2);
        QFile f(sourceDir + path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        out << QStringLiteral("md5 %1 %2").arg(QString::fromLatin1(
                                                    QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex()),
                                                path);
    }
    out.sort();
    return out;
}

// ASSERT needs a void function and leaves only this one: after a failure the caller continues,
// with the test marked as failed.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that cannot be opened gives the same result as an empty one.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Streams of 0, 1, 4095, 4096, 4097 bytes and 5 MB in nested storages, and a name with "Ä".
void MakeSourceTree(const QString &root)
{
    WriteFile(root + "/zero", QByteArray());
    WriteFile(root + "/one", Pattern(1, 1));
    // The format keeps streams shorter than 4096 bytes in the mini stream and longer ones in
    // ordinary sectors, so 4095, 4096 and 4097 cover both storage paths and the boundary between
    // them.
    WriteFile(root + "/Sub/below", Pattern(4095, 2));
    WriteFile(root + "/Sub/at", Pattern(4096, 3));
    WriteFile(root + "/Sub/Deeper/above", Pattern(4097, 4));
    WriteFile(root + "/Sub/Deeper/big", Pattern(5 << 20, 5));
    WriteFile(root + QStringLiteral("/\u00C4rger"), Pattern(300, 6));
    // The only storage without children; it makes AsGsfSeesIt rewrite a line.
    QDir().mkpath(root + "/Empty");
}

// Each test gets a fixture of its own and with it a fresh temporary folder, removed when the
// fixture is destroyed. A fatal failure in SetUp keeps the test body from running.
class StorageCompatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFileInfo(CfbpackPath()).isExecutable()) << CfbpackPath().toStdString();
        // QFileInfo does not search PATH, so Python() has to return a path, not a bare command
        // name.
        ASSERT_TRUE(QFileInfo(Python()).isExecutable());
        ASSERT_EQ(RunTool(Python(), {"-c", "import olefile"}).exitCode, 0) << "python3-olefile is required";
        ASSERT_EQ(RunTool("gsf", {"--version"}).exitCode, 0) << "libgsf-bin (gsf) is required";
    }
    QTemporaryDir dir;
};

// One file packed by cfbpack is read by three readers: names and sizes have to agree in all of
// them, and the contents are compared with the source through olefile's digests and gsf's cat.
TEST_F(StorageCompatTest, PackedTreeReadsTheSameInOlefileAndGsf)
{
    const QString src = dir.filePath("src");
    MakeSourceTree(src);
    const QString file = dir.filePath("packed.cfb");
    const ProcessResult pack = RunTool(CfbpackPath(), {"pack", src, file});
    ASSERT_EQ(pack.exitCode, 0) << pack.err.toStdString();

    const QStringList ours = CfbpackList(file);
    // Seven streams and the three storages Sub, Sub/Deeper and Empty.
    ASSERT_EQ(ours.size(), 10);
    EXPECT_TRUE(ours.contains(QStringLiteral("stream 300 /\u00C4rger")));
    EXPECT_TRUE(ours.contains(QStringLiteral("storage 0 /Empty")));
    EXPECT_EQ(OlefileList(file), WithDigests(ours, src));
    EXPECT_EQ(GsfList(file), AsGsfSeesIt(ours));
    for (const QString &l : ours) {
        if (!l.startsWith(QLatin1String("stream ")))
            continue;
        const QString path = l.section(' ', 2);
        SCOPED_TRACE(path.toStdString());
        // gsf takes names without the leading slash that the listing carries.
        const ProcessResult cat = RunTool("gsf", {"cat", file, path.mid(1)});
        EXPECT_EQ(cat.exitCode, 0);
        EXPECT_EQ(cat.out, ReadFile(src + path));
    }
}

// The opposite direction: libgsf writes the file, cfbpack reads and changes it, and both outside
// readers then check the result.
TEST_F(StorageCompatTest, GsfVersionThreeFileReadsAndTakesChanges)
{
    const QString src = dir.filePath("tree");
    MakeSourceTree(src);
    const QString file = dir.filePath("gsf.ole");
    const ProcessResult made = RunTool("gsf", {"createole", file, src});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // Byte 26 of the header is the low byte of the little-endian major version; version 3 has
    // sectors of 512 bytes.
    ASSERT_EQ(ReadFile(file).at(26), 3) << "gsf was expected to write version 3";

    const QStringList ours = CfbpackList(file);
    ASSERT_GE(ours.size(), 9);
    EXPECT_EQ(AsGsfSeesIt(ours), GsfList(file));
    for (const QString &l : ours) {
        if (!l.startsWith(QLatin1String("stream ")))
            continue;
        const QString path = l.section(' ', 2);
        SCOPED_TRACE(path.toStdString());
        const ProcessResult cat = RunTool(CfbpackPath(), {"cat", file, path});
        EXPECT_EQ(cat.exitCode, 0);
        // gsf puts the packed folder itself into the file as a top storage, so its name is cut
        // off: "/tree/Sub/at" becomes "/Sub/at", which is then looked up below src.
        EXPECT_EQ(cat.out, ReadFile(src + path.section('/', 2, -1, QString::SectionIncludeLeadingSep)));
    }

    // Change it through a transacted open and one commit: a new big stream, a replaced
    // small one, a removed one.
    const QString tree = QLatin1Char('/') + QFileInfo(src).fileName();
    const QByteArray added = Pattern(20000, 7);
    WriteFile(dir.filePath("added"), added);
    WriteFile(dir.filePath("small"), "tiny");
    ASSERT_EQ(RunTool(CfbpackPath(), {"put", file, tree + "/Sub/New", dir.filePath("added")}).exitCode, 0);
    // Shrinks the stream from 5 MB to 4 bytes, across the 4096-byte cutoff, so its data has to
    // move from ordinary sectors into the mini stream.
    ASSERT_EQ(RunTool(CfbpackPath(), {"put", file, tree + "/Sub/Deeper/big", dir.filePath("small")}).exitCode, 0);
    ASSERT_EQ(RunTool(CfbpackPath(), {"rm", file, tree + "/one"}).exitCode, 0);
    // Changing the file must not convert it to another format version.
    EXPECT_EQ(ReadFile(file).at(26), 3);

    const QStringList after = CfbpackList(file);
    EXPECT_TRUE(after.contains("stream 20000 " + tree + "/Sub/New"));
    EXPECT_TRUE(after.contains("stream 4 " + tree + "/Sub/Deeper/big"));
    EXPECT_FALSE(after.contains("stream 1 " + tree + "/one"));
    EXPECT_EQ(GsfList(file), AsGsfSeesIt(after));
    const QStringList ole = OlefileList(file);
    EXPECT_TRUE(ole.contains(QStringLiteral("md5 %1 %2/Sub/New")
                                 .arg(QString::fromLatin1(QCryptographicHash::hash(added, QCryptographicHash::Md5).toHex()),
                                      tree)));
    EXPECT_TRUE(ole.contains("stream 4 " + tree + "/Sub/Deeper/big"));
    EXPECT_EQ(RunTool("gsf", {"cat", file, tree.mid(1) + "/Sub/New"}).out, added);
    EXPECT_EQ(RunTool("gsf", {"cat", file, tree.mid(1) + "/Sub/Deeper/big"}).out, QByteArray("tiny"));
}

// Checks with olefile that the file has DIFAT sectors, that the range-lock sector is marked
// end-of-chain and lies in no chain, and prints the huge stream's size.
const char *RangeLockChecker = R"PY(
import sys, struct, olefile
path = sys.argv[1]
with open(path, 'rb') as f:
    h = f.read(512)
num_difat = struct.unpack_from('<I', h, 72)[0]
ole = olefile.OleFileIO(path)
shift = struct.unpack_from('<H', h, 30)[0]
lock = (0x7FFFFF00 >> shift) - 1
fat = ole.fat
assert len(fat) > lock, 'file does not reach the range-lock sector'
assert fat[lock] == 0xFFFFFFFE, 'range-lock sector not marked end of chain: %x' % fat[lock]
def chain(start):
    s, n = start, 0
    while s < 0xFFFFFFFA:
        yield s
        s = fat[s]
        n += 1
        assert n <= len(fat)
for e in ole.direntries:
    if e is None:
        continue
    if e.entry_type == olefile.STGTY_ROOT or (e.entry_type == olefile.STGTY_STREAM and e.size >= 4096):
        assert lock not in set(chain(e.isectStart)), 'range-lock sector in the chain of ' + e.name
assert lock not in set(chain(struct.unpack_from('<I', h, 48)[0])), 'range-lock sector in the directory'
print(num_difat, ole.get_size('Huge'))
)PY";

TEST_F(StorageCompatTest, HugeSparseStreamKeepsTheRangeLockSectorOutOfEveryChain)
{
    const QString file = dir.filePath("huge.cfb");
    // Too large for a signed 32-bit size, and large enough for the file to pass the range-lock
    // sector just below 2 GB.
    const std::uint64_t huge = 2684354560ull; // 2.5 GB
    const QByteArray head = Pattern(10000, 8);
    const QByteArray far = Pattern(5000, 9);
    {
        // The scope releases the stream and the root before Python and the later read-only open
        // use the file.
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(file, RW | STGM_CREATE, root), S_OK);
        ASSERT_EQ(PutStream(*root, "Small", "small"), S_OK);
        std::shared_ptr<IStream> s;
        ASSERT_EQ(root->CreateStream("Huge", RW, s), S_OK);
        ASSERT_EQ(s->Write(head.constData(), std::uint32_t(head.size()), nullptr), S_OK);
        // Grows the stream without writing data, which leaves a hole in the file. SetSize does not
        // move the seek pointer, hence the Seek that follows.
        ASSERT_EQ(s->SetSize(huge), S_OK);
        ASSERT_EQ(s->Seek(0x7FFFF000, STREAM_SEEK_SET, nullptr), S_OK); // across the 2 GB mark
        // 4096 of the 5000 bytes lie below offset 0x80000000 and 904 above it.
        ASSERT_EQ(s->Write(far.constData(), std::uint32_t(far.size()), nullptr), S_OK);
        // Written after the growth, and above the mini-stream cutoff, so it needs ordinary sectors
        // while the huge stream already holds its own.
        ASSERT_EQ(PutStream(*root, "After", Pattern(9000, 10)), S_OK);
        ASSERT_EQ(root->Commit(), S_OK);
    }
    struct stat st = {};
    ASSERT_EQ(stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_GT(std::uint64_t(st.st_size), huge);
    // st_blocks counts units of 512 bytes whatever the block size of the file system. The
    // temporary folder has to be on a file system that supports holes.
    EXPECT_LT(std::uint64_t(st.st_blocks) * 512, 64ull << 20) << "the file should be sparse";

    const ProcessResult r = RunTool(Python(), {"-c", RangeLockChecker, file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList fields = QString::fromLatin1(r.out).trimmed().split(' ');
    ASSERT_EQ(fields.size(), 2);
    // The header has room for 109 FAT sectors. With 4096-byte sectors, 2.5 GB needs 655360 entries
    // at 1024 a sector, which is 640 FAT sectors, so the others must be listed in DIFAT sectors.
    EXPECT_GT(fields[0].toInt(), 0) << "expected DIFAT sectors";
    EXPECT_EQ(fields[1].toULongLong(), huge);

    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(file, RO, root), S_OK);
    std::shared_ptr<IStream> s;
    ASSERT_EQ(root->OpenStream("Huge", RO, s), S_OK);
    // Filled with zeros, so a read that returns too little shows up in the comparison.
    QByteArray back(far.size(), 0);
    ASSERT_EQ(s->Seek(0x7FFFF000, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(s->Read(back.data(), std::uint32_t(back.size()), nullptr), S_OK);
    EXPECT_EQ(back, far);
    // The head was written before SetSize, so this checks that growing the stream kept its data.
    QByteArray start(head.size(), 0);
    ASSERT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(s->Read(start.data(), std::uint32_t(start.size()), nullptr), S_OK);
    EXPECT_EQ(start, head);
    EXPECT_EQ(GetStream(*root, "After"), Pattern(9000, 10));
}

} // namespace

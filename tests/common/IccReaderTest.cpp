/*
 * Builds small ICC profiles byte by byte and checks the result code, the texts and the reads they
 * lead to. The helpers encode single tags, MakeProfile joins them behind a header and a tag table,
 * and ReadIccProfile walks the outcome from a memory, counting or file source into a description
 * reader. A result of 0 means the walk reached the end of the table, 1 that the reader ended it
 * early, and a negative value that the profile was rejected. A tag whose own text cannot be parsed
 * does not reject the profile: its text stays empty and the walk goes on.
 */
#include "common/IccReader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>
#include <functional>

namespace {

// Overwrites four bytes in place and does not grow the array, so at + 4 must not exceed its size.
void PutBE32(QByteArray &bytes, qsizetype at, quint32 value)
{
    qToBigEndian(value, bytes.data() + at);
}

QByteArray BE32(quint32 value)
{
    QByteArray bytes(4, '\0');
    PutBE32(bytes, 0, value);
    return bytes;
}

struct FixtureTag {
    QByteArray signature;
    QByteArray data;
    // A signed 64-bit type keeps -1 apart from every offset the 32-bit table field can hold. The
    // tag's data still goes to its regular place.
    qint64 forcedOffset = -1; // write this offset into the table instead of the real one
};

// A profile of the given tags, each padded to a multiple of 4 after the table.
QByteArray MakeProfile(const std::vector<FixtureTag> &tags, const char *deviceClass = "mntr",
                       const char *colorSpace = "RGB ")
{
    // Only the fields set here and the total size are filled in, the rest of the header stays
    // zero. Exactly four characters are copied from each argument, which is why "RGB " needs its
    // trailing space.
    QByteArray header(128, '\0');
    std::memcpy(header.data() + 12, deviceClass, 4);
    std::memcpy(header.data() + 16, colorSpace, 4);
    std::memcpy(header.data() + 36, "acsp", 4);
    QByteArray table = BE32(quint32(tags.size()));
    QByteArray body;
    // Offsets count from the start of the profile: 128 bytes of header, 4 for the tag count and 12
    // for each table entry. With two tags the first data lies at 156.
    const quint32 dataStart = 128 + 4 + 12 * quint32(tags.size());
    for (const auto &tag : tags) {
        const quint32 offset = dataStart + quint32(body.size());
        table += tag.signature;
        table += BE32(tag.forcedOffset >= 0 ? quint32(tag.forcedOffset) : offset);
        // The table records the size without padding: a tag of 13 bytes is listed as 13 but takes
        // up 16.
        table += BE32(quint32(tag.data.size()));
        body += tag.data;
        while (body.size() % 4)
            body += '\0';
    }
    QByteArray profile = header + table + body;
    // The total size goes in last, as it is known only once table and data are complete.
    PutBE32(profile, 0, quint32(profile.size()));
    return profile;
}

QByteArray TextType(const QByteArray &text)
{
    // The type name is followed by four reserved zero bytes, so the text itself starts at byte 8.
    return QByteArray("text") + QByteArray(4, '\0') + text + '\0';
}

// textDescriptionType with an ASCII part (empty for count 0) and raw Unicode units.
QByteArray DescType(const QByteArray &ascii, const QByteArray &unicodeUnits, quint32 forcedUnicodeCount = 0)
{
    QByteArray d = QByteArray("desc") + QByteArray(4, '\0');
    if (ascii.isEmpty()) {
        d += BE32(0);
    } else {
        // The counts include the terminating zero, for the ASCII part in bytes and for the Unicode
        // part in 16-bit units, so "ab" counts as 3 in either.
        d += BE32(quint32(ascii.size() + 1));
        d += ascii + '\0';
    }
    d += BE32(0); // language
    const quint32 units = unicodeUnits.isEmpty() ? 0 : quint32(unicodeUnits.size() / 2 + 1);
    // A forced count changes only this field. The bytes that follow stay as long as the real text,
    // which makes the count a false claim.
    d += BE32(forcedUnicodeCount ? forcedUnicodeCount : units);
    if (units)
        d += unicodeUnits + QByteArray(2, '\0');
    d += QByteArray(2, '\0'); // ScriptCode code
    d += char(0);             // ScriptCode count
    // This field has a fixed length of 67 bytes and is present even when its count is 0.
    d += QByteArray(67, '\0');
    return d;
}

// Writes the 16-bit units of the string as they are, so surrogate pairs stay two units, and adds
// no byte order mark. Cases that need a mark put it in front.
QByteArray Utf16BE(const QString &s)
{
    QByteArray out;
    for (QChar c : s) {
        out += char(c.unicode() >> 8);
        out += char(c.unicode() & 0xFF);
    }
    return out;
}

QByteArray Utf16LE(const QString &s)
{
    QByteArray out;
    for (QChar c : s) {
        out += char(c.unicode() & 0xFF);
        out += char(c.unicode() >> 8);
    }
    return out;
}

QByteArray Mluc(const QString &s)
{
    // One record of 12 bytes. The text length is given in bytes, and the text starts at 8 + 4 + 4
    // + 12 = 28, counted from the start of the tag.
    QByteArray d = QByteArray("mluc") + QByteArray(4, '\0') + BE32(1) + BE32(12) + "enUS" +
                   BE32(quint32(s.size() * 2)) + BE32(28);
    return d + Utf16BE(s);
}

// A source that records what was read, to show which parts of a profile were touched.
class CountingReader : public jvq::iccReader
{
public:
    explicit CountingReader(QByteArray bytes) : m_inner(std::move(bytes)) {}
    int Read(std::uint32_t offset, const std::uint8_t *&buffer, std::uint32_t size) override
    {
        // Recorded before the read is passed on, so a read that fails is listed too.
        reads.push_back({offset, size});
        return m_inner.Read(offset, buffer, size);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reads;

private:
    IccMemoryReader m_inner;
};

struct Case {
    const char *name;
    std::function<QByteArray()> profile;
    int result;
    QString description;
    QString copyright;
    int firstTagParse = 0; // what the first tag's own parse gives (a failure leaves its text empty)
};

TEST(IccReaderTest, CraftedProfiles)
{
    const QString euro = QString::fromUtf8("Profil \u20ac \u00e9");
    const std::vector<Case> cases = {
        {"under 128 bytes", [] { return QByteArray(127, 'a'); }, -3, {}, {}},
        {"no acsp", [] {
             QByteArray p = MakeProfile({});
             std::memcpy(p.data() + 36, "acsq", 4);
             return p;
         }, -3, {}, {}},
        {"5001 tags", [] {
             QByteArray p = MakeProfile({});
             PutBE32(p, 128, 5001);
             return p;
         }, -4, {}, {}},
        {"offset 2 mod 4 after good tags", [] {
             // 130 leaves a remainder of 2 when divided by 4. Tags are handled one at a time, so
             // the description is already stored when the third tag fails, and it stays set beside
             // the -4.
             return MakeProfile({{"desc", TextType("first")}, {"wtpt", QByteArray("XYZ ") + QByteArray(16, '\0')},
                                 {"cprt", TextType("c"), 130}});
         }, -4, "first", {}},
        {"tag beyond the profile", [] {
             return MakeProfile({{"desc", TextType("x"), 100000}});
         }, -4, {}, {}},
        {"ascii count 0 yields the unicode text", [euro] {
             return MakeProfile({{"desc", DescType({}, Utf16BE(euro))}});
         }, 0, euro, {}},
        {"FF FE is little-endian", [euro] {
             return MakeProfile({{"desc", DescType({}, QByteArray("\xFF\xFE", 2) + Utf16LE(euro))}});
         }, 0, euro, {}},
        {"FE FF is big-endian", [euro] {
             return MakeProfile({{"desc", DescType({}, QByteArray("\xFE\xFF", 2) + Utf16BE(euro))}});
         }, 0, euro, {}},
        {"ascii wins over unicode, read as Windows-1252", [] {
             return MakeProfile({{"desc", DescType("caf\xe9", Utf16BE("other"))}});
         }, 0, QString::fromUtf8("caf\u00e9"), {}},
        {"text type without its final zero", [] {
             return MakeProfile({{"cprt", QByteArray("text") + QByteArray(4, '\0') + "No zero"}});
         }, 0, {}, "No zero"},
        {"mluc texts are empty and the fourth tag ends the walk", [] {
             // Each of the four parses fails with -5, yet the tags still count as the wanted ones,
             // which gives 1.
             return MakeProfile({{"desc", Mluc("d")}, {"dmnd", Mluc("m")}, {"dmdd", Mluc("o")},
                                 {"cprt", Mluc("c")}, {"wtpt", QByteArray("XYZ ") + QByteArray(16, '\0')}});
         }, 1, {}, {}, -5},
        {"four wanted tags first end the walk before a bad tag", [] {
             // The last offset, 134, is not a multiple of 4 and would give -4 if the walk got that
             // far.
             return MakeProfile({{"desc", TextType("D")}, {"dmnd", TextType("M")}, {"dmdd", TextType("O")},
                                 {"cprt", TextType("C")}, {"wtpt", TextType("x"), 134}});
         }, 1, "D", "C"},
        {"unicode count 0x7FFFFFF8 does not wrap", [] {
             // In bytes this count is 0xFFFFFFF0. Adding the 20 bytes in front of the text in 32
             // bits would give 4, which looks as if it fitted.
             return MakeProfile({{"desc", DescType({}, Utf16BE("abc"), 0x7FFFFFF8)}});
         }, 0, {}, {}, -4},
        {"ascii count 0xFFFFFFE0 does not wrap", [] {
             QByteArray d = DescType("abc", {});
             // Byte 8 holds the ASCII count. This value is so close to the 32-bit limit that
             // adding 32 or more to it wraps around.
             PutBE32(d, 8, 0xFFFFFFE0);
             return MakeProfile({{"desc", d}});
         }, 0, {}, {}, -4},
        {"unicode without its terminating zero", [] {
             QByteArray d = DescType({}, Utf16BE("ab"));
             // With no ASCII part the Unicode units start at byte 20. "ab" takes four bytes, so
             // byte 24 is the first of the terminating unit.
             d[20 + 4] = 'x';
             return MakeProfile({{"desc", d}});
         }, 0, {}, {}, -4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IccMemoryReader source(c.profile());
        IccDescriptionReader reader;
        const int result = ReadIccProfile(source, reader);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(reader.description, c.description);
        EXPECT_EQ(reader.copyright, c.copyright);
        const QByteArray &p = source.Bytes();
        // The first table entry has its offset at 136 and its size at 140, so it ends at 144.
        // Shorter profiles and those without tags have no first tag to parse.
        if (p.size() > 144 && qFromBigEndian<quint32>(p.constData() + 128) > 0) {
            const quint32 offset = qFromBigEndian<quint32>(p.constData() + 136);
            const quint32 size = qFromBigEndian<quint32>(p.constData() + 140);
            // Added in 64 bits so that the sum cannot wrap. The tag with the forced offset 100000
            // is skipped here, as its bytes do not exist.
            if (quint64(offset) + size <= quint64(p.size())) {
                QString text;
                EXPECT_EQ(ParseIccTextTag(reinterpret_cast<const std::uint8_t *>(p.constData()) + offset, size, text),
                          c.firstTagParse);
            }
        }
    }
}

TEST(IccReaderTest, TagTableOf5001IsNotRead)
{
    QByteArray p = MakeProfile({});
    PutBE32(p, 128, 5001);
    // The table is really there, so -4 must come from the count and not from missing bytes. The
    // count ends at byte 132, and no read may start there or later.
    p += QByteArray(5001 * 12, '\0');
    CountingReader source(p);
    IccDescriptionReader reader;
    EXPECT_EQ(ReadIccProfile(source, reader), -4);
    for (const auto &read : source.reads)
        EXPECT_LT(read.first, 132u) << "the tag table was read";
}

TEST(IccReaderTest, FourTagsFirstNeverReadTheRest)
{
    const QByteArray p = MakeProfile({{"desc", TextType("D")}, {"dmnd", TextType("M")}, {"dmdd", TextType("O")},
                                      {"cprt", TextType("C")}, {"wtpt", TextType("unread")}});
    CountingReader source(p);
    IccDescriptionReader reader;
    ASSERT_EQ(ReadIccProfile(source, reader), 1);
    EXPECT_EQ(reader.manufacturer, "M");
    EXPECT_EQ(reader.model, "O");
    // The fifth entry starts at 132 + 4 * 12 = 180, and its offset field lies 4 bytes further in.
    const quint32 lastTagOffset = qFromBigEndian<quint32>(p.constData() + 132 + 4 * 12 + 4);
    for (const auto &read : source.reads)
        EXPECT_NE(read.first, lastTagOffset);
}

TEST(IccReaderTest, FiltersRejectWithOneAndTheDescriptionUnseen)
{
    const QByteArray p = MakeProfile({{"desc", TextType("printer")}}, "prtr", "CMYK");
    IccMemoryReader source(p);
    IccDescriptionReader byClass;
    byClass.classFilter = {MakeIccSignature("scnr"), MakeIccSignature("mntr")};
    EXPECT_EQ(ReadIccProfile(source, byClass), 1);
    EXPECT_FALSE(byClass.descriptionSeen);

    IccDescriptionReader bySpace;
    bySpace.classFilter = {MakeIccSignature("prtr")};
    // The class passes this time, so the 1 comes from the colour space: both filters have to
    // accept the profile.
    bySpace.colorSpaceFilter = {MakeIccSignature("RGB ")};
    EXPECT_EQ(ReadIccProfile(source, bySpace), 1);

    IccDescriptionReader accepted;
    accepted.classFilter = {MakeIccSignature("prtr")};
    accepted.colorSpaceFilter = {MakeIccSignature("CMYK")};
    // Only one of the wanted tags is present, so the walk runs to the end of the table and gives
    // 0.
    EXPECT_EQ(ReadIccProfile(source, accepted), 0);
    EXPECT_EQ(accepted.description, "printer");
}

TEST(IccReaderTest, FileReaderReadsAndReportsShortFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.icc");
    const QByteArray p = MakeProfile({{"desc", TextType("from a file")}});
    {
        // The inner block closes the file, so its bytes are written out before the reader opens
        // it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(p);
    }
    IccFileReader file;
    ASSERT_TRUE(file.Open(path));
    IccDescriptionReader reader;
    EXPECT_EQ(ReadIccProfile(file, reader), 0);
    EXPECT_EQ(reader.description, "from a file");

    // The reader cannot lend memory: ReadIccAt reads into its own buffer.
    const std::uint8_t *none = nullptr;
    EXPECT_EQ(file.Read(0, none, 4), 3);
    std::vector<std::uint8_t> owned;
    const std::uint8_t *data = nullptr;
    // The file source cannot lend memory, so data points into owned, which has to outlive it.
    ASSERT_EQ(ReadIccAt(file, 36, 4, owned, data), 0);
    EXPECT_EQ(std::memcmp(data, "acsp", 4), 0);
    // Only 2 of the 4 bytes exist. A partial read counts as a failure and not as a short success.
    EXPECT_EQ(ReadIccAt(file, quint32(p.size()) - 2, 4, owned, data), -2);
    EXPECT_EQ(file.LastError(), 38u);

    {
        // Shortens the same file while the reader still has it open. The 100 bytes left are less
        // than the 128-byte header, hence -3.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(p.left(100));
    }
    IccDescriptionReader shortReader;
    EXPECT_EQ(ReadIccProfile(file, shortReader), -3);

    IccFileReader missing;
    EXPECT_FALSE(missing.Open(dir.filePath("absent.icc")));
    EXPECT_EQ(missing.LastError(), 2u);
}

} // namespace

// Archive records: length prefixes, texts in both forms, versions, the memory archive's
// rules and VARIANT records, byte for byte.
#include "common/Archive.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace jvq;

namespace {

// Takes ints so that values above 0x7F can be listed plainly; each is narrowed to a char, and 0xFF
// becomes the byte FF.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

QByteArray Hex(const char *hex) { return QByteArray::fromHex(hex); }

// An archive that, like a stream, cannot tell how much is left, and remembers the largest
// single read asked of it.
class StreamLikeArchive : public Archive {
public:
    // The bytes are served by a memory archive, but the question of how much is left is not
    // forwarded to it, so the base class answers that one.
    explicit StreamLikeArchive(const QByteArray &bytes) : m_inner(bytes) {}
    std::uint32_t Read(void *buffer, std::uint32_t count) override
    {
        // Notes the count asked for, not the count delivered: a request for 4 GB shows up here
        // even when the inner archive holds a few bytes.
        largestRead = std::max(largestRead, count);
        return m_inner.Read(buffer, count);
    }
    std::uint32_t Write(const void *buffer, std::uint32_t count) override { return m_inner.Write(buffer, count); }
    std::uint32_t largestRead = 0;

private:
    TArchiveMemory m_inner;
};

// Runs fn and returns a copy of the archive exception it throws, so that a test can check kind and
// message in one expression. Exceptions of other types pass through to the test. If nothing is
// thrown, the failure is recorded and the returned kind is -1, which matches none of the kinds
// expected here.
template <class Fn>
TArchiveException CatchArchive(Fn &&fn)
{
    try {
        fn();
    } catch (const TArchiveException &e) {
        return e;
    }
    ADD_FAILURE() << "no archive exception";
    return TArchiveException(-1);
}

} // namespace

// A length up to 254 takes one byte. From 255 on, 0xFF announces a two-byte length, and after
// 0xFFFF a four-byte one follows. 65534 already needs the long form, because 0xFFFE in the
// two-byte place marks a UTF-16 text. 70000 is 0x00011170, stored low byte first as 70 11 01 00.
TEST(ArchiveStringTest, LengthPrefixesAtEachBoundary)
{
    struct Case {
        std::uint32_t length;
        QByteArray prefix;
    } cases[] = {
        {0, Bytes({0x00})},
        {254, Bytes({0xFE})},
        {255, Bytes({0xFF, 0xFF, 0x00})},
        {65533, Bytes({0xFF, 0xFD, 0xFF})},
        {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        const QString text(qsizetype(c.length), QLatin1Char('x'));
        TArchiveMemory ar;
        WriteArchiveString(ar, text);
        const QByteArray written = ar.ToByteArray();
        // Comparing the prefix alone keeps a failure message short; the total size then shows that
        // one byte per character follows it.
        EXPECT_EQ(written.left(c.prefix.size()).toHex(' '), c.prefix.toHex(' '));
        EXPECT_EQ(written.size(), c.prefix.size() + qsizetype(c.length));

        TArchiveMemory in(written);
        EXPECT_EQ(ReadCString(in), text);
        EXPECT_EQ(in.BytesLeft(), 0u);
    }
}

// One character outside the code page changes the form of the whole text: the marker FF FE FF, a
// count of UTF-16 units, then two bytes per unit with the low byte first. For the first such case
// that is 06 units, beginning with U+0141 as 41 01. The byte 0x81 has no character assigned, yet
// it must survive both directions.
TEST(ArchiveStringTest, TextsInCodePageOrUtf16Form)
{
    struct Case {
        const char *name;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"empty", QString(), Bytes({0x00})},
        {"euro in code page", QStringLiteral("€5"), Bytes({0x02, 0x80, 0x35})},
        {"latin-1 letters", QStringLiteral("Zoë"), Bytes({0x03, 0x5A, 0x6F, 0xEB})},
        {"unassigned byte kept", QString(QChar(0x81)), Bytes({0x01, 0x81})},
        {"outside code page", QStringLiteral("Łukasz"),
         Hex("FFFEFF06410175006B00610073007A00")},
        {"cjk", QStringLiteral("日本"), Hex("FFFEFF02E5652C67")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TArchiveMemory ar;
        WriteArchiveString(ar, c.text);
        EXPECT_EQ(ar.ToByteArray().toHex(' '), c.bytes.toHex(' '));
        TArchiveMemory in(c.bytes);
        EXPECT_EQ(in.ReadCString(), c.text);
    }
}

TEST(ArchiveStringTest, OneOtherLetterAnywhereInAShortText)
{
    // ASCII texts of every short length with one other letter at each place (or none): a letter
    // of the code page keeps the one-byte form, one outside it turns the whole text to UTF-16.
    struct Letter {
        QChar letter;
        int codePageByte; // -1: none
    } letters[] = {{QChar(0x20AC), 0x80}, {QChar(0x00EB), 0xEB}, {QChar(0x0141), -1}};
    for (int length = 0; length <= 40; ++length) {
        for (int at = -1; at < length; ++at) {
            for (const Letter &l : letters) {
                // Without another letter the three entries of the table give the same text, so the
                // plain ASCII case runs for the first entry alone.
                if (at < 0 && l.codePageByte != 0x80)
                    continue;
                QString text;
                // Stepping by 7 through the alphabet makes neighbours differ (a, h, o, v, c, ...),
                // so a swapped or repeated character shows up in the comparison.
                for (int i = 0; i < length; ++i)
                    text.append(i == at ? l.letter : QChar(u'a' + (i * 7) % 26));
                QByteArray expected;
                if (at < 0 || l.codePageByte >= 0) {
                    // Lengths stop at 40, so one byte holds the count in both forms and no longer
                    // prefix has to be built here.
                    expected.append(char(length));
                    for (int i = 0; i < length; ++i)
                        expected.append(i == at ? char(l.codePageByte) : char(text[i].unicode()));
                } else {
                    expected = Hex("FFFEFF");
                    expected.append(char(length));
                    for (const QChar c : text) {
                        // Each unit goes low byte first: 'a' gives 61 00 and U+0141 gives 41 01.
                        expected.append(char(c.unicode() & 0xFF));
                        expected.append(char(c.unicode() >> 8));
                    }
                }
                SCOPED_TRACE(testing::Message() << "length " << length << ", other letter at " << at);
                TArchiveMemory ar;
                WriteArchiveString(ar, text);
                ASSERT_EQ(ar.ToByteArray().toHex(' '), expected.toHex(' '));
                TArchiveMemory in(expected);
                ASSERT_EQ(in.ReadCString(), text);
                // Read aside from memory holding more after it (bytes outside ASCII): an ASCII text
                // comes back as its bytes, any other as the text, and the next byte is the one after.
                TArchiveMemory more(expected + QByteArray(16, char(0xEB)));
                char bytes[255];
                QString aside;
                const qsizetype got = jvq::ReadCStringBytes(more, bytes, aside);
                // The result -1 says that the text was put in aside. This also holds for the empty
                // text, though it has no letter outside ASCII, hence the test for length > 0.
                if (at < 0 && length > 0) {
                    ASSERT_EQ(got, qsizetype(length));
                    ASSERT_EQ(QString::fromLatin1(bytes, got), text);
                } else {
                    ASSERT_EQ(got, -1);
                    ASSERT_EQ(aside, text);
                }
                // The trailing bytes are 0xEB, a letter of the code page. Reading one here shows
                // that the call consumed its record exactly, even if it looked at memory beyond
                // the text.
                ASSERT_EQ(more.ReadByte(), 0xEB);
            }
        }
    }
}

TEST(ArchiveStringTest, ReadsUtf16FormWrittenByOthers)
{
    // The writer would store AB in the one-byte form. The reader has to follow the marker in the
    // data and not decide by the letters.
    TArchiveMemory in(Hex("FFFEFF0241004200"));
    EXPECT_EQ(ReadCString(in), QStringLiteral("AB"));

    // The UTF-16 form with a two-byte unit count.
    QByteArray longForm = Hex("FFFEFFFF2C01");
    for (int i = 0; i < 300; ++i)
        longForm.append("\x41\x01", 2);
    TArchiveMemory in2(longForm);
    EXPECT_EQ(ReadCString(in2), QString(300, QChar(0x141)));
}

// A length is a claim that the data must back up. The text cut case states 5 characters and holds
// 2; the cut UTF-16 case states 3 units, 6 bytes, and holds 3 bytes. A second marker where the
// count belongs is BadSchema, since the record is malformed and not merely short.
TEST(ArchiveStringTest, TruncatedOrDamagedTextsFail)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        int kind;
    } cases[] = {
        {"no prefix", QByteArray(), TArchiveException::EndOfFile},
        {"prefix cut", Bytes({0xFF, 0x10}), TArchiveException::EndOfFile},
        {"text cut", Bytes({0x05, 0x41, 0x42}), TArchiveException::EndOfFile},
        {"utf16 units cut", Hex("FFFEFF03410042"), TArchiveException::EndOfFile},
        {"utf16 marker twice", Hex("FFFEFFFFFEFF"), TArchiveException::BadSchema},
        // 12 bytes that claim a text of nearly 4 GB.
        {"4 GB claim", Hex("FFFFFFFFFFFFFF4142434445"), TArchiveException::EndOfFile},
        {"4 GB utf16 claim", Hex("FFFEFFFFFFFFFFFFFF4142"), TArchiveException::EndOfFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TArchiveMemory in(c.bytes);
        // The memory archive knows its end and can compare the claimed length with it; the same
        // bytes then go through an archive that does not know.
        EXPECT_EQ(CatchArchive([&] { ReadCString(in); }).kind(), c.kind);
        // Without a known end the archive is read in bounded pieces, never all at once.
        StreamLikeArchive stream(c.bytes);
        EXPECT_EQ(CatchArchive([&] { ReadCString(stream); }).kind(), c.kind);
        // A single read may ask for 1 MiB at most, so a false length cannot cause one huge request
        // before the missing data is noticed.
        EXPECT_LE(stream.largestRead, 1u << 20);
    }
}

// The file name is cut after its last separator, be it a backslash or a slash, and the line
// follows in parentheses. Without a file the message has one line and no brackets around the kind.
TEST(ArchiveExceptionTest, MessageForms)
{
    EXPECT_STREQ(TArchiveException(TArchiveException::BadSchema, "C:\\src\\ObjectID", 74).what(),
                 "Archive Exception [BadSchema]\nObjectID(74)");
    EXPECT_STREQ(TArchiveException(TArchiveException::BadSchema, "/work/common/Record.cpp", 9).what(),
                 "Archive Exception [BadSchema]\nRecord.cpp(9)");
    EXPECT_STREQ(TArchiveException(TArchiveException::EndOfFile).what(), "Archive Exception EndOfFile");
    const char *names[] = {"Unknown", "Generic", "ReadOnly", "EndOfFile", "WriteOnly", "BadIndex", "BadClass", "BadSchema"};
    // The position in names is the numeric kind, so reordering either the names or the enumeration
    // breaks this check.
    for (int kind = 0; kind < 8; ++kind)
        EXPECT_STREQ(TArchiveException::KindName(kind), names[kind]);
    // A kind outside the table is shown as Unknown, yet kind() still gives the original number.
    EXPECT_STREQ(TArchiveException(42).what(), "Archive Exception Unknown");
    EXPECT_EQ(TArchiveException(42).kind(), 42);
}

// A version is a 16-bit field with the major in its high byte: 0x0203 is major 2, minor 3, stored
// as 03 02. Leaving out the version when writing stores 0x0100.
TEST(ArchiveVersionTest, UnknownMajorIsBadSchemaNamingTheReader)
{
    TArchiveMemory ar;
    WriteVersion(ar, 0x0203);
    WriteVersion(ar, 0x0105);
    WriteVersion(ar);
    EXPECT_EQ(ar.ToByteArray(), Bytes({0x03, 0x02, 0x05, 0x01, 0x00, 0x01}));

    ar.Seek(0, 0);
    const TArchiveException e = CatchArchive([&] { ReadVersion(ar, {1}, "/src/common/Reader.cpp", 31); });
    EXPECT_EQ(e.kind(), TArchiveException::BadSchema);
    const QString message = e.message();
    EXPECT_EQ(message.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Archive Exception [BadSchema]"));
    EXPECT_EQ(message.section(QLatin1Char('\n'), 1), QStringLiteral("Reader.cpp(31)"));
    // Minor versions are not checked; a reader may know several majors.
    EXPECT_EQ(JVQ_READ_VERSION(ar, 1), 0x0105);
    EXPECT_EQ(JVQ_READ_VERSION(ar, 2, 1), 0x0100);
    // All six bytes are used up by now. A missing version is EndOfFile and must not be reported as
    // an unknown major.
    EXPECT_EQ(CatchArchive([&] { JVQ_READ_VERSION(ar, 1); }).kind(), TArchiveException::EndOfFile);
}

// The expected bytes fix the stored layout, which a round trip alone would not notice. The
// negative 64-bit value is FEFDFCFBFAF9F8F8 in two's complement and is stored from its low end. In
// the GUID the first three fields are little-endian, while the last eight bytes keep their order.
TEST(ArchiveTypedTest, LittleEndianFieldsRoundTrip)
{
    TArchiveMemory ar;
    ar.WriteByte(0xAB);
    ar.WriteInt16(-2);
    ar.WriteInt32(0x01020304);
    ar.WriteInt64(-0x0102030405060708LL);
    ar.WriteFloat(1.5f);
    ar.WriteDouble(-0.25);
    const GUID g{0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    ar.WriteGuid(g);
    EXPECT_EQ(ar.ToByteArray().toHex(),
              QByteArray("ab"
                         "feff"
                         "04030201"
                         "f8f8f9fafbfcfdfe"
                         "0000c03f"
                         "000000000000d0bf"
                         "78563412bc9af0de0123456789abcdef"));
    ar.Seek(0, 0);
    EXPECT_EQ(ar.ReadByte(), 0xAB);
    EXPECT_EQ(ar.ReadInt16(), -2);
    EXPECT_EQ(ar.ReadInt32(), 0x01020304);
    EXPECT_EQ(ar.ReadInt64(), -0x0102030405060708LL);
    EXPECT_EQ(ar.ReadFloat(), 1.5f);
    EXPECT_EQ(ar.ReadDouble(), -0.25);
    EXPECT_EQ(ar.ReadGuid(), g);
}

// The raw Read may deliver less than asked and says how much, here 2 of 4 bytes; a typed read
// treats the same shortage as EndOfFile. The other cases pin the exception type and text for a bad
// position, a bad origin, an archive that never got data, and a caller's buffer that would have to
// grow.
TEST(ArchiveMemoryTest, ShortReadsAndMisuse)
{
    TArchiveMemory ar(QByteArray("\x01\x02", 2));
    unsigned char buf[4] = {};
    EXPECT_EQ(ar.Read(buf, 4), 2u);

    TArchiveMemory two(QByteArray("\x01\x02", 2));
    const TArchiveException e = CatchArchive([&] { two.ReadUInt32(); });
    EXPECT_EQ(e.kind(), TArchiveException::EndOfFile);
    EXPECT_STREQ(e.what(), "Archive Exception EndOfFile");

    TArchiveMemory seeked(QByteArray("abc"));
    // Seeking beyond the end is allowed and reports the new position, 10 in 3 bytes; the error
    // comes with the next read or write.
    EXPECT_EQ(seeked.Seek(10, 0), 10);
    try {
        seeked.Read(buf, 1);
        FAIL() << "read past the end";
    } catch (const std::runtime_error &err) {
        EXPECT_STREQ(err.what(), "Archive Offset");
    }
    try {
        seeked.Write(buf, 1);
        FAIL() << "write past the end";
    } catch (const std::runtime_error &err) {
        EXPECT_STREQ(err.what(), "Archive Offset");
    }
    try {
        seeked.Seek(0, 3);
        FAIL() << "origin 3";
    } catch (const std::invalid_argument &err) {
        EXPECT_STREQ(err.what(), "Archive Origin");
    }

    TArchiveMemory empty;
    try {
        empty.Read(buf, 1);
        FAIL() << "read before any data";
    } catch (const std::invalid_argument &err) {
        EXPECT_STREQ(err.what(), "Archive Uninitialized");
    }

    unsigned char fixed[4] = {};
    TArchiveMemory user(fixed, sizeof fixed);
    user.WriteInt32(0x11223344);
    // The archive writes straight into the caller's array: the low byte 0x44 appears there without
    // any copying back.
    EXPECT_EQ(fixed[0], 0x44);
    try {
        user.WriteByte(1);
        FAIL() << "user buffer grew";
    } catch (const std::runtime_error &err) {
        EXPECT_STREQ(err.what(), "Archive User Buffer");
    }
    // The length of a caller's buffer is fixed, so even making it shorter is refused.
    EXPECT_THROW(user.SetLength(2), std::runtime_error);
}

// Memory is taken on the first write and in multiples of the block size given to the constructor.
// Capacity, length and position are separate values, and the checks show which calls change which
// of them.
TEST(ArchiveMemoryTest, GrowsInWholeBlocks)
{
    TArchiveMemory ar(4000);
    EXPECT_EQ(ar.Capacity(), 0u);
    EXPECT_EQ(ar.Data(), nullptr);
    ar.WriteByte(1);
    EXPECT_EQ(ar.Capacity(), 4000u);
    ar.Seek(3999, 0);
    // Capacity would nearly suffice, but the length is still 1: a write must start at or before
    // the length, or it would leave a gap of undefined bytes.
    EXPECT_THROW(ar.WriteInt16(0x0102), std::runtime_error) << "position beyond the length";

    // With the length raised to 3999 the same position is the end. Two bytes from there reach
    // 4001, one past the block, so a second block brings the capacity to 8000.
    ar.SetLength(3999);
    ar.Seek(3999, 0);
    EXPECT_EQ(ar.Capacity(), 4000u);
    ar.WriteInt16(0x0102);
    EXPECT_EQ(ar.Capacity(), 8000u);
    EXPECT_EQ(ar.Length(), 4001u);
    EXPECT_EQ(ar.Position(), 4001u);

    TArchiveMemory small(4000);
    small.WriteInt32(7);
    // Setting the length leaves the position at 4, behind the Int32; a following write would
    // overwrite the new zeros.
    EXPECT_EQ(small.SetLength(10), 10);
    EXPECT_EQ(small.Capacity(), 4000u);
    EXPECT_EQ(small.Length(), 10u);
    EXPECT_EQ(small.Position(), 4u);
    // The bytes the longer length exposes are zero.
    EXPECT_EQ(small.ToByteArray(), QByteArray("\x07\0\0\0\0\0\0\0\0\0", 10));

    // Truncate cuts the length to the current position, here from 10 to 4, whereas Clear also
    // gives up the memory and goes back to position 0.
    small.Truncate();
    EXPECT_EQ(small.Length(), 4u);
    small.Clear();
    EXPECT_EQ(small.Length(), 0u);
    EXPECT_EQ(small.Position(), 0u);
    EXPECT_EQ(small.Capacity(), 0u);
}

TEST(ArchiveMemoryTest, CapacityStaysBlockRoundedThroughGrowthAndShrinking)
{
    TArchiveMemory ar(4000);
    for (int i = 0; i < 10000; ++i)
        ar.WriteByte(std::uint8_t(i));
    // 10000 bytes need three blocks of 4000. Shortening to 5000 gives one of them back, since two
    // blocks hold the rest.
    EXPECT_EQ(ar.Capacity(), 12000u);
    ar.SetLength(5000);
    EXPECT_EQ(ar.Capacity(), 8000u);
    EXPECT_EQ(ar.Length(), 5000u);
    // Origin 2 counts from the end, so the next byte lands at index 5000, directly behind the
    // bytes that were kept.
    ar.Seek(0, 2);
    ar.WriteByte(0xEE);
    const QByteArray bytes = ar.ToByteArray();
    ASSERT_EQ(bytes.size(), 5001);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(std::uint8_t(bytes[i]), std::uint8_t(i)) << i;
    EXPECT_EQ(std::uint8_t(bytes[5000]), 0xEE);
}

// Archives made one after another over one keep write in the same memory: the next one starts
// empty in the memory the last one left, grown as far as it needed. One made while another holds
// the memory gets its own, and the keep holds the larger of the two when both are gone.
TEST(ArchiveMemoryTest, AKeepHandsItsMemoryFromOneArchiveToTheNext)
{
    // The keep is declared outside the scopes below because an archive hands its memory back when
    // it is destroyed; the keep has to outlive the archives made over it.
    TArchiveMemoryKeep keep;
    const std::uint8_t *first = nullptr;
    {
        TArchiveMemory ar(keep, 4000);
        for (int i = 0; i < 100000; ++i)
            ar.WriteByte(std::uint8_t(i));
        // The address is remembered for comparison and is not read through after the archive is
        // gone.
        first = ar.Data();
    }
    EXPECT_GE(keep.Bytes(), 100000u);
    {
        TArchiveMemory again(keep, 4000);
        // The memory leaves the keep as soon as the archive is made. Still, the archive reports
        // capacity 0 until it needs room, just like one made without a keep.
        EXPECT_EQ(keep.Bytes(), 0u) << "the archive holds the memory";
        EXPECT_EQ(again.Length(), 0u);
        EXPECT_EQ(again.Position(), 0u);
        EXPECT_EQ(again.Capacity(), 0u);
        // 50000 bytes fit in what the first archive left, so neither this call nor the writes
        // after it may move the data to a new address.
        again.Reserve(50000);
        for (int i = 0; i < 50000; ++i)
            again.WriteByte(std::uint8_t(i * 7));
        EXPECT_EQ(again.Data(), first) << "no new memory for what fits";
        const QByteArray bytes = again.ToByteArray();
        ASSERT_EQ(bytes.size(), 50000);
        for (int i = 0; i < 50000; ++i)
            ASSERT_EQ(std::uint8_t(bytes[i]), std::uint8_t(i * 7)) << i;
        {
            // The keep is empty at this point, so this archive allocates for itself. On its end it
            // leaves that small block in the keep, which the check after the scope sees.
            TArchiveMemory beside(keep, 4000);
            beside.WriteInt32(5);
            EXPECT_NE(beside.Data(), first);
            EXPECT_EQ(beside.ToByteArray(), QByteArray("\x05\0\0\0", 4));
        }
        EXPECT_GT(keep.Bytes(), 0u);
    }
    // When again ends, the keep already holds the small block and has to choose; taking whichever
    // came last, or keeping the first, would not guarantee the larger one.
    EXPECT_GE(keep.Bytes(), 100000u) << "the larger memory stays";
    {
        // Memory left holds the last archive's bytes; a longer length exposes zeros all the same.
        TArchiveMemory zeros(keep, 4000);
        EXPECT_EQ(zeros.SetLength(6), 6);
        EXPECT_EQ(zeros.ToByteArray(), QByteArray(6, '\0'));
    }
    keep.Release();
    EXPECT_EQ(keep.Bytes(), 0u);
    // After Release there is nothing to take over, so this archive starts without memory and
    // allocates on its first write.
    TArchiveMemory fresh(keep, 4000);
    EXPECT_EQ(fresh.Data(), nullptr);
    fresh.WriteInt16(0x0102);
    EXPECT_EQ(fresh.ToByteArray(), QByteArray("\x02\x01", 2));
}

TEST(ArchiveMemoryTest, FlagsOfTheBaseAndTheMemoryArchive)
{
    TArchiveMemory ar;
    EXPECT_TRUE(ar.IsReadWrite());
    EXPECT_FALSE(ar.IsStream());
    EXPECT_FALSE(ar.CanClone());
    EXPECT_EQ(ar.Clone(), nullptr);
}

// ------------------------------------------------------------------------------------------
// VARIANT records

namespace {

// Makes a one-dimensional VT_I2 array whose first index is lowerBound: with 7 and two values the
// indices are 7 and 8. An empty list gives a dimension of 0 elements that still carries its lower
// bound.
Variant I2Array(std::initializer_list<std::int16_t> values, std::int32_t lowerBound = 0)
{
    SafeArray a(VT_I2, {SAFEARRAYBOUND{std::uint32_t(values.size()), lowerBound}});
    std::int32_t i = lowerBound;
    for (std::int16_t v : values) {
        const std::int32_t index[] = {i++};
        std::memcpy(a.ElementPtr(index), &v, 2);
    }
    return Variant(std::move(a));
}

} // namespace

// A record is the 16-bit type followed by the value, low byte first. A text's count is in bytes,
// so AB has 4. The currency value stores its low half 2 before its high half 1. The date is a
// double counting days from 1899-12-30, here 37980.5 with noon as the half, and true is the 16-bit
// value FFFF.
TEST(ArchiveVariantTest, ScalarRecordsByteForByte)
{
    Variant bstrEmpty = Variant::NullBstr();
    Variant cy;
    cy.SetCy(0x0000000100000002LL);
    Variant error = Variant::Error(E_FAIL);
    struct Case {
        const char *name;
        Variant value;
        QByteArray bytes;
    } cases[] = {
        {"empty", Variant(), Hex("0000")},
        {"null", Variant::Null(), Hex("0100")},
        {"i2", Variant(std::int16_t(-2)), Hex("0200feff")},
        {"i4", Variant(5), Hex("030005000000")},
        {"r4", Variant(1.5f), Hex("04000000c03f")},
        {"r8", Variant(-0.25), Hex("0500000000000000d0bf")},
        {"cy low half first", cy, Hex("06000200000001000000")},
        {"date", Variant(COleDateTime(2003, 12, 25, 12, 0, 0)), Hex("070000000000908be240")},
        {"bstr", Variant(QStringLiteral("AB")), Hex("08000400000041004200")},
        {"null bstr", bstrEmpty, Hex("080000000000")},
        {"error", error, Hex("0a0005400080")},
        {"bool true", Variant(true), Hex("0b00ffff")},
        {"ui1", Variant(std::uint8_t(200)), Hex("1100c8")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TArchiveMemory ar;
        ar.WriteVariant(c.value);
        EXPECT_EQ(ar.ToByteArray().toHex(' '), c.bytes.toHex(' '));
        TArchiveMemory in(c.bytes);
        EXPECT_EQ(in.ReadVariant(), c.value);
        // Nothing may be left over: a reader that takes too few bytes would misread whatever
        // record comes next.
        EXPECT_EQ(in.BytesLeft(), 0u);
    }
}

// An empty text and a null one both store a byte count of 0, so the record cannot tell them apart
// and reading settles on null.
TEST(ArchiveVariantTest, EmptyTextComesBackNull)
{
    TArchiveMemory ar;
    ar.WriteVariant(Variant(QString(QLatin1String(""))));
    EXPECT_EQ(ar.ToByteArray(), Hex("080000000000"));
    ar.Seek(0, 0);
    const Variant v = ar.ReadVariant();
    EXPECT_EQ(v.Type(), VT_BSTR);
    EXPECT_FALSE(v.bstrVal().has_value());
}

TEST(ArchiveVariantTest, ArrayRecords)
{
    TArchiveMemory ar;
    ar.WriteVariant(I2Array({1, 2}));
    // In order: type word 0x2002 (VT_ARRAY with VT_I2), element type 2, one dimension, lower bound
    // 0, count 2, and then the values 1 and 2.
    EXPECT_EQ(ar.ToByteArray().toHex(' '), Hex("02200200010000000000000002000000" "01000200").toHex(' '));

    // Curves: 256 x 4 bytes; dimension 1 runs first, so each curve is one run of 256.
    SafeArray curves(VT_UI1, {SAFEARRAYBOUND{256, 0}, SAFEARRAYBOUND{4, 0}});
    // Multiplying the curve number by 37 makes the curves differ: their first bytes are 0, 37, 74
    // and 111, so exchanged dimensions would be noticed.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i) {
            const std::int32_t index[] = {i, c};
            *curves.ElementPtr(index) = std::uint8_t(i ^ (c * 37));
        }
    // Lower bounds other than 0 and a three-dimensional shape.
    SafeArray cube(VT_R8, {SAFEARRAYBOUND{2, -1}, SAFEARRAYBOUND{3, 5}, SAFEARRAYBOUND{2, 1}});
    // Fills the storage directly, without indices: 2 x 3 x 2 elements of 8 bytes are 96 bytes,
    // holding 0.5 to 11.5 in storage order.
    for (std::size_t i = 0; i < cube.Data().size(); i += 8) {
        const double v = double(i) / 8.0 + 0.5;
        std::memcpy(cube.Data().data() + i, &v, 8);
    }
    // Element types without stored values keep their shape only.
    SafeArray texts(VT_BSTR, {SAFEARRAYBOUND{3, 1}});
    SafeArray variants(VT_VARIANT, {SAFEARRAYBOUND{2, 0}, SAFEARRAYBOUND{2, 0}});

    for (const Variant &v : {Variant(curves), Variant(cube), Variant(texts), Variant(variants), I2Array({}, 7)}) {
        SCOPED_TRACE(v.Type());
        TArchiveMemory out;
        out.WriteVariant(v);
        out.Seek(0, 0);
        const Variant back = out.ReadVariant();
        EXPECT_EQ(back, v);
        EXPECT_EQ(out.BytesLeft(), 0u);
    }

    TArchiveMemory shapeOnly;
    shapeOnly.WriteVariant(Variant(texts));
    // The 16 bytes end with lower bound 1 and count 3; no element data follows.
    EXPECT_EQ(shapeOnly.ToByteArray(), Hex("08200800010000000100000003000000"));
}

// Element types with a size whose values a record does not carry (VT_I8, VT_UI8, VT_INT,
// VT_UINT): sixteen bytes can state the largest shape there is. Such an array comes back with
// its shape and costs no element storage until its elements are reached.
TEST(ArchiveVariantTest, AShapeOnlyRecordAllocatesNothing)
{
    for (const VARTYPE type : {VT_I8, VT_UI8, VT_INT, VT_UINT}) {
        SCOPED_TRACE(type);
        TArchiveMemory record;
        record.WriteUInt16(VARTYPE(VT_ARRAY | type));
        record.WriteUInt16(type);
        record.WriteUInt32(1);
        record.WriteInt32(0);
        record.WriteUInt32(std::uint32_t(SafeArray::MaxElements));
        const QByteArray bytes = record.ToByteArray();
        // Two 16-bit type fields and three 32-bit ones, for dimensions, lower bound and count,
        // make up the 16 bytes.
        ASSERT_EQ(bytes.size(), 16);

        TArchiveMemory in(bytes);
        std::vector<Variant> kept;
        for (int i = 0; i < 2; ++i) {
            in.Seek(0, 0);
            kept.push_back(in.ReadVariant());
        }
        for (const Variant &v : kept) {
            ASSERT_NE(v.parray(), nullptr);
            EXPECT_EQ(v.parray()->ElementCount(), SafeArray::MaxElements);
            EXPECT_EQ(v.parray()->AllocatedBytes(), 0u);
        }
        // Copies and writing it back stay shape-only too.
        const Variant copy = kept.front();
        EXPECT_EQ(copy.parray()->AllocatedBytes(), 0u);
        TArchiveMemory out;
        out.WriteVariant(copy);
        EXPECT_EQ(out.ToByteArray(), bytes);
        EXPECT_EQ(copy.parray()->AllocatedBytes(), 0u);
    }
    // A small one reached through its elements reads as zeros and compares equal to a
    // never-touched one of the same shape.
    SafeArray touched(VT_I8, {SAFEARRAYBOUND{4, 0}});
    const SafeArray untouched(VT_I8, {SAFEARRAYBOUND{4, 0}});
    // Calling Data() is what creates the storage: 4 elements of 8 bytes, zeroed, which is why the
    // array still equals one without storage.
    EXPECT_EQ(touched.Data().size(), 32u);
    EXPECT_EQ(touched.AllocatedBytes(), 32u);
    EXPECT_EQ(touched, untouched);
    touched.Data()[3] = 1;
    EXPECT_NE(touched, untouched);
}

// The type word 0x6002 is VT_BYREF, VT_ARRAY and VT_I2 together. The writer follows the reference
// and stores the array's shape and its one zero element, but the reader does not accept the
// by-reference flag, so such a record does not round-trip.
TEST(ArchiveVariantTest, ByReferenceArrayIsWrittenAsItsArrayAndRefusedOnReading)
{
    auto shared = std::make_shared<SafeArray>(VT_I2, std::vector<SAFEARRAYBOUND>{{1, 0}});
    TArchiveMemory ar;
    ar.WriteVariant(Variant::ArrayRef(shared));
    EXPECT_EQ(ar.ToByteArray().toHex(' '), Hex("026002000100000000000000010000000000").toHex(' '));
    ar.Seek(0, 0);
    EXPECT_EQ(CatchArchive([&] { ar.ReadVariant(); }).kind(), TArchiveException::BadSchema);
}

// BadSchema stands for a type or shape the reader refuses, EndOfFile for data that is shorter than
// stated, and Unknown for a shape that cannot be made into an array. Two dimensions of 65535 show
// that the cap applies to the product, 4294836225, and not to each dimension. The 60 MB case lies
// within the cap, so there the missing data is what fails.
TEST(ArchiveVariantTest, RefusedTypesAndDamagedRecords)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        int kind;
    } cases[] = {
        {"ui4", Hex("130001000000"), TArchiveException::BadSchema},
        {"dispatch", Hex("0900"), TArchiveException::BadSchema},
        {"unknown", Hex("0d00"), TArchiveException::BadSchema},
        {"byref i4", Hex("0340"), TArchiveException::BadSchema},
        {"byref array", Hex("0260020001000000000000000100000001000000"), TArchiveException::BadSchema},
        {"nine dimensions", Hex("1120110009000000"), TArchiveException::BadSchema},
        {"element type differs from type word", Hex("02200300010000000000000001000000"), TArchiveException::BadSchema},
        {"no dimensions", Hex("0220020000000000"), TArchiveException::Unknown},
        {"element type the platform refuses", Hex("00200000010000000000000001000000"), TArchiveException::Unknown},
        {"odd byte string cut", Hex("08000300000041"), TArchiveException::EndOfFile},
        {"i4 cut", Hex("03000500"), TArchiveException::EndOfFile},
        {"text cut", Hex("08000400000041"), TArchiveException::EndOfFile},
        {"array data cut", Hex("0220020001000000000000000200000001"), TArchiveException::EndOfFile},
        // 12 bytes claiming 4 GB of text.
        {"4 GB text", Hex("0800feffffff414243444546"), TArchiveException::EndOfFile},
        // An element count past the cap, then one within it but far beyond the data.
        {"4 G elements", Hex("11201100010000000000000000ffffff"), TArchiveException::BadSchema},
        {"product past the cap", Hex("112011000200000000000000ffff0000" "00000000ffff0000"), TArchiveException::BadSchema},
        {"60 MB claimed", Hex("1120110001000000000000000000c003"), TArchiveException::EndOfFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TArchiveMemory in(c.bytes);
        // Starting with a value of 5 makes it visible that a failed read leaves the destination
        // empty and not with its old content.
        Variant v(5);
        EXPECT_EQ(CatchArchive([&] { in.ReadVariant(v); }).kind(), c.kind);
        EXPECT_TRUE(v.IsEmpty()) << "the destination is cleared first";
        StreamLikeArchive stream(c.bytes);
        EXPECT_EQ(CatchArchive([&] { stream.ReadVariant(); }).kind(), c.kind);
        EXPECT_LE(stream.largestRead, 1u << 20);
    }

    for (const Variant &refused : {[] { Variant v; v.SetUI4(1); return v; }(),
                                   Variant::Object(VT_DISPATCH, nullptr), Variant::Object(VT_UNKNOWN, nullptr),
                                   [] { Variant v; v.SetI8(1); return v; }()}) {
        SCOPED_TRACE(refused.Type());
        TArchiveMemory out;
        EXPECT_EQ(CatchArchive([&] { out.WriteVariant(refused); }).kind(), TArchiveException::BadSchema);
        // The type is checked before the type word goes out; a refused value therefore cannot
        // leave a half-written record in the archive.
        EXPECT_EQ(out.Length(), 0u) << "nothing written for a refused type";
    }
}

// A byte string (a persisted object carried as VT_BSTR) keeps an odd length through the
// record: the count is of bytes, and the reader gives back exactly the bytes written.
TEST(ArchiveVariantTest, OddLengthByteStringRoundTrips)
{
    const QByteArray bytes = QByteArray::fromHex("0102030405");
    // ByteBstr carries raw bytes under the type VT_BSTR, so five bytes need not form whole UTF-16
    // units.
    const Variant value = Variant::ByteBstr(bytes);
    EXPECT_EQ(value.Type(), VT_BSTR);
    EXPECT_EQ(value.BstrBytes(), bytes);
    TArchiveMemory ar;
    ar.WriteVariant(value);
    EXPECT_EQ(ar.ToByteArray().toHex(' '), Hex("0800050000000102030405").toHex(' '));
    ar.Seek(0, 0);
    const Variant back = ar.ReadVariant();
    EXPECT_EQ(back.BstrBytes(), bytes);
    EXPECT_TRUE(back == value);
    EXPECT_FALSE(back == Variant::ByteBstr(QByteArray::fromHex("010203040500"))) << "the padding byte is no data";
}

// Empty means the type VT_EMPTY. A null, a null text and the number 0 are values and have to count
// as such.
TEST(ArchiveVariantTest, VariantIsEmptyOnlyForEmpty)
{
    EXPECT_TRUE(VariantIsEmpty(Variant()));
    EXPECT_FALSE(VariantIsEmpty(Variant::Null()));
    EXPECT_FALSE(VariantIsEmpty(Variant::NullBstr()));
    EXPECT_FALSE(VariantIsEmpty(Variant(0)));
}

// A read sharing recent texts gives every value back exactly as the plain read does, and a
// short text met again is the one met before (held once), whatever the texts between.
TEST(ArchiveVariantTest, RecentTextsShareRepeatedTextsAndKeepEveryValueExact)
{
    // Exactly the length kLongest: the address check on entries 6 and 7 below shows that a text
    // this long is already left out of the sharing.
    const QString longText(RecentTexts::kLongest, QLatin1Char('n'));
    const std::vector<Variant> written = {
        Variant(QStringLiteral("Smith")), Variant(QStringLiteral("Anna")),  Variant(QStringLiteral("Smith")),
        Variant(QStringLiteral("Z\u00f6e")), Variant(QStringLiteral("\u4e00\u4e8c")), Variant(QStringLiteral("Z\u00f6e")),
        Variant(longText),                Variant(longText),                 Variant(QString(QLatin1String(""))),
        Variant::ByteBstr(QByteArray::fromHex("010203")), Variant(std::int32_t(7)),
        Variant(QStringLiteral("smith")), Variant(QStringLiteral("Smith"))};
    TArchiveMemory out;
    for (const Variant &v : written)
        out.WriteVariant(v);

    // Two archives over the same bytes advance together, one reading with sharing and one without.
    // The comparison is with the plain read and not with the written value, because the empty text
    // comes back null either way.
    TArchiveMemory plain(out.ToByteArray()), shared(out.ToByteArray());
    RecentTexts recent;
    std::vector<Variant> read;
    for (const Variant &v : written) {
        Variant mine;
        shared.ReadVariant(mine, &recent);
        EXPECT_TRUE(mine == plain.ReadVariant()) << v.Text().toStdString();
        read.push_back(mine);
    }
    EXPECT_EQ(shared.BytesLeft(), 0u);
    // Equal addresses prove sharing, since copies of a QString refer to the same characters until
    // one is changed. The indices are those of the list above: 0, 2 and 12 are Smith, 11 is smith.
    const auto data = [&](std::size_t i) { return read[i].bstrVal()->constData(); };
    EXPECT_EQ(data(0), data(2));
    EXPECT_EQ(data(0), data(12));
    EXPECT_EQ(data(3), data(5));
    EXPECT_NE(data(0), data(11)) << "texts differing in case are different texts";
    EXPECT_NE(data(6), data(7)) << "a long text is not looked for";
    EXPECT_FALSE(read[8].bstrVal().has_value());

    // A text cut short fails as the plain read does, before anything is shared.
    QByteArray cut = out.ToByteArray().left(8);
    TArchiveMemory damaged(cut);
    Variant v;
    EXPECT_THROW(damaged.ReadVariant(v, &recent), TArchiveException);
}

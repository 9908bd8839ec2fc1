// The stored picture reference record: its bytes, the long-text length forms and the
// errors of a damaged or newer record.

#include "common/Archive.h"
#include "images/Graphic.h"

#include <gtest/gtest.h>

namespace {

// Serialises the record into an archive held in memory and hands back the raw bytes, so the tests
// can compare the stored layout itself rather than only a write followed by a read.
QByteArray Written(const GRAPHIC &g)
{
    jvq::TArchiveMemory ar;
    WriteGraphic(ar, g);
    return ar.ToByteArray();
}

QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

TEST(GraphicRecord, WritesVersionTextsValueAndReservedZero)
{
    GRAPHIC g;
    g.file = QStringLiteral("a.png");
    g.mask = QStringLiteral("m");
    g.value = 7;
    // After the two version bytes each text is a length byte and its characters, so "a.png" is 05
    // and five bytes. The value is four bytes, lowest first, and four zero bytes close the record.
    EXPECT_EQ(Written(g).toHex(), Hex("0001"
                                      "05612e706e67"
                                      "016d"
                                      "07000000"
                                      "00000000")
                                      .toHex());
}

TEST(GraphicRecord, LongNamesTakeTheWideLengthPrefix)
{
    struct Case {
        int length;
        QByteArray prefix;
    };
    // 254 is the largest length that fits the single byte. 255 would be ff, which announces the
    // wide form, so it is written as ff and then ff00; 300 is 0x012c, stored as 2c01.
    for (const Case &c : {Case{254, Hex("fe")}, Case{255, Hex("ffff00")}, Case{300, Hex("ff2c01")}}) {
        SCOPED_TRACE(c.length);
        GRAPHIC g;
        g.file = QString(c.length, QLatin1Char('x'));
        const QByteArray bytes = Written(g);
        EXPECT_EQ(bytes.mid(2, c.prefix.size()).toHex(), c.prefix.toHex());
        // Two version bytes, the prefix, the text, one zero length byte for the empty mask, then
        // eight bytes for value and reserved field: 314 for a length of 300.
        EXPECT_EQ(bytes.size(), 2 + c.prefix.size() + c.length + 1 + 8);

        jvq::TArchiveMemory in(bytes);
        GRAPHIC back;
        ReadGraphic(in, back);
        EXPECT_EQ(back, g);
    }
}

TEST(GraphicRecord, ReadDropsTheReservedField)
{
    jvq::TArchiveMemory in(Hex("0001" "0166" "00" "2a000000" "efbeadde"));
    GRAPHIC g;
    ReadGraphic(in, g);
    EXPECT_EQ(g.file, QStringLiteral("f"));
    EXPECT_TRUE(g.mask.isEmpty());
    EXPECT_EQ(g.value, 42u);
    // Written back, the reserved field is 0 whatever was read.
    EXPECT_EQ(Written(g).right(4).toHex(), QByteArray("00000000"));
}

TEST(GraphicRecord, DamagedOrNewerRecordsAreRefusedAndLeaveTheEntry)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        int kind;
    };
    // The short records end at different depths: inside the version, inside a text that promises
    // five characters and has one, and just before the last field.
    const Case cases[] = {
        {"newer major version", Hex("0002" "0166" "00" "01000000" "00000000"), jvq::TArchiveException::BadSchema},
        {"no version", Hex("01"), jvq::TArchiveException::EndOfFile},
        {"text cut short", Hex("0001" "0566"), jvq::TArchiveException::EndOfFile},
        {"no reserved field", Hex("0001" "0166" "00" "01000000"), jvq::TArchiveException::EndOfFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GRAPHIC g;
        g.file = QStringLiteral("kept");
        jvq::TArchiveMemory in(c.bytes);
        try {
            ReadGraphic(in, g);
            ADD_FAILURE() << "no exception";
        } catch (const jvq::TArchiveException &e) {
            EXPECT_EQ(e.kind(), c.kind);
            if (c.kind == jvq::TArchiveException::BadSchema) {
                EXPECT_TRUE(e.message().endsWith(QStringLiteral("\nGraphics(208)"))) << e.what();
            }
        }
        // In the last case both texts and the value were already readable, so this holds only if
        // nothing reaches the entry before the whole record has been read.
        EXPECT_EQ(g.file, QStringLiteral("kept"));
    }
}

TEST(GraphicRecord, AnEnclosingRecordNamesItsOwnUnitForANewerVersion)
{
    jvq::TArchiveMemory in(Hex("0003" "00" "00" "00000000" "00000000"));
    GRAPHIC g;
    try {
        // The caller's name and number replace the default Graphics(208) at the end of the
        // message.
        ReadGraphic(in, g, "Masks", 133);
        ADD_FAILURE() << "no exception";
    } catch (const jvq::TArchiveException &e) {
        EXPECT_EQ(e.kind(), jvq::TArchiveException::BadSchema);
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("\nMasks(133)"))) << e.what();
    }
}

} // namespace

#include "common/Archive.h"
#include "common/ObjectID.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

TEST(ObjectID, GuidRuleGivesKnownTexts)
{
    const GUID g{0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    EXPECT_EQ(GuidToBase36Text(g), QString("X4GSRV508Q18KKRKPRX2IDQ21"));
    EXPECT_EQ(GuidToBase36Text(GUID{}), QString(25, QLatin1Char('0')));

    // A digest is read as a GUID's memory: Data1 to Data3 little-endian, then Data4.
    const QByteArray digest = QByteArray::fromHex("78563412BC9AF0DE0123456789ABCDEF");
    EXPECT_EQ(GuidToBase36Text(digest), QString("X4GSRV508Q18KKRKPRX2IDQ21"));
    EXPECT_EQ(GuidToBase36Text(digest.left(15)), QString());
}

TEST(ObjectID, NewIdsAreTwentyFiveDigitsOrLettersAndDiffer)
{
    const QString a = NewObjectIDText();
    const QString b = NewObjectIDText();
    const QRegularExpression shape("^[0-9A-Z]{25}$");
    EXPECT_TRUE(shape.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(shape.match(b).hasMatch()) << b.toStdString();
    EXPECT_NE(a, b);
}

struct OrderCase
{
    const char *less;
    const char *greater;
};

TEST(ObjectID, OrderByLeadingNumberThenText)
{
    const OrderCase cases[] = {
        {"7", "12"},
        {"7", "7A"},
        {"007", "7"},
        {"2147483647", "3000000000"}, // both saturate; the text decides
        {"-5", "3"},
        {"-99999999999", "-5"},       // saturates at the bottom
        {"ABC", "ABD"},
        {"AB", "ABC"},
        {"", "A"},
        {"Z", "1"},                   // letters have number 0
        {"a\u20ac", "a\u00e9"},       // by code-page byte: the euro sign is 0x80, e-acute 0xE9
        {"a\u00ff", "a\u0141"},       // a character outside the code page sorts after every byte
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.less) + " < " + c.greater);
        const CObjectID less(QString::fromUtf8(c.less)), greater(QString::fromUtf8(c.greater));
        EXPECT_TRUE(less < greater);
        EXPECT_FALSE(greater < less);
    }
    EXPECT_FALSE(CObjectID("7") < CObjectID("7"));
}

TEST(ObjectID, LeadingNumberReadsLikeAtoiAndSaturates)
{
    const std::pair<const char *, int> cases[] = {
        {"42abc", 42},  {"  \t-17", -17}, {"+8", 8},         {"abc", 0},
        {"", 0},        {"-", 0},         {"2147483647", INT_MAX}, {"99999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},         {"-2147483649", INT_MIN},
    };
    for (const auto &[text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(LeadingNumber(QString::fromLatin1(text)), value);
    }
}

TEST(ObjectID, OrderIsStrictWeakOverMixedIds)
{
    std::vector<QString> ids = {"10", "9", "007", "7", "A", "a", "7A", "99999999999", "3000000000", "-1", ""};
    for (int i = 0; i < 5; ++i)
        ids.push_back(NewObjectIDText());
    std::sort(ids.begin(), ids.end(), ObjectIDLess());
    for (size_t i = 0; i + 1 < ids.size(); ++i)
        EXPECT_FALSE(CObjectID(ids[i + 1]) < CObjectID(ids[i]));
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(), ObjectIDLess()));
}

// The sort of a record's ids reads each id's first characters once, as one integer: it must give the
// order of ObjectIDLess however the ids differ, in those characters, after them, or in characters whose
// code-page byte is the last ones (\u00fe, \u00ff) or that the code page lacks.
TEST(ObjectID, SortGivesTheOrderOfObjectIDLess)
{
    std::vector<QString> ids;
    const char *stems[] = {"", "A", "AB", "ABCDEFG", "ABCDEFGH", "ABCDEFGHI", "ABCDEFGHIJ", "7", "7ABCDEFGHIJ", "0"};
    const char *tails[] = {"",        "a",      "b",       "\u00fe", "\u00ff", "\u00fex",
                           "\u00ffa", "\u0141", "\u0141a", "\u20ac", "\u00e9", "\x01"};
    for (const char *stem : stems)
        for (const char *tail : tails)
            for (const char *more : {"", "z", "\u00ff"})
                ids.push_back(QString::fromUtf8(stem) + QString::fromUtf8(tail) + QString::fromUtf8(more));
    for (int i = 0; i < 50; ++i)
        ids.push_back(NewObjectIDText());
    std::vector<const QString *> sorted;
    for (const QString &id : ids)
        sorted.push_back(&id);
    SortObjectIDs(sorted);
    std::vector<QString> expected = ids;
    std::sort(expected.begin(), expected.end(), ObjectIDLess());
    ASSERT_EQ(sorted.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(*sorted[i], expected[i]) << i;
}

TEST(LessNumericThenText, NumbersFirstThenTextIgnoringCase)
{
    EXPECT_TRUE(LessNumericThenText("2", "10"));
    EXPECT_TRUE(LessNumericThenText("10", "apple"));
    EXPECT_FALSE(LessNumericThenText("apple", "10"));
    EXPECT_FALSE(LessNumericThenText("Apple", "apple"));
    EXPECT_FALSE(LessNumericThenText("apple", "Apple"));
    EXPECT_TRUE(LessNumericThenText("1", "0")); // 0 counts as a text, so the number 1 comes first
    EXPECT_FALSE(LessNumericThenText("0", "1"));
    EXPECT_FALSE(LessNumericThenText("5", "5x")); // same number: equivalent
    EXPECT_TRUE(LessNumericThenText("0", "apple"));
}

TEST(ObjectID, RecordRoundTripsAndRefusesMajorTwo)
{
    jvq::TArchiveMemory out;
    WriteObjectID(out, "ABC");
    const QByteArray bytes = out.ToByteArray();
    EXPECT_EQ(bytes, QByteArray("\x00\x01\x03" "ABC", 6));

    jvq::TArchiveMemory in(bytes);
    EXPECT_EQ(ReadObjectID(in), QString("ABC"));

    jvq::TArchiveMemory bad(QByteArray("\x00\x02\x03" "ABC", 6));
    try {
        ReadObjectID(bad);
        FAIL() << "version 0x0200 accepted";
    } catch (const jvq::TArchiveException &e) {
        EXPECT_EQ(e.kind(), jvq::TArchiveException::BadSchema);
        EXPECT_STREQ(e.what(), "Archive Exception [BadSchema]\nObjectID(74)");
    }

    jvq::TArchiveMemory shortRead(QByteArray("\x00", 1));
    try {
        ReadObjectID(shortRead);
        FAIL() << "short version word accepted";
    } catch (const jvq::TArchiveException &e) {
        EXPECT_EQ(e.kind(), jvq::TArchiveException::EndOfFile);
    }
}

// While a read pool lives, equal ids read share one text; ids that differ in letter case or hold
// characters outside ASCII keep their own, read exactly as written; a pool made inside another
// keeps using the outer one.
TEST(ObjectID, AReadPoolSharesEqualIdsAndKeepsEveryTextExact)
{
    const QString accented = QStringLiteral("Z\u00f6e-1");
    const QString wide = QStringLiteral("\u4e00-7"); // no Windows-1252 byte: kept in UTF-16
    const QString longId = QString(300, QLatin1Char('L'));
    const std::vector<QString> written = {QStringLiteral("F1"), QStringLiteral("f1"), QStringLiteral("F1"),
                                          accented, wide, accented, longId, longId, QString(),
                                          QStringLiteral("F1")};
    jvq::TArchiveMemory out;
    for (const QString &id : written)
        WriteObjectID(out, id);

    jvq::TArchiveMemory in(out.ToByteArray());
    std::vector<QString> read;
    {
        const ObjectIDReadPool pool;
        for (std::size_t i = 0; i < written.size(); ++i) {
            const ObjectIDReadPool inner; // the outer pool stays in use
            read.push_back(ReadObjectID(in));
        }
    }
    EXPECT_EQ(read, written);
    EXPECT_EQ(read[0].constData(), read[2].constData());
    EXPECT_EQ(read[0].constData(), read[9].constData());
    EXPECT_NE(read[0].constData(), read[1].constData());
    EXPECT_TRUE(read[8].isEmpty());
}

// Ids read in a row (runs of several, with and without a pool) come out as read one by one: exact
// texts, equal ones shared within and across runs and with ids read singly, texts outside ASCII
// or long kept as they are; a record that fails leaves the ids before it read, and says how many.
TEST(ObjectID, IdsReadInARowAreThoseReadOneByOne)
{
    std::vector<QString> written;
    for (int i = 0; i < 150; ++i)
        written.push_back(QStringLiteral("S%1").arg(i % 60)); // each id several times, runs apart
    written[7] = QStringLiteral("Z\u00f6e-1");
    written[70] = QString(300, QLatin1Char('L'));
    written[71] = QString();
    jvq::TArchiveMemory out;
    for (const QString &id : written)
        WriteObjectID(out, id);
    const QByteArray bytes = out.ToByteArray();

    for (const bool pooled : {false, true}) {
        SCOPED_TRACE(pooled ? "in a pool" : "without a pool");
        std::unique_ptr<ObjectIDReadPool> pool(pooled ? new ObjectIDReadPool : nullptr);
        jvq::TArchiveMemory in(bytes);
        const QString single = ReadObjectID(in); // "S0", read alone first
        std::vector<QString> read(written.size() - 1, QStringLiteral("stale"));
        std::size_t count = 0;
        ReadObjectIDs(in, read.data(), read.size(), count);
        EXPECT_EQ(count, read.size());
        read.insert(read.begin(), single);
        EXPECT_EQ(read, written);
        EXPECT_EQ(read[60].constData() == read[0].constData(), pooled);
        EXPECT_EQ(read[121].constData() == read[61].constData(), pooled);

        // Cut inside the 100th record: the 99 before it are read.
        jvq::TArchiveMemory cut(bytes.left(bytes.indexOf(QByteArray("\x00\x01\x03S39", 6), 300) + 3));
        std::vector<QString> some(written.size());
        count = 0;
        EXPECT_THROW(ReadObjectIDs(cut, some.data(), some.size(), count), jvq::TArchiveException);
        EXPECT_EQ(count, 99u);
        EXPECT_TRUE(std::equal(some.begin(), some.begin() + 99, written.begin()));
    }
}

// Records read a run at a time with their ids shared: each run is handed over whole and in order
// (at most 32 records), the records before a failing one are handed over before its error is
// thrown, in a run of their own when it fails mid-run, and a fault the hand-over finds comes first.
TEST(ObjectID, RecordsReadARunAtATimeAreHandedOverBeforeAFailure)
{
    struct Case {
        const char *name;
        int failAt;   // this record throws (-1: none)
        int refuseAt; // the hand-over refuses this record (-1: none)
        int handedOver;
        bool refused;
    };
    const Case cases[] = {
        {"all read", -1, -1, 70, false},    {"first fails", 0, -1, 0, false},
        {"fails mid-run", 40, -1, 40, false}, {"fails first of a run", 64, -1, 64, false},
        {"refused before the failure", 40, 5, 5, true}, {"failure in a run before the refused", 10, 40, 10, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        jvq::TArchiveMemory out;
        for (int i = 0; i < 70; ++i) {
            WriteObjectID(out, QStringLiteral("S%1").arg(i % 20));
            out.WriteInt32(i == c.failAt ? -1 : i);
        }
        const ObjectIDReadPool pool;
        jvq::TArchiveMemory in(out.ToByteArray());
        std::vector<int> numbers, run;
        std::vector<QString> ids;
        bool failed = false, refused = false;
        try {
            ReadRecordsSharingIDs(
                70,
                [&](char *bytes, QString &id) {
                    const qsizetype length = ReadObjectIDBytes(in, bytes, id);
                    const std::int32_t number = in.ReadInt32();
                    if (number < 0)
                        throw jvq::TArchiveException(jvq::TArchiveException::BadIndex);
                    run.push_back(number);
                    return length;
                },
                [&](QString *read, std::size_t n) {
                    ASSERT_EQ(n, run.size());
                    EXPECT_LE(n, 32u);
                    for (std::size_t k = 0; k < n; ++k) {
                        if (run[k] == c.refuseAt)
                            throw std::logic_error("refused");
                        numbers.push_back(run[k]);
                        ids.push_back(std::move(read[k]));
                    }
                    run.clear();
                });
        } catch (const jvq::TArchiveException &) {
            failed = true;
        } catch (const std::logic_error &) {
            refused = true;
        }
        EXPECT_EQ(failed, c.failAt >= 0 && !c.refused);
        EXPECT_EQ(refused, c.refused);
        ASSERT_EQ(numbers.size(), std::size_t(c.handedOver));
        for (int i = 0; i < c.handedOver; ++i) {
            EXPECT_EQ(numbers[std::size_t(i)], i);
            EXPECT_EQ(ids[std::size_t(i)], QStringLiteral("S%1").arg(i % 20));
        }
        if (c.handedOver > 40) { // equal ids of different runs share their text
            EXPECT_EQ(ids[0].constData(), ids[40].constData());
        }
    }
}

} // namespace

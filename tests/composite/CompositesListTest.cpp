// The composites list: key order, the id indexes kept in step with the records, unknown
// keys refused, and its archive form.
#include "common/Archive.h"
#include "common/MyException.h"
#include "composite/CompositesList.h"
#include "tests/composite/CompositeTestSupport.h"

#include <gtest/gtest.h>

using compositetest::Texts;

namespace {

// Builds a composite whose only content is its included and excluded folder ids, which is all the
// index tests need.
COMPOSITE WithFolders(std::initializer_list<const char *> in, std::initializer_list<const char *> out)
{
    COMPOSITE c;
    for (const char *id : in)
        c.items.foldersIn.Add(QString::fromUtf8(id));
    for (const char *id : out)
        c.items.foldersOut.Add(QString::fromUtf8(id));
    return c;
}

} // namespace

TEST(CompositesList, KeysAreEnumeratedAndWrittenInIdOrder)
{
    CompositesList list;
    for (const char *key : {"10", "9", "A"})
        list.Set(QString::fromUtf8(key), COMPOSITE());
    // Comparing plain text would put "10" before "9" and both before "A", which is also the order
    // of insertion. The expected order differs from both, so only a real id comparison can produce
    // it.
    EXPECT_EQ(Texts(list.GetKeys()), (QStringList{"A", "9", "10"}));

    jvq::TArchiveMemory ar(256);
    WriteCompositesList(ar, list);
    const QByteArray bytes = ar.ToByteArray();
    const int first = bytes.indexOf("\x01" "A"), second = bytes.indexOf("\x01" "9"), third = bytes.indexOf("\x02" "10");
    // Each key is found by its length byte and text. Requiring first > 0 also rules out the -1 of
    // a failed search, and the chained comparisons then do the same for the other two.
    EXPECT_TRUE(first > 0 && first < second && second < third) << bytes.toHex().constData();

    jvq::TArchiveMemory in(bytes);
    CompositesList back;
    ReadCompositesList(in, back);
    EXPECT_EQ(Texts(back.GetKeys()), (QStringList{"A", "9", "10"}));
}

TEST(CompositesList, ReplacingARecordMovesItsIdsBetweenTheIndexes)
{
    CompositesList list;
    list.Set("K", WithFolders({"f1", "f2"}, {}));
    list.Set("L", WithFolders({"f1"}, {}));
    EXPECT_EQ(Texts(list.GetFolderIds("K", true)), (QStringList{"f1", "f2"}));

    // Moves f1 from K's included folders to its excluded ones. The old pair must leave the first
    // index, while L's pair with the same f1 stays there.
    list.Set("K", WithFolders({"f2"}, {"f1"}));
    EXPECT_EQ(Texts(list.GetFolderIds("K", true)), QStringList{"f2"});
    EXPECT_EQ(Texts(list.GetFolderIds("K", false)), QStringList{"f1"});
    EXPECT_EQ(Texts(list.GetFolderIds("L", true)), QStringList{"f1"}) << "another composite's pair stays";

    // The same record again changes nothing; the stored record itself may be passed.
    list.Set("K", list.Get("K"));
    EXPECT_EQ(Texts(list.GetFolderIds("K", true)), QStringList{"f2"});
    EXPECT_EQ(Texts(list.GetFolderIds("K", false)), QStringList{"f1"});

    COMPOSITE subjects;
    subjects.items.itemsIn.Add("s1");
    subjects.items.itemsOut.Add("s2");
    list.Set("M", subjects);
    EXPECT_EQ(Texts(list.GetSubjectIds("M", true)), QStringList{"s1"});
    EXPECT_EQ(Texts(list.GetSubjectIds("M", false)), QStringList{"s2"});

    // K's last use of f1 is as an excluded folder and L's is as an included one, so removal must
    // go by key and direction and not by the folder id alone.
    list.Remove("K");
    EXPECT_TRUE(list.GetFolderIds("K", false).empty());
    EXPECT_EQ(Texts(list.GetFolderIds("L", true)), QStringList{"f1"});
}

TEST(CompositesList, UnknownKeysAreRefusedAndChangeNothing)
{
    CompositesList list;
    list.Set("K", WithFolders({"f1"}, {}));
    struct Case
    {
        const char *what;
        std::function<void()> call;
        const char *line;
    } cases[] = {
        {"Get", [&] { list.Get("X"); }, "(182)"},
        {"GetIdMapB", [&] { list.GetIdMapB("X"); }, "(191)"},
        {"Remove", [&] { list.Remove("X"); }, "(200)"},
    };
    // All three calls must throw with E_INVALIDARG and their own number in the message. A Get that
    // quietly created an entry for "X" would show up in the key check after the loop.
    for (const Case &c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what;
        } catch (const CMyException &e) {
            EXPECT_EQ(e.hr(), E_INVALIDARG) << c.what;
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.line))) << e.what();
        }
    }
    EXPECT_EQ(Texts(list.GetKeys()), QStringList{"K"});
    EXPECT_EQ(Texts(list.GetFolderIds("K", true)), QStringList{"f1"});
}

TEST(CompositesList, ArchiveRefusalsAndDuplicateKeys)
{
    CompositesList empty;
    jvq::TArchiveMemory ar(64);
    WriteCompositesList(ar, empty);
    // An empty list is six bytes: the version word 00 01 and a four-byte count of 0.
    EXPECT_EQ(ar.ToByteArray(), QByteArray::fromHex("000100000000"));

    CompositesList list;
    list.Set("K", WithFolders({"f"}, {}));

    // A list of another major: nothing changed.
    {
        jvq::TArchiveMemory in(QByteArray::fromHex("000200000000"));
        try {
            ReadCompositesList(in, list);
            ADD_FAILURE();
        } catch (const jvq::TArchiveException &e) {
            EXPECT_EQ(e.kind(), jvq::TArchiveException::BadSchema);
            EXPECT_TRUE(e.message().contains(QStringLiteral("CompositesList(405)"))) << e.what();
        }
        // The version is checked before the list is cleared, so the record "K" set above survives
        // this refusal.
        EXPECT_EQ(list.size(), 1u);
    }
    // A key id of another major: the list was emptied first.
    {
        // Reads as version 1, count 1, then a key id of version 0x0200 with the text "K". The 200
        // zero bytes give the count enough data to pass, so it is the id's version that causes the
        // refusal.
        jvq::TArchiveMemory in(QByteArray::fromHex("0001010000000002014b") + QByteArray(200, '\0'));
        EXPECT_THROW(ReadCompositesList(in, list), jvq::TArchiveException);
        // Once the list's own version is accepted, its former contents are gone even if a later
        // entry fails. A caller that needs the old list has to read into a separate one.
        EXPECT_EQ(list.size(), 0u);
    }
    // A count the bytes left cannot hold: EndOfFile before any entry is read.
    {
        // The count bytes ff ff ff 7f are 2147483647, low byte first, and nothing follows them.
        // Checking the count against the remaining bytes avoids starting on entries that cannot
        // exist.
        jvq::TArchiveMemory in(QByteArray::fromHex("0001ffffff7f"));
        try {
            ReadCompositesList(in, list);
            ADD_FAILURE();
        } catch (const jvq::TArchiveException &e) {
            EXPECT_EQ(e.kind(), jvq::TArchiveException::EndOfFile);
        }
    }
    // A key read twice keeps the later record.
    {
        COMPOSITE a, b;
        a.name = "first";
        b.name = "second";
        jvq::TArchiveMemory out(256);
        // The archive is put together by hand because a list holds a key only once and could not
        // write "K" twice.
        jvq::WriteVersion(out, 0x0100);
        out.WriteUInt32(2);
        WriteObjectID(out, "K");
        WriteComposite(out, a);
        WriteObjectID(out, "K");
        WriteComposite(out, b);
        jvq::TArchiveMemory in(out.ToByteArray());
        ReadCompositesList(in, list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.Get("K").name, QStringLiteral("second"));
    }
}

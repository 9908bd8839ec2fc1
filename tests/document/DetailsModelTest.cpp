// Field lists, values, tags, DETAILS records and the default definition in the settings.
#include "common/Archive.h"
#include "common/Locale.h"
#include "common/MyException.h"
#include "common/ObjectID.h"
#include "document/details/Details.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Spaces and commas only group the digits for the reader and are taken out before the conversion.
QByteArray ModelHex(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', "").replace(',', ""));
}

QByteArray Written(const std::function<void(jvq::Archive &)> &write)
{
    jvq::TArchiveMemory ar;
    write(ar);
    return ar.ToByteArray();
}

// The name is read as UTF-8, so accented names can be given; the id is read as Latin-1. A field
// made without a role gets 0, which the list treats as having none.
CDetailsFields::FIELD ModelField(const char *id, const char *name, std::int32_t type = DetailFieldText, std::int32_t special = 0)
{
    CDetailsFields::FIELD f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromUtf8(name);
    f.type = type;
    f.special = special;
    return f;
}

// The line a CMyException names, from its text "... (<line>)".
int LineOf(const CMyException &e)
{
    const QString m = e.message();
    const auto open = m.lastIndexOf(QLatin1Char('('));
    return m.mid(open + 1, m.lastIndexOf(QLatin1Char(')')) - open - 1).toInt();
}

// Gives the number in the exception's brackets, or -1 when nothing is thrown, so a comparison with
// an expected number also fails if the call was not refused. The result code is checked here for
// all callers.
template <class F>
int ThrownLine(F &&f)
{
    try {
        f();
    } catch (const CMyException &e) {
        EXPECT_EQ(e.hr(), E_INVALIDARG);
        return LineOf(e);
    }
    return -1;
}

// Makes the given locale the default for the life of the object. The former default is stored
// before the new one is set, and the cache is reset after each change, on the way in and on the
// way out, so that text conversions do not go on with the locale before.
class PinnedLocale
{
public:
    explicit PinnedLocale(const QLocale &locale) : m_previous(QLocale())
    {
        QLocale::setDefault(locale);
        ResetLocaleCache();
    }
    ~PinnedLocale()
    {
        QLocale::setDefault(m_previous);
        ResetLocaleCache();
    }

private:
    QLocale m_previous;
};

// A values record as stored, with the entries in the order given (a writer keeps id order;
// a damaged or old file may not).
QByteArray StoredValues(const std::vector<std::pair<QString, Variant>> &entries)
{
    // Writes version, count and entries by hand. Going through CDetailsValues would put the ids in
    // order and merge repeated ones, and the orders these tests need could not be stored.
    return Written([&](jvq::Archive &a) {
        jvq::WriteVersion(a, 0x0100);
        a.WriteInt32(std::int32_t(entries.size()));
        for (const auto &[id, value] : entries) {
            WriteObjectID(a, id);
            a.WriteVariant(value);
        }
    });
}

// The map of the ids, each with the value tag and its id.
CDetailsValues ValuesNamed(std::initializer_list<const char *> ids, const char *tag)
{
    // The tag "a" with the id "10" gives the value "a10", so a value that lands under the wrong id
    // or in the wrong record shows in a comparison.
    CDetailsValues values;
    for (const char *id : ids)
        values.SetValue(QString::fromLatin1(id), Variant(QString::fromLatin1(tag) + QString::fromLatin1(id)));
    return values;
}

// Reads the records one after another from a single archive, each into a map of its own. It makes
// no read pool: whether the records can share their ids depends on the caller holding an
// ObjectIDReadPool during the call.
std::vector<CDetailsValues> ReadValuesRecords(const QByteArray &bytes, std::size_t count)
{
    jvq::TArchiveMemory ar(bytes);
    std::vector<CDetailsValues> read(count);
    for (CDetailsValues &values : read)
        ReadDetailsValues(ar, values);
    return read;
}

} // namespace

TEST(DetailsFields, ListRecordBytesAndRoundTrip)
{
    CDetailsFields fields;
    fields.Add(ModelField("1", "A"));
    // The bytes are compared with a fixed record because a round trip alone would still pass if
    // writer and reader changed together, while files already stored would no longer be readable.
    const QByteArray bytes = Written([&](jvq::Archive &ar) { WriteDetailsFields(ar, fields); });
    EXPECT_EQ(bytes.toHex(' '), ModelHex("00 01, 01 00 00 00, 00 01, 00 01, 01 31, 01 41, 00 00 00 00, 00, 00, 00 00 00 00").toHex(' '));

    CDetailsFields more;
    more.Add(ModelField("X9", "Home Room", DetailFieldDate, DetailRoleBirthDate));
    more.Add(ModelField("3", "Teacher"));
    jvq::TArchiveMemory ar(Written([&](jvq::Archive &a) { WriteDetailsFields(a, more); }));
    CDetailsFields back;
    // A field present before the read must be gone after it: reading replaces the list and does
    // not add to it.
    back.Add(ModelField("77", "gone"));
    ReadDetailsFields(ar, back);
    EXPECT_TRUE(back.IsSameAs(more));
    EXPECT_FALSE(back.HasName(QStringLiteral("gone")));
}

// Names are unique without regard to case, and so is each role other than 0. A refused Add leaves
// the list as it was. The numbers compared here are those in the exception texts, so they tell
// which check refused the call.
TEST(DetailsFields, NameAndRoleRulesAndLookups)
{
    CDetailsFields fields;
    fields.Add(ModelField("1", "NAME"));
    EXPECT_TRUE(fields.HasName(QStringLiteral("name")));
    EXPECT_EQ(ThrownLine([&] { fields.Add(ModelField("2", "Name")); }), 92);
    // Upper-casing follows the code page, so accented letters fold too.
    fields.Add(ModelField("4", "été"));
    EXPECT_TRUE(fields.HasName(QString::fromUtf8("ÉTÉ")));

    // Role 0 may be held by many fields, as here by x and y, while a second last name is refused
    // below.
    fields.Add(ModelField("5", "x", DetailFieldText, 0));
    fields.Add(ModelField("6", "y", DetailFieldText, 0));
    fields.Add(ModelField("7", "Last", DetailFieldText, DetailRoleLastName));
    EXPECT_EQ(ThrownLine([&] { fields.Add(ModelField("8", "Surname", DetailFieldText, DetailRoleLastName)); }), 94);
    // NAME, été, x, y and Last; the two refused fields, Name and Surname, were not added.
    EXPECT_EQ(fields.GetCount(), 5);

    // Four fields hold role 0, yet asking for it finds none and getting by it is refused, since 0
    // stands for no role.
    EXPECT_FALSE(fields.HasSpecial(0));
    EXPECT_EQ(ThrownLine([&] { fields.GetBySpecial(0); }), 62);
    EXPECT_EQ(ThrownLine([&] { fields.GetById(QStringLiteral("99")); }), 40);
    EXPECT_EQ(ThrownLine([&] { fields.GetByName(QStringLiteral("none")); }), 52);
    EXPECT_EQ(fields.GetBySpecial(DetailRoleLastName).id, QStringLiteral("7"));
    // With five fields the last index is 4. A bad index raises std::out_of_range, unlike a failed
    // lookup by id, name or role, which raises CMyException.
    EXPECT_THROW(fields.GetAt(5), std::out_of_range);
    EXPECT_THROW(fields.RemoveAt(-1), std::out_of_range);

    // Removing a field must also take its id and role out of the lookups; otherwise the Add at the
    // end would be refused as a second last name.
    fields.RemoveAt(fields.IndexOfId(QStringLiteral("7")));
    EXPECT_FALSE(fields.HasSpecial(DetailRoleLastName));
    EXPECT_FALSE(fields.HasId(QStringLiteral("7")));
    fields.Add(ModelField("8", "Surname", DetailFieldText, DetailRoleLastName)); // the role is free again
}

TEST(DetailsFields, MergeReplacesSameIdAndSameName)
{
    CDetailsFields target;
    target.Add(ModelField("5", "Last"));
    target.Add(ModelField("9", "SURNAME"));
    target.Add(ModelField("2", "Other"));
    CDetailsFields incoming;
    incoming.Add(ModelField("5", "Surname"));
    // The incoming field meets two old ones: "Last" has its id 5, and "SURNAME" has its name in
    // other case. Both go, and the incoming field is put at the end, so three fields become two:
    // Other, then Surname.
    target.Merge(incoming);
    ASSERT_EQ(target.GetCount(), 2);
    EXPECT_EQ(target.GetAt(0).name, QStringLiteral("Other"));
    EXPECT_EQ(target.GetAt(1).id, QStringLiteral("5"));
    EXPECT_EQ(target.GetAt(1).name, QStringLiteral("Surname"));
    EXPECT_FALSE(target.HasId(QStringLiteral("9")));
}

TEST(DetailsFields, CopiesDetachOnWrite)
{
    CDetailsFields documents;
    documents.Add(ModelField("1", "A"));
    CDetailsFields copy;
    copy = documents;
    // Assignment copies no fields; both lists use one body until one of them is written to.
    EXPECT_TRUE(copy.SharesBodyWith(documents));
    copy.Add(ModelField("2", "B"));
    copy.RemoveAt(0);
    EXPECT_EQ(documents.GetCount(), 1);
    EXPECT_EQ(documents.GetAt(0).name, QStringLiteral("A"));
    // The lookups have to part as well as the fields: the document's list still finds "a" and does
    // not find the "b" added to the copy.
    EXPECT_TRUE(documents.HasName(QStringLiteral("a")));
    EXPECT_FALSE(documents.HasName(QStringLiteral("b")));
    EXPECT_EQ(copy.GetCount(), 1);
    EXPECT_TRUE(copy.HasId(QStringLiteral("2")));

    CDetailsFields cleared = documents;
    // Emptying a list is a write too, so it must leave the shared body alone and not clear it for
    // the other holder.
    cleared.RemoveAll();
    EXPECT_EQ(documents.GetCount(), 1);
    EXPECT_EQ(cleared.GetCount(), 0);
}

TEST(DetailsRecords, RefusedVersions)
{
    // One record that its reader has to refuse, with the source name and the number that the
    // exception text must carry.
    struct Case {
        const char *what;
        QByteArray bytes;
        std::function<void(jvq::Archive &)> read;
        const char *source;
        int line;
    };
    CDetailsFields fields;
    CDetailsValues values;
    CDetailsTags tags;
    DETAILS details;
    // Versions are stored low byte first, so "0002" is 0x0200. Outer and inner records have checks
    // of their own: "field" and "pair" begin with a good outer version, and only the record inside
    // is refused. The twenty zero bytes after the field's version give the record enough length
    // that the version, not the end of the data, stops the read.
    const Case cases[] = {
        {"list", ModelHex("0002 00000000"), [&](jvq::Archive &ar) { ReadDetailsFields(ar, fields); }, "DetailsFields", 336},
        {"field", ModelHex("0001 01000000 0002").append(QByteArray(20, 0)), [&](jvq::Archive &ar) { ReadDetailsFields(ar, fields); }, "DetailsFields", 315},
        {"values", ModelHex("0002 00000000"), [&](jvq::Archive &ar) { ReadDetailsValues(ar, values); }, "DetailsValues", 108},
        {"tags", ModelHex("0002"), [&](jvq::Archive &ar) { ReadDetailsTags(ar, tags); }, "DetailsTags", 60},
        {"pair", ModelHex("0001 0002"), [&](jvq::Archive &ar) { ReadDetailsTags(ar, tags); }, "DetailsTags", 43},
        {"details", ModelHex("0002"), [&](jvq::Archive &ar) { ReadDetails(ar, details); }, "Details", 57},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        jvq::TArchiveMemory ar(c.bytes);
        try {
            c.read(ar);
            // Without this a reader that accepts the record would pass the case unnoticed, as the
            // checks stand in the catch block.
            ADD_FAILURE() << "no exception";
        } catch (const jvq::TArchiveException &e) {
            EXPECT_EQ(e.kind(), jvq::TArchiveException::BadSchema);
            EXPECT_EQ(std::string(e.what()),
                      std::string("Archive Exception [BadSchema]\n") + c.source + "(" + std::to_string(c.line) + ")");
        }
    }
    // Counts the bytes left cannot hold are refused before anything is read.
    for (const QByteArray &huge : {ModelHex("0001 ffffff7f 0001 0131"), ModelHex("0001 00100000 0001 0131 0000")}) {
        // The counts are 2147483647 and 4096, low byte first, with only four and six bytes after
        // them.
        jvq::TArchiveMemory a(huge);
        try {
            ReadDetailsFields(a, fields);
            ADD_FAILURE();
        } catch (const jvq::TArchiveException &e) {
            EXPECT_EQ(e.kind(), jvq::TArchiveException::EndOfFile);
        }
    }
    // Whole value entries after a count they cannot hold: only the count check refuses them,
    // before any is read.
    {
        jvq::TArchiveMemory ar(ModelHex("0001 ffffff7f" "0001 0131 0000" "0001 0132 0300 05000000" "0001 0133 0000"));
        // An entry from before the read shows that a refused record still empties the map: "old"
        // is gone afterwards.
        values.SetValue(QStringLiteral("old"), Variant(1));
        try {
            ReadDetailsValues(ar, values);
            ADD_FAILURE();
        } catch (const jvq::TArchiveException &e) {
            EXPECT_EQ(e.kind(), jvq::TArchiveException::EndOfFile);
        }
        EXPECT_TRUE(values.IsEmpty());
    }
    // "0501" is 0x0105. Only the low byte differs from the 0x0100 that is written, and such a
    // record is still read, whereas 0x0200 is refused above.
    jvq::TArchiveMemory minor(ModelHex("0501 00000000"));
    EXPECT_NO_THROW(ReadDetailsFields(minor, fields));
}

TEST(DetailsRecords, DamagedListKeepsFieldsBeforeTheFailure)
{
    // Two stored fields of one name: a damaged list, refused as the archive refuses damage
    // (so a job holding it gets the damaged-file message); the first field stays.
    CDetailsFields source;
    source.Add(ModelField("1", "A"));
    QByteArray bytes = Written([&](jvq::Archive &ar) { WriteDetailsFields(ar, source); });
    // The first six bytes are the version, two bytes, and the count, four bytes; the rest is the
    // one field's record. Setting the count's low byte to 2 and adding that record again gives a
    // list whose second field repeats both the id and the name of the first.
    const QByteArray fieldRecord = bytes.mid(6);
    bytes[2] = 2;
    bytes += fieldRecord;
    CDetailsFields back;
    jvq::TArchiveMemory ar(bytes);
    try {
        ReadDetailsFields(ar, back);
        ADD_FAILURE();
    } catch (const jvq::TArchiveException &e) {
        EXPECT_EQ(e.kind(), jvq::TArchiveException::BadIndex);
    }
    EXPECT_EQ(back.GetCount(), 1);

    // Three bytes short, the second field can't be read whole, so the end of the data is reported
    // and not the repeated field.
    jvq::TArchiveMemory cut(bytes.left(bytes.size() - 3));
    try {
        ReadDetailsFields(cut, back);
        ADD_FAILURE();
    } catch (const jvq::TArchiveException &e) {
        EXPECT_EQ(e.kind(), jvq::TArchiveException::EndOfFile);
    }
}

TEST(DetailsValues, RecordsAndEntries)
{
    CDetailsValues empty;
    // A map without entries still writes its version and a count of zero.
    EXPECT_EQ(Written([&](jvq::Archive &ar) { WriteDetailsValues(ar, empty); }), ModelHex("00 01 00 00 00 00"));

    CDetailsValues values;
    values.SetValue(QStringLiteral("7"), Variant(std::int32_t(5)));
    EXPECT_EQ(Written([&](jvq::Archive &ar) { WriteDetailsValues(ar, values); }),
              ModelHex("00 01, 01 00 00 00, 00 01, 01 37, 03 00, 05 00 00 00"));

    // An empty value makes an entry for a new id and removes the entry of a known one.
    values.SetValue(QStringLiteral("8"), Variant());
    // HasValue tells whether there is an entry, not whether it holds something: id 8 is there with
    // an empty value.
    EXPECT_TRUE(values.HasValue(QStringLiteral("8")));
    values.SetValue(QStringLiteral("7"), Variant());
    EXPECT_FALSE(values.HasValue(QStringLiteral("7")));
    values.SetValue(QStringLiteral("10"), Variant(QStringLiteral("Smith")));

    jvq::TArchiveMemory ar(Written([&](jvq::Archive &a) { WriteDetailsValues(a, values); }));
    CDetailsValues back;
    // This entry must not survive the read, which replaces the whole map.
    back.SetValue(QStringLiteral("1"), Variant(1.5));
    ReadDetailsValues(ar, back);
    EXPECT_EQ(back, values);
    EXPECT_TRUE(back.HasValue(QStringLiteral("8")));
    EXPECT_EQ(back.Entries().begin()->first, QStringLiteral("8")); // id order: 8 before 10

    CDetailsValues shared = back;
    // The copy shares its entries with back until this write, so back has to keep Smith.
    shared.SetValue(QStringLiteral("10"), Variant(QStringLiteral("Jones")));
    EXPECT_EQ(back.GetValue(QStringLiteral("10")).Text(), QStringLiteral("Smith"));
    // Asking for an unknown id gives an empty value and throws nothing, so only HasValue can tell
    // a missing entry from an empty one.
    EXPECT_TRUE(back.GetValue(QStringLiteral("nothing")).IsEmpty());
}

// Two things can be shared: the whole body of a map, and just its list of ids. A new value under a
// known id parts the bodies but keeps the ids shared; adding or removing an id parts both. A call
// that changes nothing, such as removing a missing id, parts neither.
TEST(DetailsValues, SharedMapsPartOnTheFirstWrite)
{
    CDetailsValues base;
    base.SetValue(QStringLiteral("A"), Variant(std::int32_t(1)));
    base.SetValue(QStringLiteral("2"), Variant(QStringLiteral("Anna")));
    base.SetValue(QStringLiteral("10"), Variant(QStringLiteral("Smith")));
    // Puts the entries into one text in their stored order, such as "A=1 2=Anna 10=Smith ", so
    // that one comparison covers ids, values and order.
    const auto ids = [](const CDetailsValues &values) {
        std::string out;
        for (const auto &[id, value] : values.Entries())
            out += id.toStdString() + "=" + VariantToText(value).toStdString() + " ";
        return out;
    };
    const std::string before = ids(base);
    // Merging these two entries tries both paths: A is known and has its 1 replaced by 7, while 9
    // is new and goes between 2 and 10.
    CDetailsValues other;
    other.SetValue(QStringLiteral("9"), Variant(std::int32_t(9)));
    other.SetValue(QStringLiteral("A"), Variant(std::int32_t(7)));

    // The cases put a new id at the front, in the middle and at the end, since "@" sorts before
    // "A", 3 between 2 and 10, and 11 after 10. Each case states the entries afterwards and which
    // of the two kinds of sharing is left.
    const struct {
        const char *what;
        std::function<void(CDetailsValues &)> write;
        const char *after;
        bool stillShared;
        bool idsStillShared;
    } cases[] = {
        {"new id first", [](CDetailsValues &v) { v.SetValue(QStringLiteral("@"), Variant(std::int32_t(5))); },
         "@=5 A=1 2=Anna 10=Smith ", false, false},
        {"new id between", [](CDetailsValues &v) { v.SetValue(QStringLiteral("3"), Variant(std::int32_t(5))); },
         "A=1 2=Anna 3=5 10=Smith ", false, false},
        {"new id last", [](CDetailsValues &v) { v.SetValue(QStringLiteral("11"), Variant()); }, "A=1 2=Anna 10=Smith 11= ",
         false, false},
        {"value replaced", [](CDetailsValues &v) { v.SetValue(QStringLiteral("2"), Variant(QStringLiteral("Jo"))); },
         "A=1 2=Jo 10=Smith ", false, true},
        {"emptied value removed", [](CDetailsValues &v) { v.SetValue(QStringLiteral("A"), Variant()); }, "2=Anna 10=Smith ",
         false, false},
        {"removed", [](CDetailsValues &v) { v.RemoveValue(QStringLiteral("10")); }, "A=1 2=Anna ", false, false},
        {"removing a missing id writes nothing", [](CDetailsValues &v) { v.RemoveValue(QStringLiteral("4")); },
         "A=1 2=Anna 10=Smith ", true, true},
        {"all removed", [](CDetailsValues &v) { v.RemoveAll(); }, "", false, false},
        {"merged", [&](CDetailsValues &v) { v.SetValues(other); }, "A=7 2=Anna 9=9 10=Smith ", false, false},
        {"merged with itself", [](CDetailsValues &v) { v.SetValues(v); }, "A=1 2=Anna 10=Smith ", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new copy, so its write is the first one on a shared body.
        CDetailsValues copy = base;
        ASSERT_TRUE(copy.SharesBodyWith(base));
        c.write(copy);
        EXPECT_EQ(ids(copy), c.after);
        EXPECT_EQ(ids(base), before);
        EXPECT_EQ(copy.SharesBodyWith(base), c.stillShared);
        EXPECT_EQ(copy.SharesIdsWith(base), c.idsStillShared);
        // A map merged with itself has a body of its own but the same entries, so it must still
        // equal the base.
        EXPECT_EQ(copy == base, c.stillShared || ids(copy) == before);
    }

    // A sole holder writes in place; equality looks at the entries, not at their storage.
    CDetailsValues grown;
    // Counting down puts each new id before all others, counting up puts each after them. Both
    // ways must end with the same twenty entries in number order.
    for (int i = 20; i > 0; --i)
        grown.SetValue(QString::number(i), Variant(std::int32_t(i)));
    CDetailsValues same;
    for (int i = 1; i <= 20; ++i)
        same.SetValue(QString::number(i), Variant(std::int32_t(i)));
    EXPECT_EQ(grown, same);
    EXPECT_EQ(grown.Entries().size(), 20u);
    EXPECT_EQ(grown.Entries().front().first, QStringLiteral("1"));
    same.SetValue(QStringLiteral("20"), Variant(QStringLiteral("20")));
    EXPECT_FALSE(grown == same); // same text, another type
}

// A read of many records (a job's subjects) hands each record whose ids are those of the record
// before the same list of ids; the maps stay apart for everything else.
TEST(DetailsValues, RecordsOfOneReadShareTheIdsOfTheRecordBefore)
{
    // Each record has its own letter in its values, so sharing ids can't be mistaken for sharing
    // values. The fifth to seventh records place an empty map between two with the same ids.
    const std::vector<CDetailsValues> written = {
        ValuesNamed({"A", "2", "10"}, "a"), ValuesNamed({"A", "2", "10"}, "b"), ValuesNamed({"A", "2"}, "c"),
        ValuesNamed({"A", "2"}, "d"),       ValuesNamed({"A", "2", "10", "11"}, "e"), CDetailsValues(),
        ValuesNamed({"A", "2", "10", "11"}, "f"), ValuesNamed({"A", "3"}, "g"),
    };
    const QByteArray bytes = Written([&](jvq::Archive &a) {
        for (const CDetailsValues &values : written)
            WriteDetailsValues(a, values);
    });

    std::vector<CDetailsValues> read;
    {
        // The pool is needed only while the records are read. It is gone before the checks below,
        // and the ids stay shared without it.
        const ObjectIDReadPool pool;
        read = ReadValuesRecords(bytes, written.size());
    }
    EXPECT_EQ(read, written);
    // Sharing must not show in the stored form: writing the maps again gives the very bytes they
    // came from.
    EXPECT_EQ(Written([&](jvq::Archive &a) {
                  for (const CDetailsValues &values : read)
                      WriteDetailsValues(a, values);
              }),
              bytes);
    const struct {
        std::size_t a, b;
        bool shared;
    } pairs[] = {
        {0, 1, true},  // the same ids
        {1, 2, false}, // fewer
        {2, 3, true},
        {3, 4, false}, // more
        {4, 6, true},  // an empty record between leaves the list as it was
        {6, 7, false}, // as many, one other
    };
    for (const auto &p : pairs) {
        SCOPED_TRACE(std::to_string(p.a) + " and " + std::to_string(p.b));
        EXPECT_EQ(read[p.a].SharesIdsWith(read[p.b]), p.shared);
        // Even neighbours with the same ids have bodies of their own, as their values differ.
        EXPECT_FALSE(read[p.a].SharesBodyWith(read[p.b]));
    }
    // This record begins with the same A as the one before and then has 3 where the other has 2,
    // so it must not go on with the other's ids.
    EXPECT_EQ(read[7].Entries()[1].first, QStringLiteral("3"));

    // Without a read pool each record keeps a list of its own.
    const std::vector<CDetailsValues> alone = ReadValuesRecords(bytes, written.size());
    EXPECT_EQ(alone, written);
    EXPECT_FALSE(alone[0].SharesIdsWith(alone[1]));

    // Writes to one map leave the maps that share its ids as they were.
    CDetailsValues &first = read[0];
    CDetailsValues &second = read[1];
    second.SetValue(QStringLiteral("2"), Variant(std::int32_t(7)));
    EXPECT_TRUE(second.SharesIdsWith(first)) << "a value's change keeps the ids shared";
    EXPECT_EQ(first, written[0]);
    // A new id can't go into the shared list, or first would gain an id without a value. The
    // second map therefore takes a list of its own, with 5 placed between 2 and 10.
    second.SetValue(QStringLiteral("5"), Variant(QStringLiteral("new")));
    EXPECT_FALSE(second.SharesIdsWith(first));
    EXPECT_EQ(first, written[0]);
    EXPECT_EQ(VariantToText(second.GetValue(QStringLiteral("5"))), QStringLiteral("new"));
    std::vector<QString> ids;
    for (const auto &[id, value] : second.Entries())
        ids.push_back(id + QLatin1Char('=') + VariantToText(value));
    EXPECT_EQ(ids, (std::vector<QString>{QStringLiteral("A=bA"), QStringLiteral("2=7"), QStringLiteral("5=new"),
                                         QStringLiteral("10=b10")}));
    // Records 2 and 3 share the ids A and 2. Taking A out of one must leave the other with both.
    read[3].RemoveValue(QStringLiteral("A"));
    EXPECT_EQ(read[2], written[2]);
    EXPECT_EQ(read[3].Entries().size(), 1u);
    // Takes back the two changes made above, so the entries are again those written, now on a list
    // that is no longer shared.
    second.RemoveValue(QStringLiteral("5"));
    second.SetValue(QStringLiteral("2"), Variant(QStringLiteral("b2")));
    EXPECT_EQ(second, written[1]) << "equal maps compare equal on lists of their own";
    EXPECT_FALSE(second == first) << "the same ids, other values";
    // Both maps hold the single value 1, so a comparison of values alone would call them equal;
    // the ids have to count too.
    CDetailsValues onA;
    CDetailsValues onB;
    onA.SetValue(QStringLiteral("A"), Variant(std::int32_t(1)));
    onB.SetValue(QStringLiteral("B"), Variant(std::int32_t(1)));
    EXPECT_FALSE(onA == onB) << "the same value under another id";
}

// An id out of order (or stored twice) after ids that matched the record before: the record
// reads as if set one by one, the record before keeps its ids, and the next record shares the
// list the out-of-order one ended with.
TEST(DetailsValues, IdOutOfOrderAfterASharedBeginning)
{
    const auto v = [](const char *text) { return Variant(QString::fromLatin1(text)); };
    // The second record stores 2, 10, 8: its first two ids match the record before, then 8 belongs
    // between them. The third stores the same three ids in order. The fourth stores 2 twice, the
    // second time with an empty value, which removes the entry and leaves the map empty.
    const QByteArray bytes = StoredValues({{QStringLiteral("2"), v("a")}, {QStringLiteral("10"), v("b")}}) +
                             StoredValues({{QStringLiteral("2"), v("c")}, {QStringLiteral("10"), v("d")}, {QStringLiteral("8"), v("e")}}) +
                             StoredValues({{QStringLiteral("2"), v("f")}, {QStringLiteral("8"), v("g")}, {QStringLiteral("10"), v("h")}}) +
                             StoredValues({{QStringLiteral("2"), v("i")}, {QStringLiteral("2"), Variant()}}) +
                             StoredValues({{QStringLiteral("2"), v("j")}, {QStringLiteral("8"), v("k")}, {QStringLiteral("10"), v("l")}});
    // Unlike the pool in the test above, this one lives to the end of the test, because the last
    // read below must still find the list that the earlier records left.
    const ObjectIDReadPool pool;
    const std::vector<CDetailsValues> read = ReadValuesRecords(bytes, 5);
    const auto texts = [](const CDetailsValues &values) {
        std::string out;
        for (const auto &[id, value] : values.Entries())
            out += id.toStdString() + "=" + VariantToText(value).toStdString() + " ";
        return out;
    };
    EXPECT_EQ(texts(read[0]), "2=a 10=b ");
    EXPECT_EQ(texts(read[1]), "2=c 8=e 10=d ");
    EXPECT_EQ(texts(read[2]), "2=f 8=g 10=h ");
    EXPECT_TRUE(read[3].IsEmpty());
    EXPECT_EQ(texts(read[4]), "2=j 8=k 10=l ");
    // The second record reached 2, 8, 10 by inserting, and the third, stored in that order, takes
    // the same list.
    EXPECT_TRUE(read[1].SharesIdsWith(read[2]));
    // The emptied record between them has not displaced the list.
    EXPECT_TRUE(read[2].SharesIdsWith(read[4]));
    // The first record keeps its own 2 and 10; the inserted 8 went into a separate list.
    EXPECT_FALSE(read[0].SharesIdsWith(read[1]));

    // A record cut short raises the archive's error and leaves its map empty; the read goes on
    // sharing the last whole record's list.
    CDetailsValues cut;
    cut.SetValue(QStringLiteral("old"), Variant(std::int32_t(1)));
    const QByteArray whole = StoredValues({{QStringLiteral("2"), v("m")}, {QStringLiteral("8"), v("n")}, {QStringLiteral("10"), v("o")}});
    // Two bytes short, the cut falls in the last entry, so two whole entries come before the
    // failure. They must not stay in the map.
    jvq::TArchiveMemory ar(whole.left(whole.size() - 2));
    try {
        ReadDetailsValues(ar, cut);
        ADD_FAILURE() << "no exception";
    } catch (const jvq::TArchiveException &e) {
        EXPECT_EQ(e.kind(), jvq::TArchiveException::EndOfFile);
    }
    EXPECT_TRUE(cut.IsEmpty());
    // The values are looked at by themselves as well, since they are kept apart from the ids and
    // both must be emptied.
    EXPECT_TRUE(cut.Entries().Values().empty());
    jvq::TArchiveMemory next(StoredValues({{QStringLiteral("2"), v("p")}, {QStringLiteral("8"), v("q")}, {QStringLiteral("10"), v("r")}}));
    CDetailsValues after;
    ReadDetailsValues(next, after);
    // The interrupted record had the same ids and has not disturbed the list that read[4] uses.
    EXPECT_TRUE(after.SharesIdsWith(read[4]));
}

TEST(DetailsValues, TextFormsConversionsAndOrder)
{
    // The date texts below depend on the locale: 31/12/2012 is read and written day first. Pinning
    // it keeps the results independent of the machine the test runs on.
    PinnedLocale pin{QLocale(QLocale::English, QLocale::UnitedKingdom)};
    // Real numbers are shown with two decimals, so 3.14159 is cut to 3.14 and 2.0 filled up to
    // 2.00.
    EXPECT_EQ(VariantToText(Variant(3.14159)), QStringLiteral("3.14"));
    EXPECT_EQ(VariantToText(Variant(-0.05)), QStringLiteral("-0.05"));
    EXPECT_EQ(VariantToText(Variant(2.0)), QStringLiteral("2.00"));
    EXPECT_EQ(VariantToText(Variant(12.5)), QStringLiteral("12.50"));
    EXPECT_EQ(VariantToText(Variant(std::int32_t(-42))), QStringLiteral("-42"));
    EXPECT_EQ(VariantToText(Variant()), QString());

    const Variant date = VariantToFieldType(Variant(QStringLiteral("31/12/2012")), DetailFieldDate);
    ASSERT_EQ(date.Type(), VT_DATE);
    EXPECT_EQ(COleDateTime(date.date()).GetYear(), 2012);
    EXPECT_EQ(COleDateTime(date.date()).GetMonth(), 12);
    EXPECT_EQ(COleDateTime(date.date()).GetDay(), 31);
    EXPECT_EQ(VariantToText(date), QStringLiteral("31/12/2012"));
    // A text that is no date gives an empty value, not an error.
    EXPECT_TRUE(VariantToFieldType(Variant(QStringLiteral("not a date")), DetailFieldDate).IsEmpty());
    EXPECT_TRUE(VariantToFieldType(Variant(), DetailFieldDate).IsEmpty());
    // An empty value becomes the number 0 for an integer field, although it stays empty for a date
    // field. A text that is no number, such as "abc" below, gives an empty value and not 0.
    const Variant zero = VariantToFieldType(Variant(), DetailFieldInteger);
    EXPECT_EQ(zero.Type(), VT_I4);
    EXPECT_EQ(zero.lVal(), 0);
    EXPECT_TRUE(VariantToFieldType(Variant(QStringLiteral("logo")), DetailFieldGraphic).IsEmpty());
    EXPECT_TRUE(VariantToFieldType(Variant(QStringLiteral("abc")), DetailFieldInteger).IsEmpty());
    EXPECT_EQ(VariantToFieldType(date, DetailFieldText).Text(), QStringLiteral("31/12/2012"));

    struct Case {
        Variant a, b;
        std::int32_t type;
        std::int32_t expected;
    };
    // Empty values come before filled ones. The field type decides how the rest compare: as
    // integers 10 comes after "9", though as text it would come before; "Smith" equals "smith" in
    // a text field, while a graphic field tells "b" from "B". Yes comes before no. In the last
    // case "x" is no integer, and the pair counts as equal.
    const Case cases[] = {
        {Variant(), Variant(QStringLiteral("A")), DetailFieldText, -1},
        {Variant(QStringLiteral("A")), Variant(), DetailFieldText, 1},
        {Variant(), Variant(), DetailFieldInteger, 0},
        {Variant(QStringLiteral("Smith")), Variant(QStringLiteral("smith")), DetailFieldText, 0},
        {Variant(QStringLiteral("Adams")), Variant(QStringLiteral("baker")), DetailFieldText, -1},
        {Variant(COleCurrency(-2, 0)), Variant(COleCurrency(-1, 0)), DetailFieldCurrency, -1},
        {Variant(true), Variant(false), DetailFieldYesNo, -1},
        {Variant(std::int32_t(10)), Variant(QStringLiteral("9")), DetailFieldInteger, 1},
        {Variant(2.5), Variant(2.25), DetailFieldReal, 1},
        {Variant(QStringLiteral("b")), Variant(QStringLiteral("B")), DetailFieldGraphic, 1},
        {Variant(QStringLiteral("x")), Variant(std::int32_t(1)), DetailFieldInteger, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(VariantToText(c.a).toStdString() + " vs " + VariantToText(c.b).toStdString());
        EXPECT_EQ(CompareDetailValues(c.a, c.b, c.type), c.expected);
    }
}

// Names of every script keep every character as text, and sort apart by their UTF-16 codes
// (only A to Z fold); an empty value still comes first.
TEST(DetailsValues, TextOfEveryScriptIsKeptAndOrderedByCode)
{
    // Among the names, "Zoë" appears once with a single character and once as e with a combining
    // mark, and one name has a character that takes two UTF-16 units. Each must come back
    // unchanged, not composed or replaced.
    const char *names[] = {"Zo\u00eb", "\u0418\u0432\u0430\u043d\u043e\u0432", "Nguy\u1ec5n", "\u5c71\u7530",
                           "\u03a0\u03b1\u03c0\u03b1\u03b4\u03cc\u03c0\u03bf\u03c5\u03bb\u03bf\u03c2",
                           "\u0645\u062d\u0645\u062f", "Zoe\u0308", "\U0001F600 Smile"};
    for (const char *name : names)
        EXPECT_EQ(VariantToText(Variant(QString::fromUtf8(name))), QString::fromUtf8(name)) << name;

    struct Case {
        const char *a, *b;
        std::int32_t expected;
    };
    // The last case shows that UTF-16 units are compared, not code points: U+1F600 begins with the
    // unit D83D, which is below FF21, though its code point is the higher one.
    const Case cases[] = {
        // Differ only in a Cyrillic letter (o / e): apart, not equal.
        {"\u0418\u0432\u0430\u043d\u043e\u0432", "\u0418\u0432\u0430\u043d\u0435\u0432", 1},
        {"\u5c71\u7530", "\u5c71\u672c", 1}, // 7530 after 672C
        // A-Z fold; other letters keep their case and compare by code.
        {"smith", "SMITH", 0},
        {"\u00e9mile", "\u00c9mile", 1},
        // By code, not by Windows-1252 byte: the euro sign (20AC) after e-acute (E9).
        {"\u20ac", "\u00e9", 1},
        {"\U0001F600", "\uFF21", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(CompareDetailValues(Variant(QString::fromUtf8(c.a)), Variant(QString::fromUtf8(c.b)), DetailFieldText),
                  c.expected);
        // The swapped pair must give the opposite sign, since a sort relies on the two answers
        // agreeing. For equal texts the result is 0 both ways.
        EXPECT_EQ(CompareDetailValues(Variant(QString::fromUtf8(c.b)), Variant(QString::fromUtf8(c.a)), DetailFieldText),
                  -c.expected);
    }
    EXPECT_EQ(CompareDetailValues(Variant(), Variant(QString::fromUtf8("\u0418")), DetailFieldText), -1);
}

TEST(DetailsTags, EqualityAndRecord)
{
    CDetailsTags a, b;
    EXPECT_EQ(Written([&](jvq::Archive &ar) { WriteDetailsTags(ar, a); }),
              ModelHex("00 01  00 01 00 00  00 01 00 00  00 01 00 00  00 01 00 00"));
    a.pairs[1] = {1, QStringLiteral("@Lastname")};
    b.pairs[1] = {1, QStringLiteral("@Firstname")};
    EXPECT_TRUE(a == b); // the text of a "use default" pair does not count
    // This pair is not marked to use the default, so its text counts and the tags differ.
    b.pairs[2].text = QStringLiteral("@ID");
    EXPECT_FALSE(a == b);

    jvq::TArchiveMemory ar(Written([&](jvq::Archive &w) { WriteDetailsTags(w, b); }));
    CDetailsTags back;
    ReadDetailsTags(ar, back);
    // The texts are checked one by one because equality passes over the text of a "use default"
    // pair; that text is stored and read back all the same.
    EXPECT_EQ(back.pairs[1].text, QStringLiteral("@Firstname"));
    EXPECT_EQ(back.pairs[2].text, QStringLiteral("@ID"));
    EXPECT_EQ(back.pairs[1].useDefault, 1);
}

TEST(Details, RecordAndMerge)
{
    DETAILS d;
    d.fields.Add(ModelField("4", "Home Room"));
    d.values.SetValue(QStringLiteral("4"), Variant(QStringLiteral("7B")));
    jvq::TArchiveMemory ar(Written([&](jvq::Archive &w) { WriteDetails(w, d); }));
    DETAILS back;
    ReadDetails(ar, back);
    EXPECT_TRUE(back.fields.IsSameAs(d.fields));
    EXPECT_EQ(back.values, d.values);

    DETAILS target;
    target.fields.Add(ModelField("8", "HOME ROOM"));
    target.values.SetValue(QStringLiteral("8"), Variant(QStringLiteral("old")));
    // The incoming field has the same name in other case, so it replaces field 8 with its own id
    // 4. Values are merged by id alone: 7B is added under 4, and "old" stays under 8 although no
    // field has that id any more.
    target.Merge(d);
    ASSERT_EQ(target.fields.GetCount(), 1);
    EXPECT_EQ(target.fields.GetAt(0).id, QStringLiteral("4"));
    EXPECT_EQ(target.values.GetValue(QStringLiteral("4")).Text(), QStringLiteral("7B"));
    EXPECT_EQ(target.values.GetValue(QStringLiteral("8")).Text(), QStringLiteral("old"));
}

TEST(DetailsDefinition, DefaultsFromEmptySettingsAndSavedDefinitionReadsBack)
{
    ScopedAppSettings settings;
    DETAILSDEF def;
    def.LoadOrCreateDefaults();
    // With nothing stored, the definition gets four subject fields and no file, folder or image
    // fields.
    ASSERT_EQ(def.itemFields.GetCount(), 4);
    const struct {
        const char *name;
        std::int32_t type, special;
    } expected[] = {{"Lastname", 0, 3}, {"Firstname", 0, 2}, {"ID", 0, 6}, {"Birthdate", 3, 5}};
    for (int i = 0; i < 4; ++i) {
        const auto &f = def.itemFields.GetAt(i);
        EXPECT_EQ(f.name, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(f.type, expected[i].type);
        EXPECT_EQ(f.special, expected[i].special);
        // The default fields get their ids when they are made, with the same length of 25 that
        // FixFieldIds gives.
        EXPECT_EQ(f.id.size(), 25);
    }
    EXPECT_EQ(def.fileFields.GetCount(), 0);
    EXPECT_EQ(def.folderFields.GetCount(), 0);
    EXPECT_EQ(def.imageFields.GetCount(), 0);
    EXPECT_TRUE(def.itemTags == CDetailsTags());

    // The folder field and the image tag belong to no default, so finding them in the second
    // definition proves that it was read from the settings.
    def.folderFields.Add(ModelField("F1", "Teacher"));
    def.imageTags.pairs[2].text = QStringLiteral("@Pose");
    EXPECT_TRUE(def.Save());

    DETAILSDEF fresh;
    fresh.LoadOrCreateDefaults();
    EXPECT_TRUE(fresh.itemFields.IsSameAs(def.itemFields));
    EXPECT_TRUE(fresh.folderFields.IsSameAs(def.folderFields));
    EXPECT_TRUE(fresh.imageTags == def.imageTags);

    // An empty stored subject list is a list, not a missing value.
    CDetailsFields none;
    jvq::TArchiveMemory ar;
    WriteDetailsFields(ar, none);
    // Puts a list with no fields where the subject fields are stored. If a count of zero were
    // taken for a missing entry, the four defaults would come back and the last check would fail.
    WriteProfileBinary(QStringLiteral("General\\Details"), QStringLiteral("Items"), ar.ToByteArray());
    DETAILSDEF emptyItems;
    emptyItems.LoadOrCreateDefaults();
    EXPECT_EQ(emptyItems.itemFields.GetCount(), 0);
}

TEST(DetailsDefinition, ApplicationDefaultIsLoadedOnceAndSetSaves)
{
    ScopedAppSettings settings;
    // The application default outlives a single test, so one loaded earlier has to be dropped
    // before this test's settings can take effect.
    ResetDefaultDetailsDef();
    DETAILSDEF &def = GetDefaultDetailsDef();
    const QString firstId = def.itemFields.GetAt(0).id;
    EXPECT_EQ(GetDefaultDetailsDef().itemFields.GetAt(0).id, firstId);

    DETAILSDEF mine;
    mine.itemFields.Add(ModelField("1", "Pupil"));
    SetDefaultDetailsDef(mine);
    // The default in use takes over the given list without copying its fields.
    EXPECT_TRUE(GetDefaultDetailsDef().itemFields.SharesBodyWith(mine.itemFields));
    // Dropping the default held in memory makes the next call load it again, so "Pupil" can only
    // come from what SetDefaultDetailsDef saved.
    ResetDefaultDetailsDef();
    ASSERT_EQ(GetDefaultDetailsDef().itemFields.GetCount(), 1);
    EXPECT_EQ(GetDefaultDetailsDef().itemFields.GetAt(0).name, QStringLiteral("Pupil"));
    // Leaves no "Pupil" definition behind for the tests that run after this one.
    ResetDefaultDetailsDef();
}

// A stored values record is read as its entries set one by one: entries out of id order go to
// their place, and an id stored again replaces its value, or removes it when the later value is
// empty, as SetValue does; what is read is in id order.
TEST(DetailsModel, ValuesStoredOutOfOrderOrTwiceReadAsIfSetOneByOne)
{
    // Set one by one, 10 goes from Smith to Jones and then to an empty text, 9 comes in with an
    // empty value, and 8 gets 1.5 and is then removed by its empty value. B and A arrive last but
    // sort first.
    const std::vector<std::pair<QString, Variant>> stored = {
        {QStringLiteral("2"), Variant(QStringLiteral("Anna"))},   {QStringLiteral("10"), Variant(QStringLiteral("Smith"))},
        {QStringLiteral("8"), Variant(1.5)},                       {QStringLiteral("10"), Variant(QStringLiteral("Jones"))},
        {QStringLiteral("9"), Variant()},                          {QStringLiteral("8"), Variant()},
        {QStringLiteral("B"), Variant(std::int32_t(4))},           {QStringLiteral("A"), Variant(std::int32_t(3))},
        {QStringLiteral("10"), Variant::NullBstr()}, // an empty text, as a record stores it
    };
    CDetailsValues expected;
    // SetValue itself gives the expected map, so the reader is held to the same rules for repeated
    // ids and empty values.
    for (const auto &[id, value] : stored)
        expected.SetValue(id, value);
    jvq::TArchiveMemory ar(Written([&](jvq::Archive &a) {
        jvq::WriteVersion(a, 0x0100);
        a.WriteInt32(std::int32_t(stored.size()));
        for (const auto &[id, value] : stored) {
            WriteObjectID(a, id);
            a.WriteVariant(value);
        }
    }));
    CDetailsValues read;
    ReadDetailsValues(ar, read);
    EXPECT_EQ(read, expected);
    std::vector<QString> ids;
    for (const auto &entry : read.Entries())
        ids.push_back(entry.first);
    // Ids without a leading number first, then by number.
    EXPECT_EQ(ids, (std::vector<QString>{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("2"),
                                         QStringLiteral("9"), QStringLiteral("10")}));
    // An empty text has the type VT_BSTR and so counts as a value: it replaces Jones, where a
    // Variant without a type would have removed the entry.
    EXPECT_EQ(read.GetValue(QStringLiteral("10")).Type(), VT_BSTR);
    EXPECT_EQ(read.GetValue(QStringLiteral("10")).Text(), QString());
    EXPECT_FALSE(read.HasValue(QStringLiteral("8")));
}

// Sorting subjects by sort keys and tie-breaks, resolving subject sets, and the "has
// ordered" test.
#include "FakeJobApplication.h"
#include "TokenTestDoubles.h"

#include "document/Document.h"
#include "document/ItemsSet.h"
#include "document/SubjectOrder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tokentest;

namespace {

// One sort key in short form, so that a table row can give a whole sort order in one line.
// MakeSort turns it into the key layout of CItemsSort.
struct KeySpec
{
    std::int32_t type;
    const char *field;
    bool ascending;
    // Left out in most specs, which gives 0. It travels in the reserved member of the key and
    // reaches an own comparer as its param argument.
    std::int32_t param = 0;
};

// Fills the key slots from the front in list order, so the first spec is the strongest key. An
// empty list gives keyCount 0, which leaves the order to the tie-breaks alone. The list must not
// hold more specs than the keys array has slots, as the loop doesn't check.
CItemsSort MakeSort(std::initializer_list<KeySpec> keys)
{
    CItemsSort sort;
    std::size_t i = 0;
    for (const KeySpec &k : keys) {
        sort.keys[i].type = k.type;
        sort.keys[i].field = QString::fromLatin1(k.field);
        sort.keys[i].ascending = k.ascending ? 1 : 0;
        sort.keys[i].reserved = k.param;
        ++i;
    }
    // Counts specs of type 0 too, so a row can place an empty key before a used one and still have
    // the used one inside the count.
    sort.keyCount = std::int32_t(i);
    return sort;
}

// Orders subjects by their own label, last first, and remembers what it was given.
class LabelDescending : public IItemsSortComparer
{
public:
    explicit LabelDescending(CTheDocument &doc) : m_doc(doc) {}
    std::int32_t Compare(const QString &a, const QString &b, std::int32_t number, std::int32_t param) override
    {
        numbers.push_back(number);
        params.push_back(param);
        // The minus sign turns the order round: for labels z and x the plain comparison is
        // positive, the result negative, and z sorts first.
        return -QString::compare(m_doc.GetItemLabel(a), m_doc.GetItemLabel(b));
    }
    std::vector<std::int32_t> numbers, params;

private:
    // Only a reference is kept, so the document has to outlive the comparer. In the tests the
    // document belongs to the fixture and the comparer is a local of the test body.
    CTheDocument &m_doc;
};

// Four subjects whose labels order differently from their names:
//   label z: Abel, Carl   grade 2  home Beta (Room B)   image 5
//   label x: Berg, Anna   grade 2  home Alpha (Room A)  no image
//   label y: Cole, Dan    grade 1  no home              image 3
//   label w: Dunn, Eve    grade 3  home Alpha (Room A)  image 9 (primary), and image 2
class SubjectOrder : public ::testing::Test
{
protected:
    // Builds the field definitions first, then images, folders and subjects, because the later
    // values refer to the field ids f1, f2, f3 and r. If NewFile fails, the ASSERT leaves SetUp
    // and the test body doesn't run.
    void SetUp() override
    {
        ASSERT_TRUE(doc.NewFile());
        DETAILSDEF def;
        def.itemFields.Add(Field(QStringLiteral("f1"), QStringLiteral("Firstname"), DetailFieldText, DetailRoleFirstName));
        def.itemFields.Add(Field(QStringLiteral("f2"), QStringLiteral("Lastname"), DetailFieldText, DetailRoleLastName));
        def.itemFields.Add(Field(QStringLiteral("f3"), QStringLiteral("Grade"), DetailFieldInteger));
        def.folderFields.Add(Field(QStringLiteral("r"), QStringLiteral("Room")));
        doc.SetDetailsDef(def);

        images = std::make_shared<FakeImageStore>();
        for (int n : {2, 3, 5, 9}) {
            FakeImage image;
            image.number = n;
            // The display names run against the numbers: image 2 becomes IMG_8.jpg and image 9
            // becomes IMG_1.jpg. Sorting by name and sorting by number therefore give different
            // results, and a mix-up of the two keys shows.
            image.displayName = QStringLiteral("IMG_%1.jpg").arg(10 - n);
            images->images[QStringLiteral("I%1").arg(n)] = image;
        }
        images->count = 4;
        doc.SetImageLookup(images);

        // The rooms follow the folder names, A for Alpha and B for Beta, so the sort by Room and
        // the fallback to the folder name expect the same order.
        CDetailsValues roomA, roomB;
        roomA.SetValue(QStringLiteral("r"), Variant(QStringLiteral("A")));
        roomB.SetValue(QStringLiteral("r"), Variant(QStringLiteral("B")));
        alpha = doc.AddFolder(QString(), QStringLiteral("Alpha"), roomA);
        beta = doc.AddFolder(QString(), QStringLiteral("Beta"), roomB);

        a = Subject(beta, "z", "Carl", "Abel", 2, {{5, true}});
        b = Subject(alpha, "x", "Anna", "Berg", 2, {});
        c = Subject(QString(), "y", "Dan", "Cole", 1, {{3, false}});
        // The second image has a lower number than the primary one. If it counted, label w would
        // lead the sort by image number; the expected yzwx puts it after image 5. Label y shows
        // the other case: its image 3 isn't primary but still counts.
        d = Subject(alpha, "w", "Eve", "Dunn", 3, {{9, true}, {2, false}});
    }

    // Adds a subject and one match row for each pair of image number and primary flag, and returns
    // the new id. The subject has to be added first, since the rows point back to it by that id.
    // An empty home means no home folder, and empty rows mean a subject without images.
    QString Subject(const QString &home, const char *label, const char *first, const char *last, int grade,
                    std::initializer_list<std::pair<int, bool>> rows)
    {
        CDetailsValues values;
        values.SetValue(QStringLiteral("f1"), Variant(QString::fromLatin1(first)));
        values.SetValue(QStringLiteral("f2"), Variant(QString::fromLatin1(last)));
        values.SetValue(QStringLiteral("f3"), Variant(std::int32_t(grade)));
        const QString id = doc.AddItem(home, QString::fromLatin1(label), values);
        for (const auto &[number, primary] : rows) {
            CMatchTable::MATCH row;
            row.id = NewObjectIDText();
            row.number = number;
            row.with.kind = CMatchTable::KindSubject;
            row.with.id = id;
            row.flags = primary ? std::uint32_t(CMatchTable::FlagPrimary) : 0u;
            doc.MatchTable().Add(row);
        }
        return id;
    }

    // Collects the ids into a set, so SortItems gets no hint of the order in which the subjects
    // were added.
    ID_SET All()
    {
        ID_SET set;
        const ID_LIST ids = doc.GetItemIds();
        for (const QString &id : ids.Items())
            set.ids.insert(id);
        return set;
    }

    // Joins the labels in list order, so a whole sort result compares as one short string. An id
    // without a subject shows as a question mark instead of being looked up.
    QString Labels(const ID_LIST &ids)
    {
        QString out;
        for (const QString &id : ids.Items())
            out += doc.ItemExists(id) ? doc.GetItemLabel(id) : QStringLiteral("?");
        return out;
    }

    // Must stay above doc, which takes its address: members are built in this order and destroyed
    // in reverse, so the application exists for the document's whole life.
    FakeJobApplication app;
    CTheDocument doc{&app};
    std::shared_ptr<FakeImageStore> images;
    QString alpha, beta, a, b, c, d;
};

} // namespace

TEST_F(SubjectOrder, SortKeysAndTheirFallbacks)
{
    // The expected strings follow from the fixture. By name the order is Abel, Berg, Cole, Dunn,
    // so zxyw. Grade ascending puts Cole (1) first, then Abel and Berg (both 2) by name, then Dunn
    // (3), so yzxw. With Grade descending only the grades turn round and the tied pair stays z
    // before x, so wzxy.
    struct Row
    {
        const char *name;
        CItemsSort sort;
        const char *expected; // labels in sorted order
    } rows[] = {
        {"no keys: by name", MakeSort({}), "zxyw"},
        {"field ascending, ties by name", MakeSort({{1, "Grade", true}}), "yzxw"},
        {"field descending, ties still by ascending name", MakeSort({{1, "Grade", false}}), "wzxy"},
        {"field names ignore case", MakeSort({{1, "GRADE", true}}), "yzxw"},
        {"unknown field sorts by name key", MakeSort({{1, "Nickname", true}}), "zxyw"},
        {"unknown field descending: names once, descending", MakeSort({{1, "Nickname", false}}), "wyxz"},
        {"label pseudo field", MakeSort({{1, "{label}", true}}), "wxyz"},
        {"pseudo fields are spelt exactly", MakeSort({{1, "{Label}", true}}), "zxyw"},
        {"image number: without images last", MakeSort({{1, "{image:no}", true}}), "yzwx"},
        {"image number descending: without images first", MakeSort({{1, "{image:no}", false}}), "xwzy"},
        {"image display name", MakeSort({{1, "{image:tag}", true}}), "wzyx"},
        {"home folder field: without home last", MakeSort({{2, "Room", true}}), "xwzy"},
        {"home folder field descending", MakeSort({{2, "Room", false}}), "yzxw"},
        {"home folder name when no such folder field", MakeSort({{2, "Name", true}}), "xwzy"},
        {"two keys", MakeSort({{1, "Grade", true}, {1, "Lastname", false}}), "yxzw"},
        {"own key without a comparer is skipped", MakeSort({{256, "", true}}), "zxyw"},
        {"empty keys before a used one", MakeSort({{0, "Grade", true}, {1, "Grade", false}}), "wzxy"},
    };
    for (const Row &row : rows) {
        // Puts the row name into a failure message, which otherwise would show only the two label
        // strings.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Labels(doc.SortItems(All(), row.sort)), QString::fromLatin1(row.expected));
    }
}

// Key type 257 arrives at the comparer as number 1, and the 7 from the key spec arrives as param.
TEST_F(SubjectOrder, OwnComparerGetsItsNumberAndParam)
{
    LabelDescending comparer(doc);
    EXPECT_EQ(Labels(doc.SortItems(All(), MakeSort({{257, "", true, 7}}), &comparer)), QStringLiteral("zyxw"));
    // Without this the loop below would pass without a single check if the comparer were never
    // called.
    ASSERT_FALSE(comparer.numbers.empty());
    // Has to run before the second sort, which uses the same comparer with param 0 and would add
    // zeros to params.
    for (std::size_t i = 0; i < comparer.numbers.size(); ++i) {
        EXPECT_EQ(comparer.numbers[i], 1);
        EXPECT_EQ(comparer.params[i], 7);
    }
    // Descending reverses the comparer's answer.
    EXPECT_EQ(Labels(doc.SortItems(All(), MakeSort({{257, "", false}}), &comparer)), QStringLiteral("wxyz"));
}

TEST_F(SubjectOrder, TieBreaksAfterTheName)
{
    // Same name: the identifying text (all fields) decides, then the primary image.
    const QString s1 = Subject(QString(), "s1", "John", "Smith", 2, {});
    const QString s2 = Subject(QString(), "s2", "John", "Smith", 1, {});
    const QString s3 = Subject(QString(), "s3", "John", "Smith", 1, {{3, true}});
    // Primary image 2 puts s4 before s3 with image 3. By display name it would be the other way,
    // IMG_7 before IMG_8, so the number decides. s2 has no image and follows them, and s1 comes
    // last through its grade 2.
    const QString s4 = Subject(QString(), "s4", "John", "Smith", 1, {{2, true}});
    ID_SET set;
    for (const QString &id : {s1, s2, s3, s4})
        set.ids.insert(id);
    EXPECT_EQ(Labels(doc.SortItems(set, MakeSort({}))), QStringLiteral("s4s3s2s1"));

    // The keys are resolved once and handed to each CompareItems call, which takes them beside the
    // sort itself.
    const RESOLVED_SORT_KEYS keys = doc.ResolveSortKeys(MakeSort({}));
    const CItemsSort none = MakeSort({});
    EXPECT_EQ(doc.CompareItems(s2, s2, none, nullptr, keys), 0);
    // The two differ only in the image, and the one that has an image comes first. The exact
    // values -1 and 1 are expected here, not just the sign.
    EXPECT_EQ(doc.CompareItems(s3, s2, none, nullptr, keys), -1);
    EXPECT_EQ(doc.CompareItems(s2, s3, none, nullptr, keys), 1);
}

// The ids 9 and 10 belong to no subject. They stay in the result, and 9 comes before 10, where
// plain text order would put 10 first.
TEST_F(SubjectOrder, IdsThatAreNoSubjectsComeFirstInIdOrder)
{
    ID_SET set = All();
    set.ids.insert(QStringLiteral("9"));
    set.ids.insert(QStringLiteral("10"));
    const ID_LIST sorted = doc.SortItems(set, MakeSort({}));
    // An ASSERT, because the At calls below need these entries to exist.
    ASSERT_EQ(sorted.size(), 6u);
    EXPECT_EQ(sorted.At(0), QStringLiteral("9"));
    EXPECT_EQ(sorted.At(1), QStringLiteral("10"));
    EXPECT_EQ(Labels(sorted), QStringLiteral("??zxyw"));
}

// Shows what each key kind resolves to: a subject field name, matched without regard to case,
// gives the field's id and type, a pseudo field keeps its text, and a key of type 2 looks among
// the folder fields.
TEST_F(SubjectOrder, ResolveKeys)
{
    const RESOLVED_SORT_KEYS keys =
        doc.ResolveSortKeys(MakeSort({{1, "grade", true}, {1, "{image:tag}", true}, {2, "Room", true}, {2, "{label}", true}}));
    EXPECT_EQ(keys.keys[0].fieldId, QStringLiteral("f3"));
    EXPECT_EQ(keys.keys[0].fieldType, DetailFieldInteger);
    EXPECT_EQ(keys.keys[1].pseudo, QStringLiteral("{image:tag}"));
    EXPECT_EQ(keys.keys[2].fieldId, QStringLiteral("r"));
    EXPECT_TRUE(keys.keys[3].fieldId.isEmpty()); // pseudo fields are subject keys only
    EXPECT_TRUE(keys.keys[3].pseudo.isEmpty());
}

// An empty id in foldersIn stands for the root and takes in all subjects. Taking out Alpha then
// removes Berg although Beta holds it too, which leaves zy. In the third row Beta gives z and x, c
// adds y, and taking out a removes z, which leaves xy.
TEST_F(SubjectOrder, ResolveItemsSet)
{
    doc.AddItemToFolder(b, beta); // Berg is filed in both folders
    struct Row
    {
        const char *name;
        std::vector<QString> foldersIn, foldersOut, itemsIn, itemsOut;
        const char *all;           // labels, id order is not label order: compared as sets
        // Berg is the only subject without an image, so this is x when Berg is in the result and
        // empty otherwise.
        const char *withoutImages;
    } rows[] = {
        {"root in, folder out", {QString()}, {alpha}, {}, {}, "zy", ""},
        {"folder in takes its filed subjects", {beta}, {}, {}, {}, "zx", "x"},
        {"left out wins over taken", {beta}, {}, {c}, {a}, "xy", "x"},
        {"unknown ids add nothing", {QStringLiteral("NOPE")}, {}, {QStringLiteral("GHOST")}, {}, "", ""},
        {"the root out takes out nothing", {QString()}, {QString()}, {}, {}, "zxyw", "x"},
        {"subjects in alone", {}, {}, {d, b}, {}, "xw", "x"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        CItemsSet set;
        set.foldersIn = ID_LIST(row.foldersIn);
        set.foldersOut = ID_LIST(row.foldersOut);
        set.itemsIn = ID_LIST(row.itemsIn);
        set.itemsOut = ID_LIST(row.itemsOut);
        const RESOLVED_ITEMS_SET resolved = doc.ResolveItemsSet(set);
        // The set runs in id order, so the labels are sorted before joining. The expected letters
        // get the same sorting below, which lets the table list them in whatever order reads best.
        auto labels = [&](const ID_SET &ids) {
            QStringList out;
            for (const QString &id : ids.ids)
                out << doc.GetItemLabel(id);
            out.sort();
            return out.join(QString());
        };
        QStringList expectedAll;
        for (QChar ch : QString::fromLatin1(row.all))
            expectedAll << QString(ch);
        expectedAll.sort();
        EXPECT_EQ(labels(resolved.all), expectedAll.join(QString()));
        EXPECT_EQ(labels(resolved.withoutImages), QString::fromLatin1(row.withoutImages));
        EXPECT_FALSE(resolved.all.flag);
        // The set is in object-id order.
        EXPECT_TRUE(std::is_sorted(resolved.all.ids.begin(), resolved.all.ids.end(), ObjectIDLess()));
    }
}

TEST_F(SubjectOrder, HasOrderedByTheOptions)
{
    auto orders = std::make_shared<FakeOrders>();
    doc.SetOrdersService(orders);
    HAS_ORDERED_OPTIONS options;
    // The callback captures options by reference and copies it at each call, so assigning to the
    // local variable is enough to change what the document sees next.
    doc.SetHasOrderedOptions([&] { return options; });

    struct Row
    {
        const char *name;
        // Filled by position: test on, packs counted, ignored pack codes, composites counted,
        // groups counted. A new member in the middle of the struct would shift the values in these
        // rows.
        HAS_ORDERED_OPTIONS options;
        // Pack code and count. The codes differ in case from the ignore text in some rows, such as
        // sit against SIT, and are still expected to match.
        std::vector<std::pair<QString, std::int32_t>> packs;
        std::int32_t composites, groups;
        bool hasOrder;
        bool expected;
    } rows[] = {
        {"the test off", {false, true, QString(), true, true}, {{QStringLiteral("A"), 1}}, 1, 1, true, false},
        {"an ignored pack only", {true, true, QStringLiteral("SIT; ret"), false, false}, {{QStringLiteral("sit"), 2}}, 0, 0, true, false},
        {"ignored codes are trimmed", {true, true, QStringLiteral(" ret ;;SIT "), false, false}, {{QStringLiteral("RET"), 1}, {QStringLiteral("sit"), 1}}, 0, 0, true, false},
        {"a pack not ignored", {true, true, QStringLiteral("SIT; ret"), false, false}, {{QStringLiteral("sit"), 1}, {QStringLiteral("A"), 1}}, 0, 0, true, true},
        {"packs not counted", {true, false, QString(), false, false}, {{QStringLiteral("A"), 1}}, 0, 0, true, false},
        {"composites counted", {true, false, QString(), true, false}, {}, 2, 0, true, true},
        {"composites not counted", {true, false, QString(), false, true}, {}, 2, 0, true, false},
        {"groups counted", {true, false, QString(), false, true}, {}, 0, 1, true, true},
        {"no order", {true, true, QString(), true, true}, {}, 0, 0, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        options = row.options;
        // Drops the order of the row before, so that a row with hasOrder false really finds none
        // for this subject.
        orders->orders.clear();
        if (row.hasOrder) {
            FakeOrder order;
            order.packs = row.packs;
            order.composites = row.composites;
            order.groups = row.groups;
            orders->orders[a] = order;
        }
        EXPECT_EQ(doc.ItemHasOrdered(a), row.expected);
    }
    // The ignore list follows the option text when it changes.
    options = {true, true, QStringLiteral("sit"), false, false};
    FakeOrder order;
    order.packs = {{QStringLiteral("SIT"), 1}};
    orders->orders[a] = order;
    EXPECT_FALSE(doc.ItemHasOrdered(a));
    // Only the text changes, with no new call to SetHasOrderedOptions. A list split once from the
    // old text would still ignore SIT, and the last check would fail.
    options.packIgnore = QStringLiteral("ret");
    EXPECT_TRUE(doc.ItemHasOrdered(a));
}

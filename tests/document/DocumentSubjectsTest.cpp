// Subjects of a job: events and the modified flag of each change, filing and home folders,
// labels, values set from text, the name-key and unique-id caches, and images by the match
// table.
#include "FoldersTestSupport.h"

#include "CollectionsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using folderstest::FakeImages;
using folderstest::FolderEventLog;

namespace {

// The role defaults to none, which leaves a plain field such as Teacher that can be found only by
// id, name or position.
CDetailsFields::FIELD SubjectField(const char *id, const char *name, std::int32_t role = DetailRoleNone)
{
    CDetailsFields::FIELD f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(name);
    f.special = role;
    return f;
}

// Subject fields Last (role 3), First (2), Middle (4), ID (6), Teacher, Room.
void AddSubjectFields(CTheDocument &doc)
{
    // The order of these calls matters to other tests: it gives the fields positions 1 to 6, which
    // "3%Smith" refers to, and the order in which the default tag text lists the values.
    doc.ItemFields().Add(SubjectField("L", "Lastname", DetailRoleLastName));
    doc.ItemFields().Add(SubjectField("F", "Firstname", DetailRoleFirstName));
    doc.ItemFields().Add(SubjectField("M", "Middlename", DetailRoleMiddleName));
    doc.ItemFields().Add(SubjectField("U", "ID", DetailRoleUniqueId));
    doc.ItemFields().Add(SubjectField("T", "Teacher"));
    doc.ItemFields().Add(SubjectField("R", "Room"));
}

// The first text of each pair is the field's id, such as "L", not its name "Lastname". Each value
// is stored as a text Variant, and fields not listed get no value at all.
CDetailsValues SubjectValues(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    CDetailsValues v;
    for (const auto &[field, text] : entries)
        v.SetValue(QString::fromLatin1(field), Variant(QString::fromLatin1(text)));
    return v;
}

} // namespace

// Each case runs one change on a fresh job and compares the complete list of events, so an extra,
// missing or reordered event fails. Details come first, then the general ItemEvent and, where a
// folder is concerned, FolderEvent; setting a home folder raises just the one event.
TEST(DocumentSubjects, EachOperationFiresItsEventsThenMarksTheJobModified)
{
    // "$S" is the subject, "$F" its home folder, "$G" another folder.
    struct Case {
        const char *name;
        // Gets the ids as arguments because they exist only once the loop has built the job for
        // the case.
        std::function<void(CTheDocument &, const QString &s, const QString &f, const QString &g)> change;
        // Written with the placeholders, which the loop replaces by real ids. An empty list means
        // that the call must be silent, and in those cases the modified flag must stay clear too.
        QStringList expected;
        bool modified;
    };
    // Repeating what is already there is not treated alike: SetItemValues and SetItemRetouch fire
    // and mark the job even when nothing differs, while SetItemValue with the stored value does
    // neither. When all labels are removed, the folder argument in the events is empty.
    const std::vector<Case> cases = {
        {"add at the root",
         [](CTheDocument &d, auto &, auto &, auto &) { d.AddItem(QString(), QStringLiteral("X"), {}); },
         {QStringLiteral("AddItemEvent(*)"), QStringLiteral("ItemEvent")}, true},
        {"add in a home folder",
         [](CTheDocument &d, auto &, auto &, const QString &g) { d.AddItem(g, QStringLiteral("X"), {}); },
         {QStringLiteral("AddItemEvent(*)"), QStringLiteral("ItemEvent"), QStringLiteral("FolderEvent")}, true},
        {"file in a folder",
         [](CTheDocument &d, const QString &s, auto &, const QString &g) { d.AddItemToFolder(s, g); },
         {QStringLiteral("ItemAddFolderEvent($S,$G)"), QStringLiteral("ItemFolderEvent($S,$G)"), QStringLiteral("ItemEvent"),
          QStringLiteral("FolderEvent")}, true},
        {"file in the root does nothing",
         [](CTheDocument &d, const QString &s, auto &, auto &) { d.AddItemToFolder(s, QString()); }, {}, false},
        {"unfile from the root does nothing",
         [](CTheDocument &d, const QString &s, auto &, auto &) { d.RemoveItemFromFolder(s, QString()); }, {}, false},
        {"unfile",
         [](CTheDocument &d, const QString &s, const QString &f, auto &) { d.RemoveItemFromFolder(s, f); },
         {QStringLiteral("ItemRemoveFolderEvent($S,$F)"), QStringLiteral("ItemFolderEvent($S,$F)"), QStringLiteral("ItemEvent"),
          QStringLiteral("FolderEvent")}, true},
        {"home folder",
         [](CTheDocument &d, const QString &s, auto &, const QString &g) { d.SetItemHomeFolder(s, g); },
         {QStringLiteral("ItemFolderEvent($S,$G)")}, true},
        {"add a label",
         [](CTheDocument &d, const QString &s, const QString &f, auto &) { d.AddItemRelationship(s, f); },
         {QStringLiteral("ItemAddRelationshipEvent($S,$F)"), QStringLiteral("ItemRelationshipEvent($S,$F)"),
          QStringLiteral("ItemEvent"), QStringLiteral("FolderEvent")}, true},
        {"set a label",
         [](CTheDocument &d, const QString &s, const QString &f, auto &) { d.SetItemRelationship(s, f, QStringLiteral("Cpt")); },
         {QStringLiteral("ItemSetRelationshipEvent($S,$F)"), QStringLiteral("ItemRelationshipEvent($S,$F)"),
          QStringLiteral("ItemEvent"), QStringLiteral("FolderEvent")}, true},
        {"remove a label: ItemFolderEvent, not ItemRelationshipEvent",
         [](CTheDocument &d, const QString &s, const QString &f, auto &) { d.RemoveItemRelationship(s, f); },
         {QStringLiteral("ItemRemoveRelationshipEvent($S,$F)"), QStringLiteral("ItemFolderEvent($S,$F)"),
          QStringLiteral("ItemEvent"), QStringLiteral("FolderEvent")}, true},
        {"remove all labels",
         [](CTheDocument &d, const QString &s, auto &, auto &) { d.RemoveItemRelationships(s); },
         {QStringLiteral("ItemRemoveRelationshipEvent($S,)"), QStringLiteral("ItemFolderEvent($S,)"),
          QStringLiteral("ItemEvent"), QStringLiteral("FolderEvent")}, true},
        {"remove",
         [](CTheDocument &d, const QString &s, auto &, auto &) { d.RemoveItem(s); },
         {QStringLiteral("RemoveItemEvent($S)"), QStringLiteral("ItemEvent"), QStringLiteral("FolderEvent")}, true},
        {"own label",
         [](CTheDocument &d, const QString &s, auto &, auto &) { d.SetItemLabel(s, QStringLiteral("New")); },
         {QStringLiteral("ChangeItemEvent($S)"), QStringLiteral("ItemEvent")}, true},
        {"the same values still fire",
         [](CTheDocument &d, const QString &s, auto &, auto &) { d.SetItemValues(s, d.ItemValues(s)); },
         {QStringLiteral("ChangeItemEvent($S)"), QStringLiteral("ItemEvent")}, true},
        {"a changed value",
         [](CTheDocument &d, const QString &s, auto &, auto &) { d.SetItemValue(s, QStringLiteral("L"), Variant(QStringLiteral("Jones"))); },
         {QStringLiteral("ChangeItemEvent($S)"), QStringLiteral("ItemEvent")}, true},
        {"the stored value raises nothing",
         [](CTheDocument &d, const QString &s, auto &, auto &) { d.SetItemValue(s, QStringLiteral("L"), Variant(QStringLiteral("Smith"))); },
         {}, false},
        {"retouch, also unchanged",
         [](CTheDocument &d, const QString &s, auto &, auto &) { d.SetItemRetouch(s, false); },
         {QStringLiteral("ItemRetouchChangeEvent($S)"), QStringLiteral("ChangeItemEvent($S)"), QStringLiteral("ItemEvent")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CTheDocument doc;
        AddSubjectFields(doc);
        const QString f = doc.AddFolder(QString(), QStringLiteral("F"), {});
        const QString g = doc.AddFolder(QString(), QStringLiteral("G"), {});
        // The subject starts filed and at home in F with the last name Smith, so that unfiling has
        // something to remove and setting "Smith" again meets the stored value.
        const QString s = doc.AddItem(f, QStringLiteral("Own"), SubjectValues({{"L", "Smith"}}));
        // Gives the cases that change or remove labels an existing label to work on.
        doc.SetItemRelationship(s, f, QStringLiteral("Label"));
        // Building the job has already marked it modified. The flag is cleared and the log
        // attached only now, so that both show the effect of the tested change alone.
        doc.SetModified(false);
        FolderEventLog log(doc);
        c.change(doc, s, f, g);
        QStringList expected;
        // Taken by value, since replace alters the string in place and the case table is const.
        // "ItemFolderEvent($S,$G)" becomes the same text with the ids of the subject and of G.
        for (QString e : c.expected)
            expected << e.replace(QStringLiteral("$S"), s).replace(QStringLiteral("$F"), f).replace(QStringLiteral("$G"), g);
        QStringList got = log.names;
        // A new subject's id is not known beforehand.
        for (QString &e : got)
            if (e.startsWith(QStringLiteral("AddItemEvent(")))
                e = QStringLiteral("AddItemEvent(*)");
        EXPECT_EQ(got, expected);
        // Together with the next check this fixes the order: the flag is still clear while the
        // events go out and is set afterwards.
        EXPECT_FALSE(log.modifiedDuring);
        EXPECT_EQ(doc.IsModified(), c.modified);
    }
}

// Follows one subject through filing, home folder and labels, three separate relations to a
// folder. The steps build on each other, so moving one changes what the later checks mean.
TEST(DocumentSubjects, FilingHomeFoldersAndLabels)
{
    CTheDocument doc;
    const QString f = doc.AddFolder(QString(), QStringLiteral("F"), {});
    const QString g = doc.AddFolder(QString(), QStringLiteral("G"), {});

    const QString unfiled = doc.AddItem(QString(), QStringLiteral("U"), {});
    EXPECT_FALSE(doc.HasItemHomeFolder(unfiled));
    EXPECT_TRUE(doc.GetItemFolderIds(unfiled).empty());

    // Adding a subject with a folder does two things at once: it files the subject there and makes
    // that folder its home.
    const QString s = doc.AddItem(f, QStringLiteral("S"), {});
    EXPECT_EQ(doc.GetItemHomeFolder(s), f);
    EXPECT_TRUE(doc.IsItemInFolder(s, f));
    EXPECT_EQ(doc.GetItemIdsWithoutHomeFolder().Items(), std::vector<QString>{unfiled});

    // A home folder is not a filing.
    doc.SetItemHomeFolder(unfiled, g);
    EXPECT_FALSE(doc.IsItemInFolder(unfiled, g));
    EXPECT_EQ(doc.GetItemHomeFolder(unfiled), g);
    // An empty folder id clears the home folder instead of naming the root as one.
    doc.SetItemHomeFolder(unfiled, QString());
    EXPECT_FALSE(doc.HasItemHomeFolder(unfiled));

    // Unfiling from another folder keeps the home; from the home folder clears it.
    doc.AddItemToFolder(s, g);
    // Filed twice on purpose: the second call must not add a second pair, or one unfiling would
    // leave the subject in the folder.
    doc.AddItemToFolder(s, g);
    EXPECT_EQ(doc.GetFolderItemIds(g).Items(), std::vector<QString>{s}) << "no second pair";
    doc.RemoveItemFromFolder(s, g);
    EXPECT_EQ(doc.GetItemHomeFolder(s), f);
    doc.RemoveItemFromFolder(s, f);
    EXPECT_FALSE(doc.HasItemHomeFolder(s));

    // An existing label survives AddItemRelationship.
    doc.SetItemRelationship(s, g, QStringLiteral("Captain"));
    // The subject is filed nowhere by now, so this also shows that a label needs no filing. Adding
    // only makes sure a label exists; SetItemRelationship is the call that replaces its text.
    doc.AddItemRelationship(s, g);
    EXPECT_EQ(doc.GetItemRelationship(s, g), QStringLiteral("Captain"));
    doc.AddItemRelationship(s, f);
    EXPECT_TRUE(doc.HasItemRelationship(s, f));
    // A label that was just added has an empty text, the same result as for a missing one. Only
    // HasItemRelationship tells the two apart.
    EXPECT_EQ(doc.GetItemRelationship(s, f), QString());
    EXPECT_EQ(doc.GetItemRelationship(s, QStringLiteral("no such name")), QString()) << "no error for a missing one";
    doc.RemoveItemRelationships(s);
    EXPECT_TRUE(doc.GetItemRelationshipNames(s).empty());

    // Removing a subject takes its filing, home and labels.
    doc.AddItemToFolder(s, g);
    doc.SetItemHomeFolder(s, g);
    doc.SetItemRelationship(s, g, QStringLiteral("Cpt"));
    doc.RemoveItem(s);
    EXPECT_FALSE(doc.ItemExists(s));
    EXPECT_TRUE(doc.GetFolderItemIds(g).empty());
    // Asking for the home folder of a removed subject gives an empty id and does not throw, unlike
    // asking for its label or name key.
    EXPECT_EQ(doc.GetItemHomeFolder(s), QString());
    EXPECT_TRUE(doc.GetRelationshipItemIds(g).empty());
}

// The subject must be checked before anything is announced or stored, so a refused call leaves no
// event and no modified flag behind. The expected texts pair the error code with a number that
// depends on the call: 310 for removing, 184 for the label and 151 for the others here.
TEST(DocumentSubjects, UnknownSubjectsThrowBeforeAnyChange)
{
    using collections_test::Thrown;
    CTheDocument doc;
    AddSubjectFields(doc);
    doc.SetModified(false);
    FolderEventLog log(doc);
    const QString x = QStringLiteral("ghost");
    EXPECT_EQ(Thrown([&] { doc.RemoveItem(x); }), "E_INVALIDARG 310");
    EXPECT_EQ(Thrown([&] { doc.SetItemLabel(x, QStringLiteral("L")); }), "E_INVALIDARG 184");
    EXPECT_EQ(Thrown([&] { doc.SetItemValues(x, {}); }), "E_INVALIDARG 151");
    EXPECT_EQ(Thrown([&] { doc.SetItemValue(x, QStringLiteral("L"), Variant(QStringLiteral("a"))); }), "E_INVALIDARG 151");
    // For a known subject "%x" is quietly ignored, yet here it throws: the subject is checked
    // before the text is looked at.
    EXPECT_EQ(Thrown([&] { doc.SetItemFieldFromText(x, QStringLiteral("%x")); }), "E_INVALIDARG 151");
    EXPECT_EQ(Thrown([&] { doc.SetItemRetouch(x, true); }), "E_INVALIDARG 151");
    EXPECT_EQ(Thrown([&] { doc.GetItemLabel(x); }), "E_INVALIDARG 151");
    EXPECT_EQ(Thrown([&] { doc.GetItemNameKey(x); }), "E_INVALIDARG 151");
    EXPECT_TRUE(log.names.isEmpty());
    EXPECT_FALSE(doc.IsModified());
    // These three getters are lenient: an unknown subject gives false or an empty text, where
    // GetItemLabel and GetItemNameKey throw.
    EXPECT_FALSE(doc.GetItemRetouch(x));
    EXPECT_EQ(doc.GetItemTagText(x), QString());
    EXPECT_EQ(doc.GetItemMatchTableText(x, QString()), QString());
}

// The part before "%" picks the field by name, regardless of case, or by its position counted from
// 1, and the rest is the new value. "3%Smith" sets the third field, M. With six fields, 0 and 7
// are out of range and change nothing, just like an empty or unknown name.
TEST(DocumentSubjects, FieldFromText)
{
    struct Case {
        const char *text;
        const char *field; // "" when nothing may change
        // Null marks the case where the field is found but the text after "%" is empty.
        const char *value;
    } cases[] = {
        {"Teacher%Smith", "T", "Smith"}, {"teacher%Jones", "T", "Jones"}, {"3%Smith", "M", "Smith"},
        {"1%", "L", nullptr},            {"%x", "", nullptr},             {"0%x", "", nullptr},
        {"7%x", "", nullptr},            {"Nobody%x", "", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        CTheDocument doc;
        AddSubjectFields(doc);
        // Each field that a case can set begins as "Old", so both a wrong target and a lost value
        // would show.
        const CDetailsValues before = SubjectValues({{"L", "Old"}, {"T", "Old"}, {"M", "Old"}});
        const QString s = doc.AddItem(QString(), QString(), before);
        doc.SetModified(false);
        doc.SetItemFieldFromText(s, QString::fromLatin1(c.text));
        if (!*c.field) {
            // Compares all values at once, so a text that names no field must not have touched any
            // other field either.
            EXPECT_EQ(doc.ItemValues(s), before);
            EXPECT_FALSE(doc.IsModified());
        } else if (c.value) {
            EXPECT_EQ(doc.GetItemValue(s, QString::fromLatin1(c.field)), Variant(QString::fromLatin1(c.value)));
        } else {
            // An empty text is a text value, not the removal of the value.
            EXPECT_TRUE(doc.ItemValues(s).HasValue(QString::fromLatin1(c.field)));
            // Checking the type tells an empty text from an empty Variant, which a look at the
            // text alone could confuse.
            EXPECT_EQ(doc.GetItemValue(s, QString::fromLatin1(c.field)).Type(), VT_BSTR);
        }
    }
}

TEST(DocumentSubjects, NameKeysAreCachedUntilTheSubjectChanges)
{
    CTheDocument doc;
    AddSubjectFields(doc);
    const QString s = doc.AddItem(QString(), QString(), SubjectValues({{"L", "Van Dyke-Jones"}, {"F", "J.P."}}));
    // The key is last, first and middle name with a tab between them, and spaces, hyphens and
    // periods dropped: "J.P." becomes "JP". The missing middle name still leaves its tab, so the
    // parts keep their places.
    EXPECT_EQ(doc.GetItemNameKey(s), QStringLiteral("VanDykeJones\tJP\t"));
    EXPECT_EQ(doc.GetItemLastName(s), QStringLiteral("Van Dyke-Jones"));
    // The key was read just before, so it is already cached; changing a value through the document
    // has to drop it.
    doc.SetItemValue(s, QStringLiteral("M"), Variant(QStringLiteral("Anne Marie")));
    EXPECT_EQ(doc.GetItemNameKey(s), QStringLiteral("VanDykeJones\tJP\tAnneMarie"));
    // A change behind the document's back is not seen until the caches are reset.
    doc.GetItemsList().SetValue(s, QStringLiteral("F"), Variant(QStringLiteral("Kim")));
    EXPECT_EQ(doc.GetItemNameKey(s), QStringLiteral("VanDykeJones\tJP\tAnneMarie"));
    // Needed after a change made directly on the subjects list, which bypasses the document and
    // leaves the old key in place.
    doc.ClearItemCaches();
    EXPECT_EQ(doc.GetItemNameKey(s), QStringLiteral("VanDykeJones\tKim\tAnneMarie"));
}

// Searches alternate with changes on purpose. Each search may fill the cache, so the next change,
// removal or addition has to be reflected in it.
TEST(DocumentSubjects, UniqueIdSearchFollowsChanges)
{
    CTheDocument doc;
    AddSubjectFields(doc);
    const QString s = doc.AddItem(QString(), QString(), SubjectValues({{"U", "A17"}}));
    const QString twin1 = doc.AddItem(QString(), QString(), SubjectValues({{"U", "T5"}}));
    // Differs from its twin only in case. Ids are compared without regard to case, and a shared id
    // returns both subjects, not just the first.
    const QString twin2 = doc.AddItem(QString(), QString(), SubjectValues({{"U", "t5"}}));
    EXPECT_EQ(doc.FindItemsByUniqueId(QStringLiteral("a17")).Items(), std::vector<QString>{s});
    doc.SetItemValue(s, QStringLiteral("U"), Variant(QStringLiteral("B02")));
    EXPECT_EQ(doc.FindItemsByUniqueId(QStringLiteral("b02")).Items(), std::vector<QString>{s});
    EXPECT_TRUE(doc.FindItemsByUniqueId(QStringLiteral("A17")).empty());
    const std::vector<QString> twins = doc.FindItemsByUniqueId(QStringLiteral("T5")).Items();
    // Compared as sets because the test does not prescribe the order in which twins are returned.
    EXPECT_EQ(std::set<QString>(twins.begin(), twins.end()), (std::set<QString>{twin1, twin2}));
    doc.RemoveItem(s);
    // Searched while no subject has the id, so that the empty answer is what the following
    // addition must replace.
    EXPECT_TRUE(doc.FindItemsByUniqueId(QStringLiteral("B02")).empty());
    const QString added = doc.AddItem(QString(), QString(), SubjectValues({{"U", "B02"}}));
    EXPECT_EQ(doc.FindItemsByUniqueId(QStringLiteral("B02")).Items(), std::vector<QString>{added});
}

// The search has three steps and stops at the first that finds something: subjects with that label
// in the folder, then subjects of that name at home in the folder, then subjects of that name
// anywhere. Case is ignored throughout.
TEST(DocumentSubjects, FindItemsWithLabelPrefersTheLabelInTheFolder)
{
    CTheDocument doc;
    const QString f = doc.AddFolder(QString(), QStringLiteral("F"), {});
    const QString g = doc.AddFolder(QString(), QStringLiteral("G"), {});
    const QString atHome = doc.AddItem(f, QStringLiteral("Smith"), {});
    const QString labelled = doc.AddItem(QString(), QStringLiteral("Other"), {});
    // Makes this subject match "Smith" only by its label in F, as its own label is "Other".
    doc.SetItemRelationship(labelled, f, QStringLiteral("SMITH"));
    const QString elsewhere = doc.AddItem(g, QStringLiteral("Jones"), {});

    // The other subject is called Smith and is at home in F, but it is left out: a label found in
    // the folder ends the search.
    EXPECT_EQ(doc.FindItemsWithLabel(f, QStringLiteral("Smith")).Items(), std::vector<QString>{labelled});
    // The label "SMITH" counts only in F, so the labelled subject does not turn up when the search
    // is made in G.
    EXPECT_EQ(doc.FindItemsWithLabel(g, QStringLiteral("smith")).Items(), std::vector<QString>{atHome})
        << "no label in g, nobody called Smith at home in g: every Smith";
    EXPECT_EQ(doc.FindItemsWithLabel(g, QStringLiteral("JONES")).Items(), std::vector<QString>{elsewhere});
    doc.RemoveItemRelationship(labelled, f);
    // With the label gone, the same search falls through to the subject at home in F.
    EXPECT_EQ(doc.FindItemsWithLabel(f, QStringLiteral("Smith")).Items(), std::vector<QString>{atHome});
    EXPECT_TRUE(doc.FindItemsWithLabel(f, QStringLiteral("Nobody")).empty());
}

TEST(DocumentSubjects, TagTextsDefaultToEveryFieldValue)
{
    CTheDocument doc;
    AddSubjectFields(doc);
    const QString s = doc.AddItem(QString(), QString(), SubjectValues({{"L", "Smith"}, {"F", "John"}}));
    // All six fields take part in their order, joined by a comma and a space. Only the first two
    // have values, so the four others leave empty places at the end.
    EXPECT_EQ(doc.GetItemTagText(s), QStringLiteral("Smith, John, , , , "));
    EXPECT_EQ(doc.GetItemMatchTableText(s, QString()), doc.GetItemTagText(s));
    // Pair 1 holds the tag text, in which "@" and a field name stand for the value. The change
    // takes effect on the next read; unlike the name keys it needs no reset.
    doc.GetItemTags().pairs[1].text = QStringLiteral("@Firstname @Lastname");
    EXPECT_EQ(doc.GetItemTagText(s), QStringLiteral("John Smith"));
    EXPECT_EQ(doc.GetItemMatchTableText(s, QString()), QStringLiteral("John Smith"));
    // Pair 2 is the match table's own text. While it was empty, GetItemMatchTableText fell back on
    // the tag text; once set, it takes precedence.
    doc.GetItemTags().pairs[2].text = QStringLiteral("@Lastname only");
    EXPECT_EQ(doc.GetItemMatchTableText(s, QString()), QStringLiteral("Smith only"));
}

// The two images bring five pose names, front, 10, 07, 7 and 2, of which the set keeps four. By
// plain text "10" would sort before "2".
TEST(DocumentSubjects, ItemPosesCompareAsPoseNames)
{
    CTheDocument doc;
    auto images = std::make_shared<FakeImages>();
    images->Add(3, {QStringLiteral("front"), QStringLiteral("10"), QStringLiteral("07")});
    images->Add(8, {QStringLiteral("7"), QStringLiteral("2")});
    doc.SetImageLookup(images);
    const QString s = doc.AddItem(QString(), QString(), {});
    int n = 1;
    // Links both images to the subject by rows of the match table, since the poses are found
    // through the rows and not stored with the subject.
    for (const std::int32_t number : {3, 8}) {
        CMatchTable::MATCH m;
        m.id = QStringLiteral("R%1").arg(n++);
        m.number = number;
        m.with = {CMatchTable::KindSubject, s, {}};
        doc.MatchTable().Add(m);
    }
    const CTheDocument::POSE_SET poses = doc.GetItemPoses(s);
    // "07" and "7" are one name; numbers come first by value, then texts.
    const std::vector<QString> order(poses.begin(), poses.end());
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], QStringLiteral("2"));
    // Compared as a number because either spelling, "07" or "7", may be the one the set kept.
    EXPECT_EQ(order[1].toInt(), 7);
    EXPECT_EQ(order[2], QStringLiteral("10"));
    EXPECT_EQ(order[3], QStringLiteral("front"));
    // Lookup uses the set's own comparison, so both spellings are found although only one is
    // stored.
    EXPECT_TRUE(poses.count(QStringLiteral("7")) && poses.count(QStringLiteral("07")));
}

TEST(DocumentSubjects, ImagesThroughTheMatchTable)
{
    CTheDocument doc;
    auto images = std::make_shared<FakeImages>();
    images->Add(3, {QStringLiteral("Pose A")});
    images->Add(8, {QStringLiteral("Pose B")});
    images->Add(9, {QStringLiteral("Pose A"), QStringLiteral("Pose C")});
    doc.SetImageLookup(images);
    const QString s = doc.AddItem(QString(), QString(), {});
    const QString bare = doc.AddItem(QString(), QString(), {});
    // The rows become R1 to R4: image 3, a blank row with number 0, image 8 as the primary, and
    // image 9. The blank row lies before the primary one so that the walk from the end does not
    // reach it.
    const std::pair<std::int32_t, bool> rows[] = {{3, false}, {0, false}, {8, true}, {9, false}};
    int n = 1;
    for (const auto &[number, primary] : rows) {
        CMatchTable::MATCH m;
        m.id = QStringLiteral("R%1").arg(n++);
        m.number = number;
        m.with = {CMatchTable::KindSubject, s, {}};
        m.flags = primary ? std::uint32_t(CMatchTable::FlagPrimary) : 0u;
        doc.MatchTable().Add(m);
    }
    const CTheDocument::ITEM_IMAGE_STATS stats = doc.GetItemImageStats(s);
    // From the end the walk counts image 9 and then image 8, which is primary, and stops. Image 3
    // is never reached, so this is not the total number of images.
    EXPECT_EQ(stats.count, 2);
    EXPECT_TRUE(stats.hasPrimary);
    EXPECT_FALSE(stats.hasBlank) << "the walk from the end stops at the primary image";
    EXPECT_TRUE(doc.ItemHasImages(s));
    EXPECT_FALSE(doc.ItemHasImages(bare));
    EXPECT_EQ(doc.GetItemPrimaryImage(s), QStringLiteral("I8"));
    // Unlike the statistics, the list of ids covers all rows, in row order, and leaves out the
    // blank one.
    EXPECT_EQ(doc.GetItemImageIds(s).Items(), (std::vector<QString>{QStringLiteral("I3"), QStringLiteral("I8"), QStringLiteral("I9")}));
    // Pose A belongs to images 3 and 9 but appears once, and image 9 adds its second pose.
    EXPECT_EQ(doc.GetItemPoses(s), (CTheDocument::POSE_SET{QStringLiteral("Pose A"), QStringLiteral("Pose B"), QStringLiteral("Pose C")}));

    // Attached only now, since the rows were added above and just the clearing of the flags is to
    // be logged.
    FolderEventLog log(doc);
    doc.ClearItemPrimaryFlags(s);
    EXPECT_EQ(log.names, QStringList{QStringLiteral("MatchChangedEvent(R3)")}) << "only the flagged row changes";
    const CTheDocument::ITEM_IMAGE_STATS after = doc.GetItemImageStats(s);
    // Without a primary image nothing stops the walk, so it now counts images 9, 8 and 3 and
    // passes the blank row as well.
    EXPECT_EQ(after.count, 3);
    EXPECT_FALSE(after.hasPrimary);
    EXPECT_TRUE(after.hasBlank);
}

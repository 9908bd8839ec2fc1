// The folder tree of a job: events and the modified flag of each change, the checks and
// queries, removing a subtree, and a folder's primary image.
#include "FoldersTestSupport.h"

#include "CollectionsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using folderstest::FakeImages;
using folderstest::FolderEventLog;

namespace {

CDetailsValues Values(const QString &field, const QString &text)
{
    CDetailsValues v;
    v.SetValue(field, Variant(text));
    return v;
}

// Ids are generated while the test runs, so expected events are written with placeholders and
// filled in later. Each occurrence is replaced: "MoveFolderEvent($B,,$A)" gets both ids, and the
// empty place between them is B's old parent, the root.
QString Rep(const QString &pattern, const std::map<QString, QString> &ids)
{
    QString out = pattern;
    for (const auto &[name, id] : ids)
        out.replace(name, id);
    return out;
}

} // namespace

// Compares operations that look alike but differ in what they announce. Moving a folder to the
// parent it already has is silent, renaming it to its present name still counts as a change, and
// new values raise one event without the general FolderEvent.
TEST(DocumentFolders, EachChangeFiresItsEventsThenMarksTheJobModified)
{
    struct Case {
        const char *name;
        // The map is passed by reference and is not const because the adding cases store the id of
        // the new folder in it under "$N".
        std::function<void(CTheDocument &, std::map<QString, QString> &)> change;
        QStringList expected; // "$A" stands for folder A's id, "$B" for B's, "$N" for a new one
        bool modified;
    };
    const std::vector<Case> cases = {
        {"add under the root",
         [](CTheDocument &d, auto &ids) { ids[QStringLiteral("$N")] = d.AddFolder(QString(), QStringLiteral("New"), {}); },
         {QStringLiteral("AddFolderEvent($N)"), QStringLiteral("FolderEvent")},
         true},
        {"add under a folder",
         [](CTheDocument &d, auto &ids) { ids[QStringLiteral("$N")] = d.AddFolder(ids[QStringLiteral("$A")], QStringLiteral("Sub"), {}); },
         {QStringLiteral("AddFolderEvent($N)"), QStringLiteral("FolderEvent")},
         true},
        {"move to another parent",
         [](CTheDocument &d, auto &ids) { d.MoveFolder(ids[QStringLiteral("$B")], ids[QStringLiteral("$A")]); },
         {QStringLiteral("MoveFolderEvent($B,,$A)"), QStringLiteral("FolderEvent")},
         true},
        {"move to the same parent is silent",
         [](CTheDocument &d, auto &ids) { d.MoveFolder(ids[QStringLiteral("$B")], QString()); },
         {},
         false},
        {"rename to the same name still fires",
         [](CTheDocument &d, auto &ids) { d.RenameFolder(ids[QStringLiteral("$A")], QStringLiteral("A")); },
         {QStringLiteral("RenameFolderEvent($A)"), QStringLiteral("FolderEvent")},
         true},
        {"values fire FolderChangedEvent alone",
         [](CTheDocument &d, auto &ids) { d.SetFolderValues(ids[QStringLiteral("$A")], d.GetFolderValues(ids[QStringLiteral("$A")])); },
         {QStringLiteral("FolderChangedEvent($A)")},
         true},
        {"remove a folder without sub-folders: no brackets",
         [](CTheDocument &d, auto &ids) { d.RemoveFolder(ids[QStringLiteral("$B")]); },
         {QStringLiteral("RemoveFolderEvent($B)"), QStringLiteral("FolderEvent")},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CTheDocument doc;
        std::map<QString, QString> ids;
        ids[QStringLiteral("$A")] = doc.AddFolder(QString(), QStringLiteral("A"), {});
        ids[QStringLiteral("$B")] = doc.AddFolder(QString(), QStringLiteral("B"), {});
        // Adding the two folders has marked the job as modified. The flag is lowered and the log
        // attached only now, so what follows comes from the change under test.
        doc.SetModified(false);
        FolderEventLog log(doc);
        c.change(doc, ids);
        QStringList expected;
        // The placeholders can be filled only after the change has run, since "$N" has no id
        // before that.
        for (const QString &e : c.expected)
            expected << Rep(e, ids);
        EXPECT_EQ(log.names, expected);
        EXPECT_FALSE(log.modifiedDuring) << "sinks see the flag before it is set";
        EXPECT_EQ(doc.IsModified(), c.modified);
    }
}

TEST(DocumentFolders, TreeQueriesAndRecords)
{
    CDetailsValues values = Values(QStringLiteral("F1"), QStringLiteral("Room 4"));
    CTheDocument doc;
    const QString a = doc.AddFolder(QString(), QStringLiteral("A"), values);
    const QString b = doc.AddFolder(a, QStringLiteral("B"), {});
    const QString c = doc.AddFolder(QString(), QStringLiteral("C"), {});

    EXPECT_EQ(doc.GetFolderIds().Items(), (std::vector<QString>{a, b, c})) << "the order of adding";
    EXPECT_EQ(doc.GetParentFolderId(a), QString());
    EXPECT_EQ(doc.GetParentFolderId(b), a);
    // An unknown id gives the same empty answer as a folder under the root. FolderExists is needed
    // to tell the two apart.
    EXPECT_EQ(doc.GetParentFolderId(QStringLiteral("unknown")), QString());
    EXPECT_EQ(doc.GetSubFolderIds(a).Items(), std::vector<QString>{b});
    const std::vector<QString> top = doc.GetSubFolderIds(QString()).Items();
    // Compared as sets because the test does not rely on an order among the folders under one
    // parent.
    EXPECT_EQ(std::set<QString>(top.begin(), top.end()), (std::set<QString>{a, c}));
    EXPECT_EQ(doc.GetFolderName(b), QStringLiteral("B"));
    // The folder keeps a handle to the same body and makes no copy of it when it is added.
    EXPECT_TRUE(doc.GetFolderValues(a).SharesBodyWith(values));
    EXPECT_EQ(doc.GetFolderValue(a, QStringLiteral("F1")), Variant(QStringLiteral("Room 4")));

    // Replacing the values shares the given body.
    CDetailsValues other = Values(QStringLiteral("F1"), QStringLiteral("Room 9"));
    doc.SetFolderValues(a, other);
    EXPECT_TRUE(doc.GetFolderValues(a).SharesBodyWith(other));
    doc.RenameFolder(a, QStringLiteral("Alpha"));
    EXPECT_EQ(doc.GetFolderName(a), QStringLiteral("Alpha"));
}

// Reading or changing one folder's record reports 151, while removal has its own number, 220. Each
// call must fail before it raises an event, touches the flag or loosens the subject from its
// folder.
TEST(DocumentFolders, UnknownIdsThrowBeforeAnyChange)
{
    using collections_test::Thrown;
    CTheDocument doc;
    const QString a = doc.AddFolder(QString(), QStringLiteral("A"), {});
    const QString s = doc.AddItem(a, QStringLiteral("L"), {});
    doc.SetModified(false);
    FolderEventLog log(doc);
    const QString x = QStringLiteral("nope");
    EXPECT_EQ(Thrown([&] { doc.GetFolderName(x); }), "E_INVALIDARG 151");
    EXPECT_EQ(Thrown([&] { doc.GetFolderValues(x); }), "E_INVALIDARG 151");
    EXPECT_EQ(Thrown([&] { doc.GetFolderValue(x, QStringLiteral("F")); }), "E_INVALIDARG 151");
    EXPECT_EQ(Thrown([&] { doc.RenameFolder(x, QStringLiteral("Z")); }), "E_INVALIDARG 151");
    EXPECT_EQ(Thrown([&] { doc.SetFolderValues(x, {}); }), "E_INVALIDARG 151");
    EXPECT_EQ(Thrown([&] { doc.RemoveFolder(x); }), "E_INVALIDARG 220");
    EXPECT_TRUE(log.names.isEmpty());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetFolderIds().size(), 1u);
    EXPECT_TRUE(doc.IsItemInFolder(s, a));
    // Queries that accept any id.
    EXPECT_FALSE(doc.FolderExists(x));
    EXPECT_TRUE(doc.GetSubFolderIds(x).empty());
    EXPECT_EQ(doc.GetFolderTagText(x), QString());
    EXPECT_EQ(doc.GetFolderMatchTableText(x), QString());
}

// A tree member that is no folder (a damaged file, or a move of an unknown id) makes the
// removal of its subtree fail before the first change, with no event bracket left open.
TEST(DocumentFolders, ASubtreeWithAStrayMemberIsRefusedWhole)
{
    using collections_test::Thrown;
    CTheDocument doc;
    const QString a = doc.AddFolder(QString(), QStringLiteral("A"), {});
    const QString b = doc.AddFolder(a, QStringLiteral("B"), {});
    const QString stray = QStringLiteral("not a folder");

    // Moving an unknown id, or under an unknown parent, changes nothing.
    doc.SetModified(false);
    {
        // The block ends this log before the tree is damaged by hand, so the second log below
        // starts empty and records just the removal.
        FolderEventLog log(doc);
        EXPECT_EQ(Thrown([&] { doc.MoveFolder(stray, b); }), "E_INVALIDARG 151");
        // The target is checked as well as the folder. Without that, B would hang under a parent
        // that does not exist and could not be reached from the root.
        EXPECT_EQ(Thrown([&] { doc.MoveFolder(b, stray); }), "E_INVALIDARG 151");
        EXPECT_TRUE(log.names.isEmpty());
    }
    EXPECT_TRUE(doc.GetSubFolderIds(b).empty());
    EXPECT_EQ(doc.GetParentFolderId(b), a);
    EXPECT_FALSE(doc.IsModified());

    // As a damaged file leaves it: the tree holds a member the folders list does not know.
    doc.Collections().folderTree.SetOwner(stray, b);
    FolderEventLog log(doc);
    // The stray member sits two levels below A, so the whole subtree has to be checked before the
    // first folder goes. A check made folder by folder could stop halfway, with events already
    // sent.
    EXPECT_EQ(Thrown([&] { doc.RemoveFolder(a); }), "E_INVALIDARG 220");
    EXPECT_TRUE(log.names.isEmpty()) << log.names.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(doc.FolderExists(a));
    EXPECT_TRUE(doc.FolderExists(b));
    EXPECT_EQ(doc.GetParentFolderId(b), a);
    EXPECT_FALSE(doc.IsModified());
}

// The tree is P, A, Child, Grandchild in one line, with Other beside P. A cannot go under itself
// or under anything below it, as that would close a loop. A to P and P to the root are refused
// because they are already there, but Grandchild may rise to P, which is not its direct parent.
TEST(DocumentFolders, CanMoveFolderRefusesCyclesAndNoOps)
{
    CTheDocument doc;
    const QString p = doc.AddFolder(QString(), QStringLiteral("P"), {});
    const QString a = doc.AddFolder(p, QStringLiteral("A"), {});
    const QString child = doc.AddFolder(a, QStringLiteral("Child"), {});
    const QString grandchild = doc.AddFolder(child, QStringLiteral("Grandchild"), {});
    const QString other = doc.AddFolder(QString(), QStringLiteral("Other"), {});
    struct Case {
        QString folder, target;
        bool can;
    } cases[] = {
        {a, child, false},      {a, grandchild, false}, {a, a, false},       {a, p, false},
        {child, QString(), true}, {a, other, true},     {p, QString(), false}, {grandchild, p, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(doc.CanMoveFolder(c.folder, c.target), c.can)
            << doc.GetFolderName(c.folder).toStdString() << " -> " << c.target.toStdString();
}

// A view's tree that drops a node with everything under it when told the node went, and
// fails on a node it does not have.
class StandInTree : public EventSink
{
public:
    // Copies the tree as it stands and attaches afterwards, so folders added later are unknown to
    // this view.
    StandInTree(CTheDocument &doc) : m_doc(doc)
    {
        // Held in a variable so that the list lives as long as the loop that reads its items.
        const ID_LIST folders = doc.GetFolderIds();
        for (const QString &f : folders.Items())
            parent[f] = doc.GetParentFolderId(f);
        doc.Attach(this);
    }
    // Maps each folder to its parent, with an empty text for those under the root.
    std::map<QString, QString> parent;
    // Collects ids that were announced after the view had already lost them. It stays empty as
    // long as children are announced before their parents.
    QStringList unknown;
    QStringList announced;

    int32_t OnEvent(EventSource *, Event *e) override
    {
        // Gives null for events of another type, which this view passes over.
        auto *removed = EventAs<RemoveFolderEvent>(e);
        if (!removed)
            return 0;
        announced << removed->id;
        if (!parent.count(removed->id)) {
            unknown << removed->id;
            return 0;
        }
        Drop(removed->id);
        return 0;
    }

private:
    void Drop(const QString &node)
    {
        // The children are gathered before any is dropped, because each recursive call erases from
        // the same map and could invalidate the iterator of a loop still running over it.
        std::vector<QString> children;
        for (const auto &[f, p] : parent)
            if (p == node)
                children.push_back(f);
        for (const QString &c : children)
            Drop(c);
        parent.erase(node);
    }
    CTheDocument &m_doc;
};

// The order matters to views that drop a whole branch at once. If A were announced first, the view
// would lose B and C with it and then fail to find them when their own events came.
TEST(DocumentFolders, RemovingAFolderRemovesItsWholeSubtreeDeepestFirst)
{
    CTheDocument doc;
    const QString keep = doc.AddFolder(QString(), QStringLiteral("Keep"), {});
    const QString a = doc.AddFolder(QString(), QStringLiteral("A"), {});
    const QString b = doc.AddFolder(a, QStringLiteral("B"), {});
    const QString c = doc.AddFolder(b, QStringLiteral("C"), {});
    // Sam is added in C, deep in the branch that goes, and is also put into Keep. This shows which
    // links are cut and which must survive.
    const QString s = doc.AddItem(c, QStringLiteral("Sam"), {});
    doc.AddItemToFolder(s, keep);
    doc.SetItemRelationship(s, c, QStringLiteral("Captain"));
    doc.SetItemRelationship(s, keep, QStringLiteral("Player"));
    // Images, groups and composites are tied to the folders directly in the collections, with
    // made-up ids. Each entry belongs to B or C, so these collections must be empty once the
    // branch is gone.
    JOB_COLLECTIONS &t = doc.Collections();
    t.imagesFolder.SetOwner(QStringLiteral("I1"), c);
    t.folderImage.Set(b, QStringLiteral("I1"));
    t.groups.SetOwner(QStringLiteral("G1"), c);
    t.compositesFolder.SetOwner(QStringLiteral("K1"), b);
    doc.SetModified(false);

    StandInTree view(doc);
    FolderEventLog log(doc);
    doc.RemoveFolder(a);

    // The brackets appear because A has sub-folders, and they enclose one pair of events for each
    // removed folder. Removing a folder without any sends its pair alone.
    EXPECT_EQ(log.names, (QStringList{QStringLiteral("FolderMultipleBeginEvent"), "RemoveFolderEvent(" + c + ")",
                                      QStringLiteral("FolderEvent"), "RemoveFolderEvent(" + b + ")",
                                      QStringLiteral("FolderEvent"), "RemoveFolderEvent(" + a + ")",
                                      QStringLiteral("FolderEvent"), QStringLiteral("FolderMultipleEndEvent")}));
    EXPECT_TRUE(view.unknown.isEmpty()) << view.unknown.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(view.announced, (QStringList{c, b, a}));
    EXPECT_TRUE(doc.IsModified());

    EXPECT_EQ(doc.GetFolderIds().Items(), std::vector<QString>{keep});
    EXPECT_EQ(doc.GetSubFolderIds(QString()).Items(), std::vector<QString>{keep});
    for (const QString &gone : {a, b, c}) {
        EXPECT_TRUE(doc.GetSubFolderIds(gone).empty());
        EXPECT_EQ(doc.GetParentFolderId(gone), QString());
        EXPECT_TRUE(doc.GetFolderItemIds(gone).empty());
        EXPECT_TRUE(doc.GetRelationshipItemIds(gone).empty());
    }
    EXPECT_EQ(doc.GetItemFolderIds(s).Items(), std::vector<QString>{keep});
    // Sam is still in Keep, but that folder does not take over as home when the home folder C is
    // removed.
    EXPECT_FALSE(doc.HasItemHomeFolder(s));
    EXPECT_EQ(doc.GetItemRelationship(s, keep), QStringLiteral("Player"));
    EXPECT_FALSE(doc.HasItemRelationship(s, c));
    EXPECT_TRUE(t.imagesFolder.IsEmpty());
    EXPECT_TRUE(t.folderImage.IsEmpty());
    EXPECT_TRUE(t.groups.IsEmpty());
    EXPECT_TRUE(t.compositesFolder.IsEmpty());
    EXPECT_TRUE(doc.ItemExists(s)) << "subjects stay in the job";
}

// The match table text comes from the tag at index 2 and falls back to the one at index 1, and the
// folder name serves while neither is set. Setting index 1 changes both texts to "Class of Ms
// Lee", and index 2 then changes the match table text alone to "Ms Lee!".
TEST(DocumentFolders, TagTextsFollowTheFolderTagSettings)
{
    CTheDocument doc;
    CDetailsFields::FIELD teacher;
    teacher.id = QStringLiteral("T");
    teacher.name = QStringLiteral("Teacher");
    doc.FolderFields().Add(teacher);
    const QString f = doc.AddFolder(QString(), QStringLiteral("Room 4"), Values(QStringLiteral("T"), QStringLiteral("Ms Lee")));
    EXPECT_EQ(doc.GetFolderTagText(f), QStringLiteral("Room 4"));
    EXPECT_EQ(doc.GetFolderMatchTableText(f), QStringLiteral("Room 4"));
    doc.GetFolderTags().pairs[1].text = QStringLiteral("Class of @Teacher");
    EXPECT_EQ(doc.GetFolderTagText(f), QStringLiteral("Class of Ms Lee"));
    EXPECT_EQ(doc.GetFolderMatchTableText(f), QStringLiteral("Class of Ms Lee"));
    doc.GetFolderTags().pairs[2].text = QStringLiteral("@Teacher!");
    EXPECT_EQ(doc.GetFolderMatchTableText(f), QStringLiteral("Ms Lee!"));
}

// A flagged row decides wherever it stands. Without one, the property chooses the end to take: for
// rows 0 and 7, primary first takes the 0 and finds no image, primary last takes the 7. A flagged
// row with number 0 gives nothing either, as the search does not go on to another row.
TEST(DocumentFolders, PrimaryImageByTheJobsPrimaryFirstProperty)
{
    struct Row {
        std::int32_t number;
        bool primary;
    };
    struct Case {
        const char *name;
        std::vector<Row> rows;
        bool primaryFirst;
        QString expected;
    } cases[] = {
        {"flagged, primary first", {{5, false}, {7, true}, {9, false}}, true, QStringLiteral("I7")},
        {"flagged, primary last", {{5, false}, {7, true}, {9, false}}, false, QStringLiteral("I7")},
        {"unflagged, primary first: the first row is a blank", {{0, false}, {7, false}}, true, QString()},
        {"unflagged, primary last: the last row", {{0, false}, {7, false}}, false, QStringLiteral("I7")},
        {"flagged blank stops the scan", {{5, false}, {0, true}}, false, QString()},
        {"image the store does not have", {{4, false}}, false, QString()},
        {"no rows", {}, false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CTheDocument doc;
        // The store knows 5, 7 and 9, so number 4 in one of the rows names no image and the answer
        // is empty.
        auto images = std::make_shared<FakeImages>();
        images->Add(5);
        images->Add(7);
        images->Add(9);
        doc.SetImageLookup(images);
        doc.SetPrimaryImageFirst(c.primaryFirst);
        const QString f = doc.AddFolder(QString(), QStringLiteral("F"), {});
        // A row of another folder between, which must not count.
        CMatchTable::MATCH stranger;
        stranger.id = QStringLiteral("R0");
        stranger.number = 9;
        stranger.with = {CMatchTable::KindFolder, QStringLiteral("other"), {}};
        // The flag and a number that the store knows make this row a tempting wrong answer: a
        // search that did not compare folder ids would return image 9.
        stranger.flags = CMatchTable::FlagPrimary;
        doc.MatchTable().Add(stranger);
        int n = 1;
        for (const Row &r : c.rows) {
            CMatchTable::MATCH m;
            m.id = QStringLiteral("R%1").arg(n++);
            m.number = r.number;
            m.with = {CMatchTable::KindFolder, f, {}};
            // The cast gives both sides of the choice the same unsigned type as the flags.
            m.flags = r.primary ? std::uint32_t(CMatchTable::FlagPrimary) : 0u;
            doc.MatchTable().Add(m);
        }
        EXPECT_EQ(doc.GetFolderPrimaryImage(f), c.expected);
    }
}

TEST(DocumentFolders, ClearFolderPrimaryFlagsClearsEachRowAndAnnouncesIt)
{
    CTheDocument doc;
    const QString f = doc.AddFolder(QString(), QStringLiteral("F"), {});
    for (int i = 1; i <= 2; ++i) {
        CMatchTable::MATCH m;
        m.id = QStringLiteral("R%1").arg(i);
        m.number = i;
        m.with = {CMatchTable::KindFolder, f, {}};
        // Two flags are set so that the checks below can tell clearing one bit from resetting the
        // whole value: the lock must remain.
        m.flags = CMatchTable::FlagPrimary | CMatchTable::FlagLock;
        doc.MatchTable().Add(m);
    }
    // Attached after the rows exist, so the log holds one change event for each cleared row, in
    // table order, and nothing from adding them.
    FolderEventLog log(doc);
    doc.ClearFolderPrimaryFlags(f);
    EXPECT_EQ(log.names, (QStringList{QStringLiteral("MatchChangedEvent(R1)"), QStringLiteral("MatchChangedEvent(R2)")}));
    EXPECT_EQ(doc.MatchTable().Lookup(QStringLiteral("R1")).flags, std::uint32_t(CMatchTable::FlagLock));
    EXPECT_EQ(doc.MatchTable().Lookup(QStringLiteral("R2")).flags, std::uint32_t(CMatchTable::FlagLock));
}

// The per-key lists of the link sets (a folder's subjects, an owner's members): order of
// linking kept through removals, an emptied key gone from the owners, and links read from a
// record unlinked as fully as links made in memory.
#include "CollectionsTestSupport.h"
#include "document/ObjectLinks.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using namespace collections_test;

namespace {

QStringList GroupIds(const ID_LIST &list)
{
    QStringList ids;
    for (const QString &id : list.Items())
        ids << id;
    return ids;
}

QString Nth(const char *prefix, int i)
{
    return QString::fromLatin1(prefix) + QString::number(i);
}

} // namespace

TEST(ObjectLinksGroups, FolderMembersKeepLinkingOrderThroughRemovalsAndFolderRemoval)
{
    CObjectLinksManyMany links;
    for (int i = 0; i < 200; ++i) {
        links.Add(Nth("S", i), QStringLiteral("F"));
        if (i % 2 == 0)
            links.Add(Nth("S", i), QStringLiteral("G"));
    }
    links.Remove(QStringLiteral("S5"), QStringLiteral("F"));
    links.RemoveFirst(QStringLiteral("S6"));
    const QStringList inF = GroupIds(links.GetFirstsOf(QStringLiteral("F")));
    ASSERT_EQ(inF.size(), 198);
    EXPECT_EQ(inF.mid(0, 6), (QStringList{"S0", "S1", "S2", "S3", "S4", "S7"}));
    EXPECT_EQ(inF.back(), QStringLiteral("S199"));
    EXPECT_EQ(GroupIds(links.GetSecondsOf(QStringLiteral("S4"))), (QStringList{"F", "G"}));

    // Removing a folder unlinks every subject from it and leaves their other folders.
    links.RemoveSecond(QStringLiteral("F"));
    EXPECT_TRUE(links.GetFirstsOf(QStringLiteral("F")).empty());
    EXPECT_EQ(GroupIds(links.GetSecondsOf(QStringLiteral("S4"))), (QStringList{"G"}));
    EXPECT_TRUE(links.GetSecondsOf(QStringLiteral("S3")).empty());
    EXPECT_EQ(links.GetFirstsOf(QStringLiteral("G")).size(), 99u);
    EXPECT_FALSE(links.Contains(QStringLiteral("S4"), QStringLiteral("F")));
    // Linking again puts the subject at the end of the folder.
    links.Add(QStringLiteral("S0"), QStringLiteral("G"));
    links.Remove(QStringLiteral("S0"), QStringLiteral("G"));
    links.Add(QStringLiteral("S0"), QStringLiteral("G"));
    EXPECT_EQ(GroupIds(links.GetFirstsOf(QStringLiteral("G"))).back(), QStringLiteral("S0"));
}

TEST(ObjectLinksGroups, LinksReadFromARecordUnlinkLikeLinksMadeInMemory)
{
    CObjectLinksManyMany made;
    for (int i = 0; i < 50; ++i)
        made.Add(Nth("S", i), Nth("F", i % 3));
    jvq::TArchiveMemory ar(Written([&](jvq::Archive &w) { WriteObjectLinksManyMany(w, made); }));
    CObjectLinksManyMany read;
    ReadObjectLinksManyMany(ar, read);
    EXPECT_EQ(read, made);
    for (CObjectLinksManyMany *links : {&made, &read}) {
        links->RemoveSecond(QStringLiteral("F1"));
        links->RemoveFirst(QStringLiteral("S0"));
    }
    EXPECT_EQ(read, made);
    EXPECT_TRUE(read.GetFirstsOf(QStringLiteral("F1")).empty());
    EXPECT_EQ(read.GetFirstsOf(QStringLiteral("F0")).size(), made.GetFirstsOf(QStringLiteral("F0")).size());

    CObjectLinksOneMany owners;
    for (int i = 0; i < 30; ++i)
        owners.SetOwner(Nth("m", i), Nth("P", i % 2));
    jvq::TArchiveMemory ownersRecord(Written([&](jvq::Archive &w) { WriteObjectLinksOneMany(w, owners); }));
    CObjectLinksOneMany back;
    ReadObjectLinksOneMany(ownersRecord, back);
    back.RemoveOwner(QStringLiteral("P0"));
    EXPECT_TRUE(back.GetOwner(QStringLiteral("m2")).isEmpty());
    EXPECT_EQ(back.GetOwner(QStringLiteral("m3")), QStringLiteral("P1"));
    EXPECT_EQ(GroupIds(back.GetOwners()), (QStringList{"P1"}));
}

TEST(ObjectLinksGroups, AnOwnerLeftWithoutMembersIsNoLongerAnOwner)
{
    CObjectLinksOneMany tree;
    tree.SetOwner(QStringLiteral("a"), QStringLiteral("P"));
    tree.SetOwner(QStringLiteral("b"), QStringLiteral("Q"));
    tree.SetOwner(QStringLiteral("a"), QStringLiteral("Q")); // P's only member moves away
    EXPECT_EQ(GroupIds(tree.GetOwners()), (QStringList{"Q"}));
    EXPECT_EQ(GroupIds(tree.GetMembers(QStringLiteral("Q"))), (QStringList{"b", "a"}));
    EXPECT_TRUE(tree.GetMembers(QStringLiteral("P")).empty());
    tree.RemoveMember(QStringLiteral("b"));
    tree.SetOwner(QStringLiteral("b"), QStringLiteral("Q"));
    EXPECT_EQ(GroupIds(tree.GetMembers(QStringLiteral("Q"))), (QStringList{"a", "b"}));
    tree.RemoveOwner(QStringLiteral("Q"));
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_TRUE(tree.GetOwners().empty());
}

namespace {

QStringList Sorted(QStringList ids)
{
    ids.sort();
    return ids;
}

// What a set says of S's folders and A's subjects, and that its record reads back to an equal
// set that writes the same bytes. The record lists the pairs by subject in id order, so a
// folder's subjects read back in that order.
void ExpectGroups(const CObjectLinksManyMany &links, const QStringList &foldersOfS, const QStringList &subjectsOfA)
{
    EXPECT_EQ(GroupIds(links.GetSecondsOf(QStringLiteral("S"))), foldersOfS);
    EXPECT_EQ(GroupIds(links.GetFirstsOf(QStringLiteral("A"))), subjectsOfA);
    for (const QString &folder : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
        EXPECT_EQ(links.Contains(QStringLiteral("S"), folder), foldersOfS.contains(folder)) << folder.toStdString();
    const QByteArray record = Written([&](jvq::Archive &w) { WriteObjectLinksManyMany(w, links); });
    jvq::TArchiveMemory ar(record);
    CObjectLinksManyMany back;
    ReadObjectLinksManyMany(ar, back);
    EXPECT_EQ(back, links);
    EXPECT_EQ(GroupIds(back.GetSecondsOf(QStringLiteral("S"))), foldersOfS);
    EXPECT_EQ(GroupIds(back.GetFirstsOf(QStringLiteral("A"))), Sorted(subjectsOfA));
    EXPECT_EQ(Written([&](jvq::Archive &w) { WriteObjectLinksManyMany(w, back); }), record);
}

} // namespace

// A subject's folders and a folder's subjects through none, one, several and back: every step
// keeps the order of linking, an emptied group takes its key with it, and a copy taken on the way
// keeps what it held while the set goes on changing.
TEST(ObjectLinksGroups, GroupsThroughNoneOneAndSeveralIdsKeepTheirOrder)
{
    const QString S = QStringLiteral("S"), T = QStringLiteral("T");
    const QString A = QStringLiteral("A"), B = QStringLiteral("B"), C = QStringLiteral("C");
    const struct {
        const char *what;
        std::function<void(CObjectLinksManyMany &)> change;
        QStringList foldersOfS, subjectsOfA;
    } steps[] = {
        {"first folder", [&](auto &l) { l.Add(S, A); }, {"A"}, {"S"}},
        {"second folder", [&](auto &l) { l.Add(S, B); }, {"A", "B"}, {"S"}},
        {"same folder again", [&](auto &l) { EXPECT_FALSE(l.Add(S, A)); }, {"A", "B"}, {"S"}},
        {"second subject in A", [&](auto &l) { l.Add(T, A); }, {"A", "B"}, {"S", "T"}},
        {"third folder", [&](auto &l) { l.Add(S, C); }, {"A", "B", "C"}, {"S", "T"}},
        {"out of the first", [&](auto &l) { l.Remove(S, A); }, {"B", "C"}, {"T"}},
        {"out of the last, one left", [&](auto &l) { l.Remove(S, C); }, {"B"}, {"T"}},
        {"back in the first, at the end", [&](auto &l) { l.Add(S, A); }, {"B", "A"}, {"T", "S"}},
        {"a pair not linked", [&](auto &l) { l.Remove(S, C); }, {"B", "A"}, {"T", "S"}},
        {"out of B", [&](auto &l) { l.Remove(S, B); }, {"A"}, {"T", "S"}},
        {"T unfiled", [&](auto &l) { l.RemoveFirst(T); }, {"A"}, {"S"}},
        {"out of the last folder", [&](auto &l) { l.Remove(S, A); }, {}, {}},
        {"filed again", [&](auto &l) { l.Add(S, C); l.Add(S, A); l.Add(T, A); }, {"C", "A"}, {"S", "T"}},
        {"folder A removed", [&](auto &l) { l.RemoveSecond(A); }, {"C"}, {}},
        {"folder C removed", [&](auto &l) { l.RemoveSecond(C); }, {}, {}},
    };
    CObjectLinksManyMany links;
    std::vector<std::pair<CObjectLinksManyMany, const QStringList *>> copies;
    CObjectLinksManyMany assigned;
    assigned.Add(QStringLiteral("X"), QStringLiteral("Y"));
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        step.change(links);
        ExpectGroups(links, step.foldersOfS, step.subjectsOfA);
        copies.emplace_back(links, &step.foldersOfS);
        assigned = links;
        EXPECT_EQ(assigned, links);
    }
    EXPECT_TRUE(links.IsEmpty());
    EXPECT_TRUE(assigned.IsEmpty());
    for (const auto &[copy, foldersOfS] : copies)
        EXPECT_EQ(GroupIds(copy.GetSecondsOf(S)), *foldersOfS);
}

// Sets are equal when every id has the same ids linked in the same order, however they got there:
// a group of one made directly or left over from a larger one, a group grown past its first
// array or linked just to its size.
TEST(ObjectLinksGroups, SetsWithTheSameGroupsAreEqualWhateverTheirHistory)
{
    const auto made = [](std::initializer_list<std::pair<const char *, const char *>> adds,
                         std::initializer_list<std::pair<const char *, const char *>> removes) {
        CObjectLinksManyMany links;
        for (const auto &[first, second] : adds)
            links.Add(QString::fromLatin1(first), QString::fromLatin1(second));
        for (const auto &[first, second] : removes)
            links.Remove(QString::fromLatin1(first), QString::fromLatin1(second));
        return links;
    };
    const CObjectLinksManyMany one = made({{"S", "A"}, {"T", "A"}}, {});
    EXPECT_EQ(one, made({{"T", "A"}, {"S", "B"}, {"S", "C"}, {"S", "A"}}, {{"S", "B"}, {"S", "C"}}));
    EXPECT_EQ(one, made({{"S", "A"}, {"S", "B"}, {"T", "A"}}, {{"S", "B"}}));
    EXPECT_FALSE(one == made({{"S", "A"}}, {}));
    EXPECT_FALSE(one == made({{"S", "B"}, {"T", "A"}}, {}));

    const CObjectLinksManyMany three = made({{"S", "A"}, {"S", "B"}, {"S", "C"}}, {});
    EXPECT_EQ(three, made({{"S", "A"}, {"S", "X"}, {"S", "B"}, {"S", "Y"}, {"S", "C"}}, {{"S", "X"}, {"S", "Y"}}));
    EXPECT_FALSE(three == made({{"S", "A"}, {"S", "C"}, {"S", "B"}}, {}));
    EXPECT_FALSE(three == made({{"S", "A"}, {"S", "B"}}, {}));
    EXPECT_FALSE(made({{"S", "A"}, {"S", "B"}}, {}) == three);
}

// An owner's members through none, one and several, members moving between owners: an owner left
// with none is no owner, and the record (member by member in id order) reads back to the same
// members.
TEST(ObjectLinksGroups, OwnersMembersThroughNoneOneAndSeveral)
{
    const QString P = QStringLiteral("P"), Q = QStringLiteral("Q");
    const struct {
        const char *what;
        std::function<void(CObjectLinksOneMany &)> change;
        QStringList membersOfP, membersOfQ;
    } steps[] = {
        {"first member", [&](auto &t) { t.SetOwner(QStringLiteral("a"), P); }, {"a"}, {}},
        {"second member", [&](auto &t) { t.SetOwner(QStringLiteral("b"), P); }, {"a", "b"}, {}},
        {"third member", [&](auto &t) { t.SetOwner(QStringLiteral("c"), P); }, {"a", "b", "c"}, {}},
        {"first moves away", [&](auto &t) { t.SetOwner(QStringLiteral("a"), Q); }, {"b", "c"}, {"a"}},
        {"last removed", [&](auto &t) { t.RemoveMember(QStringLiteral("c")); }, {"b"}, {"a"}},
        {"moves back", [&](auto &t) { t.SetOwner(QStringLiteral("a"), P); }, {"b", "a"}, {}},
        {"first removed", [&](auto &t) { t.RemoveMember(QStringLiteral("b")); }, {"a"}, {}},
        {"last member removed", [&](auto &t) { t.RemoveMember(QStringLiteral("a")); }, {}, {}},
        {"owned again", [&](auto &t) { t.SetOwner(QStringLiteral("d"), Q); t.SetOwner(QStringLiteral("e"), Q); }, {}, {"d", "e"}},
        {"owner removed", [&](auto &t) { t.RemoveOwner(Q); }, {}, {}},
    };
    CObjectLinksOneMany tree;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        step.change(tree);
        EXPECT_EQ(GroupIds(tree.GetMembers(P)), step.membersOfP);
        EXPECT_EQ(GroupIds(tree.GetMembers(Q)), step.membersOfQ);
        QStringList owners;
        if (!step.membersOfP.empty())
            owners << P;
        if (!step.membersOfQ.empty())
            owners << Q;
        EXPECT_EQ(GroupIds(tree.GetOwners()), owners);
        jvq::TArchiveMemory ar(Written([&](jvq::Archive &w) { WriteObjectLinksOneMany(w, tree); }));
        CObjectLinksOneMany back;
        ReadObjectLinksOneMany(ar, back);
        EXPECT_EQ(back, tree);
        EXPECT_EQ(GroupIds(back.GetMembers(P)), Sorted(step.membersOfP));
        EXPECT_EQ(GroupIds(back.GetMembers(Q)), Sorted(step.membersOfQ));
    }
    EXPECT_TRUE(tree.IsEmpty());
}

// An empty id (a damaged record can hold one) is linked, counted, written and unlinked like any
// other, alone in a group or with others.
TEST(ObjectLinksGroups, AnEmptyIdIsLinkedLikeAnyOther)
{
    const QString S = QStringLiteral("S"), A = QStringLiteral("A"), none;
    CObjectLinksManyMany links;
    links.Add(S, none);
    links.Add(QStringLiteral("T"), none);
    EXPECT_EQ(links.GetSecondsOf(S).size(), 1u);
    EXPECT_TRUE(links.Contains(S, none));
    EXPECT_EQ(GroupIds(links.GetFirstsOf(none)), (QStringList{"S", "T"}));
    links.Add(S, A);
    EXPECT_EQ(GroupIds(links.GetSecondsOf(S)), (QStringList{QString(), "A"}));
    jvq::TArchiveMemory ar(Written([&](jvq::Archive &w) { WriteObjectLinksManyMany(w, links); }));
    CObjectLinksManyMany back;
    ReadObjectLinksManyMany(ar, back);
    EXPECT_EQ(back, links);
    EXPECT_EQ(back.GetSecondsOf(S).size(), 2u);
    links.Remove(S, A);
    EXPECT_EQ(links.GetSecondsOf(S).size(), 1u);
    EXPECT_TRUE(links.Contains(S, none));
    links.Remove(S, none);
    EXPECT_TRUE(links.GetSecondsOf(S).empty());
    EXPECT_EQ(GroupIds(links.GetFirstsOf(none)), (QStringList{"T"}));
    links.RemoveSecond(none);
    EXPECT_TRUE(links.IsEmpty());

    CObjectLinksOneMany tree;
    tree.SetOwner(none, QStringLiteral("P"));
    EXPECT_EQ(tree.GetMembers(QStringLiteral("P")).size(), 1u);
    EXPECT_EQ(GroupIds(tree.GetOwners()), (QStringList{"P"}));
    tree.RemoveMember(none);
    EXPECT_TRUE(tree.GetOwners().empty());
}

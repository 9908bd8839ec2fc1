// The per-key lists of the link sets (a folder's subjects, an owner's members): order of
// linking kept through removals, an emptied key gone from the owners, and links read from a
// record unlinked as fully as links made in memory.
#include "CollectionsTestSupport.h"
#include "document/ObjectLinks.h"

#include <gtest/gtest.h>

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

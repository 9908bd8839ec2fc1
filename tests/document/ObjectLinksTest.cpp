// Link sets: one-to-one, one-to-many and many-to-many, their records and refusals.
#include "CollectionsTestSupport.h"
#include "document/ObjectLinks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

using namespace collections_test;

namespace {
std::string JoinLinks(const ID_LIST &list)
{
    std::string out;
    for (const QString &id : list.Items()) {
        // Appended piece by piece: gcc 12 at -O3 reports a false -Wrestrict on "," + string.
        if (!out.empty())
            out += ',';
        out += id.toStdString();
    }
    return out;
}
} // namespace

TEST(ObjectLinks, ManyToManyPairs)
{
    CObjectLinksManyMany links;
    links.Add(QStringLiteral("1"), QStringLiteral("2"));
    links.Add(QStringLiteral("1"), QStringLiteral("2"));
    EXPECT_EQ(Written([&](jvq::Archive &ar) { WriteObjectLinksManyMany(ar, links); }),
              Hex("00 01 01 00 00 00 00 01 01 31 00 01 01 32"));
    links.Remove(QStringLiteral("1"), QStringLiteral("9"));
    EXPECT_TRUE(links.Contains(QStringLiteral("1"), QStringLiteral("2")));

    // A subject filed in three folders, unfiled at once.
    for (const char *folder : {"F3", "F1", "F2"})
        links.Add(QStringLiteral("S"), QString::fromLatin1(folder));
    links.Add(QStringLiteral("T"), QStringLiteral("F1"));
    EXPECT_EQ(JoinLinks(links.GetSecondsOf(QStringLiteral("S"))), "F3,F1,F2"); // order of linking
    EXPECT_EQ(JoinLinks(links.GetFirstsOf(QStringLiteral("F1"))), "S,T");
    links.RemoveFirst(QStringLiteral("S"));
    EXPECT_TRUE(links.GetSecondsOf(QStringLiteral("S")).empty());
    EXPECT_EQ(JoinLinks(links.GetFirstsOf(QStringLiteral("F1"))), "T");
    links.RemoveSecond(QStringLiteral("F1"));
    EXPECT_FALSE(links.Contains(QStringLiteral("T"), QStringLiteral("F1")));

    // Grouped by first id in id order: 9 before 10, 007 before 7.
    CObjectLinksManyMany ordered;
    for (const char *first : {"10", "7", "9", "007"})
        ordered.Add(QString::fromLatin1(first), QStringLiteral("x"));
    ordered.Add(QStringLiteral("9"), QStringLiteral("y"));
    jvq::TArchiveMemory ar(Written([&](jvq::Archive &w) { WriteObjectLinksManyMany(w, ordered); }));
    CObjectLinksManyMany back;
    ReadObjectLinksManyMany(ar, back);
    EXPECT_EQ(back, ordered);
    std::string firsts;
    for (const auto &[first, second] : back.ByFirst())
        firsts += first.toStdString() + "/" + second.toStdString() + " ";
    EXPECT_EQ(firsts, "007/x 7/x 9/x 9/y 10/x ");
}

// The sets keep no order of their own: whatever order ids were linked in, the records list
// them in id order, and two sets holding the same links are equal.
TEST(ObjectLinks, RecordsInIdOrderWhateverTheLinkingOrder)
{
    std::vector<QString> ids;
    for (int i = 0; i < 300; ++i)
        ids.push_back(i % 3 == 0 ? QString::number(i * 37 % 101) : NewObjectIDText());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    CObjectLinksManyMany forward, backward;
    CObjectLinksOneMany forwardTree, backwardTree;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        forward.Add(ids[i], QStringLiteral("F%1").arg(i % 7));
        forwardTree.SetOwner(ids[i], QStringLiteral("P%1").arg(i % 5));
    }
    for (std::size_t i = ids.size(); i-- > 0;) {
        backward.Add(ids[i], QStringLiteral("F%1").arg(i % 7));
        backwardTree.SetOwner(ids[i], QStringLiteral("P%1").arg(i % 5));
    }
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(forwardTree, backwardTree);
    EXPECT_EQ(Written([&](jvq::Archive &w) { WriteObjectLinksManyMany(w, forward); }),
              Written([&](jvq::Archive &w) { WriteObjectLinksManyMany(w, backward); }));
    EXPECT_EQ(Written([&](jvq::Archive &w) { WriteObjectLinksOneMany(w, forwardTree); }),
              Written([&](jvq::Archive &w) { WriteObjectLinksOneMany(w, backwardTree); }));
    const ID_PAIRS pairs = backward.ByFirst();
    const ID_PAIRS owners = backwardTree.Owners();
    ASSERT_EQ(pairs.size(), ids.size());
    ASSERT_EQ(owners.size(), ids.size());
    for (std::size_t i = 1; i < ids.size(); ++i) {
        EXPECT_TRUE(ObjectIDLess()(pairs[i - 1].first, pairs[i].first)) << pairs[i - 1].first.toStdString() << " " << pairs[i].first.toStdString();
        EXPECT_TRUE(ObjectIDLess()(owners[i - 1].first, owners[i].first));
    }
    EXPECT_EQ(JoinLinks(backwardTree.GetOwners()), "P0,P1,P2,P3,P4");

    // A link more, or one key's links in another order, and the sets differ.
    CObjectLinksManyMany more = backward;
    more.Add(ids[0], QStringLiteral("F6"));
    EXPECT_FALSE(more == backward);
    EXPECT_FALSE(backward == more);
    CObjectLinksManyMany ab, ba;
    ab.Add(QStringLiteral("S"), QStringLiteral("A"));
    ab.Add(QStringLiteral("S"), QStringLiteral("B"));
    ba.Add(QStringLiteral("S"), QStringLiteral("B"));
    ba.Add(QStringLiteral("S"), QStringLiteral("A"));
    EXPECT_FALSE(ab == ba);
    CObjectLinksOneMany moved = backwardTree;
    moved.SetOwner(ids[0], QStringLiteral("P9"));
    EXPECT_FALSE(moved == backwardTree);
}

// A table read from a job file holds its keys in id order, often with keys added since after them:
// the records come out in id order whatever part of the keys was in order already, also where
// ids agree in their first eight characters and are told apart by the rest.
TEST(ObjectLinks, RecordsInIdOrderFromTablesPartlyInOrder)
{
    std::vector<QString> ids;
    for (int i = 0; i < 400; ++i)
        ids.push_back(i % 4 == 0 ? QStringLiteral("SAMEHEAD%1").arg(i % 50) : NewObjectIDText());
    for (int i = 0; i < 20; ++i)
        ids.push_back(QString::number(i * 13 % 17));
    std::sort(ids.begin(), ids.end(), ObjectIDLess());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<QString> shuffled = ids;
    std::reverse(shuffled.begin(), shuffled.end());
    std::rotate(shuffled.begin(), shuffled.begin() + 97, shuffled.end());
    const auto link = [](const std::vector<QString> &order) {
        std::pair<CObjectLinksManyMany, CObjectLinksOneMany> tables;
        for (std::size_t i = 0; i < order.size(); ++i) {
            tables.first.Add(order[i], QStringLiteral("F%1").arg(order[i].size() % 7));
            tables.second.SetOwner(order[i], QStringLiteral("P%1").arg(order[i].size() % 5));
        }
        return tables;
    };
    const auto expected = link(shuffled);
    const QByteArray manyMany = Written([&](jvq::Archive &w) { WriteObjectLinksManyMany(w, expected.first); });
    const QByteArray oneMany = Written([&](jvq::Archive &w) { WriteObjectLinksOneMany(w, expected.second); });
    const ID_PAIRS pairs = expected.first.ByFirst();
    ASSERT_EQ(pairs.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(pairs[i].first, ids[i]);

    const auto moved = [&ids](std::size_t from, std::size_t to) {
        std::vector<QString> order = ids;
        const QString id = order[from];
        order.erase(order.begin() + std::ptrdiff_t(from));
        order.insert(order.begin() + std::ptrdiff_t(to), id);
        return order;
    };
    std::vector<QString> tail = ids;
    std::rotate(tail.begin(), tail.begin() + 30, tail.end()); // the first 30 added last
    const struct {
        const char *what;
        std::vector<QString> order;
    } cases[] = {
        {"in id order", ids},
        {"in id order, then keys added since", tail},
        {"the last key first", moved(ids.size() - 1, 0)},
        {"the first key last", moved(0, ids.size() - 1)},
        {"one key out of place in the middle", moved(200, 50)},
        {"two keys only, out of order", {ids[1], ids[0]}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto tables = link(c.order);
        if (c.order.size() == ids.size()) {
            EXPECT_EQ(Written([&](jvq::Archive &w) { WriteObjectLinksManyMany(w, tables.first); }), manyMany);
            EXPECT_EQ(Written([&](jvq::Archive &w) { WriteObjectLinksOneMany(w, tables.second); }), oneMany);
        } else {
            const ID_PAIRS two = tables.first.ByFirst();
            ASSERT_EQ(two.size(), 2u);
            EXPECT_EQ(two[0].first, ids[0]);
            EXPECT_EQ(two[1].first, ids[1]);
        }
    }
}

// The memory a save writes the link records with is kept from one write to the next: a record
// written with what a larger table's write left is the record written afresh.
TEST(ObjectLinks, RecordsWrittenWithKeptMemoryEqualRecordsWrittenAfresh)
{
    CObjectLinksManyMany largeMany, smallMany;
    CObjectLinksOneMany largeOne, smallOne;
    for (int i = 0; i < 500; ++i) {
        const QString id = NewObjectIDText();
        largeMany.Add(id, QStringLiteral("F%1").arg(i % 9));
        largeOne.SetOwner(id, QStringLiteral("F%1").arg(i % 9));
        if (i % 100 == 0) {
            smallMany.Add(id, QStringLiteral("G"));
            smallOne.SetOwner(id, QStringLiteral("G"));
        }
    }
    LinkWriteScratch kept;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const auto *table : {&largeMany, &smallMany})
            EXPECT_EQ(Written([&](jvq::Archive &w) { WriteObjectLinksManyMany(w, *table, kept); }),
                      Written([&](jvq::Archive &w) { WriteObjectLinksManyMany(w, *table); }));
        for (const auto *table : {&largeOne, &smallOne})
            EXPECT_EQ(Written([&](jvq::Archive &w) { WriteObjectLinksOneMany(w, *table, kept); }),
                      Written([&](jvq::Archive &w) { WriteObjectLinksOneMany(w, *table); }));
    }
}

// A record written in ranges of its entries, one after another and the first with the head,
// equals the record written whole, however the entries are split (empty ranges too).
TEST(ObjectLinks, RecordsWrittenInRangesEqualRecordsWrittenWhole)
{
    CObjectLinksManyMany many;
    CObjectLinksOneMany one;
    for (int i = 0; i < 300; ++i) {
        const QString id = NewObjectIDText();
        many.Add(id, QStringLiteral("F%1").arg(i % 7));
        if (i % 3 == 0)
            many.Add(id, QStringLiteral("G%1").arg(i % 5));
        one.SetOwner(id, QStringLiteral("F%1").arg(i % 7));
    }
    const QByteArray manyWhole = Written([&](jvq::Archive &w) { WriteObjectLinksManyMany(w, many); });
    const QByteArray oneWhole = Written([&](jvq::Archive &w) { WriteObjectLinksOneMany(w, one); });
    LinkWriteScratch scratch;
    for (const std::vector<std::size_t> &cuts :
         {std::vector<std::size_t>{}, {1}, {150}, {0, 0, 299}, {10, 10, 200, 300}, {37, 74, 111, 148, 185, 222}}) {
        SCOPED_TRACE(::testing::PrintToString(cuts));
        const auto inRanges = [&](std::size_t count, const auto &writeRange) {
            return Written([&](jvq::Archive &w) {
                std::size_t from = 0;
                for (std::size_t k = 0; k <= cuts.size(); ++k) {
                    const std::size_t to = k < cuts.size() ? std::min(cuts[k], count) : count;
                    writeRange(w, from, to, k == 0);
                    from = to;
                }
            });
        };
        const std::size_t firsts = PrepareObjectLinksWrite(many, scratch);
        EXPECT_EQ(firsts, many.FirstCount());
        EXPECT_EQ(inRanges(firsts,
                           [&](jvq::Archive &w, std::size_t from, std::size_t to, bool head) {
                               WriteObjectLinksManyManyRange(w, scratch, from, to, head);
                           }),
                  manyWhole);
        const std::size_t members = PrepareObjectLinksWrite(one, scratch);
        EXPECT_EQ(members, one.MemberCount());
        EXPECT_EQ(inRanges(members,
                           [&](jvq::Archive &w, std::size_t from, std::size_t to, bool head) {
                               WriteObjectLinksOneManyRange(w, scratch, from, to, head);
                           }),
                  oneWhole);
    }
}

// A walk of a set sees every link it holds and no other, after links were taken out of the
// middle, from the end and all of a key's at once, and added again: the records equal those of a
// set linked afresh with what is left.
TEST(ObjectLinks, RecordsAfterRemovalsEqualASetLinkedAfresh)
{
    std::vector<QString> subjects, folders;
    for (int i = 0; i < 400; ++i)
        subjects.push_back(i % 4 == 0 ? QString::number(i) : NewObjectIDText());
    for (int i = 0; i < 12; ++i)
        folders.push_back(QStringLiteral("F%1").arg(i));
    CObjectLinksManyMany filing;
    CObjectLinksOneMany home;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        filing.Add(subjects[i], folders[i % 12]);
        filing.Add(subjects[i], folders[(i * 5 + 1) % 12]);
        home.SetOwner(subjects[i], folders[i % 12]);
    }
    // Taken out: every third subject's filing in its first folder, every seventh subject whole,
    // the last ones linked, one folder with all its subjects; then some put back elsewhere.
    for (std::size_t i = 0; i < subjects.size(); i += 3)
        filing.Remove(subjects[i], folders[i % 12]);
    for (std::size_t i = 0; i < subjects.size(); i += 7) {
        filing.RemoveFirst(subjects[i]);
        home.RemoveMember(subjects[i]);
    }
    filing.RemoveFirst(subjects.back());
    home.RemoveMember(subjects.back());
    filing.RemoveSecond(folders[4]);
    home.RemoveOwner(folders[4]);
    for (std::size_t i = 0; i < subjects.size(); i += 14) {
        filing.Add(subjects[i], folders[11]);
        home.SetOwner(subjects[i], folders[11]);
    }
    for (std::size_t i = 1; i < subjects.size(); i += 9)
        home.SetOwner(subjects[i], folders[10]);

    // The same links, linked afresh from the records' pairs in reverse.
    const ID_PAIRS pairs = filing.ByFirst();
    const ID_PAIRS owners = home.Owners();
    CObjectLinksManyMany filingAfresh;
    CObjectLinksOneMany homeAfresh;
    for (std::size_t i = pairs.size(); i-- > 0;)
        filingAfresh.Add(pairs[i].first, pairs[i].second);
    for (std::size_t i = owners.size(); i-- > 0;)
        homeAfresh.SetOwner(owners[i].first, owners[i].second);
    std::size_t expectedPairs = 0, expectedMembers = 0;
    for (const QString &subject : subjects) {
        for (const QString &folder : folders)
            if (filing.Contains(subject, folder)) {
                ++expectedPairs;
                EXPECT_TRUE(filingAfresh.Contains(subject, folder));
            }
        expectedMembers += home.FindOwner(subject) ? 1 : 0;
    }
    EXPECT_EQ(pairs.size(), expectedPairs);
    EXPECT_EQ(owners.size(), expectedMembers);
    EXPECT_EQ(home.MemberCount(), expectedMembers);
    EXPECT_TRUE(filing.GetFirstsOf(folders[4]).empty());
    EXPECT_EQ(JoinLinks(home.GetMembers(folders[4])), "");
    std::size_t walked = 0;
    home.ForEachMember([&](const QString &member, const QString &owner) {
        ++walked;
        EXPECT_EQ(home.GetOwner(member), owner);
    });
    EXPECT_EQ(walked, expectedMembers);
    EXPECT_EQ(Written([&](jvq::Archive &w) { WriteObjectLinksOneMany(w, home); }),
              Written([&](jvq::Archive &w) { WriteObjectLinksOneMany(w, homeAfresh); }));
    for (std::size_t i = 1; i < owners.size(); ++i)
        EXPECT_TRUE(ObjectIDLess()(owners[i - 1].first, owners[i].first));
    // The many-to-many record keeps each key's links in the order linked, which the fresh set
    // reversed: its links were compared one by one above, and their count here.
    EXPECT_EQ(filingAfresh.ByFirst().size(), pairs.size());
    for (std::size_t i = 1; i < pairs.size(); ++i)
        EXPECT_FALSE(ObjectIDLess()(pairs[i].first, pairs[i - 1].first));

    // Emptied and filled again, the set walks only what was added since; a copy made before
    // walks its own entries and keeps its record.
    const CObjectLinksOneMany copy = home;
    CObjectLinksManyMany filingCopy;
    filingCopy = filing;
    home.RemoveAll();
    filing.RemoveAll();
    home.SetOwner(QStringLiteral("9"), QStringLiteral("P"));
    EXPECT_EQ(Written([&](jvq::Archive &w) { WriteObjectLinksOneMany(w, home); }),
              Hex("00 01 01 00 00 00 00 01 01 39 00 01 01 50"));
    EXPECT_EQ(Written([&](jvq::Archive &w) { WriteObjectLinksOneMany(w, copy); }),
              Written([&](jvq::Archive &w) { WriteObjectLinksOneMany(w, homeAfresh); }));
    EXPECT_EQ(filingCopy.ByFirst(), pairs);
}

TEST(ObjectLinks, OneToManyOwners)
{
    CObjectLinksOneMany tree;
    tree.SetOwner(QStringLiteral("a"), QStringLiteral("P"));
    tree.SetOwner(QStringLiteral("b"), QStringLiteral("P"));
    tree.SetOwner(QStringLiteral("a"), QStringLiteral("P"));
    EXPECT_EQ(JoinLinks(tree.GetMembers(QStringLiteral("P"))), "a,b");
    tree.SetOwner(QStringLiteral("a"), QStringLiteral("Q"));
    EXPECT_EQ(JoinLinks(tree.GetMembers(QStringLiteral("P"))), "b");
    EXPECT_EQ(JoinLinks(tree.GetMembers(QStringLiteral("Q"))), "a");
    for (const char *m : {"c", "d", "e", "f"})
        tree.SetOwner(QString::fromLatin1(m), QStringLiteral("P"));
    EXPECT_EQ(JoinLinks(tree.GetOwners()), "P,Q");

    jvq::TArchiveMemory ar(Written([&](jvq::Archive &w) { WriteObjectLinksOneMany(w, tree); }));
    CObjectLinksOneMany back;
    ReadObjectLinksOneMany(ar, back);
    EXPECT_EQ(back, tree);

    tree.RemoveOwner(QStringLiteral("P"));
    for (const char *m : {"b", "c", "d", "e", "f"})
        EXPECT_TRUE(tree.GetOwner(QString::fromLatin1(m)).isEmpty()) << m;
    EXPECT_EQ(JoinLinks(tree.GetOwners()), "Q");
    tree.RemoveMember(QStringLiteral("a"));
    EXPECT_TRUE(tree.IsEmpty());
}

TEST(ObjectLinks, OneToOneLinks)
{
    CObjectLinksOneOne links;
    links.Set(QStringLiteral("F1"), QStringLiteral("7"));
    links.Set(QStringLiteral("F2"), QStringLiteral("8"));
    EXPECT_EQ(links.GetFirst(QStringLiteral("7")), QStringLiteral("F1"));
    jvq::TArchiveMemory ar(Written([&](jvq::Archive &w) { WriteObjectLinksOneOne(w, links); }));
    CObjectLinksOneOne back;
    ReadObjectLinksOneOne(ar, back);
    EXPECT_EQ(back, links);
    links.RemoveSecond(QStringLiteral("7"));
    EXPECT_TRUE(links.GetSecond(QStringLiteral("F1")).isEmpty());
    links.RemoveFirst(QStringLiteral("F2"));
    EXPECT_TRUE(links.GetFirst(QStringLiteral("8")).isEmpty());
    EXPECT_TRUE(links.IsEmpty());
}

TEST(ObjectLinks, DamagedRecords)
{
    const QString id25 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY");
    CObjectLinksManyMany three;
    for (int i = 1; i <= 3; ++i)
        three.Add(id25.left(24) + QString::number(i), id25);
    const QByteArray full = Written([&](jvq::Archive &w) { WriteObjectLinksManyMany(w, three); });

    CObjectLinksManyMany cut;
    cut.Add(QStringLiteral("old"), QStringLiteral("x"));
    jvq::TArchiveMemory cutAr(full.left(full.size() - 10));
    EXPECT_EQ(ArchiveFailure([&] { ReadObjectLinksManyMany(cutAr, cut); }), "EndOfFile");
    EXPECT_EQ(cut.ByFirst().size(), 2u);

    CObjectLinksOneMany untouched;
    untouched.SetOwner(QStringLiteral("m"), QStringLiteral("o"));
    const struct {
        const char *what;
        QByteArray bytes;
        std::function<void(jvq::Archive &)> read;
        const char *expected;
    } cases[] = {
        {"many-many version", Hex("0002 00000000"), [](jvq::Archive &a) { CObjectLinksManyMany l; ReadObjectLinksManyMany(a, l); },
         "BadSchema ObjectLinksManyMany(150)"},
        {"one-many version", Hex("0002 00000000"), [&](jvq::Archive &a) { ReadObjectLinksOneMany(a, untouched); },
         "BadSchema ObjectLinksOneMany(150)"},
        {"one-one version", Hex("0002 00000000"), [](jvq::Archive &a) { CObjectLinksOneOne l; ReadObjectLinksOneOne(a, l); },
         "BadSchema ObjectLinksOneOne(111)"},
        {"id version", Hex("0001 01000000 0002 0131 0001 0132"), [](jvq::Archive &a) { CObjectLinksOneOne l; ReadObjectLinksOneOne(a, l); },
         "BadSchema ObjectID(74)"},

        {"pair twice", Hex("0001 02000000 0001 0131 0001 0132 0001 0131 0001 0132"),
         [](jvq::Archive &a) { CObjectLinksManyMany l; ReadObjectLinksManyMany(a, l); }, "BadIndex ObjectLinksManyMany(160)"},
        {"member twice", Hex("0001 02000000 0001 0131 0001 0132 0001 0131 0001 0133"),
         [](jvq::Archive &a) { CObjectLinksOneMany l; ReadObjectLinksOneMany(a, l); }, "BadIndex ObjectLinksOneMany(160)"},
        {"first twice", Hex("0001 02000000 0001 0131 0001 0132 0001 0131 0001 0133"),
         [](jvq::Archive &a) { CObjectLinksOneOne l; ReadObjectLinksOneOne(a, l); }, "BadIndex ObjectLinksOneOne(121)"},
        {"second twice", Hex("0001 02000000 0001 0131 0001 0132 0001 0133 0001 0132"),
         [](jvq::Archive &a) { CObjectLinksOneOne l; ReadObjectLinksOneOne(a, l); }, "BadIndex ObjectLinksOneOne(121)"},
        // Repeats in records out of id order, which files never hold but damage can make.
        {"pair twice, apart", Hex("0001 03000000 0001 0131 0001 0161 0001 0133 0001 0162 0001 0131 0001 0161"),
         [](jvq::Archive &a) { CObjectLinksManyMany l; ReadObjectLinksManyMany(a, l); }, "BadIndex ObjectLinksManyMany(160)"},
        {"member twice, apart", Hex("0001 03000000 0001 0131 0001 0161 0001 0133 0001 0162 0001 0131 0001 0163"),
         [](jvq::Archive &a) { CObjectLinksOneMany l; ReadObjectLinksOneMany(a, l); }, "BadIndex ObjectLinksOneMany(160)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        jvq::TArchiveMemory ar(c.bytes);
        EXPECT_EQ(ArchiveFailure([&] { c.read(ar); }), c.expected);
    }
    EXPECT_EQ(untouched.GetOwner(QStringLiteral("m")), QStringLiteral("o"));

    // Records out of id order still read whole, each key's entries in the order read.
    {
        const QByteArray unordered = Hex("0001 04000000 0001 0133 0001 0162 0001 0131 0001 0161 0001 0131 0001 0163"
                                         "0001 0132 0001 0164");
        CObjectLinksManyMany many;
        jvq::TArchiveMemory manyAr(unordered);
        ReadObjectLinksManyMany(manyAr, many);
        EXPECT_EQ(JoinLinks(many.GetSecondsOf(QStringLiteral("1"))), "a,c");
        EXPECT_EQ(JoinLinks(many.GetSecondsOf(QStringLiteral("3"))), "b");
        EXPECT_EQ(JoinLinks(many.GetFirstsOf(QStringLiteral("d"))), "2");
        const QByteArray members = Hex("0001 03000000 0001 0133 0001 0161 0001 0131 0001 0161 0001 0132 0001 0162");
        CObjectLinksOneMany owners;
        jvq::TArchiveMemory ownersAr(members);
        ReadObjectLinksOneMany(ownersAr, owners);
        EXPECT_EQ(JoinLinks(owners.GetMembers(QStringLiteral("a"))), "3,1");
        EXPECT_EQ(owners.GetOwner(QStringLiteral("2")), QStringLiteral("b"));
        EXPECT_EQ(owners.Owners().size(), 3u);
    }

    // A count beyond what the bytes left can hold is refused before any entry is read, even
    // when the entries that are there are whole.
    const QByteArray wholeEntries = Hex("0001 0131 0001 0132 0001 0133 0001 0134");
    const QByteArray huge = Hex("0001 ffffff7f") + wholeEntries;
    {
        CObjectLinksManyMany l;
        jvq::TArchiveMemory ar(huge);
        EXPECT_EQ(ArchiveFailure([&] { ReadObjectLinksManyMany(ar, l); }), "EndOfFile");
        EXPECT_TRUE(l.ByFirst().empty());
    }
    {
        CObjectLinksOneMany l;
        jvq::TArchiveMemory ar(huge);
        EXPECT_EQ(ArchiveFailure([&] { ReadObjectLinksOneMany(ar, l); }), "EndOfFile");
        EXPECT_TRUE(l.IsEmpty());
    }
    {
        CObjectLinksOneOne l;
        jvq::TArchiveMemory ar(huge);
        EXPECT_EQ(ArchiveFailure([&] { ReadObjectLinksOneOne(ar, l); }), "EndOfFile");
        EXPECT_TRUE(l.IsEmpty());
    }

    jvq::TArchiveMemory zero(Hex("0001 00000000"));
    ReadObjectLinksOneMany(zero, untouched);
    EXPECT_TRUE(untouched.IsEmpty());
}

// Records of many runs of pairs (read 32 at a time, within an id pool as a job's open reads
// them): read whole, every link and each owner's members in the record's order; cut inside a
// pair of a later run, the pairs before it are kept, in that order.
TEST(ObjectLinks, RecordsOfManyRunsReadWholeAndCutShort)
{
    CObjectLinksOneMany owners;
    CObjectLinksManyMany folders;
    // Ids of five characters: an id record of eight bytes, a pair of sixteen.
    const auto folderId = [](int k) { return QStringLiteral("F%1").arg(1000 + k); };
    for (int i = 0; i < 100; ++i) {
        const QString subject = QStringLiteral("S%1").arg(1000 + i);
        owners.SetOwner(subject, folderId(i * 7 % 9));
        folders.Add(subject, folderId(i * 7 % 9));
        if (i % 4 == 0)
            folders.Add(subject, folderId(i % 3 + 20));
    }
    const QByteArray ownersRecord = Written([&](jvq::Archive &w) { WriteObjectLinksOneMany(w, owners); });
    const QByteArray foldersRecord = Written([&](jvq::Archive &w) { WriteObjectLinksManyMany(w, folders); });
    const ObjectIDReadPool pool;
    {
        CObjectLinksOneMany read;
        jvq::TArchiveMemory ar(ownersRecord);
        ReadObjectLinksOneMany(ar, read);
        EXPECT_TRUE(read == owners);
        for (int f = 0; f < 9; ++f)
            EXPECT_EQ(JoinLinks(read.GetMembers(folderId(f))), JoinLinks(owners.GetMembers(folderId(f))));
        CObjectLinksManyMany readFolders;
        jvq::TArchiveMemory foldersAr(foldersRecord);
        ReadObjectLinksManyMany(foldersAr, readFolders);
        EXPECT_EQ(readFolders.ByFirst(), folders.ByFirst());
        for (const int f : {0, 4, 21})
            EXPECT_EQ(JoinLinks(readFolders.GetFirstsOf(folderId(f))), JoinLinks(folders.GetFirstsOf(folderId(f))));
    }
    // Each pair is 16 bytes after the record's 6: cut inside the 71st pair, 70 are kept.
    CObjectLinksOneMany cut;
    jvq::TArchiveMemory cutAr(ownersRecord.left(6 + 70 * 16 + 9));
    EXPECT_EQ(ArchiveFailure([&] { ReadObjectLinksOneMany(cutAr, cut); }), "EndOfFile");
    const ID_PAIRS kept = cut.Owners(), all = owners.Owners();
    ASSERT_EQ(kept.size(), 70u);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.begin()));
    std::string expected;
    for (const auto &[member, owner] : kept) {
        if (owner != folderId(7))
            continue;
        if (!expected.empty())
            expected += ',';
        expected += member.toStdString();
    }
    EXPECT_EQ(JoinLinks(cut.GetMembers(folderId(7))), expected);
}

// The id table against a plain map through thousands of additions and erasures in a shuffled
// order: erasing moves the last entry into the hole and closes the probe run, growing re-files
// every entry, and through all of it every key left is found with its value, every erased one
// is gone, and a walk visits exactly the keys left. Erasing by a key that is the entry's own
// text (as a walk hands it) erases that entry alone.
TEST(ObjectLinks, IdTableFindsEveryKeyLeftThroughErasesAndGrowth)
{
    TIdTable<QString> table;
    std::map<QString, QString> model;
    std::uint32_t seed = 7;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFFFF;
    };
    const auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(table.Size(), model.size());
        for (const auto &[key, value] : model) {
            const QString *found = table.Find(key);
            ASSERT_TRUE(found) << key.toStdString();
            EXPECT_EQ(*found, value);
        }
        std::map<QString, QString> walked;
        table.ForEach([&](const QString &key, const QString &value) { walked.emplace(key, value); });
        EXPECT_EQ(walked, model);
    };
    // Made for a count first: its slots are not a power of two in number.
    table.Reserve(1234);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 3000; ++i) {
            const QString key = QStringLiteral("K%1").arg(next() % 5000);
            const QString value = QStringLiteral("V%1").arg(i);
            EXPECT_EQ(table.Insert(key, value), model.emplace(key, value).second);
        }
        check("after additions");
        for (int i = 0; i < 2500; ++i) {
            const QString key = QStringLiteral("K%1").arg(next() % 5000);
            EXPECT_EQ(table.Erase(key), model.erase(key) == 1);
            EXPECT_EQ(table.Find(key), nullptr);
        }
        check("after erasures");
        table.FindOrAdd(QStringLiteral("fresh")) = QStringLiteral("new");
        model[QStringLiteral("fresh")] = QStringLiteral("new");
        check("after FindOrAdd");
    }
    std::vector<QString> keys;
    table.ForEach([&](const QString &key, const QString &) { keys.push_back(key); });
    ASSERT_GE(keys.size(), 2u);
    // The key's own text, copied out of the walk by reference to the entry, erases it alone.
    const QString *firstKey = nullptr;
    table.ForEach([&](const QString &key, const QString &) {
        if (!firstKey)
            firstKey = &key;
    });
    const QString erased = *firstKey;
    EXPECT_TRUE(table.Erase(*firstKey));
    model.erase(erased);
    check("after erasing by the entry's own key");
    table.Clear();
    model.clear();
    check("after Clear");
    EXPECT_FALSE(table.Erase(QStringLiteral("K1")));
}

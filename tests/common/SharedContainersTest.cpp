#include "common/ObjectID.h"
#include "common/SharedContainers.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <thread>

namespace {

ID_LIST ThreeIds()
{
    return ID_LIST(std::vector<QString>{"A", "B", "C"});
}

TEST(SharedVector, WriteThroughCopyDetachesOnlyTheWriter)
{
    ID_LIST first = ThreeIds();
    ID_LIST copy(first);
    EXPECT_TRUE(copy.ids.SharesBodyWith(first.ids));
    EXPECT_EQ(first.ids.RefCount(), 2);

    copy.Add("D");
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(copy.size(), 4u);
    EXPECT_FALSE(copy.ids.SharesBodyWith(first.ids));
    EXPECT_EQ(first.ids.RefCount(), 1);
    EXPECT_EQ(copy.ids.RefCount(), 1);
    EXPECT_EQ(copy.At(3), QString("D"));
}

TEST(SharedVector, ReadMakesBodyLazilyAndSoleOwnerWritesInPlace)
{
    TSharedVector<int> v;
    EXPECT_FALSE(v.HasBody());
    const TSharedVector<int> &constView = v;
    EXPECT_TRUE(constView.GetForRead().empty());
    EXPECT_FALSE(v.HasBody()); // a const read does not allocate
    EXPECT_TRUE(v.GetForRead().empty());
    EXPECT_TRUE(v.HasBody());
    EXPECT_EQ(v.RefCount(), 1);

    v.push_back(1);
    const int *data = v.GetForRead().data();
    v.GetForWrite()[0] = 2; // sole owner: same storage, no copy
    EXPECT_EQ(v.GetForRead().data(), data);
    EXPECT_EQ(v[0], 2);
}

TEST(SharedVector, AssignmentToSelfOrSharerChangesOnlyMode)
{
    ID_LIST a = ThreeIds();
    a.mode = 5;
    ID_LIST &alias = a;
    a = alias;
    EXPECT_EQ(a.ids.RefCount(), 1);
    EXPECT_EQ(a.mode, 5);

    ID_LIST b(a);
    b.mode = 9;
    a = b;
    EXPECT_EQ(a.mode, 9);
    EXPECT_EQ(a.ids.RefCount(), 2);
    EXPECT_TRUE(a.ids.SharesBodyWith(b.ids));
}

TEST(SharedVector, AssignmentReleasesOldBody)
{
    ID_LIST a = ThreeIds();
    ID_LIST keep(a);
    ID_LIST b(std::vector<QString>{"X"});
    a = b;
    EXPECT_EQ(keep.ids.RefCount(), 1);
    EXPECT_EQ(b.ids.RefCount(), 2);
    EXPECT_EQ(a.At(0), QString("X"));
}

TEST(SharedVector, DeepCopySharesNothingAndResetsMode)
{
    ID_LIST a = ThreeIds();
    a.mode = 3;
    ID_LIST deep = ID_LIST::DeepCopy(a);
    EXPECT_EQ(deep.mode, 0);
    EXPECT_EQ(deep.Items(), a.Items());
    EXPECT_FALSE(deep.ids.SharesBodyWith(a.ids));
    EXPECT_EQ(a.ids.RefCount(), 1);
}

TEST(SharedVector, CountIsSafeAcrossThreads)
{
    // Workers take copies of the document's lists and drop them on their own thread.
    ID_LIST list = ThreeIds();
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([list] {
            for (int i = 0; i < 20000; ++i) {
                ID_LIST local(list);
                (void)local.size();
            }
        });
    for (auto &w : workers)
        w.join();
    EXPECT_EQ(list.ids.RefCount(), 1);
}

TEST(SharedSet, CopyOnWrite)
{
    TSharedSet<QString> a;
    a.insert("x");
    TSharedSet<QString> b(a);
    EXPECT_TRUE(b.SharesBodyWith(a));
    EXPECT_TRUE(b.insert("y"));
    EXPECT_FALSE(a.contains("y"));
    EXPECT_TRUE(b.contains("x"));
    EXPECT_FALSE(b.insert("x"));
    EXPECT_EQ(a.size(), 1u);
    b.clear();
    EXPECT_TRUE(b.empty());
    EXPECT_TRUE(a.contains("x"));
}

TEST(SharedSet, IdsIterateInIdOrder)
{
    TSharedSet<CObjectID> ids;
    for (const char *id : {"12", "7A", "7", "007", "B"})
        ids.insert(CObjectID(id));
    QStringList order;
    for (const CObjectID &id : ids)
        order.append(id.Text());
    EXPECT_EQ(order, QStringList({"B", "007", "7", "7A", "12"}));
}

} // namespace

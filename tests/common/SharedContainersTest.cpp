/*
 * Checks the copy-on-write containers TSharedVector, TSharedArray and TSharedSet, and ID_LIST,
 * whose ids are such a vector with a mode beside it. Copies share one counted body; a write first
 * parts the writer from the other holders, while a sole holder writes in place. The tests follow
 * this through RefCount, SharesBodyWith and element addresses. CountedItem adds a count of live
 * instances and copies that can be made to throw. Its counters are static, so a test has to let
 * its containers go before it expects zero, and must restore the copy allowance it lowers.
 */
#include "common/ObjectID.h"
#include "common/SharedContainers.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <stdexcept>
#include <string>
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

    // The writer moves to a body of its own, so the count that first sees falls from 2 to 1.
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
    // The const reference selects the const overload of GetForRead. The call on v itself selects
    // the other one, which creates the body.
    const TSharedVector<int> &constView = v;
    EXPECT_TRUE(constView.GetForRead().empty());
    EXPECT_FALSE(v.HasBody()); // a const read does not allocate
    EXPECT_TRUE(v.GetForRead().empty());
    EXPECT_TRUE(v.HasBody());
    EXPECT_EQ(v.RefCount(), 1);

    v.push_back(1);
    // The write below does not change the size, so a different address afterwards could only come
    // from an unneeded copy.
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
    // A self-assignment. Letting go of the old body before taking the new one would drop the count
    // from 1 to 0 and free the ids still needed.
    a = alias;
    EXPECT_EQ(a.ids.RefCount(), 1);
    EXPECT_EQ(a.mode, 5);

    ID_LIST b(a);
    b.mode = 9;
    // Both already hold the same body, so the count has to stay 2 and only the mode is carried
    // over.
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
    // a lets go of its old body, which leaves keep as the sole holder, and joins b's body as
    // second holder.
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
    // Each worker captures a copy of its own and takes and drops a share 20000 times, 80000 pairs
    // in all. A count that is not atomic could lose an update and end off 1, or free the body
    // early.
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([list] {
            for (int i = 0; i < 20000; ++i) {
                ID_LIST local(list);
                (void)local.size();
            }
        });
    for (auto &w : workers)
        w.join();
    // Valid only after the joins, since the copies captured by running workers still count.
    EXPECT_EQ(list.ids.RefCount(), 1);
}

// An element that counts its live instances and can be told to refuse its next copies.
struct CountedItem
{
    static inline int live = 0;
    // 1 << 30 is far more copies than these tests make, so it works as no limit.
    static inline int copiesAllowed = 1 << 30;
    QString text;

    explicit CountedItem(QString t) : text(std::move(t)) { ++live; }
    CountedItem(const CountedItem &other) : text(other.text)
    {
        // The check comes before ++live because an object whose constructor throws is never
        // destroyed, so counting it first would leave live too high. With an allowance of 2, the
        // copies see 2, 1 and 0, and the third throws.
        if (copiesAllowed-- <= 0)
            throw std::runtime_error("no copy");
        ++live;
    }
    // The moved-from object still exists and runs its destructor later, so the new one is counted
    // in addition to it.
    CountedItem(CountedItem &&other) noexcept : text(std::move(other.text)) { ++live; }
    // Assignment neither creates nor ends an object, so live stays as it is.
    CountedItem &operator=(const CountedItem &) = default;
    CountedItem &operator=(CountedItem &&) noexcept = default;
    ~CountedItem() { --live; }
    friend bool operator==(const CountedItem &a, const CountedItem &b) { return a.text == b.text; }
};

std::string ItemTexts(const TSharedArray<CountedItem> &array)
{
    std::string out;
    for (const CountedItem &c : array.Items())
        out += c.text.toStdString();
    return out;
}

TSharedArray<CountedItem> AbcArray()
{
    TSharedArray<CountedItem> array;
    // Emplacing at size() appends, which gives "abc".
    for (const char *t : {"a", "b", "c"})
        array.Emplace(array.size(), QString::fromLatin1(t));
    return array;
}

TEST(SharedArray, WritesThroughACopyPartItFromTheOthers)
{
    const struct {
        const char *what;
        std::function<void(TSharedArray<CountedItem> &)> write;
        const char *after;
    } cases[] = {
        {"first", [](TSharedArray<CountedItem> &a) { a.Emplace(0, QStringLiteral("x")); }, "xabc"},
        {"between", [](TSharedArray<CountedItem> &a) { a.Emplace(2, QStringLiteral("x")); }, "abxc"},
        {"last", [](TSharedArray<CountedItem> &a) { a.Emplace(3, QStringLiteral("x")); }, "abcx"},
        {"first erased", [](TSharedArray<CountedItem> &a) { a.Erase(0); }, "bc"},
        {"last erased", [](TSharedArray<CountedItem> &a) { a.Erase(2); }, "ab"},
        {"changed", [](TSharedArray<CountedItem> &a) { a.ItemForWrite(1).text = QStringLiteral("x"); }, "axc"},
        {"room made", [](TSharedArray<CountedItem> &a) { a.Reserve(10); }, "abc"},
        {"an element of its own copied in", [](TSharedArray<CountedItem> &a) { a.Emplace(0, a.Items()[2]); }, "cabc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        {
            const TSharedArray<CountedItem> first = AbcArray();
            TSharedArray<CountedItem> copy(first);
            EXPECT_EQ(first.RefCount(), 2);
            // Every case writes to a copy that shares its body. Reserve changes no element but
            // parts the holders all the same. The last case passes a reference into the body that
            // Emplace is leaving, and that c must still arrive whole: abc becomes cabc.
            c.write(copy);
            EXPECT_EQ(ItemTexts(copy), c.after);
            EXPECT_EQ(ItemTexts(first), "abc");
            EXPECT_FALSE(copy.SharesBodyWith(first));
            EXPECT_EQ(first.RefCount(), 1);
            EXPECT_EQ(copy.RefCount(), 1);
        }
        // Both holders are gone here, so anything but zero means an element was leaked or
        // destroyed twice.
        EXPECT_EQ(CountedItem::live, 0);
    }
}

TEST(SharedArray, SoleHolderWritesInPlaceAndGrowsByDoubling)
{
    {
        TSharedArray<CountedItem> array;
        EXPECT_EQ(array.RefCount(), 0);
        EXPECT_TRUE(array.Items().empty());
        array.Reserve(3); // what a read of three stored elements asks for: room for exactly those
        EXPECT_EQ(array.Capacity(), 3u);
        array = AbcArray();
        const CountedItem *data = array.Items().data();
        array.ItemForWrite(0).text = QStringLiteral("z");
        // Removes b from "zbc" by shifting within the same storage; as sole holder the array needs
        // no new body.
        array.Erase(1);
        EXPECT_EQ(array.Items().data(), data);
        EXPECT_EQ(ItemTexts(array), "zc");
        // Each digit goes in at index 1 and pushes the earlier ones back, so the last three, 9, 8
        // and 7, end up right behind the z.
        for (int i = 0; i < 40; ++i)
            array.Emplace(1, QString::number(i % 10));
        EXPECT_EQ(array.size(), 42u);
        // Doubling happens only when the body is full, at 41 elements or fewer here, so the
        // capacity ends at 82 at most, below 84.
        EXPECT_LT(array.Capacity(), 2 * 42u);
        EXPECT_EQ(ItemTexts(array).substr(0, 4), "z987");
        EXPECT_EQ(CountedItem::live, 42);

        TSharedArray<CountedItem> moved(std::move(array));
        EXPECT_EQ(array.size(), 0u);
        EXPECT_EQ(moved.size(), 42u);
        // A moved-from array is empty but can be assigned again; from here both hold one body.
        array = moved;
        EXPECT_TRUE(array == moved);
        // Clear on a sharer gives up its hold and has no body afterwards. The elements stay with
        // array, now the sole holder.
        moved.Clear();
        EXPECT_EQ(moved.RefCount(), 0);
        EXPECT_EQ(array.RefCount(), 1);
    }
    EXPECT_EQ(CountedItem::live, 0);
}

TEST(SharedArray, FailedCopyLeavesBothHoldersAsTheyWere)
{
    {
        const TSharedArray<CountedItem> first = AbcArray();
        TSharedArray<CountedItem> copy(first);
        CountedItem::copiesAllowed = 2; // the third element's copy fails
        EXPECT_THROW(copy.Emplace(3, QStringLiteral("x")), std::runtime_error);
        // The first throw used up the allowance, so this write fails on its first element copy.
        EXPECT_THROW(copy.Erase(0), std::runtime_error);
        // The allowance is shared by all CountedItem objects, so left at its low value it would
        // make later copies throw, in other tests too.
        CountedItem::copiesAllowed = 1 << 30;
        EXPECT_TRUE(copy.SharesBodyWith(first));
        EXPECT_EQ(ItemTexts(copy), "abc");
        // Only the shared a, b and c remain: the elements copied before the throw and the new x
        // have been destroyed.
        EXPECT_EQ(CountedItem::live, 3);
        copy.Erase(0);
        EXPECT_EQ(ItemTexts(copy), "bc");
    }
    EXPECT_EQ(CountedItem::live, 0);
}

// The head goes with the elements: shared by holders that share the body, copied when a write
// parts them, moved when the body grows, and released with the last holder.
TEST(SharedArray, HeadTravelsWithTheBody)
{
    {
        using Headed = TSharedArray<CountedItem, TSharedArray<CountedItem>>;
        Headed first;
        EXPECT_TRUE(first.Head().empty());
        // The head is a shared array itself, so it has its own count and can stay shared after the
        // outer bodies have parted.
        first.HeadForWrite() = AbcArray();
        first.Emplace(0, QStringLiteral("v"));
        EXPECT_EQ(ItemTexts(first.Head()), "abc");

        Headed copy(first);
        copy.ItemForWrite(0).text = QStringLiteral("w"); // parts the values, the head stays shared
        EXPECT_FALSE(copy.SharesBodyWith(first));
        EXPECT_TRUE(copy.Head().SharesBodyWith(first.Head()));
        EXPECT_EQ(first.Head().RefCount(), 2);

        // The outer body already belongs to copy alone, so this write parts only the heads: abcd
        // here, abc in first.
        copy.HeadForWrite().Emplace(3, QStringLiteral("d"));
        EXPECT_EQ(ItemTexts(copy.Head()), "abcd");
        EXPECT_EQ(ItemTexts(first.Head()), "abc");
        EXPECT_EQ(first.Head().RefCount(), 1);

        const CountedItem *head = first.Head().Items().data();
        for (int i = 0; i < 10; ++i)
            first.Emplace(first.size(), QString::number(i));
        EXPECT_EQ(first.Head().Items().data(), head);
        EXPECT_EQ(ItemTexts(first.Head()), "abc");
        // In first: v, ten digits and the three head elements. In copy: w and the four head
        // elements. That makes 19.
        EXPECT_EQ(CountedItem::live, 1 + 10 + 3 + 1 + 4);
    }
    EXPECT_EQ(CountedItem::live, 0);
}

TEST(SharedArray, CountIsSafeAcrossThreads)
{
    TSharedArray<CountedItem> array = AbcArray();
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([array] {
            // Only the body's count changes here. No element is copied or destroyed, so
            // CountedItem's plain static counters are not touched by the workers.
            for (int i = 0; i < 20000; ++i) {
                TSharedArray<CountedItem> local(array);
                (void)local.size();
            }
        });
    for (auto &w : workers)
        w.join();
    EXPECT_EQ(array.RefCount(), 1);
}

TEST(SharedSet, CopyOnWrite)
{
    TSharedSet<QString> a;
    a.insert("x");
    TSharedSet<QString> b(a);
    EXPECT_TRUE(b.SharesBodyWith(a));
    // insert returns whether the element was new, so y gives true and the second x below gives
    // false.
    EXPECT_TRUE(b.insert("y"));
    EXPECT_FALSE(a.contains("y"));
    EXPECT_TRUE(b.contains("x"));
    EXPECT_FALSE(b.insert("x"));
    EXPECT_EQ(a.size(), 1u);
    // Clearing b must not empty a body that another set still holds.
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
    // Digits compare as numbers, so 12 follows 7A, where plain text order would put it before 7.
    // 007 and 7 are equal in number yet remain two separate ids.
    EXPECT_EQ(order, QStringList({"B", "007", "7", "7A", "12"}));
}

} // namespace

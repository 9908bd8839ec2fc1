// The flat hash index under the match table: against an ordered map given the same random
// inserts, replacements and removals, including keys that all share a few hashes, so that
// runs of neighbouring entries wrap round the end of the slots and removals have to move
// the entries behind them back.
#include "document/FlatIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

// Four hashes for every key: long runs, and removals in their middle.
struct FourHashes
{
    std::size_t operator()(int key) const noexcept { return std::size_t(key & 3); }
};

template <typename Index, typename MakeKey>
void CheckAgainstMap(Index &index, MakeKey makeKey, int keys, int steps, std::uint32_t seed)
{
    std::map<decltype(makeKey(0)), int> expected;
    std::mt19937 random(seed);
    for (int step = 0; step < steps; ++step) {
        const auto key = makeKey(int(random() % unsigned(keys)));
        switch (random() % 4) {
        case 0:
            EXPECT_EQ(index.Insert(key, step), expected.emplace(key, step).second) << "step " << step;
            break;
        case 1:
            index.Assign(key, step);
            expected[key] = step;
            break;
        default:
            EXPECT_EQ(index.Erase(key), expected.erase(key) == 1) << "step " << step;
            break;
        }
        ASSERT_EQ(index.Size(), expected.size()) << "step " << step;
        // Every key, present or not, is found exactly when the map has it, with its value.
        if (step % 16 == 0)
            for (int k = 0; k < keys; ++k) {
                const auto probe = makeKey(k);
                const int *found = index.Find(probe);
                const auto it = expected.find(probe);
                ASSERT_EQ(found != nullptr, it != expected.end()) << "step " << step << " key " << k;
                if (found) {
                    ASSERT_EQ(*found, it->second) << "step " << step << " key " << k;
                }
            }
    }
}

} // namespace

TEST(FlatIndex, FollowsAnOrderedMapThroughRandomChanges)
{
    {
        TFlatIndex<int, int, FourHashes> colliding;
        CheckAgainstMap(colliding, [](int k) { return k; }, 40, 4000, 1);
    }
    {
        TFlatIndex<int, int> numbers;
        CheckAgainstMap(numbers, [](int k) { return k * 1024; }, 300, 6000, 2);
    }
    {
        TFlatIndex<QString, int> ids;
        CheckAgainstMap(ids, [](int k) { return QStringLiteral("ID%1").arg(k); }, 200, 4000, 3);
    }
    // Made for a given count, a table has as many slots as that count needs (not a power of
    // two): its runs wrap round an end that is not, and it grows from there.
    for (const std::size_t reserved : {1u, 11u, 37u, 301u}) {
        SCOPED_TRACE(reserved);
        TFlatIndex<int, int, FourHashes> colliding;
        colliding.Reserve(reserved);
        CheckAgainstMap(colliding, [](int k) { return k; }, 40, 3000, 4);
        TFlatIndex<QString, int> ids;
        ids.Reserve(reserved);
        CheckAgainstMap(ids, [](int k) { return QStringLiteral("ID%1").arg(k); }, 500, 3000, 5);
    }
}

TEST(FlatIndex, ClearEmptiesAndTheIndexFillsAgain)
{
    TFlatIndex<QString, int> index;
    EXPECT_EQ(index.Find(QStringLiteral("a")), nullptr);
    EXPECT_FALSE(index.Erase(QStringLiteral("a")));
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(index.Insert(QString::number(i), i));
    EXPECT_FALSE(index.Insert(QStringLiteral("7"), 70));
    EXPECT_EQ(*index.Find(QStringLiteral("7")), 7);
    index.Clear();
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_EQ(index.Find(QStringLiteral("7")), nullptr);
    EXPECT_TRUE(index.Insert(QStringLiteral("7"), 8));
    EXPECT_EQ(*index.Find(QStringLiteral("7")), 8);
}

namespace {

struct Keyed {
    QString key;
    int payload = 0;
};
struct KeyOfKeyed {
    const QString &operator()(const Keyed *record) const { return record->key; }
};
// Two hashes for every key: one long run that wraps round the end of the slots.
struct TwoHashes {
    std::size_t operator()(const QString &key) const noexcept { return std::size_t(key.size() & 1); }
};

template <typename Index>
void ExpectHolds(const Index &index, const std::vector<Keyed> &records, std::size_t from, std::size_t to)
{
    ASSERT_EQ(index.Size(), to - from);
    for (std::size_t i = 0; i < records.size(); ++i) {
        Keyed *const *found = index.Find(records[i].key);
        if (i >= from && i < to) {
            ASSERT_NE(found, nullptr) << i;
            EXPECT_EQ(*found, &records[i]) << i;
        } else {
            EXPECT_EQ(found, nullptr) << i;
        }
    }
}

template <typename Index>
void CheckInsertNew(Index &index, std::vector<Keyed> &records)
{
    const std::size_t half = records.size() / 2;
    auto pointers = [&](std::size_t from, std::size_t to) {
        std::vector<Keyed *> out;
        for (std::size_t i = from; i < to; ++i)
            out.push_back(&records[i]);
        return out;
    };
    ASSERT_TRUE(index.InsertNew(pointers(0, half)));
    ExpectHolds(index, records, 0, half);
    // A key present already, or one given twice, adds nothing.
    std::vector<Keyed *> present = pointers(half, records.size());
    present.push_back(&records[half / 2]);
    EXPECT_FALSE(index.InsertNew(present));
    ExpectHolds(index, records, 0, half);
    std::vector<Keyed *> twice = pointers(half, records.size());
    twice.insert(twice.begin() + std::ptrdiff_t(twice.size() / 3), twice.back());
    EXPECT_FALSE(index.InsertNew(twice));
    ExpectHolds(index, records, 0, half);
    // The rest goes in (the index grows for them), and removals keep every other key found.
    ASSERT_TRUE(index.InsertNew(pointers(half, records.size())));
    ExpectHolds(index, records, 0, records.size());
    for (std::size_t i = 0; i < half; ++i)
        ASSERT_TRUE(index.Erase(records[i].key));
    ExpectHolds(index, records, half, records.size());
}

} // namespace

// Values that carry their keys, filed many at once: every one is found as its own value, and
// a batch with a key present or repeated leaves the index as it was.
TEST(FlatIndex, FilesValuesWithTheirKeysAtOnce)
{
    std::vector<Keyed> records;
    std::mt19937 random(4);
    for (int i = 0; i < 5000; ++i)
        records.push_back({QStringLiteral("ID%1-%2").arg(i).arg(random() % 100000), i});
    {
        TFlatIndex<QString, Keyed *, TFlatIndexHash<QString>, KeyOfKeyed> index;
        CheckInsertNew(index, records);
    }
    {
        std::vector<Keyed> few(records.begin(), records.begin() + 60);
        TFlatIndex<QString, Keyed *, TwoHashes, KeyOfKeyed> colliding;
        CheckInsertNew(colliding, few);
    }
    TFlatIndex<QString, Keyed *, TFlatIndexHash<QString>, KeyOfKeyed> index;
    EXPECT_TRUE(index.InsertNew({}));
    EXPECT_EQ(index.Size(), 0u);
}

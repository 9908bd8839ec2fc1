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

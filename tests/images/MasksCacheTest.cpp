// The mask picture cache: least recently used eviction by entry count and by bytes, keys of
// name and quarter turns, and each picture released exactly once.

#include "PictureLibraryTestSupport.h"

#include "images/MaskCache.h"

using namespace picturetest;

namespace {

// A clock that the test moves by hand, so the stamps that decide eviction are exact. The function
// from Fn points back to this object, so the clock must be declared before the cache that uses it
// and outlive it.
struct TestClock
{
    std::uint64_t now = 0;
    MaskCache::Clock Fn()
    {
        return [this] { return now; };
    }
};

// Lists the present keys in the order asked, so results compare directly with a literal list. An
// unturned entry shows as "M", a turned one as "M/2"; with the default turns, entries held only at
// other turns do not show.
QStringList Keys(MaskCache &cache, const QStringList &names, std::initializer_list<int> turns = {0})
{
    QStringList present;
    for (const QString &name : names)
        for (int t : turns)
            if (cache.Contains(name, t))
                present << (t ? QStringLiteral("%1/%2").arg(name).arg(t) : name);
    return present;
}

TEST(MasksCache, TheLeastRecentlyUsedEntryMakesRoom)
{
    TestClock clock;
    MaskCache cache(2, clock.Fn());
    const auto a = MakePicture(4, 4), b = MakePicture(4, 4), c = MakePicture(4, 4);
    clock.now = 100;
    cache.Add(QStringLiteral("A"), 0, a);
    clock.now = 200;
    cache.Add(QStringLiteral("B"), 0, b);
    clock.now = 300;
    // The read renews A's stamp from 100 to 300, which leaves B, at 200, as the oldest when C
    // needs room.
    EXPECT_EQ(cache.Get(QStringLiteral("A"), 0), a);
    clock.now = 400;
    cache.Add(QStringLiteral("C"), 0, c);
    EXPECT_EQ(Keys(cache, {"A", "B", "C"}), (QStringList{"A", "C"}));
    // Only the test's own pointer is left, so the eviction really let go of the picture.
    EXPECT_EQ(b.use_count(), 1);
}

TEST(MasksCache, AddingAPresentKeyRenewsItAndSwapsOnlyAnotherPicture)
{
    TestClock clock;
    MaskCache cache(2, clock.Fn());
    const auto a = MakePicture(4, 4), b = MakePicture(4, 4), c = MakePicture(4, 4);
    clock.now = 100;
    cache.Add(QStringLiteral("A"), 0, a);
    clock.now = 200;
    cache.Add(QStringLiteral("B"), 0, b);
    clock.now = 300;
    cache.Add(QStringLiteral("A"), 0, a); // renewed: B is now the oldest
    EXPECT_EQ(cache.Count(), 2u);
    // One reference is the test's and one the cache's: adding the same picture again must not take
    // another.
    EXPECT_EQ(a.use_count(), 2);
    clock.now = 400;
    cache.Add(QStringLiteral("C"), 0, c);
    EXPECT_EQ(Keys(cache, {"A", "B", "C"}), (QStringList{"A", "C"}));

    const auto other = MakePicture(6, 2);
    cache.Add(QStringLiteral("A"), 0, other);
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(cache.Get(QStringLiteral("A"), 0), other);
    EXPECT_EQ(cache.Count(), 2u);
    // A's new picture is charged 36 bytes and C's 48, 84 together. The 48 bytes of A's old picture
    // must have been taken off, or the sum would be 132.
    EXPECT_EQ(cache.Used(), 6u * 2 * 3 + 4u * 4 * 3);
}

TEST(MasksCache, TurnedPicturesAreEntriesOfTheirOwnAndRemoveDropsOnlyTheUnturned)
{
    MaskCache cache(16);
    const auto m0 = MakePicture(4, 2), m2 = MakePicture(4, 2);
    cache.Add(QStringLiteral("M"), 0, m0);
    cache.Add(QStringLiteral("M"), 2, m2);
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_EQ(cache.Get(QStringLiteral("M"), 2), m2);
    // A turn that was never added gives null, even though the name is present at other turns.
    EXPECT_EQ(cache.Get(QStringLiteral("M"), 1), nullptr);

    cache.Remove(QStringLiteral("M"));
    EXPECT_FALSE(cache.Contains(QStringLiteral("M"), 0));
    EXPECT_TRUE(cache.Contains(QStringLiteral("M"), 2));
    EXPECT_EQ(m0.use_count(), 1);
    cache.Remove(QStringLiteral("absent"));
    EXPECT_EQ(cache.Count(), 1u);
}

TEST(MasksCache, ClearAndTheDestructorReleaseEachPictureOnce)
{
    const auto a = MakePicture(4, 4), b = MakePicture(4, 4);
    {
        MaskCache cache(16);
        cache.Add(QStringLiteral("A"), 0, a);
        cache.Add(QStringLiteral("A"), 1, a);
        cache.Add(QStringLiteral("B"), 0, b);
        // The same picture under two keys is held twice by the cache, plus once by the test.
        EXPECT_EQ(a.use_count(), 3);
        cache.Clear();
        EXPECT_EQ(a.use_count(), 1);
        EXPECT_EQ(b.use_count(), 1);
        EXPECT_EQ(cache.Count(), 0u);
        EXPECT_EQ(cache.Used(), 0u);

        // Filled again after Clear so that the destructor, at the end of this block, has pictures
        // to release.
        cache.Add(QStringLiteral("A"), 0, a);
        cache.Add(QStringLiteral("B"), 3, b);
        // No picture (a mask whose stream is missing) is remembered too.
        cache.Add(QStringLiteral("N"), 0, nullptr);
        // Get returns null both for a miss and for a remembered missing mask; Contains tells them
        // apart.
        EXPECT_TRUE(cache.Contains(QStringLiteral("N"), 0));
        EXPECT_EQ(cache.Get(QStringLiteral("N"), 0), nullptr);
    }
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(b.use_count(), 1);
}

TEST(MasksCache, EqualStampsStillEvictTheFirstInKeyOrder)
{
    // A clock that never moves: every entry carries the current tick.
    TestClock clock;
    clock.now = 500;
    MaskCache cache(3, clock.Fn());
    const auto picture = MakePicture(2, 2);
    cache.Add(QStringLiteral("C"), 0, picture);
    cache.Add(QStringLiteral("AB"), 0, picture);
    // Added last but first in key order, so evicting by order of insertion would drop "C" instead
    // and fail the check below.
    cache.Add(QStringLiteral("A"), 1, picture);
    const QStringList names{"A", "AB", "C", "D", "E", "F"};
    cache.Add(QStringLiteral("D"), 0, picture);
    EXPECT_EQ(cache.Count(), 3u);
    EXPECT_FALSE(cache.Contains(QStringLiteral("A"), 1)); // "A" sorts before "AB"
    cache.Add(QStringLiteral("E"), 0, picture);
    cache.Add(QStringLiteral("F"), 0, picture);
    EXPECT_EQ(cache.Count(), 3u);
    // D pushed out A at turn 1, E then AB, and F then C. Keys looks only at turn 0 here, which is
    // why the turned A has its own check above.
    EXPECT_EQ(Keys(cache, names), (QStringList{"D", "E", "F"}));
}

TEST(MasksCache, PicturesAreBoundedByBytesAsWellAsByCount)
{
    // 10 x 10 pictures are charged 300 bytes: three fit 1000.
    TestClock clock;
    // The limit of 16 entries is never reached in this test, so only the byte bound can evict.
    MaskCache cache(16, clock.Fn(), 1000);
    std::vector<MaskCache::Bitmap> pictures;
    for (int i = 0; i < 5; ++i) {
        clock.now = 100 + std::uint64_t(i);
        pictures.push_back(MakePicture(10, 10));
        cache.Add(QStringLiteral("P%1").arg(i), 0, pictures.back());
        EXPECT_LE(cache.Used(), 1000u);
    }
    // The fourth picture would bring the total to 1200, so P3 pushes out P0, and P4 in turn P1.
    EXPECT_EQ(Keys(cache, {"P0", "P1", "P2", "P3", "P4"}), (QStringList{"P2", "P3", "P4"}));

    // A picture larger than the bound is kept, alone.
    cache.Add(QStringLiteral("BIG"), 0, MakePicture(20, 20));
    // 20 x 20 x 3 is 1200 bytes, over the bound even with the cache otherwise empty.
    EXPECT_EQ(Keys(cache, {"P2", "P3", "P4", "BIG"}), (QStringList{"BIG"}));

    // A present key taking a larger picture makes the others leave, never itself.
    cache.Clear();
    cache.Add(QStringLiteral("X"), 0, MakePicture(10, 10));
    cache.Add(QStringLiteral("Y"), 0, MakePicture(10, 10));
    cache.Add(QStringLiteral("X"), 0, MakePicture(16, 16)); // 768 bytes: with Y, over 1000
    // The clock has stood still since the loop, so X and Y carry equal stamps and key order alone
    // would pick X. The entry just added must therefore be exempt; Y leaves, as 768 + 300 is 1068.
    EXPECT_EQ(Keys(cache, {"X", "Y"}), (QStringList{"X"}));
}

TEST(MasksCache, TwentyMegabytePicturesKeepOnlyTheNewest)
{
    MaskCache cache(16);
    // 2560 x 2731 x 3 bytes is just over 20 MiB.
    QImage pixels(2560, 2731, QImage::Format_RGB888);
    pixels.fill(Qt::white);
    const auto first = MakePicture(pixels);
    const auto second = MakePicture(pixels);
    const auto third = MakePicture(pixels);
    // Each picture is charged 20,974,080 bytes, 2,560 more than 20 MiB, so two need almost 42
    // million. This guards the premise of the evictions below.
    ASSERT_GE(MaskPictureBytes(first), 20u * 1024 * 1024);
    cache.Add(QStringLiteral("1"), 0, first);
    cache.Add(QStringLiteral("2"), 0, second);
    EXPECT_EQ(Keys(cache, {"1", "2"}), (QStringList{"2"}));
    cache.Add(QStringLiteral("3"), 0, third);
    EXPECT_EQ(Keys(cache, {"1", "2", "3"}), (QStringList{"3"}));
    // A picture over the bound would also be kept alone, so this check is what shows that one of
    // this size fits the default budget.
    EXPECT_LE(cache.Used(), MaskCache::DefaultBudget);
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(second.use_count(), 1);
}

} // namespace

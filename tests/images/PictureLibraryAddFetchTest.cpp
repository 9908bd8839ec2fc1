// Adding pictures by their content and fetching them through the caches: ids, one stream per
// picture, failures that leave nothing behind, background forms, turned masks, and fetches
// answered without reading the job file again.

#include "PictureLibraryTestSupport.h"

#include "common/ByteVectorStream.h"

#include <QRegularExpression>

using namespace picturetest;

namespace {

// Runs its cases for both picture families. A case starts with its own FakeHost, so streams,
// counters and the modified flag don't carry over, and builds its library on that host from the
// family under test.
class PictureAdd : public ::testing::TestWithParam<const PICTURE_FAMILY *>
{
protected:
    const PICTURE_FAMILY &Family() const { return *GetParam(); }
    QString Storage() const { return Family().storage; }
    // Picture streams are told apart by the leading minus of their names, so other elements of the
    // storage, such as "@List", would not be counted.
    QStringList PictureStreams(FakeHost &h) const { return h.Elements(Storage()).filter(QRegularExpression("^-")); }
    // One call for both families: masks are asked for unturned, backgrounds in form 2, and neither
    // at full size. The branch is needed because a library has only its own family's kind of
    // cache.
    PictureBitmap Fetch(CPictureLibrary &library, const QString &id)
    {
        return Family().maskCaches ? library.GetMask(id, 0, false) : library.GetBackground(id, 2);
    }

    FakeHost host;
};

TEST_P(PictureAdd, OnePictureAddedTwiceIsStoredOnceUnderItsFirstName)
{
    CPictureLibrary library(Family(), host);
    const auto picture = MakePicture(12, 9);
    const QString id = library.Add(picture, QStringLiteral("first.png"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-Z]{25}$")).match(id).hasMatch()) << qPrintable(id);
    EXPECT_TRUE(host.modified);

    // Cleared so that the flag can only be set by the second Add, which must find the id already
    // in the table and change nothing.
    host.modified = false;
    EXPECT_EQ(library.Add(picture, QStringLiteral("second.png")), id);
    EXPECT_FALSE(host.modified);
    EXPECT_EQ(library.Name(id), QStringLiteral("first.png"));
    EXPECT_EQ(library.Table().Get(id), (GRAPHIC{QStringLiteral("first.png"), QString(), 0}));
    EXPECT_EQ(PictureStreams(host), QStringList{MakePictureStreamName(id)});
}

TEST(PictureId, TheIdFollowsThePixels)
{
    const QImage pixels = imaging_fixtures::Gradient(16, 16);
    const QString id = ComputePictureId(MakePicture(pixels));
    EXPECT_EQ(id.size(), 25);
    EXPECT_EQ(ComputePictureId(MakePicture(pixels)), id);

    QImage changed = pixels;
    // Flips the lowest blue bit of the bottom right pixel, so an id that ignored the last pixel or
    // small colour steps would be caught here.
    changed.setPixel(15, 15, changed.pixel(15, 15) ^ 0x000001);
    EXPECT_NE(ComputePictureId(MakePicture(changed)), id);

    EXPECT_EQ(ComputePictureId(nullptr), QString());
}

TEST_P(PictureAdd, NoPictureFailsBeforeAnythingIsStored)
{
    CPictureLibrary library(Family(), host);
    try {
        library.Add(nullptr, QStringLiteral("none"));
        ADD_FAILURE() << "no exception";
    } catch (const ComError &e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
    EXPECT_TRUE(host.Elements(Storage()).isEmpty());
    EXPECT_TRUE(library.Table().IsEmpty());
    EXPECT_FALSE(host.modified);
}

TEST_P(PictureAdd, AFailedStoreAddsNothingAndLeavesTheJobUnmodified)
{
    CPictureLibrary library(Family(), host);
    // A picture stored beforehand gives the failures something to damage: after them the table
    // must still count 1 and the storage hold this one stream.
    const QString kept = library.Add(MakePicture(3, 3), QStringLiteral("kept"));
    host.modified = false;

    struct Case {
        const char *name;
        bool failWrites;
        bool readOnly;
    };
    for (const Case &c : {Case{"stream write fails", true, false}, Case{"read-only job", false, true}}) {
        SCOPED_TRACE(c.name);
        host.counters->failWrites = c.failWrites;
        host.readOnly = c.readOnly;
        const auto picture = MakePicture(9, 7);
        EXPECT_ANY_THROW(library.Add(picture, QStringLiteral("new")));
        // Both faults are lifted before the checks, so the next case meets only its own.
        host.counters->failWrites = false;
        host.readOnly = false;

        EXPECT_FALSE(host.modified);
        EXPECT_EQ(library.Table().Count(), 1u);
        EXPECT_FALSE(library.Table().Contains(ComputePictureId(picture)));
        EXPECT_EQ(PictureStreams(host), QStringList{MakePictureStreamName(kept)});
    }
    // A job with no file open has nowhere to store a picture either.
    FakeHost noFile;
    noFile.root.reset();
    CPictureLibrary orphan(Family(), noFile);
    EXPECT_ANY_THROW(orphan.Add(MakePicture(2, 2), QStringLiteral("p")));
    EXPECT_TRUE(orphan.Table().IsEmpty());
    EXPECT_FALSE(noFile.modified);
}

TEST_P(PictureAdd, UnknownAndPurgedIdsGiveNoPictureAndNoName)
{
    CPictureLibrary library(Family(), host);
    EXPECT_EQ(Fetch(library, QStringLiteral("UNKNOWN")), nullptr);
    EXPECT_TRUE(library.Name(QStringLiteral("UNKNOWN")).isEmpty());

    const QString id = library.Add(MakePicture(4, 3), QStringLiteral("p"));
    // Puts the picture in the cache first. Without this the null after the purge would show only
    // that the stream is gone, not that the cached copy went with it.
    ASSERT_NE(Fetch(library, id), nullptr);
    library.PurgeUnused();
    EXPECT_EQ(Fetch(library, id), nullptr);
    EXPECT_TRUE(library.Name(id).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, PictureAdd, PICTURE_FAMILIES);

// ---- backgrounds ----------------------------------------------------------------------

class BackgroundsFetch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before Add, which writes the reduced copy: 100 x 100 x 3 = 30000 bytes exceed 7500,
        // and halving both sides gives 50 x 50 x 3 = 7500, which just fits.
        host.budget = 7500; // 100 x 100 pictures are stored reduced to 50 x 50
        id = library.Add(MakePicture(100, 100), QStringLiteral("bg.png"));
    }
    FakeHost host;
    // Declared after host, as members are built in order and the library takes the host.
    CPictureLibrary library{BackgroundsFamily(), host};
    QString id;
};

// The first call has to find the cache empty, since form 3 is accepted only while the background
// must still be loaded. Afterwards form 0 gives back the cached source itself, forms 2 and 4 share
// one bitmap with the same pixels, and form 3 throws.
TEST_F(BackgroundsFetch, FormsOnACachedBackground)
{
    // Uncached, any form loads: form 3 too.
    const PictureBitmap loaded = library.GetBackground(id, 3);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(library.BitmapCache(false).GetSource(id), loaded);

    EXPECT_EQ(library.GetBackground(id, 0), loaded);
    const PictureBitmap form2 = library.GetBackground(id, 2);
    ASSERT_NE(form2, nullptr);
    EXPECT_EQ(library.GetBackground(id, 4), form2);
    EXPECT_EQ(PicturePixels(form2), PicturePixels(loaded));
    try {
        library.GetBackground(id, 3);
        ADD_FAILURE() << "no exception";
    } catch (const CMyException &e) {
        EXPECT_EQ(e.hr(), E_UNEXPECTED);
        EXPECT_TRUE(e.message().endsWith(QStringLiteral(" DocumentBackgrounds(309)"))) << e.what();
    }
}

TEST_F(BackgroundsFetch, EachKindIsReadFromTheJobFileOnce)
{
    // A reference, so the checks below see the counter as fetches raise it; zeroing it leaves out
    // whatever SetUp caused.
    int &reads = host.counters->pictureReads;
    reads = 0;
    const PictureBitmap reduced = library.GetBackground(id, 2);
    EXPECT_EQ(PicturePixels(reduced).size(), QSize(50, 50));
    EXPECT_GT(reads, 0);
    EXPECT_FALSE(library.BitmapCache(true).Contains(id));

    const int afterReduced = reads;
    const PictureBitmap full = library.GetBackgroundFull(id);
    EXPECT_EQ(PicturePixels(full), imaging_fixtures::Gradient(100, 100));
    EXPECT_GT(reads, afterReduced);
    EXPECT_TRUE(library.BitmapCache(true).Contains(id));

    const int afterFull = reads;
    // Form 3 is left out because a cached background refuses it.
    for (int form : {0, 2, 4})
        EXPECT_NE(library.GetBackground(id, form), nullptr);
    EXPECT_EQ(library.GetBackgroundFull(id), full);
    EXPECT_EQ(reads, afterFull);
}

// ---- masks ----------------------------------------------------------------------------

class MasksFetch : public ::testing::Test
{
protected:
    FakeHost host;
    CPictureLibrary library{MasksFamily(), host};
};

TEST_F(MasksFetch, TurnedRequestsAreLoadedTurnedAndCachedApart)
{
    const QImage pixels = imaging_fixtures::Gradient(6, 4);
    const QString id = library.Add(MakePicture(pixels), QStringLiteral("mask.png"));
    int &reads = host.counters->pictureReads;
    reads = 0;

    const PictureBitmap half = library.GetMask(id, 2, false);
    ASSERT_NE(half, nullptr);
    // Turn 2 is half a turn, the same as mirroring both ways: in a 6 x 4 picture the pixel at (0,
    // 0) ends up at (5, 3).
    EXPECT_EQ(PicturePixels(half), pixels.mirrored(true, true));
    EXPECT_TRUE(library.PictureCache(false).Contains(id, 2));
    EXPECT_FALSE(library.PictureCache(false).Contains(id, 0));

    const int afterTurned = reads;
    const PictureBitmap upright = library.GetMask(id, 0, false);
    // The cached half turn is not turned back to answer this: the cache goes by id and turn
    // together, so the upright mask is read from the file.
    EXPECT_GT(reads, afterTurned);
    EXPECT_EQ(PicturePixels(upright), pixels);
    EXPECT_TRUE(library.PictureCache(false).Contains(id, 0));

    const int afterUpright = reads;
    EXPECT_EQ(library.GetMask(id, 2, false), half);
    EXPECT_EQ(library.GetMask(id, 0, false), upright);
    EXPECT_EQ(reads, afterUpright);

    // A quarter turn counter-clockwise makes the picture stand on its side.
    EXPECT_EQ(PicturePixels(library.GetMask(id, 1, false)), pixels.transformed(QTransform().rotate(-90)));
    // Full size goes to the other cache.
    EXPECT_NE(library.GetMask(id, 0, true), nullptr);
    EXPECT_TRUE(library.PictureCache(true).Contains(id, 0));
}

TEST_F(MasksFetch, AMaskWithoutItsStreamIsRememberedAsNoPictureOnlyUnturned)
{
    // Entered straight into the table, since Add would also have written the stream that has to be
    // missing.
    library.Table().SetEntry(QStringLiteral("NOSTREAM"), GRAPHIC{QStringLiteral("lost.png"), {}, 0});
    EXPECT_EQ(library.GetMask(QStringLiteral("NOSTREAM"), 0, false), nullptr);
    // Contains is true although the fetch gave null: the cache keeps the failure itself as an
    // entry for turn 0, while the turned request below leaves none.
    EXPECT_TRUE(library.PictureCache(false).Contains(QStringLiteral("NOSTREAM"), 0));
    EXPECT_EQ(library.GetMask(QStringLiteral("NOSTREAM"), 1, false), nullptr);
    EXPECT_FALSE(library.PictureCache(false).Contains(QStringLiteral("NOSTREAM"), 1));
    EXPECT_EQ(library.Name(QStringLiteral("NOSTREAM")), QStringLiteral("lost.png"));
}

TEST(PictureCaches, EachFamilyHasOnlyItsOwnKindOfCache)
{
    FakeHost host;
    CPictureLibrary backgrounds(BackgroundsFamily(), host);
    CPictureLibrary masks(MasksFamily(), host);
    EXPECT_EQ(backgrounds.BitmapCache(false).EntryLimit(), 16u);
    EXPECT_EQ(masks.PictureCache(true).MaximumEntries(), 16);
    EXPECT_THROW(backgrounds.PictureCache(false), ComError);
    EXPECT_THROW(masks.BitmapCache(true), ComError);
}

} // namespace

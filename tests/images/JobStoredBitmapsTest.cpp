// The job's stored bitmaps as its part object: one per job through every way in, the same
// object across close, open and New, each showing the bitmaps of the job file then open.

#include "ImageJobFixture.h"

#include "images/JobStoredBitmaps.h"
#include "platform/com/ComError.h"

#include <stdexcept>

namespace {

// The element names of the open job's images storage, sorted.
QStringList StoredBitmapElements(CTheDocument &doc)
{
    std::vector<STATSTG> elements;
    EXPECT_EQ(JobStoredBitmaps::Of(doc).OpenImagesStorage()->EnumElements(elements), S_OK);
    QStringList names;
    for (const STATSTG &e : elements)
        names << e.name;
    names.sort();
    return names;
}

} // namespace

TEST(StoredBitmapsJobPart, TheJobKeepsOneStoredBitmapsPartThatCloseAndNewReset)
{
    imagejob::ImageJob job;
    CTheDocument &doc = *job.doc;
    JobStoredBitmaps &bitmaps = JobStoredBitmaps::Of(doc);
    EXPECT_EQ(&doc.Part<JobStoredBitmaps>(), &bitmaps);
    const CTheDocument &readOnly = doc;
    EXPECT_EQ(&JobStoredBitmaps::Of(readOnly), &bitmaps);

    // What the fixture stores through the part is what the part reads back and the file keeps.
    const QString id = job.Add(1, imagejob::Picture(8, 6));
    const QString draftOnly = job.Add(2, imagejob::Picture(5, 4), QStringLiteral("/shoot/b.jpg"), true);
    EXPECT_EQ(imagejob::Pixels(bitmaps.ReadStoredBitmap(id, true)), imaging_fixtures::Gradient(8, 6));
    const QImage draft = imagejob::Pixels(bitmaps.ReadStoredBitmap(id, false));
    ASSERT_FALSE(draft.isNull());
    const QStringList stored = StoredBitmapElements(doc);
    EXPECT_TRUE(stored.contains(MakeImageStorageName(id))) << qPrintable(stored.join(u' '));
    EXPECT_TRUE(stored.contains(MakeImageStorageName(draftOnly))) << qPrintable(stored.join(u' '));
    const QString path = job.Save();

    // Closed, the job has no images storage to reach; the part is still the job's one.
    ASSERT_TRUE(doc.CloseFile());
    EXPECT_EQ(&JobStoredBitmaps::Of(doc), &bitmaps);
    EXPECT_THROW(bitmaps.ReadStoredBitmap(id, false), ComError);

    // Open reads the saved job's bitmaps through that same part.
    ASSERT_TRUE(doc.OpenFile(path, true));
    EXPECT_EQ(&JobStoredBitmaps::Of(doc), &bitmaps);
    EXPECT_EQ(imagejob::Pixels(bitmaps.ReadStoredBitmap(id, true)), imaging_fixtures::Gradient(8, 6));
    EXPECT_EQ(imagejob::Pixels(bitmaps.ReadStoredBitmap(id, false)), draft);
    EXPECT_EQ(imagejob::Pixels(bitmaps.ReadStoredBitmap(draftOnly, false)), imaging_fixtures::Gradient(5, 4));
    EXPECT_THROW(bitmaps.ReadStoredBitmap(draftOnly, true), CMyException);
    ASSERT_TRUE(doc.CloseFile());

    // New starts with no stored bitmaps.
    ASSERT_TRUE(doc.NewFile());
    EXPECT_EQ(&JobStoredBitmaps::Of(doc), &bitmaps);
    EXPECT_THROW(bitmaps.ReadStoredBitmap(id, false), CMyException);
    EXPECT_FALSE(StoredBitmapElements(doc).contains(MakeImageStorageName(id)));

    // Each job has its own; a job whose table lacks the part has none.
    CTheDocument other(&job.app);
    EXPECT_NE(&JobStoredBitmaps::Of(other), &bitmaps);
    CTheDocument bare(&job.app);
    ASSERT_EQ(bare.Parts().objects.count(typeid(JobStoredBitmaps)), 1u) << "linking the images registers the part";
    bare.Parts().objects.clear();
    EXPECT_THROW(JobStoredBitmaps::Of(bare), std::logic_error);
}

#include "screens/poses/PosesSearch.h"

#include "images/ImageOperationsFixture.h"
#include "images/JobImageLinks.h"
#include "screens/poses/Poses.h"

#include <gtest/gtest.h>

namespace {

// A job of subjects "A" (images 1, 2), "B" (image 3), "C" (image 4) and "Empty" (none), every
// pose requirement on and the set "1", "2" current.
struct PosesSearchJob : ::testing::Test {
    imageops::OpsJob job;
    QString a, b, c, empty;
    std::vector<QString> images;

    void SetUp() override
    {
        ResetPosesForTest();
        GetPoses().AddSet({"S", "Std", {"1", "2"}});
        GetPoses().SetCurrentSet(GetPoses().Sets()[0]);
        job.Fill(4);
        a = job.doc->AddItem(QString(), QStringLiteral("A"), CDetailsValues());
        b = job.doc->AddItem(QString(), QStringLiteral("B"), CDetailsValues());
        c = job.doc->AddItem(QString(), QStringLiteral("C"), CDetailsValues());
        empty = job.doc->AddItem(QString(), QStringLiteral("Empty"), CDetailsValues());
        const ID_LIST rows = job.doc->GetMatchIds();
        const QString owners[] = {a, a, b, c};
        for (int i = 0; i < 4; ++i) {
            const QString row = rows.At(std::size_t(i));
            job.doc->MatchWithSubject(row, owners[i]);
            images.push_back(job.doc->GetMatchImageId(row));
        }
    }
    void TearDown() override { ResetPosesForTest(); }

    // Makes every subject complete: A's first image primary, each image a pose of the set.
    void Complete()
    {
        JobImageLinks::Of(*job.doc).SetPrimaryImage(images[0]);
        JobImageLinks::Of(*job.doc).AddImagePose(images[0], QStringLiteral("1"));
        JobImageLinks::Of(*job.doc).AddImagePose(images[1], QStringLiteral("2"));
        JobImageLinks::Of(*job.doc).AddImagePose(images[2], QStringLiteral("1"));
        JobImageLinks::Of(*job.doc).AddImagePose(images[2], QStringLiteral("2"));
        JobImageLinks::Of(*job.doc).AddImagePose(images[3], QStringLiteral("02"));
        JobImageLinks::Of(*job.doc).AddImagePose(images[3], QStringLiteral("01"));
    }
    bool Needs(const QString &subject)
    {
        return SubjectNeedsWork(*job.doc, GetPoses(), subject, RequiredPoses(GetPoses()));
    }
    int Next(const std::vector<QString> &rows, int position)
    {
        return FindNextSubject(*job.doc, GetPoses(), rows, position, true);
    }
};

TEST_F(PosesSearchJob, EachRequirementFindsOnlyWhatItLooksFor)
{
    EXPECT_TRUE(Needs(a));  // two images, none primary, no poses
    EXPECT_TRUE(Needs(b));  // no poses
    EXPECT_FALSE(Needs(empty));
    Complete();
    // numbers compare by value: "01" and "02" hold "1" and "2"
    for (const QString &s : {a, b, c, empty})
        EXPECT_FALSE(Needs(s)) << s.toStdString();

    job.doc->SetItemRetouch(empty, true);
    EXPECT_TRUE(Needs(empty));
    GetPoses().SetFindRequirements(true, true, false);
    EXPECT_FALSE(Needs(empty));

    job.doc->ClearItemPrimaryFlags(a);
    EXPECT_TRUE(Needs(a));
    GetPoses().SetFindRequirements(false, true, false);
    EXPECT_FALSE(Needs(a));

    GetPoses().AddSet({"T", "More", {"1", "7"}});
    GetPoses().SetCurrentSet(GetPoses().Sets()[1]);
    EXPECT_TRUE(Needs(b));
    EXPECT_FALSE(Needs(empty)); // without images, no pose is missing
    JobImageLinks::Of(*job.doc).AddImagePose(images[2], QStringLiteral("07"));
    EXPECT_FALSE(Needs(b));
    GetPoses().SetFindRequirements(false, false, false);
    JobImageLinks::Of(*job.doc).RemoveImagePoses(images[2]);
    EXPECT_FALSE(Needs(b));
}

TEST_F(PosesSearchJob, SearchStartsAfterTheSelectedRowAndTestsItLast)
{
    Complete();
    const std::vector<QString> rows = {a, b, c, empty};
    EXPECT_EQ(Next(rows, -1), -1);
    job.doc->SetItemRetouch(b, true);
    job.doc->SetItemRetouch(c, true);
    struct Case
    {
        int position;
        int found;
    };
    for (const Case k : {Case{-1, 1}, Case{0, 1}, Case{1, 2}, Case{2, 1}, Case{3, 1}}) {
        SCOPED_TRACE(k.position);
        EXPECT_EQ(Next(rows, k.position), k.found);
    }
    // The selected subject alone needing work is found again, last.
    job.doc->SetItemRetouch(c, false);
    EXPECT_EQ(Next(rows, 1), 1);
    // Two rows, the first selected: the second is tested first.
    EXPECT_EQ(Next({b, c}, 0), 0);
    EXPECT_EQ(Next({c, b}, 0), 1);
    // Nothing required: nothing found.
    GetPoses().SetFindRequirements(false, false, false);
    EXPECT_EQ(Next(rows, 0), -1);
    EXPECT_EQ(Next({}, -1), -1);
    // A removed subject's emptied row is passed over.
    GetPoses().SetFindRequirements(false, false, true);
    EXPECT_EQ(Next({QString(), b}, 1), 1);
}

} // namespace

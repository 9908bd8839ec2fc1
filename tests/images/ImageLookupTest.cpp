// The image store answers the job's other parts about its images: the match table rebuilt
// for a job without one, image references by id, subject tokens and renumbering by position.

#include "ImageOperationsFixture.h"
#include "document/DocumentMatchImages.h"
#include "document/JobServices.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"

using imageops::OpsJob;

TEST(ImageLookup, TheStoreAnswersNumbersTokensAndRenumbering)
{
    OpsJob job;
    job.Fill(3);
    CImagesList &list = JobImages::Of(*job.doc).GetImagesList();
    const QString second = list.GetAt(1)->id;

    auto *tokens = dynamic_cast<IJobImageTokens *>(job.doc->GetImageLookup());
    auto *numbering = dynamic_cast<IJobImageNumbering *>(job.doc->GetImageLookup());
    ASSERT_NE(tokens, nullptr);
    ASSERT_NE(numbering, nullptr);

    EXPECT_EQ(tokens->GetImageNumber(second), 2);
    EXPECT_EQ(tokens->GetImageNumber(QStringLiteral("nope")), 0);
    EXPECT_EQ(tokens->GetImageCount(), 3);
    EXPECT_EQ(tokens->GetImageDisplayName(second, 0), QStringLiteral("img2.jpg"));
    EXPECT_EQ(tokens->GetImageDisplayName(QStringLiteral("nope"), 0), QString());
    CDetailsValues values;
    EXPECT_TRUE(tokens->GetImageValues(second, values));
    EXPECT_FALSE(tokens->GetImageValues(QStringLiteral("nope"), values));
    EXPECT_TRUE(tokens->ImageReferenceExists(second));
    EXPECT_TRUE(tokens->ImageReferenceExists(QStringLiteral("@3")));
    EXPECT_FALSE(tokens->ImageReferenceExists(QStringLiteral("@4")));
    EXPECT_EQ(numbering->GetImageNumbers(), (std::vector<std::int32_t>{1, 2, 3}));

    // A job without a match table gets one row per image, in list order.
    job.doc->GetMatchTable().RemoveAll();
    job.doc->ResetMatchTable();
    EXPECT_EQ(job.RowNumbers(), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_FALSE(job.doc->GetMatchIdForImage(second).isEmpty());

    // Numbers with gaps close up by position, images and rows alike.
    JobImageOperations::Of(*job.doc).RemoveImage(list.GetAt(0)->id);
    EXPECT_EQ(numbering->GetImageNumbers(), (std::vector<std::int32_t>{2, 3}));
    numbering->RenumberImagesByPosition();
    EXPECT_EQ(numbering->GetImageNumbers(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(tokens->GetImageNumber(second), 1);
}

// The job composites and orders fuzzer's seeds: the "#Composite", "@Orders", "@Packages" and
// "@Payments" streams of a job the program saved with composites, page tweaks, orders, a
// price list and payments, that whole job for the job open fuzzer, and the order codes fuzzer's
// code texts (tests/support/FuzzSeeds.h).
#include "composite/CompositeRecords.h"
#include "composite/DocumentComposite.h"
#include "composite/JobComposites.h"
#include "document/Document.h"
#include "engine/imaging/Container.h"
#include "orders/JobOrders.h"
#include "orders/Order.h"
#include "orders/Packages.h"
#include "platform/registry/Profile.h"
#include "support/FuzzSeedsCompound.h"
#include "support/FuzzSeedsJob.h"
#include "tests/document/JobTestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<jvqImage::CompositeImage> SeedPage()
{
    return jvqImage::CreateCompositeImage(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 10, 8, 0));
}

TEST(FuzzSeeds, CompositesAndOrdersStreamsOfASavedJob)
{
    ORDER::ResetRules();
    WriteProfileBinary(QStringLiteral("General"), QStringLiteral("Packages"), QByteArray());
    ResetDefaultPackagesForTests();
    fuzzseeds::SeedJob seedJob;
    CTheDocument &doc = seedJob.doc;
    ASSERT_TRUE(doc.NewFile());

    CItemsSet labels;
    labels.itemsIn.Add(QStringLiteral("s1"));
    labels.labels.Set(QStringLiteral("s1"), QStringLiteral("Staff"));
    CItemsSet noCopy(true);
    noCopy.noCopyItems.ids.GetForWrite().insert(QStringLiteral("s2"));
    CItemsSet extra;
    extra.extraCopies = 3;
    extra.copiesFromOrder = true;
    JobComposites &composites = JobComposites::Of(doc);
    composites.AddComposite(QStringLiteral("Labels"), QString(), labels);
    composites.AddComposite(QStringLiteral("No copy"), QString(), noCopy);
    const QString sized = composites.AddComposite(QStringLiteral("Extra"), QString(), extra);
    COMPOSITE_DESIGNS designs;
    designs.pageTemplate = QStringLiteral("Page");
    designs.pageSize = QStringLiteral("21589:27939:1");
    composites.SetCompositeDesigns(sized, designs);
    auto first = SeedPage();
    first->Add(SeedPage(), QStringLiteral("block/0"), jvqImage::Frame(jvqImage::UNITS_INCH, 1, 2, 3, 4, 15),
               jvqImage::Placement());
    auto second = SeedPage();
    second->Add(SeedPage(), QStringLiteral("board/0"), jvqImage::Frame(jvqImage::UNITS_INCH, 2, 2, 3, 4, 15),
                jvqImage::Placement());
    composites.StorePageTweaks(sized, nullptr, first, nullptr, second);

    ASSERT_TRUE(JobOrders::Of(doc).SetOrderText(QStringLiteral("s1"), QStringLiteral("Gold Pack/P12%X.2/C/G.3//P7")));
    ASSERT_TRUE(JobOrders::Of(doc).SetOrderText(QStringLiteral("s2"), QStringLiteral("B")));
    ASSERT_TRUE(JobOrders::Of(doc).SetOrderText(QStringLiteral("s3"), QString()));
    JobOrders::Of(doc).GetPackages().AddPortraitPack(QStringLiteral("12"), COleCurrency(5, 0));
    JobOrders::Of(doc).GetPackages().AddPackage(QStringLiteral("Gold Pack"), QStringLiteral("Gold"),
                                                COleCurrency(24, 5000));
    JobOrders::Of(doc).GetPackages().SetTraditionalGroupPrice(COleCurrency(1, 0));
    JobOrders::Of(doc).SetPaid(QStringLiteral("s1"), true);
    JobOrders::Of(doc).SetPaymentComment(QStringLiteral("s2"), QStringLiteral("cash"));

    const QString path = seedJob.dir.filePath(QStringLiteral("seed.vqk"));
    seedJob.app.fileAnswers.push_back(path);
    ASSERT_TRUE(doc.SaveFileAs());
    ASSERT_TRUE(doc.CloseFile());

    // The first byte chooses the reader: list, tweaks, orders, price list, payments.
    const struct {
        const char *name;
        const char *stream;
        int selector;
    } seeds[] = {
        {"composites-list", "#Composite/@List", 0}, {"composites-tweaks", "#Composite/@Tweaks", 1},
        {"orders", "@Orders/@Table", 2},            {"packages", "@Packages/@Table", 3},
        {"payments", "@Payments/@Table", 4},
    };
    for (const auto &s : seeds)
        fuzzseeds::Seed("fuzz_job_composites_orders", QString::fromLatin1(s.name),
                        jobtest::StreamBytes(path, QString::fromLatin1(s.stream)), s.selector,
                        fuzzseeds::SameBesideIds);
    // The whole file, for the job open fuzzer.
    fuzzseeds::Seed("fuzz_job_open", QStringLiteral("composites-orders-job"), jobtest::FileBytes(path), -1,
                    fuzzseeds::SameCompoundFile);
    ORDER::ResetRules();
    ResetDefaultPackagesForTests();
}

} // namespace

namespace {

// The order codes fuzzer's seed: the code texts the program writes for orders of every form
// it keeps (packages, portrait packs with item parts and copies, both group kinds, several
// entries), one a line.
TEST(FuzzSeeds, OrderCodeTextsAsTheOrdersWriteThem)
{
    ORDER::ResetRules();
    QStringList lines;
    for (const char *typed : {"Gold Pack/P12%X.2/C/G.3//P7", "A", "B//C.4", "P12%Y%Z.3/P8", "G.2//Gold Pack/C"}) {
        ORDER order;
        ASSERT_TRUE(order.Parse(QString::fromLatin1(typed))) << typed;
        lines << order.CodeText();
    }
    fuzzseeds::Seed("fuzz_order_codes", QStringLiteral("code-texts"), lines.join(QLatin1Char('\n')).toUtf8());
    ORDER::ResetRules();
}

} // namespace

// The whole-job fuzzers' seed (job open and File Merge; tests/support/FuzzSeeds.h): the job of
// WholeJob.h, with every part the shell registers in use, as the program saves it.
#include "WholeJob.h"

#include "app/JobPartsSetup.h"
#include "document/Document.h"
#include "orders/JobOrders.h"
#include "orders/Order.h"
#include "platform/registry/SettingsStore.h"
#include "support/FuzzSeedsCompound.h"
#include "support/FuzzSeedsJob.h"
#include "support/StoredBytes.h"

#include <gtest/gtest.h>

namespace {

TEST(FuzzSeeds, WholeJobAsTheProgramSavesIt)
{
    ScopedAppSettings settings;
    RegisterShellJobParts();
    RegisterOrdersJobParts();
    ORDER::ResetRules();
    fuzzseeds::SeedJob seedJob;
    CTheDocument &doc = seedJob.doc;
    ASSERT_TRUE(doc.NewFile());

    wholejob::Ids ids;
    ASSERT_NO_FATAL_FAILURE(wholejob::Fill(doc, ids));

    const QString path = seedJob.dir.filePath(QStringLiteral("seed.vqk"));
    seedJob.app.fileAnswers.push_back(path);
    ASSERT_TRUE(doc.SaveFileAs());
    ASSERT_TRUE(doc.CloseFile());

    const QByteArray job = storedbytes::FileBytes(path);
    fuzzseeds::Seed("fuzz_job_open", QStringLiteral("whole-job"), job, -1, fuzzseeds::SameCompoundFile);
    fuzzseeds::Seed("fuzz_job_merge", QStringLiteral("whole-job"), job, -1, fuzzseeds::SameCompoundFile);
    ORDER::ResetRules();
}

} // namespace

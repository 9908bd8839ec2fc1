// Merges arbitrary bytes as a second job file into an open job the way File Merge does, with
// every part of the job registered: the other job is opened read-only and its fields,
// folders, subjects, images and orders are joined onto the open job's. A damaged job may only
// be refused with the program's own errors; what merged must leave a job whose views can ask
// for all it holds. Nothing may crash, hang or report undefined behaviour.
#include "tests/fuzz/fuzz_job.h"
#include "orders/JobOrders.h"

namespace {

// The open job the merge meets: a folder, a subject with an id in it, an order.
void FillTarget(CTheDocument &doc)
{
    DETAILSDEF def = doc.GetDetailsDef();
    def.itemFields.RemoveAll();
    def.itemFields.Add({QStringLiteral("F-LAST"), QStringLiteral("Last"), DetailFieldText, {}, {}, DetailRoleLastName});
    def.itemFields.Add({QStringLiteral("F-ID"), QStringLiteral("ID"), DetailFieldText, {}, {}, DetailRoleUniqueId});
    doc.SetDetailsDef(def);
    const QString folder = doc.AddFolder(QString(), QStringLiteral("Grade 5"), CDetailsValues());
    CDetailsValues values;
    values.SetValue(QStringLiteral("F-LAST"), Variant(QStringLiteral("Abel")));
    values.SetValue(QStringLiteral("F-ID"), Variant(QStringLiteral("7")));
    const QString subject = doc.AddItem(folder, QStringLiteral("front row"), values);
    JobOrders::Of(doc).SetOrderText(subject, QStringLiteral("A/P12.2"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzjob::SetUpProgram(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = fuzzjob::WriteJob("other.vqk", data, size);
    if (path.isEmpty())
        return 0;
    fuzzjob::Session session;
    if (!session.doc.NewFile())
        return 0;
    FillTarget(session.doc);
    fuzzjob::Quietly([&] { session.doc.MergeFile(path); });
    fuzzjob::Quietly([&] { fuzzjob::Walk(session.doc); });
    return 0;
}

// The subject details import into an empty job: a file of 10,000 subject lines in 300
// folders against one of 1,000 in 30 (the baseline, same run), compared per subject, so that
// the ratio is the growth against a linear anchor (1 for an import linear in the subjects).
// Every line looks up its key and its folder by name. Goal: a subject of the large import
// costs at most 1.5 times one of the small (15 times the whole import for ten times the
// subjects); the median of per-round ratios timed in alternating rounds
// (bench/support/Harness.h), exit code 1 above it. The last line reads
// "<work>/<anchor> R (goal G)"; an earlier line gives the exponent of the growth.
#include "bench/support/Harness.h"
#include "document/Document.h"
#include "exchange/DetailsImportRun.h"
#include "exchange/DetailsImportSettings.h"
#include "platform/registry/SettingsStore.h"

#include <QBuffer>
#include <QByteArray>

#include <cmath>
#include <cstdio>

namespace {

constexpr double kGoal = 1.5;

QByteArray MakeImportFile(int subjects, int folders)
{
    QByteArray text;
    for (int i = 0; i < subjects; ++i)
        text += QStringLiteral("Last%1,First%1,ID%1,Room %2,Label %1\r\n").arg(i).arg(i % folders).toLatin1();
    return text;
}

void ImportIntoEmptyJob(const QByteArray &file)
{
    CTheDocument doc;
    CDetailsFields &fields = doc.ItemFields();
    fields.RemoveAll();
    const char *names[] = {"Last Name", "First Name", "Student ID"};
    for (int i = 0; i < 3; ++i) {
        CDetailsFields::FIELD f;
        f.id = QStringLiteral("{BENCH-%1}").arg(i);
        f.name = QString::fromLatin1(names[i]);
        fields.Add(f);
    }
    QByteArray bytes = file;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    RunDetailsImport(doc, buffer);
}

} // namespace

int main(int argc, char **argv)
{
    benchharness::Harness bench("bench_details_import", argc, argv);
    ScopedAppSettings settings;
    DetailsImportSettings &s = GetDetailsImportSettings();
    s.fieldMap.SetColumn(QStringLiteral("Last Name"), {0, 0, 1});
    s.fieldMap.SetColumn(QStringLiteral("First Name"), {0, 0, 2});
    s.fieldMap.SetColumn(QStringLiteral("Student ID"), {0, 0, 3});
    s.item = {0, 0, 3};
    s.folder = {0, 0, 4};
    s.label = {0, 0, 5};
    s.itemUniqueField = QStringLiteral("Student ID");

    const QByteArray big = MakeImportFile(10000, 300);
    const QByteArray small = MakeImportFile(1000, 30);
    using benchharness::Work;
    const Work large = Work("import 10,000 subjects in 300 folders", [&] { ImportIntoEmptyJob(big); }).Per(10000, "subject");
    const Work few = Work("import 1,000 subjects in 30 folders", [&] { ImportIntoEmptyJob(small); }).Per(1000, "subject");
    const benchharness::Summary growth = bench.Ratio(large, few, kGoal);
    std::printf("growth: N^%.3f from 1,000 to 10,000 subjects\n", 1 + std::log10(growth.median));
    const int code = bench.Finish();
    std::printf("a subject of 10,000/a subject of 1,000 %.3g (goal %.3g)\n", growth.median, kGoal);
    return code;
}

// The subject details import into an empty job: a file of 10,000 subject lines in 300
// folders against one of 1,000 in 30 (the baseline, same run). Every line looks up its key
// and its folder by name, so an import without a step quadratic in the subjects costs
// about ten times as much; main fails (exit 1) when the median ratio reaches 15.
#include "bench/support/Harness.h"
#include "document/Document.h"
#include "exchange/DetailsImportRun.h"
#include "exchange/DetailsImportSettings.h"
#include "platform/registry/SettingsStore.h"

#include <QBuffer>
#include <QByteArray>

namespace {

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
    bench.Ratio(benchharness::Work("import 10,000 subjects in 300 folders", [&] { ImportIntoEmptyJob(big); }),
                benchharness::Work("import 1,000 subjects in 30 folders", [&] { ImportIntoEmptyJob(small); }), 15);
    return bench.Finish();
}

// The subject details import into an empty job: a file of 10,000 subject lines in 300
// folders against one of 1,000 in 30, compared per subject. Every line looks up its key and
// its folder by name and adds a subject with its fields.
//
// The 10,000 subjects and their indexes outgrow the caches that 1,000 fit in, so even linear
// work costs more per subject at the large size, by as much as the machine's load leaves of the
// caches (the import's own growth per subject went from 1.2 to 1.6 between runs on a loaded
// machine). The growth is therefore judged against the growth of a plain import of the same
// lines timed in the same rounds (bench/support/Harness.h, Growth): each line split at its
// commas, its key looked up in a hash map of the subjects and its folder in one of the folders
// (made when new), and a record of its fields added to both. Goal: the import's growth per
// subject at most 1.3 times the plain import's (a linear import grows as it does, about 1; a
// walk over the subjects already added, 10 times). Exit code 1 above it. The last line reads
// "<work>/<anchor> R (goal G)"; the line before gives both growths alone. The heap keeps the memory
// it is given back (KeepFreedMemory), so that neither size pays page faults for fresh memory that
// the other does not.
#include "bench/support/Harness.h"
#include "document/Document.h"
#include "exchange/DetailsImportRun.h"
#include "exchange/DetailsImportSettings.h"
#include "platform/registry/SettingsStore.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdlib>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

constexpr double kGoal = 1.3;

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

// The least an import does per line, in plain containers: the line read and split into its fields,
// the subject found by its key or made, its folder found by name or made, and the subject's record of
// its fields entered in its folder.
struct PlainSubject {
    QStringList fields;
    std::size_t folder = 0;
};

void PlainImport(const QByteArray &file)
{
    std::unordered_map<QString, PlainSubject> subjects;
    std::unordered_map<QString, std::size_t> folderByName;
    std::vector<std::vector<const PlainSubject *>> folders;
    QByteArray bytes = file;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    while (!buffer.atEnd()) {
        const QString line = QString::fromLatin1(buffer.readLine()).trimmed();
        if (line.isEmpty())
            continue;
        QStringList fields = line.split(u',');
        if (fields.size() < 5)
            std::abort();
        const auto [folder, newFolder] = folderByName.try_emplace(fields[3], folders.size());
        if (newFolder)
            folders.emplace_back();
        PlainSubject &subject = subjects[fields[2]];
        subject.folder = folder->second;
        subject.fields = std::move(fields);
        folders[folder->second].push_back(&subject);
    }
    if (subjects.empty())
        std::abort();
}

} // namespace

int main(int argc, char **argv)
{
    benchharness::Harness bench("bench_details_import", argc, argv);
    benchharness::KeepFreedMemory();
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
    const Work plainLarge = Work("plain import of the 10,000 lines", [&] { PlainImport(big); }).Per(10000, "subject");
    const Work plainFew = Work("plain import of the 1,000 lines", [&] { PlainImport(small); }).Per(1000, "subject");
    const benchharness::Summary growth = bench.Growth(large, few, plainLarge, plainFew, kGoal);
    const int code = bench.Finish();
    std::printf("import growth/plain import growth %.3g (goal %.3g)\n", growth.median, kGoal);
    return code;
}

// The PSPA CD fuzzers' seeds: INDEX.TXT and README.TXT as the export wizard's yearbook writer
// makes them, with extra fields, subjects in folders and one without a picture
// (tests/support/FuzzSeeds.h), for the reader of each file (the first byte chooses: 0
// INDEX.TXT, 1 README.TXT); and the whole CD folder that writer made, pictures and all
// (tests/fuzz/fuzz_folder.h), for New from PSPA CD.
#include "ExportWizardWritersFixture.h"

#include "support/FuzzSeeds.h"
#include "tests/fuzz/fuzz_folder.h"

#include <QRegularExpression>

namespace fuzzseedspspa {

using exportwriters::Plain;
using exportwriters::WriterJob;

// README.TXT says on which day it was written; a seed is stale only when anything else changed.
QByteArray WithoutDate(QByteArray bytes)
{
    static const QRegularExpression date(QStringLiteral("\\[Date Created\\] = [^\\r\\n]*"));
    return QString::fromLatin1(bytes).replace(date, QStringLiteral("[Date Created] =")).toLatin1();
}

bool SameBesideDate(const QByteArray &stored, const QByteArray &made)
{
    return WithoutDate(stored) == WithoutDate(made);
}

// The same files in a packed folder, README.TXT's date aside.
bool SameFilesBesideDate(const QByteArray &stored, const QByteArray &made)
{
    auto a = fuzzfolder::Files(stored);
    auto b = fuzzfolder::Files(made);
    for (auto *files : {&a, &b})
        for (auto &file : *files)
            file.second = WithoutDate(file.second);
    return a == b;
}

TEST(FuzzSeeds, PspaCdFilesAsTheYearbookWriterMakesThem)
{
    WriterJob job;
    const QString grade5 = job.Folder(QStringLiteral("Grade 5"));
    const QString grade6 = job.Folder(QStringLiteral("Grade \u00c9 6"));
    const std::vector<QString> subjects{
        job.Pupil(QStringLiteral("Adams"), QStringLiteral("Ann"), QStringLiteral("1"), grade5, {{"S", "S-1"}}),
        job.Pupil(QStringLiteral("Baker"), QStringLiteral("Bea\tTab"), QStringLiteral("2"), grade5),
        job.Pupil(QStringLiteral("\"Cole\""), QStringLiteral("Cy"), QStringLiteral("3"), grade6),
        job.Pupil(QStringLiteral("Dunn"), QStringLiteral("Di"), QString()),
    };
    job.run.SetSchoolName(QStringLiteral("North School"));
    EXPORT_SETTINGS &s = CExport::Settings();
    s.DOSFilenames = false;
    s.LabName = QStringLiteral("Lab");
    s.LabContactEmail = QStringLiteral("kim@lab");
    s.LabComment = QStringLiteral("Rush\r\nplease");
    const YEARBOOK yearbook(QStringLiteral("Yearbook"), 32, 40, 300, 10, false, 64, 80, 600,
                            QStringLiteral(":^/^@^G^l^f^h^p^t^^i^=Student Number\t"), QStringLiteral("ID^Student No"),
                            12, true, QStringLiteral("CD"));
    auto writer = yearbook.CreateExportTo(job.run);
    ASSERT_TRUE(writer->Begin());
    for (const QString &item : subjects)
        ASSERT_TRUE(writer->ExportItem(item, item == subjects.back() ? nullptr : Plain(8, 10, Qt::red), nullptr, nullptr,
                                       CROPSCALE{}, false));
    writer->End(true);
    fuzzseeds::Seed("fuzz_pspa_index", QStringLiteral("index"), job.Bytes(QStringLiteral("CD/INDEX.TXT")), 0);
    fuzzseeds::Seed("fuzz_pspa_index", QStringLiteral("readme"), job.Bytes(QStringLiteral("CD/README.TXT")), 1,
                    SameBesideDate);
    fuzzseeds::Seed("fuzz_pspa_index", QStringLiteral("group-index"),
                    job.Bytes(QStringLiteral("CD/01Grade 5/01Grade 5.TXT")), 0);
    fuzzseeds::Seed("fuzz_pspa_cd", QStringLiteral("yearbook-cd"),
                    fuzzfolder::Pack(job.out.filePath(QStringLiteral("CD"))), -1, SameFilesBesideDate);
}

} // namespace fuzzseedspspa

// The PSPA CD fuzzer's seeds: INDEX.TXT and README.TXT as the export wizard's yearbook writer
// makes them, with extra fields, subjects in folders and one without a picture
// (tests/support/FuzzSeeds.h). The first byte chooses the reader: 0 INDEX.TXT, 1 README.TXT.
#include "ExportWizardWritersFixture.h"

#include "support/FuzzSeeds.h"

namespace fuzzseedspspa {

using exportwriters::Plain;
using exportwriters::WriterJob;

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
    fuzzseeds::Seed("fuzz_pspa_index", QStringLiteral("readme"), job.Bytes(QStringLiteral("CD/README.TXT")), 1);
    fuzzseeds::Seed("fuzz_pspa_index", QStringLiteral("group-index"),
                    job.Bytes(QStringLiteral("CD/01Grade 5/01Grade 5.TXT")), 0);
}

} // namespace fuzzseedspspa

// The files an images export writes on a small real job: names, numbers, subfolders, and
// names from job data that must stay in the chosen folder.

#include "ImageExportTestJob.h"

using imageexport::ExportDialog;
using imageexport::ExportJob;

namespace {

QStringList Export(ExportJob &job)
{
    ExportDialog d(job);
    d.Start();
    EXPECT_TRUE(job.dialogs.messageBoxes.empty()) << job.dialogs.Texts().join('|').toStdString();
    return job.Written();
}

} // namespace

TEST(ImageExportNames, EqualNamesAreNumberedAndSingleImagesAreNot)
{
    ExportJob job;
    job.Image(job.Subject("Smith", "Ann"));
    const QString bo = job.Subject("Brown", "Bo");
    job.Image(bo), job.Image(bo), job.Image(bo);
    job.Image(job.Subject("Smith", "Ann"));
    job.Image(job.Subject("smith", "ann"));
    job.Image(job.Subject("Solo", "Sam"));
    job.Image(QString()); // unmatched: never exported
    CImageExportSettings::Get().FilenamePre = "x";

    EXPECT_EQ(Export(job), (QStringList{"xBrown, Bo(1).jpg", "xBrown, Bo(2).jpg", "xBrown, Bo(3).jpg",
                                        "xSmith, Ann(1).jpg", "xSmith, Ann(2).jpg", "xSolo, Sam.jpg",
                                        "xsmith, ann(3).jpg"}));
}

TEST(ImageExportNames, SettingsShapeTheNames)
{
    struct Case {
        const char *what;
        std::function<void(CImageExportSettings &)> set;
        QStringList files;
    };
    const Case cases[] = {
        {"default", [](CImageExportSettings &) {}, {"A_B, C_D.jpg", "Lee, Kim.jpg", "Nohome, Ned.jpg"}},
        {"subfolders",
         [](CImageExportSettings &s) { s.Folder = 1; },
         {"Grade 4/4B/Lee, Kim.jpg", "_/A_B, C_D.jpg", "_/Nohome, Ned.jpg"}},
        {"prefix",
         [](CImageExportSettings &s) { s.Folder = 2; },
         {"4B, Lee, Kim.jpg", "_, A_B, C_D.jpg", "_, Nohome, Ned.jpg"}},
        {"postfix and no extension",
         [](CImageExportSettings &s) {
             s.Folder = 3;
             s.FilenameExt.clear();
             s.FilenamePost = "-p";
         },
         {"A_B, C_D, _-p", "Lee, Kim, 4B-p", "Nohome, Ned, _-p"}},
        {"field", [](CImageExportSettings &s) { s.Field = "NICKNAME"; }, {".jpg", "Kimmy.jpg", "_.jpg"}},
        {"field naming no field", [](CImageExportSettings &s) { s.Field = "Missing"; },
         {"A_B, C_D.jpg", "Lee, Kim.jpg", "Nohome, Ned.jpg"}},
        {"original file names", [](CImageExportSettings &s) { s.OriginalFilename = true; },
         {"[1].jpg", "[2].jpg", "shot_0042.jpg"}},
    };
    for (const Case &c : cases) {
        ExportJob job;
        const QString grade = job.Folder("Grade 4");
        const QString b4 = job.Folder("4B", grade);
        job.Image(job.Subject("A/B", "C:D"));
        job.Image(job.Subject("Nohome", "Ned", QString(), "N"));
        QFile file(job.Path("shot_0042.png"));
        ASSERT_TRUE(imagejob::Picture(20, 10)->GetImage().save(&file, "PNG"));
        file.close();
        job.Image(job.Subject("Lee", "Kim", b4, "Kimmy"), imagejob::Picture(20, 10), job.Path("shot_0042.png"));
        if (QString(c.what) == "field") {
            // Values as they come: one empty, one cleaned.
            job.doc->SetItemValue(job.doc->GetItemIds().Items()[0], QStringLiteral("N"), Variant(QString()));
            job.doc->SetItemValue(job.doc->GetItemIds().Items()[1], QStringLiteral("N"), Variant(QStringLiteral("?")));
        }
        c.set(CImageExportSettings::Get());
        EXPECT_EQ(Export(job), c.files) << c.what;
    }
}

TEST(ImageExportNames, NamesFromJobDataStayInTheChosenFolder)
{
    ExportJob job;
    CImageExportSettings::Get().Folder = 1;
    // One level down, so that a file that left the chosen folder would still be listed.
    CImageExportSettings::Get().Path = job.out.filePath("in");
    const QString parent = job.Folder("School");
    for (const char *name : {"..", "a/b", "a_b", "", "con", "line\nfeed", "Class 1", "Class 1"})
        job.Image(job.Subject("Pat", "Lee", job.Folder(QString::fromUtf8(name), parent)));

    const QStringList files = Export(job);
    // ".." and "" both become "_", "a/b" becomes "a_b": folders that meet share one
    // directory and one numbering, so nothing is overwritten.
    EXPECT_EQ(files, (QStringList{"in/School/Class 1/Pat, Lee(1).jpg", "in/School/Class 1/Pat, Lee(2).jpg",
                                  "in/School/_/Pat, Lee(1).jpg", "in/School/_/Pat, Lee(2).jpg",
                                  "in/School/_con/Pat, Lee.jpg", "in/School/a_b/Pat, Lee(1).jpg",
                                  "in/School/a_b/Pat, Lee(2).jpg", "in/School/line_feed/Pat, Lee.jpg"}));
}

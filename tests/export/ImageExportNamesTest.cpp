// The files an images export writes on a small real job: names, numbers, subfolders, and
// names from job data that must stay in the chosen folder.

#include "ImageExportTestJob.h"
#include "common/CleanFileName.h"
#include "tests/support/ScriptNames.h"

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
        // An empty value would make the hidden file ".jpg": the subject's id names it.
        {"field", [](CImageExportSettings &s) { s.Field = "NICKNAME"; }, {"{first}.jpg", "Kimmy.jpg", "_.jpg"}},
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
        QStringList expected = c.files;
        expected.replaceInStrings(QStringLiteral("{first}"), CleanFileName(job.doc->GetItemIds().Items()[0]));
        expected.sort();
        EXPECT_EQ(Export(job), expected) << c.what;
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

TEST(ImageExportNames, LongNamesInAnyScriptAreWrittenAndTheRunGoesOn)
{
    // A folder name and subject names far over 255 bytes: once they failed the whole run
    // (every folder is made first) or each file; now they are cut and all are written.
    ExportJob job;
    CImageExportSettings::Get().Folder = 1;
    const QString longFolder = job.Folder(QString(150, QChar(0x0416)));
    job.Image(job.Subject(QString(150, QChar(0x0416)), "A", longFolder));
    job.Image(job.Subject(QString(120, QChar(0x674E)), "B", longFolder));
    job.Image(job.Subject("Short", "C"));
    const QStringList files = Export(job);
    ASSERT_EQ(files.size(), 3) << files.join('|').toStdString();
    for (const QString &file : files)
        for (const QString &part : file.split('/'))
            EXPECT_LE(part.toUtf8().size(), 255) << part.toStdString();
    EXPECT_TRUE(files.contains("_/Short, C.jpg"));
}

// A surname too long for a file name is cut, not the first name after it: the file keeps
// ", first name" (once it lost the first name and ended in a dangling ", "), so two pupils
// of one long surname keep names of their own; with a folder's name in front too.
TEST(ImageExportNames, ALongSurnameIsCutAndTheFirstNameKept)
{
    for (const int folderMode : {0, 2}) {
        SCOPED_TRACE(folderMode);
        ExportJob job;
        CImageExportSettings::Get().Folder = folderMode;
        const QString surname =
            QString::fromUtf8("\u0414\u043e\u0441\u0442\u043e\u0435\u0432\u0441\u043a\u0438\u0439").repeated(15);
        const QString fyodor = QString::fromUtf8("\u0424\u0451\u0434\u043e\u0440");
        const QString anna = QString::fromUtf8("\u0410\u043d\u043d\u0430");
        const QString home = job.Folder(QStringLiteral("Class 1"));
        job.Image(job.Subject(surname, fyodor, home));
        job.Image(job.Subject(surname, anna, home));
        const QStringList files = Export(job);
        ASSERT_EQ(files.size(), 2) << files.join('|').toStdString();
        QStringList ends;
        for (const QString &file : files) {
            EXPECT_LE(file.toUtf8().size(), 248) << file.toStdString();
            const QString own = folderMode == 2 ? file.mid(QStringLiteral("Class 1, ").size()) : file;
            EXPECT_TRUE(surname.startsWith(own.section(u',', 0, 0))) << file.toStdString();
            ends << file.section(u',', -1);
        }
        ends.sort();
        EXPECT_EQ(ends, QStringList({" " + anna + ".jpg", " " + fyodor + ".jpg"}));
    }
}

// Every pupil's file is named after the pupil in the pupil's own script, in a subfolder
// named in its own; names of equal length are no longer one name numbered.
TEST(ImageExportNames, NamesOfEveryScriptNameTheirFiles)
{
    ExportJob job;
    CImageExportSettings::Get().Folder = 1;
    const QString folder = scriptnames::U("\u041a\u043b\u0430\u0441\u0441 5");
    const QString home = job.Folder(folder);
    QStringList expected;
    for (const scriptnames::NAME_ROW &row : scriptnames::Rows()) {
        job.Image(job.Subject(row.last, row.first, home));
        expected << folder + u'/' + row.last + QStringLiteral(", ") + row.first + QStringLiteral(".jpg");
    }
    expected.sort();
    EXPECT_EQ(Export(job), expected);
}

// Exporting again into the same folder replaces each file through a temporary file beside
// it: names near the 255 bytes of a name are written again too (cut to 248 bytes).
TEST(ImageExportNames, NamesNearTheDisksLimitAreWrittenAgainIntoTheSameFolder)
{
    ExportJob job;
    for (int length : {249, 252, 255})
        job.Image(job.Subject(QString(length - 10, u'a') + QString::number(length), "B")); // + ", B.jpg"
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const QStringList files = Export(job);
        ASSERT_EQ(files.size(), 3) << files.join('|').toStdString();
        for (const QString &file : files)
            EXPECT_LE(file.toUtf8().size(), 248) << file.toStdString();
    }
}

TEST(ImageExportNames, NothingIsWrittenThroughALinkOutOfTheChosenFolder)
{
    // The chosen folder already holds a link named like a subject's folder, leading out of
    // it: the run refuses to enter it. A link named like a file is not written through.
    QTemporaryDir outside;
    const auto outsideFiles = [&outside] {
        return QDir(outside.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    };
    {
        ExportJob job;
        CImageExportSettings::Get().Folder = 1;
        ASSERT_TRUE(QFile::link(outside.path(), job.out.filePath("Class 1")));
        job.Image(job.Subject("Pat", "Lee", job.Folder("Class 1")));
        job.Image(job.Subject("Roe", "Al", job.Folder("Class 2")));
        ExportDialog d(job);
        d.Start();
        EXPECT_TRUE(outsideFiles().isEmpty()) << outsideFiles().join('|').toStdString();
        EXPECT_EQ(job.dialogs.Texts(),
                  QStringList{QStringLiteral("Unable to create directory %1").arg(job.OutPath("Class 1"))});
        // The refused folder fails its own subject; the run goes on with the others.
        EXPECT_EQ(job.Written(), QStringList{"Class 2/Roe, Al.jpg"});
        EXPECT_EQ(d.Label(CImagesExportDlg::IDC_LAST_RESULT), QStringLiteral("Finished, 1 exported"));
    }
    {
        ExportJob job;
        ASSERT_TRUE(QFile::link(outside.filePath("victim.jpg"), job.out.filePath("Lee, Kim.jpg")));
        job.Image(job.Subject("Lee", "Kim"));
        job.Image(job.Subject("Roe", "Al"));
        job.dialogs.hook = [](const ui::MessageBoxRequest &) { return IDIGNORE; };
        ExportDialog d(job);
        d.Start();
        EXPECT_TRUE(outsideFiles().isEmpty()) << outsideFiles().join('|').toStdString();
        EXPECT_EQ(job.dialogs.Texts(),
                  QStringList{QStringLiteral("Unable to write file %1").arg(job.OutPath("Lee, Kim.jpg"))});
        EXPECT_TRUE(QFileInfo(job.out.filePath("Lee, Kim.jpg")).isSymLink());
        EXPECT_TRUE(QFileInfo::exists(job.out.filePath("Roe, Al.jpg")));
    }
}

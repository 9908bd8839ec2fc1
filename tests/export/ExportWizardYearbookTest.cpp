// The PSPA CD writers (YEARBOOK, SIMPLEPHOTO): the CD folder's files byte for byte, the group
// sub-folders, and the CD read back by the PSPA reader into the same columns.
#include "ExportWizardWritersFixture.h"

#include "common/Locale.h"
#include "exchange/pspa/PspaFormat.h"
#include "export/wizard/ExportImageFiles.h"
#include "export/wizard/ExportRunDlg.h"
#include "platform/com/OleDate.h"

#include <QBuffer>
#include <QDir>

namespace exportyearbook {

using exportwriters::Plain;
using exportwriters::WriterJob;

// The standard columns with "Track" (10) left empty, then the id and "Student Number".
const QString kYearbookColumns = QStringLiteral(":^/^@^G^l^f^h^p^t^^i^=Student Number\t");

// Builds the type that most of these tests share: 32 x 40 pixels at 300 dpi, or 64 x 80 at 600 dpi
// when the larger size is asked for. The "^" parts the two extra definitions, which the README
// lists as #11 and #12, and 12 is its "[# Fields]" count. "CD" is both the folder's name and the
// first column of each index row.
YEARBOOK Yearbook(bool greyscale = false)
{
    return YEARBOOK(QStringLiteral("Yearbook"), 32, 40, 300, 10, greyscale, 64, 80, 600, kYearbookColumns,
                    QStringLiteral("ID^Student No"), 12, true, QStringLiteral("CD"));
}

// Four subjects for the writer: two in one home folder, one in a second, and one with neither
// folder nor id. Tests may change field values or replace the list before they export, but the
// last entry has to stay the subject meant to have no picture.
struct YearbookJob : WriterJob
{
    // Both folders must be declared above the list of subjects: members are initialized in the
    // order of declaration, and the subjects use them.
    QString grade5 = Folder(QStringLiteral("Grade 5"));
    QString grade6 = Folder(QStringLiteral("Grade 6"));
    // In the order of the yearbook's sort by home folder: Grade 5, Grade 6, unfiled.
    std::vector<QString> subjects{
        Pupil(QStringLiteral("Adams"), QStringLiteral("Ann"), QStringLiteral("1"), grade5, {{"S", "S-1"}}),
        Pupil(QStringLiteral("Baker"), QStringLiteral("Bea"), QStringLiteral("2"), grade5),
        Pupil(QStringLiteral("Cole"), QStringLiteral("Cy"), QStringLiteral("3"), grade6),
        Pupil(QStringLiteral("Dunn"), QStringLiteral("Di"), QString()),
    };

    YearbookJob()
    {
        run.SetSchoolName(QStringLiteral("North School"));
        SetLabDetails(QStringLiteral("Lab"), QStringLiteral("kim@lab"));
    }

    /// Runs the writer over every subject, each with a picture (Dunn without one).
    void Export(const CExportType &type)
    {
        // Each call makes a new writer on the same run, so folder and image numbers start again
        // from 1. A failed ASSERT here leaves only this helper; the calling test goes on with
        // whatever was written so far.
        auto writer = type.CreateExportTo(run);
        ASSERT_TRUE(writer->Begin());
        // Subjects go to the writer in list order, not in the order its GetSort asks for, so a
        // test has to list them group by group. The picture is withheld by position: whichever
        // subject stands last gets none.
        for (const QString &item : subjects)
            ASSERT_TRUE(writer->ExportItem(item, item == subjects.back() ? nullptr : Plain(64, 80, Qt::red), nullptr,
                                           nullptr, CROPSCALE{}, false));
        writer->End(true);
    }
};

TEST(ExportWizardYearbook, GroupsByHomeFolderWithIndexFilesAndImagesNumberedAcrossGroups)
{
    YearbookJob job;
    // With DOS names off the folders keep their spaces and full length, "01Grade 5" rather than
    // "01Grade_".
    CExport::Settings().DOSFilenames = false;
    job.run.SetExportName(QStringLiteral("Out"));
    job.Export(Yearbook());
    // The list is in name order, not in the order written: "00None" comes first although its
    // subject is exported last. The export name adds the outer "Out" folder. Groups are numbered
    // from 01, the unfiled group takes 00, and image numbers run on from 0002 to 0003 across the
    // group border.
    EXPECT_EQ(job.Written(),
              QStringList({"Out/CD/00None/00None.TXT", "Out/CD/01Grade 5/0001.jpg", "Out/CD/01Grade 5/0002.jpg",
                           "Out/CD/01Grade 5/01Grade 5.TXT", "Out/CD/02Grade 6/0003.jpg",
                           "Out/CD/02Grade 6/02Grade 6.TXT", "Out/CD/INDEX.TXT", "Out/CD/README.TXT"}));
    // Twelve columns: volume, folder, image file, grade, last name, first name, home room, period,
    // teacher, track, id, student number. The five tabs after the first name step over four empty
    // columns to the id. An empty last column still gets its tab, so each row has eleven.
    const QByteArray ann = "CD\t01Grade 5\t0001.jpg\tGrade 5\tAdams\tAnn\t\t\t\t\t1\tS-1\r\n";
    const QByteArray bea = "CD\t01Grade 5\t0002.jpg\tGrade 5\tBaker\tBea\t\t\t\t\t2\t\r\n";
    const QByteArray cy = "CD\t02Grade 6\t0003.jpg\tGrade 6\tCole\tCy\t\t\t\t\t3\t\r\n";
    const QByteArray di = "CD\t00None\t\t\tDunn\tDi\t\t\t\t\t\t\r\n";
    // INDEX.TXT holds the rows of all groups in export order, and each group file repeats just its
    // own rows, byte for byte. The unfiled subject has a row too, with its image and grade columns
    // empty.
    EXPECT_EQ(job.Bytes("Out/CD/INDEX.TXT"), ann + bea + cy + di);
    EXPECT_EQ(job.Bytes("Out/CD/01Grade 5/01Grade 5.TXT"), ann + bea);
    EXPECT_EQ(job.Bytes("Out/CD/02Grade 6/02Grade 6.TXT"), cy);
    EXPECT_EQ(job.Bytes("Out/CD/00None/00None.TXT"), di);
    // The source picture is 64 x 80, so this size shows that the image was scaled to the type's
    // normal size and not copied.
    const QImage image(job.out.filePath("Out/CD/02Grade 6/0003.jpg"));
    EXPECT_EQ(image.size(), QSize(32, 40));
}

TEST(ExportWizardYearbook, ReadmeIsWrittenByteForByteAndTheCdReadsBackIntoTheSameColumns)
{
    YearbookJob job;
    job.Export(Yearbook());
    const QByteArray readme = job.Bytes("CD/README.TXT");
    // The first ten definitions are the standard columns; only #11 and #12 come from the type's
    // "ID^Student No". No photo job number was given, which is written as "<untitled>". The date
    // is formatted through the same locale function for today's date.
    const QByteArray expected =
        "[Image Size] = Small\r\n"
        "[Color Mode] = RGB\r\n"
        "[School Name] = North School\r\n"
        "[# Fields] = 12\r\n"
        "[Field Definition #1] = Volume Name\r\n"
        "[Field Definition #2] = Image Folder\r\n"
        "[Field Definition #3] = Image File Name\r\n"
        "[Field Definition #4] = Grade\r\n"
        "[Field Definition #5] = Last Name\r\n"
        "[Field Definition #6] = First Name\r\n"
        "[Field Definition #7] = Home Room\r\n"
        "[Field Definition #8] = Period\r\n"
        "[Field Definition #9] = Teacher Name\r\n"
        "[Field Definition #10] = Track\r\n"
        "[Field Definition #11] = ID\r\n"
        "[Field Definition #12] = Student No\r\n"
        "[Lab Name] = Lab\r\n"
        "[Lab Location] = Town\r\n"
        "[Lab Contact Name] = Kim\r\n"
        "[Lab Contact Email] = kim@lab\r\n"
        "[Lab Contact Phone] = 555\r\n"
        "[Photo Job Number] = <untitled>\r\n"
        "[Date Created] = "
        + FormatLocalDate(COleDateTime::GetCurrentTime()).toLatin1()
        + "\r\n"
          "[PSPA Version] = 2009-2010\r\n"
          "[License] = The images on this CD are solely for the use of publishing yearbooks. You do not have "
          "permission to make copies for sale or for any purpose that circumvents the sales of these images by the "
          "photographer.\r\n"
          "[Comments] = Rush\r\n";
    EXPECT_EQ(readme, expected);

    QBuffer readmeFile;
    readmeFile.setData(readme);
    ASSERT_TRUE(readmeFile.open(QIODevice::ReadOnly));
    const PSPA_README read = ReadPspaReadme(readmeFile);
    // Of the 26 lines in the README 12 are field definitions, which leaves 14 others; the reader
    // is expected to keep 13 of them as job fields.
    EXPECT_EQ(read.jobFields.size(), 13u);
    // The reader returns only the definitions beyond the ten standard ones, under their column
    // numbers.
    EXPECT_EQ(read.definitions, (std::map<int, QString>{{11, "ID"}, {12, "Student No"}}));

    QBuffer indexFile;
    indexFile.setData(job.Bytes("CD/INDEX.TXT"));
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    const std::vector<PSPA_INDEX_ROW> rows = ReadPspaIndex(indexFile);
    // Has to be an ASSERT, because the checks below index into the rows.
    ASSERT_EQ(rows.size(), 4u);
    // Value column 0 is INDEX column 5: the extras sit at 11 and 12, "Track" (10) is empty.
    EXPECT_EQ(rows[0].imageFolder, QStringLiteral("01Grade_"));
    // Eight values for INDEX columns 5 to 12. Folder and grade are not among them, since the
    // reader gives those in members of their own.
    EXPECT_EQ(rows[0].values, QStringList({"Adams", "Ann", "", "", "", "", "1", "S-1"}));
}

TEST(ExportWizardYearbook, DosNamesCutTheNumberedFoldersAndLargerGreyImagesFollowTheSettings)
{
    YearbookJob job;
    // The type itself is built with greyscale off, so the grey image below can only come from this
    // setting.
    CExport::Settings().Greyscale = true;
    CExport::Settings().Larger = true;
    job.Export(Yearbook());
    const QStringList written = job.Written();
    // The group number counts towards the eight characters: "01Grade 5" is cut to "01Grade " and
    // the space becomes "_". Both grades end up as "Grade_", and only the number in front keeps
    // their folders apart.
    EXPECT_TRUE(written.contains("CD/01Grade_/01Grade_.TXT"));
    EXPECT_TRUE(written.contains("CD/02Grade_/0003.jpg"));
    EXPECT_TRUE(written.contains("CD/00None/00None.TXT"));
    // Read with an outside tool, whose output header tells the kind of JPEG: P5 is a grey map, P6
    // a colour one.
    const exportwriters::NetpbmImage read =
        exportwriters::ReadWithNetpbm(QStringLiteral("jpegtopnm"), job.out.filePath("CD/01Grade_/0001.jpg"));
    EXPECT_EQ(read.magic, QByteArray("P5"));
    EXPECT_EQ(QSize(read.width, read.height), QSize(64, 80));
    // Qt gives the density in dots per metre, and 0.0254 m is one inch. 600 dpi is stored as a
    // whole number near 23622, which gives 599.999 on the way back, hence the tolerance.
    EXPECT_NEAR(QImage(job.out.filePath("CD/01Grade_/0001.jpg")).dotsPerMeterX() * 0.0254, 600, 1);
}

TEST(ExportWizardYearbook, GroupsByADetailFieldSortedByThatField)
{
    YearbookJob job;
    CExport::Settings().DOSFilenames = false;
    // Grouping by a field replaces the home folder as the source of the group: the first two
    // subjects share one value, the third has another, and the last has none and so falls into
    // "00None".
    job.run.SetGroupByField(true);
    job.run.SetGroupField(QStringLiteral("R"));
    job.doc->SetItemValue(job.subjects[0], QStringLiteral("R"), Variant(QStringLiteral("Room/A")));
    job.doc->SetItemValue(job.subjects[1], QStringLiteral("R"), Variant(QStringLiteral("Room/A")));
    job.doc->SetItemValue(job.subjects[2], QStringLiteral("R"), Variant(QStringLiteral("B")));
    const YEARBOOK type = Yearbook();
    // This writer is only asked for its sort; the export further down makes its own.
    auto writer = type.CreateExportTo(job.run);
    CItemsSort sort;
    writer->GetSort(sort);
    EXPECT_EQ(sort.keyCount, 2);
    EXPECT_EQ(sort.keys[0].type, CItemsSort::KeyItemField);
    // The run was given "R", but the sort key carries the field's name, "Room".
    EXPECT_EQ(sort.keys[0].field, QStringLiteral("Room"));
    EXPECT_EQ(sort.keys[1].type, CItemsSort::KeyOwn);
    // The second key is of the kind KeyOwn, so the writer must supply a comparer for it.
    EXPECT_NE(writer->GetSortComparer(), nullptr);
    job.Export(type);
    const QStringList written = job.Written();
    // The "/" in "Room/A" becomes "_", so the value stays one folder name instead of two levels.
    // "Room/A" gets 01 although "B" sorts before it: numbers are given as groups arrive, and the
    // helper exports in list order without applying the sort.
    EXPECT_TRUE(written.contains("CD/01Room_A/01Room_A.TXT"));
    EXPECT_TRUE(written.contains("CD/02B/0003.jpg"));
    EXPECT_TRUE(written.contains("CD/00None/00None.TXT"));
}

// A group folder named from job text with characters that Windows-1252 lacks ("Ω", "Ł")
// keeps them: the index then turns UTF-8 and names the folder as it is on the disk.
TEST(ExportWizardYearbook, GroupFolderNamesOnTheDiskAreTheNamesTheIndexHolds)
{
    // One way of naming the group, with the text it is given and the folder expected from it,
    // number included.
    struct Case
    {
        const char *name;
        bool dosNames;
        bool byField;
        QString value; // the home folder's name, or the group field's value
        QString folder;
    };
    const Case cases[] = {
        {"home folder", false, false, QString::fromUtf8("Grade \u03a9 \u00e9"),
         QString::fromUtf8("01Grade \u03a9 \u00e9")},
        {"group field", false, true, QString::fromUtf8("\u0141ukasz \u03a9"),
         QString::fromUtf8("01\u0141ukasz \u03a9")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        YearbookJob job;
        CExport::Settings().DOSFilenames = c.dosNames;
        if (c.byField) {
            job.run.SetGroupByField(true);
            job.run.SetGroupField(QStringLiteral("R"));
            // The old last subject is kept at the end so that the new one is not last and gets a
            // picture. The braced list is built completely before the assignment, so back() still
            // reads the old list.
            job.subjects = {job.Pupil(QStringLiteral("Eve"), QStringLiteral("Ed"), QStringLiteral("5"), QString(),
                                      {{"R", c.value}}),
                            job.subjects.back()};
        } else {
            // Without a group field the name comes from the home folder, so the text under test is
            // used to make one.
            job.subjects = {job.Pupil(QStringLiteral("Eve"), QStringLiteral("Ed"), QStringLiteral("5"),
                                      job.Folder(c.value)),
                            job.subjects.back()};
        }
        job.Export(Yearbook());
        QBuffer indexFile;
        indexFile.setData(job.Bytes("CD/INDEX.TXT"));
        ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
        const std::vector<PSPA_INDEX_ROW> rows = ReadPspaIndex(indexFile);
        // One row for the new subject and one for the subject without a picture.
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].imageFolder, c.folder);
        // Goes from the index to the disk: the folder and file names as the reader decodes them
        // must lead to an existing image. A name written one way in the index and another on the
        // disk would fail here.
        EXPECT_TRUE(QFileInfo(job.out.filePath("CD/" + rows[0].imageFolder + "/" + rows[0].imageFileName)).isFile())
            << job.Written().join(u' ').toStdString();
    }
}

// "DOS 8.3 filenames": each group folder is plain ASCII, so the name on the disk is the name
// INDEX.TXT holds in any code page: letters lose their marks, then the cut to eight
// characters and "_" for spaces; a name with nothing readable left is the group's number.
TEST(ExportWizardYearbook, DosNamesAreAsciiAndNoTwoGroupsShareAFolder)
{
    YearbookJob job;
    CExport::Settings().DOSFilenames = true;
    // In the order the run sorts the groups (by name; characters beyond A-Z by code).
    const struct {
        // The number takes two of the eight characters. "01Ms Gómez" loses its accent, is cut to
        // "01Ms Gom" and becomes "01Ms_Gom"; "ß" turns into "ss", giving "02Strass". Letters
        // without an ASCII form are dropped: "Ωmega" leaves "mega", and the last name keeps only
        // its space and digit, "_5". The fourth has no letter or digit left, so the folder is just
        // "04".
        QString group, folder;
    } cases[] = {
        {QString::fromUtf8("Ms G\u00f3mez"), QStringLiteral("01Ms_Gom")},
        {QString::fromUtf8("Stra\u00dfe 5"), QStringLiteral("02Strass")},
        {QString::fromUtf8("\u03a9mega"), QStringLiteral("03mega")},
        {QString::fromUtf8("\u0413-\u0436\u0430 \u0418\u0432\u0430\u043d\u043e\u0432\u0430"), QStringLiteral("04")},
        {QString::fromUtf8("\u041a\u043b\u0430\u0441\u0441 5"), QStringLiteral("05_5")},
    };
    job.subjects.clear();
    for (const auto &c : cases)
        job.subjects.push_back(job.Pupil(QStringLiteral("Eve"), c.group.left(3), QString(), job.Folder(c.group)));
    // Takes the last place, the one the helper exports without a picture, so that each subject of
    // the cases above gets an image. It has no home folder and fills "00None".
    job.subjects.push_back(job.Pupil(QStringLiteral("Last"), QStringLiteral("One"), QString()));
    job.Export(Yearbook());
    QBuffer indexFile;
    indexFile.setData(job.Bytes("CD/INDEX.TXT"));
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    const std::vector<PSPA_INDEX_ROW> rows = ReadPspaIndex(indexFile);
    // One row for each case and one for the added last subject. Checked with ASSERT because the
    // loop indexes the rows by case.
    ASSERT_EQ(rows.size(), std::size(cases) + 1);
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].group.toStdString());
        EXPECT_EQ(rows[n].imageFolder, cases[n].folder);
        // Only the folder name is reduced to ASCII; the grade column keeps the group's full name
        // with its original letters.
        EXPECT_EQ(rows[n].grade, cases[n].group);
        EXPECT_TRUE(QFileInfo(job.out.filePath("CD/" + rows[n].imageFolder + "/" + rows[n].imageFileName)).isFile());
        EXPECT_TRUE(QFileInfo(job.out.filePath("CD/" + cases[n].folder + "/" + cases[n].folder + ".TXT")).isFile());
    }
    EXPECT_EQ(rows.back().imageFolder, QStringLiteral("00None"));
    // Nothing else on the disk: every folder there is one of these ASCII names.
    const QStringList folders = QDir(job.out.filePath("CD")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(folders, QStringList({"00None", "01Ms_Gom", "02Strass", "03mega", "04", "05_5"}));
}

// This type groups by subject id: a folder is a four-digit number, a hyphen and the id. There is
// an INDEX.TXT and a README.TXT for the whole, but no text file in the folders.
TEST(ExportWizardYearbook, SimplePhotoMakesAFolderPerIdWithoutGroupFiles)
{
    YearbookJob job;
    // The second subject now has the same id as the first, so the two must share a folder. The
    // third gets an id that would climb out of the export folder if it were used as a path.
    job.doc->SetItemValue(job.subjects[1], QStringLiteral("I"), Variant(QStringLiteral("1")));
    job.doc->SetItemValue(job.subjects[2], QStringLiteral("I"), Variant(QStringLiteral("../../x")));
    // An export name that would mean the parent folder if it were taken literally; the paths below
    // show it written as "_".
    job.run.SetExportName(QStringLiteral(".."));
    const SIMPLEPHOTO type(QStringLiteral("Simple"), 32, 40, 300, 10, QStringLiteral(":^/^@^G^l^f^h^p^t^^i"),
                           QStringLiteral("ID"), 11, QStringLiteral("SP"));
    auto writer = type.CreateExportTo(job.run);
    CItemsSort sort;
    writer->GetSort(sort);
    EXPECT_EQ(sort.keyCount, 2);
    EXPECT_EQ(sort.keys[0].type, CItemsSort::KeyItemField);
    EXPECT_TRUE(sort.keys[0].field.isEmpty());
    EXPECT_EQ(sort.keys[1].type, CItemsSort::KeyFolderField);
    EXPECT_TRUE(writer->ExportsPoseImages());
    // The helper does not ask for this answer, so the last subject still reaches the writer
    // without a picture, which is what makes the "0000-None" folder below.
    EXPECT_FALSE(writer->IncludesSubjectsWithoutImages());
    job.Export(type);
    // The subject without an id has no picture here: its folder is made, with no group file.
    EXPECT_TRUE(QFileInfo(job.out.filePath("_/SP/0000-None")).isDir());
    // Equal ids give one folder with two images, and the next id takes number 0002, while image
    // numbers keep counting. The slashes in the third id become "_" and its dots stay, so it is a
    // single folder name.
    EXPECT_EQ(job.Written(), QStringList({"_/SP/0001-1/0001.jpg", "_/SP/0001-1/0002.jpg",
                                          "_/SP/0002-.._.._x/0003.jpg", "_/SP/INDEX.TXT", "_/SP/README.TXT"}));
    // Looks at the top of the output folder: the only entry is the renamed export folder, so
    // neither the name nor the id put anything beside it.
    EXPECT_EQ(QDir(job.out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"_"}));
    EXPECT_TRUE(job.Bytes("_/SP/README.TXT").contains("[# Fields] = 11\r\n"));
    // Eleven columns here, ending with the empty id; there is no student number as in the
    // yearbook.
    EXPECT_TRUE(job.Bytes("_/SP/INDEX.TXT").endsWith("SP\t0000-None\t\t\tDunn\tDi\t\t\t\t\t\r\n"));
}

TEST(ExportWizardYearbook, SimplePhotoIgnoresAStoredGreyscaleAndDosNames)
{
    // Both settings stay stored from an earlier yearbook export; the simple-photo type
    // offers neither.
    YearbookJob job;
    CExport::Settings().Greyscale = true;
    CExport::Settings().DOSFilenames = true;
    // Longer than eight characters and with spaces, so that either a cut or a "_" would show in
    // the folder name.
    job.doc->SetItemValue(job.subjects[0], QStringLiteral("I"), Variant(QStringLiteral("Long Id 12345")));
    const SIMPLEPHOTO type(QStringLiteral("Simple"), 32, 40, 300, 10, QStringLiteral(":^/^@^G^l^f^h^p^t^^i"),
                           QStringLiteral("ID"), 11, QStringLiteral("SP"));
    job.Export(type);
    EXPECT_EQ(job.Written(), QStringList({"SP/0001-Long Id 12345/0001.jpg", "SP/0002-2/0002.jpg",
                                          "SP/0003-3/0003.jpg", "SP/INDEX.TXT", "SP/README.TXT"}));
    EXPECT_TRUE(job.Bytes("SP/INDEX.TXT").startsWith("SP\t0001-Long Id 12345\t0001.jpg\t"));
    const exportwriters::NetpbmImage read = exportwriters::ReadWithNetpbm(
        QStringLiteral("jpegtopnm"), job.out.filePath("SP/0001-Long Id 12345/0001.jpg"));
    // P6 is a colour map, so the stored greyscale setting had no effect.
    EXPECT_EQ(read.magic, QByteArray("P6"));
    EXPECT_EQ(QSize(read.width, read.height), QSize(32, 40));
}

// Asks the types for their answers without running an export. Answers joined with && must all be
// yes, and those joined with || inside EXPECT_FALSE must all be no.
TEST(ExportWizardYearbook, TypeAnswersFollowTheDefinition)
{
    const YEARBOOK yearbook = Yearbook(true);
    EXPECT_TRUE(yearbook.NeedsLabInfo() && yearbook.NeedsGrouping() && yearbook.NeedsSchoolFields());
    EXPECT_TRUE(yearbook.AllowsBlackAndWhite() && yearbook.IsBlackAndWhite() && yearbook.AllowsLarger());
    EXPECT_TRUE(yearbook.AllowsDosNames() && yearbook.AllowsPoseImages() && yearbook.UsesSubjectId());
    // Its larger size equals its normal one, 32 x 40 at 300, so there is nothing larger to offer.
    // It also differs from the shared type in having no extra definitions, ten fields and false
    // before the volume name, and it does not use the subject id.
    const YEARBOOK same(QStringLiteral("Y"), 32, 40, 300, 10, false, 32, 40, 300, kYearbookColumns, QString(), 10,
                        false, QStringLiteral("CD"));
    EXPECT_FALSE(same.AllowsLarger());
    EXPECT_FALSE(same.UsesSubjectId());
    const SIMPLEPHOTO simple(QStringLiteral("S"), 32, 40, 300, 10, kYearbookColumns, QString(), 10, QStringLiteral("SP"));
    EXPECT_FALSE(simple.NeedsLabInfo() || simple.NeedsGrouping() || simple.NeedsSchoolFields());
    EXPECT_FALSE(simple.AllowsBlackAndWhite() || simple.IsBlackAndWhite() || simple.AllowsLarger());
    EXPECT_FALSE(simple.AllowsDosNames());
    EXPECT_TRUE(simple.AllowsPoseImages() && simple.UsesSubjectId());
    const STANDARD standard(QStringLiteral("L"), 1, 1, 1, 10, 24, 0, QStringLiteral("G"), QString(), QStringLiteral("t"), true);
    EXPECT_TRUE(standard.NeedsGrouping());
    EXPECT_FALSE(standard.NeedsLabInfo() || standard.AllowsPoseImages() || standard.AllowsLarger());
}

} // namespace exportyearbook

namespace exportyearbook {

// Returns what the tiffinfo tool prints about a file, so the tool must be installed and on the
// path. If it does not start or finish within 30 seconds the failure is recorded and the output so
// far is returned, so the caller's text checks still run.
QString TiffInfo(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("tiffinfo"), {path});
    EXPECT_TRUE(process.waitForFinished(30000));
    return QString::fromLatin1(process.readAllStandardOutput());
}

TEST(ExportWizardYearbook, CmykFormatWritesSeparatedTiffsOrEightBitGreyWhenGreyIsAsked)
{
    YearbookJob job;
    CExport::Settings().DOSFilenames = false;
    // Has 85 where the shared type has 10, and with it the images come out as four-sample TIFFs
    // instead of JPEGs.
    const YEARBOOK cmyk(QStringLiteral("Cmyk"), 32, 40, 300, 85, false, 32, 40, 300, kYearbookColumns, QString(), 10,
                        true, QStringLiteral("CD"));
    job.Export(cmyk);
    const QString colour = TiffInfo(job.out.filePath("CD/01Grade 5/0001.tif"));
    EXPECT_TRUE(colour.contains("Image Width: 32 Image Length: 40")) << colour.toStdString();
    EXPECT_TRUE(colour.contains("Photometric Interpretation: separated")) << colour.toStdString();
    EXPECT_TRUE(colour.contains("Samples/Pixel: 4")) << colour.toStdString();
    EXPECT_TRUE(colour.contains("Bits/Sample: 8")) << colour.toStdString();
    EXPECT_TRUE(colour.contains("Resolution: 300, 300 pixels/inch")) << colour.toStdString();

    // The second export writes to the same path, so the first result is removed; otherwise the
    // grey checks could read the colour file. This deletes the output folder itself too, and the
    // next export has to make it again.
    QDir(job.out.path()).removeRecursively();
    CExport::Settings().Greyscale = true;
    job.Export(cmyk);
    const QString grey = TiffInfo(job.out.filePath("CD/01Grade 5/0001.tif"));
    EXPECT_TRUE(grey.contains("Bits/Sample: 8")) << grey.toStdString();
    // One sample (tiffinfo names no count then), grey levels.
    EXPECT_FALSE(grey.contains("Samples/Pixel")) << grey.toStdString();
    EXPECT_TRUE(grey.contains("Photometric Interpretation: min-is-black")) << grey.toStdString();
}

} // namespace exportyearbook

namespace exportyearbook {

TEST(ExportWizardYearbook, AGroupFolderThatCannotBeMadeIsReportedOnceAndItsSubjectsAreSkipped)
{
    // Both ways of grouping: by home folder and by a detail field holding the folder's name.
    for (const bool byField : {false, true}) {
        // Names the way of grouping in the message of a failed check, as both passes run the same
        // lines.
        SCOPED_TRACE(byField ? "by field" : "by home folder");
        YearbookJob job;
        CExport::Settings().DOSFilenames = false;
        if (byField) {
            job.run.SetGroupByField(true);
            job.run.SetGroupField(QStringLiteral("R"));
            // The field gets the same texts as the home folders, so one set of expected paths and
            // rows serves both passes. The last subject gets no value and stays in "00None".
            for (int n = 0; n < 3; ++n)
                job.doc->SetItemValue(job.subjects[size_t(n)], QStringLiteral("R"),
                                      Variant(n < 2 ? QStringLiteral("Grade 5") : QStringLiteral("Grade 6")));
        }
        const YEARBOOK type = Yearbook();
        auto writer = type.CreateExportTo(job.run);
        // Must come before the blocking file is made: opening a file for writing does not create
        // folders, and the "CD" folder exists only once the writer has begun.
        ASSERT_TRUE(writer->Begin());
        // A file where the first group's folder would go.
        QFile blocker(job.out.filePath("CD/01Grade 5"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        // The empty file stays behind under the name of the first group's folder, so that folder
        // cannot be created.
        blocker.close();
        // Both subjects of the group fail; the group is not moved to the next number.
        EXPECT_FALSE(writer->ExportItem(job.subjects[0], Plain(64, 80, Qt::red), nullptr, nullptr, CROPSCALE{}, false));
        EXPECT_FALSE(writer->ExportItem(job.subjects[1], Plain(64, 80, Qt::red), nullptr, nullptr, CROPSCALE{}, false));
        // Two subjects failed but there is one message: the failure is remembered for the group
        // and not reported again for its second subject.
        ASSERT_EQ(job.dialogs.messageBoxes.size(), 1u);
        EXPECT_EQ(job.dialogs.messageBoxes[0].text,
                  QStringLiteral("Unable to create directory %1")
                      .arg(QDir::toNativeSeparators(job.out.filePath("CD/01Grade 5/"))));
        // The next group keeps its number and the image numbers go on where they were.
        EXPECT_TRUE(writer->ExportItem(job.subjects[2], Plain(64, 80, Qt::red), nullptr, nullptr, CROPSCALE{}, false));
        EXPECT_TRUE(writer->ExportItem(job.subjects[3], nullptr, nullptr, nullptr, CROPSCALE{}, false));
        writer->End(true);
        EXPECT_EQ(job.dialogs.messageBoxes.size(), 1u);
        // "01Grade 5" is the blocking file itself, listed because it is a file. The third
        // subject's image is 0001, as the two skipped subjects used up no image numbers.
        EXPECT_EQ(job.Written(), QStringList({"CD/00None/00None.TXT", "CD/01Grade 5", "CD/02Grade 6/0001.jpg",
                                              "CD/02Grade 6/02Grade 6.TXT", "CD/INDEX.TXT", "CD/README.TXT"}));
        // Skipped subjects leave no row, so the index names only folders that exist.
        EXPECT_EQ(job.Bytes("CD/INDEX.TXT"),
                  QByteArray("CD\t02Grade 6\t0001.jpg\tGrade 6\tCole\tCy\t\t\t\t\t3\t\r\n"
                             "CD\t00None\t\t\tDunn\tDi\t\t\t\t\t\t\r\n"));
    }
}

} // namespace exportyearbook

namespace exportyearbook {

// Two groups whose names differ only in case ("Grade 5" and "grade 5" home folders, "Room A"
// and "room a" values) are sorted as one name, their subjects interleaved by name; the run
// must still hand each group's subjects to the writer together, so that each group fills
// one numbered folder of its own.
TEST(ExportWizardYearbook, GroupsWhoseNamesDifferOnlyInCaseStayWholeThroughTheRun)
{
    // One way of grouping with its three group names: two that differ only in case, and a third
    // that sorts after them.
    struct Case
    {
        const char *name;
        bool byField;
        QString upper, lower, other; // the three groups' names
    };
    const Case cases[] = {
        {"by home folder", false, QStringLiteral("Grade 5"), QStringLiteral("grade 5"), QStringLiteral("Grade 6")},
        {"by field", true, QStringLiteral("Room A"), QStringLiteral("room a"), QStringLiteral("Room B")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The plain job is used here, because this test needs its own subjects and none of the
        // four ready-made ones.
        exportwriters::WriterJob job;
        CExport::Settings().DOSFilenames = false;
        // Each group's subjects by last name; the names interleave across the first two.
        const std::map<QString, QStringList> members{
            {c.upper, {"Adams", "Clark"}}, {c.lower, {"Baker", "Dunn"}}, {c.other, {"Evans"}}};
        // One home folder for each group, made before the subjects, so that members of a group are
        // filed in the same folder and not in two of the same name.
        std::map<QString, QString> homes;
        if (!c.byField) {
            for (const auto &[group, names] : members)
                homes[group] = job.Folder(group);
        } else {
            job.run.SetGroupByField(true);
            job.run.SetGroupField(QStringLiteral("R"));
        }
        // The map orders names by character code, capitals first, so "Grade 6" comes before "grade
        // 5" and its subject is added earlier. The order in which subjects are added is therefore
        // not the order expected from the run.
        for (const auto &[group, names] : members) {
            for (const QString &last : names) {
                const QString item = c.byField
                    ? job.Pupil(last, QStringLiteral("x"), QString(), QString(), {{"R", group}})
                    : job.Pupil(last, QStringLiteral("x"), QString(), homes[group]);
                // Here the pictures come from the job and are not handed to the writer by the
                // test, so each subject needs one of its own.
                job.Image(item, 40, 50);
            }
        }
        const YEARBOOK type = Yearbook();
        const std::unique_ptr<CExportTo> writer = type.CreateExportTo(job.run);
        CExportDlg dlg(*job.doc, *writer);
        // Runs the real export dialog, unlike the tests that call the writer directly: the order
        // in which subjects reach the writer is what is being tested.
        ASSERT_EQ(dlg.exec(), 1);

        // INDEX.TXT's lines as runs of one group folder each, with their last names.
        std::vector<std::pair<QString, QStringList>> runs;
        std::map<QString, QByteArray> linesByFolder;
        // Splitting at "\n" leaves the "\r" on each line, and adding "\n" back below restores the
        // exact bytes for the comparison with the group files. The empty piece after the last line
        // is skipped.
        for (const QByteArray &line : job.Bytes("CD/INDEX.TXT").split('\n')) {
            if (line.isEmpty())
                continue;
            const QList<QByteArray> columns = line.split('\t');
            ASSERT_GT(columns.size(), 4);
            const QString folder = QString::fromLatin1(columns[1]);
            // A new run starts whenever the folder changes. A group that was left and taken up
            // again would appear as a further run, so interleaved subjects would give more than
            // three.
            if (runs.empty() || runs.back().first != folder)
                runs.emplace_back(folder, QStringList());
            runs.back().second << QString::fromLatin1(columns[4]);
            linesByFolder[folder] += line + '\n';
        }
        // One run per group, numbered 01, 02, 03; the pair that sorts as one name first.
        EXPECT_EQ(runs.size(), 3u) << job.Bytes("CD/INDEX.TXT").toStdString();
        // Skips the remaining checks for this case only; an ASSERT would end the test before the
        // other way of grouping is tried.
        if (runs.size() != 3u)
            continue;
        QStringList groupsSeen;
        QStringList expectedFiles{"CD/INDEX.TXT", "CD/README.TXT"};
        for (std::size_t n = 0; n < runs.size(); ++n) {
            const QString &folder = runs[n].first;
            EXPECT_EQ(folder.left(2), QStringLiteral("%1").arg(n + 1, 2, 10, QLatin1Char('0')));
            // Without its two-digit number the folder name is the group's name, here still in its
            // own case.
            const QString group = folder.mid(2);
            groupsSeen << group;
            // Checked before members.at(), which throws for a name it does not hold.
            ASSERT_TRUE(members.count(group)) << folder.toStdString();
            EXPECT_EQ(runs[n].second, members.at(group)) << folder.toStdString();
            EXPECT_EQ(job.Bytes("CD/" + folder + "/" + folder + ".TXT"), linesByFolder[folder]);
            expectedFiles << "CD/" + folder + "/" + folder + ".TXT";
        }
        // Either of the two names that sort alike may come first; only the place of the third is
        // fixed.
        EXPECT_EQ(groupsSeen.last(), c.other);
        // Images numbered across the groups in the order written.
        int image = 0;
        // The counter is not reset between folders: with two, two and one subjects the images are
        // 0001 and 0002, 0003 and 0004, then 0005.
        for (const auto &[folder, names] : runs)
            for (qsizetype i = 0; i < names.size(); ++i)
                expectedFiles << QStringLiteral("CD/%1/%2.jpg").arg(folder).arg(++image, 4, 10, QLatin1Char('0'));
        // The names were collected folder by folder, so they are sorted to match the order of
        // Written().
        expectedFiles.sort();
        EXPECT_EQ(job.Written(), expectedFiles);
    }
}

} // namespace exportyearbook

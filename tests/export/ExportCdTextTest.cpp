// The PSPA CD's text files read back as a yearbook publisher's program reads them: the bytes
// (Windows-1252, or UTF-8 behind its mark when a text needs it), the columns, and every
// picture INDEX.TXT names present under that exact name. The CD is made through the export
// run over the shipped definitions.
#include "ExportWizardWritersFixture.h"

#include "common/Locale.h"
#include "document/Document.h"
#include "exchange/NewFromPspaCd.h"
#include "exchange/pspa/PspaFormat.h"
#include "export/wizard/ExportCatalogue.h"
#include "export/wizard/ExportDefinitions.h"
#include "export/wizard/ExportRunDlg.h"
#include "platform/com/OleDate.h"
#include "platform/text/CodePage.h"
#include "platform/text/UnicodeText.h"
#include "tests/document/FakeJobApplication.h"
#include "tests/support/ScriptNames.h"

#include <QBuffer>
#include <QDir>

namespace exportcdtext {

using exportwriters::WriterJob;

/// A shipped definition file's first type, read as the catalogue reads it.
std::shared_ptr<CExportType> ShippedType(const char *file)
{
    CExportDefinitionReader reader;
    const QString path =
        qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/export/definitions/") + QLatin1String(file);
    EXPECT_GE(reader.ReadFile(path), 0) << path.toStdString();
    if (reader.Definitions().empty())
        return nullptr;
    return MakeExportType(reader.Definitions().front());
}

QByteArray CdFixture(const QString &name)
{
    QFile file(qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/tests/export/data/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

/// README.TXT with the day's date written as "DATE", as the fixtures hold it.
QByteArray WithoutDate(QByteArray readme)
{
    const QByteArray today =
        "[Date Created] = " + text::ToWindows1252(FormatLocalDate(COleDateTime::GetCurrentTime())).value();
    return readme.replace(today, "[Date Created] = DATE");
}

struct CdJob : WriterJob {
    CdJob()
    {
        CExport::Settings().DOSFilenames = false;
        doc->ItemFields().Add(imageexport::Field("T", "Teacher"));
        run.SetTeacherField(QStringLiteral("T"));
        SetLabDetails(QStringLiteral("Studio"), QStringLiteral("kim@studio"));
    }

    /// A subject with a picture, in a home folder.
    QString Portrait(const QString &last, const QString &first, const QString &id, const QString &home,
                     const QString &teacher = QString())
    {
        const QString item = Pupil(last, first, id, home, {{"T", teacher}});
        Image(item, 40, 50);
        return item;
    }

    /// The export run over every subject, as the export command runs it; the writer stays
    /// for its notes.
    int Run(const CExportType &type)
    {
        writer = type.CreateExportTo(run);
        CExportDlg dlg(*doc, *writer);
        return dlg.exec();
    }
    std::unique_ptr<CExportTo> writer;

    /// Every INDEX.TXT row, read as the PSPA reader reads the file.
    std::vector<PSPA_INDEX_ROW> Rows(const QString &relative) const
    {
        QBuffer file;
        file.setData(Bytes(relative));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return ReadPspaIndex(file);
    }
};

// A job whose every text fits Windows-1252 (accented Latin letters, Š, Ž, Œ) writes the CD
// byte for byte as it always has: no mark, one byte a character. The fixtures were written
// by the program before the CD could turn UTF-8.
TEST(ExportCdText, ALatinJobWritesTheSameBytesAsBefore)
{
    CdJob job;
    job.run.SetSchoolName(QString::fromUtf8("\u00c9cole Sainte-Th\u00e9r\u00e8se"));
    const QString five = job.Folder(QStringLiteral("Grade 5"));
    const QString annee = job.Folder(QString::fromUtf8("Ann\u00e9e 6"));
    job.Portrait(QString::fromUtf8("M\u00fcller"), QString::fromUtf8("Zo\u00eb"), QStringLiteral("1"), five,
                 QString::fromUtf8("Mme Dupr\u00e9"));
    job.Portrait(QString::fromUtf8("G\u00f3mez"), QString::fromUtf8("Jos\u00e9"), QStringLiteral("2"), five,
                 QString::fromUtf8("Mme Dupr\u00e9"));
    job.Portrait(QString::fromUtf8("\u017di\u017eek"), QString::fromUtf8("\u0160imon"), QStringLiteral("3"), annee,
                 QString::fromUtf8("M. \u0152uvray"));
    job.Portrait(QStringLiteral("O'Brien"), QString::fromUtf8("Siobh\u00e1n"), QStringLiteral("4"), annee);
    const auto type = ShippedType("pspa-yearbook.xml");
    ASSERT_NE(type, nullptr);
    ASSERT_EQ(job.Run(*type), 1);

    // Grouped by the home folders' names: "Année 6" sorts first.
    const QString six = QString::fromUtf8("01Ann\u00e9e 6");
    EXPECT_EQ(job.Written(),
              QStringList({"PSPA/" + six + "/0001.jpg", "PSPA/" + six + "/0002.jpg", "PSPA/" + six + "/" + six + ".TXT",
                           "PSPA/02Grade 5/0003.jpg", "PSPA/02Grade 5/0004.jpg", "PSPA/02Grade 5/02Grade 5.TXT",
                           "PSPA/INDEX.TXT", "PSPA/README.TXT"}));
    EXPECT_EQ(WithoutDate(job.Bytes("PSPA/README.TXT")), CdFixture("pspa-latin/README.TXT"));
    EXPECT_EQ(job.Bytes("PSPA/INDEX.TXT"), CdFixture("pspa-latin/INDEX.TXT"));
    EXPECT_EQ(job.Bytes("PSPA/" + six + "/" + six + ".TXT"), CdFixture("pspa-latin/01Annee 6.TXT"));
    EXPECT_EQ(job.Bytes("PSPA/02Grade 5/02Grade 5.TXT"), CdFixture("pspa-latin/02Grade 5.TXT"));
    EXPECT_FALSE(job.Bytes("PSPA/INDEX.TXT").startsWith(text::kUtf8Mark));
    EXPECT_TRUE(job.writer->Notes().isEmpty()) << job.writer->Notes().join(u'|').toStdString();
}

// Names in Cyrillic, Greek, Chinese, Vietnamese and Arabic, grades and a teacher in
// Cyrillic, a school name with "№": every file holding one is UTF-8 behind its mark, each
// value whole in its column, every picture under the name INDEX.TXT gives it; the closing
// notes name each such file; the CD reads back into a new job with every name whole.
TEST(ExportCdText, NamesOfEveryScriptAreKeptWholeAndReadBackIntoANewJob)
{
    using scriptnames::U;
    CdJob job;
    const QString school = U("\u0428\u043a\u043e\u043b\u0430 \u2116 5");
    job.run.SetSchoolName(school);
    // Two grades of equal length that Windows-1252 would make one text ("????? ?").
    const QString gradeA = U("\u041a\u043b\u0430\u0441\u0441 \u0410");
    const QString gradeB = U("\u041a\u043b\u0430\u0441\u0441 \u0411");
    const QString teacher = U("\u0413-\u0436\u0430 \u0418\u0432\u0430\u043d\u043e\u0432\u0430");
    const QString homeA = job.Folder(gradeA);
    const QString homeB = job.Folder(gradeB);
    struct Pupil {
        QString last, first, grade;
    };
    std::vector<Pupil> pupils;
    int id = 0;
    for (const scriptnames::NAME_ROW &row : scriptnames::Rows()) {
        const std::string script = row.script;
        if (script != "Cyrillic" && script != "Greek with a final sigma" && script != "Chinese"
            && script != "Vietnamese" && script != "Arabic" && script != "Latin with accents")
            continue;
        const bool inA = pupils.size() % 2 == 0;
        pupils.push_back({row.last, row.first, inA ? gradeA : gradeB});
        job.Portrait(row.last, row.first, QString::number(++id), inA ? homeA : homeB, teacher);
    }
    ASSERT_EQ(pupils.size(), 6u);
    const auto type = ShippedType("pspa-yearbook.xml");
    ASSERT_NE(type, nullptr);
    ASSERT_EQ(job.Run(*type), 1);

    // INDEX.TXT: the mark, then well-formed UTF-8 holding each value whole.
    const QByteArray index = job.Bytes("PSPA/INDEX.TXT");
    ASSERT_TRUE(index.startsWith(text::kUtf8Mark));
    text::Utf8Check check;
    check.Feed(index.constData() + 3, std::size_t(index.size() - 3));
    EXPECT_TRUE(check.Valid());
    const std::vector<PSPA_INDEX_ROW> rows = job.Rows("PSPA/INDEX.TXT");
    ASSERT_EQ(rows.size(), pupils.size());
    std::set<QString> folders;
    for (const PSPA_INDEX_ROW &row : rows) {
        ASSERT_GE(row.values.size(), 5);
        const auto pupil = std::find_if(pupils.begin(), pupils.end(), [&](const Pupil &p) {
            return p.last == row.values[0] && p.first == row.values[1];
        });
        ASSERT_NE(pupil, pupils.end()) << row.values.join(u'|').toStdString();
        EXPECT_EQ(row.grade, pupil->grade);
        EXPECT_EQ(row.values[4], teacher);
        EXPECT_EQ(row.imageFolder, (pupil->grade == gradeA ? "01" : "02") + pupil->grade);
        // The picture is on the disk under the very name the line gives.
        EXPECT_TRUE(QFileInfo(job.out.filePath("PSPA/" + row.imageFolder + "/" + row.imageFileName)).isFile())
            << row.imageFolder.toStdString() << "/" << row.imageFileName.toStdString();
        folders.insert(row.imageFolder);
    }
    EXPECT_EQ(folders.size(), 2u);
    // Each group's own index file: marked, with its group's lines.
    for (const QString &folder : folders) {
        const QByteArray group = job.Bytes("PSPA/" + folder + "/" + folder + ".TXT");
        EXPECT_TRUE(group.startsWith(text::kUtf8Mark));
        EXPECT_EQ(job.Rows("PSPA/" + folder + "/" + folder + ".TXT").size(), 3u);
    }
    const QByteArray readme = job.Bytes("PSPA/README.TXT");
    EXPECT_TRUE(readme.startsWith(text::kUtf8Mark));
    EXPECT_TRUE(readme.contains("[School Name] = " + school.toUtf8() + "\r\n"));
    const QStringList notes = job.writer->Notes();
    EXPECT_EQ(notes.size(), 4) << notes.join(u'|').toStdString();
    EXPECT_TRUE(notes.join(u'|').contains(QStringLiteral("INDEX.TXT was written in UTF-8 with a byte-order mark")))
        << notes.join(u'|').toStdString();
    EXPECT_TRUE(notes.join(u'|').contains(QStringLiteral("README.TXT was written in UTF-8")))
        << notes.join(u'|').toStdString();

    // Read back through "New from PSPA CD".
    FakeJobApplication app;
    app.filesPath = job.out.filePath(QStringLiteral("jobs"));
    QDir().mkpath(app.filesPath);
    CTheDocument read(&app);
    ASSERT_TRUE(NewFromPspaCd(read, job.out.filePath(QStringLiteral("PSPA"))));
    const CDetailsFields &fields = read.GetItemFields();
    const QString last = fields.GetByName(QStringLiteral("Lastname")).id;
    const QString first = fields.GetByName(QStringLiteral("Firstname")).id;
    const QString teacherField = fields.GetByName(QStringLiteral("TeacherName")).id;
    const ID_LIST items = read.GetItemIds();
    ASSERT_EQ(items.Items().size(), pupils.size());
    for (const QString &item : items.Items()) {
        const QString l = read.GetItemValue(item, last).Text();
        const auto pupil = std::find_if(pupils.begin(), pupils.end(), [&](const Pupil &p) { return p.last == l; });
        ASSERT_NE(pupil, pupils.end()) << l.toStdString();
        EXPECT_EQ(read.GetItemValue(item, first).Text(), pupil->first);
        EXPECT_EQ(read.GetItemValue(item, teacherField).Text(), teacher);
        EXPECT_EQ(read.GetFolderName(read.GetItemHomeFolder(item)), pupil->grade);
    }
    const CDetailsFields &jobFields = read.GetFileFields();
    EXPECT_EQ(read.GetFileValues().GetValue(jobFields.GetByName(QStringLiteral("School Name")).id).Text(), school);
}

// A CD read in by "New from PSPA CD" and written out again with the shipped definition keeps
// its Track column (10) and its id column (11), and README.TXT names them so.
TEST(ExportCdText, ACdReadInAndWrittenOutAgainKeepsItsTrackColumn)
{
    CdJob job; // for its export settings, dialogs and folder
    const QString cd = job.out.filePath(QStringLiteral("in"));
    ASSERT_TRUE(QDir().mkpath(cd + QStringLiteral("/01Grade 5")));
    QFile index(cd + QStringLiteral("/INDEX.TXT"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("YB\t01Grade 5\t0001.jpg\tGrade 5\tLee\tAnn\t12\t3\tSmith\tMusic\t17\r\n"
                "YB\t01Grade 5\t0002.jpg\tGrade 5\tNg\tBo\t12\t3\tSmith\tArt\t18\r\n");
    index.close();
    for (const char *file : {"0001.jpg", "0002.jpg"})
        ASSERT_TRUE(exportwriters::Plain(16, 20, Qt::red)->GetImage().save(cd + "/01Grade 5/" + file, "JPEG"));

    FakeJobApplication app;
    app.filesPath = job.out.filePath(QStringLiteral("jobs"));
    QDir().mkpath(app.filesPath);
    CTheDocument read(&app);
    ASSERT_TRUE(NewFromPspaCd(read, cd));
    const CDetailsFields &fields = read.GetItemFields();
    // The name and teacher columns as the wizard's pages would choose them; column 11 came in
    // as "Field7" (no README), taken as the id.
    CExport run(read);
    run.SetNameFields(fields.GetByName(QStringLiteral("Lastname")).id,
                      fields.GetByName(QStringLiteral("Firstname")).id);
    run.SetTeacherField(fields.GetByName(QStringLiteral("TeacherName")).id);
    run.SetIdField(fields.GetByName(QStringLiteral("Field7")).id);
    run.SetExportName(QStringLiteral("out"));
    const auto type = ShippedType("pspa-yearbook.xml");
    ASSERT_NE(type, nullptr);
    const std::unique_ptr<CExportTo> writer = type->CreateExportTo(run);
    CExportDlg dlg(read, *writer);
    ASSERT_EQ(dlg.exec(), 1);

    const std::vector<PSPA_INDEX_ROW> rows = job.Rows(QStringLiteral("out/PSPA/INDEX.TXT"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].values, QStringList({"Lee", "Ann", "", "", "Smith", "Music", "17"}));
    EXPECT_EQ(rows[1].values, QStringList({"Ng", "Bo", "", "", "Smith", "Art", "18"}));
    QBuffer readme;
    readme.setData(job.Bytes(QStringLiteral("out/PSPA/README.TXT")));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    EXPECT_TRUE(readme.data().contains("[# Fields] = 11\r\n[Field Definition #1] = Volume Name"));
    EXPECT_TRUE(readme.data().contains("[Field Definition #10] = Track\r\n[Field Definition #11] = Student ID\r\n"));
    EXPECT_EQ(ReadPspaReadme(readme).definitions, (std::map<int, QString>{{11, "Student ID"}}));
}

} // namespace exportcdtext

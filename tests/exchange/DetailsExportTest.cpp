// The details export on a job with subjects and matched images: the bytes of the file in
// both layouts, the lines per image, the placeholders, and a failed write that leaves an
// older file as it was.
#include "exchange/DetailsExport.h"
#include "exchange/DetailsExportSettings.h"

#include "common/ColorCorrect.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageLinks.h"
#include "tests/images/ImageOperationsFixture.h"
#include "tests/support/ScriptNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

namespace {

using imageops::Id;
using imageops::RowOf;

// Exports a small job to a file and compares the bytes. ExportJob has one subject with three
// images, one with a single image and one with none, so one export shows a choice among images,
// the plain case and the placeholders. Tests put columns together with Settings, Pseudo and Field,
// change the job where needed, and call Export, which writes out.txt and reads it back; the
// failure tests call WriteDetailsExportFile themselves. Lines come out by surname although Cole is
// added first. Values are set by field ID, such as F-AGE, while columns refer to the field's name.
struct ExportJob : imageops::OpsJob {
    QString a, b, c; // subjects, sorted by surname: Abel, Brown, Cole

    ExportJob()
    {
        DETAILSDEF def = doc->GetDetailsDef();
        def.itemFields.RemoveAll();
        def.itemFields.Add({QStringLiteral("F-FIRST"), QStringLiteral("First"), DetailFieldText, {}, {}, DetailRoleFirstName});
        def.itemFields.Add({QStringLiteral("F-LAST"), QStringLiteral("Last"), DetailFieldText, {}, {}, DetailRoleLastName});
        def.itemFields.Add({QStringLiteral("F-AGE"), QStringLiteral("Age"), DetailFieldInteger, {}, {}, DetailRoleNone});
        doc->SetDetailsDef(def);
        c = Subject("Carl", "Cole", "9");
        a = Subject("", "Abel", "42");
        b = Subject("Bea, Jr", "Brown", "7");
        Fill(4);
        // Brown: images 1, 2 (main), 3; Cole: image 4; Abel: none.
        for (int n = 1; n <= 3; ++n)
            doc->MatchWithSubject(RowOf(*this, n), b);
        doc->MatchWithSubject(RowOf(*this, 4), c);
        JobImageLinks::Of(*doc).SetPrimaryImage(Id(*this, 2));
        JobImageLinks::Of(*doc).SetPrimaryImage(Id(*this, 4));
    }

    // The texts are taken as UTF-8, and an age that is not a number becomes 0. The returned ID is
    // what tests use to change the subject later.
    QString Subject(const char *first, const char *last, const char *age)
    {
        CDetailsValues values;
        values.SetValue(QStringLiteral("F-FIRST"), Variant(QString::fromUtf8(first)));
        values.SetValue(QStringLiteral("F-LAST"), Variant(QString::fromUtf8(last)));
        values.SetValue(QStringLiteral("F-AGE"), Variant(std::int32_t(QByteArray(age).toInt())));
        return doc->AddItem(QString(), QString(), values);
    }

    // Checks with EXPECT, because an ASSERT cannot be used in a function that returns a value.
    // Each call writes the same path, so a second export in one test replaces the first.
    QByteArray Export(const DetailsExportSettings &s)
    {
        const QString path = Path(QStringLiteral("out.txt"));
        QString error;
        EXPECT_TRUE(WriteDetailsExportFile(*doc, s, path, &error)) << error.toStdString();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
};

// Everything but the columns stays at its default: delimited by commas, with one line per subject
// for the main image. Tests set only what differs.
DetailsExportSettings Settings(std::initializer_list<EXPORT_COLUMN> columns)
{
    DetailsExportSettings s;
    for (const EXPORT_COLUMN &column : columns)
        s.FieldMap.Append(column);
    return s;
}

// The length matters in the fixed layout only, which is why the delimited tests leave it at 0.
EXPORT_COLUMN Pseudo(const char *token, int length = 0)
{
    return EXPORT_COLUMN{QString::fromLatin1(token), QString(), length};
}

EXPORT_COLUMN Field(const char *name, int length = 0)
{
    return EXPORT_COLUMN{QString(), QString::fromLatin1(name), length};
}

TEST(DetailsExport, DelimitedMainImageLinesWithPlaceholders)
{
    ExportJob job;
    // "age" finds the field "Age" in spite of its case. "Missing" and "{nonsense}" match nothing
    // and write empty values, but they keep their delimiters, so each line of these nine columns
    // has eight commas.
    DetailsExportSettings s = Settings({Pseudo("{name}"), Field("age"), Pseudo("{image:no}"), Pseudo("{image:cropping}"),
                                        Pseudo("{image:corrections}"), Pseudo("{retouch}"), Pseudo("{order:cost}"),
                                        Field("Missing"), Pseudo("{nonsense}")});
    CROPSCALE crop;
    // The file holds hundredths, and they must be rounded: in floating point 0.29 * 100 and 1.15 *
    // 100 fall just under 29 and 115, so cutting off the fraction would write 28 and 114.
    crop.x = 0.29;
    crop.scale = 1.15;
    JobImageAdjustments::Of(*job.doc).SetImageCropScale(Id(job, 2), crop);
    COLORCORRECT cc;
    // Positive values are written with a plus sign and zero without one, hence I+5 and S+10 beside
    // C0.
    cc.intensity = 5;
    cc.redCyan = -3;
    cc.saturation = 10;
    JobImageAdjustments::Of(*job.doc).SetImageColorCorrect(Id(job, 2), cc);
    // The retouch flag belongs to the subject and not to an image; it gives the 1 in Cole's line.
    job.doc->SetItemRetouch(job.c, true);

    // Abel has no image: placeholders; Brown's main image 2; Cole's image 4. The comma in
    // "Bea, Jr" becomes "_"; the crop text in format 4 and corrections in format 0.
    EXPECT_EQ(job.Export(s), QByteArray("Abel,42,,//,/////,0,,,\r\n"
                                        "Bea_ Jr Brown,7,2,+29/0/115,I+5/C0/R-3/G0/B0/S+10,0,,,\r\n"
                                        "Carl Cole,9,4,0/0/100,I0/C0/R0/G0/B0/S0,1,,,\r\n"));

    // Format 3 keeps its delimiters; its placeholder is the delimiter twice / five times.
    s.ImageCroppingFormat = CorrectionDelimited;
    s.ImageCorrectionsFormat = CorrectionDelimited;
    s.FieldMap.RemoveAll();
    s.FieldMap.Append(Pseudo("{image:cropping}"));
    s.FieldMap.Append(Pseudo("{image:corrections}"));
    // Abel's line is made of two commas for the crop, one between the columns and five for the
    // corrections. That makes eight, as many as in the lines with three and six values, so the
    // columns stay aligned.
    EXPECT_EQ(job.Export(s), QByteArray(",,,,,,,,\r\n"
                                        "+29,0,115,+5,0,-3,0,0,+10\r\n"
                                        "0,0,100,0,0,0,0,0,0\r\n"));
}

TEST(DetailsExport, EachImageWritesOthersThenTheMainImage)
{
    ExportJob job;
    DetailsExportSettings s = Settings({Field("Last"), Pseudo("{image:no}")});
    s.How = 1;
    // The TAB flag wins over FieldDelimiter, which still holds the comma.
    s.FieldDelimitedTab = true;
    // Brown's main image 2 comes last, after 1 and 3. Abel still gets one line with an empty
    // number, and Cole's only image is also the main one and is written once.
    EXPECT_EQ(job.Export(s), QByteArray("Abel\t\r\nBrown\t1\r\nBrown\t3\r\nBrown\t2\r\nCole\t4\r\n"));
}

TEST(DetailsExport, EmptyMapWritesEmptyLinesAndLineBreaksInValuesAreMended)
{
    ExportJob job;
    // Without columns each of the three subjects still writes its line break.
    EXPECT_EQ(job.Export(DetailsExportSettings()), QByteArray("\r\n\r\n\r\n"));

    job.doc->SetItemValue(job.a, QStringLiteral("F-FIRST"), Variant(QStringLiteral("x\r\ny")));
    DetailsExportSettings s = Settings({Field("First"), Field("Last")});
    const QByteArray bytes = job.Export(s);
    // CR and LF are replaced one by one, so the pair gives two underscores. Left in place, it
    // would split the subject over two lines.
    EXPECT_TRUE(bytes.startsWith("x__y,Abel\r\n")) << bytes.constData();
}

TEST(DetailsExport, TabInAValueOfATabDelimitedFileKeepsTheColumns)
{
    ExportJob job;
    job.doc->SetItemValue(job.a, QStringLiteral("F-FIRST"), Variant(QStringLiteral("x\ty")));
    DetailsExportSettings s = Settings({Field("First"), Field("Last"), Field("Age")});
    s.FieldDelimitedTab = true;
    const QByteArray bytes = job.Export(s);
    // If the TAB stayed, the line would read as four columns, with "y" in the place of the
    // surname.
    EXPECT_TRUE(bytes.startsWith("x_y\tAbel\t42\r\n")) << bytes.constData();
    // A comma-delimited file keeps the TAB: there it separates nothing.
    s.FieldDelimitedTab = false;
    EXPECT_TRUE(job.Export(s).startsWith("x\ty,Abel,42\r\n"));
}

TEST(DetailsExport, FixedLayoutPadsNumbersLeftAndTextRight)
{
    ExportJob job;
    // Eight letters for a column of five: the text is cut to "Carlo" and does not push the later
    // columns to the right.
    job.doc->SetItemValue(job.c, QStringLiteral("F-FIRST"), Variant(QStringLiteral("Carlotta")));
    DetailsExportSettings s = Settings({Field("First", 5), Field("Age", 5), Pseudo("{image:no}", 3), Field("Last", 0),
                                        EXPORT_COLUMN{QString(), QString(), 2}});
    s.FileType = 0;
    // Each line is 5 + 5 + 3 + 0 + 2 = 15 characters long. "Last" has length 0 and takes no room,
    // and the column without field or token writes two spaces. "Bea, Jr" is cut to "Bea, " and
    // keeps its comma, as nothing is delimited in this layout.
    EXPECT_EQ(job.Export(s), QByteArray("        42     \r\n"
                                        "Bea,     7  2  \r\n"
                                        "Carlo    9  4  \r\n"));
}

// A file holding characters Windows-1252 lacks is UTF-8 behind its mark, every line of it:
// nothing is lost, and the details import reads it back.
TEST(DetailsExport, NamesOfEveryScriptAreWrittenWholeInUtf8WithItsMark)
{
    ExportJob job;
    // Takes out the fixture's own subjects, so every line of the file comes from the name rows.
    for (const QString &item : {job.a, job.b, job.c})
        job.doc->RemoveItem(item);
    QStringList expected;
    for (const scriptnames::NAME_ROW &row : scriptnames::Rows()) {
        job.Subject(row.first.toUtf8().constData(), row.last.toUtf8().constData(), "1");
        expected << row.first + u' ' + row.last + u';' + row.last + u';' + row.first;
    }
    DetailsExportSettings s = Settings({Pseudo("{name}"), Field("Last"), Field("First")});
    s.FieldDelimiter = u';';
    const QByteArray bytes = job.Export(s);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << bytes.left(16).toHex().constData();
    QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    // The last line also ends in CR LF, so the split leaves one empty entry at the end, which is
    // taken off before comparing.
    EXPECT_EQ(lines.takeLast(), QString());
    // Both lists are sorted because the test is about the text being whole, not about how the
    // scripts sort among each other.
    lines.sort();
    expected.sort();
    EXPECT_EQ(lines, expected);
}

// A job whose text all fits Windows-1252 writes the bytes peers have always read: the
// files were made by the export before it learned to write UTF-8.
TEST(DetailsExport, AJobInWindows1252WritesTheSameBytesAsBefore)
{
    ExportJob job;
    // The long dash, the ligature in the last first name, the S with caron and the euro sign exist
    // in Windows-1252 but not in Latin-1, so writing the file as Latin-1 would lose them.
    const char *names[][3] = {{"Zo\u00eb", "M\u00fcller", "12"},       {"Fran\u00e7ois", "\u00d1\u00fa\u00f1ez", "3"},
                              {"\u00c6gir", "\u00de\u00f3rsson", "8"}, {"Jos\u00e9", "Garc\u00eda\u2014Ort\u00edz", "5"},
                              {"\u0152dile", "\u0160\u00f6derstr\u00f6m \u20ac", "1"}};
    for (const auto &n : names)
        job.Subject(n[0], n[1], n[2]);
    const QString folder = job.doc->AddFolder(QString(), QString::fromUtf8("Cl\u00e4sse 5\u00e8me"), {});
    job.doc->SetItemHomeFolder(job.a, folder);
    DetailsExportSettings s = Settings({Pseudo("{name}"), Field("Last"), Field("First"), Field("Age"),
                                        Pseudo("{folder}"), Pseudo("{image:no}")});
    s.FieldDelimiter = u';';
    // QV_SOURCE_DIR must name the source tree. If it is unset the path begins at "/tests", and the
    // check on opening the file fails with its name.
    const QString data = qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/tests/exchange/data/");
    auto fixture = [&data](const char *name) {
        QFile file(data + QLatin1String(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    };
    EXPECT_EQ(job.Export(s), fixture("details-1252-delimited.txt"));
    s.FileType = 0;
    s.FieldMap.RemoveAll();
    for (const EXPORT_COLUMN &column : {Pseudo("{name}", 24), Field("Age", 4), Field("Last", 12), Pseudo("{folder}", 14)})
        s.FieldMap.Append(column);
    EXPECT_EQ(job.Export(s), fixture("details-1252-fixed.txt"));
}

TEST(DetailsExport, FailedWriteLeavesTheOlderFileAndReportsTheSystemMessage)
{
    ExportJob job;
    const QString target = job.Path(QStringLiteral("out.txt"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older\r\n");
    }
    // A file-size limit below the export's size makes the write itself fail (EFBIG), as a
    // full disc would, also for root.
    struct rlimit saved {};
    // The limit holds for the whole process, so it is in force only around the export and the old
    // values are kept to be put back.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process. Ignored, it lets the write return an error that the
    // export can report.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Four bytes are fewer than Abel's line alone needs. Only the soft limit is lowered, because a
    // process may raise that again up to the hard limit.
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool written = WriteDetailsExportFile(*job.doc, Settings({Field("Last"), Field("First")}), target, &error);
    // Restored before the first check, since the test's own output may go to a file and would run
    // into the limit as well.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("older\r\n"));
    // The pattern also finds a leftover whose name begins like the target's, so the target must be
    // the only match.
    EXPECT_EQ(QDir(job.Path(QString())).entryList({QStringLiteral("out*")}, QDir::Files),
              QStringList{QStringLiteral("out.txt")})
        << "no temporary file is left behind";
}

TEST(DetailsExport, MissingFolderFailsWithoutCreatingAnything)
{
    ExportJob job;
    QString error;
    // Neither folder exists, and the export does not create them: it fails with a message and no
    // file appears.
    const QString target = job.Path(QStringLiteral("no/such/out.txt"));
    EXPECT_FALSE(WriteDetailsExportFile(*job.doc, Settings({Field("Last")}), target, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target));
}

} // namespace

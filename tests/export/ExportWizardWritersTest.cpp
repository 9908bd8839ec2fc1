// The export wizard's lab writers (STANDARD, MSP) and their column template language: the
// files they write, byte for byte, and where they may write them.
#include "ExportWizardWritersFixture.h"

#include "common/CleanFileName.h"
#include "engine/imaging/ImageCodecs.h"
#include "export/wizard/ExportImageFiles.h"
#include "platform/text/CodePage.h"
#include "tests/support/ScriptNames.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <QDir>
#include <QImageReader>
#include <QRegularExpression>

namespace exportwriters {

// Only the template is required. The defaults give 40 by 30 pixel, 24-bit JPEGs at 300 dpi in
// "images", listed in "index.txt". A `reference` of 0 names images by a running number, and the
// tests that pass 1 get them named by the subject's id.
STANDARD LabType(const QString &columns, int reference = 0, int format = jvqImage::FormatJpeg,
                 const QString &images = QStringLiteral("images"), const QString &text = QStringLiteral("index.txt"))
{
    return STANDARD(QStringLiteral("Lab"), 40, 30, 300, format, 24, reference, columns, images, text, false);
}

/// Runs the writer as the export run does over (subject, picture or none) pairs.
bool RunWriter(CExportTo &writer, const std::vector<std::pair<QString, std::shared_ptr<jvqImage::IBitmap>>> &items)
{
    // A writer whose Begin fails gets neither items nor End, so callers assert on the result
    // before they read any file.
    if (!writer.Begin())
        return false;
    // ExportItem's result is dropped on purpose: an item that fails doesn't stop the loop, and
    // true only means that Begin worked and End was reached. Tests that care about a single item's
    // result or about an abort call the writer themselves.
    for (const auto &[item, picture] : items)
        writer.ExportItem(item, picture, nullptr, nullptr, CROPSCALE{}, false);
    writer.End(true);
    return true;
}

TEST(ExportWizardWriters, StandardNumbersImagesAndWritesOneLinePerSubject)
{
    WriterJob job;
    const QString a = job.Pupil(QStringLiteral("Adams"), QStringLiteral("Ann"), QStringLiteral("7"));
    // Bob has no id, so the "i" column of his line is empty but the comma before it stays, which
    // keeps the columns aligned.
    const QString b = job.Pupil(QStringLiteral("Brown"), QStringLiteral("Bob"), QString());
    // The export name becomes a folder under the settings' path, and both the images folder and
    // the text file are made inside it.
    job.run.SetExportName(QStringLiteral("Spring"));
    const STANDARD type = LabType(QStringLiteral("@,l,f,i"));
    auto writer = type.CreateExportTo(job.run);
    ASSERT_TRUE(RunWriter(*writer, {{a, Plain(80, 60, Qt::red)}, {b, Plain(80, 60, Qt::blue)}}));
    EXPECT_EQ(job.Written(), QStringList({"Spring/images/0001.jpg", "Spring/images/0002.jpg", "Spring/index.txt"}));
    EXPECT_EQ(job.Bytes("Spring/index.txt"), QByteArray("0001.jpg,Adams,Ann,7\r\n0002.jpg,Brown,Bob,\r\n"));
    EXPECT_TRUE(job.dialogs.messageBoxes.empty());
}

TEST(ExportWizardWriters, ImagesNamedByIdAreCleanedCountedIgnoringCaseAndStayInTheImagesFolder)
{
    WriterJob job;
    // In order these try a plain id, an empty one that falls back to a number, a repeat, two that
    // differ only in case, a path separator, a bare parent folder and a climbing path. The
    // fallback counter moves only when it is used, so the second subject gets 0001 and not 0002.
    const char *ids[] = {"17", "", "17", "smith", "Smith", "a/b", "..", "../../x"};
    std::vector<std::pair<QString, std::shared_ptr<jvqImage::IBitmap>>> items;
    for (const char *id : ids)
        items.emplace_back(job.Pupil(QStringLiteral("L"), QStringLiteral("F"), QString::fromLatin1(id)),
                           Plain(40, 30, Qt::green));
    // The export name goes through CleanFileName as well, so ".." can't lift the whole export out
    // of the temporary folder. The expected paths call the same function, so they follow whatever
    // it returns.
    job.run.SetExportName(QStringLiteral(".."));
    const STANDARD type = LabType(QStringLiteral("@"), 1);
    auto writer = type.CreateExportTo(job.run);
    ASSERT_TRUE(RunWriter(*writer, items));
    const QString folder = CleanFileName(QStringLiteral("..")) + QStringLiteral("/images/");
    QStringList expected;
    for (const char *name : {"17.jpg", "0001.jpg", "17(2).jpg", "smith.jpg", "Smith(2).jpg", "a_b.jpg", "_.jpg",
                             ".._.._x.jpg"})
        expected << folder + QString::fromLatin1(name);
    // The index lists names in export order and without their folder, so this comparison has to
    // come before `expected` gains the text file and is sorted to match the disk listing.
    EXPECT_EQ(job.Bytes(CleanFileName(QStringLiteral("..")) + QStringLiteral("/index.txt")),
              expected.join(QStringLiteral("\r\n")).remove(folder).toLatin1() + "\r\n");
    expected << CleanFileName(QStringLiteral("..")) + QStringLiteral("/index.txt");
    expected.sort();
    EXPECT_EQ(job.Written(), expected);
    // Nothing beside the export folder.
    EXPECT_EQ(QDir(job.out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({CleanFileName(QStringLiteral(".."))}));
}

// A lab file whose text Windows-1252 cannot hold is UTF-8 with its mark: an id naming an
// image keeps its script in the file name and in the line, so "@" names the file on the
// disk; the counts still ignore case (in every script).
TEST(ExportWizardWriters, ImagesNamedByIdKeepTheirScriptInTheNameAndTheIndex)
{
    WriterJob job;
    // The first two ids are the upper and lower case of one letter outside ASCII, so the second
    // must become "(2)". The third ends in a character beyond the 16-bit range, which takes two
    // QChars and must not be split.
    const QString ids[] = {QString::fromUtf8("\u0141ukasz"), QString::fromUtf8("\u0142ukasz"),
                           QString::fromUtf8("J\u00fcrgen \U0001F600")};
    std::vector<std::pair<QString, std::shared_ptr<jvqImage::IBitmap>>> items;
    for (const QString &id : ids)
        items.emplace_back(job.Pupil(QStringLiteral("L"), QStringLiteral("F"), id), Plain(40, 30, Qt::green));
    const STANDARD type = LabType(QStringLiteral("@"), 1);
    auto writer = type.CreateExportTo(job.run);
    ASSERT_TRUE(RunWriter(*writer, items));
    const QByteArray index = job.Bytes(QStringLiteral("index.txt"));
    // One character that Windows-1252 lacks turns the whole file to UTF-8, so the u-umlaut, which
    // would fit in one byte there, is written as two bytes here.
    EXPECT_EQ(index, QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("\u0141ukasz.jpg\r\n\u0142ukasz(2).jpg\r\nJ\u00fcrgen \U0001F600.jpg\r\n").toUtf8());
    // mid(3) drops the three bytes of the mark. Left in, they would become part of the first file
    // name and that lookup would fail.
    for (const QString &line : QString::fromUtf8(index.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        EXPECT_TRUE(QFileInfo(job.out.filePath(QStringLiteral("images/") + line)).isFile()) << line.toStdString();
}

/// The lab and MSP files of a job whose text all fits Windows-1252, written by the writers
/// before they learned UTF-8: peers reading them see the same bytes.
QByteArray Windows1252LabFile(bool msp)
{
    // Each call builds its own job and so its own output folder, which keeps the STANDARD and MSP
    // runs from overwriting each other's index.txt.
    WriterJob job;
    const QString grade = job.Folder(QString::fromUtf8("Cl\u00e4sse 5\u00e8me"));
    const QString a = job.Pupil(QString::fromUtf8("M\u00fcller"), QString::fromUtf8("Zo\u00eb"), QStringLiteral("17"), grade,
                                {{QStringLiteral("R"), QString::fromUtf8("Salle \u00e9t\u00e9")}});
    const QString b = job.Pupil(QString::fromUtf8("\u00d1\u00fa\u00f1ez"), QString::fromUtf8("Fran\u00e7ois"), QString(), grade);
    const QString c = job.Pupil(QString::fromUtf8("\u0160\u00f6derstr\u00f6m \u20ac"), QString::fromUtf8("\u0152dile"),
                                QStringLiteral("x\u00df"));
    // "//" parts the entries of an order. MSP turns this into two lines for the subject, while
    // STANDARD leaves the text whole in its "o" column, so the two fixture files differ here.
    job.orders->texts[a] = QStringLiteral("A1//B2");
    job.run.SetExportName(QStringLiteral("Lab"));
    job.run.SetSchoolName(QString::fromUtf8("\u00c9cole Sainte-Th\u00e9r\u00e8se"));
    job.run.SetHomeRoomField(QStringLiteral("R"));
    // The template mixes a quoted column, bare ones and a field looked up by name, whose name runs
    // up to the tab. Changing it, or a value above, changes the bytes and calls for new fixture
    // files.
    const QString columns = QStringLiteral("@,l,f,'n',i,F,G,h,=Room\t,o,s");
    const STANDARD standard = LabType(columns);
    const MSP mspType(QStringLiteral("Lab"), 40, 30, 300, 10, 24, 0, columns, QStringLiteral("images"),
                      QStringLiteral("index.txt"), false);
    auto writer = msp ? mspType.CreateExportTo(job.run) : standard.CreateExportTo(job.run);
    // The third subject has no picture but is still handed to both writers, so the files also
    // cover a line with an empty image column.
    EXPECT_TRUE(RunWriter(*writer, {{a, Plain(40, 30, Qt::red)}, {b, Plain(40, 30, Qt::red)}, {c, nullptr}}));
    // The writer is still alive here, so the text has to be on disk once End returns and can't
    // wait for the destructor.
    return job.Bytes(QStringLiteral("Lab/index.txt"));
}

/// The rows of a delimited file as python's csv module reads it (UTF-8 after its mark),
/// one QStringList a row.
std::vector<QStringList> ReadWithPythonCsv(const QString &path)
{
    QProcess python;
    // newline='' leaves the line ends to the csv module, and utf-8-sig drops the mark so it
    // doesn't stick to the first cell. json.dumps escapes non-ASCII characters by default, so the
    // names come back through the pipe whatever the locale of the Python process.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                 "    sys.stdout.buffer.write(json.dumps(list(csv.reader(f))).encode())\n"),
                  path});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    std::vector<QStringList> rows;
    // Output that isn't valid JSON parses to an empty array, so a failed script gives no rows and
    // the caller's row count check fails too.
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        rows.push_back(row.toVariant().toStringList());
    return rows;
}

// A lab file whose names Windows-1252 cannot hold is UTF-8 with its mark: python's csv
// reads back every name whole, with the image files named as the lines say.
TEST(ExportWizardWriters, LabFileOfNamesInEveryScriptReadsBackWhole)
{
    WriterJob job;
    std::vector<std::pair<QString, std::shared_ptr<jvqImage::IBitmap>>> items;
    // The last name doubles as the id and so names the image. The checks below expect exactly last
    // name plus ".jpg", so a row added to the table needs a last name that differs from the others
    // beyond case, has no character that gets cleaned, and is short enough not to be cut.
    for (const scriptnames::NAME_ROW &row : scriptnames::Rows())
        items.emplace_back(job.Pupil(row.last, row.first, row.last), Plain(40, 30, Qt::green));
    const STANDARD type = LabType(QStringLiteral("'l','f','n',i,@"), 1);
    auto writer = type.CreateExportTo(job.run);
    ASSERT_TRUE(RunWriter(*writer, items));
    EXPECT_TRUE(job.Bytes(QStringLiteral("index.txt")).startsWith("\xEF\xBB\xBF"));
    const std::vector<QStringList> rows = ReadWithPythonCsv(job.out.filePath(QStringLiteral("index.txt")));
    // This must stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(rows.size(), scriptnames::Rows().size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const scriptnames::NAME_ROW &row = scriptnames::Rows()[i];
        EXPECT_EQ(rows[i], QStringList({row.last, row.first, row.first + u' ' + row.last, row.last,
                                        row.last + QStringLiteral(".jpg")}))
            << row.script;
        EXPECT_TRUE(QFileInfo(job.out.filePath(QStringLiteral("images/") + row.last + QStringLiteral(".jpg"))).isFile())
            << row.script;
    }
}

QByteArray WriterFixture(const char *name)
{
    // QV_SOURCE_DIR must name the source tree. When it is unset the path starts at "/tests", the
    // open fails, and the function reports that and returns an empty array.
    QFile file(qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/tests/export/data/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

TEST(ExportWizardWriters, AJobInWindows1252WritesTheSameLabAndMspFilesAsBefore)
{
    // The comparison covers raw bytes, line ends included, so the fixture files must be kept from
    // any tool that converts CRLF.
    EXPECT_EQ(Windows1252LabFile(false), WriterFixture("lab-1252.txt"));
    EXPECT_EQ(Windows1252LabFile(true), WriterFixture("msp-1252.txt"));
}

// Ids that make file names of 249 to 255 bytes: exported again into the same folder, each
// file is replaced through a temporary file beside it; the names are cut to 248 bytes, and
// the second run writes what the first did.
TEST(ExportWizardWriters, LongIdsAreWrittenAgainIntoTheSameFolder)
{
    WriterJob job;
    std::vector<std::pair<QString, std::shared_ptr<jvqImage::IBitmap>>> items;
    // The lengths count the extension: 249 means 245 letters plus ".jpg". The ids of 251 and 296
    // times "c" are different as ids but become the same name once cut.
    const std::pair<char16_t, int> ids[] = {{u'a', 249}, {u'b', 252}, {u'c', 255}, {u'c', 300}};
    for (const auto &[letter, length] : ids)
        items.emplace_back(job.Pupil(QStringLiteral("L"), QStringLiteral("F"), QString(length - 4, letter)), // + ".jpg"
                           Plain(40, 30, Qt::green));
    const STANDARD type = LabType(QStringLiteral("@"), 1);
    QByteArray first;
    // A new writer starts its numbering and its list of used names afresh, so the second run
    // arrives at the same names and has to replace the files of the first.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto writer = type.CreateExportTo(job.run);
        ASSERT_TRUE(RunWriter(*writer, items));
        EXPECT_TRUE(job.dialogs.messageBoxes.empty()) << job.dialogs.Texts().join('|').toStdString();
        const QByteArray index = job.Bytes(QStringLiteral("index.txt"));
        QStringList lines = QString::fromLatin1(index).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 4);
        for (const QString &line : lines) {
            // The limit is in bytes, and size() matches it only because these names are ASCII. The
            // suffix counts too: "(2).jpg" takes 7, which leaves at most 241 letters for the
            // numbered name.
            EXPECT_LE(line.size(), 248);
            EXPECT_TRUE(QFileInfo(job.out.filePath(QStringLiteral("images/") + line)).isFile()) << line.toStdString();
        }
        // The two that are alike once cut are numbered.
        EXPECT_TRUE(lines[3].endsWith(QStringLiteral("(2).jpg"))) << lines[3].toStdString();
        // The first run's index is kept as the reference. Had the second run seen the files on
        // disk as taken names, its lines would carry extra numbers and differ.
        if (run == 0)
            first = index;
        else
            EXPECT_EQ(index, first);
    }
}

TEST(ExportWizardWriters, ANumberedNameIsNeverOneGivenBefore)
{
    // An id that looks like a name the writer made ("17(2)", or "0002" as the number of a
    // subject without an id) still gets a file of its own: no picture overwrites another.
    WriterJob job;
    // The second 17 takes "17(2)", so the real id "17(2)" becomes "17(2)(2)". The first empty id
    // gets 0001. The second would get 0002, which an id already holds, so it becomes "0002(2)".
    const char *ids[] = {"17", "17", "17(2)", "0002", "", ""};
    std::vector<std::pair<QString, std::shared_ptr<jvqImage::IBitmap>>> items;
    for (const char *id : ids)
        items.emplace_back(job.Pupil(QStringLiteral("L"), QStringLiteral("F"), QString::fromLatin1(id)),
                           Plain(40, 30, Qt::green));
    const STANDARD type = LabType(QStringLiteral("@"), 1);
    auto writer = type.CreateExportTo(job.run);
    ASSERT_TRUE(RunWriter(*writer, items));
    QStringList lines = QString::fromLatin1(job.Bytes(QStringLiteral("index.txt"))).split(QStringLiteral("\r\n"));
    // The text ends in a line break, so split leaves an empty last piece that would add a trailing
    // space to the joined string.
    lines.removeAll(QString());
    EXPECT_EQ(lines.join(u' ').toStdString(), "17.jpg 17(2).jpg 17(2)(2).jpg 0002.jpg 0001.jpg 0002(2).jpg");
    EXPECT_EQ(job.Written().size(), 7); // six pictures and the index
}

TEST(ExportWizardWriters, ImageFilesTakeTheExtensionOfTheTypesFormat)
{
    // Different codes may share an extension, as 3 and 85 do. A code with no export extension
    // gives an empty string, and the caller adds the dot itself, as the "0001." in the next test
    // shows.
    const std::pair<int, const char *> cases[] = {{3, "tif"},  {85, "tif"}, {6, "bmp"}, {10, "jpg"}, {56, "pct"},
                                                  {75, "png"}, {4, ""},     {1, ""},    {0, ""}};
    for (const auto &[format, extension] : cases)
        EXPECT_EQ(jvqImage::FormatFileExtension(format, jvqImage::ExtensionUse::Export), QString::fromLatin1(extension))
            << format;
}

TEST(ExportWizardWriters, AFormatWithoutExtensionAndAnEmptyExportNameAddNothing)
{
    WriterJob job;
    // No id is needed here: reference 0 names the image by number, and with an empty export name
    // and images folder the path is just the output folder plus "0001.".
    const QString a = job.Pupil(QStringLiteral("Adams"), QStringLiteral("Ann"), QString());
    const STANDARD type = LabType(QStringLiteral("@"), 0, 0, QString(), QStringLiteral("list.txt"));
    auto writer = type.CreateExportTo(job.run);
    // The engine has no code 0: the save fails and the user is asked.
    job.dialogs.hook = [](const ui::MessageBoxRequest &) { return IDIGNORE; };
    // RunWriter still returns true, since an ignored save is the item's failure and not the run's.
    ASSERT_TRUE(RunWriter(*writer, {{a, Plain(40, 30, Qt::red)}}));
    ASSERT_EQ(job.dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(job.dialogs.messageBoxes[0].text,
              QStringLiteral("Unable to write file %1").arg(QDir::toNativeSeparators(job.out.filePath("0001."))));
    // A subject whose image was ignored gets no line, yet the text file itself exists, as Bytes
    // also checks that it can be opened.
    EXPECT_EQ(job.Bytes(QStringLiteral("list.txt")), QByteArray());
}

struct TemplateCase
{
    // The column template given to the type. A tab inside it ends a field name that began with
    // "=".
    const char *columns;
    // The single line expected from it, without the CRLF, which the check adds.
    const char *line;
};

TEST(ExportWizardWriters, TemplateLanguageExpandsEachCode)
{
    WriterJob job;
    const QString grade = job.Folder(QStringLiteral("Grade 5"));
    const QString a = job.Pupil(QStringLiteral("Adams"), QStringLiteral("Ann"), QStringLiteral("17"), grade,
                                {{"P", "pw"}, {"S", "S-9"}, {"R", "R1"}});
    job.orders->texts[a] = QStringLiteral("A//B");
    job.run.SetSchoolName(QStringLiteral("North"));
    job.run.SetHomeRoomField(QStringLiteral("R"));
    // The subject goes out without a picture, so "@" gives nothing, and "/" and ":" leave nothing
    // behind either. "=" looks a field up by name, ignoring case, up to the tab or the end of the
    // template, and the tab itself is swallowed: "x=Nick\ti" gives "x17". A name without a value
    // gives nothing, but the text around it stays. Letters that aren't codes, such as "x", and
    // separators are copied as they are.
    const TemplateCase cases[] = {
        {"'", "\""}, {"^", "\t"}, {"@/:", ""}, {"o", "A//B"}, {"s", "North"}, {"i", "17"}, {"b", "17"},
        {"f", "Ann"}, {"l", "Adams"}, {"n", "Ann Adams"}, {"h", "R1"}, {"p", ""}, {"t", ""},
        {"G", "Grade 5"}, {"F", "Grade 5"}, {"?", "pw"}, {"=Student Number\t", "S-9"},
        {"=STUDENT number\t", "S-9"}, {"=Nick", ""}, {"x=Nick\ti", "x17"}, {"=Missing\t,x", ",x"},
        {"x", "x"}, {",", ","}, {"i,f;l", "17,Ann;Adams"}, {"'f','l'", "\"Ann\",\"Adams\""},
    };
    for (const TemplateCase &c : cases) {
        SCOPED_TRACE(c.columns);
        const STANDARD type = LabType(QString::fromLatin1(c.columns));
        // The cases share one job and write to the same index.txt, so each new writer has to start
        // the file over rather than append to it.
        auto writer = type.CreateExportTo(job.run);
        ASSERT_TRUE(RunWriter(*writer, {{a, nullptr}}));
        EXPECT_EQ(job.Bytes(QStringLiteral("index.txt")), QByteArray(c.line) + "\r\n");
    }
}

TEST(ExportWizardWriters, NamesFollowTheNamingModeAndGroupMayComeFromAField)
{
    WriterJob job;
    const QString a = job.Pupil(QStringLiteral("Adams"), QStringLiteral("Ann"), QString(), QString(),
                                {{"N", "Cher"}, {"R", "R1"}});
    const QString b = job.Pupil(QStringLiteral("Brown"), QStringLiteral("Bob"), QString(), QString(),
                                {{"N", "Ann van Berg"}});
    // "|" is no code and is copied through, so it shows which of the four columns came out empty.
    const STANDARD type = LabType(QStringLiteral("f|l|n|G"));
    struct
    {
        const char *name;
        // Runs after the name fields are set, so a case can override them.
        std::function<void(CExport &)> set;
        QByteArray text;
    } cases[] = {
        {"two fields, group by home folder (none)", [](CExport &) {}, "Ann|Adams|Ann Adams|\r\nBob|Brown|Bob Brown|\r\n"},
        {"full name, an unsplittable one has no parts",
         [](CExport &r) { r.SetFullNameField(QStringLiteral("N")); }, "||Cher|\r\nAnn|van Berg|Ann van Berg|\r\n"},
        {"never chosen: no names, group by field",
         [](CExport &r) {
             // The name fields are still set at this point. The mode alone decides, so f, l and n
             // all come out empty. Bob has no value in "R", which leaves his group empty as well.
             r.m_namingMode = CExport::NamingNotChosen;
             r.SetGroupByField(true);
             r.SetGroupField(QStringLiteral("R"));
         },
         "|||R1\r\n|||\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A run of its own for each case keeps the naming mode and group settings of one from
        // leaking into the next.
        CExport run(*job.doc);
        run.SetNameFields(QStringLiteral("L"), QStringLiteral("F"));
        c.set(run);
        auto writer = type.CreateExportTo(run);
        ASSERT_TRUE(RunWriter(*writer, {{a, nullptr}, {b, nullptr}}));
        EXPECT_EQ(job.Bytes(QStringLiteral("index.txt")), c.text);
    }
}

TEST(ExportWizardWriters, ValuesCannotBreakTheLineOrShiftColumns)
{
    WriterJob job;
    struct
    {
        // UTF-8 text, used as the subject's last name. The first name is "Ann" throughout.
        const char *last;
        const char *columns;
        // The raw bytes expected before the CRLF, so the encoding is checked along with the text.
        const char *line;
    } cases[] = {
        {"a\tb", "l", "a b"},
        {"a\r\nb", "l", "a  b"},
        {"x,y", "l,f", "x y,Ann"},
        {"x;y,z", "l;f", "x y,z;Ann"},
        {"x,y", "'l','f'", "\"x,y\",\"Ann\""},
        {"say \"hi\"", "'l'", "\"say \"\"hi\"\"\""},
        {"tab\there", "l^f", "tab here\tAnn"},
        {"x\ty", "'l'", "\"x y\""},
        {"Zo\xc3\xab", "l", "Zo\xeb"},                                      // Windows-1252 while it fits
        {"Zo\xc3\xab \xce\xa9", "l", "\xef\xbb\xbfZo\xc3\xab \xce\xa9"}, // else UTF-8 behind its mark
    };
    // Outside quotes, the template's own separator is what turns into a space: with "l;f" the
    // value "x;y,z" becomes "x y,z" and its comma stays. Inside quotes commas stay and quote marks
    // are doubled. Tabs in a value become spaces in both forms, while "^" writes a real tab. A CR
    // LF pair becomes two spaces, one for each character.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.columns);
        const QString a = job.Pupil(QString::fromUtf8(c.last), QStringLiteral("Ann"), QString());
        const STANDARD type = LabType(QString::fromLatin1(c.columns));
        auto writer = type.CreateExportTo(job.run);
        ASSERT_TRUE(RunWriter(*writer, {{a, nullptr}}));
        EXPECT_EQ(job.Bytes(QStringLiteral("index.txt")), QByteArray(c.line) + "\r\n");
        job.doc->RemoveItem(a);
    }
}

TEST(ExportWizardWriters, MspKeepsSubjectsWithoutImagesAndWritesALinePerOrderEntry)
{
    WriterJob job;
    const QString a = job.Pupil(QStringLiteral("Adams"), QStringLiteral("Ann"), QString());
    const QString b = job.Pupil(QStringLiteral("Brown"), QStringLiteral("Bob"), QString());
    // Only Adams has an order. Its two entries give two lines that both name 0001.jpg, while
    // Brown, with neither picture nor order, still gets one line with those columns empty.
    job.orders->texts[a] = QStringLiteral("A//B");
    const MSP msp(QStringLiteral("Msp"), 40, 30, 300, 10, 24, 0, QStringLiteral("@,l,o"), QStringLiteral("img"),
                  QStringLiteral("orders.txt"), false);
    const STANDARD standard = LabType(QStringLiteral("@,l,o"));
    EXPECT_TRUE(msp.SplitsOrders());
    EXPECT_FALSE(standard.SplitsOrders());
    auto writer = msp.CreateExportTo(job.run);
    EXPECT_TRUE(writer->IncludesSubjectsWithoutImages());
    // The flag is the difference here, not the line writing: a STANDARD writer handed a null
    // picture still writes a line, as the template test relies on.
    EXPECT_FALSE(standard.CreateExportTo(job.run)->IncludesSubjectsWithoutImages());
    ASSERT_TRUE(RunWriter(*writer, {{a, Plain(40, 30, Qt::red)}, {b, nullptr}}));
    EXPECT_EQ(job.Bytes(QStringLiteral("orders.txt")), QByteArray("0001.jpg,Adams,A\r\n0001.jpg,Adams,B\r\n,Brown,\r\n"));
}

TEST(ExportWizardWriters, AnImageThatCannotBeWrittenAsksAbortRetryOrIgnore)
{
    WriterJob job;
    const QString a = job.Pupil(QStringLiteral("Adams"), QStringLiteral("Ann"), QString());
    const QString b = job.Pupil(QStringLiteral("Brown"), QStringLiteral("Bob"), QString());
    const STANDARD type = LabType(QStringLiteral("@,l"));
    // A folder where the first image file would go.
    const QString blocked = job.out.filePath(QStringLiteral("images/0001.jpg"));
    struct
    {
        int answer;
        // What ExportItem must return for the blocked subject. After a retry that works it is
        // true, as if nothing had gone wrong.
        bool written;
        bool aborted;
        // The number of an ignored image stays used, so Brown is 0002 even though 0001.jpg was
        // never written. An abort leaves the text file in place but empty.
        QByteArray lines;
    } cases[] = {
        {IDIGNORE, false, false, "0002.jpg,Brown\r\n"},
        {IDABORT, false, true, ""},
        {IDRETRY, true, false, "0001.jpg,Adams\r\n0002.jpg,Brown\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        // This also removes the output folder itself. The mkpath below creates it again along with
        // the blocking folder, so the order of the two matters.
        QDir(job.out.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(blocked));
        job.dialogs.messageBoxes.clear();
        job.dialogs.hook = [&](const ui::MessageBoxRequest &) {
            // Retry clears the obstacle before it answers, otherwise the second attempt would fail
            // as well and the question would come back without end.
            if (c.answer == IDRETRY)
                QDir(blocked).removeRecursively();
            return c.answer;
        };
        auto writer = type.CreateExportTo(job.run);
        ASSERT_TRUE(writer->Begin());
        EXPECT_EQ(writer->ExportItem(a, Plain(40, 30, Qt::red), nullptr, nullptr, CROPSCALE{}, false), c.written);
        EXPECT_EQ(writer->AbortRequested(), c.aborted);
        if (!c.aborted) {
            EXPECT_TRUE(writer->ExportItem(b, Plain(40, 30, Qt::red), nullptr, nullptr, CROPSCALE{}, false));
        }
        // End is called after an abort too, with false, and the text file is read only after that.
        writer->End(!c.aborted);
        // One box in each case: the second subject raises none, and the retry succeeds without
        // asking again.
        ASSERT_EQ(job.dialogs.messageBoxes.size(), 1u);
        EXPECT_EQ(job.dialogs.messageBoxes[0].text,
                  QStringLiteral("Unable to write file %1").arg(QDir::toNativeSeparators(blocked)));
        EXPECT_EQ(job.dialogs.messageBoxes[0].flags & MB_TYPEMASK, MB_ABORTRETRYIGNORE);
        EXPECT_EQ(job.Bytes(QStringLiteral("index.txt")), c.lines);
    }
}

TEST(ExportWizardWriters, AFolderThatCannotBeMadeOrLiesOutsideThePathStopsWithAMessage)
{
    WriterJob job;
    // A plain file named "taken" makes it impossible to create "taken/images" under it.
    QFile blocker(job.out.filePath(QStringLiteral("taken")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QTemporaryDir beside;
    struct
    {
        const char *name;
        QString path;
        QString images;
        // The path the message must show. It is the joined text as it stands, with ".."
        // unresolved, a relative path left relative, and a slash at the end.
        QString failing;
    } cases[] = {
        {"a file in the way", job.out.path(), QStringLiteral("taken/images"), job.out.filePath("taken/images/")},
        {"images folder outside the path", job.out.path(), QStringLiteral("../escape"), job.out.filePath("../escape/")},
        {"relative path", QStringLiteral("rel/out"), QStringLiteral("images"), QStringLiteral("rel/out/images/")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        job.dialogs.messageBoxes.clear();
        // These settings are shared by the whole program. The job's destructor sets them back to
        // defaults, so a relative path doesn't reach later tests.
        CExport::Settings().Path = c.path;
        const STANDARD type = LabType(QStringLiteral("@"), 0, 10, c.images);
        auto writer = type.CreateExportTo(job.run);
        EXPECT_FALSE(writer->Begin());
        ASSERT_EQ(job.dialogs.messageBoxes.size(), 1u);
        EXPECT_EQ(job.dialogs.messageBoxes[0].text,
                  QStringLiteral("Unable to create directory %1").arg(QDir::toNativeSeparators(c.failing)));
        EXPECT_EQ(job.dialogs.messageBoxes[0].flags & MB_ICONMASK, MB_ICONERROR);
    }
    // The message alone wouldn't prove that nothing was made, so the outside folder and the
    // relative one are looked for on disk.
    EXPECT_FALSE(QFileInfo::exists(job.out.filePath(QStringLiteral("../escape"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("rel")));
}

struct FileCase
{
    // The engine's format code, which also selects the header reader in WritersDeclaredDepth.
    int format;
    int bits;
    const char *converter; // null: netpbm has no reader here (PICT), the header is read instead
    // "P6" is netpbm's colour format and "P5" its grey one, so this tells a grey image from a
    // palette of colours at the same depth.
    const char *magic;
};

quint32 WritersBigEndian(const QByteArray &bytes, qsizetype at, int size)
{
    // Reads `size` bytes, highest first, so the two bytes 0x01 0x2C give 1 * 256 + 44 = 300. A
    // size above 4 would push the first bytes out of the result, and the caller must make sure
    // that the range lies inside the array.
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | quint8(bytes.at(at + i));
    return value;
}

/// The bits per pixel a file declares in its header (-1 when not found).
int WritersDeclaredDepth(int format, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    switch (format) {
    case 10: // the start-of-frame segment: precision, height, width, components
        // Starts past the two-byte start-of-image marker. The bound keeps the component count at
        // offset 9 inside the data.
        for (qsizetype at = 2; at + 10 < bytes.size();) {
            if (quint8(bytes[at]) != 0xFF)
                return -1;
            const int marker = quint8(bytes[at + 1]);
            // Baseline, extended and progressive frames share this layout. Precision times
            // components is the depth: 8 * 3 = 24 for colour and 8 * 1 = 8 for grey.
            if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)
                return quint8(bytes[at + 4]) * quint8(bytes[at + 9]);
            // A segment's length counts its own two bytes but not the marker. One at offset 2 with
            // length 16 is therefore followed by the next at 2 + 2 + 16 = 20.
            at += 2 + qsizetype(WritersBigEndian(bytes, at + 2, 2));
        }
        return -1;
    case 75: { // IHDR: bit depth, colour type
        const int perSample = quint8(bytes.at(24));
        // Samples per pixel, indexed by PNG colour type. Types 1 and 5 don't exist and give 0. A
        // palette image (type 3) stores one index per pixel, so 8 bits give 8, while RGB (type 2)
        // gives 24.
        const int samples[] = {1, 0, 3, 1, 2, 0, 4};
        const int type = quint8(bytes.at(25));
        return type <= 6 ? perSample * samples[type] : -1;
    }
    case 6: // BITMAPINFOHEADER biBitCount, little-endian
        // The 14-byte file header comes first, so the field at offset 14 of the info header sits
        // at 28 in the file.
        return quint8(bytes.at(28)) | quint8(bytes.at(29)) << 8;
    case 3: {
        QProcess info;
        info.start(QStringLiteral("tiffinfo"), {path});
        if (!info.waitForFinished(30000))
            return -1;
        const QString text = QString::fromLatin1(info.readAllStandardOutput());
        const QRegularExpressionMatch bits = QRegularExpression(QStringLiteral("Bits/Sample: (\\d+)")).match(text);
        const QRegularExpressionMatch samples = QRegularExpression(QStringLiteral("Samples/Pixel: (\\d+)")).match(text);
        if (!bits.hasMatch())
            return -1;
        // tiffinfo names no sample count for one sample.
        return bits.captured(1).toInt() * (samples.hasMatch() ? samples.captured(1).toInt() : 1);
    }
    case 56: { // the pixel map after the 512-byte preamble and the version 2 header
        // A fixed position that holds only while the same records come before the pixel map. If
        // the PICT writer puts others there, this offset must move with them.
        const qsizetype opcode = 566;
        const quint32 op = WritersBigEndian(bytes, opcode, 2);
        // DirectBitsRect carries a base address before its pixel map.
        const qsizetype pixMap = opcode + 2 + (op == 0x009A ? 4 : op == 0x0098 ? 0 : -1000);
        if (pixMap < 0)
            return -1;
        // Component count times component size is used because direct pixels can be stored 32 bits
        // wide while holding only three 8-bit components. Direct colour gives 3 * 8 = 24 and a
        // palette 1 * 8 = 8.
        const int components = int(WritersBigEndian(bytes, pixMap + 30, 2));
        const int componentBits = int(WritersBigEndian(bytes, pixMap + 32, 2));
        return components * componentBits;
    }
    default:
        return -1;
    }
}

/// The size and horizontal resolution in a PICT version 2 header.
struct WritersPictHeader
{
    QSize frame;
    int dpi = 0;
};

WritersPictHeader WritersReadPictHeader(const QString &path)
{
    QFile file(path);
    // Returned unchanged on failure, with an invalid size and 0 dpi, so the caller's comparisons
    // fail without a separate error result.
    WritersPictHeader header;
    if (!file.open(QIODevice::ReadOnly))
        return header;
    const QByteArray bytes = file.readAll();
    // Checks for the version 2 opcode and the header opcode after it before trusting the offsets
    // below. The size check covers the furthest byte read, at 535.
    if (bytes.size() < 540 || WritersBigEndian(bytes, 522, 4) != 0x001102FF || WritersBigEndian(bytes, 526, 2) != 0x0C00)
        return header;
    // The frame is stored as top, left, bottom, right from offset 514, two bytes each, so the
    // width is the fourth minus the second and the height the third minus the first.
    header.frame = QSize(int(WritersBigEndian(bytes, 520, 2)) - int(WritersBigEndian(bytes, 516, 2)),
                         int(WritersBigEndian(bytes, 518, 2)) - int(WritersBigEndian(bytes, 514, 2)));
    // The resolution is a 16.16 fixed-point number: 0x00FE0000 shifted right by 16 gives 254.
    header.dpi = int(WritersBigEndian(bytes, 532, 4) >> 16);
    return header;
}

TEST(ExportWizardWriters, EveryImageHasTheTypesSizeResolutionAndDepthAsNetpbmReadsIt)
{
    WriterJob job;
    const QString a = job.Pupil(QStringLiteral("Adams"), QStringLiteral("Ann"), QString());
    // A colour source: 8 bits is grey for JPEG and a palette of colours for the others.
    const FileCase cases[] = {
        {10, 24, "jpegtopnm", "P6"}, {10, 8, "jpegtopnm", "P5"}, {75, 24, "pngtopnm", "P6"},
        {75, 8, "pngtopnm", "P6"},   {3, 24, "tifftopnm", "P6"}, {3, 8, "tifftopnm", "P6"},
        {6, 24, "bmptopnm", "P6"},   {6, 8, "bmptopnm", "P6"},   {56, 24, nullptr, ""},
        {56, 8, nullptr, ""},
    };
    for (const FileCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " at " + std::to_string(c.bits));
        QDir(job.out.path()).removeRecursively();
        // 120 by 150 is 4:5, so the 400 by 200 source is cut to 160 by 200 and then scaled by
        // 0.75. At 254 dpi there are exactly 10000 pixels to the metre, which suits formats that
        // store the resolution per metre.
        const STANDARD type(QStringLiteral("Lab"), 120, 150, 254, c.format, c.bits, 0, QStringLiteral("@"),
                            QStringLiteral("img"), QStringLiteral("i.txt"), false);
        auto writer = type.CreateExportTo(job.run);
        // A wide source: the picture is cut to 4:5 around its centre, then scaled.
        ASSERT_TRUE(RunWriter(*writer, {{a, imagejob::Picture(400, 200)}}));
        const QString file = job.out.filePath(
            QStringLiteral("img/0001.") + jvqImage::FormatFileExtension(c.format, jvqImage::ExtensionUse::Export));
        EXPECT_EQ(WritersDeclaredDepth(c.format, file), c.bits);
        if (!c.converter) {
            const WritersPictHeader header = WritersReadPictHeader(file);
            EXPECT_EQ(header.frame, QSize(120, 150));
            EXPECT_EQ(header.dpi, 254);
            continue;
        }
        const NetpbmImage read = ReadWithNetpbm(QString::fromLatin1(c.converter), file);
        EXPECT_EQ(read.magic, QByteArray(c.magic));
        EXPECT_EQ(read.width, 120);
        EXPECT_EQ(read.height, 150);
        const QImage image = QImageReader(file).read();
        // The tolerance of 1 allows for rounding in the unit a format stores. An image Qt can't
        // read reports no resolution and fails here too.
        EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 254, 1);
    }
}

TEST(ExportWizardWriters, AMaskedPictureWithoutBackgroundGoesOutUnmaskedUnlessImageExportTransparencyIsOn)
{
    // The source has the same 2:1 shape as the 20 by 10 result, so scaling alone is enough and no
    // edge gets into the sampled pixel.
    const auto blue = Plain(40, 20, Qt::blue);
    QImage maskImage(40, 20, QImage::Format_RGB888);
    maskImage.fill(Qt::white); // hides the whole picture
    auto mask = jvqImage::CreateBitmap();
    mask->SetImage(maskImage);
    // The settings are shared, so the first half starts from defaults whatever ran before it.
    CImageExportSettings::Get() = CImageExportSettings();
    const auto plain = RenderExportImage(blue, mask, nullptr, CROPSCALE{}, false, 20, 10, true, Variant(),
                                         SharpenValues{});
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetMaskBitmap(), nullptr);
    EXPECT_EQ(QSize(plain->GetWidth(), plain->GetHeight()), QSize(20, 10));
    // The mask hides every pixel, so blue here shows that it was ignored and not applied. The same
    // pixel turns to the key colour in the second half.
    EXPECT_EQ(plain->GetImage().pixelColor(10, 5), QColor(Qt::blue));

    CImageExportSettings::Get().TransparencyUse = true;
    CImageExportSettings::Get().TransparencyColor = 0x0000FF00; // green
    const auto keyed = RenderExportImage(blue, mask, nullptr, CROPSCALE{}, false, 20, 10, true, Variant(),
                                         SharpenValues{});
    // Reset before the assertion, because a failing ASSERT returns at once and would leave
    // transparency switched on for later tests.
    CImageExportSettings::Get() = CImageExportSettings();
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(keyed->GetImage().pixelColor(10, 5), QColor(Qt::green));
}

TEST(ExportWizardWriters, ATextFileWriteThatFailsRaisesTheProgramsException)
{
    CTxtExportTo::CTxtFile file;
    // On Linux /dev/full opens normally but refuses each write as if the disk were full, so Create
    // succeeds and the failure comes from Write.
    ASSERT_TRUE(file.Create(QStringLiteral("/dev/full")));
    // Even a line this short must throw at once, so the error can't sit in a buffer until Close,
    // after the writer has moved on.
    EXPECT_THROW(file.Write("line\r\n"), CMyException);
    // Closing after the failed write lets the same object be used again for the Create below,
    // which reports failure by its result and `error` rather than by throwing.
    file.Close();
    QString error;
    EXPECT_FALSE(file.Create(QStringLiteral("/nonexistent-folder/x.txt"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace exportwriters

// A job's details written by the details export and read back by the import into a fresh job
// with the same images: values, labels, orders, retouch marks, poses, matches, crops and
// corrections to the hundredth, chroma-key texts and areas come back equal, in the default text
// forms and in form 1.
#include "exchange/DetailsExport.h"
#include "exchange/DetailsExportSettings.h"
#include "exchange/DetailsImportRun.h"
#include "exchange/DetailsImportSettings.h"

#include "common/ColorCorrect.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageLinks.h"
#include "orders/Order.h"
#include "tests/images/ImageOperationsFixture.h"
#include "orders/JobOrders.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Field ids differ on purpose from the names "Last", "First" and "ID": the export and import maps
// name a field by its name, while the tests read values back by id.
const QString kRtLast = QStringLiteral("F-LAST");
const QString kRtFirst = QStringLiteral("F-FIRST");
const QString kRtId = QStringLiteral("F-ID");

// Source and target are both built from this type, so they share field ids and images. That lets
// the tests compare whole value sets directly and address an image in either job by the same
// number.
struct RoundTripJob : imageops::OpsJob {
    RoundTripJob()
    {
        // def is a copy, so the new field list reaches the job only through SetDetailsDef.
        DETAILSDEF def = doc->GetDetailsDef();
        def.itemFields.RemoveAll();
        def.itemFields.Add({kRtLast, QStringLiteral("Last"), DetailFieldText, {}, {}, DetailRoleLastName});
        def.itemFields.Add({kRtFirst, QStringLiteral("First"), DetailFieldText, {}, {}, DetailRoleFirstName});
        def.itemFields.Add({kRtId, QStringLiteral("ID"), DetailFieldText, {}, {}, DetailRoleNone});
        doc->SetDetailsDef(def);
        Fill(3);
    }

    // The import makes the target's subjects itself, so the tests find them by value and not by
    // the ids of the source. The first exact match wins; with no match the result is an empty id,
    // which callers assert against before using it.
    QString ByLast(const QString &last)
    {
        const ID_LIST items = doc->GetItemIds();
        for (const QString &item : items.Items())
            if (doc->GetItemValue(item, kRtLast).Text() == last)
                return item;
        return QString();
    }
};

// Texts are taken as UTF-8, so accented and supplementary characters survive the const char
// pointer. The empty first argument names no folder, and the returned id is valid in the given job
// only.
QString RtSubject(RoundTripJob &job, const char *last, const char *first, const char *id, const char *label)
{
    CDetailsValues values;
    values.SetValue(kRtLast, Variant(QString::fromUtf8(last)));
    values.SetValue(kRtFirst, Variant(QString::fromUtf8(first)));
    values.SetValue(kRtId, Variant(QString::fromUtf8(id)));
    return job.doc->AddItem(QString(), QString::fromUtf8(label), values);
}

TEST(DetailsImportRoundTrip, ExportedDetailsImportBackEqual)
{
    // The first pass uses formats 4 and 0, the second 1 and 1. Tracing the crop format alone is
    // enough to tell a failing pass, since the two values differ.
    for (const auto &[cropFormat, correctionsFormat] : {std::pair{4, 0}, std::pair{1, 1}}) {
        SCOPED_TRACE(cropFormat);
        RoundTripJob source;
        const QString abel = RtSubject(source, "Abel", "Ann", "7", "front row");
        const QString cole = RtSubject(source, "Cole", "Carl", "9", "");
        // A subject without images still gets its line, and so its order.
        const QString dunn = RtSubject(source, "Dunn", "Dora", "11", "");
        // Two entries, a package code with a space, a portrait pack with an item part and
        // copies, both group kinds; a subject without an order keeps none.
        ASSERT_TRUE(JobOrders::Of(*source.doc).SetOrderText(abel, QStringLiteral("Gold Pack/P12%X.2/C/G.3//P7")));
        ASSERT_TRUE(JobOrders::Of(*source.doc).SetOrderText(dunn, QStringLiteral("B///P12")));
        // Forms the plain order grammar cannot write: a portrait pack item the percent form
        // gave a '/' and a '.', and what only a job file holds (a package with '/', another
        // kind, no copies).
        ASSERT_TRUE(JobOrders::Of(*source.doc).AppendOrderText(dunn, QStringLiteral("%P%a/b.c")));
        // The order is taken out, extended and stored again whole, because held is a copy: without
        // SetOrder the extra entry would never reach the job.
        ORDER held = JobOrders::Of(*source.doc).GetOrder(dunn);
        ORDER::ENTRY fromFile;
        fromFile.package = QStringLiteral("x/y");
        // The literal holds the two characters z and one backslash, so the written form has to
        // carry a backslash as data.
        fromFile.items.push_back(ITEM{7, QStringLiteral("z\\"), 0});
        held.Add(fromFile);
        ASSERT_TRUE(JobOrders::Of(*source.doc).SetOrder(dunn, held));
        // Images 1 and 2 go to Abel, image 3 to Cole and none to Dunn. The checks at the end rely
        // on this split through n < 3.
        source.doc->MatchWithSubject(imageops::RowOf(source, 1), abel);
        source.doc->MatchWithSubject(imageops::RowOf(source, 2), abel);
        source.doc->MatchWithSubject(imageops::RowOf(source, 3), cole);
        source.doc->SetItemRetouch(abel, true);
        // In double arithmetic 0.29 times 100 comes out just below 29, so a writer that cut
        // instead of rounding would give 28. Negative parts and a scale above 1 are covered too,
        // and image 2 keeps its default crop.
        JobImageAdjustments::Of(*source.doc).SetImageCropScale(imageops::Id(source, 1), CROPSCALE{0.29, -0.05, 1.15});
        JobImageAdjustments::Of(*source.doc).SetImageCropScale(imageops::Id(source, 3), CROPSCALE{-1.0, 0.5, 0.25});
        COLORCORRECT cc;
        cc.intensity = 5;
        cc.redCyan = -3;
        cc.saturation = 10;
        cc.contrast = -20;
        // Only image 2 is corrected; images 1 and 3 are still compared later, which catches a
        // correction landing on the wrong row.
        JobImageAdjustments::Of(*source.doc).SetImageColorCorrect(imageops::Id(source, 2), cc);
        CHROMAKEY key;
        key.mode = ChromaKeyParameters;
        key.enabled = 1;
        // The text holds a space, a semicolon and an accented letter, so both quoting and
        // character encoding are put to work.
        key.parameters = QStringLiteral("gain 2; caf\u00e9");
        // Two areas in one list and one in the other, with different numbers, so swapped or merged
        // lists could not compare equal.
        key.areas1 = {{0, 1, 2, 3, 4}, {1, 50, 60, 70, 80}};
        key.areas2 = {{1, 9, 8, 7, 6}};
        JobImageAdjustments::Of(*source.doc).SetImageChromaKey(imageops::Id(source, 1), key);
        JobImageLinks::Of(*source.doc).AddImagePose(imageops::Id(source, 1), QStringLiteral("Front"));
        JobImageLinks::Of(*source.doc).AddImagePose(imageops::Id(source, 1), QStringLiteral("Side"));

        DetailsExportSettings out;
        out.How = 1;
        // The two formats are set for the export only. The import settings below are the same in
        // both passes and name no format, so the import has to cope with either form from the cell
        // alone.
        out.ImageCroppingFormat = cropFormat;
        out.ImageCorrectionsFormat = correctionsFormat;
        // The order of these calls fixes the column order: Last is 1, First 2 and ID 3. The nine
        // tokens follow, from {label} as 4 to {order:code} as 12, and the import columns below
        // must be kept in step with them.
        out.FieldMap.AddDetailField(QStringLiteral("Last"), 0);
        out.FieldMap.AddDetailField(QStringLiteral("First"), 0);
        out.FieldMap.AddDetailField(QStringLiteral("ID"), 0);
        for (const char *token : {"{label}", "{retouch}", "{image:pose}", "{image:no}", "{image:cropping}",
                                  "{image:corrections}", "{image:chromakey}", "{image:chromaprotect}",
                                  "{order:code}"})
            out.FieldMap.AddPseudoField(QString::fromLatin1(token), 0);
        const QString path = source.Path(QStringLiteral("details.txt"));
        QString error;
        ASSERT_TRUE(WriteDetailsExportFile(*source.doc, out, path, &error)) << error.toStdString();

        // RunDetailsImport takes no settings argument, so the test fills this shared object. It is
        // reset before and after, since values left in it would carry over into a later import in
        // the same process.
        DetailsImportSettings &in = GetDetailsImportSettings();
        in = DetailsImportSettings();
        // In a delimited file the third number is the column, counted from 1, and the first two
        // stay 0. The fixed-width test further down uses the first two instead.
        in.fieldMap.SetColumn(QStringLiteral("Last"), {0, 0, 1});
        in.fieldMap.SetColumn(QStringLiteral("First"), {0, 0, 2});
        in.fieldMap.SetColumn(QStringLiteral("ID"), {0, 0, 3});
        // Column 3 is read twice, as the ID value and as the key that tells subjects apart. Abel
        // has two images, yet the target must end up with one Abel and three subjects in all.
        in.item = {0, 0, 3};
        in.itemUniqueField = QStringLiteral("ID");
        in.label = {0, 0, 4};
        in.retouch = {0, 0, 5};
        in.pose = {0, 0, 6};
        in.image = {0, 0, 7};
        in.cropping = {0, 0, 8};
        in.corrections = {0, 0, 9};
        in.chromakey = {0, 0, 10};
        in.chromaProtect = {0, 0, 11};
        in.order = {0, 0, 12};
        in.importOrder = 1;
        in.itemMatchImage = true;
        in.matchBy = 1;
        in.matchImage = 0;
        in.importRetouch = in.importPose = in.importCropping = in.importCorrections = true;
        in.importChromakey = in.importChromaProtect = true;

        // The details file carries only text, so the images it refers to must already exist in the
        // target under the same numbers.
        RoundTripJob target;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        RunDetailsImport(*target.doc, file);
        in = DetailsImportSettings();

        ASSERT_EQ(target.doc->GetItemIds().size(), 3u);
        const QString abel2 = target.ByLast(QStringLiteral("Abel"));
        const QString cole2 = target.ByLast(QStringLiteral("Cole"));
        const QString dunn2 = target.ByLast(QStringLiteral("Dunn"));
        ASSERT_FALSE(abel2.isEmpty());
        ASSERT_FALSE(cole2.isEmpty());
        ASSERT_FALSE(dunn2.isEmpty());
        for (const auto &[from, to] : {std::pair{abel, abel2}, std::pair{cole, cole2}, std::pair{dunn, dunn2}}) {
            SCOPED_TRACE(source.doc->GetItemValue(from, kRtLast).Text().toStdString());
            // Compares the values of all fields at once, which works because both jobs use the
            // same field ids.
            EXPECT_EQ(target.doc->ItemValues(to), source.doc->ItemValues(from));
            EXPECT_EQ(JobOrders::Of(*target.doc).HasOrder(to), JobOrders::Of(*source.doc).HasOrder(from));
            // The order is compared as a structure first and then as text. Cole has none, so for
            // that pair the same lines check that the import did not invent one.
            EXPECT_EQ(JobOrders::Of(*target.doc).GetOrder(to), JobOrders::Of(*source.doc).GetOrder(from));
            EXPECT_EQ(JobOrders::Of(*target.doc).GetOrderText(to).toStdString(),
                      JobOrders::Of(*source.doc).GetOrderText(from).toStdString());
            EXPECT_EQ(JobOrders::Of(*target.doc).FormatOrder(to).toStdString(),
                      JobOrders::Of(*source.doc).FormatOrder(from).toStdString());
            EXPECT_EQ(JobOrders::Of(*target.doc).GetOrder(to).CountCopies(1),
                      JobOrders::Of(*source.doc).GetOrder(from).CountCopies(1));
        }
        EXPECT_EQ(target.doc->GetItemLabel(abel2), QStringLiteral("front row"));
        EXPECT_TRUE(target.doc->GetItemRetouch(abel2));
        EXPECT_FALSE(target.doc->GetItemRetouch(cole2));
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE(n);
            const QString a = imageops::Id(source, n);
            const QString b = imageops::Id(target, n);
            const QString row = target.doc->GetMatchIdForImage(b);
            EXPECT_EQ(target.doc->GetMatchedSubjectId(row), n < 3 ? abel2 : cole2);
            const CROPSCALE ca = JobImageAdjustments::Of(*source.doc).GetImageCropScale(a);
            const CROPSCALE cb = JobImageAdjustments::Of(*target.doc).GetImageCropScale(b);
            // Each value is rounded to hundredths before comparing, since the written text need
            // not give back the exact binary value. Rounding matters here: 1.15 times 100 is just
            // below 115 in double arithmetic, and lround still yields 115.
            EXPECT_EQ(std::lround(ca.x * 100), std::lround(cb.x * 100));
            EXPECT_EQ(std::lround(ca.y * 100), std::lround(cb.y * 100));
            EXPECT_EQ(std::lround(ca.scale * 100), std::lround(cb.scale * 100));
            EXPECT_EQ(JobImageAdjustments::Of(*target.doc).GetImageColorCorrect(b),
                      JobImageAdjustments::Of(*source.doc).GetImageColorCorrect(a));
            EXPECT_EQ(JobImageLinks::Of(*target.doc).GetImagePoses(b), JobImageLinks::Of(*source.doc).GetImagePoses(a));
        }
        // Only image 1 was given a key, so this check stands outside the loop. Each member is
        // compared by itself, so a failure names the part that was lost.
        const CHROMAKEY back = JobImageAdjustments::Of(*target.doc).GetImageChromaKey(imageops::Id(target, 1));
        EXPECT_EQ(back.parameters, key.parameters);
        EXPECT_EQ(back.areas1, key.areas1);
        EXPECT_EQ(back.areas2, key.areas2);
        EXPECT_EQ(back.enabled, 1);
        EXPECT_EQ(back.mode, ChromaKeyParameters);
    }
}

// A details file whose first value begins "\u00ef\u00bb\u00bf" fits Windows-1252, but its bytes would then
// begin as UTF-8's mark and the import would read them as UTF-8, garbling every accented
// letter: it is written in UTF-8 behind the mark and reads back whole.
TEST(DetailsImportRoundTrip, AFirstValueThatBeginsLikeTheUtf8MarkReadsBackWhole)
{
    RoundTripJob source;
    // In Windows-1252 the first three characters are the bytes EF BB BF, the same as the mark. In
    // UTF-8 they take two bytes each: C3 AF, C2 BB, C2 BF.
    const QString first = QString::fromUtf8("\u00ef\u00bb\u00bfZo\u00eb");
    RtSubject(source, "M\u00fcller", first.toUtf8().constData(), "7", "");
    DetailsExportSettings out;
    // First is exported ahead of Last because only the value at the very start of the file can be
    // mistaken for the mark. The import columns below are swapped to match.
    out.FieldMap.AddDetailField(QStringLiteral("First"), 0);
    out.FieldMap.AddDetailField(QStringLiteral("Last"), 0);
    out.FieldMap.AddDetailField(QStringLiteral("ID"), 0);
    const QString path = source.Path(QStringLiteral("details.txt"));
    QString error;
    ASSERT_TRUE(WriteDetailsExportFile(*source.doc, out, path, &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The mark must be followed by the value's own six UTF-8 bytes. A Windows-1252 file would also
    // start with EF BB BF, but with the letter Z straight after it.
    EXPECT_TRUE(bytes.startsWith(QByteArray("\xEF\xBB\xBF") + first.toUtf8())) << bytes.toHex(' ').constData();
    // readAll left the position at the end; without going back the import would find nothing to
    // read.
    ASSERT_TRUE(file.seek(0));

    DetailsImportSettings &in = GetDetailsImportSettings();
    in = DetailsImportSettings();
    in.fieldMap.SetColumn(QStringLiteral("First"), {0, 0, 1});
    in.fieldMap.SetColumn(QStringLiteral("Last"), {0, 0, 2});
    in.fieldMap.SetColumn(QStringLiteral("ID"), {0, 0, 3});
    in.item = {0, 0, 3};
    in.itemUniqueField = QStringLiteral("ID");
    RoundTripJob target;
    RunDetailsImport(*target.doc, file);
    in = DetailsImportSettings();
    const ID_LIST items = target.doc->GetItemIds();
    ASSERT_EQ(items.size(), 1u);
    const QString item = items.Items().front();
    EXPECT_EQ(target.doc->GetItemValue(item, kRtFirst).Text(), first);
    EXPECT_EQ(target.doc->GetItemValue(item, kRtLast).Text(), QString::fromUtf8("M\u00fcller"));
}

// The fixed-width layout counts characters on both sides: a name holding 𠮷 (one character,
// two UTF-16 units) takes one position per character, so the columns after it stay where
// the widths put them, and a name cut to its width keeps its last character whole.
TEST(DetailsImportRoundTrip, FixedWidthColumnsCountCharactersOnBothSides)
{
    const QString yoshi = QStringLiteral("\U00020BB7");
    RoundTripJob source;
    // Two characters but three UTF-16 units, so padding counted in units would come out one space
    // short.
    const QString yoshida = yoshi + QStringLiteral("\u7530");
    RtSubject(source, yoshida.toUtf8().constData(), "Ann", "7", "front");
    // The last name has seven characters for a width of six. Cut by characters it becomes "Abcde"
    // and the whole sixth one; cut at six UTF-16 units it would keep only half of a surrogate
    // pair.
    RtSubject(source, (QStringLiteral("Abcde") + yoshi + QStringLiteral("g")).toUtf8().constData(),
              (yoshi + QStringLiteral("o")).toUtf8().constData(), "9", "back");

    DetailsExportSettings out;
    out.FileType = 0;
    out.How = 0;
    // The widths 6, 5, 4 and 8 put the columns at positions 1 to 6, 7 to 11, 12 to 15 and 16 to
    // 23, which are the ranges the import is given below.
    out.FieldMap.AddDetailField(QStringLiteral("Last"), 6);
    out.FieldMap.AddDetailField(QStringLiteral("First"), 5);
    out.FieldMap.AddDetailField(QStringLiteral("ID"), 4);
    out.FieldMap.AddPseudoField(QStringLiteral("{label}"), 8);
    const QString path = source.Path(QStringLiteral("fixed.txt"));
    QString error;
    ASSERT_TRUE(WriteDetailsExportFile(*source.doc, out, path, &error)) << error.toStdString();

    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    written.close();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    // The last line also ends in CR LF, so the split leaves one empty string at the end. It is
    // checked and dropped here.
    EXPECT_EQ(lines.takeLast(), QString());
    // Sorting keeps the check independent of the order in which subjects are written; the name
    // starting with A then comes first.
    lines.sort();
    // Columns follow each other without separators. In the second line two characters get four
    // spaces to fill 6, "Ann" two to fill 5, "7" three to fill 4 and "front" three to fill 8.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Abcde") + yoshi + yoshi + QStringLiteral("o   9   back    "),
                                  yoshida + QStringLiteral("    Ann  7   front   ")}));

    DetailsImportSettings &in = GetDetailsImportSettings();
    in = DetailsImportSettings();
    in.fileType = 0;
    // For fixed width the first two numbers are the first and last position, counted from 1 and
    // both included; the column number stays 0.
    in.fieldMap.SetColumn(QStringLiteral("Last"), {1, 6, 0});
    in.fieldMap.SetColumn(QStringLiteral("First"), {7, 11, 0});
    in.fieldMap.SetColumn(QStringLiteral("ID"), {12, 15, 0});
    in.item = {12, 15, 0};
    in.itemUniqueField = QStringLiteral("ID");
    in.label = {16, 23, 0};
    RoundTripJob target;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    RunDetailsImport(*target.doc, file);
    in = DetailsImportSettings();

    ASSERT_EQ(target.doc->GetItemIds().size(), 2u);
    const QString first = target.ByLast(yoshida);
    // The seventh character was cut off by the export, so the subject comes back under the
    // shortened name and must be looked up by it.
    const QString second = target.ByLast(QStringLiteral("Abcde") + yoshi);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    // The padding spaces must be gone again: the cell held "Ann" and two spaces.
    EXPECT_EQ(target.doc->GetItemValue(first, kRtFirst).Text(), QStringLiteral("Ann"));
    EXPECT_EQ(target.doc->GetItemValue(first, kRtId).Text(), QStringLiteral("7"));
    EXPECT_EQ(target.doc->GetItemLabel(first), QStringLiteral("front"));
    EXPECT_EQ(target.doc->GetItemValue(second, kRtFirst).Text(), yoshi + QStringLiteral("o"));
    EXPECT_EQ(target.doc->GetItemValue(second, kRtId).Text(), QStringLiteral("9"));
    EXPECT_EQ(target.doc->GetItemLabel(second), QStringLiteral("back"));
}

} // namespace

/*
 * Exercises the path from EXIF text in an image file to matched subjects in a job. The first tests
 * feed tag texts and hand-built JPEG files to the key parsers and compare the key and the
 * directive tokens. The later ones queue keys per image with AddImportedKey, run the matching and
 * look at the subjects, field values, orders and retouch flags it leaves in the job. They share
 * the global ImportCreateSubject switch, which the job fixture resets when it is destroyed, so
 * each test sets it before the run that needs it.
 */
#include "ImageOperationsFixture.h"

#include "document/DocumentFoldersEvents.h"
#include "document/JobMerge.h"
#include "document/JobServices.h"
#include "document/MatchEvents.h"
#include "images/ImportState.h"
#include "images/JobImageAdjustments.h"
#include "images/import/ImportMatching.h"
#include "engine/imaging/ImageFile.h"
#include "images/JobImageOperations.h"
#include "platform/ui/DialogSeam.h"
#include "tests/support/EventLines.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QWidget>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// ---- EXIF key texts ----

struct ParseCase {
    const char *name;
    const char *userComment;  // null: no such tag
    const char *description;  // null: no such tag
    // Compared exactly, so blanks count: several cases expect "12345 " with its trailing blank.
    const char *key;
    QStringList tokens;
};

TEST(ImportExifKeys, TextsGiveKeyAndTokens)
{
    const ParseCase cases[] = {
        {"comment", "12345,/%Dgrade%5;/%R", nullptr, "12345", {"/%Dgrade%5", "/%R"}},
        {"comment separator runs and blanks", "  \n12345 ;&, \t/%R&  ", nullptr, "12345 ", {"/%R"}},
        {"description", nullptr, "Title=x;Auxiliary=12345(Smith),/%R", "12345", {"/%R"}},
        {"description replaces comment key", "999,/%Ryes", "Auxiliary=12345(Smith),/%R", "12345",
         {"/%Ryes", "/%R"}},
        {"blank before bracket kept", nullptr, "Auxiliary=12345 (Smith)", "12345 ", {}},
        {"trailing comma gives an empty token", nullptr, "auxiliary==777,/%R,,/%Ox,", "777",
         {"/%R", "/%Ox", ""}},
        {"unclosed bracket stays", nullptr, "Auxiliary=12(Sm", "12(Sm", {}},
        {"other names skipped", "5", "Title=Auxiliary;Notes=1,2", "5", {}},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.name);
        // One key and one token list go through both parsers, comment first. That order is what
        // the replacing case checks: the description's 12345 overwrites 999, while /%R is appended
        // after the comment's /%Ryes.
        QString key;
        QStringList tokens;
        if (c.userComment)
            ParseUserCommentKeys(QString::fromUtf8(c.userComment), key, tokens);
        if (c.description)
            ParseImageDescriptionKeys(QString::fromUtf8(c.description), key, tokens);
        EXPECT_EQ(key, QString::fromUtf8(c.key));
        EXPECT_EQ(tokens, c.tokens);
    }
}

// A JPEG whose APP1 segment holds the TIFF bytes given.
QByteArray JpegWithApp1(const QByteArray &tiff)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    // The explicit length 6 keeps the two zero bytes after "Exif", which a plain C string
    // conversion would cut off.
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The length field is big-endian and counts its own two bytes but not the marker. With empty
    // TIFF bytes the payload is 6, the field says 8 and the whole segment takes 10 bytes, which is
    // why the "no EXIF" case removes 10 bytes at offset 2 to get the plain JPEG back.
    segment.append(char((app1.size() + 2) >> 8)).append(char((app1.size() + 2) & 0xFF));
    segment += app1;
    // The segment goes right behind the two-byte start-of-image marker, which has to stay first in
    // the file.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Overwrites bytes in place and never grows the array, so the offset must lie inside it. Taking
// data() on a shared QByteArray detaches it, so patching a copy leaves its source unchanged.
void Put16(QByteArray &b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void Put32(QByteArray &b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }

// Lays out one 12-byte directory entry: tag at 0, type at 2, count at 4, value or offset at 8.
// TIFF stores data of up to 4 bytes in the value field itself, so an offset is right only for
// longer data.
void PutEntry(QByteArray &b, int at, quint16 tag, quint16 type, quint32 count, quint32 value)
{
    Put16(b, at, tag);
    Put16(b, at + 2, type);
    Put32(b, at + 4, count);
    Put32(b, at + 8, value);
}

/// Little-endian TIFF: IFD0 with ImageDescription and the Exif IFD pointer, the Exif IFD
/// with UserComment (its 8-byte character-code prefix included in `comment`).
QByteArray ExifTiff(const QByteArray &description, const QByteArray &comment)
{
    // Offsets follow from the layout: a directory is a 2-byte count, 12 bytes per entry and a
    // 4-byte link to the next one. That puts the Exif IFD at 8 + 2 + 24 + 4 = 38 and the texts at
    // 38 + 2 + 12 + 4 = 56.
    const int ifd0 = 8, exifIfd = ifd0 + 2 + 2 * 12 + 4, data = exifIfd + 2 + 12 + 4;
    // Zero filling also writes the next-directory links, where 0 ends the chain.
    QByteArray b(data, '\0');
    b.replace(0, 4, QByteArray("II*\0", 4));
    Put32(b, 4, ifd0);
    // TIFF ASCII values end with a zero byte that is included in their count.
    const QByteArray text = description + QByteArray(1, '\0');
    Put16(b, ifd0, 2);
    PutEntry(b, ifd0 + 2, 0x010E, 2, quint32(text.size()), quint32(data));
    PutEntry(b, ifd0 + 14, 0x8769, 4, 1, quint32(exifIfd));
    Put16(b, exifIfd, 1);
    // The comment bytes follow the description directly: for "Title=x" the text takes 8 bytes, so
    // the comment starts at 56 + 8 = 64.
    PutEntry(b, exifIfd + 2, 0x9286, 7, quint32(comment.size()), quint32(data + text.size()));
    return b + text + comment;
}

// The length 8 is given because the prefix contains zero bytes; without it the array would end
// after "ASCII".
QByteArray Ascii(const char *text) { return QByteArray("ASCII\0\0\0", 8) + text; }

QByteArray Unicode(const QString &text)
{
    QByteArray b("UNICODE\0", 8);
    // Writes each UTF-16 unit low byte first, matching the little-endian "II" header of the TIFF
    // around it.
    for (QChar c : text)
        b.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return b;
}

// Each damaged variant starts as a copy of a block that reads correctly, so a failing case points
// to the one thing changed in it.
TEST(ImportExifKeys, ReadFromFilesAndDamagedDirectoriesGiveNoKey)
{
    QTemporaryDir dir;
    const QByteArray good = ExifTiff("Title=x;Auxiliary=12345(Smith),/%R", Ascii("777,/%Dgrade%5"));
    QByteArray truncated = good;
    // Leaves the 8-byte header, the 2-byte count and only 10 of the first entry's 12 bytes.
    truncated.truncate(20); // the IFD0 entries are cut off
    QByteArray countTooLarge = good;
    // Offset 8 holds IFD0's entry count, raised here from 2 to 65535, far more entries than the
    // data has room for.
    Put16(countTooLarge, 8, 0xFFFF);
    QByteArray looping = good;
    // Offset 30 is the value field of the second entry, which starts at 22. The description entry
    // stays intact, yet the case expects an empty key, so a loop must discard what was found
    // before it, not merely end the walk.
    Put32(looping, 8 + 2 + 12 + 8, 8);   // the Exif IFD pointer points back at IFD0
    Put32(looping, 8 + 2 + 24, 8);       // and IFD0's next IFD is IFD0 itself

    struct Case {
        const char *name;
        QByteArray file;
        const char *key;
        QStringList tokens;
    } cases[] = {
        {"both tags", JpegWithApp1(good), "12345", {"/%Dgrade%5", "/%R"}},
        {"unicode comment", JpegWithApp1(ExifTiff("Title=x", Unicode(QStringLiteral("4711,/%Ryes")))), "4711",
         {"/%Ryes"}},
        {"no EXIF", JpegWithApp1(QByteArray()).remove(2, 10), "", {}},
        {"truncated", JpegWithApp1(truncated), "", {}},
        {"entry count past the end", JpegWithApp1(countTooLarge), "", {}},
        {"looping directories", JpegWithApp1(looping), "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".jpg");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.file);
        // Closed before the image file is opened, so that the buffered bytes are on disk.
        f.close();
        auto file = jvqImage::CreateImageFile();
        // Opening must succeed for the damaged variants too: the picture data is valid in all of
        // them, and only the key reading may come back empty.
        ASSERT_EQ(file->Open(path), S_OK);
        QString key;
        QStringList tokens;
        ReadImportExifKeys(file, key, tokens);
        EXPECT_EQ(key, QString::fromLatin1(c.key));
        EXPECT_EQ(tokens, c.tokens);
    }
}

// ---- Matching ----

CDetailsFields::FIELD Field(const char *id, const char *name, std::int32_t role = DetailRoleNone)
{
    CDetailsFields::FIELD f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(name);
    f.special = role;
    return f;
}

// The job's orders service: what the directives asked of it; "bad" is refused.
class RecordingOrders : public IJobOrders, public IJobOrderEdits
{
public:
    bool HasOrder(const QString &) override { return false; }
    QString FormatOrder(const QString &) override { return {}; }
    QString GetOrderText(const QString &) override { return {}; }
    QString DescribeOrder(const QString &) override { return {}; }
    COleCurrency GetOrderTotal(const QString &) override { return {}; }
    bool IsPaid(const QString &) override { return false; }
    QString GetPaymentComment(const QString &) override { return {}; }
    std::vector<std::pair<QString, std::int32_t>> GetCopiesByCode(const QString &, std::int32_t) override { return {}; }
    std::int32_t CountCopies(const QString &, std::int32_t) override { return 0; }

    bool SetOrderText(const QString &, const QString &) override { return false; }
    bool AppendOrderText(const QString &subject, const QString &text) override
    {
        // Refuses before logging, so a rejected text leaves no trace in calls and a test can check
        // that the directives after it still run.
        if (text == "bad")
            return false;
        calls << subject + " + " + text;
        return true;
    }
    void RemoveOrder(const QString &subject) override { calls << subject + " -"; }
    void SetPaid(const QString &, bool) override {}
    void SetPaymentComment(const QString &, const QString &) override {}
    QStringList calls;
};

struct MatchingJob : imageops::OpsJob {
    MatchingJob() { doc->SetOrdersService(orders); }
    // ImportCreateSubject is global; without this reset a test that turns it on would change the
    // outcome of the next one.
    ~MatchingJob() { ResetImportState(); }

    // The order of the fields matters: with the unique field first, Grade is number 2, which the
    // directive /%D2%K relies on. Passing false leaves the job without a field to look keys up in.
    void AddFields(bool withUnique = true)
    {
        doc->ItemFields().RemoveAll(); // a new job comes with fields of its own
        if (withUnique)
            doc->ItemFields().Add(Field("U", "ID", DetailRoleUniqueId));
        doc->ItemFields().Add(Field("G", "Grade"));
        doc->ItemFields().Add(Field("N", "Number"));
        doc->ItemFields().Add(Field("T", "Tag"));
        doc->ItemFields().Add(Field("F", "File"));
    }

    // Adds a subject without checking whether the ID is taken, which lets a test build two
    // subjects sharing one key.
    QString Subject(const char *uniqueId)
    {
        CDetailsValues values;
        values.SetValue("U", Variant(QString::fromLatin1(uniqueId)));
        return doc->AddItem(QString(), QString(), values);
    }

    QString ImageId(int number) { return doc->GetImageIdByNumber(number); }

    /// The subject the image is matched with, empty when none.
    QString SubjectOf(const QString &image)
    {
        QStringList found;
        const ID_LIST items = doc->GetItemIds();
        for (const QString &item : items.Items()) {
            const ID_LIST images = doc->GetItemImageIds(item);
            for (const QString &id : images.Items())
                if (id == image)
                    found << item;
        }
        EXPECT_LE(found.size(), 1);
        return found.value(0);
    }

    // Takes the field's id, such as "G", whereas directives and settings name the field by its
    // name or number.
    QString Value(const QString &item, const char *field) { return doc->GetItemValue(item, field).Text(); }

    std::shared_ptr<RecordingOrders> orders = std::make_shared<RecordingOrders>();
};

TEST(ImportMatching, WithoutUniqueFieldNothingIsMatchedByKey)
{
    MatchingJob job;
    job.AddFields(false);
    job.Fill(2);
    CImportMatching matching(*job.doc, DetailsFromImagesSource());
    matching.AddImportedKey(job.ImageId(1), "12345", {"/%Ryes"});
    matching.AddImportedKey(job.ImageId(2), "", {});
    // Runs with ImportCreateSubject still off, so neither image gets a subject and both entries
    // stay queued for the second run.
    matching.RunPostImport(nullptr);
    EXPECT_EQ(matching.ImportedKeys().size(), 2u);
    EXPECT_EQ(job.doc->GetItemIds().size(), 0u);

    ImportCreateSubject = true;
    matching.RunPostImport(nullptr);
    EXPECT_EQ(job.doc->GetItemIds().size(), 2u);
    EXPECT_FALSE(job.SubjectOf(job.ImageId(1)).isEmpty());
    EXPECT_FALSE(job.SubjectOf(job.ImageId(2)).isEmpty());
    EXPECT_NE(job.SubjectOf(job.ImageId(1)), job.SubjectOf(job.ImageId(2)));
    EXPECT_EQ(matching.ImportedKeys().size(), 2u); // subject creation keeps the entries
}

TEST(ImportMatching, KeysFindCreateAndShareSubjects)
{
    MatchingJob job;
    job.AddFields();
    job.Fill(6);
    const QString existing = job.Subject("12345");
    job.Subject("555");
    job.Subject("555");
    ImportCreateSubject = true;

    CImportMatching matching(*job.doc, DetailsFromImagesSource());
    // The /%s in front of the key is not part of it: the image must end up with the subject whose
    // ID is 12345.
    matching.AddImportedKey(job.ImageId(1), "/%s12345", {});
    matching.AddImportedKey(job.ImageId(2), "900", {});
    matching.AddImportedKey(job.ImageId(3), "900", {"/%Dgrade%5"});
    matching.AddImportedKey(job.ImageId(4), "555", {"/%Ryes"});
    matching.AddImportedKey(job.ImageId(5), "", {});
    matching.AddImportedKey(job.ImageId(6), "Z", {});
    JobImageOperations::Of(*job.doc).RemoveImage(job.ImageId(6)); // gone before the matching: skipped
    // Read from the queued entry because the image has already been removed and can no longer be
    // looked up by its number.
    const QString gone = matching.ImportedKeys().back().imageId;
    const std::size_t before = job.doc->GetItemIds().size();
    matching.RunPostImport(nullptr);

    EXPECT_EQ(job.SubjectOf(job.ImageId(1)), existing);
    const QString made = job.SubjectOf(job.ImageId(2));
    ASSERT_FALSE(made.isEmpty());
    EXPECT_EQ(job.SubjectOf(job.ImageId(3)), made); // the second image finds the new subject
    EXPECT_EQ(job.Value(made, "U"), "900");
    // The value comes from the directive of image 3, which only shares the subject; "grade" finds
    // the field Grade despite the different case.
    EXPECT_EQ(job.Value(made, "G"), "5");
    // A key two subjects share matches neither, and subject creation leaves it alone.
    EXPECT_TRUE(job.SubjectOf(job.ImageId(4)).isEmpty());
    EXPECT_FALSE(job.SubjectOf(job.ImageId(5)).isEmpty());
    // One subject for key 900 and one for the image without a key.
    EXPECT_EQ(job.doc->GetItemIds().size(), before + 2);
    // Matched images leave the queue, and so does image 4 although its key was ambiguous. The
    // image without a key and the removed one stay.
    ASSERT_EQ(matching.ImportedKeys().size(), 2u);
    EXPECT_EQ(matching.ImportedKeys()[0].imageId, job.ImageId(5));
    EXPECT_EQ(matching.ImportedKeys()[1].imageId, gone);

    matching.Clear();
    EXPECT_TRUE(matching.ImportedKeys().empty());
}

TEST(ImportMatching, DirectivesSetFieldsOrdersAndRetouch)
{
    MatchingJob job;
    job.AddFields();
    job.Fill(3);
    const QString a = job.Subject("1");
    const QString b = job.Subject("2");
    const QString c = job.Subject("3");
    // Set beforehand so that /%R- has a flag to clear; otherwise the later check would pass
    // without the directive doing anything.
    job.doc->SetItemRetouch(b, true);

    CImportMatching matching(*job.doc, DetailsFromImagesSource());
    matching.AddImportedKey(job.ImageId(1), "1",
                            {"/%O5x7(3)", "/%O8x10(0)", "/%Obad", "/%o4x6", "/%Ryes", "/%x", "/%Dgrade%7", "/%"});
    // A bare /%O removes the subject's order. Both (15) and (-2) are expected to give ten calls,
    // so a negative count ends at the upper limit, not at zero.
    matching.AddImportedKey(job.ImageId(2), "2", {"/%O", "/%R-", "/%O2x3 (15)", "/%Owallet(-2)"});
    matching.AddImportedKey(job.ImageId(3), "3", {"/%r", "/%D2%K"});
    // Called directly, without RunPostImport, as all three keys have a subject and none needs to
    // be created.
    matching.MatchImportedImages();

    QStringList expected;
    for (int i = 0; i < 3; ++i)
        expected << a + " + 5x7";
    expected << a + " + 4x6" << b + " -";
    for (int i = 0; i < 10; ++i)
        expected << b + " + 2x3 "; // the blank before "(" stays
    for (int i = 0; i < 10; ++i)
        expected << b + " + wallet";
    EXPECT_EQ(job.orders->calls, expected);
    EXPECT_TRUE(job.doc->GetItemRetouch(a));
    EXPECT_FALSE(job.doc->GetItemRetouch(b));
    EXPECT_FALSE(job.doc->GetItemRetouch(c));
    EXPECT_EQ(job.Value(a, "G"), "7");
    EXPECT_EQ(job.Value(c, "G"), "K"); // a field named by its number
}

TEST(ImportMatching, NewSubjectsTakeNumberTagAndFileName)
{
    // The number is padded to the width of the job's image count: image 7 of 120 becomes "007",
    // and of 9 stays "7".
    for (const auto &[images, text] : {std::pair{120, "007"}, std::pair{9, "7"}}) {
        SCOPED_TRACE(images);
        MatchingJob job;
        job.AddFields();
        job.Fill(images);
        // The settings are handed over as a function, not a value. The field names differ in case
        // from the job's fields on purpose, and the file name field is named but switched off, so
        // F has to stay empty.
        const DetailsFromImagesSource settings = [] {
            DetailsFromImagesSettings s;
            s.UseImageNo = true;
            s.ImageNoField = "number";
            s.UseImageTag = true;
            s.ImageTagField = "TAG";
            s.UseImageFilename = false;
            s.ImageFilenameField = "File";
            return s;
        };
        ImportCreateSubject = true;
        CImportMatching matching(*job.doc, settings);
        matching.AddImportedKey(job.ImageId(7), "", {});
        matching.RunPostImport(nullptr);
        const QString subject = job.SubjectOf(job.ImageId(7));
        ASSERT_FALSE(subject.isEmpty());
        EXPECT_EQ(job.Value(subject, "N"), text);
        EXPECT_EQ(job.Value(subject, "T"),
                  JobImageAdjustments::Of(*job.doc).GetImageDisplayName(job.ImageId(7), false));
        EXPECT_TRUE(job.Value(subject, "F").isEmpty());
    }
}

/// Writes down the bracket events and whether the window was enabled at each subject added.
// The brackets of a matching import, and whether the window was enabled at each subject added.
struct MatchBracketLog : EventLines {
    MatchBracketLog(CTheDocument &doc, QWidget &window) : EventLines(doc)
    {
        Record<ImageMultipleBeginEvent>("images begin");
        Record<ItemMultipleBeginEvent>("items begin");
        Record<MatchMultipleBeginEvent>("match begin");
        Record<MatchMultipleEndEvent>("match end");
        Record<ItemMultipleEndEvent>("items end");
        Record<ImageMultipleEndEvent>("images end");
        // Keeps a pointer to the window, so the window must outlive this log. The state is read at
        // the moment the event fires, which shows whether the window was disabled during the work
        // and not just before or after it.
        Record<AddItemEvent>([shown = &window](AddItemEvent &) {
            return QString(shown->isEnabled() ? "subject, window enabled" : "subject, window disabled");
        });
    }
};

TEST(ImportMatching, BracketsCloseInOrderAndWindowComesBackWhenACallThrows)
{
    MatchingJob job;
    job.AddFields();
    job.Fill(2);
    ImportCreateSubject = true;
    // Throws only when called, so building the matching object succeeds and the failure comes in
    // the middle of the run, after the first subject has been added.
    const DetailsFromImagesSource unreadable = []() -> DetailsFromImagesSettings {
        throw CMyException(E_FAIL, QStringLiteral("settings unreadable"));
    };
    ui::RecordingDialogs dialogs;
    // Routes message boxes to the recorder for the rest of the test; the recorder is declared
    // first so that it is destroyed last.
    ui::ScopedDialogs scoped(dialogs);
    QWidget window;
    MatchBracketLog log(*job.doc, window);

    CImportMatching matching(*job.doc, unreadable);
    matching.AddImportedKey(job.ImageId(1), "42", {});
    matching.AddImportedKey(job.ImageId(2), "", {});
    matching.RunPostImport(&window);

    // The ends come in reverse order of the begins even though the exception cut the work short,
    // and only one subject was added before it.
    EXPECT_EQ(log.lines, (QStringList{"images begin", "items begin", "match begin", "subject, window disabled",
                                      "match end", "items end", "images end"}));
    EXPECT_TRUE(window.isEnabled());
    // The exception does not leave RunPostImport; it arrives as a single message box carrying the
    // exception's text.
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_TRUE(dialogs.messageBoxes[0].text.contains("settings unreadable"));

    // A window that was disabled before stays disabled.
    window.setEnabled(false);
    CImportMatching readable(*job.doc, DetailsFromImagesSource());
    readable.AddImportedKey(job.ImageId(2), "", {});
    readable.RunPostImport(&window);
    // Tells restoring the earlier state apart from simply enabling the window at the end, which
    // the first run could not distinguish.
    EXPECT_FALSE(window.isEnabled());
}

} // namespace

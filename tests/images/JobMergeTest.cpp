// Merging one job file into the open job: jobs built here, saved, merged through MergeFile
// (or the Merge command), saved again and read back.

#include "common/ObjectID.h"
#include "document/Document.h"
#include "document/DocumentDetails.h"
#include "document/DocumentEvents.h"
#include "document/DocumentFoldersEvents.h"
#include "document/JobMerge.h"
#include "document/MatchEvents.h"
#include "document/details/Details.h"
#include "document/details/DetailsEvents.h"
#include "images/ImageBulkEvents.h"
#include "images/ImageEvents.h"
#include "images/ImageMerge.h"
#include "images/ImageStore.h"
#include "images/ImagesList.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageLinks.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"
#include "platform/storage/Storage.h"
#include "platform/ui/PaintOnly.h"
#include "support/ImagingFixtures.h"
#include "support/EventLines.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using FIELD = CDetailsFields::FIELD;

// The gradient goes into a freshly created bitmap through SetImage, so its pixel size is known
// exactly. The numbering test relies on that when it reads an incoming image back and expects 8 by
// 6.
std::shared_ptr<jvqImage::IBitmap> Picture(int w, int h)
{
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(imaging_fixtures::Gradient(w, h));
    return bitmap;
}

// The application of a job: records the template folders it is pointed at and the error
// boxes, and answers the merge dialog with the files a test chose.
class MergeApp : public HeadlessJobApplication
{
public:
    // Both overloads append to the same list, so its last entry is the job template folder most
    // recently put in force. The failure tests read that entry to see whether a merge went back to
    // the open job's own folder.
    void UseDefaultTemplateFolders(const QString &jobTemplateFolder) override { templateFolders << jobTemplateFolder; }
    void UseWorkspaceTemplateFolders(const QString &, const QString &, const QString &jobTemplateFolder) override
    {
        templateFolders << jobTemplateFolder;
    }
    void ReportError(const QString &text) override { errors << text; }
    // The answer is derived from the list: with no paths set it returns false, as a dialog left
    // without a choice would. Tests that go through OnFileMerge must fill mergePaths first, while
    // those calling MergeFile pass the path themselves.
    bool PromptForMergeFiles(const QString &, QStringList &paths) override
    {
        paths = mergePaths;
        return !paths.isEmpty();
    }

    QStringList templateFolders;
    QStringList errors;
    QStringList mergePaths;
};

// Orders and payments of one job, as the orders part would keep them.
class OrdersDouble : public IJobOrders, public IJobOrderEdits
{
public:
    struct Entry {
        bool hasOrder = false;
        QString text;
        bool paid = false;
        QString comment;
    };
    // The lookups below use operator[], so merely asking about an item inserts a default entry: no
    // order, empty text, unpaid, no comment. The presence of a key therefore says nothing about an
    // order; hasOrder does.
    std::map<QString, Entry> entries;

    bool HasOrder(const QString &item) override { return entries[item].hasOrder; }
    QString FormatOrder(const QString &item) override { return entries[item].text; }
    QString GetOrderText(const QString &item) override { return entries[item].text; }
    QString DescribeOrder(const QString &item) override { return entries[item].text; }
    // Totals, copies by code and copy counts are fixed empty answers, so a test using this double
    // can check order text, payment and comment but no amounts.
    COleCurrency GetOrderTotal(const QString &) override { return {}; }
    bool IsPaid(const QString &item) override { return entries[item].paid; }
    QString GetPaymentComment(const QString &item) override { return entries[item].comment; }
    std::vector<std::pair<QString, std::int32_t>> GetCopiesByCode(const QString &, std::int32_t) override
    {
        return {};
    }
    std::int32_t CountCopies(const QString &, std::int32_t) override { return 0; }

    // Replaces whatever text was there and marks the order as present, even when the new text is
    // empty. The paid mark and the payment comment stay as they were.
    bool SetOrderText(const QString &item, const QString &text) override
    {
        entries[item].hasOrder = true;
        entries[item].text = text;
        return true;
    }
    bool AppendOrderText(const QString &item, const QString &text) override
    {
        Entry &e = entries[item];
        // The old text is kept only if an order already existed, so "A.1" plus "B.2" gives
        // "A.1//B.2", while an item without an order gets "B.2" with no leading separator. The
        // flag is read here, so it must be set after this line.
        e.text = e.hasOrder ? e.text + QStringLiteral("//") + text : text;
        e.hasOrder = true;
        return true;
    }
    // Erases the whole entry, so the paid mark and the payment comment go with the order.
    void RemoveOrder(const QString &item) override { entries.erase(item); }
    void SetPaid(const QString &item, bool paid) override { entries[item].paid = paid; }
    void SetPaymentComment(const QString &item, const QString &text) override { entries[item].comment = text; }
};

// Writes down the bracket, file and field events in order; the import stop with its flag.
// The merge's brackets, freezes, image additions and field changes.
struct MergeBracketLog : EventLines {
    // Recording starts with construction, so a test creates the log after its own setup and just
    // before the merge; otherwise its own images would show up among the lines.
    explicit MergeBracketLog(CTheDocument &doc) : EventLines(doc)
    {
        // The flag becomes part of the line: "ImportStop 1" for a completed import and "ImportStop
        // 0" for one broken off.
        Record<ImageImportStopEvent>(
            [](ImageImportStopEvent &e) { return QStringLiteral("ImportStop %1").arg(e.completed); });
        Record<ImageImportStartEvent>(QStringLiteral("ImportStart"));
        Record<FolderMultipleBeginEvent>(QStringLiteral("FolderBegin"));
        Record<FolderMultipleEndEvent>(QStringLiteral("FolderEnd"));
        Record<MatchMultipleBeginEvent>(QStringLiteral("MatchBegin"));
        Record<MatchMultipleEndEvent>(QStringLiteral("MatchEnd"));
        Record<ItemMultipleBeginEvent>(QStringLiteral("ItemBegin"));
        Record<ItemMultipleEndEvent>(QStringLiteral("ItemEnd"));
        Record<ImageMultipleBeginEvent>(QStringLiteral("ImageBegin"));
        Record<ImageMultipleEndEvent>(QStringLiteral("ImageEnd"));
        Record<FileFreezeEvent>(QStringLiteral("Freeze"));
        Record<FileUnfreezeEvent>(QStringLiteral("Unfreeze"));
        Record<ImageAddedEvent>([](ImageAddedEvent &e) { return QStringLiteral("Added %1").arg(e.number); });
        Record<DetailFoldersFieldsChangedEvent>(QStringLiteral("FolderFields"));
        Record<DetailItemsFieldsChangedEvent>(QStringLiteral("ItemFields"));
        Record<DetailFieldsChangedEvent>(QStringLiteral("Fields"));
    }

    /// The lines without the image additions.
    QStringList Brackets() const
    {
        // Filters by the prefix "Added" and keeps the order of the rest, so the nesting of
        // brackets can be compared without depending on how many images came in.
        QStringList out;
        for (const QString &line : lines)
            if (!line.startsWith(QStringLiteral("Added")))
                out << line;
        return out;
    }
};

// One job of a test, in the test's folder.
struct Job {
    // Declared before doc because the document is given a pointer to it: members are destroyed in
    // reverse order, so the document goes first and the application outlives it.
    MergeApp app;
    std::unique_ptr<CTheDocument> doc;

    /// A new job, or with a path the job of that file, opened for changes.
    explicit Job(const QString &folder, const QString &openPath = QString())
    {
        // The details part is registered before the document is constructed, and the images part
        // is installed before a file is created or opened, so both are in place when the job's
        // content is set up.
        RegisterDetailsPart();
        app.filesPath = folder;
        doc = std::make_unique<CTheDocument>(&app);
        InstallImagesJobPart(*doc);
        // Gives the image store its own default option values, so the images a test creates do not
        // depend on settings from elsewhere.
        JobImages::Of(*doc).Store().SetOptions(std::make_shared<ImageOptionValues>());
        if (openPath.isEmpty()) {
            // EXPECT is used since the fatal ASSERT macros return from the function, which a
            // constructor does not allow. A failed open is thus recorded and the test goes on.
            EXPECT_TRUE(doc->NewFile());
        } else {
            EXPECT_TRUE(doc->OpenFile(openPath, false));
        }
    }

    void SetItemFields(const std::vector<FIELD> &fields)
    {
        // Takes the current definition, swaps the item fields alone and writes it back, so the
        // other parts of the definition are kept. The previous item fields are dropped, not
        // extended.
        DETAILSDEF def = doc->GetDetailsDef();
        def.itemFields = CDetailsFields();
        for (const FIELD &field : fields)
            def.itemFields.Add(field);
        doc->SetDetailsDef(def);
    }

    /// A subject with that id, label and values, filed at the root.
    QString Subject(const QString &id, const QString &label = QString(), const CDetailsValues &values = {})
    {
        CItemsList::ITEM item;
        item.id = id;
        item.label = label;
        item.values = values;
        // The empty second argument is the folder, which files the subject at the root. Tests use
        // the returned id to match images and to find the subject after the merge.
        return doc->InsertItem(item, QString());
    }

    /// Appends an image (sequential numbers) or places it at number (indexed); returns its id.
    QString Image(const QString &fileName, std::int32_t number = 0)
    {
        // Two steps: the bitmaps are stored first, which yields the id, and then that id is
        // entered in the images list under a number. The file name belongs to the second step.
        const QString id = JobStoredBitmaps::Of(*doc).CreateImageBitmaps(Picture(8, 6), false, {}).id;
        // Zero, the default, means append, passed on as position -1. A positive number, such as
        // 57, puts the image at exactly that number and may leave a gap below it.
        if (number > 0)
            JobImageOperations::Of(*doc).SetImageAtNumber(number, id, fileName, false, {});
        else
            JobImageOperations::Of(*doc).InsertImage(-1, id, fileName, false, {});
        return id;
    }

    QString ImageMatched(const QString &fileName, const QString &subject, std::int32_t number = 0)
    {
        const QString id = Image(fileName, number);
        // Matching goes by image number, not by id, so the number is looked up after the image has
        // been placed. An appended image gets its number only at that point.
        doc->MatchImageNumberWithSubject(JobImageAdjustments::Of(*doc).GetImageNumber(id), subject);
        return id;
    }

    QString SaveAs(const QString &path)
    {
        // SaveFileAs gets its target from the application, so the path has to be set before the
        // call. The path returned is the one the document itself holds after saving.
        app.nextSavePath = path;
        EXPECT_TRUE(doc->SaveFileAs());
        return doc->GetPathName();
    }

    /// Saves and lets the file go, so that a merge can open it.
    QString SaveAndClose(const QString &path)
    {
        const QString saved = SaveAs(path);
        // The path is taken before closing, and the returned value stays usable afterwards. Images
        // and subjects must be added before this call, as the document no longer has its file
        // open.
        EXPECT_TRUE(doc->CloseFile());
        return saved;
    }
};

// A saved job read back into a fresh document.
struct Reopened {
    // As in Job, the application stands before the document that points to it, so it is destroyed
    // last.
    MergeApp app;
    std::unique_ptr<CTheDocument> doc;

    explicit Reopened(const QString &path)
    {
        doc = std::make_unique<CTheDocument>(&app);
        InstallImagesJobPart(*doc);
        // Opens with true where Job passes false, since this document serves for checking what
        // reached the file. The job that wrote the file is closed before it is read back.
        EXPECT_TRUE(doc->OpenFile(path, true));
    }

    /// The match row holding the image.
    CMatchTable::MATCH RowOf(const QString &imageId)
    {
        // The table is searched by number, so the id is first turned into the image's number in
        // this reopened job, which may differ from its number in the job it came from.
        const CMatchTable::ITERATOR p =
            doc->GetMatchTable().FindImage(JobImageAdjustments::Of(*doc).GetImageNumber(imageId));
        EXPECT_TRUE(p.valid) << imageId.toStdString();
        // A missing row is reported with the image id and answered with a default row, so the
        // caller's comparisons can still run without reading at an invalid position.
        return p.valid ? doc->GetMatchTable().GetAt(p) : CMatchTable::MATCH();
    }

    /// The images of the subject whose rows carry the primary mark.
    QStringList PrimaryImagesOf(const QString &subject)
    {
        // Collects every marked row instead of stopping at the first, so a subject left with two
        // primary images shows up as a longer list and fails the comparison.
        QStringList out;
        const ID_LIST rows = doc->GetMatchIdsFor(subject);
        for (const QString &row : rows.Items())
            if (doc->IsMatchPrimary(row))
                out << doc->GetMatchImageId(row);
        return out;
    }
};

// Without a role the field is a plain one. Giving two jobs the same id under different names, or
// the same name under different ids, is how the tests steer the mapping of fields.
FIELD Field(const QString &id, const QString &name, std::int32_t special = DetailRoleNone)
{
    FIELD field;
    field.id = id;
    field.name = name;
    field.special = special;
    return field;
}

CDetailsValues Values(std::initializer_list<std::pair<QString, QString>> values)
{
    CDetailsValues out;
    // Each text is stored as a Variant under its field id. Fields left out remain unset, which
    // differs from holding an empty text.
    for (const auto &[field, text] : values)
        out.SetValue(field, Variant(text));
    return out;
}

QString Text(const Variant &value)
{
    // Makes an unset value visible as "<unset>", so a comparison can tell it from a value whose
    // text is empty.
    return value.IsEmpty() ? QStringLiteral("<unset>") : value.Text();
}

// Replaces bytes at the start of a stream of a saved job file ("a/b" inside storages).
void PatchStream(const QString &file, const QString &storageName, const QString &streamName, const QByteArray &bytes)
{
    std::shared_ptr<IStorage> root;
    // The root is opened transacted, so changes inside it reach the file only with the root's own
    // commit at the end. Exclusive sharing means the job must be closed first, which SaveAndClose
    // does. A failed ASSERT leaves this helper, not the calling test.
    ASSERT_TRUE(SUCCEEDED(StgOpenStorage(file, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, root)));
    std::shared_ptr<IStorage> storage;
    ASSERT_TRUE(SUCCEEDED(root->OpenStorage(storageName, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, storage)));
    std::shared_ptr<IStream> stream;
    ASSERT_TRUE(SUCCEEDED(storage->OpenStream(streamName, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream)));
    std::uint32_t written = 0;
    // Writes from the start of the stream without resizing it, so the bytes behind the replaced
    // ones stay as they were saved.
    ASSERT_TRUE(SUCCEEDED(stream->Write(bytes.constData(), std::uint32_t(bytes.size()), &written)));
    // Order matters from the inside out: the stream is released, its storage committed and
    // released, and then the root committed. Without the last commit the file would keep its old
    // content.
    stream.reset();
    ASSERT_TRUE(SUCCEEDED(storage->Commit(STGC_DEFAULT)));
    storage.reset();
    ASSERT_TRUE(SUCCEEDED(root->Commit(STGC_DEFAULT)));
}

void RemoveImageStorage(const QString &file, const QString &imageId)
{
    std::shared_ptr<IStorage> root;
    ASSERT_TRUE(SUCCEEDED(StgOpenStorage(file, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, root)));
    std::shared_ptr<IStorage> images;
    ASSERT_TRUE(SUCCEEDED(
        root->OpenStorage(JobStoredBitmaps::GetImagesStorageName(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, images)));
    // Removes the stored bitmaps of one image but does not touch the images list, so the job still
    // names an image whose data is gone. That makes a merge fail at exactly this image.
    ASSERT_TRUE(SUCCEEDED(images->DestroyElement(MakeImageStorageName(imageId))));
    ASSERT_TRUE(SUCCEEDED(images->Commit(STGC_DEFAULT)));
    images.reset();
    // As in PatchStream, the inner commit only hands the change to the transacted root; this one
    // writes it to the file.
    ASSERT_TRUE(SUCCEEDED(root->Commit(STGC_DEFAULT)));
}

class JobMerge : public ::testing::Test
{
protected:
    // Each test gets a folder of its own that is deleted with the fixture. Tests looping over
    // cases use a further folder per case, so the fixed file names do not meet.
    QTemporaryDir dir;
    QString Path(const QString &name) const { return dir.filePath(name); }

    /// Merges with the settings and, when given, the other job's orders installed as it opens.
    static void UseMerge(CTheDocument &doc, MERGE_SETTINGS settings, std::shared_ptr<OrdersDouble> theirOrders = {})
    {
        // Settings and orders are captured by value, so the function stays valid after UseMerge
        // returns and shares ownership of the orders double.
        doc.Parts().merge = [settings, theirOrders](CTheDocument &target, CTheDocument &other) {
            // The other document is not created by the test but handed to this function during the
            // merge, so this is the place to attach its orders. They must be there before
            // MergeJobFrom reads them.
            if (theirOrders)
                other.SetOrdersService(theirOrders);
            MergeJobFrom(target, other, settings);
        };
    }
};

// Covers four outcomes: "LASTNAME" meets "Lastname" by name despite letter case, "Teacher" meets
// "Form" by id, "StudentNo" is added but loses its unique id role because "ID" holds it, and
// "Grade" is added as it is.
TEST_F(JobMerge, FieldsMapByNameThenByIdElseAreAddedWithoutATakenRole)
{
    const QString last = NewObjectIDText(), room = NewObjectIDText(), uid = NewObjectIDText();
    const QString theirLast = NewObjectIDText(), number = NewObjectIDText(), grade = NewObjectIDText();

    Job other(dir.path());
    other.SetItemFields({Field(theirLast, QStringLiteral("LASTNAME"), DetailRoleLastName),
                         Field(room, QStringLiteral("Teacher")), Field(number, QStringLiteral("StudentNo"), DetailRoleUniqueId),
                         Field(grade, QStringLiteral("Grade"))});
    const QString s = other.Subject(NewObjectIDText(), QStringLiteral("Sam"),
                                    Values({{theirLast, QStringLiteral("Smith")},
                                            {room, QStringLiteral("Room 5")},
                                            {number, QStringLiteral("S77")},
                                            {grade, QStringLiteral("7")}}));
    other.ImageMatched(QStringLiteral("a.jpg"), s);
    const QString otherPath = other.SaveAndClose(Path(QStringLiteral("Other.vqk")));

    Job job(dir.path());
    job.SetItemFields({Field(last, QStringLiteral("Lastname"), DetailRoleLastName), Field(uid, QStringLiteral("ID"), DetailRoleUniqueId),
                       Field(NewObjectIDText(), QStringLiteral("Homeroom"))});
    // The definition above reuses no id of the other job's but the one of "Teacher".
    DETAILSDEF def = job.doc->GetDetailsDef();
    // The name differs from "Teacher" on purpose: with no name to match, only the shared id can
    // bring the two fields together, and this job's name must survive.
    def.itemFields.Add(Field(room, QStringLiteral("Form")));
    job.doc->SetDetailsDef(def);
    UseMerge(*job.doc, {});
    MergeBracketLog log(*job.doc);
    ASSERT_TRUE(job.doc->MergeFile(otherPath));
    const QString path = job.SaveAs(Path(QStringLiteral("Job.vqk")));

    // Checks only the first four lines: the fields are settled inside the freeze and before the
    // folder bracket opens, so the values that follow find their fields in place.
    EXPECT_EQ(log.Brackets().mid(0, 4), (QStringList{QStringLiteral("Freeze"), QStringLiteral("ItemFields"),
                                                     QStringLiteral("Fields"), QStringLiteral("FolderBegin")}));

    job.doc->CloseFile();

    Reopened back(path);
    const CDetailsFields &fields = back.doc->GetItemFields();
    QStringList names;
    // Name and role are joined in one text, so the list checks order, naming and roles at once.
    // This job's four fields keep their places and the two new ones follow with role 0.
    for (std::int32_t i = 0; i < fields.GetCount(); ++i)
        names << QStringLiteral("%1:%2").arg(fields.GetAt(i).name).arg(fields.GetAt(i).special);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Lastname:3"), QStringLiteral("ID:6"), QStringLiteral("Homeroom:0"),
                                  QStringLiteral("Form:0"), QStringLiteral("StudentNo:0"), QStringLiteral("Grade:0")}));
    ASSERT_TRUE(back.doc->ItemExists(s));
    // The value was saved under the other job's field id and is read here under this job's, which
    // shows that values are moved along with the field mapping.
    EXPECT_EQ(Text(back.doc->GetItemValue(s, last)), QStringLiteral("Smith"));
    EXPECT_EQ(Text(back.doc->GetItemValue(s, room)), QStringLiteral("Room 5"));
    EXPECT_EQ(Text(back.doc->GetItemValue(s, number)), QStringLiteral("S77"));
    EXPECT_EQ(Text(back.doc->GetItemValue(s, grade)), QStringLiteral("7"));
    EXPECT_EQ(back.doc->GetItemLabel(s), QStringLiteral("Sam"));
}

// Subjects a and b test joining by id and by unique id, c and d make a unique id ambiguous, and y
// and z come in as new ones.
TEST_F(JobMerge, SubjectsJoinByIdOrByAUniqueIdHeldOnceElseComeWithTheirOwnId)
{
    const QString last = NewObjectIDText(), uid = NewObjectIDText();
    const std::vector<FIELD> fields{Field(last, QStringLiteral("Lastname"), DetailRoleLastName),
                                    Field(uid, QStringLiteral("ID"), DetailRoleUniqueId)};
    const QString a = NewObjectIDText(), b = NewObjectIDText(), c = NewObjectIDText(), d = NewObjectIDText();
    const QString x = NewObjectIDText(), y = NewObjectIDText(), z = NewObjectIDText();

    Job job(dir.path());
    job.SetItemFields(fields);
    job.Subject(a, QStringLiteral("Ann"), Values({{uid, QStringLiteral("U1")}, {last, QStringLiteral("Avery")}}));
    job.Subject(b, QStringLiteral("Bob"), Values({{uid, QStringLiteral("U2")}, {last, QStringLiteral("Baker")}}));
    job.Subject(c, QString(), Values({{uid, QStringLiteral("U3")}}));
    // Repeats the unique id of c, so "U3" no longer points to one subject and cannot be used for
    // joining.
    job.Subject(d, QString(), Values({{uid, QStringLiteral("U3")}}));
    job.Image(QStringLiteral("own.jpg"));
    job.SaveAs(Path(QStringLiteral("Job.vqk")));

    Job other(dir.path());
    other.SetItemFields(fields);
    // Known here by id, without images there: its details do not overwrite ours.
    other.Subject(a, QStringLiteral("Other Ann"), Values({{uid, QStringLiteral("U1")}, {last, QStringLiteral("Changed")}}));
    // Known here by unique id only (letter case aside), with an image there: joined onto b, whose
    // values and label it overwrites, an unset surname too.
    other.Subject(x, QStringLiteral("Bobby"), Values({{uid, QStringLiteral("u2")}}));
    // Two subjects here carry its unique id: it comes as a subject of its own.
    other.Subject(y, QStringLiteral("Yan"), Values({{uid, QStringLiteral("U3")}}));
    // Has no image and no counterpart here, yet is expected after the merge: a subject does not
    // need an image to come along.
    other.Subject(z, QStringLiteral("Zoe"), Values({{uid, QStringLiteral("U9")}}));
    const QString imageX = other.ImageMatched(QStringLiteral("x.jpg"), x);
    const QString imageY = other.ImageMatched(QStringLiteral("y.jpg"), y);
    const QString otherPath = other.SaveAndClose(Path(QStringLiteral("Other.vqk")));

    UseMerge(*job.doc, {});
    ASSERT_TRUE(job.doc->MergeFile(otherPath));
    ASSERT_TRUE(job.doc->SaveFile());

    job.doc->CloseFile();

    Reopened back(Path(QStringLiteral("Job.vqk")));
    // Four subjects of this job plus y and z make six; x adds none because it was joined onto b.
    EXPECT_EQ(back.doc->GetItemIds().size(), 6u);
    EXPECT_FALSE(back.doc->ItemExists(x));
    EXPECT_TRUE(back.doc->ItemExists(y));
    EXPECT_TRUE(back.doc->ItemExists(z));
    EXPECT_EQ(back.doc->GetItemLabel(a), QStringLiteral("Ann"));
    EXPECT_EQ(Text(back.doc->GetItemValue(a, last)), QStringLiteral("Avery"));
    EXPECT_EQ(back.doc->GetItemLabel(b), QStringLiteral("Bobby"));
    EXPECT_EQ(Text(back.doc->GetItemValue(b, last)), QStringLiteral("<unset>"));
    // The joined subject takes the incoming spelling too, so "U2" has become "u2".
    EXPECT_EQ(Text(back.doc->GetItemValue(b, uid)), QStringLiteral("u2"));
    EXPECT_EQ(back.RowOf(imageX).with.kind, CMatchTable::KindSubject);
    // The image was matched with x in its own job, so its row has to be redirected to b; a row
    // still naming x would point to a subject that does not exist here.
    EXPECT_EQ(back.RowOf(imageX).with.id, b);
    EXPECT_EQ(back.RowOf(imageY).with.id, y);
}

// The match row refers to a subject without a list entry. The merge is expected to create that
// subject under its old id, with nothing in it, and to bring the image in without a match.
TEST_F(JobMerge, AnImageMatchedWithAVanishedSubjectArrivesUnmatchedAndTheSubjectIsMadeEmpty)
{
    Job other(dir.path());
    const QString gone = other.Subject(NewObjectIDText(), QStringLiteral("Gone"));
    const QString image = other.ImageMatched(QStringLiteral("g.jpg"), gone);
    // The subject leaves the list while its match row stays, as in damaged or old jobs.
    other.doc->GetItemsList().Remove(gone);
    const QString otherPath = other.SaveAndClose(Path(QStringLiteral("Other.vqk")));

    Job job(dir.path());
    job.SaveAs(Path(QStringLiteral("Job.vqk")));
    UseMerge(*job.doc, {});
    ASSERT_TRUE(job.doc->MergeFile(otherPath));
    ASSERT_TRUE(job.doc->SaveFile());

    job.doc->CloseFile();

    Reopened back(Path(QStringLiteral("Job.vqk")));
    ASSERT_TRUE(back.doc->ItemExists(gone));
    EXPECT_TRUE(back.doc->GetItemLabel(gone).isEmpty());
    EXPECT_TRUE(back.doc->ItemValues(gone).IsEmpty());
    EXPECT_TRUE(back.doc->GetItemHomeFolder(gone).isEmpty());
    // The row itself must exist, since RowOf fails without one; only its partner is empty.
    EXPECT_EQ(back.RowOf(image).with.kind, CMatchTable::KindNone);
}

// The first case has two images but a last row of 57, so numbering goes on at 58 and leaves the
// gap from 11 to 56 alone. Forty sequential images lead to 41, and an empty job starts at 1.
TEST_F(JobMerge, IncomingImagesAreNumberedAfterTheLastImageRowOrTheImageCount)
{
    struct Case {
        const char *name;
        bool indexed;
        std::vector<std::int32_t> ownNumbers; // 0: append
        std::vector<std::int32_t> expected;
    } cases[] = {
        {"indexedLastRow57", true, {10, 57}, {58, 59, 60}},
        {"sequential40", false, std::vector<std::int32_t>(40, 0), {41, 42, 43}},
        {"indexedEmpty", true, {}, {1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        Job other(folder.path());
        std::vector<QString> incoming;
        for (int i = 0; i < 3; ++i)
            incoming.push_back(other.Image(QStringLiteral("in%1.jpg").arg(i)));
        const QString otherPath = other.SaveAndClose(folder.filePath(QStringLiteral("Other.vqk")));

        Job job(folder.path());
        // Set before any own image is added, since Image then places by number or appends
        // according to the case.
        job.doc->SetImagesIndexed(c.indexed);
        for (const std::int32_t number : c.ownNumbers)
            job.Image(QStringLiteral("own.jpg"), number);
        const QString path = job.SaveAs(folder.filePath(QStringLiteral("Job.vqk")));
        UseMerge(*job.doc, {});
        MergeBracketLog log(*job.doc);
        ASSERT_TRUE(job.doc->MergeFile(otherPath));
        ASSERT_TRUE(job.doc->SaveFile());

        QStringList added;
        for (const std::int32_t n : c.expected)
            added << QStringLiteral("Added %1").arg(n);
        // Compares the complete list of additions, so a wrong number, a wrong order or an extra
        // image would each fail here.
        EXPECT_EQ(log.lines.filter(QStringLiteral("Added")), added);
        job.doc->CloseFile();
        Reopened back(path);
        for (std::size_t i = 0; i < incoming.size(); ++i) {
            // The number is kept both in the images list and in the match table; after reading
            // back, the two must agree.
            EXPECT_EQ(JobImageAdjustments::Of(*back.doc).GetImageNumber(incoming[i]), c.expected[i]);
            EXPECT_EQ(back.RowOf(incoming[i]).number, c.expected[i]);
            // Reads the pixels from the saved file, which shows that the bitmap was copied into
            // this job and not just its list entry.
            const auto draft = JobStoredBitmaps::Of(*back.doc).ReadStoredBitmap(incoming[i], false);
            ASSERT_TRUE(draft);
            EXPECT_EQ(draft->GetImage().size(), QSize(8, 6));
        }
    }
}

// Both jobs hold the shared image under one id, because one file starts as a copy of the other.
// The pose added to it later in the copy must arrive without a second image or a second match row.
TEST_F(JobMerge, AnImageThisJobHasIsNotAddedAgainButItsPosesAre)
{
    Job job(dir.path());
    const QString subject = job.Subject(NewObjectIDText(), QStringLiteral("Sue"));
    const QString shared = job.ImageMatched(QStringLiteral("shared.jpg"), subject);
    const QString path = job.SaveAs(Path(QStringLiteral("Job.vqk")));

    // The other job starts as a copy of this one.
    ASSERT_TRUE(QFile::copy(path, Path(QStringLiteral("Other.vqk"))));
    // Opens the copied file instead of creating a job, so the subject and the shared image keep
    // their ids and can be recognized during the merge.
    Job other(dir.path(), Path(QStringLiteral("Other.vqk")));
    JobImageLinks::Of(*other.doc).AddImagePose(shared, QStringLiteral("Smile"));
    const QString fresh = other.ImageMatched(QStringLiteral("fresh.jpg"), subject);
    JobImageLinks::Of(*other.doc).AddImagePose(fresh, QStringLiteral("Wink"));
    ASSERT_TRUE(other.doc->SaveFile());
    ASSERT_TRUE(other.doc->CloseFile());

    UseMerge(*job.doc, {});
    ASSERT_TRUE(job.doc->MergeFile(Path(QStringLiteral("Other.vqk"))));
    ASSERT_TRUE(job.doc->SaveFile());

    job.doc->CloseFile();

    Reopened back(path);
    EXPECT_EQ(JobImageOperations::Of(*back.doc).GetImageCount(), 2);
    EXPECT_EQ(JobImageAdjustments::Of(*back.doc).GetImageNumber(shared), 1);
    EXPECT_EQ(JobImageAdjustments::Of(*back.doc).GetImageNumber(fresh), 2);
    EXPECT_EQ(JobImageLinks::Of(*back.doc).GetImagePoses(shared), CTheDocument::POSE_SET{QStringLiteral("Smile")});
    EXPECT_EQ(JobImageLinks::Of(*back.doc).GetImagePoses(fresh), CTheDocument::POSE_SET{QStringLiteral("Wink")});
    // One row for the shared image and one for the fresh one; a third would mean that the shared
    // image had been matched again.
    EXPECT_EQ(back.doc->GetMatchTable().GetCount(), 2u);
}

// The settings come from the function the shell registers, asked at each merge.
MERGE_SETTINGS g_fileMergeSettings;

// Both jobs file two images under the same subject id and mark one of them as primary. Setting 0
// keeps the incoming mark, 1 this job's own, and 2 leaves the subject without one.
TEST_F(JobMerge, PrimaryImageSettingDecidesWhichRowKeepsThePrimaryMark)
{
    RegisterMergeJobPart([] { return g_fileMergeSettings; });
    const QString subject = NewObjectIDText();
    struct Case {
        std::int32_t setting;
        const char *expected; // "own", "incoming" or "none"
    } cases[] = {{0, "incoming"}, {1, "own"}, {2, "none"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        QTemporaryDir folder;
        Job other(folder.path());
        other.Subject(subject, QStringLiteral("Pat"));
        other.ImageMatched(QStringLiteral("o1.jpg"), subject);
        const QString incoming = other.ImageMatched(QStringLiteral("o2.jpg"), subject);
        JobImageLinks::Of(*other.doc).SetPrimaryImage(incoming);
        const QString otherPath = other.SaveAndClose(folder.filePath(QStringLiteral("Other.vqk")));

        Job job(folder.path());
        job.Subject(subject, QStringLiteral("Pat"));
        const QString own = job.ImageMatched(QStringLiteral("t1.jpg"), subject);
        job.ImageMatched(QStringLiteral("t2.jpg"), subject);
        JobImageLinks::Of(*job.doc).SetPrimaryImage(own);
        const QString path = job.SaveAs(folder.filePath(QStringLiteral("Job.vqk")));
        // Assigned right before the merge, which shows that the settings are asked for then and
        // not when the part is registered or the job is created.
        g_fileMergeSettings = MERGE_SETTINGS::FromValues(c.setting, 0);
        ASSERT_TRUE(job.doc->MergeFile(otherPath));
        ASSERT_TRUE(job.doc->SaveFile());

        job.doc->CloseFile();

        Reopened back(path);
        // Two rows from each job: the setting changes the marks but drops no row.
        EXPECT_EQ(back.doc->GetMatchIdsFor(subject).size(), 4u);
        const QStringList primary = back.PrimaryImagesOf(subject);
        // Wrapping the text in a QByteArray compares its characters; comparing the plain pointers
        // would compare addresses.
        if (QByteArray(c.expected) == "incoming") {
            EXPECT_EQ(primary, QStringList{incoming});
        } else if (QByteArray(c.expected) == "own") {
            EXPECT_EQ(primary, QStringList{own});
        } else {
            EXPECT_TRUE(primary.isEmpty()) << primary.join(u' ').toStdString();
        }
    }
    // The registered function outlives this test, so the variable is put back to the default
    // settings for whatever merges later.
    g_fileMergeSettings = {};
}

TEST_F(JobMerge, SettingsOutsideTheirRangeReadAsZero)
{
    // One value lies just above the accepted range and one just below it, so both ends are
    // checked; the next check shows that 2 is still accepted.
    const MERGE_SETTINGS settings = MERGE_SETTINGS::FromValues(3, -1);
    EXPECT_EQ(settings.primaryImage, 0);
    EXPECT_EQ(settings.order, 0);
    EXPECT_EQ(MERGE_SETTINGS::FromValues(2, 2).order, 2);
}

// Subject p has an image in the other job and an order in both, so the setting decides: 0 keeps
// ours, 1 takes theirs, 2 appends to "A.1//B.2", marks it paid and keeps our comment "c1". Subject
// q has no image there and no order here.
TEST_F(JobMerge, OrderSettingDecidesHowOrdersOfSubjectsWithImagesThereMerge)
{
    const QString p = NewObjectIDText(), q = NewObjectIDText();
    struct Case {
        std::int32_t setting;
        OrdersDouble::Entry expectedP;
    } cases[] = {
        {0, {true, QStringLiteral("A.1"), false, QStringLiteral("c1")}},
        {1, {true, QStringLiteral("B.2"), true, QStringLiteral("c2")}},
        {2, {true, QStringLiteral("A.1//B.2"), true, QStringLiteral("c1")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        QTemporaryDir folder;
        Job other(folder.path());
        other.Subject(p, QStringLiteral("Pat"));
        other.Subject(q, QStringLiteral("Other Quinn"));
        // The retouch mark is set although q has no image there, to check that it comes across
        // while the label "Other Quinn" does not.
        other.doc->SetItemRetouch(q, true);
        other.ImageMatched(QStringLiteral("p.jpg"), p);
        const QString otherPath = other.SaveAndClose(folder.filePath(QStringLiteral("Other.vqk")));
        // The doubles live in memory and are not part of the saved file, so the other job's orders
        // have to be supplied separately, through UseMerge.
        auto theirOrders = std::make_shared<OrdersDouble>();
        theirOrders->entries[p] = {true, QStringLiteral("B.2"), true, QStringLiteral("c2")};
        theirOrders->entries[q] = {true, QStringLiteral("C.1"), true, QStringLiteral("cq")};

        Job job(folder.path());
        job.Subject(p, QStringLiteral("Pat"));
        job.Subject(q, QStringLiteral("Quinn"));
        job.SaveAs(folder.filePath(QStringLiteral("Job.vqk")));
        auto ourOrders = std::make_shared<OrdersDouble>();
        // Only p gets an entry, which leaves q open to receive the incoming order, payment and
        // comment under each setting.
        ourOrders->entries[p] = {true, QStringLiteral("A.1"), false, QStringLiteral("c1")};
        job.doc->SetOrdersService(ourOrders);
        UseMerge(*job.doc, MERGE_SETTINGS::FromValues(0, c.setting), theirOrders);
        ASSERT_TRUE(job.doc->MergeFile(otherPath));

        // Read straight from the double after the merge, as the order edits go there and not into
        // the job file.
        const OrdersDouble::Entry &gotP = ourOrders->entries[p];
        EXPECT_EQ(gotP.text, c.expectedP.text);
        EXPECT_EQ(gotP.paid, c.expectedP.paid);
        EXPECT_EQ(gotP.comment, c.expectedP.comment);
        // Without images there: order and comment only where it had none, the retouch mark,
        // and neither its label nor its details.
        const OrdersDouble::Entry &gotQ = ourOrders->entries[q];
        EXPECT_EQ(gotQ.text, QStringLiteral("C.1"));
        EXPECT_TRUE(gotQ.paid);
        EXPECT_EQ(gotQ.comment, QStringLiteral("cq"));
        ASSERT_TRUE(job.doc->SaveFile());
        job.doc->CloseFile();
        Reopened back(folder.filePath(QStringLiteral("Job.vqk")));
        EXPECT_EQ(back.doc->GetItemLabel(q), QStringLiteral("Quinn"));
        EXPECT_TRUE(back.doc->GetItemRetouch(q));
    }
}

// The folder bracket closes before matching begins, while the item and image brackets are nested
// inside the match bracket and the import runs inside the image one. The freeze encloses them all.
TEST_F(JobMerge, BracketEventsOpenAndCloseInOrder)
{
    Job other(dir.path());
    const QString s = other.Subject(NewObjectIDText(), QStringLiteral("Sam"));
    other.ImageMatched(QStringLiteral("a.jpg"), s);
    const QString otherPath = other.SaveAndClose(Path(QStringLiteral("Other.vqk")));

    Job job(dir.path());
    job.SaveAs(Path(QStringLiteral("Job.vqk")));
    UseMerge(*job.doc, {});
    MergeBracketLog log(*job.doc);
    ASSERT_TRUE(job.doc->MergeFile(otherPath));
    EXPECT_EQ(log.Brackets(),
              (QStringList{QStringLiteral("Freeze"), QStringLiteral("FolderBegin"), QStringLiteral("FolderEnd"),
                           QStringLiteral("MatchBegin"), QStringLiteral("ItemBegin"), QStringLiteral("ItemEnd"),
                           QStringLiteral("ImageBegin"), QStringLiteral("ImportStart"), QStringLiteral("ImportStop 1"),
                           QStringLiteral("ImageEnd"), QStringLiteral("MatchEnd"), QStringLiteral("Unfreeze")}));
    // The merge changes the open job without saving it, so the user still has to be asked to save.
    EXPECT_TRUE(job.doc->IsModified());
}

// While a merge runs no event loop runs: a Save, Close or New asked from its progress points
// is refused, and a timer and the user's keys wait until the merge is over.
TEST_F(JobMerge, AMergeRefusesFileOperationsAndHoldsInputUntilItEnds)
{
    Job other(dir.path());
    other.Image(QStringLiteral("1.jpg"));
    other.Image(QStringLiteral("2.jpg"));
    const QString otherPath = other.SaveAndClose(Path(QStringLiteral("Other.vqk")));

    Job job(dir.path());
    const QString path = job.SaveAs(Path(QStringLiteral("Job.vqk")));
    UseMerge(*job.doc, {});

    struct KeyWidget : QWidget {
        QStringList *log = nullptr;
        void keyPressEvent(QKeyEvent *) override { *log << QStringLiteral("key"); }
    };
    QStringList log;
    KeyWidget keys;
    keys.log = &log;
    CTheDocument *doc = job.doc.get();
    bool asked = false;
    // The painter is called from the merge's progress points, which lets the test ask for file
    // operations in the middle of a merge. Each is expected to return false, printed as 0.
    const int painter = ui::AddProgressPainter([&log, &asked, doc] {
        if (asked)
            return;
        // Set before the requests are made, so a progress point reached from within one of them
        // does not ask again, and the line appears once however often progress is painted.
        asked = true;
        log << QStringLiteral("during merging=%1 save=%2 new=%3 close=%4")
                   .arg(doc->IsMerging())
                   .arg(doc->SaveFile())
                   .arg(doc->NewFile())
                   .arg(doc->CloseFile());
    });
    // Both this timer and the key event are queued before the merge starts, so any event
    // processing during the merge would log them ahead of "merged".
    QTimer::singleShot(0, [&log] { log << QStringLiteral("timer"); });
    // The event is allocated with new because postEvent takes ownership of it and deletes it after
    // delivery.
    QCoreApplication::postEvent(&keys, new QKeyEvent(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier));

    const bool merged = job.doc->MergeFile(otherPath);
    // Removed before the result is asserted: a failed ASSERT leaves the test at once, and the
    // painter holds references to local variables that would then be gone.
    ui::RemoveProgressPainter(painter);
    ASSERT_TRUE(merged);
    log << QStringLiteral("merged");
    // This is the first event processing the test asks for after the merge, and it delivers the
    // held timer and key.
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (QStringList{QStringLiteral("during merging=1 save=0 new=0 close=0"), QStringLiteral("merged"),
                                QStringLiteral("timer"), QStringLiteral("key")}));
    EXPECT_FALSE(job.doc->IsMerging());
    EXPECT_TRUE(job.doc->IsOpen());
    EXPECT_EQ(job.doc->GetPathName(), path);
    // The refused requests must not have disturbed the merge: both incoming images are there and
    // the job is still open under its path.
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 2);
}

// The second of three images has lost its stored data, so the merge breaks off in the middle. What
// came in before stays, what follows is not tried, and the brackets are still closed.
TEST_F(JobMerge, AFailureAtTheSecondImageKeepsTheFirstClosesTheBracketsAndRestoresTemplateFolders)
{
    // A template folder is made for each of the two jobs, so the switch to the other one during
    // the merge and the way back can be told apart by path.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Job#templates")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Other#templates")));
    Job other(dir.path());
    const QString first = other.Image(QStringLiteral("1.jpg"));
    const QString second = other.Image(QStringLiteral("2.jpg"));
    other.Image(QStringLiteral("3.jpg"));
    const QString otherPath = other.SaveAndClose(Path(QStringLiteral("Other.vqk")));
    RemoveImageStorage(otherPath, second);

    Job job(dir.path());
    job.Image(QStringLiteral("own.jpg"));
    const QString path = job.SaveAs(Path(QStringLiteral("Job.vqk")));
    UseMerge(*job.doc, {});
    job.app.mergePaths = {otherPath};
    // Creating and saving the job may already have recorded folders, so the list is emptied to
    // hold just those set by the merge.
    job.app.templateFolders.clear();
    MergeBracketLog log(*job.doc);
    // Goes through the command and not MergeFile, so that the file choice and the error box are
    // exercised along with the merge.
    job.doc->OnFileMerge();

    EXPECT_EQ(job.app.errors.size(), 1);
    // The job's own image holds number 1, so the first incoming one gets 2. No line for the third
    // shows that the import stopped at the failure.
    EXPECT_EQ(log.lines.filter(QStringLiteral("Added")), QStringList{QStringLiteral("Added 2")});
    // Only the tail is compared: the import reports that it was not completed, and then the
    // brackets close from the inside out, ending with the unfreeze.
    EXPECT_EQ(log.Brackets().mid(log.Brackets().size() - 4),
              (QStringList{QStringLiteral("ImportStop 0"), QStringLiteral("ImageEnd"), QStringLiteral("MatchEnd"),
                           QStringLiteral("Unfreeze")}));
    EXPECT_TRUE(job.app.templateFolders.contains(Path(QStringLiteral("Other#templates"))));
    // Guards the next line, since calling back() on an empty list is not allowed.
    ASSERT_FALSE(job.app.templateFolders.isEmpty());
    EXPECT_EQ(job.app.templateFolders.back(), Path(QStringLiteral("Job#templates")));
    EXPECT_FALSE(job.doc->IsFrozen());

    ASSERT_TRUE(job.doc->SaveFile());
    job.doc->CloseFile();
    Reopened back(path);
    // The own image and the first incoming one; the job could still be saved after the failure.
    EXPECT_EQ(JobImageOperations::Of(*back.doc).GetImageCount(), 2);
    EXPECT_EQ(JobImageAdjustments::Of(*back.doc).GetImageNumber(first), 2);
    EXPECT_TRUE(JobStoredBitmaps::Of(*back.doc).ReadStoredBitmap(first, false));
    EXPECT_FALSE(JobImages::Of(*back.doc).GetImagesList().Contains(second));
    // The failing image must leave neither a list entry nor a storage begun for it in the saved
    // file.
    EXPECT_FALSE(StorageExists(JobStoredBitmaps::Of(*back.doc).OpenImagesStorage(), MakeImageStorageName(second)));
}

TEST_F(JobMerge, AnImagesListOfANewerVersionMergesNothingAndSaysSo)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Job#templates")));
    Job other(dir.path());
    const QString s = other.Subject(NewObjectIDText(), QStringLiteral("Sam"));
    other.ImageMatched(QStringLiteral("a.jpg"), s);
    other.Image(QStringLiteral("b.jpg"));
    const QString otherPath = other.SaveAndClose(Path(QStringLiteral("Other.vqk")));
    // Changes the first two bytes of the saved images list, which makes the merge take it for one
    // of a newer version. The length is passed explicitly because the text begins with a zero byte
    // and would otherwise count as empty.
    PatchStream(otherPath, JobStoredBitmaps::GetImagesStorageName(), QStringLiteral("@List"),
                QByteArray("\x00\x02", 2));

    Job job(dir.path());
    job.Image(QStringLiteral("own.jpg"));
    job.SaveAs(Path(QStringLiteral("Job.vqk")));
    UseMerge(*job.doc, {});
    job.app.mergePaths = {otherPath};
    job.app.templateFolders.clear();
    MergeBracketLog log(*job.doc);
    job.doc->OnFileMerge();

    // Exactly one message is expected, so the failure is neither swallowed nor reported twice.
    EXPECT_EQ(job.app.errors,
              QStringList{QStringLiteral("Cannot open file as it was created in a more recent version of the application.")});
    // The refusal has to come before anything is changed: the image count stays at 1, the subject
    // is absent, the job is unmodified and no folder bracket was opened.
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 1);
    EXPECT_FALSE(job.doc->ItemExists(s));
    EXPECT_FALSE(job.doc->IsModified());
    EXPECT_FALSE(log.lines.contains(QStringLiteral("FolderBegin")));
    ASSERT_FALSE(job.app.templateFolders.isEmpty());
    // Even when nothing is merged, the open job's template folder has to be the last one set.
    EXPECT_EQ(job.app.templateFolders.back(), Path(QStringLiteral("Job#templates")));
}

} // namespace

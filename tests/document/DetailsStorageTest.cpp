// The "@Details" part of a job file: a full job saved and read back, the link streams'
// wrapper, and what the reader does with missing, old, newer and damaged elements.
#include "CollectionsTestSupport.h"
#include "FoldersTestSupport.h"
#include "JobTestSupport.h"

#include "common/Archive.h"
#include "common/TextBlocks.h"
#include "document/DocumentMatchImages.h"
#include "document/DocumentStrings.h"

#include <gtest/gtest.h>

#include <algorithm>

using folderstest::FakeImages;
using namespace jobtest;

namespace {

// Sets the id, the name and the role; the type and the two extra texts keep what a new FIELD
// holds. Without a third argument the field has DetailRoleNone, which several fields of one list
// can share, while two fields of one real role are refused on reading.
CDetailsFields::FIELD StorageField(const char *id, const char *name, std::int32_t role = DetailRoleNone)
{
    CDetailsFields::FIELD f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(name);
    f.special = role;
    return f;
}

// Stores each pair as a text Variant, so a number such as "12" is kept as text too. The keys are
// field ids ("L"), not field names ("Lastname").
CDetailsValues StorageValues(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    CDetailsValues v;
    for (const auto &[field, text] : entries)
        v.SetValue(QString::fromLatin1(field), Variant(QString::fromLatin1(text)));
    return v;
}

// Opens the storages on the way to an element of a job file; the last one is returned with
// the element's name. The root is kept in root.
std::shared_ptr<IStorage> OpenParent(std::shared_ptr<IStorage> &root, const QString &file, const QString &path, QString &name)
{
    // The root is opened transacted: whatever the caller changes below it stays pending until the
    // caller commits root itself. It is also opened exclusively, so a document holding the file
    // has to be closed first.
    if (FAILED(StgOpenStorage(file, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root)))
        return nullptr;
    const QStringList parts = path.split(QLatin1Char('/'));
    std::shared_ptr<IStorage> storage = root;
    // Stops one part before the end. "@Details/@Folders/@List" opens @Details, then @Folders, and
    // leaves "@List" as the name; for plain "@Details" the loop does not run and the root itself
    // is the parent.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        std::shared_ptr<IStorage> sub;
        if (FAILED(storage->OpenStorage(parts[i], STGM_READWRITE | STGM_SHARE_EXCLUSIVE, sub)))
            return nullptr;
        storage = sub;
    }
    // Split gives at least one part even for an empty path, so back() has something to return.
    name = parts.back();
    return storage;
}

// Creates the stream at path, or replaces the one there, since STGM_CREATE gives way to no
// existing element. The storages above it must exist already. A failed ASSERT leaves just this
// helper, with the test marked as failed, so the caller's next lines still run.
void PutStream(const QString &file, const QString &path, const QByteArray &bytes)
{
    std::shared_ptr<IStorage> root;
    QString name;
    {
        // The parent and the stream live in this inner block so that both are released before the
        // root is committed. The commits go from the inside out: the parent hands its changes to
        // the root, and the root's commit then puts them in the file.
        std::shared_ptr<IStorage> parent = OpenParent(root, file, path, name);
        ASSERT_TRUE(parent);
        std::shared_ptr<IStream> s;
        ASSERT_TRUE(SUCCEEDED(parent->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s)));
        std::uint32_t written = 0;
        ASSERT_TRUE(SUCCEEDED(s->Write(bytes.constData(), std::uint32_t(bytes.size()), &written)));
        ASSERT_TRUE(SUCCEEDED(parent->Commit(STGC_DEFAULT)));
    }
    ASSERT_TRUE(SUCCEEDED(root->Commit(STGC_DEFAULT)));
}

// Takes out the element at path, whether a stream or a storage; a storage goes with all it holds,
// so dropping "@Details" takes the folders, subjects and match table along.
void DropElement(const QString &file, const QString &path)
{
    std::shared_ptr<IStorage> root;
    QString name;
    {
        std::shared_ptr<IStorage> parent = OpenParent(root, file, path, name);
        ASSERT_TRUE(parent);
        // Destroying an element that is not there fails this check, so a mistyped path in a test
        // shows up here instead of passing as damage that was never done.
        ASSERT_TRUE(SUCCEEDED(parent->DestroyElement(name)));
        ASSERT_TRUE(SUCCEEDED(parent->Commit(STGC_DEFAULT)));
    }
    ASSERT_TRUE(SUCCEEDED(root->Commit(STGC_DEFAULT)));
}

// Takes the whole path of the element but just the bare new name: "@Details/@Folders" with
// "@Folderz" gives "@Details/@Folderz". The contents stay as they are, so a reader finds nothing
// under the old name.
void RenameElementAt(const QString &file, const QString &path, const QString &newName)
{
    std::shared_ptr<IStorage> root;
    QString name;
    {
        std::shared_ptr<IStorage> parent = OpenParent(root, file, path, name);
        ASSERT_TRUE(parent);
        ASSERT_TRUE(SUCCEEDED(parent->RenameElement(name, newName)));
        ASSERT_TRUE(SUCCEEDED(parent->Commit(STGC_DEFAULT)));
    }
    ASSERT_TRUE(SUCCEEDED(root->Commit(STGC_DEFAULT)));
}

// Puts a storage holding one stream where the element at path was.
void PutStorage(const QString &file, const QString &path)
{
    // DropElement opens the file exclusively and lets it go when it returns, so it has to run
    // before this function opens its own root. The old element goes first because what stood there
    // may be a stream, not a storage.
    DropElement(file, path);
    std::shared_ptr<IStorage> root;
    QString name;
    {
        std::shared_ptr<IStorage> parent = OpenParent(root, file, path, name);
        ASSERT_TRUE(parent);
        std::shared_ptr<IStorage> made;
        // Three levels are committed here, inside out: the new storage, its parent, then the root
        // below. Leaving one out would lose what lies beneath it.
        ASSERT_TRUE(SUCCEEDED(parent->CreateStorage(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, made)));
        std::shared_ptr<IStream> s;
        // Nothing is written to this stream; it is there so that the new storage is not empty.
        ASSERT_TRUE(SUCCEEDED(
            made->CreateStream(QStringLiteral("@List"), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s)));
        ASSERT_TRUE(SUCCEEDED(made->Commit(STGC_DEFAULT)));
        ASSERT_TRUE(SUCCEEDED(parent->Commit(STGC_DEFAULT)));
    }
    ASSERT_TRUE(SUCCEEDED(root->Commit(STGC_DEFAULT)));
}

// Images that also give their numbers in order, as a job's match table is rebuilt from them.
class NumberedImages : public FakeImages, public IJobImageNumbering
{
public:
    std::vector<std::int32_t> GetImageNumbers() override
    {
        std::vector<std::int32_t> numbers;
        for (const auto &[number, id] : byNumber)
            numbers.push_back(number);
        return numbers;
    }
    // The numbers stay as Add gave them; the tests here ask only for the list above.
    void RenumberImagesByPosition() override {}
};

template <class Write>
QByteArray Record(Write &&write)
{
    // Runs write on an archive in memory and returns the bytes it made. No version word is put in
    // front: a caller that wants a whole stream writes the UInt16 0x0100 itself, which comes out
    // low byte first as 00 01.
    jvq::TArchiveMemory ar;
    write(ar);
    return ar.ToByteArray();
}

// A filing stream of 30,000 subjects (over a megabyte), the odd ones filed in odd, the even in even.
QByteArray LargeFilingStream(const QString &odd, const QString &even)
{
    // S1, S3 up to S29999 go to odd and S0, S2 up to S29998 to even, 15,000 each. Giving one
    // folder for both files all 30,000 in it.
    CObjectLinksManyMany filing;
    for (int i = 0; i < 30000; ++i)
        filing.Add(QStringLiteral("S%1").arg(i), i % 2 ? odd : even);
    return Record([&](jvq::Archive &ar) {
        // The wrapper's version comes before the table's own record, as the reader expects of each
        // link stream.
        ar.WriteUInt16(0x0100);
        WriteObjectLinksManyMany(ar, filing);
    });
}

// A details "@Attributes" record whose subject field list holds the given fields as they
// stand, also ones a list would refuse to hold together.
QByteArray FieldListsWithItemFields(const std::vector<CDetailsFields::FIELD> &itemFields)
{
    // The lists must come in the order the reader takes them: job, folder, subject and image
    // fields, then folder and subject tags. Version 0x0100 has no image tags, so none are written
    // at the end.
    return Record([&](jvq::Archive &ar) {
        ar.WriteUInt16(0x0100);
        WriteDetailsFields(ar, CDetailsFields());
        WriteDetailsFields(ar, CDetailsFields());
        // From here to the end of the loop a field list is written by hand, in the layout
        // WriteDetailsFields uses: a version, the count, then each field with its own version.
        // Going through CDetailsFields would not do, as its list would not take two fields of one
        // name or role. A change of that layout has to be made here as well.
        jvq::WriteVersion(ar, 0x0100);
        ar.WriteInt32(std::int32_t(itemFields.size()));
        for (const CDetailsFields::FIELD &field : itemFields) {
            jvq::WriteVersion(ar, 0x0100);
            WriteObjectID(ar, field.id);
            jvq::WriteArchiveString(ar, field.name);
            ar.WriteInt32(field.type);
            jvq::WriteArchiveString(ar, field.extra1);
            jvq::WriteArchiveString(ar, field.extra2);
            ar.WriteInt32(field.special);
        }
        WriteDetailsFields(ar, CDetailsFields());
        WriteDetailsTags(ar, CDetailsTags());
        WriteDetailsTags(ar, CDetailsTags());
    });
}

void ExpectSameFields(const CDetailsFields &a, const CDetailsFields &b)
{
    EXPECT_TRUE(a.IsSameAs(b));
}

void ExpectSameTags(const CDetailsTags &a, const CDetailsTags &b)
{
    // Compared pair by pair and member by member, so that a failure tells which of the four pairs
    // differs and whether in its text or its default mark.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.pairs[i].useDefault, b.pairs[i].useDefault);
        EXPECT_EQ(a.pairs[i].text, b.pairs[i].text);
    }
}

void ExpectSameDetails(const DETAILS &a, const DETAILS &b)
{
    EXPECT_TRUE(a.fields.IsSameAs(b.fields));
    EXPECT_EQ(a.values, b.values);
}

// Everything the "@Details" part keeps, compared member by member.
void ExpectSameJob(CTheDocument &a, CTheDocument &b)
{
    ExpectSameFields(a.GetFileFields(), b.GetFileFields());
    ExpectSameFields(a.GetFolderFields(), b.GetFolderFields());
    ExpectSameFields(a.GetItemFields(), b.GetItemFields());
    ExpectSameFields(a.GetImageFields(), b.GetImageFields());
    ExpectSameTags(a.GetFolderTags(), b.GetFolderTags());
    ExpectSameTags(a.GetItemTags(), b.GetItemTags());
    ExpectSameTags(a.GetImageTags(), b.GetImageTags());
    EXPECT_EQ(a.GetFileValues(), b.GetFileValues());
    ExpectSameDetails(a.GetExtraDetails(), b.GetExtraDetails());

    const auto &fa = a.GetFoldersList().Records();
    const auto &fb = b.GetFoldersList().Records();
    // The sizes must match before the paired walk, since the loop tests just x against its end: a
    // shorter fb would send y past its own. The ASSERT ends this helper, so the subjects and
    // tables below are then not compared.
    ASSERT_EQ(fa.size(), fb.size());
    // Both lists are walked in step, so the records have to agree in order as well as in content.
    for (auto x = fa.begin(), y = fb.begin(); x != fa.end(); ++x, ++y) {
        EXPECT_EQ(x->id, y->id);
        EXPECT_EQ(x->name, y->name);
        EXPECT_EQ(x->values, y->values);
        ExpectSameDetails(x->details, y->details);
    }
    const auto &ia = a.GetItemsList().Records();
    const auto &ib = b.GetItemsList().Records();
    ASSERT_EQ(ia.size(), ib.size());
    for (auto x = ia.begin(), y = ib.begin(); x != ia.end(); ++x, ++y) {
        EXPECT_EQ(x->id, y->id);
        EXPECT_EQ(x->label, y->label);
        EXPECT_EQ(x->values, y->values);
        EXPECT_EQ(x->retouch, y->retouch);
        ExpectSameDetails(x->details, y->details);
    }
    // The link tables are compared whole, with == inside EXPECT_TRUE, so a failure names the table
    // but not the row that differs. A table added to the job's collections needs a line here, or
    // the round trip tests would not notice its loss.
    const JOB_COLLECTIONS &ca = a.Collections();
    const JOB_COLLECTIONS &cb = b.Collections();
    EXPECT_TRUE(ca.folderTree == cb.folderTree);
    EXPECT_TRUE(ca.imagesFolder == cb.imagesFolder);
    EXPECT_TRUE(ca.folderImage == cb.folderImage);
    EXPECT_TRUE(ca.itemsFolders == cb.itemsFolders);
    EXPECT_TRUE(ca.itemsHome == cb.itemsHome);
    EXPECT_TRUE(ca.itemRelationships.ByName() == cb.itemRelationships.ByName());
    EXPECT_TRUE(ca.groups == cb.groups);
    EXPECT_TRUE(ca.compositesFolder == cb.compositesFolder);
    EXPECT_TRUE(ca.matchTable.Rows() == cb.matchTable.Rows());
}

// Gives each test a temporary folder, an application that answers file questions from a queue, and
// images to look up. Most tests call SaveFullJob, which leaves the ids it made in a to d, s1 and
// s2, then damage or edit the saved file and open it with another document.
class DetailsStorage : public ::testing::Test
{
public:
    void SetUp() override
    {
        app.filesPath = dir.path();
        // Image 4 is the one the full job refers to, by the id "I4" in its folder links and by the
        // number 4 in its match row. Without it the reader would drop those folder links as naming
        // no image.
        images->Add(4);
    }

    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A job with a definition, values, a three-level tree, filed subjects with homes and
    // labels, folder images and a match row, saved under name.
    QString SaveFullJob(CTheDocument &doc, const char *name)
    {
        doc.SetImageLookup(images);
        EXPECT_TRUE(doc.NewFile());
        doc.FileFields().Add(StorageField("J1", "School"));
        doc.FolderFields().Add(StorageField("FT", "Teacher"));
        // Clears whatever a new job starts with, so that the subject fields are L and U and
        // nothing else; the tests count on these two ids.
        doc.ItemFields().RemoveAll();
        doc.ItemFields().Add(StorageField("L", "Lastname", DetailRoleLastName));
        doc.ItemFields().Add(StorageField("U", "ID", DetailRoleUniqueId));
        doc.ImageFields().Add(StorageField("IP", "Pose"));
        doc.GetFolderTags().pairs[1] = {1, QStringLiteral("@Teacher")};
        // This one text takes the image tags off their default, which is what makes the
        // "@Attributes" record of this job version 0x0200 instead of 0x0100.
        doc.GetImageTags().pairs[1].text = QStringLiteral("@Pose");
        doc.SetFileValues(StorageValues({{"J1", "Hill School"}}));
        doc.GetExtraDetails().fields.Add(StorageField("X1", "Photographer"));
        doc.GetExtraDetails().values.SetValue(QStringLiteral("X1"), Variant(QStringLiteral("Kim")));

        // The tree becomes a (Grade 4) with b (4B) in it and c (Reading group) in b, while d
        // (Teams) stands beside a at the top. AddFolder takes the parent's id first, and an empty
        // one means the top level.
        a = doc.AddFolder(QString(), QStringLiteral("Grade 4"), StorageValues({{"FT", "Ms Lee"}}));
        b = doc.AddFolder(a, QStringLiteral("4B"), {});
        c = doc.AddFolder(b, QStringLiteral("Reading group"), {});
        d = doc.AddFolder(QString(), QStringLiteral("Teams"), {});
        // Fields and values of the folder's own, beside the ones that the job defines for all
        // folders: "FX" exists in folder a alone.
        doc.GetFoldersList().GetFolder(a).details.fields.Add(StorageField("FX", "Wing"));
        doc.GetFoldersList().GetFolder(a).details.values.SetValue(QStringLiteral("FX"), Variant(QStringLiteral("East")));

        // s1 is made in c, which becomes its home, and is then filed in d as well, with the label
        // "Captain" there. It thus covers a subject with two folders, one home and a relationship.
        s1 = doc.AddItem(c, QStringLiteral("Sam"), StorageValues({{"L", "Smith"}, {"U", "A17"}}));
        doc.AddItemToFolder(s1, d);
        doc.SetItemRelationship(s1, d, QStringLiteral("Captain"));
        // Given an empty folder id and no U value: its value list has one field where that of s1
        // has two, which the tests of shared ids rely on.
        s2 = doc.AddItem(QString(), QStringLiteral("Kim"), StorageValues({{"L", "Kim"}}));
        // This subject is built by hand and inserted whole, so that its id is the chosen "S3" and
        // it can carry the retouch mark and a field of its own. It has no values for L and U.
        CItemsList::ITEM own;
        own.id = QStringLiteral("S3");
        own.label = QStringLiteral("Lee");
        own.retouch = true;
        own.details.fields.Add(StorageField("SX", "Locker"));
        own.details.values.SetValue(QStringLiteral("SX"), Variant(QStringLiteral("12")));
        doc.InsertItem(own, a);

        doc.Collections().imagesFolder.SetOwner(QStringLiteral("I4"), a);
        doc.Collections().folderImage.Set(a, QStringLiteral("I4"));
        // Gives the composites table a row, so its stream gets written; the groups table is left
        // empty on purpose, as tests look for the one stream and the absence of the other.
        doc.Collections().compositesFolder.SetOwner(QStringLiteral("K1"), b);
        // One matched row, tying image 4 to s1. It makes the count of the match table tell a table
        // that was read from one that was reset.
        CMatchTable::MATCH m;
        m.id = QStringLiteral("R1");
        m.number = 4;
        m.with = {CMatchTable::KindSubject, s1, {}};
        m.flags = CMatchTable::FlagPrimary;
        doc.MatchTable().Add(m);

        const QString path = Path(name);
        // A new job has no file yet, so SaveFile asks for one and takes this answer from the
        // queue. The answer has to be queued before the call.
        app.fileAnswers.push_back(path);
        EXPECT_TRUE(doc.SaveFile());
        return path;
    }

    // Turns the outcome of an open into a text to compare: the message of the exception, or
    // "opened" when none was thrown. An open that should have been refused therefore shows as
    // "opened" against the expected message.
    QString OpenFailure(const QString &path)
    {
        CTheDocument reader(&app);
        try {
            reader.OpenFile(path, true);
        } catch (const CMyException &e) {
            return e.message();
        }
        return QStringLiteral("opened");
    }

    // Declared first and so destroyed last, after the application and the images that the tests
    // used with its files.
    QTemporaryDir dir;
    FakeJobApplication app;
    // Shared with every document it is given to, so a writer and a reader in one test look up the
    // same images.
    std::shared_ptr<FakeImages> images = std::make_shared<FakeImages>();
    // Filled by SaveFullJob and overwritten by its next call, so they belong to the job saved
    // last. They are empty in a test that does not call it.
    QString a, b, c, d, s1, s2;
};

} // namespace

TEST_F(DetailsStorage, AFullJobReadsBackEqualInASecondDocument)
{
    CTheDocument doc(&app);
    const QString path = SaveFullJob(doc, "full.vqk");
    // The job moves on to another file, so the saved one can be opened beside it.
    app.fileAnswers.push_back(Path("moved.vqk"));
    ASSERT_TRUE(doc.SaveFileAs());

    CTheDocument reader(&app);
    // Set before the open, because reading checks the links of images to folders against it and
    // drops those whose image it does not know.
    reader.SetImageLookup(images);
    ASSERT_TRUE(reader.OpenFile(path, true));
    ExpectSameJob(doc, reader);
    // Reading must not mark the job as changed, or closing a job merely looked at would have
    // something to save.
    EXPECT_FALSE(reader.IsModified());
    EXPECT_EQ(reader.GetParentFolderId(c), b);
    // The stored value is "A17", so this also shows that the search by unique id does not mind
    // upper and lower case, and that its index is there after an open.
    EXPECT_EQ(reader.FindItemsByUniqueId(QStringLiteral("a17")).Items(), std::vector<QString>{s1});

    // A non-default image tag setting makes the record's version 0x0200.
    EXPECT_EQ(StreamBytes(path, QStringLiteral("@Details/@Attributes")).left(2), Bytes({0x00, 0x02}));
    // An empty groups table makes no stream.
    EXPECT_TRUE(StreamBytes(path, QStringLiteral("@Details/@Folders/@Links#Groups")).isNull());
    // The link of K1 to folder b gives this table a row, so here the stream must exist.
    EXPECT_FALSE(StreamBytes(path, QStringLiteral("@Details/@Folders/@Links#Composites")).isNull());
}

// An id the file names many times (a folder by its record and by every subject at home in it, a
// field by the values of every subject) is one text in memory after the open, shared by every
// record and table that holds it: a job of many subjects keeps each id once, not once a mention.
// Subjects with the same fields, read one after another, share one list of the fields' ids.
// The largest streams of a large job are made in segments by several threads at once: what they
// hold is the record of each written whole, in a save and in a save as after it.
TEST_F(DetailsStorage, ALargeJobsSubjectsAndFilingAreTheRecordsWrittenWhole)
{
    // The comment above tells of two tests; this one compares the streams of a large job with the
    // same records written in one go, and the sharing of ids is tested in the next.
    CTheDocument doc(&app);
    const QString path = SaveFullJob(doc, "large.vqk");
    JOB_COLLECTIONS &job = doc.Collections();
    // The first 100,000 rounds make a subject each, and all 140,000 make an image link. Subject
    // L14, being even, is filed in d and, as 14 divides by 7, in b too, with its home in d; L15 is
    // filed in a alone.
    for (int i = 0; i < 140000; ++i) {
        const QString id = QStringLiteral("L%1").arg(i);
        if (i < 100000) {
            CItemsList::ITEM item;
            item.id = id;
            item.label = QStringLiteral("Subject %1").arg(i % 977);
            item.retouch = i % 5 == 0;
            job.items.Add(item);
            job.itemsFolders.Add(id, i % 2 ? a : d);
            if (i % 7 == 0)
                job.itemsFolders.Add(id, b);
            job.itemsHome.SetOwner(id, i % 2 ? a : d);
        }
        job.imagesFolder.SetOwner(QStringLiteral("I%1").arg(i), i % 3 ? b : c);
    }
    // Makes the expected stream: the wrapper's version 0x0100, then the record as the plain writer
    // gives it. All four streams checked below begin this way.
    const auto wrapped = [](auto &&write) {
        return Record([&](jvq::Archive &ar) {
            ar.WriteUInt16(0x0100);
            write(ar);
        });
    };
    // The expected bytes are made from the tables in memory before either save, so they do not
    // depend on what a save does to those tables.
    const std::pair<const char *, QByteArray> streams[] = {
        {"@Details/@Subjects/@List", wrapped([&](jvq::Archive &ar) { WriteItemsList(ar, job.items); })},
        {"@Details/@Folders/@Links#Subjects",
         wrapped([&](jvq::Archive &ar) { WriteObjectLinksManyMany(ar, job.itemsFolders); })},
        {"@Details/@Folders/@Links#SubjectsHome",
         wrapped([&](jvq::Archive &ar) { WriteObjectLinksOneMany(ar, job.itemsHome); })},
        {"@Details/@Folders/@Links#ImagesFolder",
         wrapped([&](jvq::Archive &ar) { WriteObjectLinksOneMany(ar, job.imagesFolder); })},
    };
    // Saved, then saved as another file (with the memory the first save sorted in), then closed,
    // so both files can be read.
    doc.SetModified();
    // The subjects and links above went straight into the tables and not through the document's
    // own methods, so the job was marked as modified by hand before this save.
    ASSERT_TRUE(doc.SaveFile());
    app.fileAnswers.push_back(Path("large-again.vqk"));
    ASSERT_TRUE(doc.SaveFileAs());
    doc.CloseFile();
    for (const QString &file : {path, Path("large-again.vqk")})
        for (const auto &[name, expected] : streams)
            EXPECT_EQ(StreamBytes(file, QString::fromLatin1(name)), expected) << name << " in " << file.toStdString();
}

TEST_F(DetailsStorage, AnOpenKeepsEachIdOnceForEveryRecordThatNamesIt)
{
    CTheDocument doc(&app);
    const QString path = SaveFullJob(doc, "shared.vqk");
    // Gathers the subjects that have values for both L and U: s1 and the twenty added here, with U
    // from "B0" to "B19". s2 is left out, as it has L alone.
    std::vector<QString> alike{s1};
    for (int i = 0; i < 20; ++i) {
        const QByteArray number = QByteArray::number(i);
        alike.push_back(doc.AddItem(QString(), QStringLiteral("Ray"), StorageValues({{"L", "Ray"}, {"U", ("B" + number).constData()}})));
    }
    ASSERT_TRUE(doc.SaveFile());
    // The second save put the added subjects in shared.vqk; saving as another file lets go of it,
    // so the reader can open it.
    app.fileAnswers.push_back(Path("moved.vqk"));
    ASSERT_TRUE(doc.SaveFileAs());

    CTheDocument reader(&app);
    reader.SetImageLookup(images);
    ASSERT_TRUE(reader.OpenFile(path, true));
    const JOB_COLLECTIONS &tables = reader.Collections();
    // FindOwner gives a pointer to the text kept in the table. Comparing constData() then compares
    // addresses: equal ones mean one shared buffer, where == would also hold for two copies of the
    // same text.
    const QString *home = tables.itemsHome.FindOwner(s1);
    ASSERT_TRUE(home);
    EXPECT_EQ(*home, c);
    EXPECT_EQ(home->constData(), reader.GetFoldersList().GetFolder(c).id.constData());
    const QChar *member = nullptr;
    // Walks the table to reach the member id as the table itself holds it. The s1 at hand came
    // from the writing document, so its address would say nothing about what the reader shares.
    tables.itemsHome.ForEachMember([&](const QString &id, const QString &) {
        if (id == s1)
            member = id.constData();
    });
    EXPECT_EQ(member, reader.GetItemsList().GetItem(s1).id.constData());
    // Returns the address of the stored field id "L" in a subject's values, or null when the
    // subject has no such value.
    const auto fieldKey = [&](const QString &subject) -> const QChar * {
        const auto entry = reader.GetItemsList().GetItem(subject).values.Find(QStringLiteral("L"));
        return entry ? entry->first.constData() : nullptr;
    };
    // Guards the comparison that follows: if neither subject had the field, two null pointers
    // would be equal and the test would pass for nothing.
    ASSERT_TRUE(fieldKey(s1));
    EXPECT_EQ(fieldKey(s1), fieldKey(s2));

    // The subjects with fields L and U hold two lists at most: s2, with L alone, may come between
    // them in id order.
    std::vector<const CDetailsValues *> lists;
    // Counts the different id lists among these subjects. The vector keeps one subject's values
    // for each list met so far, and a subject is added when it shares with none of them; 21
    // subjects each with a list of its own would give 21.
    for (const QString &subject : alike) {
        const CDetailsValues &values = reader.GetItemsList().GetItem(subject).values;
        ASSERT_EQ(values.Entries().size(), 2u);
        if (std::none_of(lists.begin(), lists.end(), [&](const CDetailsValues *list) { return list->SharesIdsWith(values); }))
            lists.push_back(&values);
    }
    EXPECT_LE(lists.size(), 2u);
}

// An open makes its subjects' records in one block; subjects removed, added and changed after
// it are saved and opened again as they stand, and the block goes with the job's close.
TEST_F(DetailsStorage, SubjectsEditedAfterAnOpenSaveAndOpenAgainAsTheyStand)
{
    CTheDocument doc(&app);
    const QString path = SaveFullJob(doc, "edited.vqk");
    std::vector<QString> more;
    // Odd numbers are filed in a and even ones in d. With the three subjects of the full job this
    // makes 303 to read back.
    for (int i = 0; i < 300; ++i)
        more.push_back(doc.AddItem(i % 2 ? a : d, QStringLiteral("Pat %1").arg(i), StorageValues({{"L", "Pat"}})));
    ASSERT_TRUE(doc.SaveFile());
    ASSERT_TRUE(doc.CloseFile());

    // Lets go of texts that nobody holds any more before the counts are taken, so they are a level
    // the end of the test can come back to.
    bulk::FreeUnheldTexts();
    const std::size_t textBlocks = bulk::TextBlockCount(), pieceBlocks = bulk::PieceBlocks();
    CTheDocument editor(&app);
    editor.SetImageLookup(images);
    ASSERT_TRUE(editor.OpenFile(path, false));
    EXPECT_GT(bulk::TextBlockCount(), textBlocks) << "the texts read lie in blocks";
    EXPECT_GT(bulk::PieceBlocks(), pieceBlocks) << "and the subjects' value arrays";
    // Holding the block here keeps it alive past the close, so the test can ask afterwards who
    // else still holds it. The address checks below also need it.
    const std::shared_ptr<bulk::NodeBlock> block = editor.GetItemsList().Records().get_allocator().Block();
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(block->Holds(&editor.GetItemsList().GetItem(s2)));
    editor.RemoveItem(s2);
    // Takes out numbers 0, 3 and so on up to 297, which is 100 subjects; with s2 that frees 101
    // places in the block.
    for (int i = 0; i < 300; i += 3)
        editor.RemoveItem(more[std::size_t(i)]);
    std::vector<QString> added;
    // 150 new subjects are more than the 101 freed places, so the first one goes into a place left
    // by a removed subject and the last has to be made outside the block. Both checks below depend
    // on this surplus.
    for (int i = 0; i < 150; ++i)
        added.push_back(editor.AddItem(c, QStringLiteral("Added %1").arg(i), StorageValues({{"L", "New"}})));
    // Number 1 is not among the removed ones, as 1 does not divide by 3. With s1 below, it shows
    // that records read into the block can still be changed.
    editor.SetItemLabel(more[1], QStringLiteral("Renamed"));
    editor.SetItemValue(s1, QStringLiteral("U"), Variant(QStringLiteral("K9")));
    EXPECT_TRUE(block->Holds(&editor.GetItemsList().GetItem(added.front()))) << "a removed subject's place";
    EXPECT_FALSE(block->Holds(&editor.GetItemsList().GetItem(added.back()))) << "past the block's count";
    ASSERT_TRUE(editor.SaveFile());

    CTheDocument reader(&app);
    reader.SetImageLookup(images);
    app.fileAnswers.push_back(Path("edited-copy.vqk"));
    ASSERT_TRUE(editor.SaveFileAs()); // the saved file is opened beside it
    ASSERT_TRUE(reader.OpenFile(path, true));
    ExpectSameJob(editor, reader);
    // Checked against the reader alone as well, since two documents that agree could both have
    // kept a subject that was removed.
    EXPECT_FALSE(reader.ItemExists(s2));
    EXPECT_FALSE(reader.ItemExists(more[3]));
    EXPECT_EQ(reader.GetItemsList().GetItem(s1).values.GetValue(QStringLiteral("U")), Variant(QStringLiteral("K9")));
    EXPECT_EQ(reader.GetItemsList().GetItem(more[1]).label, QStringLiteral("Renamed"));
    EXPECT_EQ(reader.GetItemsList().GetItem(added.back()).label, QStringLiteral("Added 149"));
    // The three of the full job less s2, plus 300 added before the open, less the 100 removed,
    // plus 150 added after it: 352.
    EXPECT_EQ(reader.GetItemsList().GetCount(), 3 - 1 + 300 - 100 + 150);
    ASSERT_TRUE(editor.CloseFile());
    // A count of one means that the pointer of this test is the last, so the list of the closed
    // job no longer refers to the block.
    EXPECT_EQ(block.use_count(), 1) << "the closed job's list gave its block up";
    EXPECT_GT(bulk::TextBlockCount(), textBlocks) << "the job still open holds its texts";
    ASSERT_TRUE(reader.CloseFile());
    // Equal to the count from before the first open, with no call to FreeUnheldTexts in between:
    // closing the last job gives the blocks back by itself.
    EXPECT_EQ(bulk::TextBlockCount(), textBlocks) << "both jobs closed: their texts' blocks went";
    EXPECT_EQ(bulk::PieceBlocks(), pieceBlocks);
}

TEST_F(DetailsStorage, DefaultImageTagsWriteVersion0x0100WithoutThem)
{
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    const QString path = Path("plain.vqk");
    app.fileAnswers.push_back(path);
    ASSERT_TRUE(doc.SaveFile());
    // The expected stream is the version word, low byte first, then four field lists and two tag
    // sets. Image tags at their default are left out, so the record ends with the subject tags. It
    // is built while the job is open, as the close takes the fields away.
    const QByteArray expected = Bytes({0x00, 0x01}) + Record([&](jvq::Archive &ar) {
                                    WriteDetailsFields(ar, doc.GetFileFields());
                                    WriteDetailsFields(ar, doc.GetFolderFields());
                                    WriteDetailsFields(ar, doc.GetItemFields());
                                    WriteDetailsFields(ar, doc.GetImageFields());
                                    WriteDetailsTags(ar, doc.GetFolderTags());
                                    WriteDetailsTags(ar, doc.GetItemTags());
                                });
    doc.CloseFile();
    EXPECT_EQ(StreamBytes(path, QStringLiteral("@Details/@Attributes")), expected);
}

TEST_F(DetailsStorage, AfterTheLastFolderGoesLinksHoldsTheWrapperAndAnEmptyRecord)
{
    QString path;
    {
        CTheDocument doc(&app);
        path = SaveFullJob(doc, "emptied.vqk");
        doc.CloseFile();
    }
    CTheDocument doc(&app);
    doc.SetImageLookup(images);
    ASSERT_TRUE(doc.OpenFile(path, false));
    // Removing a takes b and c along, and with them the subjects' filing and the link of K1 to b;
    // after d has gone too, no folder is left and the composites table is empty.
    doc.RemoveFolder(a);
    doc.RemoveFolder(d);
    ASSERT_TRUE(doc.SaveFile());
    doc.CloseFile();

    // What an empty table writes, without the wrapper's version. The streams are expected to hold
    // that version and this record, not to be of zero length.
    const QByteArray empty = Record([](jvq::Archive &ar) { WriteObjectLinksOneMany(ar, CObjectLinksOneMany()); });
    EXPECT_EQ(StreamBytes(path, QStringLiteral("@Details/@Folders/@Links")), Bytes({0x00, 0x01}) + empty);
    // Streams that existed are rewritten even when empty; those that never did stay absent.
    EXPECT_EQ(StreamBytes(path, QStringLiteral("@Details/@Folders/@Links#Composites")), Bytes({0x00, 0x01}) + empty);
    EXPECT_TRUE(StreamBytes(path, QStringLiteral("@Details/@Folders/@Links#Groups")).isNull());
}

TEST_F(DetailsStorage, ReadingOldNewerAndDamagedElements)
{
    const QString tooNew = DocumentString(DocStr::FileTooNew);
    const QString invalid = DocumentString(DocStr::FileInvalid);
    // One kind of damage and what should come of it. When failure holds a message the open must be
    // refused with it and check stays unset; when failure is empty the job must open, and check is
    // then called without a test for being set, so such a case has to give one.
    struct Case {
        const char *name;
        std::function<void(DetailsStorage &, const QString &)> damage;
        QString failure; // empty: opens
        std::function<void(DetailsStorage &, CTheDocument &)> check;
    };
    const std::vector<Case> cases = {
        {"no @Details", [](auto &, const QString &p) { DropElement(p, QStringLiteral("@Details")); }, {},
         [](auto &, CTheDocument &r) {
             // A job without its details part still opens, with no fields, folders or match rows:
             // this direct OpenFile does not refuse what is absent altogether.
             EXPECT_EQ(r.GetItemFields().GetCount(), 0);
             EXPECT_TRUE(r.GetFolderIds().empty());
             EXPECT_EQ(r.MatchTable().GetCount(), 0u);
         }},
        {"@Attributes 0x0300",
         [](auto &, const QString &p) { PutStream(p, QStringLiteral("@Details/@Attributes"), Bytes({0x00, 0x03})); },
         tooNew, {}},
        {"@Attributes cut short",
         [](auto &, const QString &p) { PutStream(p, QStringLiteral("@Details/@Attributes"), Bytes({0x00, 0x01, 0x00})); },
         invalid, {}},
        {"@File 0x0200", [](auto &, const QString &p) { PutStream(p, QStringLiteral("@Details/@File"), Bytes({0x00, 0x02})); },
         tooNew, {}},
        {"link wrapper 0x0105 reads",
         [](auto &, const QString &p) {
             QByteArray bytes = StreamBytes(p, QStringLiteral("@Details/@Folders/@Links"));
             // The version is stored low byte first, so changing byte 0 from 00 to 05 makes
             // 0x0105. A higher low byte is still read, and the tree must come out whole.
             bytes[0] = char(0x05);
             PutStream(p, QStringLiteral("@Details/@Folders/@Links"), bytes);
         },
         {},
         [](DetailsStorage &t, CTheDocument &r) { EXPECT_EQ(r.GetParentFolderId(t.c), t.b); }},
        {"link wrapper 0x0201",
         [](auto &, const QString &p) {
             QByteArray bytes = StreamBytes(p, QStringLiteral("@Details/@Folders/@Links#Subjects"));
             // Bytes 01 02 make 0x0201. Here the high byte has gone up from 1 to 2, and the stream
             // is refused as too new although the record behind it is unchanged.
             bytes[0] = char(0x01);
             bytes[1] = char(0x02);
             PutStream(p, QStringLiteral("@Details/@Folders/@Links#Subjects"), bytes);
         },
         tooNew, {}},
        {"a folder tree that loops",
         [](DetailsStorage &t, const QString &p) {
             // The first argument is the member and the second its parent: a lies in d, d in c, c
             // in b and b in a. All four are real folders, so the loop is the one fault.
             CObjectLinksOneMany tree;
             tree.SetOwner(t.a, t.d);
             tree.SetOwner(t.b, t.a);
             tree.SetOwner(t.c, t.b);
             tree.SetOwner(t.d, t.c);
             PutStream(p, QStringLiteral("@Details/@Folders/@Links"), Record([&](jvq::Archive &ar) {
                           ar.WriteUInt16(0x0100);
                           WriteObjectLinksOneMany(ar, tree);
                       }));
         },
         invalid, {}},
        {"a folder its own parent",
         [](DetailsStorage &t, const QString &p) {
             CObjectLinksOneMany tree;
             // The shortest loop: one folder that is both member and parent.
             tree.SetOwner(t.b, t.b);
             PutStream(p, QStringLiteral("@Details/@Folders/@Links"), Record([&](jvq::Archive &ar) {
                           ar.WriteUInt16(0x0100);
                           WriteObjectLinksOneMany(ar, tree);
                       }));
         },
         invalid, {}},
        {"a folder tree member that is no folder",
         [](DetailsStorage &t, const QString &p) {
             CObjectLinksOneMany tree;
             // An empty owner puts a at the top level, which is allowed; the fault is the next
             // row, whose member "S1" is not in the folder list.
             tree.SetOwner(t.a, QString());
             tree.SetOwner(QStringLiteral("S1"), t.a);
             PutStream(p, QStringLiteral("@Details/@Folders/@Links"), Record([&](jvq::Archive &ar) {
                           ar.WriteUInt16(0x0100);
                           WriteObjectLinksOneMany(ar, tree);
                       }));
         },
         invalid, {}},
        {"a folder under a parent that is no folder",
         [](DetailsStorage &t, const QString &p) {
             CObjectLinksOneMany tree;
             tree.SetOwner(t.a, QStringLiteral("gone"));
             PutStream(p, QStringLiteral("@Details/@Folders/@Links"), Record([&](jvq::Archive &ar) {
                           ar.WriteUInt16(0x0100);
                           WriteObjectLinksOneMany(ar, tree);
                       }));
         },
         invalid, {}},
        {"no @Attributes in @Details",
         [](auto &, const QString &p) { DropElement(p, QStringLiteral("@Details/@Attributes")); }, invalid, {}},
        {"two subject fields of one name",
         [](auto &, const QString &p) {
             // The ids differ and the names do not, so it is the repeated name that gets the list
             // refused.
             PutStream(p, QStringLiteral("@Details/@Attributes"), FieldListsWithItemFields({
                 StorageField("L", "Lastname"), StorageField("M", "Lastname")}));
         },
         invalid, {}},
        {"two subject fields of one role",
         [](auto &, const QString &p) {
             // Here both ids and names differ, and the role of the last name is given twice.
             PutStream(p, QStringLiteral("@Details/@Attributes"), FieldListsWithItemFields({
                 StorageField("L", "Lastname", DetailRoleLastName), StorageField("M", "Surname", DetailRoleLastName)}));
         },
         invalid, {}},
        {"@File without @Folders still gives the job values",
         [](auto &, const QString &p) { DropElement(p, QStringLiteral("@Details/@Folders")); }, {},
         [](auto &, CTheDocument &r) {
             // The job's values lie in "@Details/@File" and the subjects in "@Details/@Subjects",
             // so neither goes when "@Folders" is dropped.
             EXPECT_EQ(r.GetFileValues().GetValue(QStringLiteral("J1")), Variant(QStringLiteral("Hill School")));
             EXPECT_EQ(r.GetExtraDetails().values.GetValue(QStringLiteral("X1")), Variant(QStringLiteral("Kim")));
             EXPECT_TRUE(r.GetFolderIds().empty());
             EXPECT_EQ(r.GetItemIds().size(), 3u);
         }},
        {"a folder list without @List reads no links",
         [](auto &, const QString &p) { DropElement(p, QStringLiteral("@Details/@Folders/@List")); }, {},
         [](auto &, CTheDocument &r) {
             // The link streams are still in the file. Without a folder list they have nothing to
             // refer to, so the tables stay empty and the subjects belong nowhere.
             EXPECT_TRUE(r.GetFolderIds().empty());
             EXPECT_TRUE(r.GetItemFolderLinks().IsEmpty());
             EXPECT_TRUE(r.GetItemHomeLinks().IsEmpty());
         }},
        // The subject list and the link tables are parsed while the rest of the job is read:
        // their faults still refuse the open, and a table the read never takes (a job without a
        // folder list links nothing) refuses nothing.
        {"the subject list cut short",
         [](auto &, const QString &p) {
             // The version and the start of the record stay whole and just the last three bytes
             // go, so the fault comes to light during the parse and not at the version check.
             const QByteArray bytes = StreamBytes(p, QStringLiteral("@Details/@Subjects/@List"));
             PutStream(p, QStringLiteral("@Details/@Subjects/@List"), bytes.left(bytes.size() - 3));
         },
         invalid, {}},
        {"the subjects' home folders cut short",
         [](auto &, const QString &p) {
             const QByteArray bytes = StreamBytes(p, QStringLiteral("@Details/@Folders/@Links#SubjectsHome"));
             PutStream(p, QStringLiteral("@Details/@Folders/@Links#SubjectsHome"), bytes.left(bytes.size() - 3));
         },
         invalid, {}},
        // A link stream of a megabyte or more is parsed on a thread of its own.
        {"a large filing stream cut short",
         [](DetailsStorage &t, const QString &p) {
             QByteArray bytes = LargeFilingStream(t.a, t.a);
             // 1 << 20 is 1,048,576 bytes. If the record ever got smaller than that, this case
             // would no longer reach the parse on its own thread, so the size is checked. On
             // failure the lambda returns with the file undamaged.
             ASSERT_GE(bytes.size(), 1 << 20);
             bytes.chop(3);
             PutStream(p, QStringLiteral("@Details/@Folders/@Links#Subjects"), bytes);
         },
         invalid, {}},
        {"a large filing stream read beside a damaged small one",
         [](DetailsStorage &t, const QString &p) {
             PutStream(p, QStringLiteral("@Details/@Folders/@Links#Subjects"), LargeFilingStream(t.a, t.a));
             // Version 0x0100 and then a single byte, too little for a record. The large stream
             // beside it is whole, so the refusal has to come from this small one while the other
             // may still be parsing.
             PutStream(p, QStringLiteral("@Details/@Folders/@Links#Groups"), Bytes({0x00, 0x01, 0x05}));
         },
         invalid, {}},
        {"a large filing stream reads whole",
         [](DetailsStorage &t, const QString &p) {
             PutStream(p, QStringLiteral("@Details/@Folders/@Links#Subjects"), LargeFilingStream(t.a, t.b));
         },
         {},
         [](DetailsStorage &t, CTheDocument &r) {
             // 29999 is odd, so it is filed in a; the 15,000 even ones are in b. The job lists
             // just three subjects, so filing is kept here even for ids that the subject list does
             // not know.
             EXPECT_EQ(r.GetItemFolderLinks().GetSecondsOf(QStringLiteral("S29999")).Items(), std::vector<QString>{t.a});
             EXPECT_EQ(r.GetItemFolderLinks().GetFirstsOf(t.b).Items().size(), 15000u);
         }},
        {"a damaged link stream of a job without a folder list is not read",
         [](auto &, const QString &p) {
             DropElement(p, QStringLiteral("@Details/@Folders/@List"));
             // The same bytes would be a damaged record if they were read. The open succeeds
             // because, without a folder list, the table is not taken.
             PutStream(p, QStringLiteral("@Details/@Folders/@Links#Subjects"), Bytes({0x00, 0x01, 0xFF, 0xFF}));
         },
         {},
         [](auto &, CTheDocument &r) {
             EXPECT_TRUE(r.GetFolderIds().empty());
             EXPECT_TRUE(r.GetItemFolderLinks().IsEmpty());
             EXPECT_EQ(r.GetItemIds().size(), 3u);
         }},
        {"image links to a missing image or folder are dropped",
         [](DetailsStorage &t, const QString &p) {
             CObjectLinksOneMany links;
             // The three rows are one good link, one whose image does not exist and one whose
             // image and folder both do not exist. The first must survive alone, and the open must
             // not fail because of the others.
             links.SetOwner(QStringLiteral("I4"), t.a);
             links.SetOwner(QStringLiteral("I5"), t.a);
             links.SetOwner(QStringLiteral("I4x"), QStringLiteral("gone"));
             PutStream(p, QStringLiteral("@Details/@Folders/@Links#ImagesFolder"), Record([&](jvq::Archive &ar) {
                           ar.WriteUInt16(0x0100);
                           WriteObjectLinksOneMany(ar, links);
                       }));
         },
         {},
         [](DetailsStorage &t, CTheDocument &r) {
             EXPECT_EQ(r.Collections().imagesFolder.GetOwners().Items(), std::vector<QString>{t.a});
             EXPECT_EQ(r.Collections().imagesFolder.GetMembers(t.a).Items(), std::vector<QString>{QStringLiteral("I4")});
         }},
        {"no @Match resets the match table",
         [](auto &, const QString &p) { DropElement(p, QStringLiteral("@Details/@Match")); }, {},
         [](auto &, CTheDocument &r) { EXPECT_EQ(r.MatchTable().GetCount(), 0u); }},
    };
    // Numbers the files case1.vqk, case2.vqk and so on, so each case damages a fresh job of its
    // own.
    int n = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        QString path;
        {
            CTheDocument doc(&app);
            path = SaveFullJob(doc, QStringLiteral("case%1.vqk").arg(++n).toLatin1().constData());
            doc.CloseFile();
        }
        // Runs after the save, as the damage may use the ids a to d, which are new with each
        // SaveFullJob.
        k.damage(*this, path);
        // Read after the damage was done: the comparison below is to show that a refused open
        // leaves the file byte for byte as it found it.
        const QByteArray before = FileBytes(path);
        if (!k.failure.isEmpty()) {
            EXPECT_EQ(OpenFailure(path), k.failure);
            EXPECT_EQ(FileBytes(path), before);
            continue;
        }
        CTheDocument reader(&app);
        reader.SetImageLookup(images);
        ASSERT_TRUE(reader.OpenFile(path, true));
        k.check(*this, reader);
    }
}

// Every save writes the folders and the subjects with their lists: a job this program saved
// last lacks one only when its file is damaged (one changed byte in an element's name is
// enough). It opens read only, the Open command names what is missing, and no save writes
// the job without it. A file of an earlier version of the format (no usage record of this
// program) opens as it always did.
TEST_F(DetailsStorage, AJobOfThisProgramLackingAPartOpensReadOnlyNamingIt)
{
    // Changes one byte of an element's name in the raw file, past the storage functions. Names are
    // kept there as UTF-16, so the search uses those bytes: 18 for the nine characters of
    // "@Subjects".
    const auto flipNameByte = [](const QString &p) {
        QByteArray bytes = FileBytes(p);
        const QString name = QStringLiteral("@Subjects");
        const QByteArray utf16(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
        const qsizetype at = bytes.indexOf(utf16);
        ASSERT_GE(at, 0);
        // The name must occur once, or the changed byte might belong to something else.
        // "@Links#Subjects" does not match, as it has "#" and not "@" before the word.
        ASSERT_EQ(bytes.indexOf(utf16, at + 1), -1);
        // Two bytes on from the "@" lies the low byte of the second character, so "@Subjects"
        // becomes "@Zubjects".
        bytes[at + 2] = 'Z';
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    // Returns a function that does the renaming later, on the file of the case. It keeps the two
    // pointers, not the texts, so both arguments have to be string literals or live as long.
    const auto rename = [](const char *path, const char *to) {
        return [=](const QString &p) { RenameElementAt(p, QString::fromLatin1(path), QString::fromLatin1(to)); };
    };
    // Puts a stream with just a version where a storage was: the name is found but is of the wrong
    // kind, which must count as lacking the part. The element is dropped first, as in PutStorage.
    const auto asStream = [](const char *path) {
        return [=](const QString &p) {
            DropElement(p, QString::fromLatin1(path));
            PutStream(p, QString::fromLatin1(path), Bytes({0x00, 0x01}));
        };
    };
    // One kind of damage and the parts the document must then report, worded and ordered as in the
    // message to the user. A part is named at the highest level lost: without "@Details" the
    // folders and subjects are not listed as well.
    const struct {
        const char *name;
        std::function<void(const QString &)> damage;
        QStringList lacks;
    } cases[] = {
        {"a byte of the subjects' name changed", flipNameByte, {"the subjects (@Details/@Subjects)"}},
        {"@Details renamed", rename("@Details", "@Detailz"), {"the details part (@Details)"}},
        {"@Folders renamed", rename("@Details/@Folders", "@Folderz"), {"the folders (@Details/@Folders)"}},
        {"the subject list renamed",
         rename("@Details/@Subjects/@List", "@Lisz"),
         {"the subject list (@Details/@Subjects/@List)"}},
        {"the folder list gone",
         [](const QString &p) { DropElement(p, QStringLiteral("@Details/@Folders/@List")); },
         {"the folder list (@Details/@Folders/@List)"}},
        {"@Details a stream", asStream("@Details"), {"the details part (@Details)"}},
        {"@Subjects a stream", asStream("@Details/@Subjects"), {"the subjects (@Details/@Subjects)"}},
        {"the subject list a storage",
         [](const QString &p) { PutStorage(p, QStringLiteral("@Details/@Subjects/@List")); },
         {"the subject list (@Details/@Subjects/@List)"}},
        {"both lists gone",
         [](const QString &p) {
             DropElement(p, QStringLiteral("@Details/@Folders/@List"));
             DropElement(p, QStringLiteral("@Details/@Subjects/@List"));
         },
         {"the folder list (@Details/@Folders/@List)", "the subject list (@Details/@Subjects/@List)"}},
    };
    int n = 0;
    // Inside this loop c is the case and hides the folder id c of the fixture.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString path;
        {
            CTheDocument doc(&app);
            path = SaveFullJob(doc, QStringLiteral("damaged%1.vqk").arg(++n).toLatin1().constData());
            doc.CloseFile();
        }
        c.damage(path);
        const QByteArray before = FileBytes(path);
        {
            CTheDocument reader(&app);
            reader.SetImageLookup(images);
            // Emptied before the open, so the comparison below sees the messages of this open and
            // no others.
            app.boxes.clear();
            // Opens the way the Open command does, which shows the message; the direct OpenFile of
            // the other tests gives no such box to look at.
            ASSERT_TRUE(reader.OpenDocumentFile(path));
            EXPECT_TRUE(reader.IsReadOnly());
            EXPECT_EQ(reader.MissingParts(), c.lacks);
            // Joins the parts as the message does: one stands alone, two have " and " between
            // them. A case with three parts would need more than this line.
            const QString lacks = c.lacks.size() == 1 ? c.lacks[0] : c.lacks[0] + QStringLiteral(" and ") + c.lacks[1];
            EXPECT_EQ(app.boxes, QStringList{DocumentString(DocStr::DamagedReadOnly).arg(lacks)});
            EXPECT_TRUE(app.boxes.value(0).contains(QStringLiteral("read only")));
            // Marked as modified so that there is something to save; the save must then throw. The
            // mark is taken off again before the close, so that closing does not have to deal with
            // unsaved changes.
            reader.SetModified();
            EXPECT_THROW(reader.SaveFile(), CMyException);
            reader.SetModified(false);
            EXPECT_TRUE(reader.CloseFile());
        }
        EXPECT_EQ(FileBytes(path), before);

        // Without the usage records and the header's mark the file reads as one of an earlier
        // version: as it is.
        DropElement(path, QStringLiteral("@Usage"));
        ASSERT_NO_FATAL_FAILURE(ClearHeaderMark(path));
        CTheDocument old(&app);
        old.SetImageLookup(images);
        app.boxes.clear();
        ASSERT_TRUE(old.OpenDocumentFile(path));
        EXPECT_FALSE(old.IsReadOnly());
        EXPECT_TRUE(old.MissingParts().isEmpty());
        EXPECT_TRUE(app.boxes.isEmpty()) << app.boxes.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(old.CloseFile());
    }

    // A whole job opens for writing, without a word.
    CTheDocument doc(&app);
    // The counterpart to the cases above: with nothing damaged there must be no message and no
    // read only state, so the check does not fire on a job as it is saved.
    const QString path = SaveFullJob(doc, "whole.vqk");
    doc.CloseFile();
    CTheDocument reader(&app);
    reader.SetImageLookup(images);
    app.boxes.clear();
    ASSERT_TRUE(reader.OpenDocumentFile(path));
    EXPECT_FALSE(reader.IsReadOnly());
    EXPECT_TRUE(reader.MissingParts().isEmpty());
    EXPECT_TRUE(app.boxes.isEmpty());
}

// A new job from a damaged file is read only too, and says what its file lacks; Save as writes
// what it holds to a whole file of its own, and the source is left as it was.
TEST_F(DetailsStorage, ANewJobFromADamagedFileIsReadOnlyUntilSavedAsAnotherFile)
{
    QString path;
    {
        CTheDocument doc(&app);
        path = SaveFullJob(doc, "source.vqk");
        doc.CloseFile();
    }
    DropElement(path, QStringLiteral("@Details/@Subjects/@List"));
    const QByteArray before = FileBytes(path);

    CTheDocument doc(&app);
    doc.SetImageLookup(images);
    app.boxes.clear();
    // This answer is the file that the command starts the new job from, not one to save to; the
    // answer for Save as is queued further down.
    app.fileAnswers.push_back(path);
    doc.OnFileNewFromFile();
    ASSERT_TRUE(doc.IsOpen());
    // The job has the contents of the source but not its name, and it is read only all the same:
    // the lack goes with the contents, not with the path.
    EXPECT_TRUE(doc.IsUntitled());
    EXPECT_TRUE(doc.IsReadOnly());
    EXPECT_EQ(app.boxes, QStringList{DocumentString(DocStr::DamagedReadOnly)
                                         .arg(QStringLiteral("the subject list (@Details/@Subjects/@List)"))});
    // Kept now, because the document forgets the path on Save as; the copy is needed afterwards to
    // check that the temporary file itself was deleted.
    const QString temp = doc.GetTempPath();
    ASSERT_FALSE(temp.isEmpty());

    app.fileAnswers.push_back(Path("salvaged.vqk"));
    doc.OnFileSaveAs();
    EXPECT_TRUE(app.errors.isEmpty()) << app.errors.join(QLatin1Char('\n')).toStdString();
    // Once the job is in a whole file of its own, the new name, the right to write and the empty
    // list of missing parts have to come together.
    EXPECT_EQ(doc.GetPathName(), Path("salvaged.vqk"));
    EXPECT_FALSE(doc.IsReadOnly());
    EXPECT_TRUE(doc.MissingParts().isEmpty());
    EXPECT_TRUE(doc.GetTempPath().isEmpty());
    EXPECT_FALSE(QFile::exists(temp));
    EXPECT_TRUE(doc.CloseFile());
    EXPECT_EQ(FileBytes(path), before);

    CTheDocument reader(&app);
    reader.SetImageLookup(images);
    app.boxes.clear();
    ASSERT_TRUE(reader.OpenDocumentFile(Path("salvaged.vqk")));
    EXPECT_FALSE(reader.IsReadOnly());
    EXPECT_TRUE(app.boxes.isEmpty());
    // Folders a to d and the job's values were not damaged, so they must be in the new file. The
    // subject list was lost in the source, and Save as writes a list again, which is why this open
    // gives no message.
    EXPECT_EQ(reader.GetFolderIds().size(), 4u);
    EXPECT_EQ(reader.GetFileValues().GetValue(QStringLiteral("J1")), Variant(QStringLiteral("Hill School")));
}

TEST_F(DetailsStorage, AStoredFieldWithAnEmptyIdGetsANewOne)
{
    QString path;
    {
        CTheDocument doc(&app);
        path = SaveFullJob(doc, "ids.vqk");
        doc.CloseFile();
    }
    CDetailsFields noId;
    // The same list is written below for the job and for the subjects, so two fields in one file
    // have an empty id.
    noId.Add(StorageField("", "Nameless"));
    PutStream(path, QStringLiteral("@Details/@Attributes"), Record([&](jvq::Archive &ar) {
                  ar.WriteUInt16(0x0100);
                  WriteDetailsFields(ar, noId);
                  WriteDetailsFields(ar, CDetailsFields());
                  WriteDetailsFields(ar, noId);
                  WriteDetailsFields(ar, CDetailsFields());
                  WriteDetailsTags(ar, CDetailsTags());
                  WriteDetailsTags(ar, CDetailsTags());
              }));
    CTheDocument reader(&app);
    ASSERT_TRUE(reader.OpenFile(path, true));
    ASSERT_EQ(reader.GetFileFields().GetCount(), 1);
    EXPECT_EQ(reader.GetFileFields().GetAt(0).name, QStringLiteral("Nameless"));
    EXPECT_EQ(reader.GetFileFields().GetAt(0).id.size(), 25);
    // Each empty id must get a new one of its own: were both given the same, fields of different
    // lists could not be told apart by id.
    EXPECT_NE(reader.GetFileFields().GetAt(0).id, reader.GetItemFields().GetAt(0).id);
}

TEST_F(DetailsStorage, WithoutAMatchTableEachImageGetsAnUnmatchedRow)
{
    QString path;
    {
        CTheDocument doc(&app);
        path = SaveFullJob(doc, "nomatch.vqk");
        doc.CloseFile();
    }
    DropElement(path, QStringLiteral("@Details/@Match"));
    // Unlike the images of the fixture, these can list their numbers, which is what the rebuilding
    // of the table needs. With the plain ones the table stays empty, as in the case of a dropped
    // "@Match" above.
    auto numbered = std::make_shared<NumberedImages>();
    numbered->Add(2);
    numbered->Add(4);
    numbered->Add(6);
    CTheDocument reader(&app);
    reader.SetImageLookup(numbered);
    ASSERT_TRUE(reader.OpenFile(path, true));
    std::vector<std::int32_t> numbers;
    for (const CMatchTable::MATCH &row : reader.MatchTable().Rows()) {
        numbers.push_back(row.number);
        EXPECT_FALSE(row.IsMatched());
    }
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{2, 4, 6}));
    // The rows were made by the open and not by the user, so they must not count as a change.
    EXPECT_FALSE(reader.IsModified());
}

// The job's graphics part: its life with its job, the "@Graphics" part in a real job file,
// update, removal and purge, the file search and loading for display and print.

#include "GraphicsJobTestSupport.h"

#include "document/DocumentStrings.h"
#include "document/details/Details.h"
#include "engine/imaging/VectorPicture.h"
#include "images/ImagesList.h"
#include "images/JobImageLinks.h"
#include "images/JobImages.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

using namespace graphicstest;
using namespace picturetest;

namespace {

// Takes a job's graphics through whole life cycles: pictures are stored, saved, closed, opened
// again and loaded for display or print. UpdateGraphic writes a stream and a list entry, and
// LoadGraphic fills one of two caches, one for display and one for print. The tests therefore look
// in three places, the list, the caches and the streams of the saved file. Failures are produced
// by putting a counting storage in front of the real one or by rewriting streams in a closed job.
// A refused update shows up in app.errors, while a failed open throws.
GRAPHIC_IMAGES Vector()
{
    auto object = std::make_shared<jvqImage::VectorPicture>();
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(object->LoadBytes(TestSvg()), S_OK);
    return MakeObjectGraphic(object);
}

// The body is empty: the job, the application, the search options and the folder the tests use
// come with the base fixture, and this class gives the tests their suite name.
class JobGraphicsPart : public GraphicsJob
{
};

TEST_F(JobGraphicsPart, TheJobKeepsOneGraphicsPartThatCloseAndNewReset)
{
    // The reference is kept through close, open and new. The address checks below show that the
    // part is emptied and refilled in place, so a reference held elsewhere stays valid for the
    // life of the job.
    JobGraphics &graphics = JobGraphics::Of(*doc);
    EXPECT_EQ(&doc->Part<JobGraphics>(), &graphics);
    const CTheDocument &readOnly = *doc;
    EXPECT_EQ(&JobGraphics::Of(readOnly), &graphics);
    // The search paths are the options the part was made with.
    options->paths = {QStringLiteral("@+ logos")};
    // The job's title is Smith, so "@+ logos" leads to the folder "Smith logos". The option was
    // changed after the part was made, and the part must still see it.
    const QString logo = WritePicture(QStringLiteral("Smith logos/logo.png"), RedBlue());
    EXPECT_EQ(QFileInfo(graphics.FindGraphicFile(QStringLiteral("logo.png"))).absoluteFilePath(),
              QFileInfo(logo).absoluteFilePath());

    const QString g1 = QStringLiteral("G1");
    graphics.UpdateGraphic(g1, MakeBitmapGraphic(MakePicture(RedBlue())), QString());
    // Puts the graphic in the display cache; without this load, the check after the close that the
    // cache has lost it would prove nothing.
    ASSERT_TRUE(graphics.LoadGraphic(g1, false).IsLoaded());
    ASSERT_TRUE(doc->SaveFile());

    // Close empties the part; the job keeps the same one.
    ASSERT_TRUE(doc->CloseFile());
    EXPECT_EQ(&JobGraphics::Of(*doc), &graphics);
    EXPECT_TRUE(graphics.GetGraphicsList().Entries().empty());
    EXPECT_FALSE(graphics.GetGraphicCache(false).Contains(g1));

    // Open fills that same part from the file.
    ASSERT_TRUE(doc->OpenFile(jobPath, false));
    EXPECT_EQ(&JobGraphics::Of(*doc), &graphics);
    EXPECT_TRUE(graphics.GetGraphicsList().Contains(g1));
    EXPECT_TRUE(graphics.LoadGraphic(g1, false).IsLoaded());

    // New starts it empty.
    ASSERT_TRUE(doc->NewFile());
    EXPECT_EQ(&JobGraphics::Of(*doc), &graphics);
    EXPECT_TRUE(graphics.GetGraphicsList().Entries().empty());
    EXPECT_FALSE(graphics.LoadGraphic(g1, false).IsLoaded());

    // Each job has its own, with the options it was made with: none here.
    CTheDocument other(&app);
    InstallGraphicsJobPart(other);
    // NewFile emptied the first job in memory only. The file on disk still holds G1 from the save,
    // and this second job reads it from there.
    ASSERT_TRUE(other.OpenFile(jobPath, true));
    JobGraphics &others = JobGraphics::Of(other);
    EXPECT_NE(&others, &graphics);
    EXPECT_TRUE(others.GetGraphicsList().Contains(g1));
    // The logo lies in "Smith logos", which is reached only through a search path, and this job
    // was installed with none.
    EXPECT_TRUE(others.FindGraphicFile(QStringLiteral("logo.png")).isEmpty());
}

TEST_F(JobGraphicsPart, EveryFormComesBackFromTheJobFileForDisplayAndPrint)
{
    const QImage pixels = RedBlue();
    // The file holds the same pixels as the stored pictures, so REF, which prints from the file,
    // can be compared with the same image as the rest.
    WritePicture(QStringLiteral("logo.png"), pixels);
    const auto mask = MakePicture(imaging_fixtures::Gradient(40, 20).convertToFormat(QImage::Format_Grayscale8));
    struct Row
    {
        QString id;
        GRAPHIC_IMAGES images;
        QString file;
    };
    // One row for each form: colour, mask, reference to a file, embedded bitmap and vector
    // picture. REF alone has a file name, so it alone needs logo.png for print.
    const std::vector<Row> rows = {
        {QStringLiteral("COLOUR"), MakeBitmapGraphicWithColour(MakePicture(pixels), 0x0000FF), QString()},
        {QStringLiteral("MASK"), MakeBitmapGraphicWithMask(MakePicture(pixels), mask), QString()},
        {QStringLiteral("REF"), MakeBitmapGraphicWithColour(MakePicture(pixels), 0xFF0000), QStringLiteral("logo.png")},
        {QStringLiteral("EMBED"), MakeBitmapGraphic(MakePicture(pixels)), QString()},
        {QStringLiteral("VECTOR"), Vector(), QString()},
    };
    for (const Row &row : rows)
        JobGraphics::Of(*doc).UpdateGraphic(row.id, row.images, row.file);
    // UpdateGraphic reports a failure to the application and does not throw, so the loop above
    // would pass over it silently without this check.
    EXPECT_TRUE(app.errors.isEmpty());
    ASSERT_TRUE(doc->SaveFile());
    ASSERT_TRUE(doc->CloseFile());
    // "@List" is the wrapper version and the list record.
    EXPECT_EQ(jobtest::StreamBytes(jobPath, QStringLiteral("@Graphics/@List")).left(7).toHex(' '),
              QByteArray("00 01 00 01 05 00 00"));

    // A new document starts with empty caches, so whatever is loaded below has come from the saved
    // file.
    auto second = Reopen();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id.toStdString());
        EXPECT_EQ(JobGraphics::Of(*second).GetGraphicFileName(row.id), row.file);
        for (bool print : {false, true}) {
            SCOPED_TRACE(print ? "print" : "display");
            const GRAPHIC_CACHE_ENTRY loaded = JobGraphics::Of(*second).LoadGraphic(row.id, print);
            ASSERT_EQ(loaded.kind, row.images.kind);
            ASSERT_TRUE(loaded.frame);
            // A vector graphic has no bitmap, so its source bytes are compared and the bitmap
            // checks, which would use a null pointer, are passed over.
            if (row.images.kind == GraphicKindVector) {
                EXPECT_EQ(loaded.object->Bytes(), row.images.object->Bytes());
                continue;
            }
            EXPECT_EQ(PicturePixels(loaded.bitmap), pixels) << "the draft budget is 0: the draft is whole";
            EXPECT_EQ(loaded.transparentColour, row.images.transparentColour);
            EXPECT_EQ(bool(loaded.mask), bool(row.images.mask));
            // The loaded bitmap must carry a mask when the record has either a colour or a mask of
            // its own, and none for the plain EMBED row.
            EXPECT_EQ(bool(loaded.bitmap->GetMaskBitmap()), row.images.transparentColour != -1 || bool(row.images.mask));
            EXPECT_EQ(loaded.file, row.file);
        }
    }
    // The referenced graphic printed from its file, found beside the job.
    EXPECT_EQ(QFileInfo(JobGraphics::Of(*second).LoadGraphic(QStringLiteral("REF"), true).path),
              QFileInfo(dir.filePath(QStringLiteral("logo.png"))));
}

TEST_F(JobGraphicsPart, UpdateKeepsMaskAndValueAndDropsOnlyTheDisplayEntry)
{
    // Sets a list entry alone, with no stream behind it, to give the graphic a mask and a value
    // that UpdateGraphic has no parameters for.
    JobGraphics::Of(*doc).GetGraphicsList().Set(QStringLiteral("G1"),
                                                GRAPHIC{QStringLiteral("old.png"), QStringLiteral("m"), 9});
    JobGraphics::Of(*doc).UpdateGraphic(QStringLiteral("G1"), MakeBitmapGraphic(MakePicture(4, 4)), QString());
    // Clears the flag the first update raised, so that the later check speaks for the second
    // update alone.
    doc->SetModified(false);
    // Fills both caches with the 4 by 4 picture, so the next update has an old entry to drop or
    // keep in each.
    ASSERT_TRUE(JobGraphics::Of(*doc).LoadGraphic(QStringLiteral("G1"), false).IsLoaded());
    ASSERT_TRUE(JobGraphics::Of(*doc).LoadGraphic(QStringLiteral("G1"), true).IsLoaded());

    JobGraphics::Of(*doc).UpdateGraphic(QStringLiteral("G1"), MakeBitmapGraphic(MakePicture(8, 6)),
                                        QStringLiteral("new.png"));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(JobGraphics::Of(*doc).GetGraphicsList().Get(QStringLiteral("G1")),
              (GRAPHIC{QStringLiteral("new.png"), QStringLiteral("m"), 9}));
    // The update drops the display entry, so the next display load reads the new picture, 8 wide.
    // The print entry stays as it is; AfterPrint is what empties that cache.
    EXPECT_FALSE(JobGraphics::Of(*doc).GetGraphicCache(false).Contains(QStringLiteral("G1")));
    EXPECT_TRUE(JobGraphics::Of(*doc).GetGraphicCache(true).Contains(QStringLiteral("G1")));
    EXPECT_EQ(JobGraphics::Of(*doc).LoadGraphic(QStringLiteral("G1"), false).bitmap->GetWidth(), 8);

    // An id that is new to the list gets an empty mask and the value 0, as there is no earlier
    // entry to take them from.
    JobGraphics::Of(*doc).UpdateGraphic(QStringLiteral("G2"), MakeBitmapGraphic(MakePicture(2, 2)), QString());
    EXPECT_EQ(JobGraphics::Of(*doc).GetGraphicsList().Get(QStringLiteral("G2")), (GRAPHIC{QString(), QString(), 0}));
}

TEST_F(JobGraphicsPart, AFailedWriteKeepsTheOldGraphicAndShowsOneError)
{
    JobGraphics::Of(*doc).UpdateGraphic(QStringLiteral("G1"),
                                        MakeBitmapGraphic(MakePicture(imaging_fixtures::Gradient(30, 20))), QString());
    // Reads the full picture from the stream itself, so the comparison after the failed write
    // cannot be met by a cached copy.
    const QImage before = PicturePixels(JobGraphics::Of(*doc).ReadGraphicStream(QStringLiteral("G1"), true).bitmap);
    ASSERT_FALSE(before.isNull());
    doc->SetModified(false);

    // The stream opens with five fields: version, kind, colour, a 16-bit number and the draft's
    // length. Failing after five writes thus strikes in the picture data, when the new stream is
    // only partly written. The counters are shared with the storage, so the test can change them
    // later.
    auto counters = std::make_shared<StorageCounters>();
    counters->writesBeforeFailure = 5; // the header and the first length go through
    CTheDocument &job = *doc;
    // The wrapper is built around the job's real storage each time the part opens it, so the
    // writes that do succeed reach the real file.
    JobGraphics::Of(*doc).SetGraphicsStorageForTests([&job, counters](bool create) -> IStoragePtr {
        return std::make_shared<CountingStorage>(job.OpenStorage(job.RootStorage(), QStringLiteral("@Graphics"), create),
                                                 counters);
    });
    JobGraphics::Of(*doc).UpdateGraphic(QStringLiteral("G1"), MakeBitmapGraphic(MakePicture(50, 50)),
                                        QStringLiteral("other.png"));
    // The user sees one message, and the job is neither marked as changed nor given the new file
    // name: the list entry must not change before the stream is complete.
    EXPECT_EQ(app.errors.size(), 1);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(JobGraphics::Of(*doc).GetGraphicFileName(QStringLiteral("G1")).isEmpty());
    // Ends the failure, so that the checks below use a storage that works as usual.
    counters->failWrites = false;
    counters->writesBeforeFailure = -1;
    EXPECT_EQ(PicturePixels(JobGraphics::Of(*doc).ReadGraphicStream(QStringLiteral("G1"), true).bitmap), before);
    // Lists what is left under "@Graphics". Graphic streams are named "-" plus the id, and names
    // starting with "@", such as "@List" and "@Links", belong to the part itself.
    const IStoragePtr storage = JobGraphics::Of(*doc).OpenGraphicsStorage(false);
    std::vector<STATSTG> elements;
    ASSERT_TRUE(SUCCEEDED(storage->EnumElements(elements)));
    // Neither the half-written stream nor an old one moved aside is left.
    for (const STATSTG &element : elements)
        EXPECT_TRUE(element.name == QStringLiteral("-G1") || element.name.startsWith(u'@'))
            << element.name.toStdString();
}

TEST_F(JobGraphicsPart, AReadOnlyJobRefusesAnUpdateWithOneError)
{
    JobGraphics::Of(*doc).UpdateGraphic(QStringLiteral("G1"), MakeBitmapGraphic(MakePicture(6, 6)), QString());
    ASSERT_TRUE(doc->SaveFile());
    auto readOnly = Reopen(true);
    // Starts the count afresh, so the two errors expected below belong to the two updates: one of
    // a graphic the job has and one of a new id.
    app.errors.clear();
    JobGraphics::Of(*readOnly).UpdateGraphic(QStringLiteral("G1"), MakeBitmapGraphic(MakePicture(9, 9)),
                                             QStringLiteral("x.png"));
    JobGraphics::Of(*readOnly).UpdateGraphic(QStringLiteral("G2"), MakeBitmapGraphic(MakePicture(9, 9)), QString());
    EXPECT_EQ(app.errors.size(), 2);
    EXPECT_FALSE(readOnly->IsModified());
    EXPECT_FALSE(JobGraphics::Of(*readOnly).GetGraphicsList().Contains(QStringLiteral("G2")));
    // Loads for print, which takes the full picture: the width of 6 shows that the saved stream
    // was not replaced by the 9 by 9 picture.
    EXPECT_EQ(JobGraphics::Of(*readOnly).LoadGraphic(QStringLiteral("G1"), true).bitmap->GetWidth(), 6);
}

TEST_F(JobGraphicsPart, RemovingAnUnknownIdChangesNothing)
{
    JobGraphics::Of(*doc).UpdateGraphic(QStringLiteral("G1"), MakeBitmapGraphic(MakePicture(3, 3)), QString());
    // The update marked the job as changed; clearing that shows whether removing an unknown id
    // marks it again.
    doc->SetModified(false);
    JobGraphics::Of(*doc).RemoveGraphic(QStringLiteral("NOPE"));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(JobGraphics::Of(*doc).GetGraphicsList().Contains(QStringLiteral("G1")));

    JobGraphics::Of(*doc).RemoveGraphic(QStringLiteral("G1"));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(JobGraphics::Of(*doc).GetGraphicsList().Contains(QStringLiteral("G1")));
    EXPECT_FALSE(JobGraphics::Of(*doc).LoadGraphic(QStringLiteral("G1"), false).IsLoaded());
    // Kind 0 means that there is no stream to read. Removal must take the stream as well as the
    // list entry and the cached picture, which the two checks before this cover.
    EXPECT_EQ(JobGraphics::Of(*doc).ReadGraphicStreamKind(QStringLiteral("G1")), 0u);
}

TEST_F(JobGraphicsPart, ASaveRemovesOnlyGraphicsThatFellOutOfUse)
{
    // GetDetailsDef is read into a local definition, so the new field counts only once
    // SetDetailsDef hands it back. The field F1 holds a graphic's id for each image, and this is
    // how an image uses a graphic.
    DETAILSDEF definition = doc->GetDetailsDef();
    CDetailsFields::FIELD field;
    field.id = QStringLiteral("F1");
    field.name = QStringLiteral("Crest");
    field.type = DetailFieldGraphic;
    definition.imageFields.Add(field);
    doc->SetDetailsDef(definition);
    for (const char *id : {"A", "B"}) {
        CImagesList::IMAGE image;
        image.id = QString::fromLatin1(id);
        // The numbers follow from the letters: A gives 1 and B gives 2.
        image.number = id[0] - 'A' + 1;
        JobImages::Of(*doc).GetImagesList().Add(image);
    }
    // An empty graphic stores a set of values without F1, so the image no longer uses any graphic.
    auto setValue = [&](const char *image, const QString &graphic) {
        CDetailsValues values;
        if (!graphic.isEmpty())
            values.SetValue(QStringLiteral("F1"), Variant(graphic));
        JobImageLinks::Of(*doc).SetImageDetailValues(QString::fromLatin1(image), values);
    };
    setValue("A", QStringLiteral("G1"));
    setValue("B", QStringLiteral("G2"));
    for (const char *id : {"G1", "G2"})
        JobGraphics::Of(*doc).UpdateGraphic(QString::fromLatin1(id), MakeBitmapGraphic(MakePicture(3, 3)), QString());
    // As the job stands when it is opened.
    JobGraphics::Of(*doc).RefreshUsedGraphics();
    // This set is the state a save compares with. RefreshUsedGraphics must run after the values
    // are set, or G1 would never count as used and could not fall out of use.
    EXPECT_EQ(JobGraphics::Of(*doc).GetUsedGraphicIds(),
              (std::set<QString>{QStringLiteral("G1"), QStringLiteral("G2")}));

    // Used before were G1 and G2; now only G2 is, so the save removes G1. G3 is not used by any
    // image either, but it was not in the earlier set and so has not fallen out of use: it stays.
    setValue("A", QString());
    JobGraphics::Of(*doc).UpdateGraphic(QStringLiteral("G3"), MakeBitmapGraphic(MakePicture(3, 3)), QString());
    ASSERT_TRUE(doc->SaveFile());
    EXPECT_FALSE(JobGraphics::Of(*doc).GetGraphicsList().Contains(QStringLiteral("G1")));
    EXPECT_TRUE(JobGraphics::Of(*doc).GetGraphicsList().Contains(QStringLiteral("G2")));
    EXPECT_TRUE(JobGraphics::Of(*doc).GetGraphicsList().Contains(QStringLiteral("G3")));
    ASSERT_TRUE(doc->CloseFile());
    // A null result means that the stream does not exist. The file is read after the close, so
    // this checks what the save really left on disk.
    EXPECT_TRUE(jobtest::StreamBytes(jobPath, QStringLiteral("@Graphics/-G1")).isNull());
    EXPECT_FALSE(jobtest::StreamBytes(jobPath, QStringLiteral("@Graphics/-G2")).isNull());
    EXPECT_FALSE(jobtest::StreamBytes(jobPath, QStringLiteral("@Graphics/-G3")).isNull());
}

// Replaces one stream of "@Graphics" in the saved job.
void PutGraphicsStream(const QString &path, const QString &name, const QByteArray &bytes)
{
    std::shared_ptr<IStorage> root, part;
    // The root is opened transacted, so nothing reaches the file before the commit at the end.
    // STGM_CREATE below replaces the stream if it is already there.
    ASSERT_TRUE(SUCCEEDED(StgOpenStorage(path, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root)));
    ASSERT_TRUE(SUCCEEDED(root->OpenStorage(QStringLiteral("@Graphics"), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, part)));
    std::shared_ptr<IStream> stream;
    ASSERT_TRUE(SUCCEEDED(part->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream)));
    std::uint32_t written = 0;
    ASSERT_TRUE(SUCCEEDED(stream->Write(bytes.constData(), std::uint32_t(bytes.size()), &written)));
    // The stream and then its storage are released before the commit, so nothing below the root is
    // still open when the change is made final.
    stream.reset();
    part.reset();
    ASSERT_TRUE(SUCCEEDED(root->Commit(STGC_DEFAULT)));
}

TEST_F(JobGraphicsPart, DamagedPartsFailTheOpenWithTheirMessage)
{
    // Saves a sound, empty job as the pattern for every row. Closing it lets go of the file before
    // it is copied.
    ASSERT_TRUE(doc->SaveFile());
    ASSERT_TRUE(doc->CloseFile());
    struct Row
    {
        const char *name;
        const char *stream;
        QByteArray bytes;
        int message;
    };
    // The kind of damage decides the message. A wrapper version of 0x0200 counts as too new,
    // whatever follows it. An id with a colon, or a list that promises three entries and holds
    // none, makes the file invalid.
    const Row rows[] = {
        {"list wrapper 0x0200", "@List", Bytes().u16(0x0200).u16(0x0100).u32(0).b, DocStr::FileTooNew},
        {"links wrapper 0x0200", "@Links", Bytes().u16(0x0200).u16(0x0100).u32(0).b, DocStr::FileTooNew},
        {"unsafe id", "@List", Bytes().u16(0x0100).u16(0x0100).u32(1).id("a:b").graphic("f", "", 0).b,
         DocStr::FileInvalid},
        {"short list", "@List", Bytes().u16(0x0100).u16(0x0100).u32(3).b, DocStr::FileInvalid},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row damages a copy of its own, named after the row: "short list" becomes
        // "short_list.vqk". The saved job stays whole for the next row.
        const QString copy = dir.filePath(QString::fromLatin1(row.name).replace(u' ', u'_') + QStringLiteral(".vqk"));
        ASSERT_TRUE(QFile::copy(jobPath, copy));
        PutGraphicsStream(copy, QString::fromLatin1(row.stream), row.bytes);
        CTheDocument job(&app);
        InstallGraphicsJobPart(job);
        try {
            job.OpenFile(copy, false);
            ADD_FAILURE() << "opened";
        } catch (const CMyException &e) {
            EXPECT_EQ(e.message(), DocumentString(row.message));
        }
        // After a failed open the part must be empty, with no entries left over from the list it
        // was reading.
        EXPECT_TRUE(JobGraphics::Of(job).GetGraphicsList().Entries().empty());
    }
}

// ---- file search ----------------------------------------------------------------------

TEST_F(JobGraphicsPart, GraphicFilesAreSearchedInTheirOrder)
{
    // One picture is enough for all files, because only the path that is found matters here.
    const QImage pixels = imaging_fixtures::Gradient(4, 4);
    options->paths = {QStringLiteral("\\\\server"), QStringLiteral("C:logos"), QStringLiteral("@+ logos"),
                      QStringLiteral(".\\logos")};
    // The files of earlier rows stay in the folder, so each row uses a base name of its own and
    // cannot find what another row wrote.
    struct Row
    {
        const char *name;
        std::vector<const char *> files; // written, in the job's folder
        const char *asked;
        const char *found; // relative to the job's folder; empty: nothing
    };
    // Where a row writes several files, the found column names the winner and the others are
    // decoys. "C:logos" is an ordinary folder name on this system, and b.png is put there to show
    // that it is not searched. For a name without an extension, the extension outranks the folder:
    // logo.JPG in the last folder, "Smith#images", wins over logo.JPEG in the job's folder, which
    // is searched earlier. Every folder is thus tried with one extension before the next extension
    // is.
    const Row rows[] = {
        {"@+ is the job's title", {"Smith logos/a.png", "a.png"}, "a.png", "Smith logos/a.png"},
        {"drive-relative entries are skipped", {"C:logos/b.png", "b.png"}, "b.png", "b.png"},
        {"a leading dot is the job's folder", {"logos/c.png", "Smith#graphics/c.png"}, "c.png", "logos/c.png"},
        {"the job's folder before its own folders", {"d.png", "Smith#graphics/d.png"}, "d.png", "d.png"},
        {"#graphics before #images", {"Smith#graphics/e.png", "Smith#images/e.png"}, "e.png", "Smith#graphics/e.png"},
        {"#images last", {"Smith#images/f.png"}, "f.png", "Smith#images/f.png"},
        {"another system's path by its name", {"g.png"}, "C:\\Art\\g.png", "g.png"},
        {"letter case of another system", {"h.JPG"}, "h.jpg", "h.JPG"},
        {"JPG before JPEG", {"Smith#images/logo.JPG", "logo.JPEG"}, "logo", "Smith#images/logo.JPG"},
        {"then JPEG", {"Smith#images/k.JPEG", "k.PNG"}, "k", "Smith#images/k.JPEG"},
        {"then PNG", {"Smith#images/m.PNG", "m.TIF"}, "m", "Smith#images/m.PNG"},
        {"then TIF", {"Smith#graphics/n.TIF"}, "n", "Smith#graphics/n.TIF"},
        {"nothing", {}, "missing.png", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        for (const char *file : row.files)
            WritePicture(QString::fromLatin1(file), pixels);
        const QString found = JobGraphics::Of(*doc).FindGraphicFile(QString::fromLatin1(row.asked));
        if (*row.found == 0) {
            EXPECT_TRUE(found.isEmpty()) << found.toStdString();
        } else {
            EXPECT_EQ(QFileInfo(found).absoluteFilePath(), QFileInfo(dir.filePath(QString::fromLatin1(row.found))).absoluteFilePath());
        }
    }
    // An existing absolute path is itself.
    const QString absolute = WritePicture(QStringLiteral("elsewhere/p.png"), pixels);
    // The path must come back as the same text, so it is compared as a string and not through
    // QFileInfo.
    EXPECT_EQ(JobGraphics::Of(*doc).ResolveGraphicPath(absolute), absolute);
}

// ---- loading --------------------------------------------------------------------------

TEST_F(JobGraphicsPart, LoadingForDisplayAndPrint)
{
    // Allows the draft 300 bytes, or 100 pixels. The 60 by 30 picture has to shrink to about 14 by
    // 7 to fit, which keeps it within the width of 20 checked below.
    doc->SetPreviewBitmapSize(10 * 10 * 3);
    const QImage pixels = RedBlue(60, 30);
    const QString file = WritePicture(QStringLiteral("art/logo.png"), pixels);
    const auto mask = MakePicture(imaging_fixtures::Gradient(60, 30).convertToFormat(QImage::Format_Grayscale8));

    JobGraphics::Of(*doc).UpdateGraphic(QStringLiteral("REF"),
                                        MakeBitmapGraphicWithColour(MakePicture(pixels), 0x0000FF), file);
    JobGraphics::Of(*doc).UpdateGraphic(QStringLiteral("MASKED"), MakeBitmapGraphicWithMask(MakePicture(pixels), mask),
                                        file);
    // gone.png is never written, so this graphic has a draft in its stream but no file to print
    // from.
    JobGraphics::Of(*doc).UpdateGraphic(QStringLiteral("GONE"), MakeBitmapGraphic(MakePicture(pixels)),
                                        dir.filePath(QStringLiteral("gone.png")));
    JobGraphics::Of(*doc).UpdateGraphic(QStringLiteral("EMBED"), MakeBitmapGraphic(MakePicture(pixels)), QString());
    JobGraphics::Of(*doc).UpdateGraphic(QStringLiteral("VECTOR"), Vector(), QString());
    // A record whose stream was lost: its file prints without transparency.
    JobGraphics::Of(*doc).GetGraphicsList().Set(QStringLiteral("NOSTREAM"), GRAPHIC{file, QString(), 0});

    // Display reads the draft once, then the cache.
    auto counters = std::make_shared<StorageCounters>();
    // The counting storage is installed after the updates, so that only the loads below are
    // counted.
    CTheDocument &job = *doc;
    JobGraphics::Of(*doc).SetGraphicsStorageForTests([&job, counters](bool create) -> IStoragePtr {
        return std::make_shared<CountingStorage>(job.OpenStorage(job.RootStorage(), QStringLiteral("@Graphics"), create),
                                                 counters);
    });
    const GRAPHIC_CACHE_ENTRY shown = JobGraphics::Of(*doc).LoadGraphic(QStringLiteral("REF"), false);
    ASSERT_EQ(shown.kind, 1);
    EXPECT_LE(shown.bitmap->GetWidth(), 20);
    EXPECT_EQ(shown.path, file);
    // The count after the first load is kept; the second load must return the same bitmap object
    // without raising it, which shows that it came from the cache.
    const int reads = counters->pictureReads;
    EXPECT_GT(reads, 0);
    EXPECT_EQ(JobGraphics::Of(*doc).LoadGraphic(QStringLiteral("REF"), false).bitmap, shown.bitmap);
    EXPECT_EQ(counters->pictureReads, reads);

    // The columns describe the result of a print load. A null fileText leaves the file text
    // unchecked, as -2 does for the colour.
    struct Row
    {
        const char *id;
        int kind;
        int width;           // of the printed bitmap; 0 for none
        std::int32_t colour; // -2: not checked
        bool mask;
        const char *fileText;
        bool cached;
    };
    // The rows keep pointers into this string, so it must stay alive and unchanged until the loop
    // is done.
    const std::string fileText = file.toStdString();
    // REF and MASKED take their pixels from the file but their colour or mask from the stream.
    // EMBED and VECTOR come from the stream alone. NOSTREAM has only the file and so no
    // transparency, and GONE gives nothing, since its draft must not be printed in place of the
    // full picture.
    const Row rows[] = {
        {"REF", 1, 60, 0x0000FF, false, fileText.c_str(), true},
        {"MASKED", 1, 60, -1, true, fileText.c_str(), true},
        {"GONE", 0, 0, -2, false, nullptr, false},
        {"EMBED", 1, 60, -1, false, "", true},
        {"VECTOR", 2, 0, -1, false, "", true},
        {"NOSTREAM", 1, 60, -1, false, fileText.c_str(), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id);
        const QString id = QString::fromLatin1(row.id);
        const GRAPHIC_CACHE_ENTRY printed = JobGraphics::Of(*doc).LoadGraphic(id, true);
        EXPECT_EQ(printed.kind, row.kind);
        // GONE and VECTOR have no bitmap, and this guard keeps the check from following a null
        // pointer.
        if (row.width) {
            EXPECT_EQ(printed.bitmap->GetWidth(), row.width);
        }
        if (row.colour != -2) {
            EXPECT_EQ(printed.transparentColour, row.colour);
        }
        EXPECT_EQ(bool(printed.mask), row.mask);
        if (row.kind == GraphicKindBitmap) {
            EXPECT_EQ(bool(printed.bitmap->GetMaskBitmap()), row.colour != -1 || row.mask);
        }
        if (row.fileText) {
            EXPECT_EQ(printed.file.toStdString(), row.fileText);
        }
        // A print load that failed is not cached, so the next attempt looks for the file again.
        EXPECT_EQ(JobGraphics::Of(*doc).GetGraphicCache(true).Contains(id), row.cached);
    }
    // A missing referenced file still shows its draft, and keeps its file text.
    const GRAPHIC_CACHE_ENTRY gone = JobGraphics::Of(*doc).LoadGraphic(QStringLiteral("GONE"), false);
    EXPECT_EQ(gone.kind, 1);
    EXPECT_EQ(JobGraphics::Of(*doc).LoadGraphic(QStringLiteral("GONE"), true).file,
              dir.filePath(QStringLiteral("gone.png")));

    doc->AfterPrint();
    // The print cache lives for one print job only: AfterPrint empties it, and the next print
    // reads the files anew.
    EXPECT_EQ(JobGraphics::Of(*doc).GetGraphicCache(true).Count(), 0u);
}

TEST_F(JobGraphicsPart, PicturesAskedForByFileNameAreReloadedWhenTheFileChanges)
{
    const QString file = WritePicture(QStringLiteral("badge.png"), imaging_fixtures::Gradient(10, 8));
    // No list entry is called "badge", so the text is taken as a file name and the known
    // extensions are tried on it. The entry keeps the text that was asked for in file and the
    // place where it was found in path.
    const GRAPHIC_CACHE_ENTRY first = JobGraphics::Of(*doc).LoadGraphic(QStringLiteral("badge"), false);
    ASSERT_EQ(first.kind, 1);
    EXPECT_EQ(first.file, QStringLiteral("badge"));
    EXPECT_EQ(QFileInfo(first.path).fileName(), QStringLiteral("badge.png"));
    // The file's time is kept with the entry. A later load compares it with the file on disk to
    // decide whether the cached picture still holds.
    EXPECT_NE(JobGraphics::Of(*doc).GetGraphicCache(false).GetFileTime(QStringLiteral("badge")), 0);
    // The print load must return the very same bitmap object, not a second copy decoded from the
    // file.
    EXPECT_EQ(JobGraphics::Of(*doc).LoadGraphic(QStringLiteral("badge"), true).bitmap, first.bitmap);

    // The same size, written within the same second: only the nanoseconds differ.
    WritePicture(QStringLiteral("badge.png"), imaging_fixtures::Gradient(12, 8));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    // The access time is passed back unchanged and the modification time moves by one nanosecond.
    // The remainder keeps the field in its allowed range: 999999999 becomes 0, not the 1000000000
    // that utimensat refuses.
    struct timespec times[2] = {info.st_atim, info.st_mtim};
    times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    const GRAPHIC_CACHE_ENTRY second = JobGraphics::Of(*doc).LoadGraphic(QStringLiteral("badge"), false);
    // The old picture was 10 wide, so 12 shows that the entry was read again and not taken from
    // the cache.
    EXPECT_EQ(second.bitmap->GetWidth(), 12);

    WriteBytes(QStringLiteral("broken.png"), QByteArray("not a picture"));
    EXPECT_FALSE(JobGraphics::Of(*doc).LoadGraphic(QStringLiteral("broken.png"), false).IsLoaded());
    // A file that cannot be decoded leaves no cache entry behind, so it is tried again the next
    // time it is asked for.
    EXPECT_FALSE(JobGraphics::Of(*doc).GetGraphicCache(false).Contains(QStringLiteral("broken.png")));
    EXPECT_FALSE(JobGraphics::Of(*doc).LoadGraphic(QStringLiteral("nowhere.png"), false).IsLoaded());
}

TEST_F(JobGraphicsPart, PictureTokensLoadTheJobsGraphics)
{
    JobGraphics::Of(*doc).UpdateGraphic(QStringLiteral("CREST"), MakeBitmapGraphic(MakePicture(5, 5)), QString());
    Variant value;
    ASSERT_TRUE(doc->Resolve(std::nullopt, QStringLiteral("CREST"), false, value, 1, 1));
    // The token's value is an object and not text. It was loaded through the print cache, as the
    // next check shows.
    EXPECT_EQ(value.Type(), VT_UNKNOWN);
    EXPECT_TRUE(JobGraphics::Of(*doc).GetGraphicCache(true).Contains(QStringLiteral("CREST")));
    EXPECT_FALSE(doc->Resolve(std::nullopt, QStringLiteral("NONE"), false, value, 1, 0));
}

TEST(GraphicsJobPart, RegistrationFillsThePlaceTheHooksAndThePrintCache)
{
    // The table of default parts is shared by the whole process. This copy puts it back at the
    // end, so that tests running later do not see the registration.
    const JobPartTable saved = DefaultJobParts();
    RegisterGraphicsJobPart();
    const JobPartTable &table = DefaultJobParts();
    EXPECT_TRUE(table[JobPart::Graphics].read && table[JobPart::Graphics].write && table[JobPart::Graphics].clear);
    EXPECT_TRUE(table.refreshUsedGraphics && table.purgeUnusedGraphics);
    // The document is created after the registration, because it takes its parts from the default
    // table.
    CTheDocument doc;
    // An empty entry will do, since only the count matters: AfterPrint must reach this cache
    // through the hook that the registration set.
    JobGraphics::Of(doc).GetGraphicCache(true).Put(QStringLiteral("x"), GRAPHIC_CACHE_ENTRY());
    doc.AfterPrint();
    EXPECT_EQ(JobGraphics::Of(doc).GetGraphicCache(true).Count(), 0u);
    DefaultJobParts() = saved;
    // The print cache hook is not part of the table, so restoring the table does not remove it;
    // registering an empty one does.
    CTheDocument::RegisterPrintCache(CTheDocument::PrintCache::Graphics, {});
}

} // namespace

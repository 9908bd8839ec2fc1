// The job's colour profile in a real job file: the part's life with its job, the "@ICM" stream,
// lazy reading, the older root-level stream, embedding and replacing profiles.

#include "ColorTestSupport.h"

#include "common/MyException.h"

#include <QTemporaryDir>

using namespace colortest;

namespace {

// The place where a save now puts the profile: a stream inside a storage. Older jobs have a stream
// called "@ICM" directly at the root instead.
const QString kIcm = QStringLiteral("@Images-Individual/@ICM");

class JobProfile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        RegisterColourProfilePart();
        app.filesPath = dir.path();
    }

    QString Path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    // The untitled job saved under name; the document keeps it open.
    QString SaveAs(CTheDocument &doc, const char *name)
    {
        // An untitled document needs a name to save under, so the path has to be set before
        // SaveFile. The path is returned even if saving failed.
        app.nextSavePath = Path(name);
        EXPECT_TRUE(doc.SaveFile());
        return Path(name);
    }

    // The folder is deleted with this object. The documents are local to the tests and are gone
    // before the fixture's members are destroyed.
    QTemporaryDir dir;
    HeadlessJobApplication app;
    ColourScope scope;
};

TEST_F(JobProfile, TheJobKeepsOneColourPartThatCloseAndNewReset)
{
    const QString small = kSystemFolder + "/LStar-RGB.icc";
    CTheDocument doc(&app);
    // Held for the whole test: the later address checks show that closing, opening and starting a
    // new job reuse this object, so such a reference stays valid while the document lives.
    JobColour &colour = JobColour::Of(doc);
    EXPECT_EQ(&doc.Part<JobColour>(), &colour);
    const CTheDocument &readOnly = doc;
    EXPECT_EQ(&JobColour::Of(readOnly), &colour);
    // Colour management, which renderers' threads ask, holds the attached job's part.
    IcmManager::Instance().AttachToDocument(&doc);
    EXPECT_EQ(IcmManager::Instance().Colour(), &colour);

    ASSERT_TRUE(doc.NewFile());
    EXPECT_EQ(&JobColour::Of(doc), &colour);
    ASSERT_TRUE(colour.SetProfileId(2, true, 0));
    const QString path = SaveAs(doc, "life.vqk");

    // Close empties the part; the job keeps the same one.
    ASSERT_TRUE(doc.CloseFile());
    EXPECT_EQ(&JobColour::Of(doc), &colour);
    // 0 is the id of a job for which nothing has been chosen. It differs from -1, an explicit
    // choice of no colour space.
    EXPECT_EQ(colour.GetProfileId(-2), 0);

    // Open fills that same part from the file; an embedded profile not yet saved lives in it.
    ASSERT_TRUE(doc.OpenFile(path, false));
    EXPECT_EQ(&JobColour::Of(doc), &colour);
    EXPECT_EQ(colour.GetProfileId(-2), 2);
    ASSERT_TRUE(colour.SetEmbeddedProfileFromFile(small, false, 0));
    EXPECT_EQ(colour.GetProfileId(-2), -2);

    // New starts it without the last job's profile.
    ASSERT_TRUE(doc.NewFile());
    EXPECT_EQ(&JobColour::Of(doc), &colour);
    EXPECT_EQ(colour.GetProfileId(-2), 0);
    ProfileBytesOut sink;
    // False together with an empty sink shows that the bytes of the unsaved profile are gone too,
    // not only its id.
    EXPECT_FALSE(colour.StreamColorProfile(sink, -2));
    EXPECT_TRUE(sink.bytes.isEmpty());
    EXPECT_EQ(StreamBytes(path, kIcm), Id(2)) << "the unsaved profile never reached the file";

    // Each job has its own.
    CTheDocument other(&app);
    EXPECT_NE(&JobColour::Of(other), &colour);
    EXPECT_EQ(JobColour::Of(other).GetProfileId(-2), 0);
    IcmManager::Instance().AttachToDocument(&other);
    EXPECT_EQ(IcmManager::Instance().Colour(), &JobColour::Of(other));
    // Detaching also keeps the manager from holding a pointer to the part of a document that is
    // about to be destroyed.
    IcmManager::Instance().AttachToDocument(nullptr);
    EXPECT_EQ(IcmManager::Instance().Colour(), nullptr);
}

TEST_F(JobProfile, BuiltinSpaceIsStoredAsFourBytesAndReadBackLazily)
{
    QString path;
    {
        CTheDocument doc(&app);
        ASSERT_TRUE(doc.NewFile());
        EXPECT_TRUE(JobColour::Of(doc).SetProfileId(2, true, 0));
        EXPECT_TRUE(doc.IsModified());
        app.nextSavePath = Path("builtin.vqk");
        ASSERT_TRUE(doc.SaveFile());
        path = Path("builtin.vqk");
        doc.CloseFile();
    }
    // A built-in space needs nothing but its id, so the stream ends after those four bytes.
    EXPECT_EQ(StreamBytes(path, kIcm), Id(2));
    EXPECT_TRUE(StreamBytes(path, QStringLiteral("@ICM")).isNull());

    CTheDocument again(&app);
    ASSERT_TRUE(again.OpenFile(path, false));
    EXPECT_EQ(JobColour::Of(again).GetProfileId(-2), 2);
    ProfileBytesOut sink;
    EXPECT_FALSE(JobColour::Of(again).StreamColorProfile(sink, -2)) << "a built-in space has no profile bytes";
    // Choosing the space the job already has changes nothing.
    again.SetModified(false);
    EXPECT_TRUE(JobColour::Of(again).SetProfileId(2, true, 0));
    EXPECT_FALSE(again.IsModified());
    // Neither value can be chosen this way: 0 stands for nothing chosen, and -2 needs profile
    // bytes that this call does not supply. A refusal keeps the earlier id.
    EXPECT_FALSE(JobColour::Of(again).SetProfileId(0, true, 0));
    EXPECT_FALSE(JobColour::Of(again).SetProfileId(-2, true, 0));
    EXPECT_EQ(JobColour::Of(again).GetProfileId(-2), 2);
}

TEST_F(JobProfile, StoredStreamsReadAsTheirIds)
{
    // A stream too short for an id, or id -2 with no bytes after it, reads as 0. The two-byte case
    // gives its length explicitly because the text would otherwise end at its zero byte.
    const struct {
        const char *what;
        QByteArray stored;
        int id;
    } cases[] = {
        {"None", Id(-1), -1},
        {"built-in 9", Id(9), 9},
        {"embedded id without profile bytes", Id(-2), 0},
        {"shorter than an id", QByteArray("\x02\x00", 2), 0},
        {"empty", QByteArray("", 0), 0},
        {"embedded with bytes", Id(-2) + QByteArray("abc"), -2},
    };
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    const QString path = SaveAs(doc, "stored.vqk");
    doc.CloseFile();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PutStream(path, kIcm, c.stored);
        // A new document for each case, because the id is read on demand and then kept by the
        // job's part.
        CTheDocument reader(&app);
        ASSERT_TRUE(reader.OpenFile(path, true));
        EXPECT_EQ(JobColour::Of(reader).GetProfileId(-2), c.id);
    }
}

TEST_F(JobProfile, EmptyProfileFileFailsAndKeepsThePreviousProfile)
{
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    ASSERT_TRUE(JobColour::Of(doc).SetProfileId(3, false, 0));
    const QString empty = Path("empty.icc");
    ASSERT_TRUE(WriteFile(empty, QByteArray()));
    try {
        JobColour::Of(doc).SetEmbeddedProfileFromFile(empty, true, 0);
        // Reached only if nothing was thrown. An empty file raises an exception, whereas the
        // missing file below merely returns false; in both cases id 3 must survive.
        FAIL() << "an empty profile was taken";
    } catch (const CMyException &e) {
        EXPECT_EQ(quint32(e.hr()), 0x800707DBu);
    }
    EXPECT_EQ(JobColour::Of(doc).GetProfileId(-2), 3);
    EXPECT_FALSE(JobColour::Of(doc).SetEmbeddedProfileFromFile(Path("missing.icc"), true, 0));
    EXPECT_EQ(JobColour::Of(doc).GetProfileId(-2), 3);
}

TEST_F(JobProfile, UnchangedProfileIsNotRewrittenBySave)
{
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    ASSERT_TRUE(JobColour::Of(doc).SetProfileId(2, true, 0));
    const QString path = SaveAs(doc, "twice.vqk");
    doc.CloseFile();
    // A tail after the id shows whether a later save rewrote the stream.
    PutStream(path, kIcm, Id(2) + QByteArray("\xAA\xBB\xCC", 3));

    CTheDocument again(&app);
    ASSERT_TRUE(again.OpenFile(path, false));
    // Asking for the id first makes sure the stream has been read. Even a loaded profile must not
    // be written back when it was not changed.
    EXPECT_EQ(JobColour::Of(again).GetProfileId(-2), 2);
    again.SetModified(true);
    ASSERT_TRUE(again.SaveFile());
    ASSERT_TRUE(again.SaveFile());
    again.CloseFile();
    // A rewrite would have stored only the four bytes of the id, so the three extra bytes prove
    // that both saves left the stream alone.
    EXPECT_EQ(StreamBytes(path, kIcm), Id(2) + QByteArray("\xAA\xBB\xCC", 3));
}

TEST_F(JobProfile, RootStreamOfAnOlderJobShowsAtOnceAndMovesAtTheNextSave)
{
    const QByteArray profile = FileBytes(kSystemFolder + "/sRGB.icc");
    ASSERT_FALSE(profile.isEmpty());
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    const QString path = SaveAs(doc, "older.vqk");
    doc.CloseFile();
    PutStream(path, QStringLiteral("@ICM"), Id(-2) + profile);
    ASSERT_TRUE(StreamBytes(path, kIcm).isNull());

    CTheDocument old(&app);
    ASSERT_TRUE(old.OpenFile(path, false));
    EXPECT_EQ(JobColour::Of(old).GetProfileId(-2), -2);
    // Reading the old stream must not mark the job as changed. The save below moves the profile
    // all the same.
    EXPECT_FALSE(old.IsModified());
    ProfileBytesOut sink;
    ASSERT_TRUE(JobColour::Of(old).StreamColorProfile(sink, -2));
    // The sink receives the profile alone; the four-byte id in front of it is left out.
    EXPECT_EQ(sink.bytes, profile);
    ASSERT_TRUE(old.SaveFile());
    old.CloseFile();

    EXPECT_EQ(StreamBytes(path, kIcm), Id(-2) + profile);
    EXPECT_TRUE(StreamBytes(path, QStringLiteral("@ICM")).isNull());
}

TEST_F(JobProfile, SmallerProfileOverALargerOneLeavesNoTail)
{
    const QString large = kSystemFolder + "/sRGB.icc";
    const QString small = kSystemFolder + "/LStar-RGB.icc";
    ASSERT_GT(FileBytes(large).size(), FileBytes(small).size());
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    ASSERT_TRUE(JobColour::Of(doc).SetEmbeddedProfileFromFile(large, true, 0));
    const QString path = SaveAs(doc, "replace.vqk");
    ASSERT_TRUE(JobColour::Of(doc).SetEmbeddedProfileFromFile(small, true, 0));
    ASSERT_TRUE(doc.SaveFile());
    doc.CloseFile();
    const QByteArray stored = StreamBytes(path, kIcm);
    // The stream must shrink to the small profile plus its four-byte id. If the new bytes were
    // only written over the old ones, the size would stay that of the large profile plus 4.
    EXPECT_EQ(stored.size(), FileBytes(small).size() + 4);
    EXPECT_EQ(stored, Id(-2) + FileBytes(small));
}

TEST_F(JobProfile, EmbeddedProfileStreamsBackByteIdenticalFromASecondDocument)
{
    // A relative path resolves against the colour folders.
    icm::SetColorFoldersForTesting({dir.filePath("none"), kSystemFolder});
    const QByteArray adobe = FileBytes(kSystemFolder + "/colord/AdobeRGB1998.icc");
    ASSERT_FALSE(adobe.isEmpty());
    QString path;
    {
        CTheDocument doc(&app);
        ASSERT_TRUE(doc.NewFile());
        ASSERT_TRUE(JobColour::Of(doc).SetEmbeddedProfileFromFile(QStringLiteral("colord/AdobeRGB1998.icc"), true, 0));
        EXPECT_EQ(JobColour::Of(doc).GetProfileId(-2), -2);
        path = SaveAs(doc, "embedded.vqk");
        doc.CloseFile();
    }
    CTheDocument second(&app);
    ASSERT_TRUE(second.OpenFile(path, true));
    EXPECT_EQ(JobColour::Of(second).GetProfileId(-2), -2);
    ProfileBytesOut sink;
    ASSERT_TRUE(JobColour::Of(second).StreamColorProfile(sink, -2));
    EXPECT_EQ(sink.bytes, adobe);

    // The reader over the job's profile sees the same bytes.
    jvq::iccDocReader reader(JobColour::Of(second), -2);
    const std::uint8_t *data = nullptr;
    ASSERT_EQ(reader.Read(0, data, 128), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(data), 128), adobe.left(128));
    data = nullptr;
    // Eight bytes starting four before the end run four bytes past it. For a profile of 1000 bytes
    // that would be 996 to 1003. The read is refused as a whole, and -2 is an error code here, not
    // a profile id.
    EXPECT_EQ(reader.Read(std::uint32_t(adobe.size()) - 4, data, 8), -2);
}

TEST_F(JobProfile, DefaultSpaceOfTheSettingsIsGivenToTheJob)
{
    ColorManagementSettings &settings = ColorManagementSettings::Instance();
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    settings.bitmapSpace = 5;
    ASSERT_TRUE(JobColour::Of(doc).ApplyBitmapSpaceSetting(true, 0));
    EXPECT_EQ(JobColour::Of(doc).GetProfileId(-2), 5);
    // With -2 the setting names a profile file instead of a built-in space, so the job must end up
    // with the bytes of that file embedded.
    settings.bitmapSpace = -2;
    settings.bitmapSpaceFile = kSystemFolder + "/LStar-RGB.icc";
    ASSERT_TRUE(JobColour::Of(doc).ApplyBitmapSpaceSetting(true, 0));
    EXPECT_EQ(JobColour::Of(doc).GetProfileId(-2), -2);
    ProfileBytesOut sink;
    ASSERT_TRUE(JobColour::Of(doc).StreamColorProfile(sink, -2));
    EXPECT_EQ(sink.bytes, FileBytes(settings.bitmapSpaceFile));
    // Closing the job forgets its profile.
    doc.CloseFile();
    ASSERT_TRUE(doc.NewFile());
    EXPECT_EQ(JobColour::Of(doc).GetProfileId(-2), 0);
}

} // namespace

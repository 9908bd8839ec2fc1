// The job file's own streams, the order of its parts and the storage helpers.

#include "JobTestSupport.h"

#include "common/AspectRatios.h"

#include <array>

using namespace jobtest;

namespace {

// Each test gets its own temporary folder and fake application, and creates its documents itself.
// This lets a test write a job with one document, change the closed file's streams directly, and
// read it back with another.
class JobFileFormat : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app.filesPath = dir.path();
    }
    QString Path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    // A new job in a fresh document, saved once under name.
    QString SaveNewJob(CTheDocument &doc, const char *name)
    {
        // EXPECT is used because ASSERT can only return from a void function. The path is queued
        // before SaveFile because a new job has no file yet and takes its path from the
        // application's answers. The document is left open, so callers close it before they look
        // at the raw file.
        EXPECT_TRUE(doc.NewFile());
        const QString path = Path(name);
        app.fileAnswers.push_back(path);
        EXPECT_TRUE(doc.SaveFile());
        return path;
    }

    // Declared before app, and both outlive the documents, which are local to the test bodies and
    // hold a pointer to app.
    QTemporaryDir dir;
    FakeJobApplication app;
};

TEST_F(JobFileFormat, NewJobSavedOnceHasTheHeaderUsageAndAttributeBytes)
{
    CTheDocument doc(&app);
    const QString path = SaveNewJob(doc, "fresh.vqk");
    doc.CloseFile();

    const QByteArray header = StreamBytes(path, QStringLiteral("@Header"));
    // 31 bytes: 8 for magic and version, 16 for the identity, 2 reserved, 1 for the length of an
    // empty text and 4 for the open counter.
    ASSERT_EQ(header.size(), 8 + 16 + 2 + 1 + 4);
    // The text "@vqk@", a zero byte, then the version with its low byte first: 00 01 is 0x0100.
    EXPECT_EQ(header.left(8), Bytes({0x40, 0x76, 0x71, 0x6B, 0x40, 0x00, 0x00, 0x01}));
    EXPECT_NE(header.mid(8, 16), QByteArray(16, '\0')) << "a new job has a fresh identity";
    // The reserved word carries this program's mark.
    EXPECT_EQ(header.mid(24), Bytes({0x76, 0x51, 0x00, 0x01, 0x00, 0x00, 0x00}));

    const QByteArray attributes = StreamBytes(path, QStringLiteral("@Attributes"));
    // Version 0x0100, the images-indexed flag 0, a 32-bit 0, and 00 00 08 00, which is 524288 with
    // the low byte first. No texts stand between the version and the flag in this version.
    EXPECT_EQ(attributes.left(11), Bytes({0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00}));

    // The first save records the creator: both usage records are equal.
    CTheDocument reader(&app);
    ASSERT_TRUE(reader.OpenFile(path, true));
    EXPECT_FALSE(reader.CreationUsage().unset);
    EXPECT_EQ(reader.CreationUsage(), reader.LastSaveUsage());
    EXPECT_EQ(reader.CreationUsage().title, QStringLiteral("Quorvantelle"));
    EXPECT_FALSE(reader.CreationUsage().user.isEmpty());
    EXPECT_GT(reader.CreationUsage().date, 40000.0);
    // Bytes 8 to 23 of the header are the identity, so the value read back must match the raw
    // bytes and not merely be non-zero.
    EXPECT_EQ(reader.Identity(), GuidFromBytes(header.mid(8, 16)).value());
}

TEST_F(JobFileFormat, EachOpenCountsAndIsStoredAtTheNextSave)
{
    CTheDocument doc(&app);
    const QString path = SaveNewJob(doc, "count.vqk");
    doc.CloseFile();
    // The first save stored 1. In the first round the open counts to 2 in memory, and closing
    // without a save leaves 1 in the file. The second open therefore gives 2 again, and this time
    // the save stores it. The next round starts from 2 and expects 3.
    for (std::uint32_t expected = 2; expected <= 3; ++expected) {
        CTheDocument again(&app);
        ASSERT_TRUE(again.OpenFile(path, false));
        EXPECT_EQ(again.OpenCounter(), expected);
        ASSERT_TRUE(again.CloseFile());
        // The counter is the last four bytes of the header, low byte first, so small values show
        // in the first of them.
        EXPECT_EQ(StreamBytes(path, QStringLiteral("@Header")).right(4), Bytes({int(expected - 1), 0, 0, 0}))
            << "opening alone writes nothing";
        ASSERT_TRUE(again.OpenFile(path, false));
        ASSERT_TRUE(again.SaveFile());
        ASSERT_TRUE(again.CloseFile());
        EXPECT_EQ(StreamBytes(path, QStringLiteral("@Header")).right(4), Bytes({int(expected), 0, 0, 0}));
    }
}

TEST_F(JobFileFormat, AttributeVersionFollowsTheTexts)
{
    // The high byte of the version follows the texts in use: 1 for none, 2 with a workspace code,
    // 3 with a template folder. The low byte is 1 when the primary image comes first. A template
    // folder together with that setting gives 0x0301. The last field is the number of texts stored
    // between the version and the flag.
    struct Case {
        const char *name;
        bool primaryFirst;
        const char *workspace;
        const char *templateFolder;
        std::uint16_t version;
        int texts;
    } cases[] = {
        {"plain", false, "", "", 0x0100, 0},
        {"primaryFirst", true, "", "", 0x0101, 0},
        {"workspace", false, "WS", "", 0x0200, 2},
        {"templateOnly", false, "", "/t", 0x0300, 5},
        {"templateAndPrimary", true, "", "/t", 0x0301, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CTheDocument doc(&app);
        ASSERT_TRUE(doc.NewFile());
        doc.SetPrimaryImageFirst(c.primaryFirst);
        doc.SetWorkspaceCode(QString::fromUtf8(c.workspace));
        doc.SetTemplateFolder(QString::fromUtf8(c.templateFolder));
        const QString path = Path(c.name) + QStringLiteral(".vqk");
        app.fileAnswers.push_back(path);
        ASSERT_TRUE(doc.SaveFile());
        doc.CloseFile();

        const QByteArray a = StreamBytes(path, QStringLiteral("@Attributes"));
        ASSERT_GE(a.size(), 2);
        // Joins two bytes, low byte first: 01 03 becomes 0x0301. The casts to an unsigned byte
        // keep a value above 0x7F from being sign-extended into the high half.
        EXPECT_EQ(std::uint16_t(std::uint8_t(a[0]) | (std::uint8_t(a[1]) << 8)), c.version);
        jvq::TArchiveMemory ar(a);
        // Steps over the version, which was checked above, so that the texts are read from the
        // right place.
        ar.ReadUInt16();
        QStringList texts;
        // Exactly the expected number of texts must be read. One too few would leave a text's
        // length byte to be taken for the images-indexed flag, and the checks after it would fail.
        for (int i = 0; i < c.texts; ++i)
            texts << jvq::ReadCString(ar);
        if (c.texts == 5) {
            // With five texts stored, the template folder is the third, and the unused ones are
            // written as empty texts so that the positions stay fixed.
            EXPECT_EQ(texts, (QStringList{QString(), QString(), QStringLiteral("/t"), QString(), QString()}));
        }
        EXPECT_EQ(ar.ReadByte(), 0); // images indexed
        EXPECT_EQ(ar.ReadUInt32(), 0u);
        // This is the default preview bitmap size, the same value that a document reports when its
        // job has no attributes.
        EXPECT_EQ(ar.ReadUInt32(), 524288u);

        CTheDocument reader(&app);
        ASSERT_TRUE(reader.OpenFile(path, true));
        EXPECT_EQ(reader.IsPrimaryImageFirst(), c.primaryFirst);
        EXPECT_EQ(reader.WorkspaceCode(), QString::fromUtf8(c.workspace));
        EXPECT_EQ(reader.TemplateFolder(), QString::fromUtf8(c.templateFolder));
    }
}

TEST_F(JobFileFormat, SettingsRoundTripThroughTheAttributes)
{
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    // The settings are given values other than the defaults, so a setting that was never stored
    // cannot pass by chance: the preview size becomes 78848, for example, instead of 524288.
    doc.SetImagesIndexed(true);
    doc.SetStoredImageSize(1500 * 1024);
    doc.SetPreviewBitmapSize(77 * 1024);
    doc.SetWorkspaceNote(QStringLiteral("note"));
    doc.SetTemplateNote(QStringLiteral("tnote"));
    // Two of these letters, Ł and ź, lie outside Latin-1, so the text survives only if it is
    // stored in an encoding that can hold them.
    doc.SetHeaderText(QStringLiteral("Łódź school"));
    doc.GetAspectRatios().trim.on = 1;
    doc.GetAspectRatios().trim.width = 4;
    doc.GetAspectRatios().trim.height = 5;
    const QString path = Path("settings.vqk");
    app.fileAnswers.push_back(path);
    ASSERT_TRUE(doc.SaveFile());
    const GUID identity = doc.Identity();
    doc.CloseFile();

    CTheDocument reader(&app);
    ASSERT_TRUE(reader.OpenFile(path, true));
    EXPECT_TRUE(reader.AreImagesIndexed());
    EXPECT_EQ(reader.StoredImageSize(), 1500u * 1024);
    EXPECT_EQ(reader.PreviewBitmapSize(), 77u * 1024);
    EXPECT_EQ(reader.WorkspaceNote(), QStringLiteral("note"));
    EXPECT_EQ(reader.TemplateNote(), QStringLiteral("tnote"));
    EXPECT_EQ(reader.HeaderText(), QStringLiteral("Łódź school"));
    EXPECT_EQ(reader.Identity(), identity);
    EXPECT_EQ(reader.GetAspectRatios().trim.on, 1);
    EXPECT_EQ(reader.GetAspectRatios().trim.width, 4);
    EXPECT_EQ(reader.GetAspectRatios().trim.height, 5);
}

// A file of another writer or of an earlier version without usage records: its header carries
// no mark of this program.
TEST_F(JobFileFormat, MissingUsageReadsUnsetAndTheFirstSaveWritesTwoEqualRecords)
{
    CTheDocument doc(&app);
    const QString path = SaveNewJob(doc, "usage.vqk");
    doc.CloseFile();
    // A fatal failure inside a helper returns only from the helper. The wrapper ends this test as
    // well, so that it does not go on with an unchanged file.
    ASSERT_NO_FATAL_FAILURE(ClearHeaderMark(path));
    {
        std::shared_ptr<IStorage> root;
        // In transacted mode the removal reaches the file only with Commit. The block ends before
        // the document opens the job, because the storage is held for exclusive use until root is
        // released.
        ASSERT_TRUE(SUCCEEDED(StgOpenStorage(path, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root)));
        ASSERT_TRUE(SUCCEEDED(root->DestroyElement(QStringLiteral("@Usage"))));
        ASSERT_TRUE(SUCCEEDED(root->Commit(STGC_DEFAULT)));
    }
    CTheDocument reader(&app);
    ASSERT_TRUE(reader.OpenFile(path, false));
    EXPECT_TRUE(reader.CreationUsage().unset);
    EXPECT_TRUE(reader.LastSaveUsage().unset);
    ASSERT_TRUE(reader.SaveFile());
    reader.CloseFile();

    const QByteArray usage = StreamBytes(path, QStringLiteral("@Usage"));
    ASSERT_GT(usage.size(), 2);
    EXPECT_EQ(usage.left(2), Bytes({0x00, 0x01}));
    // After the two version bytes come the creation record and the last-save record. Equal records
    // have equal length, so the two halves of the rest must match byte for byte.
    const QByteArray records = usage.mid(2);
    EXPECT_EQ(records.left(records.size() / 2), records.mid(records.size() / 2));
}

// The last-save usage record of a job this program saved carries its mark, and only the mark
// makes a job that lacks a part it always writes open read only: another writer of the format
// puts the same title in the record but leaves the reserved bytes zero, and its jobs open as
// they are.
TEST_F(JobFileFormat, OnlyTheMarkOfTheUsageRecordMakesAJobLackingAPartReadOnly)
{
    CTheDocument doc(&app);
    const QString marked = SaveNewJob(doc, "marked.vqk");
    doc.CloseFile();
    CTheDocument::USAGE creation;
    CTheDocument::USAGE last;
    {
        // The creation record is stored first and the last-save record second, after the version.
        // The reads must keep that order, and so must the writes below.
        jvq::TArchiveMemory ar(StreamBytes(marked, QStringLiteral("@Usage")));
        ASSERT_EQ(ar.ReadUInt16(), 0x0100);
        creation.Read(ar);
        last.Read(ar);
    }
    EXPECT_TRUE(last.WrittenByThisProgram());
    EXPECT_TRUE(creation.WrittenByThisProgram());
    // The record notes which parts the save wrote. That is what later lets a part gone from the
    // file be told from one that was never there.
    EXPECT_TRUE(last.PartWritten(JobPart::Details));
    EXPECT_NE(last.reserved2, (std::array<std::uint8_t, 16>{}));

    const QString other = Path("other.vqk");
    ASSERT_TRUE(QFile::copy(marked, other));
    // Clears the reserved fields of both records but keeps the rest, the title included, so that
    // the reserved bytes are all that tells the copy from the marked job.
    for (CTheDocument::USAGE *record : {&creation, &last}) {
        record->reserved1 = 0;
        record->reserved2.fill(0);
        EXPECT_FALSE(record->WrittenByThisProgram());
    }
    // Builds the whole stream again, since ReplaceStream takes complete contents: version first,
    // then the records in the order they were read.
    jvq::TArchiveMemory rewritten;
    jvq::WriteVersion(rewritten, 0x0100);
    creation.Write(rewritten);
    last.Write(rewritten);
    ReplaceStream(other, QStringLiteral("@Usage"), rewritten.ToByteArray());

    // Both files lose the same two streams, so the different outcome below can only come from the
    // usage records. The mark in the header of the copy was left as it was.
    for (const QString &path : {marked, other}) {
        std::shared_ptr<IStorage> root;
        ASSERT_TRUE(SUCCEEDED(StgOpenStorage(path, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root)));
        ASSERT_TRUE(SUCCEEDED(root->DestroyElement(QStringLiteral("@Attributes"))));
        ASSERT_TRUE(SUCCEEDED(root->DestroyElement(QStringLiteral("@Details"))));
        ASSERT_TRUE(SUCCEEDED(root->Commit(STGC_DEFAULT)));
    }

    CTheDocument reader(&app);
    ASSERT_TRUE(reader.OpenFile(marked, false));
    EXPECT_TRUE(reader.IsReadOnly());
    // The list names both removed streams in words meant for the user, settings before details.
    EXPECT_EQ(reader.MissingParts(), (QStringList{QStringLiteral("the job's settings (@Attributes)"),
                                                  QStringLiteral("the details part (@Details)")}));
    reader.CloseFile();

    CTheDocument otherReader(&app);
    ASSERT_TRUE(otherReader.OpenFile(other, false));
    EXPECT_FALSE(otherReader.IsReadOnly());
    EXPECT_TRUE(otherReader.MissingParts().isEmpty());
    EXPECT_EQ(otherReader.LastSaveUsage().title, last.title);
    otherReader.CloseFile();
}

// Builds the start of a header: the magic text, its zero byte, then the given bytes, of which the
// first two are the version with the low byte first. The zero is appended separately because the
// text was taken with a length of five.
QByteArray HeaderWith(std::initializer_list<int> versionAndRest)
{
    QByteArray h("@vqk@", 5);
    h.append('\0');
    h.append(Bytes(versionAndRest));
    return h;
}

// The rest of a header after the version. Together with HeaderWith({0x00, 0x01}) it makes 31
// bytes, the length of the header in a newly saved job.
QByteArray Tail()
{
    QByteArray t(16, '\x11'); // identity
    t.append(Bytes({0, 0, 0, 5, 0, 0, 0})); // reserved, empty text, counter 5
    return t;
}

TEST_F(JobFileFormat, DamagedOrNewerFilesFailWithTheirMessage)
{
    const QString invalid = QStringLiteral("Cannot open file as it is invalid.");
    const QString newer =
        QStringLiteral("Cannot open file as it was created in a more recent version of the application.");

    const QByteArray goodHeader = HeaderWith({0x00, 0x01}) + Tail();
    // The sixth byte is "X" where the zero belongs. Everything after it is valid, so only that
    // byte can be the cause of the refusal.
    QByteArray noZero("@vqk@X", 6);
    noZero.append(Bytes({0x00, 0x01}) + Tail());

    // Streams are the raw contents of the job. The two flags add a one-byte @Notes stream that
    // makes the installed part fail while reading: once as damaged, once as written by a newer
    // version. The usage and attributes cases carry a valid header, so that reading gets as far as
    // the stream under test.
    struct Case {
        const char *name;
        std::map<QString, QByteArray> streams;
        bool damagedPart;
        bool newerPart;
        QString message;
    } cases[] = {
        {"noHeader", {{QStringLiteral("@Attributes"), Bytes({0x00, 0x01})}}, false, false, invalid},
        {"magicWithoutZero", {{QStringLiteral("@Header"), noZero}}, false, false, invalid},
        {"shortHeader", {{QStringLiteral("@Header"), HeaderWith({0x00, 0x01}) + QByteArray(10, '\x11')}}, false, false,
         invalid},
        {"partEndOfFile", {{QStringLiteral("@Header"), goodHeader}}, true, false, invalid},
        {"header0300", {{QStringLiteral("@Header"), HeaderWith({0x00, 0x03}) + Tail()}}, false, false, newer},
        {"attributes0400",
         {{QStringLiteral("@Header"), goodHeader}, {QStringLiteral("@Attributes"), Bytes({0x00, 0x04, 0, 0, 0})}},
         false, false, newer},
        {"usage0200", {{QStringLiteral("@Header"), goodHeader}, {QStringLiteral("@Usage"), Bytes({0x00, 0x02})}}, false,
         false, newer},
        {"partBadSchema", {{QStringLiteral("@Header"), goodHeader}}, false, true, newer},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(c.name) + QStringLiteral(".vqk");
        auto streams = c.streams;
        if (c.damagedPart)
            streams[QStringLiteral("@Notes")] = QByteArray("\xEF", 1);
        if (c.newerPart)
            streams[QStringLiteral("@Notes")] = QByteArray("\xEE", 1);
        WriteRawJob(path, streams);
        // Taken before an open for writing, to show that the refusal leaves the file unchanged
        // byte for byte.
        const QByteArray before = FileBytes(path);

        CTheDocument doc(&app);
        // Without a part in that place the @Notes stream would not be read at all, and the last
        // kind of case would open without an error.
        BlobPart blob;
        blob.Install(doc);
        try {
            doc.OpenFile(path, false);
            ADD_FAILURE() << "opened";
        } catch (const CMyException &e) {
            // Both kinds of refusal have the same error code; only the message tells an invalid
            // file from a newer one.
            EXPECT_EQ(std::uint32_t(e.hr()), 0x80080203u);
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_FALSE(doc.IsOpen());
        EXPECT_EQ(FileBytes(path), before) << "a failed read never writes the file";
    }
}

// Every cut of the document's own streams is refused with the invalid-file message.
TEST_F(JobFileFormat, EveryTruncationOfTheOwnStreamsIsInvalid)
{
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    // Workspace code, template folder and header text are filled in so that the streams hold real
    // texts, and the cuts also fall inside those.
    doc.SetWorkspaceCode(QStringLiteral("WS"));
    doc.SetTemplateFolder(QStringLiteral("/templates"));
    doc.SetHeaderText(QStringLiteral("header text"));
    const QString good = Path("whole.vqk");
    app.fileAnswers.push_back(good);
    ASSERT_TRUE(doc.SaveFile());
    doc.CloseFile();

    for (const QString &name : {QStringLiteral("@Header"), QStringLiteral("@Usage"), QStringLiteral("@Attributes")}) {
        const QByteArray whole = StreamBytes(good, name);
        ASSERT_FALSE(whole.isEmpty());
        // Only @Usage is cut under both headers, because there the mark changes the outcome: a
        // marked job opens read only, while an unmarked one is refused. The other two streams are
        // cut once each, with the mark in place.
        for (const bool marked : {true, false}) {
            // A header without the program's mark makes the file one of another writer.
            if (!marked && name != QLatin1String("@Usage"))
                continue;
            // Runs from an empty stream to one byte short of the whole, so the undamaged stream is
            // never among the cuts.
            for (int keep = 0; keep < whole.size(); ++keep) {
                SCOPED_TRACE(name.toStdString() + " cut to " + std::to_string(keep) + (marked ? "" : ", no mark"));
                const QString cut = Path("cut.vqk");
                // QFile::copy does not overwrite, so the copy from the previous round has to go
                // first.
                QFile::remove(cut);
                ASSERT_TRUE(QFile::copy(good, cut));
                if (!marked) {
                    ASSERT_NO_FATAL_FAILURE(ClearHeaderMark(cut));
                }
                ReplaceStream(cut, name, whole.left(keep));
                CTheDocument reader(&app);
                if (marked && name == QLatin1String("@Usage")) {
                    // A job this program saved whose usage records are unreadable no longer says
                    // what it holds: it opens read only, naming them.
                    ASSERT_TRUE(reader.OpenFile(cut, false));
                    EXPECT_TRUE(reader.IsReadOnly());
                    EXPECT_EQ(reader.MissingParts(), QStringList{QStringLiteral("the usage records (@Usage)")});
                    EXPECT_TRUE(reader.LastSaveUsage().unset);
                    reader.CloseFile();
                    continue;
                }
                try {
                    reader.OpenFile(cut, false);
                    ADD_FAILURE() << "opened";
                } catch (const CMyException &e) {
                    EXPECT_EQ(e.hr(), E_FILE_INVALID);
                    EXPECT_EQ(e.message(), QStringLiteral("Cannot open file as it is invalid."));
                }
                EXPECT_FALSE(reader.IsOpen());
            }
        }
    }
}

// Usage records of a newer version are refused as such, also in a job whose header says this
// program saved it: only unreadable records make that job read only.
TEST_F(JobFileFormat, NewerUsageRecordsAreRefusedAlsoUnderTheProgramsMark)
{
    CTheDocument doc(&app);
    const QString path = SaveNewJob(doc, "newer.vqk");
    doc.CloseFile();
    // The stream holds only the version, 0x0200, and no records. The version must therefore be
    // judged before the records are read; otherwise this would look like a cut stream, and the
    // marked job would open read only instead of being refused.
    ReplaceStream(path, QStringLiteral("@Usage"), Bytes({0x00, 0x02}));
    CTheDocument reader(&app);
    try {
        reader.OpenFile(path, false);
        ADD_FAILURE() << "opened";
    } catch (const CMyException &e) {
        EXPECT_EQ(e.hr(), E_FILE_INVALID);
        EXPECT_EQ(e.message(),
                  QStringLiteral("Cannot open file as it was created in a more recent version of the application."));
    }
    EXPECT_FALSE(reader.IsOpen());
}

// Damaged bytes anywhere in the document's own streams open or fail with the job's own error,
// never with anything else.
TEST_F(JobFileFormat, ScrambledOwnStreamsOpenOrFailCleanly)
{
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    doc.SetWorkspaceCode(QStringLiteral("WS"));
    doc.SetTemplateFolder(QStringLiteral("/templates"));
    doc.GetAspectRatios().headGuide.on = 1;
    const QString good = Path("whole.vqk");
    app.fileAnswers.push_back(good);
    ASSERT_TRUE(doc.SaveFile());
    doc.CloseFile();

    // A fixed seed gives the same damage in every run, so a failure can be repeated from the round
    // number in the trace.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        // A linear congruential step; the unsigned product wraps at 32 bits, which is well
        // defined. The low eight bits are dropped because they repeat after short periods in such
        // a generator.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFFFF;
    };
    const QString names[] = {QStringLiteral("@Header"), QStringLiteral("@Usage"), QStringLiteral("@Attributes")};
    for (int round = 0; round < 150; ++round) {
        // The streams take turns, so the 150 rounds damage each of them 50 times.
        const QString &name = names[round % 3];
        QByteArray bytes = StreamBytes(good, name);
        const int flips = 1 + int(next() % 3);
        // Changes one to three bytes. A position can be drawn twice and the new value can equal
        // the old one, so a round may leave the stream as it was; opening is an accepted outcome
        // too.
        for (int f = 0; f < flips; ++f)
            bytes[int(next() % std::uint32_t(bytes.size()))] = char(next() & 0xFF);
        SCOPED_TRACE(name.toStdString() + " round " + std::to_string(round));
        const QString cut = Path("scrambled.vqk");
        QFile::remove(cut);
        ASSERT_TRUE(QFile::copy(good, cut));
        ReplaceStream(cut, name, bytes);
        CTheDocument reader(&app);
        try {
            if (reader.OpenFile(cut, true))
                reader.CloseFile();
        } catch (const CMyException &e) {
            // The job's own error may only be the invalid-file one. Any other standard exception
            // reaches the next handler and fails the test.
            EXPECT_EQ(e.hr(), E_FILE_INVALID) << e.what();
        } catch (const std::exception &e) {
            ADD_FAILURE() << "unexpected: " << e.what();
        }
    }
}

TEST_F(JobFileFormat, HeaderVersionTwoSkipsItsReservedBytes)
{
    const QString path = Path("v2.vqk");
    // Version 0x0200 has four more bytes between the version and the identity. If they were not
    // skipped, the identity would begin with the nines and the counter would be read from the
    // wrong place.
    WriteRawJob(path, {{QStringLiteral("@Header"), HeaderWith({0x00, 0x02, 9, 9, 9, 9}) + Tail()}});
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.OpenFile(path, false));
    // The stored counter is 5, and this open adds one.
    EXPECT_EQ(doc.OpenCounter(), 6u);
    EXPECT_EQ(GuidToBytes(doc.Identity()), QByteArray(16, '\x11'));
    EXPECT_EQ(doc.PreviewBitmapSize(), 524288u) << "no attributes: the members stay as they were";
}

TEST_F(JobFileFormat, PartsAreCalledInTheirFixedOrder)
{
    // Declared before the document, so that it is still there for the recording parts when the
    // document is destroyed.
    QStringList log;
    CTheDocument doc(&app);
    InstallRecordingParts(doc, log);
    ASSERT_TRUE(doc.NewFile());
    // Drops whatever NewFile logged, so that only the calls of the save are compared.
    log.clear();
    const QString path = Path("order.vqk");
    app.fileAnswers.push_back(path);
    ASSERT_TRUE(doc.SaveFile());
    // The graphics are purged once, before the first of the eleven parts is written.
    QStringList writes{QStringLiteral("purge graphics")};
    for (int i = 1; i <= 11; ++i)
        writes << QStringLiteral("write %1").arg(i);
    EXPECT_EQ(log, writes);

    log.clear();
    doc.CloseFile();
    // Closing clears the parts in the same order as they are written, not in reverse.
    QStringList clears;
    for (int i = 1; i <= 11; ++i)
        clears << QStringLiteral("clear %1").arg(i);
    EXPECT_EQ(log, clears);

    log.clear();
    ASSERT_TRUE(doc.OpenFile(path, true));
    QStringList reads;
    for (int i = 1; i <= 11; ++i)
        reads << QStringLiteral("read %1").arg(i);
    // The graphics are refreshed only after all eleven parts have been read.
    reads << QStringLiteral("refresh graphics");
    EXPECT_EQ(log, reads);
}

TEST_F(JobFileFormat, AnEmptyPlaceIsSkippedAndItsElementsKept)
{
    const QString path = Path("keep.vqk");
    {
        CTheDocument doc(&app);
        BlobPart blob;
        blob.Install(doc);
        // Gives the notes part contents to save, so that the file has a @Notes stream before a
        // document without that part handles it.
        blob.data = "stored notes";
        ASSERT_TRUE(doc.NewFile());
        app.fileAnswers.push_back(path);
        ASSERT_TRUE(doc.SaveFile());
        doc.CloseFile();
    }
    {
        CTheDocument doc(&app); // no notes part registered
        ASSERT_TRUE(doc.OpenFile(path, false));
        // This save writes the job with nothing registered for the notes. It must pass over that
        // place and leave the stream alone, or opening and saving would lose data.
        ASSERT_TRUE(doc.SaveFile());
        doc.CloseFile();
    }
    EXPECT_EQ(StreamBytes(path, QStringLiteral("@Notes")), QByteArray("stored notes"));
}

TEST_F(JobFileFormat, StorageHelpersOpenCreateAndRefuse)
{
    CTheDocument doc(&app);
    const QString path = SaveNewJob(doc, "helpers.vqk");

    // Asking for a missing name is an ordinary question and answers false, whereas opening it
    // without leave to create throws.
    EXPECT_FALSE(StreamExists(doc.RootStorage(), QStringLiteral("@Missing")));
    EXPECT_FALSE(StorageExists(doc.RootStorage(), QStringLiteral("@Missing")));
    try {
        doc.OpenStream(doc.RootStorage(), QStringLiteral("@Missing"), false);
        ADD_FAILURE() << "opened a missing stream";
    } catch (const CMyException &e) {
        EXPECT_EQ(e.hr(), STG_E_FILENOTFOUND);
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("DocumentFile(2057)"))) << e.message().toStdString();
    }
    // A null parent is an error for opening and for the existence check, but destroying under a
    // null parent does nothing and reports S_FALSE.
    EXPECT_THROW(doc.OpenStream(nullptr, QStringLiteral("x"), true), ComError);
    EXPECT_THROW(StreamExists(nullptr, QStringLiteral("x")), ComError);
    EXPECT_EQ(DestroyStorageElement(nullptr, QStringLiteral("x")), S_FALSE);

    IStoragePtr sub = doc.OpenStorage(doc.RootStorage(), QStringLiteral("@Sub"), true);
    ASSERT_TRUE(sub);
    // Releases the new storage before its element is looked up and destroyed through the parent.
    sub.reset();
    EXPECT_TRUE(StorageExists(doc.RootStorage(), QStringLiteral("@Sub")));
    EXPECT_EQ(DestroyStorageElement(doc.RootStorage(), QStringLiteral("@Sub")), S_OK);
    EXPECT_FALSE(StorageExists(doc.RootStorage(), QStringLiteral("@Sub")));
    doc.CloseFile();

    CTheDocument reader(&app);
    ASSERT_TRUE(reader.OpenFile(path, true));
    try {
        // Leave to create does not help in a job opened read only: the call fails with the same
        // not-found code as a plain open of a missing stream. The storage variant below must
        // refuse in the same way.
        reader.OpenStream(reader.RootStorage(), QStringLiteral("@Missing"), true);
        ADD_FAILURE() << "created a stream in a read-only job";
    } catch (const CMyException &e) {
        EXPECT_EQ(e.hr(), STG_E_FILENOTFOUND);
    }
    EXPECT_THROW(reader.OpenStorage(reader.RootStorage(), QStringLiteral("@Missing"), true), CMyException);
}

} // namespace

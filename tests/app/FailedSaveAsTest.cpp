// Save as over an existing job that fails at any write or sync of its copy, followed by a save
// that succeeds (Save, or Save as again): the file then holds every change made since the job
// was opened, the parts written only when they changed (the notes, the embedded colour
// profile) among them.
#include "app/JobPartsSetup.h"
#include "color/BuiltinColorSpaces.h"
#include "color/JobColour.h"
#include "common/MyException.h"
#include "document/Document.h"
#include "orders/JobOrders.h"
#include "orders/Order.h"
#include "orders/Packages.h"
#include "platform/registry/SettingsStore.h"
#include "support/StorageFaults.h"
#include "tests/document/FakeJobApplication.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using storagefaults::StorageFaults;

// What a job shows of the parts the sweep changes: the notes, the colour profile (its id and
// bytes) and the price list, which every save rewrites.
std::string FailedSaveAsState(CTheDocument &doc)
{
    JobColour &colour = JobColour::Of(doc);
    ProfileBytesOut profile;
    colour.StreamColorProfile(profile, kJobProfileSlot);
    const PACKAGES &packages = JobOrders::Of(doc).GetPackages();
    return "notes '" + doc.GetNotes().toStdString() + "', profile "
           + std::to_string(colour.GetProfileId(kJobProfileSlot)) + " of " + std::to_string(profile.bytes.size())
           + " bytes " + QCryptographicHash::hash(profile.bytes, QCryptographicHash::Md5).toHex().toStdString()
           + ", packages" + (packages.HasPackage(QStringLiteral("G")) ? " G" : "")
           + (packages.HasPackage(QStringLiteral("S")) ? " S" : "");
}

// "Cannot save file. Error: <words for err>" and the file on a line of its own.
std::string SaveFailureText(int err, const QString &path)
{
    return (QStringLiteral("Cannot save file. Error: ") + SystemMessageText(HResultFromErrno(err)).chopped(1)
            + QLatin1Char('\n') + path)
        .toStdString();
}

class FailedSaveAs : public ::testing::Test
{
protected:
    FailedSaveAs()
    {
        RegisterShellJobParts();
        RegisterOrdersJobParts();
        ORDER::ResetRules();
        app.filesPath = dir.path();
    }
    ~FailedSaveAs() override { ORDER::ResetRules(); }

    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A job with notes, an embedded profile and a price list saved at "saved.vqk", and a copy
    // of it: the other job to save over.
    void SaveJobs()
    {
        CTheDocument doc(&app);
        ASSERT_TRUE(doc.NewFile());
        doc.SetNotes(QStringLiteral("Retakes on Friday"));
        ProfileBytesIn profile(BuiltinSpaceProfileBytes(5));
        ASSERT_TRUE(JobColour::Of(doc).SetEmbeddedProfile(profile, true, kJobProfileSlot));
        JobOrders::Of(doc).GetPackages().AddPackage(QStringLiteral("G"), QStringLiteral("Gold"), COleCurrency(24, 0));
        app.fileAnswers.push_back(Path("saved.vqk"));
        ASSERT_TRUE(doc.SaveFileAs());
        ASSERT_TRUE(doc.CloseFile());
        ASSERT_TRUE(QFile::copy(Path("saved.vqk"), Path("other.vqk")));
    }

    // Both files as SaveJobs left them.
    void PutBack()
    {
        for (const char *name : {"job.vqk", "over.vqk"})
            QFile::remove(Path(name));
        ASSERT_TRUE(QFile::copy(Path("saved.vqk"), Path("job.vqk")));
        ASSERT_TRUE(QFile::copy(Path("other.vqk"), Path("over.vqk")));
    }

    // Opens "job.vqk" and changes the notes, the colour profile and the price list.
    void OpenAndChange(CTheDocument &doc)
    {
        ASSERT_TRUE(doc.OpenFile(Path("job.vqk"), false));
        ASSERT_FALSE(doc.IsReadOnly());
        doc.SetNotes(QStringLiteral("Retakes moved to Monday"));
        ProfileBytesIn profile(newProfile);
        ASSERT_TRUE(JobColour::Of(doc).SetEmbeddedProfile(profile, true, kJobProfileSlot));
        JobOrders::Of(doc).GetPackages().AddPackage(QStringLiteral("S"), QStringLiteral("Silver"), COleCurrency(12, 0));
    }

    std::string FileState(const QString &path)
    {
        CTheDocument reader(&app);
        EXPECT_TRUE(reader.OpenFile(path, true));
        const std::string state = FailedSaveAsState(reader);
        reader.CloseFile();
        return state;
    }

    ScopedAppSettings settings;
    QTemporaryDir dir;
    FakeJobApplication app;
    // Made once: a profile's header carries the time it was made.
    const QByteArray newProfile = BuiltinSpaceProfileBytes(3);
};

TEST_F(FailedSaveAs, TheNextSaveWritesEveryChangeSinceTheOpen)
{
    SaveJobs();
    const std::string before = FileState(Path("saved.vqk"));

    // The changes saved without a fault, and how many writes and syncs the Save as makes.
    int calls[2] = {};
    std::string changed;
    {
        PutBack();
        CTheDocument doc(&app);
        OpenAndChange(doc);
        changed = FailedSaveAsState(doc);
        SetStorageFaultHook([&calls](StorageFileCall call, std::uint64_t, std::size_t) {
            ++calls[call == StorageFileCall::Write ? 0 : 1];
            return 0;
        });
        app.fileAnswers.push_back(Path("over.vqk"));
        const bool saved = doc.SaveFileAs();
        SetStorageFaultHook(nullptr);
        ASSERT_TRUE(saved);
        doc.CloseFile();
        ASSERT_EQ(FileState(Path("over.vqk")), changed);
    }
    ASSERT_NE(changed, before);
    ASSERT_GT(calls[0], 0);
    ASSERT_GT(calls[1], 0);

    const StorageFileCall kinds[2] = {StorageFileCall::Write, StorageFileCall::Sync};
    for (int kind = 0; kind < 2; ++kind) {
        const int err = kind == 0 ? ENOSPC : EIO;
        for (int at = 1; at <= calls[kind]; ++at) {
            // The save after the failure is a Save, or a Save as again, in turn.
            const bool saveAsAgain = at % 2 == 0;
            SCOPED_TRACE(testing::Message() << (kind == 0 ? "write " : "sync ") << at << " of " << calls[kind]
                                            << (saveAsAgain ? ", then Save as again" : ", then Save"));
            PutBack();
            CTheDocument doc(&app);
            OpenAndChange(doc);
            {
                StorageFaults faults(kinds[kind], at, err);
                app.fileAnswers.push_back(Path("over.vqk"));
                std::string message;
                try {
                    doc.SaveFileAs();
                } catch (const CMyException &e) {
                    message = e.message().toStdString();
                }
                EXPECT_TRUE(faults.Fired());
                // Wherever it was met, the failure reads as the save's failure text, in words,
                // with the file it concerns.
                EXPECT_EQ(message, SaveFailureText(err, Path("over.vqk")));
            }
            // The job stays on its own file, changes and all (the other file's safety is the
            // Save as tests' own).
            EXPECT_EQ(doc.GetPathName(), Path("job.vqk"));
            EXPECT_TRUE(doc.IsModified());
            EXPECT_EQ(FailedSaveAsState(doc), changed);

            QString target = Path("job.vqk");
            if (saveAsAgain) {
                target = Path("over.vqk");
                app.fileAnswers.push_back(target);
                ASSERT_TRUE(doc.SaveFileAs());
            } else {
                ASSERT_TRUE(doc.SaveFile());
            }
            doc.CloseFile();
            EXPECT_EQ(FileState(target), changed);
        }
    }
}

// A Save failing at its last write with a full disk, or at a sync with a device error, says so
// in the save's failure text with the job's file, keeps the storage's code, and the next Save
// writes every change.
TEST_F(FailedSaveAs, ASaveFailingOnTheDiskSaysWhatFailedAndWhere)
{
    SaveJobs();
    int writes = 0;
    {
        PutBack();
        CTheDocument doc(&app);
        OpenAndChange(doc);
        StorageFaults count(StorageFileCall::Write, 0, 0);
        ASSERT_TRUE(doc.SaveFile());
        writes = count.Calls();
    }
    ASSERT_GT(writes, 0);
    const struct {
        StorageFileCall call;
        int at;
        int err;
        HRESULT hr;
    } cases[] = {
        {StorageFileCall::Write, writes, ENOSPC, STG_E_MEDIUMFULL},
        {StorageFileCall::Sync, 1, EIO, HRESULT_FROM_WIN32(1117)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.err);
        PutBack();
        CTheDocument doc(&app);
        OpenAndChange(doc);
        const std::string changed = FailedSaveAsState(doc);
        {
            StorageFaults faults(c.call, c.at, c.err);
            try {
                doc.SaveFile();
                ADD_FAILURE() << "the save did not fail";
            } catch (const CMyException &e) {
                EXPECT_EQ(e.hr(), c.hr);
                EXPECT_EQ(e.message().toStdString(), SaveFailureText(c.err, Path("job.vqk")));
            }
        }
        ASSERT_TRUE(doc.SaveFile());
        doc.CloseFile();
        EXPECT_EQ(FileState(Path("job.vqk")), changed);
    }
}

} // namespace

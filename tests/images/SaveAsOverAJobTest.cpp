// Save As onto a job file that exists, stopped at any moment: the chosen file holds the job it
// held or the whole saved job, never the one's lists with the other's pictures, and the open
// job's own file keeps its last saved state. Jobs with stored pictures, subjects and a
// background, so the images, details and picture parts all write into the copy.

#include "common/MyException.h"
#include "common/ObjectID.h"
#include "document/Document.h"
#include "document/DocumentDetails.h"
#include "document/details/Details.h"
#include "images/ImageOptions.h"
#include "images/ImageStore.h"
#include "images/ImagesList.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"
#include "platform/storage/Storage.h"
#include "support/ImagingFixtures.h"
#include "support/StoredBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using storedbytes::FileBytes;

std::shared_ptr<jvqImage::IBitmap> SaveAsPicture(int w, int h)
{
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(imaging_fixtures::Gradient(w, h));
    return bitmap;
}

// A job document with every part this library and those below it keep in a job file.
std::unique_ptr<CTheDocument> SaveAsDocument(HeadlessJobApplication &app)
{
    auto doc = std::make_unique<CTheDocument>(&app);
    JobImages::Of(*doc).Store().SetOptions(std::make_shared<ImageOptionValues>());
    return doc;
}

// What a job file holds, as a job opened from it shows it: each image with its number, the size
// of its stored picture and its background's name, the image storages of the file, the
// subjects and what the open found missing. "does not open: ..." when the open fails.
QString SavedJobState(const QString &path)
{
    HeadlessJobApplication app;
    std::unique_ptr<CTheDocument> doc = SaveAsDocument(app);
    try {
        if (!doc->OpenFile(path, true))
            return QStringLiteral("does not open");
    } catch (const CMyException &e) {
        return QStringLiteral("does not open: ") + e.message();
    }
    QStringList lines;
    CImagesList &list = JobImages::Of(*doc).GetImagesList();
    for (int i = 0; i < list.GetCount(); ++i) {
        const CImagesList::IMAGE *image = list.GetAt(i);
        QString size = QStringLiteral("no picture");
        try {
            if (const auto bitmap = JobStoredBitmaps::Of(*doc).ReadStoredBitmap(image->id, true))
                size = QStringLiteral("%1x%2").arg(bitmap->GetImage().width()).arg(bitmap->GetImage().height());
        } catch (const CMyException &e) {
            size = QStringLiteral("unreadable: ") + e.message();
        }
        JobBackgrounds &pictures = JobBackgrounds::Of(*doc);
        const QString background = pictures.GetBackgroundLinks().GetOwner(image->id);
        lines << QStringLiteral("image %1 #%2 %3 background '%4'")
                     .arg(image->id)
                     .arg(image->number)
                     .arg(size, background.isEmpty() ? QString() : pictures.GetBackgroundName(background));
    }
    QStringList storages;
    IStoragePtr images;
    if (SUCCEEDED(doc->RootStorage()->OpenStorage(JobStoredBitmaps::GetImagesStorageName(),
                                                  STGM_READ | STGM_SHARE_EXCLUSIVE, images))) {
        std::vector<STATSTG> kids;
        images->EnumElements(kids);
        for (const STATSTG &kid : kids)
            if (kid.type == STGTY_STORAGE)
                storages << kid.name;
    }
    storages.sort();
    lines << QStringLiteral("storages ") + storages.join(QLatin1Char(' '));
    QStringList subjects;
    const ID_LIST subjectIds = doc->GetItemIds();
    for (const QString &id : subjectIds.Items())
        subjects << doc->GetItemLabel(id);
    subjects.sort();
    lines << QStringLiteral("subjects ") + subjects.join(QStringLiteral(", "));
    if (!doc->MissingParts().isEmpty())
        lines << QStringLiteral("missing ") + doc->MissingParts().join(QStringLiteral(", "));
    doc->CloseFile();
    return lines.join(QLatin1Char('\n'));
}

class SaveAsOverAJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(check.isValid());
        app.filesPath = dir.path();
        RegisterImagesJobPart();
        RegisterDetailsPart();
        RegisterPictureJobParts();
        chosen = dir.filePath(QStringLiteral("chosen.vqk"));
        source = dir.filePath(QStringLiteral("source.vqk"));

        // The job the Save As replaces: one picture and one subject of its own.
        {
            std::unique_ptr<CTheDocument> doc = SaveAsDocument(app);
            ASSERT_TRUE(doc->NewFile());
            AddPicture(*doc, 20, 10);
            AddSubject(*doc, QStringLiteral("Olivia"));
            app.nextSavePath = chosen;
            ASSERT_TRUE(doc->SaveFileAs());
            ASSERT_TRUE(doc->CloseFile());
        }
        // The job that is saved over it: pictures a and b, one subject.
        {
            std::unique_ptr<CTheDocument> doc = SaveAsDocument(app);
            ASSERT_TRUE(doc->NewFile());
            removed = AddPicture(*doc, 16, 12);
            kept = AddPicture(*doc, 24, 18);
            AddSubject(*doc, QStringLiteral("Kim"));
            app.nextSavePath = source;
            ASSERT_TRUE(doc->SaveFileAs());
            ASSERT_TRUE(doc->CloseFile());
        }
        chosenState = SavedJobState(chosen);
        sourceState = SavedJobState(source);
        ASSERT_TRUE(chosenState.startsWith(QStringLiteral("image "))) << chosenState.toStdString();
        ASSERT_TRUE(sourceState.startsWith(QStringLiteral("image "))) << sourceState.toStdString();
    }
    void TearDown() override { DefaultJobParts() = savedTable; }

    QString AddPicture(CTheDocument &doc, int w, int h)
    {
        const QString id = JobStoredBitmaps::Of(doc).CreateImageBitmaps(SaveAsPicture(w, h), false, {}).id;
        JobImageOperations::Of(doc).InsertImage(-1, id, QStringLiteral("%1x%2.jpg").arg(w).arg(h), false, {});
        return id;
    }
    static void AddSubject(CTheDocument &doc, const QString &label)
    {
        CItemsList::ITEM item;
        item.id = NewObjectIDText();
        item.label = label;
        doc.InsertItem(item, QString());
    }

    // The source job opened with this session's changes, none saved: picture a removed (its
    // storage goes at once, the numbers close up), picture c stored with a background, a second subject.
    std::unique_ptr<CTheDocument> OpenWithChanges()
    {
        std::unique_ptr<CTheDocument> doc = SaveAsDocument(app);
        EXPECT_TRUE(doc->OpenFile(source, false));
        JobImageOperations::Of(*doc).RemoveImageAndCompact(removed);
        added = AddPicture(*doc, 32, 24);
        JobBackgrounds &pictures = JobBackgrounds::Of(*doc);
        const QString background = pictures.AddBackground(SaveAsPicture(12, 12), QStringLiteral("backdrop.png"));
        pictures.GetBackgroundLinks().SetOwner(added, background);
        AddSubject(*doc, QStringLiteral("Noor"));
        doc->SetModified();
        return doc;
    }

    // The state of a file whose bytes were taken at some moment.
    QString StateOfBytes(const QByteArray &bytes, const char *name) const
    {
        const QString path = check.filePath(QString::fromLatin1(name));
        QFile::remove(path);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QStringLiteral("could not be copied");
        file.close();
        return SavedJobState(path);
    }

    // What the Save As must leave under the chosen name: the session's job, whole.
    void ExpectSavedSession(const QString &state) const
    {
        const QStringList lines = state.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 4) << state.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("image ") + kept)) << state.toStdString();
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" 24x18 background ''"))) << state.toStdString();
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("image ") + added)) << state.toStdString();
        EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" 32x24 background 'backdrop.png'"))) << state.toStdString();
        QStringList storages{MakeImageStorageName(kept), MakeImageStorageName(added)};
        storages.sort();
        EXPECT_EQ(lines[2], QStringLiteral("storages ") + storages.join(QLatin1Char(' ')));
        EXPECT_EQ(lines[3], QStringLiteral("subjects Kim, Noor"));
    }

    QStringList LeftInFolder() const
    {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("chosen.vqk"));
        names.removeAll(QStringLiteral("source.vqk"));
        return names;
    }

    JobPartTable savedTable = DefaultJobParts();
    QTemporaryDir dir;
    QTemporaryDir check;
    HeadlessJobApplication app;
    QString chosen, source;
    QString removed, kept, added;
    QString chosenState, sourceState;
};

// A kill leaves on disk what was written until that moment, so the files are taken as a kill
// would leave them: before each write that a commit makes (the tables, the directory, the
// header; the stream data and the syncs before each are done by then) and once the Save As has
// returned. A kill at a sync or at a write of stream data (to sectors that no committed state
// uses) leaves what the next of these moments shows; after the copy's last commit only the
// rename changes what the chosen name holds.
TEST_F(SaveAsOverAJob, KilledAtAnyWriteTheChosenFileIsOldOrNewAndTheJobKeepsItsLastSave)
{
    std::unique_ptr<CTheDocument> doc = OpenWithChanges();
    struct Moment {
        QByteArray chosen;
        QByteArray source;
    };
    std::vector<Moment> moments;
    SetCommitWriteHook([&](std::uint64_t, std::size_t) { moments.push_back({FileBytes(chosen), FileBytes(source)}); });
    app.nextSavePath = chosen;
    bool saved = false;
    try {
        saved = doc->SaveFileAs();
    } catch (const CMyException &e) {
        ADD_FAILURE() << e.message().toStdString();
    }
    SetCommitWriteHook(nullptr);
    ASSERT_TRUE(saved);
    EXPECT_EQ(doc->GetPathName().toStdString(), chosen.toStdString());
    ASSERT_TRUE(doc->CloseFile());
    moments.push_back({FileBytes(chosen), FileBytes(source)});
    ASSERT_GE(moments.size(), 4u);

    const QString newState = SavedJobState(chosen);
    ExpectSavedSession(newState);
    ASSERT_NE(newState, chosenState);
    int oldSeen = 0;
    for (std::size_t k = 0; k < moments.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "stopped before write " << k + 1 << " of " << moments.size() - 1);
        const QString state = StateOfBytes(moments[k].chosen, "chosen-copy.vqk");
        if (state == chosenState)
            ++oldSeen;
        else
            EXPECT_EQ(state.toStdString(), newState.toStdString()) << "neither the old job nor the saved one";
        EXPECT_EQ(StateOfBytes(moments[k].source, "source-copy.vqk").toStdString(), sourceState.toStdString());
    }
    // The sweep reached moments before the chosen file was replaced.
    EXPECT_GE(oldSeen, 1);
    EXPECT_EQ(StateOfBytes(moments.back().chosen, "chosen-copy.vqk").toStdString(), newState.toStdString());
    EXPECT_EQ(LeftInFolder().join(QLatin1Char(' ')).toStdString(), "");
}

// The same moments as a failure: from the k-th commit write on, every write of the copy fails.
// Each failed Save As leaves the chosen file and the job's file as they were and keeps the job
// open on its own file with all its changes, so the next try, and at last a Save As without a
// failure, saves the whole session.
TEST_F(SaveAsOverAJob, AWriteThatFailsLeavesBothFilesAndTheOpenJobAsTheyWere)
{
    std::unique_ptr<CTheDocument> doc = OpenWithChanges();
    // Every descriptor of the test folder's files other than the job's own is turned into a
    // read-only one of the same file: its writes fail from then on.
    const auto failWritesOfTheCopy = [&] {
        const QString folder = QDir(dir.path()).canonicalPath() + QLatin1Char('/');
        const QString own = QFileInfo(source).canonicalFilePath();
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString &name : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QByteArray link = QFile::encodeName(fds.filePath(name));
            char buffer[4096] = {};
            const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
            const QString target = n > 0 ? QFile::decodeName(QByteArray(buffer, int(n))) : QString();
            if (!target.startsWith(folder) || target == own)
                continue;
            const int readOnly = ::open(link.constData(), O_RDONLY | O_CLOEXEC);
            if (readOnly < 0)
                continue;
            ::dup3(readOnly, name.toInt(), O_CLOEXEC);
            ::close(readOnly);
        }
    };
    const QByteArray chosenBytes = FileBytes(chosen);
    for (int k = 1;; ++k) {
        SCOPED_TRACE(k);
        ASSERT_LT(k, 1000);
        int writes = 0;
        SetCommitWriteHook([&](std::uint64_t, std::size_t) {
            if (++writes == k)
                failWritesOfTheCopy();
        });
        app.nextSavePath = chosen;
        bool saved = false;
        bool failed = false;
        try {
            saved = doc->SaveFileAs();
        } catch (...) {
            failed = true;
        }
        SetCommitWriteHook(nullptr);
        if (!failed) {
            // No write was left to fail: the Save As ran to its end.
            ASSERT_TRUE(saved);
            ASSERT_LT(writes, k);
            ASSERT_GT(k, 3);
            break;
        }
        EXPECT_TRUE(FileBytes(chosen) == chosenBytes);
        EXPECT_EQ(SavedJobState(chosen).toStdString(), chosenState.toStdString());
        // The job holds its file: what is on disk is read from a copy.
        EXPECT_EQ(StateOfBytes(FileBytes(source), "source-copy.vqk").toStdString(), sourceState.toStdString());
        EXPECT_EQ(doc->GetPathName().toStdString(), source.toStdString());
        EXPECT_TRUE(doc->IsModified());
        EXPECT_FALSE(doc->IsReadOnly());
        EXPECT_EQ(LeftInFolder().join(QLatin1Char(' ')).toStdString(), "");
    }
    EXPECT_EQ(doc->GetPathName().toStdString(), chosen.toStdString());
    ASSERT_TRUE(doc->CloseFile());
    ExpectSavedSession(SavedJobState(chosen));
    EXPECT_EQ(SavedJobState(source).toStdString(), sourceState.toStdString());
    EXPECT_EQ(LeftInFolder().join(QLatin1Char(' ')).toStdString(), "");
}

} // namespace

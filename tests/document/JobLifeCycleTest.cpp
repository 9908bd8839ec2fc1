// New, Open, Save, Save as, Close and the save prompt, alone and through the File commands.

#include "JobTestSupport.h"

#include "document/DocumentStrings.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace jobtest;

namespace {

// Every test here gets its own temporary directory and its own fake application. The fake plays
// the user: a test queues file names and box answers before the call that will ask for them, and a
// file question with nothing queued counts as cancelled. What the documents did is then read back
// from the fake's records, such as boxes, errors, titles and catalogues, and from the files left
// in the directory.
class JobLifeCycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs against
        // a directory that could not be made.
        ASSERT_TRUE(dir.isValid());
        // Untitled jobs put their temporary files under this path. TempFiles looks in the same
        // directory, so both must stay the same for its counts to mean anything.
        app.filesPath = dir.path();
    }
    QString Path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Gives the job files that should be gone once a job is closed or moved to its final name.
    // Hidden files are included so that a name starting with a dot is counted too.
    QStringList TempFiles() const
    {
        return QDir(dir.path())
            .entryList(QStringList{QStringLiteral("~qz*"), QStringLiteral("*.~saving-*")}, QDir::Files | QDir::Hidden);
    }

    // A saved job with blob contents, closed again.
    QString MakeJob(const char *name, const QByteArray &contents = "contents")
    {
        CTheDocument doc(&app);
        BlobPart blob;
        blob.Install(doc);
        blob.data = contents;
        // The ASSERT macros return without a value and so cannot be used in a function that
        // returns a QString. After a failure here the helper goes on and the caller may get a path
        // with no usable file behind it.
        EXPECT_TRUE(doc.NewFile());
        const QString path = Path(name);
        // Queued before SaveFile because the job is still untitled, and its first save asks for a
        // name.
        app.fileAnswers.push_back(path);
        EXPECT_TRUE(doc.SaveFile());
        EXPECT_TRUE(doc.CloseFile());
        return path;
    }

    // Declared before app and so destroyed after it. Documents local to a test body are gone
    // before both, so the directory is not deleted under an open job.
    QTemporaryDir dir;
    FakeJobApplication app;
};

// This pair encloses the recorded sequences of Save, Save as and Close. A New or Open that starts
// with no job open shows neither of the two.
const QString kFreeze = QStringLiteral("FileFreezeEvent");
const QString kUnfreeze = QStringLiteral("FileUnfreezeEvent");

TEST_F(JobLifeCycle, EventSequencesOfTheOperations)
{
    CTheDocument doc(&app);
    EventRecorder rec;
    doc.Attach(&rec);

    // Gives New something to empty: it announces the template folder because one was set. The
    // later New in this test has a pack set selected instead, and there PackSetSelectedEvent takes
    // the place of TemplateFolderEvent.
    doc.SetTemplateFolder(QStringLiteral("/old"));
    rec.names.clear();
    ASSERT_TRUE(doc.NewFile());
    EXPECT_EQ(rec.names, (QStringList{QStringLiteral("FileNewEvent"), QStringLiteral("QueuesSelectedEvent"),
                                      QStringLiteral("TemplateFolderEvent")}));

    rec.names.clear();
    const QString first = Path("events.vqk");
    app.fileAnswers.push_back(first);
    ASSERT_TRUE(doc.SaveFileAs());
    // Save as to a new name announces FileSavingAsEvent twice and sends neither FileSavingEvent
    // nor FileSavedEvent. An observer that waits for FileSavedEvent hears nothing from this path.
    EXPECT_EQ(rec.names, (QStringList{kFreeze, QStringLiteral("FileSavingAsEvent"),
                                      QStringLiteral("FileSavingAsEvent"), kUnfreeze}));

    rec.names.clear();
    ASSERT_TRUE(doc.SaveFile());
    const QStringList saveSequence{kFreeze, QStringLiteral("FileSavingEvent"), QStringLiteral("FileSavedEvent"),
                                   kUnfreeze};
    EXPECT_EQ(rec.names, saveSequence);

    // The same file under another spelling saves in place.
    rec.names.clear();
    app.fileAnswers.push_back(dir.path() + QStringLiteral("/./events.vqk"));
    ASSERT_TRUE(doc.SaveFileAs());
    EXPECT_EQ(rec.names, saveSequence);

    rec.names.clear();
    ASSERT_TRUE(doc.CloseFile());
    EXPECT_EQ(rec.names, (QStringList{kFreeze, QStringLiteral("FileClosingEvent"), QStringLiteral("FileCloseEvent"),
                                      kUnfreeze}));

    rec.names.clear();
    ASSERT_TRUE(doc.OpenFile(first, false));
    EXPECT_EQ(rec.names, (QStringList{QStringLiteral("FileOpenEvent"), QStringLiteral("QueuesSelectedEvent")}));

    // Selections are announced without marking the job modified; New empties them.
    rec.names.clear();
    doc.SetSelectedQueues(QStringLiteral("Q1"));
    doc.SetPackSetName(QStringLiteral("Spring"));
    // Setting the same name again is no change and sends nothing, so the three calls give two
    // events.
    doc.SetPackSetName(QStringLiteral("Spring"));
    EXPECT_EQ(rec.names, (QStringList{QStringLiteral("QueuesSelectedEvent"), QStringLiteral("PackSetSelectedEvent")}));
    EXPECT_FALSE(doc.IsModified());
    rec.names.clear();
    ASSERT_TRUE(doc.NewFile());
    // The job opened above is closed first, and the events of that close come before FileNewEvent.
    // Cutting the list there leaves New's own events; if FileNewEvent were missing, the comparison
    // would fail anyway.
    EXPECT_EQ(rec.names.mid(rec.names.indexOf(QStringLiteral("FileNewEvent"))),
              (QStringList{QStringLiteral("FileNewEvent"), QStringLiteral("QueuesSelectedEvent"),
                           QStringLiteral("PackSetSelectedEvent")}));
    EXPECT_TRUE(doc.SelectedQueues().isEmpty());
    EXPECT_TRUE(doc.PackSetName().isEmpty());
    // rec is declared after doc and so destroyed first. Detaching keeps doc from holding an
    // observer that no longer exists.
    doc.Detach(&rec);
    doc.CloseFile();
}

TEST_F(JobLifeCycle, SaveAsThenOpenInASecondDocumentGivesTheSameJob)
{
    CTheDocument doc(&app);
    BlobPart blob;
    blob.Install(doc);
    blob.data = "the job's notes";
    ASSERT_TRUE(doc.NewFile());
    // Kept in a variable because GetTempPath is empty once the job has its final name, and the old
    // path is still needed to check that the file is gone.
    const QString temp = doc.GetTempPath();
    ASSERT_FALSE(temp.isEmpty());
    EXPECT_TRUE(QFileInfo(temp).fileName().startsWith(QStringLiteral("~qz")));
    EXPECT_TRUE(temp.endsWith(QStringLiteral(".tmp")));
    EXPECT_EQ(QFileInfo(temp).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0) << "private while untitled";
    doc.SetHeaderText(QStringLiteral("header"));

    const QString path = Path("same.vqk");
    app.fileAnswers.push_back(path);
    ASSERT_TRUE(doc.SaveFileAs());
    EXPECT_FALSE(QFile::exists(temp)) << "the temporary file was moved";
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_TRUE(doc.GetTempPath().isEmpty());
    // The process mask can only be read by setting it, so the second call puts the old value back
    // at once. With a mask of 022 the saved file must have mode 0666 & ~022 = 0644, although the
    // temporary file it came from was closed to group and others.
    const mode_t mask = umask(022);
    umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    const GUID id = doc.Identity();
    ASSERT_TRUE(doc.CloseFile());

    // A separate document with its own part, so the contents, identity and header compared below
    // can only have come from the file. That it opens for writing also shows that the first
    // document let go of the file on Close.
    CTheDocument second(&app);
    BlobPart readBack;
    readBack.Install(second);
    ASSERT_TRUE(second.OpenFile(path, false));
    EXPECT_EQ(readBack.readBack, QByteArray("the job's notes"));
    EXPECT_EQ(second.Identity(), id);
    EXPECT_EQ(second.HeaderText(), QStringLiteral("header"));
    EXPECT_FALSE(second.IsReadOnly());
    EXPECT_FALSE(second.IsModified());
}

TEST_F(JobLifeCycle, ClosingAnUntitledJobDeletesItsFile)
{
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    // Fatal on purpose: without a file here, the empty list after Close would prove nothing.
    ASSERT_EQ(TempFiles().size(), 1);
    ASSERT_TRUE(doc.CloseFile());
    EXPECT_TRUE(TempFiles().isEmpty());
    EXPECT_FALSE(doc.IsOpen());
}

TEST_F(JobLifeCycle, SaveAsOfATitledJobLeavesTheOldFileAsSaved)
{
    const QString oldPath = MakeJob("old.vqk", "old contents");
    // The bytes are taken before the job is opened, so the comparison at the end covers the open,
    // the Save as and the close together.
    const QByteArray oldBytes = FileBytes(oldPath);
    CTheDocument doc(&app);
    BlobPart blob;
    blob.Install(doc);
    ASSERT_TRUE(doc.OpenFile(oldPath, false));
    // The part changes without SetModified, and Save as still writes it: an explicit save under a
    // new name does not depend on the modified flag.
    blob.data = "new contents";
    const QString newPath = Path("new.vqk");
    app.fileAnswers.push_back(newPath);
    ASSERT_TRUE(doc.SaveFileAs());
    EXPECT_EQ(doc.GetPathName(), newPath);
    ASSERT_TRUE(doc.CloseFile());
    EXPECT_EQ(FileBytes(oldPath), oldBytes);
    EXPECT_EQ(StreamBytes(newPath, QStringLiteral("@Notes")), QByteArray("new contents"));
}

TEST_F(JobLifeCycle, OpenFailuresReportTheirCause)
{
    const QString path = MakeJob("held.vqk");

    // Held by another document.
    CTheDocument holder(&app);
    // Opening for writing holds the file against other documents, even those in the same process.
    ASSERT_TRUE(holder.OpenFile(path, false));
    CTheDocument doc(&app);
    // Caught by hand because both the code and the message text are checked. If OpenFile returns
    // instead of throwing, ADD_FAILURE reports it.
    try {
        doc.OpenFile(path, false);
        ADD_FAILURE() << "opened a held file";
    } catch (const CMyException &e) {
        EXPECT_EQ(e.hr(), E_CANNOT_OPEN_FILE);
        EXPECT_EQ(e.message(), QStringLiteral("Cannot open file as it is in use."));
    }
    app.errors.clear();
    app.fileAnswers.push_back(path);
    // The same failure through the command: OpenFile throws to its caller, while OnFileOpen
    // catches the exception and passes the message to the application.
    doc.OnFileOpen();
    EXPECT_EQ(app.errors, QStringList{QStringLiteral("Cannot open file as it is in use.")});
    holder.CloseFile();

    // Missing.
    try {
        doc.OpenFile(Path("missing.vqk"), false);
        ADD_FAILURE() << "opened a missing file";
    } catch (const CMyException &e) {
        EXPECT_EQ(e.hr(), E_CANNOT_OPEN_FILE);
        QString system = SystemMessageText(STG_E_FILENOTFOUND);
        // The system text ends in one character that the job's message leaves out before its own
        // line break and path.
        system.chop(1);
        EXPECT_EQ(e.message(), QStringLiteral("Cannot open file. Error: ") + system + QLatin1Char('\n')
                                   + Path("missing.vqk"));
    }
}

TEST_F(JobLifeCycle, TemplateFoldersAndWorkspacesOfAnOpenedJob)
{
    const QString path = MakeJob("school.vqk");
    CTheDocument doc(&app);

    // No "#templates" folder: the default folders alone.
    ASSERT_TRUE(doc.OpenFile(path, false));
    // The fake writes a catalogue as its source, a bar and the job's own template folder. Nothing
    // after the bar means that the job has no such folder.
    EXPECT_EQ(app.catalogues.back(), QStringLiteral("default|"));
    doc.CloseFile();

    // The folder belongs to the job by name and place: school.vqk looks for school#templates
    // beside it.
    ASSERT_TRUE(QDir().mkdir(Path("school#templates")));
    ASSERT_TRUE(doc.OpenFile(path, false));
    EXPECT_EQ(app.catalogues.back(), QStringLiteral("default|") + Path("school#templates"));

    // A workspace the list does not know: string 1811, default folders, the code kept.
    doc.SetWorkspaceCode(QStringLiteral("GONE"));
    ASSERT_TRUE(doc.SaveFile());
    doc.CloseFile();
    app.boxes.clear();
    ASSERT_TRUE(doc.OpenFile(path, false));
    EXPECT_EQ(app.boxes, QStringList{DocumentString(DocStr::MissingWorkspace).arg(QStringLiteral("GONE"))});
    EXPECT_TRUE(app.catalogues.back().startsWith(QStringLiteral("default|")));
    // Saved while the workspace is unknown and then read again, which shows that falling back to
    // the default folders does not wipe the code from the file.
    ASSERT_TRUE(doc.SaveFile());
    doc.CloseFile();
    ASSERT_TRUE(doc.OpenFile(path, true));
    EXPECT_EQ(doc.WorkspaceCode(), QStringLiteral("GONE"));
    doc.CloseFile();

    // A known workspace with its own templates.
    app.workspaces[QStringLiteral("gone")].templatePath = QStringLiteral("/ws/templates");
    // The workspace was registered as "gone" while the job holds "GONE", so the match ignores
    // case. The catalogue shows the job's spelling.
    ASSERT_TRUE(doc.OpenFile(path, false));
    EXPECT_EQ(app.catalogues.back(),
              QStringLiteral("workspace|GONE|/ws/templates|") + Path("school#templates"));
}

TEST_F(JobLifeCycle, SavePromptAnswers)
{
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    EXPECT_TRUE(doc.SaveModified()) << "an unmodified job asks nothing";
    EXPECT_TRUE(app.boxes.isEmpty());

    doc.SetModified();
    // The result tells the caller whether it may go on. Cancel gives false; No gives true but
    // leaves the modified flag set, so a caller cannot take true to mean that the job was saved.
    app.boxAnswers = {JobAnswer::Cancel};
    EXPECT_FALSE(doc.SaveModified());
    app.boxAnswers = {JobAnswer::No};
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(app.boxes.back(), QStringLiteral("Job file has not been saved. Save it now?"));

    // Yes on an untitled job asks for a name; cancelling it keeps the job modified.
    app.boxAnswers = {JobAnswer::Yes};
    EXPECT_FALSE(doc.SaveModified());
    EXPECT_TRUE(doc.IsModified());
    // The last log entry shows that the prompt went on to the file dialog, so the false above came
    // from the cancelled name and not from the box.
    EXPECT_EQ(app.log.back(), QStringLiteral("file dialog New file save"));

    app.boxAnswers = {JobAnswer::Yes};
    // Two answers are used here, one for the box and one for the file dialog that follows it.
    app.fileAnswers.push_back(Path("prompt.vqk"));
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(QFile::exists(Path("prompt.vqk")));
    doc.CloseFile();
}

TEST_F(JobLifeCycle, FileOnNewNamesTheJobAtOnceAndSavesOnClose)
{
    app.fileOnNew = true;
    CTheDocument doc(&app);
    BlobPart blob;
    blob.Install(doc);

    // Cancelled name: nothing changes.
    EXPECT_FALSE(doc.NewFile());
    // A cancelled name leaves no job open, so callers must check NewFile's result before they use
    // the document.
    EXPECT_FALSE(doc.IsOpen());

    const QString path = Path("onnew.vqk");
    app.fileAnswers.push_back(path);
    ASSERT_TRUE(doc.NewFile());
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_EQ(doc.GetDisplayPath(), path);
    // In this mode the job gets its own name from the start and has no temporary file to move
    // later.
    EXPECT_TRUE(TempFiles().isEmpty());
    EXPECT_GT(QFileInfo(path).size(), 0) << "the empty job is written at once";
    EXPECT_FALSE(doc.IsModified());

    blob.data = "edited";
    doc.SetModified();
    app.boxes.clear();
    // A modified job is saved by Close without a question. The box list was emptied just before,
    // so any prompt would show in it.
    ASSERT_TRUE(doc.CloseFile());
    EXPECT_TRUE(app.boxes.isEmpty());
    EXPECT_EQ(StreamBytes(path, QStringLiteral("@Notes")), QByteArray("edited"));
}

TEST_F(JobLifeCycle, CommandsSetTheTitleAlsoAfterAnErrorButNotOnCancel)
{
    CTheDocument doc(&app);
    doc.OnFileNew();
    EXPECT_EQ(app.title, QStringLiteral("Quorvantelle - <untitled>"));

    const QString path = Path("titled.vqk");
    app.fileAnswers.push_back(path);
    doc.OnFileSave();
    EXPECT_EQ(app.title, QStringLiteral("Quorvantelle - ") + path);
    EXPECT_EQ(app.recent.back(), path);

    // Cancelled Open: the title is left alone.
    const int titles = int(app.titles.size());
    doc.OnFileOpen();
    // The number of titles set is compared and not the text, because setting the same title again
    // would leave the text equal.
    EXPECT_EQ(app.titles.size(), titles);

    // Reopening the open job does nothing at all.
    app.fileAnswers.push_back(dir.path() + QStringLiteral("//titled.vqk"));
    EventRecorder rec;
    doc.Attach(&rec);
    doc.OnFileOpen();
    // Returns true although nothing is read: the job asked for is open, and that is what the
    // caller wants to know.
    EXPECT_TRUE(doc.OpenDocumentFile(path));
    // Only the save prompt's guard shows; the job is neither closed nor read again.
    rec.names.removeAll(kFreeze);
    rec.names.removeAll(kUnfreeze);
    EXPECT_TRUE(rec.names.isEmpty()) << rec.names.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(app.titles.size(), titles);
    doc.Detach(&rec);

    // An error: reported, and the title set from the state after it.
    app.fileAnswers.push_back(Path("missing.vqk"));
    doc.OnFileOpen();
    ASSERT_EQ(app.errors.size(), 1);
    EXPECT_TRUE(app.errors.front().startsWith(QStringLiteral("Cannot open file. Error: ")));
    // Exactly one more title is set after the error, whereas the cancelled Open above set none. It
    // is made from the job that is still open, because the failed open did not replace it.
    EXPECT_EQ(app.titles.size(), titles + 1);
    EXPECT_EQ(app.title, QStringLiteral("Quorvantelle - ") + path) << "the open job stays";

    doc.OnFileClose();
    EXPECT_EQ(app.title, QStringLiteral("Quorvantelle"));
}

TEST_F(JobLifeCycle, DefaultColourSpaceOnOpen)
{
    const QString path = MakeJob("colour.vqk");
    // A starting profile of 0 leads to the default being applied, which gives 1. Another number,
    // such as 5, is left as it is, and a failure to read or to apply leaves -1. Example: enabled
    // with 0 and no throw ends with 1, one box and a modified job.
    struct Case {
        const char *name;
        bool enabled;
        int profile;
        bool idThrows;
        bool applyThrows;
        QString box;
        int idAfter;
    } cases[] = {
        {"applied", true, 0, false, false, DocumentString(DocStr::DefaultColourSpaceSet), 1},
        {"disabled", false, 0, false, false, QString(), 0},
        {"hasProfile", true, 5, false, false, QString(), 5},
        {"readFails", true, 0, true, false, DocumentString(DocStr::ColourSpaceReadFailed), -1},
        {"applyFails", true, 0, false, true, DocumentString(DocStr::ColourSpaceDefaultFailed), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app.colourEnabled = c.enabled;
        app.profileId = c.profile;
        app.profileIdThrows = c.idThrows;
        app.applyThrows = c.applyThrows;
        app.boxes.clear();
        app.errors.clear();
        CTheDocument doc(&app);
        ASSERT_TRUE(doc.OpenDocumentFile(path));
        EXPECT_EQ(app.boxes, c.box.isEmpty() ? QStringList() : QStringList{c.box});
        EXPECT_EQ(app.profileId, c.idAfter);
        // Trouble with the colour space is told in a box and does not make the open fail, so the
        // error list stays empty in these cases too.
        EXPECT_TRUE(app.errors.isEmpty());
        EXPECT_EQ(doc.IsModified(), c.idAfter == 1);
        // Only the case that applied the default leaves the job modified. Dropping the flag leaves
        // Close no change to deal with, and the next case opens the same file.
        doc.SetModified(false);
        doc.CloseFile();
    }
}

// Folders, subjects and their links as text, to compare two reads of one job.
QString DetailsDigest(CTheDocument &doc)
{
    // Records go in as the lists hold them, without sorting, so a read that gives the same records
    // in another order also changes the digest.
    QStringList lines;
    for (const auto &folder : doc.GetFoldersList().Records())
        lines << QStringLiteral("folder %1 %2 in %3").arg(folder.id, folder.name, doc.GetFolderTree().GetOwner(folder.id));
    for (const auto &item : doc.GetItemsList().Records()) {
        const ID_LIST filed = doc.GetItemFolderLinks().GetSecondsOf(item.id);
        // One arg call with several texts fills the markers in a single pass, so a label that
        // itself holds "%2" is not taken for a marker.
        lines << QStringLiteral("subject %1 %2 home %3 filed %4")
                     .arg(item.id, item.label, doc.GetItemHomeLinks().GetOwner(item.id),
                          QStringList(filed.Items().begin(), filed.Items().end()).join(QLatin1Char(',')));
    }
    for (const auto &row : doc.GetMatchTable().Rows())
        lines << QStringLiteral("row %1 %2 %3").arg(row.id).arg(row.number).arg(row.with.id);
    for (std::int32_t i = 0; i < doc.GetItemFields().GetCount(); ++i)
        lines << QStringLiteral("field %1 %2").arg(doc.GetItemFields().GetAt(i).id, doc.GetItemFields().GetAt(i).name);
    return lines.join(QLatin1Char('\n'));
}

TEST_F(JobLifeCycle, OpenCommandsTakeTheQuietReadsDetailsOnlyWhileTheFileIsUnchanged)
{
    const QString path = Path("details.vqk");
    {
        CTheDocument doc(&app);
        ASSERT_TRUE(doc.NewFile());
        const QString a = doc.AddFolder(QString(), QStringLiteral("Class A"), {});
        const QString b = doc.AddFolder(a, QStringLiteral("Class B"), {});
        for (int i = 0; i < 6; ++i) {
            // Odd numbers have their home in a and even ones in b. Numbers 0 and 3 are then added
            // to a as well: S0 is filed outside its home, while for S3 the folder already is its
            // home.
            const QString s = doc.AddItem(i % 2 ? a : b, QStringLiteral("S%1").arg(i), {});
            if (i % 3 == 0)
                doc.AddItemToFolder(s, a);
        }
        app.fileAnswers.push_back(path);
        ASSERT_TRUE(doc.SaveFile());
        ASSERT_TRUE(doc.CloseFile());
    }
    CTheDocument plain(&app);
    ASSERT_TRUE(plain.OpenFile(path, true));
    // The reference comes from a plain OpenFile with no quiet read before it. The count of 6
    // checked next makes sure that two empty digests cannot pass as equal.
    const QString expected = DetailsDigest(plain);
    ASSERT_EQ(plain.GetItemsList().GetCount(), 6);
    plain.CloseFile();

    // Both open commands read the file quietly first and then open it.
    {
        CTheDocument doc(&app);
        ASSERT_TRUE(doc.OpenDocumentFile(path));
        EXPECT_EQ(DetailsDigest(doc), expected);
        doc.CloseFile();
        app.fileAnswers.push_back(path);
        doc.OnFileOpen();
        EXPECT_TRUE(app.errors.isEmpty());
        EXPECT_EQ(DetailsDigest(doc), expected);
        doc.CloseFile();
    }

    // A file written between the quiet read and the open is read again.
    CTheDocument doc(&app);
    doc.QuietRead(path, true);
    {
        CTheDocument writer(&app);
        // Opening for writing succeeds after the quiet read, so that read does not hold the file.
        ASSERT_TRUE(writer.OpenFile(path, false));
        for (int i = 0; i < 200; ++i)
            writer.AddItem(QString(), QStringLiteral("Added subject with a long label %1").arg(i), {});
        ASSERT_TRUE(writer.SaveFile());
        writer.CloseFile();
    }
    ASSERT_TRUE(doc.OpenFile(path, false));
    // 6 subjects from the first write and 200 from the second. Details taken over from the quiet
    // read would give 6.
    EXPECT_EQ(doc.GetItemsList().GetCount(), 206);
    doc.CloseFile();
}

TEST_F(JobLifeCycle, NewKeepsTheLastJobsIndexingAndStoredSize)
{
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    doc.SetImagesIndexed(true);
    doc.SetStoredImageSize(2 << 20);
    doc.SetPreviewBitmapSize(1);
    ASSERT_TRUE(doc.NewFile());
    EXPECT_TRUE(doc.AreImagesIndexed());
    // 2 << 20 is 2097152 bytes, carried over from the job before. The preview size of 1 set beside
    // it is not carried over but replaced by 524288.
    EXPECT_EQ(doc.StoredImageSize(), 2u << 20);
    EXPECT_EQ(doc.PreviewBitmapSize(), 524288u) << "the preview size comes from the options";
    EXPECT_EQ(TempFiles().size(), 1) << "the first job's file went with it";
    doc.CloseFile();
}

TEST_F(JobLifeCycle, NewAsksForAWorkspaceAndTakesItsSettings)
{
    CAspectRatios wsRatios;
    wsRatios.trim.on = 1;
    JobWorkspace &ws = app.workspaces[QStringLiteral("WS")];
    ws.templatePath = QStringLiteral("/ws/t");
    // The workspace keeps the address of a local, so wsRatios must live until the last NewFile
    // that reads it. It is declared before doc and so outlives it.
    ws.aspectRatios = &wsRatios;
    app.askWorkspace = true;
    app.selectOk = false;
    CTheDocument doc(&app);
    // Refusing the workspace choice ends New before a job file is left in the directory.
    EXPECT_FALSE(doc.NewFile());
    EXPECT_TRUE(TempFiles().isEmpty());

    app.selectOk = true;
    app.selectCode = QStringLiteral("WS");
    ASSERT_TRUE(doc.NewFile());
    EXPECT_EQ(doc.WorkspaceCode(), QStringLiteral("WS"));
    EXPECT_EQ(doc.GetAspectRatios().trim.on, 1);
    EXPECT_EQ(app.catalogues.back(), QStringLiteral("workspace|WS|/ws/t|"));

    // The workspace is chosen again, but both flags send New back to the defaults: trim.on falls
    // from 1 to 0 and the catalogue loses the workspace's path.
    app.workspaces[QStringLiteral("WS")].flags = JobWorkspace::UseDefaultAspectRatios | JobWorkspace::UseDefaultTemplateFolders;
    ASSERT_TRUE(doc.NewFile());
    EXPECT_EQ(doc.GetAspectRatios().trim.on, 0);
    EXPECT_EQ(app.catalogues.back(), QStringLiteral("default|"));
    doc.CloseFile();
}

TEST_F(JobLifeCycle, NewFromFileKeepsIdentityUsageAndHeaderAsAnUntitledCopy)
{
    const QString path = MakeJob("source.vqk", "source notes");
    CTheDocument source(&app);
    ASSERT_TRUE(source.OpenFile(path, true));
    const GUID id = source.Identity();
    const auto usage = source.CreationUsage();
    const std::uint32_t counter = source.OpenCounter();
    source.CloseFile();
    // Read after the source document is closed, so a later difference could only come from New
    // from file or from closing the copy.
    const QByteArray before = FileBytes(path);

    CTheDocument doc(&app);
    BlobPart blob;
    blob.Install(doc);
    app.fileAnswers.push_back(path);
    doc.OnFileNewFromFile();
    ASSERT_TRUE(doc.IsOpen());
    EXPECT_TRUE(doc.IsUntitled());
    EXPECT_FALSE(doc.GetTempPath().isEmpty());
    EXPECT_EQ(doc.Identity(), id);
    EXPECT_EQ(doc.CreationUsage(), usage);
    EXPECT_EQ(doc.OpenCounter(), counter);
    EXPECT_EQ(blob.readBack, QByteArray("source notes"));
    EXPECT_EQ(app.title, QStringLiteral("Quorvantelle - <untitled>"));
    // The copy is marked modified so that Close has a change to deal with. Even then the source
    // must stay byte for byte the same and the copy's temporary file must go.
    doc.SetModified();
    ASSERT_TRUE(doc.CloseFile());
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(JobLifeCycle, NewFromTheOpenJobsOwnFile)
{
    const QString path = MakeJob("own.vqk", "own notes");
    CTheDocument doc(&app);
    BlobPart blob;
    blob.Install(doc);
    // doc itself now holds the file for writing, and a held file cannot be opened by another
    // document. The command has to get past its own hold to use the file as the source.
    ASSERT_TRUE(doc.OpenFile(path, false));
    app.fileAnswers.push_back(path);
    doc.OnFileNewFromFile();
    EXPECT_TRUE(app.errors.isEmpty()) << app.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(doc.IsUntitled());
    EXPECT_EQ(blob.readBack, QByteArray("own notes"));
    doc.CloseFile();
}

TEST_F(JobLifeCycle, OpeningAJobWithNotesShowsThemReadOnlyAfterTheNotices)
{
    const QString path = MakeJob("notes.vqk", "Retake on Friday");
    auto installNotes = [](CTheDocument &doc) {
        JobPartOps ops;
        ops.read = [](CTheDocument &d) {
            IStreamPtr s = d.OpenStream(d.RootStorage(), QStringLiteral("@Notes"), false);
            char buffer[256] = {};
            std::uint32_t got = 0;
            s->Read(buffer, sizeof buffer, &got);
            // The text is built from the number of bytes read, so it does not depend on a closing
            // zero. Notes longer than the 256 byte buffer would be cut there.
            d.SetNotes(QString::fromUtf8(buffer, int(got)), false);
        };
        doc.SetPart(JobPart::Notes, ops);
    };
    CTheDocument doc(&app);
    installNotes(doc);
    // Switched off so that no colour space box joins the list, which is compared whole.
    app.colourEnabled = false;
    app.fileAnswers.push_back(path);
    doc.OnFileOpen();
    EXPECT_EQ(app.boxes, QStringList{QStringLiteral("notes: Retake on Friday")});
    doc.CloseFile();
    EXPECT_TRUE(doc.Notes().isEmpty());

    app.boxes.clear();
    CTheDocument reader(&app);
    installNotes(reader);
    ASSERT_TRUE(reader.OpenFile(path, true));
    EXPECT_EQ(reader.Notes(), QStringLiteral("Retake on Friday"));
    reader.CloseFile();
    EXPECT_TRUE(app.boxes.isEmpty()) << "a plain OpenFile shows nothing";
}

} // namespace

// The job's path, and so the main window's title, is the file as the file system stores it,
// however the name was given: a Save as in place under another spelling of the same file, an
// open by a relative name with "." and ".." steps (as a start with the job on the command
// line gives it).
TEST_F(JobLifeCycle, TheTitleShowsTheJobFileAsStored)
{
    const QString stored = Path("Jahrbuch rø.vqk");
    // The folder must exist, because the names below step into it and out again through "..".
    QDir().mkpath(Path("sub"));
    app.mainWindow = true;
    {
        CTheDocument doc(&app);
        ASSERT_TRUE(doc.NewFile());
        app.fileAnswers.push_back(stored);
        doc.OnFileSaveAs();
        EXPECT_EQ(app.title, QStringLiteral("Quorvantelle - ") + stored);

        app.fileAnswers.push_back(dir.path() + QStringLiteral("/sub/.././Jahrbuch rø.vqk"));
        doc.OnFileSaveAs();
        EXPECT_EQ(doc.GetDisplayPath(), stored);
        EXPECT_EQ(app.title, QStringLiteral("Quorvantelle - ") + stored);
        ASSERT_TRUE(doc.CloseFile());
    }
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Path("sub")));
    CTheDocument doc(&app);
    // The relative name starts from the working directory, which is now "sub", so ".." leads back
    // to the folder that holds the job.
    const bool opened = doc.OpenDocumentFile(QStringLiteral("../Jahrbuch rø.vqk"));
    // The working directory belongs to the whole process. It is put back before the result is
    // asserted, since a fatal failure would leave later tests inside a directory that is about to
    // be deleted.
    QDir::setCurrent(before);
    ASSERT_TRUE(opened);
    EXPECT_EQ(doc.GetDisplayPath(), stored);
    EXPECT_EQ(app.title, QStringLiteral("Quorvantelle - ") + stored);
    doc.CloseFile();
}

// How a job comes into the document and goes out of it: New, New from file, Open, Save,
// Save as, the save prompt, Close, merging one file and closing with compaction.

#include "document/Document.h"

#include "common/Archive.h"
#include "common/AspectRatios.h"
#include "common/ArchiveStreamError.h"
#include "common/MyException.h"
#include "common/TextBlocks.h"
#include "document/DetailsSaveMemory.h"
#include "document/DocumentEvents.h"
#include "document/DocumentStrings.h"
#include "document/DocumentScopes.h"
#include "document/JobFiles.h"
#include "platform/com/ComError.h"

#include <QFileInfo>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

using DocumentScopes::BusyText;
using DocumentScopes::WaitCursor;

namespace {

constexpr const char *kLifeCycleSource = "DocumentFile";

constexpr std::uint32_t kNewMode = STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr std::uint32_t kOpenMode = STGM_TRANSACTED | STGM_SHARE_DENY_WRITE | STGM_READWRITE;
constexpr std::uint32_t kOpenReadMode = STGM_TRANSACTED | STGM_SHARE_DENY_WRITE | STGM_READ;
constexpr std::uint32_t kReadOnlyMode = STGM_READ | STGM_SHARE_DENY_WRITE;
constexpr std::uint32_t kCompactSourceMode = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr std::uint32_t kCompactTargetMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

// "<operation> Error: <system message>", the system text without its final line feed, then
// the file it concerns on a line of its own: a full disk, a failing device or a read-only one
// says which file it met.
QString FailureText(int operationString, HRESULT hr, const QString &path)
{
    QString message = SystemMessageText(hr);
    if (message.endsWith(QLatin1Char('\n')))
        message.chop(1);
    QString text = DocumentString(operationString) + QLatin1Char(' ') + DocumentString(DocStr::Error)
                   + QStringLiteral(": ") + message;
    if (!path.isEmpty())
        text += QLatin1Char('\n') + path;
    return text;
}

// Inside a catch: a failure of the file or its disk met while a save wrote (the commit, a
// part's stream, a picture's bytes) goes on as the save's failure text, so one failure reads
// the same wherever the save met it; code is the error's code, or 0 for the failure's own.
// Any other error (a job the save refuses to write) goes on as it is.
[[noreturn]] void RethrowAsSaveFailure(const QString &path, HRESULT code)
{
    HRESULT hr = S_OK;
    try {
        throw;
    } catch (const CMyException &e) {
        hr = e.hr();
    } catch (const ComError &e) {
        hr = e.Error();
    } catch (const jvq::TArchiveStreamError &e) {
        hr = e.Error();
    } catch (...) {
    }
    const int facility = HRESULT_FACILITY(hr);
    if (!FAILED(hr) || (facility != FACILITY_STORAGE && facility != FACILITY_WIN32))
        throw;
    throw CMyException(code ? code : hr, FailureText(DocStr::CannotSaveFile, hr, path));
}

template <class F>
class OnExit
{
public:
    explicit OnExit(F f) : m_f(std::move(f)) {}
    ~OnExit() { m_f(); }

private:
    F m_f;
};

// "Cannot compact file: <step>. <system message>": what Close & Compact shows for a step
// that failed, the job file being left as it was.
CMyException CompactFailure(const char *step, HRESULT hr)
{
    return CMyException(hr, QStringLiteral("Cannot compact file: ") + QLatin1String(step) + QStringLiteral(". ")
                                + SystemMessageText(hr).trimmed());
}

// Copies every element of from into to as IStorage::CopyTo does (streams replace streams of
// the same name, storages merge, a storage's class id goes along), with a progress point after
// each stream: copying a large job takes seconds, and the busy message is painted only at the
// work's progress points.
template <class Progress>
HRESULT CopyStorageStepwise(IStorage &from, IStorage &to, Progress &&progress)
{
    constexpr std::uint32_t readMode = STGM_READ | STGM_SHARE_EXCLUSIVE;
    constexpr std::uint32_t writeMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    STATSTG self;
    HRESULT hr = from.Stat(self, STATFLAG_NONAME);
    if (FAILED(hr))
        return hr;
    if (std::any_of(std::begin(self.clsid), std::end(self.clsid), [](std::uint8_t b) { return b != 0; })) {
        hr = to.SetClass(self.clsid);
        if (FAILED(hr))
            return hr;
    }
    std::vector<STATSTG> kids;
    hr = from.EnumElements(kids);
    if (FAILED(hr))
        return hr;
    for (const STATSTG &kid : kids) {
        if (kid.type == STGTY_STREAM) {
            std::shared_ptr<IStream> source;
            std::shared_ptr<IStream> target;
            hr = from.OpenStream(kid.name, readMode, source);
            if (SUCCEEDED(hr))
                hr = to.CreateStream(kid.name, writeMode | STGM_CREATE, target);
            std::uint64_t read = 0;
            std::uint64_t written = 0;
            if (SUCCEEDED(hr))
                hr = source->CopyTo(target.get(), kid.size, &read, &written);
            if (FAILED(hr))
                return hr;
            progress();
            continue;
        }
        std::shared_ptr<IStorage> source;
        std::shared_ptr<IStorage> target;
        hr = from.OpenStorage(kid.name, readMode, source);
        if (FAILED(hr))
            return hr;
        hr = to.OpenStorage(kid.name, writeMode, target);
        if (hr == STG_E_FILENOTFOUND)
            hr = to.CreateStorage(kid.name, writeMode | STGM_CREATE, target);
        if (SUCCEEDED(hr))
            hr = CopyStorageStepwise(*source, *target, progress);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// A save into a folder takes away the staging copies that saves of runs which died left
// there; a failure to is no failure of the save.
void RemoveStaleStagingBeside(const QString &jobPath)
{
    if (!jobPath.isEmpty())
        JobFiles::RemoveStaleStagingFiles(QFileInfo(JobFiles::ThroughLinks(jobPath)).absolutePath());
}

// STG_E_LOCKVIOLATION when an existing job file at path is open in some document (of this
// program or another; the share locks are per open file).
HRESULT HeldElsewhere(const QString &path)
{
    if (!QFileInfo::exists(path))
        return S_OK;
    IStoragePtr probe;
    const HRESULT hr = StgOpenStorage(path, STGM_READ | STGM_SHARE_DENY_WRITE, probe);
    return hr == STG_E_LOCKVIOLATION ? hr : S_OK;
}

// The file New and New from file create the job in: asked for when each new job is filed at
// once (fileOnNew; false when the user cancels), else a new temporary job file, whose failure
// throws as raised at line. existedBefore: the chosen file was there already.
bool ChooseNewJobFile(IJobApplication &app, bool fileOnNew, QString &fileName, bool &existedBefore, int line)
{
    existedBefore = false;
    if (fileOnNew) {
        if (!app.PromptForJobFileName(DocumentString(DocStr::NewFile), true, fileName))
            return false;
        existedBefore = QFileInfo::exists(fileName);
        return true;
    }
    int err = 0;
    fileName = JobFiles::MakeTempJobFile(app.FilesPath(), err);
    if (fileName.isEmpty())
        throw CMyException(JobFiles::HResultFromErrno(err), "HRESULT_FROM_WIN32(GetLastError())", kLifeCycleSource,
                           line);
    return true;
}

// The failure of opening a job's file: in use by another program, or the storage's reason.
CMyException OpenFailure(HRESULT hr, const QString &path)
{
    return CMyException(E_CANNOT_OPEN_FILE, hr == STG_E_LOCKVIOLATION ? DocumentString(DocStr::FileInUse)
                                                                      : FailureText(DocStr::CannotOpenFile, hr, path));
}

} // namespace

void CTheDocument::ReleaseRoot()
{
    m_root.reset();
}

// ---------------------------------------------------------------------------------------

bool CTheDocument::NewFile(bool staged)
{
    if (Refused())
        return false;

    QString code;
    if (m_app->WorkspaceAsked() && !m_app->SelectWorkspace(code))
        return false;

    const bool fileOnNew = m_app->FileOnNew();
    QString fileName;
    bool existedBefore = false;
    if (!ChooseNewJobFile(*m_app, fileOnNew, fileName, existedBefore, 544))
        return false;

    staged = staged && fileOnNew;
    if (fileOnNew) {
        // A job another document holds cannot be replaced: refused before the open job is
        // closed.
        const bool ownTarget = m_open && IsSameJobFile(fileName, m_path);
        if (!ownTarget && FAILED(HeldElsewhere(fileName)))
            throw CMyException(E_CANNOT_CREATE_FILE, DocumentString(DocStr::FileInUse));
    }

    if (m_open)
        CloseFile();

    QString createName = fileName;
    if (staged) {
        int err = 0;
        // The job lives in this file until it is committed: a temporary job file, which a
        // crash leaves as the job's copy, never a staging copy that a later save removes.
        createName = JobFiles::MakeTempJobFileBeside(fileName, err);
        if (createName.isEmpty())
            throw CMyException(E_CANNOT_CREATE_FILE,
                               FailureText(DocStr::CannotCreateFile, JobFiles::HResultFromErrno(err), fileName));
    }

    bool created = false;
    try {
        ReleaseRoot();
        const HRESULT hr = StgCreateDocfile(createName, kNewMode, m_root);
        if (FAILED(hr)) {
            m_root.reset();
            throw CMyException(E_CANNOT_CREATE_FILE, FailureText(DocStr::CannotCreateFile, hr, fileName));
        }
        created = true;

        const QString oldTemplateFolder = m_templateFolder;
        m_workspaceCode = code;
        m_templateFolder.clear();

        JobWorkspace workspace;
        const bool haveWorkspace = !code.isEmpty() && m_app->FindWorkspace(code, workspace);
        if (haveWorkspace && !(workspace.flags & JobWorkspace::UseDefaultTemplateFolders))
            m_app->UseWorkspaceTemplateFolders(code, workspace.templatePath, QString());
        else
            m_app->UseDefaultTemplateFolders(QString());

        if (!haveWorkspace || (workspace.flags & JobWorkspace::UseDefaultAspectRatios) || !workspace.aspectRatios)
            *m_aspectRatios = GetDefaultAspectRatios();
        else
            *m_aspectRatios = *workspace.aspectRatios;

        for (auto &part : m_parts.parts)
            if (part.newJob)
                part.newJob(*this, code);

        ApplyDefaultColourSpace(true);

        m_previewSize = m_app->DefaultDraftSize();
        m_primaryFirst = m_app->PrimaryIsFirst();
        if (m_parts.refreshUsedGraphics)
            m_parts.refreshUsedGraphics(*this);

        const QString oldPackSet = m_packSetName;
        m_selectedQueues.clear();
        m_packSetName.clear();
        m_headerText.clear();
        m_identity = NewGuid();
        m_creation.Reset();
        m_lastSave.Reset();
        m_openCounter = 1;
        m_open = true;
        m_readOnly = false;
        if (fileOnNew)
            m_path = JobFiles::StoredPath(fileName);
        else
            m_tempPath = fileName;
        if (staged)
            m_stagingPath = createName;
        if (m_app->MatchTableLocked())
            m_collections.matchTable.SetLocked(true);

        if (fileOnNew && !SaveFile())
            throw CMyException(E_CANNOT_CREATE_FILE, DocumentString(DocStr::CannotCreateFile));

        m_modified = false;
        FileNewEvent e;
        Fire(&e);
        FireSelectionEvents(oldPackSet, oldTemplateFolder);
        return true;
    } catch (...) {
        // Nothing of a failed New stays behind: neither what the parts set up nor any file it
        // made.
        CallClears();
        m_open = false;
        ReleaseRoot();
        m_path.clear();
        m_tempPath.clear();
        m_stagingPath.clear();
        m_modified = false;
        if (staged)
            JobFiles::RemoveFile(createName);
        else if (!fileOnNew || created || !existedBefore)
            JobFiles::RemoveFile(fileName);
        throw;
    }
}

void CTheDocument::CommitStagedNew()
{
    if (m_stagingPath.isEmpty())
        return;
    if (!m_open) {
        m_stagingPath.clear();
        return;
    }
    // Refused while frozen: the staged job then waits for its close.
    if (!SaveFile())
        return;
    if (const HRESULT held = HeldElsewhere(m_path); FAILED(held))
        throw CMyException(E_CANNOT_CREATE_FILE, FailureText(DocStr::CannotSaveFile, held, m_path));
    ReleaseRoot();
    JobFiles::TakeTargetPermissions(m_stagingPath, m_path);
    if (const int err = JobFiles::RenameOver(m_stagingPath, m_path)) {
        // The job stays open where it is; a later close or save as tries again.
        StgOpenStorage(m_stagingPath, kOpenMode, m_root);
        throw CMyException(E_CANNOT_CREATE_FILE,
                           FailureText(DocStr::CannotSaveFile, JobFiles::HResultFromErrno(err), m_path));
    }
    m_stagingPath.clear();
    const HRESULT hr = StgOpenStorage(m_path, kOpenMode, m_root);
    if (FAILED(hr)) {
        m_root.reset();
        throw CMyException(E_CANNOT_OPEN_FILE, FailureText(DocStr::CannotSaveFile, hr, m_path));
    }
}

void CTheDocument::FireSelectionEvents(const QString &oldPackSet, const QString &oldTemplateFolder)
{
    QueuesSelectedEvent queues(m_selectedQueues);
    Fire(&queues);
    if (m_packSetName != oldPackSet) {
        PackSetSelectedEvent e(m_packSetName);
        Fire(&e);
    }
    if (m_templateFolder != oldTemplateFolder) {
        TemplateFolderEvent e(m_templateFolder);
        Fire(&e);
    }
}

bool CTheDocument::NewFromFile(const QString &existingPath)
{
    if (Refused())
        return false;

    // A damaged or unknown file fails here, before anything of the open job changes. The open
    // job's own file is held by this document; it is read once the job is closed.
    const bool ownFile = m_open && IsSameJobFile(existingPath, m_path);
    if (!ownFile)
        QuietRead(existingPath);

    const bool fileOnNew = m_app->FileOnNew();
    QString fileName;
    bool existedBefore = false;
    if (!ChooseNewJobFile(*m_app, fileOnNew, fileName, existedBefore, 720))
        return false;

    if (fileOnNew) {
        // Copying onto the source would destroy it, and onto a job another document holds
        // would pull that job's file from under it: both are refused before anything changes.
        const bool ownTarget = m_open && IsSameJobFile(fileName, m_path);
        if (IsSameJobFile(existingPath, fileName) || (!ownTarget && FAILED(HeldElsewhere(fileName))))
            throw CMyException(E_CANNOT_CREATE_FILE, DocumentString(DocStr::FileInUse));
    }

    if (m_open)
        CloseFile();

    bool copied = false;
    try {
        if (ownFile)
            QuietRead(existingPath);
        // The copy is made beside the target and renamed over it: a failure leaves the target
        // as it was.
        if (const int err = JobFiles::CopyJobFile(existingPath, fileName))
            throw CMyException(JobFiles::HResultFromErrno(err), "HRESULT_FROM_WIN32(GetLastError())", kLifeCycleSource, 730);
        copied = true;
        if (!OpenFile(fileName, false)) {
            if (!fileOnNew || !existedBefore)
                JobFiles::RemoveFile(fileName);
            return false;
        }
    } catch (...) {
        // Under "FileOnNew" the target is the user's chosen file: once the copy replaced it,
        // it stays as the copy; before that it was never touched.
        if (!fileOnNew || (copied && !existedBefore))
            JobFiles::RemoveFile(fileName);
        throw;
    }
    if (!fileOnNew) {
        m_tempPath = fileName;
        m_path.clear();
    }
    return true;
}

bool CTheDocument::OpenFile(const QString &path, bool readOnly)
{
    // What a quiet read prepared serves this open at most, whatever its outcome.
    OnExit dropPrepared([this] { m_preparedDetails.reset(); });
    if (Refused())
        return false;

    ReleaseRoot();
    HRESULT hr;
    if (readOnly) {
        m_readOnly = true;
        hr = StgOpenStorage(path, kReadOnlyMode, m_root);
    } else {
        m_readOnly = false;
        hr = StgOpenStorage(path, kOpenMode, m_root);
        if (hr == STG_E_ACCESSDENIED || hr == E_DISK_READ_ONLY) {
            m_readOnly = true;
            hr = StgOpenStorage(path, kOpenReadMode, m_root);
        }
    }
    if (FAILED(hr)) {
        m_root.reset();
        throw OpenFailure(hr, path);
    }

    // What a quiet read of this very file parsed serves, unless the file changed since.
    if (m_preparedDetails && !(m_preparedDetails->stamp == JobFiles::StampOf(path)))
        m_preparedDetails.reset();

    WaitCursor wait(*m_app);
    const QString oldTemplateFolder = m_templateFolder;
    try {
        ReadFile();
        if (!m_missingParts.isEmpty() && !m_readOnly) {
            // A damaged job opens read only: a save would write it without what it lacks and
            // make the loss permanent.
            ReleaseRoot();
            hr = StgOpenStorage(path, kOpenReadMode, m_root);
            if (FAILED(hr))
                throw OpenFailure(hr, path);
            m_readOnly = true;
        }
    } catch (...) {
        ClearContents();
        ReleaseRoot();
        throw;
    }
    ++m_openCounter;
    const QString oldPackSet = m_packSetName;

    if (!m_quiet) {
        const QString jobTemplates = JobFiles::JobTemplateFolder(path);
        bool found = false;
        if (!m_workspaceCode.isEmpty()) {
            found = m_app->ContainsWorkspace(m_workspaceCode);
            if (!found)
                m_app->MessageBox(DocumentString(DocStr::MissingWorkspace).arg(m_workspaceCode), JobBox::Information);
        }
        JobWorkspace workspace;
        if (found && m_app->FindWorkspace(m_workspaceCode, workspace)
            && !(workspace.flags & JobWorkspace::UseDefaultTemplateFolders))
            m_app->UseWorkspaceTemplateFolders(m_workspaceCode, workspace.templatePath, jobTemplates);
        else
            m_app->UseDefaultTemplateFolders(jobTemplates);
    }

    m_open = true;
    // The name as the file system keeps it, however it was typed (the title shows it).
    m_path = JobFiles::StoredPath(path);
    m_modified = false;

    FileOpenEvent e;
    Fire(&e);
    FireSelectionEvents(oldPackSet, oldTemplateFolder);
    return true;
}

void CTheDocument::QuietRead(const QString &path, bool keepDetails)
{
    m_preparedDetails.reset();
    const JobFiles::FileStamp before = JobFiles::StampOf(path);
    HeadlessJobApplication headless;
    CTheDocument check(&headless);
    check.m_parts = m_parts;
    check.m_quiet = true;
    check.OpenFile(path, true);
    // Kept only when the file did not change while it was read.
    if (keepDetails && before.valid && before == JobFiles::StampOf(path))
        m_preparedDetails = check.TakeDetails(before);
    check.ClearContents();
}

void CTheDocument::ReapplyTemplateFolders()
{
    if (!m_open)
        return;
    const QString jobTemplates = JobFiles::JobTemplateFolder(m_path);
    JobWorkspace workspace;
    if (!m_workspaceCode.isEmpty() && m_app->FindWorkspace(m_workspaceCode, workspace)
        && !(workspace.flags & JobWorkspace::UseDefaultTemplateFolders))
        m_app->UseWorkspaceTemplateFolders(m_workspaceCode, workspace.templatePath, jobTemplates);
    else
        m_app->UseDefaultTemplateFolders(jobTemplates);
}

bool CTheDocument::SaveFile()
{
    if (Refused() || !m_open)
        return false;
    if (m_readOnly) {
        // Reporting success here would drop the user's changes without a word.
        throw CMyException(STG_E_ACCESSDENIED,
                           DocumentString(DocStr::CannotSaveFile)
                               + QStringLiteral("\nThe job file is read only. Use Save as to keep the changes "
                                                "in another file."));
    }
    if (!m_app->FileOnNew() && m_path.isEmpty())
        return SaveFileAs();

    FreezeGuard guard(*this);
    FileSavingEvent saving;
    Fire(&saving);
    {
        WaitCursor wait(*m_app);
        BusyText busy(*m_app, m_busyTexts, DocumentString(DocStr::SavingBusy));
        m_onSaveKept.clear();
        OnExit dropMarks([this] { m_onSaveKept.clear(); });
        try {
            WriteFile();
        } catch (...) {
            RethrowAsSaveFailure(m_path.isEmpty() ? m_tempPath : m_path, 0);
        }
        // Committed: the job's own file holds the save.
        SaveKept();
        m_modified = false;
        RemoveStaleStagingBeside(m_path);
    }
    FileSavedEvent saved;
    Fire(&saved);
    return true;
}

bool CTheDocument::SaveFileAs()
{
    if (Refused() || !m_open)
        return false;
    QString chosen;
    if (!m_app->PromptForJobFileName(DocumentString(DocStr::NewFile), true, chosen))
        return false;
    if (!m_path.isEmpty() && IsSameJobFile(chosen, m_path)) {
        // Saved in place: the file keeps the name it is stored under, which on a file system
        // that ignores letter case need not be the spelling chosen.
        m_path = JobFiles::StoredPath(chosen);
        return SaveFile();
    }

    FreezeGuard guard(*this);
    FileSavingAsEvent before;
    Fire(&before);
    {
        WaitCursor wait(*m_app);
        BusyText busy(*m_app, m_busyTexts, DocumentString(DocStr::SavingBusy));
        // What the parts wrote only because it changed stays marked until the job's file
        // holds it: a copy that fails is thrown away, and the next save must write it again.
        m_onSaveKept.clear();
        OnExit dropMarks([this] { m_onSaveKept.clear(); });
        // A read-only temporary job (a new job from a damaged file) cannot be written where it
        // is: it is copied like a job that has a file.
        if (!m_tempPath.isEmpty() && !m_readOnly) {
            // rename(2) would replace a job another document holds open, whose later saves
            // would then go to a file nobody can find.
            if (const HRESULT held = HeldElsewhere(chosen); FAILED(held))
                throw CMyException(E_SAVE_AS_FAILED, FailureText(DocStr::CannotSaveFile, held, chosen));
            try {
                WriteFile();
            } catch (...) {
                RethrowAsSaveFailure(m_tempPath, 0);
            }
            ReleaseRoot();
            if (const int err = JobFiles::MoveJobFile(m_tempPath, chosen)) {
                StgOpenStorage(m_tempPath, kOpenMode, m_root);
                throw CMyException(E_SAVE_AS_FAILED,
                                   FailureText(DocStr::CannotSaveFile, JobFiles::HResultFromErrno(err), chosen));
            }
            m_tempPath.clear();
            m_path = JobFiles::StoredPath(chosen);
            SaveKept();
            const HRESULT hr = StgOpenStorage(chosen, kOpenMode, m_root);
            if (FAILED(hr)) {
                m_root.reset();
                throw CMyException(E_SAVE_AS_FAILED, FailureText(DocStr::CannotSaveFile, hr, chosen));
            }
        } else {
            // The copy is written to a new file beside the chosen one: the job's storage, then
            // its records, one commit, and only then renamed over the chosen file. So the
            // chosen file holds either what it held before or the whole job, whenever the save
            // fails or the program dies, and a job another document holds there is refused,
            // not replaced. The open file is let go without a commit: it keeps its last saved
            // state.
            if (const HRESULT held = HeldElsewhere(chosen); FAILED(held))
                throw CMyException(E_SAVE_AS_FAILED, FailureText(DocStr::CannotSaveFile, held, chosen));
            int err = 0;
            const QString staging = JobFiles::MakeStagingFile(chosen, err);
            if (staging.isEmpty())
                throw CMyException(E_SAVE_AS_FAILED,
                                   FailureText(DocStr::CannotSaveFile, JobFiles::HResultFromErrno(err), chosen));
            IStoragePtr target;
            HRESULT hr = StgCreateDocfile(staging, kNewMode, target);
            if (SUCCEEDED(hr))
                hr = CopyStorageStepwise(*m_root, *target, [this] { BitmapProgress(); });
            if (FAILED(hr)) {
                target.reset();
                JobFiles::RemoveFile(staging);
                throw CMyException(E_SAVE_AS_FAILED, FailureText(DocStr::CannotSaveFile, hr, chosen));
            }
            // The parts write through the document's root: for this save it is the copy. A
            // failure gives the job back its own file, changes and all, to be saved again.
            // The root changes under the storage lock: the bitmap loads of other threads take it.
            IStoragePtr source;
            {
                std::lock_guard lock(m_storageLock);
                source = std::exchange(m_root, target);
            }
            const bool sourceReadOnly = std::exchange(m_readOnly, false);
            const auto giveBack = [&] {
                {
                    std::lock_guard lock(m_storageLock);
                    m_root = source;
                }
                m_readOnly = sourceReadOnly;
                target.reset();
                JobFiles::RemoveFile(staging);
            };
            try {
                WriteFile();
            } catch (...) {
                giveBack();
                RethrowAsSaveFailure(chosen, 0);
            }
            JobFiles::TakeTargetPermissions(staging, chosen);
            if (const int renameErr = JobFiles::RenameOver(staging, chosen)) {
                giveBack();
                throw CMyException(E_SAVE_AS_FAILED,
                                   FailureText(DocStr::CannotSaveFile, JobFiles::HResultFromErrno(renameErr), chosen));
            }
            m_path = JobFiles::StoredPath(chosen);
            SaveKept();
            // A staged new job now lives in the chosen file; its staged copy is not wanted, nor
            // the temporary file of a read-only new job.
            if (!m_stagingPath.isEmpty())
                JobFiles::RemoveFile(std::exchange(m_stagingPath, QString()));
            if (!m_tempPath.isEmpty())
                JobFiles::RemoveFile(std::exchange(m_tempPath, QString()));
        }
        // The job now lives in a whole file.
        m_missingParts.clear();
        RemoveStaleStagingBeside(m_path);
    }
    m_modified = false;
    FileSavingAsEvent after;
    Fire(&after);
    return true;
}

void CTheDocument::SaveKept()
{
    for (const auto &clearMark : std::exchange(m_onSaveKept, {}))
        clearMark();
}

bool CTheDocument::SaveModified()
{
    if (!m_open)
        return true;
    if (Refused())
        return false;
    FreezeGuard guard(*this);
    // Under "FileOnNew" a job is saved when it is closed, without asking; a read-only job
    // cannot be, so it is asked about as without the option: Yes gives the read-only error
    // (the caller stops), No lets its changes go.
    const bool readOnlyUnderFileOnNew = m_app->FileOnNew() && m_readOnly;
    if (m_modified && (!m_app->FileOnNew() || readOnlyUnderFileOnNew)) {
        switch (m_app->MessageBox(DocumentString(DocStr::SavePrompt), JobBox::YesNoCancel)) {
        case JobAnswer::Yes:
            return SaveFile();
        case JobAnswer::No:
            // The user let the changes go: the Close that follows has nothing to save.
            if (readOnlyUnderFileOnNew)
                m_modified = false;
            return true;
        default:
            return false;
        }
    }
    return true;
}

bool CTheDocument::CloseFile()
{
    if (!m_open)
        return true;
    if (InsideProgressPump() || m_mergeDepth > 0)
        return false;
    FreezeGuard guard(*this);
    // Under "FileOnNew" a modified job is saved now; a read-only one cannot be, and its
    // save throws the read-only error, so its changes are never dropped without a word
    // (SaveModified asks about them first and clears the flag when they may go).
    if (m_app->FileOnNew() && m_modified && !SaveFile())
        return false;
    // A staged new job goes to its chosen file now (a failure leaves it open, nothing lost).
    CommitStagedNew();
    FileClosingEvent closing;
    Fire(&closing);
    ClearContents();
    FileCloseEvent closed;
    Fire(&closed);
    // The job's texts read at its open go once the screens have let go of their copies too.
    bulk::FreeUnheldTexts();
    return true;
}

void CTheDocument::ClearContents()
{
    CallClears();
    m_detailsMemory->Release();
    m_missingParts.clear();
    // The notes part clears them too; a job never shows the notes of the job before it.
    m_notes.clear();
    m_notesChanged = false;
    ReleaseRoot();
    m_primaryFirst = false;
    m_open = false;
    m_path.clear();
    if (!m_tempPath.isEmpty()) {
        JobFiles::RemoveFile(m_tempPath);
        m_tempPath.clear();
    }
    m_modified = false;
    bulk::FreeUnheldTexts();
}

void CTheDocument::ApplyDefaultColourSpace(bool silent)
{
    if (!silent && !m_app->ColourManagementEnabled())
        return;
    bool readingJob = true;
    try {
        if (!silent && m_app->JobProfileId(*this) != 0)
            return;
        readingJob = false;
        m_app->ApplyBitmapSpaceSetting(*this, !silent && !m_readOnly);
        if (!silent)
            m_app->MessageBox(DocumentString(DocStr::DefaultColourSpaceSet), JobBox::Information);
    } catch (...) {
        m_app->SetJobProfileId(*this, -1);
        m_app->MessageBox(DocumentString(readingJob ? DocStr::ColourSpaceReadFailed : DocStr::ColourSpaceDefaultFailed),
                          JobBox::Warning);
    }
}

bool CTheDocument::MergeFile(const QString &path)
{
    if (!m_open || Refused())
        return false;
    // From here to the end the job refuses Save, Close, New and Open, whatever a pump of the
    // event loop on the way brings.
    MergeScope merging(*this);
    // Opening the other job points the catalogues at its template folders; the open job's
    // choice is put back whatever happens.
    OnExit restore([this] { ReapplyTemplateFolders(); });

    CTheDocument other(m_app);
    other.m_parts = m_parts;
    if (!other.OpenFile(path, true))
        return false;

    FreezeGuard guard(*this);
    WaitCursor wait(*m_app);
    BusyText busy(*m_app, m_busyTexts,
                  DocumentString(DocStr::MergingBusy) + QLatin1Char(' ') + JobFiles::PathTitle(path));
    if (!m_parts.merge)
        throw CMyException(E_NOTIMPL, "E_NOTIMPL", kLifeCycleSource, 1430);
    m_parts.merge(*this, other);
    other.ClearContents();
    return true;
}

bool CTheDocument::CloseAndCompact()
{
    if (!m_open)
        return false;
    const QString path = m_path;
    if (!CloseFile())
        return false;

    WaitCursor wait(*m_app);
    BusyText busy(*m_app, m_busyTexts, DocumentString(DocStr::CompactingBusy));

    IStoragePtr source;
    if (path.isEmpty())
        throw CMyException(E_CANNOT_OPEN_FILE, "E_CANNOT_OPEN_FILE", kLifeCycleSource, 1486);
    if (const HRESULT hr = StgOpenStorage(path, kCompactSourceMode, source); FAILED(hr))
        throw CompactFailure("opening the job file failed", hr);

    // The job is replaced only by a compact copy that is on disk and reads back as a job;
    // until then the original stays as it was. The copy's name is a new private file, so no
    // file of the user's is overwritten or removed on the way.
    int stagingErr = 0;
    const QString compact = JobFiles::MakeStagingFile(path, stagingErr, QStringLiteral(".cmp"));
    if (compact.isEmpty())
        throw CompactFailure("creating the compact copy failed", JobFiles::HResultFromErrno(stagingErr));
    IStoragePtr target;
    try {
        HRESULT hr = StgCreateDocfile(compact, kCompactTargetMode, target);
        if (FAILED(hr))
            throw CompactFailure("creating the compact copy failed", hr);
        hr = CopyStorageStepwise(*source, *target, [this] { BitmapProgress(); });
        if (SUCCEEDED(hr))
            hr = target->Commit(STGC_DEFAULT);
        if (FAILED(hr))
            throw CompactFailure("writing the compact copy failed", hr);
        target.reset();
        source.reset();
        if (const int err = JobFiles::SyncFileAndFolder(compact))
            throw CMyException(JobFiles::HResultFromErrno(err),
                               QStringLiteral("Cannot compact file: writing the compact copy failed. ")
                                   + SystemMessageText(JobFiles::HResultFromErrno(err)).trimmed());
        try {
            QuietRead(compact);
        } catch (const CMyException &e) {
            throw CMyException(e.hr(), QStringLiteral("Cannot compact file: the compact copy does not read back. ")
                                           + e.message());
        }
        JobFiles::TakeTargetPermissions(compact, path);
        if (const int err = JobFiles::RenameOver(compact, path))
            throw CMyException(JobFiles::HResultFromErrno(err),
                               QStringLiteral("Cannot compact file: replacing the job file failed. ")
                                   + SystemMessageText(JobFiles::HResultFromErrno(err)).trimmed());
    } catch (...) {
        target.reset();
        source.reset();
        JobFiles::RemoveFile(compact);
        throw;
    }
    return true;
}

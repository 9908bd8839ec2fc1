/*
 * Stands in for the services a document reaches through IJobApplication, with no real window or
 * dialog behind them. A test sets the public fields, gives the object's address to a CTheDocument,
 * and afterwards reads the lists back. Queued dialog answers are used up from the front, so they
 * must be queued in the order the document will ask for them. Some calls also write the fields
 * that supply answers, such as filesPath and profileId, so a later question sees what an earlier
 * call stored. A separate sink turns fired events into names that can be compared with an expected
 * list.
 */
#pragma once
// A test double of the application: answers every question from its fields and records what
// the document asked and showed, in order.

#include "common/AspectRatios.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <typeinfo>

class FakeJobApplication : public IJobApplication
{
public:
    // Options.
    bool fileOnNew = false;
    bool primaryIsFirst = false;
    bool matchTableLocked = false;
    std::uint32_t draftSize = 524288;
    QString filesPath;

    // Workspaces.
    bool askWorkspace = false;
    bool selectOk = true;
    QString selectCode;
    // The lookups ignore case but the map's own order does not, so "AB" and "ab" can both be
    // present; a lookup of either then stops at "AB", which sorts first.
    std::map<QString, JobWorkspace> workspaces;

    // Dialog answers, taken in order; an empty queue cancels.
    std::deque<QString> fileAnswers;
    std::deque<QStringList> mergeAnswers;
    std::deque<JobAnswer> boxAnswers;
    // Changes the settings in place and returns what the dialog returns; left unset, the dialog
    // answers false and the settings stay as they were.
    std::function<bool(CAspectRatios &)> editRatios;

    // Colour management.
    bool colourEnabled = true;
    int profileId = 0;
    bool profileIdThrows = false;
    bool applyThrows = false;

    bool mainWindow = true;
    bool cancelBusy = false;

    // What the document did.
    QStringList log;
    QStringList boxes;
    QStringList errors;
    QStringList busy;
    QStringList titles;
    QStringList recent;
    QStringList catalogues;
    QString title;
    // Back at 0 when every begin had its end. Nested waits count up, and an end too many shows as
    // a negative depth.
    int waitDepth = 0;

    bool FileOnNew() override { return fileOnNew; }
    bool PrimaryIsFirst() override { return primaryIsFirst; }
    bool MatchTableLocked() override { return matchTableLocked; }
    std::uint32_t DefaultDraftSize() override { return draftSize; }
    QString FilesPath() override { return filesPath; }
    void SetFilesPath(const QString &folder) override { filesPath = folder; }

    bool WorkspaceAsked() override { return askWorkspace; }
    bool SelectWorkspace(QString &code) override
    {
        log << QStringLiteral("select workspace");
        // On a refusal the caller's code keeps the value it came in with.
        if (selectOk)
            code = selectCode;
        return selectOk;
    }
    bool ContainsWorkspace(const QString &code) override
    {
        for (const auto &[key, ws] : workspaces)
            if (key.compare(code, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    bool FindWorkspace(const QString &code, JobWorkspace &workspace) override
    {
        // The workspace is written only on a match, so after false the caller still has its old
        // contents.
        for (const auto &[key, ws] : workspaces)
            if (key.compare(code, Qt::CaseInsensitive) == 0) {
                workspace = ws;
                return true;
            }
        return false;
    }

    bool PromptForJobFileName(const QString &caption, bool save, QString &path) override
    {
        // Both values go in through one arg call, which fills the places in a single pass, so a
        // caption that itself contains "%2" is not filled in again.
        log << QStringLiteral("file dialog %1 %2").arg(caption, save ? QStringLiteral("save") : QStringLiteral("open"));
        if (fileAnswers.empty())
            return false;
        path = fileAnswers.front();
        fileAnswers.pop_front();
        // An empty answer cancels too, but it has left the queue and cleared the caller's path by
        // now. Queue an empty text and then "b.job" to cancel the first prompt and answer the
        // second.
        if (path.isEmpty())
            return false;
        return true;
    }
    bool PromptForMergeFiles(const QString &caption, QStringList &paths) override
    {
        log << QStringLiteral("merge dialog %1").arg(caption);
        if (mergeAnswers.empty())
            return false;
        // Unlike the single file dialog, an empty list taken from the queue still counts as
        // accepted.
        paths = mergeAnswers.front();
        mergeAnswers.pop_front();
        return true;
    }
    bool EditAspectRatios(CAspectRatios &settings) override
    {
        log << QStringLiteral("aspect dialog");
        return editRatios ? editRatios(settings) : false;
    }
    JobAnswer MessageBox(const QString &text, JobBox kind) override
    {
        boxes << text;
        // Only a yes/no/cancel box takes a queued answer. Other kinds return Ok at once, so a
        // notice shown in between does not shift the answers meant for the questions.
        if (kind != JobBox::YesNoCancel)
            return JobAnswer::Ok;
        if (boxAnswers.empty())
            return JobAnswer::Cancel;
        const JobAnswer a = boxAnswers.front();
        boxAnswers.pop_front();
        return a;
    }
    void ReportError(const QString &text) override { errors << text; }
    void ShowNotesReadOnly(const QString &notes) override { boxes << QStringLiteral("notes: ") + notes; }

    void BeginWaitCursor() override { ++waitDepth; }
    void EndWaitCursor() override { --waitDepth; }
    void SetBusyText(const QString &text) override { busy << text; }
    // The empty entry marks the moment of clearing: "Saving" followed by an empty text means
    // shown, then cleared.
    void ClearBusyText() override { busy << QString(); }
    bool BusyCancelled() override { return cancelBusy; }

    bool HasMainWindow() override { return mainWindow; }
    void SetMainWindowTitle(const QString &t) override
    {
        title = t;
        titles << t;
    }
    void AddToRecentFiles(const QString &path) override { recent << path; }
    void SetCurrentFolder(const QString &folder) override { log << QStringLiteral("current folder ") + folder; }

    void UseDefaultTemplateFolders(const QString &jobFolder) override
    {
        catalogues << QStringLiteral("default|") + jobFolder;
    }
    void UseWorkspaceTemplateFolders(const QString &code, const QString &templates, const QString &jobFolder) override
    {
        catalogues << QStringLiteral("workspace|%1|%2|%3").arg(code, templates, jobFolder);
    }

    bool ColourManagementEnabled() override { return colourEnabled; }
    int JobProfileId(CTheDocument &) override
    {
        if (profileIdThrows)
            throw std::runtime_error("profile");
        return profileId;
    }
    void ApplyBitmapSpaceSetting(CTheDocument &doc, bool markModified) override
    {
        // Logged before the throw, so a failed attempt still leaves its line while profileId keeps
        // its old value. After a success JobProfileId answers 1.
        log << QStringLiteral("apply colour space %1").arg(markModified ? 1 : 0);
        if (applyThrows)
            throw std::runtime_error("apply");
        profileId = 1;
        if (markModified)
            doc.SetModified();
    }
    void SetJobProfileId(CTheDocument &, int id) override { profileId = id; }
};

/// Records the class names of the events a document fires.
class EventRecorder : public EventSink
{
public:
    QStringList names;

    int32_t OnEvent(EventSource *, Event *event) override
    {
        names << Name(event);
        return 0;
    }

    static QString Name(Event *e)
    {
// Each use becomes an if that returns, so the first matching class gives the name. An event in
// none of the lines falls through to its typeid name, whose spelling depends on the compiler.
#define QV_EVENT_NAME(E)                                                                                              \
    if (IsEventOf<E>(e))                                                                                              \
        return QStringLiteral(#E);
        QV_EVENT_NAME(FileNewEvent)
        QV_EVENT_NAME(FileOpenEvent)
        QV_EVENT_NAME(FileSavingEvent)
        QV_EVENT_NAME(FileSavedEvent)
        QV_EVENT_NAME(FileSavingAsEvent)
        QV_EVENT_NAME(FileClosingEvent)
        QV_EVENT_NAME(FileCloseEvent)
        QV_EVENT_NAME(FileFreezeEvent)
        QV_EVENT_NAME(FileUnfreezeEvent)
        QV_EVENT_NAME(QueuesSelectedEvent)
        QV_EVENT_NAME(PackSetSelectedEvent)
        QV_EVENT_NAME(TemplateFolderEvent)
        QV_EVENT_NAME(AspectRatiosChangeEvent)
#undef QV_EVENT_NAME
        return QString::fromLatin1(typeid(*e).name());
    }
};

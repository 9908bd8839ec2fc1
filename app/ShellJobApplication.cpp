/*
 * Answers the job document's requests by passing them to the options, the stored paths, the
 * workspace list and modal dialogs. Simple questions read or write the shared options directly, so
 * a setter takes effect in memory at once. Dialog methods return whether the user accepted, and
 * most copy results to the caller only then. The object itself keeps little state: the callbacks
 * it was given, a depth count for the wait cursor and a stack of busy messages. Calls that begin
 * and end a wait or busy state must therefore be paired.
 */
#include "app/ShellJobApplication.h"
#include "screens/images/AspectRatiosDlg.h"

#include "design/DesignCatalog.h"
#include "screens/details/DetailsFieldsDlg.h"

#include "app/NotesDlg.h"
#include "app/Options.h"
#include "app/PropertiesDlg.h"
#include "app/SearchPaths.h"
#include "app/TamonExe.h"
#include "shell/Workspaces.h"
#include "app/WorkspacesDlg.h"
#include "common/PumpMessagesAndIdle.h"
#include "controls/FileDialogs.h"
#include "document/Document.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>

ShellJobApplication::ShellJobApplication(std::function<void(const QString &)> title, std::function<bool()> hasWindow,
                                         ApplicationServices services)
    : m_title(std::move(title)), m_hasWindow(std::move(hasWindow)), m_services(std::move(services))
{
    // Long work that pumps messages itself (merge, printing) runs the application's idle
    // processing through this hook.
    SetIdleHook([](int count) {
        // The instance is looked up on each call and nothing is captured, so the hook does not
        // depend on this object's lifetime. With no application it returns false.
        CTamonEXE *app = CTamonEXE::Instance();
        return app != nullptr && app->OnIdle(count);
    });
}

bool ShellJobApplication::FileOnNew()
{
    return GetOptions().fileOnNew;
}

bool ShellJobApplication::PrimaryIsFirst()
{
    return GetOptions().primaryIsFirst;
}

bool ShellJobApplication::MatchTableLocked()
{
    return GetOptions().matchTableLocked;
}

std::uint32_t ShellJobApplication::DefaultDraftSize()
{
    return GetOptions().defaultDraftSize;
}

QString ShellJobApplication::FilesPath()
{
    return GetOptions().filesPath;
}

void ShellJobApplication::SetFilesPath(const QString &folder)
{
    GetOptions().filesPath = folder;
}

// The template catalogues scan the job's folders as the job chooses them.
void ShellJobApplication::UseDefaultTemplateFolders(const QString &jobTemplateFolder)
{
    ::UseDefaultTemplateFolders(jobTemplateFolder);
}

void ShellJobApplication::UseWorkspaceTemplateFolders(const QString &code, const QString &workspaceTemplates,
                                                      const QString &jobTemplateFolder)
{
    ::UseWorkspaceTemplateFolders(code, workspaceTemplates, jobTemplateFolder);
}

bool ShellJobApplication::PromptForJobFileName(const QString &title, bool save, QString &path)
{
    ui::FileDialogRequest request;
    request.mode = save ? ui::FileDialogRequest::SaveFile : ui::FileDialogRequest::OpenFile;
    request.caption = title;
    request.directory = FilesPath();
    // The path works both ways: its incoming value is the suggested file name, and it is replaced
    // only when a file is chosen.
    request.fileName = path;
    request.filter = QtFileFilter(GetJobFileFilter());
    request.defaultSuffix = QStringLiteral("vqk");
    request.parent = QApplication::activeWindow();
    const auto result = ui::CurrentDialogs().FileDialog(request);
    if (!result || result->files.isEmpty())
        return false;
    path = result->files.front();
    // Remembers the folder for the next prompt. After /jobs/a/x.vqk is chosen, that prompt starts
    // in /jobs/a.
    SetFilesPath(QFileInfo(path).absolutePath());
    return true;
}

// The merge's own file dialog: several job files, and "&Setup" for the merge choices.
bool ShellJobApplication::PromptForMergeFiles(const QString &title, QStringList &paths)
{
    // Starts in the same remembered folder as the job prompt, but does not change it after a
    // choice.
    CFileMergeOpenDlg dialog(title, FilesPath(), QtFileFilter(GetJobFileFilter()), QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    paths = dialog.selectedFiles();
    return true;
}

JobAnswer ShellJobApplication::MessageBox(const QString &text, JobBox kind)
{
    unsigned flags = MB_OK;
    switch (kind) {
    case JobBox::Information: flags = MB_OK | MB_ICONINFORMATION; break;
    case JobBox::Warning: flags = MB_OK | MB_ICONWARNING; break;
    case JobBox::YesNoCancel: flags = MB_YESNOCANCEL | MB_ICONQUESTION; break;
    case JobBox::Ok: flags = MB_OK; break;
    }
    switch (ShowMessageBox(text, QString(), flags, QApplication::activeWindow())) {
    case IDYES: return JobAnswer::Yes;
    case IDNO: return JobAnswer::No;
    case IDCANCEL: return JobAnswer::Cancel;
    // Covers the boxes that have only an OK button, as well as any result not listed above.
    default: return JobAnswer::Ok;
    }
}

void ShellJobApplication::ReportError(const QString &text)
{
    ShowErrorBox(text);
}

void ShellJobApplication::ShowNotesReadOnly(const QString &notes)
{
    // ShowNotes takes a reference it may write to, so it gets a copy and the caller's constant
    // text stays untouched.
    QString text = notes;
    ShowNotes(text, false);
}

bool ShellJobApplication::ShowNotes(QString &notes, bool editable)
{
    CNotesDlg dialog(notes, editable, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    notes = dialog.Notes();
    return true;
}

bool ShellJobApplication::EditProperties(JobProperties &properties)
{
    CPropertiesDlg::Services services;
    // An unknown code gives no value, which the sheet can tell apart from a workspace whose
    // description is empty. Capturing this is enough, because the sheet is gone before the method
    // returns.
    services.workspaceDescription = [this](const QString &code) -> std::optional<QString> {
        JobWorkspace workspace;
        if (!FindWorkspace(code, workspace))
            return std::nullopt;
        return workspace.description;
    };
    services.selectWorkspace = [this](QString &code) { return SelectWorkspace(code); };
    // Writes the option straight away, so the new default stays even when the sheet is then
    // cancelled. The properties, by contrast, are copied back only on acceptance.
    services.setDefaultDraftSize = [](std::uint32_t bytes) { GetOptions().defaultDraftSize = bytes; };
    CPropertiesDlg sheet(properties, std::move(services), QApplication::activeWindow());
    if (sheet.exec() != QDialog::Accepted)
        return false;
    properties = sheet.Values();
    return true;
}

void ShellJobApplication::BeginWaitCursor()
{
    // Only the outermost call sets the cursor. With two nested waits the depth goes 1, 2, 1, 0,
    // and the cursor is restored at the last step.
    if (m_waitDepth++ == 0)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void ShellJobApplication::EndWaitCursor()
{
    // The first test ignores an end without a beginning. Otherwise the depth would become negative
    // and the next wait would not show its cursor.
    if (m_waitDepth > 0 && --m_waitDepth == 0)
        QApplication::restoreOverrideCursor();
}

bool ShellJobApplication::HasMainWindow()
{
    // An empty callback counts as no main window.
    return m_hasWindow && m_hasWindow();
}

bool ShellJobApplication::EditDetailsFields(DETAILSDEF &definition)
{
    return EditDetailsFieldsWithDialog(definition, MainWindow());
}

QWidget *ShellJobApplication::MainWindow()
{
    if (!HasMainWindow())
        return nullptr;
    // Takes the first QMainWindow among the top-level widgets, so a second one could be returned
    // in its place.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *frame = qobject_cast<QMainWindow *>(widget))
            return frame;
    return nullptr;
}

// The document's scopes announce a nested text when they begin and the enclosing text again
// when they end (their texts differ: a merge's, then each file's); each level is one busy
// message on the screen-centred window, which stays painted while the save blocks.
void ShellJobApplication::SetBusyText(const QString &text)
{
    // A text equal to the one just below the top means that the nested scope has ended. With
    // "Merge" and "File A" on the stack, "Merge" again removes "File A" and shows no new message.
    // A text equal to the top itself does not match and adds a level.
    if (m_busy.size() >= 2 && m_busy[m_busy.size() - 2].text == text) {
        m_busy.pop_back();
        return;
    }
    m_busy.push_back(BusyLevel{text, std::make_unique<CBusyMessage>(text, 1, true, false)});
}

void ShellJobApplication::ClearBusyText()
{
    // Removes one level, not the whole stack, so an enclosing message remains until its own clear.
    // A call with nothing on the stack does nothing.
    if (!m_busy.empty())
        m_busy.pop_back();
}

bool ShellJobApplication::BusyCancelled()
{
    // Asks only the innermost message; a cancel recorded by an enclosing one is not seen until
    // that one is on top again.
    return !m_busy.empty() && m_busy.back().message->IsCancelled();
}

QString ShellJobApplication::EditImageProgram()
{
    return GetOptions().editorProgram;
}

IJobApplication::PurgeMode ShellJobApplication::ImagesPurgeMode()
{
    // Any stored number other than that of Unnecessary reads as Unmatched, so an unknown value in
    // the options still gives a valid mode.
    return GetOptions().imagesPurge == int(PurgeMode::Unnecessary) ? PurgeMode::Unnecessary : PurgeMode::Unmatched;
}

QString ShellJobApplication::PspaCdFolder()
{
    return CdFolder();
}

void ShellJobApplication::SetPspaCdFolder(const QString &folder)
{
    CdFolder() = folder;
}

// The purge dialog's choice is remembered with the other options when the program ends.
void ShellJobApplication::SetImagesPurgeMode(PurgeMode mode)
{
    GetOptions().imagesPurge = int(mode == PurgeMode::Unnecessary ? PurgeMode::Unnecessary : PurgeMode::Unmatched);
}

void ShellJobApplication::SetMainWindowTitle(const QString &title)
{
    if (m_title)
        m_title(title);
}

void ShellJobApplication::AddToRecentFiles(const QString &path)
{
    CTamonEXE::AddToRecentFiles(path);
}

void ShellJobApplication::SetCurrentFolder(const QString &folder)
{
    QDir::setCurrent(folder);
}

bool ShellJobApplication::WorkspaceAsked()
{
    return GetWorkspaces().enabled;
}

bool ShellJobApplication::SelectWorkspace(QString &code)
{
    // There is no active window while the application lacks the focus, so the main window then
    // serves as parent; that may be null too.
    QWidget *parent = QApplication::activeWindow();
    if (!parent)
        parent = MainWindow();
    CWorkspaceSelectDlg dialog(GetWorkspaces(), code, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool ShellJobApplication::ContainsWorkspace(const QString &code)
{
    return GetWorkspaces().Contains(code);
}

bool ShellJobApplication::FindWorkspace(const QString &code, JobWorkspace &workspace)
{
    const WORKSPACE *record = GetWorkspaces().Find(code);
    // The caller's structure is left as it was when the code is unknown.
    if (!record)
        return false;
    workspace.flags = std::uint32_t(record->flags);
    workspace.templatePath = record->templates;
    // These two are pointers into the found record, while the flags and texts are copied. They
    // must not be used after that record is removed or moved.
    workspace.aspectRatios = &record->aspectRatios;
    workspace.details = &record->details;
    workspace.description = record->description;
    return true;
}

bool ShellJobApplication::EditAspectRatios(CAspectRatios &settings)
{
    // Without a callback the answer is false, the same as a cancelled dialog, and the settings are
    // not touched.
    return m_services.aspectRatios && m_services.aspectRatios(settings, false, QApplication::activeWindow());
}

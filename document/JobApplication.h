#pragma once
// What the job document asks of the application: options, workspaces, dialogs, message
// boxes, the busy indicator, the main window's title, the recent-file list, the template
// catalogues and the job's colour profile. The document reaches no window and no setting
// except through this interface, so the model and its files run without a screen and tests
// answer every question with a double.
//
// UI thread only, like the document.

#include <QString>
#include <QStringList>

#include <cstdint>

class CAspectRatios;
class QWidget;
class CTheDocument;
struct DETAILSDEF;

/// The fields of a workspace record that a new or opened job reads.
struct JobWorkspace {
    enum Flags : std::uint32_t {
        UseDefaultAspectRatios = 1u << 0,
        UseDefaultDetails = 1u << 1,
        UseDefaultTemplateFolders = 1u << 2,
    };
    std::uint32_t flags = 0;
    QString templatePath;
    /// The workspace's own settings; owned by the workspace list, null when it keeps none.
    const CAspectRatios *aspectRatios = nullptr;
    /// The workspace's own detail definition; owned by the workspace list, null when it keeps none.
    const DETAILSDEF *details = nullptr;
    /// What the workspace lists show for it.
    QString description;
};

/// What the job's Properties sheet edits. The bitmap budgets are in KB (the job keeps bytes).
struct JobProperties {
    bool imagesIndexed = false;
    bool primaryFirst = false;
    std::uint32_t finalKB = 0;
    std::uint32_t draftKB = 0;
    QString workspaceCode;
};

enum class JobBox { Information, Warning, YesNoCancel, Ok };
enum class JobAnswer { Ok, Yes, No, Cancel };

class IJobApplication
{
public:
    virtual ~IJobApplication() = default;

    // Options of the section "Settings".
    virtual bool FileOnNew() = 0;
    virtual bool PrimaryIsFirst() = 0;
    virtual bool MatchTableLocked() = 0;
    virtual std::uint32_t DefaultDraftSize() = 0;
    /// Folder of the file dialogs and of temporary job files.
    virtual QString FilesPath() = 0;
    virtual void SetFilesPath(const QString &folder) = 0;

    // Workspaces.
    /// True when New must let the user choose a workspace.
    virtual bool WorkspaceAsked() = 0;
    /// The workspace selection dialog; false unless it ended with OK. code is in and out.
    virtual bool SelectWorkspace(QString &code) = 0;
    /// Letter case ignored.
    virtual bool ContainsWorkspace(const QString &code) = 0;
    virtual bool FindWorkspace(const QString &code, JobWorkspace &workspace) = 0;

    // Dialogs.
    /// The job file dialog: a save dialog when save is true, else an open dialog; on OK the
    /// chosen path is returned and "FilesPath" becomes its folder.
    virtual bool PromptForJobFileName(const QString &title, bool save, QString &path) = 0;
    /// The merge dialog (several files, with its Setup button); false on cancel.
    virtual bool PromptForMergeFiles(const QString &title, QStringList &paths) = 0;
    /// The "Aspect Ratio & Head Guides" dialog on the given settings; true on OK, the settings
    /// then hold the edits.
    virtual bool EditAspectRatios(CAspectRatios &settings) = 0;
    virtual JobAnswer MessageBox(const QString &text, JobBox kind) = 0;
    /// The program's error box.
    virtual void ReportError(const QString &text) = 0;
    /// The notes dialog, read-only (only its Cancel button), on the given text.
    virtual void ShowNotesReadOnly(const QString &notes) = 0;

    // Busy indicator and wait cursor.
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    virtual void SetBusyText(const QString &text) = 0;
    virtual void ClearBusyText() = 0;
    /// True when the user asked the busy indicator to stop.
    virtual bool BusyCancelled() = 0;

    // Main window and shell.
    virtual bool HasMainWindow() = 0;
    virtual void SetMainWindowTitle(const QString &title) = 0;
    virtual void AddToRecentFiles(const QString &path) = 0;
    virtual void SetCurrentFolder(const QString &folder) = 0;

    // Template catalogues.
    virtual void UseDefaultTemplateFolders(const QString &jobTemplateFolder) = 0;
    virtual void UseWorkspaceTemplateFolders(const QString &code, const QString &workspaceTemplates,
                                             const QString &jobTemplateFolder) = 0;

    // The job's colour profile.
    virtual bool ColourManagementEnabled() = 0;
    /// The profile id of the job; 0 when it has none. May throw.
    virtual int JobProfileId(CTheDocument &doc) = 0;
    /// Gives the job the colour space of the colour-management setting. May throw.
    virtual void ApplyBitmapSpaceSetting(CTheDocument &doc, bool markModified) = 0;
    virtual void SetJobProfileId(CTheDocument &doc, int id) = 0;

    /// The detail field definitions dialog on the given definition (its lists shared, so the
    /// dialog's edits detach); true on OK, the definition then holds the edits. Without a
    /// dialog the answer is Cancel.
    virtual bool EditDetailsFields(DETAILSDEF &definition)
    {
        (void)definition;
        return false;
    }

    // What a purge of the job's images removes: the unmatched images, or those and the
    // unnecessary ones (option "ImagesPurge").
    // The values are those the option stores.
    enum class PurgeMode : int { Unmatched = 0, Unnecessary = 1 };

    // The image tools: the external editor (option "EditImageEXE"), the purge mode and the
    // window their dialogs belong to. Without a shell there is no editor, the mode stays
    // PurgeMode::Unmatched and dialogs have no parent.
    virtual QString EditImageProgram() { return QString(); }
    virtual PurgeMode ImagesPurgeMode() { return PurgeMode::Unmatched; }
    virtual void SetImagesPurgeMode(PurgeMode mode) { (void)mode; }
    virtual QWidget *MainWindow() { return nullptr; }

    /// The folder last chosen for a new job from a PSPA CD (the setting "CD" of "Paths");
    /// without a shell there is none and nothing is remembered.
    virtual QString PspaCdFolder() { return QString(); }
    virtual void SetPspaCdFolder(const QString &folder) { (void)folder; }

    /// The "File Properties" sheet on the values; true on OK, the values then hold the edits.
    /// Without a sheet the answer is Cancel.
    virtual bool EditProperties(JobProperties &properties)
    {
        (void)properties;
        return false;
    }
    /// The notes dialog on the text; not editable, it offers only Cancel. True on OK, the
    /// text then holds the edits. Without a dialog the answer is Cancel.
    virtual bool ShowNotes(QString &notes, bool editable)
    {
        (void)notes;
        (void)editable;
        return false;
    }
};

/// An application without windows, for tools, benchmarks and documents that only read a
/// file: options at their defaults, every dialog cancelled, boxes unanswered, nothing shown.
/// A save name can be preset for the next save dialog.
class HeadlessJobApplication : public IJobApplication
{
public:
    bool FileOnNew() override { return false; }
    bool PrimaryIsFirst() override { return false; }
    bool MatchTableLocked() override { return false; }
    std::uint32_t DefaultDraftSize() override { return 524288; }
    QString FilesPath() override { return filesPath; }
    void SetFilesPath(const QString &folder) override { filesPath = folder; }
    bool WorkspaceAsked() override { return false; }
    bool SelectWorkspace(QString &) override { return false; }
    bool ContainsWorkspace(const QString &) override { return false; }
    bool FindWorkspace(const QString &, JobWorkspace &) override { return false; }
    bool PromptForJobFileName(const QString &, bool save, QString &path) override;
    bool PromptForMergeFiles(const QString &, QStringList &) override { return false; }
    bool EditAspectRatios(CAspectRatios &) override { return false; }
    JobAnswer MessageBox(const QString &, JobBox kind) override
    {
        return kind == JobBox::YesNoCancel ? JobAnswer::No : JobAnswer::Ok;
    }
    void ReportError(const QString &text) override { lastError = text; }
    void ShowNotesReadOnly(const QString &) override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void SetBusyText(const QString &) override {}
    void ClearBusyText() override {}
    bool BusyCancelled() override { return false; }
    bool HasMainWindow() override { return false; }
    void SetMainWindowTitle(const QString &) override {}
    void AddToRecentFiles(const QString &) override {}
    void SetCurrentFolder(const QString &) override {}
    void UseDefaultTemplateFolders(const QString &) override {}
    void UseWorkspaceTemplateFolders(const QString &, const QString &, const QString &) override {}
    bool ColourManagementEnabled() override { return false; }
    int JobProfileId(CTheDocument &) override { return 0; }
    void ApplyBitmapSpaceSetting(CTheDocument &, bool) override {}
    void SetJobProfileId(CTheDocument &, int) override {}
    QString EditImageProgram() override { return editImageProgram; }
    PurgeMode ImagesPurgeMode() override { return imagesPurgeMode; }
    void SetImagesPurgeMode(PurgeMode mode) override { imagesPurgeMode = mode; }

    QString filesPath;
    /// Answer of the next save dialog; taken (emptied) by it. Open dialogs are cancelled.
    QString nextSavePath;
    QString lastError;
    QString editImageProgram;
    PurgeMode imagesPurgeMode = PurgeMode::Unmatched;
};

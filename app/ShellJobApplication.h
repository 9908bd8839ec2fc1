#pragma once
// The shell's answers to what the job document asks of the application: the options, the
// job-file prompt, the recent-file list, the main window's title, message boxes and the
// wait cursor, the busy indicator, the workspaces and the job's colour profile.

#include "app/ApplicationServices.h"
#include "color/JobColour.h"
#include "document/JobApplication.h"
#include "platform/ui/DialogSeam.h"
#include "shell/BusyMessage.h"

#include <memory>
#include <vector>

#include <functional>

class ShellJobApplication : public IJobApplication
{
public:
    /// title: sets the main window's title; hasWindow: whether the main window exists;
    /// services: the dialogs of other screens the job asks for.
    ShellJobApplication(std::function<void(const QString &)> title, std::function<bool()> hasWindow,
                        ApplicationServices services);

    bool FileOnNew() override;
    bool PrimaryIsFirst() override;
    bool MatchTableLocked() override;
    std::uint32_t DefaultDraftSize() override;
    QString FilesPath() override;
    void SetFilesPath(const QString &folder) override;
    /// The workspace prompt is on.
    bool WorkspaceAsked() override;
    /// "Select Workspace" over the main window.
    bool SelectWorkspace(QString &code) override;
    bool ContainsWorkspace(const QString &code) override;
    /// False for a code that is not in the list: the job then takes the defaults.
    bool FindWorkspace(const QString &code, JobWorkspace &workspace) override;
    bool PromptForJobFileName(const QString &title, bool save, QString &path) override;
    bool PromptForMergeFiles(const QString &title, QStringList &paths) override;
    /// The aspect-ratio dialog over the active window; Cancel without one.
    bool EditAspectRatios(CAspectRatios &settings) override;
    JobAnswer MessageBox(const QString &text, JobBox kind) override;
    void ReportError(const QString &text) override;
    /// The notes dialog with only its Cancel button.
    void ShowNotesReadOnly(const QString &notes) override;
    bool ShowNotes(QString &notes, bool editable) override;
    /// The "File Properties" sheet over the active window; "Set as default" writes the
    /// option DefaultDraftSize at once.
    bool EditProperties(JobProperties &properties) override;
    /// The Details screen's "Detail Fields" sheet over the main window.
    bool EditDetailsFields(DETAILSDEF &definition) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    /// The main window shows busy (greyed, the text in its status bar) until ClearBusyText.
    void SetBusyText(const QString &text) override;
    void ClearBusyText() override;
    bool BusyCancelled() override;
    bool HasMainWindow() override;
    QWidget *MainWindow() override;
    QString EditImageProgram() override;
    PurgeMode ImagesPurgeMode() override;
    void SetImagesPurgeMode(PurgeMode mode) override;
    /// The path setting "CD", kept with the other paths and written with them at exit.
    QString PspaCdFolder() override;
    void SetPspaCdFolder(const QString &folder) override;
    void SetMainWindowTitle(const QString &title) override;
    void AddToRecentFiles(const QString &path) override;
    void SetCurrentFolder(const QString &folder) override;
    void UseDefaultTemplateFolders(const QString &jobTemplateFolder) override;
    void UseWorkspaceTemplateFolders(const QString &code, const QString &workspaceTemplates,
                                     const QString &jobTemplateFolder) override;
    bool ColourManagementEnabled() override { return JobColourProfile::Enabled(); }
    int JobProfileId(CTheDocument &doc) override { return JobColourProfile::JobProfileId(doc); }
    void ApplyBitmapSpaceSetting(CTheDocument &doc, bool markModified) override
    {
        JobColourProfile::ApplyBitmapSpaceSetting(doc, markModified);
    }
    void SetJobProfileId(CTheDocument &doc, int id) override { JobColourProfile::SetJobProfileId(doc, id); }

private:
    std::function<void(const QString &)> m_title;
    std::function<bool()> m_hasWindow;
    ApplicationServices m_services;
    int m_waitDepth = 0;
    struct BusyLevel {
        QString text;
        std::unique_ptr<CBusyMessage> message;
    };
    std::vector<BusyLevel> m_busy;
};

using ui::QtFileFilter;

#pragma once
// The shell's answers to what the job document asks of the application: the options, the
// job-file prompt, the recent-file list, the main window's title, message boxes and the
// wait cursor, and the job's colour profile. Workspaces and the busy window answer
// neutrally until those features are part of the program.

#include "color/DocumentIcm.h"
#include "document/JobApplication.h"
#include "platform/ui/DialogSeam.h"

#include <functional>

class ShellJobApplication : public IJobApplication
{
public:
    /// title: sets the main window's title; hasWindow: whether the main window exists.
    ShellJobApplication(std::function<void(const QString &)> title, std::function<bool()> hasWindow);

    bool FileOnNew() override;
    bool PrimaryIsFirst() override;
    bool MatchTableLocked() override;
    std::uint32_t DefaultDraftSize() override;
    QString FilesPath() override;
    void SetFilesPath(const QString &folder) override;
    bool WorkspaceAsked() override { return false; }
    bool SelectWorkspace(QString &) override { return false; }
    bool ContainsWorkspace(const QString &) override { return false; }
    bool FindWorkspace(const QString &, JobWorkspace &) override { return false; }
    bool PromptForJobFileName(const QString &title, bool save, QString &path) override;
    bool PromptForMergeFiles(const QString &title, QStringList &paths) override;
    /// The "Aspect Ratio & Head Guides" dialog with its general group, over the main window.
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
    bool BusyCancelled() override { return false; }
    bool HasMainWindow() override;
    QWidget *MainWindow() override;
    QString EditImageProgram() override;
    int ImagesPurgeMode() override;
    void SetImagesPurgeMode(int mode) override;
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
    int m_waitDepth = 0;
};

using ui::QtFileFilter;

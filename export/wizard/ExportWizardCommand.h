#pragma once
// The export command's wizard: the type page, lab information, name and ID fields,
// grouping, subjects, school fields and paths, in that order. The lab information, grouping
// and school-fields pages take part only when the chosen export type asks for them.
//
// UI thread only.

#include "document/Document.h"
#include "export/wizard/ExportPages.h"
#include "export/wizard/ExportWizard.h"

#include <functional>

class CExportTo;

/// Command "&Export ..." of the File menu.
constexpr int ID_EXPORT = 32829;

/// The export wizard's sheet with its seven pages.
class CJobExportWizard : public CExportWizard
{
public:
    /// catalogue: the export types offered; it outlives the sheet.
    CJobExportWizard(CTheDocument &doc, CExport &exportRun, const IExportTypeCatalogue &catalogue,
                     QWidget *parent = nullptr);

    bool IsPageActive(int index) const override;

private:
    const IExportTypeCatalogue &m_catalogue;
};

/// The program's type catalogue (read from the definition files on first use) as the wizard
/// sees it.
class CExportCatalogueTypes : public IExportTypeCatalogue
{
public:
    int GetCategoryCount() const override;
    QString GetCategoryName(int category) const override;
    int GetTypeCount(int category) const override;
    std::shared_ptr<CExportType> GetType(int category, int index) const override;
    QStringList GetFolders() const override;
};

/// Runs one export with the writer, modal over the parent; the dialog's result.
using ExportRunner = std::function<int(CTheDocument &doc, CExportTo &writer, QWidget *parent)>;

/// The export command: the wizard over the job; after Finish, the chosen type's writer run
/// by runner. Cancel ends it with nothing run. A type that makes no writer throws (out of
/// memory) and nothing runs. Returns whether a run was made.
bool RunExportCommand(CTheDocument &doc, const IExportTypeCatalogue &catalogue, QWidget *parent,
                      const ExportRunner &runner);

/// The export progress dialog over the writer.
int RunExportDialog(CTheDocument &doc, CExportTo &writer, QWidget *parent);

/// The export command over the program's catalogue, modal over the main window, the run in the
/// export progress dialog; a failure is shown in the error box.
void OnExport(CTheDocument &doc);

/*
 * Carries an export from the menu command to the closing message. The wizard fills a CExport with
 * the user's choices, the chosen type makes a writer bound to it, and a runner drives that writer
 * over the document. The runner is passed in, so the flow doesn't depend on the progress dialog.
 * The CExport must outlive both wizard and writer, which hold references to it.
 */
#include "export/wizard/ExportWizardCommand.h"

#include "common/MyException.h"
#include "export/wizard/ExportCatalogue.h"
#include "export/wizard/ExportPages.h"
#include "export/wizard/ExportRunDlg.h"
#include "export/wizard/ExportSettings.h"
#include "export/wizard/ExportSubjectsPage.h"
#include "export/wizard/ExportTypes.h"
#include "platform/ui/MessageBox.h"

CJobExportWizard::CJobExportWizard(CTheDocument &doc, CExport &exportRun, const IExportTypeCatalogue &catalogue,
                                   QWidget *parent)
    : CExportWizard(doc, exportRun, parent), m_catalogue(catalogue)
{
    // The order here is the order the user walks through; IsPageActive recognises pages by id, so
    // moving one needs no change there.
    AddPage(new CExportWhatPpg(catalogue));
    AddPage(new CExportLabInfoPpg);
    AddPage(new CExportNameIDPpg(true, [this] {
        // Looked up at each call rather than once, since the user can go back and pick another
        // type.
        const std::shared_ptr<CExportType> type = GetChosenExportType(m_catalogue);
        return type && type->UsesSubjectId();
    }));
    AddPage(new CExportGroupingPpg);
    AddPage(new CExportItemsSetPpg);
    AddPage(new CExportSchoolFieldsPpg);
    AddPage(new CExportPathsPpg);
}

bool CJobExportWizard::IsPageActive(int index) const
{
    const PAGE *page = GetPage(index);
    if (!page)
        return false;
    const int id = page->GetTemplateId();
    // Only these three pages depend on the type. The others are active without looking it up, so
    // the first page is available before anything is chosen.
    if (id != CExportLabInfoPpg::IDD && id != CExportGroupingPpg::IDD && id != CExportSchoolFieldsPpg::IDD)
        return true;
    const std::shared_ptr<CExportType> type = GetChosenExportType(m_catalogue);
    if (!type)
        return false;
    return id == CExportLabInfoPpg::IDD    ? type->NeedsLabInfo()
           : id == CExportGroupingPpg::IDD ? type->NeedsGrouping()
                                           : type->NeedsSchoolFields();
}

// ---- the program's catalogue ---------------------------------------------------------------

int CExportCatalogueTypes::GetCategoryCount() const
{
    return int(GetExportCatalogue().size());
}

QString CExportCatalogueTypes::GetCategoryName(int category) const
{
    return GetExportCategory(category).GetName();
}

QStringList CExportCatalogueTypes::GetFolders() const
{
    return GetExportCatalogueFolders();
}

int CExportCatalogueTypes::GetTypeCount(int category) const
{
    return GetExportCategory(category).GetCount();
}

std::shared_ptr<CExportType> CExportCatalogueTypes::GetType(int category, int index) const
{
    // The category is checked before GetTypeCount uses it; the short-circuit keeps a bad category
    // from reaching the catalogue.
    if (category < 0 || category >= GetCategoryCount() || index < 0 || index >= GetTypeCount(category))
        return nullptr;
    return GetExportCategory(category).GetType(index);
}

// ---- the command ---------------------------------------------------------------------------

bool RunExportCommand(CTheDocument &doc, const IExportTypeCatalogue &catalogue, QWidget *parent,
                      const ExportRunner &runner)
{
    CExport run(doc);
    // Declared after run, so it is also destroyed before it when an exception leaves the function.
    std::unique_ptr<CExportTo> writer;
    {
        CJobExportWizard wizard(doc, run, catalogue, parent);
        if (wizard.exec() != QDialog::Accepted)
            return false;
    }
    // Held until the function returns, because a writer may keep a plain pointer to its type, as
    // CTxtExportTo does.
    const std::shared_ptr<CExportType> type = GetChosenExportType(catalogue);
    if (!type)
        THROW_MY_EXCEPTION(E_UNEXPECTED);
    writer = type->CreateExportTo(run);
    if (!writer)
        THROW_MY_EXCEPTION(E_OUTOFMEMORY);
    runner(doc, *writer, parent);
    // The writer goes before the run's choices it points at.
    writer.reset();
    // Says that the wizard was finished and the runner returned; the runner's own result is not
    // passed on.
    return true;
}

int RunExportDialog(CTheDocument &doc, CExportTo &writer, QWidget *parent)
{
    QString summary;
    bool warns = false;
    bool fails = false;
    int result = 0;
    {
        // The block destroys the dialog before the message box opens, so the summary and its flags
        // are copied out first.
        CExportDlg dialog(doc, writer, parent);
        result = dialog.exec();
        summary = dialog.Summary();
        warns = dialog.SummaryWarns();
        fails = dialog.SummaryFails();
    }
    // Every run ends with its count, so no skipped subject goes unnoticed.
    const unsigned icon = fails ? MB_ICONERROR : warns ? MB_ICONWARNING : MB_ICONINFORMATION;
    if (!summary.isEmpty())
        ShowMessageBox(summary, QStringLiteral("Export"), MB_OK | icon, parent);
    return result;
}

void OnExport(CTheDocument &doc)
{
    ReportExceptions([&doc] {
        // Built on the first export and kept for later ones.
        static const CExportCatalogueTypes catalogue;
        RunExportCommand(doc, catalogue, doc.App().MainWindow(), &RunExportDialog);
    });
}

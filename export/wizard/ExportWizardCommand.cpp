#include "export/wizard/ExportWizardCommand.h"

#include "export/wizard/ExportPages.h"
#include "export/wizard/ExportSettings.h"
#include "export/wizard/ExportSubjectsPage.h"
#include "export/wizard/ExportTypes.h"

CTheDocument::CWizard::CWizard(CTheDocument &doc, CExport &exportRun, const IExportTypeCatalogue &catalogue,
                               QWidget *parent)
    : CExportWizard(doc, exportRun, parent), m_catalogue(catalogue)
{
    AddPage(new CExportWhatPpg(catalogue));
    AddPage(new CExportLabInfoPpg);
    AddPage(new CExportNameIDPpg(true, [this] {
        const std::shared_ptr<CExportType> type = GetChosenExportType(m_catalogue);
        return type && type->UsesSubjectId();
    }));
    AddPage(new CExportGroupingPpg);
    AddPage(new CExportItemsSetPpg);
    AddPage(new CExportSchoolFieldsPpg);
    AddPage(new CExportPathsPpg);
}

bool CTheDocument::CWizard::IsPageActive(int index) const
{
    const PAGE *page = GetPage(index);
    if (!page)
        return false;
    const int id = page->GetTemplateId();
    if (id != 713 && id != 745 && id != 714)
        return true;
    const std::shared_ptr<CExportType> type = GetChosenExportType(m_catalogue);
    if (!type)
        return false;
    return id == 713 ? type->NeedsLabInfo() : id == 745 ? type->NeedsGrouping() : type->NeedsSchoolFields();
}

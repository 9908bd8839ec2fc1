#pragma once
// The export command's wizard: the type page, lab information, name and ID fields,
// grouping, subjects, school fields and paths, in that order. The lab information, grouping
// and school-fields pages take part only when the chosen export type asks for them.
//
// UI thread only.

#include "document/Document.h"
#include "export/wizard/ExportWizard.h"

class IExportTypeCatalogue;

class CTheDocument::CWizard : public CExportWizard
{
public:
    /// catalogue: the export types offered; it outlives the sheet.
    CWizard(CTheDocument &doc, CExport &exportRun, const IExportTypeCatalogue &catalogue, QWidget *parent = nullptr);

    bool IsPageActive(int index) const override;

private:
    const IExportTypeCatalogue &m_catalogue;
};

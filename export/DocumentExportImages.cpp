#include "document/Document.h"
#include "images/export/ImageExportJob.h"
#include "images/export/ImageViewRequests.h"
#include "images/export/ImagesExportDlg.h"

#include "common/MyException.h"

void CTheDocument::OnExportImages()
{
    ReportExceptions([this] {
        DocumentExportJob job(*this);
        DocumentViewChoice view(*this);
        CImagesExportDlg dialog(job, view, ImageExportLutEditor(), m_app ? m_app->MainWindow() : nullptr);
        dialog.exec();
    });
}

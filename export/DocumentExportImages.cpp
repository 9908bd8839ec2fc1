#include "document/Document.h"
#include "export/ImageExportJob.h"
#include "images/ImageViewRequests.h"
#include "export/ImagesExportDlg.h"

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

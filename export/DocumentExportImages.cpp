/*
 * Runs the image export dialog modally on this document, without a parent window when no
 * application is set, with exceptions left to ReportExceptions.
 */
#include "document/Document.h"
#include "export/ImageExportJob.h"
#include "images/ImageViewRequests.h"
#include "export/ImagesExportDlg.h"

#include "common/MyException.h"

void CTheDocument::OnExportImages(ILUTListEditor *lutEditor)
{
    ReportExceptions([this, lutEditor] {
        DocumentExportJob job(*this);
        DocumentViewChoice view(*this);
        CImagesExportDlg dialog(job, view, lutEditor, m_app ? m_app->MainWindow() : nullptr);
        dialog.exec();
    });
}

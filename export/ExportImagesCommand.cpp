/*
 * Runs the image export dialog modally on the given document; the job and view adapters are
 * declared before the dialog so that they outlive it.
 */
#include "export/ExportImagesCommand.h"

#include "common/MyException.h"
#include "document/Document.h"
#include "export/ImageExportJob.h"
#include "export/ImagesExportDlg.h"
#include "images/ImageViewRequests.h"

void OnExportImages(CTheDocument &doc, ILUTListEditor *lutEditor)
{
    ReportExceptions([&doc, lutEditor] {
        DocumentExportJob job(doc);
        DocumentViewChoice view(doc);
        CImagesExportDlg dialog(job, view, lutEditor, doc.App().MainWindow());
        dialog.exec();
    });
}

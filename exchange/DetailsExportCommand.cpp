/*
 * Leads from the save dialog to a written file. The chosen path first gives the folder kept in the
 * settings, then WriteDetailsExportFile runs while the main window is disabled, and a failure ends
 * in an error box. The set-up function sits in one process-wide slot; the program's own edits the
 * same settings object the export reads, so a change made over the open file dialog already counts
 * for this export.
 */
#include "exchange/DetailsExportCommand.h"

#include "document/Document.h"
#include "document/DocumentStrings.h"
#include "exchange/DetailsExport.h"
#include "exchange/DetailsExportSettings.h"
#include "exchange/DetailsExportSetupDlg.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

namespace {

DetailsExportSetupDialog &SetupDialog()
{
    static DetailsExportSetupDialog dialog = RunDetailsExportSetupDlg;
    return dialog;
}

// Restores the cursor and the window's enabled state on every way out.
class ExportBusyGuard
{
public:
    // The enabled state is read before it is changed, so a window that was already disabled stays
    // disabled afterwards. A null window gets only the cursor.
    explicit ExportBusyGuard(QWidget *window) : m_window(window)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_wasEnabled = m_window && m_window->isEnabled();
        if (m_wasEnabled)
            m_window->setEnabled(false);
    }
    ~ExportBusyGuard()
    {
        if (m_window && m_wasEnabled)
            m_window->setEnabled(true);
        QApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time, while Qt expects one restore for each
    // override.
    ExportBusyGuard(const ExportBusyGuard &) = delete;
    ExportBusyGuard &operator=(const ExportBusyGuard &) = delete;

private:
    QWidget *m_window;
    bool m_wasEnabled = false;
};

} // namespace

CDetailsItemsExportOpenDlg::CDetailsItemsExportOpenDlg(CTheDocument &doc, const QString &folder, QWidget *parent)
    : CFileExportOpenDlg(QStringLiteral("Text file to export details"), folder, parent), m_doc(doc)
{
    if (SetupButton())
        SetupButton()->setEnabled(bool(SetupDialog()));
}

void CDetailsItemsExportOpenDlg::OnSetup()
{
    if (SetupDialog())
        SetupDialog()(m_doc, this);
}

void SetDetailsExportSetupDialog(DetailsExportSetupDialog dialog)
{
    SetupDialog() = dialog ? std::move(dialog) : DetailsExportSetupDialog(RunDetailsExportSetupDlg);
}

void OnExportTextFile(CTheDocument &doc, QWidget *mainWindow)
{
    DetailsExportSettings &settings = GetDetailsExportSettings();
    QString path;
    {
        CDetailsItemsExportOpenDlg dialog(doc, settings.Path, mainWindow);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        path = dialog.selectedFiles().front();
    }
    // Paints the area the dialog covered before the export keeps the event loop from running.
    if (mainWindow)
        mainWindow->repaint();
    settings.Path = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    // A drive root such as "C:\" already ends in a separator and must not get a second one.
    if (!settings.Path.endsWith(QDir::separator()))
        settings.Path += QDir::separator();

    QString error;
    bool written = false;
    {
        // The guard's scope closes before the error box opens, so the box appears with the normal
        // cursor and window state.
        ExportBusyGuard busy(mainWindow);
        written = WriteDetailsExportFile(doc, settings, path, &error);
    }
    if (!written)
        ShowErrorBox(DocumentString(DocStr::CannotCreateFile) + QStringLiteral("\n") + QDir::toNativeSeparators(path)
                     + QStringLiteral("\n") + error);
}

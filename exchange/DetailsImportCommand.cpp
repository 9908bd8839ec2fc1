/*
 * Runs the import command from the choice of the file to the report of an error. The file dialog
 * is closed and the file opened before ImportBusyGuard takes the cursor, the busy text, the freeze
 * and the main window. The import then runs inside the guard's scope and calls back into it
 * through hooks, so the guard must outlive them. An exception is carried out of that scope and
 * reported once the window can be used again.
 */
#include "exchange/DetailsImportCommand.h"

#include "common/PumpMessagesAndIdle.h"
#include "document/Document.h"
#include "exchange/DetailsImportRun.h"
#include "exchange/DetailsImportSettings.h"
#include "exchange/ImportSetupDlg.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QPushButton>

#include <exception>

namespace {

DetailsImportSetupDialog &ImportSetupDialog()
{
    // The program's own set-up dialog, modal over the file dialog; OK stores the settings.
    static DetailsImportSetupDialog dialog = RunDetailsImportSetupDlg;
    return dialog;
}

// The busy state of one run: wait cursor, busy text, the freeze guard and the disabled main
// window, all given back when it goes, also when an error passes.
class ImportBusyGuard
{
public:
    // busyText is held by reference and must live as long as the guard. m_freeze is the first
    // member, so the freeze is taken before the destructor's counterpart steps exist and given
    // back after the destructor's body has run.
    ImportBusyGuard(CTheDocument &doc, QWidget *window, const DetailsImportBusyText &busyText)
        : m_freeze(doc), m_window(window), m_busyText(busyText)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        SetBusyText(true);
        m_wasEnabled = m_window && m_window->isEnabled();
        if (m_wasEnabled)
            m_window->setEnabled(false);
    }
    ~ImportBusyGuard()
    {
        SetBusyText(false);
        if (m_window && m_wasEnabled)
            m_window->setEnabled(true);
        QApplication::restoreOverrideCursor();
    }
    ImportBusyGuard(const ImportBusyGuard &) = delete;
    ImportBusyGuard &operator=(const ImportBusyGuard &) = delete;

    void SetBusyText(bool shown)
    {
        // Questions inside the import switch the text off and on as well; this test keeps the
        // callback from being told the same state twice.
        if (shown == m_busyShown)
            return;
        m_busyShown = shown;
        if (m_busyText)
            m_busyText(shown);
    }

private:
    CTheDocument::FreezeGuard m_freeze;
    // Events are handled during the import, so the window may be destroyed meanwhile; the pointer
    // then turns null and the destructor leaves it alone.
    QPointer<QWidget> m_window;
    const DetailsImportBusyText &m_busyText;
    bool m_wasEnabled = false;
    bool m_busyShown = false;
};

} // namespace

CDetailsItemsImportOpenDlg::CDetailsItemsImportOpenDlg(CTheDocument &doc, const QString &folder, QWidget *parent)
    : CFileImportOpenDlg(QStringLiteral("Text file to import details"), folder, parent), m_doc(doc)
{
    if (SetupButton())
        SetupButton()->setEnabled(bool(ImportSetupDialog()));
}

void CDetailsItemsImportOpenDlg::OnSetup()
{
    if (ImportSetupDialog())
        ImportSetupDialog()(m_doc, this);
}

void SetDetailsImportSetupDialog(DetailsImportSetupDialog dialog)
{
    ImportSetupDialog() = dialog ? std::move(dialog) : DetailsImportSetupDialog(RunDetailsImportSetupDlg);
}

void OnImportTextFile(CTheDocument &doc, QWidget *mainWindow, const DetailsImportBusyText &busyText)
{
    QString path;
    {
        CDetailsItemsImportOpenDlg dialog(doc, GetDetailsImportSettings().path, mainWindow);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        path = dialog.selectedFiles().front();
    }
    // Paints at once the area the dialog covered, since the import is about to occupy this thread.
    if (mainWindow)
        mainWindow->repaint();

    QFile file;
    if (!OpenDetailsImportFile(path, file))
        return;

    std::exception_ptr error;
    {
        ImportBusyGuard busy(doc, mainWindow, busyText);
        DetailsImportHooks hooks;
        hooks.importFile = path;
        hooks.afterLine = [] {
            PumpMessagesAndIdle();
            // Replaces the cursor on top of the stack instead of pushing another, so the guard's
            // single restore still balances.
            QApplication::changeOverrideCursor(Qt::WaitCursor);
        };
        hooks.prompts.busyText = [&busy](bool shown) { busy.SetBusyText(shown); };
        try {
            RunDetailsImport(doc, file, hooks);
        } catch (...) {
            // Only kept here: an error box shown inside this scope would stand over a disabled
            // main window and a frozen document.
            error = std::current_exception();
        }
        file.close();
    }
    if (error) {
        try {
            // Thrown again so that ReportCurrentException finds it as the exception being handled.
            std::rethrow_exception(error);
        } catch (...) {
            doc.ReportCurrentException();
        }
    }
}

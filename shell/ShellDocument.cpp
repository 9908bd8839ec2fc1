/*
 * Wraps the job document for the shell: it binds the File, export, print and report commands to
 * handlers and passes the document calls on. The constructor creates the document first and then
 * fills the command table, where an id gets an action and a rule that sets its enabled state. Once
 * built, the table drives the document through a plain pointer, while the print commands also
 * reach the stored print services.
 */
#include "shell/ShellDocument.h"

#include "document/Document.h"
#include "exchange/NewFromPspaCd.h"
#include "export/wizard/ExportWizardCommand.h"
#include "orders/JobOrders.h"
#include "orders/OrderReports.h"
#include "print/PrintCommand.h"
#include "shell/MenuResources.h"

#include <utility>

JobShellDocument::JobShellDocument(IJobApplication &app, PrintServices print)
    : m_doc(std::make_unique<CTheDocument>(&app)), m_print(std::move(print))
{
    // The handlers keep this raw pointer. It stays valid because m_doc is declared before
    // m_commands and so is destroyed after it.
    CTheDocument *doc = m_doc.get();
    // Binds a member function of the document and uses the same id for the enabling rule, so the
    // two cannot drift apart. Commands run by free functions or other objects are registered
    // separately below.
    auto add = [this, doc](int id, void (CTheDocument::*command)()) {
        m_commands.OnCommand(
            id, [doc, command] { (doc->*command)(); },
            [doc, id](CmdUI &ui) { ui.enabled = doc->OnUpdateJobOpen(id); });
    };
    add(CTheDocument::ID_FILE_NEW, &CTheDocument::OnFileNew);
    add(CTheDocument::ID_FILE_NEW_FROM_FILE, &CTheDocument::OnFileNewFromFile);
    m_commands.OnCommand(
        CTheDocument::ID_FILE_NEW_PSPA, [doc] { OnFileNewFromPspaCd(*doc); },
        [doc](CmdUI &ui) { ui.enabled = doc->OnUpdateJobOpen(CTheDocument::ID_FILE_NEW_PSPA); });
    add(CTheDocument::ID_FILE_OPEN, &CTheDocument::OnFileOpen);
    add(CTheDocument::ID_FILE_SAVE, &CTheDocument::OnFileSave);
    add(CTheDocument::ID_FILE_SAVE_AS, &CTheDocument::OnFileSaveAs);
    add(CTheDocument::ID_FILE_CLOSE, &CTheDocument::OnFileClose);
    add(CTheDocument::ID_FILE_CLOSE_COMPACT, &CTheDocument::OnFileCloseAndCompact);
    add(CTheDocument::ID_FILE_MERGE, &CTheDocument::OnFileMerge);
    add(CTheDocument::ID_FILE_PROPERTIES, &CTheDocument::OnProperties);
    add(CTheDocument::ID_ASPECT_RATIOS, &CTheDocument::EditAspectRatios);
    m_commands.OnCommand(
        ID_FILE_NOTES, [doc] { JobOrders::Of(*doc).OnNotes(); },
        [doc](CmdUI &ui) { ui.enabled = doc->OnUpdateJobOpen(ID_FILE_NOTES); });
    m_commands.OnCommand(
        ID_EXPORT, [doc] { OnExport(*doc); }, [doc](CmdUI &ui) { ui.enabled = doc->OnUpdateJobOpen(ID_EXPORT); });
    // Captures this so that m_print is read when the command runs, and both print commands work on
    // the same services.
    m_commands.OnCommand(
        ID_FILE_PRINT, [this, doc] { OnPrint(*doc, doc->App().MainWindow(), m_print); },
        [doc](CmdUI &ui) { ui.enabled = doc->OnUpdateJobOpen(ID_FILE_PRINT); });
    m_commands.OnCommand(
        ID_FILE_PRINT_SETUP, [this, doc] { OnPrintSetup(doc->App().MainWindow(), m_print); },
        [doc](CmdUI &ui) { ui.enabled = doc->OnUpdateJobOpen(ID_FILE_PRINT_SETUP); });
    for (int id : ReportCommandIds())
        m_commands.OnCommand(
            id, [doc, id] { RunReportCommand(*doc, id, doc->App().MainWindow()); },
            [doc, id](CmdUI &ui) { ui.enabled = IsReportCommandEnabled(*doc, id); });
    // Kept in the block of report commands without a report of its own: never enabled.
    m_commands.OnCommand(ID_REPORT_UNUSED, [] {}, [](CmdUI &ui) { ui.enabled = false; });
}

// Defined here because the header only declares CTheDocument, and unique_ptr needs the complete
// type to delete it.
JobShellDocument::~JobShellDocument() = default;

bool JobShellDocument::OpenDocumentFile(const QString &path)
{
    return m_doc->OpenDocumentFile(path);
}

bool JobShellDocument::NewJob()
{
    return m_doc->NewFile();
}

QString JobShellDocument::DisplayPath() const
{
    return m_doc->GetDisplayPath();
}

bool JobShellDocument::IsFrozen() const
{
    // A file operation or a print run in progress holds the freeze guard.
    return m_doc->IsFrozen() || m_doc->GuardDepth() > 0;
}

bool JobShellDocument::SaveModified()
{
    return m_doc->SaveModified();
}

bool JobShellDocument::CloseFile()
{
    return m_doc->CloseFile();
}

ShellDocumentFactory MakeJobShellDocumentFactory(PrintServices print)
{
    return [print = std::move(print)](IJobApplication &app) -> std::unique_ptr<IShellDocument> {
        // The captured services are const inside the lambda, so each document gets a copy and the
        // factory can be called again.
        return std::make_unique<JobShellDocument>(app, print);
    };
}

// The File menu's commands. Each runs its steps, shows what they throw in the error box and
// then sets the main window's title; a step that is refused or cancelled ends the command
// and leaves the title alone.

#include "document/Document.h"

#include "common/MyException.h"
#include "document/DocumentScopes.h"
#include "document/DocumentStrings.h"
#include "document/JobFiles.h"

#include <algorithm>

using DocumentScopes::BusyText;
using DocumentScopes::WaitCursor;

// Must be called from inside a catch handler: the bare throw raises the exception being handled
// again so that its type can choose the text, and with none in flight it would end the program.
void CTheDocument::ReportCurrentException()
{
    QString text;
    try {
        throw;
    } catch (const CMyException &e) {
        text = e.message();
    } catch (const ComError &e) {
        text = ComErrorText(e);
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    // Covers an exception of an unlisted type and also a listed one whose message is empty, so the
    // error box is not shown blank.
    if (text.isEmpty())
        text = UnexpectedErrorText();
    m_app->ReportError(text);
}

void CTheDocument::SetTitle()
{
    if (m_app->HasMainWindow())
        m_app->SetMainWindowTitle(MainWindowTitle());
}

// What the Open command and open-by-name do once the job is open: the default colour space,
// the read-only notice (for a damaged job, what its file lacks), then the job's notes, which
// cannot be edited here.
void CTheDocument::AfterOpenCommand()
{
    ApplyDefaultColourSpace(false);
    // ReportMissingParts returns true once it has shown its warning, so a damaged job gets that
    // one box and not the read-only notice as well.
    if (!ReportMissingParts() && m_readOnly)
        m_app->MessageBox(DocumentString(DocStr::ReadOnlyNotice), JobBox::Ok);
    if (!m_notes.isEmpty())
        m_app->ShowNotesReadOnly(m_notes);
}

bool CTheDocument::ReportMissingParts()
{
    if (m_missingParts.isEmpty())
        return false;
    QString lacks = m_missingParts.back();
    // Parts A, B and C read as "A, B and C"; a single part is shown as it is.
    if (m_missingParts.size() > 1)
        lacks = m_missingParts.mid(0, m_missingParts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ")
                + lacks;
    m_app->MessageBox(DocumentString(DocStr::DamagedReadOnly).arg(lacks), JobBox::Warning);
    return true;
}

// The steps return true when the command is done and false when it is refused or cancelled. After
// an exception the title is set too, because the steps may already have closed the old job, as
// when OpenFile throws after CloseFile. The result is false in both cases, so a caller that must
// tell them apart keeps its own flag.
template <class F>
bool CTheDocument::RunCommand(F &&steps)
{
    try {
        if (!steps())
            return false;
    } catch (...) {
        ReportCurrentException();
        SetTitle();
        return false;
    }
    SetTitle();
    return true;
}

void CTheDocument::OnFileNew()
{
    RunCommand([this] {
        if (!SaveModified() || !NewFile())
            return false;
        // The new job may have no path yet; then there is no folder to move to and nothing to list
        // as recent.
        if (!m_path.isEmpty()) {
            m_app->SetCurrentFolder(JobFiles::FolderOf(m_path));
            m_app->AddToRecentFiles(m_path);
        }
        return true;
    });
}

void CTheDocument::OnFileNewFromFile()
{
    RunCommand([this] {
        if (!SaveModified())
            return false;
        QString chosen;
        if (!m_app->PromptForJobFileName(DocumentString(DocStr::NewFile), false, chosen))
            return false;
        // NewFromFile reads the chosen file quietly first and closes the open job only
        // when that read succeeds.
        if (!NewFromFile(chosen))
            return false;
        // Unlike an open, this shows neither the read-only notice nor the notes, and does not list
        // the chosen file as recent.
        m_app->SetCurrentFolder(JobFiles::FolderOf(chosen));
        ApplyDefaultColourSpace(false);
        ReportMissingParts();
        return true;
    });
}

void CTheDocument::OnFileOpen()
{
    RunCommand([this] {
        if (!SaveModified())
            return false;
        QString chosen;
        if (!m_app->PromptForJobFileName(DocumentString(DocStr::OpenFile), false, chosen))
            return false;
        // Choosing the job that is already open ends the command before anything is read or
        // closed.
        if (m_open && IsSameJobFile(chosen, GetDisplayPath()))
            return false;
        // The open job is closed only once the chosen file has read without an error; the
        // open then takes what that read parsed instead of parsing the file again.
        QuietRead(chosen, true);
        if (m_open && !CloseFile()) {
            // The old job stays open, so what was parsed from the chosen file is dropped:
            // ReadDetailsPart uses m_preparedDetails whenever it is set.
            m_preparedDetails.reset();
            return false;
        }
        if (!OpenFile(chosen, false))
            return false;
        m_app->SetCurrentFolder(JobFiles::FolderOf(chosen));
        AfterOpenCommand();
        m_app->AddToRecentFiles(chosen);
        return true;
    });
}

void CTheDocument::OnFileSave()
{
    RunCommand([this] {
        if (Refused() || !SaveFile())
            return false;
        if (!m_path.isEmpty())
            m_app->AddToRecentFiles(m_path);
        return true;
    });
}

void CTheDocument::OnFileSaveAs()
{
    RunCommand([this] {
        if (Refused() || !SaveFileAs())
            return false;
        if (!m_path.isEmpty()) {
            m_app->SetCurrentFolder(JobFiles::FolderOf(m_path));
            m_app->AddToRecentFiles(m_path);
        }
        return true;
    });
}

void CTheDocument::OnFileClose()
{
    RunCommand([this] {
        if (!SaveModified())
            return false;
        // A refused close returns false, which leaves the title as it was.
        return CloseFile();
    });
}

void CTheDocument::OnFileCloseAndCompact()
{
    RunCommand([this] {
        if (!SaveModified())
            return false;
        return CloseAndCompact();
    });
}

void CTheDocument::OnFileMerge()
{
    RunCommand([this] {
        QStringList chosen;
        if (!m_app->PromptForMergeFiles(DocumentString(DocStr::MergeFile), chosen) || chosen.isEmpty())
            return false;
        // Taken from the first file as the prompt listed it, before the sort below changes the
        // order.
        m_app->SetFilesPath(JobFiles::FolderOf(chosen.front()));
        std::vector<QByteArray> order;
        order.reserve(std::size_t(chosen.size()));
        for (const QString &path : chosen)
            order.push_back(path.toUtf8());
        // Byte order, letter case significant.
        std::sort(order.begin(), order.end(),
                  [](const QByteArray &a, const QByteArray &b) { return std::lexicographical_compare(
                                                                     a.begin(), a.end(), b.begin(), b.end(),
                                                                     [](char x, char y) {
                                                                         // Plain char may be signed, which would put bytes
                                                                         // from 0x80 up before ASCII. As unsigned, "Z" (0x5A)
                                                                         // comes before "a" (0x61), and "é" (first byte 0xC3)
                                                                         // after both.
                                                                         return static_cast<unsigned char>(x)
                                                                                < static_cast<unsigned char>(y);
                                                                     }); });

        // Both objects end with these steps, also when a merge throws, so they are gone before
        // RunCommand shows the error box.
        WaitCursor wait(*m_app);
        BusyText busy(*m_app, m_busyTexts, DocumentString(DocStr::MergingBusy));

        for (const QByteArray &bytes : order) {
            // Cancelling is noticed only between files. Files merged so far are not undone here,
            // and the command still counts as done, so the title is set.
            if (m_app->BusyCancelled())
                break;
            const QString path = QString::fromUtf8(bytes);
            // The open job is passed over if it is among the chosen files, so it is not merged
            // into itself.
            if (m_open && IsSameJobFile(path, GetDisplayPath()))
                continue;
            MergeFile(path);
        }
        return true;
    });
}

// Returns whether the job at path is open at the end, which is not the result of RunCommand: a job
// that was open already gives true although its steps stop early.
bool CTheDocument::OpenDocumentFile(const QString &path)
{
    bool opened = false;
    RunCommand([&] {
        if (!SaveModified())
            return false;
        if (m_open && IsSameJobFile(GetDisplayPath(), path)) {
            opened = true;
            return false;
        }
        QuietRead(path, true);
        if (m_open && !CloseFile()) {
            m_preparedDetails.reset();
            return false;
        }
        if (!OpenFile(path, false))
            return false;
        // Set as soon as the open succeeds: if a later step throws, the error is shown but the
        // caller still learns that the job is open.
        opened = true;
        m_app->SetCurrentFolder(JobFiles::FolderOf(path));
        AfterOpenCommand();
        return true;
    });
    return opened;
}

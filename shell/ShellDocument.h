#pragma once
// What the shell needs of the job document, as an interface so that start-up and the main
// window can be tried with a double. The real one is JobShellDocument over CTheDocument.

#include "print/PrintServices.h"
#include "shell/CommandTarget.h"

#include <QString>

#include <functional>
#include <memory>

class CTheDocument;
class IJobApplication;

class IShellDocument
{
public:
    virtual ~IShellDocument() = default;
    /// Opens the job by name as the recent-file list does; true when it is open afterwards.
    /// Reports its own errors; may still throw.
    virtual bool OpenDocumentFile(const QString &path) = 0;
    /// Starts a new job; false when refused. May throw.
    virtual bool NewJob() = 0;
    /// Empty with no job, else the job's path or the untitled text.
    virtual QString DisplayPath() const = 0;
    virtual bool IsFrozen() const = 0;
    /// Asks to save a modified job; false means do not go on.
    virtual bool SaveModified() = 0;
    /// Closes the job; false when it could not (a required save failed).
    virtual bool CloseFile() = 0;
    /// The document's File commands.
    virtual CCmdTarget &Commands() = 0;
    /// The real document, for frames built on it; null for doubles.
    virtual CTheDocument *Document() = 0;
};

using ShellDocumentFactory = std::function<std::unique_ptr<IShellDocument>(IJobApplication &)>;

/// The shell's view of the real job document.
class JobShellDocument : public IShellDocument
{
public:
    /// print: what the print commands hand to their dialogs.
    JobShellDocument(IJobApplication &app, PrintServices print);
    ~JobShellDocument() override;

    bool OpenDocumentFile(const QString &path) override;
    bool NewJob() override;
    QString DisplayPath() const override;
    bool IsFrozen() const override;
    bool SaveModified() override;
    bool CloseFile() override;
    CCmdTarget &Commands() override { return m_commands; }
    CTheDocument *Document() override { return m_doc.get(); }

private:
    std::unique_ptr<CTheDocument> m_doc;
    CCmdTarget m_commands;
    PrintServices m_print;
};

/// Makes JobShellDocument with the print services.
ShellDocumentFactory MakeJobShellDocumentFactory(PrintServices print);

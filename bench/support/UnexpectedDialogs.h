#pragma once
// For benchmarks that drive the program through its dialogs: nobody is there to answer a
// question, so a message box or a standard dialog (through the program's dialog seam), or a
// modal window the benchmark did not open itself, ends the run at once with exit code 2 and
// what it asked on stderr. Without it a run that met an error (a full disk, a folder it may
// not write) would wait for an answer for ever.
//
//   benchdialogs::UnexpectedDialogs unexpected; // for the life of the benchmark
//   CExportDlg dlg(...);
//   unexpected.Allow(&dlg);                      // the benchmark's own modal dialog
//   dlg.exec();

#include "platform/ui/DialogSeam.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace benchdialogs {

class UnexpectedDialogs : public ui::Dialogs
{
public:
    /// Exit code of a run ended by an unexpected dialog: the benchmark's side could not run.
    static constexpr int kExitCode = 2;

    UnexpectedDialogs() : m_scoped(*this)
    {
        // A modal window shown some other way than through the seam runs its own event loop,
        // in which this looks for it.
        m_watch.setInterval(200);
        QObject::connect(&m_watch, &QTimer::timeout, [this] { CheckModal(); });
        m_watch.start();
    }

    /// A modal window the benchmark opens itself (its own run dialog).
    void Allow(QWidget *window)
    {
        std::erase_if(m_allowed, [](const QPointer<QWidget> &gone) { return gone.isNull(); });
        m_allowed.emplace_back(window);
    }

    int MessageBox(const ui::MessageBoxRequest &request) override
    {
        Fail("message box", request.caption.isEmpty() ? request.text : request.caption + QStringLiteral(": ") + request.text);
    }
    std::optional<ui::FileDialogResult> FileDialog(const ui::FileDialogRequest &request) override
    {
        Fail("file dialog", request.caption);
    }
    std::optional<QString> FolderDialog(const ui::FolderDialogRequest &request) override
    {
        Fail("folder dialog", request.caption);
    }
    std::optional<QColor> ColorDialog(const ui::ColorDialogRequest &request) override
    {
        Fail("colour dialog", request.caption);
    }
    bool PrintDialog(const ui::PrintDialogRequest &) override { Fail("print dialog", QString()); }

    /// Ends the process: the threads of an export or import still running cannot be waited for.
    [[noreturn]] static void Fail(const char *what, const QString &text)
    {
        std::fflush(stdout);
        std::fprintf(stderr, "error: unexpected %s (nobody answers it in a benchmark): %s\n", what,
                     qPrintable(text));
        std::fflush(stderr);
        std::_Exit(kExitCode);
    }

private:
    void CheckModal()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        for (const QPointer<QWidget> &allowed : m_allowed)
            if (allowed == modal)
                return;
        QString text = modal->windowTitle();
        if (const auto *box = qobject_cast<const QMessageBox *>(modal))
            text += QStringLiteral(": ") + box->text();
        Fail("modal window", QStringLiteral("%1 (%2)").arg(text, QString::fromLatin1(modal->metaObject()->className())));
    }

    ui::ScopedDialogs m_scoped;
    QTimer m_watch;
    std::vector<QPointer<QWidget>> m_allowed;
};

} // namespace benchdialogs

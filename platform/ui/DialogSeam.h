#pragma once
// The seam between the program and the standard dialogs: message boxes and the file,
// folder, colour and print dialogs. The program calls Dialogs(); the application runs with
// the real Qt dialogs, and a test installs a double (see RecordingDialogs) that records
// each request and answers it. Requests are made on the UI thread.

#include "platform/com/ProcessWide.h"

#include <QColor>
#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

class QPrinter;

namespace ui {

struct MessageBoxRequest {
    QString text;
    QString caption;
    unsigned flags = 0;
    QWidget *parent = nullptr;
};

struct FileDialogRequest {
    enum Mode { OpenFile, OpenFiles, SaveFile };
    Mode mode = OpenFile;
    QString caption;
    // The folder to start in and the initial file name (either may be empty).
    QString directory;
    QString fileName;
    // Qt filter form: "Images (*.jpg *.png);;All files (*)".
    QString filter;
    QString selectedFilter;
    // Appended to a typed name that has no extension (without the dot).
    QString defaultSuffix;
    bool confirmOverwrite = true;
    QWidget *parent = nullptr;
};

struct FileDialogResult {
    QStringList files;
    QString selectedFilter;
};

struct FolderDialogRequest {
    QString caption;
    QString directory;
    QWidget *parent = nullptr;
};

struct ColorDialogRequest {
    QColor initial;
    QString caption;
    QWidget *parent = nullptr;
};

struct PrintDialogRequest {
    QPrinter *printer = nullptr;
    // Page range offered (0 when the job has no page numbers).
    int minPage = 0;
    int maxPage = 0;
    bool allowSelection = false;
    QWidget *parent = nullptr;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The button pressed: IDOK, IDCANCEL, IDYES … (MessageBox.h).
    virtual int MessageBox(const MessageBoxRequest &request) = 0;
    // Nothing when cancelled.
    virtual std::optional<FileDialogResult> FileDialog(const FileDialogRequest &request) = 0;
    virtual std::optional<QString> FolderDialog(const FolderDialogRequest &request) = 0;
    virtual std::optional<QColor> ColorDialog(const ColorDialogRequest &request) = 0;
    // True when the user accepted; the dialog writes its choices into the request's printer.
    virtual bool PrintDialog(const PrintDialogRequest &request) = 0;
};

// An MFC-style filter ("Text (*.txt)|*.txt|All Files (*.*)|*.*||") in Qt's form
// ("Text (*.txt);;All Files (*)"): patterns separated by blanks, "*.*" as "*".
QString QtFileFilter(const QString &mfcFilter);

// Qt's file dialog reads a double quote in its name field as the start of a list of quoted
// names ("a" "b"), so a name typed with a quote inside it (report"2) would be saved under the
// part after the quote. A save dialog refuses such a name: true unless the typed text is free of
// quotes or is one whole name in quotes.
bool RefusesQuoteInTypedName(const QString &typed);
// The message shown when a typed name is refused for its quote.
QString QuoteInFileNameText(const QString &typed);

// For a save dialog's accept: when the typed name is refused for its quote, shows why through the
// message-box seam and returns true (the dialog then stays open).
bool RefuseQuoteInSaveName(QFileDialog &dialog);

// Qt's list of quoted names in a typed text ("a" "b" holds a and b): the names when the text is
// such a list and nothing else (blanks between the names and around them), else nothing.
std::optional<QStringList> QuotedNameList(const QString &typed);

// For the accept of any of Qt's own file dialogs (open, save or folder): makes a typed name
// holding a double quote mean what was typed. A save dialog refuses such a name (as above). In an
// open or folder dialog, a typed text naming an existing file or folder as it stands (absolute, or
// in the dialog's folder) becomes the dialog's selection, so that selectedFiles() returns that one
// name - never the part after a quote (the root folder, for a path with a quote before its last
// slash). That holds too for an entry the dialog's list leaves out (a hidden one, a file outside
// the chosen type), as Qt takes such an entry typed without a quote; the dialog may go to the
// entry's folder on the way. A folder typed into an open dialog is opened in it. A text with a
// quote that names nothing and is not Qt's list of quoted names is refused with a message through
// the message-box seam, and so is a file typed into a folder dialog. True when the dialog stays
// open; false when the caller goes on to QFileDialog::accept().
bool HoldForQuoteInTypedName(QFileDialog &dialog);

// Keeps the accept button of an open or folder dialog enabled while its typed text holds a quote
// and names an existing entry the dialog accepts (Qt disables it, having read the text as a list).
void EnableAcceptForQuotedNames(QFileDialog &dialog);

// Qt's own file dialog with the typed-name rules above, for opening and saving files and for
// choosing a folder.
class StandardFileDialog : public QFileDialog {
public:
    StandardFileDialog(QWidget *parent, const QString &caption, const QString &directory,
                       const QString &filter = QString());
    void accept() override;
};

// The text a real message box shows: words longer than a line could hold (paths, mostly) get
// zero-width spaces after their separators and in long stretches without one, so they wrap.
QString WrappableMessageText(const QString &text);

// The real Qt dialogs: the dialogs in use when no double is installed.
Dialogs &StandardDialogs();
// The dialogs in use: the installed double, else the real Qt dialogs.
Dialogs &CurrentDialogs();
// Installs dialogs (not owned; null restores the real ones); returns the previous ones.
Dialogs *InstallDialogs(Dialogs *dialogs);

// Installs dialogs for a scope and restores the previous ones after it: the process-wide guard
// (platform/com/ProcessWide.h) for the dialog seam.
class ScopedDialogs : public ScopedProcessWide<Dialogs *> {
public:
    explicit ScopedDialogs(Dialogs &dialogs) : ScopedProcessWide(InstallDialogs, &dialogs) {}
};

// A double for tests: records every request and answers from queues filled beforehand.
// With an empty queue a message box answers defaultMessageBoxAnswer and every other dialog
// is cancelled.
class RecordingDialogs : public Dialogs {
public:
    int MessageBox(const MessageBoxRequest &request) override;
    std::optional<FileDialogResult> FileDialog(const FileDialogRequest &request) override;
    std::optional<QString> FolderDialog(const FolderDialogRequest &request) override;
    std::optional<QColor> ColorDialog(const ColorDialogRequest &request) override;
    bool PrintDialog(const PrintDialogRequest &request) override;

    std::vector<MessageBoxRequest> messageBoxes;
    std::vector<FileDialogRequest> fileDialogs;
    std::vector<FolderDialogRequest> folderDialogs;
    std::vector<ColorDialogRequest> colorDialogs;
    std::vector<PrintDialogRequest> printDialogs;

    std::deque<int> messageBoxAnswers;
    int defaultMessageBoxAnswer = 1; // IDOK
    std::deque<std::optional<FileDialogResult>> fileAnswers;
    std::deque<std::optional<QString>> folderAnswers;
    std::deque<std::optional<QColor>> colorAnswers;
    std::deque<bool> printAnswers;
};

// Registers the message boxes in the window registry (WindowRegistry.h).
void RegisterUiWindows();

} // namespace ui

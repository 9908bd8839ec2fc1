#pragma once
// The "Import text file" command of the Details screen: the open dialog with its "&Setup"
// strip, then the import of the chosen file into the open job with the main window disabled,
// the document's freeze guard held and the busy text shown.

#include "controls/FileDialogs.h"

#include <functional>

class CTheDocument;
class QWidget;

/// The open dialog of the details import, in the folder of the setting "Path". "&Setup"
/// opens the import set-up dialog over it; the file dialog stays open afterwards.
class CDetailsItemsImportOpenDlg : public CFileImportOpenDlg
{
public:
    CDetailsItemsImportOpenDlg(CTheDocument &doc, const QString &folder, QWidget *parent = nullptr);
    void OnSetup() override;

private:
    CTheDocument &m_doc;
};

/// The set-up dialog "&Setup" shows, modal over the file dialog: the program's own
/// (CItemsDetailsImportSetupDlg) unless replaced; an empty one puts the program's own back.
using DetailsImportSetupDialog = std::function<void(CTheDocument &doc, QWidget *parent)>;
void SetDetailsImportSetupDialog(DetailsImportSetupDialog dialog);

/// Shows (true) or removes (false) the busy text "Importing file ... please wait."; the
/// shell hands in its busy indicator. An empty one shows no busy text.
using DetailsImportBusyText = std::function<void(bool shown)>;

/// Asks for the file, remembers its folder in "Path" and imports it. A file that cannot be
/// opened shows "Cannot open file." with the path and the system's reason. On every way out
/// of the run the end events are fired, the file closed, the busy text removed and the main
/// window enabled as it was before; an error of the run is shown afterwards in the error box,
/// what was applied before it staying in the job.
/// The busy text goes while the import asks a question and comes back after.
void OnImportTextFile(CTheDocument &doc, QWidget *mainWindow, const DetailsImportBusyText &busyText);

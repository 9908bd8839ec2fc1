#pragma once
// The "Export text file" command of the Details screen: the save dialog with its "&Setup"
// strip, then the export of every subject of the job.

#include "controls/FileDialogs.h"

#include <functional>

class CTheDocument;
class QWidget;

/// The save dialog of the details export. "&Setup" opens the export set-up dialog over it;
/// the file dialog stays open afterwards.
class CDetailsItemsExportOpenDlg : public CFileExportOpenDlg
{
public:
    CDetailsItemsExportOpenDlg(CTheDocument &doc, const QString &folder, QWidget *parent = nullptr);
    void OnSetup() override;

private:
    CTheDocument &m_doc;
};

/// The set-up dialog the "&Setup" button shows, modal over the file dialog: the program's own
/// (RunDetailsExportSetupDlg) unless replaced; an empty one puts the program's own back.
using DetailsExportSetupDialog = std::function<void(CTheDocument &doc, QWidget *parent)>;
void SetDetailsExportSetupDialog(DetailsExportSetupDialog dialog);

/// Asks for the file, remembers its folder in the settings and writes the export. A file
/// that cannot be written shows "Cannot create file." with the path and the system's
/// message; an older file of that name is then left as it was.
void OnExportTextFile(CTheDocument &doc, QWidget *mainWindow);

#pragma once
// The job document's two print commands: "&Print" asks which composites, pages and copies
// to print, builds each composite page afresh and drives the print target the print settings
// select, with the modeless progress window; "Print set&up" runs the print setup dialog.
//
// UI thread only. The run holds the document's freeze guard, so the shell keeps the job and
// the main window open while a page is being printed.

#include "print/PrintServices.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class CTheDocument;
class QWidget;

/// What the print composite dialog chose, by composite key: the copies of the whole
/// composite (printed with page index -1) and the list of (page index, copies) of its pages.
struct PrintChoice
{
    std::map<QString, int> wholeCopies;
    std::map<QString, std::vector<std::pair<int, int>>> pageCopies;

    int GetWholeCopies(const QString &key) const;
    std::vector<std::pair<int, int>> GetPageCopies(const QString &key) const;
};

/// Asks the user what to print; nothing when cancelled.
using PrintChooser = std::function<std::optional<PrintChoice>(CTheDocument &doc, QWidget *parent)>;
/// Replaces how the Print command asks (tests answer here); an empty one restores the print
/// composite dialog. Returns the one replaced.
PrintChooser SetPrintChooser(PrintChooser chooser);

/// "&Print" (command 32822); the print composite dialog's "Setup" runs "Print setup" with the
/// services.
void OnPrint(CTheDocument &doc, QWidget *mainWindow, const PrintServices &services);
/// "Print set&up" (command 32823).
void OnPrintSetup(QWidget *mainWindow, const PrintServices &services);


#pragma once
// One run of the subject details import over an open file: each line's folder, subject
// and order applied to the job, bracketed by the folder and subject begin and end events.
// UI thread only; the caller has chosen and opened the file and shows the busy state.

#include "exchange/DetailsImportImages.h"

#include <QFile>
#include <QString>

#include <functional>

class CTheDocument;
class QIODevice;

/// What one run takes from its caller besides the file.
struct DetailsImportHooks {
    /// Runs after each line that was not skipped (the command pumps messages there).
    std::function<void()> afterLine;
    /// The import file's path: relative image, mask and background texts start in its folder.
    QString importFile;
    /// The busy text and Shift state around the image step's questions.
    DetailsImportPrompts prompts;
};

/// Reads every line of the file with the import settings and applies it to the job.
/// afterLine runs after each line that was not skipped (the caller pumps messages there).
/// An error thrown by a job operation ends the run: the end events are fired, what was
/// applied before stays in the job, and the error is thrown on to the caller.
/// With "ItemMatchImage" on, each applied line also goes to the image step; Abort in its
/// file box stops reading. The main images are applied before the end events, unless an
/// error ends the run.
void RunDetailsImport(CTheDocument &doc, QIODevice &file, const std::function<void()> &afterLine = {});
void RunDetailsImport(CTheDocument &doc, QIODevice &file, const DetailsImportHooks &hooks);

/// "Path" becomes the file's folder (its trailing separator kept) and the file is opened.
/// A file that cannot be opened is reported in the error box ("Cannot open file." with the
/// path and the system's message); false then, the job untouched.
bool OpenDetailsImportFile(const QString &path, QFile &file);

/// The import of a chosen file: "Path" becomes the file's folder (its trailing separator
/// kept), the file is opened and run. A file that cannot be opened is reported in the
/// error box ("Cannot open file." with the path and the system's message) and the job is
/// left as it was; false then. Errors of the run are thrown on as by RunDetailsImport.
bool ImportDetailsFile(CTheDocument &doc, const QString &path, const std::function<void()> &afterLine = {});

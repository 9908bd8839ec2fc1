#pragma once
// One run of the subject details import over an open file: each line's folder, subject
// and order applied to the job, bracketed by the folder and subject begin and end events.
// UI thread only; the caller has chosen and opened the file and shows the busy state.

#include <QString>

#include <functional>

class CTheDocument;
class QIODevice;

/// Reads every line of the file with the import settings and applies it to the job.
/// afterLine runs after each line that was not skipped (the caller pumps messages there).
/// An error thrown by a job operation ends the run: the end events are fired, what was
/// applied before stays in the job, and the error is thrown on to the caller.
void RunDetailsImport(CTheDocument &doc, QIODevice &file, const std::function<void()> &afterLine = {});

/// The import of a chosen file: "Path" becomes the file's folder (its trailing separator
/// kept), the file is opened and run. A file that cannot be opened is reported in the
/// error box ("Cannot open file." with the path and the system's message) and the job is
/// left as it was; false then. Errors of the run are thrown on as by RunDetailsImport.
bool ImportDetailsFile(CTheDocument &doc, const QString &path, const std::function<void()> &afterLine = {});

#pragma once
// A new job from a PSPA yearbook CD folder (exchange/pspa/PspaFormat.h): the job-level fields
// and values and the extra subject field names from README.TXT, one subject per INDEX.TXT
// line filed in a folder per grade, its portrait read from the CD as a linked image (a draft
// in the job, the CD file for full quality) and matched to it.
//
// UI thread only. While lines are read the main window is disabled, the busy text shows,
// the document's freeze guard is held and messages are pumped between lines; every question
// goes through the message-box seam (platform/ui).

#include <QString>

class CTheDocument;

/// Makes the new job from the CD folder. False, with nothing done, when the job is frozen,
/// when INDEX.TXT cannot be read ("<folder>/INDEX.TXT file missing or invalid" is shown) or
/// when the new-job step is refused or cancelled (the open job then stays open); true once
/// the new job was made, also when the user stopped part-way (what was read stays).
/// INDEX.TXT and README.TXT are read whole before the open job is closed, so a bad README (a
/// repeated key throws CMyException naming README.TXT, the line and the key) leaves the open
/// job as it was, and the disc may be changed while the lines are read. The open job is
/// closed by the new-job step without a save question: the caller has asked already.
///
/// Image files are looked for under the CD folder only: an image folder or file name that
/// is absolute or holds a ".." component is refused with the "Cannot open bitmap image
/// file" question; letter case of the names is ignored when the exact name is missing.
bool NewFromPspaCd(CTheDocument &doc, const QString &cdFolder);

/// Command 32833 "&PSPA CD ...": offers to save a modified job, asks for the CD folder in
/// the folder browser "New file from PSPA CD" (starting at, and remembering, the folder
/// chosen last), makes the new job, gives it the default colour space and sets the main
/// window's title (on every way out). Errors are shown in the error box.
void OnFileNewFromPspaCd(CTheDocument &doc);

/// The folder browser's title.
QString PspaCdBrowserTitle();

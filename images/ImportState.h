#pragma once
// Where and how imported images enter a job: the state that the import panel sets and the
// document's add-imported-image operation reads and advances. Process-wide and UI thread
// only; not part of any job. Only "Images Import" settings are stored, by the import panel.

/// Importing goes on; false while paused.
extern bool ImportingOn;
/// Where imported images go: to the end, inserted at ImportPosition, or replacing the images
/// from ImportPosition on.
enum ImportInsertModes : int { ImportAtEnd = 0, ImportInsertAt = 1, ImportReplaceFrom = 2 };
/// An ImportInsertModes value.
extern int ImportInsertMode;
/// Zero-based position (image number minus 1) of the next insert or replace; -1 once a
/// replace run has passed the last image.
extern int ImportPosition;
/// Images arrive in reverse order.
extern bool ImportReverse;
/// The images view scrolls to each added image.
extern bool ImportFollowImages;
/// The import-from-disk dialog makes subjects for the images; its stored setting decides.
extern bool ImportCreateSubject;
/// The import-from-disk dialog reads EXIF data.
extern bool ImportUseExif;

/// Every value back to its start-up value.
void ResetImportState();

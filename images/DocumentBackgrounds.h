#pragma once
// The backgrounds and masks parts of the job file, as the document's part table takes them:
// "@Masks" and "@Backgrounds", read, written and cleared in the table's fixed order.

#include "document/JobParts.h"

JobPartOps BackgroundsJobPart();
JobPartOps MasksJobPart();
/// Fills the places Masks and Backgrounds of the process-wide part table.
void RegisterPictureJobParts();

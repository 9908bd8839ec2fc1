#pragma once
// The job merge in the part table: MergeFile opens the other job and calls the table's
// merge, which runs MergeJobFrom with the "File Merge" choices of the moment.

#include "document/JobMerge.h"

#include <functional>

class CTheDocument;

/// Merges the other job into the target: fields, folders and subjects joined (the job's own
/// MergeFolders, MergeSubject and MergeSubjects), then the other job's images taken over with
/// their stored bitmaps, matches and poses, numbered on after the target's images. The other
/// job is only read. The job's MergeFile, the one way in, marks the target as merging around
/// it. A failure propagates with what was merged until then kept and every bracket event the
/// merge opened closed, innermost first.
void MergeJobFrom(CTheDocument &target, CTheDocument &other, const MERGE_SETTINGS &settings);

/// Fills the merge of the process-wide part table; settings is asked once per merged file.
/// An empty function merges with the defaults.
void RegisterMergeJobPart(std::function<MERGE_SETTINGS()> settings);

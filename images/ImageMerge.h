#pragma once
// The job merge in the part table: MergeFile opens the other job and calls the table's
// merge, which runs CTheDocument::MergeFrom with the "File Merge" choices of the moment.

#include "document/JobMerge.h"

#include <functional>

/// Fills the merge of the process-wide part table; settings is asked once per merged file.
/// An empty function merges with the defaults.
void RegisterMergeJobPart(std::function<MERGE_SETTINGS()> settings);

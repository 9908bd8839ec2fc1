#pragma once
// The job's "@Details" part: its registration in the part table and the application-level
// editing of the default detail definition. The members themselves are CTheDocument's.

class IJobApplication;

/// Puts the "@Details" reader, writer, clear and new-job steps in the process-wide part
/// table; documents built afterwards use them. Safe to call more than once.
void RegisterDetailsPart();

/// Edits the application's default definition with the detail field dialog; on OK the
/// default takes the edits and is saved. Cancel changes nothing.
void EditDefaultDetailFields(IJobApplication &app);


/*
 * Keeps the process-wide part table; registering a place or type again replaces its entry.
 */
#include "document/JobParts.h"

JobPartTable &DefaultJobParts()
{
    // Built on first call, so even static initialisers can register.
    static JobPartTable table;
    return table;
}

void RegisterJobPart(JobPart place, JobPartOps ops)
{
    DefaultJobParts()[place] = std::move(ops);
}

void RegisterJobPartObject(std::type_index type, JobPartFactory make)
{
    DefaultJobParts().objects[type] = std::move(make);
}

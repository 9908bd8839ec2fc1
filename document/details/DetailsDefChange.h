#pragma once
// Taking an edited definition (the Fields dialog's result) into the job's: each field list
// that differs is shared from the edited one and announced, then each tag setting that
// differs is copied and announced, then the summary events. Values of removed fields stay
// in the values maps, unreachable by any field.
#include "document/details/Details.h"

#include <functional>

class Event;

struct DetailsDefChange
{
    bool fieldsChanged = false;
    bool tagsChanged = false;
    bool subjectFieldsChanged = false;
    bool Any() const { return fieldsChanged || tagsChanged; }
};

// fire is called for every event in order; the caller marks the job modified (and resets
// its subject caches when subject fields changed) once this returns with Any().
DetailsDefChange ApplyDetailsDef(DETAILSDEF &job, const DETAILSDEF &edited, const std::function<void(Event &)> &fire);

// Gives every field with an empty id a new one; the list becomes a body of its own.
void FixFieldIds(CDetailsFields &fields);

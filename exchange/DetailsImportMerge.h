#pragma once
// How an imported line changes a subject that already exists, by the import settings'
// merge policy ("Different"): 0 leave, 1 replace all, 2 replace blank fields, 3 update.

#include "document/details/DetailsFields.h"
#include "document/details/DetailsValues.h"

#include <QString>

/// Merges the imported values into existing by the settings' policy; true when it changed
/// them. Policies 2 and 3 go through the fields in list order; a value counts as empty
/// when the field has none or holds the empty value. Policy 0 takes the imported values
/// only when the subject has no value at all (and then reports a change).
bool MergeImportedValues(const CDetailsFields &fields, CDetailsValues &existing, const CDetailsValues &imported);
/// Merges the imported label into existing by the settings' policy; true when it differs
/// afterwards.
bool MergeImportedLabel(QString &existing, const QString &imported);

/*
 * Folds what an import line carries into a subject that is already there, field by field for the
 * values and as one text for the label. The policy is read from the shared import settings on each
 * call. A number outside 0 to 3 leaves everything as it was.
 */
#include "exchange/DetailsImportMerge.h"

#include "exchange/DetailsImportSettings.h"

bool MergeImportedValues(const CDetailsFields &fields, CDetailsValues &existing, const CDetailsValues &imported)
{
    const int policy = GetDetailsImportSettings().different;
    switch (policy) {
    case 0:
        if (!existing.IsEmpty())
            return false;
        existing = imported;
        return true;
    case 1:
        existing = imported;
        return true;
    case 2:
    case 3: {
        bool changed = false;
        for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
            const QString &id = fields.GetAt(i).id;
            const Variant &value = imported.GetValue(id);
            if (value.IsEmpty())
                continue;
            // Under policy 2 a field holding "Ann" keeps it when the line says "Anna", while a
            // blank field takes the line's value; policy 3 overwrites both.
            if (policy == 2 && !existing.GetValue(id).IsEmpty())
                continue;
            existing.SetValue(id, value);
            changed = true;
        }
        return changed;
    }
    default:
        return false;
    }
}

bool MergeImportedLabel(QString &existing, const QString &imported)
{
    const QString before = existing;
    switch (GetDetailsImportSettings().different) {
    case 0:
        if (existing.isEmpty())
            existing = imported;
        break;
    case 1:
        existing = imported;
        break;
    case 2:
        if (existing.isEmpty() && !imported.isEmpty())
            existing = imported;
        break;
    case 3:
        if (!imported.isEmpty())
            existing = imported;
        break;
    default:
        break;
    }
    return existing != before;
}

#pragma once
// The records of the subject order and selection (CTheDocument::SortItems, CompareItems,
// ResolveItemsSet): sets of subject ids as they travel between those operations and their
// callers, the sort keys as resolved against the job's fields, and the caller's own
// comparison for keys of type 256 and above.
#include "common/ObjectID.h"
#include "common/SharedContainers.h"

#include <QString>

#include <array>
#include <cstdint>

/// Subject ids in object-id order, with a flag that is false when the set is made.
struct ID_SET
{
    bool flag = false;
    TSharedSet<QString, ObjectIDLess> ids;
};

/// What one sort key stands for in this job: a field (id and type) or a pseudo field
/// ("{label}", "{image:tag}", "{image:no}"); both empty when neither.
struct RESOLVED_SORT_KEY
{
    QString fieldId;
    QString pseudo;
    std::int32_t fieldType = 0;
};

struct RESOLVED_SORT_KEYS
{
    std::array<RESOLVED_SORT_KEY, 4> keys;
};

/// The subjects a CItemsSet stands for, and those of them without images.
struct RESOLVED_ITEMS_SET
{
    ID_SET all;
    ID_SET withoutImages;
};

/// A caller's own order for keys of type 256 and above (number = type - 256).
class IItemsSortComparer
{
public:
    virtual ~IItemsSortComparer() = default;
    /// Negative, 0 or positive. Exceptions pass to the caller of SortItems.
    virtual std::int32_t Compare(const QString &a, const QString &b, std::int32_t number, std::int32_t param) = 0;
};

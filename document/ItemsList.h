#pragma once
// The job's subjects in the order they were added, by id and, folding A to Z, by their own
// label (subjects without a label stay out of that index). Filing, home folders and
// per-folder labels are link sets, not part of this list.
#include "document/KeyedList.h"
#include "document/TextOrder.h"
#include "document/details/Details.h"

namespace jvq {
class Archive;
}

struct CItemsListItem
{
    QString id;
    QString label;
    CDetailsValues values;
    DETAILS details;
    // Carried from files that hold them, never set by the program.
    QString extraText;
    std::uint8_t extraFlag = 0;
    bool retouch = false;
    // The list's own: where the subject comes among subjects of an equal label.
    std::uint32_t keyOrder = 0;
};

struct ItemLabelKey
{
    const QString *operator()(const CItemsListItem &item) const { return item.label.isEmpty() ? nullptr : &item.label; }
};

class CItemsList : public TKeyedList<CItemsListItem, NoCaseAsciiLess, ItemLabelKey>
{
public:
    using ITEM = CItemsListItem;

    CItemsList() : TKeyedList("ItemsList") {}

    void Add(ITEM item) { Append(std::move(item)); }
    // Unknown ids throw E_INVALIDARG with their own lines (ItemsList 310, 151, 184).
    void Remove(const QString &id) { Erase(id, 310); }
    const ITEM &GetItem(const QString &id) const { return Get(id, 151); }
    void SetLabel(const QString &id, const QString &label);
    void SetValues(const QString &id, const CDetailsValues &values) { Get(id, 151).values = values; }
    // An empty value removes the field's value.
    void SetValue(const QString &id, const QString &fieldId, const Variant &value);
    const ITEM &SetRetouch(const QString &id, bool retouch);
    // Subjects whose label equals the text (A to Z folded), in label order; never for "".
    ID_LIST FindByLabel(const QString &label) const;
};

void WriteItemsList(jvq::Archive &ar, const CItemsList &list);
// Replaces the content; subjects read before a failure stay. A subject id read twice is
// refused with BadIndex.
void ReadItemsList(jvq::Archive &ar, CItemsList &list);

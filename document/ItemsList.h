#pragma once
// The job's subjects in the order they were added, by id and, folding A to Z, by their own
// label (subjects without a label stay out of that index). Filing, home folders and
// per-folder labels are link sets, not part of this list.
#include "document/KeyedList.h"
#include "document/TextOrder.h"
#include "document/details/Details.h"

#include <memory>

namespace jvq {
class Archive;
}

// A text that few records hold, as a value: an empty one costs one pointer where a QString
// costs three, and a large job's subjects each carry one.
class CRareText
{
public:
    CRareText() = default;
    CRareText(const QString &text) { Set(text); }
    CRareText(const CRareText &other) { Set(other.Text()); }
    CRareText(CRareText &&) noexcept = default;
    CRareText &operator=(const CRareText &other)
    {
        if (this != &other)
            Set(other.Text());
        return *this;
    }
    CRareText &operator=(CRareText &&) noexcept = default;
    CRareText &operator=(const QString &text)
    {
        Set(text);
        return *this;
    }

    bool isEmpty() const { return !m_text; }
    // A null text when empty.
    const QString &Text() const
    {
        static const QString empty;
        return m_text ? *m_text : empty;
    }
    operator const QString &() const { return Text(); }
    friend bool operator==(const CRareText &a, const QString &b) { return a.Text() == b; }

private:
    void Set(const QString &text)
    {
        if (text.isEmpty())
            m_text.reset();
        else if (m_text)
            *m_text = text;
        else
            m_text = std::make_unique<QString>(text);
    }

    std::unique_ptr<QString> m_text;
};

struct CItemsListItem
{
    QString id;
    QString label;
    CDetailsValues values;
    DETAILS details;
    // Carried from files that hold them, never set by the program.
    CRareText extraText;
    std::uint8_t extraFlag = 0;
    bool retouch = false;
    // The list's own: where the subject comes among subjects of an equal label.
    std::uint32_t keyOrder = 0;
};
// A job holds one for each subject (on a 64-bit build).
static_assert(sizeof(void *) != 8 || sizeof(CItemsListItem) <= 104);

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
// The list's record in segments, which threads of their own may make at once: the records from
// from up to to (places in list.Records()), after the record's head when head is set. Segments
// written one after another from the first record to the end, the first with the head, write the
// record WriteItemsList writes. The list stays unchanged until every segment is written.
void WriteItemsListRange(jvq::Archive &ar, const CItemsList &list, CItemsList::RECORDS::const_iterator from,
                         CItemsList::RECORDS::const_iterator to, bool head);
// Replaces the content; subjects read before a failure stay. A subject id read twice is
// refused with BadIndex.
void ReadItemsList(jvq::Archive &ar, CItemsList &list);

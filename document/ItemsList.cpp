/*
 * Edits, searches and archives the job's subjects on top of the keyed list base. Values and the
 * retouch mark are changed directly in the stored record, a label only through the index. Writing
 * picks each record's form by its content; reading gathers records in runs, joins them with their
 * ids and adds them in the file's order.
 */
#include "document/ItemsList.h"

#include "common/Archive.h"
#include "document/RecordChecks.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {
constexpr const char *kItemsSource = "ItemsList";
}

void CItemsList::SetLabel(const QString &id, const QString &label)
{
    // The label is what ItemLabelKey indexes by, so it changes inside Rekey; set through Get, it
    // would leave the subject filed under its old label.
    Rekey(id, 184, [&](ITEM &item) { item.label = label; });
}

void CItemsList::SetValue(const QString &id, const QString &fieldId, const Variant &value)
{
    ITEM &item = Get(id, 151);
    if (value.IsEmpty())
        item.values.RemoveValue(fieldId);
    else
        item.values.SetValue(fieldId, value);
}

const CItemsList::ITEM &CItemsList::SetRetouch(const QString &id, bool retouch)
{
    ITEM &item = Get(id, 151);
    item.retouch = retouch;
    return item;
}

ID_LIST CItemsList::FindByLabel(const QString &label) const
{
    ID_LIST list;
    // Subjects without a label are not in the index, so an empty text has no range to search.
    if (label.isEmpty())
        return list;
    const auto [from, to] = KeyRange(label);
    for (auto it = from; it != to; ++it)
        list.Add((*it)->id);
    return list;
}

void WriteItemsList(jvq::Archive &ar, const CItemsList &list)
{
    WriteItemsListRange(ar, list, list.Records().begin(), list.Records().end(), true);
}

void WriteItemsListRange(jvq::Archive &ar, const CItemsList &list, CItemsList::RECORDS::const_iterator from,
                         CItemsList::RECORDS::const_iterator to, bool head)
{
    // The head counts the whole list, not the range, so that segments written separately still
    // join into one record.
    if (head) {
        jvq::WriteVersion(ar, 0x0100);
        ar.WriteUInt32(std::uint32_t(list.GetCount()));
    }
    for (auto it = from; it != to; ++it) {
        // The next record's texts and values are fetched while this one is written: the records of
        // a large job lie scattered over the heap, and reading each only when its turn comes would
        // wait on memory for every field.
        if (const auto next = std::next(it); next != to) {
            __builtin_prefetch(next->id.constData());
            __builtin_prefetch(next->label.constData());
            if (!next->values.IsEmpty())
                __builtin_prefetch(next->values.Entries().Values().data());
        }
        const CItemsList::ITEM &item = *it;
        const bool extra = !item.extraText.isEmpty() || item.extraFlag != 0;
        // The high byte tells the reader whether the extra fields follow, the low bit is the
        // retouch mark: a retouched subject with extra text gets 0x0201, a plain one 0x0100.
        jvq::WriteVersion(ar, std::uint16_t((extra ? 0x0200 : 0x0100) | (item.retouch ? 1 : 0)));
        WriteObjectID(ar, item.id);
        jvq::WriteArchiveString(ar, item.label);
        WriteDetailsValues(ar, item.values);
        WriteDetails(ar, item.details);
        if (extra) {
            jvq::WriteArchiveString(ar, item.extraText.Text());
            ar.WriteUInt32(item.extraFlag ? 1 : 0);
        }
    }
}

void ReadItemsList(jvq::Archive &ar, CItemsList &list)
{
    jvq::ReadVersion(ar, {1}, kItemsSource, 387);
    list.RemoveAll();
    const std::int32_t count = ar.ReadInt32();
    // The sum is a lower bound for one record: version, id, label, values and details. The count
    // is checked before room is reserved by it.
    records::CheckCountFits(ar, count, 2 + records::MinIdBytes + 1 + 6 + (2 + 6 + 6));
    list.Reserve(records::RoomFor(ar, count));
    ObjectIDReadPool::ExpectNew(records::RoomFor(ar, count));
    // The records are read a run at a time, their ids' texts aside, and the run's ids then
    // looked up in the id pool together before its records are added in the file's order.
    std::vector<CItemsList::ITEM> run;
    run.reserve(32);
    ReadRecordsSharingIDs(
        std::size_t(count),
        [&](char *idBytes, QString &id) {
            CItemsList::ITEM item;
            const std::uint16_t version = jvq::ReadVersion(ar, {1, 2}, kItemsSource, 354);
            const qsizetype length = ReadObjectIDBytes(ar, idBytes, id);
            item.label = jvq::ReadCString(ar);
            ReadDetailsValues(ar, item.values);
            ReadDetails(ar, item.details);
            item.retouch = (version & 1) != 0;
            if ((version >> 8) == 2) {
                item.extraText = jvq::ReadCString(ar);
                item.extraFlag = std::uint8_t(ar.ReadUInt32() & 1);
            }
            run.push_back(std::move(item));
            return length;
        },
        [&](QString *ids, std::size_t n) {
            // ids[k] belongs to run[k], as one item is parked for each id read. Adding each item
            // before testing the next also catches an id repeated within the run.
            for (std::size_t k = 0; k < n; ++k) {
                run[k].id = std::move(ids[k]);
                if (list.Exists(run[k].id))
                    records::ThrowBadIndex(kItemsSource, 400);
                list.Add(std::move(run[k]));
            }
            run.clear();
        });
}

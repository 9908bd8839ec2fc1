/*
 * Keeps each relation in two maps that must change together: m_byName leads from name to subject
 * to label, m_names from subject to name. Set and Remove edit single pairs in both, and the
 * removals by subject or by name go through Remove, so the two sides stay matched. Writing walks
 * m_byName alone; reading fills it first and then files the same pairs in m_names.
 */
#include "document/ItemRelationships.h"

#include "common/Archive.h"
#include "common/MyException.h"
#include "document/RecordChecks.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace {
constexpr const char *kRelationshipsSource = "ItemRelationships";
}

// Files the pair in m_names only when it is new. A changed label leaves m_names alone, so the pair
// does not stand there twice and keeps its place in GetNamesOf.
void CItemRelationships::Set(const QString &subject, const QString &name, const std::optional<QString> &label)
{
    LABELS &labels = m_byName[name];
    const auto it = labels.find(subject);
    if (it != labels.end()) {
        if (label)
            it->second = *label;
        return;
    }
    labels.emplace(subject, label.value_or(QString()));
    m_names.emplace(subject, name);
}

void CItemRelationships::Remove(const QString &subject, const QString &name)
{
    const auto entry = m_byName.find(name);
    if (entry != m_byName.end())
        entry->second.erase(subject);
    auto [from, to] = m_names.equal_range(subject);
    for (auto it = from; it != to; ++it)
        if (it->second == name) {
            // The erased iterator can no longer be advanced, and the pair stands here once at
            // most, so the loop stops.
            m_names.erase(it);
            break;
        }
}

bool CItemRelationships::Has(const QString &subject, const QString &name) const
{
    const auto entry = m_byName.find(name);
    return entry != m_byName.end() && entry->second.count(subject) != 0;
}

QString CItemRelationships::GetLabel(const QString &subject, const QString &name) const
{
    const auto entry = m_byName.find(name);
    if (entry == m_byName.end())
        throw CMyException(E_INVALIDARG, "E_INVALIDARG", kRelationshipsSource, 69);
    const auto label = entry->second.find(subject);
    if (label == entry->second.end())
        throw CMyException(E_INVALIDARG, "E_INVALIDARG", kRelationshipsSource, 74);
    return label->second;
}

ID_LIST CItemRelationships::GetSubjectsOf(const QString &name) const
{
    ID_LIST list;
    const auto entry = m_byName.find(name);
    if (entry != m_byName.end())
        for (const auto &[subject, label] : entry->second)
            list.Add(subject);
    return list;
}

ID_LIST CItemRelationships::GetNamesOf(const QString &subject) const
{
    ID_LIST list;
    const auto [from, to] = m_names.equal_range(subject);
    for (auto it = from; it != to; ++it)
        list.Add(it->second);
    return list;
}

// Works from a list made beforehand, because Remove erases from the very range of m_names that the
// names come from.
void CItemRelationships::RemoveSubject(const QString &subject)
{
    const ID_LIST names = GetNamesOf(subject);
    for (const QString &name : names.Items())
        Remove(subject, name);
}

// The name's entry stays, without labels, so IsEmpty still answers false afterwards.
void CItemRelationships::RemoveName(const QString &name)
{
    const ID_LIST subjects = GetSubjectsOf(name);
    for (const QString &subject : subjects.Items())
        Remove(subject, name);
}

void CItemRelationships::RemoveAll()
{
    m_byName.clear();
    m_names.clear();
}

// Names and subjects go out in id order, which lets the reader append labels without searching. A
// name without labels is written with a count of 0 and makes no entry when read back.
void WriteItemRelationships(jvq::Archive &ar, const CItemRelationships &store)
{
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteUInt32(std::uint32_t(store.ByName().size()));
    for (const auto &[name, labels] : store.ByName()) {
        WriteObjectID(ar, name);
        ar.WriteUInt32(std::uint32_t(labels.size()));
        for (const auto &[subject, label] : labels) {
            WriteObjectID(ar, subject);
            jvq::WriteArchiveString(ar, label);
        }
    }
}

void ReadItemRelationships(jvq::Archive &ar, CItemRelationships &store)
{
    jvq::ReadVersion(ar, {1}, kRelationshipsSource, 184);
    // Emptied only after the version is read, so an exception there leaves the old content; one
    // from the count check below leaves the store empty.
    store.RemoveAll();
    const std::int32_t names = ar.ReadInt32();
    records::CheckCountFits(ar, names, records::MinIdBytes + 4);
    // Each subject's names are filed once the labels are read (also those read before a
    // failure): in subject order, each subject's in the order read, as filing them one by one
    // did. A name's subjects come in id order (as written), so each label goes after the last.
    std::vector<std::pair<QString, QString>> read; // subject, name
    const auto fileNames = [&] {
        std::vector<std::pair<ObjectIDSortKey, std::size_t>> order;
        order.reserve(read.size());
        for (std::size_t i = 0; i < read.size(); ++i)
            order.emplace_back(MakeObjectIDSortKey(read[i].first), i);
        // The place read decides between equal ids, since std::sort does not keep their order.
        // Pairs read as (5, A), (3, A), (5, B) are filed as (3, A), (5, A), (5, B).
        std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
            if (ObjectIDSortKeyLess(a.first, b.first))
                return true;
            return !ObjectIDSortKeyLess(b.first, a.first) && a.second < b.second;
        });
        for (const auto &[key, at] : order)
            store.m_names.emplace_hint(store.m_names.end(), read[at].first, read[at].second);
    };
    try {
        for (std::int32_t n = 0; n < names; ++n) {
            const QString name = ReadObjectID(ar);
            const std::int32_t count = ar.ReadInt32();
            records::CheckCountFits(ar, count, records::MinIdBytes + 1);
            CItemRelationships::LABELS *labels = nullptr; // made with the name's first label
            for (std::int32_t i = 0; i < count; ++i) {
                QString subject = ReadObjectID(ar);
                QString label = jvq::ReadCString(ar);
                if (!labels)
                    labels = &store.m_byName[name];
                // A subject that sorts after the last one cannot be there yet and is appended
                // unchecked. Others, as when a name comes twice in the archive, are checked for a
                // duplicate before the insert.
                if (labels->empty() || ObjectIDLess()(std::prev(labels->end())->first, subject)) {
                    // The subject is copied, not moved, because it is still needed for the pair
                    // list below.
                    labels->emplace_hint(labels->end(), subject, std::move(label));
                } else {
                    if (labels->count(subject) != 0)
                        records::ThrowBadIndex(kRelationshipsSource, 200);
                    labels->emplace(subject, std::move(label));
                }
                read.emplace_back(std::move(subject), name);
            }
        }
    } catch (...) {
        // Gives the labels already in m_byName their m_names side before the error goes on, so
        // what stays can be asked both ways.
        fileNames();
        throw;
    }
    fileNames();
}

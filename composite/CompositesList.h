#pragma once
// The job's composites by key, in key order, with indexes from every folder and subject id
// that a composite's items set names back to the composite. Only the document uses it: it
// raises the composite events around these operations. UI thread only.
#include "composite/CompositeRecords.h"
#include "document/ObjectLinks.h"

#include <map>

class CompositesList
{
public:
    /// Adds the record under the key or replaces the one stored there (a copy either way).
    void Set(const QString &key, const COMPOSITE &composite);
    /// The stored record, valid until the entry is removed or replaced. Unknown key: E_INVALIDARG.
    COMPOSITE &Get(const QString &key);
    const COMPOSITE &Get(const QString &key) const;
    bool Contains(const QString &key) const { return m_entries.count(key) != 0; }
    /// Unknown key: E_INVALIDARG, nothing changed.
    void Remove(const QString &key);
    void Clear();

    ID_LIST GetKeys() const;
    /// The folders the composite includes (included true) or excludes, in the order linked.
    ID_LIST GetFolderIds(const QString &key, bool included) const;
    ID_LIST GetSubjectIds(const QString &key, bool included) const;
    /// The ids whose subjects get no copy. Unknown key: E_INVALIDARG.
    const ID_MAP &GetIdMapB(const QString &key) const;

    std::size_t size() const { return m_entries.size(); }
    const std::map<QString, COMPOSITE, ObjectIDLess> &Entries() const { return m_entries; }

private:
    // Pairs (id, composite key), one index per id list of the items set, in the set's order:
    // folders in, subjects in, folders out, subjects out.
    std::array<CObjectLinksManyMany, 4> m_indexes;
    std::map<QString, COMPOSITE, ObjectIDLess> m_entries;
};

/// True when the list holds the id (exact text).
bool IdListHolds(const ID_LIST &list, const QString &id);

jvq::Archive &WriteCompositesList(jvq::Archive &ar, const CompositesList &list);
/// Empties the list once the version is known; a failure later keeps what was read so far.
jvq::Archive &ReadCompositesList(jvq::Archive &ar, CompositesList &list);

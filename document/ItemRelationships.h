#pragma once
// Per-folder labels: the text by which a subject is known under a name (in practice a
// folder id), answered both ways. An empty label still relates the subject to the name.
// A name whose last label goes keeps an empty entry until the store is emptied or read.
#include "common/ObjectID.h"
#include "common/SharedContainers.h"

#include <QString>

#include <map>
#include <optional>

namespace jvq {
class Archive;
}

class CItemRelationships
{
public:
    using LABELS = std::map<QString, QString, ObjectIDLess>; // subject -> label

    // No label given: an existing label stays, a new relation gets an empty label.
    void Set(const QString &subject, const QString &name, const std::optional<QString> &label = std::nullopt);
    void Remove(const QString &subject, const QString &name);
    bool Has(const QString &subject, const QString &name) const;
    // A name without an entry: E_INVALIDARG (ItemRelationships 69); no label of the
    // subject under an existing name: line 74.
    QString GetLabel(const QString &subject, const QString &name) const;
    ID_LIST GetSubjectsOf(const QString &name) const;
    // In the order the labels were made (after a read, in name order).
    ID_LIST GetNamesOf(const QString &subject) const;
    void RemoveSubject(const QString &subject);
    void RemoveName(const QString &name);
    void RemoveAll();
    bool IsEmpty() const { return m_byName.empty(); }

    const std::map<QString, LABELS, ObjectIDLess> &ByName() const { return m_byName; }

private:
    friend void ReadItemRelationships(jvq::Archive &ar, CItemRelationships &store);

    std::map<QString, LABELS, ObjectIDLess> m_byName;
    std::multimap<QString, QString, ObjectIDLess> m_names; // subject -> name
};

void WriteItemRelationships(jvq::Archive &ar, const CItemRelationships &store);
// Replaces the content; labels read before a failure stay. A subject named twice under one
// name is refused with BadIndex.
void ReadItemRelationships(jvq::Archive &ar, CItemRelationships &store);

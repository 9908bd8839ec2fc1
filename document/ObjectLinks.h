#pragma once
// Links between job objects by id: one-to-one, one-to-many (a member has at most one owner)
// and many-to-many pairs. Plain containers: they raise no events and never check that an
// id names an object; the document keeps them in step with its folders, subjects and
// images. Every map is in object-id order; entries of one key keep the order they were
// linked in.
//
// The side that groups many entries under few keys (a folder's subjects, an owner's
// members) keeps one list per key, so filing a subject searches a tree of folders, not a
// tree as large as the job, and emptying a folder costs its members, not their square.
#include "common/ObjectID.h"
#include "common/SharedContainers.h"

#include <QString>

#include <map>
#include <vector>

namespace jvq {
class Archive;
}

class CObjectLinksManyMany
{
public:
    void Add(const QString &first, const QString &second);
    void Remove(const QString &first, const QString &second);
    bool Contains(const QString &first, const QString &second) const;
    void RemoveFirst(const QString &first);
    void RemoveSecond(const QString &second);
    ID_LIST GetFirstsOf(const QString &second) const;
    ID_LIST GetSecondsOf(const QString &first) const;
    void RemoveAll();
    bool IsEmpty() const { return m_byFirst.empty(); }

    using INDEX = std::multimap<QString, QString, ObjectIDLess>;
    const INDEX &ByFirst() const { return m_byFirst; }

    friend bool operator==(const CObjectLinksManyMany &a, const CObjectLinksManyMany &b) { return a.m_byFirst == b.m_byFirst; }

private:
    friend void ReadObjectLinksManyMany(jvq::Archive &, CObjectLinksManyMany &);
    using GROUPS = std::map<QString, std::vector<QString>, ObjectIDLess>;
    static INDEX::iterator FindPair(INDEX &index, const QString &key, const QString &value);

    GROUPS m_bySecond; // second -> firsts, in the order linked
    INDEX m_byFirst;
};

class CObjectLinksOneMany
{
public:
    void SetOwner(const QString &member, const QString &owner);
    void RemoveMember(const QString &member);
    void RemoveOwner(const QString &owner);
    QString GetOwner(const QString &member) const;
    ID_LIST GetMembers(const QString &owner) const;
    ID_LIST GetOwners() const;
    void RemoveAll();
    bool IsEmpty() const { return m_owners.empty(); }

    using OWNERS = std::map<QString, QString, ObjectIDLess>;
    const OWNERS &Owners() const { return m_owners; }

    friend bool operator==(const CObjectLinksOneMany &a, const CObjectLinksOneMany &b) { return a.m_owners == b.m_owners; }

private:
    friend void ReadObjectLinksOneMany(jvq::Archive &, CObjectLinksOneMany &);
    OWNERS m_owners;                                                  // member -> owner
    std::map<QString, std::vector<QString>, ObjectIDLess> m_members; // owner -> members, in the order set
};

class CObjectLinksOneOne
{
public:
    // Removes no other link: callers remove the old links of both ids first.
    void Set(const QString &first, const QString &second);
    void RemoveFirst(const QString &first);
    void RemoveSecond(const QString &second);
    QString GetSecond(const QString &first) const;
    QString GetFirst(const QString &second) const;
    void RemoveAll();
    bool IsEmpty() const { return m_first.empty(); }

    using MAP = std::map<QString, QString, ObjectIDLess>;
    const MAP &Firsts() const { return m_first; }

    friend bool operator==(const CObjectLinksOneOne &a, const CObjectLinksOneOne &b) { return a.m_first == b.m_first && a.m_second == b.m_second; }

private:
    MAP m_first;
    MAP m_second;
};

// Readers replace the content; entries read before a failure stay. A record that names the
// same pair, member, first id or (one-to-one) second id twice is refused with BadIndex.
void WriteObjectLinksManyMany(jvq::Archive &ar, const CObjectLinksManyMany &links);
void ReadObjectLinksManyMany(jvq::Archive &ar, CObjectLinksManyMany &links);
void WriteObjectLinksOneMany(jvq::Archive &ar, const CObjectLinksOneMany &links);
void ReadObjectLinksOneMany(jvq::Archive &ar, CObjectLinksOneMany &links);
void WriteObjectLinksOneOne(jvq::Archive &ar, const CObjectLinksOneOne &links);
void ReadObjectLinksOneOne(jvq::Archive &ar, CObjectLinksOneOne &links);

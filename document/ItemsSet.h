#pragma once
// Which subjects a piece of output covers (CItemsSet) and in which order (CItemsSort).
// Plain value records with their archive forms; they raise no events.
#include "common/ObjectID.h"
#include "common/SharedContainers.h"
#include "document/TextOrder.h"

#include <QString>

#include <array>
#include <cstdint>
#include <map>

namespace jvq {
class Archive;
}

// An ordered set of ids.
struct ID_MAP
{
    std::int32_t mode = 0;
    TSharedSet<QString, ObjectIDLess> ids;
    friend bool operator==(const ID_MAP &a, const ID_MAP &b) { return a.ids == b.ids; }
};

// A text per id, searchable by text with A to Z folded.
class CIdTextMap
{
public:
    void Set(const QString &id, const QString &text);
    QString Get(const QString &id) const;
    ID_LIST FindIdsByText(const QString &text) const;
    void RemoveAll();

    const std::map<QString, QString, ObjectIDLess> &Texts() const { return m_texts; }
    friend bool operator==(const CIdTextMap &a, const CIdTextMap &b) { return a.m_texts == b.m_texts; }

private:
    std::map<QString, QString, ObjectIDLess> m_texts;
    std::multimap<QString, QString, NoCaseAsciiLess> m_byText;
};

class CItemsSet
{
public:
    // all: folders in holds the root (the empty id), which stands for every subject.
    explicit CItemsSet(bool all = false);

    ID_LIST foldersIn;
    ID_LIST foldersOut;
    ID_LIST itemsIn;
    ID_LIST itemsOut;
    ID_MAP firstIds;
    ID_MAP noCopyItems; // subjects whose "Gets Copy" mark was cleared
    CIdTextMap labels;
    bool copiesFromOrder = false;
    std::uint16_t extraCopies = 0;

    void RemoveAll();
    friend bool operator==(const CItemsSet &, const CItemsSet &) = default;
};

void WriteIdList(jvq::Archive &ar, const ID_LIST &list);
void ReadIdList(jvq::Archive &ar, ID_LIST &list);
void WriteIdMap(jvq::Archive &ar, const ID_MAP &map);
void ReadIdMap(jvq::Archive &ar, ID_MAP &map);
void WriteIdTextMap(jvq::Archive &ar, const CIdTextMap &texts);
void ReadIdTextMap(jvq::Archive &ar, CIdTextMap &texts);
void WriteItemsSet(jvq::Archive &ar, const CItemsSet &set);
// Adds the record's content to the set; callers read into an empty set.
void ReadItemsSet(jvq::Archive &ar, CItemsSet &set);

class CItemsSort
{
public:
    enum KeyType : std::int32_t { KeyNone = 0, KeyItemField = 1, KeyFolderField = 2, KeyOwn = 256 };

    struct KEY
    {
        std::int32_t type = KeyNone;
        std::int32_t reserved = 0;
        // A field id, or "{label}", "{image:no}", "{image:tag}" for subject keys.
        QString field;
        std::uint8_t ascending = 1;
        friend bool operator==(const KEY &, const KEY &) = default;
    };

    CItemsSort() = default;
    virtual ~CItemsSort() = default;
    CItemsSort(const CItemsSort &) = default;
    CItemsSort &operator=(const CItemsSort &) = default;
    virtual void Reset();

    std::uint8_t flag = 1;
    std::int32_t keyCount = 0;
    std::array<KEY, 4> keys{};

    friend bool operator==(const CItemsSort &a, const CItemsSort &b)
    {
        return a.flag == b.flag && a.keyCount == b.keyCount && a.keys == b.keys;
    }
};

void WriteItemsSort(jvq::Archive &ar, const CItemsSort &sort);
void ReadItemsSort(jvq::Archive &ar, CItemsSort &sort);

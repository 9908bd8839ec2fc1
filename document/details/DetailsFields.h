#pragma once
// The definitions of the detail fields one kind of job object carries (the job itself,
// folders, subjects, images). An ordered list with look-ups by id, by name (case folded
// with the code page's upper-casing, so é and É name one field) and by special role,
// shared copy-on-write so that the document, dialogs, token sources and events can hold
// the same list cheaply; a holder that changes it gets its own copy first.
#include "common/ObjectID.h"
#include "common/SharedContainers.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace jvq {
class Archive;
}

enum DetailFieldType : std::int32_t {
    DetailFieldText = 0,
    DetailFieldInteger = 1,
    DetailFieldReal = 2,
    DetailFieldDate = 3,
    DetailFieldCurrency = 4,
    DetailFieldYesNo = 5,
    DetailFieldGraphic = 6,
};

enum DetailSpecialRole : std::int32_t {
    DetailRoleNone = 0,
    DetailRoleWholeName = 1,
    DetailRoleFirstName = 2,
    DetailRoleLastName = 3,
    DetailRoleMiddleName = 4,
    DetailRoleBirthDate = 5,
    DetailRoleUniqueId = 6,
    DetailRoleOrder = 7,
};

class CDetailsFields
{
public:
    struct FIELD
    {
        QString id;
        QString name;
        std::int32_t type = DetailFieldText;
        // Two texts every field carries and keeps; nothing gives them a meaning.
        QString extra1;
        QString extra2;
        std::int32_t special = DetailRoleNone;

        friend bool operator==(const FIELD &, const FIELD &) = default;
    };

    // The shared part: the records in list order and the three indexes into them.
    class BODY
    {
    public:
        BODY() = default;
        BODY(const BODY &other);
        BODY &operator=(const BODY &) = delete;

        std::vector<std::unique_ptr<FIELD>> list;
        std::map<QString, FIELD *, ObjectIDLess> byId;
        std::map<QString, FIELD *> byName; // upper-cased name
        std::map<std::int32_t, FIELD *> bySpecial;

        void Index(FIELD *field);
        void Unindex(const FIELD *field);
    };

    CDetailsFields() = default;
    CDetailsFields(const CDetailsFields &) = default;
    CDetailsFields &operator=(const CDetailsFields &) = default;

    std::int32_t GetCount() const;
    // Out of range: std::out_of_range "invalid vector<T> subscript".
    const FIELD &GetAt(std::int32_t index) const;
    // An absent field: CMyException E_INVALIDARG (DetailsFields 40, 52, 62).
    const FIELD &GetById(const QString &id) const;
    const FIELD &GetByName(const QString &name) const;
    const FIELD &GetBySpecial(std::int32_t special) const;
    bool HasId(const QString &id) const;
    bool HasName(const QString &name) const;
    bool HasSpecial(std::int32_t special) const;
    // Same count and equal fields position by position.
    bool IsSameAs(const CDetailsFields &other) const;

    // A name already in the list (case folded) throws E_INVALIDARG line 92, a non-zero role
    // already held line 94; the list is then unchanged. Ids are not checked.
    void Add(const FIELD &field);
    void RemoveAt(std::int32_t index);
    // A record that is not this list's own fails as RemoveAt does with a bad index.
    void Remove(const FIELD &field);
    void RemoveAll();
    // Each of the other's fields replaces a field of the same id, then one of the same name,
    // and goes to the end.
    void Merge(const CDetailsFields &other);

    // The position of the field with this id, or -1.
    std::int32_t IndexOfId(const QString &id) const;

    bool SharesBodyWith(const CDetailsFields &other) const { return m_handle.SharesBodyWith(other.m_handle); }

    // The key the name index uses.
    static QString NameKey(const QString &name);

private:
    const BODY &Read() const { return m_handle.GetForRead(); }
    BODY &Write() { return m_handle.GetForWrite(); }

    qv_cow_detail::SharedHandle<BODY> m_handle;
};

// u16 0x0100, s32 count, the field records.
void WriteDetailsFields(jvq::Archive &ar, const CDetailsFields &fields);
// Empties the list, then adds the stored fields one by one; fields read before a failure stay.
void ReadDetailsFields(jvq::Archive &ar, CDetailsFields &fields);

/*
 * Keeps field records in an ordered list that owns them, with indexes by id, name and role that
 * hold plain pointers into that list. Look-ups go through Read and changes through Write, which
 * first parts a shared body, so a pointer taken before Write may belong to another holder's body.
 * Add appends and then indexes, RemoveAt erases and then unindexes, and Merge is built from such
 * steps. The archive functions store the records in list order, and reading adds them one by one,
 * which rebuilds the indexes.
 */
#include "document/details/DetailsFields.h"

#include "common/Archive.h"
#include "common/MyException.h"
#include "common/ObjectID.h"
#include "document/RecordChecks.h"
#include "platform/text/CodePage.h"

#include <stdexcept>

namespace {

constexpr const char *kFieldsSource = "DetailsFields";

[[noreturn]] void ThrowOutOfRange()
{
    throw std::out_of_range("invalid vector<T> subscript");
}

// The number tells which check failed: 40, 52 and 62 for an absent id, name or role, 92 and 94 for
// a name or role already held.
[[noreturn]] void ThrowInvalidArg(int line)
{
    throw CMyException(E_INVALIDARG, "E_INVALIDARG", kFieldsSource, line);
}

} // namespace

// Index, Unindex and the look-ups by name must all fold through here; a raw name used as a key
// would miss its field.
QString CDetailsFields::NameKey(const QString &name)
{
    return text::CharUpper1252(name);
}

// The maps can't be copied as they are, since their pointers would lead into the other body's
// records. Indexing the new records in list order rebuilds them.
CDetailsFields::BODY::BODY(const BODY &other)
{
    list.reserve(other.list.size());
    for (const auto &field : other.list) {
        list.push_back(std::make_unique<FIELD>(*field));
        Index(list.back().get());
    }
}

void CDetailsFields::BODY::Index(FIELD *field)
{
    // A repeated id keeps the earlier field in the index.
    byId.emplace(field->id, field);
    byName.emplace(NameKey(field->name), field);
    // Role 0 means no role and many fields may have it, so it is left out of the index.
    if (field->special != DetailRoleNone)
        bySpecial.emplace(field->special, field);
}

void CDetailsFields::BODY::Unindex(const FIELD *field)
{
    const auto id = byId.find(field->id);
    // The entry may belong to another field of the same id. With two fields of id X, removing the
    // later one must leave the entry that points at the earlier one.
    if (id != byId.end() && id->second == field) {
        byId.erase(id);
        // Another field of the same id becomes reachable by it, so the index never points
        // at a freed record and never loses a field that is still in the list.
        for (const auto &other : list)
            if (other.get() != field && other->id == field->id) {
                byId.emplace(other->id, other.get());
                break;
            }
    }
    const auto name = byName.find(NameKey(field->name));
    if (name != byName.end() && name->second == field)
        byName.erase(name);
    if (field->special != DetailRoleNone) {
        const auto role = bySpecial.find(field->special);
        if (role != bySpecial.end() && role->second == field)
            bySpecial.erase(role);
    }
}

std::int32_t CDetailsFields::GetCount() const
{
    return std::int32_t(Read().list.size());
}

const CDetailsFields::FIELD &CDetailsFields::GetAt(std::int32_t index) const
{
    const auto &list = Read().list;
    if (index < 0 || std::size_t(index) >= list.size())
        ThrowOutOfRange();
    return *list[std::size_t(index)];
}

const CDetailsFields::FIELD &CDetailsFields::GetById(const QString &id) const
{
    const auto &body = Read();
    const auto it = body.byId.find(id);
    if (it == body.byId.end())
        ThrowInvalidArg(40);
    return *it->second;
}

const CDetailsFields::FIELD &CDetailsFields::GetByName(const QString &name) const
{
    const auto &body = Read();
    const auto it = body.byName.find(NameKey(name));
    if (it == body.byName.end())
        ThrowInvalidArg(52);
    return *it->second;
}

const CDetailsFields::FIELD &CDetailsFields::GetBySpecial(std::int32_t special) const
{
    const auto &body = Read();
    const auto it = body.bySpecial.find(special);
    if (it == body.bySpecial.end())
        ThrowInvalidArg(62);
    return *it->second;
}

bool CDetailsFields::HasId(const QString &id) const
{
    return Read().byId.count(id) != 0;
}

bool CDetailsFields::HasName(const QString &name) const
{
    return Read().byName.count(NameKey(name)) != 0;
}

bool CDetailsFields::HasSpecial(std::int32_t special) const
{
    return special != DetailRoleNone && Read().bySpecial.count(special) != 0;
}

// Order counts, and so does the case of a name: "Name" and "NAME" share a key in the index but
// make two lists differ.
bool CDetailsFields::IsSameAs(const CDetailsFields &other) const
{
    const auto &a = Read().list;
    const auto &b = other.Read().list;
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(*a[i] == *b[i]))
            return false;
    return true;
}

// Walks the list instead of the index because a position is wanted; of fields with a repeated id
// it gives the first.
std::int32_t CDetailsFields::IndexOfId(const QString &id) const
{
    const auto &list = Read().list;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->id == id)
            return std::int32_t(i);
    return -1;
}

void CDetailsFields::Add(const FIELD &field)
{
    // Both checks come before Write, so a refused field neither changes the list nor makes a
    // shared body split.
    if (HasName(field.name))
        ThrowInvalidArg(92);
    if (field.special != DetailRoleNone && HasSpecial(field.special))
        ThrowInvalidArg(94);
    auto record = std::make_unique<FIELD>(field);
    BODY &body = Write();
    body.list.push_back(std::move(record));
    body.Index(body.list.back().get());
}

void CDetailsFields::RemoveAt(std::int32_t index)
{
    if (index < 0 || index >= GetCount())
        ThrowOutOfRange();
    // The record must be looked up after Write, which may have replaced the body with a copy
    // holding other records.
    BODY &body = Write();
    FIELD *field = body.list[std::size_t(index)].get();
    // Keeps the record alive until Unindex has read its id, name and role. The emptied slot has to
    // leave the list first, because Unindex reads through each pointer there.
    std::unique_ptr<FIELD> owned = std::move(body.list[std::size_t(index)]);
    body.list.erase(body.list.begin() + index);
    body.Unindex(field);
}

// The record is known by its address, not its contents: an equal copy is refused. Passing on the
// position rather than the pointer lets RemoveAt find the matching record even when Write makes a
// new body.
void CDetailsFields::Remove(const FIELD &field)
{
    const auto &list = Read().list;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == &field) {
            RemoveAt(std::int32_t(i));
            return;
        }
    ThrowOutOfRange();
}

void CDetailsFields::RemoveAll()
{
    // Drops only this holder's share; other lists with the same body keep their fields.
    m_handle = qv_cow_detail::SharedHandle<BODY>();
}

// One incoming field can push out two. With A (id 1) and B (id 2) here, an incoming B with id 1
// first removes A by id, then the old B by name, and is added at the end.
void CDetailsFields::Merge(const CDetailsFields &other)
{
    // A copy of the other's handle keeps its fields alive when other is this list.
    const CDetailsFields source = other;
    for (std::int32_t i = 0; i < source.GetCount(); ++i) {
        const FIELD field = source.GetAt(i);
        const std::int32_t sameId = IndexOfId(field.id);
        if (sameId >= 0)
            RemoveAt(sameId);
        if (HasName(field.name))
            Remove(GetByName(field.name));
        Add(field);
    }
}

void WriteDetailsFields(jvq::Archive &ar, const CDetailsFields &fields)
{
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteInt32(fields.GetCount());
    for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
        const CDetailsFields::FIELD &field = fields.GetAt(i);
        jvq::WriteVersion(ar, 0x0100);
        WriteObjectID(ar, field.id);
        jvq::WriteArchiveString(ar, field.name);
        ar.WriteInt32(field.type);
        jvq::WriteArchiveString(ar, field.extra1);
        jvq::WriteArchiveString(ar, field.extra2);
        ar.WriteInt32(field.special);
    }
}

void ReadDetailsFields(jvq::Archive &ar, CDetailsFields &fields)
{
    jvq::ReadVersion(ar, {1}, kFieldsSource, 336);
    // Comes after the version check, so a list of a refused version leaves the old fields in
    // place.
    fields.RemoveAll();
    const std::int32_t count = ar.ReadInt32();
    // Smallest field: version, id, name, type, two texts, role.
    records::CheckCountFits(ar, count, 2 + records::MinIdBytes + 1 + 4 + 1 + 1 + 4);
    for (std::int32_t i = 0; i < count; ++i) {
        CDetailsFields::FIELD field;
        jvq::ReadVersion(ar, {1}, kFieldsSource, 315);
        field.id = ReadObjectID(ar);
        field.name = jvq::ReadCString(ar);
        field.type = ar.ReadInt32();
        field.extra1 = jvq::ReadCString(ar);
        field.extra2 = jvq::ReadCString(ar);
        field.special = ar.ReadInt32();
        // Two fields of one name or one role are never written: such a list is damaged.
        if (fields.HasName(field.name) || (field.special != DetailRoleNone && fields.HasSpecial(field.special)))
            throw jvq::TArchiveException(jvq::TArchiveException::BadIndex, kFieldsSource, 315);
        // The test above covers both of Add's conditions, so a damaged list is reported as an
        // archive error and not as E_INVALIDARG.
        fields.Add(field);
    }
}

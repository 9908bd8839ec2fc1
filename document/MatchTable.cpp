/*
 * Keeps the rows of the match table in list order, with indexes that find a row by its id, by the
 * object it is matched with and by its image number, and saves and loads the table. The indexes
 * hold iterators to the rows, so a row's id, object or number has to change through SetAt for them
 * to stay in step. One position type walks the rows, the matched objects or the numbers, depending
 * on its mode. Places in the order are counted only when OrderOf asks for them.
 */
#include "document/MatchTable.h"

#include "common/Archive.h"
#include "common/MyException.h"
#include "document/RecordChecks.h"

namespace {

constexpr const char *kMatchTableSource = "MatchTable";

[[noreturn]] void Fail(HRESULT hr, const char *name, int line)
{
    throw CMyException(hr, name, kMatchTableSource, line);
}

} // namespace

// Positions are equal when they stand on the same row, whatever their modes, so one by number can
// equal one by row. Invalid positions are all equal to one another.
bool operator==(const CMatchTable::ITERATOR &a, const CMatchTable::ITERATOR &b)
{
    if (!a.valid || !b.valid)
        return a.valid == b.valid;
    auto rowOf = [](const CMatchTable::ITERATOR &p) -> const CMatchTable::MATCH * {
        switch (p.mode) {
        case CMatchTable::ByRow: return &*p.row;
        case CMatchTable::ByMatchedWith: return &*p.with->second;
        case CMatchTable::ByImageNumber: return &*p.number->second;
        default:
            return nullptr;
        }
    };
    return rowOf(a) == rowOf(b);
}

CMatchTable::ITERATOR CMatchTable::RowPosition(ROW row)
{
    ITERATOR p;
    p.mode = CMatchTable::ByRow;
    p.valid = row != m_rows.end();
    p.row = row;
    return p;
}

CMatchTable::ITERATOR CMatchTable::Begin()
{
    return RowPosition(m_rows.begin());
}

CMatchTable::ITERATOR CMatchTable::End()
{
    return RowPosition(m_rows.end());
}

// The position must be valid, since an end iterator cannot be advanced. In the two index modes the
// next entry is the next in key order, not the next row of the table.
CMatchTable::ITERATOR CMatchTable::Next(const ITERATOR &position)
{
    ITERATOR p = position;
    switch (p.mode) {
    case CMatchTable::ByRow:
        ++p.row;
        p.valid = p.row != m_rows.end();
        break;
    case CMatchTable::ByMatchedWith:
        ++p.with;
        p.valid = p.with != m_byWith.end();
        break;
    case CMatchTable::ByImageNumber:
        ++p.number;
        p.valid = p.number != m_byNumber.end();
        break;
    default:
        Fail(E_UNEXPECTED, "E_UNEXPECTED", 246);
    }
    return p;
}

// Prev(End()) is the last row. Stepping back from the first entry gives an invalid position, and a
// backward walk has to stop there, because invalid is read as the end.
CMatchTable::ITERATOR CMatchTable::Prev(const ITERATOR &position)
{
    ITERATOR p = position;
    switch (p.mode) {
    case CMatchTable::ByRow: {
        // An invalid row position stands at the end.
        ROW row = p.valid ? p.row : m_rows.end();
        if (row == m_rows.begin())
            return ITERATOR();
        p.row = std::prev(row);
        p.valid = true;
        break;
    }
    case CMatchTable::ByMatchedWith: {
        auto it = p.valid ? p.with : m_byWith.end();
        if (it == m_byWith.begin())
            return ITERATOR{false, CMatchTable::ByMatchedWith};
        p.with = std::prev(it);
        p.valid = true;
        break;
    }
    case CMatchTable::ByImageNumber: {
        auto it = p.valid ? p.number : m_byNumber.end();
        if (it == m_byNumber.begin())
            return ITERATOR{false, CMatchTable::ByImageNumber};
        p.number = std::prev(it);
        p.valid = true;
        break;
    }
    default:
        Fail(E_UNEXPECTED, "E_UNEXPECTED", 269);
    }
    return p;
}

// Does not test valid, so the position has to be known to be valid already. badModeLine lets the
// exception tell which caller met the unknown mode.
CMatchTable::ROW CMatchTable::RowOf(const ITERATOR &position, int badModeLine) const
{
    switch (position.mode) {
    case CMatchTable::ByRow: return position.row;
    case CMatchTable::ByMatchedWith: return position.with->second;
    case CMatchTable::ByImageNumber: return position.number->second;
    default:
        Fail(E_UNEXPECTED, "E_UNEXPECTED", badModeLine);
    }
}

// The reference leads to the stored row itself. Writing the id, matched object or number through
// it would bypass the indexes.
CMatchTable::MATCH &CMatchTable::GetAt(const ITERATOR &position)
{
    if (!position.valid)
        Fail(E_HANDLE, "E_HANDLE", 173);
    return *RowOf(position, 183);
}

CMatchTable::MATCH &CMatchTable::Lookup(const QString &rowId)
{
    const ROW *row = m_byId.Find(rowId);
    if (!row)
        Fail(E_INVALIDARG, "E_INVALIDARG", 295);
    return **row;
}

CMatchTable::ITERATOR CMatchTable::Find(const QString &rowId)
{
    const ROW *row = m_byId.Find(rowId);
    return row ? RowPosition(*row) : End();
}

// 0 stands for no image and is not found, even when rows hold it. The position is in by-number
// mode, so Next leads to the next number and not to the next row.
CMatchTable::ITERATOR CMatchTable::FindImage(std::int32_t number)
{
    ITERATOR p;
    p.mode = CMatchTable::ByImageNumber;
    if (number == 0)
        return p;
    const auto *entry = m_numberEntry.Find(number);
    p.valid = entry != nullptr;
    p.number = p.valid ? *entry : m_byNumber.end();
    return p;
}

// Takes the row with the number or, failing that, the one with the next number in the index. With
// 3 and 7 indexed in ascending order, 5 gives the row of 7 and 8 gives End. The position is by
// row, so a walk from it follows the table.
CMatchTable::ITERATOR CMatchTable::FindImageInList(std::int32_t number)
{
    const auto it = m_byNumber.lower_bound(number);
    return it == m_byNumber.end() ? End() : RowPosition(it->second);
}

// The hash leads to the object's first entry, and Next goes on to the other rows matched with it.
// Next does not stop after the last of them, so the caller has to compare the object id.
CMatchTable::ITERATOR CMatchTable::FindMatchedWith(const QString &objectId)
{
    ITERATOR p;
    p.mode = CMatchTable::ByMatchedWith;
    if (const auto *entry = m_firstWithEntry.Find(objectId)) {
        p.with = *entry;
        p.valid = true;
        return p;
    }
    p.with = m_byWith.lower_bound(objectId);
    p.valid = false;
    return p;
}

// A row without a matched object, or with number 0, stays out of that index. A repeated id leads
// to the row entered last, which is why SetAt and RemoveAt check that an id entry is their own
// before they erase it.
void CMatchTable::Enter(ROW row)
{
    m_byId.Assign(row->id, row);
    if (!row->with.id.isEmpty())
        AddWith(row->with.id, row);
    if (row->number != 0)
        AddNumber(row->number, row);
}

void CMatchTable::AddWith(const QString &objectId, ROW row)
{
    const auto it = m_byWith.emplace(objectId, row); // behind the entries of the same key
    m_firstWithEntry.Insert(objectId, it);            // kept when the key had entries already
}

void CMatchTable::AddNumber(std::int32_t number, ROW row)
{
    // Of two rows holding one number the first keeps it.
    const auto [it, added] = m_byNumber.emplace(number, row);
    if (added)
        m_numberEntry.Assign(number, it);
}

// Several rows may share an object, so the row's own entry is sought among the equal ones. The
// hash is moved off the entry before that goes: with entries for rows A and B, removing A turns
// the hash to B, and removing B then drops the key.
void CMatchTable::EraseWith(ROW row)
{
    auto [from, to] = m_byWith.equal_range(row->with.id);
    for (auto it = from; it != to; ++it)
        if (it->second == row) {
            if (it == from) {
                const auto next = std::next(it);
                if (next != to)
                    m_firstWithEntry.Assign(row->with.id, next);
                else
                    m_firstWithEntry.Erase(row->with.id);
            }
            m_byWith.erase(it);
            return;
        }
}

// A row whose number was already taken has no entry of its own; the one found then belongs to
// another row and must stay.
void CMatchTable::EraseNumber(ROW row)
{
    const auto it = m_byNumber.find(row->number);
    if (it != m_byNumber.end() && it->second == row) {
        m_numberEntry.Erase(row->number);
        m_byNumber.erase(it);
    }
}

void CMatchTable::Add(const MATCH &row)
{
    Add(MATCH(row));
}

void CMatchTable::Add(MATCH &&row)
{
    m_orderStale = true;
    m_rows.push_back(std::move(row));
    Enter(std::prev(m_rows.end()));
}

void CMatchTable::InsertBefore(const ITERATOR &position, const MATCH &row)
{
    if (!position.valid)
        Fail(E_INVALIDARG, "E_INVALIDARG", 345);
    const ROW at = RowOf(position, 345);
    m_orderStale = true;
    Enter(m_rows.insert(at, row));
}

// The indexes are brought up to date while the stored row still has its old values, since
// EraseWith and EraseNumber find their entries by them; the row is overwritten last. No row
// changes place, so the counted order stays good.
void CMatchTable::SetAt(const ITERATOR &position, const MATCH &row)
{
    if (!position.valid)
        Fail(E_INVALIDARG, "E_INVALIDARG", 370);
    const ROW at = RowOf(position, 370);
    if (const ROW *entry = m_byId.Find(at->id); entry && *entry == at)
        m_byId.Erase(at->id);
    m_byId.Assign(row.id, at);
    // An unchanged object keeps its entry, and with it the row's place among the rows that share
    // the object.
    if (at->with.id != row.with.id) {
        if (!at->with.id.isEmpty())
            EraseWith(at);
        if (!row.with.id.isEmpty())
            AddWith(row.with.id, at);
    }
    if (at->number != row.number) {
        if (at->number != 0)
            EraseNumber(at);
        if (row.number != 0)
            AddNumber(row.number, at);
    }
    *at = row;
}

void CMatchTable::Set(const QString &rowId, const MATCH &row)
{
    // For an unknown id Find gives the end, which SetAt refuses with E_INVALIDARG.
    SetAt(Find(rowId), row);
}

// The position must be valid. The index entries go before the row, since they are found through
// its id, object and number.
void CMatchTable::RemoveAt(const ITERATOR &position)
{
    const ROW at = RowOf(position, 442);
    if (const ROW *entry = m_byId.Find(at->id); entry && *entry == at)
        m_byId.Erase(at->id);
    if (!at->with.id.isEmpty())
        EraseWith(at);
    if (at->number != 0)
        EraseNumber(at);
    m_orderStale = true;
    m_rows.erase(at);
}

void CMatchTable::Remove(const QString &rowId)
{
    const ITERATOR p = Find(rowId);
    if (!p.valid)
        Fail(E_INVALIDARG, "E_INVALIDARG", 450);
    RemoveAt(p);
}

void CMatchTable::RemoveAll()
{
    m_byId.Clear();
    m_byWith.clear();
    m_byNumber.clear();
    m_firstWithEntry.Clear();
    m_numberEntry.Clear();
    m_order.clear();
    m_orderStale = true;
    m_rows.clear();
    m_locked = false;
}

// Gives the place counted from 0, or npos for an unknown id. Places are kept by row address and
// counted again in one pass on the first call after a row was added, inserted or removed, so many
// calls on an unchanged table cost one pass.
std::size_t CMatchTable::OrderOf(const QString &rowId)
{
    const ROW *row = m_byId.Find(rowId);
    if (!row)
        return npos;
    if (m_orderStale) {
        m_order.clear();
        m_order.reserve(m_rows.size());
        std::size_t place = 0;
        for (const MATCH &match : m_rows)
            m_order.emplace(&match, place++);
        m_orderStale = false;
    }
    const auto it = m_order.find(&**row);
    return it == m_order.end() ? npos : it->second;
}

// Goes through the rows from the top, so of several rows with one number the uppermost gets the
// entry, whichever was entered first before.
void CMatchTable::ReindexImageNumbers()
{
    m_byNumber.clear();
    m_numberEntry.Clear();
    for (ROW row = m_rows.begin(); row != m_rows.end(); ++row)
        if (row->number != 0)
            AddNumber(row->number, row);
}

void WriteMatchTable(jvq::Archive &ar, const CMatchTable &table)
{
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteByte(table.IsLocked() ? 1 : 0);
    ar.WriteUInt32(std::uint32_t(table.GetCount()));
    for (const CMatchTable::MATCH &row : table.Rows()) {
        jvq::WriteVersion(ar, 0x0100);
        WriteObjectID(ar, row.id);
        ar.WriteInt32(row.number);
        jvq::WriteVersion(ar, 0x0100);
        ar.WriteInt32(row.with.kind);
        // Other kinds store no id at all, so ReadMatchTable has to test for the same two kinds to
        // stay in step with the bytes.
        if (row.with.kind == CMatchTable::KindFolder || row.with.kind == CMatchTable::KindSubject)
            WriteObjectID(ar, row.with.id);
        jvq::WriteArchiveString(ar, row.with.text);
        ar.WriteUInt32(row.flags);
        jvq::WriteArchiveString(ar, row.poses);
    }
}

// The version is read before the table is emptied, so a throw there leaves the old rows; a later
// throw leaves the rows read up to that point.
void ReadMatchTable(jvq::Archive &ar, CMatchTable &table)
{
    jvq::ReadVersion(ar, {1}, kMatchTableSource, 566);
    table.RemoveAll();
    table.SetLocked(ar.ReadByte() != 0);
    // The smallest row comes to 18 bytes plus MinIdBytes. The matched-with id is not counted, as
    // only folders and subjects have one.
    const std::int32_t count = ar.ReadInt32();
    // Smallest row: version, id, number, matched-with version and kind, text, flags, poses.
    records::CheckCountFits(ar, count, 2 + records::MinIdBytes + 4 + 2 + 4 + 1 + 4 + 1);
    for (std::int32_t i = 0; i < count; ++i) {
        CMatchTable::MATCH row;
        jvq::ReadVersion(ar, {1}, kMatchTableSource, 541);
        row.id = ReadObjectID(ar);
        row.number = ar.ReadInt32();
        jvq::ReadVersion(ar, {1}, kMatchTableSource, 52);
        row.with.kind = ar.ReadInt32();
        if (row.with.kind == CMatchTable::KindFolder || row.with.kind == CMatchTable::KindSubject)
            row.with.id = ReadObjectID(ar);
        row.with.text = jvq::ReadCString(ar);
        row.flags = ar.ReadUInt32();
        row.poses = jvq::ReadCString(ar);
        // A second row with the same id would take over the id index, and the first could no
        // longer be found by it.
        if (table.Find(row.id).valid)
            records::ThrowBadIndex(kMatchTableSource, 580);
        table.Add(std::move(row));
    }
}

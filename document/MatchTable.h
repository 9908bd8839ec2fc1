#pragma once
// The match table: the ordered rows that line the job's images up with what each shows (a
// subject, a folder or a free text). A row holds at most one image (by number, 0 for none)
// and at most one matched object. Rows live in a list, so a position at a row stays usable
// while other rows change; three indexes find rows by id, by matched object and by image
// number. The table raises no events: the document does that around its changes.
#include "common/ObjectID.h"
#include "document/FlatIndex.h"

#include <QString>

#include <cstdint>
#include <list>
#include <map>
#include <unordered_map>

namespace jvq {
class Archive;
}

class CMatchTable
{
public:
    enum Kind : std::int32_t { KindNone = 0, KindFolder = 1, KindSubject = 2, KindMisc = 3 };
    enum Flags : std::uint32_t { FlagLock = 0x0001, FlagPrimary = 0x8000 };

    struct MATCHED_WITH
    {
        std::int32_t kind = KindNone;
        QString id;   // folder or subject id (kinds 1 and 2)
        QString text; // the miscellaneous text (kind 3)
        friend bool operator==(const MATCHED_WITH &, const MATCHED_WITH &) = default;
    };

    struct MATCH
    {
        QString id;
        std::int32_t number = 0; // image number, 0 for a blank image
        MATCHED_WITH with;
        std::uint32_t flags = 0;
        QString poses;

        bool IsLocked() const { return (flags & FlagLock) != 0; }
        bool IsMatched() const { return with.kind != KindNone; }
        friend bool operator==(const MATCH &, const MATCH &) = default;
    };

    using ROWS = std::list<MATCH>;
    using ROW = ROWS::iterator;
    using WITH_INDEX = std::multimap<QString, ROW, ObjectIDLess>;
    using NUMBER_INDEX = std::map<std::int32_t, ROW>;

    // What a position walks: the rows, the matched-with index or the image-number index.
    enum IteratorMode : std::int32_t { ByRow = 0, ByMatchedWith = 1, ByImageNumber = 2 };

    // A position: a row, an entry of the matched-with index or of the image-number index, as
    // its IteratorMode says. Equal when both are invalid or both designate one row.
    struct ITERATOR
    {
        bool valid = false;
        std::int32_t mode = ByRow;
        ROW row{};
        WITH_INDEX::iterator with{};
        NUMBER_INDEX::iterator number{};

        friend bool operator==(const ITERATOR &a, const ITERATOR &b);
    };

    CMatchTable() = default;
    CMatchTable(const CMatchTable &) = delete;
    CMatchTable &operator=(const CMatchTable &) = delete;
    // The rows move with their nodes, so the indexes' positions stay valid.
    CMatchTable(CMatchTable &&) = default;
    CMatchTable &operator=(CMatchTable &&) = default;

    bool IsLocked() const { return m_locked; }
    void SetLocked(bool locked) { m_locked = locked; }

    ITERATOR Begin();
    ITERATOR End();
    ITERATOR Next(const ITERATOR &position);
    // From End: the last row; from the first entry: an invalid position.
    ITERATOR Prev(const ITERATOR &position);
    MATCH &GetAt(const ITERATOR &position);
    MATCH &Lookup(const QString &rowId);
    ITERATOR Find(const QString &rowId);
    ITERATOR FindImage(std::int32_t number);
    // The row of the smallest indexed number not below number, or End.
    ITERATOR FindImageInList(std::int32_t number);
    // The first index entry of the object; Next walks on into the next objects' rows.
    ITERATOR FindMatchedWith(const QString &objectId);

    void Add(const MATCH &row);
    void Add(MATCH &&row);
    void InsertBefore(const ITERATOR &position, const MATCH &row);
    void SetAt(const ITERATOR &position, const MATCH &row);
    void Set(const QString &rowId, const MATCH &row);
    void RemoveAt(const ITERATOR &position);
    void Remove(const QString &rowId);
    // Also clears the table lock.
    void RemoveAll();
    // Rebuilds the number index in row order; of two rows holding one number the first wins.
    void ReindexImageNumbers();

    std::size_t GetCount() const { return m_rows.size(); }
    const ROWS &Rows() const { return m_rows; }

    // The row's place in table order, 0 for the first; npos for an id the table lacks. Rows
    // are a list, so the places are kept in an index made on the first question after a row
    // was added, inserted or removed: ordering a subject's rows then costs no walk of the table.
    static constexpr std::size_t npos = std::size_t(-1);
    std::size_t OrderOf(const QString &rowId);

private:
    ITERATOR RowPosition(ROW row);
    void Enter(ROW row);
    void AddWith(const QString &objectId, ROW row);
    void AddNumber(std::int32_t number, ROW row);
    void EraseWith(ROW row);
    void EraseNumber(ROW row);
    ROW RowOf(const ITERATOR &position, int badModeLine) const;

    bool m_locked = false;
    ROWS m_rows;
    // Ids are unique and the table is never walked in id order, so the id index is a hash.
    TFlatIndex<QString, ROW> m_byId;
    WITH_INDEX m_byWith;
    NUMBER_INDEX m_byNumber;
    // Point look-ups by image number and by matched object go through flat hash indexes to
    // the entries of the ordered indexes, which only the walks need: a tree search over a
    // large job touches a scattered node at every level.
    TFlatIndex<std::int32_t, NUMBER_INDEX::iterator> m_numberEntry;
    TFlatIndex<QString, WITH_INDEX::iterator> m_firstWithEntry;
    // Keyed by the row's node, which edits in place never move; cleared when rows come or go.
    std::unordered_map<const MATCH *, std::size_t> m_order;
    bool m_orderStale = true;
};

// Table version, lock byte, count, rows.
void WriteMatchTable(jvq::Archive &ar, const CMatchTable &table);
// Replaces the content; rows read before a failure stay. A row id read twice is refused
// with BadIndex.
void ReadMatchTable(jvq::Archive &ar, CMatchTable &table);

// The document's matching members: queries and changes of the match table, the placement
// hooks that give every image its row, and matching by image number.
#include "common/MyException.h"
#include "common/ObjectID.h"
#include "document/Document.h"
#include "document/DocumentImageLookup.h"
#include "document/DocumentMatchImages.h"
#include "document/JobServices.h"
#include "document/MatchEvents.h"

#include <vector>

namespace {

// Keeps the match table, whose rows pair an image number with a folder, a subject or free text,
// and answers questions about it. A row may lack either half: number 0 means no image and KindNone
// means no match. A typical change copies a row, edits the copy, writes it back through the table,
// fires its event and then sets the modified flag, so listeners already see the new state. The
// placement hooks and matching by number both search by image number, then walk back over reusable
// rows before they decide to fill, insert or append. Cases that would displace existing images or
// matches go to m_matchShifts.
constexpr const char *kMatchSource = "DocumentMatch";

// Builds a row that is not yet in the table. The caller still has to add it and fire the event,
// and can use the fresh id in row.id for that, since the row stays in its hands.
CMatchTable::MATCH NewRow(std::int32_t number, const CMatchTable::MATCHED_WITH &with, std::uint32_t flags)
{
    CMatchTable::MATCH row;
    row.id = NewObjectIDText();
    row.number = number;
    row.with = with;
    row.flags = flags;
    return row;
}

// Packs the target of a match. Folder and subject matches carry an id and a null text, while misc
// matches carry the text and a null id.
CMatchTable::MATCHED_WITH MakeWith(std::int32_t kind, const QString &objectId, const QString &text)
{
    CMatchTable::MATCHED_WITH with;
    with.kind = kind;
    with.id = objectId;
    with.text = text;
    return with;
}

} // namespace

// ---- Queries ------------------------------------------------------------------------------

ID_LIST CTheDocument::GetMatchIds()
{
    std::vector<QString> ids;
    ids.reserve(GetMatchTable().GetCount());
    for (const CMatchTable::MATCH &row : GetMatchTable().Rows())
        ids.push_back(row.id);
    return ID_LIST(ids);
}

// Returns the rows matched with exactly this id, possibly none. Several rows may name the same
// folder or subject, so the result is a list.
ID_LIST CTheDocument::GetMatchIdsFor(const QString &objectId)
{
    CMatchTable &table = GetMatchTable();
    std::vector<QString> ids;
    // The index orders ids by their leading number first, so texts that differ only after an
    // equal number ("7" and "7a") are neighbours but not equal: walk the whole run of
    // equivalent keys and keep the exact ones.
    const ObjectIDLess less;
    // For "7", index keys "7", "7a", "7", "8" give two rows: "7a" is skipped because it is
    // equivalent but not equal, and "8" ends the walk. Stopping at the first unequal key instead
    // would lose the second "7".
    for (CMatchTable::ITERATOR p = table.FindMatchedWith(objectId); p.valid; p = table.Next(p)) {
        const QString &key = p.with->first;
        if (less(objectId, key) || less(key, objectId))
            break;
        if (key == objectId)
            ids.push_back(p.with->second->id);
    }
    return ID_LIST(ids);
}

bool CTheDocument::MatchHasImage(const QString &rowId)
{
    return GetMatchTable().Lookup(rowId).number != 0;
}

bool CTheDocument::IsMatched(const QString &rowId)
{
    return GetMatchTable().Lookup(rowId).with.kind != CMatchTable::KindNone;
}

bool CTheDocument::IsMatchedWithFolder(const QString &rowId)
{
    return GetMatchTable().Lookup(rowId).with.kind == CMatchTable::KindFolder;
}

bool CTheDocument::IsMatchedWithSubject(const QString &rowId)
{
    return GetMatchTable().Lookup(rowId).with.kind == CMatchTable::KindSubject;
}

bool CTheDocument::IsMatchedWithMisc(const QString &rowId)
{
    return GetMatchTable().Lookup(rowId).with.kind == CMatchTable::KindMisc;
}

bool CTheDocument::IsMatchLocked(const QString &rowId)
{
    return (GetMatchTable().Lookup(rowId).flags & CMatchTable::FlagLock) != 0;
}

bool CTheDocument::IsMatchPrimary(const QString &rowId)
{
    return (GetMatchTable().Lookup(rowId).flags & CMatchTable::FlagPrimary) != 0;
}

// The stored 0 for "no image" is turned into -1 for callers, so a result from here must not be
// written back as a row's number.
std::int32_t CTheDocument::GetMatchImageNumber(const QString &rowId)
{
    const std::int32_t number = GetMatchTable().Lookup(rowId).number;
    return number == 0 ? -1 : number;
}

QString CTheDocument::GetMatchImageId(const QString &rowId)
{
    const std::int32_t number = GetMatchTable().Lookup(rowId).number;
    return number == 0 ? QString() : GetImageIdByNumber(number);
}

// Throws E_FAIL unless the row is matched with a folder, so ask IsMatchedWithFolder first when the
// kind is not known. GetMatchedSubjectId follows the same rule for subjects.
QString CTheDocument::GetMatchedFolderId(const QString &rowId)
{
    const CMatchTable::MATCH &row = GetMatchTable().Lookup(rowId);
    if (row.with.kind != CMatchTable::KindFolder)
        throw CMyException(E_FAIL, "E_FAIL", kMatchSource, 123);
    return row.with.id;
}

QString CTheDocument::GetMatchedSubjectId(const QString &rowId)
{
    const CMatchTable::MATCH &row = GetMatchTable().Lookup(rowId);
    if (row.with.kind != CMatchTable::KindSubject)
        throw CMyException(E_FAIL, "E_FAIL", kMatchSource, 132);
    return row.with.id;
}

// Unlike the folder and subject getters, this does not test the kind. Rows matched through
// MatchWithFolder or MatchWithSubject give a null text.
QString CTheDocument::GetMatchMiscText(const QString &rowId)
{
    return GetMatchTable().Lookup(rowId).with.text;
}

// Accepts two forms of reference: "@12" carries the number itself and gives 12, while other text
// is taken as an image id and resolved by the image service. Without that service the answer is 0,
// the number that stands for no image.
std::int32_t CTheDocument::GetImageReferenceNumber(const QString &reference)
{
    if (reference.startsWith(QLatin1Char('@')))
        return LeadingNumber(reference.mid(1));
    IJobImageTokens *images = GetImageTokens();
    return images ? images->GetImageNumber(reference) : 0;
}

bool CTheDocument::HasMatchForImage(const QString &reference)
{
    return GetMatchTable().FindImage(GetImageReferenceNumber(reference)).valid;
}

QString CTheDocument::GetMatchIdForImage(const QString &reference)
{
    CMatchTable &table = GetMatchTable();
    const CMatchTable::ITERATOR p = table.FindImage(GetImageReferenceNumber(reference));
    return p.valid ? table.GetAt(p).id : QString();
}

// ---- Changes ------------------------------------------------------------------------------

void CTheDocument::SetMatchTableLocked(bool locked)
{
    if (GetMatchTable().IsLocked() == locked)
        return;
    GetMatchTable().SetLocked(locked);
    MatchTableLockEvent event;
    Fire(&event);
    SetModified();
}

// Gives a row a match in one of three ways: an empty rowId appends a new row without an image, an
// unmatched row is filled, and a row that already has a match makes the matches shift forward. The
// first two fire the row's own event before MatchedWithEvent.
void CTheDocument::MatchWith(const QString &rowId, std::int32_t kind, const QString &objectId, const QString &text)
{
    CMatchTable &table = GetMatchTable();
    const CMatchTable::MATCHED_WITH with = MakeWith(kind, objectId, text);
    if (rowId.isEmpty()) {
        const CMatchTable::MATCH row = NewRow(0, with, 0);
        table.Add(row);
        MatchAddedEvent added(row.id, QString());
        Fire(&added);
        MatchedWithEvent matched(row.id);
        Fire(&matched);
        SetModified();
        return;
    }
    CMatchTable::MATCH row = table.Lookup(rowId);
    if (row.IsMatched()) {
        // The shift receives the row's position and the new match. Nothing is fired or marked
        // modified here on this path; ShiftContext gives the shift the means to do both.
        m_matchShifts.ShiftMatchesForward(table.Find(rowId), with);
        return;
    }
    row.with = with;
    table.Set(rowId, row);
    MatchChangedEvent changed(rowId);
    Fire(&changed);
    MatchedWithEvent matched(rowId);
    Fire(&matched);
    SetModified();
}

void CTheDocument::MatchWithFolder(const QString &rowId, const QString &folderId)
{
    MatchWith(rowId, CMatchTable::KindFolder, folderId, QString());
}

void CTheDocument::MatchWithSubject(const QString &rowId, const QString &subjectId)
{
    MatchWith(rowId, CMatchTable::KindSubject, subjectId, QString());
}

void CTheDocument::MatchWithMisc(const QString &rowId, const QString &text)
{
    MatchWith(rowId, CMatchTable::KindMisc, QString(), text);
}

void CTheDocument::SetMatchMiscText(const QString &rowId, const QString &text)
{
    CMatchTable::MATCH row = GetMatchTable().Lookup(rowId);
    row.with.text = text;
    GetMatchTable().Set(rowId, row);
    MatchChangedEvent changed(rowId);
    Fire(&changed);
    SetModified();
}

// Clears the match but keeps the row and its image number, so a row without an image stays behind
// as a blank one. RemoveAllBlankMatches can clear those away.
void CTheDocument::Unmatch(const QString &rowId)
{
    // Fired before anything changes, so a listener can still read the old match. The row is looked
    // up only afterwards, which picks up whatever a listener did to it in the meantime.
    UnmatchingWithEvent unmatching(rowId);
    Fire(&unmatching);
    CMatchTable::MATCH row = GetMatchTable().Lookup(rowId);
    row.with = CMatchTable::MATCHED_WITH();
    // Lock and primary describe the match, so they go with it, and so do the poses. Other flag
    // bits are kept.
    row.flags &= ~std::uint32_t(CMatchTable::FlagLock | CMatchTable::FlagPrimary);
    row.poses.clear();
    GetMatchTable().Set(rowId, row);
    MatchChangedEvent changed(rowId);
    Fire(&changed);
    SetModified();
}

void CTheDocument::UnmatchAll()
{
    // The ids are taken first: a sink may remove rows while it hears about one, and a row
    // that is gone by its turn has nothing left to clear.
    const ID_LIST ids = GetMatchIds();
    for (const QString &id : ids.ids) {
        if (GetMatchTable().Find(id).valid)
            Unmatch(id);
    }
    SetModified();
}

void CTheDocument::SetMatchLocked(const QString &rowId, bool locked)
{
    CMatchTable::MATCH row = GetMatchTable().Lookup(rowId);
    if (row.IsLocked() == locked)
        return;
    // Toggling is enough because the test above has shown that the bit differs from the wanted
    // state. Without that early return, locking a locked row would unlock it. SetMatchPrimary
    // relies on the same order.
    row.flags ^= CMatchTable::FlagLock;
    GetMatchTable().Set(rowId, row);
    MatchChangedEvent changed(rowId);
    Fire(&changed);
    SetModified();
}

void CTheDocument::SetMatchPrimary(const QString &rowId, bool primary)
{
    CMatchTable::MATCH row = GetMatchTable().Lookup(rowId);
    if (((row.flags & CMatchTable::FlagPrimary) != 0) == primary)
        return;
    row.flags ^= CMatchTable::FlagPrimary;
    GetMatchTable().Set(rowId, row);
    MatchChangedEvent changed(rowId);
    Fire(&changed);
    SetModified();
}

// Removes the row only when it has neither an image nor a match, and returns true only in that
// case. A row with just one of the two still holds information and stays.
bool CTheDocument::RemoveMatchIfBlank(const QString &rowId)
{
    const CMatchTable::MATCH &row = GetMatchTable().Lookup(rowId);
    if (row.number != 0 || row.IsMatched())
        return false;
    GetMatchTable().Remove(rowId);
    MatchRemovedEvent removed(rowId);
    Fire(&removed);
    SetModified();
    return true;
}

void CTheDocument::RemoveAllBlankMatches()
{
    CMatchTable &table = GetMatchTable();
    bool removed = false;
    for (CMatchTable::ITERATOR p = table.Begin(); p.valid;) {
        // The successor is taken before the row may be removed, because RemoveAt would leave p
        // with nothing to step on from.
        const CMatchTable::ITERATOR next = table.Next(p);
        const CMatchTable::MATCH &row = table.GetAt(p);
        if (row.number == 0 && !row.IsMatched()) {
            // Copied because row refers into the table and must not be read after RemoveAt, while
            // the event still needs the id.
            const QString id = row.id;
            table.RemoveAt(p);
            MatchRemovedEvent event(id);
            Fire(&event);
            removed = true;
        }
        p = next;
    }
    if (removed)
        SetModified();
}

// Rebuilds the table with one unmatched row per image, in the images list's order. Existing
// matches are lost, and no row events are fired, only the modified flag is set.
void CTheDocument::ResetMatchTable()
{
    CMatchTable &table = GetMatchTable();
    table.RemoveAll();
    // The cast gives null both when no look-up is installed and when it cannot list its images.
    // The table then stays empty.
    if (auto *images = dynamic_cast<IJobImageNumbering *>(GetImageLookup())) {
        for (const std::int32_t number : images->GetImageNumbers())
            table.Add(NewRow(number, CMatchTable::MATCHED_WITH(), 0));
    }
    SetModified();
}

// ---- Placement hooks ------------------------------------------------------------------------

void CTheDocument::AddImageToMatchTable(std::int32_t number)
{
    CMatchTable &table = GetMatchTable();
    CMatchTable::ITERATOR p = table.FindImageInList(number);
    // The search may stop at a higher number, so the number is compared as well. An image that
    // already has its row causes only a change event, and no second row is made.
    if (p.valid && table.GetAt(p).number == number) {
        MatchChangedEvent changed(table.GetAt(p).id);
        Fire(&changed);
    } else {
        // Back over the rows without an image in front of the next higher number, so the
        // image fills the first of them.
        for (CMatchTable::ITERATOR prev = table.Prev(p); prev.valid && table.GetAt(prev).number == 0;
             prev = table.Prev(p))
            p = prev;
        if (!p.valid) {
            const CMatchTable::MATCH row = NewRow(number, CMatchTable::MATCHED_WITH(), 0);
            table.Add(row);
            MatchAddedEvent added(row.id, QString());
            Fire(&added);
        } else {
            CMatchTable::MATCH row = table.GetAt(p);
            // The row may already be matched: an image arriving here completes a folder or subject
            // that was waiting for one. MatchImageNumber is stricter and reuses only rows without
            // a match.
            if (row.number == 0) {
                row.number = number;
                table.SetAt(p, row);
                MatchChangedEvent changed(row.id);
                // Shifting would give this row another image. A locked row must keep its pairing,
                // so a new row goes in front of it even when m_insertMatchRows is off.
                Fire(&changed);
            } else if (m_insertMatchRows || row.IsLocked()) {
                const CMatchTable::MATCH inserted = NewRow(number, CMatchTable::MATCHED_WITH(), 0);
                table.InsertBefore(p, inserted);
                MatchAddedEvent added(inserted.id, row.id);
                Fire(&added);
            } else {
                m_matchShifts.ShiftImagesRight(p, number);
            }
        }
    }
    // Fired in each of the branches above and after the row events, so a listener that looks up
    // the image finds its row in place.
    MatchImageAddedEvent imageAdded(number);
    Fire(&imageAdded);
    SetModified();
}

void CTheDocument::NotifyMatchImageChanged(std::int32_t number)
{
    CMatchTable &table = GetMatchTable();
    const CMatchTable::ITERATOR p = table.FindImage(number);
    if (!p.valid)
        return;
    MatchChangedEvent changed(table.GetAt(p).id);
    Fire(&changed);
    SetModified();
}

// A matched row outlives its image: it stays with number 0, ready for a later image. An unmatched
// row would be blank and is removed. A number without a row is ignored.
void CTheDocument::RemoveImageFromMatchTable(std::int32_t number)
{
    CMatchTable &table = GetMatchTable();
    const CMatchTable::ITERATOR p = table.FindImage(number);
    if (!p.valid)
        return;
    CMatchTable::MATCH row = table.GetAt(p);
    if (row.IsMatched()) {
        row.number = 0;
        table.SetAt(p, row);
        MatchChangedEvent changed(row.id);
        Fire(&changed);
    } else {
        table.RemoveAt(p);
        MatchRemovedEvent removed(row.id);
        Fire(&removed);
    }
    SetModified();
}

void CTheDocument::ChangeMatchImageNumber(std::int32_t newNumber, std::int32_t oldNumber)
{
    CMatchTable &table = GetMatchTable();
    const CMatchTable::ITERATOR p = table.FindImage(oldNumber);
    if (!p.valid)
        return;
    CMatchTable::MATCH row = table.GetAt(p);
    row.number = newNumber;
    table.SetAt(p, row);
    MatchChangedEvent changed(row.id);
    Fire(&changed);
    SetModified();
}

// Numbers the rows that have an image 1, 2, 3 in table order and skips the others, so 4, none, 9
// becomes 1, none, 2. The table's order does not change.
void CTheDocument::RenumberMatchImages()
{
    CMatchTable &table = GetMatchTable();
    std::int32_t next = 1;
    // Ids are kept rather than iterators, because listeners run during the second loop and may
    // change the table.
    std::vector<QString> changed;
    for (CMatchTable::ITERATOR p = table.Begin(); p.valid; p = table.Next(p)) {
        // Edited through a reference, without SetAt, so the number index is out of date until
        // ReindexImageNumbers runs after the loop.
        CMatchTable::MATCH &row = table.GetAt(p);
        if (row.number != 0) {
            row.number = next++;
            changed.push_back(row.id);
        }
    }
    // The index is rebuilt before anyone hears of the change, so a sink that looks rows up
    // by number during the bracket finds the new numbers.
    table.ReindexImageNumbers();
    MatchMultipleBeginEvent begin;
    Fire(&begin);
    for (const QString &id : changed) {
        MatchChangedEvent event(id);
        Fire(&event);
    }
    MatchMultipleEndEvent end;
    Fire(&end);
    SetModified();
}

// ---- Matching by number ---------------------------------------------------------------------

void CTheDocument::MatchImageNumber(std::int32_t number, const CMatchTable::MATCHED_WITH &with, bool lock)
{
    CMatchTable &table = GetMatchTable();
    CMatchTable::ITERATOR p = table.FindImageInList(number);
    if (p.valid && table.GetAt(p).number == number) {
        CMatchTable::MATCH row = table.GetAt(p);
        // Only the lock bit is replaced, so primary and the poses survive on a row that already
        // has the image. Passing lock as false therefore also unlocks a locked row.
        row.flags = (row.flags & ~std::uint32_t(CMatchTable::FlagLock)) | (lock ? CMatchTable::FlagLock : 0u);
        row.with = with;
        table.SetAt(p, row);
        MatchChangedEvent changed(row.id);
        Fire(&changed);
        SetModified();
        return;
    }
    const auto blank = [&](const CMatchTable::ITERATOR &at) {
        const CMatchTable::MATCH &row = table.GetAt(at);
        return row.number == 0 && !row.IsMatched();
    };
    // Stops at a row that has a match, even one without an image. With rows 3, a matched row
    // without image, 7, number 5 gets a new row before 7 and the waiting match is left alone.
    for (CMatchTable::ITERATOR prev = table.Prev(p); prev.valid && blank(prev); prev = table.Prev(p))
        p = prev;
    const std::uint32_t flags = lock ? CMatchTable::FlagLock : 0u;
    if (!p.valid) {
        const CMatchTable::MATCH row = NewRow(number, with, flags);
        table.Add(row);
        MatchAddedEvent added(row.id, QString());
        Fire(&added);
    } else if (!blank(p)) {
        const QString before = table.GetAt(p).id;
        const CMatchTable::MATCH row = NewRow(number, with, flags);
        table.InsertBefore(p, row);
        MatchAddedEvent added(row.id, before);
        Fire(&added);
    } else {
        CMatchTable::MATCH row = table.GetAt(p);
        row.number = number;
        row.with = with;
        // A reused blank row may still carry old flags and poses, so both are reset to what a new
        // row would have.
        row.flags = flags;
        row.poses.clear();
        table.SetAt(p, row);
        MatchChangedEvent changed(row.id);
        Fire(&changed);
    }
    SetModified();
}

// Passes lock as false, so the wrappers below leave the image's row unlocked even if it was locked
// before.
void CTheDocument::MatchImageNumberWith(std::int32_t number, std::int32_t kind, const QString &objectId,
                                        const QString &text)
{
    MatchImageNumber(number, MakeWith(kind, objectId, text), false);
}

void CTheDocument::MatchImageNumberWithFolder(std::int32_t number, const QString &folderId)
{
    MatchImageNumberWith(number, CMatchTable::KindFolder, folderId, QString());
}

void CTheDocument::MatchImageNumberWithSubject(std::int32_t number, const QString &subjectId)
{
    MatchImageNumberWith(number, CMatchTable::KindSubject, subjectId, QString());
}

void CTheDocument::MatchImageNumberWithMisc(std::int32_t number, const QString &text)
{
    MatchImageNumberWith(number, CMatchTable::KindMisc, QString(), text);
}

// The document's side of the match and image shifts: its events, its modified flag and
// fresh row ids.
#include "document/Document.h"
#include "document/MatchShifts.h"

namespace {

class DocumentShiftContext : public MatchShiftContext
{
public:
    explicit DocumentShiftContext(CTheDocument &doc) : m_doc(doc) {}
    void FireMatchEvent(Event &event) override { m_doc.Fire(&event); }
    void MarkModified() override { m_doc.SetModified(); }
    QString NewRowId() override { return NewObjectIDText(); }

private:
    CTheDocument &m_doc;
};

} // namespace

#define QV_WITH_SHIFTS(expr)                                                                        \
    DocumentShiftContext context(*this);                                                           \
    CMatchShifts shifts(m_collections.matchTable, context);                                        \
    return shifts.expr

void CTheDocument::ShiftMatchesForward(CMatchTable::ITERATOR position, const CMatchTable::MATCHED_WITH &with)
{
    QV_WITH_SHIFTS(ShiftMatchesForward(position, with));
}

void CTheDocument::ShiftMatchesBack(CMatchTable::ITERATOR position, const CMatchTable::MATCHED_WITH &with)
{
    QV_WITH_SHIFTS(ShiftMatchesBack(position, with));
}

void CTheDocument::ShiftImagesRight(CMatchTable::ITERATOR position, std::int32_t number)
{
    QV_WITH_SHIFTS(ShiftImagesRight(position, number));
}

bool CTheDocument::CanMoveMatchesRightAt(const CMatchTable::ITERATOR &position)
{
    QV_WITH_SHIFTS(CanMoveMatchesRightAt(position));
}

bool CTheDocument::CanMoveMatchesLeftAt(const CMatchTable::ITERATOR &position)
{
    QV_WITH_SHIFTS(CanMoveMatchesLeftAt(position));
}

bool CTheDocument::MoveMatchesRightAt(const CMatchTable::ITERATOR &position)
{
    QV_WITH_SHIFTS(MoveMatchesRightAt(position));
}

bool CTheDocument::MoveMatchesLeftAt(const CMatchTable::ITERATOR &position)
{
    QV_WITH_SHIFTS(MoveMatchesLeftAt(position));
}

bool CTheDocument::MoveMatchesRightFrom(const QString &rowId)
{
    QV_WITH_SHIFTS(MoveMatchesRightFrom(rowId));
}

bool CTheDocument::MoveMatchesLeftFrom(const QString &rowId)
{
    QV_WITH_SHIFTS(MoveMatchesLeftFrom(rowId));
}

bool CTheDocument::SlideMatchesRight(const QString &rowId)
{
    QV_WITH_SHIFTS(SlideMatchesRight(rowId));
}

bool CTheDocument::SlideMatchesLeft(const QString &rowId)
{
    QV_WITH_SHIFTS(SlideMatchesLeft(rowId));
}

bool CTheDocument::CanMoveMatchesRightFrom(const QString &rowId)
{
    QV_WITH_SHIFTS(CanMoveMatchesRightFrom(rowId));
}

bool CTheDocument::CanMoveMatchesLeftFrom(const QString &rowId)
{
    QV_WITH_SHIFTS(CanMoveMatchesLeftFrom(rowId));
}

bool CTheDocument::CanSlideMatchesRight(const QString &rowId)
{
    QV_WITH_SHIFTS(CanSlideMatchesRight(rowId));
}

bool CTheDocument::CanSlideMatchesLeft(const QString &rowId)
{
    QV_WITH_SHIFTS(CanSlideMatchesLeft(rowId));
}

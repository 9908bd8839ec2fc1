// The document's side of the match and image shifts: its events, its modified flag and
// fresh row ids.
#include "document/Document.h"

#include "common/ObjectID.h"

void CTheDocument::ShiftContext::FireMatchEvent(Event &event)
{
    m_doc.Fire(&event);
}

void CTheDocument::ShiftContext::MarkModified()
{
    m_doc.SetModified();
}

QString CTheDocument::ShiftContext::NewRowId()
{
    return NewObjectIDText();
}

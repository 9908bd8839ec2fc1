#include "document/DocumentUser.h"

#include "document/Document.h"

CTheDocumentUser::CTheDocumentUser(CTheDocument *doc) : m_doc(doc)
{
    // A failing attach leaves the source side undone (Attach's own rule) and the exception
    // unwinds this constructor, so no half-bound user survives.
    if (m_doc)
        m_doc->Attach(this);
}

CTheDocumentUser::~CTheDocumentUser()
{
    if (m_doc)
        m_doc->Detach(this);
}

void CTheDocumentUser::OnAttached(EventSource *) {}

void CTheDocumentUser::OnDetached(EventSource *) {}

int32_t CTheDocumentUser::OnEvent(EventSource *, Event *)
{
    return 0;
}

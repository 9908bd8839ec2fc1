#pragma once
// Base of every frame, view, dialog and page that follows the job: it is attached to the
// document's events from its construction to its destruction. A user destroyed while an
// event is being delivered is detached safely by the event source (the entry is nulled and
// compacted when the delivery ends).

#include "common/Events.h"

class CTheDocument;

class CTheDocumentUser : public EventSink
{
public:
    /// doc may be null: the object then follows nothing.
    explicit CTheDocumentUser(CTheDocument *doc);
    ~CTheDocumentUser() override;

    CTheDocument *GetDocument() const { return m_doc; }

    void OnAttached(EventSource *source) override;
    void OnDetached(EventSource *source) override;
    int32_t OnEvent(EventSource *source, Event *event) override;

private:
    CTheDocument *m_doc;
};

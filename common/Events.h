#pragma once
// The program's synchronous observer mechanism.
//
// A raiser builds an event object (a class derived from Event) on its own stack and
// hands it to EventSource::Fire; every attached EventSink gets it through OnEvent, in
// attach order, before Fire returns. Sinks tell events apart by their exact run-time
// type (typeid), never by a downcast that would also accept derived classes; request
// events are answered by writing into the event, which is why Fire takes a non-const
// pointer.
//
// Threads: sources and sinks belong to the UI thread. There is no locking; workers
// never fire or attach, they post a queued call to the UI thread instead.
//
// Ownership: neither side owns the other. Each side detaches the other when it is
// destroyed, so a sink never has to detach itself explicitly. A source must not be
// destroyed from inside one of its own deliveries.

#include <cstdint>
#include <typeinfo>
#include <vector>

class EventSink;

/// Base of every event. Concrete events add their payload as plain members.
class Event
{
public:
    virtual ~Event();
};

/// True when the event's run-time class is exactly E (a class derived from E does not count).
template <class E>
bool IsEventOf(const Event *event)
{
    return event != nullptr && typeid(*event) == typeid(E);
}

/// The payload of an event known to be exactly of class E, or null.
template <class E>
E *EventAs(Event *event)
{
    return IsEventOf<E>(event) ? static_cast<E *>(event) : nullptr;
}

/// Something that announces changes to attached sinks.
class EventSource
{
public:
    EventSource() = default;
    EventSource(const EventSource &) = delete;
    EventSource &operator=(const EventSource &) = delete;
    /// Detaches every sink (each gets OnDetached once per attachment).
    virtual ~EventSource();

    /// Appends the sink; attaching the same sink twice makes it receive every event twice.
    /// Exceptions from the sink's OnAttached propagate with the attachment complete.
    void Attach(EventSink *sink);
    /// Removes one attachment of the sink; false (and nothing changes) when the pointer is
    /// null or the sink is not attached.
    bool Detach(EventSink *sink);
    void DetachAll();
    /// Delivers the event to every attached sink, in attach order. Sinks attached during the
    /// delivery receive it too; sinks detached before their turn do not. An exception thrown
    /// by a sink is discarded and delivery goes on.
    void Fire(Event *event);

    /// The attachment vector; it holds null entries only while a delivery is running.
    const std::vector<EventSink *> &Sinks() const { return sinks; }
    /// Number of Fire calls currently running on this source.
    int32_t Depth() const { return depth; }
    /// Entries set to null since the last compaction.
    int32_t Nulled() const { return nulled; }

private:
    void Compact();

    std::vector<EventSink *> sinks;
    int32_t depth = 0;
    int32_t nulled = 0;
};

/// Something that listens to one or more sources. Derive from it (alongside a widget base
/// class where needed) and override OnEvent.
class EventSink
{
public:
    EventSink() = default;
    EventSink(const EventSink &) = delete;
    EventSink &operator=(const EventSink &) = delete;
    /// Detaches from every source, in the order of Sources(). By then the object is reduced
    /// to this base, so only the base OnDetached runs.
    virtual ~EventSink();

    /// Called after the sink has been attached to the source.
    virtual void OnAttached(EventSource *source);
    /// Called while the sink is being detached from the source.
    virtual void OnDetached(EventSource *source);
    /// The handler; the source ignores the result.
    virtual int32_t OnEvent(EventSource *source, Event *event);

    /// The sink's half of attaching: records the source, then calls OnAttached.
    /// Called only by EventSource::Attach.
    bool AddSource(EventSource *source);
    /// The sink's half of detaching: calls OnDetached, then forgets the first occurrence of
    /// the source. False, with nothing done, when the source is not recorded.
    /// Called only by EventSource::Detach and DetachAll.
    bool RemoveSource(EventSource *source);
    /// Detaches from every source this sink is attached to.
    void DetachAll();

    const std::vector<EventSource *> &Sources() const { return sources; }

private:
    friend class EventSource;
    std::vector<EventSource *> sources;
};

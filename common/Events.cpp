#include "common/Events.h"

#include <algorithm>
#include <new>

Event::~Event() = default;

EventSource::~EventSource()
{
    DetachAll();
}

void EventSource::Attach(EventSink *sink)
{
    if (!sink)
        return;
    sinks.push_back(sink);
    const size_t recorded = sink->sources.size();
    try {
        sink->AddSource(this);
    } catch (const std::bad_alloc &) {
        // Undo our half only when the sink could not record us; once it has, the
        // attachment is complete on both sides and stays so.
        if (sink->sources.size() == recorded)
            sinks.pop_back();
        throw;
    }
}

bool EventSource::Detach(EventSink *sink)
{
    if (!sink)
        return false;
    auto it = std::find(sinks.begin(), sinks.end(), sink);
    if (it == sinks.end())
        return false;
    const auto index = it - sinks.begin();
    sink->RemoveSource(this);
    // OnDetached may have changed the vector; address the entry by position again.
    if (static_cast<size_t>(index) >= sinks.size() || sinks[index] != sink) {
        it = std::find(sinks.begin(), sinks.end(), sink);
        if (it == sinks.end())
            return true;
    } else {
        it = sinks.begin() + index;
    }
    if (depth > 0) {
        *it = nullptr;
        ++nulled;
    } else {
        sinks.erase(it);
    }
    return true;
}

void EventSource::DetachAll()
{
    for (size_t i = 0; i < sinks.size(); ++i) {
        EventSink *sink = sinks[i];
        if (!sink)
            continue;
        sink->RemoveSource(this);
        // The hook may have moved the storage; only the entry's value matters.
        if (i < sinks.size() && sinks[i] == sink) {
            sinks[i] = nullptr;
            ++nulled;
        }
    }
    if (depth == 0) {
        sinks.clear();
        nulled = 0;
    }
}

void EventSource::Fire(Event *event)
{
    ++depth;
    // By position, re-reading the size on each step: handlers may attach sinks (moving
    // the storage) or detach them (leaving null entries until the outermost pass ends).
    for (size_t i = 0; i < sinks.size();) {
        EventSink *sink = sinks[i++];
        if (!sink)
            continue;
        try {
            sink->OnEvent(this, event);
        } catch (...) {
            // One failing listener must not keep the others from hearing about the change.
        }
    }
    --depth;
    if (depth == 0 && nulled > 0)
        Compact();
}

void EventSource::Compact()
{
    sinks.erase(std::remove(sinks.begin(), sinks.end(), nullptr), sinks.end());
    nulled = 0;
}

EventSink::~EventSink()
{
    DetachAll();
}

void EventSink::OnAttached(EventSource *) {}

void EventSink::OnDetached(EventSource *) {}

int32_t EventSink::OnEvent(EventSource *, Event *)
{
    return 0;
}

bool EventSink::AddSource(EventSource *source)
{
    sources.push_back(source);
    OnAttached(source);
    return true;
}

bool EventSink::RemoveSource(EventSource *source)
{
    auto it = std::find(sources.begin(), sources.end(), source);
    if (it == sources.end())
        return false;
    OnDetached(source);
    // The hook may have changed our list; erase the first occurrence as it is now.
    it = std::find(sources.begin(), sources.end(), source);
    if (it != sources.end())
        sources.erase(it);
    return true;
}

void EventSink::DetachAll()
{
    while (!sources.empty()) {
        EventSource *source = sources.front();
        if (!source->Detach(this)) {
            // The two sides disagree; forget the source so the loop ends.
            sources.erase(sources.begin());
        }
    }
}

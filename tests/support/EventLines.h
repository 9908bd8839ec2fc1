#pragma once
// A test's record of the events a source fires: one line for each event of the kinds it is
// told to record, in firing order. A kind is an exact event class (IsEventOf), so an event of
// a derived class is not its base's kind; the first kind told that matches an event takes it.
// The log attaches to the source given to its constructor (or is attached by the test); the
// sink base detaches it from every source when it goes.
#include "common/Events.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

class EventLines : public EventSink
{
public:
    EventLines() = default;
    explicit EventLines(EventSource &source) { source.Attach(this); }

    /// Events of class E are recorded as `line`.
    template <class E>
    EventLines &Record(const QString &line)
    {
        return Record<E>([line](E &) { return line; });
    }

    /// Events of class E are recorded as what `describe` (QString(E &)) writes for each.
    template <class E, class Describe, std::enable_if_t<std::is_invocable_v<Describe, E &>, int> = 0>
    EventLines &Record(Describe describe)
    {
        m_kinds.push_back({[](Event *e) { return IsEventOf<E>(e); },
                           [this, describe](Event *e) { lines << describe(*static_cast<E *>(e)); }});
        return *this;
    }

    /// Runs `action` (void(E &)) for each event of class E and records nothing for it.
    template <class E, class Action>
    EventLines &On(Action action)
    {
        m_kinds.push_back(
            {[](Event *e) { return IsEventOf<E>(e); }, [action](Event *e) { action(*static_cast<E *>(e)); }});
        return *this;
    }

    /// Events of no kind told are recorded as `line`; without this they pass unrecorded.
    EventLines &RecordOthers(const QString &line)
    {
        m_others = [line](Event &) { return line; };
        return *this;
    }

    /// Events of no kind told are recorded as their class name (EventClassName).
    EventLines &RecordOtherClassNames()
    {
        m_others = [](Event &e) { return QString::fromLatin1(typeid(e).name()); };
        return *this;
    }

    std::int32_t OnEvent(EventSource *, Event *event) override
    {
        for (const Kind &kind : m_kinds)
            if (kind.matches(event)) {
                kind.take(event);
                return 0;
            }
        if (m_others)
            lines << m_others(*event);
        return 0;
    }

    QStringList lines;

private:
    struct Kind {
        std::function<bool(Event *)> matches;
        std::function<void(Event *)> take;
    };
    std::vector<Kind> m_kinds;
    std::function<QString(Event &)> m_others;
};

/// The class name RecordOtherClassNames records for events of class E.
template <class E>
QString EventClassName()
{
    return QString::fromLatin1(typeid(E).name());
}

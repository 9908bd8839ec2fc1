/*
 * Checks the order and lifetime rules of event delivery between EventSource and EventSink. Fire
 * calls the attached sinks in order, and a handler may attach, detach, destroy sinks or fire again
 * meanwhile. A slot emptied during a pass stays as a null hole until the outermost Fire ends, so
 * positions do not shift under a running pass. The delivery table scripts one such action per case
 * and compares the log of what the sinks saw; the tests after it cover attachment bookkeeping and
 * event types.
 */
#include "common/Events.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace {

struct PingEvent : Event
{
    int value = 0;
};
// Adds nothing to its base; it exists to show that event types are matched exactly.
struct DerivedPingEvent : PingEvent
{};

// Shared by all Recorders, so the order of calls across sinks can be read from one string.
std::string g_log;

// A sink that logs what it receives and runs a scripted action on its first event.
class Recorder : public EventSink
{
public:
    explicit Recorder(char name) : name(name) {}
    // Detaching has to happen here and not be left to the base destructor: by then the Recorder
    // part is gone and its OnDetached could no longer be called.
    ~Recorder() override { DetachAll(); }

    int32_t OnEvent(EventSource *source, Event *event) override
    {
        auto *ping = EventAs<PingEvent>(event);
        g_log += name;
        if (ping)
            g_log += std::to_string(ping->value);
        if (action && !acted) {
            // Set before the action runs. An action that fires again comes back to this sink, and
            // with the flag still false it would call itself without end.
            acted = true;
            action(source, event);
        }
        return 1;
    }
    void OnAttached(EventSource *) override { g_log += std::string("+") + name; }
    void OnDetached(EventSource *) override { g_log += std::string("-") + name; }

    char name;
    bool acted = false;
    std::function<void(EventSource *, Event *)> action;
};

// Draws the slots in order, with a dot for a hole. The cast holds only for sources whose sinks are
// all Recorders.
std::string Names(const EventSource &source)
{
    std::string out;
    for (EventSink *sink : source.Sinks())
        out += sink ? static_cast<Recorder *>(sink)->name : '.';
    return out;
}

// The sinks are declared after the source and so are destroyed before it; each one can still
// detach from a living source.
struct Fixture
{
    EventSource source;
    std::map<char, std::unique_ptr<Recorder>> sinks;
    Recorder &Make(char c)
    {
        auto &slot = sinks[c];
        // A Recorder already stored under this letter is destroyed here, which detaches it.
        slot = std::make_unique<Recorder>(c);
        return *slot;
    }
    Recorder &AttachNew(char c)
    {
        Recorder &r = Make(c);
        source.Attach(&r);
        return r;
    }
    void Abc()
    {
        AttachNew('A');
        AttachNew('B');
        AttachNew('C');
    }
    void Fire(int value)
    {
        // The event lives on the stack: delivery is finished when Fire returns, and a sink must
        // not keep the pointer.
        PingEvent e;
        e.value = value;
        source.Fire(&e);
    }
};

struct DeliveryCase
{
    const char *name;
    std::function<void(Fixture &)> arrange; // attaches sinks, scripts their actions
    std::string log;                        // what the sinks saw during one Fire(1)
    std::string after;                      // the source's sinks after Fire returns
};

class EventDelivery : public ::testing::TestWithParam<DeliveryCase>
{};

TEST_P(EventDelivery, FollowsDeliveryRules)
{
    const DeliveryCase &c = GetParam();
    Fixture f;
    c.arrange(f);
    // Cleared after the setup, so the "+A+B+C" of attaching is not part of the expected log.
    g_log.clear();
    EXPECT_NO_THROW(f.Fire(1));
    EXPECT_EQ(g_log, c.log);
    EXPECT_EQ(Names(f.source), c.after);
    // Back at depth 0 with no holes: the cleanup has run even when a handler threw.
    EXPECT_EQ(f.source.Depth(), 0);
    EXPECT_EQ(f.source.Nulled(), 0);
}

const DeliveryCase kDeliveryCases[] = {
    {"NoSinks", [](Fixture &) {}, "", ""},
    {"AttachOrder", [](Fixture &f) { f.Abc(); }, "A1B1C1", "ABC"},
    {"ThrowingSinkDoesNotStopDelivery",
     [](Fixture &f) {
         f.Abc();
         // The Recorder logs before it runs its action, so B1 appears although B throws.
         f.sinks['B']->action = [](EventSource *, Event *) { throw std::runtime_error("boom"); };
     },
     "A1B1C1", "ABC"},
    {"NonStdExceptionIsSwallowedToo",
     [](Fixture &f) {
         f.Abc();
         f.sinks['A']->action = [](EventSource *, Event *) { throw 42; };
     },
     "A1B1C1", "ABC"},
    {"DetachLaterSinkSkipsIt",
     [](Fixture &f) {
         f.Abc();
         // C's slot is emptied during A's turn. "-C" is logged at once, and the pass skips the
         // hole when it gets there.
         f.sinks['A']->action = [&f](EventSource *s, Event *) { s->Detach(f.sinks['C'].get()); };
     },
     "A1-CB1", "AB"},
    {"DetachEarlierSinkAfterItsTurn",
     [](Fixture &f) {
         f.Abc();
         // Removing an earlier slot right away would shift the list under the running pass; the
         // hole keeps the positions fixed.
         f.sinks['C']->action = [&f](EventSource *s, Event *) { s->Detach(f.sinks['A'].get()); };
     },
     "A1B1C1-A", "BC"},
    {"SinkDetachesItself",
     [](Fixture &f) {
         f.Abc();
         f.sinks['B']->action = [&f](EventSource *s, Event *) { s->Detach(f.sinks['B'].get()); };
     },
     "A1B1-BC1", "AC"},
    {"SinkDestroyedDuringDeliveryIsSkipped",
     [](Fixture &f) {
         f.Abc();
         // A view closing because of the event it is about to receive.
         f.sinks['A']->action = [&f](EventSource *, Event *) { f.sinks['B'].reset(); };
     },
     "A1-BC1", "AC"},
    {"AttachDuringDeliveryReceivesSameEvent",
     [](Fixture &f) {
         f.Abc();
         Recorder &d = f.Make('D');
         // The new sink goes to the end of the list, and the pass reads on into slots added while
         // it runs, so D gets the event that was already under way.
         f.sinks['B']->action = [&d](EventSource *s, Event *) { s->Attach(&d); };
     },
     "A1B1+DC1D1", "ABCD"},
    {"ReattachedSinkHearsAgainAtEnd",
     [](Fixture &f) {
         f.Abc();
         // A's old slot becomes a hole and A gets a new one at the end: hole, B, C, A. The pass
         // reaches it there, and the acted flag stops the action from repeating.
         f.sinks['A']->action = [&f](EventSource *s, Event *) {
             s->Detach(f.sinks['A'].get());
             s->Attach(f.sinks['A'].get());
         };
     },
     "A1-A+AB1C1A1", "BCA"},
    {"NestedFireReachesEveryoneFirst",
     [](Fixture &f) {
         f.Abc();
         // The inner event goes through all three sinks inside A's turn, so B and C see 2 before
         // they see 1.
         f.sinks['A']->action = [](EventSource *s, Event *) {
             PingEvent inner;
             inner.value = 2;
             s->Fire(&inner);
         };
     },
     "A1A2B2C2B1C1", "ABC"},
    {"DetachInNestedFireStaysNullUntilOuterEnds",
     [](Fixture &f) {
         f.Abc();
         f.sinks['A']->action = [](EventSource *s, Event *) {
             PingEvent inner;
             inner.value = 2;
             s->Fire(&inner);
             // The inner pass is over but the outer one runs: C's slot must still be a hole.
             g_log += '[';
             // Read between the two passes. Closing the hole when the inner pass ends would change
             // the list the outer pass is still walking.
             g_log += Names(*s);
             g_log += ']';
         };
         // B's first event is the inner one, so C is detached during the inner pass and receives
         // neither 2 nor 1.
         f.sinks['B']->action = [&f](EventSource *s, Event *) { s->Detach(f.sinks['C'].get()); };
     },
     "A1A2B2-C[AB.]B1", "AB"},
    {"DetachAllFromHandler",
     [](Fixture &f) {
         f.Abc();
         f.sinks['A']->action = [](EventSource *s, Event *) { s->DetachAll(); };
     },
     "A1-A-B-C", ""},
    {"DetachAllThenAttachNewSinkStillDelivers",
     [](Fixture &f) {
         f.Abc();
         Recorder &d = f.Make('D');
         f.sinks['A']->action = [&d](EventSource *s, Event *) {
             // The three slots become holes and D is added as the fourth. Emptying the list
             // outright would put D in the first slot, which the pass has already gone by.
             s->DetachAll();
             s->Attach(&d);
         };
     },
     "A1-A-B-C+DD1", "D"},
    {"SameSinkTwiceHearsTwice",
     [](Fixture &f) {
         Recorder &a = f.AttachNew('A');
         // Attachments are not merged: the second one takes a slot of its own.
         f.source.Attach(&a);
     },
     "A1A1", "AA"},
};

// The case names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rules, EventDelivery, ::testing::ValuesIn(kDeliveryCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(EventSource, DetachRefusesUnknownAndNull)
{
    EventSource source;
    Recorder a('A');
    EXPECT_FALSE(source.Detach(nullptr));
    EXPECT_FALSE(source.Detach(&a));
    source.Attach(&a);
    source.Attach(&a);
    // Takes off one of the two attachments, on both sides: one slot remains in the source and one
    // record in the sink.
    EXPECT_TRUE(source.Detach(&a));
    ASSERT_EQ(source.Sinks().size(), 1u);
    EXPECT_EQ(a.Sources().size(), 1u);
    EXPECT_TRUE(source.Detach(&a));
    EXPECT_FALSE(source.Detach(&a));
    EXPECT_TRUE(a.Sources().empty());
}

TEST(EventSource, DestroyingSinkDetachesFromEverySource)
{
    EventSource s1, s2;
    std::vector<EventSource *> detachedFrom;
    // Has no destructor of its own. When the base destructor detaches it, the Probe part no longer
    // exists and the virtual call ends in the base class.
    struct Probe : EventSink
    {
        std::vector<EventSource *> *out;
        void OnDetached(EventSource *s) override { out->push_back(s); }
    };
    {
        auto probe = std::make_unique<Probe>();
        probe->out = &detachedFrom;
        s2.Attach(probe.get());
        s1.Attach(probe.get());
        // Without an explicit DetachAll in the derived destructor, only the base hook runs.
    }
    EXPECT_TRUE(s1.Sinks().empty());
    EXPECT_TRUE(s2.Sinks().empty());
    EXPECT_TRUE(detachedFrom.empty());
}

TEST(EventSource, DestroyingSourceCallsOnDetachedPerAttachment)
{
    Recorder a('A'), b('B');
    g_log.clear();
    {
        // Declared in an inner scope so that it dies before the sinks, which then must not keep a
        // pointer to it.
        EventSource source;
        source.Attach(&a);
        source.Attach(&b);
        source.Attach(&a);
    }
    // The hooks run in order of attachment, and A hears twice because it was attached twice.
    EXPECT_EQ(g_log, "+A+B+A-A-B-A");
    EXPECT_TRUE(a.Sources().empty());
    EXPECT_TRUE(b.Sources().empty());
}

TEST(EventSource, ExactTypeIdentification)
{
    PingEvent base;
    DerivedPingEvent derived;
    EXPECT_TRUE(IsEventOf<PingEvent>(&base));
    // A dynamic_cast would accept the derived event here. A handler for the base type therefore
    // does not receive derived ones.
    EXPECT_FALSE(IsEventOf<PingEvent>(&derived));
    EXPECT_EQ(EventAs<PingEvent>(&derived), nullptr);
    EXPECT_EQ(EventAs<DerivedPingEvent>(&derived), &derived);
    EXPECT_FALSE(IsEventOf<PingEvent>(nullptr));
}

TEST(EventSource, RequestEventIsAnsweredThroughThePointer)
{
    struct Question : Event
    {
        int answer = 0;
    };
    struct Answerer : EventSink
    {
        int32_t OnEvent(EventSource *, Event *e) override
        {
            if (auto *q = EventAs<Question>(e))
                q->answer = 42;
            // The answer travels in the event itself, not in this return value.
            return 0;
        }
    } answerer;
    EventSource source;
    source.Attach(&answerer);
    Question q;
    source.Fire(&q);
    EXPECT_EQ(q.answer, 42);
}

TEST(EventSource, OnAttachedExceptionLeavesAttachmentComplete)
{
    struct Refuser : EventSink
    {
        // The hook runs after both sides have recorded each other. Its exception reaches the
        // caller of Attach, unlike one thrown from OnEvent, which Fire swallows, and the caller
        // has to know that the sink is attached all the same.
        void OnAttached(EventSource *) override { throw std::runtime_error("no"); }
    } refuser;
    EventSource source;
    EXPECT_THROW(source.Attach(&refuser), std::runtime_error);
    EXPECT_EQ(source.Sinks().size(), 1u);
    EXPECT_EQ(refuser.Sources().size(), 1u);
}

TEST(EventSource, OutOfMemoryAfterSinkRecordedKeepsAttachment)
{
    // Once the sink has recorded the source the attachment is complete on both sides;
    // only a failure before that may undo the source's half.
    struct Thrower : EventSink
    {
        void OnAttached(EventSource *) override { throw std::bad_alloc(); }
    } late;
    EventSource source;
    EXPECT_THROW(source.Attach(&late), std::bad_alloc);
    EXPECT_EQ(source.Sinks().size(), 1u);
    EXPECT_EQ(late.Sources().size(), 1u);
}

} // namespace

// Routines, timed calls and events against the frame loop.
#include "support/EngineFixture.h"
#include "engine/core/Event.h"
#include <string>
#include <vector>

using namespace engine;

namespace {

// Gives routines, timed calls and events something to act on. The log shows the order of what ran
// and the counter how often.
class Host : public Behaviour {
public:
    std::vector<std::string> log;
    int counter = 0;
    // Logs the scaled time in hundredths of a second. Adding 0.5 rounds to the nearest, so a float
    // just under 1.01 s still reads tick@101.
    void Tick() { log.push_back("tick@" + std::to_string(static_cast<int>(Time::Elapsed() * 100 + 0.5f))); }
    void Once() { log.push_back("once"); }
    void Count() { ++counter; }
    // Does the same as Count but is a separate method, so tests can check that cancelling or
    // removing one leaves the other alone.
    void Bump() { ++counter; }
};

Routine WaitScaled(Host* h, float s) {
    h->log.push_back("begin");
    co_await Seconds(s);
    h->log.push_back("scaled");
}
Routine WaitReal(Host* h, float s) {
    co_await SecondsRealtime(s);
    h->log.push_back("real");
}
Routine Inner(Host* h) {
    h->log.push_back("inner-begin");
    co_await NextFrame();
    h->log.push_back("inner-end");
}
// Awaits another routine, so its last entry must come after all of Inner's.
Routine Outer(Host* h) {
    h->log.push_back("outer-begin");
    co_await Inner(h);
    h->log.push_back("outer-end");
}
// Never ends by itself: it counts one pass per frame, including the one made when it is started,
// until something stops it.
Routine EveryFrame(Host* h) {
    for (;;) {
        ++h->counter;
        co_await NextFrame();
    }
}
Routine UntilFlag(Host* h, bool* flag) {
    // The lambda copies the pointer, not the flag, so it sees later changes. The flag has to
    // outlive the wait.
    co_await Until([flag] { return *flag; });
    h->log.push_back("flag");
}
Routine OnPhysicsAndEnd(Host* h) {
    co_await PhysicsStep();
    h->log.push_back("physics");
    co_await EndOfFrame();
    h->log.push_back("end");
}

class RoutineTest : public EngineTest {
protected:
    Host* host = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        host = Make("Host")->AddComponent<Host>();
    }
};

}  // namespace

TEST_F(RoutineTest, ScaledWaitsStopWithTimeScaleRealtimeWaitsGoOn) {
    host->StartRoutine(WaitScaled(host, 1.0f));
    host->StartRoutine(WaitReal(host, 1.0f));
    EXPECT_EQ(host->log, (std::vector<std::string>{"begin"}));  // runs to its first wait at once
    Time::SetTimeScale(0);
    Run(2.0f);
    // Two seconds at time scale 0 finish the realtime wait, while the scaled one has not advanced
    // at all.
    EXPECT_EQ(host->log, (std::vector<std::string>{"begin", "real"}));
    Time::SetTimeScale(1);
    Run(0.9f);
    // Only 0.9 s of the scaled second has passed; the next 0.2 s takes it over the mark.
    EXPECT_EQ(host->log.size(), 2u);
    Run(0.2f);
    EXPECT_EQ(host->log.back(), "scaled");
}

TEST_F(RoutineTest, NestedRoutineRunsToItsEndBeforeTheOuterGoesOn) {
    host->StartRoutine(Outer(host));
    EXPECT_EQ(host->log, (std::vector<std::string>{"outer-begin", "inner-begin"}));
    Frame();
    // The outer routine goes on in the same frame in which the inner one ends, with no extra frame
    // between them.
    EXPECT_EQ(host->log, (std::vector<std::string>{"outer-begin", "inner-begin", "inner-end", "outer-end"}));
    EXPECT_EQ(engine->RoutineCount(), 0u);
}

TEST_F(RoutineTest, StopOneStopAllAndDeactivationEndRoutines) {
    RoutineHandle a = host->StartRoutine(EveryFrame(host));
    EXPECT_TRUE(a.IsRunning());
    EXPECT_EQ(host->counter, 1);  // first pass in the frame it was started
    Run(3 / 60.0f);
    // One pass at the start plus one in each of three frames.
    EXPECT_EQ(host->counter, 4);
    host->StopRoutine(a);
    EXPECT_FALSE(a);
    Run(3 / 60.0f);
    EXPECT_EQ(host->counter, 4);

    RoutineHandle b = host->StartRoutine(EveryFrame(host));
    host->gameObject->SetActive(false);
    EXPECT_FALSE(b.IsRunning());
    host->gameObject->SetActive(true);
    Run(3 / 60.0f);
    // The fifth pass is the one made on starting; deactivation ended the routine before any frame
    // ran.
    EXPECT_EQ(host->counter, 5);  // it does not come back on re-activation

    host->StartRoutine(EveryFrame(host));
    host->StartRoutine(EveryFrame(host));
    host->StopAllRoutines();
    // Read after the two starts, because each of them has already counted a pass.
    int before = host->counter;
    Run(3 / 60.0f);
    EXPECT_EQ(host->counter, before);

    // A routine cannot start on an inactive object; destroying the object ends routines.
    host->gameObject->SetActive(false);
    // The refused start returns an empty handle.
    EXPECT_FALSE(host->StartRoutine(EveryFrame(host)));
    host->gameObject->SetActive(true);
    RoutineHandle c = host->StartRoutine(EveryFrame(host));
    Object::Destroy(host->gameObject);
    // Destroy waits for the end of the frame, so a frame has to run before the handle is checked.
    Frame();
    EXPECT_FALSE(c.IsRunning());
}

TEST_F(RoutineTest, UntilPhysicsStepAndEndOfFrame) {
    bool flag = false;
    host->StartRoutine(UntilFlag(host, &flag));
    Run(0.5f);
    EXPECT_TRUE(host->log.empty());
    flag = true;
    Frame();
    EXPECT_EQ(host->log, (std::vector<std::string>{"flag"}));

    host->log.clear();
    // Drops physics time left over from the run above. From zero, the first 0.01 s frame is too
    // short for a 0.02 s step and the second completes it.
    engine->clock.accumulator = 0;
    host->StartRoutine(OnPhysicsAndEnd(host));
    Frame(0.01f);  // no physics step yet
    EXPECT_TRUE(host->log.empty());
    Frame(0.01f);
    // The end-of-frame wait begun during the physics step is met in that same frame.
    EXPECT_EQ(host->log, (std::vector<std::string>{"physics", "end"}));
}

TEST_F(RoutineTest, TimedCallsRunOnScaledTimeAndRepeat) {
    host->InvokeRepeating(&Host::Tick, 0.0f, 1.0f);
    host->Invoke(&Host::Once, 0.5f);
    EXPECT_TRUE(host->IsInvoking(&Host::Tick));
    Frame(0.01f);
    // Even a delay of zero waits for the next frame, so the first tick is at 0.01 s. The later
    // ones follow at one-second distances from there.
    EXPECT_EQ(host->log, (std::vector<std::string>{"tick@1"}));
    Run(2.0f, 0.01f);
    EXPECT_EQ(host->log, (std::vector<std::string>{"tick@1", "once", "tick@101", "tick@201"}));
    // A one-off call is no longer pending once it has run.
    EXPECT_FALSE(host->IsInvoking(&Host::Once));

    Time::SetTimeScale(0);
    Run(5.0f, 0.01f);
    // Five real seconds at time scale 0 add no tick.
    EXPECT_EQ(host->log.size(), 4u);
    Time::SetTimeScale(1);

    host->CancelInvoke(&Host::Tick);
    Run(2.0f, 0.01f);
    EXPECT_EQ(host->log.size(), 4u);
}

TEST_F(RoutineTest, TimedCallsCancelledByDisableDeactivateAndCancelAll) {
    host->Invoke(&Host::Count, 1.0f);
    host->SetEnabled(false);
    // Enabling again does not bring back the call that disabling cancelled.
    host->SetEnabled(true);
    Run(1.5f);
    EXPECT_EQ(host->counter, 0);

    host->Invoke(&Host::Count, 1.0f);
    host->gameObject->SetActive(false);
    host->gameObject->SetActive(true);
    Run(1.5f);
    EXPECT_EQ(host->counter, 0);

    host->Invoke(&Host::Count, 1.0f);
    host->Invoke(&Host::Bump, 1.0f);
    host->CancelInvoke(&Host::Count);  // by name: only that one
    EXPECT_TRUE(host->IsInvoking());
    Run(1.5f);
    // Only Bump ran. Count would have made it 2.
    EXPECT_EQ(host->counter, 1);
    host->Invoke(&Host::Count, 1.0f);
    host->CancelInvoke();
    EXPECT_FALSE(host->IsInvoking());
    Run(1.5f);
    EXPECT_EQ(host->counter, 1);
}

TEST_F(RoutineTest, EventDelegatesHaveIdentityAndSkipDestroyedOwners) {
    Event<> ev;
    Host* other = Make("Other")->AddComponent<Host>();
    ev.Add(host, &Host::Count);
    ev.Add(host, &Host::Count);  // duplicates are allowed and both run
    ev.Add(other, &Host::Count);
    ev.Invoke();
    EXPECT_EQ(host->counter, 2);
    EXPECT_EQ(other->counter, 1);

    EXPECT_TRUE(ev.Remove(host, &Host::Count));  // removes one of the two
    // Bump was never added, so there is nothing to remove and the list is unchanged.
    EXPECT_FALSE(ev.Remove(host, &Host::Bump));
    ev.Invoke();
    // One registration of Count is left for the host, so it goes up by one, not two.
    EXPECT_EQ(host->counter, 3);

    Object::DestroyImmediate(other->gameObject);
    ev.Invoke();  // the destroyed owner is skipped
    EXPECT_EQ(host->counter, 4);

    int lambdaCalls = 0;
    // Declared before the event because the second listener refers to it by reference.
    Event<int>::Token t;
    Event<int> evi;
    t = evi.AddListener([&](int v) { lambdaCalls += v; });
    // A subscriber removing itself during the call does not disturb this call.
    evi.AddListener([&](int) { evi.RemoveListener(t); });
    evi.Invoke(5);
    evi.Invoke(5);
    // The first call adds 5 and then the listener is removed, so the second call adds nothing.
    EXPECT_EQ(lambdaCalls, 5);

    // Has no owner and takes no argument, yet it still runs when the event is invoked with an int.
    evi.AddPersistent(nullptr, [&] { lambdaCalls += 100; });
    evi.RemoveAllListeners();  // scene-wired listeners stay
    evi.Invoke(1);
    EXPECT_EQ(lambdaCalls, 105);
}

// Switching hazards off and on again, and destroying them in the middle of a cycle.
#include "HazardSupport.h"
#include "support/EngineFixture.h"
#include "engine/input/Input.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/tween/Tweens.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/mechanics/FallingObject.h"
#include "game/mechanics/FireTrigger.h"
#include "game/mechanics/HammerDamageController.h"
#include "game/mechanics/ParticleHurdleController.h"
#include "game/mechanics/Projectile.h"
#include "game/mechanics/SpikeControls.h"
#include <functional>

using namespace engine;
using namespace game;
using namespace hazard_test;

namespace {

// Puts four kinds of hazard through the same two trials: switched off and on again, and destroyed
// in the middle of a wait or a move. Each factory method returns a Hazard whose working check
// hides how that kind shows its dangerous phase, so table-driven loops can treat them alike. The
// cases pick the moment to interrupt, then watch for 12 s, longer than the fire's 10 s cycle, for
// leftover activity. A last test does the same for a pending fall and a ball in flight, which need
// a controller and a player or two aim points.
constexpr float kDt = 0.01f;

// One hazard of each kind, built the same way for every test.
struct Hazard {
    const char* name;
    GameObject* go = nullptr;
    Behaviour* component = nullptr;
    // Captures raw pointers to the hazard's objects, so it must not be called once they are
    // destroyed.
    std::function<bool()> working;  // doing its dangerous part now
};

class HazardLifecycleTest : public EngineTest {
protected:
    void TearDown() override {
        // Cleared before the base teardown so that injected input cannot carry over into the next
        // test.
        Input::ClearInjected();
        EngineTest::TearDown();
    }

public:
    // The factories are public because the case tables name them as &HazardLifecycleTest::Spike.
    // TEST_F bodies live in a derived class, which may not form such a pointer to a protected
    // member through the base's name.
    Hazard Spike() {
        Hazard h{"spike", nullptr, nullptr, {}};
        h.go = Make("Spike");
        auto* s = h.go->AddComponent<SpikeControls>();
        s->pointToAnimateStart = Vector3(0, 1, 0);
        h.component = s;
        GameObject* go = h.go;
        // Full extension is y = 1, so this turns true only at the very end of the upward move.
        h.working = [go] { return go->transform->LocalPosition().y > 0.99f; };
        return h;
    }
    Hazard Hammer() {
        Hazard h{"hammer", nullptr, nullptr, {}};
        h.go = Make("Hammer");
        h.go->transform->SetEulerAngles(Vector3(0, 0, 80));
        auto* c = h.go->AddComponent<HammerDamageController>();
        h.component = c;
        GameObject* go = h.go;
        // The hammer starts tilted 80 degrees about z and counts as working only within 0.1
        // degrees of upright rotation, the point it swings through.
        h.working = [go] { return math::Angle(go->transform->Rotation(), math::Identity()) < 0.1f; };
        return h;
    }
    Hazard Hurdle() {
        Hazard h{"hurdle", nullptr, nullptr, {}};
        h.go = Make("Hurdle");
        // Kept inactive while it is assembled, so the controller first becomes active with its
        // particles and trigger already assigned.
        h.go->SetActive(false);
        auto* c = h.go->AddComponent<ParticleHurdleController>();
        auto* ps = h.go->AddComponent<ParticleSystem>();
        ps->main.playOnAwake = false;
        ps->main.loop = false;
        ps->main.duration = 1.0f;
        ps->main.startLifetime = 0.5f;
        auto* trigger = h.go->AddComponent<BoxCollider>();
        trigger->SetIsTrigger(true);
        trigger->SetEnabled(false);
        c->hurdleParticles = {ps};
        c->triggerDetection = trigger;
        h.go->SetActive(true);
        h.component = c;
        // The trigger is created disabled, so finding it enabled means the controller has armed
        // it.
        h.working = [trigger] { return trigger->enabled(); };
        return h;
    }
    Hazard Fire() {
        Hazard h{"fire", nullptr, nullptr, {}};
        h.go = Make("Fire");
        GameObject* flame = Make("Flame");
        // As a child, the flame goes when the whole object is destroyed, and can be found by name
        // when only the component is.
        flame->transform->SetParent(h.go->transform, false);
        auto* c = h.go->AddComponent<FireTrigger>();
        c->Fire = flame;
        h.component = c;
        // Either sign counts, so a fire that clears its state but leaves the flame showing still
        // fails the check.
        h.working = [c, flame] { return c->IsFireActive || flame->ActiveSelf(); };
        return h;
    }
};

// Switched off, a hazard does nothing (a burning fire goes out, an armed hurdle is
// disarmed and its systems cleared); switched on again it runs a fresh cycle.
TEST_F(HazardLifecycleTest, ReenablingRestartsTheCycle) {
    struct Case {
        Hazard (HazardLifecycleTest::*make)();
        float offAt;     // when it is switched off
        float backWithin;  // how soon it is working again once switched on
    };
    // The limits count from the moment of switching on. The spike gets 5.2 s because a fresh cycle
    // waits before it extends; the fire gets 0.05 s because it lights as soon as it starts.
    const Case cases[] = {
        {&HazardLifecycleTest::Spike, 4.8f, 5.2f},  // extending
        {&HazardLifecycleTest::Hammer, 2.3f, 2.7f},  // swinging down
        {&HazardLifecycleTest::Hurdle, 1.0f, 0.6f},  // armed
        {&HazardLifecycleTest::Fire, 1.0f, 0.05f},   // burning
    };
    for (const Case& c : cases) {
        Hazard h = (this->*c.make)();
        SCOPED_TRACE(h.name);
        Frame(kDt);
        Run(c.offAt, kDt);
        // Taken before switching off, so a jump caused by disabling itself would also count as
        // movement.
        const Vector3 pos = h.go->transform->LocalPosition();
        const Quaternion rot = h.go->transform->Rotation();
        h.component->SetEnabled(false);
        if (auto* hurdle = dynamic_cast<ParticleHurdleController*>(h.component)) {
            EXPECT_FALSE(hurdle->_isRunning);
            EXPECT_EQ(h.go->GetComponent<ParticleSystem>()->ParticleCount(), 0);
            EXPECT_FALSE(h.go->GetComponent<ParticleSystem>()->IsPlaying());
        }
        bool workedWhileOff = false;
        for (float t = 0; t < 12.0f; t += kDt) {
            Frame(kDt);
            workedWhileOff = workedWhileOff || h.working();
        }
        EXPECT_FALSE(workedWhileOff);
        EXPECT_EQ(h.go->transform->LocalPosition(), pos) << "moved while switched off";
        EXPECT_LT(math::Angle(h.go->transform->Rotation(), rot), 1e-3f) << "turned while switched off";

        h.component->SetEnabled(true);
        float back = -1;
        // Looks 0.2 s past the limit, so a late return is reported with its time and not as a
        // missing cycle. The check comes before the frame, so a hazard that works at once is
        // recorded as 0.
        for (float t = 0; t < c.backWithin + 0.2f && back < 0; t += kDt) {
            if (h.working()) back = t;
            Frame(kDt);
        }
        EXPECT_GE(back, 0.0f) << "no fresh cycle after switching it on again";
        EXPECT_LE(back, c.backWithin);
        // Removed at once so that nothing of this hazard is left when the next case starts.
        Object::DestroyImmediate(h.go);
    }
}

// Destroying a hazard (or only its component) in the middle of a wait or a move leaves
// nothing scheduled behind that could call into it.
TEST_F(HazardLifecycleTest, DestroyedMidCycleLeavesNothingBehind) {
    struct Case {
        Hazard (HazardLifecycleTest::*make)();
        float at;  // mid-wait or mid-move
        bool onlyComponent;
    };
    // Every kind is destroyed both as a whole object and as a component alone, since in the second
    // case the object lives on and could still be moved.
    const Case cases[] = {
        {&HazardLifecycleTest::Spike, 1.0f, false},  {&HazardLifecycleTest::Spike, 4.7f, false},
        {&HazardLifecycleTest::Spike, 1.0f, true},   {&HazardLifecycleTest::Spike, 4.7f, true},
        {&HazardLifecycleTest::Hammer, 1.0f, false}, {&HazardLifecycleTest::Hammer, 2.2f, false},
        {&HazardLifecycleTest::Hammer, 1.0f, true},  {&HazardLifecycleTest::Hammer, 2.2f, true},
        {&HazardLifecycleTest::Hurdle, 1.0f, false}, {&HazardLifecycleTest::Hurdle, 4.5f, true},
        {&HazardLifecycleTest::Fire, 1.0f, false},   {&HazardLifecycleTest::Fire, 1.0f, true},
    };
    for (const Case& c : cases) {
        Hazard h = (this->*c.make)();
        SCOPED_TRACE(testing::Message() << h.name << " at " << c.at << (c.onlyComponent ? ", component" : ", object"));
        Frame(kDt);
        Run(c.at, kDt);
        // Without something pending, the checks after the destruction would pass without proving
        // anything. A wait may be held as a tween or as an Invoke, so either will do.
        ASSERT_TRUE(Tweens::ActiveCount() > 0 || h.component->IsInvoking()) << "nothing was pending";
        GameObject* go = h.go;
        // The cast gives both branches a common pointer type; Behaviour* and GameObject* would not
        // combine in the conditional otherwise.
        Object::Destroy(c.onlyComponent ? static_cast<Object*>(h.component) : go);
        Frame(kDt);  // gone at the end of this frame
        Frame(kDt);
        EXPECT_EQ(Tweens::ActiveCount(), 0) << "a tween or wait outlived its hazard";
        if (!c.onlyComponent) {
            // The object is gone, so there is no pose to compare; running on gives a stray
            // callback the time to strike.
            Run(12.0f, kDt);
            continue;
        }
        // The object outlives its component here and must stay exactly where the interrupted move
        // left it.
        const Vector3 pos = go->transform->LocalPosition();
        const Quaternion rot = go->transform->Rotation();
        Run(12.0f, kDt);
        EXPECT_EQ(go->transform->LocalPosition(), pos);
        EXPECT_EQ(go->transform->Rotation(), rot);
        // Null for the other kinds, which have no flame.
        if (Transform* flame = go->transform->Find("Flame")) {
            EXPECT_FALSE(flame->gameObject->ActiveSelf()) << "a destroyed fire left its flame burning";
        }
        Object::DestroyImmediate(go);
    }
}

TEST_F(HazardLifecycleTest, AFallingBlockOrABallInFlightCanBeDestroyed) {
    GameObject* gcGo = Make("GameController");
    auto* gc = gcGo->AddComponent<GameController>();
    GameObject* player = Make("Player");
    auto* playerBox = player->AddComponent<BoxCollider>();
    player->AddComponent<PlayerHandler>();

    GameObject* block = Make("Block");
    block->AddComponent<Rigidbody>()->SetIsKinematic(true);
    auto* falling = block->AddComponent<FallingObject>();
    Frame(kDt);
    falling->OnTriggerEnter(playerBox);
    Run(1.0f, kDt);
    Object::Destroy(block);  // the fall is pending
    // The fall was due 3 s after the touch, so 4 s more runs well past it.
    Run(4.0f, kDt);
    gc->OnPlayerRevived.Invoke();  // no reset of a block that is gone
    // The destroyed block must have dropped its listener, or the Invoke above would have reached
    // it.
    EXPECT_EQ(gc->OnPlayerRevived.Count(), 0u);

    GameObject* start = Make("Start");
    GameObject* aim = Make("Aim");
    aim->transform->SetPosition(Vector3(6, 1, 0));
    GameObject* ball = Make("Ball");
    auto* p = ball->AddComponent<Projectile>();
    p->startPosition = start->transform;
    p->target = aim->transform;
    p->initialVelocity = 8;
    Frame(kDt);
    ASSERT_TRUE(p->Throw());
    // At 8 m/s the ball covers about 0.8 m in this time, far from the target 6 m away, so it is
    // surely still flying.
    Run(0.1f, kDt);
    Object::Destroy(start);  // the start point goes mid-flight: the flight ends
    Run(0.5f, kDt);
    // Sampled after the start point is gone; the same position half a second later shows that the
    // flight ended and was not merely slowed.
    const Vector3 at = ball->transform->Position();
    Run(0.5f, kDt);
    EXPECT_EQ(ball->transform->Position(), at);
    ASSERT_TRUE(p->Throw() == false);  // no start point, no throw
    Object::Destroy(ball);
    Run(1.0f, kDt);
}

}  // namespace

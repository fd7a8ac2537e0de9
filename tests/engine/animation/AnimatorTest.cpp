// Animator: parameters, play and cross-fade timing, transitions, tags, events and the
// frame-loop stepping through the animation system.
#include "support/EngineFixture.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorSystem.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/serialize/AssetDatabase.h"
#include <algorithm>
#include <string>
#include <vector>

using namespace engine;

namespace {

// The character's controller in small: the states the game enters by name.
AnimatorController CharacterController() {
    // Other tests take their numbers from the lengths below: half a second is 0.25 of Idle's or
    // Falling's 2 s. Tests add their own transitions to the returned copy, since none are defined
    // here.
    AnimatorController c;
    c.name = "Character";
    // IsGrounded starts true, so a transition on IfNot IsGrounded stays quiet until a test clears
    // it. "Jump" names both this trigger and a state. The two are looked up separately, so a
    // condition on "Jump" means the trigger and a target "Jump" means the state.
    c.AddBool("IsGrounded", true).AddBool("InPogoStick").AddInt("ActionState").AddFloat("InputMagnitude").AddTrigger("Jump");
    // No default state is named, so the first state added is the one that plays at the start.
    // Adding another state before Idle would break the tests that expect Idle.
    c.AddState("Idle", 2.0f, true);
    c.AddState("Jump", 0.8f);
    c.AddState("JumpMove", 0.6f);
    c.AddState("JumpUp", 1.0f);
    c.AddState("Falling", 2.0f, true);
    c.AddState("Zipline", 1.0f, true);
    // The only state here with a tag, and a one-shot: its normalized time stops at 1 after 1.5 s.
    c.AddState("Death", 1.5f, false, "Dead");
    return c;
}

class AnimatorTest : public EngineTest {
protected:
    // The object is already active when the component is added, so the controller is handed over
    // explicitly with SetController. The object's name shows up in warning texts ("Animator
    // 'Player'"), which one test searches for. The default argument builds a fresh controller for
    // each call, so changes made by one test do not reach another.
    Animator* MakeAnimator(const AnimatorController& c = CharacterController()) {
        GameObject* go = Make("Player");
        Animator* a = go->AddComponent<Animator>();
        a->SetController(c);
        return a;
    }
};

TEST_F(AnimatorTest, CrossFadeEndsAfterItsDuration) {
    struct Case {
        const char* name;
        bool fixed;
        float duration;     // seconds, or a fraction of the target's length
        float expectedEnd;  // seconds
    };
    // Falling is 2 s long: a normalized 0.25 fade lasts 0.5 s.
    const Case cases[] = {{"fixed 0.2 s", true, 0.2f, 0.2f}, {"normalized 0.25", false, 0.25f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Animator* a = MakeAnimator();
        if (c.fixed) a->CrossFadeInFixedTime("Falling", c.duration);
        else a->CrossFade("Falling", c.duration);
        EXPECT_TRUE(a->IsInTransition(0));
        EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
        EXPECT_TRUE(a->GetNextAnimatorStateInfo(0).IsName("Falling"));

        // The caller repeats the fade every frame (as a controller's step does): it must
        // not restart, and must end on time.
        const float dt = 1.0f / 60.0f;
        // For the 0.2 s fade the loop runs 11 frames, to 0.183 s; for the 0.5 s fade it runs 29,
        // to 0.483 s. The 1e-4 margin keeps rounding in the summed steps from adding a frame that
        // lands on the end itself.
        float t = 0.0f;
        while (t + dt < c.expectedEnd - 1e-4f) {
            Frame(dt);
            t += dt;
            if (c.fixed) a->CrossFadeInFixedTime("Falling", c.duration);
            else a->CrossFade("Falling", c.duration);
            ASSERT_TRUE(a->IsInTransition(0)) << "ended early at " << t;
        }
        // The first of these frames lands on the end of the fade, where rounding may fall on
        // either side. The second is clearly past it, at about 0.217 s or 0.517 s.
        Frame(dt);
        Frame(dt);
        EXPECT_FALSE(a->IsInTransition(0));
        EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Falling"));
        EXPECT_FALSE(a->GetNextAnimatorStateInfo(0).IsValid());
        // An inactive object is not stepped, so this animator stays out of the next case.
        a->gameObject->SetActive(false);
    }
}

// The expected value is seconds * stateSpeed * animatorSpeed / length, held at 1 for a state that
// does not loop. A loop is not wrapped: 5 s of a 2 s loop reads 2.5, meaning two full loops and a
// half. SpeedsMultiply gives 3 * 2 * 0.5 / 1 = 3.
TEST_F(AnimatorTest, NormalizedTimeAfterSeconds) {
    struct Case {
        const char* state;
        float length;
        bool loop;
        float stateSpeed, animatorSpeed, seconds, expected;
    };
    const Case cases[] = {
        {"LoopKeepsGrowing", 2.0f, true, 1.0f, 1.0f, 5.0f, 2.5f},
        {"OneShotStopsAtOne", 2.0f, false, 1.0f, 1.0f, 5.0f, 1.0f},
        {"OneShotPartWay", 2.0f, false, 1.0f, 1.0f, 1.5f, 0.75f},
        {"SpeedsMultiply", 1.0f, true, 2.0f, 0.5f, 3.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        AnimatorController ctl;
        // AddState returns a reference into the controller, so the speed must be set before the
        // controller goes to the animator.
        ctl.AddState(c.state, c.length, c.loop).speed = c.stateSpeed;
        Animator* a = MakeAnimator(ctl);
        a->speed = c.animatorSpeed;
        Run(c.seconds, 0.02f);
        AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
        EXPECT_NEAR(info.normalizedTime, c.expected, 1e-3f);
        // The reported length is the one given to AddState; a state speed of 2 does not halve it.
        EXPECT_FLOAT_EQ(info.length, c.length);
        a->gameObject->SetActive(false);
    }
}

TEST_F(AnimatorTest, FollowsScaledTimeUnlessUnscaled) {
    Animator* scaled = MakeAnimator();
    Animator* unscaled = MakeAnimator();
    unscaled->updateMode = AnimatorUpdateMode::UnscaledTime;
    Run(0.5f);
    // The time scale is static, so it affects every animator at once. The scaled one stops at 0.5
    // s of Idle's 2 s, which is 0.25; the unscaled one goes on to 1.5 s, which is 0.75.
    Time::SetTimeScale(0.0f);
    Run(1.0f);
    EXPECT_NEAR(scaled->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f, 1e-3f);  // Idle is 2 s
    EXPECT_NEAR(unscaled->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.75f, 1e-3f);
    // Inactive objects are not stepped.
    Time::SetTimeScale(1.0f);
    // The scale is back at 1 before this, so only being inactive can hold the time at 0.25. With
    // the scale still at 0 the check would prove nothing.
    scaled->gameObject->SetActive(false);
    Run(1.0f);
    EXPECT_NEAR(scaled->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f, 1e-3f);
}

TEST_F(AnimatorTest, PlayJumpsAtOnceAndKeepsTimeOfAPlayingState) {
    Animator* a = MakeAnimator();
    Run(1.0f, 0.02f);
    a->Play("Idle");  // already playing: keeps its time
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-3f);
    a->Play("Idle", 0, 0.0f);  // explicit time restarts
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
    a->CrossFadeInFixedTime("Jump", 0.3f);
    a->Play("Zipline", -1, 0.5f);  // a play during a fade ends the fade
    // No frame has run since the fade began, so both calls take effect at once and the start time
    // of 0.5 can be compared exactly.
    EXPECT_FALSE(a->IsInTransition(0));
    AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName("Zipline"));
    EXPECT_FLOAT_EQ(info.normalizedTime, 0.5f);
}

// A trigger reads as true through GetBool until a transition uses it up. The counter adds one for
// each entry into Jump, so a trigger left set would show as a second jump.
TEST_F(AnimatorTest, TriggerIsConsumedByOneTransition) {
    AnimatorController c = CharacterController();
    c.AddTransition("Idle", "Jump").conditions.push_back({"Jump", AnimatorConditionMode::If, 0});
    // The way back has no conditions, only an exit time: Jump leaves at its end, after 0.8 s, and
    // fades for 0.1 s.
    AnimatorTransition& back = c.AddTransition("Jump", "Idle");
    back.hasExitTime = true;
    back.exitTime = 1.0f;
    back.duration = 0.1f;
    Animator* a = MakeAnimator(c);
    int jumps = 0;
    a->onStateEnter.AddListener([&](const AnimatorStateInfo& s, int) { jumps += s.IsName("Jump"); });

    Frame();
    EXPECT_FALSE(a->IsInTransition(0));  // no trigger yet
    a->SetTrigger("Jump");
    EXPECT_TRUE(a->GetBool("Jump"));
    Frame();
    EXPECT_TRUE(a->GetNextAnimatorStateInfo(0).IsName("Jump"));
    EXPECT_FALSE(a->GetBool("Jump")) << "the transition consumes the trigger";
    // Idle is back after roughly one second, which leaves about another second in which an
    // unconsumed trigger would start a second jump.
    Run(2.0f);  // Jump plays out and returns to Idle, and does not jump again
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    EXPECT_EQ(jumps, 1);

    // A reset trigger fires nothing.
    a->SetTrigger("Jump");
    a->ResetTrigger("Jump");
    Run(0.5f);
    EXPECT_EQ(jumps, 1);
}

TEST_F(AnimatorTest, TransitionConditionsOnParameters) {
    AnimatorController c = CharacterController();
    // Airborne for the falling state; a death action from any state.
    c.AddTransition("Idle", "Falling").conditions.push_back({"IsGrounded", AnimatorConditionMode::IfNot, 0});
    c.AddTransition("Any", "Death").conditions.push_back({"ActionState", AnimatorConditionMode::Equals, 3});
    // All conditions in the list must hold together. Below, being grounded with InputMagnitude at
    // 0.5 keeps the character in Falling, and only dropping it under 0.1 lets the transition fire.
    c.AddTransition("Falling", "Idle").conditions = {{"IsGrounded", AnimatorConditionMode::If, 0},
                                                     {"InputMagnitude", AnimatorConditionMode::Less, 0.1f}};
    Animator* a = MakeAnimator(c);
    a->SetBool("IsGrounded", false);
    Run(0.5f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Falling"));
    a->SetFloat("InputMagnitude", 0.5f);
    a->SetBool("IsGrounded", true);
    Run(0.5f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Falling")) << "both conditions must hold";
    a->SetFloat("InputMagnitude", 0.0f);
    Run(0.5f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    // Idle has no transition of its own to Death, so this relies on the "Any" source.
    a->SetInteger("ActionState", 3);
    Run(0.5f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsTag("Dead"));
    Run(0.5f);  // an any-state transition does not re-enter its own target
    // Above 0.5 of a 1.5 s state takes more than 0.75 s, and the last run alone gives only 0.5 s.
    // The time must therefore have carried over from the run before, which it would not if the
    // state had been entered again.
    EXPECT_GT(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f);
}

// The exit time is a point to be passed, not a threshold that stays open. Go is set at 0.7, after
// 0.5 has gone by, so at 1.4 Loop is still playing. The run to 1.6 passes 1.5 and the transition
// fires.
TEST_F(AnimatorTest, ExitTimeOfALoopingStateIsReachedOncePerLoop) {
    AnimatorController c;
    c.AddBool("Go");
    c.AddState("Loop", 1.0f, true);
    c.AddState("Next", 1.0f, true);
    AnimatorTransition& t = c.AddTransition("Loop", "Next");
    t.hasExitTime = true;
    t.exitTime = 0.5f;
    // With no fade, Next is the current state as soon as the transition fires, so the last check
    // needs no extra time.
    t.duration = 0.0f;
    t.conditions.push_back({"Go", AnimatorConditionMode::If, 0});
    Animator* a = MakeAnimator(c);
    Run(0.7f, 0.02f);
    a->SetBool("Go", true);  // past 0.5 in this loop: waits for 1.5
    Run(0.7f, 0.02f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Loop"));
    Run(0.2f, 0.02f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Next"));
}

TEST_F(AnimatorTest, DeadTagWhilePlayingAndNormalizedTimeAtTheEnd) {
    Animator* a = MakeAnimator();
    EXPECT_FALSE(a->GetCurrentAnimatorStateInfo(0).IsTag("Dead"));
    // During a fade the current state is still the one being left, so a check for the "Dead" tag
    // turns true only when the fade is over. Code that must know earlier has to ask the next
    // state.
    a->CrossFadeInFixedTime("Death", 0.2f);
    EXPECT_FALSE(a->GetCurrentAnimatorStateInfo(0).IsTag("Dead")) << "still fading from Idle";
    EXPECT_TRUE(a->GetNextAnimatorStateInfo(0).IsTag("Dead"));
    Run(0.3f);
    AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsTag("Dead"));
    EXPECT_TRUE(info.IsName("Death"));
    // A state answers to its short name and to the name with its layer in front. "Base Layer" is
    // what the first layer is called when nothing else names it.
    EXPECT_TRUE(info.IsName("Base Layer.Death"));
    EXPECT_FALSE(info.IsName("Base Layer.Idle"));
    EXPECT_EQ(info.tagHash, Animator::StringToHash("Dead"));
    EXPECT_NE(info.ToString().find("Death (tag 'Dead'"), std::string::npos) << info.ToString();
    EXPECT_LT(info.normalizedTime, 0.99f);
    // With the 0.3 s before, this makes 1.8 s, more than Death's 1.5 s, so the time is held at
    // exactly 1.
    Run(1.5f);
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0f);
}

TEST_F(AnimatorTest, UnknownNamesWarnOnceAndChangeNothing) {
    Animator* a = MakeAnimator();
    LogCapture log;
    a->SetBool("IsFlying", true);
    a->SetBool("IsFlying", true);
    EXPECT_FALSE(a->GetBool("IsFlying"));
    // Reading an unknown parameter gives the zero value of its kind and a warning, not a failure.
    EXPECT_EQ(a->GetFloat("Speed"), 0.0f);
    a->SetFloat("IsGrounded", 1.0f);  // wrong kind
    EXPECT_TRUE(a->GetBool("IsGrounded"));
    a->Play("Swim");
    a->CrossFade("Swim", 0.1f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    EXPECT_FALSE(a->IsInTransition(0));
    Frame();

    size_t flying = 0, warnings = 0;
    for (auto& l : log.Lines()) {
        if (l.level != LogLevel::Warning) continue;
        ++warnings;
        // Three calls above use 'IsFlying', two sets and one get, yet a single line may mention
        // it. Warning once matters because game code makes such calls every frame.
        flying += l.text.find("'IsFlying'") != std::string::npos;
    }
    EXPECT_EQ(flying, 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "parameter 'Speed' does not exist", true));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "parameter 'IsGrounded' is a bool, not a float", true));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "no state 'Swim'", true));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Animator 'Player'", true));
}

TEST_F(AnimatorTest, BadControllerIsReportedWithItsPlace) {
    AnimatorController c = CharacterController();
    // Each fault is reported with its index, counted from 0 in the order of adding. This
    // transition is number 0 and the next is number 1, so swapping them would break the expected
    // texts.
    c.AddTransition("Idle", "Jmp").conditions.push_back({"Jump", AnimatorConditionMode::If, 0});
    c.AddTransition("Idle", "Jump").conditions.push_back({"Jumping", AnimatorConditionMode::If, 0});
    c.AddState("Broken", 0.0f);
    c.layers[0].defaultState = "Nowhere";
    // The capture must exist before the animator is made, because the controller is checked while
    // it is being set, before any frame runs.
    LogCapture log;
    Animator* a = MakeAnimator(c);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "layer 'Base Layer' transition 0: unknown target state 'Jmp'", true));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "transition 1 condition 0: unknown parameter 'Jumping'", true));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "state 'Broken': length must be above 0", true));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "unknown default state 'Nowhere'", true));
    // What is sound still works: the first state plays, the bad transitions never fire.
    a->SetTrigger("Jump");
    // The trigger would satisfy transition 0, but that has no valid target. Transition 1 has a
    // valid target, but its condition names an unknown parameter and so never holds.
    Run(0.5f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    a->Play("Broken");
    Run(0.5f);
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-3f);  // taken as 1 s long
}

TEST_F(AnimatorTest, DampedFloatApproachesItsTarget) {
    Animator* a = MakeAnimator();
    // Without a damping time the value is set at once, which gives the damped calls a known start
    // of 1.
    a->SetFloat("InputMagnitude", 1.0f);
    const float dt = 1.0f / 50.0f;
    a->SetFloat("InputMagnitude", 0.0f, 0.2f, dt);
    const float first = a->GetFloat("InputMagnitude");
    EXPECT_GT(first, 0.8f);
    EXPECT_LT(first, 1.0f);
    // With the first call this makes 50 steps of 0.02 s, one second or five times the damping
    // time. No frame runs here: the damping moves only by the dt passed to each call, so a caller
    // must repeat the call to reach the target.
    for (int i = 0; i < 49; ++i) a->SetFloat("InputMagnitude", 0.0f, 0.2f, dt);
    EXPECT_NEAR(a->GetFloat("InputMagnitude"), 0.0f, 0.01f);
    EXPECT_GE(a->GetFloat("InputMagnitude"), 0.0f) << "no overshoot";
}

// A relay on the model that answers a named animation event, as scene content wires it.
class FlipRelay : public Behaviour {
    ENGINE_COMPONENT(FlipRelay)
public:
    std::vector<bool> calls;
    void DisableFlip(bool v) { calls.push_back(v); }
};
// The event carries only the text "DisableFlip", so the method must be registered under exactly
// that name to be found on the object.
ENGINE_REGISTER_TYPE(FlipRelay).Method("DisableFlip", &FlipRelay::DisableFlip);

TEST_F(AnimatorTest, AnimationEventsFireEachTimeTheirTimePasses) {
    AnimatorController c;
    AnimatorStateDef& run = c.AddState("Run", 1.0f, true);
    AnimationEventDef step;
    // The states here are 1 s long, so a time in seconds and a fraction of the length are the same
    // number.
    step.time = 0.5f;
    step.functionName = "DisableFlip";
    // The method takes a bool, so the event's integer 0 arrives as false.
    step.intParameter = 0;
    run.events.push_back(step);
    AnimatorStateDef& land = c.AddState("Land", 1.0f);
    AnimationEventDef end;
    end.time = 1.0f;
    end.functionName = "Landed";
    land.events.push_back(end);

    Animator* a = MakeAnimator(c);
    // The relay sits on the same object as the animator, which is where the event looks for its
    // method.
    FlipRelay* relay = a->gameObject->AddComponent<FlipRelay>();
    std::vector<std::string> heard;
    a->onAnimationEvent.AddListener([&](const AnimationEvent& e) { heard.push_back(e.functionName); });
    int quarter = 0;
    a->AddStateEventListener("Run", 0.25f, [&] { ++quarter; });

    Run(2.6f, 0.02f);  // passes 0.5, 1.5 and 2.5
    EXPECT_EQ(relay->calls, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(quarter, 3);  // 0.25, 1.25, 2.25
    // One big step passes several loops at once.
    a->Update(3.0f);
    // The big step goes from 2.6 to 5.6 and passes 3.5, 4.5 and 5.5: three more calls on top of
    // the first three. Events are fired for each loop passed, not once per update.
    EXPECT_EQ(relay->calls.size(), 6u);

    a->Play("Land");
    Run(1.5f);  // a one-shot's event at its very end fires once, though it stays at 1
    // No method called "Landed" exists on the relay, but onAnimationEvent still hears the event.
    // The listener also hears the DisableFlip events, hence the count by name.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "Landed"), 1);
}

TEST_F(AnimatorTest, StateEnterAndExitFollowTheFade) {
    Animator* a = MakeAnimator();
    std::vector<std::string> journal;
    a->onStateEnter.AddListener([&](const AnimatorStateInfo& s, int) { journal.push_back("enter " + s.name); });
    a->onStateExit.AddListener([&](const AnimatorStateInfo& s, int) { journal.push_back("exit " + s.name); });
    a->CrossFadeInFixedTime("Zipline", 0.2f);
    // The target is entered when the fade starts, inside the call itself, while the old state is
    // left only when the fade ends. For the length of a fade both states count as entered.
    EXPECT_EQ(journal, (std::vector<std::string>{"enter Zipline"}));
    Run(0.25f);
    EXPECT_EQ(journal, (std::vector<std::string>{"enter Zipline", "exit Idle"}));
    a->CrossFadeInFixedTime("Zipline", 0.2f);  // fade to itself: no enter/exit pair
    Run(0.25f);
    EXPECT_EQ(journal.size(), 2u);
    a->Play("Falling");
    EXPECT_EQ(journal.back(), "enter Falling");
    // A direct play has no overlap: the old state's exit comes first and the new state's enter
    // follows, both inside the call.
    EXPECT_EQ(journal[journal.size() - 2], "exit Zipline");
}

TEST_F(AnimatorTest, UpperBodyLayerHasItsOwnStateAndWeight) {
    AnimatorController c = CharacterController();
    c.AddLayer("Arms", 0.0f, AnimatorLayerMask::UpperBody);
    // The last argument is the layer index. Wave comes first and so plays at the start, which
    // makes the later switch to Rest a real change.
    c.AddState("Wave", 1.0f, true, {}, 1);
    c.AddState("Rest", 1.0f, true, {}, 1);
    Animator* a = MakeAnimator(c);
    EXPECT_EQ(a->LayerCount(), 2);
    EXPECT_EQ(a->GetLayerIndex("Arms"), 1);
    EXPECT_EQ(a->GetLayerWeight(1), 0.0f);
    a->SetLayerWeight(1, 0.5f);
    a->SetLayerWeight(0, 0.0f);  // the base layer keeps full weight
    EXPECT_EQ(a->GetLayerWeight(0), 1.0f);
    a->Play("Rest");  // found in the second layer
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(1).IsName("Rest"));
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
}

TEST_F(AnimatorTest, IKGoalsAreStoredAndAskedForAfterEachUpdate) {
    Animator* a = MakeAnimator();
    int calls = 0;
    a->onAnimatorIK.AddListener([&](int layer) {
        ++calls;
        a->SetIKPosition(AvatarIKGoal::LeftHand, Vector3(1, 2, 3));
        // Weights are held to at most 1, so the 2 given here reads back as 1. A goal nobody has
        // set, such as RightFoot, has weight 0.
        a->SetIKPositionWeight(AvatarIKGoal::LeftHand, 2.0f);
        EXPECT_EQ(layer, 0);
    });
    Frame();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(a->GetIKPosition(AvatarIKGoal::LeftHand), Vector3(1, 2, 3));
    EXPECT_EQ(a->GetIKPositionWeight(AvatarIKGoal::LeftHand), 1.0f);
    EXPECT_EQ(a->GetIKPositionWeight(AvatarIKGoal::RightFoot), 0.0f);
}

TEST_F(AnimatorTest, DestroyedAnimatorLeavesTheSystem) {
    Animator* a = MakeAnimator();
    auto* sys = engine->GetSystem<AnimatorSystem>();
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->Count(), 1u);
    // An event listener that destroys its own animator mid-update.
    a->AddStateEventListener("Idle", 0.1f, [a] { Object::DestroyImmediate(a); });
    // Idle lasts 2 s, so the listener's point is passed well within this run. Afterwards the
    // pointer to the animator is dangling, so only the system may be asked.
    Run(0.5f);
    EXPECT_EQ(sys->Count(), 0u);
}

TEST_F(AnimatorTest, ControllerAssetFileDrivesAnAnimator) {
    AssetDatabase::Get().AddFolder(SKYCLIMB_TEST_DATA "/animation");
    Ref<AnimatorControllerAsset> asset = AssetDatabase::Get().Load<AnimatorControllerAsset>("PlayerAnimator");
    ASSERT_TRUE(asset);
    EXPECT_TRUE(asset->controller.Validate().empty());
    ASSERT_EQ(asset->controller.layers.size(), 1u);
    EXPECT_EQ(asset->controller.layers[0].states[2].events[0].functionName, "OnDeathHalfway");

    GameObject* go = Make("Player");
    // The object is switched off first so that the asset is in place before the animator wakes up.
    // Switching it on then starts the controller at once, with its default state and parameter
    // values, before any frame runs.
    go->SetActive(false);
    Animator* a = go->AddComponent<Animator>();
    a->controllerAsset = asset;
    go->SetActive(true);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Locomotion"));
    EXPECT_TRUE(a->GetBool("IsGrounded"));
    a->SetBool("IsGrounded", false);
    Run(0.3f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Falling"));
    // This asset has its own numbers: here 9 leads to a state tagged "Dead", where the small
    // controller above uses 3.
    a->SetInteger("ActionState", 9);
    Run(0.2f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsTag("Dead"));

    std::string error;
    // A file that cannot be parsed gives null and a message naming the file, the line and the
    // offending word, so that whoever edits the asset can find the place.
    EXPECT_EQ(AssetDatabase::Get().LoadAsset("BadAnimator", &error), nullptr);
    EXPECT_NE(error.find("BadAnimator.asset.json:5:"), std::string::npos) << error;
    EXPECT_NE(error.find("Sometimes"), std::string::npos) << error;
}

}  // namespace

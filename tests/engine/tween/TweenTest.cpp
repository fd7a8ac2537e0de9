/*
 * Drives tweens through engine frames and checks the values, callbacks and handle states they
 * leave behind. A test makes a tween with a Tweens factory and chained setters, advances time with
 * Run or Frame, and then reads the result. Where a value midway is checked the ease is Linear, so
 * the expected number follows from the elapsed share of the duration. Many callbacks capture test
 * locals by reference, so a tween must not run on after those locals are gone.
 */
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/tween/TweenSystem.h"
#include "engine/tween/Tweens.h"
#include "support/EngineFixture.h"
#include <cmath>

using namespace engine;

namespace {

class TweenTest : public EngineTest {
protected:
    Transform* MakeTransform(const char* name = "T") { return Make(name)->transform; }
};

// An empty component: it gives a tween a target that can be destroyed while its GameObject lives
// on.
class Marker : public Behaviour {};

// Starts a move from its start hook, as hazards do.
class Starter : public Behaviour {
public:
    Tween move;
    void OnStart() override { move = Tweens::LocalMoveX(transform, 1.0f, 0.5f).SetEase(Ease::Linear); }
};

}  // namespace

// The shape of a spike's cycle: a time-scale independent wait, then a scaled move.
TEST_F(TweenTest, DelayedCallIgnoresTimeScaleButTheMoveItStartsDoesNot) {
    Transform* spike = MakeTransform("Spike");
    Tween move;
    int completed = 0;
    bool fired = false;
    Time::SetTimeScale(0);
    // The callback makes the second tween while the time scale is still 0, which shows that the
    // wait's independence from the scale does not pass to the move.
    Tween wait = Tweens::DelayedCall(2.0f, [&] {
        fired = true;
        move = Tweens::LocalMove(spike, Vector3(0, 1, 0), 0.5f).SetEase(Ease::Linear).OnComplete([&] { ++completed; });
    });

    Run(1.9f);
    EXPECT_FALSE(fired);
    EXPECT_TRUE(wait.IsActive());
    // 1.9 s and 0.1 s add up to the 2 s wait, so the callback is due within this stretch.
    Run(0.1f);
    EXPECT_TRUE(fired);
    EXPECT_FALSE(wait.IsActive());

    Run(1.0f);  // paused: the move has started but not advanced
    EXPECT_TRUE(move.IsStarted());
    EXPECT_FLOAT_EQ(spike->LocalPosition().y, 0.0f);

    Time::SetTimeScale(1);
    Run(0.25f);
    // 0.25 s of 0.5 s is half of the one unit; any progress made during the paused second would
    // show as a larger y.
    EXPECT_NEAR(spike->LocalPosition().y, 0.5f, 1e-4f);
    EXPECT_TRUE(move.IsActive());
    Run(0.25f);
    EXPECT_FLOAT_EQ(spike->LocalPosition().y, 1.0f);
    EXPECT_FALSE(move.IsActive());
    EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, TweenMadeDuringAFrameStartsInTheNextFrame) {
    Starter* starter = Make("Starter")->AddComponent<Starter>();
    Frame();  // start hook: the move is made, but this frame's time was before it
    EXPECT_TRUE(starter->move.IsActive());
    EXPECT_FLOAT_EQ(starter->transform->LocalPosition().x, 0.0f);
    Run(0.25f);
    EXPECT_NEAR(starter->transform->LocalPosition().x, 0.5f, 1e-4f);

    // A chain made from a completion callback keeps the beat.
    Transform* t = MakeTransform();
    // This leg ends at x = 1, and the one made in its callback goes from there to 2 in another 0.5
    // s, so 0.25 s later x should be 1.5.
    Tweens::LocalMoveX(t, 1.0f, 0.5f).SetEase(Ease::Linear).OnComplete([t] {
        Tweens::LocalMoveX(t, 2.0f, 0.5f).SetEase(Ease::Linear);
    });
    Run(0.5f);
    EXPECT_FLOAT_EQ(t->LocalPosition().x, 1.0f);
    Run(0.25f);
    EXPECT_NEAR(t->LocalPosition().x, 1.5f, 1e-4f);  // not a frame ahead
    Run(0.25f);
    EXPECT_FLOAT_EQ(t->LocalPosition().x, 2.0f);
}

// A panel popping in on real time while paused grows from the scale it has when it starts.
TEST_F(TweenTest, StartValueIsTakenWhenTheDelayEnds) {
    Transform* panel = MakeTransform("Panel");
    panel->SetLocalScale(Vector3(0.0f));
    int starts = 0;
    // Starts at a value no scale in this test takes, so a start hook that never ran cannot pass
    // for one that did.
    float scaleAtStart = -1;
    Time::SetTimeScale(0);
    // With the time scale at 0, the delay and the growth can pass only because the tween ignores
    // the scale.
    Tween pop = Tweens::Scale(panel, 1.0f, 0.5f).SetDelay(0.5f).SetIgnoreTimeScale().SetEase(Ease::Linear).OnStart([&] {
        ++starts;
        scaleAtStart = panel->LocalScale().x;
    });
    Run(0.25f);
    EXPECT_FALSE(pop.IsStarted());
    // Changed halfway through the delay: a tween that had read its start value when it was made
    // would begin from 0 instead of 0.5.
    panel->SetLocalScale(Vector3(0.5f));
    // This uses up the 0.5 s delay: the start hook fires, but no time is left over for growth, so
    // the scale is still 0.5.
    Run(0.25f);
    EXPECT_EQ(starts, 1);
    EXPECT_FLOAT_EQ(scaleAtStart, 0.5f);
    EXPECT_NEAR(panel->LocalScale().x, 0.5f, 1e-4f);
    Run(0.25f);
    // Half of the way from 0.5 to 1 is 0.75; a start value of 0 would give 0.5 here.
    EXPECT_NEAR(panel->LocalScale().x, 0.75f, 1e-4f);
    EXPECT_NEAR(panel->LocalScale().z, 0.75f, 1e-4f);
    Run(0.25f);
    EXPECT_FLOAT_EQ(panel->LocalScale().y, 1.0f);
    EXPECT_EQ(starts, 1);
}

TEST_F(TweenTest, KillStopsWithoutCompletingAndCompleteJumpsToTheEnd) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*act)(const Tween&);
        int completions;
        // The action comes at 0.5 s of a 1 s tween from 0 to 1: a plain Kill leaves the value at
        // 0.5, the other two put it at 1.
        float value;
    };
    const Case cases[] = {
        {"Kill", [](const Tween& t) { t.Kill(); }, 0, 0.5f},
        {"Complete", [](const Tween& t) { t.Complete(); }, 1, 1.0f},
        {"Kill(true)", [](const Tween& t) { t.Kill(true); }, 1, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tween's lambdas refer to these locals, so it has to be over before the loop body
        // ends; the action under test sees to that.
        float v = 0;
        int completions = 0, updates = 0;
        Tween tw = Tweens::ToFloat([&] { return v; }, [&](float x) { v = x; }, 1.0f, 1.0f)
                       .SetEase(Ease::Linear)
                       .OnUpdate([&] { ++updates; })
                       .OnComplete([&] { ++completions; });
        Run(0.5f);
        c.act(tw);
        EXPECT_FALSE(tw.IsActive());
        EXPECT_NEAR(v, c.value, 1e-4f);
        // Counted after the action, since completing may itself run an update; what is ruled out
        // is an update after the tween has ended.
        const int updatesBefore = updates;
        c.act(tw);  // a stale handle does nothing
        Run(1.0f);
        EXPECT_EQ(completions, c.completions);
        EXPECT_EQ(updates, updatesBefore);
        EXPECT_NEAR(v, c.value, 1e-4f);
    }

    // Completing a tween still in its delay starts it first, from the current value.
    Transform* t = MakeTransform();
    t->SetPosition(Vector3(3, 0, 0));
    std::string order;
    Tween late = Tweens::Move(t, Vector3(5, 0, 0), 1.0f)
                     .SetDelay(5.0f)
                     .OnStart([&] { order += "start,"; })
                     .OnComplete([&] { order += "complete"; });
    Run(0.1f);
    // Only 0.1 s of the 5 s delay has passed, so the start hook has not run yet and must come
    // before the completion hook.
    late.Complete();
    EXPECT_EQ(order, "start,complete");
    EXPECT_FLOAT_EQ(t->Position().x, 5.0f);
}

TEST_F(TweenTest, LoopsRestartOrYoyo) {
    // An endless yoyo (the upgrade button's pulse): out and back, forever.
    float v = 0;
    // Shared by both looping tweens below: a final count of 1 also shows that the endless one
    // never completed.
    int completions = 0;
    Tween pulse = Tweens::ToFloat([&] { return v; }, [&](float x) { v = x; }, 1.0f, 1.0f)
                      .SetEase(Ease::Linear)
                      .SetLoops(-1, LoopType::Yoyo)
                      .OnComplete([&] { ++completions; });
    // The times are counted from the start of the tween. A pass takes 1 s, so at 1.25 s the value
    // is 0.25 into the way back, 1 - 0.25 = 0.75, and at 2.25 s it is on its way out again at
    // 0.25.
    const struct {
        float at, value;
    } yoyo[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {1.25f, 0.75f}, {2.0f, 0.0f}, {2.25f, 0.25f}};
    float now = 0;
    for (auto& s : yoyo) {
        // Run takes a span, not a point in time: going from 1.0 to 1.25 runs 0.25 s.
        Run(s.at - now);
        now = s.at;
        EXPECT_NEAR(v, s.value, 1e-3f) << "at " << s.at;
    }
    Run(20.0f);
    EXPECT_TRUE(pulse.IsActive());
    EXPECT_EQ(completions, 0);
    // 2.25 s and 20 s make 22.25 passes of 1 s. The way out and the way back count as one loop
    // each, so 22 are complete.
    EXPECT_EQ(pulse.CompletedLoops(), 22);

    // Three restarts, then one completion at the end value.
    float r = 0;
    Tween restart = Tweens::ToFloat([&] { return r; }, [&](float x) { r = x; }, 1.0f, 1.0f)
                        .SetEase(Ease::Linear)
                        .SetLoops(3)
                        .OnComplete([&] { ++completions; });
    // Two passes are done and the third is halfway, so the value has gone back to 0 twice and is
    // now 0.5.
    Run(2.5f);
    EXPECT_NEAR(r, 0.5f, 1e-3f);
    Run(0.5f);
    EXPECT_FALSE(restart.IsActive());
    EXPECT_EQ(completions, 1);
    // The last pass stays at its end value and does not jump back to 0 as the earlier ones did.
    EXPECT_FLOAT_EQ(r, 1.0f);

    // A yoyo run an even number of times ends where it began, also after one long frame
    // (on real time: scaled frame time is capped).
    float y = 0;
    Tweens::ToFloat([&] { return y; }, [&](float x) { y = x; }, 1.0f, 0.2f).SetLoops(2, LoopType::Yoyo).SetIgnoreTimeScale();
    // A short frame gets the tween under way; the next one, of 5 s, then covers the rest of both
    // 0.2 s passes in one step.
    Frame(0.01f);
    Frame(5.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
}

TEST_F(TweenTest, RotationModes) {
    struct Case {
        const char* name;
        RotateMode mode;
        float from, to;
        float turned;  // signed degrees of yaw passed through
    };
    // Shortest treats angles as directions, so 350 to 10 turns +20 and 0 to 720 does not turn at
    // all. Beyond360 takes the plain difference of the numbers: 10 - 350 = -340, and 720 is two
    // full turns.
    const Case cases[] = {
        {"shortest 350 -> 10", RotateMode::Shortest, 350, 10, 20},
        {"shortest 0 -> 720", RotateMode::Shortest, 0, 720, 0},
        {"beyond 0 -> 720", RotateMode::Beyond360, 0, 720, 720},
        {"beyond 350 -> 10", RotateMode::Beyond360, 350, 10, -340},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transform* t = MakeTransform();
        t->SetEulerAngles(Vector3(0, c.from, 0));
        Tween r = Tweens::Rotate(t, Vector3(0, c.to, 0), 1.0f, c.mode).SetEase(Ease::Linear);
        float turned = 0, last = t->EulerAngles().y;
        bool passedZero = false;
        while (r.IsActive()) {
            Frame(1.0f / 60.0f);
            float yaw = t->EulerAngles().y;
            // Adds up small signed turns, because the final yaw alone cannot tell 0 from 720. This
            // works while a frame turns less than 180 degrees; the fastest case turns 720 / 60 =
            // 12 degrees per frame.
            turned += math::DeltaAngle(last, yaw);
            last = yaw;
            // The 20 degree case moves a third of a degree per frame, so a path through zero has
            // at least one frame inside this 1 degree window.
            passedZero |= std::fabs(math::DeltaAngle(0, yaw)) < 1.0f;
        }
        EXPECT_NEAR(turned, c.turned, 0.5f);
        // Compared as directions, so a target of 720 matches a yaw of 0.
        EXPECT_NEAR(math::DeltaAngle(t->EulerAngles().y, c.to), 0.0f, 1e-2f);
        if (c.mode == RotateMode::Shortest && c.from == 350) {
            EXPECT_TRUE(passedZero);
        }
    }

    // Local rotation of a child under a turned parent leaves the parent's turn on top.
    Transform* parent = MakeTransform("Parent");
    Transform* child = MakeTransform("Child");
    child->SetParent(parent, false);
    parent->SetEulerAngles(Vector3(0, 90, 0));
    Tweens::LocalRotate(child, Vector3(0, 30, 0), 0.5f);
    Run(0.5f);
    EXPECT_NEAR(child->LocalEulerAngles().y, 30.0f, 1e-2f);
    // Both turns are about the y axis, so they add up: 90 + 30 = 120.
    EXPECT_NEAR(child->EulerAngles().y, 120.0f, 1e-2f);
}

TEST_F(TweenTest, DestroyedTargetDropsItsTweensQuietly) {
    GameObject* a = Make("A");
    GameObject* b = Make("B");
    Marker* owner = b->AddComponent<Marker>();
    Transform* c = MakeTransform("C");
    int callbacks = 0;
    Tween move = Tweens::Move(a->transform, Vector3(10, 0, 0), 1.0f)
                     .OnUpdate([&] { ++callbacks; })
                     .OnComplete([&] { ++callbacks; });
    // This tween moves no transform, so the component set as its target is its one link to the
    // scene.
    Tween call = Tweens::DelayedCall(0.5f, [&] { ++callbacks; }).SetTarget(owner);
    Tween other = Tweens::Move(c, Vector3(1, 0, 0), 1.0f);

    Run(0.1f);
    // Updates in the first 0.1 s were counted rightly; the reset leaves just those that come after
    // the targets are destroyed.
    callbacks = 0;
    // One target goes with its whole object, the other is a single component taken off an object
    // that stays.
    Object::Destroy(a);
    Object::Destroy(owner);
    // Long enough for the 0.5 s call and the 1 s move to have finished, so a tween that was kept
    // would have called back by now.
    Run(2.0f);
    EXPECT_EQ(callbacks, 0);
    EXPECT_FALSE(move.IsActive());
    EXPECT_FALSE(call.IsActive());
    EXPECT_FALSE(other.IsActive());  // completed normally
    EXPECT_FLOAT_EQ(c->Position().x, 1.0f);
    // Dropped tweens must leave the system, not sit in it idle.
    EXPECT_EQ(Tweens::ActiveCount(), 0);

    // Killing by target takes its transform tweens and the tweens aimed at it, nothing else.
    GameObject* d = Make("D");
    float v = 0;
    Tween dMove = Tweens::LocalMove(d->transform, Vector3(1, 1, 1), 1.0f);
    Tween dValue = Tweens::Float(0, 1, 1.0f, [&](float x) { v = x; }).SetTarget(d);
    Tween keep = Tweens::Move(c, Vector3(2, 0, 0), 1.0f);
    // The count covers dMove, which acts on d's transform, and dValue, which is tied to d only
    // through SetTarget.
    EXPECT_EQ(Tweens::Kill(d), 2);
    EXPECT_FALSE(dMove.IsActive());
    EXPECT_FALSE(dValue.IsActive());
    EXPECT_TRUE(keep.IsActive());
}

TEST_F(TweenTest, IntTweenRoundsToNearest) {
    int n = 0;
    std::vector<int> seen;
    Tweens::ToInt([&] { return n; }, [&](int x) { n = x; seen.push_back(x); }, 10, 1.0f).SetEase(Ease::Linear);
    // At 0.26 s the exact value is 2.6, which rounds to 3, and at 0.76 s it is 7.6, which rounds
    // to 8. Cutting off the fraction would give 2 and 7, so the pairs on either side of a half
    // tell the two apart.
    const struct {
        float at;
        int value;
    } cases[] = {{0.24f, 2}, {0.26f, 3}, {0.74f, 7}, {0.76f, 8}, {1.0f, 10}};
    float now = 0;
    for (auto& c : cases) {
        // The gaps between the times are multiples of the 0.02 s step, so a frame ends at each
        // time that is checked.
        Run(c.at - now, 0.02f);
        now = c.at;
        EXPECT_EQ(n, c.value) << "at " << c.at;
    }
    // Repeated values are fine here; a step back is not.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST_F(TweenTest, JumpArcRisesByItsPowerAndLandsOnTarget) {
    struct Case {
        int jumps;
        float peakAt;    // progress of a hop's top
        // With -1 the frame number to match becomes -100, which the counter never reaches, so a
        // single jump skips this check.
        float lowAt;     // progress between hops (or -1)
    };
    const Case cases[] = {{1, 0.5f, -1.0f}, {2, 0.25f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jumps);
        Transform* t = MakeTransform();
        t->SetPosition(Vector3(0, 1, 0));
        // Start and target are both at height 1 and the power is 2, so the top is at 1 + 2 = 3.
        // The 1 s duration and 0.01 s frames make the frame number equal to the progress times
        // 100.
        Tween jump = Tweens::Jump(t, Vector3(4, 1, 2), 2.0f, c.jumps, 1.0f).SetEase(Ease::Linear);
        float maxY = 0;
        int frame = 0;
        while (jump.IsActive()) {
            Frame(0.01f);
            ++frame;
            maxY = std::max(maxY, t->Position().y);
            if (frame == static_cast<int>(std::lround(c.peakAt * 100))) {
                EXPECT_NEAR(t->Position().y, 3.0f, 1e-3f);
                // Sideways motion is even over the whole jump: with two hops the first top comes
                // at a quarter of the way, x = 1.
                EXPECT_NEAR(t->Position().x, 4.0f * c.peakAt, 1e-3f);
            }
            if (frame == static_cast<int>(std::lround(c.lowAt * 100))) {
                EXPECT_NEAR(t->Position().y, 1.0f, 1e-3f);
            }
        }
        EXPECT_NEAR(maxY, 3.0f, 1e-3f);
        EXPECT_EQ(t->Position(), Vector3(4, 1, 2));
    }
}

TEST_F(TweenTest, AxisAndValueTweens) {
    // One world coordinate moves; the others keep what other code sets meanwhile.
    Transform* player = MakeTransform("Player");
    player->SetPosition(Vector3(1, 2, 3));
    Tweens::MoveY(player, 3.5f, 0.5f).SetEase(Ease::Linear);
    Run(0.25f);
    // Moves x from 1 to 7 in mid-tween but keeps the tweened y. A tween that wrote back the whole
    // starting position would put x back to 1.
    player->SetPosition(Vector3(7, player->Position().y, 3));
    Run(0.25f);
    EXPECT_NEAR(player->Position().x, 7.0f, 1e-5f);
    EXPECT_FLOAT_EQ(player->Position().y, 3.5f);

    // A fade of an image's colour alpha and a fill driven by a fixed-start float.
    Color color = Color::Black();
    Tweens::ToColor([&] { return color; }, [&](const Color& c) { color = c; }, Color::Clear(), 1.0f)
        .SetEase(Ease::Linear);
    float fill = 0.3f;
    // The start is the given 1, not the current 0.3: halfway the fill is 0.5, where a tween from
    // 0.3 would show 0.15.
    Tweens::Float(1.0f, 0.0f, 1.0f, [&](float f) { fill = f; }).SetEase(Ease::Linear);
    Vector3 v(0.0f);
    Tweens::ToVector3([&] { return v; }, [&](const Vector3& x) { v = x; }, Vector3(2, 4, 6), 1.0f).SetEase(Ease::Linear);
    Run(0.5f);
    EXPECT_NEAR(color.a, 0.5f, 1e-3f);
    EXPECT_NEAR(fill, 0.5f, 1e-3f);
    EXPECT_NEAR(v.z, 3.0f, 1e-3f);
    Run(0.5f);
    EXPECT_EQ(color, Color::Clear());
    EXPECT_FLOAT_EQ(fill, 0.0f);
    EXPECT_EQ(v, Vector3(2, 4, 6));
}

TEST_F(TweenTest, BadInputIsReportedNotFollowed) {
    // Must exist before the bad calls, so that their messages are caught.
    LogCapture log;
    // Setters chained onto a refused tween must still be callable, and its completion callback
    // fails the test if it ever runs.
    Tween none = Tweens::Move(nullptr, Vector3(1, 0, 0), 1.0f).SetEase(Ease::OutBack).OnComplete([] { FAIL(); });
    EXPECT_FALSE(none.IsActive());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Tweens::Move: no transform given", true));
    Tween noSetter = Tweens::ToFloat([] { return 0.0f; }, nullptr, 1.0f, 1.0f);
    EXPECT_FALSE(noSetter.IsActive());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Tweens::ToFloat: a getter and a setter are needed", true));

    // A negative duration is taken as 0: the tween ends on its first update.
    Transform* t = MakeTransform();
    Tween instant = Tweens::LocalMove(t, Vector3(0, 0, 5), -1.0f);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Tweens::LocalMove: duration -1", true));
    Frame();
    EXPECT_FALSE(instant.IsActive());
    EXPECT_FLOAT_EQ(t->LocalPosition().z, 5.0f);
    // One more second gives a refused or finished tween time to show itself, for example through
    // the FAIL callback above.
    Run(1.0f);
}

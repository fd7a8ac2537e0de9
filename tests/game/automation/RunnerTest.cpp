// The script runner on a small fixture: each wait counts its own clock, failures are
// reported with their line and either let the script go on (expect) or end it, counted
// checks use up what they match, and taps check that a real press would reach the button.
#include "AutomationFixture.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/automation/Checks.h"
#include "game/services/EventManager.h"

using namespace engine;
using namespace game;
using namespace game::automation;

namespace {
// Loads short scripts into a runner, steps them frame by frame and compares the output lines, the
// exit code and the side effects. Most scripts set a preference after the step under test, so its
// presence or absence shows how far the script got. Some tests use the check evaluator or Trails
// without a runner. Those that tap or read screen text call BuildScreen first.
class RunnerTest : public AutomationTest {
protected:
    // A canvas named "Screen" with buttons: Play (counts clicks), Hidden (inactive), Locked
    // (not interactable), Under (covered by an image drawn after it).
    void BuildScreen() {
        GameObject* canvas = Make("Screen");
        canvas->AddComponent<ui::Canvas>();
        // Returns the new object so that a caller can hide or lock that one button after it is
        // built.
        auto button = [&](const std::string& name, Vector2 pos) {
            GameObject* go = Make(name);
            go->transform->SetParent(canvas->transform, false);
            auto* rt = ui::RectTransform::Of(go);
            rt->anchoredPosition = pos;
            rt->sizeDelta = {300, 120};
            go->AddComponent<ui::Image>()->raycastTarget = true;
            auto* b = go->AddComponent<ui::Button>();
            // The name is captured by value because the parameter is gone by the time a click
            // arrives.
            b->onClick.AddListener([this, name] { clicks.push_back(name); });
            GameObject* label = Make("Label");
            label->transform->SetParent(go->transform, false);
            // The label is a child object, so it serves two cases: a tap that lands on a child of
            // the button, and a text check aimed at the button itself.
            label->AddComponent<ui::Text>()->text = name + " label";
            return go;
        };
        button("Play", {-500, 0});
        button("Hidden", {0, 300})->SetActive(false);
        button("Locked", {0, -300})->GetComponent<ui::Button>()->interactable = false;
        button("Under", {500, 0});
        GameObject* cover = Make("Cover");
        cover->transform->SetParent(canvas->transform, false);
        // Same centre as Under but larger, 400 by 200 against 300 by 120, so no part of that
        // button is left to press.
        ui::RectTransform::Of(cover)->anchoredPosition = {500, 0};
        ui::RectTransform::Of(cover)->sizeDelta = {400, 200};
        cover->AddComponent<ui::Image>()->raycastTarget = true;
        Frame();
    }
    // Names of the clicked buttons in order, so a test can see a wrong or doubled click as well as
    // a missing one.
    std::vector<std::string> clicks;
};
}  // namespace

TEST_F(RunnerTest, TheFirstStepRunsTheCommandsBeforeTheFirstWait) {
    ASSERT_TRUE(Load("pref set A int 1\nwait 0\npref set B int 1\n"));
    // Tick is called without a frame to show that the opening commands take effect before the
    // first frame runs.
    runner->Tick();
    EXPECT_EQ(Prefs::GetInt("A"), 1);
    EXPECT_FALSE(Prefs::HasKey("B")) << "the prelude stops at the first wait, even an empty one";
    EXPECT_FALSE(runner->Finished());
    Frame();
    runner->Tick();
    EXPECT_EQ(Prefs::GetInt("B"), 1);
    EXPECT_TRUE(runner->Finished());
    // The summary line is written even when the script contains no checks, and zero failures give
    // exit code 0.
    EXPECT_EQ(output, std::vector<std::string>{"0 passed, 0 failed"});
    EXPECT_EQ(runner->ExitCode(), 0);
}

TEST_F(RunnerTest, EachWaitCountsItsOwnClock) {
    ASSERT_TRUE(Load(
        "wait 1\n"
        "pref set AfterScaled int 1\n"
        "timescale 0\n"
        "wait-real 0.5\n"
        "pref set AfterReal int 1\n"
        "timescale 1\n"
        "wait-frames 3\n"
        "pref set AfterFrames int 1\n"));
    // A value of -1 means not reached yet, so each moment is captured once, in the tick where its
    // marker first appears.
    double scaledAt = -1, realAt = -1, pausedAt = -1;
    int64_t framesAt = -1, afterFramesAt = -1;
    for (int i = 0; i < 200 && !runner->Finished(); ++i) {
        // The loop ticks by hand instead of using RunScript so that the clocks can be read between
        // the command and the next frame.
        runner->Tick();
        const Clock& c = engine->clock;
        if (scaledAt < 0 && Prefs::HasKey("AfterScaled")) {
            scaledAt = c.time;
            pausedAt = c.unscaledTime;
        }
        if (realAt < 0 && Prefs::HasKey("AfterReal")) {
            realAt = c.unscaledTime;
            framesAt = c.frameCount;
            // Exact equality is right here: at time scale 0 a frame adds nothing to the scaled
            // clock.
            EXPECT_EQ(c.time, scaledAt) << "no scaled time passed in the paused wait";
        }
        if (afterFramesAt < 0 && Prefs::HasKey("AfterFrames")) afterFramesAt = c.frameCount;
        if (!runner->Finished()) Frame();
    }
    // A wait ends on the first frame at or past its time, so it may run over by up to one frame of
    // 1/60 s. The next check rules out an early end.
    EXPECT_NEAR(scaledAt, 1.0, 1.0 / 60 + 1e-6);
    EXPECT_GE(scaledAt, 1.0 - 1e-6);
    // pausedAt is read in the tick that set AfterScaled, and the real-time wait begins in that
    // same tick, so the difference is the wait alone.
    EXPECT_NEAR(realAt - pausedAt, 0.5, 1.0 / 60 + 1e-6);
    EXPECT_EQ(afterFramesAt - framesAt, 3);
    EXPECT_TRUE(Said("0 passed, 0 failed"));
}

TEST_F(RunnerTest, FailedExpectsAreReportedAndTheScriptGoesOn) {
    ASSERT_TRUE(Load(
        "pref set A int 3\n"
        "expect pref A == 4\n"
        "expect pref A == 3\n"
        "expect pref Missing == 1\n"
        "pref set B int 1\n"));
    RunScript();
    EXPECT_EQ(output, (std::vector<std::string>{"t.skys:2: expect pref A == 4: actual 3",
                                                 "t.skys:4: expect pref Missing == 1: actual the key \"Missing\" is absent",
                                                 "1 passed, 2 failed"}));
    EXPECT_EQ(Prefs::GetInt("B"), 1);
    // The exit code only says that something failed; two failures still give 1.
    EXPECT_EQ(runner->ExitCode(), 1);
}

TEST_F(RunnerTest, PrefComparisons) {
    Prefs::SetInt("Coins", 70);
    // The stored float is slightly above 0.3 when widened to double, so the == 0.3 row below fails
    // if the comparison is done exactly in double.
    Prefs::SetFloat("Music", 0.3f);
    Prefs::SetString("Name", "climber");
    struct Case {
        const char* check;
        bool passes;
        const char* actual;
    } cases[] = {
        {"pref Coins == 70", true, "70"},       {"pref Coins >= 71", false, "70"},
        {"pref Coins < 71", true, "70"},        {"pref Coins == \"70\"", true, "70"},
        {"pref Music == 0.3", true, "0.3"},     {"pref Music > 0.29", true, "0.3"},
        {"pref Name == \"climber\"", true, "\"climber\""},
        {"pref Name != \"climber\"", false, "\"climber\""},
        {"pref Name < \"d\"", true, "\"climber\""},
        {"pref Name == 1", false, "\"climber\" (text; quote the value to compare text)"},
        {"pref Gone == 1", false, "the key \"Gone\" is absent"},
        {"pref Gone absent", true, "absent"},   {"pref Coins absent", false, "present"},
        {"pref Coins present", true, "present"},
    };
    // One trail serves all rows, because preference checks use nothing up.
    Trails trails;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check);
        Script s;
        std::string error;
        // Parsing must succeed before commands[0] can be read.
        ASSERT_TRUE(ParseScript(std::string("expect ") + c.check, "t.skys", s, error)) << error;
        // The actual value is filled in for passing checks too. A quoted 70 matches the stored
        // number as text, while a bare 1 against a text value fails with a hint to quote it.
        CheckResult r = Evaluate(s.commands[0].check, trails);
        EXPECT_EQ(r.passed, c.passes);
        EXPECT_EQ(r.actual, c.actual);
    }
}

TEST_F(RunnerTest, AWaitUntilThatTimesOutEndsTheScript) {
    ASSERT_TRUE(Load("wait-until pref Never present timeout 0.5\npref set After int 1\n"));
    const int frames = RunScript();
    // Half a second at 60 frames a second is 30 frames.
    EXPECT_NEAR(frames, 30, 2);
    // Unlike a failed expect, a timed-out wait stops everything after it, and it counts as one
    // failure in the summary.
    EXPECT_FALSE(Prefs::HasKey("After"));
    EXPECT_EQ(output, (std::vector<std::string>{
                          "t.skys:1: wait-until pref Never present timeout 0.5: timed out after 0.5 s: actual absent",
                          "0 passed, 1 failed"}));
    EXPECT_EQ(runner->ExitCode(), 1);
}

// The timeout counts engine time, which goes on in a paused game; a scaled wait in a
// game whose clock stands still fails after a minute instead of never ending.
TEST_F(RunnerTest, StoppedClocksDoNotHangARun) {
    ASSERT_TRUE(Load("timescale 0\nwait-until pref Never present timeout 2\n"));
    // Two seconds of engine time are 120 frames, even though the game clock never moves.
    EXPECT_NEAR(RunScript(), 120, 2);
    ASSERT_TRUE(Load("timescale 0\nwait 1\n"));
    // The 60 s in the message are 3600 frames at 60 a second, so this cap lets the stall limit act
    // first and still bounds the test.
    const int frames = RunScript(5000);
    EXPECT_TRUE(runner->Finished());
    EXPECT_NEAR(frames, ScriptRunner::StallLimit * 60, 3);
    EXPECT_NE(Output().find("t.skys:2: wait 1: the game clock stood still (time scale 0) for 60 s"), std::string::npos)
        << Output();
}

TEST_F(RunnerTest, CountedChecksUseUpWhatTheyMatch) {
    ASSERT_TRUE(Load(
        "log \"ping\"\n"
        "log \"ping\"\n"
        "expect log \"pin\"\n"
        "expect log \"ping\"\n"
        "expect log \"ping\"\n"));
    RunScript();
    // "pin" matches the first "ping" as part of the line and uses it up, the next check takes the
    // second, and the last finds nothing.
    EXPECT_TRUE(Said("2 passed, 1 failed")) << Output();
    EXPECT_NE(Output().find("t.skys:5: expect log \"ping\": actual latest lines: no line written"), std::string::npos)
        << Output();
}

// The facade keeps the latest 256 events; what was seen before the window moved on is
// still counted, in order.
TEST_F(RunnerTest, EventsAreCountedAcrossTheFacadesWindow) {
    auto* em = Make("Analytics")->AddComponent<EventManager>();
    Trails trails;
    em->SendDesignEvent("Gameplay:", "First");
    // Polling now lets the trail note the first event while it is still in the window.
    trails.Poll();
    // Thirty batches of ten make 300 events, more than the window holds. A poll after each batch
    // means the window never moves past an event the trail has not seen.
    for (int batch = 0; batch < 30; ++batch) {  // a few events a frame, as a game sends them
        for (int i = 0; i < 10; ++i) em->SendDesignEvent("Gameplay:", "Tick" + std::to_string(batch * 10 + i));
        trails.Poll();
    }
    em->SendProgressionEvent(ProgressionStatus::Fail, "Milestone0");
    trails.Poll();
    ASSERT_EQ(em->History().size(), 256u) << "the window has moved on past the first event";
    // This event has left the history, so the match can only come from what the trail took in
    // while polling.
    EXPECT_TRUE(trails.TakeEvent("Gameplay:First"));
    EXPECT_FALSE(trails.TakeEvent("Gameplay:First")) << "used up";
    EXPECT_TRUE(trails.TakeEvent("Gameplay:Tick20"));
    // Matching Tick20 moved the trail past Tick10, which can no longer be found even though no
    // check had used it.
    EXPECT_FALSE(trails.TakeEvent("Gameplay:Tick10")) << "before the last match";
    EXPECT_TRUE(trails.TakeEvent("Gameplay:Tick299"));
    // A progression event is matched by one joined name made of the kind, the lower-case status
    // and the milestone.
    EXPECT_TRUE(trails.TakeEvent("progression:fail:Milestone0"));
    em->SendDesignEvent("Gameplay:", "Tick20");
    // No poll comes between sending and taking, so TakeEvent must pick up new events by itself.
    EXPECT_TRUE(trails.TakeEvent("Gameplay:Tick20")) << "a new one after the last match";
    EXPECT_FALSE(trails.TakeEvent("Tick20")) << "the full name, prefix included";
}

TEST_F(RunnerTest, TapsReachOnlyAButtonAPlayerCouldPress) {
    BuildScreen();
    struct Case {
        const char* target;
        const char* failure;  // empty: the tap clicks
    } cases[] = {
        {"Screen/Play", ""},
        {"Screen/Play/Label", ""},  // a press on the label goes to its button
        {"Screen/Missing", "Screen/Missing is missing"},
        {"Screen/Hidden", "Screen/Hidden is hidden"},
        {"Screen/Locked", "Screen/Locked is not interactable"},
        {"Screen/Under", "Screen/Under is covered by Screen/Cover"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        clicks.clear();
        ASSERT_TRUE(Load(std::string("tap ") + c.target + "\npref set After int 1\n"));
        // Preferences outlive the runner that Load replaces. Without this, the marker set by the
        // first two rows would still be there when the failing rows check that it is absent.
        Prefs::DeleteKey("After");
        const int64_t before = engine->clock.frameCount;
        RunScript(20);
        // Step runs no frame once the script has finished, so the difference counts only the
        // frames the tap needed.
        const int64_t frames = engine->clock.frameCount - before;
        // Tests the first character, which is the terminator in an empty string.
        if (*c.failure) {
            EXPECT_TRUE(clicks.empty());
            EXPECT_TRUE(Said(std::string("t.skys:1: tap ") + c.target + ": " + c.failure)) << Output();
            EXPECT_FALSE(Prefs::HasKey("After")) << "a step that cannot be done ends the script";
        } else {
            EXPECT_EQ(clicks, std::vector<std::string>{"Play"});
            EXPECT_EQ(frames, 2) << "a press in one frame, the release in the next";
            EXPECT_EQ(Prefs::GetInt("After"), 1);
        }
    }
}

TEST_F(RunnerTest, TextAndActiveChecksFollowTheirTargets) {
    BuildScreen();
    ASSERT_TRUE(Load(
        "expect text Screen/Play == \"Play label\"\n"
        "expect text Screen/Play contains \"label\"\n"
        "expect text Screen/Cover == \"x\"\n"
        "expect active Screen/Hidden false\n"
        "expect active Screen/Ghost false\n"));
    RunScript();
    // Text asked of Play is found on its child label, while Cover has none to find. A hidden
    // object satisfies "active false" but a missing one does not, so a mistyped path cannot pass
    // by accident.
    EXPECT_EQ(output, (std::vector<std::string>{"t.skys:3: expect text Screen/Cover == \"x\": actual Screen/Cover shows no text",
                                                 "t.skys:5: expect active Screen/Ghost false: actual Screen/Ghost is missing",
                                                 "3 passed, 2 failed"}));
}

TEST_F(RunnerTest, NearMeasuresTheTargetsWorldPosition) {
    GameObject* parent = Make("Base");
    parent->transform->SetPosition({10, 0, 0});
    GameObject* child = Make("Marker");
    child->transform->SetParent(parent->transform, false);
    // The parent's {10, 0, 0} and this local offset give a world position of {10, 2, 0}. Using the
    // local position would fail the first check.
    child->transform->SetLocalPosition({0, 2, 0});
    ASSERT_TRUE(Load(
        "expect near Base/Marker 10 2 0 0\n"
        "expect near Base/Marker 13 6 0 5\n"
        "expect near Base/Marker 0 2 0 9.9\n"
        "expect near Base/Ghost 0 0 0 1\n"));
    RunScript();
    // The first check passes with distance 0 and tolerance 0. The second differs by 3 and 4, a
    // distance of exactly 5, so the limit itself is included. The third is 10 away against a limit
    // of 9.9.
    EXPECT_EQ(output, (std::vector<std::string>{"t.skys:3: expect near Base/Marker 0 2 0 9.9: actual 10.00 2.00 0.00",
                                                 "t.skys:4: expect near Base/Ghost 0 0 0 1: actual Base/Ghost is missing",
                                                 "2 passed, 2 failed"}));
}

TEST_F(RunnerTest, ScreenshotsWaitForTheirFileAndAFailedOneEndsTheScript) {
    ASSERT_TRUE(Load("screenshot a.png\npref set A int 1\nscreenshot b.png\npref set B int 1\n"));
    std::vector<std::pair<std::string, std::function<void(bool, const std::string&)>>> asked;
    // Only stores the request and its callback, so the test decides when a file counts as written
    // and whether that succeeded.
    runner->SetScreenshotter([&](const std::string& path, std::function<void(bool, const std::string&)> done) {
        asked.emplace_back(path, std::move(done));
    });
    Step();
    Step();
    // Two steps have passed but only one request was made: a waiting screenshot is not asked for
    // again.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(Prefs::HasKey("A")) << "waits for the frame to be written";
    asked[0].second(true, {});
    Step();
    EXPECT_EQ(Prefs::GetInt("A"), 1);
    // The step that saw the first file finished also ran on to the second screenshot command.
    ASSERT_EQ(asked.size(), 2u);
    asked[1].second(false, "cannot write b.png: disk full");
    RunScript(10);
    EXPECT_FALSE(Prefs::HasKey("B"));
    EXPECT_TRUE(Said("t.skys:3: screenshot b.png: cannot write b.png: disk full")) << Output();

    // Load builds a new runner, so the screenshotter set on the earlier one no longer applies.
    ASSERT_TRUE(Load("screenshot c.png\n"));  // no way to take one
    RunScript(10);
    EXPECT_TRUE(Said("t.skys:1: screenshot c.png: screenshots cannot be taken in this run")) << Output();
}

TEST_F(RunnerTest, AnAbortedScriptFailsWithItsLine) {
    ASSERT_TRUE(Load("wait 100\nexpect alive true\n"));
    // Ten frames are far less than 100 s, so the script is still in its first wait when it is
    // aborted.
    RunScript(10);
    runner->Abort("the run ended before the script did");
    EXPECT_EQ(output, (std::vector<std::string>{"t.skys:1: the run ended before the script did", "0 passed, 1 failed"}));
    EXPECT_EQ(runner->ExitCode(), 1);
}

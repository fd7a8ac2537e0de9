/*
 * Plays the game along a stored route by steering, jumping and tapping as a person would. Tick
 * first settles the state of the run (route, time limit, milestones, closing), then lets
 * HandleScreens deal with whatever covers the game, and only then calls Drive, a state machine
 * over step_ that works on the waypoint Current() returns. Begin enters a step and clears its
 * timer and flags, NextWaypoint moves on, and Resync finds the place on the route again from where
 * the character stands. Finish fixes the result and waits for screenshots still pending; FinishNow
 * then reports it once.
 */
#include "game/automation/Autoplay.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/serialize/AssetDatabase.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiSystem.h"
#include "game/automation/Target.h"
#include "game/core/SaveManager.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/LadderAction.h"
#include "game/gameplay/character/ThirdPersonCamera.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/gameplay/character/ZiplineAction.h"
#include "game/mechanics/FireTrigger.h"
#include "game/mechanics/HammerDamageController.h"
#include "game/mechanics/LeverPull.h"
#include "game/mechanics/MovingPlatform.h"
#include "game/mechanics/PressureStoneHandler.h"
#include "game/mechanics/ParticleHurdleController.h"
#include "game/mechanics/SpikeControls.h"
#include "game/ui/TouchControls.h"
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>

namespace game::automation {

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

namespace {

const char* const kAdClose = "AdOverlay/Close";
const char* const kConsentReject = "ConsentForm/Window/Main/Reject";
const char* const kPlayButton = "HUD/MainMenuPanel/PlayButton";
const char* const kRespawnButton = "HUD/LevelFailPanel/Window/Respawn";
const char* const kMilestoneNext = "HUD/MilestonePanel/Window/Next";
const char* const kClueNext = "HUD/CluePanel/Window/Next";
const char* const kCompletePanel = "HUD/GameCompletePanel";
const char* const kLiftButton = "HUD/GameplayPanel/LiftButton";
const char* const kZiplineButton = "HUD/GameplayPanel/ZiplineButton";
const char* const kLeverButton = "HUD/GameplayPanel/LeverButton";

constexpr double kReaction = 0.5;        // a button is on screen this long before it is pressed
constexpr double kShotWait = 5.0;        // the closing screenshot may take this long
constexpr double kCompleteWait = 4.0;    // for the game-complete panel after the last milestone
constexpr float kStepLimit = 15.0f;      // a walk that takes longer than this has gone wrong
constexpr float kEdgeRoom = 0.25f;       // a jump is pressed at the latest this far from an edge

Vector3 Flat(const Vector3& v) { return Vector3(v.x, 0.0f, v.z); }
float FlatDistance(const Vector3& a, const Vector3& b) { return glm::length(Flat(b - a)); }
// Gives the zero vector for anything flatter than 1e-4, so a vertical or empty direction causes no
// division by zero. Callers check the length against 0.5 to tell "no direction" from a unit
// vector.
Vector3 FlatDir(const Vector3& v) {
    const Vector3 f = Flat(v);
    const float n = glm::length(f);
    return n > 1e-4f ? f / n : Vector3(0.0f);
}

// Stamina a move needs before it starts: a running jump wants nearly all of it.
float StaminaFor(RouteHint hint, const ThirdPersonController& cc) {
    // The minimums keep the demand reachable for a character with little stamina: with a maximum
    // of 100 a climb waits for 12 and a running jump for 90, with a maximum of 8 the climb waits
    // for 8.
    switch (hint) {
        case RouteHint::Jump: return cc.jumpStamina + 3.0f;
        case RouteHint::RunningJump: return cc.maxStamina * 0.9f;
        case RouteHint::Climb: return std::min(cc.maxStamina, 12.0f);
        case RouteHint::WaitFor: return std::min(cc.maxStamina, 6.0f);
        default: return 0.0f;
    }
}

// 2D segment against a platform's top face grown by `grow`: whether the segment crosses it.
bool SegmentCrosses(const RoutePlatform& p, const Vector3& a, const Vector3& b, float grow) {
    // Both ends are expressed in the platform's own axes, so a turned platform becomes an upright
    // box around the origin. t0 to t1 is the part of the segment still inside; each axis narrows
    // it and an empty range is a miss. With half 2 and a segment from -4 to 4, d is 8 and the axis
    // leaves 0.25 to 0.75.
    const Vector3 r = p.Right(), f = p.Forward();
    const Vector3 da(a.x - p.top.x, 0, a.z - p.top.z), db(b.x - p.top.x, 0, b.z - p.top.z);
    const float p0[2] = {glm::dot(da, r), glm::dot(da, f)};
    const float p1[2] = {glm::dot(db, r), glm::dot(db, f)};
    const float half[2] = {p.size.x / 2 + grow, p.size.z / 2 + grow};
    float t0 = 0, t1 = 1;
    for (int i = 0; i < 2; ++i) {
        const float d = p1[i] - p0[i];
        // A segment parallel to this pair of sides would divide by nearly zero. It misses if it
        // runs outside them; otherwise this axis sets no limit.
        if (std::fabs(d) < 1e-6f) {
            if (std::fabs(p0[i]) > half[i]) return false;
            continue;
        }
        float a0 = (-half[i] - p0[i]) / d, a1 = (half[i] - p0[i]) / d;
        // A segment running in the negative direction meets the far side first, so entry and exit
        // change places.
        if (a0 > a1) std::swap(a0, a1);
        t0 = std::max(t0, a0);
        t1 = std::min(t1, a1);
        if (t0 > t1) return false;
    }
    return true;
}

std::string Plural(int n, const char* word) { return fmt::format("{} {}{}", n, word, n == 1 ? "" : "s"); }

}  // namespace

Autoplay::Autoplay(AutoplayOptions options, AutoplayReadout readout)
    : options_(std::move(options)), readout_(std::move(readout)) {}

// Reads the unscaled clock, while stepTime_ adds up Time::DeltaTime(). Reaction times, deadlines
// and the time limit use this one; the timeouts of the single steps use the other.
double Autoplay::Now() const {
    return engine::Engine::HasCurrent() ? engine::Engine::Current().clock.unscaledTime : 0.0;
}

// ---------------------------------------------------------------- what the bot sees

bool Autoplay::HazardAtRest(const GameObject* hazard, bool* known) {
    // A hazard may be built of several parts, and one busy part is enough to make the whole busy.
    // When none of the four kinds is found, the result is false and `known` is false too, which
    // lets the Wait step tell "busy" from "nothing to wait for".
    bool any = false, rest = true;
    if (hazard) {
        for (SpikeControls* s : hazard->GetComponentsInChildren<SpikeControls>(true)) {
            any = true;
            // At rest means at or below the default height; the 1e-3 absorbs rounding in the
            // movement.
            rest = rest && s->transform->LocalPosition().y <= s->_defaultPosition.y + 1e-3f;
        }
        for (ParticleHurdleController* p : hazard->GetComponentsInChildren<ParticleHurdleController>(true)) {
            any = true;
            // The particle hurdle counts as busy while its detection is enabled; one without a
            // detection object counts as resting.
            rest = rest && !(p->triggerDetection && p->triggerDetection->enabled());
        }
        for (HammerDamageController* h : hazard->GetComponentsInChildren<HammerDamageController>(true)) {
            any = true;
            // Compares whole rotations rather than single Euler angles, since the same pose can be
            // written with different angles.
            rest = rest && engine::math::Angle(h->transform->Rotation(), engine::math::Euler(h->originalRotation)) < 0.5f;
        }
        for (FireTrigger* f : hazard->GetComponentsInChildren<FireTrigger>(true)) {
            any = true;
            rest = rest && !f->IsFireActive;
        }
    }
    if (known) *known = any;
    return any && rest;
}

// The return value says whether the object is a gate or a lever at all, and `open` carries its
// state. It is written only when the result is true.
bool Autoplay::MechanismOpen(const GameObject* m, bool* open) {
    if (!m) return false;
    if (auto* gate = m->GetComponent<PressureStoneHandler>()) {
        // An opened gate still counts as shut during its cutscene, so the bot does not set off
        // before that is over.
        if (open) *open = gate->IsOpened() && !gate->InCutscene();
        return true;
    }
    if (auto* lever = m->GetComponent<LeverPull>()) {
        // The lever is judged by the object it moves, not by the lever itself: open means within 1
        // of the pulled rotation. Without such an object it stays shut, and Wait falls back on its
        // own time limit.
        const engine::Transform* t = lever->objectToMove.Get();
        if (open)
            *open = t && engine::math::Angle(t->Rotation(), engine::math::Euler(LeverPull::PulledEuler())) < 1.0f;
        return true;
    }
    return false;
}

bool Autoplay::TapPoint(const std::string& path, Vector2& at, std::string* why) {
    // Set beforehand for a path that FindPath does not know; for an object that exists, TapPointOf
    // gets the same string to fill.
    std::string reason = path + " is not in the scene";
    GameObject* go = FindPath(path);
    if (go && TapPointOf(go, at, reason)) return true;
    if (why) *why = std::move(reason);
    return false;
}

std::string Autoplay::Activity() const {
    const RouteWaypoint* w = Current();
    // A negative index means Resync has not yet found a place on the route; any other missing
    // waypoint lies past the last move.
    if (!w) return index_ < 0 ? "finding the route" : "at the end of the route";
    // Indexed by the numeric value of step_, so the texts must keep the order of the Step enum,
    // and a new step needs its text at the matching place.
    static const char* const steps[] = {"on the way to the start of", "catching breath before", "running for",
                                        "taking off for",            "in the air towards",      "landing on",
                                        "walking into the ladder to", "climbing to",           "waiting for the hazard on",
                                        "crossing",                  "pressing the button for", "riding to",
                                        "falling towards",           "off the route, heading for",
                                        "waiting to board the platform to", "riding the platform to",
                                        "taking the pick-up on"};
    return fmt::format("{} {} ({}{})", steps[static_cast<int>(step_)], w->platform, HintName(w->hint),
                       recovering_ ? ", back from the ground" : "");
}

// ---------------------------------------------------------------- the run

void Autoplay::Tick() {
    if (finished_ || !engine::Engine::HasCurrent()) return;
    // Runs ahead of the returns below, so input already under way goes on during a panel or the
    // closing wait.
    input_.Tick();
    if (!started_) {
        started_ = true;
        startTime_ = Now();
    }
    // The result is already fixed here. Only the screenshots are waited for, and the deadline ends
    // that wait if one does not report back.
    if (finishing_) {
        if (shotsPending_ <= 0 || Now() >= finishDeadline_) FinishNow();
        return;
    }
    if (!routeTried_) {
        // Set before loading, so a route that fails ends the run instead of being loaded again
        // each tick.
        routeTried_ = true;
        std::string error;
        engine::Asset* a = engine::AssetDatabase::Get().LoadAsset(options_.route, &error);
        auto* route = dynamic_cast<CourseRoute*>(a);
        // A failed cast also gives null, so the asset pointer tells a wrong type from a failed
        // load. Problem() is asked only when a route is there and no error stands yet.
        if (a && !route) error = fmt::format("'{}' is a {}, not a route", options_.route, a->TypeName());
        if (route && error.empty()) error = route->Problem();
        if (!route || !error.empty()) {
            Finish(false, "no route to follow: " + (error.empty() ? "the asset did not load" : error));
            return;
        }
        route_ = route;
        const std::string line = fmt::format("Autoplay: climbing by {} ({} waypoints), time limit {}", options_.route,
                                             route->waypoints.size(), AutoplayReadout::Clock(options_.timeLimit));
        engine::Log::Info(line);
        readout_.Message(line);
    }
    // A low-memory clean-up frees assets no scene refers to, the route too: read it again.
    if (!route_) {
        std::string error;
        // index_ and step_ are left alone, so the climb goes on with the same waypoint after the
        // reload.
        route_ = dynamic_cast<CourseRoute*>(engine::AssetDatabase::Get().LoadAsset(options_.route, &error));
        if (!route_) {
            Finish(false, "the route could not be read again: " + (error.empty() ? "not a route" : error));
            return;
        }
    }
    // Tested before the milestones are read, so a milestone saved in the very tick the time runs
    // out is not counted.
    if (Now() - startTime_ >= options_.timeLimit) {
        Finish(false, "the time limit of " + AutoplayReadout::Clock(options_.timeLimit) + " ran out");
        return;
    }

    GameController* gc = GameController::Instance();
    if (gc && !gc->milestones.empty()) {
        // This is an index, not a count: with ten milestones last_ is 9, and reached_ runs from 0
        // to 9.
        last_ = static_cast<int>(gc->milestones.size()) - 1;
        const int m = SaveManager::GetMilestone();
        // The first reading is where the save already stood and is taken over without a message.
        // Later only a rise counts, so a smaller saved number does not take reached_ back.
        if (!milestoneKnown_) {
            milestoneKnown_ = true;
            reached_ = std::clamp(m, 0, last_);
        } else if (m > reached_ && m <= last_) {
            reached_ = m;
            const std::string line = fmt::format("Milestone {} of {} reached at {}", m, last_,
                                                 AutoplayReadout::Clock(Now() - startTime_));
            engine::Log::Info("Autoplay: {}", line);
            readout_.Message(line);
            // finishDeadline_ has two uses: here it limits the wait for the game-complete panel,
            // and Finish sets it anew for the closing screenshot.
            if (reached_ >= last_) finishDeadline_ = Now() + kCompleteWait;
        }
    }
    UpdateReadout();
    if (last_ > 0 && reached_ >= last_) {
        // Done: once the game-complete panel shows (for the closing screenshot), or soon after.
        GameObject* panel = FindPath(kCompletePanel);
        const bool shown = panel && panel->ActiveInHierarchy();
        // seenButton_ and seenSince_ serve the panel as they serve the buttons: the time is noted
        // once, when the panel is first seen.
        if (shown && seenButton_ != kCompletePanel) {
            seenButton_ = kCompletePanel;
            seenSince_ = Now();
            readout_.Message(fmt::format("The game-complete panel is up at {}", AutoplayReadout::Clock(Now() - startTime_)));
        }
        Release();
        // The panel is left up for twice kReaction, one second, so it can be seen in the closing
        // shot. If it does not come, the run still succeeds once kCompleteWait has passed since
        // the last milestone.
        if ((shown && Now() - seenSince_ >= kReaction * 2) || Now() >= finishDeadline_) Finish(true, {});
        return;
    }
    // Steering or another tap now would mix with the one under way.
    if (input_.Busy()) return;  // a tap is being played
    if (HandleScreens()) {
        busySeen_ = false;  // a hazard's rest seen before the screen came up is not waited out
        if (step_ == Step::Cross) crossCut_ = true;
        return;
    }
    Drive(gc ? gc->currentController.Get() : nullptr);
}

void Autoplay::UpdateReadout() {
    if (last_ <= 0) return;  // the game scene is not up yet
    AutoplayProgress p;
    p.milestone = reached_;
    p.milestones = last_;
    GameController* gc = GameController::Instance();
    p.height = gc ? gc->GetCurrentHeight() : 0;
    p.seconds = Now() - startTime_;
    p.deaths = deaths_;
    readout_.Update(p);
}

// Ends at once without waiting for screenshots. If Finish has already run, its result and reason
// stand and `why` is ignored.
void Autoplay::Abort(const std::string& why) {
    if (finished_) return;
    if (!finishing_) Finish(false, why);
    FinishNow();
}

// The first call decides the outcome; later ones return at once, so a success cannot turn into a
// failure while the closing shot is awaited.
void Autoplay::Finish(bool success, const std::string& why) {
    if (finishing_ || finished_) return;
    finishing_ = true;
    succeeded_ = success;
    endWhy_ = why;
    input_.ReleaseAll();
    engine::Log::Info("Autoplay: {}", success ? "reached the last milestone" : why);
    Shot("end");
    finishDeadline_ = Now() + kShotWait;
    // Shot has raised shotsPending_ by now if a picture is on its way. With none pending, because
    // no folder is set for instance, there is nothing to wait for.
    if (shotsPending_ <= 0) FinishNow();
}

void Autoplay::FinishNow() {
    if (finished_) return;
    // Set first, so the summary is written once even if both Abort and the deadline lead here.
    finished_ = true;
    input_.ReleaseAll();
    const double t = Now() - startTime_;
    std::string s;
    if (succeeded_)
        s = fmt::format("Autoplay: reached the last milestone ({} of {}) in {} of game time, {}", reached_, last_,
                        AutoplayReadout::Clock(t), Plural(deaths_, "death"));
    else
        s = fmt::format("Autoplay: did not reach the last milestone: {}; milestone {} of {}, {} of game time, {}",
                        endWhy_, reached_, last_, AutoplayReadout::Clock(t), Plural(deaths_, "death"));
    if (shotsWritten_ > 0) s += fmt::format("; {} in {}", Plural(shotsWritten_, "screenshot"), options_.shotsDir);
    readout_.Finish(s);
}

void Autoplay::Shot(const std::string& name) {
    if (options_.shotsDir.empty() || !screenshotter_) return;
    std::error_code ec;
    std::filesystem::create_directories(options_.shotsDir, ec);
    if (ec) {
        readout_.Message(fmt::format("Autoplay: no screenshots: {}: {}", options_.shotsDir, ec.message()));
        // An empty folder name switches screenshots off, so a folder that cannot be made is
        // reported once and the climb goes on.
        options_.shotsDir.clear();
        return;
    }
    const std::string path = (std::filesystem::path(options_.shotsDir) / (name + ".png")).string();
    // Raised before the call, so a callback that runs inside it still brings the count back to its
    // old value. The callback uses `this`, so the object has to live until it has run.
    ++shotsPending_;
    screenshotter_(path, [this, path](bool ok, const std::string& error) {
        --shotsPending_;
        if (ok) ++shotsWritten_;
        else readout_.Message(fmt::format("Autoplay: screenshot {} failed: {}", path, error));
    });
}

// Buttons on screen, as a player presses them: the close button of an advert, Reject on
// the consent form (where one is asked for), the free respawn after a death, Next on the
// milestone and clue panels, Play in the main menu.
// True while one is being dealt with; while an advert covers the game, until it is closed.
bool Autoplay::HandleScreens() {
    // The advert comes first because it lies over the other buttons; while it is up the function
    // returns before looking at them.
    GameObject* ad = FindPath("AdOverlay");
    if (ad && ad->ActiveInHierarchy()) {
        Release();
        Vector2 at;
        if (!TapPoint(kAdClose, at)) return true;  // not closable yet
        // The first sight only notes the time; the tap follows on a later tick, at least kReaction
        // after it. Clearing the name after the tap makes a button that is still there wait its
        // time again rather than be tapped on the next tick.
        if (seenButton_ != kAdClose) {
            seenButton_ = kAdClose;
            seenSince_ = Now();
        } else if (Now() - seenSince_ >= kReaction) {
            engine::Log::Info("Autoplay: closing the advert");
            input_.Tap(at);
            seenButton_.clear();
        }
        return true;
    }
    // The order is the priority: the first path that can be tapped is dealt with and the rest wait
    // for a later tick.
    for (const char* path : {kConsentReject, kRespawnButton, kMilestoneNext, kClueNext, kPlayButton}) {
        Vector2 at;
        if (!TapPoint(path, at)) continue;
        Release();
        if (seenButton_ != path) {
            seenButton_ = path;
            seenSince_ = Now();
            // Comparing the pointers is enough here, since `path` is taken from these same
            // constants. milestoneShot_ allows one picture for each new milestone, so a clue panel
            // after the milestone panel does not take another.
            if ((path == kMilestoneNext || path == kClueNext) && reached_ > milestoneShot_) {
                milestoneShot_ = reached_;
                Shot(fmt::format("milestone-{}", reached_));
            }
            return true;
        }
        // Returns true while merely waiting, so Drive does not walk the character on under an open
        // panel.
        if (Now() - seenSince_ < kReaction) return true;
        engine::Log::Info("Autoplay: pressing {}", path);
        input_.Tap(at);
        seenButton_.clear();
        return true;
    }
    // A button that vanished in the meantime has to be on screen for the full reaction time again
    // when it returns.
    seenButton_.clear();
    return false;
}

// ---------------------------------------------------------------- the climb

const RouteWaypoint* Autoplay::Current() const {
    // While recovering, the way back to the entry platform stands in for the route's own move and
    // index_ is left as it was. Null means no place found yet (-1) or past the last move. The
    // pointer leads into the route or into recovery_, which Resync may rewrite, so it is fetched
    // anew each frame.
    if (recovering_) return &recovery_;
    const CourseRoute* r = route_.Get();
    if (!r || index_ < 0 || index_ >= static_cast<int>(r->waypoints.size())) return nullptr;
    return &r->waypoints[static_cast<size_t>(index_)];
}

// Clears everything that belongs to one step, so a flag meant for the new step must be set after
// this call, as TakeOff does with leftGround_. Beginning the same step again restarts its timeout.
void Autoplay::Begin(Step s) {
    step_ = s;
    stepTime_ = 0;
    leftGround_ = false;
    busySeen_ = false;
    crossCut_ = false;
    pressed_ = false;
    boarding_ = false;
}

void Autoplay::NextWaypoint() {
    // The way back is not part of the route, so index_ is not raised; Resync picks the next move
    // from the platform the character now stands on.
    if (recovering_) {
        recovering_ = false;
        if (ThirdPersonController* cc = character_.Get()) Resync(cc);
        return;
    }
    ++index_;
    Begin(Step::Approach);
}

// Where on the route the character is: the move after the one that ends on the platform it
// stands on; from the ground, the way back onto the entry platform.
void Autoplay::Resync(ThirdPersonController* cc) {
    recovering_ = false;
    const CourseRoute* r = route_.Get();
    if (!r || !cc) return;
    // In the air the position does not tell which platform counts. Settle calls back here once the
    // character has landed.
    if (!cc->isGrounded()) {
        Begin(Step::Settle);
        return;
    }
    const Vector3 pos = cc->transform->Position();
    if (const RoutePlatform* on = r->PlatformAt(pos)) {
        const int k = r->ResumeIndex(on->name);
        // A negative index means the route has no move to go on with from this platform, so the
        // ground test below gets its turn.
        if (k >= 0) {
            if (k != index_) engine::Log::Info("Autoplay: on {}, going on with waypoint {}", on->name, k + 1);
            index_ = k;
            Begin(Step::Approach);
            return;
        }
    }
    // GroundWaypoint fills recovery_ only if the character is below the route, so the order of the
    // two tests matters.
    if (BelowTheRoute(pos) && GroundWaypoint(pos, recovery_)) {
        engine::Log::Info("Autoplay: on the ground, heading back to {}", recovery_.platform);
        recovering_ = true;
        Begin(Step::Approach);
        return;
    }
    Begin(Step::Lost);
}

// On the grass, or on something lower than the entry platform (its stairs): the route is
// got back to by the entry platform.
bool Autoplay::BelowTheRoute(const Vector3& at) const {
    const CourseRoute* r = route_.Get();
    if (!r) return false;
    // With the ground at 0 and the entry's top at 1, a height of 0.3 counts as on the grass, and
    // 0.8 counts if no route platform is there. At 0.9 the character is within 0.15 of the top and
    // counts as up.
    if (at.y < r->ground + 0.4f) return true;
    const RoutePlatform* e = r->entry.empty() ? nullptr : r->Platform(r->entry);
    return e && at.y < e->top.y - 0.15f && !r->PlatformAt(at);
}

bool Autoplay::GroundWaypoint(const Vector3& at, RouteWaypoint& out) const {
    const CourseRoute* r = route_.Get();
    if (!r || r->platforms.empty()) return false;
    // Without a named entry, the first platform of the route is the one to climb back onto.
    const RoutePlatform* e = r->entry.empty() ? &r->platforms.front() : r->Platform(r->entry);
    if (!e) return false;
    // Jump up onto the middle of one of its sides: the nearest side whose approach is clear
    // of the platforms hanging low over the ground.
    const float ground = r->ground;
    // A platform is in the way if its underside is less than 2.2 above the ground and the point
    // lies within 0.6 of it. With the ground at 0, a top at 3 and a thickness of 1 leave only 2
    // and block; a top at 4 leaves 3 and does not.
    auto clear = [&](const Vector3& p) {
        for (const RoutePlatform& q : r->platforms)
            if (&q != e && q.top.y - q.size.y < ground + 2.2f && q.Contains(p, 0.6f)) return false;
        return true;
    };
    bool found = false;
    float best = 1e9f;
    for (int side = 0; side < 4; ++side) {
        // Sides 0 to 3 are right, forward, left and back: odd or even picks the axis and its half
        // width, the first two take the positive direction.
        const Vector3 axis = (side % 2 == 0 ? e->Right() : e->Forward()) * (side < 2 ? 1.0f : -1.0f);
        const float half = (side % 2 == 0 ? e->size.x : e->size.z) / 2;
        const Vector3 edge = Vector3(e->top.x, ground, e->top.z) + axis * half;
        // For a platform 6 wide, half is 3: the run-up starts 5 from the centre, the jump comes at
        // 3.45 and the landing point lies at 1.8.
        const Vector3 approach = edge + axis * 2.0f, takeoff = edge + axis * 0.45f;
        if (!clear(approach) || !clear(takeoff)) continue;
        // A side that can only be reached across the platform costs an extra platform width, as a
        // rough price for walking round it.
        const float d = FlatDistance(at, approach) + (SegmentCrosses(*e, at, approach, 0.5f) ? half * 2 : 0.0f);
        if (d >= best) continue;
        best = d;
        found = true;
        out.hint = RouteHint::Jump;
        out.platform = e->name;
        out.from = approach;
        out.takeoff = takeoff;
        // On a narrow platform the landing point moves closer to the edge: with half 1 it is 0.5
        // in, so it does not pass the middle.
        const float in = std::min(1.2f, half * 0.5f);
        out.position = Vector3(edge.x, e->top.y, edge.z) - axis * in;
        out.target.clear();
    }
    return found;
}

// Returns only the next point to walk to. The callers ask again each frame, so once the first
// corner is reached the straight line or the second corner takes over.
Vector3 Autoplay::GroundWay(const Vector3& at, const Vector3& to) const {
    const CourseRoute* r = route_.Get();
    const RoutePlatform* e = r ? (r->entry.empty() ? nullptr : r->Platform(r->entry)) : nullptr;
    if (!e || !SegmentCrosses(*e, at, to, 0.6f)) return to;
    // Around the platform by its corners: the shortest way through one or two of them.
    Vector3 corners[4];
    // The corners lie 1.4 outside the platform while crossings are tested at 0.6, so walking from
    // one corner to the next along a side does not count as crossing it.
    const float hx = e->size.x / 2 + 1.4f, hz = e->size.z / 2 + 1.4f;
    for (int i = 0; i < 4; ++i)
        corners[i] = Vector3(e->top.x, at.y, e->top.z) + e->Right() * (i & 1 ? hx : -hx) +
                     e->Forward() * (i & 2 ? hz : -hz);
    float best = 1e9f;
    // Stays the answer if no corner gives a clear way, so the walk heads straight for the goal.
    Vector3 first = to;
    for (int i = 0; i < 4; ++i) {
        if (SegmentCrosses(*e, at, corners[i], 0.6f)) continue;
        if (!SegmentCrosses(*e, corners[i], to, 0.6f)) {
            const float d = FlatDistance(at, corners[i]) + FlatDistance(corners[i], to);
            if (d < best) best = d, first = corners[i];
            continue;
        }
        // One corner is not enough when the goal lies behind the opposite side; a second one then
        // joins the two clear stretches.
        for (int j = 0; j < 4; ++j) {
            if (j == i || SegmentCrosses(*e, corners[i], corners[j], 0.6f) || SegmentCrosses(*e, corners[j], to, 0.6f))
                continue;
            const float d = FlatDistance(at, corners[i]) + FlatDistance(corners[i], corners[j]) + FlatDistance(corners[j], to);
            if (d < best) best = d, first = corners[i];
        }
    }
    return first;
}

void Autoplay::Steer(const Vector3& dir, float amount) {
    // The axes are relative to the camera, so a world direction is split along its flat forward
    // and right. With the camera looking along +X, a walk towards +X becomes Vertical 1 and
    // Horizontal 0. The world axes are used without a camera, or when it looks straight down and
    // its forward has no flat part.
    Vector3 fwd(0, 0, 1), right(1, 0, 0);
    if (ThirdPersonCamera* cam = ThirdPersonCamera::instance.Get()) {
        const Vector3 f = FlatDir(cam->transform->Forward()), r = FlatDir(cam->transform->Right());
        if (glm::length(f) > 0.5f && glm::length(r) > 0.5f) fwd = f, right = r;
    }
    const Vector3 d = FlatDir(dir) * std::clamp(amount, 0.0f, 1.0f);
    input_.Axis("Horizontal", glm::dot(d, right));
    input_.Axis("Vertical", glm::dot(d, fwd));
}

void Autoplay::SteerTo(const Vector3& from, const Vector3& to, float amount) {
    // At the goal the direction is zero, so the axes are set to rest explicitly.
    if (FlatDistance(from, to) < 1e-3f) return Release();
    Steer(to - from, amount);
}

void Autoplay::Release() {
    input_.Axis("Horizontal", 0.0f);
    input_.Axis("Vertical", 0.0f);
}

void Autoplay::Drive(ThirdPersonController* cc) {
    const CourseRoute* r = route_.Get();
    if (!cc || !r) return Release();
    if (cc->isDead()) {
        // A dead character comes through here each frame; remembering the controller counts the
        // death once.
        if (deadCounted_.Get() != cc) {
            deadCounted_ = cc;
            ++deaths_;
            const std::string line = fmt::format("Death {}: {}", deaths_, Activity());
            engine::Log::Info("Autoplay: {}", line);
            readout_.Message(line);
        }
        return Release();
    }
    const Vector3 pos = cc->transform->Position();
    // A new character, or this one moved further than it can in a frame (put somewhere by
    // the game): find the route again from where it is.
    const bool moved = glm::length(pos - lastPos_) > 3.0f;
    lastPos_ = pos;
    if (character_.Get() != cc || moved) {
        character_ = cc;
        Resync(cc);
        if (!playShot_) {
            playShot_ = true;
            Shot("start");
        }
    }
    PlayerHandler* ph = cc->Handler();
    if (ph && !ph->CanControl) return Release();  // held by a milestone, a panel or a cutscene
    // Comes after the returns above, so step timeouts stand still while the character is dead or
    // held by the game.
    stepTime_ += engine::Time::DeltaTime();

    const bool grounded = cc->isGrounded();
    const RouteWaypoint* w = Current();
    if (!w && index_ < 0) {
        // Not on the route yet: look again once the character stands somewhere.
        Release();
        // Resync begins a step and so resets the timer, which spaces the attempts half a second
        // apart.
        if (stepTime_ > 0.5f) Resync(cc);
        return;
    }
    if (!w) {
        // Past the last move: the last milestone's checkpoint is where the route ends.
        if (!r->waypoints.empty()) {
            const Vector3 end = r->waypoints.back().position;
            const float d = FlatDistance(pos, end);
            if (d > 0.3f) SteerTo(pos, end, std::clamp(d, 0.3f, 0.8f));
            else Release();
        }
        if (stepTime_ > kStepLimit) Resync(cc);
        return;
    }
    // Both kinds of jump share the Ready and TakeOff steps; they differ in the stamina they wait
    // for.
    const bool jump = w->hint == RouteHint::Jump || w->hint == RouteHint::RunningJump;

    // Walking to the foot of a ladder can step onto it: a character on a ladder climbs.
    if (step_ != Step::Climbing && w->hint == RouteHint::Climb) {
        auto* ladder = cc->GetComponent<LadderAction>();
        if (ladder && (ladder->isUsingLadder || ladder->isEnteringLadder)) Begin(Step::Climbing);
    }

    // A case that begins another step leaves the switch, and the new step first acts on the next
    // frame.
    switch (step_) {
        case Step::Approach: {
            // A run needs neither a start point nor a rest, so it skips both.
            if (w->hint == RouteHint::Run) {
                Begin(Step::Run);
                break;
            }
            const float d = FlatDistance(pos, w->from);
            // A jump may start from a looser spot, since its run steers for the landing from
            // wherever it begins; the other moves have to line up first.
            if (d <= (jump ? 0.8f : 0.35f)) {
                Release();
                Begin(Step::Ready);
                break;
            }
            if (stepTime_ > kStepLimit) {
                Resync(cc);
                break;
            }
            const Vector3 to = recovering_ ? GroundWay(pos, w->from) : w->from;
            // Slows down on the way in so the start is not overshot: full speed far off, 0.45 at
            // half a unit, and not under 0.3, so the last bit is still walked.
            SteerTo(pos, to, std::clamp(d * 0.9f, 0.3f, 1.0f));
            break;
        }
        case Step::Ready: {
            Release();
            const bool tired = cc->StaminaEnd || cc->currentStamina < StaminaFor(w->hint, *cc);
            // Tiredness holds the move back for at most 12 seconds; after that it is tried anyway
            // rather than blocking the run.
            if (tired && stepTime_ < 12.0f) break;
            switch (w->hint) {
                case RouteHint::Jump:
                case RouteHint::RunningJump: Begin(Step::TakeOff); break;
                case RouteHint::Climb: Begin(Step::Mount); break;
                case RouteHint::WaitFor: Begin(Step::Wait); break;
                case RouteHint::PressButton:
                case RouteHint::Zipline: Begin(Step::Press); break;
                case RouteHint::Run: Begin(Step::Run); break;
                case RouteHint::Ride: Begin(Step::Board); break;
                case RouteHint::TakePickup:
                    // Begin does not clear these two, so they are reset here or the last pick-up's
                    // state would carry over.
                    pickupSeen_ = pickupTaken_ = false;
                    Begin(Step::Pickup);
                    break;
            }
            break;
        }
        case Step::Run: {
            const float d = FlatDistance(pos, w->position);
            if (d < 0.5f) {
                Release();
                NextWaypoint();
                break;
            }
            if (stepTime_ > kStepLimit) {
                Resync(cc);
                break;
            }
            SteerTo(pos, recovering_ ? GroundWay(pos, w->position) : w->position, std::clamp(d, 0.35f, 1.0f));
            break;
        }
        case Step::TakeOff: {
            const Vector3 toLanding = FlatDir(w->position - pos);
            // The line from the start to the landing decides when the take-off point is passed.
            // With the start at 0, the take-off at 2 and the landing at 6, the jump comes from 2
            // onwards, even a little to the side. If start and landing lie above each other, the
            // direction from the character is used.
            Vector3 line = FlatDir(w->position - w->from);
            if (glm::length(line) < 0.5f) line = toLanding;
            const bool past = glm::dot(Flat(pos - w->takeoff), line) >= 0.0f;
            const RoutePlatform* on = r->PlatformAt(pos);
            // Looks along the actual walking direction, so a slanting run also jumps in time
            // before the edge.
            const bool atEdge = !on || on->ExitDistance(pos, toLanding) < kEdgeRoom;
            SteerTo(pos, w->position, 1.0f);
            // Any one of three signs triggers the jump, as the marked point may be missed. The
            // edge does not count on the destination platform itself, where the character is
            // already across.
            if (!grounded || past || (atEdge && on != r->Platform(w->platform))) {
                input_.PressButton("Jump");
                Begin(Step::Air);
                // Must follow Begin, which clears it; a character that has already walked off the
                // edge counts as having left the ground.
                leftGround_ = !grounded;
            } else if (stepTime_ > kStepLimit) {
                Resync(cc);
            }
            break;
        }
        case Step::Air: {
            SteerTo(pos, w->position, 1.0f);
            if (!grounded) leftGround_ = true;
            // For a moment after the button press the character can still be grounded. Only ground
            // touched after a stretch in the air is a landing.
            if (grounded && leftGround_) {
                Begin(Step::Land);
            } else if (grounded && stepTime_ > 0.7f) {
                Resync(cc);  // the jump did not happen: try again from where the character stands
            }
            break;
        }
        case Step::Land: {
            if (!grounded) {
                // A short loss of ground just after touching down is ignored; later in the step it
                // is taken for a fall.
                if (stepTime_ > 0.5f) Begin(Step::Settle);
                break;
            }
            const RoutePlatform* on = r->PlatformAt(pos);
            // Landing somewhere else is not treated as a failure: Resync goes on from whatever
            // platform was hit.
            if (!on || on->name != w->platform) {
                Resync(cc);
                break;
            }
            const float d = FlatDistance(pos, w->position);
            // After two seconds the right platform is good enough, even if the exact point was not
            // reached.
            if (d < 0.5f || stepTime_ > 2.0f) {
                NextWaypoint();
                break;
            }
            SteerTo(pos, w->position, std::clamp(d * 0.8f, 0.3f, 1.0f));
            break;
        }
        case Step::Mount: {
            auto* ladder = cc->GetComponent<LadderAction>();
            if (!ladder) {
                engine::Log::Warning("Autoplay: the character cannot climb ladders");
                Begin(Step::Lost);
                break;
            }
            if (ladder->isUsingLadder || ladder->isEnteringLadder) {
                Release();
                Begin(Step::Climbing);
                break;
            }
            if (stepTime_ > 4.0f) {
                Begin(Step::Approach);  // missed it: line up again
                break;
            }
            // Walks along the approach direction rather than at a point, so the character keeps
            // pressing into the ladder when it stands close to it.
            Steer(w->position - w->from, 0.5f);
            break;
        }
        case Step::Climbing: {
            auto* ladder = cc->GetComponent<LadderAction>();
            // Getting off counts as being on the ladder, so the step does not end halfway through
            // the exit.
            const bool onLadder = ladder && (ladder->isUsingLadder || ladder->isEnteringLadder || ladder->isExitingLadder);
            if (onLadder || cc->customAction) {
                // No input for the first half second, then up without any sideways push.
                if (stepTime_ < 0.5f) {
                    Release();
                } else {
                    input_.Axis("Horizontal", 0.0f);
                    input_.Axis("Vertical", 1.0f);
                }
                if (stepTime_ > 30.0f) Resync(cc);
                break;
            }
            Release();
            // Land then checks whether this is the platform the climb was meant to reach.
            if (grounded) Begin(Step::Land);
            else if (stepTime_ > 1.0f) Begin(Step::Settle);
            break;
        }
        case Step::Wait: {
            Release();
            GameObject* hazard = engine::Engine::Current().FindObject(w->target);
            // A gate or a lever's bridge: go once it stands open.
            if (bool open = false; MechanismOpen(hazard, &open)) {
                // A gate or lever that does not open holds the bot for 40 seconds at most, then it
                // tries the crossing.
                if (open || stepTime_ > 40.0f) Begin(Step::Cross);
                break;
            }
            bool known = false;
            const bool rest = HazardAtRest(hazard, &known);
            if (!known) {
                engine::Log::Warning("Autoplay: no hazard '{}' to wait for; crossing", w->target);
                Begin(Step::Cross);
                break;
            }
            // Go as a rest begins, so the whole of it is left for the crossing.
            if (!rest) busySeen_ = true;
            // Arriving in the middle of a rest is not enough: busySeen_ is still false, so the bot
            // lets the hazard run once and goes as the next rest begins. The 25 seconds cover a
            // hazard that does not stir at all.
            if ((busySeen_ && rest) || stepTime_ > 25.0f) Begin(Step::Cross);
            break;
        }
        case Step::Cross: {
            // A screen (an advert) paused the game mid-crossing while the hazard's clock ran
            // on: back to the waiting spot and wait for a fresh rest.
            if (crossCut_) {
                crossCut_ = false;
                Begin(Step::Approach);
                break;
            }
            const float d = FlatDistance(pos, w->position);
            // Also ends the crossing when the goal is passed to one side, so the bot does not turn
            // back into the hazard to hit the exact point.
            const bool past = glm::dot(Flat(pos - w->position), FlatDir(w->position - w->from)) > 0.0f;
            if (d < 0.5f || past) {
                Release();
                NextWaypoint();
                break;
            }
            if (stepTime_ > 6.0f) {
                Resync(cc);
                break;
            }
            // Full speed for most of the way, as the rest is short; it slows only within the last
            // 1.2.
            SteerTo(pos, w->position, d > 1.2f ? 1.0f : std::clamp(d, 0.4f, 1.0f));
            break;
        }
        case Step::Press: {
            Release();
            if (stepTime_ < 0.3f) break;  // come to rest first
            // "Interact" presses the HUD's action button that is up; with the on-screen
            // controls up, that button is tapped instead.
            if (w->target == "Interact" && TouchControls::TouchMode()) {
                Vector2 at;
                bool tapped = false;
                for (const char* b : {kLiftButton, kZiplineButton, kLeverButton})
                    if (!tapped && TapPoint(b, at)) {
                        input_.Tap(at);
                        tapped = true;
                    }
                // After five seconds the step goes on even without a tap; Carried then times out
                // and finds the route again.
                if (!tapped && stepTime_ < 5.0f) break;  // the button may not be up yet
                Begin(Step::Carried);
                break;
            }
            if (w->target.find('/') != std::string::npos) {
                Vector2 at;
                std::string why;
                if (TapPoint(w->target, at, &why)) {
                    input_.Tap(at);
                } else if (stepTime_ < 5.0f) {
                    break;  // the button may not be up yet
                } else {
                    engine::Log::Warning("Autoplay: cannot press {}: {}", w->target, why);
                }
            } else {
                input_.PressButton(w->target);
            }
            Begin(Step::Carried);
            break;
        }
        case Step::Carried: {
            Release();
            auto* zip = cc->GetComponentInChildren<ZiplineAction>(true);
            const bool riding = zip && zip->IsRiding();
            const bool there = FlatDistance(pos, w->position) < 0.8f && std::fabs(pos.y - w->position.y) < 0.5f;
            // Near the goal alone does not end the ride: the character must stand, be off the
            // zipline and be free of any other action. The half second keeps a start close to the
            // goal from counting as an arrival before the ride begins.
            if (!riding && grounded && !cc->customAction && stepTime_ > 0.5f && there) {
                NextWaypoint();
                break;
            }
            if (stepTime_ > 30.0f) Resync(cc);
            break;
        }
        case Step::Pickup: {
            // Goes on through Resync instead of NextWaypoint, so the next move follows from where
            // the character stands after the pick-up.
            if (DrivePickup(cc, *w)) Resync(cc);
            break;
        }
        case Step::Settle: {
            Release();
            // The short wait lets the character come to rest before its platform is looked up.
            if (grounded && stepTime_ > 0.3f) Resync(cc);
            break;
        }
        case Step::Board:
        case Step::Riding: {
            GameObject* go = engine::Engine::Current().FindObject(w->target);
            MovingPlatform* mp = go ? go->GetComponent<MovingPlatform>() : nullptr;
            if (!mp) {
                engine::Log::Warning("Autoplay: no moving platform '{}' to ride", w->target);
                Begin(Step::Lost);
                break;
            }
            // Tells which end of its path the platform is boarded from. With the boarding place at
            // 0, initialPos at 2 and target at 20 this is true, so the bot boards while it rests
            // at initialPos and gets off when it rests at the other end.
            const bool nearEnd = glm::length(Flat(w->from - mp->initialPos)) <= glm::length(Flat(w->from - mp->target));
            const Vector3 at = mp->transform->Position();
            // Taken at the character's own height, since only the flat distance to the middle
            // matters.
            const Vector3 centre(at.x, pos.y, at.z);
            const float d = FlatDistance(pos, centre);
            if (step_ == Step::Riding) {
                Release();
                // Run then walks to the waypoint's position, which lies on the landing.
                if (mp->RestingAt(!nearEnd)) Begin(Step::Run);  // step off onto the landing
                else if (pos.y < w->from.y - 1.0f) Begin(Step::Settle);
                else if (stepTime_ > 30.0f) Resync(cc);
                break;
            }
            if (!boarding_) {
                Release();
                // Board at the start of a rest, with time to walk on.
                if (mp->RestingAt(nearEnd) && mp->RestLeft() > 2.0f) boarding_ = true;
                else if (stepTime_ > 40.0f) Resync(cc);
                break;
            }
            if (d < 0.35f) {
                Release();
                Begin(Step::Riding);
                break;
            }
            // Within 1.3 of the centre the character counts as aboard and keeps walking to the
            // middle while the platform moves.
            if (!mp->RestingAt(nearEnd) && d > 1.3f) {
                Begin(Step::Approach);  // it left without us: back to the edge
                break;
            }
            SteerTo(pos, centre, std::clamp(d, 0.3f, 0.8f));
            break;
        }
        case Step::Lost: {
            // On something the route does not know: head for the move's start and look again.
            if (grounded && (r->PlatformAt(pos) || BelowTheRoute(pos))) {
                Resync(cc);
                // Resync may have begun Lost again; only a newly found step ends this one.
                if (step_ != Step::Lost) break;
            }
            if (stepTime_ > 10.0f) {
                // Ten seconds without finding the route again: give up and say where, rather
                // than stand still until the time limit.
                Finish(false, fmt::format("lost off the route on the way to {}", w->platform));
                break;
            }
            // A run is headed for by its goal, since Approach does not use its start point either.
            SteerTo(pos, w->hint == RouteHint::Run ? w->position : w->from, 0.6f);
            break;
        }
    }
}

}  // namespace game::automation

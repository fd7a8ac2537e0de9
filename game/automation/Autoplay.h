#pragma once
// Autoplay: a bot that plays the course as a player would. It reads what a player sees (the
// character, the screens, the hazards) and answers only with the input a player has — the
// move axes and the jump and interact buttons through the InputDriver, taps on the screen's
// buttons — following the CourseRoute waypoint by waypoint. It presses Play in the main
// menu, passes the milestone and clue panels with Next, takes the free respawn of the
// level-failed panel after a death and goes on from where the new character stands. The run
// succeeds when the last milestone is reached within the time limit.
//
// Call Tick() once before every engine frame, as for the script runner.
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "game/automation/AutoplayReadout.h"
#include "game/automation/CourseRoute.h"
#include "game/automation/InputDriver.h"
#include <functional>
#include <string>

namespace game {
class ThirdPersonController;
}

namespace game::automation {

struct AutoplayOptions {
    double timeLimit = 900;            // seconds of game time before the bot gives up
    std::string route = "CourseRoute";  // the route asset's name
    std::string shotsDir;              // when set, PNGs of the climb go here
};

class Autoplay {
public:
    // Takes a PNG of the next drawn frame and reports (ok, error) when it is written.
    using Screenshotter = std::function<void(const std::string& path, std::function<void(bool, const std::string&)> done)>;

    Autoplay(AutoplayOptions options, AutoplayReadout readout);

    void SetScreenshotter(Screenshotter s) { screenshotter_ = std::move(s); }

    // One step of play: call before every engine frame.
    void Tick();
    bool Finished() const { return finished_; }
    // Ends an unfinished run (the game stopped first); `why` goes into the summary.
    void Abort(const std::string& why);
    // 0 when the last milestone was reached within the time limit, 1 otherwise.
    int ExitCode() const { return succeeded_ ? 0 : 1; }

    int Deaths() const { return deaths_; }
    int MilestoneReached() const { return reached_; }
    int LastMilestone() const { return last_; }
    // The waypoint being played (-1 before the climb) and the step of it, for messages.
    int WaypointIndex() const { return index_; }
    std::string Activity() const;
    int ShotsTaken() const { return shotsWritten_; }
    InputDriver& Input() { return input_; }
    const CourseRoute* Route() const { return route_.Get(); }

    // Whether the hazard object is at rest: every spike retracted, steam spent, hammer
    // raised and fire out. False for an object with none of them.
    static bool HazardAtRest(const engine::GameObject* hazard, bool* known = nullptr);
    // Screen point of a UI object a tap would press now; false (the reason in `why`) when it
    // is missing, hidden, covered or not interactable.
    static bool TapPoint(const std::string& path, engine::Vector2& at, std::string* why = nullptr);
    // Whether the object is a mechanism the route waits to open (the pressure-stone gate, a
    // lever's bridge); `open` says whether it stands open now (the gate's cut-scene over).
    static bool MechanismOpen(const engine::GameObject* mechanism, bool* open);

private:
    enum class Step {
        Approach,  // to the waypoint's start
        Ready,     // catching breath
        Run,       // to the waypoint's end
        TakeOff,   // running at the edge, jump pressed at the take-off
        Air,       // in the air towards the landing
        Land,      // landed; to the end point
        Mount,     // walking into the ladder
        Climbing,  // on the ladder
        Wait,      // for a hazard to rest
        Cross,     // past it
        Press,     // at a button
        Carried,   // by a lift or a line
        Settle,    // nowhere known: wait to land, then find the route again
        Lost,      // on something the route does not know
        Board,     // waiting for a moving platform to rest here, then stepping onto it
        Riding,    // standing on it until it rests at the far end
        Pickup,    // standing in a pick-up until it is taken, then until control is back
    };

    void Finish(bool success, const std::string& why);
    void FinishNow();
    bool HandleScreens();
    void Drive(ThirdPersonController* cc);
    void Resync(ThirdPersonController* cc);
    void Begin(Step s);
    const RouteWaypoint* Current() const;
    void NextWaypoint();

    // Steering: the move axes for a world direction, relative to the follow camera.
    void Steer(const engine::Vector3& dir, float amount);
    void SteerTo(const engine::Vector3& from, const engine::Vector3& to, float amount);
    void Release();
    // The way towards `to` on the ground, around the entry platform when it is in the way.
    engine::Vector3 GroundWay(const engine::Vector3& at, const engine::Vector3& to) const;
    bool BelowTheRoute(const engine::Vector3& at) const;
    // The jump from the ground back onto the entry platform.
    bool GroundWaypoint(const engine::Vector3& at, RouteWaypoint& out) const;

    // One step of taking the waypoint's pick-up; true once control is back after it.
    bool DrivePickup(ThirdPersonController* cc, const RouteWaypoint& w);
    void Shot(const std::string& name);
    void UpdateReadout();
    double Now() const;

    AutoplayOptions options_;
    AutoplayReadout readout_;
    Screenshotter screenshotter_;
    InputDriver input_;
    engine::Ref<CourseRoute> route_;
    bool routeTried_ = false;

    // Progress.
    bool started_ = false, finished_ = false, succeeded_ = false, finishing_ = false;
    double startTime_ = 0;
    int deaths_ = 0, reached_ = 0, last_ = 0;
    bool milestoneKnown_ = false;
    std::string endWhy_;
    engine::Ref<ThirdPersonController> character_, deadCounted_;
    bool playShot_ = false;
    int milestoneShot_ = 0;
    int shotsPending_ = 0, shotsWritten_ = 0;
    double finishDeadline_ = 0;

    // Screens.
    std::string seenButton_;
    double seenSince_ = 0;

    // The climb.
    int index_ = -1;
    Step step_ = Step::Settle;
    float stepTime_ = 0;  // game seconds in this step while the character could be driven
    bool leftGround_ = false;
    bool busySeen_ = false;
    bool crossCut_ = false;  // a screen came up while crossing a hazard
    bool pressed_ = false;
    bool recovering_ = false;  // playing `recovery_` (back from the ground) instead of the route
    bool boarding_ = false;    // a moving platform rests here: stepping onto it
    RouteWaypoint recovery_;
    engine::Vector3 lastPos_{0.0f};
    // Pick-ups: seen shown on arrival, taken (the ring filled); each is taken once a run.
    bool pickupSeen_ = false, pickupTaken_ = false;
    std::vector<std::string> takenPickups_;
};

}  // namespace game::automation

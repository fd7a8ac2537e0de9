/*
 * Carries out a parsed script inside the running game. Each call of Tick works through commands
 * from pc_ on until one has to wait; Execute starts a command and, for a wait, fills wait_, and
 * WaitOver decides on this and later calls whether it has ended. Failures and the closing summary
 * go out through output_, with passed_ and failed_ as the running totals. Finish ends the run
 * once, whether the script reached its end, failed or was aborted from outside.
 */
#include "game/automation/ScriptRunner.h"
#include "engine/application/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/Prefs.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiSystem.h"
#include "game/gameplay/GameController.h"
#include <fmt/format.h>

namespace game::automation {

using engine::Engine;
using engine::GameObject;

namespace {
const engine::Clock& Clock() { return Engine::Current().clock; }
}  // namespace

ScriptRunner::ScriptRunner(Script script, Output output) : script_(std::move(script)), output_(std::move(output)) {}

std::string ScriptRunner::Summary() const { return fmt::format("{} passed, {} failed", passed_, failed_); }

void ScriptRunner::Tick() {
    if (finished_) return;
    // The first call comes before the first scene loads: its first wait ends the commands
    // that prepare the start.
    const bool prelude = !ticked_;
    ticked_ = true;
    trails_.Poll();
    input_.Tick();
    for (;;) {
        if (pc_ >= script_.commands.size()) {
            Finish();
            return;
        }
        const Command& c = script_.commands[pc_];
        // wait_ belongs to the command at pc_, which has already been executed; pc_ moves past it
        // when the wait is over, so it is not started twice. A false answer can also mean that
        // WaitOver has finished the run.
        if (wait_.kind != Waiting::Kind::None) {
            if (!WaitOver(c)) return;
            wait_ = Waiting{};
            ++pc_;
            continue;
        }
        const Step step = Execute(c);
        if (step == Step::Stop) {
            Finish();
            return;
        }
        if (step == Step::Wait) {
            // Comes back with the wait set but not looked at, so even `wait 0` ends the first
            // call.
            if (prelude) return;
            continue;  // a wait that is already over goes on at once
        }
        ++pc_;
    }
}

// Ends the run from outside and counts as one failure. Once pc_ is past the last command there is
// no line to name, so the message has the file alone.
void ScriptRunner::Abort(const std::string& why) {
    if (finished_) return;
    const int line = pc_ < script_.commands.size() ? script_.commands[pc_].line : 0;
    output_(line > 0 ? fmt::format("{}:{}: {}", script_.file, line, why) : fmt::format("{}: {}", script_.file, why));
    ++failed_;
    Finish();
}

void ScriptRunner::Finish() {
    if (finished_) return;
    finished_ = true;
    input_.ReleaseAll();
    output_(Summary());
}

// Reports and counts, but does not end the run: Tick does that when it sees Step::Stop. WaitOver
// returns a bool and so calls Finish itself.
ScriptRunner::Step ScriptRunner::Fail(const Command& c, const std::string& what) {
    output_(fmt::format("{}:{}: {}: {}", script_.file, c.line, c.source, what));
    ++failed_;
    return Step::Stop;
}

bool ScriptRunner::WaitOver(const Command& c) {
    const engine::Clock& clock = Clock();
    switch (wait_.kind) {
        case Waiting::Kind::None: return true;
        case Waiting::Kind::Scaled:
            // The small margin absorbs rounding in the sum of start time and seconds.
            if (clock.time >= wait_.until - 1e-9) return true;
            // While scaled time moves, the start of the stall is pushed forward. After `timescale
            // 0` it may not move and `wait 1` would hang, so more than StallLimit seconds of
            // unscaled time without progress fail the script.
            if (clock.time > wait_.lastScaled) {
                wait_.lastScaled = clock.time;
                wait_.stalledSince = clock.unscaledTime;
            } else if (clock.unscaledTime - wait_.stalledSince > StallLimit) {
                Fail(c, fmt::format("the game clock stood still (time scale {}) for {} s", clock.timeScale, StallLimit));
                Finish();
            }
            return false;
        case Waiting::Kind::Real: return clock.unscaledTime >= wait_.until - 1e-9;
        case Waiting::Kind::Frames: return static_cast<double>(clock.frameCount) >= wait_.until;
        case Waiting::Kind::Until: {
            trails_.Poll();
            // Evaluated before the deadline is looked at, so a check that holds at the last moment
            // still passes. The deadline runs on unscaled time and does not depend on the time
            // scale.
            CheckResult r = Evaluate(c.check, trails_);
            if (r.passed) {
                ++passed_;
                return true;
            }
            if (clock.unscaledTime >= wait_.deadline - 1e-9) {
                Fail(c, fmt::format("timed out after {} s: actual {}", c.seconds, r.actual));
                Finish();
            }
            return false;
        }
        case Waiting::Kind::Gesture: return !input_.Busy();
        case Waiting::Kind::Screenshot:
            if (!wait_.shotDone) return false;
            if (!wait_.shotOk) {
                Fail(c, wait_.shotError.empty() ? "the screenshot was not written" : wait_.shotError);
                Finish();
                return false;
            }
            return true;
    }
    return true;
}

bool ScriptRunner::ScreenTarget(const Command& c, engine::Vector2& at, float& scale, std::string& why) {
    GameObject* go = Resolve(c.target, &why);
    if (!go || !TapPointOf(go, at, why)) return false;
    // The loop walks up to the root and overwrites the scale at each canvas, so the outermost one
    // decides; without a canvas it stays 1.
    scale = 1.0f;
    for (engine::Transform* t = go->transform; t; t = t->Parent())
        if (auto* canvas = t->gameObject->GetComponent<engine::ui::Canvas>()) scale = canvas->CurrentScale();
    return true;
}

ScriptRunner::Step ScriptRunner::Teleport(const Command& c) {
    GameController* gc = GameController::Instance();
    GameObject* player = gc ? gc->currentPlayer.Get() : nullptr;
    if (!player) return Fail(c, "there is no player character");
    // The starting point for relative coordinates: from (1, 2, 3), `teleport ~2 5 ~` goes to (3,
    // 5, 3).
    engine::Vector3 to = player->transform->Position();
    if (c.kind == Command::Kind::TeleportTo) {
        std::string why;
        GameObject* go = Resolve(c.target, &why);
        if (!go) return Fail(c, why);
        to = go->transform->Position();
    } else {
        for (int i = 0; i < 3; ++i) {
            const float v = static_cast<float>(c.xyz[i]);
            to[i] = c.relative[i] ? to[i] + v : v;
        }
    }
    // A body is moved through its own position and its velocity set to zero, so the player does
    // not carry the old motion on from the new place.
    if (auto* rb = player->GetComponent<engine::Rigidbody>()) {
        rb->SetPosition(to);
        rb->SetVelocity(engine::Vector3(0.0f));
    } else {
        player->transform->SetPosition(to);
    }
    return Step::Next;
}

// Commands that are done at once return Next. A case that leaves the switch by break returns Wait
// and must have set wait_.kind: with None there, Tick would execute the same command again without
// end.
ScriptRunner::Step ScriptRunner::Execute(const Command& c) {
    const engine::Clock& clock = Clock();
    using K = Command::Kind;
    switch (c.kind) {
        case K::Wait:
            wait_.kind = Waiting::Kind::Scaled;
            wait_.until = clock.time + c.seconds;
            wait_.lastScaled = clock.time;
            wait_.stalledSince = clock.unscaledTime;
            break;
        case K::WaitReal:
            wait_.kind = Waiting::Kind::Real;
            wait_.until = clock.unscaledTime + c.seconds;
            break;
        case K::WaitFrames:
            wait_.kind = Waiting::Kind::Frames;
            wait_.until = static_cast<double>(clock.frameCount + c.frames);
            break;
        case K::WaitUntil:
            wait_.kind = Waiting::Kind::Until;
            wait_.deadline = clock.unscaledTime + c.seconds;
            break;
        case K::Expect: {
            trails_.Poll();
            CheckResult r = Evaluate(c.check, trails_);
            // The Stop from Fail is dropped: a failed expect is counted and the script goes on,
            // unlike other failures.
            if (r.passed) ++passed_;
            else Fail(c, "actual " + r.actual);
            return Step::Next;
        }
        case K::Key: {
            const auto key = static_cast<engine::KeyCode>(c.key);
            if (c.action == KeyAction::Press) input_.PressKey(key);
            else input_.Key(key, c.action == KeyAction::Down);
            return Step::Next;
        }
        case K::Button:
            if (c.action == KeyAction::Press) input_.PressButton(c.name);
            else input_.Button(c.name, c.action == KeyAction::Down);
            return Step::Next;
        case K::Axis:
            // -1 stands for no `for` part; it cannot clash with a given time, which the parser
            // keeps at 0 or above.
            input_.Axis(c.name, static_cast<float>(c.value), c.hasFor ? static_cast<float>(c.seconds) : -1.0f);
            return Step::Next;
        case K::Tap:
        case K::Drag: {
            engine::Vector2 at;
            float scale = 1.0f;
            std::string why;
            if (!ScreenTarget(c, at, scale, why)) return Fail(c, why);
            // The drag distance is multiplied by the canvas scale: DX 100 at scale 1.5 becomes
            // 150.
            if (c.kind == K::Tap) input_.Tap(at);
            else input_.Drag(at, engine::Vector2(static_cast<float>(c.dx), static_cast<float>(c.dy)) * scale,
                             static_cast<float>(c.seconds));
            wait_.kind = Waiting::Kind::Gesture;
            break;
        }
        case K::TimeScale: engine::Time::SetTimeScale(static_cast<float>(c.value)); return Step::Next;
        case K::PrefSet:
            switch (c.prefKind) {
                case Command::PrefKind::Int: engine::Prefs::SetInt(c.name, c.intValue); break;
                case Command::PrefKind::Float: engine::Prefs::SetFloat(c.name, static_cast<float>(c.value)); break;
                case Command::PrefKind::String: engine::Prefs::SetString(c.name, c.text); break;
            }
            return Step::Next;
        case K::PrefDelete: engine::Prefs::DeleteKey(c.name); return Step::Next;
        case K::PrefDeleteAll: engine::Prefs::DeleteAll(); return Step::Next;
        case K::LowMemory: engine::Application::RaiseLowMemory(); return Step::Next;
        case K::Net:
            engine::Application::SetInternetReachability(c.on ? engine::NetworkReachability::ViaLocalArea
                                                               : engine::NetworkReachability::NotReachable);
            return Step::Next;
        case K::Teleport:
        case K::TeleportTo: return Teleport(c);
        case K::Screenshot:
            if (!screenshotter_) return Fail(c, "screenshots cannot be taken in this run");
            // Kind and number are set before the call, so the callback may come during it. The
            // number lets a late answer to an earlier shot be ignored. The callback holds `this`,
            // so the runner must outlive it.
            wait_.kind = Waiting::Kind::Screenshot;
            wait_.shot = ++shots_;
            screenshotter_(c.name, [this, shot = wait_.shot](bool ok, const std::string& error) {
                if (wait_.kind != Waiting::Kind::Screenshot || wait_.shot != shot) return;
                wait_.shotDone = true;
                wait_.shotOk = ok;
                wait_.shotError = error;
            });
            break;
        case K::Log: engine::Log::Info(c.name); return Step::Next;
    }
    return Step::Wait;  // Tick looks at it now, or after the first frames in the prelude
}

}  // namespace game::automation

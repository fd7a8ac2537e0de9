/*
 * Evaluates one scripted check against the running game and returns whether it passed, with the
 * value found as text for the failure message. Checks of state read the preferences, the
 * controller, the scene or a resolved object at that moment. Checks of occurrences go through
 * Trails, which keeps one cursor for each of four streams: log lines, events, sounds and toasts. A
 * match moves that stream's cursor just past the entry, so asking the same check twice needs two
 * occurrences. A miss moves no cursor, so the check can be repeated on later frames until it
 * passes.
 */
#include "game/automation/Checks.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Text.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundManager.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/services/EventManager.h"
#include "game/ui/NotificationCanvas.h"
#include <fmt/format.h>

namespace game::automation {

namespace {

// Caps how many entries a failure message quotes; RecentLog also uses it to copy only the end of
// the log.
constexpr size_t RecentShown = 5;

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Quotes the entries from index `from` on, at most the last RecentShown of them, with leading dots
// when earlier ones are left out. With 12 entries and from = 4, eight qualify, first is 12 - 5 =
// 7, and entries 7 to 11 follow the dots.
template <class List>
std::string Latest(const List& list, size_t from, const char* none) {
    // Also covers an empty list. Past this line list.size() - from is at least 1, so the unsigned
    // subtraction cannot wrap.
    if (from >= list.size()) return none;
    std::string out;
    const size_t first = list.size() - std::min(list.size() - from, RecentShown);
    if (first > from) out = "..., ";
    for (size_t i = first; i < list.size(); ++i) out += (i > first ? ", " : "") + Quote(list[i]);
    return out;
}

// A trail of the latest `kept` of `total` entries: finds `want` at or after the cursor.
template <class List>
bool TakeFrom(const List& kept, uint64_t total, uint64_t& cursor, const std::string& want) {
    // Entries are numbered from the first one ever counted, and kept[0] has the number `first`.
    // With total = 12 and 5 kept, first is 7: a cursor of 9 starts at kept[2], while a cursor of 4
    // points at entries already dropped and is moved up to 7.
    const uint64_t first = total - kept.size();
    for (uint64_t i = std::max(cursor, first); i < total; ++i)
        if (kept[static_cast<size_t>(i - first)] == want) {
            cursor = i + 1;
            return true;
        }
    // The cursor stays where it was, so the entries passed over remain open to a later check.
    return false;
}

// Turns the running cursor into an index into `kept` with the same clamp as TakeFrom, so the
// message draws on the entries that search went through.
template <class List>
std::string RecentFrom(const List& kept, uint64_t total, uint64_t cursor, const char* none) {
    const uint64_t first = total - kept.size();
    const size_t from = static_cast<size_t>(std::max(cursor, first) - first);
    return Latest(kept, from, none);
}

// Equality is exact, with no tolerance, so callers with a float value first round the script's
// number to float. Contains has no meaning for numbers and fails.
bool Compare(double a, CompareOp op, double b) {
    switch (op) {
        case CompareOp::Eq: return a == b;
        case CompareOp::Ne: return a != b;
        case CompareOp::Lt: return a < b;
        case CompareOp::Le: return a <= b;
        case CompareOp::Gt: return a > b;
        case CompareOp::Ge: return a >= b;
        case CompareOp::Contains: return false;
    }
    return false;
}

// The ordering operators go character by character, not by numeric value, so "10" < "9" holds. An
// empty `b` is contained in any text.
bool CompareText(const std::string& a, CompareOp op, const std::string& b) {
    switch (op) {
        case CompareOp::Eq: return a == b;
        case CompareOp::Ne: return a != b;
        case CompareOp::Lt: return a < b;
        case CompareOp::Le: return a <= b;
        case CompareOp::Gt: return a > b;
        case CompareOp::Ge: return a >= b;
        case CompareOp::Contains: return a.find(b) != std::string::npos;
    }
    return false;
}

CheckResult Result(bool passed, std::string actual) { return {passed, std::move(actual)}; }

// The stored kind decides how the value is read, and c.quoted whether it is compared as text or as
// a number. A stored int 10 passes `> 9`, but fails against a quoted "9", because the character 1
// sorts before 9.
CheckResult PrefCheck(const Check& c) {
    using engine::Prefs;
    // Starts without a value, so it may be read only after the return for an absent key.
    Prefs::Kind kind;
    const bool present = Prefs::KindOf(c.key, kind);
    // These two kinds must return before an absent key is treated as a failure, or PrefAbsent
    // could not pass.
    if (c.kind == Check::Kind::PrefAbsent) return Result(!present, present ? "present" : "absent");
    if (c.kind == Check::Kind::PrefPresent) return Result(present, present ? "present" : "absent");
    if (!present) return Result(false, fmt::format("the key \"{}\" is absent", c.key));
    switch (kind) {
        case Prefs::Kind::Int: {
            const int v = Prefs::GetInt(c.key);
            if (c.quoted) return Result(CompareText(std::to_string(v), c.op, c.text), std::to_string(v));
            return Result(Compare(v, c.op, c.number), std::to_string(v));
        }
        case Prefs::Kind::Float: {
            const float v = Prefs::GetFloat(c.key);
            // fmt writes the shortest digits that read back as the same float, so a stored 0.3f is
            // shown, and compared as text, as 0.3.
            const std::string shown = fmt::format("{}", v);
            if (c.quoted) return Result(CompareText(shown, c.op, c.text), shown);
            // The script's number as the float the store would hold, so 0.3 == 0.3f.
            return Result(Compare(v, c.op, static_cast<double>(static_cast<float>(c.number))), shown);
        }
        case Prefs::Kind::String: {
            const std::string v = Prefs::GetString(c.key);
            // Stored text is not converted even when it looks like a number: a stored "5" fails
            // against an unquoted 5.
            if (!c.quoted) return Result(false, Quote(v) + " (text; quote the value to compare text)");
            return Result(CompareText(v, c.op, c.text), Quote(v));
        }
    }
    return Result(false, "?");
}

// The object's own Text wins over one in its children, so a script can name a button and check the
// label inside it.
engine::ui::Text* TextOf(engine::GameObject* go) {
    if (auto* t = go->GetComponent<engine::ui::Text>()) return t;
    return go->GetComponentInChildren<engine::ui::Text>(false);
}

// The table is indexed by the enum's number, so its order and the bound of 5 have to follow
// GameState.
const char* StateName(GameState s) {
    static const char* const names[] = {"PreLoad", "LevelStart", "LevelComplete", "LevelFail", "GamePause"};
    const int i = static_cast<int>(s);
    return i >= 0 && i < 5 ? names[i] : "?";
}

std::string Number(double v) { return fmt::format("{}", v); }

}  // namespace

// ---------------------------------------------------------------- trails

Trails::Trails() : soundCursor_(SoundManager::PlayedTotal()), toastCursor_(NotificationCanvas::ToastTotal()) {}

// Appends the new tail of the facade's history to events_, which keeps entries after the window
// has dropped them. If A B C was seen and the history is now B C D, dropping none fails on A,
// dropping one matches B C, and only D is added. Events that enter and leave the window between
// two calls are missed, hence a call every frame.
void Trails::Poll() {
    EventManager* em = EventManager::Instance();
    if (em != facade_) {  // a new facade: all of its history is new to us
        facade_ = em;
        // Only the copy used for comparing is cleared. events_ and its cursor stay, so unused
        // events of the previous facade can still match.
        seen_.clear();
    }
    // Comes after the reset, so a missing facade is remembered as null and the next one counts as
    // new even at the same address.
    if (!em) return;
    const auto& h = em->History();
    // Equal length and equal ends are taken as no change, which spares the search below on quiet
    // frames. The size test goes first, so seen_ is known to be non-empty when its front and back
    // are read.
    if (h.size() == seen_.size() && (h.empty() || (h.front() == seen_.front() && h.back() == seen_.back()))) return;
    // The history is a window that drops its oldest entries: find where what we saw ends.
    // The longest overlap is taken, so no check ever sees an event that was not sent; an
    // event repeated within a full window of repeats can go unseen.
    size_t dropped = 0;
    // When no overlap fits, dropped ends at seen_.size(), the overlap is 0 and the whole history
    // is added.
    for (; dropped < seen_.size(); ++dropped) {
        const size_t overlap = seen_.size() - dropped;
        // A shorter history cannot hold this overlap, and skipping it keeps h[i] in range.
        if (overlap > h.size()) continue;
        bool same = true;
        for (size_t i = 0; i < overlap && same; ++i) same = h[i] == seen_[dropped + i];
        if (same) break;
    }
    const size_t overlap = seen_.size() - dropped;
    for (size_t i = overlap; i < h.size(); ++i) events_.push_back(h[i]);
    seen_.assign(h.begin(), h.end());
}

// Matches any part of a line, whereas sounds and toasts have to be equal to the whole text.
bool Trails::TakeLog(const std::string& contains) {
    const auto& lines = log_.Lines();
    for (size_t i = logCursor_; i < lines.size(); ++i)
        if (lines[i].text.find(contains) != std::string::npos) {
            logCursor_ = i + 1;
            return true;
        }
    return false;
}

bool Trails::TakeEvent(const std::string& name) {
    // Picks up events sent since the last frame's Poll, so a check sees them without waiting a
    // frame.
    Poll();
    for (size_t i = eventCursor_; i < events_.size(); ++i) {
        const std::string& e = events_[i];
        // A script may leave out the prefix: "jump" matches "design:jump" and "progression:jump".
        // Writing the prefix in the name tells the two apart.
        if (e == "design:" + name || e == name || e == "progression:" + name) {
            eventCursor_ = i + 1;
            return true;
        }
    }
    return false;
}

// The constructor set the cursor to the total at that time, so sounds played before this object
// existed do not match.
bool Trails::TakeSound(const std::string& id) {
    return TakeFrom(SoundManager::PlayedSounds(), SoundManager::PlayedTotal(), soundCursor_, id);
}

bool Trails::TakeToast(const std::string& text) {
    return TakeFrom(NotificationCanvas::ShownToasts(), NotificationCanvas::ToastTotal(), toastCursor_, text);
}

std::string Trails::RecentLog() const {
    std::vector<std::string> texts;
    const auto& lines = log_.Lines();
    // Starts no more than RecentShown lines from the end and never before the cursor; the size
    // test keeps the subtraction from wrapping on a short log. With at most five lines copied,
    // Latest adds no dots here.
    for (size_t i = lines.size() > RecentShown ? std::max(logCursor_, lines.size() - RecentShown) : logCursor_;
         i < lines.size(); ++i)
        texts.push_back(lines[i].text);
    return Latest(texts, 0, "no line written");
}

// Does not poll by itself; Evaluate calls it right after TakeEvent, which has.
std::string Trails::RecentEvents() const { return Latest(events_, eventCursor_, "no event sent"); }

std::string Trails::RecentSounds() const {
    return RecentFrom(SoundManager::PlayedSounds(), SoundManager::PlayedTotal(), soundCursor_, "no sound played");
}

std::string Trails::RecentToasts() const {
    return RecentFrom(NotificationCanvas::ShownToasts(), NotificationCanvas::ToastTotal(), toastCursor_, "no toast shown");
}

// ---------------------------------------------------------------- checks

CheckResult Evaluate(const Check& c, Trails& trails) {
    // Can be null, so each case that uses it has to test it first.
    GameController* gc = GameController::Instance();
    switch (c.kind) {
        case Check::Kind::Pref:
        case Check::Kind::PrefAbsent:
        case Check::Kind::PrefPresent: return PrefCheck(c);
        case Check::Kind::Text: {
            std::string why;
            engine::GameObject* go = Resolve(c.target, &why);
            if (!go) return Result(false, why);
            engine::ui::Text* t = TextOf(go);
            if (!t) return Result(false, fmt::format("{} shows no text", PathOf(go)));
            return Result(CompareText(t->text, c.op, c.text), Quote(t->text));
        }
        case Check::Kind::Active: {
            std::string why;
            engine::GameObject* go = Resolve(c.target, &why);
            if (!go) return Result(false, why);
            const bool active = go->ActiveInHierarchy();
            return Result(active == c.flag, active ? "true" : "false");
        }
        // In this and the next three cases the message is built after the failed take. The cursor
        // has not moved, so the entries quoted are among those just searched.
        case Check::Kind::Log:
            if (trails.TakeLog(c.text)) return Result(true, {});
            return Result(false, "latest lines: " + trails.RecentLog());
        case Check::Kind::Event:
            if (trails.TakeEvent(c.text)) return Result(true, {});
            return Result(false, "latest events: " + trails.RecentEvents());
        case Check::Kind::Sound:
            if (trails.TakeSound(c.text)) return Result(true, {});
            return Result(false, "latest sounds: " + trails.RecentSounds());
        case Check::Kind::Toast:
            if (trails.TakeToast(c.text)) return Result(true, {});
            return Result(false, "latest toasts: " + trails.RecentToasts());
        case Check::Kind::State:
            if (!gc) return Result(false, "there is no game controller");
            return Result(static_cast<int>(gc->currentState) == c.state, StateName(gc->currentState));
        case Check::Kind::Height:
            if (!gc) return Result(false, "there is no game controller");
            return Result(Compare(gc->GetCurrentHeight(), c.op, c.number), std::to_string(gc->GetCurrentHeight()));
        case Check::Kind::Milestone: {
            const int m = SaveManager::GetMilestone();
            return Result(Compare(m, c.op, c.number), std::to_string(m));
        }
        case Check::Kind::TimeScale: {
            // Rounding the script's number to float lets 0.1 equal a time scale of 0.1f.
            const float s = engine::Time::TimeScale();
            return Result(Compare(s, c.op, static_cast<double>(static_cast<float>(c.number))), Number(s));
        }
        case Check::Kind::Scene: {
            engine::Scene* s = engine::SceneManager::GetActiveScene();
            // Without an active scene -1 is compared, so a check such as `!= 0` passes then.
            const int index = s ? s->BuildIndex() : -1;
            return Result(Compare(index, c.op, c.number), s ? std::to_string(index) : "no active scene");
        }
        case Check::Kind::Alive: {
            ThirdPersonController* cc = gc ? gc->currentController.Get() : nullptr;
            // A missing character counts as not alive, so a check for false passes for both a dead
            // and an absent one; the text tells them apart.
            const bool alive = cc && !cc->isDead();
            return Result(alive == c.flag, alive ? "true" : cc ? "false (dead)" : "false (no character)");
        }
        case Check::Kind::Near: {
            std::string why;
            engine::GameObject* go = Resolve(c.target, &why);
            if (!go) return Result(false, why);
            const engine::Vector3 p = go->transform->Position();
            const double dx = p.x - c.point[0], dy = p.y - c.point[1], dz = p.z - c.point[2];
            // point[3] is the radius, and the edge counts as near. Squares are compared to avoid a
            // root: an offset of 1, 1, 1 with radius 2 gives 3 <= 4 and passes.
            return Result(dx * dx + dy * dy + dz * dz <= c.point[3] * c.point[3],
                          fmt::format("{:.2f} {:.2f} {:.2f}", p.x, p.y, p.z));
        }
        case Check::Kind::On: {
            // What the feet stand on: the first solid collider up to 0.3 m below them.
            ThirdPersonController* cc = gc ? gc->currentController.Get() : nullptr;
            if (!cc) return Result(false, "no character");
            const engine::Vector3 feet = cc->transform->Position();
            engine::RaycastHit hit;
            // Starting 0.3 m above the feet lets the ray meet a surface the feet touch or sink
            // into slightly; the other half of its 0.6 m reaches below them.
            if (!engine::Physics::Raycast(feet + engine::Vector3(0, 0.3f, 0), engine::Vector3(0, -1, 0), hit, 0.6f,
                                          cc->groundLayer))
                return Result(false, "nothing under the feet");
            engine::Collider* col = hit.collider.Get();
            // This is the name of the object that holds the collider, not of a parent, and it must
            // equal the script's text exactly.
            const std::string name = col ? col->gameObject->name : std::string();
            return Result(name == c.text, name);
        }
    }
    return Result(false, "unknown check");
}

}  // namespace game::automation

#pragma once
// The automation script: one command a line, parsed whole before anything runs
// (docs/automation.md is the language). Parsing checks the spelling of every command and
// argument, and the component types, fields and methods that targets name, against the
// registered types; names that depend on the input bindings are checked separately once
// those are loaded (CheckInputNames).
#include "game/automation/Target.h"
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace game::automation {

enum class CompareOp { Eq, Ne, Lt, Le, Gt, Ge, Contains };
const char* OpText(CompareOp op);

struct Check {
    enum class Kind {
        Pref, PrefAbsent, PrefPresent, Text, Active, Log, Event, Sound, Toast, State, Height, Milestone,
        TimeScale, Scene, Alive, On, Near
    };
    Kind kind = Kind::Alive;
    std::string source;  // the check as written, for messages
    std::string key;     // pref key
    CompareOp op = CompareOp::Eq;
    std::string text;    // text of a quoted value, or the name/text of log, event, sound, toast
    bool quoted = false; // the pref value was quoted: compare as text
    double number = 0;   // numeric value
    double point[4] = {0, 0, 0, 0};  // near: x, y, z and the radius
    bool flag = false;   // active, alive
    int state = 0;       // GameState value
    Target target;
};

enum class KeyAction { Down, Up, Press };

struct Command {
    enum class Kind {
        Wait, WaitReal, WaitFrames, WaitUntil, Key, Button, Axis, Tap, Drag, TimeScale, PrefSet, PrefDelete,
        PrefDeleteAll, LowMemory, Net, Teleport, TeleportTo, Screenshot, Log, Expect
    };
    enum class PrefKind { Int, Float, String };

    Kind kind = Kind::Log;
    int line = 0;
    std::string source;  // the line as written (trimmed), for messages
    double seconds = 0;  // wait, wait-real, axis/drag "for", timescale value, wait-until timeout
    bool hasFor = false;
    int frames = 0;
    int key = 0;         // KeyCode
    KeyAction action = KeyAction::Press;
    std::string name;    // button or axis name, pref key, screenshot file, log text
    double value = 0;    // axis value, pref number
    int intValue = 0;
    PrefKind prefKind = PrefKind::Int;
    std::string text;    // pref string value
    double dx = 0, dy = 0;
    double xyz[3] = {0, 0, 0};
    bool relative[3] = {false, false, false};
    bool on = false;     // net
    Target target;
    Check check;
};

struct Script {
    std::string file;
    std::vector<Command> commands;
    // Index of the first wait: the commands before it run before the first scene loads.
    size_t FirstWait() const;
};

constexpr size_t MaxScriptBytes = size_t{4} << 20;
constexpr size_t MaxLineLength = 4096;
constexpr double DefaultWaitUntilTimeout = 30.0;

// Parses a script's text. False with "<file>:<line>: <reason>" in `error`; the script is
// then left empty.
bool ParseScript(std::string_view text, const std::string& file, Script& out, std::string& error);
// Reads and parses a script file (at most MaxScriptBytes, text only).
bool LoadScript(const std::string& path, Script& out, std::string& error);
// Checks the button and axis names against the input bindings now loaded.
bool CheckInputNames(const Script& script, std::string& error);

}  // namespace game::automation

/*
 * Turns the text of an automation script into a list of typed commands, and gives up on the whole
 * text at the first line that is wrong. LoadScript reads a file up to a size limit and passes the
 * bytes to ParseScript, which cuts them into lines, checks that each is text, and hands it to
 * Tokenize and then to a LineParser. The parser throws Fail with a bare reason, and ParseScript
 * catches it and puts file and line in front. CheckInputNames is a second pass over the finished
 * script, to be called once the input bindings are loaded.
 */
#include "game/automation/Script.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/serialize/Json.h"
#include "game/core/SoundsSO.h"
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <climits>
#include <cmath>
#include <fmt/format.h>
#include <set>

namespace game::automation {

namespace {

struct Token {
    std::string text;
    // Kept because quotes change the meaning: a quoted "timeout" or "absent" is plain text and not
    // a keyword, and a quoted 3 in a pref check is compared as text.
    bool quoted = false;
};

// Splits a line into words and quoted strings ("..." with \" and \\); '#' at the start
// of a word ends the line. `end` is where the last word ends. False with the reason on a
// bad string.
bool Tokenize(std::string_view line, std::vector<Token>& out, size_t& end, std::string& error) {
    size_t i = 0;
    end = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Reached between words, so `log a#b` keeps a#b as one word, while `log a #b` drops the
        // rest.
        if (c == '#') break;
        Token t;
        if (c == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    if (i >= line.size() || (line[i] != '"' && line[i] != '\\')) {
                        error = "a backslash in a string escapes only \\\" and \\\\";
                        return false;
                    }
                    t.text += line[i++];
                    continue;
                }
                t.text += d;
            }
            if (!closed) {
                error = "a string is not closed (missing \")";
                return false;
            }
            // Keeps `"a"b` from passing as two tokens; a '#' may follow at once, since the outer
            // loop then takes it as a comment.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') {
                error = "a string must be followed by a space";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                if (line[i] == '"') {
                    error = "a quote inside a word";
                    return false;
                }
                t.text += line[i++];
            }
        }
        out.push_back(std::move(t));
        // Moves only with a finished token, so trailing blanks and a comment stay outside the
        // command text that ParseScript keeps.
        end = i;
    }
    return true;
}

// Every failure is a message; the caller adds file and line.
struct Fail {
    std::string message;
};

// Accepts a string only if all of it is one finite number. `out` may be written even when the
// result is false, as for 12x, where 12 is read before the x is noticed, so callers must not use
// it then.
bool ToDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    // from_chars takes a minus sign but no plus, so a leading plus is stepped over; a lone + then
    // leaves an empty range and fails.
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, out);
    // The end test rejects trailing characters, and isfinite rejects inf and nan, which from_chars
    // accepts as words.
    return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}

bool ToInt(const std::string& s, long long& out) {
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}

constexpr double MaxWaitSeconds = 86400.0;

// Builds one Command from the tokens of one line. Token 0 is the command word and arguments start
// at 1, so the indexes passed to the helpers are token numbers. A helper either returns a valid
// value or throws Fail, which lets Parse fill the command without checking results; the caller has
// to catch Fail.
class LineParser {
public:
    LineParser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

    Command Parse() {
        Command c;
        const std::string& word = Word(0, "a command");
        if (word == "wait") {
            c.kind = Command::Kind::Wait;
            // The count includes the command word itself, so 2 means one argument.
            Count(2);
            c.seconds = Seconds(1);
        } else if (word == "wait-real") {
            c.kind = Command::Kind::WaitReal;
            Count(2);
            c.seconds = Seconds(1);
        } else if (word == "wait-frames") {
            c.kind = Command::Kind::WaitFrames;
            Count(2);
            c.frames = static_cast<int>(Integer(1, 0, 10000000, "a frame count"));
        } else if (word == "wait-until") {
            c.kind = Command::Kind::WaitUntil;
            size_t end = t_.size();
            c.seconds = DefaultWaitUntilTimeout;
            // Looks for the timeout from the back, as the check before it varies in length. In
            // `wait-until alive true timeout 5` end is 5, token 3 is the keyword, token 4 gives 5
            // seconds, and end drops to 3, so the check is tokens 1 and 2. The test for 3 tokens
            // keeps end - 2 from reaching the command word.
            if (end >= 3 && !t_[end - 2].quoted && t_[end - 2].text == "timeout") {
                c.seconds = Seconds(end - 1);
                if (c.seconds <= 0) throw Fail{"the timeout must be above 0 seconds"};
                end -= 2;
            }
            c.check = ParseCheck(1, end);
        } else if (word == "expect") {
            c.kind = Command::Kind::Expect;
            c.check = ParseCheck(1, t_.size());
        } else if (word == "key") {
            c.kind = Command::Kind::Key;
            Count(3);
            engine::KeyCode k;
            if (!engine::KeyFromName(Word(1, "a key name"), k)) throw Fail{fmt::format("unknown key '{}'", t_[1].text)};
            c.key = static_cast<int>(k);
            c.action = Action(2);
        } else if (word == "button") {
            c.kind = Command::Kind::Button;
            Count(3);
            c.name = Word(1, "a button name");
            c.action = Action(2);
        } else if (word == "axis") {
            c.kind = Command::Kind::Axis;
            // `for` and its seconds come as a pair, so 4 tokens are refused here and For can rely
            // on a token after the keyword.
            if (t_.size() != 3 && t_.size() != 5) throw Fail{"write: axis NAME VALUE [for S]"};
            c.name = Word(1, "an axis name");
            c.value = Number(2, "an axis value");
            if (c.value < -1 || c.value > 1) throw Fail{fmt::format("an axis value is within -1 .. 1, not {}", c.value)};
            For(3, c);
        } else if (word == "tap") {
            c.kind = Command::Kind::Tap;
            Count(2);
            c.target = TargetAt(1);
        } else if (word == "drag") {
            c.kind = Command::Kind::Drag;
            if (t_.size() != 4 && t_.size() != 6) throw Fail{"write: drag TARGET DX DY [for S]"};
            c.target = TargetAt(1);
            c.dx = Number(2, "a distance in pixels");
            c.dy = Number(3, "a distance in pixels");
            // The default duration; For replaces it when the line has a `for` part.
            c.seconds = 0.2;
            For(4, c);
        } else if (word == "timescale") {
            c.kind = Command::Kind::TimeScale;
            Count(2);
            c.value = Number(1, "a time scale");
            if (c.value < 0 || c.value > 100) throw Fail{fmt::format("a time scale is within 0 .. 100, not {}", c.value)};
        } else if (word == "pref") {
            ParsePref(c);
        } else if (word == "lowmemory") {
            c.kind = Command::Kind::LowMemory;
            Count(1);
        } else if (word == "net") {
            c.kind = Command::Kind::Net;
            Count(2);
            const std::string& v = Word(1, "on or off");
            if (v != "on" && v != "off") throw Fail{fmt::format("net takes on or off, not '{}'", v)};
            c.on = v == "on";
        } else if (word == "teleport") {
            c.kind = Command::Kind::Teleport;
            if (t_.size() != 4) throw Fail{"write: teleport X Y Z (~D for relative)"};
            for (int i = 0; i < 3; ++i) {
                std::string s = Word(1 + i, "a coordinate");
                if (!s.empty() && s[0] == '~') {
                    c.relative[i] = true;
                    s = s.substr(1);
                    // A lone ~ means no change on that axis, so `teleport ~ 5 ~-2` gives offset 0,
                    // absolute 5 and offset -2.
                    if (s.empty()) s = "0";
                }
                if (!ToDouble(s, c.xyz[i])) throw Fail{fmt::format("'{}' is not a coordinate", t_[1 + i].text)};
            }
        } else if (word == "teleport-to") {
            c.kind = Command::Kind::TeleportTo;
            Count(2);
            c.target = TargetAt(1);
        } else if (word == "screenshot") {
            c.kind = Command::Kind::Screenshot;
            Count(2);
            c.name = t_[1].text;
            if (c.name.empty()) throw Fail{"a screenshot needs a file name"};
        } else if (word == "log") {
            c.kind = Command::Kind::Log;
            Count(2);
            c.name = t_[1].text;
        } else {
            throw Fail{fmt::format("unknown command '{}'", word)};
        }
        return c;
    }

private:
    const std::string& Word(size_t i, const char* what) const {
        if (i >= t_.size()) throw Fail{fmt::format("{} is missing", what)};
        return t_[i].text;
    }
    void Count(size_t n) const {
        if (t_.size() < n) throw Fail{fmt::format("'{}' takes {} argument{}", t_[0].text, n - 1, n == 2 ? "" : "s")};
        if (t_.size() > n) throw Fail{fmt::format("unexpected '{}' after the arguments of '{}'", t_[n].text, t_[0].text)};
    }
    double Number(size_t i, const char* what) const {
        double v;
        if (!ToDouble(Word(i, what), v)) throw Fail{fmt::format("'{}' is not a number ({} expected)", t_[i].text, what)};
        return v;
    }
    // Both bounds are allowed values. The test is done in long long, before a caller narrows the
    // result to int.
    long long Integer(size_t i, long long lo, long long hi, const char* what) const {
        long long v;
        if (!ToInt(Word(i, what), v)) throw Fail{fmt::format("'{}' is not a whole number ({} expected)", t_[i].text, what)};
        if (v < lo || v > hi) throw Fail{fmt::format("{} is outside {} .. {}", v, lo, hi)};
        return v;
    }
    double Seconds(size_t i) const {
        const double s = Number(i, "seconds");
        if (s < 0 || s > MaxWaitSeconds) throw Fail{fmt::format("{} s is outside 0 .. {} s", s, MaxWaitSeconds)};
        return s;
    }
    KeyAction Action(size_t i) const {
        const std::string& a = Word(i, "down, up or press");
        if (a == "down") return KeyAction::Down;
        if (a == "up") return KeyAction::Up;
        if (a == "press") return KeyAction::Press;
        throw Fail{fmt::format("'{}' is not down, up or press", a)};
    }
    // Leaves the command as it is when the line ends before token i, so the caller's default
    // seconds stay and hasFor remains false.
    void For(size_t i, Command& c) const {
        if (t_.size() <= i) return;
        if (t_[i].text != "for" || t_[i].quoted) throw Fail{fmt::format("unexpected '{}' (for S expected)", t_[i].text)};
        c.hasFor = true;
        c.seconds = Seconds(i + 1);
    }
    Target TargetAt(size_t i) const {
        Target t;
        std::string error;
        if (!ParseTarget(Word(i, "a target"), t, error)) throw Fail{error};
        return t;
    }
    // == and != are always accepted; the two flags add the ordering signs or `contains`. Numbers
    // and prefs use the first, `text` checks the second, and no caller sets both, which is why the
    // message names one set at a time.
    static CompareOp Op(const std::string& s, bool allowOrder, bool allowContains) {
        if (s == "==") return CompareOp::Eq;
        if (s == "!=") return CompareOp::Ne;
        if (allowOrder) {
            if (s == "<") return CompareOp::Lt;
            if (s == "<=") return CompareOp::Le;
            if (s == ">") return CompareOp::Gt;
            if (s == ">=") return CompareOp::Ge;
        }
        if (allowContains && s == "contains") return CompareOp::Contains;
        throw Fail{fmt::format("'{}' is not a comparison ({})", s,
                               allowContains ? "==, != or contains" : allowOrder ? "==, !=, <, <=, > or >=" : "== or !=")};
    }
    bool Flag(size_t i) const {
        const std::string& v = Word(i, "true or false");
        if (v == "true") return true;
        if (v == "false") return false;
        throw Fail{fmt::format("'{}' is not true or false", v)};
    }

    void ParsePref(Command& c) const {
        const std::string& sub = Word(1, "set, delete or delete-all");
        if (sub == "set") {
            c.kind = Command::Kind::PrefSet;
            Count(5);
            c.name = Word(2, "a key");
            const std::string& kind = Word(3, "int, float or string");
            const Token& v = t_[4];
            if (kind == "int") {
                c.prefKind = Command::PrefKind::Int;
                c.intValue = static_cast<int>(Integer(4, INT_MIN, INT_MAX, "an int"));
            } else if (kind == "float") {
                c.prefKind = Command::PrefKind::Float;
                c.value = Number(4, "a float");
                // Just below the largest float, so the runner's later cast to float stays finite.
                if (std::fabs(c.value) > 3.4e38) throw Fail{fmt::format("{} does not fit a float", v.text)};
            } else if (kind == "string") {
                c.prefKind = Command::PrefKind::String;
                c.text = v.text;
            } else {
                throw Fail{fmt::format("'{}' is not int, float or string", kind)};
            }
        } else if (sub == "delete") {
            c.kind = Command::Kind::PrefDelete;
            Count(3);
            c.name = Word(2, "a key");
        } else if (sub == "delete-all") {
            c.kind = Command::Kind::PrefDeleteAll;
            Count(2);
        } else {
            throw Fail{fmt::format("pref takes set, delete or delete-all, not '{}'", sub)};
        }
    }

    // The check in tokens [from, to).
    Check ParseCheck(size_t from, size_t to) const {
        // Also catches `wait-until timeout 5`, where taking off the timeout leaves the empty range
        // from 1 to 1.
        if (from >= to) throw Fail{"a check is missing"};
        Check k;
        for (size_t i = from; i < to; ++i)
            k.source += (i > from ? " " : "") + (t_[i].quoted ? "\"" + t_[i].text + "\"" : t_[i].text);
        const size_t n = to - from;
        // Counts from the start of the check, while TargetAt and Flag take token numbers of the
        // whole line; that is why those get from + 1 and not 1.
        auto arg = [&](size_t i) -> const Token& { return t_[from + i]; };
        // An unquoted number among the check's words.
        auto number = [&](size_t i, double& out) {
            if (arg(i).quoted || !ToDouble(arg(i).text, out)) throw Fail{fmt::format("'{}' is not a number", arg(i).text)};
        };
        auto need = [&](size_t count, const char* form) {
            if (n != count) throw Fail{fmt::format("write: {}", form)};
        };
        const std::string& what = arg(0).text;
        if (what == "pref") {
            // Tested before the four-word form, which would refuse three words. With quotes,
            // "absent" is no keyword and the line falls through to that refusal.
            if (n == 3 && (arg(2).text == "absent" || arg(2).text == "present") && !arg(2).quoted) {
                k.kind = arg(2).text == "absent" ? Check::Kind::PrefAbsent : Check::Kind::PrefPresent;
                k.key = arg(1).text;
                return k;
            }
            need(4, "pref KEY OP VALUE, pref KEY absent or pref KEY present");
            k.kind = Check::Kind::Pref;
            k.key = arg(1).text;
            k.op = Op(arg(2).text, true, false);
            k.quoted = arg(3).quoted;
            k.text = arg(3).text;
            // Without quotes the value has to be a number: `pref lives == 3` fills number with 3,
            // while `pref lives == "3"` leaves it at 0 and sets quoted.
            if (!k.quoted && !ToDouble(k.text, k.number))
                throw Fail{fmt::format("'{}' is not a number (quote it to compare text)", k.text)};
        } else if (what == "text") {
            need(4, "text TARGET OP \"TEXT\"");
            k.kind = Check::Kind::Text;
            k.target = TargetAt(from + 1);
            k.op = Op(arg(2).text, false, true);
            k.text = arg(3).text;
        } else if (what == "active") {
            need(3, "active TARGET true|false");
            k.kind = Check::Kind::Active;
            k.target = TargetAt(from + 1);
            k.flag = Flag(from + 2);
        } else if (what == "log" || what == "event" || what == "sound" || what == "toast") {
            // The formatted string lives until the call returns, long enough for need to use its
            // pointer.
            need(2, fmt::format("{} \"TEXT\"", what).c_str());
            k.kind = what == "log" ? Check::Kind::Log : what == "event" ? Check::Kind::Event
                   : what == "sound" ? Check::Kind::Sound : Check::Kind::Toast;
            k.text = arg(1).text;
            if (k.text.empty()) throw Fail{fmt::format("{} needs a text to look for", what)};
            if (k.kind == Check::Kind::Sound && !IsSoundId(k.text))
                throw Fail{fmt::format("unknown sound id \"{}\" (a clip field of the sound table)", k.text)};
        } else if (what == "state") {
            need(2, "state PreLoad|LevelStart|LevelComplete|LevelFail|GamePause");
            static const char* const names[] = {"PreLoad", "LevelStart", "LevelComplete", "LevelFail", "GamePause"};
            k.kind = Check::Kind::State;
            // -1 marks a name not found. The position in names becomes the state value, so
            // LevelComplete gives 2; the order of the list must follow the GameState values.
            k.state = -1;
            for (int i = 0; i < 5; ++i)
                if (arg(1).text == names[i]) k.state = i;
            if (k.state < 0) throw Fail{fmt::format("unknown state '{}'", arg(1).text)};
        } else if (what == "height" || what == "milestone" || what == "timescale" || what == "scene") {
            need(3, fmt::format("{} OP N", what).c_str());
            k.kind = what == "height" ? Check::Kind::Height : what == "milestone" ? Check::Kind::Milestone
                   : what == "timescale" ? Check::Kind::TimeScale : Check::Kind::Scene;
            k.op = Op(arg(1).text, true, false);
            number(2, k.number);
        } else if (what == "alive") {
            need(2, "alive true|false");
            k.kind = Check::Kind::Alive;
            k.flag = Flag(from + 1);
        } else if (what == "near") {
            need(6, "near TARGET X Y Z R");
            k.kind = Check::Kind::Near;
            k.target = TargetAt(from + 1);
            // Words 2 to 5 go to point[0] to point[3]; the last is the radius, which is why the
            // message below quotes word 5.
            for (size_t i = 0; i < 4; ++i) number(2 + i, k.point[i]);
            if (k.point[3] < 0) throw Fail{fmt::format("the radius {} is below 0", arg(5).text)};
        } else if (what == "on") {
            need(2, "on NAME");
            k.kind = Check::Kind::On;
            k.text = arg(1).text;
        } else {
            throw Fail{fmt::format("unknown check '{}'", what)};
        }
        return k;
    }

    // An id is the name of a reference field of SoundsSO, or of an array field with an index. The
    // set is built once, on first use, by letting a visitor walk a default table and note the
    // field names; arrays are stored with [] at the end, to tell them from single fields.
    static bool IsSoundId(const std::string& id) {
        static const std::set<std::string> ids = [] {
            std::set<std::string> out;
            SoundsSO table;
            class Names final : public engine::SkippingFieldVisitor {
            public:
                std::set<std::string>* out;
                void Reference(const char* n, engine::RefSlot&) override { out->insert(n); }
                void Array(const char* n, engine::ArrayAccess&) override { out->insert(std::string(n) + "[]"); }
            } names;
            names.out = &out;
            table.VisitFields(names);
            return out;
        }();
        if (ids.count(id)) return true;
        // A list element: "quotes[2]".
        const size_t open = id.find('[');
        // For quotes[2], open is 6, so `quotes[]` is looked up and the text between the brackets,
        // 1 character from position 7, is read as 2. The test for a closing ] at the end also
        // keeps the length id.size() - open - 2 from going below zero.
        if (open == std::string::npos || id.back() != ']' || !ids.count(id.substr(0, open) + "[]")) return false;
        long long index;
        return ToInt(id.substr(open + 1, id.size() - open - 2), index) && index >= 0;
    }

    std::vector<Token> t_;
};

}  // namespace

// The reverse of LineParser::Op: a new operator needs its spelling in both. The ? answers a value
// outside the enum.
const char* OpText(CompareOp op) {
    switch (op) {
        case CompareOp::Eq: return "==";
        case CompareOp::Ne: return "!=";
        case CompareOp::Lt: return "<";
        case CompareOp::Le: return "<=";
        case CompareOp::Gt: return ">";
        case CompareOp::Ge: return ">=";
        case CompareOp::Contains: return "contains";
    }
    return "?";
}

// Looks for the four wait commands only; tap, drag and screenshot also make the runner wait but
// are not counted. Without any, the result is commands.size(), so the whole script lies before the
// first wait.
size_t Script::FirstWait() const {
    for (size_t i = 0; i < commands.size(); ++i) {
        const Command::Kind k = commands[i].kind;
        if (k == Command::Kind::Wait || k == Command::Kind::WaitReal || k == Command::Kind::WaitFrames ||
            k == Command::Kind::WaitUntil)
            return i;
    }
    return commands.size();
}

// Works on a local Script and moves it to `out` at the very end, so after a failure `out` is as
// the caller passed it. Empty text gives a script without commands, and that is a success.
bool ParseScript(std::string_view text, const std::string& file, Script& out, std::string& error) {
    Script script;
    script.file = file;
    size_t pos = 0;
    int line = 0;
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // BOM
    while (pos < text.size()) {
        // Counted for blank and comment lines too, so messages match the line numbers in an
        // editor.
        ++line;
        size_t end = text.find('\n', pos);
        // The last line may lack its newline; pos then becomes text.size() + 1, which ends the
        // loop. A carriage return before the newline stays in raw and is skipped as a blank by
        // Tokenize.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        auto fail = [&](const std::string& why) {
            error = fmt::format("{}:{}: {}", file, line, why);
            return false;
        };
        // A binary shows itself in its first bytes, whatever the length of its "line".
        for (size_t i = 0; i < raw.size() && i <= MaxLineLength; ++i) {
            const unsigned char c = static_cast<unsigned char>(raw[i]);
            if (c == 0) return fail("a NUL byte: this is not a text file");
            if (c < 0x20 && c != '\t' && c != '\r') return fail(fmt::format("control character \\x{:02x}: this is not a text file", c));
        }
        if (raw.size() > MaxLineLength) return fail(fmt::format("the line is longer than {} characters", MaxLineLength));
        // UTF-8 only: a stray byte means a binary or a file in another encoding.
        for (size_t i = 0; i < raw.size();) {
            const unsigned char c = static_cast<unsigned char>(raw[i]);
            // The high bits of the first byte tell the length of the character: 0xC3 >> 5 is 6, so
            // 2 bytes; 0xE2 >> 4 is 14, so 3; 0xF0 >> 3 is 30, so 4. A byte such as 0x80, which
            // can only continue a character, gives 0 and fails.
            size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            if (n == 0 || i + n > raw.size()) return fail("the line is not UTF-8 text");
            for (size_t k = 1; k < n; ++k)
                if ((static_cast<unsigned char>(raw[i + k]) & 0xC0) != 0x80) return fail("the line is not UTF-8 text");
            i += n;
        }
        std::vector<Token> tokens;
        std::string why;
        size_t last = 0;
        if (!Tokenize(raw, tokens, last, why)) return fail(why);
        if (tokens.empty()) continue;
        // LineParser compares just the text of token 0, so without this `"wait" 5` would run as a
        // command.
        if (tokens[0].quoted) return fail("a line starts with a command, not a string");
        try {
            Command c = LineParser(tokens).Parse();
            c.line = line;
            // The command as written, without its comment, for messages.
            std::string_view written = raw.substr(0, last);
            while (!written.empty() && (written.front() == ' ' || written.front() == '\t')) written.remove_prefix(1);
            c.source = std::string(written);
            script.commands.push_back(std::move(c));
        } catch (const Fail& f) {
            return fail(f.message);
        }
    }
    out = std::move(script);
    return true;
}

bool LoadScript(const std::string& path, Script& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = fmt::format("{}: cannot open file: {}", path, std::strerror(errno));
        return false;
    }
    // One byte past the limit tells a file that is too long; reading stops there.
    std::string text(MaxScriptBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets eof and fail, which is the normal case, so just bad
    // counts as an error and gcount gives the length.
    if (in.bad()) {
        error = fmt::format("{}: cannot read file", path);
        return false;
    }
    text.resize(static_cast<size_t>(in.gcount()));
    // The limit is 4 << 20 = 4194304 bytes: a file of that size passes, and a longer one fills the
    // buffer to 4194305. Its text is cut off there, so ParseScript is called on it just for a
    // better message.
    if (text.size() > MaxScriptBytes) {
        // A binary is named as one, wherever its first line ends.
        if (text.find('\0') != std::string::npos && !ParseScript(text, path, out, error)) return false;
        error = fmt::format("{}: the script is larger than {} bytes", path, MaxScriptBytes);
        return false;
    }
    return ParseScript(text, path, out, error);
}

// Has to run after the input bindings are loaded, as it asks Input for each button and axis by
// name. It stops at the first unknown one and passes over other commands.
bool CheckInputNames(const Script& script, std::string& error) {
    for (const Command& c : script.commands) {
        bool known = true;
        if (c.kind == Command::Kind::Button) known = engine::Input::HasButton(c.name);
        else if (c.kind == Command::Kind::Axis) known = engine::Input::HasAxis(c.name);
        else continue;
        if (!known) {
            error = fmt::format("{}:{}: unknown {} '{}' (not in the input bindings)", script.file, c.line,
                                c.kind == Command::Kind::Button ? "button" : "axis", c.name);
            return false;
        }
    }
    return true;
}

}  // namespace game::automation

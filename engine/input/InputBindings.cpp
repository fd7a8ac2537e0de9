/*
 * Builds the default input bindings, overlays them with a JSON bindings document and writes a set
 * back out as text in the same form. Control runs from ReadFile to Parse, which copies a base set,
 * lets Reader check each named entry and fill a fresh binding, and merges it into the copy by
 * name. The caller's output is assigned only after the whole document has passed, so a failed load
 * leaves it as it was and gives one error message instead. Writer and reader share field names and
 * value spellings, so a change to one side needs the same change on the other.
 */
#include "engine/input/InputBindings.h"
#include "engine/serialize/Json.h"
#include "engine/serialize/SerializeError.h"
#include <fmt/format.h>
#include <unordered_map>

namespace engine {

namespace {
// Sets only the name and the input lists; dead zone, gravity, snap and the rest keep the values
// AxisBinding itself starts with.
AxisBinding KeyAxis(const char* name, std::vector<KeyCode> pos, std::vector<KeyCode> neg,
                    std::vector<GamepadButton> padPos, std::vector<GamepadButton> padNeg,
                    std::vector<GamepadAxis> padAxes) {
    AxisBinding a;
    a.name = name;
    a.positiveKeys = std::move(pos);
    a.negativeKeys = std::move(neg);
    a.positiveButtons = std::move(padPos);
    a.negativeButtons = std::move(padNeg);
    a.gamepadAxes = std::move(padAxes);
    return a;
}
AxisBinding MouseAxisBinding(const char* name, MouseAxis m, float sensitivity, std::vector<GamepadAxis> padAxes = {}) {
    AxisBinding a;
    a.name = name;
    a.mouse = m;
    a.sensitivity = sensitivity;
    a.gamepadAxes = std::move(padAxes);
    return a;
}
// Leaves threshold and mouseButtons at ButtonBinding's own values, so a default button gets no
// mouse binding from here.
ButtonBinding Button(const char* name, std::vector<KeyCode> keys, std::vector<GamepadButton> pad,
                     std::vector<GamepadAxis> padAxes = {}) {
    ButtonBinding b;
    b.name = name;
    b.keys = std::move(keys);
    b.gamepadButtons = std::move(pad);
    b.gamepadAxes = std::move(padAxes);
    return b;
}

// ---- reading a parsed document ----

class Reader {
public:
    explicit Reader(const std::string& source) : source_(source) {}
    std::string error;

    // Returns false in every case, so a check can record its message and leave in one `return
    // Fail(...)`. A later failure overwrites the earlier message.
    bool FailAt(int line, int col, const std::string& reason) {
        error = SerializeError::Format(source_, line, col, reason);
        return false;
    }
    bool Fail(const JsonValue& at, const std::string& reason) { return FailAt(at.line, at.col, reason); }
    // Points at the position of the member's key, for errors about the name itself; Fail points at
    // the value.
    bool FailKey(const JsonValue::Member& m, const std::string& reason) { return FailAt(m.line, m.col, reason); }

    // Accepts one name or an array of names, so "D" and ["D"] give the same list and [] gives an
    // empty one. The list is built aside and moved into `out` at the end, so a bad third name does
    // not leave the first two behind.
    template <class E>
    bool Names(const JsonValue& v, const std::string& what, bool (*parse)(const std::string&, E&), std::vector<E>& out) {
        std::vector<E> list;
        auto one = [&](const JsonValue& s) {
            if (!s.IsString()) return Fail(s, fmt::format("expected a {} name (text)", what));
            // Has no value until parse succeeds, so it must not be read on the failure path.
            E e;
            if (!parse(s.string, e)) return Fail(s, fmt::format("unknown {} name \"{}\"", what, s.string));
            list.push_back(e);
            return true;
        };
        if (v.IsArray()) {
            for (const JsonValue& item : v.items)
                if (!one(item)) return false;
        } else if (!one(v)) {
            return false;
        }
        out = std::move(list);
        return true;
    }
    // Both bounds are allowed: with the dead zone's range 0 .. 0.99, a 0 passes and a 1 is
    // refused. Values out of range are errors, not clamped.
    bool Number(const JsonValue& v, float lo, float hi, float& out) {
        if (!v.IsNumber()) return Fail(v, "expected a number");
        if (v.number < lo || v.number > hi) return Fail(v, fmt::format("value {} is outside {} .. {}", v.number, lo, hi));
        out = static_cast<float>(v.number);
        return true;
    }
    bool Flag(const JsonValue& v, bool& out) {
        if (!v.IsBool()) return Fail(v, "expected true or false");
        out = v.boolean;
        return true;
    }

    // Writes straight into `a` as it goes, so after a failure `a` may be half filled and the
    // caller must drop it. Fields the document leaves out keep whatever `a` held on entry.
    bool Axis(const JsonValue& v, AxisBinding& a) {
        if (!v.IsObject()) return Fail(v, fmt::format("axis \"{}\" must be an object", a.name));
        for (const auto& m : v.members) {
            const std::string& k = m.key;
            const JsonValue& x = m.value;
            // Starts without a value: each branch below has to set it or return.
            bool ok;
            if (k == "positive") ok = Names(x, "key", KeyFromName, a.positiveKeys);
            else if (k == "negative") ok = Names(x, "key", KeyFromName, a.negativeKeys);
            else if (k == "gamepadPositive") ok = Names(x, "gamepad button", GamepadButtonFromName, a.positiveButtons);
            else if (k == "gamepadNegative") ok = Names(x, "gamepad button", GamepadButtonFromName, a.negativeButtons);
            else if (k == "gamepadAxes") ok = Names(x, "gamepad axis", GamepadAxisFromName, a.gamepadAxes);
            else if (k == "invert") ok = Flag(x, a.invert);
            else if (k == "snap") ok = Flag(x, a.snap);
            else if (k == "deadZone") ok = Number(x, 0.0f, 0.99f, a.deadZone);
            else if (k == "sensitivity") ok = Number(x, 0.0f, 1e6f, a.sensitivity);
            else if (k == "gravity") ok = Number(x, 0.0f, 1e6f, a.gravity);
            else if (k == "mouse") {
                // A value that is not text matches none of the names and ends in the same error as
                // an unknown name. Unlike a button's "mouse", this field takes a single name and
                // no array.
                const std::string mouse = x.IsString() ? x.string : std::string();
                if (mouse == "X") a.mouse = MouseAxis::X;
                else if (mouse == "Y") a.mouse = MouseAxis::Y;
                else if (mouse == "Wheel") a.mouse = MouseAxis::Wheel;
                else if (mouse == "None") a.mouse = MouseAxis::None;
                else return Fail(x, "\"mouse\" must be \"X\", \"Y\", \"Wheel\" or \"None\"");
                ok = true;
            } else {
                // An unknown field stops the load, so a misspelt name is reported at its place and
                // not silently ignored.
                return FailKey(m, fmt::format("unknown field \"{}\" in axis \"{}\"", k, a.name));
            }
            if (!ok) return false;
        }
        return true;
    }

    bool Button(const JsonValue& v, ButtonBinding& b) {
        if (!v.IsObject()) return Fail(v, fmt::format("button \"{}\" must be an object", b.name));
        for (const auto& m : v.members) {
            const std::string& k = m.key;
            const JsonValue& x = m.value;
            bool ok;
            if (k == "keys") ok = Names(x, "key", KeyFromName, b.keys);
            else if (k == "gamepad") ok = Names(x, "gamepad button", GamepadButtonFromName, b.gamepadButtons);
            else if (k == "gamepadAxes") ok = Names(x, "gamepad axis", GamepadAxisFromName, b.gamepadAxes);
            else if (k == "threshold") ok = Number(x, 0.01f, 1.0f, b.threshold);
            else if (k == "mouse") {
                // The plus turns the lambda into a plain function pointer. Names deduces its type
                // from that parameter, and deduction would fail on the lambda object itself.
                auto parse = +[](const std::string& s, MouseButton& mb) {
                    if (s == "Left") mb = MouseButton::Left;
                    else if (s == "Right") mb = MouseButton::Right;
                    else if (s == "Middle") mb = MouseButton::Middle;
                    else return false;
                    return true;
                };
                ok = Names(x, "mouse button", parse, b.mouseButtons);
            } else {
                return FailKey(m, fmt::format("unknown field \"{}\" in button \"{}\"", k, b.name));
            }
            if (!ok) return false;
        }
        return true;
    }

private:
    // A reference, not a copy: the source string must outlive the Reader.
    const std::string& source_;
};

// Replaces the entry of the same name or appends one, through a name index built once.
template <class B>
void Put(std::vector<B>& list, std::unordered_map<std::string, size_t>& index, B entry) {
    // The index is filled from the list on first use and then kept in step by the emplace below,
    // so the list must not be changed elsewhere between calls. With a list of 7 entries, a new
    // name is indexed as 7 just before push_back puts it there; a known name keeps its position.
    if (index.empty())
        for (size_t i = 0; i < list.size(); ++i) index.emplace(list[i].name, i);
    auto [it, added] = index.emplace(entry.name, list.size());
    if (added) list.push_back(std::move(entry));
    else list[it->second] = std::move(entry);
}
}  // namespace

// One key or pad button may serve several names: Escape is in both Cancel and Pause, E in both
// Interact and ZiplineEnter, and pad A in Jump, Submit and ZiplineEnter. Nothing here demands that
// they be unique.
InputBindings InputBindings::Defaults() {
    using K = KeyCode;
    using P = GamepadButton;
    using G = GamepadAxis;
    InputBindings b;
    b.axes = {
        KeyAxis("Horizontal", {K::D, K::RightArrow}, {K::A, K::LeftArrow}, {P::DPadRight}, {P::DPadLeft}, {G::LeftX}),
        KeyAxis("Vertical", {K::W, K::UpArrow}, {K::S, K::DownArrow}, {P::DPadUp}, {P::DPadDown}, {G::LeftY}),
        MouseAxisBinding("Mouse X", MouseAxis::X, 0.1f),
        MouseAxisBinding("Mouse Y", MouseAxis::Y, 0.1f),
        MouseAxisBinding("Mouse ScrollWheel", MouseAxis::Wheel, 0.1f),
        KeyAxis("LookX", {}, {}, {}, {}, {G::RightX}),
        KeyAxis("LookY", {}, {}, {}, {}, {G::RightY}),
    };
    b.buttons = {
        Button("Jump", {K::Space}, {P::A}),
        Button("Sprint", {K::LeftShift, K::RightShift}, {P::LeftShoulder, P::LeftStick}),
        Button("Interact", {K::E}, {P::X}),
        Button("Crouch", {K::C, K::LeftControl}, {P::RightStick}),
        Button("Roll", {K::X}, {P::Y}),
        Button("Cancel", {K::Escape, K::Backspace}, {P::B}),
        Button("Submit", {K::Return, K::KeypadEnter}, {P::A}),
        Button("Pause", {K::Escape, K::P}, {P::Start}),
        Button("Grayscale", {K::G}, {P::Back}),
        Button("ZiplineEnter", {K::E}, {P::A}),
        Button("ZiplineExit", {K::Space}, {P::X}),
        Button("Throw", {K::T}, {}),
    };
    return b;
}

// Exact, case-sensitive search in list order; null when the name is absent. The pointer leads into
// the vector, so adding entries or replacing the set can leave it dangling.
const AxisBinding* InputBindings::FindAxis(const std::string& name) const {
    for (auto& a : axes)
        if (a.name == name) return &a;
    return nullptr;
}
const ButtonBinding* InputBindings::FindButton(const std::string& name) const {
    for (auto& b : buttons)
        if (b.name == name) return &b;
    return nullptr;
}

bool InputBindings::Parse(const std::string& text, const std::string& source, const InputBindings& base,
                          InputBindings& out, std::string& error) {
    JsonValue doc;
    // ParseJson reports bad syntax by throwing; it is turned here into the same false and message
    // as the other failures.
    try {
        doc = ParseJson(text, source);
    } catch (const SerializeError& e) {
        error = e.what();
        return false;
    }
    Reader r(source);
    if (!doc.IsObject()) {
        r.Fail(doc, "the bindings file must be an object with \"axes\" and \"buttons\"");
        error = r.error;
        return false;
    }
    // Work happens on a copy, so `out` may even be the same object as `base`. Sections and names
    // the document does not mention stay as in the base, and an empty object yields the base
    // unchanged.
    InputBindings result = base;
    // Declared outside the loop so that each index lives as long as the list it describes.
    std::unordered_map<std::string, size_t> axisIndex, buttonIndex;
    for (const auto& section : doc.members) {
        const bool isAxes = section.key == "axes";
        if (!isAxes && section.key != "buttons") {
            r.FailKey(section, fmt::format("unknown section \"{}\" (expected \"axes\" or \"buttons\")", section.key));
            error = r.error;
            return false;
        }
        if (!section.value.IsObject()) {
            r.Fail(section.value, fmt::format("\"{}\" must be an object of names", section.key));
            error = r.error;
            return false;
        }
        for (const auto& e : section.value.members) {
            if (e.key.empty()) {
                r.FailKey(e, "empty name");
                error = r.error;
                return false;
            }
            bool ok;
            if (isAxes) {
                // Starts fresh, not from the base entry of that name, so an entry replaces the old
                // one whole. A "Horizontal" with only "positive" does not inherit A and LeftArrow
                // from the base; its negative keys are those of a new AxisBinding.
                AxisBinding a;
                a.name = e.key;
                ok = r.Axis(e.value, a);
                if (ok) Put(result.axes, axisIndex, std::move(a));
            } else {
                ButtonBinding b;
                b.name = e.key;
                ok = r.Button(e.value, b);
                if (ok) Put(result.buttons, buttonIndex, std::move(b));
            }
            if (!ok) {
                error = r.error;
                return false;
            }
        }
    }
    out = std::move(result);
    return true;
}

bool InputBindings::ReadFile(const std::string& path, const InputBindings& base, InputBindings& out, std::string& error) {
    std::string text, why;
    if (!ReadTextFile(path, text, why, MaxFileBytes)) {
        error = path + ": " + why;
        return false;
    }
    // The path doubles as the source name, so parse errors name the file too.
    return Parse(text, path, base, out, error);
}

AxisBinding* InputBindings::FindAxis(const std::string& name) {
    // The cast to const picks the other overload; without it this function would call itself
    // forever. Casting the result back is allowed because this object is not const.
    return const_cast<AxisBinding*>(static_cast<const InputBindings*>(this)->FindAxis(name));
}
ButtonBinding* InputBindings::FindButton(const std::string& name) {
    return const_cast<ButtonBinding*>(static_cast<const InputBindings*>(this)->FindButton(name));
}

namespace {
// The backslash goes in before the character it escapes, so a"b becomes "a\"b".
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}
template <class T, class F>
std::string List(const std::vector<T>& v, F name) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + Quoted(name(v[i]));
    return out + "]";
}
// The default format gives the shortest digits that read back as the same float, so 0.1f is
// written as 0.1 and not as a long decimal.
std::string Num(float f) { return fmt::format("{}", f); }
// The words must match those Reader::Axis compares with, or the written text would not load again.
const char* MouseAxisText(MouseAxis m) {
    switch (m) {
        case MouseAxis::X: return "X";
        case MouseAxis::Y: return "Y";
        case MouseAxis::Wheel: return "Wheel";
        case MouseAxis::None: break;
    }
    // Reached by None and also by a value outside the enum.
    return "None";
}
// Left shares the default case, so a value outside the enum is written as "Left" as well.
const char* MouseButtonText(MouseButton b) {
    switch (b) {
        case MouseButton::Right: return "Right";
        case MouseButton::Middle: return "Middle";
        default: return "Left";
    }
}
}  // namespace

// Writes each field the reader knows, even at its default, because a field left out would fall
// back to the struct's value on loading. Loading the text merges it over a base: an entry removed
// from this set comes back if that base still has it.
std::string InputBindings::ToText() const {
    std::string out = "{\n  \"axes\": {";
    for (size_t i = 0; i < axes.size(); ++i) {
        const AxisBinding& a = axes[i];
        // The comma goes in front of each entry but the first, since JSON allows none after the
        // last.
        out += i ? ",\n    " : "\n    ";
        out += Quoted(a.name) + ": { \"positive\": " + List(a.positiveKeys, KeyName) +
               ", \"negative\": " + List(a.negativeKeys, KeyName) +
               ", \"gamepadPositive\": " + List(a.positiveButtons, GamepadButtonName) +
               ", \"gamepadNegative\": " + List(a.negativeButtons, GamepadButtonName) +
               ", \"gamepadAxes\": " + List(a.gamepadAxes, GamepadAxisName) +
               ", \"invert\": " + (a.invert ? "true" : "false") + ", \"deadZone\": " + Num(a.deadZone) +
               ", \"mouse\": " + Quoted(MouseAxisText(a.mouse)) + ", \"sensitivity\": " + Num(a.sensitivity) +
               ", \"gravity\": " + Num(a.gravity) + ", \"snap\": " + (a.snap ? "true" : "false") + " }";
    }
    out += "\n  },\n  \"buttons\": {";
    for (size_t i = 0; i < buttons.size(); ++i) {
        const ButtonBinding& b = buttons[i];
        out += i ? ",\n    " : "\n    ";
        out += Quoted(b.name) + ": { \"keys\": " + List(b.keys, KeyName) +
               ", \"gamepad\": " + List(b.gamepadButtons, GamepadButtonName) +
               ", \"gamepadAxes\": " + List(b.gamepadAxes, GamepadAxisName) + ", \"threshold\": " + Num(b.threshold) +
               ", \"mouse\": " + List(b.mouseButtons, MouseButtonText) + " }";
    }
    return out + "\n  }\n}\n";
}

}  // namespace engine

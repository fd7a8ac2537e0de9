#include "engine/input/InputBindings.h"
#include <fmt/format.h>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <cctype>
#include <iterator>
#include <unordered_map>

namespace engine {

namespace {
using json = nlohmann::json;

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
ButtonBinding Button(const char* name, std::vector<KeyCode> keys, std::vector<GamepadButton> pad,
                     std::vector<GamepadAxis> padAxes = {}) {
    ButtonBinding b;
    b.name = name;
    b.keys = std::move(keys);
    b.gamepadButtons = std::move(pad);
    b.gamepadAxes = std::move(padAxes);
    return b;
}

// ---- locating values of a parsed document ----

// Input iterator over the text that reports how far the parser has read.
struct CountingIter {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;
    const char* p = nullptr;
    const char* base = nullptr;
    size_t* consumed = nullptr;
    reference operator*() const { return *p; }
    CountingIter& operator++() {
        ++p;
        *consumed = static_cast<size_t>(p - base);
        return *this;
    }
    CountingIter operator++(int) {
        CountingIter c = *this;
        ++*this;
        return c;
    }
    bool operator==(const CountingIter& o) const { return p == o.p; }
    bool operator!=(const CountingIter& o) const { return p != o.p; }
};

std::string EscapeSegment(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

// SAX pass that records the text offset of every key and value by JSON pointer.
class PositionRecorder {
public:
    explicit PositionRecorder(const size_t* consumed) : consumed_(consumed) {}
    std::unordered_map<std::string, size_t> valueAt, keyAt;

    bool null() { return Value(1); }
    bool boolean(bool) { return Value(1); }
    // The lexer reads one character past a number before it reports it.
    bool number_integer(json::number_integer_t) { return Value(2); }
    bool number_unsigned(json::number_unsigned_t) { return Value(2); }
    bool number_float(json::number_float_t, const json::string_t&) { return Value(2); }
    bool string(json::string_t&) { return Value(1); }
    bool binary(json::binary_t&) { return Value(1); }
    bool start_object(std::size_t) { return Begin(false); }
    bool start_array(std::size_t) { return Begin(true); }
    bool end_object() { return End(); }
    bool end_array() { return End(); }
    bool key(json::string_t& k) {
        frames_.back().key = k;
        keyAt[Path()] = Pos(1);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Frame {
        bool array = false;
        size_t index = 0;
        std::string key;
    };
    size_t Pos(size_t back) const { return *consumed_ >= back ? *consumed_ - back : 0; }
    std::string Path() const {
        std::string p;
        for (auto& f : frames_) p += "/" + (f.array ? std::to_string(f.index) : EscapeSegment(f.key));
        return p;
    }
    bool Value(size_t back) {
        valueAt[Path()] = Pos(back);
        if (!frames_.empty() && frames_.back().array) frames_.back().index++;
        return true;
    }
    bool Begin(bool array) {
        valueAt[Path()] = Pos(1);
        Frame f;
        f.array = array;
        frames_.push_back(std::move(f));
        return true;
    }
    bool End() {
        frames_.pop_back();
        if (!frames_.empty() && frames_.back().array) frames_.back().index++;
        return true;
    }
    const size_t* consumed_;
    std::vector<Frame> frames_;
};

struct LineCol {
    int line = 1, column = 1;
};
LineCol LocationOf(const std::string& text, size_t offset) {
    LineCol lc;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            lc.line++;
            lc.column = 1;
        } else {
            lc.column++;
        }
    }
    return lc;
}

// The recorded offsets are at the last character of a token; errors point at its first.
size_t TokenStart(const std::string& text, size_t end) {
    if (end >= text.size()) return end;
    char c = text[end];
    if (c == '"') {
        for (size_t i = end; i-- > 0;) {
            if (text[i] != '"') continue;
            size_t slashes = 0;
            for (size_t k = i; k-- > 0 && text[k] == '\\';) ++slashes;
            if (slashes % 2 == 0) return i;
        }
        return end;
    }
    auto inToken = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' || ch == '+'; };
    size_t i = end;
    while (i > 0 && inToken(text[i - 1]) && inToken(text[i])) --i;
    return i;
}

class Reader {
public:
    Reader(const std::string& text, const std::string& source, const PositionRecorder& pos)
        : text_(text), source_(source), pos_(pos) {}
    std::string error;

    bool Fail(const std::string& path, bool atKey, const std::string& reason) {
        auto& map = atKey ? pos_.keyAt : pos_.valueAt;
        auto it = map.find(path);
        LineCol lc = LocationOf(text_, it == map.end() ? 0 : TokenStart(text_, it->second));
        error = fmt::format("{}:{}:{}: {}", source_, lc.line, lc.column, reason);
        return false;
    }

    template <class E>
    bool Names(const json& v, const std::string& path, const std::string& what, bool (*parse)(const std::string&, E&),
               std::vector<E>& out) {
        std::vector<E> list;
        auto one = [&](const json& s, const std::string& p) {
            if (!s.is_string()) return Fail(p, false, fmt::format("expected a {} name (text)", what));
            E e;
            if (!parse(s.get<std::string>(), e))
                return Fail(p, false, fmt::format("unknown {} name \"{}\"", what, s.get<std::string>()));
            list.push_back(e);
            return true;
        };
        if (v.is_array()) {
            for (size_t i = 0; i < v.size(); ++i)
                if (!one(v[i], path + "/" + std::to_string(i))) return false;
        } else if (!one(v, path)) {
            return false;
        }
        out = std::move(list);
        return true;
    }
    bool Number(const json& v, const std::string& path, float lo, float hi, float& out) {
        if (!v.is_number()) return Fail(path, false, "expected a number");
        double d = v.get<double>();
        if (d < lo || d > hi) return Fail(path, false, fmt::format("value {} is outside {} .. {}", d, lo, hi));
        out = static_cast<float>(d);
        return true;
    }
    bool Flag(const json& v, const std::string& path, bool& out) {
        if (!v.is_boolean()) return Fail(path, false, "expected true or false");
        out = v.get<bool>();
        return true;
    }

    bool Axis(const json& v, const std::string& path, AxisBinding& a) {
        if (!v.is_object()) return Fail(path, false, fmt::format("axis \"{}\" must be an object", a.name));
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string& k = it.key();
            std::string p = path + "/" + EscapeSegment(k);
            bool ok;
            if (k == "positive") ok = Names(*it, p, "key", KeyFromName, a.positiveKeys);
            else if (k == "negative") ok = Names(*it, p, "key", KeyFromName, a.negativeKeys);
            else if (k == "gamepadPositive") ok = Names(*it, p, "gamepad button", GamepadButtonFromName, a.positiveButtons);
            else if (k == "gamepadNegative") ok = Names(*it, p, "gamepad button", GamepadButtonFromName, a.negativeButtons);
            else if (k == "gamepadAxes") ok = Names(*it, p, "gamepad axis", GamepadAxisFromName, a.gamepadAxes);
            else if (k == "invert") ok = Flag(*it, p, a.invert);
            else if (k == "snap") ok = Flag(*it, p, a.snap);
            else if (k == "deadZone") ok = Number(*it, p, 0.0f, 0.99f, a.deadZone);
            else if (k == "sensitivity") ok = Number(*it, p, 0.0f, 1e6f, a.sensitivity);
            else if (k == "gravity") ok = Number(*it, p, 0.0f, 1e6f, a.gravity);
            else if (k == "mouse") {
                std::string m = it->is_string() ? it->get<std::string>() : std::string();
                if (m == "X") a.mouse = MouseAxis::X;
                else if (m == "Y") a.mouse = MouseAxis::Y;
                else if (m == "Wheel") a.mouse = MouseAxis::Wheel;
                else if (m == "None") a.mouse = MouseAxis::None;
                else return Fail(p, false, "\"mouse\" must be \"X\", \"Y\", \"Wheel\" or \"None\"");
                ok = true;
            } else {
                return Fail(p, true, fmt::format("unknown field \"{}\" in axis \"{}\"", k, a.name));
            }
            if (!ok) return false;
        }
        return true;
    }

    bool Button(const json& v, const std::string& path, ButtonBinding& b) {
        if (!v.is_object()) return Fail(path, false, fmt::format("button \"{}\" must be an object", b.name));
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string& k = it.key();
            std::string p = path + "/" + EscapeSegment(k);
            bool ok;
            if (k == "keys") ok = Names(*it, p, "key", KeyFromName, b.keys);
            else if (k == "gamepad") ok = Names(*it, p, "gamepad button", GamepadButtonFromName, b.gamepadButtons);
            else if (k == "gamepadAxes") ok = Names(*it, p, "gamepad axis", GamepadAxisFromName, b.gamepadAxes);
            else if (k == "threshold") ok = Number(*it, p, 0.01f, 1.0f, b.threshold);
            else if (k == "mouse") {
                auto parse = +[](const std::string& s, MouseButton& m) {
                    if (s == "Left") m = MouseButton::Left;
                    else if (s == "Right") m = MouseButton::Right;
                    else if (s == "Middle") m = MouseButton::Middle;
                    else return false;
                    return true;
                };
                ok = Names(*it, p, "mouse button", parse, b.mouseButtons);
            } else {
                return Fail(p, true, fmt::format("unknown field \"{}\" in button \"{}\"", k, b.name));
            }
            if (!ok) return false;
        }
        return true;
    }

private:
    const std::string& text_;
    const std::string& source_;
    const PositionRecorder& pos_;
};
}  // namespace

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
    };
    return b;
}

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
    json doc;
    try {
        doc = json::parse(text, nullptr, true, true);
    } catch (const json::parse_error& e) {
        LineCol lc = LocationOf(text, e.byte > 0 ? e.byte - 1 : 0);
        std::string what = e.what();
        size_t col = what.find("column");
        size_t colon = col == std::string::npos ? std::string::npos : what.find(": ", col);
        std::string reason = colon == std::string::npos ? what : what.substr(colon + 2);
        error = fmt::format("{}:{}:{}: {}", source, lc.line, lc.column, reason);
        return false;
    }

    size_t consumed = 0;
    PositionRecorder rec(&consumed);
    CountingIter first{text.data(), text.data(), &consumed};
    CountingIter last{text.data() + text.size(), text.data(), &consumed};
    json::sax_parse(first, last, &rec, json::input_format_t::json, true, true);

    Reader r(text, source, rec);
    if (!doc.is_object()) {
        r.Fail("", false, "the bindings file must be an object with \"axes\" and \"buttons\"");
        error = r.error;
        return false;
    }
    InputBindings result = base;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        std::string top = "/" + EscapeSegment(it.key());
        bool isAxes = it.key() == "axes";
        if (!isAxes && it.key() != "buttons") {
            r.Fail(top, true, fmt::format("unknown section \"{}\" (expected \"axes\" or \"buttons\")", it.key()));
            error = r.error;
            return false;
        }
        if (!it->is_object()) {
            r.Fail(top, false, fmt::format("\"{}\" must be an object of names", it.key()));
            error = r.error;
            return false;
        }
        for (auto e = it->begin(); e != it->end(); ++e) {
            std::string path = top + "/" + EscapeSegment(e.key());
            if (e.key().empty()) {
                r.Fail(path, true, "empty name");
                error = r.error;
                return false;
            }
            bool ok;
            if (isAxes) {
                AxisBinding a;
                a.name = e.key();
                ok = r.Axis(*e, path, a);
                if (ok) {
                    auto found = std::find_if(result.axes.begin(), result.axes.end(), [&](auto& x) { return x.name == a.name; });
                    if (found != result.axes.end()) *found = std::move(a);
                    else result.axes.push_back(std::move(a));
                }
            } else {
                ButtonBinding b;
                b.name = e.key();
                ok = r.Button(*e, path, b);
                if (ok) {
                    auto found = std::find_if(result.buttons.begin(), result.buttons.end(), [&](auto& x) { return x.name == b.name; });
                    if (found != result.buttons.end()) *found = std::move(b);
                    else result.buttons.push_back(std::move(b));
                }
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

}  // namespace engine

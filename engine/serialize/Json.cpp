/*
 * Builds JsonValue trees, parses text into them, writes them out again and reads whole text files
 * under a size cap. ParseJson makes one Parser per call, which works by recursive descent: Value
 * picks a branch from the next character, and ObjectBody and ArrayBody call it again one level
 * deeper. The parser's methods share one cursor (byte position, line, column), so each starts
 * where the last stopped, and the first error throws with a position. WriteJson goes the other
 * way, appending to a single string while it recurses over the tree. ReadTextFile reports failure
 * by its return value and an error string instead.
 */
#include "engine/serialize/Json.h"
#include "engine/serialize/SerializeError.h"
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <unordered_set>

namespace engine {

// ---------------------------------------------------------------- values

JsonValue JsonValue::MakeBool(bool b) {
    JsonValue v;
    v.kind = Kind::Bool;
    v.boolean = b;
    return v;
}
JsonValue JsonValue::MakeNumber(double d) {
    JsonValue v;
    v.kind = Kind::Number;
    v.number = d;
    return v;
}
// A float widens to double exactly; the flag makes WriteNumber narrow it again, so 0.1f is written
// as 0.1 and not as 0.10000000149011612.
JsonValue JsonValue::MakeFloat(float f) {
    JsonValue v = MakeNumber(f);
    v.singlePrecision = true;
    return v;
}
JsonValue JsonValue::MakeString(std::string s) {
    JsonValue v;
    v.kind = Kind::String;
    v.string = std::move(s);
    return v;
}
JsonValue JsonValue::MakeArray() {
    JsonValue v;
    v.kind = Kind::Array;
    return v;
}
JsonValue JsonValue::MakeObject() {
    JsonValue v;
    v.kind = Kind::Object;
    return v;
}

// NaN fails the floor test because it does not equal itself; infinity passes that test but fails
// the range. So 2.0 counts as an int, while 2.5 and 3000000000 do not.
bool JsonValue::IsInt() const {
    return kind == Kind::Number && std::floor(number) == number && number >= INT_MIN && number <= INT_MAX;
}

const char* JsonValue::KindName() const {
    switch (kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return "a boolean";
        case Kind::Number: return "a number";
        case Kind::String: return "a string";
        case Kind::Array: return "a list";
        case Kind::Object: return "an object";
    }
    return "?";
}

// Linear scan that returns the first match. The pointer leads into members, so it holds only until
// that vector grows or is replaced.
const JsonValue::Member* JsonValue::FindMember(std::string_view key) const {
    for (auto& m : members)
        if (m.key == key) return &m;
    return nullptr;
}

const JsonValue* JsonValue::Find(std::string_view key) const {
    const Member* m = FindMember(key);
    return m ? &m->value : nullptr;
}

// Makes the value an object whatever it was, but leaves its other fields, such as items, as they
// were. A replaced member keeps its place and its recorded key position; a new one goes last with
// position 0. The returned reference lasts only until members next reallocates.
JsonValue& JsonValue::Set(const std::string& key, JsonValue v) {
    kind = Kind::Object;
    for (auto& m : members)
        if (m.key == key) {
            m.value = std::move(v);
            return m.value;
        }
    members.push_back(Member{key, 0, 0, std::move(v)});
    return members.back().value;
}

// The reference has the same limit as the one from Set: a later Push may move the items to new
// storage.
JsonValue& JsonValue::Push(JsonValue v) {
    kind = Kind::Array;
    items.push_back(std::move(v));
    return items.back();
}

// ---------------------------------------------------------------- parser

namespace {

constexpr size_t SmallObject = 16;

// Single-use cursor over borrowed data: s_ is a view and file_ a reference, so both must outlive
// the parser. A parsing method leaves pos_ just past what it consumed, and its caller relies on
// that.
class Parser {
public:
    Parser(std::string_view text, const std::string& file) : s_(text), file_(file) {
        if (s_.size() >= 3 && std::memcmp(s_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;  // BOM
    }

    JsonValue Document() {
        SkipSpace();
        if (AtEnd()) Fail("the file is empty; expected a JSON value");
        JsonValue v = Value(0);
        // Blanks and comments may follow the value, but a second value, as in "1 2", is an error.
        SkipSpace();
        if (!AtEnd()) Fail(fmt::format("unexpected '{}' after the end of the document", Printable(Peek())));
        return v;
    }

private:
    bool AtEnd() const { return pos_ >= s_.size(); }
    // Gives '\0' at the end, so callers can compare the next character without a bounds check of
    // their own.
    char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }

    // Apart from the skip in the constructor, pos_ moves only here, which keeps line_ and col_ in
    // step with it. Must not be called at the end, since s_ is indexed unchecked.
    void Advance() {
        unsigned char c = static_cast<unsigned char>(s_[pos_++]);
        if (c == '\n') {
            ++line_;
            // For the two bytes C3 A9 (one character), C3 moves the column and A9 does not.
            col_ = 1;
        } else if ((c & 0xC0) != 0x80) {  // columns count characters, not UTF-8 bytes
            ++col_;
        }
    }

    [[noreturn]] void Fail(const std::string& why) { throw SerializeError(file_, line_, col_, why); }
    // For errors noticed late: the caller saves the start of the token, so an unclosed string or
    // comment is reported where it opened and not at the end of the text.
    [[noreturn]] void FailAt(int line, int col, const std::string& why) { throw SerializeError(file_, line, col, why); }

    static std::string Printable(char c) {
        if (c == '\0') return "end of file";
        if (static_cast<unsigned char>(c) < 0x20) return fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
        return std::string(1, c);
    }

    void SkipSpace() {
        for (;;) {
            char c = Peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                Advance();
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
                while (!AtEnd() && Peek() != '\n') Advance();
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
                int l = line_, k = col_;
                // Both opening characters are consumed before the search for the end, so the
                // opener's star cannot also serve as the closing one.
                Advance();
                Advance();
                for (;;) {
                    if (AtEnd()) FailAt(l, k, "comment is not closed (missing */)");
                    if (Peek() == '*' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
                        Advance();
                        Advance();
                        break;
                    }
                    Advance();
                }
            } else {
                return;
            }
        }
    }

    // Callers skip space first. The root has depth 0 and each container passes depth + 1, so with
    // a limit of 200 a value at depth 200 is read and one at 201 is refused, which bounds the
    // recursion.
    JsonValue Value(int depth) {
        if (depth > JsonMaxDepth) Fail(fmt::format("values are nested more than {} levels deep", JsonMaxDepth));
        JsonValue v;
        // Stored before anything is consumed, so the position is that of the value's first
        // character.
        v.line = line_;
        v.col = col_;
        char c = Peek();
        if (c == '{') {
            ObjectBody(v, depth);
        } else if (c == '[') {
            ArrayBody(v, depth);
        } else if (c == '"') {
            v.kind = JsonValue::Kind::String;
            v.string = String();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            v.kind = JsonValue::Kind::Number;
            v.number = Number();
        } else if (Word("true")) {
            v.kind = JsonValue::Kind::Bool;
            v.boolean = true;
        } else if (Word("false")) {
            v.kind = JsonValue::Kind::Bool;
        } else if (Word("null")) {
            v.kind = JsonValue::Kind::Null;
        } else {
            Fail(fmt::format("unexpected '{}'; expected a value", Printable(c)));
        }
        return v;
    }

    // Matches only a whole word: "trueish" is refused because a letter follows "true". On false
    // the cursor has not moved, which lets Value try the next word.
    bool Word(std::string_view w) {
        if (s_.substr(pos_, w.size()) != w) return false;
        size_t end = pos_ + w.size();
        if (end < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[end])) || s_[end] == '_')) return false;
        for (size_t i = 0; i < w.size(); ++i) Advance();
        return true;
    }

    void ObjectBody(JsonValue& v, int depth) {
        v.kind = JsonValue::Kind::Object;
        Advance();  // {
        SkipSpace();
        if (Peek() == '}') {
            Advance();
            return;
        }
        // Duplicate keys: a scan of the members while the object is small, a hash set once
        // it is not (an object of many thousand keys must not cost a scan per key).
        std::unordered_set<std::string> keys;
        for (;;) {
            SkipSpace();
            if (Peek() != '"') Fail(fmt::format("unexpected '{}'; expected a key in double quotes", Printable(Peek())));
            // Saved before String moves the cursor; both the member and the duplicate error need
            // the key's own position.
            int kl = line_, kc = col_;
            std::string key = String();
            bool duplicate;
            if (v.members.size() < SmallObject) {
                duplicate = v.FindMember(key) != nullptr;
            } else {
                // At the 17th key the set is still empty, so the 16 stored keys go in first and
                // then the new one is tried. insert reports false in .second for a key already
                // present.
                if (keys.empty())
                    for (const auto& m : v.members) keys.insert(m.key);
                duplicate = !keys.insert(key).second;
            }
            if (duplicate) FailAt(kl, kc, fmt::format("duplicate key \"{}\"", key));
            SkipSpace();
            if (Peek() != ':') Fail(fmt::format("unexpected '{}'; expected ':' after the key", Printable(Peek())));
            Advance();
            SkipSpace();
            // The set holds its own copies, so key can be moved into the member here.
            v.members.push_back(JsonValue::Member{std::move(key), kl, kc, Value(depth + 1)});
            SkipSpace();
            if (Peek() == ',') {
                Advance();
                SkipSpace();
                if (Peek() == '}') {  // trailing comma
                    Advance();
                    return;
                }
                continue;
            }
            if (Peek() == '}') {
                Advance();
                return;
            }
            Fail(fmt::format("unexpected '{}'; expected '}}' or ','", Printable(Peek())));
        }
    }

    // Same shape as ObjectBody. One comma may stand before the closing bracket, but "[,]" fails
    // because Value meets the comma first.
    void ArrayBody(JsonValue& v, int depth) {
        v.kind = JsonValue::Kind::Array;
        Advance();  // [
        SkipSpace();
        if (Peek() == ']') {
            Advance();
            return;
        }
        for (;;) {
            SkipSpace();
            v.items.push_back(Value(depth + 1));
            SkipSpace();
            if (Peek() == ',') {
                Advance();
                SkipSpace();
                if (Peek() == ']') {
                    Advance();
                    return;
                }
                continue;
            }
            if (Peek() == ']') {
                Advance();
                return;
            }
            Fail(fmt::format("unexpected '{}'; expected ']' or ','", Printable(Peek())));
        }
    }

    // Checks the JSON grammar by hand and leaves only the conversion to from_chars, which would
    // also take forms such as "1." that JSON does not allow. from_chars ignores the locale, so the
    // decimal point is read the same everywhere.
    double Number() {
        int l = line_, k = col_;
        size_t start = pos_;
        auto digits = [&] {
            size_t n = 0;
            while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
                Advance();
                ++n;
            }
            return n;
        };
        if (Peek() == '-') Advance();
        // A leading 0 stands alone: in "012" the number ends after the 0, and the caller then
        // rejects the 1.
        if (Peek() == '0') Advance();
        else if (digits() == 0) FailAt(l, k, "malformed number");
        if (Peek() == '.') {
            Advance();
            if (digits() == 0) FailAt(l, k, "malformed number: digits expected after '.'");
        }
        if (Peek() == 'e' || Peek() == 'E') {
            Advance();
            if (Peek() == '+' || Peek() == '-') Advance();
            if (digits() == 0) FailAt(l, k, "malformed number: digits expected in the exponent");
        }
        double d = 0;
        auto r = std::from_chars(s_.data() + start, s_.data() + pos_, d);
        // "1e999" fits the grammar but not a double, so it stops here and does not enter the tree.
        if (r.ec != std::errc() || !std::isfinite(d)) FailAt(l, k, "number out of range");
        return d;
    }

    // Shifts in four bits per digit, so "00e9" gives 0xE9. If the text ends early, Peek's '\0'
    // counts as a bad digit.
    unsigned Hex4() {
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = Peek();
            v <<= 4;
            if (c >= '0' && c <= '9') v |= c - '0';
            else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
            else Fail("malformed \\u escape: four hex digits expected");
            Advance();
        }
        return v;
    }

    // Picks one to four bytes by the size of cp, with six bits in each continuation byte. 0xE9
    // becomes 0xC0 | 3 and 0x80 | 0x29, that is C3 A9. String has already combined or refused
    // surrogates before the call.
    static void AppendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Reads keys as well as string values; the cursor must be on the opening quote. Unescaped
    // bytes from 0x20 up are copied as they are, UTF-8 sequences included.
    std::string String() {
        int l = line_, k = col_;
        Advance();  // "
        std::string out;
        for (;;) {
            // Must come before the control character test, which would otherwise take Peek's '\0'
            // at the end for a character in the string.
            if (AtEnd()) FailAt(l, k, "string is not closed (missing \")");
            char c = Peek();
            if (c == '"') {
                Advance();
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string (write it as an escape)");
            if (c != '\\') {
                out += c;
                Advance();
                continue;
            }
            Advance();
            // If the text ends right after the backslash, this is '\0' and the default case
            // reports it.
            char e = Peek();
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    Advance();
                    unsigned cp = Hex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (Peek() != '\\' || pos_ + 1 >= s_.size() || s_[pos_ + 1] != 'u')
                            Fail("unpaired surrogate in a \\u escape");
                        Advance();
                        Advance();
                        unsigned lo = Hex4();
                        if (lo < 0xDC00 || lo > 0xDFFF) Fail("unpaired surrogate in a \\u escape");
                        // Each half carries ten bits. D83D followed by DE00 gives 0x10000 + (0x3D
                        // << 10) + 0x200 = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        Fail("unpaired surrogate in a \\u escape");
                    }
                    AppendUtf8(out, cp);
                    // Hex4 has already moved past the digits, so the Advance after the switch must
                    // not run.
                    continue;
                }
                default: Fail(fmt::format("unknown escape '\\{}' in a string", Printable(e)));
            }
            Advance();
        }
    }

    std::string_view s_;
    const std::string& file_;
    size_t pos_ = 0;
    int line_ = 1;
    int col_ = 1;
};

// ---------------------------------------------------------------- writer

void WriteString(std::string& out, const std::string& s) {
    out += '"';
    // Unsigned, so that UTF-8 bytes compare as 0x80 and up and pass through; as a signed char they
    // would be negative and land in the c < 0x20 branch.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) out += fmt::format("\\u{:04x}", c);
                else out += static_cast<char>(c);
        }
    }
    out += '"';
}

void WriteNumber(std::string& out, const JsonValue& v) {
    // fmt's shortest round-trip form; a float field is written as the float it holds.
    if (v.singlePrecision) out += fmt::format("{}", static_cast<float>(v.number));
    else out += fmt::format("{}", v.number);
}

bool IsFlat(const JsonValue& v) {
    for (auto& i : v.items)
        if (i.IsArray() || i.IsObject()) return false;
    return true;
}

// depth is the level of v itself: children are indented by depth + 1 and the closing bracket by
// depth. With indent 2, members of the root object get two spaces and its closing brace none.
void Write(std::string& out, const JsonValue& v, int indent, int depth) {
    auto newline = [&](int d) {
        // With indent 0 this does nothing, and the separators below add a space instead.
        if (indent <= 0) return;
        out += '\n';
        out.append(static_cast<size_t>(indent * d), ' ');
    };
    switch (v.kind) {
        case JsonValue::Kind::Null: out += "null"; break;
        case JsonValue::Kind::Bool: out += v.boolean ? "true" : "false"; break;
        case JsonValue::Kind::Number: WriteNumber(out, v); break;
        case JsonValue::Kind::String: WriteString(out, v.string); break;
        case JsonValue::Kind::Array: {
            if (v.items.empty()) {
                out += "[]";
                break;
            }
            // Short lists of plain values (vectors, colours) stay on one line.
            bool flat = IsFlat(v) && v.items.size() <= 8;
            out += '[';
            for (size_t i = 0; i < v.items.size(); ++i) {
                // The space is added only where no line break follows, so broken lines do not end
                // in a blank. A list of 8 numbers stays on one line; with 9, each gets its own.
                if (i) out += flat || indent <= 0 ? ", " : ",";
                if (!flat) newline(depth + 1);
                Write(out, v.items[i], indent, depth + 1);
            }
            if (!flat) newline(depth);
            out += ']';
            break;
        }
        case JsonValue::Kind::Object: {
            if (v.members.empty()) {
                out += "{}";
                break;
            }
            out += '{';
            for (size_t i = 0; i < v.members.size(); ++i) {
                if (i) out += indent <= 0 ? ", " : ",";
                newline(depth + 1);
                WriteString(out, v.members[i].key);
                out += ": ";
                Write(out, v.members[i].value, indent, depth + 1);
            }
            newline(depth);
            out += '}';
            break;
        }
    }
}

}  // namespace

JsonValue ParseJson(std::string_view text, const std::string& file) {
    Parser p(text, file);
    return p.Document();
}

std::string WriteJson(const JsonValue& v, int indent) {
    std::string out;
    Write(out, v, indent, 0);
    if (indent > 0) out += '\n';
    return out;
}

// Gathers the data in a local string and moves it to out at the end, so out is untouched on
// failure. A file of exactly maxBytes is accepted.
bool ReadTextFile(const std::string& path, std::string& out, std::string& error, size_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = fmt::format("cannot open file: {}", std::strerror(errno));
        return false;
    }
    std::string text;
    char buf[1 << 16];
    for (;;) {
        in.read(buf, sizeof buf);
        // The last, short read sets eof and fail yet still delivers bytes, so they are taken
        // before the stream state is tested. A file of 70000 bytes arrives as 65536 and then 4464.
        const std::streamsize got = in.gcount();
        if (got > 0) {
            if (text.size() + static_cast<size_t>(got) > maxBytes) {
                error = fmt::format("the file is larger than {} bytes", maxBytes);
                return false;
            }
            text.append(buf, static_cast<size_t>(got));
        }
        if (!in) break;
    }
    // Reaching the end sets fail together with eof, so fail counts as an error only without eof.
    if (in.bad() || (!in.eof() && in.fail())) {
        error = "cannot read file";
        return false;
    }
    out = std::move(text);
    return true;
}

}  // namespace engine

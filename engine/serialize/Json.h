#pragma once
// JsonValue: a JSON document tree that remembers the line and column of every value and
// key, so that readers can name the exact place of a bad value. ParseJson reads JSON with
// // and /* */ comments and trailing commas; WriteJson writes plain JSON.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class JsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };
    struct Member;

    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    bool singlePrecision = false;  // written back with float precision (values from float fields)
    std::string string;
    std::vector<JsonValue> items;   // Array
    std::vector<Member> members;    // Object, in file order
    int line = 0, col = 0;          // 1-based; 0 for values built in memory

    static JsonValue MakeNull();
    static JsonValue MakeBool(bool b);
    static JsonValue MakeNumber(double d);
    static JsonValue MakeFloat(float f);
    static JsonValue MakeString(std::string s);
    static JsonValue MakeArray();
    static JsonValue MakeObject();

    bool IsNull() const { return kind == Kind::Null; }
    bool IsBool() const { return kind == Kind::Bool; }
    bool IsNumber() const { return kind == Kind::Number; }
    bool IsString() const { return kind == Kind::String; }
    bool IsArray() const { return kind == Kind::Array; }
    bool IsObject() const { return kind == Kind::Object; }
    // A number with an integral value within the range of int.
    bool IsInt() const;
    // "a number", "a string", ... for messages.
    const char* KindName() const;

    const JsonValue* Find(std::string_view key) const;
    const Member* FindMember(std::string_view key) const;
    // Object builders: Set replaces a member of that key or appends one.
    JsonValue& Set(const std::string& key, JsonValue v);
    JsonValue& Push(JsonValue v);
};

struct JsonValue::Member {
    std::string key;
    int line = 0, col = 0;  // of the key
    JsonValue value;
};

// Defined once Member is complete (clang needs it for the vector of members).
inline JsonValue JsonValue::MakeNull() { return JsonValue(); }

// Parses `text`; throws SerializeError naming `file`, line and column on malformed input
// (also on duplicate keys, on nesting deeper than JsonMaxDepth levels and on numbers
// beyond the range of a double).
constexpr int JsonMaxDepth = 200;
JsonValue ParseJson(std::string_view text, const std::string& file);

// Writes `v` as JSON; indent 0 gives one line.
std::string WriteJson(const JsonValue& v, int indent = 2);

// The largest file the readers take unless told otherwise (scenes, prefabs, assets).
constexpr size_t DefaultMaxFileBytes = size_t{64} << 20;

// Reads a whole file; false (and the reason in `error`) when it cannot be read or holds
// more than `maxBytes` (reading stops there, so an endless device cannot hang it).
bool ReadTextFile(const std::string& path, std::string& out, std::string& error,
                  size_t maxBytes = DefaultMaxFileBytes);

}  // namespace engine

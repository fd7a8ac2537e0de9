// The JSON reader: any text either parses or throws SerializeError; what parses writes back
// to JSON that parses to the same tree.
#include "FuzzSupport.h"
#include "engine/serialize/Json.h"
#include "engine/serialize/SerializeError.h"
#include <cstdio>

namespace {

// Walks both trees in step and stops at the first difference. Arrays and objects compare their
// sizes first, so one index is valid in both.
bool Same(const engine::JsonValue& a, const engine::JsonValue& b) {
    using K = engine::JsonValue::Kind;
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case K::Null: return true;
        case K::Bool: return a.boolean == b.boolean;
        // A NaN is unequal to itself, so two NaNs are matched by hand; otherwise such a number
        // would count as changed.
        case K::Number: return a.number == b.number || (a.number != a.number && b.number != b.number);
        case K::String: return a.string == b.string;
        case K::Array:
            if (a.items.size() != b.items.size()) return false;
            for (size_t i = 0; i < a.items.size(); ++i)
                if (!Same(a.items[i], b.items[i])) return false;
            return true;
        case K::Object:
            if (a.members.size() != b.members.size()) return false;
            // Members are compared by position, so a writer that reorders keys or drops a
            // duplicate fails here.
            for (size_t i = 0; i < a.members.size(); ++i)
                if (a.members[i].key != b.members[i].key || !Same(a.members[i].value, b.members[i].value)) return false;
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::JsonValue doc;
    try {
        doc = engine::ParseJson(fuzz::Text(data, size), "fuzz.json");
    } catch (const engine::SerializeError&) {
        return 0;
    }
    // Both indents write the same tree, so neither may change what reads back.
    for (int indent : {0, 2}) {
        const std::string out = engine::WriteJson(doc, indent);
        engine::JsonValue again;
        try {
            again = engine::ParseJson(out, "written.json");
        } catch (const engine::SerializeError& e) {
            // The written text goes to stderr before the abort, since the fuzzer keeps only the
            // input and not what was made from it.
            std::fprintf(stderr, "written JSON does not read back: %s\n%s\n", e.what(), out.c_str());
            std::abort();
        }
        if (!Same(doc, again)) {
            std::fprintf(stderr, "written JSON reads back different:\n%s\n", out.c_str());
            std::abort();
        }
    }
    return 0;
}

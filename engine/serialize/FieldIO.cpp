/*
 * Moves field values between JSON and objects through one visitor interface, so a type lists its
 * fields once for both directions. ReadFields runs a FieldReader over a JSON object and treats
 * members that no field asked for as errors; WriteFields runs a FieldWriter that builds JSON in
 * the forms the reader accepts. References are written as ids, asset names, prefab names or
 * positions in an externals table, and ParseTarget with the helpers after it turns them back into
 * objects. Reading stops with a SerializeError that carries a file position, while writing logs a
 * warning and leaves the item empty or out.
 */
#include "engine/serialize/FieldIO.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/serialize/Asset.h"
#include "engine/serialize/AssetDatabase.h"
#include "engine/serialize/SerializeError.h"
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <fmt/format.h>
#include <memory>

namespace engine {

// The C++ ABI allocates the result with malloc, hence std::free as the deleter. A name that cannot
// be demangled is returned as it came, and a leading "engine::" is cut so that messages stay
// short.
std::string DemangledName(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> p(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && p ? std::string(p.get()) : std::string(mangled);
    if (name.rfind("engine::", 0) == 0) name.erase(0, 8);
    return name;
}

// Rounds to four decimals, so 89.99999 is written as 90. Rounding can lift 359.99997 to 360, which
// is folded back to 0.
Vector3 RoundedEuler(const Quaternion& q) {
    Vector3 e = math::ToEuler(q);
    for (int i = 0; i < 3; ++i) {
        float r = std::round(e[i] * 1e4f) / 1e4f;
        e[i] = r >= 360.0f ? r - 360.0f : r;
    }
    return e;
}

// Gives the dynamic type for error messages. Components and assets answer with their registered
// name; for other objects typeid on the dereferenced pointer finds the real class.
std::string ObjectTypeName(const Object* o) {
    if (!o) return "nothing";
    if (dynamic_cast<const GameObject*>(o)) return "GameObject";
    if (auto* c = dynamic_cast<const Component*>(o)) return c->TypeName();
    if (auto* a = dynamic_cast<const Asset*>(o)) return a->TypeName();
    return DemangledName(typeid(*o).name());
}

// Throws in every case, so callers put no return after it and go on as if their check had passed.
void FailAt(const ReadScope& scope, const JsonValue& at, const std::string& reason) {
    throw SerializeError(scope.file, at.line, at.col, reason);
}

// A path is an id, optionally followed by a path of children: "hero/arm/hand" looks up the id
// "hero" and then finds "arm/hand" below it. A scope without an id table has no objects to name,
// so there each path is an error.
GameObject* ResolveObjectPath(const JsonValue& at, const std::string& path, const ReadScope& scope) {
    if (!scope.ids) FailAt(scope, at, fmt::format("'{}': only assets (\"@Name\") and prefabs ({{\"prefab\": \"Name\"}}) can be referred to here", path));
    size_t slash = path.find('/');
    std::string id = path.substr(0, slash);
    auto it = scope.ids->find(id);
    if (it == scope.ids->end()) FailAt(scope, at, fmt::format("dangling reference: no object with id '{}' in this file", id));
    if (slash == std::string::npos) return it->second;
    std::string rest = path.substr(slash + 1);
    Transform* t = it->second->transform->Find(rest);
    if (!t) FailAt(scope, at, fmt::format("dangling reference: object '{}' has no child at '{}'", id, rest));
    return t->gameObject;
}

namespace {

// The thing a reference value names, before the field's kind is taken into account.
struct Target {
    // Path is the default, so a plain string without "@" needs no further marking.
    enum Form { Path, AssetName, Prefab, External } form = Path;
    std::string text;            // path or name
    // The node that errors point at: the value of the key that named the target, or the whole
    // reference when it is a plain string.
    const JsonValue* at = nullptr;
    int index = -1;              // component position, when given
    int external = -1;           // position in the externals table
};

// Accepts the short forms "hero" and "@Sounds" and the object form: {"ref": "hero", "index": 1}
// gives a Path with text "hero" and index 1. Null is not a target here; ReadReference handles it
// before calling, and a listener's target may not be null.
Target ParseTarget(const JsonValue& n, const std::string& where, const ReadScope& scope) {
    Target t;
    t.at = &n;
    if (n.IsString()) {
        if (!n.string.empty() && n.string[0] == '@') {
            t.form = Target::AssetName;
            t.text = n.string.substr(1);
        } else {
            t.text = n.string;
        }
        if (t.text.empty()) FailAt(scope, n, where + ": empty reference");
        return t;
    }
    if (!n.IsObject())
        FailAt(scope, n, fmt::format("{}: expected a reference (\"id\", \"@Asset\", {{\"ref\": ...}} or null), got {}", where, n.KindName()));
    // Counts the keys that name a target, so an object with both "ref" and "asset", or with
    // "index" alone, is refused after the loop.
    int forms = 0;
    for (auto& m : n.members) {
        auto text = [&]() -> std::string {
            if (!m.value.IsString() || m.value.string.empty())
                FailAt(scope, m.value, fmt::format("{}: \"{}\" takes a non-empty string", where, m.key));
            return m.value.string;
        };
        if (m.key == "ref") {
            t.form = Target::Path, t.text = text(), t.at = &m.value, ++forms;
        } else if (m.key == "asset") {
            t.form = Target::AssetName, t.text = text(), t.at = &m.value, ++forms;
        } else if (m.key == "prefab") {
            t.form = Target::Prefab, t.text = text(), t.at = &m.value, ++forms;
        } else if (m.key == "external") {
            if (!scope.externals) FailAt(scope, m.value, where + ": \"external\" references exist only in copies made in memory");
            // Checked against the table's size here, so the code that follows can index the table
            // with t.external directly.
            if (!m.value.IsInt() || m.value.number < 0 || m.value.number >= static_cast<double>(scope.externals->size()))
                FailAt(scope, m.value, where + ": bad external reference");
            t.form = Target::External, t.external = static_cast<int>(m.value.number), t.at = &m.value, ++forms;
        } else if (m.key == "index") {
            // Only checked at this point. The value is stored after the loop, once the form is
            // known, since "index" may stand before or after the key it goes with.
            if (!m.value.IsInt() || m.value.number < 0) FailAt(scope, m.value, where + ": \"index\" takes a whole number >= 0");
        } else {
            FailAt(scope, m.value, fmt::format("{}: unknown key \"{}\" in a reference", where, m.key));
        }
    }
    if (forms != 1) FailAt(scope, n, where + ": a reference has exactly one of \"ref\", \"asset\", \"prefab\"");
    if (const JsonValue* idx = n.Find("index")) {
        if (t.form != Target::Path && t.form != Target::Prefab)
            FailAt(scope, *idx, where + ": \"index\" goes with \"ref\" or \"prefab\"");
        t.index = static_cast<int>(idx->number);
    }
    return t;
}

// Passing an error string keeps LoadPrefab from logging; its reason is thrown instead, at the
// position of the reference that asked for the prefab.
GameObject* LoadPrefabOrFail(const Target& t, const std::string& where, const ReadScope& scope) {
    std::string err;
    GameObject* g = AssetDatabase::Get().LoadPrefab(t.text, &err);
    if (!g) FailAt(scope, *t.at, fmt::format("{}: {}", where, err));
    return g;
}

Asset* LoadAssetOrFail(const Target& t, const std::string& where, const ReadScope& scope) {
    std::string err;
    Asset* a = AssetDatabase::Get().LoadAsset(t.text, &err);
    if (!a) FailAt(scope, *t.at, fmt::format("{}: {}", where, err));
    return a;
}

// Indices in files leave the transform out, so index 0 is comps[1]. With three slots, indices 0
// and 1 pass and 2 fails, because 2 + 1 is not below 3.
Component* ComponentAt(GameObject* g, int index, const Target& t, const std::string& where, const ReadScope& scope) {
    const auto& comps = g->Components();
    // Slot 0 is the transform; compare in size_t so a huge index cannot overflow.
    if (index < 0 || static_cast<size_t>(index) + 1 >= comps.size())
        FailAt(scope, *t.at, fmt::format("{}: '{}' has no component at index {}", where, t.text, index));
    return comps[index + 1].get();
}

// ---------------------------------------------------------------- reader

class FieldReader final : public FieldVisitor {
public:
    // Object mode reads named members of an object; value mode reads `node` itself
    // (list elements arrive with an empty name).
    FieldReader(const JsonValue& node, std::string owner, const ReadScope& scope, bool objectMode)
        : node_(node), owner_(std::move(owner)), scope_(scope), objectMode_(objectMode),
          used_(objectMode ? node.members.size() : 0, false), reserved_(used_) {}

    // Keys of the document around the fields (a component's "type") are not fields.
    void Reserve(std::initializer_list<const char*> keys) {
        // Both flags are needed: reserved_ hides the key from Take, so a field that happens to be
        // called "type" cannot read it, and used_ keeps CheckUnused from reporting it.
        for (size_t i = 0; i < node_.members.size(); ++i)
            for (const char* k : keys)
                if (node_.members[i].key == k) used_[i] = reserved_[i] = true;
    }
    // Must run after the visit, when the members that fields asked for have been marked. A
    // leftover such as "sped" for "speed" is then an error at its own position instead of being
    // dropped silently.
    void CheckUnused(std::initializer_list<const char*> skip, const std::string& what) const {
        for (size_t i = 0; i < node_.members.size(); ++i) {
            if (used_[i]) continue;
            const auto& m = node_.members[i];
            bool skipped = false;
            for (const char* s : skip)
                if (m.key == s) skipped = true;
            if (skipped) continue;
            throw SerializeError(scope_.file, m.line, m.col, fmt::format("unknown field '{}' on {}", m.key, what));
        }
    }

    void Value(const char* name, bool& v) override {
        // Take gives null for a missing member, and the field then keeps the value it had, such as
        // a default from its constructor. The other overloads follow the same rule.
        if (auto* n = Take(name)) {
            if (!n->IsBool()) Wrong(*n, name, "true or false");
            v = n->boolean;
        }
    }
    void Value(const char* name, int& v) override {
        if (auto* n = Take(name)) v = Int(*n, name);
    }
    void Value(const char* name, float& v) override {
        if (auto* n = Take(name)) v = Float(*n, name);
    }
    void Value(const char* name, double& v) override {
        if (auto* n = Take(name)) {
            if (!n->IsNumber()) Wrong(*n, name, "a number");
            v = n->number;
        }
    }
    void Value(const char* name, std::string& v) override {
        if (auto* n = Take(name)) {
            if (!n->IsString()) Wrong(*n, name, "a string");
            v = n->string;
        }
    }
    void Value(const char* name, Vector2& v) override {
        // Floats writes through the address of x, which relies on the components lying next to
        // each other in memory; the overloads for three and four components do the same.
        if (auto* n = Take(name)) Floats(*n, name, &v.x, 2, 2);
    }
    void Value(const char* name, Vector3& v) override {
        if (auto* n = Take(name)) Floats(*n, name, &v.x, 3, 3);
    }
    void Value(const char* name, Vector4& v) override {
        if (auto* n = Take(name)) Floats(*n, name, &v.x, 4, 4);
    }
    void Value(const char* name, Quaternion& v) override {
        auto* n = Take(name);
        if (!n) return;
        float f[4] = {0, 0, 0, 1};
        // The number of values picks the form: [0, 90, 0] is read as Euler angles, and [0, 0.7071,
        // 0, 0.7071] as the quaternion of the same turn.
        int count = Floats(*n, name, f, 3, 4, "3 Euler angles in degrees or a quaternion [x, y, z, w]");
        if (count == 3) {
            v = math::Euler(f[0], f[1], f[2]);
        } else {
            // The constructor takes w first while the list has it last, so f[3] goes in front.
            Quaternion q(f[3], f[0], f[1], f[2]);
            // A length this close to zero names no rotation. Other lengths are scaled to 1, so
            // values written by hand may be slightly off.
            if (glm::length(q) < 1e-6f) FailAt(scope_, *n, Where(name) + ": the quaternion has zero length");
            v = glm::normalize(q);
        }
    }
    void Value(const char* name, Color& v) override {
        auto* n = Take(name);
        if (!n) return;
        if (n->IsString()) {
            v = Hex(*n, name);
            return;
        }
        // Alpha starts at 1, so a list of three values gives an opaque colour.
        float f[4] = {1, 1, 1, 1};
        Floats(*n, name, f, 3, 4, "[r, g, b, a] or \"#rrggbbaa\"");
        v = Color(f[0], f[1], f[2], f[3]);
    }
    void Enum(const char* name, int& v, const EnumInfo* names) override {
        auto* n = Take(name);
        if (!n) return;
        if (n->IsString()) {
            if (!names) FailAt(scope_, *n, Where(name) + ": this enum has no value names; write its number");
            // ValueOf writes the number into v when the name is known, so a match needs no further
            // assignment.
            if (!names->ValueOf(n->string, v)) {
                std::string list;
                for (auto& [s, x] : names->values) list += (list.empty() ? "" : ", ") + s;
                FailAt(scope_, *n, fmt::format("{}: unknown value \"{}\" (one of: {})", Where(name), n->string, list));
            }
            return;
        }
        // A number is taken as it stands and not looked up among the names, which lets a value
        // that the writer had no name for be read back.
        if (!n->IsInt()) Wrong(*n, name, "a value name or a whole number");
        v = static_cast<int>(n->number);
    }
    void Reference(const char* name, RefSlot& slot) override {
        if (auto* n = Take(name)) ReadReference(*n, slot, Where(name));
    }
    void Array(const char* name, ArrayAccess& array) override {
        auto* n = Take(name);
        if (!n) return;
        if (!n->IsArray()) Wrong(*n, name, "a list");
        std::string where = Where(name);
        // The field takes the length of the list in the file, so an empty list empties it.
        array.resize(n->items.size());
        for (size_t i = 0; i < n->items.size(); ++i) {
            // Each element gets a reader in value mode, which returns items[i] whatever name the
            // element's visit passes. Its owner is the full path, so an error names the element,
            // as in "sounds[2]".
            FieldReader element(n->items[i], fmt::format("{}[{}]", where, i), scope_, false);
            array.element(i, element);
        }
    }
    void Struct(const char* name, StructAccess& s) override {
        auto* n = Take(name);
        if (!n) return;
        if (!n->IsObject()) Wrong(*n, name, "an object");
        std::string where = Where(name);
        FieldReader inner(*n, where, scope_, true);
        s.visit(inner);
        // Each nested object checks its own leftovers, because the outer reader only knows that
        // the member as a whole was taken.
        inner.CheckUnused({}, where);
    }
    void Listeners(const char* name, PersistentListeners& list) override {
        if (auto* n = Take(name)) ReadListeners(*n, list, Where(name));
    }

private:
    // If a key occurs twice, the first one is read and the second stays unmarked, so CheckUnused
    // fails on it.
    const JsonValue* Take(const char* name) {
        if (!objectMode_) return &node_;
        for (size_t i = 0; i < node_.members.size(); ++i)
            if (node_.members[i].key == name && !reserved_[i]) {
                used_[i] = true;
                return &node_.members[i].value;
            }
        return nullptr;
    }
    // Builds paths such as "weapon.barrel.length" for messages. A reader in value mode already has
    // its full path as owner.
    std::string Where(const char* name) const {
        if (!objectMode_ || !name || !*name) return owner_;
        return owner_.empty() ? std::string(name) : owner_ + "." + name;
    }
    [[noreturn]] void Wrong(const JsonValue& n, const char* name, const char* expected) const {
        FailAt(scope_, n, fmt::format("{}: expected {}, got {}", Where(name), expected, n.KindName()));
    }
    // The two checks give different messages: text is reported by its kind, while 1.5 is reported
    // with the number itself.
    int Int(const JsonValue& n, const char* name) const {
        if (!n.IsNumber()) Wrong(n, name, "a whole number");
        if (!n.IsInt()) FailAt(scope_, n, fmt::format("{}: expected a whole number, got {}", Where(name), n.number));
        return static_cast<int>(n.number);
    }
    float Float(const JsonValue& n, const char* name) const {
        if (!n.IsNumber()) Wrong(n, name, "a number");
        // JSON numbers are held as doubles, and converting one that a float cannot hold is
        // undefined, so 1e39 is refused here.
        if (std::abs(n.number) > FLT_MAX) FailAt(scope_, n, Where(name) + ": number out of range");
        return static_cast<float>(n.number);
    }
    // Reads a list of minCount..maxCount numbers; returns how many there were.
    int Floats(const JsonValue& n, const char* name, float* out, int minCount, int maxCount,
               const char* expected = nullptr) const {
        std::string what = expected ? std::string(expected)
                                    : fmt::format("a list of {} numbers", minCount);
        if (!n.IsArray()) FailAt(scope_, n, fmt::format("{}: expected {}, got {}", Where(name), what, n.KindName()));
        int count = static_cast<int>(n.items.size());
        if (count < minCount || count > maxCount)
            FailAt(scope_, n, fmt::format("{}: expected {}, got {} values", Where(name), what, count));
        // The buffer must have room for maxCount floats. With fewer values in the list, the
        // remaining ones keep what the caller put there.
        for (int i = 0; i < count; ++i) out[i] = Float(n.items[i], name);
        return count;
    }
    Color Hex(const JsonValue& n, const char* name) const {
        const std::string& s = n.string;
        auto bad = [&]() { FailAt(scope_, n, fmt::format("{}: bad colour \"{}\" (write \"#rrggbb\" or \"#rrggbbaa\")", Where(name), s)); };
        if (s.size() != 7 && s.size() != 9) bad();
        if (s[0] != '#') bad();
        float c[4] = {1, 1, 1, 1};
        // Reads pairs of digits after the '#': "#ff8000" gives 1, 128/255 and 0, and alpha stays 1
        // because there is no fourth pair.
        for (size_t i = 1, k = 0; i < s.size(); i += 2, ++k) {
            char* end = nullptr;
            std::string byte = s.substr(i, 2);
            long v = std::strtol(byte.c_str(), &end, 16);
            // strtol also accepts a leading space or sign, as in "+f", so both characters must be
            // hex digits as well.
            if (!end || *end || !std::isxdigit(static_cast<unsigned char>(byte[0])) ||
                !std::isxdigit(static_cast<unsigned char>(byte[1])))
                bad();
            c[k] = static_cast<float>(v) / 255.0f;
        }
        return Color(c[0], c[1], c[2], c[3]);
    }

    // Resolves in two steps: ParseTarget says what the JSON names, then the slot's kind decides
    // which forms are allowed and how the object is found.
    void ReadReference(const JsonValue& n, RefSlot& slot, const std::string& where) {
        if (n.IsNull()) {
            slot.set(nullptr);
            return;
        }
        Target t = ParseTarget(n, where, scope_);
        std::string wants = DemangledName(slot.typeName);
        Object* obj = nullptr;
        switch (slot.kind) {
            case RefKind::Asset:
                if (t.form == Target::External) obj = (*scope_.externals)[t.external].Get();
                else if (t.form == Target::AssetName) obj = LoadAssetOrFail(t, where, scope_);
                else FailAt(scope_, *t.at, fmt::format("{}: expected an asset (\"@Name\" or {{\"asset\": \"Name\"}}) of type {}", where, wants));
                break;
            case RefKind::GameObject:
            case RefKind::Component: {
                if (t.form == Target::AssetName)
                    FailAt(scope_, *t.at, fmt::format("{}: '{}' is an asset name, but the field takes a {}", where, t.text, wants));
                GameObject* g = nullptr;
                if (t.form == Target::External) {
                    obj = (*scope_.externals)[t.external].Get();
                    g = dynamic_cast<GameObject*>(obj);
                    // An external entry is the object itself. For a component slot it may be the
                    // component, in which case g is null and obj goes straight to the slot; if it
                    // is a game object, the component is looked for on it below.
                    if (!g || slot.kind == RefKind::GameObject) break;  // a component named directly
                } else {
                    g = t.form == Target::Prefab ? LoadPrefabOrFail(t, where, scope_) : ResolveObjectPath(*t.at, t.text, scope_);
                }
                if (slot.kind == RefKind::GameObject) {
                    if (t.index >= 0) FailAt(scope_, *t.at, where + ": \"index\" names a component, but the field refers to a game object");
                    obj = g;
                } else if (t.index >= 0) {
                    // An explicit index takes the component by position, which is needed when an
                    // object has several that fit; without one, findOn chooses.
                    obj = ComponentAt(g, t.index, t, where, scope_);
                } else {
                    obj = slot.findOn ? slot.findOn(g) : nullptr;
                    if (!obj) FailAt(scope_, *t.at, fmt::format("{}: '{}' has no {} component", where, t.text, wants));
                }
                break;
            }
        }
        // The slot has the last word on the type: an asset found by name may be of another class,
        // and an index may land on a component that does not fit. External targets have no text,
        // so the message uses a fixed word for them.
        if (!slot.set(obj))
            FailAt(scope_, *t.at, fmt::format("{}: '{}' is of type {}, but the field takes a {}", where,
                                              t.text.empty() ? "external" : t.text, ObjectTypeName(obj), wants));
    }

    // The first loop resolves and checks the calls without touching the list. For {"target":
    // "door", "component": "Door", "method": "Open"} it finds the object with id "door", takes its
    // first Door component and looks up "Open" among the methods registered for Door.
    void ReadListeners(const JsonValue& n, PersistentListeners& list, const std::string& where) {
        if (!n.IsArray()) FailAt(scope_, n, fmt::format("{}: expected a list of calls, got {}", where, n.KindName()));
        struct Call {
            Object* target;
            const NamedMethod* method;
            PersistentCall info;
        };
        std::vector<Call> calls;
        for (size_t i = 0; i < n.items.size(); ++i) {
            const JsonValue& e = n.items[i];
            std::string at = fmt::format("{}[{}]", where, i);
            if (!e.IsObject()) FailAt(scope_, e, fmt::format("{}: expected a call {{\"target\", \"component\", \"method\"}}, got {}", at, e.KindName()));
            for (auto& m : e.members)
                if (m.key != "target" && m.key != "component" && m.key != "method" && m.key != "arg" && m.key != "index")
                    throw SerializeError(scope_.file, m.line, m.col, fmt::format("{}: unknown key \"{}\" in a call", at, m.key));
            // The target may be a string or an object, so its shape is left to ParseTarget; the
            // other required keys must be strings.
            auto need = [&](const char* key) -> const JsonValue& {
                const JsonValue* v = e.Find(key);
                if (!v) FailAt(scope_, e, fmt::format("{}: the call has no \"{}\"", at, key));
                if (!v->IsString() && std::string(key) != "target")
                    FailAt(scope_, *v, fmt::format("{}: \"{}\" takes a string, got {}", at, key, v->KindName()));
                return *v;
            };
            const JsonValue& targetNode = need("target");
            const JsonValue& typeNode = need("component");
            const JsonValue& methodNode = need("method");
            const std::string& type = typeNode.string;

            Target t = ParseTarget(targetNode, at, scope_);
            if (t.form == Target::AssetName || t.form == Target::Prefab)
                FailAt(scope_, *t.at, at + ": a call targets an object in this file");
            GameObject* g = nullptr;
            Object* target = nullptr;
            if (t.form == Target::External) {
                target = (*scope_.externals)[t.external].Get();
                // When the external is a component, g stays null; the searches on a game object
                // are then skipped and the target is kept as it is.
                g = dynamic_cast<GameObject*>(target);
                if (!target) FailAt(scope_, *t.at, at + ": the external target no longer exists");
            } else {
                g = ResolveObjectPath(*t.at, t.text, scope_);
            }
            const TypeInfo* info = TypeRegistry::Get().Find(type);
            if (!info) FailAt(scope_, typeNode, fmt::format("{}: unknown type '{}'", at, type));
            if (const JsonValue* idx = e.Find("index")) {
                if (!g || !idx->IsInt() || idx->number < 0) FailAt(scope_, *idx, at + ": bad component index");
                target = ComponentAt(g, static_cast<int>(idx->number), t, at, scope_);
            } else if (g && type == "GameObject") {
                target = g;
            } else if (g) {
                target = nullptr;
                // Without an index the first component of the type is taken. The writer counts on
                // this and adds an index when its target is a different one.
                for (auto& c : g->Components())
                    if (info->isInstance && info->isInstance(c.get())) {
                        target = c.get();
                        break;
                    }
                if (!target) FailAt(scope_, typeNode, fmt::format("{}: '{}' has no {} component", at, t.text, type));
            }
            // Also covers the targets that were not searched for by type: a component picked by
            // index, or an external named directly.
            if (info->isInstance && !info->isInstance(target))
                FailAt(scope_, typeNode, fmt::format("{}: the target is a {}, not a {}", at, ObjectTypeName(target), type));
            const NamedMethod* method = TypeRegistry::Get().FindMethod(type, methodNode.string);
            if (!method) FailAt(scope_, methodNode, fmt::format("{}: unknown method '{}' on {}", at, methodNode.string, type));

            PersistentCall pc;
            pc.target = Ref<Object>(target);
            pc.type = type;
            pc.method = methodNode.string;
            if (const JsonValue* arg = e.Find("arg")) {
                pc.hasArg = true;
                // The argument is kept as text, which is the form the method is called with;
                // argKind decides which JSON kind is allowed.
                pc.arg = ArgText(*arg, method->argKind, at);
            }
            calls.push_back({target, method, std::move(pc)});
        }
        // Only a fully valid list replaces what was there.
        list.ClearPersistent();
        list.persistentCalls.clear();
        for (auto& c : calls) {
            // The closure outlives this function, so it holds its own copy of the method and a Ref
            // to the target. Once the target is destroyed, the Ref gives null and the call does
            // nothing.
            NamedMethod m = *c.method;
            Ref<Object> ref(c.target);
            std::string arg = c.info.arg;
            list.AddPersistent(c.target, [m, ref, arg] {
                if (Object* o = ref.Get()) m.call(o, arg);
            });
            // The data form is stored beside the callable because the writer works from it. Moving
            // it is fine at this point, since arg was copied out of it above.
            list.persistentCalls.push_back(std::move(c.info));
        }
    }

    // Turns the JSON argument into text after checking it against the method's kind. An empty kind
    // means that the method takes no argument, and a kind other than bool, int and float is
    // treated as a string.
    std::string ArgText(const JsonValue& a, const std::string& kind, const std::string& at) const {
        if (kind.empty()) FailAt(scope_, a, at + ": the method takes no argument");
        if (kind == "bool") {
            if (!a.IsBool()) FailAt(scope_, a, fmt::format("{}: the method takes true or false, got {}", at, a.KindName()));
            return a.boolean ? "true" : "false";
        }
        if (kind == "int") {
            if (!a.IsInt()) FailAt(scope_, a, fmt::format("{}: the method takes a whole number, got {}", at, a.IsNumber() ? "a fraction" : a.KindName()));
            return fmt::format("{}", static_cast<int>(a.number));
        }
        if (kind == "float") {
            if (!a.IsNumber()) FailAt(scope_, a, fmt::format("{}: the method takes a number, got {}", at, a.KindName()));
            // fmt writes the shortest text that reads back as the same float, so no precision is
            // lost on the way to the call.
            return fmt::format("{}", static_cast<float>(a.number));
        }
        if (!a.IsString()) FailAt(scope_, a, fmt::format("{}: the method takes a string, got {}", at, a.KindName()));
        return a.string;
    }

    // Held by reference, like the scope: the document and the scope must outlive the reader.
    const JsonValue& node_;
    std::string owner_;
    const ReadScope& scope_;
    bool objectMode_;
    // One flag per member in object mode and empty in value mode, so only readers in object mode
    // may call Reserve or CheckUnused.
    std::vector<bool> used_;
    std::vector<bool> reserved_;  // document keys hidden from the fields
};

// ---------------------------------------------------------------- writer

class FieldWriter final : public FieldVisitor {
public:
    // Object mode adds named members to `out`; value mode makes `out` the value.
    FieldWriter(JsonValue& out, const WriteScope& scope, bool objectMode) : out_(out), scope_(scope), objectMode_(objectMode) {
        // Starts from an empty object, so that a visit which writes nothing still gives an object,
        // as ReadFields demands.
        if (objectMode_) out_ = JsonValue::MakeObject();
    }

    void Value(const char* name, bool& v) override { Put(name, JsonValue::MakeBool(v)); }
    void Value(const char* name, int& v) override { Put(name, JsonValue::MakeNumber(v)); }
    void Value(const char* name, float& v) override { Put(name, JsonValue::MakeFloat(v)); }
    void Value(const char* name, double& v) override { Put(name, JsonValue::MakeNumber(v)); }
    void Value(const char* name, std::string& v) override { Put(name, JsonValue::MakeString(v)); }
    void Value(const char* name, Vector2& v) override { Put(name, Floats(&v.x, 2)); }
    void Value(const char* name, Vector3& v) override { Put(name, Floats(&v.x, 3)); }
    void Value(const char* name, Vector4& v) override { Put(name, Floats(&v.x, 4)); }
    void Value(const char* name, Quaternion& v) override {
        // An exact write keeps the quaternion itself; otherwise rounded Euler angles are written,
        // which are easier to edit but lose some precision. The reader tells the two apart by
        // their length, 4 or 3.
        if (scope_.exact) {
            float f[4] = {v.x, v.y, v.z, v.w};
            Put(name, Floats(f, 4));
        } else {
            Vector3 e = RoundedEuler(v);
            Put(name, Floats(&e.x, 3));
        }
    }
    void Value(const char* name, Color& v) override {
        float f[4] = {v.r, v.g, v.b, v.a};
        Put(name, Floats(f, 4));
    }
    void Enum(const char* name, int& v, const EnumInfo* names) override {
        // A value without a name is written as its number, which the reader accepts as well.
        const char* n = names ? names->NameOf(v) : nullptr;
        Put(name, n ? JsonValue::MakeString(n) : JsonValue::MakeNumber(v));
    }
    void Reference(const char* name, RefSlot& slot) override { Put(name, WriteReference(slot)); }
    void Array(const char* name, ArrayAccess& array) override {
        JsonValue list = JsonValue::MakeArray();
        size_t n = array.size();
        // Sized up front so that each position exists for its element writer to fill in place.
        list.items.resize(n);
        for (size_t i = 0; i < n; ++i) {
            FieldWriter element(list.items[i], scope_, false);
            array.element(i, element);
        }
        Put(name, std::move(list));
    }
    void Struct(const char* name, StructAccess& s) override {
        JsonValue obj;
        FieldWriter inner(obj, scope_, true);
        s.visit(inner);
        Put(name, std::move(obj));
    }
    // Works from the stored call data, not from the callables. A target is written as the id of
    // the object that holds it plus the component type, with an index when the type alone would
    // lead to another component.
    void Listeners(const char* name, PersistentListeners& list) override {
        JsonValue calls = JsonValue::MakeArray();
        for (const PersistentCall& c : list.persistentCalls) {
            Object* target = c.target.Get();
            if (!target) continue;  // its object is gone: the call would be skipped anyway
            JsonValue call = JsonValue::MakeObject();
            auto* g = dynamic_cast<GameObject*>(target);
            auto* comp = dynamic_cast<Component*>(target);
            const GameObject* holder = g ? g : comp ? comp->gameObject : nullptr;
            if (const std::string* id = IdOf(holder)) {
                call.Set("target", JsonValue::MakeString(*id));
                const TypeInfo* info = TypeRegistry::Get().Find(c.type);
                Component* first = nullptr;
                for (auto& x : holder->Components())
                    if (!first && info && info->isInstance && info->isInstance(x.get())) first = x.get();
                // If an object has two Door components, a call on the first gets no index and a
                // call on the second gets its own, which matches the reader's search for the first
                // that fits.
                if (const int* ci = comp && comp != first ? IndexOf(comp) : nullptr)
                    call.Set("index", JsonValue::MakeNumber(*ci));
            } else if (scope_.exact && scope_.externals) {
                // The table entry is the target itself, component or game object, so no index is
                // written with it.
                call.Set("target", External(target));
            } else {
                Log::Warning("A call of {} on '{}' outside the written objects is left out", c.method,
                             holder ? holder->name : std::string("?"));
                continue;
            }
            call.Set("component", JsonValue::MakeString(c.type));
            call.Set("method", JsonValue::MakeString(c.method));
            if (c.hasArg) {
                // Turns the text back into the JSON kind that ArgText asks for: "true" becomes
                // true and "2.5" the number 2.5. If the method is not registered, the text is
                // written as a string.
                const NamedMethod* m = TypeRegistry::Get().FindMethod(c.type, c.method);
                std::string kind = m ? m->argKind : "string";
                if (kind == "bool") call.Set("arg", JsonValue::MakeBool(c.arg == "true" || c.arg == "1"));
                else if (kind == "int" || kind == "float") call.Set("arg", JsonValue::MakeNumber(std::strtod(c.arg.c_str(), nullptr)));
                else call.Set("arg", JsonValue::MakeString(c.arg));
            }
            calls.Push(std::move(call));
        }
        Put(name, std::move(calls));
    }

private:
    const std::string* IdOf(const GameObject* g) const {
        if (!g || !scope_.ids) return nullptr;
        auto it = scope_.ids->find(g);
        return it == scope_.ids->end() ? nullptr : &it->second;
    }
    const int* IndexOf(const Component* c) const {
        if (!scope_.componentIndex) return nullptr;
        auto it = scope_.componentIndex->find(c);
        return it == scope_.componentIndex->end() ? nullptr : &it->second;
    }
    // In value mode the name is ignored, because a list element has none.
    void Put(const char* name, JsonValue v) {
        if (objectMode_) out_.Set(name, std::move(v));
        else out_ = std::move(v);
    }
    static JsonValue Floats(const float* f, int n) {
        JsonValue a = JsonValue::MakeArray();
        for (int i = 0; i < n; ++i) a.Push(JsonValue::MakeFloat(f[i]));
        return a;
    }
    // An object already in the table keeps its position, so two references to it share one entry;
    // a new one is appended. The first object gives {"external": 0}. The table must exist, which
    // callers check first.
    JsonValue External(Object* o) const {
        for (size_t i = 0; i < scope_.externals->size(); ++i)
            if ((*scope_.externals)[i].Get() == o) {
                JsonValue r = JsonValue::MakeObject();
                r.Set("external", JsonValue::MakeNumber(static_cast<double>(i)));
                return r;
            }
        scope_.externals->emplace_back(o);
        JsonValue r = JsonValue::MakeObject();
        r.Set("external", JsonValue::MakeNumber(static_cast<double>(scope_.externals->size() - 1)));
        return r;
    }
    // Tries the forms in a fixed order. The id comes before the externals table, so references
    // among the written objects are resolved by id to the objects read back, and only those that
    // lead outside keep pointing at the original.
    JsonValue WriteReference(RefSlot& slot) const {
        Object* o = slot.get();
        if (!o) return JsonValue::MakeNull();
        if (auto* a = dynamic_cast<Asset*>(o)) {
            // An exact write puts assets in the table even when they have a name, so an asset
            // without one can be referred to as well.
            if (scope_.exact && scope_.externals) return External(o);
            if (!a->name.empty()) return JsonValue::MakeString("@" + a->name);
            Log::Warning("An asset without a name cannot be written; the reference is left empty");
            return JsonValue::MakeNull();
        }
        auto* g = dynamic_cast<GameObject*>(o);
        auto* comp = dynamic_cast<Component*>(o);
        GameObject* holder = g ? g : comp ? comp->gameObject : nullptr;
        // An object that is neither a game object nor a component attached to one has no written
        // form.
        if (!holder) return JsonValue::MakeNull();
        auto withIndex = [&](JsonValue r) {
            // No index is needed when the slot would find this very component by itself on
            // reading.
            if (comp && !(slot.findOn && slot.findOn(holder) == comp)) {
                if (const int* ci = IndexOf(comp)) {
                    r.Set("index", JsonValue::MakeNumber(*ci));
                } else {
                    // Prefab roots: position among the template's own components.
                    const auto& cs = holder->Components();
                    // Starts after the transform and writes i - 1, because ComponentAt adds the 1
                    // back: the component in slot 2 becomes index 1.
                    for (size_t i = 1; i < cs.size(); ++i)
                        if (cs[i].get() == comp) r.Set("index", JsonValue::MakeNumber(static_cast<double>(i - 1)));
                }
            }
            return r;
        };
        if (const std::string* id = IdOf(holder)) {
            JsonValue r = JsonValue::MakeObject();
            r.Set("ref", JsonValue::MakeString(*id));
            r = withIndex(std::move(r));
            // A single member means that no index was added, so {"ref": "hero"} is shortened to
            // "hero"; with an index the object form is kept.
            return r.members.size() == 1 ? JsonValue::MakeString(*id) : r;
        }
        if (scope_.exact && scope_.externals) return External(o);
        // Only the root of a template has a prefab name, so a reference to an object below the
        // root ends in the warning.
        std::string prefab = AssetDatabase::Get().PrefabNameOf(holder);
        if (!prefab.empty()) {
            JsonValue r = JsonValue::MakeObject();
            r.Set("prefab", JsonValue::MakeString(prefab));
            return withIndex(std::move(r));
        }
        Log::Warning("A reference to '{}' outside the written objects is left empty", holder->name);
        return JsonValue::MakeNull();
    }

    // The caller's value, filled in place; for a list element it is a slot inside the list being
    // built, which must not move while this writer is in use.
    JsonValue& out_;
    const WriteScope& scope_;
    bool objectMode_;
};

}  // namespace

// The keys in skip belong to the document, like "type" in an asset file: fields cannot see them,
// and they do not count as unknown. Fields read before an error keep their new values, so after a
// throw the object may be partly filled; LoadAssetFile drops its asset in that case.
void ReadFields(const JsonValue& node, const VisitFn& visit, const std::string& owner, const ReadScope& scope,
                std::initializer_list<const char*> skip) {
    if (!node.IsObject()) FailAt(scope, node, fmt::format("{}: expected an object, got {}", owner, node.KindName()));
    FieldReader r(node, owner, scope, true);
    r.Reserve(skip);
    visit(r);
    r.CheckUnused(skip, owner);
}

// The visitor takes fields by non-const reference because the reader assigns to them; the writer
// only reads them.
JsonValue WriteFields(const VisitFn& visit, const WriteScope& scope) {
    JsonValue out;
    FieldWriter w(out, scope, true);
    visit(w);
    return out;
}

}  // namespace engine

/*
 * Turns the target text of a script into a checked Target, and later into an object of the running
 * game and a point to press on it. Parsing settles the kind and checks names against the type
 * registry; resolving looks through the loaded scenes at the time of the call. Both rest on
 * VisitFields: one visitor lists the field names of a throwaway instance, another reads one named
 * field of a live component. Field lists and path lookups are kept in static tables without a
 * lock, so calls must not overlap on several threads.
 */
#include "game/automation/Target.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace game::automation {

using engine::GameObject;

namespace {

// Reference fields suit Type.field targets and Value fields suit Type[field=value]. Other covers
// vectors, arrays, structs and listeners, which both checks turn down just like a name that does
// not exist.
enum class FieldKind { Value, Reference, Other };

// Collects the names and kinds of a type's top-level fields.
class FieldLister final : public engine::FieldVisitor {
public:
    std::map<std::string, FieldKind> fields;

    void Value(const char* n, bool&) override { Add(n, FieldKind::Value); }
    void Value(const char* n, int&) override { Add(n, FieldKind::Value); }
    void Value(const char* n, float&) override { Add(n, FieldKind::Value); }
    void Value(const char* n, double&) override { Add(n, FieldKind::Value); }
    void Value(const char* n, std::string&) override { Add(n, FieldKind::Value); }
    void Value(const char* n, engine::Vector2&) override { Add(n, FieldKind::Other); }
    void Value(const char* n, engine::Vector3&) override { Add(n, FieldKind::Other); }
    void Value(const char* n, engine::Vector4&) override { Add(n, FieldKind::Other); }
    void Value(const char* n, engine::Quaternion&) override { Add(n, FieldKind::Other); }
    void Value(const char* n, engine::Color&) override { Add(n, FieldKind::Other); }
    void Enum(const char* n, int&, const engine::EnumInfo*) override { Add(n, FieldKind::Value); }
    void Reference(const char* n, engine::RefSlot&) override { Add(n, FieldKind::Reference); }
    void Array(const char* n, engine::ArrayAccess&) override { Add(n, FieldKind::Other); }
    void Struct(const char* n, engine::StructAccess&) override { Add(n, FieldKind::Other); }
    void Listeners(const char* n, engine::PersistentListeners&) override { Add(n, FieldKind::Other); }

private:
    // emplace keeps the first entry of a repeated name, in step with FieldProbe, which also
    // settles on the first field it meets.
    void Add(const char* n, FieldKind k) { fields.emplace(n, k); }
};

// The fields of a registered component type, from an instance made for the purpose;
// nothing for types that cannot be made on their own (abstract bases).
const std::map<std::string, FieldKind>* FieldsOf(const std::string& type) {
    // Failures are stored too, as an empty optional, so a type that cannot be made is looked up
    // once. Entries are never removed and std::map nodes do not move, so the pointer returned
    // stays valid.
    static std::map<std::string, std::optional<std::map<std::string, FieldKind>>> cache;
    auto it = cache.find(type);
    if (it == cache.end()) {
        std::optional<std::map<std::string, FieldKind>> fields;
        const engine::TypeInfo* info = engine::TypeRegistry::Get().Find(type);
        if (info && info->makeComponent) {
            std::unique_ptr<engine::Component> probe = info->makeComponent();
            FieldLister lister;
            probe->VisitFields(lister);
            fields = std::move(lister.fields);
        }
        it = cache.emplace(type, std::move(fields)).first;
    }
    return it->second ? &*it->second : nullptr;
}

// Reads one field of a live component: the object a reference holds, or a value as text.
class FieldProbe final : public engine::SkippingFieldVisitor {
public:
    // The name is held by reference, so the string must outlive the probe; the callers here pass
    // the member of a Target that does.
    explicit FieldProbe(const std::string& name) : name_(name) {}
    bool found = false;
    engine::Object* object = nullptr;
    std::string text;
    // A float field compares numerically with the value a script gives.
    bool isFloat = false;
    double number = 0;

    void Value(const char* n, bool& v) override { Set(n, v ? "true" : "false"); }
    void Value(const char* n, int& v) override { Set(n, std::to_string(v)); }
    void Value(const char* n, float& v) override { SetNumber(n, v); }
    void Value(const char* n, double& v) override { SetNumber(n, v); }
    void Value(const char* n, std::string& v) override { Set(n, v); }
    void Enum(const char* n, int& v, const engine::EnumInfo* names) override {
        // Set ignores other fields silently, so the test is needed here as well: without it a
        // later enum field would overwrite enumNumber.
        if (name_ != n || found) return;
        const char* label = names ? names->NameOf(v) : nullptr;
        Set(n, label ? label : std::to_string(v));
        enumNumber = std::to_string(v);
    }
    void Reference(const char* n, engine::RefSlot& slot) override {
        if (name_ != n || found) return;
        // An empty reference still counts as found, which lets Resolve tell a missing field from
        // one that refers to nothing.
        found = true;
        object = slot.get ? slot.get() : nullptr;
    }

    std::string enumNumber;

private:
    void Set(const char* n, std::string v) {
        if (name_ != n || found) return;
        found = true;
        text = std::move(v);
    }
    void SetNumber(const char* n, double v) {
        // Keeps a later float field from marking an already found text or int field as a float,
        // which would change how FilterMatches compares it.
        if (name_ != n || found) return;
        Set(n, fmt::format("{}", v));
        isFloat = true;
        number = v;
    }
    const std::string& name_;
};

bool FilterMatches(engine::Component* c, const Target& t) {
    FieldProbe probe(t.member);
    c->VisitFields(probe);
    if (!probe.found) return false;
    if (probe.isFloat) {
        char* end = nullptr;
        const double want = std::strtod(t.value.c_str(), &end);
        // The number must use up the whole text: "1.5" passes, "1.5m" leaves end on the "m", and
        // an empty value leaves end at the start, so neither of those matches.
        if (end == t.value.c_str() || *end) return false;
        // Both sides are narrowed to float. A float field set to 0.1 widens to about 0.1000000015,
        // which differs from the double parsed from "0.1"; as floats the two are equal.
        return static_cast<float>(want) == static_cast<float>(probe.number);
    }
    if (probe.text == t.value) return true;
    // An enum answers to its label and to its number: a value 2 labelled "Hard" matches both
    // "Hard" and "2". For other fields enumNumber stays empty.
    if (!probe.enumNumber.empty() && probe.enumNumber == t.value) return true;
    // Flags also answer to 1 and 0.
    if ((probe.text == "true" || probe.text == "false") && (t.value == "1" || t.value == "0"))
        return (probe.text == "true") == (t.value == "1");
    return false;
}

// Accepts types that can test an instance and are not assets. makeComponent is not asked for, so a
// base that cannot be made on its own still works as a target type.
const engine::TypeInfo* ComponentInfo(const std::string& type) {
    const engine::TypeInfo* info = engine::TypeRegistry::Get().Find(type);
    if (!info || !info->isInstance || info->makeAsset) return nullptr;
    return info;
}

// Live components of a type in the loaded scenes, in scene order, inactive ones included.
template <class F>
engine::Component* FirstComponent(const engine::TypeInfo& info, F&& accept) {
    if (!engine::Engine::HasCurrent()) return nullptr;
    for (GameObject* g : engine::Engine::Current().AllGameObjects()) {
        if (!g->IsAlive()) continue;
        for (auto& c : g->Components())
            if (c->IsAlive() && info.isInstance(c.get()) && accept(c.get())) return c.get();
    }
    return nullptr;
}

// A null pointer fails both casts and gives null, so an empty reference can be passed straight in;
// so does an object that is neither a GameObject nor a component.
GameObject* ObjectOf(engine::Object* o) {
    if (auto* g = dynamic_cast<GameObject*>(o)) return g;
    if (auto* c = dynamic_cast<engine::Component*>(o)) return c->gameObject;
    return nullptr;
}

}  // namespace

bool IsComponentType(const std::string& type) { return ComponentInfo(type) != nullptr; }

bool HasReferenceField(const std::string& type, const std::string& field) {
    const auto* fields = FieldsOf(type);
    // Without a field list the name cannot be judged yet, so the target is let through and a wrong
    // name shows up when Resolve probes a live component.
    if (!fields) return true;
    auto it = fields->find(field);
    return it != fields->end() && it->second == FieldKind::Reference;
}

bool HasValueField(const std::string& type, const std::string& field) {
    const auto* fields = FieldsOf(type);
    if (!fields) return true;
    auto it = fields->find(field);
    return it != fields->end() && it->second == FieldKind::Value;
}

// Works on a local Target and writes `out` only on success. The order of the tests decides the
// kind: '[' comes before '.', so a dot inside a filter's value stays part of the value.
bool ParseTarget(const std::string& text, Target& out, std::string& error) {
    Target t;
    t.text = text;
    auto identifier = [](const std::string& s) {
        if (s.empty()) return false;
        // isalnum is undefined for negative arguments, which a plain char can be for bytes beyond
        // ASCII, hence the cast.
        for (char c : s)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
        return true;
    };
    auto needType = [&](const std::string& type) {
        if (!identifier(type)) {
            error = fmt::format("'{}' is not a type name", type);
            return false;
        }
        if (!IsComponentType(type)) {
            error = fmt::format("unknown component type '{}'", type);
            return false;
        }
        return true;
    };
    if (text.empty()) {
        error = "a target is missing";
        return false;
    }
    if (text[0] == '@') {
        const size_t dot = text.find('.');
        if (dot == std::string::npos) {
            error = fmt::format("'{}': write @Type.Method", text);
            return false;
        }
        t.kind = Target::Kind::Method;
        // In "@Menu.Play" the dot is at 5, so the type is the 4 characters from 1, "Menu", and the
        // member is "Play".
        t.type = text.substr(1, dot - 1);
        t.member = text.substr(dot + 1);
        if (!needType(t.type)) return false;
        if (!engine::TypeRegistry::Get().FindMethod(t.type, t.member)) {
            error = fmt::format("unknown method '{}' on {}", t.member, t.type);
            return false;
        }
    } else if (text.find('/') != std::string::npos) {
        t.kind = Target::Kind::Path;
        // "/Play" becomes the path "Play" even if Play is also a type. A lone "/", a trailing
        // slash and an empty part as in "A//B" are refused below.
        t.path = text[0] == '/' ? text.substr(1) : text;
        if (t.path.empty() || t.path.find("//") != std::string::npos || t.path.back() == '/') {
            error = fmt::format("'{}' is not a hierarchy path", text);
            return false;
        }
    } else if (const size_t open = text.find('['); open != std::string::npos) {
        // The first '=' after the bracket splits field from value, so the value may itself contain
        // '='.
        const size_t eq = text.find('=', open);
        if (text.back() != ']' || eq == std::string::npos) {
            error = fmt::format("'{}': write Type[field=value]", text);
            return false;
        }
        t.kind = Target::Kind::Filter;
        t.type = text.substr(0, open);
        t.member = text.substr(open + 1, eq - open - 1);
        // For "Door[id=7]" open is 4, eq is 7 and the size is 10: the member is 2 characters from
        // 5, "id", and the value is 1 character from 8, "7", without the closing bracket.
        t.value = text.substr(eq + 1, text.size() - eq - 2);
        if (!needType(t.type)) return false;
        if (!HasValueField(t.type, t.member)) {
            error = fmt::format("{} has no plain-value field '{}'", t.type, t.member);
            return false;
        }
    } else if (const size_t dot = text.find('.'); dot != std::string::npos) {
        t.kind = Target::Kind::Field;
        t.type = text.substr(0, dot);
        t.member = text.substr(dot + 1);
        if (!needType(t.type)) return false;
        if (!HasReferenceField(t.type, t.member)) {
            error = fmt::format("{} has no reference field '{}'", t.type, t.member);
            return false;
        }
    } else if (IsComponentType(text)) {
        t.kind = Target::Kind::Type;
        t.type = text;
    } else {
        // A bare word that is no component type is taken as a one-part path; whether such an
        // object exists is tested only when the target is resolved.
        t.kind = Target::Kind::Path;
        t.path = text;
    }
    out = std::move(t);
    return true;
}

namespace {

// Objects found by path, looked at again before each use: the bot asks for the same
// screens every frame, and a walk of the whole scene per question cost more than the game's
// own frame on a large course.
struct Found {
    engine::Ref<GameObject> go;
    uint64_t missedAt = ~0ull;  // the hierarchy epoch of a search that found nothing
};

std::unordered_map<std::string, Found>& FoundByPath() {
    static std::unordered_map<std::string, Found> found;
    return found;
}

// Still what a search would find: alive and named by the path from a root, or by its tail.
bool StillAt(const GameObject* g, const std::string& path) {
    if (!g->IsAlive()) return false;
    const std::string at = PathOf(g);
    if (at == path) return true;
    // The slash test makes the tail begin at a whole name: "B/C" fits "A/B/C", where index 1 is
    // '/', but not "AB/C", where index 0 is 'A'.
    return at.size() > path.size() && at.ends_with(path) && at[at.size() - path.size() - 1] == '/';
}

GameObject* SearchPath(const std::string& path) {
    const size_t slash = path.find('/');
    const std::string first = path.substr(0, slash);
    // The npos case needs its own branch: npos + 1 wraps to 0, and rest would repeat the whole
    // name.
    const std::string rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    auto below = [&](GameObject* g) -> GameObject* {
        if (!g->IsAlive() || g->name != first) return nullptr;
        if (rest.empty()) return g;
        engine::Transform* t = g->transform->Find(rest);
        return t && t->gameObject->IsAlive() ? t->gameObject : nullptr;
    };
    // A path from a root first; else from any object of the first name, so "FireTrap1/Fire"
    // finds a hazard wherever the course puts it.
    const auto& scenes = engine::Engine::Current().Scenes();
    for (const auto& scene : scenes)
        for (GameObject* root : scene->RootObjects())
            if (GameObject* g = below(root)) return g;
    // Roots were tried in the first pass, so only objects with a parent are looked at here.
    for (const auto& scene : scenes)
        for (GameObject* g : scene->AllObjects())
            if (g->transform->Parent())
                if (GameObject* found = below(g)) return found;
    return nullptr;
}

}  // namespace

GameObject* FindPath(const std::string& path) {
    if (!engine::Engine::HasCurrent() || path.empty()) return nullptr;
    // The entry is created on first use with no object and no recorded miss, so the first question
    // about a path leads to a search.
    Found& cached = FoundByPath()[path];
    if (GameObject* g = cached.go.Get(); g && StillAt(g, path)) return g;
    const uint64_t epoch = GameObject::HierarchyEpoch();
    // A miss holds as long as the hierarchy epoch stands still: one recorded at epoch 7 answers
    // null without a search at 7, and the path is searched again at 8.
    if (cached.missedAt == epoch) return nullptr;
    GameObject* g = SearchPath(path);
    cached.go = g;
    // A hit clears the recorded miss, so once the object is gone or moved the next call searches
    // again.
    cached.missedAt = g ? ~0ull : epoch;
    return g;
}

std::string PathOf(const GameObject* go) {
    if (!go) return "nothing";
    std::string path = go->name;
    for (engine::Transform* p = go->transform->Parent(); p; p = p->Parent()) path = p->gameObject->name + "/" + path;
    return path;
}

GameObject* Resolve(const Target& t, std::string* why) {
    auto none = [&](const std::string& reason) -> GameObject* {
        if (why) *why = reason;
        return nullptr;
    };
    switch (t.kind) {
        case Target::Kind::Path: {
            GameObject* g = FindPath(t.path);
            return g ? g : none(fmt::format("{} is missing", t.text));
        }
        case Target::Kind::Type:
        case Target::Kind::Field:
        case Target::Kind::Filter: {
            const engine::TypeInfo* info = ComponentInfo(t.type);
            if (!info) return none(fmt::format("unknown component type '{}'", t.type));
            // Only the first accepted component counts. For a Field target with an empty reference
            // there, later components of the type are not tried.
            engine::Component* c = FirstComponent(*info, [&](engine::Component* comp) {
                return t.kind != Target::Kind::Filter || FilterMatches(comp, t);
            });
            if (!c) return none(t.kind == Target::Kind::Filter ? fmt::format("no {} has {}={}", t.type, t.member, t.value)
                                                               : fmt::format("there is no {}", t.type));
            if (t.kind != Target::Kind::Field) return c->gameObject;
            FieldProbe probe(t.member);
            c->VisitFields(probe);
            if (!probe.found) return none(fmt::format("{} has no field '{}'", t.type, t.member));
            GameObject* g = ObjectOf(probe.object);
            return g ? g : none(fmt::format("{}.{} refers to nothing", t.type, t.member));
        }
        case Target::Kind::Method: {
            if (!engine::Engine::HasCurrent()) return none("no engine");
            for (engine::ui::Button* b : engine::Engine::Current().FindObjectsOfType<engine::ui::Button>(false)) {
                if (!b->IsAlive()) continue;
                for (const engine::PersistentCall& call : b->onClick.persistentCalls) {
                    engine::Object* target = call.target.Get();
                    if (!target || call.method != t.member) continue;
                    const engine::TypeInfo* info = engine::TypeRegistry::Get().Find(t.type);
                    // The call matches by the type name it was wired with, or because its live
                    // target is an instance of the named type, so a base type's name finds a
                    // button wired to a derived class.
                    if (call.type == t.type || (info && info->isInstance && info->isInstance(target)))
                        return b->gameObject;
                }
            }
            return none(fmt::format("no visible button calls {}.{}", t.type, t.member));
        }
    }
    return none("unknown target");
}

// `go` must not be null. `at` may already be written when a later check fails, so it counts only
// when the result is true.
bool TapPointOf(engine::GameObject* go, engine::Vector2& at, std::string& why) {
    const std::string path = PathOf(go);
    if (!go->ActiveInHierarchy()) {
        why = path + " is hidden";
        return false;
    }
    auto* rt = go->GetComponent<engine::ui::RectTransform>();
    engine::ui::UiSystem* ui = engine::ui::UiSystem::Get();
    if (!rt || !ui) {
        why = path + " is not on a UI canvas";
        return false;
    }
    // Layout runs before the centre is read and the ray is cast, so both work on the laid-out
    // rectangles.
    ui->Layout();
    at = rt->ScreenCenter();
    engine::ui::Graphic* hit = ui->Raycast(at);
    if (!hit) {
        why = fmt::format("nothing at the centre of {} takes a press", path);
        return false;
    }
    engine::Transform* ht = hit->transform;
    // The hit may be the object itself, a child such as a button's label, or an ancestor that
    // takes the press for it; a graphic on another branch means the object is covered.
    if (ht != go->transform && !ht->IsChildOf(go->transform) && !go->transform->IsChildOf(ht)) {
        why = fmt::format("{} is covered by {}", path, PathOf(hit->gameObject));
        return false;
    }
    auto* own = go->GetComponent<engine::ui::Selectable>();
    auto* handler = dynamic_cast<engine::ui::Selectable*>(ui->HandlerAt(at));
    // Both are checked because they can differ: a label without a Selectable of its own is still
    // refused when the button handling the press is off.
    if ((own && !own->IsInteractable()) || (handler && !handler->IsInteractable())) {
        why = path + " is not interactable";
        return false;
    }
    return true;
}

}  // namespace game::automation

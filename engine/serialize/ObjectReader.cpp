/*
 * Turns a parsed JSON document into game objects in a scene, and loads such documents from disk.
 * ReadObjects runs one ObjectBuilder per call, which works in three passes: create the objects
 * with their components, apply the "parent" links, then read the component fields. The later
 * passes run with the id table complete, so the order of entries in the file does not limit what
 * they can look up. Checks throw SerializeError from any depth; Build catches it, cleans up and
 * returns the message. The builder keeps pointers into the document, which must stay unchanged
 * until Build returns.
 */
#include "engine/serialize/ObjectReader.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/serialize/AssetDatabase.h"
#include "engine/serialize/FieldIO.h"
#include "engine/serialize/Instantiate.h"
#include "engine/serialize/Layers.h"
#include "engine/serialize/SerializeError.h"
#include <fmt/format.h>
#include <map>

namespace engine {

// Listener lists can call a game object itself ("component": "GameObject").
ENGINE_REGISTER_TYPE(GameObject).Method("SetActive", &GameObject::SetActive);

namespace {

// Pairs each suspend with one resume, also when an exception passes through; a copy would resume
// twice, so copying is deleted. Both ends ask for the current engine, which must therefore stay
// the same in between.
struct HookPause {
    HookPause() { Engine::Current().SuspendHooks(); }
    ~HookPause() { Engine::Current().ResumeHooks(); }
    HookPause(const HookPause&) = delete;
    HookPause& operator=(const HookPause&) = delete;
};

bool Among(const std::string& key, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (key == k) return true;
    return false;
}

// Serves a single Build: the lists and the id table are not reset. scope_ points at ids_ inside
// this object, so a copied or moved builder would refer to the wrong table. options_ is a
// reference and must outlive it.
class ObjectBuilder {
public:
    ObjectBuilder(const std::string& file, Scene* scene, const ReadOptions& options) : scene_(scene), options_(options) {
        scope_.file = file;
        scope_.ids = &ids_;
        scope_.externals = options.externals;
    }

    ReadResult Build(const JsonValue& doc) {
        ReadResult result;
        // Declared outside the try block, so hooks are still suspended while the catch branch
        // cleans up and resume only as Build returns.
        HookPause pause;
        try {
            Document(doc);
            // Known only after Document has applied the links: of two top-level entries, one that
            // names the other as its "parent" is no longer a root.
            for (GameObject* g : topLevel_)
                if (!g->transform->Parent()) result.roots.push_back(g);
            if (options_.prefab && result.roots.size() != 1)
                Fail(doc, fmt::format("a prefab holds exactly one root object; this one has {}", result.roots.size()));
        } catch (const SerializeError& e) {
            Cleanup();
            result.roots.clear();
            result.error = e.what();
        }
        return result;
    }

private:
    // A component whose fields are read in the last pass. node points into the document and is not
    // a copy.
    struct PendingFields {
        Component* component;
        const JsonValue* node;
        std::string type;
    };
    // A "parent" key to be applied once all the objects exist. Entry has already checked that node
    // is a string.
    struct ParentLink {
        GameObject* child;
        const JsonValue* node;
    };

    [[noreturn]] void Fail(const JsonValue& at, const std::string& why) const { FailAt(scope_, at, why); }
    // Points at the key itself, for errors about the key and not about its value.
    [[noreturn]] void FailKey(const JsonValue::Member& m, const std::string& why) const {
        throw SerializeError(scope_.file, m.line, m.col, why);
    }
    const std::string& Text(const JsonValue& v, const char* key) const {
        if (!v.IsString()) Fail(v, fmt::format("\"{}\" takes a string, got {}", key, v.KindName()));
        return v.string;
    }

    void Document(const JsonValue& doc) {
        if (!doc.IsObject()) Fail(doc, fmt::format("expected an object with an \"objects\" list, got {}", doc.KindName()));
        for (auto& m : doc.members)
            if (m.key != "objects") FailKey(m, fmt::format("unknown key \"{}\" (a file holds \"objects\")", m.key));
        const JsonValue* objects = doc.Find("objects");
        if (!objects) Fail(doc, "the file has no \"objects\" list");
        if (!objects->IsArray()) Fail(*objects, fmt::format("\"objects\" takes a list, got {}", objects->KindName()));
        // First pass. Nested children are created inside Entry and do not enter topLevel_.
        for (const JsonValue& e : objects->items) topLevel_.push_back(Entry(e, nullptr));
        for (const ParentLink& l : links_) {
            GameObject* p = ResolveObjectPath(*l.node, l.node->string, scope_);
            // Links are applied one by one, so a loop shows up at the link that would close it:
            // with A already under B, putting B under A finds that A is a child of B.
            if (p == l.child || p->transform->IsChildOf(l.child->transform))
                Fail(*l.node, fmt::format("parent '{}' would put the object inside itself", l.node->string));
            l.child->transform->SetParent(p->transform, false);
        }
        // Last pass, because a field may refer to objects or components that did not exist when
        // its own component was made. Entries run in the order they were queued, so an entry's
        // overrides come after its own "components".
        for (const PendingFields& f : pending_) {
            Component* c = f.component;
            ReadFields(*f.node, [c](FieldVisitor& v) { c->VisitFields(v); }, f.type, scope_, {"type"});
        }
    }

    // Creates one object and, by recursion, its nested children. Returns the object; only the call
    // for a top-level entry uses the result.
    GameObject* Entry(const JsonValue& e, GameObject* nestedParent) {
        if (!e.IsObject()) Fail(e, fmt::format("expected an object, got {}", e.KindName()));
        for (auto& m : e.members)
            if (!Among(m.key, {"id", "name", "active", "layer", "tag", "parent", "transform", "components", "children",
                               "prefab", "overrides"}))
                FailKey(m, fmt::format("unknown key \"{}\" on an object", m.key));
        const JsonValue* prefab = e.Find("prefab");
        const JsonValue* idNode = e.Find("id");
        if (!prefab)
            if (const JsonValue* o = e.Find("overrides")) Fail(*o, "\"overrides\" goes with \"prefab\"");

        std::string id;
        if (idNode) {
            id = Text(*idNode, "id");
            if (id.empty() || id.find('/') != std::string::npos) Fail(*idNode, "an id is a non-empty name without '/'");
            // ids_ is shared by the whole document, so an id must be unique across nesting levels
            // and not just among siblings.
            if (ids_.count(id)) Fail(*idNode, fmt::format("duplicate object id '{}'", id));
        }

        GameObject* g = nullptr;
        if (prefab) {
            const std::string& name = Text(*prefab, "prefab");
            std::string err;
            GameObject* tmpl = AssetDatabase::Get().LoadPrefab(name, &err);
            if (!tmpl) Fail(*prefab, err);
            g = CloneInto(tmpl, scene_, &err);
            if (!g) Fail(*prefab, fmt::format("prefab '{}' cannot be copied: {}", name, err));
        } else {
            // Default name: the id if there is one, else "GameObject". The root of a prefab takes
            // prefabName over both when that is set. A "name" key still wins, since Properties
            // runs later.
            std::string name = !id.empty() ? id : "GameObject";
            if (options_.prefab && !nestedParent && !e.Find("parent") && !options_.prefabName.empty())
                name = options_.prefabName;
            g = GameObject::Create(name, scene_);
        }
        // Noted straight after creation, because the steps below can throw and Cleanup finds
        // objects through this list.
        built_.emplace_back(g);
        if (!id.empty()) ids_[id] = g;

        Properties(e, g);
        Components(e.Find("components"), g, prefab != nullptr);
        // Runs before the nested children are attached, so override paths are looked up in the
        // prefab's copy without the children this entry adds.
        if (const JsonValue* o = e.Find("overrides")) Overrides(*o, g);

        const JsonValue* parent = e.Find("parent");
        if (nestedParent) {
            if (parent) Fail(*parent, "an object nested in \"children\" cannot also name a \"parent\"");
            g->transform->SetParent(nestedParent->transform, false);
        } else if (parent) {
            // Called only for its type check; the link pass reads the string without testing it
            // again.
            Text(*parent, "parent");
            links_.push_back({g, parent});
        }
        if (const JsonValue* children = e.Find("children")) {
            if (!children->IsArray()) Fail(*children, fmt::format("\"children\" takes a list, got {}", children->KindName()));
            for (const JsonValue& c : children->items) Entry(c, g);
        }
        return g;
    }

    // Shared by entries and overrides. A key that is absent leaves the object's value alone, which
    // matters for prefab copies.
    void Properties(const JsonValue& e, GameObject* g) {
        if (const JsonValue* n = e.Find("name")) g->name = Text(*n, "name");
        if (const JsonValue* n = e.Find("tag")) g->tag = Text(*n, "tag");
        if (const JsonValue* n = e.Find("active")) {
            if (!n->IsBool()) Fail(*n, fmt::format("\"active\" takes true or false, got {}", n->KindName()));
            g->SetActive(n->boolean);
        }
        if (const JsonValue* n = e.Find("layer")) {
            int layer = -1;
            if (n->IsString()) {
                // Find and not NameToLayer, since the latter would also write a log line; the
                // error raised here carries the position in the file.
                layer = Layers::Find(n->string);
                if (layer < 0) Fail(*n, fmt::format("Invalid layer name: {}", n->string));
            } else if (n->IsInt() && n->number >= 0 && n->number < Layers::Count) {
                layer = static_cast<int>(n->number);
            } else {
                Fail(*n, "\"layer\" takes a layer name or an index 0..31");
            }
            g->SetLayer(layer);
        }
        if (const JsonValue* n = e.Find("transform")) {
            Transform* t = g->transform;
            // Starts from the current local values and writes back after ReadFields returns, so an
            // error in the node leaves the transform as it was.
            Vector3 position = t->LocalPosition();
            Quaternion rotation = t->LocalRotation();
            Vector3 scale = t->LocalScale();
            ReadFields(*n, [&](FieldVisitor& v) {
                v("position", position);
                v("rotation", rotation);
                v("scale", scale);
            }, "transform", scope_);
            t->SetLocalPosition(position);
            t->SetLocalRotation(rotation);
            t->SetLocalScale(scale);
        }
    }

    // Finds or creates the components but only queues their fields. With matchExisting the list
    // first pairs up with what the object already has; otherwise each entry adds a new component.
    void Components(const JsonValue* list, GameObject* g, bool matchExisting) {
        if (!list) return;
        if (!list->IsArray()) Fail(*list, fmt::format("\"components\" takes a list, got {}", list->KindName()));
        std::map<std::string, int> seen;
        for (const JsonValue& c : list->items) {
            if (!c.IsObject()) Fail(c, fmt::format("expected a component {{\"type\": ...}}, got {}", c.KindName()));
            const JsonValue* typeNode = c.Find("type");
            if (!typeNode) Fail(c, "a component needs a \"type\"");
            const std::string& type = Text(*typeNode, "type");
            if (type == "Transform") Fail(*typeNode, "the transform is set with the object's \"transform\" key");
            const TypeInfo* info = TypeRegistry::Get().Find(type);
            if (!info || !info->makeComponent) Fail(*typeNode, fmt::format("unknown component type '{}'", type));
            Component* comp = nullptr;
            if (matchExisting) {
                // The nth entry of a type pairs with the nth component of that type. For the
                // second entry k is 1: the first match lowers it to 0 and the next one is taken.
                // The counts start afresh with each list.
                int k = seen[type]++;
                const auto& comps = g->Components();
                for (size_t i = 1; i < comps.size() && !comp; ++i)
                    if (type == comps[i]->TypeName() && k-- == 0) comp = comps[i].get();
            }
            // Reached without a match when the list has more entries of a type than the object has
            // components; the extra ones are added.
            if (!comp) comp = g->Attach(info->makeComponent());
            pending_.push_back({comp, &c, type});
        }
    }

    // Applies changes to objects inside a fresh prefab copy; each "path" is looked up from the
    // copy's root transform. Components are matched to existing ones here, so an override changes
    // a component before it adds one.
    void Overrides(const JsonValue& list, GameObject* root) {
        if (!list.IsArray()) Fail(list, fmt::format("\"overrides\" takes a list, got {}", list.KindName()));
        for (const JsonValue& o : list.items) {
            if (!o.IsObject()) Fail(o, fmt::format("expected an object with a \"path\", got {}", o.KindName()));
            for (auto& m : o.members)
                if (!Among(m.key, {"path", "name", "active", "layer", "tag", "transform", "components"}))
                    FailKey(m, fmt::format("unknown key \"{}\" in an override", m.key));
            const JsonValue* path = o.Find("path");
            if (!path) Fail(o, "an override needs the \"path\" of the object it changes");
            Transform* t = root->transform->Find(Text(*path, "path"));
            if (!t) Fail(*path, fmt::format("the prefab has no object at '{}'", path->string));
            Properties(o, t->gameObject);
            Components(o.Find("components"), t->gameObject, true);
        }
    }

    void Cleanup() {
        Engine& engine = Engine::Current();
        for (auto it = built_.rbegin(); it != built_.rend(); ++it)
            if (GameObject* g = it->Get()) {
                // Only roots: a subtree goes with its root.
                GameObject* root = g->transform->Root()->gameObject;
                engine.DestroyNow(root);
            }
        built_.clear();
    }

    Scene* scene_;
    const ReadOptions& options_;
    ReadScope scope_;
    std::unordered_map<std::string, GameObject*> ids_;
    std::vector<Ref<GameObject>> built_;
    std::vector<GameObject*> topLevel_;
    std::vector<PendingFields> pending_;
    std::vector<ParentLink> links_;
};

}  // namespace

ReadResult ReadObjects(const JsonValue& doc, const std::string& file, Scene* scene, const ReadOptions& options) {
    ObjectBuilder b(file, scene, options);
    return b.Build(doc);
}

// Reports every SerializeError as a message and does not let it through. out is assigned only
// after a successful parse, so it keeps its old value on failure.
bool LoadJsonFile(const std::string& path, JsonValue& out, std::string& error, size_t maxBytes) {
    std::string text, why;
    if (!ReadTextFile(path, text, why, maxBytes)) {
        // ReadTextFile gives just the reason, so the path is added here; ParseJson receives the
        // path and puts it in its own errors.
        error = path + ": " + why;
        return false;
    }
    try {
        out = ParseJson(text, path);
    } catch (const SerializeError& e) {
        error = e.what();
        return false;
    }
    return true;
}

}  // namespace engine

/*
 * Turns live object trees into a JSON document in two passes. The first walks the trees depth
 * first, giving each object an id and each component that can be rebuilt a position. The second
 * walks them again and emits the keys, handing those tables to WriteFields through one shared
 * scope, so a field can name an object that is written later. Plain mode leaves out transform
 * values at their defaults, while exact mode keeps them all.
 */
#include "engine/serialize/ObjectWriter.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/serialize/FieldIO.h"
#include "engine/serialize/Layers.h"
#include <fmt/format.h>
#include <unordered_set>

namespace engine {

namespace {

// Numbering and writing both use this test, so the two passes agree on which components are in the
// document.
bool Writable(const Component* c) {
    const TypeInfo* info = TypeRegistry::Get().Find(c->TypeName());
    return info && info->makeComponent;
}

class ObjectWriterImpl {
public:
    ObjectWriterImpl(const WriteOptions& options, std::vector<Ref<Object>>* externals) {
        scope_.exact = options.exact;
        scope_.ids = &ids_;
        scope_.componentIndex = &componentIndex_;
        // Exact mode needs a list to collect outside references in, so the writer's own stands in
        // when the caller passes none. In plain mode the scope gets null.
        scope_.externals = options.exact ? (externals ? externals : &ownExternals_) : nullptr;
    }

    JsonValue Write(const std::vector<GameObject*>& roots) {
        // Ids and component positions first: fields may refer forwards.
        for (GameObject* r : roots)
            if (r) Number(r);
        JsonValue objects = JsonValue::MakeArray();
        for (GameObject* r : roots)
            if (r) objects.Push(WriteObject(r));
        JsonValue doc = JsonValue::MakeObject();
        doc.Set("objects", std::move(objects));
        return doc;
    }

private:
    // Numbers a parent before its children. Exact ids are running numbers; plain ids come from
    // names, so two objects called Spike become "Spike" and "Spike#2".
    void Number(GameObject* g) {
        std::string id;
        if (scope_.exact) {
            id = std::to_string(ids_.size() + 1);
        } else {
            std::string base = g->name.empty() ? "GameObject" : g->name;
            // A slash separates the steps of a reference path such as "id/Child", so it must not
            // occur inside an id.
            for (char& c : base)
                if (c == '/') c = '_';
            id = base;
            for (int n = 2; used_.count(id); ++n) id = fmt::format("{}#{}", base, n);
        }
        used_.insert(id);
        ids_[g] = id;
        int k = 0;
        const auto& comps = g->Components();
        // Slot 0 is the transform, which indices do not count. Components that will be left out
        // take no number either, or later indices would not match the written list.
        for (size_t i = 1; i < comps.size(); ++i)
            if (Writable(comps[i].get())) componentIndex_[comps[i].get()] = k++;
        for (Transform* c : g->transform->Children()) Number(c->gameObject);
    }

    static JsonValue Floats(std::initializer_list<float> f) {
        JsonValue a = JsonValue::MakeArray();
        for (float x : f) a.Push(JsonValue::MakeFloat(x));
        return a;
    }

    JsonValue WriteObject(GameObject* g) {
        JsonValue o = JsonValue::MakeObject();
        o.Set("id", JsonValue::MakeString(ids_[g]));
        o.Set("name", JsonValue::MakeString(g->name));
        if (!g->ActiveSelf()) o.Set("active", JsonValue::MakeBool(false));
        if (g->Layer() != 0) {
            // A layer without a name is written as its index.
            std::string layer = Layers::LayerToName(g->Layer());
            o.Set("layer", layer.empty() ? JsonValue::MakeNumber(g->Layer()) : JsonValue::MakeString(layer));
        }
        if (g->tag != "Untagged") o.Set("tag", JsonValue::MakeString(g->tag));

        Transform* t = g->transform;
        Vector3 p = t->LocalPosition(), s = t->LocalScale();
        Quaternion q = t->LocalRotation();
        JsonValue tr = JsonValue::MakeObject();
        if (scope_.exact || p != Vector3(0.0f)) tr.Set("position", Floats({p.x, p.y, p.z}));
        // In-memory copies keep the quaternion, since going through rounded Euler angles would
        // lose precision.
        if (scope_.exact) {
            tr.Set("rotation", Floats({q.x, q.y, q.z, q.w}));
        } else if (math::Angle(q, math::Identity()) > 1e-4f) {
            Vector3 e = RoundedEuler(q);
            tr.Set("rotation", Floats({e.x, e.y, e.z}));
        }
        if (scope_.exact || s != Vector3(1.0f)) tr.Set("scale", Floats({s.x, s.y, s.z}));
        if (!tr.members.empty()) o.Set("transform", std::move(tr));

        JsonValue comps = JsonValue::MakeArray();
        const auto& list = g->Components();
        for (size_t i = 1; i < list.size(); ++i) {
            Component* c = list[i].get();
            if (!Writable(c)) {
                Log::Warning("Component {} on '{}' has no registered type; it is left out", c->TypeName(), g->name);
                continue;
            }
            JsonValue entry = JsonValue::MakeObject();
            entry.Set("type", JsonValue::MakeString(c->TypeName()));
            // The fields are appended beside "type" in the same JSON object, not nested under a
            // key of their own.
            JsonValue fields = WriteFields([c](FieldVisitor& v) { c->VisitFields(v); }, scope_);
            for (auto& m : fields.members) entry.members.push_back(std::move(m));
            comps.Push(std::move(entry));
        }
        if (!comps.items.empty()) o.Set("components", std::move(comps));

        if (t->ChildCount() > 0) {
            JsonValue children = JsonValue::MakeArray();
            for (Transform* c : t->Children()) children.Push(WriteObject(c->gameObject));
            o.Set("children", std::move(children));
        }
        return o;
    }

    // Points at the maps below, so a copied writer would still refer to the maps of the first one.
    WriteScope scope_;
    std::unordered_map<const GameObject*, std::string> ids_;
    std::unordered_set<std::string> used_;
    std::unordered_map<const Component*, int> componentIndex_;
    std::vector<Ref<Object>> ownExternals_;
};

}  // namespace

JsonValue WriteObjects(const std::vector<GameObject*>& roots, const WriteOptions& options,
                       std::vector<Ref<Object>>* externals) {
    ObjectWriterImpl w(options, externals);
    return w.Write(roots);
}

}  // namespace engine

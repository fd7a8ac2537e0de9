/*
 * Copies a live object tree by writing it to an in-memory document and reading that document back
 * as new objects. The public overloads funnel into Make, which picks the scene, has CloneInto do
 * the round trip, then sets name, parent and pose before any hook of the copy runs. Prefab
 * overloads first load a template and copy it like any other object. The component overload copies
 * the whole owning object and then looks up the counterpart in the copy.
 */
#include "engine/serialize/Instantiate.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/serialize/AssetDatabase.h"
#include "engine/serialize/ObjectReader.h"
#include "engine/serialize/ObjectWriter.h"

namespace engine {

namespace {

// Scope guard: the destructor resumes hooks on every exit, including the early return on a failed
// clone. It is noncopyable because a second destructor would resume once too often.
struct HookPause {
    HookPause() { Engine::Current().SuspendHooks(); }
    ~HookPause() { Engine::Current().ResumeHooks(); }
    HookPause(const HookPause&) = delete;
    HookPause& operator=(const HookPause&) = delete;
};

GameObject* Make(GameObject* original, Transform* parent, const Vector3* position, const Quaternion* rotation) {
    if (!original) {
        Log::Error("Instantiate: the original is null");
        return nullptr;
    }
    Engine& engine = Engine::Current();
    // A parent decides the scene, so the copy may land outside the active one.
    Scene* scene = parent ? parent->gameObject->GetScene() : engine.ActiveScene();
    if (!scene) {
        Log::Error("Instantiate of '{}': there is no active scene to put the copy in", original->name);
        return nullptr;
    }
    GameObject* copy = nullptr;
    {
        // This block must close before HooksSuspended is tested below; otherwise this pause itself
        // would count and Awaken would be skipped.
        HookPause pause;
        std::string error;
        copy = CloneInto(original, scene, &error);
        if (!copy) {
            Log::Error("Instantiate of '{}' failed: {}", original->name, error);
            return nullptr;
        }
        copy->name = original->name + "(Clone)";
        Transform* t = copy->transform;
        if (parent) {
            t->SetParent(parent, false);
        } else {
            // Without a parent, local equals world, so the original's world pose goes in as local
            // values: local x 1 under an unrotated, unscaled parent at x 10 gives 11.
            t->SetLocalPosition(original->transform->Position());
            t->SetLocalRotation(original->transform->Rotation());
            t->SetLocalScale(original->transform->LossyScale());
        }
        // Applied after parenting, so an explicit world pose overrides the inherited one.
        if (position) t->SetPosition(*position);
        if (rotation) t->SetRotation(*rotation);
    }
    // Inside a loader the hooks run when the loader wakes the whole tree.
    if (!engine.HooksSuspended()) engine.Awaken(copy);
    return copy;
}

}  // namespace

GameObject* CloneInto(GameObject* original, Scene* scene, std::string* error) {
    // WriteObjects fills this list and the document refers to it by index, so the same list must
    // reach ReadObjects unchanged.
    std::vector<Ref<Object>> externals;
    WriteOptions options;
    options.exact = true;
    JsonValue doc = WriteObjects({original}, options, &externals);
    ReadOptions read;
    read.externals = &externals;
    ReadResult r = ReadObjects(doc, "copy of '" + original->name + "'", scene, read);
    if (!r.Ok()) {
        if (error) *error = r.error;
        return nullptr;
    }
    // One object was written, so the first root is its copy.
    return r.roots.front();
}

GameObject* Instantiate(GameObject* original, Transform* parent) { return Make(original, parent, nullptr, nullptr); }

GameObject* Instantiate(GameObject* original, const Vector3& position, const Quaternion& rotation, Transform* parent) {
    return Make(original, parent, &position, &rotation);
}

GameObject* Instantiate(const std::string& prefabName, Transform* parent) {
    GameObject* tmpl = AssetDatabase::Get().LoadPrefab(prefabName);
    // A failed load stops here, before Make would log its own null-original error.
    return tmpl ? Make(tmpl, parent, nullptr, nullptr) : nullptr;
}

GameObject* Instantiate(const std::string& prefabName, const Vector3& position, const Quaternion& rotation,
                        Transform* parent) {
    GameObject* tmpl = AssetDatabase::Get().LoadPrefab(prefabName);
    return tmpl ? Make(tmpl, parent, &position, &rotation) : nullptr;
}

Component* InstantiateComponent(Component* original, Transform* parent, const Vector3* position,
                                const Quaternion* rotation) {
    if (!original || !original->gameObject) {
        Log::Error("Instantiate: the original is null");
        return nullptr;
    }
    GameObject* source = original->gameObject;
    const auto& comps = source->Components();
    // Position of the original among its siblings. For the third component this is 2; if the copy
    // holds only two, the type search below takes over.
    size_t index = 0;
    while (index < comps.size() && comps[index].get() != original) ++index;

    GameObject* copy = Make(source, parent, position, rotation);
    if (!copy) return nullptr;
    const auto& copied = copy->Components();
    // Components left out of the copy shift the positions; fall back to the first of its type.
    if (index < copied.size() && std::string(copied[index]->TypeName()) == original->TypeName())
        return copied[index].get();
    for (auto& c : copied)
        if (std::string(c->TypeName()) == original->TypeName()) return c.get();
    return nullptr;
}

}  // namespace engine

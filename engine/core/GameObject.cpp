/*
 * Builds game objects, hands each to its scene and manages the components it owns. Components
 * enter through Attach, which links them to the object, stores them and then tells the engine.
 * Layer changes and hierarchy notes bump two file-wide counters, so a caller can compare a
 * remembered value instead of scanning objects.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include <algorithm>

namespace engine {

const char* Component::TypeName() const { return "Component"; }

GameObject::GameObject() = default;
GameObject::~GameObject() {
    // Components go first, the transform last (others may look at it while they go).
    while (components_.size() > 1) components_.pop_back();
    components_.clear();
}

GameObject* GameObject::Create(const std::string& name, Scene* scene) {
    Engine& e = Engine::Current();
    if (!scene) scene = e.ActiveScene();
    auto go = std::unique_ptr<GameObject>(new GameObject());
    GameObject* raw = go.get();
    raw->name = name;
    raw->activeInHierarchy_ = true;
    NoteHierarchyChange();
    auto t = std::make_unique<Transform>();
    // Set before Attach, which copies this pointer into the component it adds, here the transform
    // itself.
    raw->transform = t.get();
    scene->Adopt(std::move(go));
    // Attached first, so the transform sits at index 0, the slot the destructor empties last.
    raw->Attach(std::move(t));
    return raw;
}

namespace {
uint64_t g_layerEpoch = 0;
uint64_t g_hierarchyEpoch = 0;
}

uint64_t GameObject::HierarchyEpoch() { return g_hierarchyEpoch; }
void GameObject::NoteHierarchyChange() { ++g_hierarchyEpoch; }

void GameObject::SetLayer(int layer) {
    // 0 and 31 pass; 32 is logged and the old layer stays.
    if (layer < 0 || layer > 31) {
        Log::Error("Layer index out of range: {}", layer);
        return;
    }
    if (layer_ == layer) return;
    layer_ = layer;
    ++layerVersion;
    ++g_layerEpoch;
}

uint64_t GameObject::LayerEpoch() { return g_layerEpoch; }

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    Engine::Current().ActivationChanged(this);
}

Component* GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->gameObject = this;
    raw->transform = transform;
    if (raw->name.empty()) raw->name = name;
    // Stored before the engine is told, so code run by ComponentAdded can already find it through
    // GetComponent.
    components_.push_back(std::move(c));
    Engine::Current().ComponentAdded(raw);
    return raw;
}

Component* GameObject::AddComponent(const std::string& typeName) {
    const TypeInfo* info = TypeRegistry::Get().Find(typeName);
    if (!info || !info->makeComponent) {
        Log::Error("Unknown component type: {}", typeName);
        return nullptr;
    }
    return Attach(info->makeComponent());
}

Object* FindComponentMatching(GameObject* g, bool (*isType)(const Object*)) {
    if (!g) return nullptr;
    for (auto& c : g->Components())
        if (isType(c.get())) return c.get();
    return nullptr;
}

// Erasing the entry destroys the component, so c dangles afterwards. A pointer this object does
// not own is ignored.
void GameObject::RemoveComponentInternal(Component* c) {
    auto it = std::find_if(components_.begin(), components_.end(), [c](auto& p) { return p.get() == c; });
    if (it != components_.end()) components_.erase(it);
}

}  // namespace engine

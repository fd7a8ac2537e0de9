#pragma once
// GameObject: a named object in a scene with a transform, a layer, a tag and the
// components it owns. Its children are the objects whose transforms it parents.
#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Scene;

class GameObject final : public Object {
public:
    // Creates an active object at the root of the active scene (or the given scene).
    static GameObject* Create(const std::string& name = "GameObject", Scene* scene = nullptr);
    ~GameObject() override;

    Transform* transform = nullptr;
    std::string tag = "Untagged";

    int Layer() const { return layer_; }
    void SetLayer(int layer);
    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    bool CompareTag(const std::string& t) const { return tag == t; }
    Scene* GetScene() const { return scene_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    // Adds a component by registered type name; null (and an error in the log) if unknown.
    Component* AddComponent(const std::string& typeName);
    Component* Attach(std::unique_ptr<Component> c);

    template <class T> T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Transform* ch : transform->Children())
            if (T* t = ch->gameObject->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T> T* GetComponentInParent() const {
        for (const Transform* t = transform; t; t = t->Parent())
            if (T* c = t->gameObject->GetComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    // Engine internals.
    void SetSceneInternal(Scene* s) { scene_ = s; }
    void RemoveComponentInternal(Component* c);
    void SetActiveInHierarchyInternal(bool v) { activeInHierarchy_ = v; }
    bool pendingDestroy = false;
    bool dontDestroyOnLoad = false;
    uint32_t layerVersion = 0;
    // Bumped by every layer change of any object, so systems look for one only then.
    static uint64_t LayerEpoch();
    // Bumped by every object made and every change of a parent, so a search by name that
    // found nothing need not run again until one of them happens.
    static uint64_t HierarchyEpoch();
    static void NoteHierarchyChange();

private:
    GameObject();
    template <class T> void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (Transform* ch : transform->Children()) ch->gameObject->CollectInChildren<T>(out, includeInactive);
    }

    std::vector<std::unique_ptr<Component>> components_;
    Scene* scene_ = nullptr;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    friend class Scene;
};

template <class T> T* Component::GetComponent() const { return gameObject->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool inc) const { return gameObject->GetComponentInChildren<T>(inc); }
template <class T> T* Component::GetComponentInParent() const { return gameObject->GetComponentInParent<T>(); }
template <class T> std::vector<T*> Component::GetComponents() const { return gameObject->GetComponents<T>(); }
inline bool Component::CompareTag(const std::string& t) const { return gameObject && gameObject->tag == t; }


}  // namespace engine

/*
 * Moves game objects in and out of a scene by unique_ptr and lists them as borrowed raw pointers.
 * Adopt and Release tell the object its scene as ownership changes, so the two stay in step.
 */
#include "engine/core/Scene.h"
#include "engine/core/GameObject.h"
#include <algorithm>

namespace engine {

Scene::Scene(std::string name, int buildIndex, std::string path)
    : name_(std::move(name)), path_(std::move(path)), buildIndex_(buildIndex) {}

Scene::~Scene() = default;

std::vector<GameObject*> Scene::RootObjects() const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (!o->transform->Parent()) out.push_back(o.get());
    return out;
}

std::vector<GameObject*> Scene::AllObjects() const {
    std::vector<GameObject*> out;
    out.reserve(objects_.size());
    for (auto& o : objects_) out.push_back(o.get());
    return out;
}

void Scene::Adopt(std::unique_ptr<GameObject> go) {
    GameObject::NoteHierarchyChange();
    go->SetSceneInternal(this);
    objects_.push_back(std::move(go));
}

// Erasing keeps the order of the remaining objects. An object that this scene does not own gives
// null and changes nothing.
std::unique_ptr<GameObject> Scene::Release(GameObject* go) {
    auto it = std::find_if(objects_.begin(), objects_.end(), [go](auto& p) { return p.get() == go; });
    if (it == objects_.end()) return nullptr;
    std::unique_ptr<GameObject> out = std::move(*it);
    objects_.erase(it);
    out->SetSceneInternal(nullptr);
    return out;
}

}  // namespace engine

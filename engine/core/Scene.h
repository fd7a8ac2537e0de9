#pragma once
// Scene: owns its game objects. The engine keeps the loaded scenes and one extra scene
// for the objects marked to survive scene loads.
#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;

class Scene {
public:
    explicit Scene(std::string name, int buildIndex = -1, std::string path = {});
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& Path() const { return path_; }
    int BuildIndex() const { return buildIndex_; }
    bool IsLoaded() const { return loaded_; }
    void SetLoaded(bool v) { loaded_ = v; }

    std::vector<GameObject*> RootObjects() const;
    // Every object of the scene, in creation order.
    std::vector<GameObject*> AllObjects() const;
    size_t ObjectCount() const { return objects_.size(); }

    // Ownership moves: the scene that holds an object's unique_ptr owns it.
    void Adopt(std::unique_ptr<GameObject> go);
    std::unique_ptr<GameObject> Release(GameObject* go);

private:
    std::string name_;
    std::string path_;
    int buildIndex_;
    bool loaded_ = true;
    std::vector<std::unique_ptr<GameObject>> objects_;
};

}  // namespace engine

#pragma once
// Instantiate: copies of objects and prefabs. A copy goes through the same document a
// file would (every field the components declare); references inside the copied tree
// point to the copies, references outside it stay as they are. The new objects run their
// hooks as any new object does: creation and enable at once when active, start before
// their first frame.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include <string>
#include <type_traits>

namespace engine {

class Scene;
class Transform;

// A copy of `original` named "<name>(Clone)". Without a parent it sits at the root of the
// active scene with the original's world pose; with one, it keeps the original's local
// pose under `parent`. Null (and an error in the log) when the copy cannot be built.
GameObject* Instantiate(GameObject* original, Transform* parent = nullptr);
// The same, placed at a world position and rotation.
GameObject* Instantiate(GameObject* original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);
// A new instance of the prefab of that name; null (and an error in the log) when there is none.
GameObject* Instantiate(const std::string& prefabName, Transform* parent = nullptr);
GameObject* Instantiate(const std::string& prefabName, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);

// Copies the object of a component and returns the copy's matching component.
Component* InstantiateComponent(Component* original, Transform* parent, const Vector3* position,
                                const Quaternion* rotation);
template <class T, class = std::enable_if_t<std::is_base_of_v<Component, T>>>
T* Instantiate(T* original, Transform* parent = nullptr) {
    return static_cast<T*>(InstantiateComponent(original, parent, nullptr, nullptr));
}
template <class T, class = std::enable_if_t<std::is_base_of_v<Component, T>>>
T* Instantiate(T* original, const Vector3& position, const Quaternion& rotation, Transform* parent = nullptr) {
    return static_cast<T*>(InstantiateComponent(original, parent, &position, &rotation));
}

// Builds a copy of `original`'s tree into `scene` with hooks suspended and runs nothing;
// the copy keeps the original's name and local pose. Null (reason in `error`) on failure.
GameObject* CloneInto(GameObject* original, Scene* scene, std::string* error);

}  // namespace engine

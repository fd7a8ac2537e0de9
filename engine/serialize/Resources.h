#pragma once
// Resources: the game's templates and data assets by name, from the asset folders.
#include "engine/core/Ref.h"
#include "engine/serialize/AssetDatabase.h"
#include <string>

namespace engine {

class GameObject;

class Resources {
public:
    // The prefab template "<name>.prefab.json", ready to Instantiate; null (and an error in
    // the log) when there is none or it cannot be built.
    static GameObject* Load(const std::string& name);
    // A data asset of type T; null (and an error in the log) when missing or of another type.
    template <class T>
    static Ref<T> LoadAsset(const std::string& name) {
        return AssetDatabase::Get().Load<T>(name);
    }
};

}  // namespace engine

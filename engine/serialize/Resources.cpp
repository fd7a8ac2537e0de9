/*
 * Forwards prefab lookups by name to the shared AssetDatabase instance.
 */
#include "engine/serialize/Resources.h"

namespace engine {

GameObject* Resources::Load(const std::string& name) { return AssetDatabase::Get().LoadPrefab(name); }

}  // namespace engine

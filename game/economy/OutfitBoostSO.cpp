#include "game/economy/OutfitBoostSO.h"
#include "engine/core/TypeRegistry.h"
#include "game/core/SaveManager.h"

namespace game {

void OutfitBoostSO::LoadDetails() { SaveManager::LoadOutfitDetails(*this); }
void OutfitBoostSO::SaveDetails() const { SaveManager::SaveOutfitDetails(*this); }

ENGINE_REGISTER_TYPE(OutfitBoostSO);

}  // namespace game

/*
 * Hands an outfit's load and save to SaveManager, and registers PlayerStatSO too, whose code is
 * all in its header.
 */
#include "game/economy/OutfitBoostSO.h"
#include "engine/core/TypeRegistry.h"
#include "game/core/SaveManager.h"
#include "game/economy/PlayerStatSO.h"

namespace game {

void OutfitBoostSO::LoadDetails() { SaveManager::LoadOutfitDetails(*this); }
void OutfitBoostSO::SaveDetails() const { SaveManager::SaveOutfitDetails(*this); }

ENGINE_REGISTER_TYPE(OutfitBoostSO);
ENGINE_REGISTER_TYPE(PlayerStatSO);

}  // namespace game

/*
 * Hands an outfit's loading and saving to SaveManager, passing the object itself.
 */
#include "game/core/SaveManager.h"
#include "game/economy/OutfitBoostSO.h"

namespace game {

void OutfitBoostSO::LoadDetails() { SaveManager::LoadOutfitDetails(*this); }
void OutfitBoostSO::SaveDetails() const { SaveManager::SaveOutfitDetails(*this); }

}  // namespace game

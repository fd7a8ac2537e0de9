/*
 * Switches a whole list of objects on or off, passing over references that are empty.
 */
#include "game/core/GameUtils.h"
#include "engine/core/GameObject.h"

namespace game {

void GameUtils::SetActiveOnList(const std::vector<engine::Ref<engine::GameObject>>& objects, bool status) {
    for (auto& r : objects)
        if (engine::GameObject* g = r.Get()) g->SetActive(status);
}

}  // namespace game

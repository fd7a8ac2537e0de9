#pragma once
// Small shared helpers of the game.
#include "engine/core/Ref.h"
#include <vector>

namespace engine { class GameObject; }

namespace game {

class GameUtils {
public:
    // Sets the active state of every object of the list, in list order; missing entries are skipped.
    static void SetActiveOnList(const std::vector<engine::Ref<engine::GameObject>>& objects, bool status);
};

}  // namespace game

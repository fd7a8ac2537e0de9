#pragma once
// UpgradesHandler: the upgrades panel. The character follows its three stat events.
#include "engine/core/Event.h"
#include "game/core/GenericSingleton.h"

namespace game {

class UpgradesHandler : public GenericSingleton<UpgradesHandler> {
    ENGINE_COMPONENT(UpgradesHandler)

public:
    engine::Event<> OnUpgradeSpeed, OnUpgradeStamina, OnUpgradeManeuverability;
};

}  // namespace game

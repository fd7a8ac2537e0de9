/*
 * Registers the UpgradesHandler and CustomizationHandler component types with the engine's type
 * registry.
 */
#include "engine/core/TypeRegistry.h"
#include "game/economy/CustomizationHandler.h"
#include "game/economy/UpgradesHandler.h"

namespace game {
ENGINE_REGISTER_TYPE(UpgradesHandler);
ENGINE_REGISTER_TYPE(CustomizationHandler);
}  // namespace game

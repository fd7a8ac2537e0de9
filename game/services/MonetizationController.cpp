#include "game/services/MonetizationController.h"
#include "engine/core/TypeRegistry.h"

namespace game {
ENGINE_REGISTER_TYPE(MonetizationController);
}

#include "game/services/AdsManager.h"
#include "engine/core/TypeRegistry.h"

namespace game {
ENGINE_REGISTER_TYPE(AdsManager);
}

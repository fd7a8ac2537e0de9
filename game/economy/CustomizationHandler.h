#pragma once
// CustomizationHandler: the outfit panel. The character follows its selection events.
#include "engine/core/Event.h"
#include "game/core/GenericSingleton.h"

namespace game {

class CustomizationHandler : public GenericSingleton<CustomizationHandler> {
    ENGINE_COMPONENT(CustomizationHandler)

public:
    engine::Event<> OnSelectShirtJeans, OnSelectGloves, OnSelectShoes;
};

}  // namespace game

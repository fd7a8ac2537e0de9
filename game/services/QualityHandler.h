#pragma once
// QualityHandler: picks the graphics quality from the memory size when it is created:
// more than 2200 MB level 2, 1100 MB or less level 0, otherwise the quality stays.
#include "engine/core/Behaviour.h"

namespace game {

class QualityHandler : public engine::Behaviour {
    ENGINE_COMPONENT(QualityHandler)

public:
    static constexpr int HighMemoryMB = 2200;
    static constexpr int LowMemoryMB = 1100;
    void OnCreate() override;
};

}  // namespace game

#pragma once
// StaminaBar: the HUD's stamina bar. Its fill follows the player character's stamina, so a
// player sees when running will stop; once exhausted it turns red and says so until the
// stamina is full again (the character walks meanwhile). It hides a moment after the
// stamina is full and the character is not running.
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

namespace game {

class StaminaBar : public engine::Behaviour {
    ENGINE_COMPONENT(StaminaBar)

public:
    engine::Ref<engine::GameObject> bar;  // shown and hidden as a whole
    engine::Ref<engine::ui::Image> fill;
    engine::Ref<engine::ui::Text> label;  // "Out of breath" while exhausted
    engine::Color normalColor{0.45f, 0.9f, 0.35f, 1};
    engine::Color lowColor{1.0f, 0.75f, 0.2f, 1};      // below a quarter
    engine::Color exhaustedColor{0.95f, 0.3f, 0.25f, 1};
    float hideAfter = 1.5f;  // seconds full and not running before the bar hides

    void VisitFields(engine::FieldVisitor& v) override;
    void OnFrame() override;

private:
    float fullFor_ = 0;
};

}  // namespace game

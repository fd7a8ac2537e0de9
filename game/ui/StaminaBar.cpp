/*
 * Redraws the stamina bar each frame from the current controller's values. The one thing carried
 * between frames is how long stamina has been full at rest; without a controller or a positive
 * maximum the bar is hidden.
 */
#include "game/ui/StaminaBar.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include <algorithm>

using namespace engine;

namespace game {

void StaminaBar::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("bar", bar);
    v("fill", fill);
    v("label", label);
    v("normalColor", normalColor);
    v("lowColor", lowColor);
    v("exhaustedColor", exhaustedColor);
    v("hideAfter", hideAfter);
}

void StaminaBar::OnFrame() {
    GameController* gc = GameController::Instance();
    ThirdPersonController* cc = gc ? gc->currentController.Get() : nullptr;
    bool show = false;
    if (cc && cc->maxStamina > 0) {
        const float f = std::clamp(cc->currentStamina / cc->maxStamina, 0.0f, 1.0f);
        const bool full = f >= 0.999f && !cc->StaminaEnd;
        // Running, exhaustion or missing stamina restarts the count. Unscaled time lets it go on
        // while the game's time scale is zero.
        fullFor_ = full && !cc->IsRunning ? fullFor_ + Time::UnscaledDeltaTime() : 0.0f;
        show = fullFor_ < hideAfter;
        if (ui::Image* img = fill.Get()) {
            img->SetFillAmount(f);
            // Exhaustion outranks the level: at 0.1 the bar has the exhausted colour while
            // StaminaEnd is set and the low colour otherwise.
            img->color = cc->StaminaEnd ? exhaustedColor : (f < 0.25f ? lowColor : normalColor);
        }
        if (ui::Text* t = label.Get(); t && t->gameObject->ActiveSelf() != cc->StaminaEnd)
            t->gameObject->SetActive(cc->StaminaEnd);
    }
    if (bar && bar->ActiveSelf() != show) bar->SetActive(show);
}

ENGINE_REGISTER_TYPE(StaminaBar);

}  // namespace game

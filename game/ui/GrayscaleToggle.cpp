#include "game/ui/GrayscaleToggle.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/Input.h"
#include "game/ui/GrayscaleEffect.h"

using namespace engine;

namespace game {

void GrayscaleToggle::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("grayscaleEffect", grayscaleEffect);
}

void GrayscaleToggle::OnFrame() {
    // G feeds the named button too: one press is one flip.
    const bool pressed = Input::GetKeyDown(KeyCode::G) || Input::GetButtonDown(ButtonName);
    if (pressed && grayscaleEffect) grayscaleEffect->isEnabled = !grayscaleEffect->isEnabled;
}

ENGINE_REGISTER_TYPE(GrayscaleToggle);

}  // namespace game

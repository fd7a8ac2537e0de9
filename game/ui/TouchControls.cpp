#include "game/ui/TouchControls.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include <cmath>

using namespace engine;

namespace game {

void TouchControls::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("touchOnly", touchOnly);
    v("actionButtons", actionButtons);
    v("actionPrompts", actionPrompts);
    v("keyPrompt", keyPrompt);
    v("interactButton", interactButton);
}

void TouchControls::OnEnable() { Apply(); }

void TouchControls::DetectDevice() {
    bool touch = false, other = false;
    for (const Touch& t : Input::Touches())
        if (t.fingerId != Input::MouseTouchId && t.phase == TouchPhase::Began) touch = true;
    if (Input::AnyKeyDown()) other = true;
    for (int a = 0; a < static_cast<int>(GamepadAxis::Count) && !other; ++a)
        if (std::fabs(Input::GetGamepadAxis(static_cast<GamepadAxis>(a))) > 0.5f) other = true;
    for (int b = 0; b < static_cast<int>(GamepadButton::Count) && !other; ++b)
        if (Input::GetGamepadButton(static_cast<GamepadButton>(b))) other = true;
    // A click on the on-screen controls is theirs; anywhere else, or the mouse looking
    // around, is a mouse player.
    if (Input::GetMouseButtonDown(0) || Input::GetMouseButtonDown(1)) {
        ui::UiSystem* ui = ui::UiSystem::Get();
        if (!ui || !ui->HandlerAt(Input::MousePosition())) other = true;
    }
    if (Input::GetCursorLockMode() == CursorLockMode::Locked && Input::MouseDelta() != Vector2(0.0f)) other = true;
    if (touch) touchMode_ = true;
    else if (other) touchMode_ = false;
}

void TouchControls::OnFrame() {
    const bool was = touchMode_;
    DetectDevice();
    if (was != touchMode_) Apply();
    // Keyboard mode: E presses the action button that is up, and the prompt says so.
    std::string prompt;
    for (size_t i = 0; i < actionButtons.size(); ++i) {
        ui::Button* button = actionButtons[i].Get();
        if (!button || !button->gameObject->ActiveInHierarchy()) continue;
        if (!touchMode_ && Input::GetButtonDown(interactButton) && button->IsInteractable()) {
            button->onClick.Invoke();
            break;
        }
        if (prompt.empty()) prompt = i < actionPrompts.size() ? actionPrompts[i] : "E  " + button->gameObject->name;
    }
    if (ui::Text* t = keyPrompt.Get()) {
        const bool show = !touchMode_ && !prompt.empty();
        if (t->gameObject->ActiveSelf() != show) t->gameObject->SetActive(show);
        if (show && t->text != prompt) t->SetText(prompt);
    }
}

void TouchControls::Apply() {
    for (const Ref<GameObject>& go : touchOnly)
        if (go) go->SetActive(touchMode_);
    // The action buttons keep being shown and hidden by the game; in keyboard mode they are
    // not drawn or hit (the prompt stands for them).
    for (const Ref<ui::Button>& b : actionButtons) {
        ui::Button* button = b.Get();
        if (!button) continue;
        auto* group = button->GetComponent<ui::CanvasGroup>();
        if (!group) group = button->gameObject->AddComponent<ui::CanvasGroup>();
        group->alpha = touchMode_ ? 1.0f : 0.0f;
        group->blocksRaycasts = touchMode_;
    }
}

ENGINE_REGISTER_TYPE(TouchControls);

}  // namespace game

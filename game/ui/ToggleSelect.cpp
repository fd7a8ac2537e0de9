/*
 * Mirrors a toggle's state onto an object, an animator flag and a click sound. OnStart looks up
 * the components, listens for changes and applies the state once; after that, each enable and each
 * change applies it again through ToggleValueChanged.
 */
#include "game/ui/ToggleSelect.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Toggle.h"
#include "game/core/SoundManager.h"

using namespace engine;

namespace game {

void ToggleSelect::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("objectToEnable", objectToEnable);
    v("showAnimation", showAnimation);
}

void ToggleSelect::OnStart() {
    animator_ = GetComponent<Animator>();
    toggle_ = GetComponent<ui::Toggle>();
    if (toggle_) toggle_->onValueChanged.Add(this, &ToggleSelect::OnToggleChanged);  // once: start runs once
    // Applied here because the enable before the first start had no toggle to read.
    ShowAnimation();
    ToggleValueAction();
}

// Before the first start the toggle is not looked up yet, so this does nothing then.
void ToggleSelect::OnEnable() { ToggleValueChanged(); }

void ToggleSelect::ToggleValueChanged() {
    ShowAnimation();
    ToggleValueAction();
}

void ToggleSelect::OnToggleChanged(bool) { ToggleValueChanged(); }

void ToggleSelect::ShowAnimation() {
    // The animator is driven just when asked for, so a toggle without a "Selected" parameter can
    // leave showAnimation off.
    if (showAnimation && animator_ && toggle_) animator_->SetBool("Selected", toggle_->IsOn());
}

void ToggleSelect::ToggleValueAction() {
    if (!toggle_) return;
    const bool on = toggle_->IsOn();
    // The sound is for the on state, while the object below follows both states.
    if (on)
        if (SoundManager* sm = SoundManager::Instance())
            if (sm->Sounds) sm->PlayEffect(sm->Sounds->ClickSound.Get());
    if (objectToEnable) objectToEnable->SetActive(on);
}

ENGINE_REGISTER_TYPE(ToggleSelect)
    .Method("ToggleValueChanged", &ToggleSelect::ToggleValueChanged)
    .Method("ShowAnimation", &ToggleSelect::ShowAnimation)
    .Method("ToggleValueAction", &ToggleSelect::ToggleValueAction);

}  // namespace game

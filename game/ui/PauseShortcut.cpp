/*
 * Turns the pause key into a click on one of two buttons. OnFrame polls the input and calls Press,
 * which reads the panels' visibility afresh, so no paused flag is kept that could drift from the
 * screen.
 */
#include "game/ui/PauseShortcut.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"

using namespace engine;

namespace game {

namespace {
bool Up(const Ref<GameObject>& go) { return go && go->ActiveInHierarchy(); }
// Invoking onClick directly skips the pointer path, so visibility and interactability are checked
// by hand.
bool Pressable(ui::Button* b) { return b && b->gameObject->ActiveInHierarchy() && b->IsInteractable(); }
}  // namespace

void PauseShortcut::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("buttonName", buttonName);
    v("pauseButton", pauseButton);
    v("resumeButton", resumeButton);
    v("pausePanel", pausePanel);
    v("otherPanels", otherPanels);
}

void PauseShortcut::OnFrame() {
    // Read the key itself as well: the named buttons go quiet while input is locked.
    if (Input::GetButtonDown(buttonName) || Input::GetKeyDown(KeyCode::Escape)) Press();
}

void PauseShortcut::Press() {
    // Returns even when Resume can't be pressed, so one key press can't reach the pause button as
    // well.
    if (Up(pausePanel)) {
        if (Pressable(resumeButton.Get())) resumeButton->onClick.Invoke();
        return;
    }
    for (const Ref<GameObject>& p : otherPanels)
        if (Up(p)) return;
    if (Pressable(pauseButton.Get())) pauseButton->onClick.Invoke();
}

ENGINE_REGISTER_TYPE(PauseShortcut).Method("Press", &PauseShortcut::Press);

}  // namespace game

/*
 * Decides each frame whether play holds the mouse and passes the answer to the system cursor.
 * OnEnable and OnFrame feed WantsCapture() into Set(), which touches Input only when the answer
 * differs from applied_; OnDisable frees the cursor.
 */
#include "game/ui/CursorCapture.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/Input.h"
#include "game/ui/TouchControls.h"

using namespace engine;

namespace game {

void CursorCapture::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("gameplayPanel", gameplayPanel);
    v("panels", panels);
}

bool CursorCapture::WantsCapture() const {
    if (!gameplayPanel || !gameplayPanel->ActiveInHierarchy()) return false;
    if (Time::TimeScale() <= 0.0f || TouchControls::TouchMode()) return false;
    // Alt held hands the cursor back, so the HUD's buttons can be clicked during play.
    if (Input::GetKey(KeyCode::LeftAlt) || Input::GetKey(KeyCode::RightAlt)) return false;
    for (const Ref<GameObject>& p : panels)
        if (p && p->ActiveInHierarchy()) return false;
    return true;
}

void CursorCapture::Set(bool captured) {
    // applied_ is 0 or 1 after a call and -1 when nothing is known to be applied; -1 equals
    // neither bool and so forces the next write.
    if (applied_ == static_cast<int>(captured)) return;
    applied_ = captured;
    Input::SetCursorVisible(!captured);
    Input::SetCursorLockMode(captured ? CursorLockMode::Locked : CursorLockMode::None);
}

void CursorCapture::OnEnable() {
    applied_ = -1;
    Set(WantsCapture());
}

void CursorCapture::OnFrame() { Set(WantsCapture()); }

void CursorCapture::OnDisable() {
    applied_ = -1;
    Set(false);
}

ENGINE_REGISTER_TYPE(CursorCapture);

}  // namespace game

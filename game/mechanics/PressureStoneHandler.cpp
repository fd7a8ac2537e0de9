/*
 * Plays the gate opening as a chain of callbacks, each step starting the next through After,
 * FadeIn or FadeOut. A player entering the trigger starts PushStoneDown, then come
 * ActivateGateCamera, SwingGates and DeactivateGateCamera. inCutscene_ tells the steps whether to
 * go on, while cameraSwitched_ and black_ record what OnDisable has to undo. With all fades shown
 * the chain takes 9.2 s. On a later load OnStart reads the stored flag and sets the final state
 * without the cut-scene.
 */
#include "game/mechanics/PressureStoneHandler.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Image.h"
#include "game/core/GameUtils.h"
#include "game/core/SoundManager.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/ui/NotificationCanvas.h"

using namespace engine;

namespace game {

namespace {

// Goes through GameController's reference because the object is needed again after it has been
// switched off.
GameObject* MainCameraObject() {
    GameController* gc = GameController::Instance();
    Camera* cam = gc ? gc->MainCamera.Get() : nullptr;
    return cam ? cam->gameObject : nullptr;
}

// Returns the manager only when its sound table is set, so callers can read Sounds without a check
// of their own.
SoundManager* Sounds() {
    SoundManager* sm = SoundManager::Instance();
    return sm && sm->Sounds ? sm : nullptr;
}

}  // namespace

void PressureStoneHandler::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("y_value", y_value);
    v("pressureStone", pressureStone);
    v("GateCamera", GateCamera);
    v("leftGate", leftGate);
    v("rightGate", rightGate);
    v("itemToDisableAfterAnimation", itemToDisableAfterAnimation);
    v("Effect", Effect);
    v("gateMessageObject", gateMessageObject);
    v("openedKey", openedKey);
}

const std::string& PressureStoneHandler::OpenedKey() const {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string fallback = kDefaultOpenedKey;
    return openedKey.empty() ? fallback : openedKey;
}

bool PressureStoneHandler::IsOpened() const { return Prefs::GetInt(OpenedKey(), 0) == 1; }

void PressureStoneHandler::OnStart() {
    if (!IsOpened()) return;
    if (gateMessageObject) gateMessageObject->SetActive(false);
    for (GameObject* g : {leftGate.Get(), rightGate.Get()})
        if (g) g->transform->SetEulerAngles(OpenEuler());
    DisableItems();
}

void PressureStoneHandler::OnTriggerEnter(Collider* other) {
    // The flag is stored only near the end of the cut-scene, so Once blocks a second press until
    // then.
    if (!other || !other->GetComponent<PlayerHandler>() || IsOpened() || Once) return;
    Once = true;
    PushStoneDown();
}

void PressureStoneHandler::KillCurrentTween() {
    if (_currentTween.IsActive()) _currentTween.Kill();
    _currentTween = {};
}

// Replaces whatever wait or tween is current, so a step may start only one follow-up through it.
void PressureStoneHandler::After(float seconds, std::function<void(PressureStoneHandler*)> next) {
    KillCurrentTween();
    Ref<PressureStoneHandler> self(this);
    _currentTween = Tweens::DelayedCall(seconds, [self, next] {
        if (PressureStoneHandler* h = self.Get()) next(h);
    }, true).SetTarget(this);
}

void PressureStoneHandler::FadeIn(std::function<void(PressureStoneHandler*)> next) {
    KillCurrentTween();
    Ref<PressureStoneHandler> self(this);
    auto go = [self, next] {
        // The fade runs on the canvas, out of reach of KillCurrentTween. A callback arriving after
        // OnDisable is dropped by the inCutscene_ test.
        if (PressureStoneHandler* h = self.Get(); h && h->inCutscene_) next(h);
    };
    NotificationCanvas* canvas = NotificationCanvas::Instance();
    if (!canvas || !canvas->fadeImage) {
        go();
        return;
    }
    // Set before the fade starts, so being disabled with the screen half dark still brings the
    // picture back.
    black_ = true;
    canvas->FadeInImage(go, kFadeTime);
}

void PressureStoneHandler::FadeOut(std::function<void(PressureStoneHandler*)> next) {
    KillCurrentTween();
    Ref<PressureStoneHandler> self(this);
    auto go = [self, next] {
        if (PressureStoneHandler* h = self.Get(); h && h->inCutscene_) next(h);
    };
    NotificationCanvas* canvas = NotificationCanvas::Instance();
    ui::Image* img = canvas ? canvas->fadeImage.Get() : nullptr;
    // Cleared as the fade out begins: from here the canvas finishes it alone and OnDisable need
    // not ask for another.
    black_ = false;
    // The canvas does not fade an image that is not shown, and would never call back.
    if (!img || !img->gameObject->ActiveInHierarchy()) {
        go();
        return;
    }
    canvas->FadeOutImage(go, kFadeTime);
}

void PressureStoneHandler::PushStoneDown() {
    // Must be set before the first fade, whose callback would otherwise do nothing and end the
    // chain.
    inCutscene_ = true;
    if (Effect) Effect->SetActive(false);
    if (gateMessageObject) gateMessageObject->SetActive(false);
    if (SoundManager* sm = Sounds()) sm->PlayEffect(sm->Sounds->StonePress.Get());
    KillCurrentTween();
    Ref<PressureStoneHandler> self(this);
    auto down = [self] {
        if (PressureStoneHandler* h = self.Get())
            h->FadeIn([](PressureStoneHandler* s) { s->ActivateGateCamera(); });
    };
    GameObject* stone = pressureStone.Get();
    if (!stone) {
        down();
        return;
    }
    // Only the height changes; y_value is in the stone's local space, so it depends on the stone's
    // parent.
    Vector3 to = stone->transform->LocalPosition();
    to.y = y_value;
    _currentTween = Tweens::LocalMove(stone->transform, to, kStoneTime).SetTarget(this).OnComplete(down);
}

void PressureStoneHandler::ActivateGateCamera() {
    // The gate camera goes on before the main one goes off. Both switches happen under black
    // during the cut-scene.
    if (GateCamera) GateCamera->SetActive(true);
    if (GameObject* main = MainCameraObject()) main->SetActive(false);
    cameraSwitched_ = true;
    if (!inCutscene_) return;  // called on its own: just the cameras
    After(kHoldBlack, [](PressureStoneHandler* h) { h->FadeOut([](PressureStoneHandler* s) { s->SwingGates(); }); });
}

void PressureStoneHandler::SwingGates() {
    DisableItems();
    if (SoundManager* sm = Sounds()) sm->PlayEffect(sm->Sounds->GateOpening.Get());
    KillCurrentTween();
    Ref<Transform> left(leftGate ? leftGate->transform : nullptr);
    Ref<Transform> right(rightGate ? rightGate->transform : nullptr);
    const Quaternion open = math::Euler(OpenEuler());
    // Start poses are captured once, so each wing turns from where it stands. A wing starting at
    // yaw 0 is at 45 degrees when t is 0.5. A missing wing just gets a filler value.
    const Quaternion l0 = left ? left->Rotation() : open, r0 = right ? right->Rotation() : open;
    Ref<PressureStoneHandler> self(this);
    // Both wings on one tween: the cut-scene holds one tween at a time.
    _currentTween = Tweens::Float(0.0f, 1.0f, kSwingTime, [left, right, l0, r0, open](float t) {
                        if (Transform* l = left.Get()) l->SetRotation(math::Slerp(l0, open, t));
                        if (Transform* r = right.Get()) r->SetRotation(math::Slerp(r0, open, t));
                    })
                        .SetTarget(this)
                        .OnComplete([self] {
                            PressureStoneHandler* h = self.Get();
                            if (!h) return;
                            if (NotificationCanvas* c = NotificationCanvas::Instance()) c->ShowToast("Gate Opened!");
                            h->After(kShowOpen, [](PressureStoneHandler* s) {
                                s->FadeIn([](PressureStoneHandler* t) { t->DeactivateGateCamera(); });
                            });
                        });
}

void PressureStoneHandler::DeactivateGateCamera() {
    if (GateCamera) GateCamera->SetActive(false);
    if (GameObject* main = MainCameraObject()) main->SetActive(true);
    cameraSwitched_ = false;
    // Stored while the screen is black, about 7.7 s after the press. A cut-scene cut short before
    // this leaves the flag unset.
    Prefs::SetInt(OpenedKey(), 1);
    if (!inCutscene_) return;
    After(kHoldBlack, [](PressureStoneHandler* h) {
        h->FadeOut([](PressureStoneHandler* s) {
            s->inCutscene_ = false;
            s->KillCurrentTween();
            Log::Info("KX >> Gate cut-scene done");
        });
    });
}

void PressureStoneHandler::DisableItems() { GameUtils::SetActiveOnList(itemToDisableAfterAnimation, false); }

// Switched off or destroyed half-way: no wait or tween is left, and the main camera and
// the screen are given back.
void PressureStoneHandler::OnDisable() {
    KillCurrentTween();
    if (!inCutscene_) return;
    // Cleared before anything is restored, so canvas callbacks still pending find the cut-scene
    // over.
    inCutscene_ = false;
    if (cameraSwitched_) {
        if (GateCamera) GateCamera->SetActive(false);
        if (GameObject* main = MainCameraObject()) main->SetActive(true);
        cameraSwitched_ = false;
    }
    if (black_)
        if (NotificationCanvas* canvas = NotificationCanvas::Instance()) canvas->FadeOutImage(nullptr, kFadeTime);
    black_ = false;
}

// Harmless after an earlier OnDisable: inCutscene_ is already false, so nothing is restored twice.
void PressureStoneHandler::OnDestroy() { OnDisable(); }

ENGINE_REGISTER_TYPE(PressureStoneHandler)
    .Method("PushStoneDown", &PressureStoneHandler::PushStoneDown)
    .Method("ActivateGateCamera", &PressureStoneHandler::ActivateGateCamera)
    .Method("DeactivateGateCamera", &PressureStoneHandler::DeactivateGateCamera)
    .Method("DisableItems", &PressureStoneHandler::DisableItems);

}  // namespace game

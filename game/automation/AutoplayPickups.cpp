// The bot's pick-up step: walk into the pick-up, stand still while its ring fills, and once
// it is taken wait for what it grants to hand control back (a jetpack flight lands the
// character further up, where the route is found again). A pick-up that is not shown, or
// was taken before in this run, is passed by.
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "game/automation/Autoplay.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/gameplay/character/ThirdPersonInput.h"
#include "game/mechanics/Powerup.h"
#include <algorithm>

namespace game::automation {

bool Autoplay::DrivePickup(ThirdPersonController* cc, const RouteWaypoint& w) {
    engine::GameObject* go = engine::Engine::Current().FindObject(w.target);
    Powerup* p = go ? go->GetComponent<Powerup>() : nullptr;
    if (!pickupTaken_) {
        const bool before = std::find(takenPickups_.begin(), takenPickups_.end(), w.target) != takenPickups_.end();
        if (!p || before || stepTime_ > 8.0f) {
            Release();
            NextWaypoint();
            return false;
        }
        if (p->Available()) {
            pickupSeen_ = true;
            engine::Vector3 d = w.position - cc->transform->Position();
            d.y = 0;
            const float dist = glm::length(d);
            if (dist > 0.25f) Steer(d, std::clamp(dist, 0.3f, 0.6f));
            else Release();
            return false;
        }
        if (!pickupSeen_) {  // hidden when the bot came
            Release();
            NextWaypoint();
            return false;
        }
        engine::Log::Info("Autoplay: took the pick-up {}", w.target);
        pickupTaken_ = true;
        takenPickups_.push_back(w.target);
        stepTime_ = 0;
    }
    Release();
    ThirdPersonInput* input = cc->InputComponent();
    const bool held = (input && input->lockAllInput) || !cc->isGrounded();
    if (stepTime_ < 0.5f || (held && stepTime_ < 10.0f)) return false;
    pickupTaken_ = false;
    return true;
}

}  // namespace game::automation

/*
 * Turns game events into controller rumble: Pulse() looks up fixed strengths and a length with
 * For() and sends them while the setting is on. HapticFeedback compares the player's character
 * with the state stored on the previous frame and pulses on a change, so the stored fields must be
 * updated after the checks.
 */
#include "game/ui/Haptics.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/SdlInput.h"
#include "game/core/SaveManager.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include <algorithm>

using namespace engine;

namespace game {

namespace {
int g_lastDelivered = 0;
}

bool Haptics::Enabled() { return SaveManager::GetHapticEnabled(); }

HapticPulse Haptics::For(HapticKind kind) {
    switch (kind) {
        case HapticKind::HeavyLanding: return {0xB000, 0x3000, 180};
        case HapticKind::Damage: return {0x5000, 0xC000, 160};
        case HapticKind::Death: return {0xFFFF, 0xFFFF, 450};
        case HapticKind::PowerUp: return {0x2800, 0x9000, 260};
    }
    return {};
}

void Haptics::Pulse(HapticKind kind) {
    g_lastDelivered = 0;
    if (!Enabled()) return;
    const HapticPulse p = For(kind);
    g_lastDelivered = input::RumbleControllers(p.low, p.high, p.ms);
}

int Haptics::LastDelivered() { return g_lastDelivered; }

void HapticFeedback::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("heavyLandingHeight", heavyLandingHeight);
}

void HapticFeedback::OnFrame() {
    GameController* gc = GameController::Instance();
    ThirdPersonController* cc = gc ? gc->currentController.Get() : nullptr;
    if (!cc || !cc->transform) {
        watchedId_ = 0;
        return;
    }
    const float y = cc->transform->Position().y;
    // A new character only sets the baseline; without this a respawn's different health or height
    // could count as a hit or a fall.
    if (cc->InstanceId() != watchedId_) {
        watchedId_ = cc->InstanceId();
        wasDead_ = cc->isDead();
        wasGrounded_ = cc->isGrounded();
        lastHealth_ = cc->currentHealth;
        fallTop_ = y;
        return;
    }
    const bool dead = cc->isDead(), grounded = cc->isGrounded();
    // Highest point since leaving the ground: a jump that peaks at 10 and lands at 6 gives 4, just
    // heavy at the default.
    if (!grounded) fallTop_ = wasGrounded_ ? y : std::max(fallTop_, y);
    const bool landed = grounded && !wasGrounded_;
    const bool hurt = cc->currentHealth < lastHealth_;
    // One pulse a frame at most: death wins over a heavy landing, which wins over damage.
    if (dead && !wasDead_) Haptics::Pulse(HapticKind::Death);
    else if (landed && fallTop_ - y >= heavyLandingHeight) Haptics::Pulse(HapticKind::HeavyLanding);
    else if (hurt && !dead) Haptics::Pulse(HapticKind::Damage);
    wasDead_ = dead;
    wasGrounded_ = grounded;
    lastHealth_ = cc->currentHealth;
    if (grounded) fallTop_ = y;
}

ENGINE_REGISTER_TYPE(HapticFeedback);

}  // namespace game

#pragma once
// Haptics: gamepad rumble for what the player should feel — a heavy landing, damage, a
// death, a power-up starting. Pulses go to every open game controller and only while the
// settings panel's haptics setting ("HapticPrefEnabled") is on; with no controller they do
// nothing. Anyone calls Haptics::Pulse(kind); HapticFeedback (on the UI controller's object
// in the game scene) watches the player for landings, damage and death.
#include "engine/core/Behaviour.h"
#include <cstdint>

namespace game {

enum class HapticKind { HeavyLanding = 0, Damage = 1, Death = 2, PowerUp = 3 };

struct HapticPulse {
    uint16_t low = 0, high = 0;  // motor strengths, 0 … 65535
    uint32_t ms = 0;
};

class Haptics {
public:
    static void Pulse(HapticKind kind);
    static bool Enabled();
    static HapticPulse For(HapticKind kind);
    // Controllers that took the last pulse (0 when off or none is connected).
    static int LastDelivered();
};

class HapticFeedback : public engine::Behaviour {
    ENGINE_COMPONENT(HapticFeedback)

public:
    float heavyLandingHeight = 4.0f;  // metres fallen that make a landing heavy

    void VisitFields(engine::FieldVisitor& v) override;
    void OnFrame() override;

private:
    uint32_t watchedId_ = 0;  // the character being watched (a respawn makes a new one)
    bool wasDead_ = false, wasGrounded_ = true;
    float lastHealth_ = 0, fallTop_ = 0;
};

}  // namespace game

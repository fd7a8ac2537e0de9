#pragma once
// ItemsUnlocker: the hidden test mode. Test-mode buttons pass digits; typing the unlock
// code with less than 4 s between presses reveals the level panel for the rest of the
// app's run. The code is a setting: the TestModeSettings asset, or the component's own
// field when the scene sets it.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/serialize/Asset.h"
#include <string>

namespace game {

class TestModeSettings : public engine::Asset {
    ENGINE_COMPONENT(TestModeSettings)

public:
    std::string unlockCode;
    void VisitFields(engine::FieldVisitor& v) override { v("unlockCode", unlockCode); }
};

class ItemsUnlocker : public engine::Behaviour {
    ENGINE_COMPONENT(ItemsUnlocker)

public:
    static constexpr float ForgetAfter = 4.0f;

    float timer = 0;
    std::string nextMilestone;
    std::string curretnString;
    engine::Ref<engine::GameObject> levelPanel;
    engine::Ref<TestModeSettings> settings;
    static inline bool isUnlocked = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnCreate() override;
    void OnFrame() override;

    void OnClickTestModeButton(int digit);
    void UnlockAllLvls();
};

}  // namespace game

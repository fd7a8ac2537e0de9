/*
 * Collects digits from button presses into a string and compares it with the configured code. Each
 * press restarts a countdown that OnFrame runs down, and at zero the typed digits are dropped. A
 * match shows the level panel and sets a static flag, which OnCreate reads so that a newly created
 * component shows its panel at once.
 */
#include "game/economy/ItemsUnlocker.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "game/ui/NotificationCanvas.h"

using namespace engine;

namespace game {

void ItemsUnlocker::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("nextMilestone", nextMilestone);
    v("levelPanel", levelPanel);
    v("settings", settings);
}

void ItemsUnlocker::OnCreate() {
    if (nextMilestone.empty() && settings) nextMilestone = settings->unlockCode;
    if (nextMilestone.empty()) Log::Warning("KX >> Test mode has no unlock code");
    if (isUnlocked && levelPanel) levelPanel->SetActive(true);
}

void ItemsUnlocker::OnFrame() {
    if (timer <= 0) curretnString.clear();
    else timer -= Time::DeltaTime();
}

void ItemsUnlocker::OnClickTestModeButton(int digit) {
    timer = ForgetAfter;
    curretnString += std::to_string(digit);
    // Digits are judged only at the exact length: with a 4-digit code, a fifth press can't match,
    // and the player must pause until OnFrame clears the string.
    if (curretnString.size() != nextMilestone.size()) return;
    if (curretnString == nextMilestone) {
        Log::Info("KX >> Test Mode");
        UnlockAllLvls();
    } else {
        Log::Info("KX >> Unlock Pswd not match");
    }
}

void ItemsUnlocker::UnlockAllLvls() {
    if (levelPanel) levelPanel->SetActive(true);
    if (NotificationCanvas* nc = NotificationCanvas::Instance()) nc->ShowToast("LevelCheatUnlocked");
    isUnlocked = true;
}

ENGINE_REGISTER_TYPE(TestModeSettings);
ENGINE_REGISTER_TYPE(ItemsUnlocker)
    .Method("OnClickTestModeButton", &ItemsUnlocker::OnClickTestModeButton)
    .Method("UnlockAllLvls", &ItemsUnlocker::UnlockAllLvls);

}  // namespace game

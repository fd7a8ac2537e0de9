/*
 * Sells and starts the three power-ups and runs the sliding strip that holds their buttons. A
 * button press checks that the power-up can be given, then pays with a skip-it or shows a rewarded
 * advert. A grant shuts the strip, locks the buttons, changes the icon and starts the effect
 * through the UI controller. Two flags decide whether buttons respond: locked_ is the lasting lock
 * and closing_ covers the closing slide. The jetpack also needs a destination, found from the
 * saved milestone and jetpackIndex.
 */
#include "game/mechanics/PowerUpController.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Sprite.h"
#include "game/core/SaveManager.h"
#include "game/economy/ResourceManager.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/ObjectDamage.h"
#include "game/services/AdsManager.h"
#include "game/services/EventManager.h"
#include "game/ui/TouchControls.h"
#include "game/ui/UIController.h"
#include <cmath>

using namespace engine;

namespace game {

namespace {
// Changing the padding does not move the children by itself; the layout is recomputed at once so
// each step of the slide shows. Null is accepted.
void Rebuild(ui::HorizontalLayoutGroup* line) {
    if (!line) return;
    if (auto* rect = line->gameObject->GetComponent<ui::RectTransform>()) ui::LayoutRebuilder::ForceRebuildLayoutImmediate(rect);
}
}  // namespace

void PowerUpController::VisitFields(FieldVisitor& v) {
    GenericSingleton::VisitFields(v);
    v("jetPackPowerUps", jetPackPowerUps);
    v("allDamageAmongEnviornments", allDamageAmongEnviornments);
    v("dragLine", dragLine);
    v("jetPackIcon", jetPackIcon);
    v("speedIcon", speedIcon);
    v("shieldIcon", shieldIcon);
    v("closeDragLineThreshold", closeDragLineThreshold);
    v("duration", duration);
    v("easeDraging", easeDraging);
    v("powerUpBtns", powerUpBtns);
    v("powerUpBtnImage", powerUpBtnImage);
    v("jetpackBtn", jetpackBtn);
    v("priceBadges", priceBadges);
    v("skipItSprite", skipItSprite);
    v("adSprite", adSprite);
}

void PowerUpController::OnStart() {
    if (dragLine) dragValue_ = static_cast<float>(dragLine->padding.left);
    if (GameController* gc = GameController::Instance()) {
        gc->OnPlayerRevived.Add(this, &PowerUpController::OnPlayerRevived);
        // Records that the handler was added, so OnDisable removes only what was really
        // subscribed.
        revivedSubscribed_ = true;
    }
    if (ResourceManager* rm = ResourceManager::Instance()) {
        rm->OnUpdateSkipIts.Add(this, &PowerUpController::UpdatePriceBadges);
        walletSubscribed_ = true;
    }
    // The event reports later changes only, so the badges are set once for the current wallet.
    UpdatePriceBadges();
}

void PowerUpController::UpdatePriceBadges() {
    ResourceManager* rm = ResourceManager::Instance();
    // Without a resource manager the badges show the advert sprite, which matches the way Pay
    // would go.
    auto sprite = ui::SpriteLibrary::Find(rm && rm->HaveSkipIt() ? skipItSprite : adSprite);
    for (auto& img : priceBadges) {
        if (!img) continue;
        img->SetSprite(sprite);
        if (sprite) img->SetNativeSize();
    }
}

void PowerUpController::OnDisable() {
    if (walletSubscribed_) {
        walletSubscribed_ = false;
        if (ResourceManager* rm = ResourceManager::Instance())
            rm->OnUpdateSkipIts.Remove(this, &PowerUpController::UpdatePriceBadges);
    }
    if (!revivedSubscribed_) return;
    revivedSubscribed_ = false;
    if (GameController* gc = GameController::Instance()) gc->OnPlayerRevived.Remove(this, &PowerUpController::OnPlayerRevived);
}

// The jetpack button follows the player's progress: usable only where a flight can go.
void PowerUpController::OnFrame() {
    // Checked each frame because the answer changes with the saved milestone and the index.
    // Skipped while locked or closing, or it would switch the button back on behind the lock.
    if (jetpackBtn && !locked_ && !closing_) jetpackBtn->interactable = HasJetpackDestination();
}

// A revive puts a new character in the world: the timed power-ups of the old one end now,
// so hazards are dangerous again and nothing of them is left half-applied.
// A jetpack cut short by a death leaves nothing behind either: the jump button is back where
// the on-screen controls are used, and the panel is usable.
void PowerUpController::OnPlayerRevived() {
    if (UIController* ui = UIController::Instance()) {
        ui->EndTimedPowerUps();
        if (ui->JumpBtn && TouchControls::TouchMode()) ui->JumpBtn->SetActive(true);
    }
    PowerUpInteractable(true);
}

// ---------------------------------------------------------------- helpers

void PowerUpController::SendDesign(const std::string& name) const {
    if (EventManager* em = EventManager::Instance()) em->SendDesignEvent("Gameplay:", name);
}

void PowerUpController::ShowIcon(const std::string& sprite) {
    if (!powerUpBtnImage) return;
    // An unknown sprite keeps the old image and only logs, so a missing icon does not stop a
    // grant.
    if (auto s = ui::SpriteLibrary::Find(sprite)) powerUpBtnImage->SetSprite(s);
    else Log::Warning("KX >> PowerUpController: no sprite '{}'", sprite);
}

// The grants use the UI controller's instance without testing it again, so this check has to come
// first in each of them.
bool PowerUpController::CanGrant() const {
    GameController* gc = GameController::Instance();
    return gc && gc->player && UIController::Instance();
}

void PowerUpController::ApplyButtons(bool on) {
    for (auto& b : powerUpBtns) {
        if (!b) continue;
        // Unlocking is not enough for the jetpack button: it stays off where no flight can go.
        b->interactable = on && (b != jetpackBtn || HasJetpackDestination());
    }
}

void PowerUpController::PowerUpInteractable(bool val) {
    // Stored before the early return, so an unlock that arrives during the close is not lost: the
    // buttons stay off now, and the end of the slide reads locked_ as false and enables them. A
    // lock takes effect at once.
    locked_ = !val;
    // An unlock during the close animation waits for its end (the strip is still moving).
    if (closing_ && val) return;
    ApplyButtons(val);
}

// False makes the listed hazards harmless by disabling their damage components; the objects
// themselves stay in the scene.
void PowerUpController::EnableDisableAllDamagesInEnvir(bool val) {
    for (auto& d : allDamageAmongEnviornments)
        if (d) d->SetEnabled(val);
}

// With a skip-it in the wallet the grant runs first and the skip-it is taken only if it succeeded,
// so a refused power-up costs nothing. On the advert way the grant is not called here; only the
// reward type is handed on.
void PowerUpController::Pay(bool (PowerUpController::*grant)(), int adType) {
    ResourceManager* rm = ResourceManager::Instance();
    if (rm && rm->HaveSkipIt()) {
        if ((this->*grant)()) rm->DeductSkipITs();
        return;
    }
    if (AdsManager* ads = AdsManager::Instance()) ads->ShowRewardedAd(static_cast<RewardedTypes>(adType));
    else Log::Warning("KX >> PowerUpController: no ads manager for the advert");
}

// ---------------------------------------------------------------- buttons

void PowerUpController::JetPackBoosterOnButton() {
    SendDesign("UI:PowerUpBtns:JetpackBooster");
    // Tested before paying, so no advert is watched for a flight that cannot start.
    if (!CanGrant() || !HasJetpackDestination()) {
        Log::Info("KX >> Jetpack not available here");
        return;
    }
    Pay(&PowerUpController::GrantJetPack, static_cast<int>(RewardedTypes::JetpackPowerUpBtn));
}

void PowerUpController::ShieldBoosterOnButton() {
    SendDesign("UI:PowerUpBtns:ShieldBooster");
    if (!CanGrant()) return;
    Pay(&PowerUpController::GrantShield, static_cast<int>(RewardedTypes::ShieldPowerUpBtn));
}

void PowerUpController::SpeedBoosterOnButton() {
    SendDesign("UI:PowerUpBtns:SpeedBooster");
    if (!CanGrant()) return;
    Pay(&PowerUpController::GrantSpeed, static_cast<int>(RewardedTypes::SpeedPowerUpBtn));
}

// ---------------------------------------------------------------- grants

bool PowerUpController::GrantSpeed() {
    if (!CanGrant()) {
        Log::Warning("KX >> RewardSpeed: no player");
        return false;
    }
    // Shuts the strip and locks the buttons before the effect starts, so a second power-up cannot
    // be pressed on top of it.
    CloseForcefully();
    ShowIcon(speedIcon);
    UIController::Instance()->SpeedBooster();
    return true;
}

bool PowerUpController::GrantShield() {
    // The player first: switching hazards off for nobody would leave them off.
    if (!CanGrant()) {
        Log::Warning("KX >> RewardShield: no player");
        return false;
    }
    CloseForcefully();
    ShowIcon(shieldIcon);
    EnableDisableAllDamagesInEnvir(false);
    UIController::Instance()->ShieldBooster();
    return true;
}

bool PowerUpController::GrantJetPack() {
    // Used for the log line only, where -1 means the saved milestone has no jetpack entry; the
    // destination is looked up separately.
    const int m = GetCurrentJetpackMilestonePoint();
    Log::Info("KX >> RewardJetpack {}", m);
    if (!CanGrant()) return false;
    Transform* destination = JetpackDestination(true);
    if (!destination) return false;  // nothing flies, nothing is locked
    CloseForcefully();
    ShowIcon(jetPackIcon);
    UIController::Instance()->JetpackBtnClick(destination);
    return true;
}

// ---------------------------------------------------------------- jetpack destinations

const JetPackPowerUpHandler* PowerUpController::EntryFor(int milestone) const {
    // The first match wins. The pointer leads into the vector, so it must not be kept across a
    // change to the list.
    for (const auto& e : jetPackPowerUps)
        if (e.milestoneIndex == milestone) return &e;
    return nullptr;
}

int PowerUpController::GetCurrentJetpackMilestonePoint() const {
    const int m = SaveManager::GetMilestone();
    return EntryFor(m) ? m : -1;
}

// Picks the checkpoint for the saved milestone, or null when there is no entry, an empty list or
// an unset slot. An index outside the list counts as 0: with three checkpoints, index 5 gives the
// first. Only with repairIndex is the stored index corrected and logged.
Transform* PowerUpController::JetpackDestination(bool repairIndex) {
    const JetPackPowerUpHandler* e = EntryFor(SaveManager::GetMilestone());
    if (!e || e->checkPoints.empty()) return nullptr;
    const int n = static_cast<int>(e->checkPoints.size());
    int i = jetpackIndex;
    if (i < 0 || i >= n) {
        if (repairIndex) {
            Log::Error("KX >> {} jetpackIndex is greater", jetpackIndex);
            jetpackIndex = 0;
        }
        i = 0;
    }
    return e->checkPoints[i].Get();
}

bool PowerUpController::HasJetpackDestination() const {
    // The cast is sound because passing false leaves jetpackIndex unwritten; it also keeps the
    // per-frame check from filling the log.
    return const_cast<PowerUpController*>(this)->JetpackDestination(false) != nullptr;
}

void PowerUpController::IncreaseJetpackIndex() {
    ++jetpackIndex;
    const JetPackPowerUpHandler* e = EntryFor(SaveManager::GetMilestone());
    // Wraps to the start: three checkpoints give 0, 1, 2, then 0 again. Without an entry the index
    // is simply 0.
    if (!e || jetpackIndex >= static_cast<int>(e->checkPoints.size())) jetpackIndex = 0;
}

// ---------------------------------------------------------------- strip

bool PowerUpController::StripOpen() const { return dragLine && dragLine->gameObject->ActiveInHierarchy(); }

void PowerUpController::OpenClosePowerUpPanel() {
    if (!dragLine) return;
    // The strip stays active while it slides shut, so a press during the close starts another
    // close from where it is and does not reopen it.
    if (StripOpen()) {
        // The buttons go off directly, leaving locked_ alone, so the lock from before the slide
        // can be restored at its end.
        ApplyButtons(false);
        closing_ = true;
        DragLineAnimation(closeDragLineThreshold, [this] {
            closing_ = false;
            // Back to the lock the buttons had: a running power-up keeps them locked.
            ApplyButtons(!locked_);
            if (dragLine) dragLine->gameObject->SetActive(false);
        });
    } else {
        DragLineAnimation(0.0f);
    }
}

void PowerUpController::DragLineAnimation(float target, std::function<void()> onComplete) {
    if (!dragLine) return;
    if (dragTween_.IsActive()) {
        dragTween_.Kill();
        // A new slide without a callback replaces a close whose callback will not come, so the
        // closing state is ended here. A close that replaces a close keeps it, since its own
        // callback will end it.
        if (closing_ && !onComplete) {
            closing_ = false;
            ApplyButtons(!locked_);
        }
    }
    dragLine->gameObject->SetActive(true);
    Rebuild(dragLine.Get());
    // Starts from the padding as it is now, so a slide interrupted halfway goes on from there
    // without a jump.
    dragValue_ = static_cast<float>(dragLine->padding.left);
    Ref<ui::HorizontalLayoutGroup> line = dragLine;
    dragTween_ = Tweens::Float(dragValue_, target, duration, [this, line](float v) {
                     dragValue_ = v;
                     if (!line) return;
                     // Padding is a whole number while the tween value is not: 2.5 becomes 2 and
                     // 3.5 becomes 4. The exact value stays in dragValue_.
                     line->padding.left = static_cast<int>(std::nearbyint(v));  // halves to even
                     Rebuild(line.Get());
                 })
                     .SetEase(easeDraging)
                     .SetTarget(this)
                     .OnComplete([line, done = std::move(onComplete)] {
                         // The callback may hide the strip, so the final layout pass comes after
                         // it.
                         if (done) done();
                         Rebuild(line.Get());
                     });
    if (dragLine->gameObject->GetComponent<ui::RectTransform>()) dragLine->SetLayoutHorizontal();
}

// Shuts the strip in one step, without a slide, and leaves the buttons locked until
// PowerUpInteractable(true) is called.
void PowerUpController::CloseForcefully() {
    PowerUpInteractable(false);
    if (dragTween_.IsActive()) dragTween_.Kill();
    // The killed slide can no longer clear this flag; left set, it would hold back the next
    // unlock.
    closing_ = false;
    if (!dragLine) return;
    // Shut: the next opening slides out again from the closed place.
    dragLine->padding.left = static_cast<int>(std::nearbyint(closeDragLineThreshold));
    dragValue_ = closeDragLineThreshold;
    dragLine->gameObject->SetActive(false);
}

// The registered strings are separate from the C++ names, so renaming a method does not change the
// name it is registered under.
ENGINE_REGISTER_TYPE(PowerUpController)
    .Method("OpenClosePowerUpPanel", &PowerUpController::OpenClosePowerUpPanel)
    .Method("JetPackBoosterOnButton", &PowerUpController::JetPackBoosterOnButton)
    .Method("ShieldBoosterOnButton", &PowerUpController::ShieldBoosterOnButton)
    .Method("SpeedBoosterOnButton", &PowerUpController::SpeedBoosterOnButton)
    .Method("RewardJetPack", &PowerUpController::RewardJetPack)
    .Method("RewardShield", &PowerUpController::RewardShield)
    .Method("RewardSpeed", &PowerUpController::RewardSpeed)
    .Method("PowerUpInteractable", &PowerUpController::PowerUpInteractable)
    .Method("EnableDisableAllDamagesInEnvir", &PowerUpController::EnableDisableAllDamagesInEnvir)
    .Method("IncreaseJetpackIndex", &PowerUpController::IncreaseJetpackIndex)
    .Method("ResetJetpackIndex", &PowerUpController::ResetJetpackIndex)
    .Method("CloseForcefully", &PowerUpController::CloseForcefully);

}  // namespace game

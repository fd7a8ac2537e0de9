/*
 * Wraps small calls on objects, texts and the SoundManager and EventManager singletons so that
 * panel code can make them without null checks of its own. The singletons are looked up on every
 * call and no pointer is kept.
 */
#include "game/economy/EconomyCommon.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "game/core/SoundManager.h"
#include "game/core/SoundsSO.h"
#include "game/services/EventManager.h"

namespace game::economy {

void Show(engine::GameObject* go, bool on) {
    if (go) go->SetActive(on);
}

void SetText(engine::ui::Text* t, const std::string& s) {
    if (t) t->SetText(s);
}

void PlayClick() {
    SoundManager* sm = SoundManager::Instance();
    if (sm && sm->Sounds) sm->PlayEffect(sm->Sounds->ClickSound.Get());
}

void PlayUpgrade() {
    SoundManager* sm = SoundManager::Instance();
    if (sm && sm->Sounds) sm->PlayEffect(sm->Sounds->UpgradeSound.Get());
}

void SendDesign(const std::string& name) {
    // The prefix goes as a separate argument, so callers pass just the rest, such as
    // "MainMenu:Shop:WatchAdCoin".
    if (EventManager* em = EventManager::Instance()) em->SendDesignEvent("Gameplay:", name);
}

bool ActiveInHierarchy(engine::GameObject* go) { return go && go->ActiveInHierarchy(); }

}  // namespace game::economy

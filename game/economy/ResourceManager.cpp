/*
 * Holds the coin and skip-it balances in memory, loading them from SaveManager at start. Each
 * change updates the total, writes it to the store and invokes the matching event, which lets
 * panels refresh themselves. The order of the last two steps differs between the currencies,
 * because HaveSkipIt reads the store while coin listeners read the total.
 */
#include "game/economy/ResourceManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/UIParticle.h"
#include "game/core/SaveManager.h"
#include <algorithm>

namespace game {

void ResourceManager::VisitFields(engine::FieldVisitor& v) {
    GenericSingleton::VisitFields(v);
    v("StartingCoins", StartingCoins);
    v("testCoins", testCoins);
    v("coinParticle", coinParticle);
    v("skipItParticle", skipItParticle);
}

void ResourceManager::OnStart() {
    totalCoins = SaveManager::GetCoins();
    // With 200 stored and StartingCoins at 1000 the total is 1200; adding 50 then saves 1250, test
    // coins included.
    if (testCoins) totalCoins += StartingCoins;  // memory only until the next coin change
    OnUpdateCoins.Invoke();
    totalSkipIts = SaveManager::GetSkipIts();
    OnUpdateSkipIts.Invoke();
}

// Coins: the event first, then the store (coin listeners read totalCoins).
void ResourceManager::AddCoins(int amount) {
    totalCoins += amount;
    OnUpdateCoins.Invoke();
    SaveManager::SaveCoins(totalCoins);
}

void ResourceManager::DeductCoins(int amount) {
    // Stops at zero: taking 50 from 30 leaves 0. The caller gets no sign of a shortfall, so it
    // must compare the price first, as UpgradesHandler does.
    totalCoins = std::max(0, totalCoins - amount);
    OnUpdateCoins.Invoke();
    SaveManager::SaveCoins(totalCoins);
}

void ResourceManager::SetCoins(int amount) {
    totalCoins = amount;
    OnUpdateCoins.Invoke();
    SaveManager::SaveCoins(totalCoins);
}

// Skip-its: the store first (listeners ask HaveSkipIt, which reads the store).
void ResourceManager::AddSkipITs(int amount) {
    totalSkipIts += amount;
    SaveManager::SaveSkipIts(totalSkipIts);
    OnUpdateSkipIts.Invoke();
}

void ResourceManager::DeductSkipITs() {
    // There is no floor here, so call this only after HaveSkipIt has returned true.
    totalSkipIts -= 1;
    SaveManager::SaveSkipIts(totalSkipIts);
    OnUpdateSkipIts.Invoke();
}

bool ResourceManager::HaveSkipIt() const { return SaveManager::GetSkipIts() > 0; }

static void PlayBurst(engine::ui::UIParticle* p) {
    if (!p) return;
    // The direct parent is switched on before playing, so the burst doesn't start under a hidden
    // parent; it isn't switched off again here.
    if (engine::Transform* parent = p->transform->Parent()) parent->gameObject->SetActive(true);
    p->Play();
}

void ResourceManager::CoinParticle() { PlayBurst(coinParticle.Get()); }
void ResourceManager::SkipItParticle() { PlayBurst(skipItParticle.Get()); }

ENGINE_REGISTER_TYPE(ResourceManager)
    .Method("AddCoins", &ResourceManager::AddCoins)
    .Method("DeductCoins", &ResourceManager::DeductCoins)
    .Method("SetCoins", &ResourceManager::SetCoins)
    .Method("AddSkipITs", &ResourceManager::AddSkipITs)
    .Method("DeductSkipITs", &ResourceManager::DeductSkipITs)
    .Method("CoinParticle", &ResourceManager::CoinParticle)
    .Method("SkipItParticle", &ResourceManager::SkipItParticle)
    .Method("UpdateCoins", &ResourceManager::UpdateCoins)
    .Method("UpdateSkipIts", &ResourceManager::UpdateSkipIts);

}  // namespace game

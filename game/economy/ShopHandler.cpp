/*
 * Switches between shop tabs and runs the advert offers in two separate steps. The Purchase
 * methods report the press and ask AdsManager for a rewarded advert, tagged with the kind of
 * reward. The wallet is changed only in CoinsReward and SkipItReward, which add the amounts
 * through ResourceManager and play its particle bursts.
 */
#include "game/economy/ShopHandler.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "game/economy/EconomyCommon.h"
#include "game/economy/ResourceManager.h"
#include "game/services/AdsManager.h"

using namespace engine;

namespace game {

using economy::Show;

void ShopHandler::VisitFields(FieldVisitor& v) {
    GenericSingleton::VisitFields(v);
    v("shopSubPanels", shopSubPanels);
}

// Puts each tab in its closed state, which leaves no sub-panel open.
void ShopHandler::PanelDisable() {
    for (auto& tab : shopSubPanels) {
        Show(tab.activated.Get(), false);
        Show(tab.deActivated.Get(), true);
        Show(tab.shopSubPanel.Get(), false);
    }
}

void ShopHandler::EnablePanel(int index) {
    // Checked before the list is indexed: with 3 tabs, 0 to 2 pass, and anything else is logged
    // without a sound or an event.
    if (index < 0 || index >= static_cast<int>(shopSubPanels.size())) {
        Log::Warning(fmt::format("KX >> Shop has no tab {}", index));
        return;
    }
    economy::PlayClick();
    economy::SendDesign("MainMenu:Shop:" + shopSubPanels[index].shopPaneName);
    // Closes the earlier tab's page first, so that it doesn't stay open beside the new one.
    PanelDisable();
    ShopPanelData& tab = shopSubPanels[index];
    Show(tab.shopSubPanel.Get(), true);
    Show(tab.activated.Get(), true);
    Show(tab.deActivated.Get(), true);
}

void ShopHandler::PurchaseCoinsOnAd() {
    economy::SendDesign("MainMenu:Shop:WatchAdCoin");
    economy::PlayClick();
    // Only requests the advert; no coins are added at this point.
    if (AdsManager* ads = AdsManager::Instance()) ads->ShowRewardedAd(RewardedTypes::CoinShopReward);
}

void ShopHandler::PurchaseSkipITOnAd() {
    economy::SendDesign("MainMenu:Shop:WatchAdSkipIts");
    economy::PlayClick();
    if (AdsManager* ads = AdsManager::Instance()) ads->ShowRewardedAd(RewardedTypes::SkipItShopReward);
}

void ShopHandler::CoinsReward() {
    ResourceManager* w = ResourceManager::Instance();
    // Without a wallet the reward is dropped, not kept for later.
    if (!w) return;
    w->AddCoins(CoinsPerAd);
    w->CoinParticle();
}

void ShopHandler::SkipItReward() {
    ResourceManager* w = ResourceManager::Instance();
    if (!w) return;
    w->SkipItParticle();
    w->AddSkipITs(SkipItsPerAd);
}

ENGINE_REGISTER_TYPE(ShopHandler)
    .Method("EnablePanel", &ShopHandler::EnablePanel)
    .Method("PanelDisable", &ShopHandler::PanelDisable)
    .Method("PurchaseCoinsOnAd", &ShopHandler::PurchaseCoinsOnAd)
    .Method("PurchaseSkipITOnAd", &ShopHandler::PurchaseSkipITOnAd)
    .Method("CoinsReward", &ShopHandler::CoinsReward)
    .Method("SkipItReward", &ShopHandler::SkipItReward);

}  // namespace game

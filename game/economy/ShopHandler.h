#pragma once
// ShopHandler: the shop's tabs and its two advert offers — 100 coins or 2 skip-its for
// one rewarded advert (always an advert, whatever skip-its the player owns).
#include "engine/core/Ref.h"
#include "game/core/GenericSingleton.h"
#include <string>
#include <vector>

namespace game {

struct ShopPanelData {
    std::string shopPaneName;
    engine::Ref<engine::GameObject> activated, deActivated, shopSubPanel;
    void VisitFields(engine::FieldVisitor& v) {
        v("shopPaneName", shopPaneName);
        v("activated", activated);
        v("deActivated", deActivated);
        v("shopSubPanel", shopSubPanel);
    }
};

class ShopHandler : public GenericSingleton<ShopHandler> {
    ENGINE_COMPONENT(ShopHandler)

public:
    static constexpr int CoinsPerAd = 100;
    static constexpr int SkipItsPerAd = 2;

    std::vector<ShopPanelData> shopSubPanels;

    void VisitFields(engine::FieldVisitor& v) override;

    void EnablePanel(int index);
    void PanelDisable();
    void PurchaseCoinsOnAd();
    void PurchaseSkipITOnAd();
    void CoinsReward();
    void SkipItReward();
};

}  // namespace game

#pragma once
// CustomizationHandler: the outfit panel — one card per outfit in three categories (shirt
// and jeans, gloves, shoes). It previews a tapped card on the menu character, refreshes
// the cards and announces a change of the worn outfit; the character follows its events.
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "game/core/GenericSingleton.h"
#include "game/economy/OutfitBoostSO.h"
#include <string>
#include <vector>

namespace engine::ui {
class Text;
}

namespace game {

class PlayerMainMenu;

// One outfit card.
class CostumeUI : public engine::Behaviour {
    ENGINE_COMPONENT(CostumeUI)

public:
    using GO = engine::Ref<engine::GameObject>;
    int OutfitIndex = 0;
    bool canChangeInMaterial = true;
    engine::Ref<OutfitBoostSO> outfitDetails;
    GO Selected, Hover, Use, AdBtn, BuyBtn, LockedIcon;
    engine::Ref<engine::ui::Text> outfitCost, adCount;
    int AdCount = 0;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    void UpdateUI();
    void CheckForCoins();
    void BuyBtnClick();
    void AdBtnClick();
    void CostumeReward();
    void BuyOutfitReward();
    void UseBtnClick();
    // The card's tap: preview it on the menu character.
    void SelectClick();
    static std::string RemoveSpecialCharacters(const std::string& input);

private:
    bool Unlocked() const;
    void Unlock();
    void Wear();
    bool subscribed_ = false;
};

class CustomizationHandler : public GenericSingleton<CustomizationHandler> {
    ENGINE_COMPONENT(CustomizationHandler)

public:
    using GO = engine::Ref<engine::GameObject>;
    std::vector<engine::Ref<CostumeUI>> shirtJeans, gloves, shoes;
    GO CustomizationPanel;
    engine::Event<> OnSelectShirtJeans, OnSelectGloves, OnSelectShoes;
    GO CustomizationPanelInside;
    engine::Ref<PlayerMainMenu> playerObject;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;

    void EnableCustomizationPanel();
    void DisableCustomization();
    void SelectShirtJeans(int index);
    void SelectGloves(int index);
    void SelectShoes(int index);
    void UpdateShirt();
    void UpdateGloves();
    void UpdateShoes();
    void BuyShirtJeansOnReward();

    // Stores the worn card of a category, refreshes the category and previews it.
    void WearOutfit(CostumeCategory category, int index);
    static int WornIndex(CostumeCategory category);
    // The card of a category at a position, or null.
    CostumeUI* Card(CostumeCategory category, int index) const;

    // The shirt-and-jeans card that a daily reward's outfit day grants.
    static constexpr int RewardShirtIndex = 2;
};

}  // namespace game

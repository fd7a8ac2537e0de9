// The character's stats follow an upgrade at once and carry the worn outfits' boosts,
// with the shipped stat and outfit data.
#include "EconomyFixture.h"
#include "game/core/SaveManager.h"
#include "game/economy/CustomizationHandler.h"
#include "game/economy/UpgradesHandler.h"
#include "game/gameplay/PlayerHandler.h"
#include <set>

using namespace engine;
using namespace game;

namespace {
// Loads a shipped asset as type T. A fatal gtest assertion cannot be used in a function that
// returns a value, so a failure is recorded and null is returned to the caller.
template <class T>
T* Shipped(const std::string& name) {
    std::string error;
    auto* a = dynamic_cast<T*>(AssetDatabase::Get().LoadAsset(name, &error));
    EXPECT_NE(a, nullptr) << name << ": " << error;
    return a;
}
}  // namespace

TEST_F(EconomyTest, TheCharacterFollowsAnUpgradeAtOnceWithItsOutfitsBoosts) {
    Wallet(100, 0);
    // Both handlers are created and started before the player, whose stats then have to move with
    // their upgrade and outfit events.
    auto* up = Make("Upgrades")->AddComponent<UpgradesHandler>();
    up->speedData = Shipped<PlayerStatSO>("SpeedStat");
    up->staminaData = Shipped<PlayerStatSO>("StaminaStat");
    up->maneuverabilityData = Shipped<PlayerStatSO>("ManeuverabilityStat");
    auto* outfits = Make("Outfits")->AddComponent<CustomizationHandler>();
    Frame();

    GameObject* go = Make("Player");
    go->SetActive(false);
    auto* p = go->AddComponent<PlayerHandler>();
    // The player is given the same stat objects as the upgrades handler, so both read one table of
    // levels.
    p->moveSpeedStat = up->speedData;
    p->staminaStat = up->staminaData;
    p->maneuverabilityStat = up->maneuverabilityData;
    // Filled in index order, because the saved outfit index selects the entry in these lists.
    for (int i = 0; i < 5; ++i) {
        p->Shirts.emplace_back(Shipped<OutfitBoostSO>("OutfitShirt" + std::to_string(i)));
        p->Gloves.emplace_back(Shipped<OutfitBoostSO>("OutfitGlove" + std::to_string(i)));
        p->Shoes.emplace_back(Shipped<OutfitBoostSO>("OutfitShoe" + std::to_string(i)));
    }
    go->SetActive(true);
    Frame();

    auto speedAt = [&](int level) { return up->speedData->levels[level].StatValue; };
    // The boost is a percentage of the raw stat and is added to the scaled running speed, not
    // multiplied into it. A base of 10 with 15 percent gives 1.5 + 3 + 2.5 = 7.
    auto running = [](float base, float boostPercent) { return base * boostPercent / 100 + (base - 2) * 0.375f + 2.5f; };
    EXPECT_FLOAT_EQ(p->playerAttributes.SpeedValue, running(speedAt(0), 0));

    up->SpeedUpgrade(true);  // 100 coins for level 2
    EXPECT_EQ(wallet->totalCoins, 0);
    // No frame runs between the purchase and this check, so the new speed must be worked out
    // inside the call itself.
    EXPECT_FLOAT_EQ(p->playerAttributes.SpeedValue, running(speedAt(1), 0));

    // The Hi-Vis Jacket (+15 % speed) and the Checkered Skaters (+15 % speed, +5 % stamina).
    SaveManager::SetShirtJeansIndex(4);
    // The index was written straight to the save, so the event is raised by hand to make the
    // player read it again.
    outfits->OnSelectShirtJeans.Invoke();
    EXPECT_FLOAT_EQ(p->playerAttributes.SpeedValue, running(speedAt(1), 15));
    SaveManager::SetShoesIndex(4);
    outfits->OnSelectShoes.Invoke();
    // Boosts from different pieces are added before use: 15 + 15 counts as 30 percent of the base,
    // not as two increases in a row.
    EXPECT_FLOAT_EQ(p->playerAttributes.SpeedValue, running(speedAt(1), 30));
    const float stamina = up->staminaData->levels[0].StatValue;
    // Stamina is the plain stat plus its boosts, without the rescaling that speed gets. Two boosts
    // of 5 make 10 percent of the base, and the level is still the first.
    EXPECT_FLOAT_EQ(p->playerAttributes.StaminaValue, stamina + stamina * (5 + 5) / 100);

    // Every shipped outfit has its own price and look; card 0 of each category is owned.
    for (const char* prefix : {"OutfitShirt", "OutfitGlove", "OutfitShoe"}) {
        // A repeated name would be dropped by the set and leave fewer than five. Names must differ
        // because the saved unlock is keyed by them.
        std::set<std::string> names;
        for (int i = 0; i < 5; ++i) {
            OutfitBoostSO* o = Shipped<OutfitBoostSO>(prefix + std::to_string(i));
            names.insert(o->OutfitName);
            EXPECT_EQ(o->IsUnlockedByDefault, i == 0) << o->OutfitName;
            // Being free and being owned from the start go together: index 0 costs nothing,
            // indexes 1 to 4 must have a price.
            EXPECT_EQ(o->Cost > 0, i > 0) << o->OutfitName;
        }
        EXPECT_EQ(names.size(), 5u) << prefix;
    }
}

// Upgrades: prices and levels, the payment order (coins, else a skip-it, else an advert),
// the top level, a stale coin marker, and the character's stats following a purchase.
#include "EconomyFixture.h"
#include "game/core/SaveManager.h"
#include "game/economy/UpgradesHandler.h"

using namespace engine;
using namespace game;

namespace {

// Builds the whole upgrades panel in code, with round prices, so that each expected balance can be
// worked out by hand.
class UpgradesTest : public EconomyTest {
protected:
    // The scene objects of one stat's row. The raw pointers have no initial value; Row() fills
    // them before a test reads them.
    struct RowObjects {
        std::vector<Ref<GameObject>> pips;
        ui::Text *level, *cost;
        ui::Button* btn;
        GameObject *ad, *coin, *skipIt;
    };
    // The saved level is an index into this table, and the next purchase is priced by the entry
    // above it: at saved level 7 the price is that of entry 8, which is 800. The database owns the
    // stat.
    static PlayerStatSO* Stat(const std::string& name) {
        auto s = std::make_unique<PlayerStatSO>();
        // Costs of entries 1..9: 100, 200, ... 900; values 10, 11, ... 19.
        for (int i = 0; i < 10; ++i) s->levels.push_back({i + 1, 100 * i, 10.0f + i});
        return static_cast<PlayerStatSO*>(AssetDatabase::Get().Add(name, std::move(s)));
    }
    // The three payment markers sit under the buy button, which sits under the panel, so hiding
    // the panel hides them in the hierarchy while their own flags stay as they were.
    RowObjects Row(GameObject* panel, const std::string& name) {
        RowObjects r;
        GameObject* row = Child(panel, name);
        for (int i = 0; i < 10; ++i) r.pips.emplace_back(Child(row, "Pip" + std::to_string(i), false));
        r.level = Label(row, "Level");
        GameObject* b = Child(row, "Buy");
        r.btn = b->AddComponent<ui::Button>();
        r.cost = Label(b, "Cost");
        r.ad = Child(b, "Ad", false);
        r.coin = Child(b, "Coin", false);
        r.skipIt = Child(b, "SkipIt", false);
        return r;
    }
    void SetUpPanel(int coins, int skipIts) {
        Wallet(coins, skipIts);
        GameObject* go = Make("Upgrades");
        // Held inactive through the long wiring below, so the handler's start finds every
        // reference set.
        go->SetActive(false);
        up = go->AddComponent<UpgradesHandler>();
        panel = Child(go, "Panel", false);
        dot = Child(go, "Dot", false);
        speed = Row(panel, "Speed");
        stamina = Row(panel, "Stamina");
        maneuver = Row(panel, "Maneuver");
        up->UpgradesPanel = panel;
        up->dotIndicator = dot;
        up->speedLevels = speed.pips;
        up->staminaLevels = stamina.pips;
        up->maneuverabilityLevels = maneuver.pips;
        up->speedLevelText = speed.level;
        up->staminaLevelText = stamina.level;
        up->maneuverabilityLevelText = maneuver.level;
        up->speedCost = speed.cost;
        up->staminaCost = stamina.cost;
        up->maneuverabilityCost = maneuver.cost;
        up->speedBtn = speed.btn;
        up->staminaBtn = stamina.btn;
        up->maneuverabilityBtn = maneuver.btn;
        up->speedAd = speed.ad;
        up->staminaAd = stamina.ad;
        up->maneuverabilityAd = maneuver.ad;
        up->speedCoin = speed.coin;
        up->staminaCoin = stamina.coin;
        up->maneuverabilityCoin = maneuver.coin;
        up->speed_SkipIt = speed.skipIt;
        up->stamina_SkipIt = stamina.skipIt;
        up->maneuverability_SkipIt = maneuver.skipIt;
        // Each stat gets its own asset under its own name, so the three rows do not share a table.
        up->speedData = Stat("TestSpeed");
        up->staminaData = Stat("TestStamina");
        up->maneuverabilityData = Stat("TestManeuver");
        up->OnUpgradeSpeed.AddListener([this] { ++speedEvents; });
        go->SetActive(true);
        Frame();
    }
    // Lists the visible markers in the fixed order coin, advert, skip-it. Two markers shown at
    // once would read "CA" and fail the comparison, so one check covers both what is shown and
    // what is hidden.
    static std::string Markers(const RowObjects& r) {
        return std::string(r.coin->ActiveSelf() ? "C" : "") + (r.ad->ActiveSelf() ? "A" : "") +
               (r.skipIt->ActiveSelf() ? "S" : "");
    }
    UpgradesHandler* up = nullptr;
    GameObject *panel = nullptr, *dot = nullptr;
    RowObjects speed, stamina, maneuver;
    int speedEvents = 0;
};

}  // namespace

// The price is 100 throughout. 99 falls just short and 100 is just enough; the last case also
// holds a skip-it, which shows that coins are taken first.
TEST_F(UpgradesTest, PaymentFollowsTheWalletCoinsThenASkipItThenAnAdvert) {
    struct Case {
        int coins, skipIts;
        UpgradeStratgy strategy;
        const char* markers;
    } cases[] = {
        {0, 0, UpgradeStratgy::Ad, "A"},
        {99, 0, UpgradeStratgy::Ad, "A"},
        {0, 1, UpgradeStratgy::SkipIt, "S"},
        {100, 1, UpgradeStratgy::Coin, "C"},
    };
    SetUpPanel(0, 0);
    up->UpgradesPanelOpen();
    // Skip-its are brought to the case's number by adding the difference, then the coins are set.
    // The panel is not reopened between cases, so each new strategy has to come from these wallet
    // changes.
    for (const Case& c : cases) {
        // The open panel follows the wallet's events.
        wallet->AddSkipITs(c.skipIts - wallet->totalSkipIts);
        wallet->SetCoins(c.coins);
        EXPECT_EQ(up->SpeedStrategy, c.strategy) << c.coins << "/" << c.skipIts;
        EXPECT_EQ(up->StaminaStrategy, c.strategy);
        EXPECT_EQ(Markers(speed), c.markers);
        EXPECT_EQ(Markers(maneuver), c.markers);
        // The dot shows while a coin purchase is on offer in the open panel.
        EXPECT_EQ(dot->ActiveSelf(), c.strategy == UpgradeStratgy::Coin);
    }
    // Saved level 0 is shown as level 1, with one pip lit and entry 1's price.
    EXPECT_EQ(speed.level->text, "Level 1");
    EXPECT_EQ(speed.cost->text, "100");
    EXPECT_TRUE(speed.pips[0]->ActiveSelf());
    EXPECT_FALSE(speed.pips[1]->ActiveSelf());
    // With the panel hidden, the coin markers are hidden in the hierarchy: no dot.
    panel->SetActive(false);
    // The last case left the coin strategy in force, so the dot would be on if the handler looked
    // at the strategy alone.
    up->OnCheckCoins();
    EXPECT_FALSE(dot->ActiveSelf());
}

// The balance runs 2000 - 800 = 1200, then 1200 - 900 = 300. The second purchase reaches index 9,
// the last entry, where there is no next price to show.
TEST_F(UpgradesTest, CoinsBuyTheNextLevelAtItsPriceAndTheTopLevelHidesTheButton) {
    SetUpPanel(2000, 0);
    // Saved before the panel opens, because opening is what reads the level into the row.
    SaveManager::SetSpeedLevel(7);
    up->UpgradesPanelOpen();
    EXPECT_EQ(speed.cost->text, "800");  // entry 8
    up->SpeedUpgradeClick();
    EXPECT_EQ(wallet->totalCoins, 1200);
    EXPECT_EQ(SaveManager::GetSpeedLevel(), 8);
    EXPECT_EQ(speed.level->text, "Level 9");
    EXPECT_EQ(speed.cost->text, "900");
    EXPECT_EQ(speedEvents, 1);
    EXPECT_TRUE(Sent("MainMenu:UpgradePanel:SpeedBtnCoins"));

    up->SpeedUpgradeClick();
    EXPECT_EQ(wallet->totalCoins, 300);
    EXPECT_EQ(speed.level->text, "Level 10");
    EXPECT_FALSE(speed.btn->gameObject->ActiveSelf());
    for (auto& pip : speed.pips) EXPECT_TRUE(pip->ActiveSelf());

    // Nothing above the top: a late advert reward or another press sells nothing.
    AdvertPaysOut(RewardedTypes::SpeedUpgrade);
    // Both routes are tried at the top, the free reward and the coin purchase. The level, the
    // balance and the number of speed events must all stay where they were.
    up->SpeedUpgrade(true);
    EXPECT_EQ(SaveManager::GetSpeedLevel(), 9);
    EXPECT_EQ(wallet->totalCoins, 300);
    EXPECT_EQ(speedEvents, 2);
}

// Covers a marker that is out of date: the first click takes 100 of 250 and leaves 150, which is
// below the next price of 200 although the row still offers coins.
TEST_F(UpgradesTest, AStaleCoinMarkerSellsNothingBelowThePriceAndShowsTheRightPayment) {
    SetUpPanel(250, 1);
    up->UpgradesPanelOpen();
    ASSERT_EQ(up->SpeedStrategy, UpgradeStratgy::Coin);
    up->SpeedUpgradeClick();  // 100 of 250; the next price is 200
    // The wallet event ran against the old level, so the marker still says coins.
    EXPECT_EQ(up->SpeedStrategy, UpgradeStratgy::Coin);
    EXPECT_EQ(wallet->totalCoins, 150);
    up->SpeedUpgradeClick();
    EXPECT_EQ(wallet->totalCoins, 150);
    EXPECT_EQ(SaveManager::GetSpeedLevel(), 1);
    // The refused click checks the balance again against the current price and moves the row on to
    // the next way to pay, the skip-it in the wallet.
    EXPECT_EQ(up->SpeedStrategy, UpgradeStratgy::SkipIt);
    EXPECT_EQ(Markers(speed), "S");
}

TEST_F(UpgradesTest, ASkipItOrAnAdvertBuysALevelWithoutCoins) {
    SetUpPanel(50, 1);
    up->UpgradesPanelOpen();
    // Records the saved stamina level at the moment the skip-it count changes, which reveals the
    // order of the two steps.
    std::vector<int> levelWhenSkipItsChanged;
    wallet->OnUpdateSkipIts.AddListener([&] { levelWhenSkipItsChanged.push_back(SaveManager::GetStaminaLevel()); });
    up->StaminaUpgradeClick();
    EXPECT_EQ(SaveManager::GetStaminaLevel(), 1);
    EXPECT_EQ(wallet->totalSkipIts, 0);
    // A coin purchase works the other way round: there the wallet event still sees the old level.
    // Here the level rises first, so the event already finds the new one and the row is right
    // straight away.
    EXPECT_EQ(levelWhenSkipItsChanged, std::vector<int>{1}) << "the skip-it is spent after the level rose";
    EXPECT_EQ(up->StaminaStrategy, UpgradeStratgy::Ad);
    EXPECT_TRUE(Sent("MainMenu:UpgradePanel:StaminaBtnSkipIts"));

    up->StaminaUpgradeClick();  // no ads manager here: nothing is shown, nothing granted
    EXPECT_TRUE(Sent("MainMenu:UpgradePanel:StaminaBtnAd"));
    EXPECT_EQ(SaveManager::GetStaminaLevel(), 1);
    // The payout call plays the part of the finished advert; this, not the button press, is what
    // raises the level from 1 to 2.
    AdvertPaysOut(RewardedTypes::StaminaUpgrade);
    EXPECT_EQ(SaveManager::GetStaminaLevel(), 2);
    EXPECT_EQ(wallet->totalCoins, 50);
    EXPECT_EQ(stamina.level->text, "Level 3");

    // Without a skip-it the skip-it path spends nothing and grants nothing.
    up->SkipItStaminaUpgrade();
    // The method was called directly with an empty skip-it balance, so it has to check the balance
    // itself and not rely on the marker.
    EXPECT_EQ(SaveManager::GetStaminaLevel(), 2);
    EXPECT_EQ(wallet->totalSkipIts, 0);
}

TEST_F(UpgradesTest, TheDoubleStaminaRewardStopsAtTheTopLevel) {
    SetUpPanel(0, 0);
    // The reward adds two levels but stops at index 9: 0 becomes 2, 7 becomes 9, 8 gains a single
    // level and 9 stays.
    for (auto [from, to] : {std::pair{0, 2}, {7, 9}, {8, 9}, {9, 9}}) {
        SaveManager::SetStaminaLevel(from);
        up->Stamina2xRewardClick();
        EXPECT_EQ(Prefs::GetInt("StaminaLevel"), to) << from;
    }
    // A store written past the top (by an older build) reads as the top, with no price.
    Prefs::SetInt("StaminaLevel", 11);
    // The 11 was written straight to the store, past SaveManager. The last entry is index 9, so
    // there is no entry above it to price.
    EXPECT_EQ(up->GetStaminaCost(), 0);
    up->InitStamina();
    EXPECT_EQ(stamina.level->text, "Level 10");
    EXPECT_FALSE(stamina.btn->gameObject->ActiveSelf());
}

// Two openings followed by one closing must leave the panel following the wallet; the second
// closing ends it. Each close undoes one open, so calls have to come in pairs.
TEST_F(UpgradesTest, ClosingThePanelStopsFollowingTheWallet) {
    SetUpPanel(0, 0);
    up->UpgradesPanelOpen();
    up->UpgradesPanelOpen();
    up->UpgradesPanelClose();
    wallet->AddCoins(100);
    // The 100 coins just cover the first price, so the strategy can have changed only if the
    // wallet event still reached the handler.
    EXPECT_EQ(up->SpeedStrategy, UpgradeStratgy::Coin) << "one opening still follows";
    up->UpgradesPanelClose();
    wallet->DeductCoins(100);
    // With the balance back at 0, a handler that was still listening would have switched to the
    // advert.
    EXPECT_EQ(up->SpeedStrategy, UpgradeStratgy::Coin) << "closed: the strategy keeps its last value";
}

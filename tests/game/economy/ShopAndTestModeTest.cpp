// The shop's tabs and advert rewards; the hidden test mode's code, 4 s rule and reveal.
#include "EconomyFixture.h"
#include "engine/core/Log.h"
#include "game/economy/ShopHandler.h"
#include "game/ui/NotificationCanvas.h"

using namespace engine;
using namespace game;

// The shop needs no start hook here: the tabs are filled in by hand and its methods are called
// directly.
TEST_F(EconomyTest, ShopTabsShowOnePageAndAdvertsPayCoinsOrSkipIts) {
    Wallet(10, 0);
    auto* shop = Make("Shop")->AddComponent<ShopHandler>();
    GameObject* root = Make("Tabs");
    for (const char* name : {"Coins", "SkipIts", "Offers"})
        shop->shopSubPanels.push_back({name, Child(root, std::string(name) + "On"), Child(root, std::string(name) + "Off"),
                                       Child(root, std::string(name) + "Page")});
    shop->EnablePanel(1);
    // Opening tab 1 must switch its page and its active marker on and those of tabs 0 and 2 off.
    // The deActivated object stays on for all three tabs, the chosen one included.
    for (int i = 0; i < 3; ++i) {
        const ShopPanelData& t = shop->shopSubPanels[i];
        EXPECT_EQ(t.shopSubPanel->ActiveSelf(), i == 1) << i;
        EXPECT_EQ(t.activated->ActiveSelf(), i == 1) << i;
        EXPECT_TRUE(t.deActivated->ActiveSelf()) << i;
    }
    EXPECT_TRUE(Sent("MainMenu:Shop:SkipIts"));
    shop->EnablePanel(3);  // no such tab: nothing changes
    // Three tabs have indexes 0 to 2, so 3 is the first index past the end.
    EXPECT_TRUE(shop->shopSubPanels[1].shopSubPanel->ActiveSelf());

    shop->PurchaseCoinsOnAd();
    EXPECT_TRUE(Sent("MainMenu:Shop:WatchAdCoin"));
    // The press has already sent its analytics event, but the coins arrive with the payout: 10 +
    // 100 = 110, which is saved at once.
    AdvertPaysOut(RewardedTypes::CoinShopReward);
    EXPECT_EQ(wallet->totalCoins, 110);
    EXPECT_EQ(Prefs::GetInt("availableResourcesValue"), 110);
    shop->PurchaseSkipITOnAd();
    EXPECT_TRUE(Sent("MainMenu:Shop:WatchAdSkipIts"));
    AdvertPaysOut(RewardedTypes::SkipItShopReward);
    // One advert pays two skip-its, up from none.
    EXPECT_EQ(wallet->totalSkipIts, 2);
    EXPECT_TRUE(wallet->HaveSkipIt());
}

namespace {
// Adds an unlocker with its own settings and panel to the economy fixture, so the code under test
// is chosen by the test.
class TestModeTest : public EconomyTest {
protected:
    ItemsUnlocker* Unlocker(const std::string& code) {
        auto s = std::make_unique<TestModeSettings>();
        s->unlockCode = code;
        auto* settings = static_cast<TestModeSettings*>(AssetDatabase::Get().Add("TestMode" + code, std::move(s)));
        GameObject* go = Make("TestMode");
        // The unlocker must start with its settings in place, as it takes the code from them.
        go->SetActive(false);
        // Each call replaces this pointer, so after a second Unlocker() the checks look at the new
        // unlocker's panel and no longer at the first.
        panel = Child(go, "LevelPanel", false);
        auto* u = go->AddComponent<ItemsUnlocker>();
        u->settings = settings;
        u->levelPanel = panel;
        go->SetActive(true);
        Frame();
        return u;
    }
    // The gap also runs after the last digit. With a gap above four seconds even the final press
    // has been forgotten by the time this returns.
    void Press(ItemsUnlocker* u, std::initializer_list<int> digits, float gap = 1.0f) {
        for (int d : digits) {
            u->OnClickTestModeButton(d);
            Run(gap);
        }
    }
    GameObject* panel = nullptr;
};
}  // namespace

TEST_F(TestModeTest, TheCodeTypedWithLessThanFourSecondsBetweenPressesRevealsThePanel) {
    LogCapture log;
    ItemsUnlocker* u = Unlocker("929");
    EXPECT_EQ(u->nextMilestone, "929") << "the code comes from the settings";
    Press(u, {9, 2, 8});
    // The third digit completes a code of the right length, so this is the point where the
    // mismatch is logged, and just once.
    EXPECT_EQ(log.Count("KX >> Unlock Pswd not match"), 1u);
    Press(u, {9});  // four digits now: nothing matches until they are forgotten
    EXPECT_EQ(u->curretnString, "9289");
    Run(4.1f);
    EXPECT_EQ(u->curretnString, "");
    Press(u, {9, 2}, 4.1f);  // too slow: each press starts again
    EXPECT_EQ(u->curretnString, "");
    EXPECT_FALSE(panel->ActiveSelf());
    // The limit applies between neighbouring presses, not to the whole code: with gaps of 3.9 s
    // the first and third digits lie 7.8 s apart and still count together.
    Press(u, {9, 2, 9}, 3.9f);
    EXPECT_TRUE(panel->ActiveSelf());
    // The flag is static, so it survives the unlocker that set it; the next one relies on it to
    // show its panel without the code.
    EXPECT_TRUE(ItemsUnlocker::isUnlocked);
    EXPECT_EQ(log.Count("KX >> Test Mode"), 1u);
    // A new unlocker (the scene reloaded) shows its panel at once.
    Unlocker("929");
    EXPECT_TRUE(panel->ActiveSelf());
}

TEST_F(TestModeTest, TheShippedSettingsHoldTheCode) {
    std::string error;
    Asset* a = AssetDatabase::Get().LoadAsset("TestModeSettings", &error);
    // The cast gives null both for a missing asset and for one of another type, and the load error
    // is printed with the failure.
    auto* s = dynamic_cast<TestModeSettings*>(a);
    ASSERT_NE(s, nullptr) << error;
    EXPECT_EQ(s->unlockCode, "929");
}

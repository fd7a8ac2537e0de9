// The reward router: each entry point's purpose and remembered item, the receivers it
// hands rewards to (found by their registered type and method names), the remembered
// item's life, and purposes with no receiver.
#include "AdsFixture.h"
#include "engine/core/TypeRegistry.h"
#include "game/services/MonetizationController.h"

using namespace engine;
using namespace game;

namespace {

// A stand-in receiver with a plain and a flag-taking reward method.
class TestRewardReceiver : public Behaviour {
    ENGINE_COMPONENT(TestRewardReceiver)
public:
    // Counts the Grant calls, so a test can tell one delivery from two, and a zero proves that a
    // reward went elsewhere.
    int granted = 0;
    // Keeps the flag of each Upgrade call in order. One entry therefore shows both that a single
    // call arrived and which bool the route's text argument became.
    std::vector<bool> deductions;
    void Grant() { ++granted; }
    void Upgrade(bool canDeductCoins) { deductions.push_back(canDeductCoins); }
};
// A route holds only strings, so the type and its methods must be registered under exactly the
// names that the hand-made routes below use. A different spelling here would make Deliver return
// false.
ENGINE_REGISTER_TYPE(TestRewardReceiver)
    .Method("Grant", &TestRewardReceiver::Grant)
    .Method("Upgrade", &TestRewardReceiver::Upgrade);

// Adds one live controller to the advert fixture. Tests work on it from both ends: the Show calls
// are observed through ads->rewardType and the toast, while rewards are pushed in through
// ads->OnUserEarnedReward or straight into Deliver. Both halves share currentObjectInAd, so a test
// sets or clears it before any step that depends on it.
class MonetizationTest : public AdsTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        mc = Make("Monetization")->AddComponent<MonetizationController>();
        Step();
    }
    MonetizationController* mc = nullptr;
};

TEST_F(MonetizationTest, EachEntryPointAsksForItsPurposeAndRemembersItsItem) {
    GameObject* card = Make("Card");
    GameObject* pickup = Make("Pickup");
    struct Case {
        std::function<void()> call;
        RewardedTypes purpose;
        GameObject* remembered;
    } cases[] = {
        {[&] { mc->ShowReviveAd(); }, RewardedTypes::Revive, nullptr},
        {[&] { mc->ShowCoinRewardAd(); }, RewardedTypes::CoinReward, nullptr},
        {[&] { mc->ShowCostumeRewardAd(card); }, RewardedTypes::CostumeReward, card},
        {[&] { mc->ShowJetpackPowerupAd(pickup); }, RewardedTypes::PowerupJetpack, pickup},
        {[&] { mc->ShowPogostickPowerupAd(pickup); }, RewardedTypes::PowerupPogostick, pickup},
        {[&] { mc->ShowPowerupBoosterAd(pickup); }, RewardedTypes::PowerupBooster, pickup},
        {[&] { mc->ShowSpeedUpgradeAd(); }, RewardedTypes::SpeedUpgrade, nullptr},
        {[&] { mc->ShowStaminaUpgradeAd(); }, RewardedTypes::StaminaUpgrade, nullptr},
        {[&] { mc->ShowManeuverabilityUpgradeAd(); }, RewardedTypes::ManeuverabilityUpgrade, nullptr},
        {[&] { mc->ShowNextRewardAd(); }, RewardedTypes::DailyReward, nullptr},
    };
    for (const Case& c : cases) {
        // Without this reset a row could pass on what the row before left behind: the jetpack and
        // pogostick rows both expect pickup, so the second would succeed even if its call stored
        // nothing.
        mc->currentObjectInAd = {};
        ads->rewardType = RewardedTypes::None;
        // The same message is expected in each row, so the toast is emptied to prove that this
        // call wrote it.
        toast->SetText("");
        c.call();
        // The purpose must be recorded even though no advert can be shown.
        EXPECT_EQ(ads->rewardType, c.purpose) << RewardedTypeName(c.purpose);
        EXPECT_EQ(toast->text, "No Ad Available") << "no advert loaded in this test";
        EXPECT_EQ(mc->currentObjectInAd.Get(), c.remembered) << RewardedTypeName(c.purpose);
    }
}

TEST_F(MonetizationTest, EveryPurposeHasItsReceiver) {
    struct Expect {
        RewardedTypes purpose;
        const char* type;
        const char* method;
        const char* arg;
        bool onItem;
    } expected[] = {
        {RewardedTypes::CostumeReward, "CostumeUI", "CostumeReward", "", true},
        {RewardedTypes::CoinShopReward, "ShopHandler", "CoinsReward", "", false},
        {RewardedTypes::SkipItShopReward, "ShopHandler", "SkipItReward", "", false},
        {RewardedTypes::PowerupJetpack, "Powerup", "PowerupReward", "", true},
        {RewardedTypes::ManeuverabilityUpgrade, "UpgradesHandler", "ManeuverabilityUpgrade", "false", false},
        {RewardedTypes::SpeedUpgrade, "UpgradesHandler", "SpeedUpgrade", "false", false},
        {RewardedTypes::StaminaUpgrade, "UpgradesHandler", "StaminaUpgrade", "false", false},
        {RewardedTypes::PowerupPogostick, "Powerup", "PowerupReward", "", true},
        {RewardedTypes::PowerupBooster, "Powerup", "PowerupReward", "", true},
        {RewardedTypes::DailyReward, "DailyRewardManager", "ClaimRewardOnAd", "", false},
        {RewardedTypes::JetpackPowerUpBtn, "PowerUpController", "RewardJetPack", "", false},
        {RewardedTypes::ShieldPowerUpBtn, "PowerUpController", "RewardShield", "", false},
        {RewardedTypes::SpeedPowerUpBtn, "PowerUpController", "RewardSpeed", "", false},
    };
    const auto& routes = MonetizationController::Routes();
    // The thirteen expected purposes all differ, so equal sizes plus a match for each leave no
    // room for an extra or doubled route. The order of the routes does not matter, because they
    // are looked up by purpose.
    ASSERT_EQ(routes.size(), std::size(expected));
    for (const Expect& e : expected) {
        auto it = std::find_if(routes.begin(), routes.end(), [&](const auto& r) { return r.purpose == e.purpose; });
        // This has to stop the test, since the iterator is dereferenced next.
        ASSERT_NE(it, routes.end()) << RewardedTypeName(e.purpose);
        EXPECT_STREQ(it->receiverType, e.type);
        EXPECT_STREQ(it->method, e.method);
        EXPECT_STREQ(it->arg, e.arg);
        EXPECT_EQ(it->onRememberedItem, e.onItem) << RewardedTypeName(e.purpose);
    }
}

TEST_F(MonetizationTest, RewardsReachTheLiveManagerOrTheRememberedItemByName) {
    // A manager: the one on an active object wins over one on a hidden object.
    GameObject* hidden = Make("Hidden");
    hidden->SetActive(false);
    // The hidden receiver is created before the live one, so a search that simply took the first
    // instance would be caught.
    auto* idle = hidden->AddComponent<TestRewardReceiver>();
    auto* live = Make("Live")->AddComponent<TestRewardReceiver>();
    const MonetizationController::RewardRoute toManager{RewardedTypes::SpeedUpgrade, "TestRewardReceiver", "Upgrade",
                                                        "false", false};
    EXPECT_TRUE(mc->Deliver(toManager));
    // One entry holding false means one call was made and the route's text "false" arrived as a
    // bool.
    EXPECT_EQ(live->deductions, std::vector<bool>{false});
    EXPECT_TRUE(idle->deductions.empty());

    // The remembered item, as its object or as the component itself.
    const MonetizationController::RewardRoute toItem{RewardedTypes::PowerupJetpack, "TestRewardReceiver", "Grant", "",
                                                     true};
    GameObject* pickup = Make("Pickup");
    auto* onPickup = pickup->AddComponent<TestRewardReceiver>();
    mc->currentObjectInAd = Ref<Object>(pickup);
    EXPECT_TRUE(mc->Deliver(toItem));
    // The reference now holds the component instead of its object, yet the same receiver is
    // reached and its count goes from 1 to 2.
    mc->currentObjectInAd = Ref<Object>(onPickup);
    EXPECT_TRUE(mc->Deliver(toItem));
    EXPECT_EQ(onPickup->granted, 2);
    // The live receiver also has Grant, so zero shows that a route for the remembered item does
    // not reach out to a manager as well.
    EXPECT_EQ(live->granted, 0);

    // No receiver: nothing happens, and the log says so.
    LogCapture log;
    // This object has no receiver on it. Delivery must fail even though a live receiver of the
    // right type exists elsewhere in the scene.
    mc->currentObjectInAd = Ref<Object>(Make("SomethingElse"));
    EXPECT_FALSE(mc->Deliver(toItem));
    mc->currentObjectInAd = {};
    EXPECT_FALSE(mc->Deliver(toItem));
    // Here the type is found but the method is not; in the next call the type name itself is
    // unknown. Both must return false.
    EXPECT_FALSE(mc->Deliver({RewardedTypes::SpeedUpgrade, "TestRewardReceiver", "NoSuchMethod", "", false}));
    EXPECT_FALSE(mc->Deliver({RewardedTypes::SpeedUpgrade, "NoSuchType", "Grant", "", false}));
    EXPECT_TRUE(log.Contains("KX >> Reward PowerupJetpack: no TestRewardReceiver to hand it to"));
    EXPECT_EQ(onPickup->granted, 2);
}

TEST_F(MonetizationTest, AnOutfitRewardClearsTheRememberedCardAPickupStaysAndUnknownPurposesDoNothing) {
    GameObject* item = Make("Item");
    mc->currentObjectInAd = Ref<Object>(item);
    ads->OnUserEarnedReward.Invoke(RewardedTypes::PowerupBooster);
    // The item is a bare object with no Powerup on it, so nothing can take the reward, and the
    // reference is still kept.
    EXPECT_EQ(mc->currentObjectInAd.Get(), item);
    ads->OnUserEarnedReward.Invoke(RewardedTypes::CostumeReward);
    EXPECT_EQ(mc->currentObjectInAd.Get(), nullptr);

    // The outfit reward has just cleared the reference. It is set again so that the check after
    // the skipped purposes has something to lose.
    mc->currentObjectInAd = Ref<Object>(item);
    for (int v : {0, 16, -1, 1000}) ads->OnUserEarnedReward.Invoke(static_cast<RewardedTypes>(v));
    // Revive and the double reward with no UI controller: skipped.
    ads->OnUserEarnedReward.Invoke(RewardedTypes::Revive);
    ads->OnUserEarnedReward.Invoke(RewardedTypes::CoinReward);
    EXPECT_EQ(mc->currentObjectInAd.Get(), item);

    // Once disabled the router hears nothing more.
    mc->SetEnabled(false);
    // A count of zero means disabling removed the controller's listener, and that nothing else was
    // listening to the event.
    EXPECT_EQ(ads->OnUserEarnedReward.Count(), 0u);
}

}  // namespace

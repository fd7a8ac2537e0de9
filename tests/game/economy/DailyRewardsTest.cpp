// Daily rewards: claims in order paced by claims, the countdown, the early claim for a
// skip-it or an advert, the cycle starting again, a moved device clock, stored dates that
// do not parse or lie too far ahead, and the outfit day once the outfit is owned.
#include "EconomyFixture.h"
#include "game/core/SaveManager.h"
#include "game/economy/CustomizationHandler.h"

using namespace engine;
using namespace game;

namespace {

constexpr int64_t kHour = 3600 * 1000LL;

class DailyRewardsTest : public EconomyTest {
protected:
    void SetUpPanel(int coins = 0, int skipIts = 0) {
        Wallet(coins, skipIts);
        GameObject* go = Make("DailyRewards");
        go->SetActive(false);
        m = go->AddComponent<DailyRewardManager>();
        m->DailyRewardPanel = Child(go, "Panel", false);
        GameObject* panel = m->DailyRewardPanel.Get();
        m->DailyRewardTimer = Label(panel, "Timer");
        m->rewardButton = Child(panel, "AdClaim", false);
        m->ClaimBtn = Child(panel, "Claim", false);
        for (int i = 0; i < 7; ++i) {
            GameObject* c = Child(panel, "Day" + std::to_string(i));
            auto* card = c->AddComponent<DailyReward>();
            card->DayIndex = i;
            card->RewardAmount = 100 * (i + 1);
            card->IsCostumeReward = i == 6;
            card->RewardClaimed = Child(c, "Claimed", false);
            card->RewardAmountUnclaimed = Child(c, "Amount", false);
            card->Locked = Child(c, "Locked", false);
            m->dailyRewards.emplace_back(card);
        }
        go->SetActive(true);
        Frame();
    }
    // An outfit panel whose shirt card 2 is the outfit of the outfit day.
    OutfitBoostSO* OutfitPanel() {
        auto o = std::make_unique<OutfitBoostSO>();
        o->OutfitName = "Trail";
        o->Cost = 1200;
        auto* outfit = static_cast<OutfitBoostSO*>(AssetDatabase::Get().Add("TestTrail", std::move(o)));
        auto* h = Make("Customization")->AddComponent<CustomizationHandler>();
        for (int i = 0; i < 3; ++i) {
            auto* card = Make("Shirt" + std::to_string(i))->AddComponent<CostumeUI>();
            card->OutfitIndex = i;
            if (i == 2) card->outfitDetails = outfit;
            h->shirtJeans.emplace_back(card);
        }
        Frame();
        return outfit;
    }
    // Real time passing: the device clocks and the countdown's real-time waits.
    void Pass(int64_t ms) {
        device.Pass(ms);
        Run(std::min<float>(ms / 1000.0f, 3.0f));
    }
    bool Claimable() const { return m->isClaim && m->ClaimBtn->ActiveSelf() && !m->rewardButton->ActiveSelf(); }
    bool Waiting() const {
        return !m->isClaim && m->rewardButton->ActiveSelf() && m->DailyRewardTimer->gameObject->ActiveSelf();
    }
    DailyReward* Card(int i) { return m->dailyRewards[i].Get(); }
    DailyRewardManager* m = nullptr;
};

}  // namespace

TEST_F(DailyRewardsTest, AClaimWaitsTwentyFourHoursWhateverTheDaysMissed) {
    SetUpPanel();
    m->SetUpCheck();
    EXPECT_EQ(Prefs::GetInt("ClaimDay", -1), 0);
    EXPECT_TRUE(Card(0)->RewardAmountUnclaimed->ActiveSelf());
    EXPECT_TRUE(Card(1)->Locked->ActiveSelf());
    EXPECT_TRUE(Claimable());

    device.Pass(250);
    m->ClaimRewardOnClick();  // at 10:00
    EXPECT_EQ(wallet->totalCoins, 100);
    EXPECT_EQ(Prefs::GetString("RewardCollectionDate"), "12/26/26 10:00:00");
    EXPECT_EQ(Prefs::GetInt("Claimed_0"), 1);
    EXPECT_EQ(Prefs::GetInt("ClaimDay"), 1);
    EXPECT_TRUE(Card(0)->RewardClaimed->ActiveSelf());
    EXPECT_TRUE(Sent("MainMenu:DailyReward:Claimed"));
    EXPECT_TRUE(Sent("MainMenu:DailyRewards:Day0:Collected"));
    EXPECT_TRUE(Waiting());
    EXPECT_EQ(m->DailyRewardTimer->text, "23:59:59");
    Pass(1000);
    EXPECT_EQ(m->DailyRewardTimer->text, "23:59:58");
    // A second press of the hidden claim button (a double click) pays nothing.
    m->ClaimRewardOnClick();
    EXPECT_EQ(wallet->totalCoins, 100);

    Pass(23 * kHour);
    m->SetUpCheck();
    EXPECT_TRUE(Waiting()) << "the main-menu check does not open the panel before 10:00";
    DailyRewardManager::MainMenuCheck();
    EXPECT_FALSE(m->DailyRewardPanel->ActiveSelf());

    Pass(5 * 24 * kHour);  // five days away
    DailyRewardManager::MainMenuCheck();
    EXPECT_TRUE(m->DailyRewardPanel->ActiveSelf());
    EXPECT_TRUE(Claimable());
    EXPECT_TRUE(Card(1)->RewardAmountUnclaimed->ActiveSelf());
    EXPECT_TRUE(Card(2)->Locked->ActiveSelf());
}

TEST_F(DailyRewardsTest, ACountdownThatEndsWhileOpenClaimsTheStoredDayOnce) {
    SetUpPanel();
    m->OpenDailyRewardPanel();
    m->ClaimRewardOnClick();
    Pass(24 * kHour - 2000);
    EXPECT_TRUE(Waiting());
    Pass(3000);  // the countdown runs out with the panel open
    EXPECT_TRUE(Claimable());
    m->todayIndex = 0;  // whatever the cached index says, the store names the card
    m->ClaimRewardOnClick();
    m->ClaimRewardOnClick();
    EXPECT_EQ(wallet->totalCoins, 100 + 200);
    EXPECT_EQ(Prefs::GetInt("ClaimDay"), 2);
}

TEST_F(DailyRewardsTest, ADeviceClockMovedForwardOrBackOpensNoClaimEarly) {
    SetUpPanel();
    m->OpenDailyRewardPanel();
    m->ClaimRewardOnClick();
    for (int64_t moved : {30 * 24 * kHour, -60 * 24 * kHour}) {
        device.wall += moved;
        Pass(kHour);
        m->SetUpCheck();
        EXPECT_TRUE(Waiting()) << moved;
    }
    Pass(22 * kHour + 60000);
    m->SetUpCheck();
    EXPECT_TRUE(Claimable());
}

TEST_F(DailyRewardsTest, AStoredDateThatDoesNotParseOrLiesTooFarAheadIsHandled) {
    SetUpPanel();
    for (const char* text : {"", "26.12.2026 10:00:00", "next tuesday"}) {
        Prefs::SetString("RewardCollectionDate", text);
        m->SetUpCheck();
        EXPECT_TRUE(Claimable()) << text;
    }
    // Day and month turned round by a change of language: months ahead counts as 24 h.
    Prefs::SetString("RewardCollectionDate", "06/12/27 10:00:00");
    m->SetUpCheck();
    EXPECT_TRUE(Waiting());
    EXPECT_EQ(Prefs::GetString("RewardCollectionDate"), "12/26/26 10:00:00");
    Pass(24 * kHour + 1000);
    m->SetUpCheck();
    EXPECT_TRUE(Claimable());
}

TEST_F(DailyRewardsTest, EarlyClaimsForASkipItOrAnAdvertAndTheCycleStartingAgain) {
    SetUpPanel(0, 1);
    OutfitBoostSO* outfit = OutfitPanel();
    m->OpenDailyRewardPanel();
    m->ClaimRewardOnClick();
    ASSERT_TRUE(Waiting());
    m->ClaimRewardAdClick();  // a skip-it
    EXPECT_EQ(wallet->totalSkipIts, 0);
    EXPECT_EQ(wallet->totalCoins, 100 + 200);
    EXPECT_TRUE(Sent("MainMenu:DailyReward:ClaimedSkipIts"));
    EXPECT_TRUE(Waiting()) << "a new 24-hour wait";
    for (int day = 2; day < 7; ++day) {
        m->ClaimRewardAdClick();  // no skip-it: an advert
        AdvertPaysOut(RewardedTypes::DailyReward);
    }
    EXPECT_TRUE(Sent("MainMenu:DailyReward:ClaimedAd"));
    EXPECT_EQ(wallet->totalCoins, 100 + 200 + 300 + 400 + 500 + 600);
    EXPECT_TRUE(outfit->IsUnlocked) << "the last card is the outfit day";
    EXPECT_EQ(Prefs::GetInt("TrailOutfitUnlocked"), 1);
    // The row starts again: marks and date gone, card 0 claimable at once.
    EXPECT_FALSE(Prefs::HasKey("RewardCollectionDate"));
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(Prefs::HasKey("Claimed_" + std::to_string(i)));
    EXPECT_EQ(Prefs::GetInt("ClaimDay"), 0);
    EXPECT_TRUE(Claimable());
    EXPECT_FALSE(m->DailyRewardTimer->gameObject->ActiveSelf());
    EXPECT_TRUE(Card(0)->RewardAmountUnclaimed->ActiveSelf());

    // Second time round the owned outfit is paid as its price in coins.
    const int before = wallet->totalCoins;
    m->ClaimRewardOnClick();
    for (int day = 1; day < 7; ++day) m->ClaimRewardOnAd();
    EXPECT_EQ(wallet->totalCoins, before + 100 + 200 + 300 + 400 + 500 + 600 + 1200);
}

TEST_F(DailyRewardsTest, WithoutStartingAgainTheRowEndsAndNothingMoreIsPaid) {
    SetUpPanel(0, 2);
    m->ResetAfter7Days = false;
    m->OpenDailyRewardPanel();
    for (int day = 0; day < 7; ++day) m->ClickReward(day);
    EXPECT_TRUE(m->allClaimed);
    EXPECT_FALSE(m->ClaimBtn->ActiveSelf());
    EXPECT_FALSE(m->rewardButton->ActiveSelf());
    const int coins = wallet->totalCoins;
    m->ClaimRewardAdClick();
    m->ClickReward(7);
    m->ClickReward(-1);
    EXPECT_EQ(wallet->totalSkipIts, 2) << "no skip-it spent on nothing";
    EXPECT_EQ(wallet->totalCoins, coins);
}

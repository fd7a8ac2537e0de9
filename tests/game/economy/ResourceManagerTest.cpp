// The wallet: balances, events, persistence order and the test bonus.
#include "support/EngineFixture.h"
#include "engine/prefs/Prefs.h"
#include "game/economy/ResourceManager.h"

using namespace engine;
using game::ResourceManager;

namespace {
// Builds the wallet itself instead of using EconomyTest, because these tests need listeners in
// place before the wallet starts.
class ResourceManagerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Prefs::OpenInMemory();
    }
    void TearDown() override {
        EngineTest::TearDown();
        Prefs::Close();
    }
    // A wallet whose start hook has run, with counters on both events.
    ResourceManager* Wallet(bool testCoins = false, int starting = 0) {
        GameObject* go = Make("Wallet");
        // Inactive until the settings and listeners are in place: the start hook reads the test
        // bonus and raises both events, and would otherwise be missed.
        go->SetActive(false);
        auto* w = go->AddComponent<ResourceManager>();
        w->testCoins = testCoins;
        w->StartingCoins = starting;
        w->OnUpdateCoins.AddListener([this] { ++coinEvents; });
        // Asks the wallet from inside its own event. The recorded answer shows whether the count
        // had been saved before the listeners were called.
        w->OnUpdateSkipIts.AddListener([this, w] { skipItSeenInStore.push_back(w->HaveSkipIt()); });
        go->SetActive(true);
        Frame();
        return w;
    }
    int coinEvents = 0;
    std::vector<bool> skipItSeenInStore;
};
}  // namespace

// The three coin events are the start, the addition and the deduction. Taking 500 from 300 ends at
// 0, not at -200.
TEST_F(ResourceManagerTest, FirstLaunchRaisesBothEventsOnceAndDeductFloorsAtZero) {
    ResourceManager* w = Wallet();
    EXPECT_EQ(w->totalCoins, 0);
    EXPECT_EQ(coinEvents, 1);
    EXPECT_EQ(skipItSeenInStore.size(), 1u);
    w->AddCoins(300);
    w->DeductCoins(500);
    EXPECT_EQ(w->totalCoins, 0);
    // The default of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(Prefs::GetInt("availableResourcesValue", -1), 0);
    EXPECT_EQ(coinEvents, 3);
}

// Four events are expected: the start with 0 skip-its, the addition to 2, then the deductions to 1
// and 0. An event raised before saving would record the previous answer, for example false for the
// addition.
TEST_F(ResourceManagerTest, SkipItsArePersistedBeforeTheirEvent) {
    ResourceManager* w = Wallet();
    EXPECT_FALSE(w->HaveSkipIt());
    w->AddSkipITs(2);
    w->DeductSkipITs();
    EXPECT_EQ(w->totalSkipIts, 1);
    EXPECT_EQ(Prefs::GetInt("skipIts"), 1);
    w->DeductSkipITs();
    EXPECT_FALSE(w->HaveSkipIt());
    // Listeners asking the store during the event already see the new count.
    EXPECT_EQ(skipItSeenInStore, (std::vector<bool>{false, true, true, false}));
}

// 10 saved coins plus a bonus of 5000 give 5010 in memory while the store keeps 10. Adding one
// coin saves the whole balance, so 5011 is written and the bonus becomes permanent.
TEST_F(ResourceManagerTest, TestBonusStaysInMemoryUntilTheNextCoinChange) {
    Prefs::SetInt("availableResourcesValue", 10);
    ResourceManager* w = Wallet(true, 5000);
    EXPECT_EQ(w->totalCoins, 5010);
    EXPECT_EQ(Prefs::GetInt("availableResourcesValue"), 10);
    w->AddCoins(1);
    EXPECT_EQ(Prefs::GetInt("availableResourcesValue"), 5011);
}

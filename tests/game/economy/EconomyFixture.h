#pragma once
// A wallet, the reward router and the analytics facade on a fresh engine and an
// in-memory store, a hand-moved device clock behind the tamper-resistant clock, and
// helpers to build panel objects.
#include "support/EngineFixture.h"
#include "engine/prefs/Prefs.h"
#include "engine/serialize/AssetDatabase.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/economy/DailyRewardManager.h"
#include "game/economy/ItemsUnlocker.h"
#include "game/economy/ResourceManager.h"
#include "game/services/EventManager.h"
#include "game/services/MonetizationController.h"
#include "sdk/clock/SecureClock.h"
#include <memory>
#include <string>

struct FakeDevice {
    int64_t wall = 1798192800000LL;  // 2026-12-25 10:00:00 UTC
    int64_t boot = 100000;
    void Pass(int64_t ms) {
        wall += ms;
        boot += ms;
    }
};

class FakeSources final : public sdk::clock::TimeSources {
public:
    explicit FakeSources(FakeDevice& d) : d_(d) {}
    int64_t WallMs() override { return d_.wall; }
    int64_t BootMs() override { return d_.boot; }
    std::string BootId() override { return "boot"; }
    int64_t ZoneOffsetSeconds(int64_t) override { return 0; }

private:
    FakeDevice& d_;
};

class EconomyTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Prefs::OpenInMemory();
        sdk::clock::SecureClock::Get().Reset(std::make_unique<FakeSources>(device), "");
        game::DailyRewardManager::SetCulture(std::locale::classic());
        game::ItemsUnlocker::isUnlocked = false;
        analytics = Make("Analytics")->AddComponent<game::EventManager>();
        router = Make("Monetization")->AddComponent<game::MonetizationController>();
    }
    void TearDown() override {
        EngineTest::TearDown();
        engine::Prefs::Close();
        game::DailyRewardManager::SetCulture(std::nullopt);
        game::ItemsUnlocker::isUnlocked = false;
        // The fake device goes with the fixture.
        sdk::clock::SecureClock::Get().Reset(sdk::clock::DeviceSources(), "");
    }
    // The wallet, started with a balance.
    game::ResourceManager* Wallet(int coins = 0, int skipIts = 0) {
        engine::Prefs::SetInt("availableResourcesValue", coins);
        engine::Prefs::SetInt("skipIts", skipIts);
        wallet = Make("Wallet")->AddComponent<game::ResourceManager>();
        Frame();
        return wallet;
    }
    engine::GameObject* Child(engine::GameObject* parent, const std::string& name, bool active = true) {
        engine::GameObject* go = Make(name);
        go->transform->SetParent(parent->transform, false);
        go->SetActive(active);
        return go;
    }
    engine::ui::Text* Label(engine::GameObject* parent, const std::string& name) {
        return Child(parent, name)->AddComponent<engine::ui::Text>();
    }
    // An advert watched to the end: the ads manager's reward, as the router gets it.
    void AdvertPaysOut(game::RewardedTypes t) { router->OnUserRewardAvailable(t); }
    bool Sent(const std::string& designEvent) const { return analytics->WasSent("design:Gameplay:" + designEvent); }

    FakeDevice device;
    game::EventManager* analytics = nullptr;
    game::MonetizationController* router = nullptr;
    game::ResourceManager* wallet = nullptr;
};

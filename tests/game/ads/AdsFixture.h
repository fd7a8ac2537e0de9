#pragma once
// An ads manager on the local ad network with short latencies, the analytics facade, a
// notification canvas with its toast, and captures of the ad events and paid impressions
// the manager reports through its service slots.
#include "support/EngineFixture.h"
#include "engine/application/Application.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/prefs/Prefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/services/AdsManager.h"
#include "game/services/EventManager.h"
#include "game/ui/NotificationCanvas.h"
#include "sdk/ads/AdOverlay.h"
#include "sdk/ads/FullScreenAd.h"
#include "sdk/ads/MobileAds.h"
#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

class AdsTest : public EngineTest {
protected:
    struct Paid {
        std::string adapter;
        int64_t valueMicros;
        std::string adUnit;
        int adType;
    };

    void SetUp() override {
        EngineTest::SetUp();
        engine::Prefs::OpenInMemory();
        engine::Input::SetScreenSize(1920, 1080);
        engine::Application::ResetSettings();
        game::AdsManager::isStartI_AD_Dealy = false;
        game::AdsManager::isStartR_AD_Dealy = false;
        game::AdsManager::services = {};
        game::AdsManager::services.adEvent = [this](game::AdEventType t, game::AdEventAction a, const std::string& p) {
            adEvents.emplace_back(t, a, p);
        };
        game::AdsManager::services.paidImpression = [this](const std::string& adapter, const sdk::ads::AdValue& v,
                                                           const std::string& unit, int type) {
            paid.push_back({adapter, v.valueMicros, unit, type});
        };
        for (auto f : {sdk::ads::AdFormat::Interstitial, sdk::ads::AdFormat::Rewarded, sdk::ads::AdFormat::AppOpen,
                       sdk::ads::AdFormat::Banner})
            net.For(f).latency = 0.5;
        net.initLatency = 0.25;

        analytics = Make("Analytics")->AddComponent<game::EventManager>();
        engine::GameObject* canvasGo = Make("Canvas");
        canvas = canvasGo->AddComponent<game::NotificationCanvas>();
        engine::GameObject* toastGo = Make("Toast");
        toastGo->transform->SetParent(canvasGo->transform, false);
        toastGo->SetActive(false);
        toast = toastGo->AddComponent<engine::ui::Text>();
        canvas->noVideo = toastGo;
        canvas->toastText = toast;

        ads = Make("Ads")->AddComponent<game::AdsManager>();
        ads->iAdUnit = "unit/interstitial";
        ads->backfillIAdUnit = "unit/backfill";
        ads->rAdUnit = "unit/rewarded";
        ads->aoaAdUnit = "unit/app-open";
        ads->bannerAdUnit = "unit/banner";
    }
    void TearDown() override {
        engine::Time::SetTimeScale(1.0f);
        engine::AudioListener::SetPaused(false);
        EngineTest::TearDown();
        game::AdsManager::services = {};
        engine::Application::ResetSettings();
        engine::Prefs::Close();
    }

    // One frame (the network answers what falls due at its start), then the worker is idle.
    void Step(float dt = 1.0f / 60.0f) {
        Frame(dt);
        sdk::ads::MobileAds::WaitUntilIdle();
    }
    // Advert events take two frames: the client's own hand-over to the main thread, then
    // the manager's post to the next frame.
    void Settle() {
        Step();
        Step();
    }
    void Steps(float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += 1.0f / 60.0f) Step();
    }
    bool StepUntil(const std::function<bool()>& done, float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60.0f) {
            if (done()) return true;
            Step();
        }
        return done();
    }
    // Game time at which the design event first appears (-1 when it does not within `seconds`).
    float WhenSent(const std::string& entry, float seconds) {
        return StepUntil([&] { return analytics->WasSent(entry); }, seconds) ? engine::Time::Elapsed() : -1.0f;
    }
    size_t Sent(const std::string& entry) const {
        const auto& h = analytics->History();
        return static_cast<size_t>(std::count(h.begin(), h.end(), entry));
    }

    // Starts the network; returns the game time at which its initialisation was handled.
    float Init() {
        sdk::ads::MobileAds::UseSettings(net);
        ads->InitializeAdmob();
        return WhenSent("design:Mediation:Admob:Initialized", 5.0f);
    }
    // Loads the three full-screen formats the game keeps (without waiting out the schedule).
    void LoadAll() {
        sdk::ads::MobileAds::UseSettings(net);
        sdk::ads::MobileAds::SetRaiseAdEventsOnMainThread(true);
        game::AdsManager::isStartI_AD_Dealy = game::AdsManager::isStartR_AD_Dealy = true;
        ads->LoadInterstitialAd();
        ads->LoadBackfillInterstitialAd();
        ads->LoadRewardedAd();
        ASSERT_TRUE(StepUntil([&] { return ads->CanShowIAD() && ads->CanShowBackfillIAD() && ads->CanShowRewarded(); },
                              5.0f));
    }

    // Waits for the close button of the advert on screen (real time), or for its end, and presses it.
    void CloseAdvert(bool runToEnd) {
        sdk::ads::AdOverlay* o = sdk::ads::AdOverlay::Current();
        ASSERT_NE(o, nullptr) << "no advert on screen";
        engine::Ref<sdk::ads::AdOverlay> ref(o);
        ASSERT_TRUE(StepUntil([&] { return ref && (runToEnd ? ref->ReachedEnd() && ref->Closable() : ref->Closable()); },
                              60.0f));
        engine::Transform* close = ref->transform->Find("Close");
        ASSERT_NE(close, nullptr);
        close->gameObject->GetComponent<engine::ui::Button>()->Press();
    }

    bool HasAdEvent(game::AdEventType t, game::AdEventAction a, const std::string& p) const {
        return std::find(adEvents.begin(), adEvents.end(), std::make_tuple(t, a, p)) != adEvents.end();
    }

    game::AdsManager* ads = nullptr;
    game::EventManager* analytics = nullptr;
    game::NotificationCanvas* canvas = nullptr;
    engine::ui::Text* toast = nullptr;
    sdk::ads::AdSettings net;
    std::vector<std::tuple<game::AdEventType, game::AdEventAction, std::string>> adEvents;
    std::vector<Paid> paid;
};

// What the adverts cost a frame while nothing is on screen: the ads manager's frame and
// physics-step hooks (the interstitial timer, the reward check) and the ad client's pump
// of the main-thread executor, with every format loaded and the timer running.
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include "game/services/AdsManager.h"
#include "sdk/ads/MobileAds.h"
#include <benchmark/benchmark.h>

using namespace engine;

namespace {

// An engine whose ads manager holds an interstitial, a backfill and a rewarded advert,
// with the interstitial timer running.
struct IdleAds {
    Engine e;
    game::AdsManager* ads = nullptr;
    IdleAds() {
        Log::SetConsoleEnabled(false);
        Prefs::OpenInMemory();
        sdk::ads::AdSettings s;
        for (auto f : {sdk::ads::AdFormat::Interstitial, sdk::ads::AdFormat::Rewarded, sdk::ads::AdFormat::AppOpen,
                       sdk::ads::AdFormat::Banner})
            s.For(f).latency = 0;
        sdk::ads::MobileAds::UseSettings(s);
        sdk::ads::MobileAds::SetRaiseAdEventsOnMainThread(true);
        ads = GameObject::Create("Ads")->AddComponent<game::AdsManager>();
        ads->iAdUnit = "i";
        ads->backfillIAdUnit = "b";
        ads->rAdUnit = "r";
        game::AdsManager::isStartI_AD_Dealy = game::AdsManager::isStartR_AD_Dealy = true;
        ads->LoadInterstitialAd();
        ads->LoadBackfillInterstitialAd();
        ads->LoadRewardedAd();
        for (int i = 0; i < 20 && !(ads->CanShowIAD() && ads->CanShowBackfillIAD() && ads->CanShowRewarded()); ++i) {
            e.Frame(1.0f / 60.0f);
            sdk::ads::MobileAds::WaitUntilIdle();
        }
        ads->StartTimer();
        e.Frame(1.0f / 60.0f);
    }
    ~IdleAds() { Prefs::Close(); }
};

// The manager's share of one frame: its frame hook, one physics step and the client's pump.
void BM_AdsIdleFrameShare(benchmark::State& state) {
    IdleAds w;
    if (!w.ads->CanShowIAD() || !w.ads->timerRunning) state.SkipWithError("the adverts did not load");
    double t = w.e.clock.unscaledTime;
    for (auto _ : state) {
        w.ads->OnFrame();
        w.ads->OnPhysicsStep();
        sdk::ads::MobileAds::Pump(t);
        t += 1.0 / 60.0;
        benchmark::DoNotOptimize(w.ads->remaining);
    }
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AdsIdleFrameShare)->Unit(benchmark::kNanosecond);

// Whole engine frames with the idle manager, and without one, for comparison.
void BM_EngineFrameWithIdleAds(benchmark::State& state) {
    IdleAds w;
    for (auto _ : state) w.e.Frame(1.0f / 60.0f);
}
BENCHMARK(BM_EngineFrameWithIdleAds)->Unit(benchmark::kNanosecond);

void BM_EngineFrameWithoutAds(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    Engine e;
    GameObject::Create("Empty");
    for (auto _ : state) e.Frame(1.0f / 60.0f);
}
BENCHMARK(BM_EngineFrameWithoutAds)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();

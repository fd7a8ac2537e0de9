/*
 * Loads, shows and reloads full-screen and banner ads, and runs the countdown between
 * interstitials. For a full-screen ad, a scheduler sets a loading flag and delays the load; the
 * answer clears the flag, stores the ad and attaches its handlers. For interstitial, backfill and
 * rewarded ads, the close or failure handler then calls the scheduler again. SDK callbacks hold a
 * Ref to the manager, and many pass their work on through Post. Showing one of these three stores
 * the seconds left and raises the start event; its close raises the end event and settles whether
 * the countdown restarts or carries on.
 */
#include "game/services/AdsManager.h"
#include "engine/application/Application.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/prefs/Prefs.h"
#include "game/core/SaveManager.h"
#include "game/services/EventManager.h"
#include "game/ui/NotificationCanvas.h"
#include "sdk/ads/BannerView.h"
#include "sdk/ads/FullScreenAd.h"
#include "sdk/ads/MainThreadExecutor.h"
#include "sdk/ads/MobileAds.h"
#include <algorithm>
#include <cmath>

using namespace engine;
using sdk::ads::AdError;

namespace game {

namespace {

// Seconds left on the interstitial countdown, rounded up. Written just before an ad shows and read
// back by EnableTimer.
constexpr const char* kRemainingTimeKey = "RemainingTimeValue";

const char* B(bool b) { return b ? "True" : "False"; }

// With no event manager the event is dropped, not queued.
void Design(const std::string& name) {
    if (EventManager* em = EventManager::Instance()) em->SendDesignEvent("Admob:", name);
}

// The hooks in services are static, so they belong to no single manager. An unset hook is skipped.
void AdEvent(AdEventType type, AdEventAction action, const std::string& placement) {
    if (AdsManager::services.adEvent) AdsManager::services.adEvent(type, action, placement);
}

void SubscribeRevenue(sdk::ads::FullScreenAd& ad, const std::string& adUnit) {
    if (AdsManager::services.impressionRevenue) AdsManager::services.impressionRevenue(ad, adUnit);
}

// A load also counts as failed when it brings neither ad nor error; the fixed text covers that
// case.
std::string ErrorText(const AdError* e) { return e ? e->message : std::string("no ad returned"); }

// A started second counts as a whole one: 4.2 gives 5 and 10.01 gives 11.
int RoundUp(float v) { return static_cast<int>(std::ceil(v)); }

}  // namespace

// A value without a name in the enum table comes out as its number, so the placement text can
// still be told apart.
std::string RewardedTypeName(RewardedTypes t) {
    const char* n = engine::EnumNames<RewardedTypes>::Get()->NameOf(static_cast<int>(t));
    return n ? std::string(n) : std::to_string(static_cast<int>(t));
}

const char* AdEventActionName(AdEventAction a) {
    switch (a) {
        case AdEventAction::Request: return "Request";
        case AdEventAction::Loaded: return "Loaded";
        case AdEventAction::Show: return "Show";
        case AdEventAction::FailedShow: return "FailedShow";
    }
    return "Unknown";
}

AdsManager::AdsManager() = default;
AdsManager::~AdsManager() = default;

void AdsManager::VisitFields(FieldVisitor& v) {
    GenericSingleton::VisitFields(v);
    v("iAdUnit", iAdUnit);
    v("backfillIAdUnit", backfillIAdUnit);
    v("rAdUnit", rAdUnit);
    v("aoaAdUnit", aoaAdUnit);
    v("bannerAdUnit", bannerAdUnit);
    v("notifyWhenSecondsLeft", notifyWhenSecondsLeft);
    v("initializeOnStart", initializeOnStart);
}

// ---------------------------------------------------------------- life cycle

void AdsManager::OnCreate() {
    GenericSingleton::OnCreate();
    Application::SetRunInBackground(false);
}

void AdsManager::OnStart() {
    // A manager that is not the current instance stays passive, so a duplicate does not initialise
    // the SDK again.
    if (!initializeOnStart || Instance() != this) return;
    InitializeAdmob();
    // StartAutoAdTimer waits another 5 seconds before StartTimer, so the first countdown begins
    // about 10 seconds after the start.
    Invoke(&AdsManager::StartAutoAdTimer, 5.0f);
}

// The pointers are shared, so a reset alone would not end an ad that something else still holds;
// Destroy is called first. A slot is null when nothing was loaded into it.
void AdsManager::OnDestroy() {
    for (sdk::ads::FullScreenAd* ad : {static_cast<sdk::ads::FullScreenAd*>(_interstitialAd.get()),
                                       static_cast<sdk::ads::FullScreenAd*>(_backfilliAd.get()),
                                       static_cast<sdk::ads::FullScreenAd*>(_rewardedAd.get()),
                                       static_cast<sdk::ads::FullScreenAd*>(appOpenAd.get())})
        if (ad) ad->Destroy();
    _interstitialAd.reset();
    _backfilliAd.reset();
    _rewardedAd.reset();
    appOpenAd.reset();
    if (bannerView) bannerView->Destroy();
    bannerView.reset();
}

// Queues work on the SDK's main-thread executor. The Ref is checked when the work runs, not when
// it is queued, so work left over from a destroyed manager is skipped. The manager is handed in as
// an argument so that callers need not capture this.
void AdsManager::Post(std::function<void(AdsManager&)> work) {
    Ref<AdsManager> self(this);
    sdk::ads::MainThreadExecutor::Post([self, work = std::move(work)] {
        if (AdsManager* m = self.Get()) work(*m);
    });
}

// ---------------------------------------------------------------- initialisation

void AdsManager::InitializeAdmob() {
    sdk::ads::MobileAds::SetRaiseAdEventsOnMainThread(true);
    Ref<AdsManager> self(this);
    sdk::ads::MobileAds::Initialize([self](const sdk::ads::InitializationStatus&) {
        // Delivered on the main thread (the option above); the manager may be gone by now.
        if (AdsManager* m = self.Get()) m->Post([](AdsManager& a) { a.OnInitialized(); });
    });
}

// Staggers the first loads. With the schedulers' own first delays added, the app-open ad loads at
// once if its conditions hold, the interstitial after 3 + 0 seconds, the rewarded ad after 5 + 4 =
// 9 and the backfill after 8 + 6 = 14.
void AdsManager::OnInitialized() {
    Log::Info("Admob Initialized");
    if (EventManager* em = EventManager::Instance()) em->SendDesignEvent("Mediation:", "Admob:Initialized");
    LoadAOAWithDelay();
    Invoke(&AdsManager::LoadInterstitialAdWithDelay, 3.0f);
    Invoke(&AdsManager::LoadRewardedAdWithDelay, 5.0f);
    Invoke(&AdsManager::LoadBackfillInterstitialAdWithDelay, 8.0f);
}

bool AdsManager::IsInternetConnectivity() const {
    return Application::InternetReachability() != NetworkReachability::NotReachable;
}

// These three ask the ad itself each time instead of keeping a ready flag, so an ad that can no
// longer be shown counts as absent and its scheduler will replace it.
bool AdsManager::CanShowIAD() const { return _interstitialAd && _interstitialAd->CanShowAd(); }
bool AdsManager::CanShowBackfillIAD() const { return _backfilliAd && _backfilliAd->CanShowAd(); }
bool AdsManager::CanShowRewarded() const { return _rewardedAd && _rewardedAd->CanShowAd(); }

// ---------------------------------------------------------------- schedulers

void AdsManager::LoadInterstitialAdWithDelay() {
    const bool need = !CanShowIAD();
    Log::Info(fmt::format("Admob:I_AD {} {}", B(loadingiAd), B(need)));
    // loadingiAd stays set from scheduling until the load answers, so calls from the close
    // handler, a failed show and ShowInterstitialAd do not pile up several loads.
    if (!need || loadingiAd) return;
    loadingiAd = true;
    float delay = 8.0f;
    // The first request goes out without a wait. Later ones, including retries after a failed
    // load, wait 8 seconds, which keeps failures from turning into a tight loop.
    if (!isStartI_AD_Dealy) {
        isStartI_AD_Dealy = true;
        Design("FirstTimeIADSend");
        delay = 0.0f;
    }
    Invoke(&AdsManager::LoadInterstitialAd, delay);
}

// Has no shorter first delay: the wait is 6 seconds each time. The flag is separate from
// loadingiAd, so both interstitials can load side by side.
void AdsManager::LoadBackfillInterstitialAdWithDelay() {
    const bool need = !CanShowBackfillIAD();
    Log::Info(fmt::format("Admob:I_AD {} {}", B(loadingbackfilliAd), B(need)));
    if (!need || loadingbackfilliAd) return;
    loadingbackfilliAd = true;
    Invoke(&AdsManager::LoadBackfillInterstitialAd, 6.0f);
}

// Guarded like the interstitial scheduler, but the first load waits 4 seconds and later ones 10.
void AdsManager::LoadRewardedAdWithDelay() {
    if (CanShowRewarded() || loadingrAd) return;
    loadingrAd = true;
    float delay = 10.0f;
    if (!isStartR_AD_Dealy) {
        isStartR_AD_Dealy = true;
        Design("FirstTimeRADSend");
        delay = 4.0f;
    }
    Invoke(&AdsManager::LoadRewardedAd, delay);
}

void AdsManager::LoadAOAWithDelay() {
    // These checks come before the flag is set, so a call they turn away does not block a later
    // one.
    if (SaveManager::GetCanShowAOAValue() == 0 || SaveManager::CheckIfCutSceneNotShown()) return;
    // Until a first app-open ad has loaded there is no wait. After that the wait doubles with each
    // failed load in a row: no failure gives 1 second, 3 give 8, and from 5 on it stays at 32.
    const float delay = firstAppOpenShowed ? std::pow(2.0f, static_cast<float>(std::min(aoaRetryAttempt, 5))) : 0.0f;
    if (loadingaoaAd) return;
    loadingaoaAd = true;
    Invoke(&AdsManager::LoadAppOpenAd, delay);
}

// ---------------------------------------------------------------- loads

void AdsManager::LoadInterstitialAd() {
    const bool net = IsInternetConnectivity();
    Log::Info(std::string("Admob:InternetConnectivity: IAD ") + B(net));
    if (!net) {
        // The flag must be cleared before the scheduler runs again, or the scheduler would return
        // at its guard and no load would follow. The cancel keeps a single retry pending. The
        // scheduler then adds its usual 8 seconds, so the connection is checked again after about
        // 13.
        CancelInvoke(&AdsManager::LoadInterstitialAdWithDelay);
        loadingiAd = false;
        Invoke(&AdsManager::LoadInterstitialAdWithDelay, 5.0f);
        return;
    }
    AdEvent(AdEventType::Interstitial, AdEventAction::Request, "Default");
    Design("iAD:Request");
    // The old ad goes before its replacement is requested, so CanShowIAD stays false until the
    // answer is in.
    if (_interstitialAd) {
        Log::Info("IAD Destory");
        _interstitialAd->Destroy();
        _interstitialAd.reset();
    }
    Ref<AdsManager> self(this);
    sdk::ads::InterstitialAd::Load(iAdUnit, sdk::ads::AdRequest{},
                                   [self](std::shared_ptr<sdk::ads::InterstitialAd> ad, std::optional<AdError> error) {
                                       // The load can outlive the manager. Nobody is left to take
                                       // the ad then, so it is destroyed here.
                                       AdsManager* m = self.Get();
                                       if (!m) {
                                           if (ad) ad->Destroy();
                                           return;
                                       }
                                       // Both values are captured by copy, because the callback's
                                       // arguments are gone by the time the queued work runs. The
                                       // error pointer refers to the copy inside the lambda and is
                                       // valid only during this call.
                                       m->Post([ad, error](AdsManager& a) {
                                           a.InterstitialLoaded(ad, error ? &*error : nullptr);
                                       });
                                   });
}

void AdsManager::LoadBackfillInterstitialAd() {
    const bool net = IsInternetConnectivity();
    Log::Info(std::string("Admob:InternetConnectivity: IAD ") + B(net));
    if (!net) {
        CancelInvoke(&AdsManager::LoadBackfillInterstitialAdWithDelay);
        loadingbackfilliAd = false;
        Invoke(&AdsManager::LoadBackfillInterstitialAd, 5.0f);
        return;
    }
    // From here the steps match LoadInterstitialAd with the backfill's own unit and slot. The
    // placement "Backfill" keeps its events apart from the primary's "Default".
    AdEvent(AdEventType::Interstitial, AdEventAction::Request, "Backfill");
    Design("backfilliAD:Request");
    if (_backfilliAd) {
        Log::Info("IAD Destory");
        _backfilliAd->Destroy();
        _backfilliAd.reset();
    }
    Ref<AdsManager> self(this);
    sdk::ads::InterstitialAd::Load(backfillIAdUnit, sdk::ads::AdRequest{},
                                   [self](std::shared_ptr<sdk::ads::InterstitialAd> ad, std::optional<AdError> error) {
                                       AdsManager* m = self.Get();
                                       if (!m) {
                                           if (ad) ad->Destroy();
                                           return;
                                       }
                                       m->Post([ad, error](AdsManager& a) {
                                           a.BackfillLoaded(ad, error ? &*error : nullptr);
                                       });
                                   });
}

void AdsManager::LoadRewardedAd() {
    const bool net = IsInternetConnectivity();
    Log::Info(std::string("Admob:InternetConnectivity: RAD ") + B(net));
    if (!net) {
        // Offline handling as for the interstitial: 5 seconds here and the scheduler's 10 make
        // about 15 until the next check.
        CancelInvoke(&AdsManager::LoadRewardedAdWithDelay);
        loadingrAd = false;
        Invoke(&AdsManager::LoadRewardedAdWithDelay, 5.0f);
        return;
    }
    AdEvent(AdEventType::RewardedVideo, AdEventAction::Request, "Default");
    Design("rAd:Request");
    if (_rewardedAd) {
        _rewardedAd->Destroy();
        _rewardedAd.reset();
    }
    Log::Info("Loading the rewarded ad.");
    Ref<AdsManager> self(this);
    sdk::ads::RewardedAd::Load(rAdUnit, sdk::ads::AdRequest{},
                               [self](std::shared_ptr<sdk::ads::RewardedAd> ad, std::optional<AdError> error) {
                                   AdsManager* m = self.Get();
                                   if (!m) {
                                       if (ad) ad->Destroy();
                                       return;
                                   }
                                   m->Post([ad, error](AdsManager& a) {
                                       a.RewardedLoaded(ad, error ? &*error : nullptr);
                                   });
                               });
}

void AdsManager::LoadAppOpenAd() {
    AdEvent(AdEventType::AppOpen, AdEventAction::Request, "Default");
    Design("aoAd:Request");
    // While the load runs the slot is empty, so a ShowAppOpenAd call in that time falls through to
    // LoadAOAWithDelay, where loadingaoaAd stops a second load.
    if (appOpenAd) {
        appOpenAd->Destroy();
        appOpenAd.reset();
    }
    Log::Info("Loading the app open ad.");
    Ref<AdsManager> self(this);
    // The app-open answer is handled as it arrives.
    sdk::ads::AppOpenAd::Load(aoaAdUnit, sdk::ads::AdRequest{},
                              [self](std::shared_ptr<sdk::ads::AppOpenAd> ad, std::optional<AdError> error) {
                                  AdsManager* m = self.Get();
                                  if (!m) {
                                      if (ad) ad->Destroy();
                                      return;
                                  }
                                  // Runs inside the SDK callback without Post, so the error
                                  // pointer refers to the callback's own argument and must not be
                                  // kept after the call.
                                  m->AppOpenLoaded(ad, error ? &*error : nullptr);
                              });
}

// ---------------------------------------------------------------- load results

void AdsManager::InterstitialLoaded(std::shared_ptr<sdk::ads::InterstitialAd> ad, const AdError* error) {
    // Cleared before anything else, because the retry below goes through the scheduler, which
    // returns early while the flag is set.
    loadingiAd = false;
    if (error || !ad) {
        Design("iAD:FailedToLoad");
        LoadInterstitialAdWithDelay();
        Log::Error("interstitial ad failed to load an ad with error : " + ErrorText(error));
        return;
    }
    AdEvent(AdEventType::Interstitial, AdEventAction::Loaded, "Default");
    Design("iAD:Loaded");
    Log::Info("Interstitial ad loaded with response : " + ad->GetResponseInfo().ToString());
    // The slot can be filled here when LoadInterstitialAd was called directly while another load
    // was under way. The comparison keeps an ad from being destroyed and then stored.
    if (_interstitialAd && _interstitialAd != ad) _interstitialAd->Destroy();
    _interstitialAd = ad;
    SubscribeRevenue(*ad, iAdUnit);
    // Handlers live on the ad object, so each newly loaded ad needs its own set.
    RegisterInterstitialHandlers(*ad);
}

// Mirrors InterstitialLoaded for the second slot. A failure schedules the next attempt 6 seconds
// later, independently of the primary interstitial.
void AdsManager::BackfillLoaded(std::shared_ptr<sdk::ads::InterstitialAd> ad, const AdError* error) {
    loadingbackfilliAd = false;
    if (error || !ad) {
        Design("backfilliAD:FailedToLoad");
        LoadBackfillInterstitialAdWithDelay();
        Log::Error("backfill interstitial ad failed to load an ad with error : " + ErrorText(error));
        return;
    }
    AdEvent(AdEventType::Interstitial, AdEventAction::Loaded, "Backfill");
    Design("backfilliAD:Loaded");
    Log::Info("backfill interstitial ad loaded with response : " + ad->GetResponseInfo().ToString());
    if (_backfilliAd && _backfilliAd != ad) _backfilliAd->Destroy();
    _backfilliAd = ad;
    SubscribeRevenue(*ad, backfillIAdUnit);
    RegisterBackfillHandlers(*ad);
}

// Also mirrors InterstitialLoaded. A retry normally comes after 10 seconds, since the shorter
// first delay is used up once the scheduler has run.
void AdsManager::RewardedLoaded(std::shared_ptr<sdk::ads::RewardedAd> ad, const AdError* error) {
    loadingrAd = false;
    if (error || !ad) {
        Design("rAd:FailedToLoad");
        LoadRewardedAdWithDelay();
        Log::Error("rewarded ad failed to load an ad with error : " + ErrorText(error));
        return;
    }
    AdEvent(AdEventType::RewardedVideo, AdEventAction::Loaded, "Default");
    Design("rAd:Loaded");
    Log::Info("rewarded ad loaded with response : " + ad->GetResponseInfo().ToString());
    if (_rewardedAd && _rewardedAd != ad) _rewardedAd->Destroy();
    _rewardedAd = ad;
    SubscribeRevenue(*ad, rAdUnit);
    RegisterRewardedHandlers(*ad);
}

void AdsManager::AppOpenLoaded(std::shared_ptr<sdk::ads::AppOpenAd> ad, const AdError* error) {
    loadingaoaAd = false;
    if (error || !ad) {
        // Feeds the doubling wait in LoadAOAWithDelay; a successful load sets the count back to 0.
        ++aoaRetryAttempt;
        Log::Error("app open ad failed to load an ad with error : " + ErrorText(error));
        return;
    }
    AdEvent(AdEventType::AppOpen, AdEventAction::Loaded, "Default");
    Design("aoAd:Loaded");
    Log::Info("App open ad loaded with response : " + ad->GetResponseInfo().ToString());
    if (appOpenAd && appOpenAd != ad) appOpenAd->Destroy();
    appOpenAd = ad;
    SubscribeRevenue(*ad, aoaAdUnit);
    RegisterAppOpenHandlers(*ad);
    aoaRetryAttempt = 0;
    // The first app-open ad is shown as soon as it loads, while later ones wait for a call to
    // ShowAppOpenAd. The flag is set before the show, so this chance is spent even if the checks
    // in ShowAppOpenAd turn the ad away.
    if (!firstAppOpenShowed) {
        firstAppOpenShowed = true;
        ShowAppOpenAd();
    }
}

// ---------------------------------------------------------------- full-screen handlers

void AdsManager::RegisterInterstitialHandlers(sdk::ads::InterstitialAd& ad) {
    Ref<AdsManager> self(this);
    ad.OnAdPaid += [self](sdk::ads::AdValue v) {
        if (AdsManager* m = self.Get()) {
            Log::Info("OnAdPaid_I_AD");
            // The number picks the slot and ad unit in OnAdPaid: 3 is the interstitial.
            m->OnAdPaid(v, 3);
        }
    };
    ad.OnAdFullScreenContentOpened += [self] {
        // The game is paused when the ad reports that it opened, not when the show is requested.
        // The placement is the one ShowInterstitialAd stored for this moment.
        if (AdsManager* m = self.Get()) m->Post([](AdsManager& a) {
            a.PauseGame();
            AdEvent(AdEventType::Interstitial, AdEventAction::Show, a.iAdPlacement);
            Design("iAD:Displayed");
        });
    };
    ad.OnAdFullScreenContentClosed += [self] {
        if (AdsManager* m = self.Get()) m->Post([](AdsManager& a) {
            // The game resumes first and OnIAdClosed comes last, so listeners to the end event run
            // with the game already going again.
            a.ResumeGame();
            Log::Info("Interstitial ad full screen content closed.");
            a.LoadInterstitialAdWithDelay();
            Design("iAD:Closed");
            a.OnIAdClosed();
        });
    };
    ad.OnAdFullScreenContentFailed += [self](AdError e) {
        if (AdsManager* m = self.Get()) m->Post([e](AdsManager& a) {
            AdEvent(AdEventType::Interstitial, AdEventAction::FailedShow, "Default");
            Log::Error("Interstitial ad failed to open full screen content with error : " + e.message);
            Design("iAD:FailedToShow");
            a.LoadInterstitialAdWithDelay();
            // The start event went out before Show, so the started state has to be ended here.
            a.EndAdAfterShowFailure();
        });
    };
}

// Same flow as the primary handlers, but it refills the backfill slot. The close also goes through
// OnIAdClosed, so a backfill ends the advert state and settles the countdown in the same way.
void AdsManager::RegisterBackfillHandlers(sdk::ads::InterstitialAd& ad) {
    Ref<AdsManager> self(this);
    ad.OnAdPaid += [self](sdk::ads::AdValue v) {
        if (AdsManager* m = self.Get()) {
            Log::Info("OnAdPaid_I_AD");
            // 6 lets OnAdPaid find the backfill slot; it is reported onwards as 3.
            m->OnAdPaid(v, 6);
        }
    };
    ad.OnAdFullScreenContentOpened += [self] {
        if (AdsManager* m = self.Get()) m->Post([](AdsManager& a) {
            a.PauseGame();
            AdEvent(AdEventType::Interstitial, AdEventAction::Show, "Backfill");
            Design("backfilliAD:Displayed");
        });
    };
    ad.OnAdFullScreenContentClosed += [self] {
        if (AdsManager* m = self.Get()) m->Post([](AdsManager& a) {
            a.ResumeGame();
            Log::Info("Interstitial ad full screen content closed.");
            a.LoadBackfillInterstitialAdWithDelay();
            Design("backfilliAD:Closed");
            a.OnIAdClosed();
        });
    };
    ad.OnAdFullScreenContentFailed += [self](AdError e) {
        if (AdsManager* m = self.Get()) m->Post([e](AdsManager& a) {
            AdEvent(AdEventType::Interstitial, AdEventAction::FailedShow, "Default");
            Log::Error("Interstitial ad failed to open full screen content with error : " + e.message);
            Design("backfilliAD:FailedToShow");
            a.LoadBackfillInterstitialAdWithDelay();
            a.EndAdAfterShowFailure();
        });
    };
}

void AdsManager::RegisterRewardedHandlers(sdk::ads::RewardedAd& ad) {
    Ref<AdsManager> self(this);
    ad.OnAdPaid += [self](sdk::ads::AdValue v) {
        if (AdsManager* m = self.Get()) {
            Log::Info("OnAdPaid_R_AD");
            m->OnAdPaid(v, 1);
        }
    };
    ad.OnAdFullScreenContentOpened += [self] {
        if (AdsManager* m = self.Get()) m->Post([](AdsManager& a) {
            a.PauseGame();
            // ShowRewardedAd stored the type before the show; its name serves as the placement.
            AdEvent(AdEventType::RewardedVideo, AdEventAction::Show, RewardedTypeName(a.rewardType));
            Design("rAd:Displayed");
        });
    };
    ad.OnAdFullScreenContentClosed += [self] {
        if (AdsManager* m = self.Get()) m->Post([](AdsManager& a) {
            Log::Info("Rewarded ad full screen content closed.");
            a.ResumeGame();
            a.LoadRewardedAdWithDelay();
            Design("rAd:Closed");
            // The reward is not handed out here. It depends on the mark set in ShowRewardedAd and
            // leaves through OnPhysicsStep.
            a.OnRAdClosed();
        });
    };
    ad.OnAdFullScreenContentFailed += [self](AdError e) {
        if (AdsManager* m = self.Get()) m->Post([e](AdsManager& a) {
            Log::Error("Rewarded ad failed to open full screen content with error : " + e.message);
            a.LoadRewardedAdWithDelay();
            a.EndAdAfterShowFailure();
        });
    };
}

// These handlers work directly in the SDK callback. They neither pause the game nor touch the
// advert state, because ShowAppOpenAd raises no start event, so a failed show has no state to end.
void AdsManager::RegisterAppOpenHandlers(sdk::ads::AppOpenAd& ad) {
    Ref<AdsManager> self(this);
    ad.OnAdPaid += [self](sdk::ads::AdValue v) {
        if (AdsManager* m = self.Get()) {
            Log::Info("OnAdPaid_AOA");
            m->OnAdPaid(v, 2);
        }
    };
    ad.OnAdFullScreenContentOpened += [self] {
        if (!self) return;
        Log::Info("App open ad full screen content opened.");
        AdEvent(AdEventType::AppOpen, AdEventAction::Show, "AppOpen");
        Design("aoAd:Displayed");
    };
    ad.OnAdFullScreenContentClosed += [self] {
        if (self) Log::Info("App open ad full screen content closed.");
    };
    ad.OnAdFullScreenContentFailed += [self](AdError e) {
        if (!self) return;
        AdEvent(AdEventType::AppOpen, AdEventAction::FailedShow, "AppOpen");
        Design("aoAd:FailedShow");
        Log::Error("App open ad failed to open full screen content with error : " + e.message);
    };
}

// A full-screen advert that failed to show after OnAdStarted would leave the game frozen
// and the timer stopped: end the advert state as a close would.
void AdsManager::EndAdAfterShowFailure() {
    // Also keeps the end event from being raised twice for one show, since RaiseAdEnded clears the
    // flag.
    if (!adStateOpen_) return;
    ResumeGame();
    RaiseAdEnded();
    isAutoAd = false;
    // Goes by the seconds stored just before the show: at 10 or fewer the countdown starts over,
    // otherwise it carries on.
    EnableTimer();
}

// ---------------------------------------------------------------- showing

void AdsManager::StoreRemainingTime() const { Prefs::SetInt(kRemainingTimeKey, RoundUp(remaining)); }

// The flag is set before the listeners run, so code reached from a listener already finds the
// advert state open.
void AdsManager::RaiseAdStarted() {
    adStateOpen_ = true;
    OnAdStarted.Invoke();
}

void AdsManager::RaiseAdEnded() {
    adStateOpen_ = false;
    OnAdEnded.Invoke();
}

// Tries the primary ad first, then the backfill. The placement is kept for the opened handler, and
// AutoAd for OnIAdClosed, where it chooses between a full new countdown and EnableTimer.
void AdsManager::ShowInterstitialAd(const std::string& adPlacement, bool AutoAd) {
    Design("iAD:ShowCall");
    iAdPlacement = adPlacement;
    isAutoAd = AutoAd;
    if (CanShowIAD()) {
        Log::Info("Showing interstitial ad.");
        Design("iAD:WillShow");
        // Must happen before the ad shows, while remaining still holds the last value from
        // OnFrame; EnableTimer reads it after the close.
        StoreRemainingTime();
        RaiseAdStarted();
        _interstitialAd->Show();
        return;
    }
    Log::Info("Admob:Can not show I_AD");
    ShowBackfillInterstitialAd();
    // Without a primary ad the countdown starts afresh, whether or not the backfill could show.
    StartTimer();
    LoadInterstitialAdWithDelay();
    isAutoAd = false;
}

// Returns nothing to tell the caller whether an ad was shown. With none ready it schedules a load
// and raises no start event.
void AdsManager::ShowBackfillInterstitialAd() {
    Design("backfilliAD:ShowCall");
    if (CanShowBackfillIAD()) {
        Log::Info("Showing backfill interstitial ad.");
        Design("backfilliAD:WillShow");
        StoreRemainingTime();
        RaiseAdStarted();
        _backfilliAd->Show();
        return;
    }
    Log::Info("Admob:Can not show I_AD");
    LoadBackfillInterstitialAdWithDelay();
}

void AdsManager::ShowRewardedAd(RewardedTypes rewardFor) {
    rewardType = rewardFor;
    Design("rAd:ShowCall");
    if (CanShowRewarded()) {
        Design("rAd:WillShow");
        // The countdown stops while a rewarded ad is up. OnRAdClosed brings it back through
        // EnableTimer, and a failed show does so through EndAdAfterShowFailure.
        timerRunning = false;
        StoreRemainingTime();
        RaiseAdStarted();
        Ref<AdsManager> self(this);
        _rewardedAd->Show([self](const sdk::ads::Reward&) {
            // Only marks the reward; it leaves on the next physics step.
            if (AdsManager* m = self.Get()) {
                m->isRewardAvailable = true;
                Design("rAd:RewardRecieved");
            }
        });
        return;
    }
    // Here the advert state is never opened and the countdown keeps running. The load is scheduled
    // so that a later try can succeed.
    if (NotificationCanvas* nc = NotificationCanvas::Instance()) nc->ShowToast("No Ad Available");
    LoadRewardedAdWithDelay();
}

void AdsManager::ShowAppOpenAd() {
    // The same checks as in LoadAOAWithDelay, repeated because the saved values may change between
    // load and show.
    if (SaveManager::GetCanShowAOAValue() == 0 || SaveManager::CheckIfCutSceneNotShown()) return;
    Design("aoAd:ShowCall");
    if (appOpenAd && appOpenAd->CanShowAd()) {
        Design("aoAd:WillShow");
        Log::Info("Showing app open ad.");
        appOpenAd->Show();
        return;
    }
    Log::Error("App open ad is not ready yet.");
    LoadAOAWithDelay();
}

// ---------------------------------------------------------------- banner

void AdsManager::CreateBanner() {
    // This switch blocks creation here and turns ShowBanner and HideBanner into calls that only
    // log.
    if (canStopBannerInLowMemory) return;
    Log::Info("KX >> KXCoreWrapper : InitBanner");
    // Removes an earlier banner first, so repeated calls do not leave several on screen.
    DestroyAd();
    bannerView = sdk::ads::BannerView::Create(bannerAdUnit, sdk::ads::AdSize::Banner(), sdk::ads::AdPosition::Bottom);
    bannerView->LoadAd(sdk::ads::AdRequest{});
    Ref<AdsManager> self(this);
    bannerView->OnAdPaid += [self](sdk::ads::AdValue v) {
        if (AdsManager* m = self.Get()) {
            Log::Info("OnAdPaid_Banner");
            m->OnAdPaid(v, 5);
        }
    };
}

// Without a created banner (the switch turned on after the screens started) these only log.
void AdsManager::ShowBanner() {
    Log::Info("KX >>Banner ShowCall");
    if (SaveManager::CanShowBanner() && !canStopBannerInLowMemory && bannerView) bannerView->Show();
}

void AdsManager::HideBanner() {
    Log::Info("KX >>Banner HideCall");
    if (SaveManager::CanShowBanner() && !canStopBannerInLowMemory && bannerView) bannerView->Hide();
}

void AdsManager::DestroyAd() {
    if (!bannerView) return;
    Log::Info("Destroying banner view.");
    bannerView->Destroy();
    bannerView.reset();
}

bool AdsManager::BannerVisible() const { return bannerView && bannerView->IsOnScreen(); }

// ---------------------------------------------------------------- interstitial timer

void AdsManager::StartAutoAdTimer() { Invoke(&AdsManager::StartTimer, 5.0f); }

// Starts a full countdown. The length is read from the save each time, so a changed setting
// applies from the next start. Clearing countdownEventTriggered arms the notice in OnFrame again.
void AdsManager::StartTimer() {
    Log::Info("Admob:TimerStart");
    timerDuration = static_cast<float>(SaveManager::GetIAdTimerVal());
    startTime = Time::Elapsed();
    timerRunning = true;
    countdownEventTriggered = false;
}

void AdsManager::OnFrame() {
    if (!timerRunning) return;
    // Measured from the start time instead of being reduced frame by frame, so rounding does not
    // add up. It goes below zero if nothing restarts the timer.
    remaining = timerDuration - (Time::Elapsed() - startTime);
    // Fires once per StartTimer. With a 60-second countdown and notifyWhenSecondsLeft at 5, a
    // frame at 55.02 seconds leaves 4.98 and listeners receive 5. No ad is shown from here; that
    // is left to whoever handles the event.
    if (!countdownEventTriggered && remaining <= static_cast<float>(notifyWhenSecondsLeft)) {
        countdownEventTriggered = true;
        OnCountdownStarted.Invoke(RoundUp(remaining));
    }
}

void AdsManager::OnIAdClosed() {
    Log::Info("Interstitial ad full screen content closed.");
    RaiseAdEnded();
    // An automatic ad is followed by a full new countdown. Any other goes by the stored seconds,
    // so one shown early in the countdown does not reset it.
    if (isAutoAd) {
        Log::Info("Admob:I_AD Close");
        StartTimer();
        isAutoAd = false;
    } else {
        EnableTimer();
    }
}

// The end event goes out at once, while the countdown is settled 2 seconds later.
void AdsManager::OnRAdClosed() {
    RaiseAdEnded();
    Invoke(&AdsManager::EnableTimer, 2.0f);
}

void AdsManager::EnableTimer() {
    // The stored value is rounded up, so 10.0 seconds left is stored as 10 and starts over, while
    // 10.2 is stored as 11 and carries on.
    if (Prefs::GetInt(kRemainingTimeKey) <= 10) {
        Log::Info("Admob:Reset IAD timer");
        OnTimerReset.Invoke();
        StartTimer();
    } else {
        Log::Info("Admob:EnableTimer");
        // startTime and timerDuration are kept, so OnFrame goes on measuring from the earlier
        // start.
        timerRunning = true;
    }
}

// ---------------------------------------------------------------- reward, pause, paid

void AdsManager::OnPhysicsStep() {
    if (!isRewardAvailable) return;
    // Cleared before the event, so a reward is raised once even if a listener shows another ad.
    // The type passed on is the one from the latest ShowRewardedAd call.
    isRewardAvailable = false;
    OnUserEarnedReward.Invoke(rewardType);
}

// The canvas sets the time scale when there is one; otherwise it is set directly. Sound is paused
// by its own call in both cases.
void AdsManager::PauseGame() {
    if (NotificationCanvas* nc = NotificationCanvas::Instance()) nc->TimeScaleController(0);
    else Time::SetTimeScale(0.0f);
    AudioListener::SetPaused(true);
}

// Asks for a scale of 1 and does not restore an earlier value, so it gives the same result without
// a PauseGame before it.
void AdsManager::ResumeGame() {
    if (NotificationCanvas* nc = NotificationCanvas::Instance()) nc->TimeScaleController(1);
    else Time::SetTimeScale(1.0f);
    AudioListener::SetPaused(false);
}

// Turns the number given by the paid handlers into an ad unit and the adapter that served the ad,
// then passes both to the paidImpression hook. If the slot is empty the adapter stays "0".
void AdsManager::OnAdPaid(const sdk::ads::AdValue& adValue, int adType) {
    Log::Info(fmt::format("ad paid {0} {1}.", adValue.valueMicros, adValue.currencyCode));
    std::string adapter = "0", adUnit;
    auto from = [&](const sdk::ads::FullScreenAd* ad, const std::string& unit) {
        adUnit = unit;
        if (ad) adapter = ad->GetResponseInfo().mediationAdapterClassName;
    };
    switch (adType) {
        case 1: from(_rewardedAd.get(), rAdUnit); break;
        case 2: from(appOpenAd.get(), aoaAdUnit); break;
        case 3: from(_interstitialAd.get(), iAdUnit); break;
        case 5:
            adUnit = bannerAdUnit;
            if (bannerView) adapter = bannerView->GetResponseInfo().mediationAdapterClassName;
            break;
        case 6:
            // The slot is looked up first and the type changed afterwards, so receivers see both
            // interstitials as type 3 and tell them apart by the ad unit.
            from(_backfilliAd.get(), backfillIAdUnit);
            adType = 3;
            break;
        // An unlisted number is still reported, with adapter "0" and an empty ad unit.
        default: break;
    }
    Log::Info(fmt::format("Ad Type: {}", adType));
    if (services.paidImpression) services.paidImpression(adapter, adValue, adUnit, adType);
}

// The names are plain strings, so renaming a method in C++ leaves its registered name as it was.
ENGINE_REGISTER_TYPE(AdsManager)
    .Method("InitializeAdmob", &AdsManager::InitializeAdmob)
    .Method("StartAutoAdTimer", &AdsManager::StartAutoAdTimer)
    .Method("StartTimer", &AdsManager::StartTimer)
    .Method("EnableTimer", &AdsManager::EnableTimer)
    .Method("ShowBackfillInterstitialAd", &AdsManager::ShowBackfillInterstitialAd)
    .Method("ShowAppOpenAd", &AdsManager::ShowAppOpenAd)
    .Method("CreateBanner", &AdsManager::CreateBanner)
    .Method("ShowBanner", &AdsManager::ShowBanner)
    .Method("HideBanner", &AdsManager::HideBanner)
    .Method("DestroyAd", &AdsManager::DestroyAd)
    .Method("PauseGame", &AdsManager::PauseGame)
    .Method("ResumeGame", &AdsManager::ResumeGame)
    .Method("LoadInterstitialAdWithDelay", &AdsManager::LoadInterstitialAdWithDelay)
    .Method("LoadBackfillInterstitialAdWithDelay", &AdsManager::LoadBackfillInterstitialAdWithDelay)
    .Method("LoadRewardedAdWithDelay", &AdsManager::LoadRewardedAdWithDelay)
    .Method("LoadAOAWithDelay", &AdsManager::LoadAOAWithDelay)
    .Method("LoadInterstitialAd", &AdsManager::LoadInterstitialAd)
    .Method("LoadBackfillInterstitialAd", &AdsManager::LoadBackfillInterstitialAd)
    .Method("LoadRewardedAd", &AdsManager::LoadRewardedAd)
    .Method("LoadAppOpenAd", &AdsManager::LoadAppOpenAd);

}  // namespace game

/*
 * Runs start-up as a chain of routines. The consent report is stored and leads to StartServices,
 * which starts InitializeSDKs once; that routine works through the services with waits between
 * them and finally starts LoadGame. The load is kept in a member so that other code can see
 * whether it is still running.
 */
#include "game/services/SDKInitializer.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneManager.h"
#include "game/core/SaveManager.h"
#include "game/services/AdsManager.h"
#include "game/services/EventManager.h"
#include "game/services/SolarInitializer.h"
#include "game/services/UMPConsentManager.h"
#include "game/ui/NotificationCanvas.h"

namespace game {

using namespace engine;

void SDKInitializer::OnStart() {
    if (Instance() != this) return;  // a duplicate on its way out
    // The consent manager reports from its frame step, so this is in place before any report.
    UMPConsentManager::consentCallback.Add(this, &SDKInitializer::UMPConsentManager_consentCallback);
    if (NotificationCanvas* nc = NotificationCanvas::Instance()) nc->ShowLoadingScreen(nullptr, 10.0f, true);
    Prefs::SetInt("IsRestart", 0);
}

void SDKInitializer::OnDestroy() {
    UMPConsentManager::consentCallback.Remove(this, &SDKInitializer::UMPConsentManager_consentCallback);
}

void SDKInitializer::UMPConsentManager_consentCallback(int consentStatus) {
    Log::Info("Consent Status {0}", consentStatus);
    // Stored before the services start, because the app-analytics service starts with the stored
    // consent.
    SaveManager::SaveConsentStatus(consentStatus);
    StartServices();
}

void SDKInitializer::LoadScene() { StartServices(); }
void SDKInitializer::ManuallyInitializeSDKs() { StartServices(); }

// One run of the services per start-up, however often it is asked for.
void SDKInitializer::StartServices() {
    // The flag is never reset, so a second consent report still saves its value but starts
    // nothing.
    if (routineStarted_) return;
    routineStarted_ = true;
    StartRoutine(InitializeSDKs());
}

Routine SDKInitializer::InitializeSDKs() {
    // Each wait begins after the step before it, which puts the steps at about 1, 2, 4, 6, 7 and 8
    // s. Every service is looked up only when its turn comes; a missing one is skipped and its
    // wait still passes.
    co_await Seconds(kWaitBeforeAnalytics);
    if (EventManager* em = EventManager::Instance()) em->ManuallyInitializeGA();
    co_await Seconds(kWaitBeforeAdNetwork);
    if (AdsManager* ads = AdsManager::Instance()) ads->InitializeAdmob();
    co_await Seconds(kWaitBeforeAppAnalytics);
    if (EventManager* em = EventManager::Instance()) em->InitializeFirebase();
    co_await Seconds(kWaitBeforeAttribution);
    if (SolarInitializer* solar = SolarInitializer::Instance()) solar->InitSolarSDK();
    co_await Seconds(kWaitBeforeAdTimer);
    if (AdsManager* ads = AdsManager::Instance()) ads->StartAutoAdTimer();
    co_await Seconds(kWaitBeforeGameScene);
    StartRoutine(LoadGame());
}

Routine SDKInitializer::LoadGame() {
    std::shared_ptr<AsyncOperation> op = SceneManager::LoadSceneAsync(1);
    // Published through GameSceneLoad, where the low-memory handler looks before it frees assets.
    gameLoad_ = op;
    op->allowSceneActivation = true;
    // The condition holds only a weak reference, so it doesn't keep the operation alive, and an
    // expired one counts as done.
    std::weak_ptr<AsyncOperation> weak = op;
    // A named awaiter: GCC 12 mishandles a temporary awaiter that owns captures here.
    Until done([weak] {
        auto o = weak.lock();
        return !o || o->IsDone();
    });
    co_await done;
    // A failed load also ends the wait, so the result is checked here and the loading screen taken
    // down.
    if (op->Failed()) {
        Log::Error("KX >> The game scene did not load: {}", op->Error());
        if (NotificationCanvas* nc = NotificationCanvas::Instance()) nc->DisableLoadingScreen(nullptr, 0.0f);
    }
}

ENGINE_REGISTER_TYPE(SDKInitializer)
    .Method("LoadScene", &SDKInitializer::LoadScene)
    .Method("ManuallyInitializeSDKs", &SDKInitializer::ManuallyInitializeSDKs);

}  // namespace game

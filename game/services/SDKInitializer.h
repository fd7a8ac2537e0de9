#pragma once
// SDKInitializer: the start-up scene's driver. It shows the loading screen, waits for the
// consent manager's answer and stores it, starts the platform services one after the
// other with fixed waits of game time, starts the interstitial timer and then loads the
// game scene in the background: the load begins 8 s of game time after the answer.
#include "engine/core/Routine.h"
#include "engine/scene/AsyncOperation.h"
#include "game/core/GenericSingleton.h"
#include <memory>

namespace game {

class SDKInitializer : public GenericSingleton<SDKInitializer> {
    ENGINE_COMPONENT(SDKInitializer)

public:
    // Seconds of game time before each step: analytics client, ad network, app analytics,
    // attribution client, interstitial timer, game scene.
    static constexpr float kWaitBeforeAnalytics = 1.0f;
    static constexpr float kWaitBeforeAdNetwork = 1.0f;
    static constexpr float kWaitBeforeAppAnalytics = 2.0f;
    static constexpr float kWaitBeforeAttribution = 2.0f;
    static constexpr float kWaitBeforeAdTimer = 1.0f;
    static constexpr float kWaitBeforeGameScene = 1.0f;

    void OnStart() override;
    void OnDestroy() override;

    void UMPConsentManager_consentCallback(int consentStatus);
    // Start the services without waiting for consent (not used by the start-up itself).
    void LoadScene();
    void ManuallyInitializeSDKs();
    engine::Routine LoadGame();

    // The game scene's load once it has begun (null before).
    engine::AsyncOperation* GameSceneLoad() const { return gameLoad_.get(); }
    bool ServicesStarting() const { return routineStarted_; }

private:
    engine::Routine InitializeSDKs();
    void StartServices();
    bool routineStarted_ = false;
    std::shared_ptr<engine::AsyncOperation> gameLoad_;
};

}  // namespace game

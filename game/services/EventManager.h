#pragma once
// EventManager: the analytics facade every part of the game sends its events through.
// During start-up it starts the product-analytics client, whose remote configuration it
// copies into the save store (five values: the advert timer, the intro cutscene, the
// power-up pick-ups, the app-open advert and the banner), and the app-analytics service
// with the stored consent. It keeps the most recent events for tests and automation.
#include "game/core/GenericSingleton.h"
#include "sdk/analytics/AnalyticsClient.h"
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace game {

enum class ProgressionStatus { Start, Complete, Fail };

class EventManager : public GenericSingleton<EventManager> {
    ENGINE_COMPONENT(EventManager)

public:
    // The remote values and the defaults used when the remote configuration has none.
    struct RemoteKey {
        const char* key;
        const char* defaultValue;
    };
    static constexpr RemoteKey kAutoAdTime{"autoAdTime", "60"};
    static constexpr RemoteKey kShowIntroScene{"ShowIntroScene", "1"};
    static constexpr RemoteKey kShowPowerUps{"showPowerUps", "0"};
    static constexpr RemoteKey kShowAOA{"showAOA", "0"};
    static constexpr RemoteKey kBannerActive{"bAdActive", "0"};

    void OnDestroy() override;

    // A design event whose id is the prefix followed directly by the name.
    void SendDesignEvent(const std::string& eventPrefix, const std::string& eventName);
    void SendProgressionEvent(ProgressionStatus progressionStatus, const std::string& progression01);
    // Ad events of the network "Admob".
    void SendInterstitialAdEvent(sdk::analytics::AdAction adAction, const std::string& adPlacement);
    void SendRewardedAdEvent(sdk::analytics::AdAction adAction, const std::string& adPlacement);
    void SendAOAdEvent(sdk::analytics::AdAction adAction, const std::string& adPlacement);

    // Starts the analytics client; the remote values are read 5 s later and whenever the
    // client reports new ones.
    void ManuallyInitializeGA();
    // Starts the app-analytics service with the stored consent.
    void InitializeFirebase();
    // Copies the five remote values into the save store.
    void GetRemoteConfigsValue();

    // A decimal integer with optional sign and surrounding blanks; nothing otherwise.
    static std::optional<int> ParseDecimal(std::string_view text);

    // The most recent events, oldest first: "design:<id>", "progression:<start|complete|fail>:<name>",
    // "ad:<action>:<type>:<placement>".
    const std::deque<std::string>& History() const { return history_; }
    bool WasSent(const std::string& entry) const;
    static constexpr size_t HistoryLength = 256;

private:
    void Record(std::string entry);
    void SendAdEvent(sdk::analytics::AdAction action, sdk::analytics::AdType type, const std::string& placement);
    // The remote value of `k` as an integer; the default (with a warning) when it is not one.
    static int RemoteInt(const RemoteKey& k);

    std::deque<std::string> history_;
    uint64_t remoteToken_ = 0;
};

}  // namespace game

#pragma once
// The product-analytics client: design, progression, ad and ad-revenue events, and the
// remote configuration.
//
// Events are records of analytics.jsonl in the data folder (source "product"); sending
// one only queues it, the file is written on another thread. Events sent before
// Initialize are kept and written once it has run.
//
// Remote configuration: remote-config.json in the data folder, one object of key → text
// value ({"ShowIntroScene": "0", "bAdActive": "1"}). It is read when the client starts
// and again whenever the file changes (checked every few seconds); each read that
// changes the values raises OnRemoteConfigsUpdated on the main thread. A missing file or
// key gives the caller's default; a bad file is reported with its place and ignored.
#include "engine/core/Event.h"
#include <nlohmann/json.hpp>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sdk::analytics {

enum class ProgressionStatus { Start = 1, Complete = 2, Fail = 3 };
enum class AdAction { Clicked = 1, Show = 2, FailedShow = 3, RewardReceived = 4, Request = 5, Loaded = 6 };
enum class AdType { Video = 1, RewardedVideo = 2, Playable = 3, Interstitial = 4, OfferWall = 5, Banner = 6, AppOpen = 7 };
const char* Name(ProgressionStatus s);
const char* Name(AdAction a);
const char* Name(AdType t);

// The revenue of one advert impression, as the ad network reports it.
struct AdImpression {
    std::string adUnitId;   // written shortened (ids never appear in full)
    std::string format;     // "interstitial", "rewarded", "app_open", "banner"
    std::string adapter;    // mediation adapter that served it
    long long valueMicros = 0;
    std::string currencyCode;
    int precision = 0;      // the network's precision code
};

class AnalyticsClient {
public:
    static AnalyticsClient& Instance();

    // Starts writing events and reads the remote configuration. Later calls do nothing.
    void Initialize();
    bool IsInitialized() const { return initialized_; }

    void NewDesignEvent(std::string eventId);
    void NewDesignEvent(std::string eventId, double value);
    void NewProgressionEvent(ProgressionStatus status, std::string progression01);
    void NewAdEvent(AdAction action, AdType type, std::string network, std::string placement);
    void NewAdImpression(const AdImpression& impression);

    // ---- remote configuration (main thread) ----
    bool IsRemoteConfigsReady() const;
    std::string GetRemoteConfigsValueAsString(const std::string& key, const std::string& defaultValue) const;
    engine::Event<> OnRemoteConfigsUpdated;

    // Parses a remote-configuration text into `out`; false with the reason (file:line:col)
    // when the file as a whole is unusable. Keys with unusable values are left out, each
    // with a line in `warnings`.
    static bool ParseRemoteConfig(const std::string& text, const std::string& file, std::map<std::string, std::string>& out,
                                  std::string& error, std::vector<std::string>* warnings = nullptr);

    // Writes every queued event now (also done on pause and quit).
    void Flush();
    // Checks the remote-configuration file for a change (the engine calls it each frame;
    // it looks at most every `RemoteCheckSeconds` of real time).
    void Tick();
    // Reads the remote-configuration file again now (on the services' thread).
    void RefreshRemoteConfig();
    static constexpr double RemoteCheckSeconds = 3.0;
    // Back to the state before Initialize, with no handlers (tests).
    void ResetForTesting();

private:
    AnalyticsClient() = default;
    // On the services' thread; unless forced, only when the file's time or size changed.
    void ReadRemoteConfig(bool force);
    void Add(const char* kind, std::string name, bool hasValue, double value, nlohmann::ordered_json fields);

    bool initialized_ = false;
    mutable std::mutex remoteMutex_;
    std::map<std::string, std::string> remote_;
    bool remoteReady_ = false;
    // services' thread: what the last read saw
    std::string lastRemoteText_;
    bool lastRemoteSeen_ = false;
    long long lastRemoteStamp_ = -1;
    double nextRemoteCheck_ = 0;
};

}  // namespace sdk::analytics

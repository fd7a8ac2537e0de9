#pragma once
// The attribution client: told the revenue of every paid advert impression, it keeps them
// as records of attribution.jsonl in the data folder (source "attribution").
//
//   PreInit(appKey)                 remembers the key
//   Initialize(appKey, config)      checks the key (the pre-initialised one, 8 to 64 letters,
//                                   digits, '-' or '_') and that the file can be written;
//                                   the completion follows on the main thread with a code:
//                                   0 success, 1 bad key, 2 not pre-initialised with that
//                                   key, 3 attribution.jsonl cannot be written
//   TrackAdImpression(record)       one impression; ignored before a successful start
// Keys and ids are written shortened, never whole.
#include <functional>
#include <string>

namespace sdk::analytics {

struct AttributionConfig {
    bool logEnabled = false;                        // a log line per impression
    std::function<void(int code)> onInitCompletion;  // main thread
};

struct AdImpressionRecord {
    std::string adPlatform;         // mediation adapter class name
    std::string mediationPlatform;  // "Admob"
    std::string adAppId;
    std::string adId;               // ad-unit id
    int adType = 0;                 // 1 rewarded, 2 app open, 3 interstitial, 5 banner
    double ecpm = 0;
    std::string currencyType;
    bool rendered = true;
};

class AttributionClient {
public:
    static AttributionClient& Instance();

    void PreInit(const std::string& appKey);
    void Initialize(const std::string& appKey, AttributionConfig config);
    bool IsInitialized() const { return initialized_; }
    void TrackAdImpression(const AdImpressionRecord& record);
    void Flush();

    static bool IsValidKey(const std::string& key);
    void ResetForTesting();

private:
    AttributionClient() = default;
    std::string preInitKey_;
    bool initialized_ = false;
    bool logEnabled_ = false;
};

}  // namespace sdk::analytics

#pragma once
// The plain values the ad-network client hands to its callers: requests, errors, paid
// values, rewards, response information, banner sizes and positions.
#include <cstdint>
#include <string>

namespace sdk::ads {

enum class AdFormat { Interstitial = 0, Rewarded = 1, AppOpen = 2, Banner = 3 };
const char* FormatName(AdFormat f);  // "interstitial", "rewarded", "appOpen", "banner"

// What a load asks for. The local network needs nothing beyond the defaults, but callers
// build one per load as they would for any network.
struct AdRequest {
    std::string keywords;
};

struct AdError {
    int code = 0;
    std::string message;
};

// Error codes of the client.
namespace ErrorCode {
constexpr int Internal = 0;
constexpr int InvalidRequest = 1;  // empty ad-unit id, client not initialised
constexpr int Network = 2;         // no reachability
constexpr int NoFill = 3;          // the network had no advert (message from the settings)
constexpr int AlreadyShown = 4;    // shown before, destroyed, or another advert is on screen
constexpr int ShowFailed = 5;      // the advert could not be shown (message from the settings)
}  // namespace ErrorCode

enum class AdValuePrecision { Unknown = 0, Estimated = 1, PublisherProvided = 2, Precise = 3 };

// A paid impression: the value in micro-units of the currency.
struct AdValue {
    int64_t valueMicros = 0;
    std::string currencyCode;
    AdValuePrecision precision = AdValuePrecision::Unknown;
};

struct Reward {
    std::string type;
    double amount = 0;
};

// Where an advert came from.
struct ResponseInfo {
    std::string responseId;
    std::string mediationAdapterClassName;
    std::string ToString() const;
};

struct AdSize {
    int width = 320, height = 50;  // density-independent pixels
    static AdSize Banner() { return {320, 50}; }
};

enum class AdPosition { Top, Bottom };

}  // namespace sdk::ads

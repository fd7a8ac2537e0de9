#pragma once
// The local network's behaviour, per format: how long a load takes, how often it fills,
// what a failure says, how the advert runs on screen and what an impression pays. Read
// from ads.json in the data folder (docs/ads.md); built-in defaults without one. A file
// with any error is refused as a whole, with one log line naming file:line:col.
#include "sdk/ads/AdTypes.h"
#include <cstdint>
#include <string>
#include <vector>

namespace sdk::ads {

struct FormatSettings {
    double latency = 1.0;          // seconds of real time from the load request to its answer
    double fillRate = 1.0;         // chance 0..1 that a load returns an advert
    std::vector<std::string> failures{"No fill."};  // load failure texts, one drawn per failure
    double showFailureRate = 0.0;  // chance 0..1 that a loaded advert then fails to show
    std::string showFailure = "The ad could not be shown.";
    double duration = 5.0;         // seconds the advert runs on screen
    double closableAfter = 5.0;    // seconds before the close button appears
    int64_t valueMicros = 10000;   // paid value of one impression
    std::string currency = "USD";
    AdValuePrecision precision = AdValuePrecision::Estimated;
    std::string adapter = "HouseAdapter";  // mediation adapter class name reported
};

struct AdSettings {
    std::string applicationId = "skyclimb-house";
    uint64_t seed = 1;
    double initLatency = 0.5;
    FormatSettings interstitial, rewarded, appOpen, banner;

    AdSettings();
    static const AdSettings& Defaults();
    FormatSettings& For(AdFormat f);
    const FormatSettings& For(AdFormat f) const;
};

// Largest settings file read.
constexpr size_t MaxSettingsFileBytes = 64 * 1024;

// Parses settings text; false with "file:line:col: reason" in `error` (and `out`
// untouched) when anything in it is wrong.
bool ParseAdSettings(const std::string& text, const std::string& file, AdSettings& out, std::string& error);
// Reads a settings file; false with the reason when it is missing, too big or wrong.
bool ReadAdSettingsFile(const std::string& path, AdSettings& out, std::string& error);

const char* PrecisionName(AdValuePrecision p);

}  // namespace sdk::ads

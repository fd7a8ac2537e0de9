/*
 * Turns ad formats and response information into text; FormatName gives "unknown" only for a value
 * outside the enum, since each enumerator has its own case.
 */
#include "sdk/ads/AdTypes.h"

namespace sdk::ads {

const char* FormatName(AdFormat f) {
    switch (f) {
        case AdFormat::Interstitial: return "interstitial";
        case AdFormat::Rewarded: return "rewarded";
        case AdFormat::AppOpen: return "appOpen";
        case AdFormat::Banner: return "banner";
    }
    return "unknown";
}

std::string ResponseInfo::ToString() const {
    return "{ \"ResponseId\": \"" + responseId + "\", \"MediationAdapterClassName\": \"" + mediationAdapterClassName +
           "\" }";
}

}  // namespace sdk::ads

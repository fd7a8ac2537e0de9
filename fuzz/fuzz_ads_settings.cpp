// ads.json: a file is taken whole or refused whole with a reason.
#include "FuzzSupport.h"
#include "sdk/ads/AdSettings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sdk::ads::AdSettings out;
    std::string error;
    if (sdk::ads::ParseAdSettings(std::string(fuzz::Text(data, size)), "ads.json", out, error)) {
        for (auto* f : {&out.interstitial, &out.rewarded, &out.appOpen, &out.banner}) {
            // The ranges are tested as `!(x >= 0 && x <= 1)` because a NaN fails both comparisons
            // and so aborts too; `x < 0 || x > 1` would let it pass.
            if (!(f->fillRate >= 0 && f->fillRate <= 1) || !(f->showFailureRate >= 0 && f->showFailureRate <= 1)) std::abort();
            // Latency has a lower bound only.
            if (!(f->latency >= 0) || f->failures.empty()) std::abort();
        }
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}

// remote-config.json: one object of key -> text; unusable values are left out with a warning.
#include "FuzzSupport.h"
#include "sdk/analytics/AnalyticsClient.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::map<std::string, std::string> out;
    std::vector<std::string> warnings;
    std::string error;
    if (!sdk::analytics::AnalyticsClient::ParseRemoteConfig(std::string(fuzz::Text(data, size)), "remote-config.json", out,
                                                            error, &warnings) &&
        error.empty())
        std::abort();
    return 0;
}

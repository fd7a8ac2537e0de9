#pragma once
// The app-analytics service: start-up and consent records (source "app" in
// analytics.jsonl) and the crash reporter.
//
//   CheckAndFixDependenciesAsync(...)  the service needs a writable data folder: it
//                                      creates it when it can; the answer is continued on
//                                      the main thread at the next engine frame
//   DefaultInstance()                  the service's application instance: installs the
//                                      crash reporter and mentions reports of earlier runs
//   SetConsent(...)                    ad storage, analytics storage, ad user data, ad
//                                      personalisation, each granted or denied
//   SetAnalyticsCollectionEnabled(on)  records are written only while on; the first time
//                                      on writes the start-up record
// Without analytics storage granted, the service's records carry no session id.
#include "sdk/analytics/RecordLog.h"
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sdk::analytics {

enum class DependencyStatus {
    Available = 0,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdating,
    UnavailableUpdaterequired,
    UnavailableOther
};
const char* Name(DependencyStatus s);

enum class ConsentType { AdStorage, AnalyticsStorage, AdUserData, AdPersonalization };
enum class ConsentStatus { Granted, Denied };
const char* Name(ConsentType t);  // "ad_storage", ...

class AppAnalytics {
public:
    static AppAnalytics& Instance();

    void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continueOnMainThread);
    AppAnalytics& DefaultInstance();
    void SetConsent(const std::map<ConsentType, ConsentStatus>& consent);
    void SetAnalyticsCollectionEnabled(bool on);

    bool CollectionEnabled() const { return collection_; }
    bool HasInstance() const { return instance_; }
    // Granted only once SetConsent granted it.
    bool Granted(ConsentType t) const;

    // Back to the state before anything was asked (tests; the crash reporter stays).
    void ResetForTesting();

private:
    AppAnalytics() = default;
    void Add(const char* kind, std::string name, nlohmann::ordered_json fields);

    bool instance_ = false;
    bool collection_ = false;
    bool startRecorded_ = false;
    std::map<ConsentType, ConsentStatus> consent_;
    std::vector<Record> held_;  // records made before collection was enabled
};

}  // namespace sdk::analytics

#pragma once
// The consent client: whether this user must be asked for consent to personalised adverts
// and analytics, the answer kept between runs, and the forms that ask.
//
// Whether consent is required comes from the region: the --consent-region option
// (SetRegionOverride), else "region" in consent-settings.json in the data folder, else
// "other" (not required). "EEA", "UK" and "CH" require consent. Test devices named in the
// request's debug settings take the debug geography instead.
//
// Every completion is called on the client's own thread, never on the caller's: callers
// that touch game state hand the result over to their main thread themselves. The forms
// are drawn by the engine UI on the main thread (see ConsentForm.h).
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sdk::consent {

enum class ConsentStatus { Unknown = 0, NotRequired = 1, Required = 2, Obtained = 3 };
// "Unknown", "NotRequired", "Required", "Obtained".
const char* StatusName(ConsentStatus status);
const char* StatusName(int status);

enum class DebugGeography { Disabled = 0, EEA = 1, NotEEA = 2 };
enum class PrivacyOptionsRequirementStatus { Unknown = 0, NotRequired = 1, Required = 2 };

// Error codes of FormError.
enum class ErrorCode { Internal = 1, Network = 2, InvalidOperation = 3, Timeout = 4 };

struct FormError {
    int code = 0;
    std::string message;
};
// A completion; `error` is null when there was none. Called on the client's thread.
using CompletionHandler = std::function<void(const FormError* error)>;

struct DebugSettings {
    DebugGeography debugGeography = DebugGeography::Disabled;
    // 32 upper-case hexadecimal digits each (DeviceHashedId() of each test device).
    std::vector<std::string> testDeviceHashedIds;
};

struct RequestParameters {
    bool tagForUnderAgeOfConsent = false;
    DebugSettings debugSettings;
    // Linked from the forms; no link when empty.
    std::string privacyPolicyUrl;
};

// What the user allowed in the last answer (both false before any answer).
struct Choices {
    bool personalisedAds = false;
    bool analytics = false;
};

class ConsentInformation {
public:
    static ConsentInformation& Instance();

    // Reads the settings and the kept answer and works out the status; `done` follows on
    // the client's thread. Fails (code Network) when the network is not reachable.
    void Update(RequestParameters parameters, CompletionHandler done);
    ConsentStatus GetConsentStatus() const;
    // Adverts may be requested: consent obtained or not required.
    bool CanRequestAds() const;
    bool IsConsentFormAvailable() const;
    PrivacyOptionsRequirementStatus GetPrivacyOptionsRequirementStatus() const;
    // Forgets the kept answer: the next update asks again.
    void Reset();
    Choices GetChoices() const;
    // Whether the user has answered (in this run or one before that the answer was kept from).
    bool HasAnswer() const;
    // This device's id for test-device settings (32 upper-case hexadecimal digits); known
    // after the first update.
    std::string DeviceHashedId() const;
    // The region of the last update ("EEA", "other", ...).
    std::string Region() const;

    // ---- configuration ----
    // The --consent-region option; empty: the settings file decides.
    static void SetRegionOverride(const std::string& region);
    // With this on (runs on a fixed time step), a request waits for the client's thread to
    // answer before it returns, so the answer lands at the same frame on any machine.
    static void SetWaitForAnswers(bool on);
    static std::string RegionOverride();
    // Where the settings and the kept answer live; empty (the default): the data folder.
    void SetDataDir(const std::string& dir);
    std::string DataDir() const;
    static bool RegionRequiresConsent(const std::string& region);

    // Waits until every queued request has run and called back (tests).
    void WaitForIdle();
    // Drops the in-memory state and the settings of this run (tests).
    void ResetForTesting();

    // ---- used by the forms ----
    struct Impl;
    Impl& impl() { return *impl_; }

private:
    ConsentInformation();
    std::unique_ptr<Impl> impl_;
};

}  // namespace sdk::consent

/*
 * Writes the app service's own records and holds them back until collection is allowed. Add stamps
 * each record with the consent of that moment and sends it to the analytics log shared with the
 * product client, or keeps it in held_ while collection is off. SetAnalyticsCollectionEnabled
 * empties that store into the log. DefaultInstance installs the crash reporter and turns reports
 * of earlier runs into records by the same path, while the folder check works on the services'
 * thread and answers on the main thread.
 */
#include "sdk/analytics/AppAnalytics.h"
#include "engine/application/Application.h"
#include "engine/core/Log.h"
#include "sdk/analytics/CrashReporter.h"
#include "sdk/analytics/Services.h"
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
namespace Log = engine::Log;

namespace sdk::analytics {

// The folder check here answers only with Available, UnavailableMissing or UnavailablePermission.
const char* Name(DependencyStatus s) {
    switch (s) {
        case DependencyStatus::Available: return "Available";
        case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
        case DependencyStatus::UnavailableUpdaterequired: return "UnavailableUpdaterequired";
        case DependencyStatus::UnavailableOther: return "UnavailableOther";
    }
    return "UnavailableOther";
}

// These texts are the field names of the consent record.
const char* Name(ConsentType t) {
    switch (t) {
        case ConsentType::AdStorage: return "ad_storage";
        case ConsentType::AnalyticsStorage: return "analytics_storage";
        case ConsentType::AdUserData: return "ad_user_data";
        case ConsentType::AdPersonalization: return "ad_personalization";
    }
    return "unknown";
}

AppAnalytics& AppAnalytics::Instance() {
    static AppAnalytics* service = new AppAnalytics();  // lives as long as the process
    return *service;
}

// The folder is read on the calling thread and captured by value, so the job touches no member of
// this object. An empty continuation is allowed.
void AppAnalytics::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continueOnMainThread) {
    const std::string folder = DataDir();
    detail::ServiceThread().Post([folder, cont = std::move(continueOnMainThread)] {
        DependencyStatus status = DependencyStatus::Available;
        std::error_code ec;
        if (folder.empty()) {
            status = DependencyStatus::UnavailableMissing;
        } else {
            // The error code overloads keep a file-system failure from throwing on the services'
            // thread. The result of the creation is not looked at, because the second test
            // decides: a path that names a plain file, for instance, ends as UnavailableMissing.
            if (!fs::is_directory(folder, ec)) fs::create_directories(folder, ec);  // the fix we can make
            if (!fs::is_directory(folder, ec)) status = DependencyStatus::UnavailableMissing;
            else if (::access(folder.c_str(), W_OK | X_OK) != 0) status = DependencyStatus::UnavailablePermission;
        }
        detail::PostMain([cont, status] {
            if (cont) cont(status);
        });
    });
}

AppAnalytics& AppAnalytics::DefaultInstance() {
    if (instance_) return *this;
    // Set before the folder is looked at, so the work below is tried once per process and later
    // calls just return the instance.
    instance_ = true;
    const std::string folder = DataDir();
    if (folder.empty()) return *this;
    CrashReporter::Install(folder, engine::Application::Version(), (fs::path(folder) / "skyclimb.log").string());
    for (const CrashReporter::Report& r : CrashReporter::PendingReports(folder)) {
        Log::Warning("Crash reporter: a crash report from an earlier run is in {} ({} {}, version {})", r.path, r.signal,
                     r.signalName, r.version.empty() ? "unknown" : r.version);
        if (!r.replay.empty())
            Log::Warning("Crash reporter: the crashed run was recorded: skyclimb --replay {} plays it again", r.replay);
        nlohmann::ordered_json f;
        // Only the file name goes into the record; the full path appears in the local log alone.
        f["file"] = fs::path(r.path).filename().string();
        f["signal"] = r.signal;
        f["signal_name"] = r.signalName;
        f["version"] = r.version;
        Add("crash", "crash_report", std::move(f));
        // Marked after its record is made, so the next start does not mention the same report
        // again.
        CrashReporter::MarkReported(r);
    }
    return *this;
}

// A type that was never answered counts as not granted.
bool AppAnalytics::Granted(ConsentType t) const {
    auto it = consent_.find(t);
    return it != consent_.end() && it->second == ConsentStatus::Granted;
}

// Merges into the earlier answers: a type missing from the map keeps what it had. The record lists
// all four types, so after a first call that grants only AdStorage it reads granted for ad_storage
// and unset for the others.
void AppAnalytics::SetConsent(const std::map<ConsentType, ConsentStatus>& consent) {
    for (const auto& [type, status] : consent) consent_[type] = status;
    nlohmann::ordered_json f;
    for (ConsentType t : {ConsentType::AdStorage, ConsentType::AnalyticsStorage, ConsentType::AdUserData,
                          ConsentType::AdPersonalization})
        f[Name(t)] = consent_.count(t) ? (Granted(t) ? "granted" : "denied") : "unset";
    Log::Info("App analytics: consent {}", f.dump());
    // Runs after the merge, so this record already follows the new answer about analytics storage.
    Add("consent", "consent_update", std::move(f));
}

void AppAnalytics::SetAnalyticsCollectionEnabled(bool on) {
    collection_ = on;
    if (!on) return;
    RecordLog& log = detail::AnalyticsLog();
    // The product client starts the same log in its Initialize; whichever comes first opens it.
    if (!log.Started()) log.Start(DataDir(), detail::SessionId());
    // Goes straight to the log and not through Add, so each record keeps the anonymity it was
    // given when made, even if consent has changed since. Held records come out in their order,
    // ahead of session_start.
    for (Record& r : held_) log.Add(std::move(r));
    held_.clear();
    // Switching collection off and on again writes no second session_start.
    if (startRecorded_) return;
    startRecorded_ = true;
    Log::Info("App analytics: collection enabled");
    nlohmann::ordered_json f;
    f["version"] = engine::Application::Version();
    f["platform"] = engine::Application::Platform();
    f["memory_mb"] = engine::Application::SystemMemorySizeMB();
    Add("startup", "session_start", std::move(f));
}

void AppAnalytics::Add(const char* kind, std::string name, nlohmann::ordered_json fields) {
    Record r;
    r.source = "app";
    r.kind = kind;
    r.name = std::move(name);
    r.fields = std::move(fields);
    r.anonymous = !Granted(ConsentType::AnalyticsStorage);
    if (collection_) detail::AnalyticsLog().Add(std::move(r));
    else if (held_.size() < 100) held_.push_back(std::move(r));
}

void AppAnalytics::ResetForTesting() {
    detail::ServiceThread().WaitForIdle();
    instance_ = collection_ = startRecorded_ = false;
    consent_.clear();
    held_.clear();
}

}  // namespace sdk::analytics

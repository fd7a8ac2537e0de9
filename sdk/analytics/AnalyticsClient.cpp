/*
 * Turns product events into records of the shared analytics log and serves the remote
 * configuration. The event methods end in Add, which queues a record and does not ask whether
 * Initialize has run. A configuration read works on the services' thread: it compares the file
 * with what the last read saw and posts new values to the main thread, where they replace the old
 * ones under remoteMutex_ before the event is raised. Initialize starts the log and the first
 * read; after that Tick asks for a check every few seconds.
 */
#include "sdk/analytics/AnalyticsClient.h"
#include "engine/core/Log.h"
#include "engine/serialize/Json.h"
#include "engine/serialize/SerializeError.h"
#include "sdk/analytics/CrashReporter.h"
#include "sdk/analytics/Redact.h"
#include "sdk/analytics/Services.h"
#include <chrono>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using engine::JsonValue;
namespace Log = engine::Log;

namespace sdk::analytics {

namespace {
// The steady clock does not jump when the wall clock is set, so the interval between checks holds.
// Only differences between two results mean anything.
double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
// Empty without a data folder; joining would otherwise give a bare file name, which would be
// looked up in the working directory.
std::string RemoteConfigPath() {
    const std::string dir = DataDir();
    return dir.empty() ? std::string() : (fs::path(dir) / "remote-config.json").string();
}
}  // namespace

// The text is written into records, so renaming a value here changes what readers of the log find.
// The return after the switch catches numbers cast to the enum that match no enumerator.
const char* Name(ProgressionStatus s) {
    switch (s) {
        case ProgressionStatus::Start: return "Start";
        case ProgressionStatus::Complete: return "Complete";
        case ProgressionStatus::Fail: return "Fail";
    }
    return "Undefined";
}

// In an advert event this text becomes the record's name, while the advert type is one of its
// fields.
const char* Name(AdAction a) {
    switch (a) {
        case AdAction::Clicked: return "Clicked";
        case AdAction::Show: return "Show";
        case AdAction::FailedShow: return "FailedShow";
        case AdAction::RewardReceived: return "RewardReceived";
        case AdAction::Request: return "Request";
        case AdAction::Loaded: return "Loaded";
    }
    return "Undefined";
}

const char* Name(AdType t) {
    switch (t) {
        case AdType::Video: return "Video";
        case AdType::RewardedVideo: return "RewardedVideo";
        case AdType::Playable: return "Playable";
        case AdType::Interstitial: return "Interstitial";
        case AdType::OfferWall: return "OfferWall";
        case AdType::Banner: return "Banner";
        case AdType::AppOpen: return "AppOpen";
    }
    return "Undefined";
}

// Jobs on the services' thread and the main thread capture the raw pointer, so the object is never
// destroyed, not even while the process exits.
AnalyticsClient& AnalyticsClient::Instance() {
    static AnalyticsClient* client = new AnalyticsClient();  // lives as long as the process
    return *client;
}

void AnalyticsClient::Initialize() {
    if (initialized_) return;
    initialized_ = true;
    detail::AnalyticsLog().Start(DataDir(), detail::SessionId());
    Log::Info("Analytics: started; events go to {}", detail::AnalyticsLog().Path());
    // Forced, though the first read would go through anyway because lastRemoteStamp_ starts at -1.
    detail::ServiceThread().Post([this] { ReadRemoteConfig(true); });
    nextRemoteCheck_ = SteadySeconds() + RemoteCheckSeconds;
}

void AnalyticsClient::Add(const char* kind, std::string name, bool hasValue, double value, nlohmann::ordered_json fields) {
    // Has to come before the record is filled, since name is moved from below.
    CrashReporter::Breadcrumb(kind, name);
    Record r;
    r.source = "product";
    r.kind = kind;
    r.name = std::move(name);
    r.hasValue = hasValue;
    r.value = value;
    r.fields = std::move(fields);
    detail::AnalyticsLog().Add(std::move(r));
}

void AnalyticsClient::NewDesignEvent(std::string eventId) { Add("design", std::move(eventId), false, 0, nullptr); }

// Sets hasValue, so an event with the value 0 stays distinct from one sent without a value.
void AnalyticsClient::NewDesignEvent(std::string eventId, double value) {
    Add("design", std::move(eventId), true, value, nullptr);
}

void AnalyticsClient::NewProgressionEvent(ProgressionStatus status, std::string progression01) {
    nlohmann::ordered_json f;
    f["status"] = Name(status);
    Add("progression", std::move(progression01), false, 0, std::move(f));
}

void AnalyticsClient::NewAdEvent(AdAction action, AdType type, std::string network, std::string placement) {
    nlohmann::ordered_json f;
    f["ad_type"] = Name(type);
    f["network"] = std::move(network);
    f["placement"] = std::move(placement);
    Add("ad", Name(action), false, 0, std::move(f));
}

void AnalyticsClient::NewAdImpression(const AdImpression& i) {
    nlohmann::ordered_json f;
    // The unit id is shortened here, before it reaches the queue, so the log never holds it whole.
    f["ad_unit"] = Redact(i.adUnitId);
    f["adapter"] = i.adapter;
    f["value_micros"] = i.valueMicros;
    f["currency"] = i.currencyCode;
    f["precision"] = i.precision;
    // Micros are millionths of the currency unit: 2500 becomes 0.0025. The exact integer stays in
    // the fields, as the division can round.
    Add("ad_impression", i.format, true, static_cast<double>(i.valueMicros) / 1e6, std::move(f));
}

// ---------------------------------------------------------------- remote configuration

bool AnalyticsClient::ParseRemoteConfig(const std::string& text, const std::string& file,
                                        std::map<std::string, std::string>& out, std::string& error,
                                        std::vector<std::string>* warnings) {
    // Cleared first, so a text that fails to parse leaves an empty map and not the values of an
    // earlier call.
    out.clear();
    JsonValue doc;
    try {
        doc = engine::ParseJson(text, file);
    } catch (const engine::SerializeError& e) {
        error = e.what();
        return false;
    }
    if (!doc.IsObject()) {
        error = engine::SerializeError::Format(file, doc.line, doc.col,
                                               std::string("expected an object of key → text value, got ") + doc.KindName());
        return false;
    }
    for (const JsonValue::Member& m : doc.members) {
        const JsonValue& v = m.value;
        // Numbers are taken as text too: 3 becomes "3" and 0.5 becomes "0.5". Other kinds, such as
        // true, null or a nested object, only cost their own key; the rest of the file still
        // counts.
        if (v.IsString()) out[m.key] = v.string;
        else if (v.IsNumber()) out[m.key] = v.IsInt() ? std::to_string(static_cast<int>(v.number)) : fmt::format("{}", v.number);
        else if (warnings)
            warnings->push_back(engine::SerializeError::Format(
                file, v.line, v.col, fmt::format("\"{}\" takes a text value, got {}; its default is used", m.key, v.KindName())));
    }
    return true;
}

// Runs on the services' thread, which owns the lastRemote fields, so they need no lock. The first
// read always publishes, even without a file, because that is what makes the configuration ready.
// Later reads publish only if the text changed, the file came or went, or it cannot be read; force
// skips the stamp test but not the comparison of the text.
void AnalyticsClient::ReadRemoteConfig(bool force) {
    const std::string path = RemoteConfigPath();
    struct stat st{};
    const bool exists = !path.empty() && ::stat(path.c_str(), &st) == 0;
    // Time in nanoseconds plus size in one number: a file of 200 bytes changed at 10 s and 5 ns
    // gives 10000000205. A missing file gives 0, which differs from the -1 that means nothing was
    // read yet.
    const long long stamp = exists ? static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec + st.st_size : 0;
    const bool first = lastRemoteStamp_ < 0;
    if (!force && !first && stamp == lastRemoteStamp_ && exists == lastRemoteSeen_) return;
    // Stored before the text is compared, so a file that was only touched is not read again at the
    // next check.
    lastRemoteStamp_ = stamp;

    std::map<std::string, std::string> values;
    std::string text;
    if (exists) {
        std::string error;
        if (!engine::ReadTextFile(path, text, error)) {
            // After a failed read or parse the map stays empty and is still published, so lookups
            // fall back to the callers' defaults.
            Log::Warning("Analytics: {} cannot be read ({}); the remote configuration keeps its defaults", path, error);
            text.clear();
        } else if (!first && lastRemoteSeen_ && text == lastRemoteText_) {
            return;  // touched, not changed
        } else {
            std::vector<std::string> warnings;
            if (!ParseRemoteConfig(text, path, values, error, &warnings))
                Log::Warning("Analytics: {}; the remote configuration keeps its defaults", error);
            for (const std::string& w : warnings) Log::Warning("Analytics: {}", w);
        }
    } else if (!first && !lastRemoteSeen_) {
        return;
    }
    lastRemoteSeen_ = exists;
    lastRemoteText_ = text;
    if (exists) Log::Info("Analytics: remote configuration read from {} ({} values)", path, values.size());
    else Log::Info("Analytics: no remote configuration at {}; the defaults apply", path.empty() ? "(no data folder)" : path);

    // The values are swapped on the main thread, so code there sees no change halfway through a
    // frame's work.
    detail::PostMain([this, values = std::move(values)] {
        {
            // The lock ends with this block, before the handlers run; they may read values through
            // the getters, which take the same non-recursive mutex.
            std::lock_guard lock(remoteMutex_);
            remote_ = values;
            remoteReady_ = true;
        }
        // Made an object explicitly, so an empty configuration is recorded as {} and not as null.
        nlohmann::ordered_json f = nlohmann::ordered_json::object();
        for (const auto& [k, v] : values) f[k] = v;
        Add("remote_config", "updated", false, 0, std::move(f));
        OnRemoteConfigsUpdated.Invoke();
    });
}

bool AnalyticsClient::IsRemoteConfigsReady() const {
    std::lock_guard lock(remoteMutex_);
    return remoteReady_;
}

// The default stands in only for a missing key; a key whose text is empty returns that empty text.
// The result is a copy, so it outlives a later update.
std::string AnalyticsClient::GetRemoteConfigsValueAsString(const std::string& key, const std::string& defaultValue) const {
    std::lock_guard lock(remoteMutex_);
    auto it = remote_.find(key);
    return it == remote_.end() ? defaultValue : it->second;
}

void AnalyticsClient::Tick() {
    if (!initialized_) return;
    const double now = SteadySeconds();
    if (now < nextRemoteCheck_) return;
    // Counted from now and not from the time that was due: a check at 100.0 sets the next to
    // 103.0, and a long stall leads to one check, not a burst.
    nextRemoteCheck_ = now + RemoteCheckSeconds;
    detail::ServiceThread().Post([this] { ReadRemoteConfig(false); });
}

void AnalyticsClient::RefreshRemoteConfig() {
    detail::ServiceThread().Post([this] { ReadRemoteConfig(true); });
}

void AnalyticsClient::Flush() { detail::AnalyticsLog().Flush(); }

void AnalyticsClient::ResetForTesting() {
    // The order matters: a job still running could post to the main thread after the drop, and its
    // update would land in the fresh state. Waiting also leaves the lastRemote fields below
    // without another user.
    detail::ServiceThread().WaitForIdle();
    detail::DropMain();
    initialized_ = false;
    OnRemoteConfigsUpdated.Clear();
    {
        std::lock_guard lock(remoteMutex_);
        remote_.clear();
        remoteReady_ = false;
    }
    lastRemoteText_.clear();
    lastRemoteSeen_ = false;
    // Marks the next read as the first one again, so it publishes whatever it finds.
    lastRemoteStamp_ = -1;
    nextRemoteCheck_ = 0;
}

}  // namespace sdk::analytics

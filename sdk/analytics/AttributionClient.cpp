/*
 * Checks the application key, opens the attribution log and appends a record for each advert
 * impression. PreInit has to come first with the same key. Initialize validates on the services'
 * thread, then posts the outcome to the main thread, where initialized_ is set, the log is started
 * and the caller's completion runs. Until that has happened, TrackAdImpression drops what it is
 * given.
 */
#include "sdk/analytics/AttributionClient.h"
#include "engine/core/Log.h"
#include "sdk/analytics/Redact.h"
#include "sdk/analytics/Services.h"
#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
namespace Log = engine::Log;

namespace sdk::analytics {

AttributionClient& AttributionClient::Instance() {
    static AttributionClient* client = new AttributionClient();  // lives as long as the process
    return *client;
}

bool AttributionClient::IsValidKey(const std::string& key) {
    if (key.size() < 8 || key.size() > 64) return false;
    // The unsigned type matters: std::isalnum is undefined for negative values, which a plain char
    // can hold for bytes above 127. Length is counted in bytes, so 7 fails and 8 passes.
    for (unsigned char c : key)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

// The key is only remembered here; its form is checked in Initialize.
void AttributionClient::PreInit(const std::string& appKey) {
    preInitKey_ = appKey;
    Log::Info("Attribution: pre-initialised with key {}", Redact(appKey));
}

void AttributionClient::Initialize(const std::string& appKey, AttributionConfig config) {
    logEnabled_ = config.logEnabled;
    const std::string folder = DataDir();
    // Copied on the calling thread, so a later PreInit does not affect a start already under way.
    const std::string preInit = preInitKey_;
    detail::ServiceThread().Post([this, appKey, preInit, folder, done = std::move(config.onInitCompletion)] {
        int code = 0;
        // The first failing test gives the code: a key of three letters yields 1 even when PreInit
        // got the same one, and a valid key without any PreInit yields 2.
        if (!IsValidKey(appKey)) code = 1;
        else if (appKey != preInit) code = 2;
        else {
            // The file must take records: opened for appending, nothing written.
            const std::string path = folder.empty() ? std::string() : (fs::path(folder) / "attribution.jsonl").string();
            // Creates the file when it is missing, readable and writable by its owner only, so a
            // successful probe can leave an empty file behind.
            int fd = path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (fd < 0) code = 3;
            else ::close(fd);
        }
        detail::PostMain([this, code, folder, appKey, done] {
            if (code == 0) {
                // Set on the main thread, where the completion also runs, and before it, so a
                // callback may track impressions at once.
                initialized_ = true;
                detail::AttributionLog().Start(folder, detail::SessionId());
                Record r;
                r.source = "attribution";
                r.kind = "init";
                r.name = "initialized";
                r.fields["app_key"] = Redact(appKey);
                detail::AttributionLog().Add(std::move(r));
                Log::Info("Attribution: started; impressions go to {}", detail::AttributionLog().Path());
            } else {
                Log::Warning("Attribution: start failed with code {} ({})", code,
                             code == 1   ? "the application key is not valid"
                             : code == 2 ? "not pre-initialised with this key"
                                         : "attribution.jsonl cannot be written");
            }
            // Called for failures as well as success, with the code as the only difference.
            if (done) done(code);
        });
    });
}

void AttributionClient::TrackAdImpression(const AdImpressionRecord& i) {
    // Impressions before a successful start are lost, not queued.
    if (!initialized_) return;
    Record r;
    r.source = "attribution";
    r.kind = "ad_impression";
    r.name = "ad_impression";
    r.hasValue = true;
    r.value = i.ecpm;
    auto& f = r.fields;
    f["ad_platform"] = i.adPlatform;
    f["mediation_platform"] = i.mediationPlatform;
    f["ad_appid"] = Redact(i.adAppId);
    f["ad_id"] = Redact(i.adId);
    f["ad_type"] = i.adType;
    f["ecpm"] = i.ecpm;
    f["currency_type"] = i.currencyType;
    f["is_rendered"] = i.rendered;
    // Written as null so that the key is present in the record.
    f["custom_properties"] = nullptr;
    detail::AttributionLog().Add(std::move(r));
    if (logEnabled_) Log::Info("Attribution: impression of type {} from {}, eCPM {} {}", i.adType, i.adPlatform, i.ecpm, i.currencyType);
}

void AttributionClient::Flush() { detail::AttributionLog().Flush(); }

void AttributionClient::ResetForTesting() {
    // Wait first, then drop: a start still being checked would otherwise post its completion
    // afterwards and set initialized_ again.
    detail::ServiceThread().WaitForIdle();
    detail::DropMain();
    preInitKey_.clear();
    initialized_ = false;
    logEnabled_ = false;
}

}  // namespace sdk::analytics

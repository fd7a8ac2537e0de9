/*
 * Passes the game's events to the analytics client, starts the two analytics back ends and brings
 * remote settings into the save data. Design, progression and ad events are also noted as short
 * text in a bounded history that WasSent searches. Starting the client hooks up
 * GetRemoteConfigsValue, which reads each setting as text, falls back to its default when the text
 * is no whole number, and stores the result through SaveManager. The interstitial period also goes
 * straight to the ads manager.
 */
#include "game/services/EventManager.h"
#include "game/services/AdsManager.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/prefs/Prefs.h"
#include "game/core/SaveManager.h"
#include "sdk/analytics/AppAnalytics.h"
#include "sdk/consent/ConsentInformation.h"
#include <algorithm>
#include <charconv>

namespace game {

using namespace sdk::analytics;
namespace Log = engine::Log;

void EventManager::OnDestroy() {
    // The listener holds a bare pointer to this object, so it must be removed before the object
    // goes. A token of 0 means that none is registered.
    if (remoteToken_) AnalyticsClient::Instance().OnRemoteConfigsUpdated.RemoveListener(remoteToken_);
    remoteToken_ = 0;
}

void EventManager::Record(std::string entry) {
    // The oldest entry makes room for the new one, so the history stays within HistoryLength.
    if (history_.size() >= HistoryLength) history_.pop_front();
    history_.push_back(std::move(entry));
}

bool EventManager::WasSent(const std::string& entry) const {
    // Compares whole entries, prefix included, such as "design:" followed by the id. An event
    // already pushed out of the history counts as not sent.
    return std::find(history_.begin(), history_.end(), entry) != history_.end();
}

void EventManager::SendDesignEvent(const std::string& eventPrefix, const std::string& eventName) {
    std::string id;
    id.reserve(eventPrefix.size() + eventName.size());
    id.append(eventPrefix).append(eventName);
    // Recorded before the call below, because the id is moved into the client there and can't be
    // relied on afterwards.
    Record("design:" + id);
    AnalyticsClient::Instance().NewDesignEvent(std::move(id));
}

void EventManager::SendProgressionEvent(ProgressionStatus progressionStatus, const std::string& progression01) {
    static const char* const names[] = {"start", "complete", "fail"};
    static const sdk::analytics::ProgressionStatus client[] = {sdk::analytics::ProgressionStatus::Start,
                                                               sdk::analytics::ProgressionStatus::Complete,
                                                               sdk::analytics::ProgressionStatus::Fail};
    // Both tables are indexed by this value and must keep the same order. Clamping keeps an
    // out-of-range status inside them: 7 is reported as fail, -1 as start.
    const int i = std::clamp(static_cast<int>(progressionStatus), 0, 2);
    Record(std::string("progression:") + names[i] + ":" + progression01);
    AnalyticsClient::Instance().NewProgressionEvent(client[i], progression01);
}

void EventManager::SendAdEvent(AdAction action, AdType type, const std::string& placement) {
    Record(std::string("ad:") + Name(action) + ":" + Name(type) + ":" + placement);
    AnalyticsClient::Instance().NewAdEvent(action, type, "Admob", placement);
}

void EventManager::SendInterstitialAdEvent(AdAction adAction, const std::string& adPlacement) {
    SendAdEvent(adAction, AdType::Interstitial, adPlacement);
}

void EventManager::SendRewardedAdEvent(AdAction adAction, const std::string& adPlacement) {
    SendAdEvent(adAction, AdType::RewardedVideo, adPlacement);
}

void EventManager::SendAOAdEvent(AdAction adAction, const std::string& adPlacement) {
    SendAdEvent(adAction, AdType::AppOpen, adPlacement);
}

// ---------------------------------------------------------------- start-up

void EventManager::ManuallyInitializeGA() {
    // No tracking authorisation to ask for outside iOS: the client starts at once.
    Log::Info("KX >> GA Init");
    AnalyticsClient& client = AnalyticsClient::Instance();
    client.Initialize();
    // A second start would otherwise leave two listeners registered, with the token of the first
    // one lost.
    if (remoteToken_) client.OnRemoteConfigsUpdated.RemoveListener(remoteToken_);
    remoteToken_ = client.OnRemoteConfigsUpdated.AddListener([this] { GetRemoteConfigsValue(); }, this);
    // The settings are also read after five seconds, so the game gets values even if no update
    // event arrives. Both reads may happen; the later one simply stores its values over the
    // earlier ones.
    Invoke(&EventManager::GetRemoteConfigsValue, 5.0f);
}

void EventManager::InitializeFirebase() {
    AppAnalytics::Instance().CheckAndFixDependenciesAsync([](DependencyStatus status) {
        // When the dependencies can't be resolved, neither the consent states nor collection is
        // set.
        if (status != DependencyStatus::Available) {
            Log::Error("Could not resolve all Firebase dependencies: {0}", Name(status));
            return;
        }
        AppAnalytics& app = AppAnalytics::Instance().DefaultInstance();
        // Granted with consent obtained or not required. The consent client reports
        // "obtained" for any answer, a refusal too, so an obtained consent grants only
        // what the user allowed.
        const bool obtained = SaveManager::IsConsentObtained();
        const bool answered = engine::Prefs::GetInt(SaveManager::consentStatus) == 3;
        const sdk::consent::ConsentInformation& ci = sdk::consent::ConsentInformation::Instance();
        const sdk::consent::Choices choices = ci.GetChoices();
        const bool useChoices = answered && ci.HasAnswer();
        // Without obtained consent every type is denied. With it, a type is granted unless usable
        // choices exist and refuse it: personalisedAds false and analytics true give
        // AnalyticsStorage granted and the other three denied.
        auto consent = [&](bool allowed) {
            return obtained && (!useChoices || allowed) ? ConsentStatus::Granted : ConsentStatus::Denied;
        };
        // Consent is handed over before collection is switched on, so that collection does not
        // begin ahead of the user's choices.
        app.SetConsent({{ConsentType::AdStorage, consent(choices.personalisedAds)},
                        {ConsentType::AnalyticsStorage, consent(choices.analytics)},
                        {ConsentType::AdUserData, consent(choices.personalisedAds)},
                        {ConsentType::AdPersonalization, consent(choices.personalisedAds)}});
        app.SetAnalyticsCollectionEnabled(true);
    });
}

// ---------------------------------------------------------------- remote configuration

std::optional<int> EventManager::ParseDecimal(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // from_chars accepts no leading plus, so one is stripped by hand. The check that follows keeps
    // "+-5" from being read as -5.
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
    int value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text and fit an int: "12abc" stops at the a and "3000000000"
    // is out of range, so both give no value, while " +42 " gives 42.
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

int EventManager::RemoteInt(const RemoteKey& k) {
    const std::string text = AnalyticsClient::Instance().GetRemoteConfigsValueAsString(k.key, k.defaultValue);
    if (std::optional<int> v = ParseDecimal(text)) return *v;
    Log::Warning("KX >> RemoteConfigsValue: {} is \"{}\", not a whole number; {} is used", k.key, text, k.defaultValue);
    // The result is dereferenced unchecked, so every RemoteKey needs a default that itself parses
    // as a whole number.
    return *ParseDecimal(k.defaultValue);
}

void EventManager::GetRemoteConfigsValue() {
    // Saved first and then read back, so the log and the ads manager both use the value
    // SaveManager returns.
    SaveManager::SetIAdTimerVal(RemoteInt(kAutoAdTime));
    Log::Info("KX >> RemoteConfigsValue: iAdTimer: {}", SaveManager::GetIAdTimerVal());
    // The running interstitial period follows the new length at once.
    if (AdsManager* ads = AdsManager::Instance()) ads->timerDuration = static_cast<float>(SaveManager::GetIAdTimerVal());

    // This setting and the three after it are stored as parsed, with no range check, and are not
    // pushed to the ads manager here.
    const int cutscene = RemoteInt(kShowIntroScene);
    SaveManager::SetCanShowCutscene(cutscene);
    Log::Info("KX >> RemoteConfigsValue: can Show Cutscene: {}", cutscene);

    const int powerUps = RemoteInt(kShowPowerUps);
    SaveManager::SetCanActivatePowerups(powerUps);
    Log::Info("KX >> RemoteConfigsValue: can Activate Powerup: {}", powerUps);

    const int appOpen = RemoteInt(kShowAOA);
    SaveManager::SetCanShowAOAValue(appOpen);
    Log::Info("KX >> RemoteConfigsValue: can show AppOpenAd: {}", appOpen);

    const int banner = RemoteInt(kBannerActive);
    SaveManager::SetCanShowBannerValue(banner);
    Log::Info("KX >> RemoteConfigsValue: can show BannerAd: {}", banner);
}

ENGINE_REGISTER_TYPE(EventManager)
    .Method("ManuallyInitializeGA", &EventManager::ManuallyInitializeGA)
    .Method("InitializeFirebase", &EventManager::InitializeFirebase)
    .Method("GetRemoteConfigsValue", &EventManager::GetRemoteConfigsValue);

}  // namespace game

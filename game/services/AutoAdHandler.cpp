/*
 * Runs the on-screen countdown that ends in an automatic interstitial. Two events of the ads
 * manager drive it: one starts the Countdown routine, the other stops it and hides the badge. The
 * routine checks once at its start whether an advert can be shown, then ticks down and hands over
 * to ShowInterstitialAd. The manager's timerRunning flag decides whether it may move on.
 */
#include "game/services/AutoAdHandler.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/prefs/Prefs.h"
#include "engine/ui/Text.h"
#include "game/services/AdsManager.h"
#include <cstdlib>

using namespace engine;

namespace game {

namespace {
// Two digits with the sign in front: 5 -> "05", -5 -> "-05".
std::string TwoDigits(int v) {
    std::string s = fmt::format("{:02}", std::abs(v));
    return v < 0 ? "-" + s : s;
}
bool LowMemory() { return AdsManager::services.isLowMemory && AdsManager::services.isLowMemory(); }
}  // namespace

void AutoAdHandler::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("AdCounter", AdCounter);
    v("AdCounterText", AdCounterText);
}

std::string AutoAdHandler::FormatTime(int totalSeconds) {
    // Minutes are not wrapped into hours: 3725 gives 62 and 5, so 62:05.
    return TwoDigits(totalSeconds / 60) + ":" + TwoDigits(totalSeconds % 60);
}

void AutoAdHandler::OnStart() {
    AdsManager* ads = AdsManager::Instance();
    if (!ads) return;
    ads->OnCountdownStarted.Add(this, &AutoAdHandler::StartCountdown);
    ads->OnTimerReset.Add(this, &AutoAdHandler::StopCountdown);
    subscribed_ = true;
}

void AutoAdHandler::OnDisable() {
    // With no manager present OnStart subscribes to nothing, and the flag then keeps this from
    // removing handlers that were never added.
    if (!subscribed_) return;
    subscribed_ = false;
    if (AdsManager* ads = AdsManager::Instance()) {
        ads->OnCountdownStarted.Remove(this, &AutoAdHandler::StartCountdown);
        ads->OnTimerReset.Remove(this, &AutoAdHandler::StopCountdown);
    }
}

void AutoAdHandler::SetBadge(const std::string& text, bool shown) {
    if (ui::Text* t = AdCounterText.Get()) t->SetText(text);
    if (GameObject* badge = AdCounter.Get()) badge->SetActive(shown);
}

void AutoAdHandler::StartCountdown(int seconds) {
    // The old routine is stopped first, or two loops would write the same text and each ask for an
    // interstitial.
    StopRoutine(countdown_);
    countdown_ = StartRoutine(Countdown(seconds));
}

void AutoAdHandler::StopCountdown() {
    StopRoutine(countdown_);
    SetBadge("", false);
}

Routine AutoAdHandler::Countdown(int startSeconds) {
    Log::Info("Admob:CountDownStarts");
    AdsManager* ads = AdsManager::Instance();
    if (!ads || !ads->CanShowIAD() || LowMemory()) {
        Log::Info("Admob:CountDown not starts in auto ads");
        // The timer is started again so that a later period can bring another countdown.
        if (ads) ads->StartTimer();
        co_return;
    }
    if (GameObject* badge = AdCounter.Get()) badge->SetActive(true);
    // Zero is shown too: from 10 the loop displays 00:10 down to 00:00, eleven values of a second
    // each, before the request.
    for (int left = startSeconds; left >= 0; --left) {
        // A rewarded advert stops the timer: hold the badge where it is meanwhile.
        while (AdsManager::Instance() && !AdsManager::Instance()->timerRunning) co_await NextFrame();
        if (ui::Text* t = AdCounterText.Get()) t->SetText("AD in: " + FormatTime(left));
        Prefs::SetInt("RemainingTimeValue", left);
        co_await SecondsRealtime(1.0f);
    }
    SetBadge("", false);
    if (AdsManager* m = AdsManager::Instance()) m->ShowInterstitialAd("AutoAd", true);
}

ENGINE_REGISTER_TYPE(AutoAdHandler)
    .Method("StartCountdown", &AutoAdHandler::StartCountdown)
    .Method("StopCountdown", &AutoAdHandler::StopCountdown);

}  // namespace game

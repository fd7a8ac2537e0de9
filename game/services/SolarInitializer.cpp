/*
 * Starts the attribution client and forwards paid advert impressions to it. InitSolarSDK passes a
 * completion callback, and only a result code of 0 sets the flag that TrackSolarEngineAdImpression
 * requires. The start and its outcome are also reported as design events through the event
 * manager.
 */
#include "game/services/SolarInitializer.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "game/services/EventManager.h"
#include "sdk/analytics/AttributionClient.h"

namespace game {

namespace Log = engine::Log;
using sdk::analytics::AttributionClient;

namespace {
// The name is appended to the prefix, as in "Mediation:Solar:InitCalled". Without an event manager
// nothing is sent.
void Design(const char* name) {
    if (EventManager* em = EventManager::Instance()) em->SendDesignEvent("Mediation:Solar:", name);
}
}  // namespace

void SolarInitializer::VisitFields(engine::FieldVisitor& v) {
    GenericSingleton::VisitFields(v);
    v("appKey", appKey);
    v("adAppId", adAppId);
}

// Turns the micro-units paid for one impression into the value of a thousand: 2500 micros are
// 0.0025, which gives about 2.5. The division is done in float, so roughly seven digits are kept.
double SolarInitializer::Ecpm(int64_t valueMicros) {
    const float value = static_cast<float>(valueMicros) / 1e6f;
    return static_cast<double>(value) * 1000.0;
}

void SolarInitializer::InitSolarSDK() {
    // The flag is set only on success, so a call after a failed start tries again.
    if (isSolarEngineInitialized) return;
    Log::Info("KX >> InitSolarSDK");
    Design("InitCalled");
    AttributionClient& client = AttributionClient::Instance();
    client.PreInit(appKey);
    sdk::analytics::AttributionConfig config;
    config.logEnabled = true;
    // The callback captures a Ref and tests it, since the answer may come after this component is
    // gone.
    engine::Ref<SolarInitializer> self(this);
    config.onInitCompletion = [self](int code) {
        if (SolarInitializer* s = self.Get()) s->OnSolarInitCallback(code);
    };
    client.Initialize(appKey, std::move(config));
}

void SolarInitializer::OnSolarInitCallback(int code) {
    Log::Info("KX >> OnSolarInitCallback  code : {}", code);
    if (code == 0) {
        Design("Initialized");
        isSolarEngineInitialized = true;
    } else {
        Design("InitFailed");
    }
}

void SolarInitializer::TrackSolarEngineAdImpression(const std::string& adPlatform, const AdPaidValue& adValue,
                                                    const std::string& adUnit, int adType) {
    // Impressions that arrive before a successful start are dropped, not queued.
    if (!isSolarEngineInitialized) return;
    Log::Info("KX >> TrackSolarEngineAdImpression");
    sdk::analytics::AdImpressionRecord record;
    record.adPlatform = adPlatform;
    record.mediationPlatform = "Admob";
    record.adAppId = adAppId;
    record.adId = adUnit;
    record.adType = adType;
    record.ecpm = Ecpm(adValue.valueMicros);
    record.currencyType = adValue.currencyCode;
    record.rendered = true;
    AttributionClient::Instance().TrackAdImpression(record);
    Log::Info("KX >> TrackSolarEngineAdImpression Sent");
}

ENGINE_REGISTER_TYPE(SolarInitializer).Method("InitSolarSDK", &SolarInitializer::InitSolarSDK);

}  // namespace game

#pragma once
// SolarInitializer: the game's front to the attribution client. Initialised once during
// start-up; from then on every paid advert impression is reported to it.
#include "game/core/GenericSingleton.h"
#include <cstdint>
#include <string>

namespace game {

// A paid value as the ad network reports it.
struct AdPaidValue {
    int64_t valueMicros = 0;  // in millionths of the currency
    std::string currencyCode;
};

class SolarInitializer : public GenericSingleton<SolarInitializer> {
    ENGINE_COMPONENT(SolarInitializer)

public:
    // Configuration, set on the scene object.
    std::string appKey;    // the attribution client's application key
    std::string adAppId;   // the ad network's application id, sent with each impression
    bool isSolarEngineInitialized = false;

    void VisitFields(engine::FieldVisitor& v) override;

    void InitSolarSDK();
    void OnSolarInitCallback(int code);
    void TrackSolarEngineAdImpression(const std::string& adPlatform, const AdPaidValue& adValue, const std::string& adUnit,
                                      int adType);

    // The eCPM of a paid value: micro-units / 1e6 in single precision, then × 1000.
    static double Ecpm(int64_t valueMicros);
};

}  // namespace game

#pragma once
// BuildSettings: the configuration values of the build (store listing and privacy-policy
// addresses; the ad and analytics ids join them later), read from the data asset
// "BuildSettings" (assets/data/BuildSettings.asset.json).
#include "engine/core/Fields.h"
#include "engine/serialize/Asset.h"
#include <string>

namespace game {

class BuildSettings : public engine::Asset {
    ENGINE_COMPONENT(BuildSettings)

public:
    static constexpr const char* AssetName = "BuildSettings";
    static constexpr const char* DefaultPrivacyPolicyUrl = "https://skyclimb.example/privacy";
    static constexpr const char* DefaultStoreListingUrl = "https://skyclimb.example/store";

    std::string privacyPolicyUrl = DefaultPrivacyPolicyUrl;
    std::string storeListingUrl = DefaultStoreListingUrl;

    void VisitFields(engine::FieldVisitor& v) override {
        v("privacyPolicyUrl", privacyPolicyUrl);
        v("storeListingUrl", storeListingUrl);
    }

    // The build's settings from the asset database (loaded once per engine). Without the
    // file, or with a bad one, the built-in defaults above, with a line in the log.
    static const BuildSettings& Get();
    static const BuildSettings& Defaults();
};

}  // namespace game

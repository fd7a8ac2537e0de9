#pragma once
// EnviromentPreset: a look of the world — a six-sided sky, linear fog, the sun light and
// the ambient and reflection intensities. Presets are data assets keyed by asset name; a
// preset can also be a snapshot of the live scene (LoadCurrentSettings), in which case
// the parts the scene could not give are left out (has* false) and blends skip them.
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/render/Texture.h"
#include "engine/serialize/Asset.h"

namespace game {

struct SidedSkyboxPreset {
    engine::Ref<engine::Texture> FrontTex, BackTex, LeftTex, RightTex, UpTex, DownTex;
    void VisitFields(engine::FieldVisitor& v);
};

struct FogPreset {
    float FogStart = 0.0f;
    float FogEnd = 300.0f;
    engine::Color FogColor{0.5f, 0.5f, 0.5f, 1.0f};
    void VisitFields(engine::FieldVisitor& v);
};

struct SunPreset {
    float SunIntensity = 1.0f;
    engine::Color SunColor{1.0f, 1.0f, 1.0f, 1.0f};
    void VisitFields(engine::FieldVisitor& v);
};

class EnviromentPreset : public engine::Asset {
    ENGINE_COMPONENT(EnviromentPreset)

public:
    game::SidedSkyboxPreset SidedSkyboxPreset;
    game::FogPreset FogPreset;
    game::SunPreset SunPreset;
    float LightningIntensityMultiplier = 1.0f;
    float ReflectionsIntensityMultiplier = 1.0f;
    // Which records hold values (a preset file has all three).
    bool hasSky = true, hasFog = true, hasSun = true;

    void VisitFields(engine::FieldVisitor& v) override;

    // Fills this preset from the render settings, the "Directional Light" object and the
    // scene skybox.
    void LoadCurrentSettings();
};

// The six texture slots of a two-set sky material, first and second set.
extern const char* const SkyTextureNames[6];
extern const char* const SkyTextureNames2[6];

}  // namespace game

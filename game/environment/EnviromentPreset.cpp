/*
 * Describes the fields of a preset for the engine's visitor and fills a preset from the running
 * scene. LoadCurrentSettings works through intensities, fog, sun and sky in turn, and a part that
 * cannot be read clears its has flag and logs a message. The sky comes last because its failures
 * return early, after the other parts are already stored. The two name tables are shared with the
 * environment manager, which writes sky textures through them.
 */
#include "game/environment/EnviromentPreset.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"

namespace game {

namespace Log = engine::Log;
using engine::RenderSettings;

// The order front, back, left, right, up, down is a contract: LoadCurrentSettings here and PutSky
// in the manager pair these names with textures by index. Reordering one list alone would put
// pictures on the wrong sides.
const char* const SkyTextureNames[6] = {"_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex"};
// Keeps the same side order as the first set, so one preset can be written to either set with the
// same loop.
const char* const SkyTextureNames2[6] = {"_FrontTex2", "_BackTex2", "_LeftTex2", "_RightTex2", "_UpTex2", "_DownTex2"};

void SidedSkyboxPreset::VisitFields(engine::FieldVisitor& v) {
    v("FrontTex", FrontTex);
    v("BackTex", BackTex);
    v("LeftTex", LeftTex);
    v("RightTex", RightTex);
    v("UpTex", UpTex);
    v("DownTex", DownTex);
}

void FogPreset::VisitFields(engine::FieldVisitor& v) {
    v("FogStart", FogStart);
    v("FogEnd", FogEnd);
    v("FogColor", FogColor);
}

void SunPreset::VisitFields(engine::FieldVisitor& v) {
    v("SunIntensity", SunIntensity);
    v("SunColor", SunColor);
}

// The has flags are not visited, so a preset filled through its fields keeps their initial true
// and blends treat all its parts as present.
void EnviromentPreset::VisitFields(engine::FieldVisitor& v) {
    engine::Asset::VisitFields(v);
    v("SidedSkyboxPreset", SidedSkyboxPreset);
    v("FogPreset", FogPreset);
    v("SunPreset", SunPreset);
    v("LightningIntensityMultiplier", LightningIntensityMultiplier);
    v("ReflectionsIntensityMultiplier", ReflectionsIntensityMultiplier);
}

void EnviromentPreset::LoadCurrentSettings() {
    LightningIntensityMultiplier = RenderSettings::ambientIntensity;
    ReflectionsIntensityMultiplier = RenderSettings::reflectionIntensity;

    // The record holds a start and an end distance, which describe linear fog only; in another
    // mode the old FogPreset values stay and hasFog tells blends to ignore them.
    hasFog = RenderSettings::fogMode == engine::FogMode::Linear;
    if (hasFog) {
        // The game:: prefix is needed because inside the class the plain name FogPreset means the
        // member, not the type.
        FogPreset = game::FogPreset{RenderSettings::fogStartDistance, RenderSettings::fogEndDistance, RenderSettings::fogColor};
    } else {
        Log::Warning("FogPreset was skipped. Fog mode is not Linear");
    }

    // Cleared first, so both failure branches below can simply log and leave it false.
    hasSun = false;
    // The sun is found by object name, whereas the manager blends the light in its own field. Both
    // must be the same light for a return to the snapshot to restore the right values.
    engine::GameObject* sunObject =
        engine::Engine::HasCurrent() ? engine::Engine::Current().FindObject("Directional Light") : nullptr;
    if (!sunObject) {
        Log::Warning("SunPreset was skipped. Cannot find \"Directional Light\" in scene");
    } else if (engine::Light* light = sunObject->GetComponent<engine::Light>(); !light) {
        Log::Warning("SunPreset was skipped. Cannot find light component in \"Directional Light\" object");
    } else {
        hasSun = true;
        SunPreset = game::SunPreset{};
        SunPreset.SunIntensity = light->intensity;
        if (light->useColorTemperature) {
            SunPreset.SunColor = engine::Color(0, 0, 0, 0);
            Log::Info("SunPreset.SunColor was skipped. Light.useColorTemperature is true");
        } else {
            SunPreset.SunColor = light->color;
        }
    }

    // Stays false until all six textures are read. An early return can leave some slots already
    // filled, so the flag decides whether the sky is usable, not the slots.
    hasSky = false;
    engine::Material* sky = RenderSettings::skybox();
    if (!sky) {
        Log::Error("<color=orange>Preset Cannot Loaded! Did you load skybox material completely on RenderSettings?</color>");
        Log::Error("the scene has no skybox material");
        return;
    }
    // Pointers to the six members in the order of SkyTextureNames, so that one loop can check and
    // fill them by index.
    engine::Ref<engine::Texture>* slots[6] = {&SidedSkyboxPreset.FrontTex, &SidedSkyboxPreset.BackTex,
                                              &SidedSkyboxPreset.LeftTex,  &SidedSkyboxPreset.RightTex,
                                              &SidedSkyboxPreset.UpTex,    &SidedSkyboxPreset.DownTex};
    for (int i = 0; i < 6; ++i) {
        if (!sky->HasTexture(SkyTextureNames[i])) {
            Log::Error("<color=orange>Preset Cannot Loaded! Did you load skybox material completely on RenderSettings?</color>");
            Log::Error("the skybox material has no texture '{}'", SkyTextureNames[i]);
            return;
        }
        slots[i]->Reset(sky->GetTexture(SkyTextureNames[i]));
    }
    hasSky = true;
}

ENGINE_REGISTER_TYPE(EnviromentPreset);

}  // namespace game

/*
 * Moves the render settings, the sun and the sky material from their present values to those of a
 * preset, a step per frame in a routine. OnCreate prepares what the blends rely on: the sky copy,
 * the name index and the snapshot. Blending by key and going back both end in the pointer
 * overload, which keeps a single routine running. The current and previous presets change as the
 * routine begins, not when the blend is complete.
 */
#include "game/environment/EnviromentManager.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/RenderSettings.h"
#include <algorithm>

namespace game {

using engine::Color;
namespace Log = engine::Log;
using engine::RenderSettings;

namespace {

float Mix(float a, float b, float t) { return a + (b - a) * t; }
Color Mix(const Color& a, const Color& b, float t) {
    return Color(Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t), Mix(a.a, b.a, t));
}

void PutSky(engine::Material* m, const SidedSkyboxPreset& s, const char* const names[6]) {
    engine::Texture* tex[6] = {s.FrontTex.Get(), s.BackTex.Get(), s.LeftTex.Get(),
                               s.RightTex.Get(), s.UpTex.Get(),   s.DownTex.Get()};
    for (int i = 0; i < 6; ++i) m->SetTexture(names[i], tex[i]);
}

}  // namespace

void EnviromentManager::VisitFields(engine::FieldVisitor& v) {
    GenericSingleton::VisitFields(v);
    v("mDirectionalLight", mDirectionalLight);
    v("mEnviromentPresets", mEnviromentPresets);
}

void EnviromentManager::OnCreate() {
    GenericSingleton::OnCreate();
    // Only the registered instance goes on; a second manager would otherwise install its own sky
    // copy over the first one's.
    if (Instance() != this) return;
    if (engine::Material* sky = RenderSettings::skybox()) {
        // Blends write textures and "_Blend", so they work on a copy and leave the scene's
        // material as it was. skyCopy_ owns it, while the render settings receive a plain pointer.
        skyCopy_ = engine::Material::Copy(sky);
        skyCopy_->name = sky->name + " (blend)";
        mSkyboxMat = skyCopy_.get();
        RenderSettings::SetSkybox(skyCopy_.get());
    } else {
        Log::Warning("KX >> EnviromentManager: the scene has no skybox; blends leave the sky alone");
    }
    mPreloadEnviromentPresets.clear();
    // Empty entries are skipped, and of two presets with the same name the later one in the list
    // wins.
    for (const auto& p : mEnviromentPresets)
        if (p) mPreloadEnviromentPresets[p->name] = p;
    snapshot_ = std::make_unique<EnviromentPreset>();
    snapshot_->name = "Snapshot";
    snapshot_->LoadCurrentSettings();
    // The snapshot gives the first blend a preset to come from, so TryInvertEnviromentPreset can
    // return to the starting look. Before that first blend there is no previous preset and the
    // call returns false.
    mCurrentPreset = snapshot_.get();
    mPrevPreset = nullptr;
}

void EnviromentManager::BlendEnviroment(EnviromentPreset* preset, float duration) {
    if (!preset) return;
    // Two routines would write the same settings every frame. The new one reads its start values
    // live, so light and fog continue from wherever the stopped blend left them.
    StopRoutine(mCoBlendEnviroment);
    mCoBlendEnviroment = StartRoutine(BlendRoutine(preset, duration));
}

void EnviromentManager::BlendEnviroment(const std::string& key, float duration) {
    auto it = mPreloadEnviromentPresets.find(key);
    if (it == mPreloadEnviromentPresets.end() || !it->second) {
        Log::Warning("KX >> Unknown environment preset: {}", key);
        return;
    }
    BlendEnviroment(it->second.Get(), duration);
}

bool EnviromentManager::TryInvertEnviromentPreset(float duration) {
    if (!mPrevPreset || !mCurrentPreset) {
        Log::Warning("Not Preset Loaded!");
        return false;
    }
    // The routine exchanges the roles of the two presets, so after going from A to B one call
    // leads back to A and a second call leads to B again.
    BlendEnviroment(mPrevPreset.Get(), duration);
    return true;
}

// The target is taken by value because the routine outlives the call that starts it; a reference
// parameter could dangle after the first suspension.
engine::Routine EnviromentManager::BlendRoutine(engine::Ref<EnviromentPreset> target, float duration) {
    mPrevPreset = mCurrentPreset;
    mCurrentPreset = target;
    const EnviromentPreset& p = *target;
    // A snapshot may lack parts the scene could not give: those stay as they are.
    const bool sky = p.hasSky && mSkyboxMat;
    const bool sun = p.hasSun && mDirectionalLight;
    const float ambient0 = RenderSettings::ambientIntensity, reflection0 = RenderSettings::reflectionIntensity;
    const float blend0 = mSkyboxMat ? mSkyboxMat->GetFloat("_Blend", 0.0f) : 0.0f;
    const Color sunColor0 = mDirectionalLight ? mDirectionalLight->color : Color::White();
    const float sunIntensity0 = mDirectionalLight ? mDirectionalLight->intensity : 0.0f;
    const Color fogColor0 = RenderSettings::fogColor;
    const float fogStart0 = RenderSettings::fogStartDistance, fogEnd0 = RenderSettings::fogEndDistance;
    // The new textures go into the second set while the first still holds the old sky, so raising
    // "_Blend" fades from one to the other.
    if (sky) PutSky(mSkyboxMat.Get(), p.SidedSkyboxPreset, SkyTextureNames2);

    float progress = 0.0f;
    while (progress < 1.0f) {
        // With a duration of 2 and frames of 0.5 seconds, progress runs 0.25, 0.5, 0.75, 1. A
        // duration of zero or less jumps to 1, so the body runs once and applies the preset in
        // full.
        progress = duration > 0.0f ? progress + engine::Time::DeltaTime() / duration : 1.0f;
        // The last step can overshoot, for example 0.95 + 0.1 = 1.05, and the clamp makes the
        // final values land exactly on the preset.
        const float t = std::clamp(progress, 0.0f, 1.0f);
        RenderSettings::ambientIntensity = Mix(ambient0, p.LightningIntensityMultiplier, t);
        RenderSettings::reflectionIntensity = Mix(reflection0, p.ReflectionsIntensityMultiplier, t);
        if (p.hasFog) {
            RenderSettings::fogColor = Mix(fogColor0, p.FogPreset.FogColor, t);
            RenderSettings::fogStartDistance = Mix(fogStart0, p.FogPreset.FogStart, t);
            RenderSettings::fogEndDistance = Mix(fogEnd0, p.FogPreset.FogEnd, t);
        }
        if (sun && mDirectionalLight) {  // the light may go during a blend
            mDirectionalLight->color = Mix(sunColor0, p.SunPreset.SunColor, t);
            mDirectionalLight->intensity = Mix(sunIntensity0, p.SunPreset.SunIntensity, t);
        }
        // Covers what is left up to 1: from 0.4, halfway through the blend gives 0.4 + 0.6 * 0.5 =
        // 0.7.
        if (sky && mSkyboxMat) mSkyboxMat->SetFloat("_Blend", blend0 + (1.0f - blend0) * t);
        co_await engine::NextFrame();
    }
    // Moves the finished sky into the first set and resets "_Blend", which shows the same picture
    // and frees the second set for the next blend.
    if (sky && mSkyboxMat) {
        PutSky(mSkyboxMat.Get(), p.SidedSkyboxPreset, SkyTextureNames);
        mSkyboxMat->SetFloat("_Blend", 0.0f);
    }
}

ENGINE_REGISTER_TYPE(EnviromentManager);

}  // namespace game

#pragma once
// EnviromentManager: blends the live scene — sky, fog, sun light, ambient and reflection
// intensity — from its current state to a preset over a time, and back to the previous
// one. On creation it installs a private copy of the scene skybox (a two-set six-sided
// sky with "_Blend") and takes a snapshot of the scene as the current preset.
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "game/core/GenericSingleton.h"
#include "game/environment/EnviromentPreset.h"
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace game {

class EnviromentManager : public GenericSingleton<EnviromentManager> {
    ENGINE_COMPONENT(EnviromentManager)

public:
    engine::Ref<engine::Light> mDirectionalLight;
    std::vector<engine::Ref<EnviromentPreset>> mEnviromentPresets;
    std::map<std::string, engine::Ref<EnviromentPreset>> mPreloadEnviromentPresets;
    engine::Ref<EnviromentPreset> mCurrentPreset, mPrevPreset;
    engine::Ref<engine::Material> mSkyboxMat;
    engine::RoutineHandle mCoBlendEnviroment;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnCreate() override;

    void BlendEnviroment(EnviromentPreset* preset, float duration);
    void BlendEnviroment(const std::string& key, float duration);
    bool TryInvertEnviromentPreset(float duration);
    bool HasPreset(const std::string& key) const { return mPreloadEnviromentPresets.count(key) != 0; }
    bool IsBlending() const { return mCoBlendEnviroment.IsRunning(); }

private:
    engine::Routine BlendRoutine(engine::Ref<EnviromentPreset> target, float duration);
    std::unique_ptr<engine::Material> skyCopy_;
    std::unique_ptr<EnviromentPreset> snapshot_;
};

}  // namespace game

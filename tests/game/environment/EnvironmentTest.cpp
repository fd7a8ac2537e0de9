// Environment presets: the snapshot of the scene, blends to a preset and back, the sample
// cycle, and the sky blender.
#include "support/EngineFixture.h"
#include "engine/core/Log.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Texture.h"
#include "game/environment/EnviromentManager.h"
#include "game/environment/SampleScript.h"
#include "game/environment/SkyboxBlender.h"
#include <memory>
#include <vector>

using namespace engine;
using game::EnviromentManager;
using game::EnviromentPreset;

namespace {

// Builds a small scene by hand whose starting values the expected numbers below are worked out
// from: linear fog from 40 to 200, a sun of 1.1, ambient 1 and reflections 0.5. Tests change the
// live RenderSettings through a manager or a sky blender and read the result back from there.
class EnvironmentTest : public EngineTest {
protected:
    // Owns every texture the fixture hands out. Materials and presets are given plain pointers, so
    // nothing may be removed from here while a test runs.
    std::vector<std::unique_ptr<Texture2D>> textures;
    std::unique_ptr<Material> sky;
    // Belongs to its scene object, not to the fixture. Once a test destroys it, the pointer must
    // not be used until SetUp has run again.
    Light* light = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        // The render settings are static and shared by all tests in the process, so what an
        // earlier test left there has to go first.
        RenderSettings::Reset();
        RenderSettings::fogMode = FogMode::Linear;
        RenderSettings::fogStartDistance = 40;
        RenderSettings::fogEndDistance = 200;
        RenderSettings::fogColor = Color(0.7f, 0.8f, 0.9f, 1);
        RenderSettings::ambientIntensity = 1.0f;
        RenderSettings::reflectionIntensity = 0.5f;
        sky = std::make_unique<Material>("Skybox/6 Sided Blend");
        // Each of the twelve slots gets a texture of its own. All are plain white, but their
        // addresses differ, and that is what the face checks compare.
        for (int i = 0; i < 6; ++i) {
            sky->SetTexture(game::SkyTextureNames[i], Tex());
            sky->SetTexture(game::SkyTextureNames2[i], Tex());
        }
        sky->SetFloat("_Blend", 0.0f);
        RenderSettings::SetSkybox(sky.get());
        // The name matters: the snapshot looks the sun up as "Directional Light" and skips it
        // under any other name.
        GameObject* sun = Make("Directional Light");
        light = sun->AddComponent<Light>();
        light->intensity = 1.1f;
        light->color = Color(1, 0.9f, 0.8f, 1);
    }
    // The returned pointer stays good as the vector grows, because only the unique_ptrs are moved,
    // not the textures they hold.
    Texture2D* Tex() {
        textures.push_back(std::make_unique<Texture2D>(2, 2, Color::White()));
        return textures.back().get();
    }
    // The fog's end is five times its start, so a start of 10 gives an end of 50. One texture
    // serves all six faces, which lets a test compare any face with FrontTex. The caller owns the
    // preset and has to keep it for as long as the manager works with it.
    std::unique_ptr<EnviromentPreset> Preset(const std::string& name, float fogStart, float intensity) {
        auto p = std::make_unique<EnviromentPreset>();
        p->name = name;
        Texture2D* face = Tex();
        p->SidedSkyboxPreset = {face, face, face, face, face, face};
        p->FogPreset = {fogStart, fogStart * 5, Color(0.1f, 0.1f, 0.2f, 1)};
        p->SunPreset = {intensity, Color(0.5f, 0.5f, 1.0f, 1)};
        p->LightningIntensityMultiplier = 0.4f;
        p->ReflectionsIntensityMultiplier = 0.2f;
        return p;
    }
    EnviromentManager* Manager(std::vector<EnviromentPreset*> presets) {
        GameObject* go = Make("EnviromentManager");
        // Inactive while the light and the presets are filled in, so that the component wakes with
        // its fields complete.
        go->SetActive(false);
        auto* em = go->AddComponent<EnviromentManager>();
        em->mDirectionalLight = light;
        for (auto* p : presets) em->mEnviromentPresets.emplace_back(p);
        go->SetActive(true);
        return em;
    }
    // Reads the skybox now in RenderSettings, not `sky`, since the manager puts its own copy
    // there. There must be a skybox when this is called.
    static Texture* Face(int i, bool second = false) {
        return RenderSettings::skybox()->GetTexture(second ? game::SkyTextureNames2[i] : game::SkyTextureNames[i]);
    }
};

}  // namespace

TEST_F(EnvironmentTest, TheSnapshotHoldsTheLiveScene) {
    LogCapture log;
    EnviromentPreset p;
    p.LoadCurrentSettings();
    EXPECT_TRUE(p.hasFog && p.hasSun && p.hasSky);
    EXPECT_EQ(p.FogPreset.FogStart, 40);
    EXPECT_EQ(p.FogPreset.FogEnd, 200);
    EXPECT_EQ(p.SunPreset.SunIntensity, 1.1f);
    EXPECT_EQ(p.SunPreset.SunColor.g, 0.9f);
    EXPECT_EQ(p.LightningIntensityMultiplier, 1.0f);
    EXPECT_EQ(p.ReflectionsIntensityMultiplier, 0.5f);
    EXPECT_EQ(p.SidedSkyboxPreset.UpTex.Get(), sky->GetTexture("_UpTex"));
    // An empty log shows that no part was skipped: each skip writes a line, as the next test
    // checks.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(EnvironmentTest, TheSnapshotSkipsWhatTheSceneCannotGive) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        LogLevel level;
        const char* line;
    };
    // The lambdas capture `this` and look up `light` only when they run, so each acts on the light
    // made by the latest SetUp, not on the one alive when the table was built.
    const Case cases[] = {
        {"fog", [] { RenderSettings::fogMode = FogMode::Exponential; }, LogLevel::Warning,
         "FogPreset was skipped. Fog mode is not Linear"},
        {"no sun", [this] { light->gameObject->name = "Sun"; }, LogLevel::Warning,
         "SunPreset was skipped. Cannot find \"Directional Light\" in scene"},
        {"no light", [this] { Object::DestroyImmediate(light); }, LogLevel::Warning,
         "SunPreset was skipped. Cannot find light component in \"Directional Light\" object"},
        {"temperature", [this] { light->useColorTemperature = true; }, LogLevel::Info,
         "SunPreset.SunColor was skipped. Light.useColorTemperature is true"},
        {"sky", [] { RenderSettings::SetSkybox(nullptr); }, LogLevel::Error,
         "<color=orange>Preset Cannot Loaded! Did you load skybox material completely on RenderSettings?</color>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives every case a fresh scene with just its own fault in it. The pairs stay balanced:
        // the first TearDown closes the framework's SetUp, and the last SetUp is closed by the
        // framework's TearDown.
        TearDown();
        SetUp();
        c.setup();
        // Opened after the change, so that it holds only what the snapshot logs.
        LogCapture log;
        EnviromentPreset p;
        p.LoadCurrentSettings();
        EXPECT_TRUE(log.Contains(c.level, c.line)) << c.line;
    }
    EnviromentPreset p;
    light->useColorTemperature = true;
    light->gameObject->name = "Directional Light";
    p.LoadCurrentSettings();
    EXPECT_TRUE(p.hasSun);
    // The sun counts as present although its colour was skipped. The light's own alpha is 1, so an
    // alpha of 0 shows that no colour was copied.
    EXPECT_EQ(p.SunPreset.SunColor.a, 0.0f);
}

TEST_F(EnvironmentTest, ABlendMovesEveryPartToThePresetOverItsTime) {
    auto night = Preset("Night", 10, 0.3f);
    EnviromentManager* em = Manager({night.get()});
    ASSERT_NE(RenderSettings::skybox(), sky.get());  // the manager's own copy
    Material* live = RenderSettings::skybox();
    em->BlendEnviroment("Night", 2.0f);
    // The new faces go into the second set at the call, and `_Blend` then fades from the first set
    // to the second.
    EXPECT_EQ(Face(0, true), night->SidedSkyboxPreset.FrontTex.Get());
    Run(1.0f - 1.0f / 60.0f);  // with the first step at the call: half way
    // Every value is the mean of its two ends: fog start (40 + 10) / 2 = 25, fog end (200 + 50) /
    // 2 = 125, sun (1.1 + 0.3) / 2 = 0.7, ambient (1 + 0.4) / 2 = 0.7 and reflections (0.5 + 0.2)
    // / 2 = 0.35.
    EXPECT_NEAR(RenderSettings::fogStartDistance, 25.0f, 0.3f);
    EXPECT_NEAR(RenderSettings::fogEndDistance, 125.0f, 1.5f);
    EXPECT_NEAR(light->intensity, 0.7f, 0.01f);
    EXPECT_NEAR(RenderSettings::ambientIntensity, 0.7f, 0.01f);
    EXPECT_NEAR(RenderSettings::reflectionIntensity, 0.35f, 0.01f);
    EXPECT_NEAR(live->GetFloat("_Blend"), 0.5f, 0.01f);
    EXPECT_TRUE(em->IsBlending());
    Run(1.05f);
    EXPECT_FALSE(em->IsBlending());
    EXPECT_FLOAT_EQ(RenderSettings::fogStartDistance, 10.0f);
    EXPECT_FLOAT_EQ(RenderSettings::fogEndDistance, 50.0f);
    EXPECT_FLOAT_EQ(RenderSettings::fogColor.b, 0.2f);
    EXPECT_FLOAT_EQ(light->intensity, 0.3f);
    EXPECT_FLOAT_EQ(light->color.r, 0.5f);
    EXPECT_FLOAT_EQ(RenderSettings::ambientIntensity, 0.4f);
    // The sky ends on the first set, showing the preset's faces.
    EXPECT_EQ(live->GetFloat("_Blend"), 0.0f);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Face(i), night->SidedSkyboxPreset.FrontTex.Get());
}

TEST_F(EnvironmentTest, InvertingGoesBackToTheSnapshotAndSwaps) {
    auto night = Preset("Night", 10, 0.3f);
    EnviromentManager* em = Manager({night.get()});
    Texture* dayUp = sky->GetTexture("_UpTex");
    LogCapture log;
    // Before the first blend there is nothing to go back to, so the call returns false and warns.
    EXPECT_FALSE(em->TryInvertEnviromentPreset(1.0f));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Not Preset Loaded!"));
    em->BlendEnviroment(night.get(), 1.0f);
    Run(1.1f);
    EXPECT_TRUE(em->TryInvertEnviromentPreset(1.0f));
    Run(1.1f);
    EXPECT_FLOAT_EQ(RenderSettings::fogStartDistance, 40.0f);
    EXPECT_FLOAT_EQ(light->intensity, 1.1f);
    // Index 4 of the texture names is the upper face, so this compares it with the texture read
    // before the first blend.
    EXPECT_EQ(Face(4), dayUp);
    // Going back swaps the two: the night just left becomes the preset that the next inversion
    // blends to.
    EXPECT_EQ(em->mPrevPreset.Get(), night.get());
    EXPECT_TRUE(em->TryInvertEnviromentPreset(0.0f));  // and to the night again, at once
    Frame();
    EXPECT_FLOAT_EQ(RenderSettings::fogStartDistance, 10.0f);
}

// Mended: blending back to a snapshot taken without linear fog (or without the sun) read
// the missing record; now those parts stay as they are.
TEST_F(EnvironmentTest, BlendingBackToAPartialSnapshotKeepsWhatItLacks) {
    // Both changes come before the blend, so the snapshot it can go back to has neither fog nor
    // sun.
    RenderSettings::fogMode = FogMode::Exponential;
    light->gameObject->name = "Sun";
    auto night = Preset("Night", 10, 0.3f);
    EnviromentManager* em = Manager({night.get()});
    em->BlendEnviroment("Night", 0.5f);
    Run(0.6f);
    ASSERT_TRUE(em->TryInvertEnviromentPreset(0.5f));
    Run(0.6f);
    // Fog and sun keep the night's values instead of returning to 40 and 1.1. The first blend did
    // reach the light in spite of its new name, because the manager holds it directly.
    EXPECT_FLOAT_EQ(RenderSettings::fogStartDistance, 10.0f);
    EXPECT_FLOAT_EQ(light->intensity, 0.3f);
    EXPECT_FLOAT_EQ(RenderSettings::ambientIntensity, 1.0f);  // what the snapshot has
}

// Mended: an unknown name blended to a missing preset.
TEST_F(EnvironmentTest, AnUnknownNameWarnsAndChangesNothing) {
    EnviromentManager* em = Manager({});
    LogCapture log;
    em->BlendEnviroment("Dusk", 1.0f);
    Run(1.2f);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Dusk", true));
    // The failed call must leave no preset behind, or this would find something to invert.
    EXPECT_FALSE(em->TryInvertEnviromentPreset(1.0f));
    EXPECT_FLOAT_EQ(RenderSettings::fogStartDistance, 40.0f);
}

TEST_F(EnvironmentTest, ANewBlendStartsFromWhereTheRunningOneIs) {
    auto night = Preset("Night", 10, 0.3f), noon = Preset("Noon", 100, 2.0f);
    EnviromentManager* em = Manager({night.get(), noon.get()});
    em->BlendEnviroment("Night", 2.0f);
    Run(1.0f - 1.0f / 60.0f);
    const float mid = RenderSettings::fogStartDistance;
    em->BlendEnviroment("Noon", 1.0f);
    // The second blend takes its first step of 1/60 within the call, starting from the fog's
    // present value: from about 25 that gives 25 + 75 / 60 = 26.25. A start from the night's 10
    // would give 11.5.
    EXPECT_NEAR(RenderSettings::fogStartDistance, mid + (100 - mid) / 60.0f, 0.05f);
    Run(1.1f);
    EXPECT_FLOAT_EQ(RenderSettings::fogStartDistance, 100.0f);
    // The preset whose blend was cut short counts as the previous one, although the fog never
    // reached its value.
    EXPECT_EQ(em->mPrevPreset.Get(), night.get());
}

TEST_F(EnvironmentTest, TheSampleCyclesMidNightDayEveryThirtySeconds) {
    auto mid = Preset("Mid", 20, 0.8f), night = Preset("Night", 10, 0.3f), day = Preset("Day", 40, 1.1f);
    Manager({mid.get(), night.get(), day.get()});
    Make("Sample")->AddComponent<game::SampleScript>();
    // Each pass takes 6 + 4 = 10 s, so three presets fill the thirty seconds and the last two
    // values show the cycle starting again. The check comes at 6 s, after the blend and well
    // before the next change.
    const float want[] = {20, 10, 40, 20, 10};
    for (float w : want) {
        Run(6.0f);  // the 5 s blend is done
        EXPECT_FLOAT_EQ(RenderSettings::fogStartDistance, w);
        Run(4.0f);
    }
}

TEST_F(EnvironmentTest, TheSkyBlenderMovesBetweenItsMaterials) {
    std::vector<std::unique_ptr<Material>> mats;
    // Exposures of 1 and 3 put the middle of the blend at 2, a value that neither material has.
    for (float e : {1.0f, 3.0f}) {
        mats.push_back(std::make_unique<Material>("Skybox/6 Sided Blend"));
        mats.back()->SetFloat("_Exposure", e);
        mats.back()->SetTexture("_UpTex", Tex());
    }
    auto* blender = Make("Sky")->AddComponent<game::SkyboxBlender>();
    for (auto& m : mats) blender->skyboxes.emplace_back(m.get());
    Frame();
    Material* first = RenderSettings::skybox();
    ASSERT_NE(first, mats[0].get());
    EXPECT_EQ(first->GetFloat("_Exposure"), 1.0f);
    // None of these may start a blend: 0 is the sky already showing, -1 lies below the list and 2
    // is one past its end.
    for (int bad : {0, -1, 2}) {
        blender->BlendToSkybox(bad);
        EXPECT_FALSE(blender->isBlending) << bad;
    }
    blender->BlendToSkybox(1);
    Run(1.0f);
    // Half way after one second, so a full blend takes two. The exposure moves by 2 / 120, or
    // about 0.017, in a frame, and the tolerance covers three of them.
    EXPECT_NEAR(RenderSettings::skybox()->GetFloat("_Exposure"), 2.0f, 0.05f);
    EXPECT_TRUE(blender->isBlending);
    Run(1.05f);
    EXPECT_FALSE(blender->isBlending);
    EXPECT_EQ(RenderSettings::skybox()->GetFloat("_Exposure"), 3.0f);
    EXPECT_EQ(RenderSettings::skybox()->GetTexture("_UpTex"), mats[1]->GetTexture("_UpTex"));
    EXPECT_NE(RenderSettings::skybox(), mats[1].get());  // a copy: the asset stays as it is
    blender->BlendToSkybox(0);
    Run(2.05f);
    EXPECT_EQ(RenderSettings::skybox()->GetFloat("_Exposure"), 1.0f);
}

TEST_F(EnvironmentTest, WithoutSkyOrLightOnlyTheRestBlends) {
    // Removed before the manager exists, so it has no material to copy and must leave the skybox
    // empty to the end.
    RenderSettings::SetSkybox(nullptr);
    auto night = Preset("Night", 10, 0.3f);
    EnviromentManager* em = Manager({night.get()});
    em->BlendEnviroment("Night", 0.5f);
    Run(0.25f);
    // The running blend still refers to this light, so it has to notice that it is gone and carry
    // on with the fog.
    Object::DestroyImmediate(light->gameObject);  // the sun goes half way through
    Run(0.4f);
    EXPECT_EQ(RenderSettings::skybox(), nullptr);
    EXPECT_FLOAT_EQ(RenderSettings::fogStartDistance, 10.0f);
}

// The shipped game scene's environment: the weathers of the stretches, the weather
// objects, the presets, the menu's camera and character, and the camera's draw distances.
#include "support/EngineFixture.h"
#include "engine/input/Input.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneManager.h"
#include "engine/serialize/Layers.h"
#include "game/core/SimpleLayerCulling.h"
#include "game/core/SoundsSO.h"
#include "game/environment/EnviromentManager.h"
#include "game/environment/MenuCameras.h"
#include "game/environment/Subtitles.h"
#include "game/environment/WeatherHandler.h"
#include "game/gameplay/CheckPoint.h"
#include "game/gameplay/character/Ladder.h"
#include "game/gameplay/GameController.h"
#include <cmath>
#include <iterator>

using namespace engine;
using namespace game;

namespace {

// Each test starts in the running menu of build scene 1, loaded from the real asset folder, and
// reads it through the GameController found after the first frame. A failed ASSERT in SetUp keeps
// the test body from running, so the tests use gc without checking it again.
class EnvironmentSceneTest : public EngineTest {
protected:
    GameController* gc = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        // Opened before the flag is stored and the scene loads. TearDown closes it only after the
        // engine's own teardown, so objects that are still going away find it open.
        Prefs::OpenInMemory();
        Prefs::SetInt("FirstTimeCutscene", 1);  // straight to the menu
        SoundsSO::SynthesiseGameClips();
        ASSERT_TRUE(SceneManager::SetBuildListFile(std::string(SKYCLIMB_ASSET_DIR) + "/build.json"));
        ASSERT_TRUE(SceneManager::LoadScene(1));
        Frame();
        gc = GameController::Instance();
        ASSERT_NE(gc, nullptr);
    }
    void TearDown() override {
        Input::ClearInjected();
        EngineTest::TearDown();
        Prefs::Close();
    }
    // Adds up the peak emission of every particle system at or below the effect. The `true` takes
    // in inactive objects as well, without which the effects, switched off at the menu, would
    // count as 0.
    static float Rate(GameObject* effect) {
        float r = 0;
        for (ParticleSystem* ps : effect->GetComponentsInChildren<ParticleSystem>(true)) r += ps->emission.rateOverTime.Max();
        return r;
    }
};

}  // namespace

TEST_F(EnvironmentSceneTest, TheStretchesHaveTheirWeathers) {
    // The weather after each milestone, as assets/data/tower.txt gives it (the top's is the
    // default: nothing comes after it).
    using W = WeatherType;
    const WeatherType want[] = {W::Sunny, W::Rain,  W::Snow, W::Windy, W::Rain, W::Sunny,
                                W::Snow,  W::Windy, W::Rain, W::Sunny, W::Sunny};
    // The sizes must match before the loop, which indexes the milestones by the length of this
    // table.
    ASSERT_EQ(gc->milestones.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        CheckPoint* cp = gc->milestones[i]->GetComponent<SaveCheckPointData>()->checkPointData.Get();
        ASSERT_NE(cp, nullptr);
        EXPECT_EQ(cp->weather, want[i]) << i;
    }
    // Wind from half-way up the third stretch, between milestones 2 and 3.
    auto zones = engine->FindObjectsOfType<WeatherZone>(true);
    // Exactly one zone may exist, and the lines below read it by index. Its height is checked only
    // against the two milestones around it, so it can move within the stretch.
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0]->weather, WeatherType::Windy);
    float y = zones[0]->transform->Position().y;
    EXPECT_GT(y, gc->milestones[2]->Position().y);
    EXPECT_LT(y, gc->milestones[3]->Position().y);
    // The light rain on each ladder and the full rain on each wall's top.
    EXPECT_EQ(engine->FindObjectsOfType<WeatherHandler>(true).size(), 2 * engine->FindObjectsOfType<Ladder>(true).size());
}

TEST_F(EnvironmentSceneTest, TheWeatherObjectsAreRealEffects) {
    // All five must be set before the loop and the rate checks below dereference them.
    ASSERT_TRUE(gc->rainEffect && gc->dummyRain && gc->snowEffect && gc->dummySnow && gc->windEffect);
    // Both names must lead to one object: switching the weather's sun then acts on the very light
    // the gameplay uses.
    EXPECT_EQ(gc->Sun.Get(), gc->LightGameplay.Get());
    ASSERT_TRUE(gc->defaultSkybox && gc->weatherSkybox);
    EXPECT_NE(gc->defaultSkybox.Get(), gc->weatherSkybox.Get());
    for (GameObject* e : {gc->rainEffect.Get(), gc->dummyRain.Get(), gc->snowEffect.Get(), gc->dummySnow.Get(),
                          gc->windEffect.Get()}) {
        EXPECT_FALSE(e->ActiveSelf()) << e->name;
        auto systems = e->GetComponentsInChildren<ParticleSystem>(true);
        ASSERT_FALSE(systems.empty()) << e->name;
        // In world space, particles already in the air stay where they are when the effect object
        // moves; in local space the whole shower would move along with it.
        for (ParticleSystem* ps : systems) EXPECT_EQ(ps->main.simulationSpace, ParticleSystemSimulationSpace::World);
    }
    // The full effect must be more than twice as dense as the light one: if the dummy emits 100 a
    // second, 150 fails and 201 passes.
    EXPECT_GT(Rate(gc->rainEffect.Get()), 2 * Rate(gc->dummyRain.Get()));
    EXPECT_GT(Rate(gc->snowEffect.Get()), 2 * Rate(gc->dummySnow.Get()));
    // Rain streaks and splashes.
    EXPECT_EQ(gc->rainEffect->GetComponentsInChildren<ParticleSystem>(true).size(), 2u);
    ASSERT_NE(Subtitles::Instance(), nullptr);
    EXPECT_EQ(Subtitles::Instance()->quoteLines.size(), 3u);
}

TEST_F(EnvironmentSceneTest, ThePresetsAreCompleteAndTheSkyIsTheManagersOwn) {
    EnviromentManager* em = EnviromentManager::Instance();
    ASSERT_NE(em, nullptr);
    for (const char* name : {"Day", "Mid", "Night", "Sunny", "Rain", "Snow", "Windy"}) {
        // Stops the test at a missing name, because the next line dereferences the preset found
        // under it.
        ASSERT_TRUE(em->HasPreset(name)) << name;
        const EnviromentPreset& p = *em->mPreloadEnviromentPresets[name];
        const SidedSkyboxPreset& s = p.SidedSkyboxPreset;
        EXPECT_TRUE(s.FrontTex && s.BackTex && s.LeftTex && s.RightTex && s.UpTex && s.DownTex) << name;
        // Strictly less: linear fog divides by the distance between start and end, so equal values
        // would leave it without a range.
        EXPECT_LT(p.FogPreset.FogStart, p.FogPreset.FogEnd) << name;
        EXPECT_GT(p.SunPreset.SunIntensity, 0.0f) << name;
    }
    // Blends write textures and numbers into the material on show, so it has to be the one the
    // manager holds.
    EXPECT_EQ(RenderSettings::skybox(), em->mSkyboxMat.Get());
    EXPECT_EQ(em->mDirectionalLight->gameObject, gc->LightGameplay.Get());
    // The snapshot a blend goes back to holds the scene's sun as well: it is found by name.
    EnviromentPreset now;
    now.LoadCurrentSettings();
    EXPECT_TRUE(now.hasSun);
    EXPECT_TRUE(now.hasFog);
}

TEST_F(EnvironmentSceneTest, TheMenuCirclesTheCharacterAndCyclesItsLook) {
    GameObject* camGo = gc->MainMenuCamera.Get();
    ASSERT_NE(camGo, nullptr);
    auto* orbit = camGo->GetComponent<CameraTouchRotate>();
    ASSERT_NE(orbit, nullptr);
    ASSERT_TRUE(orbit->target);
    EXPECT_EQ(orbit->target->gameObject, gc->MainMenuPlayer.Get());
    EXPECT_TRUE(orbit->canHandleInput);
    EXPECT_NE(gc->MainMenuPlayer->GetComponent<CharacterSwipeRotate>(), nullptr);

    // The camera's bearing around the target in degrees, seen from above: an offset along +z is 0,
    // along +x is 90 and along -z is 180.
    auto heading = [&] {
        Vector3 d = camGo->transform->Position() - orbit->target->Position();
        return std::atan2(d.x, d.z) * 180.0f / 3.14159265f;
    };
    Run(3.0f);  // the spin has eased up to its steady speed
    float a = heading();
    Run(1.0f);
    // The remainder brings the difference into -180 to 180, so crossing the seam of atan2 does no
    // harm: from 170 to -170 the plain difference is -340, and this gives 20.
    float turned = std::remainder(heading() - a, 360.0f);
    // One second of turning, so the angle in degrees equals the speed. The tolerance of one degree
    // leaves room for the last of the easing.
    EXPECT_NEAR(turned, orbit->autoRotateSpeed, 1.0f);
    Vector3 d = camGo->transform->Position() - orbit->target->Position();
    // Only the horizontal offset counts here; the camera's height above the target is not part of
    // the orbit's radius.
    EXPECT_NEAR(std::hypot(d.x, d.z), orbit->distance, 1e-3f);

    // The sample cycle blends to "Mid" first, over 5 s.
    Run(1.1f);
    EnviromentManager* em = EnviromentManager::Instance();
    EXPECT_FLOAT_EQ(RenderSettings::fogStartDistance, em->mPreloadEnviromentPresets["Mid"]->FogPreset.FogStart);
}

TEST_F(EnvironmentSceneTest, ThePlayerCameraDrawsEachLayerToItsDistance) {
    Run(0.2f);
    Camera* cam = gc->MainCamera.Get();
    ASSERT_NE(cam, nullptr);
    auto* culling = cam->GetComponent<SimpleLayerCulling>();
    ASSERT_NE(culling, nullptr);
    // Spherical culling measures the distance from the camera's position in every direction, not
    // the depth along its view. The ring test below relies on this when it compares plain
    // distances with the limit.
    EXPECT_TRUE(cam->layerCullSpherical);
    // With an empty list the loop below would pass without checking a single layer.
    ASSERT_FALSE(culling->layerCullingSettings.empty());
    for (const LayerCullingSettings& s : culling->layerCullingSettings) {
        int layer = Layers::Find(s.layerName);
        // Checked before the cast: a negative index turned into size_t would read far outside the
        // distances.
        ASSERT_GE(layer, 0) << s.layerName;
        EXPECT_EQ(cam->layerCullDistances[static_cast<size_t>(layer)], s.cullingDistance) << s.layerName;
    }
    // The whole course stays in its distance from the camera at the start.
    EXPECT_GE(cam->layerCullDistances[static_cast<size_t>(Layers::Find("Ground"))], 150.0f);
}

TEST_F(EnvironmentSceneTest, CheckpointRingsFurtherThanTheirDistanceAreNotDrawn) {
    Run(0.2f);
    Camera* cam = gc->MainCamera.Get();
    ASSERT_NE(cam, nullptr);
    const float limit = cam->layerCullDistances[static_cast<size_t>(Layers::Find("TransparentFX"))];
    std::vector<GameObject*> far;
    // Gathers the rings that are switched on and lie beyond the limit. Inactive ones are left out,
    // since they would be missing from the picture whatever their distance.
    for (CheckPoint* cp : engine->FindObjectsOfType<CheckPoint>(true))
        if (cp->checkPointParticle && cp->checkPointParticle->ActiveInHierarchy() &&
            glm::length(cp->checkPointParticle->transform->Position() - cam->transform->Position()) > limit)
            far.push_back(cp->checkPointParticle.Get());
    // Without one ring beyond the limit, both loops at the end would have nothing to test.
    ASSERT_FALSE(far.empty());
    // Looking straight at the ring from where the camera stands.
    auto drawn = [&](GameObject* ring) {
        cam->transform->LookAt(ring->transform->Position());
        VisibleSet v;
        RenderSystem::Current()->CollectVisible(*cam, v);
        for (const auto* list : {&v.opaque, &v.transparent})
            for (const DrawItem& d : *list)
                if (glm::length(Vector3(d.matrix[3]) - ring->transform->Position()) < 1e-3f &&
                    d.material == ring->GetComponent<Renderer>()->GetMaterial())
                    return true;  // the ring itself, not something else standing there
        return false;
    };
    for (GameObject* ring : far) EXPECT_FALSE(drawn(ring)) << ring->transform->Parent()->gameObject->name;
    // The counter-check: the same rings, camera position and view, with only the layer distances
    // switched off. No frame is run in between, so nothing else has had a chance to change.
    cam->GetComponent<SimpleLayerCulling>()->ToggleCulling(false);
    for (GameObject* ring : far) EXPECT_TRUE(drawn(ring));  // only their distance hid them
}

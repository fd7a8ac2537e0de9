// The shipped game scene carries the flares: the controller with both atlases, the sun's
// depth-tested flare held where the sun light comes from, and four lamps on the course.
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/scene/SceneManager.h"
#include "game/core/SoundsSO.h"
#include "game/gameplay/GameController.h"
#include "game/rendering/LensFlare.h"
#include "game/rendering/LensFlareSun.h"
#include "support/ShippedScene.h"
#include <gtest/gtest.h>
#include <set>

using namespace engine;
using namespace game;

namespace {

class FlareSceneTest : public ShippedSceneTest {
protected:
    // Collects the components of type T from each of the engine's scenes. Passing true includes
    // inactive objects, so a source that is switched off is counted too.
    template <class T>
    std::vector<T*> All() {
        std::vector<T*> out;
        for (const auto& s : engine->Scenes())
            for (GameObject* root : s->RootObjects())
                for (T* c : root->GetComponentsInChildren<T>(true)) out.push_back(c);
        return out;
    }
};

TEST_F(FlareSceneTest, ControllerAtlasesAndSourcesAreConsistent) {
    LensFlareDrawController* c = LensFlareDrawController::Instance();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->lensFlareElementGroupConfiguratorArray.size(), 2u);
    std::set<int> ids;
    for (const auto& ref : c->lensFlareElementGroupConfiguratorArray) {
        LensFlareElementGroupConfigurator* cfg = ref.Get();
        ASSERT_NE(cfg, nullptr);
        // insert reports false when the id is already in the set. A repeated id would make a
        // source's elementConfiguratorID ambiguous.
        EXPECT_TRUE(ids.insert(cfg->id).second) << "ids are unique";
        AtlasCreator_DocData* doc = cfg->atlasDocData.Get();
        ASSERT_NE(doc, nullptr) << cfg->name;
        auto* atlas = dynamic_cast<Texture2D*>(cfg->atlasMainTexture.Get());
        ASSERT_NE(atlas, nullptr) << cfg->name;
        atlas->Pixels();
        EXPECT_EQ(atlas->Width(), doc->resolution.x) << "the atlas image is the size its layout says";
        EXPECT_EQ(atlas->Height(), doc->resolution.y);
        // This is an ASSERT because the loop below reads both lists with one index.
        ASSERT_EQ(cfg->elementAttachInfoArray.size(), doc->imageElementInfoList.size()) << cfg->name;
        for (size_t i = 0; i < doc->imageElementInfoList.size(); ++i) {
            const auto& info = doc->imageElementInfoList[i];
            EXPECT_EQ(cfg->elementAttachInfoArray[i].elementName, info.Name()) << cfg->name << " element " << i;
            EXPECT_GE(info.rectInfo.x, 0.0f);
            EXPECT_GE(info.rectInfo.y, 0.0f);
            // The 1e-6 allows for rounding when x and width are added.
            EXPECT_LE(info.rectInfo.x + info.rectInfo.width, 1.0f + 1e-6f);
            EXPECT_LE(info.rectInfo.y + info.rectInfo.height, 1.0f + 1e-6f);
        }
        // A dirt image is optional, but a name that is set must be found in the layout.
        if (!cfg->lensDirtyImageName.empty()) {
            EXPECT_GE(doc->IndexOf(cfg->lensDirtyImageName), 0) << cfg->name;
        }
    }
    EXPECT_EQ(ids, (std::set<int>{0, 1}));

    auto depth = All<LensFlareDepthItem>();
    auto rays = All<LensFlareRaycastItem>();
    ASSERT_EQ(depth.size(), 1u) << "the sun";
    EXPECT_EQ(rays.size(), 4u) << "four lamps";
    for (LensFlareCollectorBase* s : std::vector<LensFlareCollectorBase*>{depth[0], rays[0], rays[1], rays[2], rays[3]})
        EXPECT_TRUE(ids.count(s->elementConfiguratorID)) << s->gameObject->name;
    for (LensFlareRaycastItem* r : rays) {
        EXPECT_TRUE(r->enableDistanceAttenuation) << "lamps grow weaker with distance";
        EXPECT_GT(r->distanceAttenuationRange, 0.0f);
        EXPECT_TRUE(r->Data()) << "registered with the controller";
    }
    // One sun and four lamps make five, so nothing else has registered and no source is listed
    // twice.
    EXPECT_EQ(c->DataList().size(), 5u);
}

TEST_F(FlareSceneTest, TheSunsFlareStandsWhereTheSunLightComesFrom) {
    auto anchors = All<LensFlareSunAnchor>();
    ASSERT_EQ(anchors.size(), 1u);
    LensFlareSunAnchor* anchor = anchors[0];
    ASSERT_TRUE(anchor->sun);
    EXPECT_EQ(anchor->sun->gameObject, gc->LightGameplay.Get());
    EXPECT_NE(anchor->GetComponent<LensFlareDepthItem>(), nullptr);
    // The flare is placed relative to the main camera, so it is checked in a running game, after a
    // second of play.
    GameController::Instance()->StartGame();
    Run(1.0f);
    Camera* cam = Camera::Main();
    ASSERT_NE(cam, nullptr);
    const Vector3 toFlare = glm::normalize(anchor->transform->Position() - cam->transform->Position());
    // Direction() is the way the light travels, so its negative points to the sun. A dot product
    // of unit vectors above 0.9999 means the two are within about 0.8 degrees.
    EXPECT_GT(glm::dot(toFlare, -anchor->sun->Direction()), 0.9999f);
    EXPECT_LT(glm::length(anchor->transform->Position() - cam->transform->Position()), cam->farClipPlane)
        << "inside the far plane, so the depth test can see it";
    // For a unit direction, -y is the sine of the sun's height: 0.3 is about 17 degrees and 0.7
    // about 44.
    EXPECT_GT(-anchor->sun->Direction().y, 0.3f) << "the sun is up";
    EXPECT_LT(-anchor->sun->Direction().y, 0.7f) << "low enough for the follow camera to look at";
    // The weather's overcast sky turns the sun down or off: the flare follows.
    const float full = anchor->GetComponent<LensFlareDepthItem>()->intensityMultiple;
    // If this were 0, the halving below would pass without proving anything.
    EXPECT_GT(full, 0.0f);
    anchor->sun->intensity *= 0.5f;
    Frame();
    // Half the light gives half the flare only if the light starts no brighter than the anchor's
    // fullIntensity, above which the flare stays at full strength.
    EXPECT_NEAR(anchor->GetComponent<LensFlareDepthItem>()->intensityMultiple, full * 0.5f, 1e-4f);
    anchor->sun->SetEnabled(false);
    Frame();
    // The light's intensity is still above 0 here, so the zero comes from the disabled light
    // alone.
    EXPECT_EQ(anchor->GetComponent<LensFlareDepthItem>()->intensityMultiple, 0.0f);
}

}  // namespace

// Lens flares: element placement, sources' visibility fades and occlusion, the drawer's
// groups, pools and draws, and the post-render hook.
#include "FlareFixture.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Light.h"
#include "engine/render/Screen.h"
#include "game/rendering/LensFlareSun.h"
#include "support/EngineFixture.h"
#include <algorithm>
#include <gtest/gtest.h>

using namespace engine;
using namespace game;

namespace {

TEST(LensFlareUtilTest, ElementsLieOnTheLineThroughTheCentre) {
    struct Case {
        Vector2 pos;
        float weight;
        Vector2 expected;
    } cases[] = {
        {{0.5f, 0.5f}, -1.0f, {0.5f, 0.5f}},  // at the centre: stays there
        {{0.7f, 0.5f}, -1.0f, {0.3f, 0.5f}},  // mirrored through the centre
        {{0.7f, 0.5f}, 1.0f, {0.7f, 0.5f}},
        {{0.7f, 0.9f}, 0.0f, {0.5f, 0.5f}},
        {{0.9f, 0.1f}, 0.5f, {0.7f, 0.3f}},
    };
    for (const auto& c : cases) {
        Vector2 p = LensFlareUtil::GetElementPositionReferenceByOffsetWeight(c.pos, {0.5f, 0.5f}, c.weight);
        EXPECT_NEAR(p.x, c.expected.x, 1e-5f) << c.pos.x << "," << c.pos.y << " w " << c.weight;
        EXPECT_NEAR(p.y, c.expected.y, 1e-5f) << c.pos.x << "," << c.pos.y << " w " << c.weight;
    }
}

class LensFlareTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Screen::SetSize(160, 90);
        cam = MakeFlareCamera();
        Frame();  // a frame time to fade with
    }
    template <class T>
    T* MakeSource(const Vector3& pos) {
        auto* go = Make("Source");
        go->transform->SetPosition(pos);
        return go->AddComponent<T>();
    }
    Camera* cam = nullptr;
};

TEST_F(LensFlareTest, DistanceAttenuatesAndScalesAndABadRangeAttenuatesNothing) {
    MakeDrawController({});
    auto* s = MakeSource<LensFlareRaycastItem>({0, 0, 1.5f});
    s->enableDistanceAttenuation = true;
    s->enableDistanceScale = true;
    s->distanceScaleValue = {0.5f, 2.0f};
    struct Case {
        float z, range, attenuation, scale;
    } cases[] = {{1.5f, 3, 0.5f, 1.25f}, {3.0f, 3, 0, 0.5f}, {9.0f, 3, 0, 0.5f}, {0, 3, 1, 2.0f},
                 {5.0f, 0, 1, 2.0f}, {5.0f, -2, 1, 2.0f}};
    for (const auto& c : cases) {
        s->transform->SetPosition({0, 0, c.z});
        s->distanceAttenuationRange = c.range;
        EXPECT_NEAR(s->DistanceAttenuation(), c.attenuation, 1e-5f) << c.z << " range " << c.range;
        s->ApplyFinalIntensity(1.0f);
        ASSERT_TRUE(s->Data());
        EXPECT_NEAR(s->Data()->Intensity, c.attenuation, 1e-5f);
        EXPECT_NEAR(s->Data()->ScaleMultiple, c.scale, 1e-5f);
    }
    s->enableDistanceAttenuation = false;
    EXPECT_EQ(s->DistanceAttenuation(), 1.0f);
}

TEST_F(LensFlareTest, RaycastSourceFadesInAThirdOfASecondAndCastsOneRayAFrame) {
    MakeDrawController({});
    auto* s = MakeSource<LensFlareRaycastItem>({0, 0, 10});
    const float dt = 1.0f / 60.0f;
    Frame(dt);
    ASSERT_TRUE(s->Data());
    // Visible from hidden: full after 1/3 s at speed 3 (20 frames).
    Run(1.0f / 3.0f - 1.5f * dt, dt);
    EXPECT_LT(s->Data()->Intensity, 1.0f);
    Frame(dt);
    EXPECT_NEAR(s->Data()->Intensity, 1.0f, 1e-4f);
    const int rays = s->RaysCast();
    Run(1.0f, dt);
    EXPECT_EQ(s->RaysCast() - rays, 60) << "one ray a frame";
    EXPECT_NEAR(s->HitCounter(), 3.0f, 1e-4f) << "the count runs on to 3";

    // A wall between: the count drops to 1 at once, then fades over 1/3 s.
    GameObject* wall = Make("Wall");
    wall->transform->SetPosition({0, 0, 5});
    wall->AddComponent<BoxCollider>()->SetSize({4, 4, 0.2f});
    Run(0.1f, dt);
    EXPECT_GT(s->Data()->Intensity, 0.6f);
    EXPECT_LT(s->Data()->Intensity, 0.8f);
    Run(1.0f / 3.0f, dt);
    EXPECT_EQ(s->Data()->Intensity, 0.0f);
    // Layers the mask leaves out do not hide it.
    s->layerMask = ~(1 << 5);
    wall->SetLayer(5);
    Physics::SyncTransforms();
    Run(0.5f, dt);
    EXPECT_NEAR(s->Data()->Intensity, 1.0f, 1e-4f);

    // Out of view or beyond the angle: no ray at all, and it fades.
    const int before = s->RaysCast();
    s->transform->SetPosition({0, 0, -10});
    Run(0.5f, dt);
    EXPECT_EQ(s->RaysCast(), before);
    EXPECT_EQ(s->Data()->Intensity, 0.0f);
    s->transform->SetPosition({8, 0, 10});  // about 39 degrees off the view axis, inside the view
    s->enableAngleLimit = true;
    s->angleLimit = 30;
    EXPECT_TRUE(s->AngleTest());
    Run(0.5f, dt);
    EXPECT_EQ(s->RaysCast(), before);
    s->angleLimit = 45;
    EXPECT_FALSE(s->AngleTest());
    Run(0.5f, dt);
    EXPECT_GT(s->RaysCast(), before);
    EXPECT_GT(s->Data()->Intensity, 0.99f);
}

TEST_F(LensFlareTest, DepthSourceComparesItsDepthWithTheImageAndIsHiddenOffScreen) {
    MakeDrawController({});
    auto* s = MakeSource<LensFlareDepthItem>({0, 0, 10});
    struct Case {
        Vector3 viewport;
        float depth;
        bool visible;
    } cases[] = {
        {{0.5f, 0.5f, 10}, 0.1f, true},     // the depth at the pixel is the source's own
        {{0.5f, 0.5f, 10}, 1.0f, true},     // sky behind it
        {{0.5f, 0.5f, 10}, 0.098f, true},   // within the eps of 0.003
        {{0.5f, 0.5f, 10}, 0.05f, false},   // something nearer
        {{1.0f, 0.0f, 10}, 1.0f, true},     // on the edge
        {{1.2f, 0.5f, 10}, 1.0f, false},    // off screen
        {{0.5f, -0.01f, 10}, 1.0f, false},
        {{0.5f, 0.5f, -10}, 1.0f, false},   // behind the camera
    };
    for (const auto& c : cases)
        EXPECT_EQ(s->DepthVisible(c.viewport, c.depth, 100.0f), c.visible)
            << c.viewport.x << "," << c.viewport.y << "," << c.viewport.z << " depth " << c.depth;
    // The fade moves by speed × frame time towards the visibility.
    s->showSpeedMultiple = 3;
    s->fadeSpeedMultiple = 6;
    s->UpdateVisibility(true, 0.1f);
    EXPECT_NEAR(s->Visibility(), 0.3f, 1e-5f);
    s->UpdateVisibility(true, 0.1f);
    EXPECT_NEAR(s->Visibility(), 0.51f, 1e-5f);
    s->UpdateVisibility(false, 0.1f);
    EXPECT_NEAR(s->Visibility(), 0.204f, 1e-5f);
    EXPECT_NEAR(s->Data()->Intensity, 0.204f, 1e-5f);
    s->UpdateVisibility(false, 1.0f);
    EXPECT_EQ(s->Visibility(), 0.0f);
}

TEST_F(LensFlareTest, DrawerPlacesOneQuadPerElementAndTheDirtFollowsTheTotal) {
    FlareAtlas a(0, {"Glow", "Ring", "Dirt"}, "Dirt");
    a.config->elementAttachInfoArray[1].offsetWeight = -1;
    a.config->elementAttachInfoArray[1].intensity = 0.5f;
    a.config->elementAttachInfoArray[1].offsetScale = {0, 0, 0.2f, 0.1f};
    a.config->lensFlareGlobalIntensityMultiple = 2;
    auto* c = MakeDrawController({a.config.get()});
    ASSERT_EQ(LensFlareDrawController::Instance(), c);
    LensFlareDrawer* drawer = c->Drawer();
    ASSERT_NE(drawer, nullptr);
    AddRecord(c, 0, {0.7f, 0.5f, 10}, 0.5f)->ScaleMultiple = 2;
    Frame();
    drawer->UpdateQuads();
    const LensFlareElementGroup& g = *drawer->Groups()[0];
    // The white atlas has dust everywhere: the dirt is all of its tiles.
    constexpr int tiles = LensFlareElementGroup::DirtColumns * LensFlareElementGroup::DirtRows;
    ASSERT_EQ(g.PoolTakedList.size(), 2u + tiles) << "two elements and the dirt's tiles";
    VirtualQuadAgent* glow = g.PoolTakedList[0].Get();
    VirtualQuadAgent* ring = g.PoolTakedList[1].Get();
    VirtualQuadAgent* dirt = g.PoolTakedList[2].Get();
    const Vector3 ringVp = cam->WorldToViewportPoint(ring->transform->Position());
    EXPECT_NEAR(ringVp.x, 0.3f, 1e-4f);
    EXPECT_NEAR(ringVp.y, 0.5f, 1e-4f);
    EXPECT_NEAR(ringVp.z, 0.1f + LensFlareDrawer::CAMERA_OFFSET, 1e-4f);
    EXPECT_NEAR(cam->WorldToViewportPoint(glow->transform->Position()).x, 0.7f, 1e-4f);
    EXPECT_NEAR(ring->vertexColor.r, 0.5f * 0.5f * 2, 1e-5f);
    EXPECT_NEAR(ring->vertexColor.a, 0.5f, 1e-5f);
    EXPECT_NEAR(ring->transform->LocalScale().x, 0.4f, 1e-5f);
    EXPECT_NEAR(ring->transform->LocalScale().y, 0.2f, 1e-5f);
    // Its corners face the camera: the quad's normal points at it.
    const Vector3 toCamera = glm::normalize(cam->transform->Position() - ring->transform->Position());
    EXPECT_GT(glm::dot(ring->transform->Forward(), toCamera), 0.9999f);
    // Atlas column 2 of 3, measured from the top.
    EXPECT_NEAR(ring->uvP1.x, 1.0f / 3, 1e-5f);
    EXPECT_NEAR(ring->uvP1.y, 0.0f, 1e-5f);
    EXPECT_NEAR(ring->uvP4.x, 2.0f / 3, 1e-5f);
    EXPECT_NEAR(ring->uvP4.y, 1.0f, 1e-5f);
    // Dirt: one frame of 1/60 s towards 0.5 × 0.8 at speed 6; its first tile is the top left
    // of the near plane and of the dirt's image.
    EXPECT_NEAR(g.LensDirtyTotalExpectIntensity, 0.4f, 1e-5f);
    EXPECT_NEAR(g.LensDirtyTotalIntensity, 0.4f * 6 / 60, 1e-4f);
    EXPECT_NEAR(dirt->vertexColor.r, 0.04f * 3, 1e-4f);
    EXPECT_NEAR(dirt->transform->LocalScale().x, drawer->NearPlaneSize().x / LensFlareElementGroup::DirtColumns, 1e-5f);
    const Vector3 dirtVp = cam->WorldToViewportPoint(dirt->transform->Position());
    EXPECT_NEAR(dirtVp.x, 1.0f - 0.5f / LensFlareElementGroup::DirtColumns, 1e-4f) << "mirrored, as it faces the camera";
    EXPECT_NEAR(dirtVp.y, 1.0f - 0.5f / LensFlareElementGroup::DirtRows, 1e-4f);
    EXPECT_NEAR(dirt->uvP1.x, 2.0f / 3, 1e-5f);
    EXPECT_NEAR(dirt->uvP4.y, 1.0f, 1e-5f);
    ASSERT_NE(drawer->Commands(), nullptr);
    EXPECT_EQ(drawer->Commands()->Size(), 1u);
    const Mesh* mesh = g.Container->GetQuadBaker().Mesh();
    EXPECT_EQ(drawer->Commands()->Draws()[0].mesh.Get(), mesh);
    EXPECT_EQ(drawer->Commands()->Draws()[0].material->shader, "Hidden/LensFlareDrawerQuadShader");
    EXPECT_EQ(drawer->Commands()->Draws()[0].material->mainTexture(), a.atlas.get());

    // Next frame the agents go back and their quads are blanked before new ones are taken.
    c->UnregistLensFlareData(c->DataList()[0]);
    drawer->UpdateQuads();
    EXPECT_EQ(g.PoolTakedList.size(), static_cast<size_t>(tiles)) << "only the dirt, fading";
    // The ring's agent is blanked or taken again for a dirt tile: no quad keeps its look.
    if (std::find_if(g.PoolTakedList.begin(), g.PoolTakedList.end(), [&](const auto& r) { return r.Get() == ring; }) ==
        g.PoolTakedList.end()) {
        EXPECT_EQ(ring->vertexColor.a, 0.0f);
        EXPECT_EQ(ring->transform->LocalScale(), Vector3(0.0f));
    }
    for (const auto& r : g.PoolTakedList)
        EXPECT_NEAR(r->transform->LocalScale().x, drawer->NearPlaneSize().x / LensFlareElementGroup::DirtColumns, 1e-5f);
    drawer->UpdateQuads();
    EXPECT_NEAR(g.LensDirtyTotalIntensity, 0.04f, 1e-5f) << "no time passed: no change";
    for (int i = 0; i < 200; ++i) Frame(), drawer->UpdateQuads();
    EXPECT_GT(g.LensDirtyTotalIntensity, 0.0f) << "the fade only nears 0";
    EXPECT_LT(g.LensDirtyTotalIntensity, 1e-6f);
    EXPECT_TRUE(g.PoolTakedList.empty()) << "an invisible dirt quad is not drawn";
}

// Only the tiles of the dirt's image that hold dust are drawn (with a texel round each, for
// the filtering at their edges): clear glass costs no blending.
TEST_F(LensFlareTest, TheDirtIsDrawnAsTheTilesOfItsImageThatHoldDust) {
    FlareAtlas a(0, {"Glow", "Dirt"}, "Dirt");
    constexpr int cols = LensFlareElementGroup::DirtColumns, rows = LensFlareElementGroup::DirtRows;
    // 4 x 4 texels a tile over the dirt's half of the atlas, black but for one speck at
    // the dirt's tile (col 5, row 2) counted from the top.
    const int w = 2 * cols * 4, h = rows * 4;
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
    const int sx = w / 2 + 5 * 4 + 1, sy = h - 1 - (2 * 4 + 1);  // pixels run bottom row first
    for (int c = 0; c < 4; ++c) px[(static_cast<size_t>(sy) * w + sx) * 4 + c] = 255;
    a.atlas->SetPixels(w, h, px);
    auto* c = MakeDrawController({a.config.get()});
    AddRecord(c, 0, {0.5f, 0.5f, 5});
    Frame();
    LensFlareDrawer* drawer = c->Drawer();
    drawer->UpdateQuads();
    const LensFlareElementGroup& g = *drawer->Groups()[0];
    EXPECT_EQ(g.DirtTiles, std::vector<int>{2 * cols + 5});
    ASSERT_EQ(g.PoolTakedList.size(), 2u) << "the glow and one dirt tile";
    VirtualQuadAgent* tile = g.PoolTakedList[1].Get();
    const Vector3 vp = cam->WorldToViewportPoint(tile->transform->Position());
    EXPECT_NEAR(vp.x, 1.0f - 5.5f / cols, 1e-4f);
    EXPECT_NEAR(vp.y, 1.0f - 2.5f / rows, 1e-4f);
    EXPECT_NEAR(tile->transform->LocalScale().y, drawer->NearPlaneSize().y / rows, 1e-5f);
    EXPECT_NEAR(tile->uvP1.x, 0.5f + 0.5f * 5 / cols, 1e-5f);
    EXPECT_NEAR(tile->uvP4.y, 1.0f - 2.0f / rows, 1e-5f);

    // Dust at a tile's edge also lights its neighbour, whose filtering reaches it.
    Object::DestroyImmediate(c->gameObject);
    px.assign(px.size(), 0);
    const int ex = w / 2 + 5 * 4 + 3;  // the last texel column of tile 5
    for (int k = 0; k < 4; ++k) px[(static_cast<size_t>(sy) * w + ex) * 4 + k] = 255;
    a.atlas->SetPixels(w, h, px);
    c = MakeDrawController({a.config.get()});
    AddRecord(c, 0, {0.5f, 0.5f, 5});
    Frame();
    c->Drawer()->UpdateQuads();
    EXPECT_EQ(c->Drawer()->Groups()[0]->DirtTiles, (std::vector<int>{2 * cols + 5, 2 * cols + 6}));
}

TEST_F(LensFlareTest, EachAtlasIsOneDrawWhateverTheSources) {
    FlareAtlas a(0, {"Glow", "Ring"});
    FlareAtlas b(7, {"Spot"});
    auto* c = MakeDrawController({a.config.get(), b.config.get()});
    for (int i = 0; i < 5; ++i) AddRecord(c, i % 2 ? 7 : 0, {0.2f + 0.1f * i, 0.5f, 5});
    Frame();
    c->Drawer()->UpdateQuads();
    EXPECT_EQ(c->Drawer()->Commands()->Size(), 2u);
    EXPECT_EQ(c->Drawer()->Groups()[0]->PoolTakedList.size(), 6u);
    EXPECT_EQ(c->Drawer()->Groups()[1]->PoolTakedList.size(), 2u);
    EXPECT_EQ(c->Drawer()->Groups()[0]->LensDirtyTotalIntensity > 0, true)
        << "no dirt image, but the strength still follows";
    EXPECT_EQ(c->Drawer()->Root()->name, "LensFlare_QuadBaker_Root(Dynamic)");
    EXPECT_NE(c->Drawer()->Root()->transform->Find("QuadBakerContainer_Flares7"), nullptr);
}

TEST_F(LensFlareTest, BadSourcesAndElementsAreSkipped) {
    FlareAtlas a(0, {"Glow", "Ring", "Hex"});
    // An attach list that no longer matches its atlas: a renamed entry and a missing one.
    a.config->elementAttachInfoArray[1].elementName = "Old";
    a.config->elementAttachInfoArray.pop_back();
    // A rectangle reaching outside the atlas.
    a.doc->imageElementInfoList[0].rectInfo = Rect(-0.5f, 0.8f, 2.0f, 0.5f);
    auto* c = MakeDrawController({a.config.get()});
    AddRecord(c, 3, {0.5f, 0.5f, 5});          // no configurator has id 3
    AddRecord(c, 0, {0.5f, 0.5f, -5});         // behind the camera
    AddRecord(c, 0, {0.5f, 0.5f, 5}, 0.0f);    // fully faded
    c->Drawer()->UpdateQuads();
    const auto& g = *c->Drawer()->Groups()[0];
    EXPECT_TRUE(g.PoolTakedList.empty());
    auto d = AddRecord(c, 0, {0.4f, 0.5f, 5});
    d->GetViewportPosition = nullptr;          // a record without a position function
    AddRecord(c, 0, {0.4f, 0.5f, 5});
    c->Drawer()->UpdateQuads();
    ASSERT_EQ(g.PoolTakedList.size(), 1u) << "only the element whose entry matches";
    const VirtualQuadAgent* glow = g.PoolTakedList[0].Get();
    EXPECT_EQ(glow->uvP1, Vector2(0.0f, 0.0f));
    EXPECT_NEAR(glow->uvP4.x, 1.0f, 1e-6f) << "cut to the atlas";
    EXPECT_NEAR(glow->uvP4.y, 0.2f, 1e-6f);
    // Editing the configurator restores the list.
    a.config->SyncWithAtlas();
    ASSERT_EQ(a.config->elementAttachInfoArray.size(), 3u);
    EXPECT_EQ(a.config->elementAttachInfoArray[1].elementName, "Ring");
    EXPECT_EQ(a.config->elementAttachInfoArray[2].offsetScale, Vector4(0, 0, 1, 1));
}

TEST_F(LensFlareTest, ADemandAboveThePoolSettlesInsteadOfGrowing) {
    FlareAtlas a(0, {"Glow"});
    auto* c = MakeDrawController({a.config.get()});
    for (int i = 0; i < 40; ++i) AddRecord(c, 0, {0.5f, 0.5f, 5});
    for (int i = 0; i < 3; ++i) Frame(), c->Drawer()->UpdateQuads();
    const auto& g = *c->Drawer()->Groups()[0];
    QuadBakerContainer* container = g.Container.Get();
    const size_t quads = container->PointInfos().size();
    const int rebuilds = container->GetQuadBaker().RebuildCount();
    EXPECT_EQ(quads, 40u);
    for (int i = 0; i < 30; ++i) Frame(), c->Drawer()->UpdateQuads();
    EXPECT_EQ(container->PointInfos().size(), quads) << "no new quads frame after frame";
    EXPECT_EQ(container->GetQuadBaker().RebuildCount(), rebuilds) << "and no rebuilds";
    EXPECT_EQ(g.PoolTakedList.size(), 40u);
}

TEST_F(LensFlareTest, ControllerComesBackAfterADisableWithItsSources) {
    FlareAtlas a(0, {"Glow"});
    auto* c = MakeDrawController({a.config.get()});
    auto* early = MakeSource<LensFlareRaycastItem>({0, 0, 5});
    ASSERT_EQ(c->DataList().size(), 1u);
    c->SetEnabled(false);
    EXPECT_EQ(LensFlareDrawController::Instance(), nullptr);
    Frame();
    c->SetEnabled(true);
    EXPECT_EQ(LensFlareDrawController::Instance(), c) << "set again when enabled";
    EXPECT_EQ(c->DataList().size(), 1u) << "the list is kept";
    auto* late = MakeSource<LensFlareRaycastItem>({0.5f, 0, 5});
    EXPECT_TRUE(late->Data());
    EXPECT_EQ(c->DataList().size(), 2u);
    Run(0.5f);
    c->Drawer()->UpdateQuads();
    EXPECT_EQ(c->Drawer()->Groups()[0]->PoolTakedList.size(), 2u) << "both sources are drawn";
    // A source that goes while the controller is off leaves its list too.
    c->SetEnabled(false);
    early->SetEnabled(false);
    c->SetEnabled(true);
    EXPECT_EQ(c->DataList().size(), 1u);
    // A source enabled before any controller joins once one exists.
    c->SetEnabled(false);
    auto* orphan = MakeSource<LensFlareRaycastItem>({0, 0.5f, 5});
    EXPECT_FALSE(orphan->Data());
    c->SetEnabled(true);
    Frame();
    EXPECT_TRUE(orphan->Data());
}

TEST_F(LensFlareTest, NearPlaneFollowsResizesAndFieldOfView) {
    FlareAtlas a(0, {"Dirt"}, "Dirt");
    auto* c = MakeDrawController({a.config.get()});
    AddRecord(c, 0, {0.5f, 0.5f, 5});
    c->Drawer()->UpdateQuads();
    const Vector2 first = c->Drawer()->NearPlaneSize();
    const float h = 2 * (0.1f + LensFlareDrawer::CAMERA_OFFSET) * std::tan(30 * math::Deg2Rad);
    EXPECT_NEAR(first.y, h, 1e-4f);
    EXPECT_NEAR(first.x, h * 160 / 90, 1e-4f);
    cam->fieldOfView = 90;  // the booster's wider view
    c->Drawer()->UpdateQuads();
    EXPECT_NEAR(c->Drawer()->NearPlaneSize().y, 2 * 0.4f, 1e-4f);
    Screen::SetSize(100, 100);
    Frame();
    c->Drawer()->UpdateQuads();
    EXPECT_NEAR(c->Drawer()->NearPlaneSize().x, 2 * 0.4f, 1e-4f);
    const auto& g = *c->Drawer()->Groups()[0];
    ASSERT_FALSE(g.PoolTakedList.empty());
    EXPECT_NEAR(g.PoolTakedList[0]->transform->LocalScale().x, 0.8f / LensFlareElementGroup::DirtColumns, 1e-4f)
        << "the dirt covers the new view";
}

TEST_F(LensFlareTest, HookSitsOnTheCameraWhileCallbacksAreRegistered) {
    auto& cb = LensFlare_RenderImageCallbackController::Instance();
    EXPECT_EQ(cb.Hook(), nullptr);
    FlareAtlas a(0, {"Glow"});
    auto* c = MakeDrawController({a.config.get()});
    ASSERT_NE(cb.Hook(), nullptr);
    EXPECT_EQ(cb.Hook()->gameObject, cam->gameObject);
    auto* depth = MakeSource<LensFlareDepthItem>({0, 0, 5});
    EXPECT_EQ(cb.CallbackCount(ELensFlareRenderImageCallbackOrder::RenderImage), 1u);
    EXPECT_EQ(cb.CallbackCount(ELensFlareRenderImageCallbackOrder::RenderImageLate), 1u);
    depth->SetEnabled(false);
    c->SetEnabled(false);
    EXPECT_EQ(cb.Hook(), nullptr);
    Frame();
    EXPECT_EQ(cam->GetComponent<LensFlare_RenderImageCallback>(), nullptr);
    // No camera: no hook, until one exists.
    cam->gameObject->SetActive(false);
    c->SetEnabled(true);
    EXPECT_EQ(cb.Hook(), nullptr);
    Camera* second = MakeFlareCamera({0, 0, 1});
    Frame();
    ASSERT_NE(cb.Hook(), nullptr);
    EXPECT_EQ(cb.Hook()->gameObject, second->gameObject);
    Object::Destroy(c->gameObject);
    Frame();
    Frame();
    EXPECT_EQ(cb.Hook(), nullptr);
    EXPECT_EQ(cb.CallbackCount(ELensFlareRenderImageCallbackOrder::RenderImageLate), 0u);
}

TEST_F(LensFlareTest, SunAnchorFollowsTheLightAndDimsWithIt) {
    auto* lightGo = Make("Sun");
    lightGo->transform->SetEulerAngles({30, 0, 0});
    auto* light = lightGo->AddComponent<Light>();
    light->intensity = 1.1f;
    MakeDrawController({});
    auto* go = Make("SunFlare");
    go->SetActive(false);
    auto* src = go->AddComponent<LensFlareDepthItem>();
    src->intensityMultiple = 0.8f;
    auto* anchor = go->AddComponent<LensFlareSunAnchor>();
    anchor->sun.Reset(light);
    anchor->fullIntensity = 1.1f;
    anchor->distance = 50;
    go->SetActive(true);
    cam->transform->SetPosition({3, 4, 5});
    Frame();
    const Vector3 expected = Vector3(3, 4, 5) - light->Direction() * 50.0f;
    EXPECT_NEAR(glm::length(go->transform->Position() - expected), 0.0f, 1e-3f);
    EXPECT_GT(go->transform->Position().y, 4.0f) << "the sun is up in the sky";
    EXPECT_NEAR(src->intensityMultiple, 0.8f, 1e-6f);
    light->intensity = 0.55f;  // overcast
    Frame();
    EXPECT_NEAR(src->intensityMultiple, 0.4f, 1e-6f);
    light->SetEnabled(false);  // the sun switched off
    Frame();
    EXPECT_EQ(src->intensityMultiple, 0.0f);
    light->SetEnabled(true);
    light->intensity = 2.0f;
    Frame();
    EXPECT_NEAR(src->intensityMultiple, 0.8f, 1e-6f);
}

}  // namespace

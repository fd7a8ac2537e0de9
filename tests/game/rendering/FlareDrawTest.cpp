// Flares drawn over the camera's image on an offscreen GL context: they appear over the
// source, fade when geometry hides it (depth and raycast), and cost one draw per atlas.
#include "FlareFixture.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/GLFixture.h"
#include <gtest/gtest.h>

using namespace engine;
using namespace game;

namespace {

class FlareDrawTest : public GLTest {
protected:
    // The brightest pixel's red channel in a box around (x, y).
    float Brightness(int x, int y, int r = 3) const {
        float best = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                int px = std::clamp(x + dx, 0, fw - 1), py = std::clamp(y + dy, 0, fh - 1);
                best = std::max(best, Pixel(px, py).r);
            }
        return best;
    }
    void DrawFor(int frames) {
        for (int i = 0; i < frames; ++i) Draw();
    }
};

TEST_F(FlareDrawTest, DepthAndRaycastSourcesShineAndFadeBehindAWall) {
    Camera* cam = MakeCamera();
    cam->nearClipPlane = 0.1f;
    cam->farClipPlane = 100;
    FlareAtlas depthAtlas(0, {"Glow"});
    depthAtlas.config->elementAttachInfoArray[0].offsetScale = {0, 0, 0.05f, 0.05f};
    FlareAtlas rayAtlas(1, {"Glow"});
    rayAtlas.config->elementAttachInfoArray[0].offsetScale = {0, 0, 0.05f, 0.05f};
    MakeDrawController({depthAtlas.config.get(), rayAtlas.config.get()});
    // The depth source on the left, the raycast source on the right, both 20 m ahead.
    auto* dgo = Make("DepthSource");
    dgo->transform->SetPosition({-8, 0, 20});
    auto* depth = dgo->AddComponent<LensFlareDepthItem>();
    auto* rgo = Make("RaySource");
    rgo->transform->SetPosition({8, 0, 20});
    auto* ray = rgo->AddComponent<LensFlareRaycastItem>();
    ray->elementConfiguratorID = 1;
    const int lx = static_cast<int>(cam->WorldToViewportPoint({-8, 0, 20}).x * W);
    const int rx = static_cast<int>(cam->WorldToViewportPoint({8, 0, 20}).x * W);

    DrawFor(90);  // the depth fade closes 5 % of the gap a frame: 99 % after 90
    EXPECT_GT(depth->Data()->Intensity, 0.95f);
    EXPECT_GT(ray->Data()->Intensity, 0.95f);
    EXPECT_GT(Brightness(lx, H / 2), 0.9f) << "depth source drawn";
    EXPECT_GT(Brightness(rx, H / 2), 0.9f) << "raycast source drawn";
    EXPECT_LT(Pixel(W / 2, H - 5).r, 0.05f) << "nothing elsewhere";
    EXPECT_EQ(depth->DepthReads(), 90) << "one depth read a frame";
    EXPECT_EQ(depth->WaitedDepthReads(), 1) << "only the first waits for the drawing; then each frame's read is answered as the next begins";
    const int drawsWith = rs->Stats().drawCalls;

    // A wall in front of both: each fades out and nothing of it stays on screen.
    GameObject* wall = MakeMeshObject(Cube(), MakeMaterial(Color(0, 0, 0.5f, 1)), {0, 0, 10}, {40, 10, 0.5f});
    wall->AddComponent<BoxCollider>();
    DrawFor(100);
    EXPECT_LT(depth->Data()->Intensity, 0.01f);
    EXPECT_LT(ray->Data()->Intensity, 0.01f);
    EXPECT_LT(Brightness(lx, H / 2), 0.05f);
    EXPECT_LT(Brightness(rx, H / 2), 0.05f);
    EXPECT_TRUE(Near(Pixel(lx, H / 2), Color(0, 0, 0.5f, 1))) << Pixel(lx, H / 2);

    // The flares cost one draw per atlas and the copy of the image.
    Object::Destroy(wall);
    depth->SetEnabled(false);
    ray->SetEnabled(false);
    LensFlareDrawController::Instance()->SetEnabled(false);
    DrawFor(2);
    const int drawsWithout = rs->Stats().drawCalls;
    EXPECT_LE(drawsWith - drawsWithout, 2 + 1) << drawsWith << " vs " << drawsWithout;
}

TEST_F(FlareDrawTest, DirtCoversTheScreenWhileASourceShines) {
    Camera* cam = MakeCamera();
    cam->nearClipPlane = 0.1f;
    FlareAtlas a(0, {"Glow", "Dirt"}, "Dirt");
    a.config->elementAttachInfoArray[0].offsetScale = {0, 0, 0.01f, 0.01f};
    a.config->lensDirtyGlobalIntensityMultiple = 0.5f;
    MakeDrawController({a.config.get()});
    auto* go = Make("Source");
    go->transform->SetPosition({0, 0, 20});
    go->AddComponent<LensFlareRaycastItem>();
    DrawFor(60);
    // 0.8 × 0.5 of white over black, everywhere.
    EXPECT_NEAR(Pixel(5, 5).r, 0.4f, 0.03f);
    EXPECT_NEAR(Pixel(W - 5, H - 5).r, 0.4f, 0.03f);
    // Drawn as tiles, it has no seams: no line of pixels lit twice or left out.
    int seams = 0;
    for (int x = 0; x < W; ++x) seams += std::fabs(Pixel(x, H / 4).r - 0.4f) > 0.03f;
    for (int y = 0; y < H; ++y) seams += std::fabs(Pixel(W / 4, y).r - 0.4f) > 0.03f;
    EXPECT_EQ(seams, 0);
    go->transform->SetPosition({0, 0, -20});  // behind the camera
    DrawFor(90);
    EXPECT_LT(Pixel(5, 5).r, 0.02f);
    EXPECT_LT(Pixel(W / 2, H / 2).r, 0.02f) << "no element left behind either";
    (void)cam;
}

}  // namespace

// Per-layer draw distances on the camera, and what the renderer then draws.
#include "support/EngineFixture.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/serialize/Layers.h"
#include "game/core/SimpleLayerCulling.h"
#include <memory>

using namespace engine;
using game::SimpleLayerCulling;

namespace {

class LayerCullingTest : public EngineTest {
protected:
    Camera* cam = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        GameObject* go = Make("Camera");
        go->tag = "MainCamera";
        cam = go->AddComponent<Camera>();
        cam->layerCullDistances.fill(0.0f);
        cam->layerCullDistances[7] = 500.0f;
        cam->cullingMask = ~(1 << 5);  // no UI
    }
    SimpleLayerCulling* Culling(std::vector<game::LayerCullingSettings> records) {
        GameObject* go = Make("Culling");
        go->SetActive(false);
        auto* c = go->AddComponent<SimpleLayerCulling>();
        c->layerCullingSettings = std::move(records);
        go->SetActive(true);
        Frame();
        return c;
    }
};

}  // namespace

TEST_F(LayerCullingTest, WithoutRecordsNamedLayersGetFiftyMetresAndTheRestSixty) {
    SimpleLayerCulling* c = Culling({});
    EXPECT_EQ(c->targetCamera.Get(), cam);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(cam->layerCullDistances[i], Layers::LayerToName(i).empty() ? 60.0f : 50.0f) << i;
    EXPECT_TRUE(cam->layerCullSpherical);
    // Mended: the records made here used to switch on every named layer, the UI too.
    EXPECT_EQ(cam->cullingMask, ~(1 << 5));
}

TEST_F(LayerCullingTest, RecordsSetTheirLayersAndShowThem) {
    LogCapture log;
    SimpleLayerCulling* c = Culling({{"UI", 30.0f}, {"Clouds", 10.0f}, {"Ground", 150.0f}});
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Invalid layer name: Clouds"));
    EXPECT_EQ(cam->layerCullDistances[5], 30.0f);
    EXPECT_EQ(cam->layerCullDistances[7], 150.0f);
    EXPECT_EQ(cam->layerCullDistances[0], 60.0f);
    EXPECT_EQ(cam->cullingMask, ~0);  // the listed UI layer is drawn now
    // Mended: turning culling off left the distances on the camera; now it is as it was.
    c->ToggleCulling(false);
    EXPECT_EQ(cam->cullingMask, ~(1 << 5));
    EXPECT_EQ(cam->layerCullDistances[7], 500.0f);
    EXPECT_EQ(cam->layerCullDistances[0], 0.0f);
    EXPECT_FALSE(cam->layerCullSpherical);
    c->ToggleCulling(true);
    EXPECT_EQ(cam->layerCullDistances[7], 150.0f);
}

TEST_F(LayerCullingTest, FarObjectsOfALayerAreNotDrawn) {
    Culling({{"Ground", 40.0f}});
    auto mat = std::make_unique<Material>("Unlit/Color");
    auto box = [&](const Vector3& p, int layer) {
        GameObject* go = Make("Box");
        go->SetLayer(layer);
        go->transform->SetPosition(p);
        go->AddComponent<MeshFilter>()->SetMesh(Mesh::Builtin(PrimitiveType::Cube));
        go->AddComponent<MeshRenderer>()->SetMaterial(mat.get());
    };
    // In front of the camera (it looks along +z): near and far ground, and a far default
    // box within its 60 m; to the side at 45 m, further than the ground's 40 m sphere.
    box({0, 0, 30}, 7);
    box({0, 0, 50}, 7);
    box({0, 0, 55}, 0);
    box({30, 0, 33.5f}, 7);
    VisibleSet v;
    RenderSystem::Current()->CollectVisible(*cam, v);
    EXPECT_EQ(v.opaque.size(), 2u);
    EXPECT_EQ(v.culledByDistance, 2);
}

TEST_F(LayerCullingTest, NoCameraDisablesTheComponent) {
    Object::DestroyImmediate(cam->gameObject);
    LogCapture log;
    SimpleLayerCulling* c = Culling({});
    EXPECT_TRUE(log.Contains(LogLevel::Error, "No Camera assigned or found in scene!"));
    EXPECT_FALSE(c->enabled());
    c->ToggleCulling(true);  // nothing to do
}

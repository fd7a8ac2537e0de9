// The render model without a GPU: meshes, materials, textures, camera maths and culling.
#include "engine/core/Log.h"
#include "engine/render/BlobShadow.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture.h"
#include "support/EngineFixture.h"
#include <gtest/gtest.h>

using namespace engine;

namespace {

// The tolerance applies to each axis by itself, not to the distance between the points.
void ExpectNear(const Vector3& a, const Vector3& b, float tol = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace

TEST(MeshTest, PrimitivesFaceOutwardsWithConsistentWinding) {
    // Every triangle's winding normal must agree with its vertex normals and point away
    // from the centre: culling and lighting both rely on it.
    for (PrimitiveType t : {PrimitiveType::Cube, PrimitiveType::Cylinder, PrimitiveType::Sphere, PrimitiveType::Capsule}) {
        auto m = Mesh::Primitive(t);
        const auto& v = m->Vertices();
        const auto& n = m->Normals();
        const auto& tris = m->Triangles();
        ASSERT_FALSE(tris.empty());
        ASSERT_EQ(n.size(), v.size());
        for (size_t i = 0; i < tris.size(); i += 3) {
            Vector3 a = v[tris[i]], b = v[tris[i + 1]], c = v[tris[i + 2]];
            Vector3 f = glm::cross(b - a, c - a);
            // A triangle with two corners at a pole has almost no area, so its cross product has
            // no direction worth testing.
            if (glm::length(f) < 1e-7f) continue;  // pole slivers
            Vector3 centre = (a + b + c) / 3.0f;
            EXPECT_GT(glm::dot(f, n[tris[i]]), 0.0f) << "type " << static_cast<int>(t) << " triangle " << i / 3;
            // This works because these shapes are convex and centred on the origin: the triangle's
            // centre, taken as a vector, then points outwards.
            EXPECT_GT(glm::dot(f, centre), 0.0f) << "type " << static_cast<int>(t) << " triangle " << i / 3;
        }
    }
    // Planes and quads face one way: up, and towards a camera looking along +Z.
    auto plane = Mesh::Plane(2.0f, 2);
    auto quad = Mesh::Quad();
    for (auto* m : {plane.get(), quad.get()}) {
        Vector3 expected = m == plane.get() ? Vector3(0, 1, 0) : Vector3(0, 0, -1);
        const auto& t = m->Triangles();
        for (size_t i = 0; i < t.size(); i += 3) {
            Vector3 f = glm::cross(m->Vertices()[t[i + 1]] - m->Vertices()[t[i]], m->Vertices()[t[i + 2]] - m->Vertices()[t[i]]);
            EXPECT_GT(glm::dot(f, expected), 0.0f);
        }
    }
}

TEST(MeshTest, BoundsFollowVerticesAndBadTrianglesAreRefused) {
    auto box = Mesh::Box({2, 4, 6});
    ExpectNear(box->GetBounds().Size(), {2, 4, 6});
    // Six faces with four corners each: corners are not shared between faces, so each face can
    // have flat normals. Two triangles a face give 6 * 2 * 3 = 36 indices.
    EXPECT_EQ(box->VertexCount(), 24);
    EXPECT_EQ(box->Triangles().size(), 36u);

    Mesh m;
    m.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    ExpectNear(m.GetBounds().Max(), {1, 1, 0});
    LogCapture log;
    // Index 3 is one past the last of three vertices; the next call fails because two indices do
    // not make a triangle. Neither may leave anything in the mesh.
    EXPECT_FALSE(m.SetTriangles({0, 1, 3}));
    EXPECT_FALSE(m.SetTriangles({0, 1}));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "outside the 3 vertices", true));
    EXPECT_TRUE(m.Triangles().empty());
    ASSERT_TRUE(m.SetTriangles({0, 2, 1}));
    // For 0, 2, 1 the edges are (0, 1, 0) and (1, 0, 0), and their cross product is (0, 0, -1).
    m.RecalculateNormals();
    ExpectNear(m.Normals()[0], {0, 0, -1});  // clockwise seen from −Z, so it faces −Z
    uint64_t v = m.Version();
    m.SetColors({Color::White(), Color::White(), Color::White()});
    // A change of colours alone must raise the version, even though the shape is the same.
    EXPECT_GT(m.Version(), v);
}

TEST(MeshTest, TangentsAreUnitAndPerpendicularToNormals) {
    auto s = Mesh::Sphere();
    const auto& t = s->Tangents();
    ASSERT_EQ(t.size(), s->Normals().size());
    for (size_t i = 0; i < t.size(); ++i) {
        // Only the first three components are the direction; the fourth is left out of the length
        // and the dot product.
        EXPECT_NEAR(glm::length(Vector3(t[i])), 1.0f, 1e-3f);
        EXPECT_NEAR(glm::dot(Vector3(t[i]), s->Normals()[i]), 0.0f, 1e-3f);
    }
}

TEST(MaterialTest, NamedPropertiesCopiesAndLerp) {
    Material a("Skybox/6 Sided Blend");
    a.SetFloat("_Blend", 0.0f);
    a.SetColor("_Tint", Color(1, 0, 0, 1));
    Texture2D front(1, 1);
    a.SetTexture("_FrontTex2", &front);
    EXPECT_EQ(a.GetTexture("_FrontTex2"), &front);
    EXPECT_EQ(a.GetTexture("_BackTex2"), nullptr);
    EXPECT_TRUE(a.HasProperty("_Blend"));
    EXPECT_FALSE(a.HasProperty("_Other"));
    // A property that was never set gives back the caller's default, while a missing texture gives
    // null.
    EXPECT_EQ(a.GetFloat("_Missing", 7.0f), 7.0f);

    auto copy = Material::Copy(&a);
    copy->SetFloat("_Blend", 1.0f);
    EXPECT_EQ(a.GetFloat("_Blend"), 0.0f);  // the copy is independent
    // The copy has its own property values but points to the same texture, which the material does
    // not duplicate.
    EXPECT_EQ(copy->GetTexture("_FrontTex2"), &front);

    Material mid;
    mid.Lerp(a, *copy, 0.25f);
    // A quarter of the way from 0 in a to 1 in the copy. mid had no _Blend of its own, so Lerp has
    // to bring the property in; _Tint is equal at both ends and stays as it was.
    EXPECT_FLOAT_EQ(mid.GetFloat("_Blend"), 0.25f);
    EXPECT_EQ(mid.GetColor("_Tint"), Color(1, 0, 0, 1));
}

TEST(MaterialTest, QueueDecidesTransparency) {
    // A queue of -1 leaves the choice to the shader and the flag. An explicit queue wins over the
    // shader: 2600 makes Standard transparent, and 2000 makes Unlit/Transparent opaque.
    struct Case {
        const char* shader;
        int queue;
        bool flag;
        bool transparent;
    } cases[] = {
        {"Standard", -1, false, false},     {"Standard", -1, true, true},
        {"Standard", 2600, false, true},    {"Unlit/Transparent", -1, false, true},
        {"Unlit/Transparent", 2000, false, false},
    };
    for (const auto& c : cases) {
        Material m(c.shader);
        m.renderQueue = c.queue;
        m.transparent = c.flag;
        EXPECT_EQ(m.IsTransparent(), c.transparent) << c.shader << " " << c.queue << " " << c.flag;
    }
    LogCapture log;
    // The log capture is already running when the material is made, so the warning is caught
    // whether it comes from the constructor or from RenderQueue.
    Material odd("No/Such Shader");
    EXPECT_EQ(odd.RenderQueue(), 2000);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "'No/Such Shader' is not a built-in shader", true));
}

TEST(TextureTest, PixelsPatternsAndImages) {
    // The first colour is the top and the second the bottom, so the three rows are black, mid grey
    // and white from row 0 up.
    auto g = Texture2D::VerticalGradient(2, 3, Color(1, 1, 1, 1), Color(0, 0, 0, 1));
    EXPECT_EQ(g->GetPixel(0, 0), Color(0, 0, 0, 1));  // row 0 is the bottom
    EXPECT_EQ(g->GetPixel(1, 2), Color(1, 1, 1, 1));
    // x = -5 and y = 99 are brought to column 0 and row 2, which is white.
    EXPECT_EQ(g->GetPixel(-5, 99), Color(1, 1, 1, 1));  // clamped
    EXPECT_NEAR(g->GetPixelBilinear(0.5f, 0.5f).r, 0.5f, 0.01f);

    std::string err;
    Texture2D t;
    const uint8_t junk[] = {1, 2, 3, 4, 5};
    EXPECT_FALSE(t.LoadImage(junk, sizeof junk, &err));
    EXPECT_NE(err.find("not a readable image"), std::string::npos);

    // A data-asset texture makes its pixels from its fields; a path out of the asset
    // folder is refused and shows as a placeholder.
    Texture2D checker;
    checker.pattern = TexturePattern::Checker;
    // Four pixels split into two cells make each cell two pixels wide: pixel 0 lies in the first
    // cell and pixel 3 in the second, which has the other colour.
    checker.sizeX = checker.sizeY = 4;
    checker.cells = 2;
    checker.color = Color(1, 0, 0, 1);
    checker.color2 = Color(0, 0, 1, 1);
    EXPECT_EQ(checker.GetPixel(0, 0), Color(1, 0, 0, 1));
    EXPECT_EQ(checker.GetPixel(3, 0), Color(0, 0, 1, 1));
    LogCapture log;
    Texture2D bad;
    bad.file = "../../etc/passwd";
    // The placeholder is magenta.
    EXPECT_EQ(bad.GetPixel(0, 0), Color(1, 0, 1, 1));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "must stay inside the asset folder", true));
}

TEST(LightTest, ColorTemperature) {
    Color warm = ColorFromTemperature(2000), daylight = ColorFromTemperature(6600), cold = ColorFromTemperature(12000);
    EXPECT_GT(warm.r, warm.b + 0.5f);
    // Near 6600 all three channels are close to 1, which makes it the neutral point between the
    // reddish and the bluish end.
    EXPECT_NEAR(daylight.r, 1.0f, 0.02f);
    EXPECT_NEAR(daylight.g, 1.0f, 0.05f);
    EXPECT_NEAR(daylight.b, 1.0f, 0.05f);
    EXPECT_GT(cold.b, cold.r);
}

// ---------------------------------------------------------------- cameras

class CameraTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The pixel numbers in the camera tests come from this size: the centre is 640, 360 and
        // the aspect 16:9.
        Screen::SetSize(1280, 720);
    }
    Camera* MakeCamera(const std::string& name = "Camera", const std::string& tag = "MainCamera") {
        auto* go = Make(name);
        go->tag = tag;
        return go->AddComponent<Camera>();
    }
};

TEST_F(CameraTest, ViewportAndWorldRoundTrip) {
    Camera* cam = MakeCamera();
    cam->transform->SetPosition({3, 4, -5});
    cam->transform->SetEulerAngles({20, 35, 0});
    for (bool ortho : {false, true}) {
        cam->orthographic = ortho;
        for (Vector3 vp : {Vector3(0.5f, 0.5f, 10), Vector3(0, 0, 1), Vector3(1, 1, 500), Vector3(0.2f, 0.9f, 0.3f)}) {
            Vector3 w = cam->ViewportToWorldPoint(vp);
            // The tolerance grows with distance, as float error does: 0.002 up to z = 1, and 1.0
            // at z = 500.
            ExpectNear(cam->WorldToViewportPoint(w), vp, 2e-3f * std::max(1.0f, vp.z));
            Vector3 s = cam->ViewportToScreenPoint(vp);
            ExpectNear(cam->ScreenToWorldPoint(s), w, 2e-3f * std::max(1.0f, vp.z));
        }
    }
    // The loop ends with an orthographic camera; the checks below are meant for perspective.
    cam->orthographic = false;
    // The centre of the view is straight ahead; z is the distance in front.
    ExpectNear(cam->ViewportToWorldPoint({0.5f, 0.5f, 10}), cam->transform->Position() + cam->transform->Forward() * 10.0f);
    ExpectNear(cam->WorldToScreenPoint(cam->transform->Position() + cam->transform->Forward() * 7.0f), {640, 360, 7});
    // Viewport x grows to the camera's right, y up.
    Vector3 right = cam->WorldToViewportPoint(cam->transform->Position() + cam->transform->Forward() * 5.0f + cam->transform->Right());
    Vector3 up = cam->WorldToViewportPoint(cam->transform->Position() + cam->transform->Forward() * 5.0f + cam->transform->Up());
    EXPECT_GT(right.x, 0.5f);
    EXPECT_NEAR(right.y, 0.5f, 1e-3f);
    EXPECT_GT(up.y, 0.5f);
    // A ray through a viewport point starts on the near plane and passes that point.
    Ray r = cam->ViewportPointToRay({0.25f, 0.75f, 0});
    EXPECT_NEAR(cam->WorldToViewportPoint(r.origin).z, cam->nearClipPlane, 1e-3f);
    // Multiplying by (1, 1, 0) drops the depth, since only the place in the view must match: a
    // point 20 m along the ray is not at depth 20 off the centre line.
    ExpectNear(cam->WorldToViewportPoint(r.GetPoint(20.0f)) * Vector3(1, 1, 0), {0.25f, 0.75f, 0}, 1e-3f);
}

TEST_F(CameraTest, PixelRectFollowsViewportAndTarget) {
    Camera* cam = MakeCamera();
    cam->rect = Rect(0.5f, 0, 0.5f, 0.5f);
    // Half of 1280 by 720, starting at x = 640, with y = 0 at the bottom. Halving both sides keeps
    // the aspect at 16:9.
    EXPECT_EQ(cam->PixelRect(), (RectInt{640, 0, 640, 360}));
    EXPECT_FLOAT_EQ(cam->Aspect(), 16.0f / 9.0f);
    RenderTexture rt(100, 50);
    cam->targetTexture.Reset(&rt);
    cam->rect = Rect(0, 0, 1, 1);
    // With a target texture the size comes from its 100 by 50 pixels and no longer from the
    // screen.
    EXPECT_EQ(cam->PixelWidth(), 100);
    EXPECT_EQ(cam->PixelHeight(), 50);
    // The centre of the texture, not of the screen.
    ExpectNear(cam->WorldToScreenPoint(cam->transform->Forward() * 3.0f), {50, 25, 3});
}

TEST_F(CameraTest, FrustumPlanesContainAndExcludePoints) {
    Camera* cam = MakeCamera();
    cam->nearClipPlane = 1;
    cam->farClipPlane = 100;
    cam->fieldOfView = 60;
    auto planes = cam->FrustumPlanes();
    // Unit normals make the plane equation give true distances, which box tests against a half
    // size depend on.
    for (const Plane& p : planes) EXPECT_NEAR(glm::length(p.normal), 1.0f, 1e-4f);
    struct Case {
        Vector3 p;
        bool inside;
    } cases[] = {
        {{0, 0, 10}, true},   {{0, 0, 0.5f}, false},  {{0, 0, 99}, true},   {{0, 0, 101}, false},
        {{0, 0, -10}, false}, {{0, 5.5f, 10}, true},  {{0, 6, 10}, false},  // tan 30° × 10 = 5.77
        {{10, 0, 10}, true},  {{10.5f, 0, 10}, false},  // × 16/9 = 10.26
    };
    for (const auto& c : cases) EXPECT_EQ(GeometryUtility::TestPlanesPoint(planes, c.p), c.inside) << c.p.x << "," << c.p.y << "," << c.p.z;
    EXPECT_TRUE(GeometryUtility::TestPlanesAABB(planes, Bounds({0, 0, 0}, {4, 4, 4})));   // crosses the near plane
    EXPECT_FALSE(GeometryUtility::TestPlanesAABB(planes, Bounds({0, 0, -5}, {4, 4, 4})));  // wholly behind
    // The box's centre at x = 11 lies outside the side plane (10.26 at this depth), yet part of
    // the box reaches in, so a test of the centre alone would cull it wrongly.
    EXPECT_TRUE(GeometryUtility::TestPlanesAABB(planes, Bounds({11, 0, 10}, {2, 2, 2})));  // straddles the side
}

TEST_F(CameraTest, MainIsFirstEnabledTaggedCamera) {
    EXPECT_EQ(Camera::Main(), nullptr);
    Camera* untagged = MakeCamera("Other", "Untagged");
    Camera* first = MakeCamera("First");
    Camera* second = MakeCamera("Second");
    EXPECT_EQ(Camera::Main(), first);
    first->SetEnabled(false);
    EXPECT_EQ(Camera::Main(), second);
    first->SetEnabled(true);  // enabled again: now after the second
    EXPECT_EQ(Camera::Main(), second);
    // Switching off the object takes its camera out just as disabling the component does.
    second->gameObject->SetActive(false);
    EXPECT_EQ(Camera::Main(), first);
    Object::DestroyImmediate(first->gameObject);
    // First is destroyed and Second is still inactive; Other is enabled but does not carry the
    // tag, so there is no main camera.
    EXPECT_EQ(Camera::Main(), nullptr);
    EXPECT_EQ(Camera::AllCameras().size(), 1u);
    EXPECT_EQ(Camera::AllCameras()[0], untagged);
}

// ---------------------------------------------------------------- culling

class CullingTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        cam = MakeCamera();
        mat = std::make_unique<Material>("Unlit/Color");
    }
    MeshRenderer* Box(const Vector3& p, int layer = 0) {
        auto* go = Make("Box");
        go->SetLayer(layer);
        go->transform->SetPosition(p);
        go->AddComponent<MeshFilter>()->SetMesh(Mesh::Builtin(PrimitiveType::Cube));
        auto* r = go->AddComponent<MeshRenderer>();
        r->SetMaterial(mat.get());
        return r;
    }
    size_t Visible() {
        VisibleSet v;
        RenderSystem::Current()->CollectVisible(*cam, v);
        // Blob shadows are listed apart and are not counted here.
        return v.opaque.size() + v.transparent.size();
    }
    Camera* cam = nullptr;
    std::unique_ptr<Material> mat;
};

TEST_F(CullingTest, LayerDistancesSphericalAndPlanar) {
    // Off to the side: depth along the view 10, straight-line distance 12.8.
    MeshRenderer* side = Box({8, 0, 10}, 8);
    cam->layerCullDistances[8] = 11;
    // The planar measure is the depth 10, the spherical one sqrt(8 * 8 + 10 * 10) = 12.8. A limit
    // of 11 therefore keeps the box in the first case and culls it in the second; a limit of 0
    // sets no distance for the layer.
    struct Case {
        bool spherical;
        float limit;
        size_t visible;
    } cases[] = {{false, 11, 1}, {true, 11, 0}, {true, 13, 1}, {false, 9.5f, 0}, {true, 0, 1}};
    for (const auto& c : cases) {
        cam->layerCullSpherical = c.spherical;
        cam->layerCullDistances[8] = c.limit;
        EXPECT_EQ(Visible(), c.visible) << "spherical " << c.spherical << " limit " << c.limit;
    }
    // Another layer keeps its own distance (0: up to the far plane).
    cam->layerCullDistances[8] = 1;
    Box({0, 0, 500}, 3);
    // The one left is the far box on layer 3; the one on layer 8 is now past its limit of 1.
    EXPECT_EQ(Visible(), 1u);
    (void)side;
}

TEST_F(CullingTest, MaskFrustumActiveAndEnabled) {
    MeshRenderer* a = Box({0, 0, 10}, 4);
    Box({0, 0, -10});  // behind
    Box({0, 0, 2000});  // beyond the far plane
    EXPECT_EQ(Visible(), 1u);
    // Clearing bit 4 hides layer 4, the layer of the one box in view.
    cam->cullingMask = ~(1 << 4);
    EXPECT_EQ(Visible(), 0u);
    cam->cullingMask = ~0;
    a->SetEnabled(false);
    EXPECT_EQ(Visible(), 0u);
    a->SetEnabled(true);
    a->gameObject->SetActive(false);
    EXPECT_EQ(Visible(), 0u);
    a->gameObject->SetActive(true);
    // Bounds follow the object when it moves.
    a->transform->SetPosition({0, 0, -10});
    EXPECT_EQ(Visible(), 0u);
    a->transform->SetPosition({0, 0, 10});
    EXPECT_EQ(Visible(), 1u);
    Object::DestroyImmediate(a->gameObject);
    EXPECT_EQ(Visible(), 0u);
    // The two boxes out of view are still registered: culling does not remove a renderer,
    // destroying its object does.
    EXPECT_EQ(RenderSystem::Current()->Renderers().size(), 2u);
}

TEST_F(CullingTest, TransparentSortedBackToFrontAfterOpaque) {
    Material glass("Unlit/Transparent");
    auto make = [&](float z, Material* m) {
        MeshRenderer* r = Box({0, 0, z});
        r->SetMaterial(m);
        return r;
    };
    // The boxes are made in the order 5, 20, 10, so neither creation order nor its reverse gives
    // the expected result.
    make(5, &glass);
    make(20, &glass);
    make(10, &glass);
    make(7, mat.get());
    VisibleSet v;
    RenderSystem::Current()->CollectVisible(*cam, v);
    ASSERT_EQ(v.transparent.size(), 3u);
    ASSERT_EQ(v.opaque.size(), 1u);
    // Column 3 of the matrix holds the translation, so this is the box's z and, for this camera,
    // its depth.
    EXPECT_FLOAT_EQ(v.transparent[0].matrix[3].z, 20.0f);
    EXPECT_FLOAT_EQ(v.transparent[1].matrix[3].z, 10.0f);
    EXPECT_FLOAT_EQ(v.transparent[2].matrix[3].z, 5.0f);
}

TEST_F(CullingTest, OpaqueBatchesNearestFirstAndKeptWhole) {
    // Batch A (mat, the older material): boxes at 30 and 6; batch B (red): a box at 4;
    // a box at 3 in a later queue comes after the other queue however near it is.
    Material red("Unlit/Color"), late("Unlit/Color");
    // 2450 is later than the default queue but still counts as opaque, so all four boxes land in
    // one list.
    late.renderQueue = 2450;
    Box({0, 0, 30});
    Box({0, 0, 4})->SetMaterial(&red);
    Box({0, 0, 6});
    Box({0, 0, 3})->SetMaterial(&late);
    VisibleSet v;
    RenderSystem::Current()->CollectVisible(*cam, v);
    ASSERT_EQ(v.opaque.size(), 4u);
    // Batches are ordered by their nearest box: 4 for red against 6 for mat. The box at 30 then
    // follows the one at 6 so that the batch stays together.
    const float z[4] = {4, 6, 30, 3};  // batch B, batch A (nearest box first), then the later queue
    for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(v.opaque[i].matrix[3].z, z[i]) << "draw " << i;
    // 4 less half the unit cube, 0.5.
    EXPECT_NEAR(v.opaque[0].distance, 3.5f, 1e-4f);  // to the box's near face
}

TEST_F(CullingTest, BlobShadowFindsTheSurfaceBelow) {
    MeshRenderer* ground = Box({0, 0, 10});  // top at y = 0.5
    ground->transform->SetLocalScale({10, 1, 10});
    MeshRenderer* ledge = Box({3, 2, 10});  // top at y = 2.5, under x = 2.5 .. 3.5
    auto* thing = Make("Thing");
    auto* shadow = thing->AddComponent<BlobShadow>();
    thing->AddComponent<MeshFilter>()->SetMesh(Mesh::Builtin(PrimitiveType::Cube));
    thing->AddComponent<MeshRenderer>()->SetMaterial(mat.get());  // its own bounds are no ground
    // At y = 3 over the ledge the surface is 2.5 and the height 0.5. At y = 2 the ledge top is
    // above the object, so the ground at 0.5 is taken, 1.5 below. From y = 20 the ground is out of
    // reach, and at x = 30 there is nothing underneath, since the ground ends at x = 5.
    struct Case {
        Vector3 at;
        bool found;
        float surface;
    } cases[] = {{{0, 3, 10}, true, 0.5f}, {{3, 3, 10}, true, 2.5f}, {{3, 2, 10}, true, 0.5f},  // below the ledge top
                 {{0, 20, 10}, false, 0}, {{30, 3, 10}, false, 0}};
    for (const auto& c : cases) {
        thing->transform->SetPosition(c.at);
        BlobShadow::Placement p;
        EXPECT_EQ(shadow->FindPlacement(p), c.found) << c.at.x << "," << c.at.y;
        if (c.found) {
            EXPECT_NEAR(p.center.y, c.surface, 1e-4f);
            EXPECT_NEAR(p.height, c.at.y - c.surface, 1e-4f);
            EXPECT_GT(p.alpha, 0.0f);
        }
    }
    (void)ledge;
    // A shadow kept apart from its body follows its target.
    auto* apart = Make("ShadowApart")->AddComponent<BlobShadow>();
    // There is no surface below this place, so a placement can be found only by starting from the
    // target.
    apart->transform->SetPosition({100, 50, 100});
    apart->target = thing->transform;
    thing->transform->SetPosition({3, 3, 10});
    BlobShadow::Placement followed;
    ASSERT_TRUE(apart->FindPlacement(followed));
    EXPECT_NEAR(followed.center.y, 2.5f, 1e-4f);
    EXPECT_NEAR(followed.center.x, 3.0f, 1e-4f);
    // Switched off so that the count below covers the shadow of thing alone.
    apart->gameObject->SetActive(false);
    // Quality 0 turns blob shadows off.
    thing->transform->SetPosition({0, 3, 10});
    VisibleSet v;
    RenderSystem::Current()->CollectVisible(*cam, v);
    EXPECT_EQ(v.shadows.size(), 1u);
    QualitySettings::SetLevel(0);
    // The same set is passed again, so CollectVisible must also clear the shadow left from the
    // call before.
    RenderSystem::Current()->CollectVisible(*cam, v);
    EXPECT_TRUE(v.shadows.empty());
    // The level is global and would otherwise stay at 0 for the tests that follow.
    QualitySettings::SetLevel(2);
}

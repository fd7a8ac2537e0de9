// Dynamic meshes rewrite only their changed streams in place; the depth of a camera's
// image can be read at one pixel from a render-image hook.
#include "GLFixture.h"
#include "engine/render/CommandList.h"
#include "engine/render/Graphics.h"
#include <gtest/gtest.h>

using namespace engine;

namespace {

// Two quads side by side facing a camera at the origin, 4 m away.
std::unique_ptr<Mesh> TwoQuads(const Color& left, const Color& right) {
    auto m = std::make_unique<Mesh>();
    m->MarkDynamic();
    std::vector<Vector3> v;
    std::vector<Color> c;
    for (int q = 0; q < 2; ++q) {
        // The left quad spans x from -3 to 0 and the right one from 0 to 3, so they meet in the
        // middle of the image and one pixel in either half tells them apart.
        const float x0 = q == 0 ? -3.0f : 0.0f, x1 = x0 + 3.0f;
        v.insert(v.end(), {{x0, -2, 4}, {x1, -2, 4}, {x0, 2, 4}, {x1, 2, 4}});
        for (int k = 0; k < 4; ++k) c.push_back(q == 0 ? left : right);
    }
    m->SetVertices(v);
    m->SetColors(c);
    m->SetUV(std::vector<Vector2>(8, Vector2(0.5f)));
    std::vector<int> t;
    for (int q = 0; q < 2; ++q) {
        int b = q * 4;
        // Corners run bottom-left, bottom-right, top-left, top-right. The right quad (b = 4) gives
        // 4, 6, 7 and 4, 7, 5, whose winding normal points to -Z, back at the camera.
        t.insert(t.end(), {b, b + 2, b + 3, b, b + 3, b + 1});
    }
    m->SetTriangles(t);
    return m;
}

class DynamicMeshTest : public GLTest, public ::testing::WithParamInterface<gl::GLRenderer::DynamicUpload> {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // A failed ASSERT in GLTest::SetUp returns only from that function, so this line still
        // runs without a device; gl is then null and has to be tested here and in TearDown.
        gl = SharedGL::Get().device.get();
        if (gl) gl->SetDynamicUpload(GetParam());
    }
    void TearDown() override {
        // The device is shared by the whole test program, so the mode chosen here would carry over
        // into later tests unless it is put back.
        if (gl) gl->SetDynamicUpload(gl::GLRenderer::DynamicUpload::Orphan);
        GLTest::TearDown();
    }
    gl::GLRenderer* gl = nullptr;
};

TEST_P(DynamicMeshTest, ChangedStreamsAreRewrittenInPlaceAndNewLayoutsGetNewBuffers) {
    MakeCamera();
    auto mesh = TwoQuads(Color(1, 0, 0, 1), Color(0, 1, 0, 1));
    MakeMeshObject(mesh.get(), MakeMaterial(Color::White(), "Sprites/Default"), {0, 0, 0});
    Draw();
    EXPECT_EQ(rs->Stats().meshUploads, 1);
    EXPECT_TRUE(Near(Pixel(W / 4, H / 2), Color(1, 0, 0, 1))) << Pixel(W / 4, H / 2);
    EXPECT_TRUE(Near(Pixel(3 * W / 4, H / 2), Color(0, 1, 0, 1)));

    // Nothing changed: nothing uploaded.
    Draw();
    // The counters cover one frame: the upload counted in the first draw is gone from them in the
    // second.
    EXPECT_EQ(rs->Stats().meshUploads, 0);
    EXPECT_EQ(rs->Stats().streamUploads, 0);

    // Colours only: one stream written, the buffers kept; several frames in a row.
    for (int frame = 0; frame < 3; ++frame) {
        std::vector<Color> c(8, Color(0, 0, 1, 1));
        // The left quad's blue goes 0, 0.5, 1 over the three frames, so a frame drawn from an
        // earlier frame's colours shows up in the pixel check.
        c[0] = c[1] = c[2] = c[3] = Color(1, 1, frame * 0.5f, 1);
        mesh->SwapColors(c);
        Draw();
        EXPECT_EQ(rs->Stats().meshUploads, 0);
        EXPECT_EQ(rs->Stats().streamUploads, 1);
        EXPECT_TRUE(Near(Pixel(W / 4, H / 2), Color(1, 1, frame * 0.5f, 1))) << Pixel(W / 4, H / 2);
        EXPECT_TRUE(Near(Pixel(3 * W / 4, H / 2), Color(0, 0, 1, 1)));
    }
    // Positions and uv: two streams. The right quad moves off screen.
    std::vector<Vector3> v = mesh->Vertices();
    for (int k = 4; k < 8; ++k) v[static_cast<size_t>(k)].y += 100;
    mesh->SwapVertices(v);
    mesh->SetUV(std::vector<Vector2>(8, Vector2(0.25f)));
    Draw();
    // Positions and uv make two; the colours were not touched and must not be counted.
    EXPECT_EQ(rs->Stats().streamUploads, 2);
    EXPECT_EQ(rs->Stats().meshUploads, 0);
    // With the right quad 100 m higher, this pixel shows the black that MakeCamera clears to.
    EXPECT_TRUE(Near(Pixel(3 * W / 4, H / 2), Color(0, 0, 0, 1))) << Pixel(3 * W / 4, H / 2);

    // Fewer triangles: a new layout.
    mesh->SetTriangles({0, 2, 3, 0, 3, 1});
    Draw();
    // The index count drops from 12 to 6, so the mesh is uploaded whole again instead of stream by
    // stream.
    EXPECT_EQ(rs->Stats().meshUploads, 1);
    // White is left over from the last colour frame: (1, 1, 2 * 0.5).
    EXPECT_TRUE(Near(Pixel(W / 4, H / 2), Color(1, 1, 1, 1)));
}

INSTANTIATE_TEST_SUITE_P(Uploads, DynamicMeshTest,
                         ::testing::Values(gl::GLRenderer::DynamicUpload::Orphan,
                                           gl::GLRenderer::DynamicUpload::Persistent),
                         [](const auto& info) {
                             return info.param == gl::GLRenderer::DynamicUpload::Orphan ? "Orphan" : "Persistent";
                         });

TEST_F(GLTest, CameraDepthIsReadableAtOnePixelFromAHook) {
    Camera* cam = MakeCamera();
    cam->farClipPlane = 100;
    MakeMeshObject(Quad(), MakeMaterial(Color(1, 0, 0, 1)), {-50, 0, 40}, {100, 100, 1});  // left half of the view
    float outside = -1;
    EXPECT_FALSE(Graphics::ReadCameraDepth(0, 0, outside)) << "no camera is rendering";
    struct Read {
        int x, y;
        float depth;
        bool ok;
    } reads[] = {{W / 4, H / 2, 0, false}, {3 * W / 4, H / 2, 0, false}, {-50, H / 2, 0, false}, {W + 50, 5, 0, false}};
    cam->AddRenderImageCallback([&](RenderTexture* src, RenderTexture* dst) {
        // The depth can be read only while a camera renders, so the hook stores the results and
        // they are checked after Draw.
        for (auto& r : reads) r.ok = Graphics::ReadCameraDepth(r.x, r.y, r.depth);
        // The hook has to pass the image on itself; the last check reads the red quad through this
        // copy.
        Graphics::Blit(src, dst);
    });
    Draw();
    for (const auto& r : reads) EXPECT_TRUE(r.ok) << r.x;
    EXPECT_NEAR(reads[0].depth, 0.40f, 0.002f) << "eye depth 40 of a far plane at 100";
    EXPECT_NEAR(reads[1].depth, 1.0f, 0.002f) << "nothing there: the far plane";
    EXPECT_NEAR(reads[2].depth, 0.40f, 0.002f) << "left of the image: clamped to its first column";
    // x = W + 50 = 210 is clamped to column 159, in the empty right half. The read still reports
    // success.
    EXPECT_NEAR(reads[3].depth, 1.0f, 0.002f) << "right of it: the last column";
    EXPECT_TRUE(Near(Pixel(W / 4, H / 2), Color(1, 0, 0, 1))) << "the read leaves the image alone";
}

}  // namespace

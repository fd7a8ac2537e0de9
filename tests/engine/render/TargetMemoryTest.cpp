// What the GL side holds: the frame's depth image only while something draws depth-tested
// into the frame, UI textures that decode on demand keep no CPU copy once uploaded, and
// grey-and-alpha UI textures draw as that grey at that alpha.
#include "GLFixture.h"
#include "engine/render/Graphics.h"
#include "engine/ui/UiDrawList.h"
#include <gtest/gtest.h>

using namespace engine;

namespace {
const Color Red(1, 0, 0, 1), Green(0, 1, 0, 1), Blue(0, 0, 1, 1);

class TargetMemoryTest : public GLTest {
protected:
    gl::GLRenderer& Gl() { return *SharedGL::Get().device; }
    // Frames until the renderer's idle GPU copies have been let go.
    void DrawIdle(int frames) {
        for (int i = 0; i < frames; ++i) {
            rs->RequestFrame();
            Frame();
        }
    }
};

TEST_F(TargetMemoryTest, FrameDepthFollowsWhetherACameraDrawsStraightIntoTheFrame) {
    Camera* cam = MakeCamera();
    Material* green = MakeMaterial(Green);
    Material* red = MakeMaterial(Red);
    MakeMeshObject(Quad(), green, {0, 0, 3}, {2, 2, 1});
    MakeMeshObject(Quad(), red, {0, 0, 6}, {8, 8, 1});  // drawn after the near one: the depth test keeps green
    Draw();
    EXPECT_TRUE(Gl().FrameHasDepth());
    EXPECT_TRUE(Near(Center(), Green)) << Center();
    EXPECT_TRUE(Near(Pixel(fw / 2 + 35, fh / 2), Red)) << Pixel(fw / 2 + 35, fh / 2);

    // Drawing into an image of its own (an image hook), the camera leaves the frame's depth unused.
    const uint64_t hook = cam->AddRenderImageCallback([](RenderTexture* src, RenderTexture* dst) { Graphics::Blit(src, dst); });
    DrawIdle(130);
    Draw();
    EXPECT_FALSE(Gl().FrameHasDepth());
    EXPECT_TRUE(Near(Center(), Green)) << "the camera's image has its own depth: " << Center();

    // Straight into the frame again: the depth image is back in the same frame, cleared.
    cam->RemoveRenderImageCallback(hook);
    Draw();
    EXPECT_TRUE(Gl().FrameHasDepth());
    EXPECT_TRUE(Near(Center(), Green)) << Center();
    EXPECT_TRUE(Near(Pixel(fw / 2 + 35, fh / 2), Red)) << Pixel(fw / 2 + 35, fh / 2);
}

// An effect on a camera that is off for now: not run, and the camera draws straight into the frame.
class SwitchableTint final : public Behaviour, public RenderImageHook {
public:
    const char* TypeName() const override { return "SwitchableTint"; }
    bool on = false;
    int calls = 0;
    void OnRenderImage(RenderTexture* src, RenderTexture* dst) override {
        ++calls;
        Material m("Hidden/BlitCopy");
        m.SetColor(Color(0, 1, 0, 1));
        Graphics::Blit(src, dst, &m);
    }
    bool ChangesImage() const override { return on; }
};

TEST_F(TargetMemoryTest, AnEffectThatIsOffNeedsNoImageOfTheCamera) {
    Camera* cam = MakeCamera();
    MakeMeshObject(Quad(), MakeMaterial(Color(1, 1, 0, 1)), {0, 0, 5}, {50, 50, 1});
    auto* tint = cam->gameObject->AddComponent<SwitchableTint>();
    DrawIdle(130);
    Draw();
    EXPECT_EQ(tint->calls, 0);
    EXPECT_TRUE(Gl().FrameHasDepth()) << "drawn straight into the frame";
    EXPECT_TRUE(Near(Center(), Color(1, 1, 0, 1))) << Center();

    tint->on = true;
    DrawIdle(130);
    Draw();
    EXPECT_EQ(tint->calls, 131);
    EXPECT_FALSE(Gl().FrameHasDepth());
    EXPECT_TRUE(Near(Center(), Green)) << Center();
}

TEST_F(TargetMemoryTest, DecodedOnDemandUiTexturesLeaveTheirPixelsToTheGpu) {
    MakeCamera()->backgroundColor = Blue;
    int decodes = 0;
    bool failing = false;
    ui::UiTexture sheet;
    sheet.width = sheet.height = 4;
    sheet.decode = [&] {
        ++decodes;
        std::vector<uint8_t> px;
        if (failing) return px;
        for (int i = 0; i < 16; ++i) px.insert(px.end(), {255, 0, 0, 255});
        return px;
    };
    // Pixels of its own, grey and alpha (a font atlas): kept, and drawn as (grey, grey, grey, alpha).
    ui::UiTexture plain(4, 4, ui::UiTextureFormat::LuminanceAlpha8);
    for (size_t i = 0; i < plain.rgba.size(); i += 2) plain.rgba[i] = 255, plain.rgba[i + 1] = 128;
    const Color halfWhite(0.5f, 0.5f, 1.0f, 1.0f);  // white at half alpha over the blue background

    ui::UiDrawList list;
    list.screenWidth = 160;
    list.screenHeight = 90;
    const ui::UiTexture* shown[2] = {&sheet, &plain};
    for (int q = 0; q < 2; ++q) {
        const float x0 = q * 80.0f, x1 = x0 + 80.0f;
        const uint32_t base = static_cast<uint32_t>(list.vertices.size());
        for (Vector2 p : {Vector2(x0, 0), Vector2(x1, 0), Vector2(x0, 90), Vector2(x1, 90)})
            list.vertices.push_back({p, {(p.x - x0) / 80.0f, p.y / 90.0f}, Color(1, 1, 1, 1)});
        ui::UiDrawCommand cmd;
        cmd.texture = shown[q];
        cmd.firstIndex = static_cast<uint32_t>(list.indices.size());
        cmd.indexCount = 6;
        list.indices.insert(list.indices.end(), {base, base + 2, base + 3, base, base + 3, base + 1});
        list.commands.push_back(cmd);
    }
    bool drawUi = true;
    ui::UiDrawList empty;
    rs->SetOverlayProvider([&] { return drawUi ? &list : &empty; });

    EXPECT_EQ(decodes, 0);  // nothing decoded before it is drawn
    Draw();
    EXPECT_EQ(decodes, 1);
    EXPECT_TRUE(sheet.rgba.empty()) << "the GPU holds the only copy";
    EXPECT_EQ(plain.rgba.size(), 32u);
    EXPECT_TRUE(Near(Pixel(fw / 4, fh / 2), Red)) << Pixel(fw / 4, fh / 2);
    EXPECT_TRUE(Near(Pixel(fw * 3 / 4, fh / 2), halfWhite, 0.03f)) << Pixel(fw * 3 / 4, fh / 2);
    Draw();
    EXPECT_EQ(decodes, 1);  // drawn from the GPU copy
    EXPECT_TRUE(Near(Pixel(fw / 4, fh / 2), Red)) << Pixel(fw / 4, fh / 2);

    // Unused for a while, GL lets go of it; the next draw decodes it again.
    drawUi = false;
    DrawIdle(430);
    drawUi = true;
    Draw();
    EXPECT_EQ(decodes, 2);
    EXPECT_TRUE(sheet.rgba.empty());
    EXPECT_TRUE(Near(Pixel(fw / 4, fh / 2), Red)) << Pixel(fw / 4, fh / 2);

    // A texture that can no longer be decoded draws untextured, and is not tried every frame.
    failing = true;
    sheet.MarkChanged();
    Draw();
    Draw();
    EXPECT_EQ(decodes, 3);
    EXPECT_TRUE(Near(Pixel(fw / 4, fh / 2), Color(1, 1, 1, 1))) << Pixel(fw / 4, fh / 2);
    EXPECT_TRUE(Near(Pixel(fw * 3 / 4, fh / 2), halfWhite, 0.03f)) << Pixel(fw * 3 / 4, fh / 2);
}

}  // namespace

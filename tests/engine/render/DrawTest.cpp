// Drawing on an offscreen GL context, checked by reading the frame back.
#include "GLFixture.h"
#include "engine/core/Log.h"
#include "engine/render/BlobShadow.h"
#include "engine/render/CharacterFigure.h"
#include "engine/render/CommandList.h"
#include "engine/render/Graphics.h"
#include "engine/render/Light.h"
#include "engine/render/ParticleDrawList.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/Screenshot.h"
#include "engine/render/Texture.h"
#include "engine/serialize/AssetDatabase.h"
#include "engine/ui/UiDrawList.h"
#include <cmath>
#include <gtest/gtest.h>
#include <set>

using namespace engine;

namespace {
// Draws small scenes on a real GL context and compares pixels of the finished frame with colours
// worked out by hand. A test builds its camera, materials and objects through the GLTest helpers,
// calls Draw, and then reads Center or Pixel, which show the frame drawn last, so a change to the
// scene needs another Draw before it can be checked. Flat, saturated colours keep the expected
// blends simple, and Near allows for rounding. RenderSettings and QualitySettings are global, so
// what a test sets there holds for its later draws too.
const Color Red(1, 0, 0, 1), Green(0, 1, 0, 1), Blue(0, 0, 1, 1), White(1, 1, 1, 1), Black(0, 0, 0, 1);
}

TEST_F(GLTest, SkyShowsTheFaceLookedAtAndBlendsTheTwoSets) {
    Camera* cam = MakeCamera();
    cam->clearFlags = CameraClearFlags::Skybox;
    const Color faceColours[6] = {Red, Green, Blue, Color(1, 1, 0, 1), Color(0, 1, 1, 1), Color(1, 0, 1, 1)};
    const char* names[6] = {"_FrontTex", "_BackTex", "_RightTex", "_LeftTex", "_UpTex", "_DownTex"};
    // Owns the six face images for the whole test, since the material is handed raw pointers.
    std::vector<std::unique_ptr<Texture2D>> textures;
    Material sky("Skybox/6 Sided Blend");
    for (int i = 0; i < 6; ++i) {
        textures.push_back(Texture2D::Solid(4, 4, faceColours[i]));
        sky.SetTexture(names[i], textures.back().get());
    }
    RenderSettings::SetSkybox(&sky);
    struct Case {
        // Yaw 90 turns to the right face and -90 to the left; pitch -90 looks up and 90 looks
        // down.
        Vector3 euler;
        int face;
    } cases[] = {{{0, 0, 0}, 0}, {{0, 180, 0}, 1}, {{0, 90, 0}, 2}, {{0, -90, 0}, 3}, {{-90, 0, 0}, 4}, {{90, 0, 0}, 5}};
    for (const auto& c : cases) {
        cam->transform->SetEulerAngles(c.euler);
        Draw();
        EXPECT_TRUE(Near(Center(), faceColours[c.face])) << "face " << c.face << " got " << Center();
    }
    // The second set, blended half-way, with a tint and exposure on top.
    auto white = Texture2D::Solid(4, 4, White);
    sky.SetTexture("_FrontTex2", white.get());
    sky.SetFloat("_Blend", 0.5f);
    cam->transform->SetEulerAngles({0, 0, 0});
    Draw();
    EXPECT_TRUE(Near(Center(), Color(1, 0.5f, 0.5f, 1), 0.03f)) << Center();
    // At either end of the blend one set shows alone.
    sky.SetFloat("_Blend", 1.0f);
    Draw();
    EXPECT_TRUE(Near(Center(), White)) << "blend 1: " << Center();
    sky.SetFloat("_Blend", 0.0f);
    Draw();
    EXPECT_TRUE(Near(Center(), faceColours[0])) << "blend 0: " << Center();
    // The half blend of red and white is (1, 0.5, 0.5). The tint makes that (0.5, 0.5, 0.5), and
    // the exposure halves it to 0.25 in each channel.
    sky.SetFloat("_Blend", 0.5f);
    sky.SetColor("_Tint", Color(0.5f, 1, 1, 1));
    sky.SetFloat("_Exposure", 0.5f);
    Draw();
    EXPECT_TRUE(Near(Center(), Color(0.25f, 0.25f, 0.25f, 1), 0.03f)) << Center();
    // An object in front hides the sky.
    MakeMeshObject(Cube(), MakeMaterial(Green), {0, 0, 5});
    Draw();
    EXPECT_TRUE(Near(Center(), Green)) << Center();
}

TEST_F(GLTest, FogOfEachModeFollowsItsCurveAndSwitchesOff) {
    Camera* cam = MakeCamera();
    // The far plane has to lie beyond 99, the greatest distance in the table, or the wall would be
    // clipped instead of fogged.
    cam->farClipPlane = 100;
    RenderSettings::fog = true;
    RenderSettings::fogStartDistance = 10;
    RenderSettings::fogEndDistance = 50;
    RenderSettings::fogDensity = 0.05f;
    RenderSettings::fogColor = Color(0.2f, 0.8f, 0.3f, 1);
    GameObject* wall = MakeMeshObject(Quad(), MakeMaterial(White), {0, 0, 5}, {500, 500, 1});
    // The share of the surface's own colour left at a distance (1 = no fog).
    auto seen = [](float f) { return Color::Lerp(RenderSettings::fogColor, White, f); };
    // Linear keeps (50 - z) / 40 of the surface, clamped to 0..1: at 30 that is 0.5, at 5 it is
    // over 1 and becomes 1. Exponential keeps exp(-0.05 z), so z 10 gives exp(-0.5). The squared
    // mode squares that product first: z 40 gives 2, then 4, so exp(-4).
    struct Case {
        FogMode mode;
        float z, surface;
    } cases[] = {
        {FogMode::Linear, 5, 1},
        {FogMode::Linear, 30, 0.5f},
        {FogMode::Linear, 50, 0},
        {FogMode::Linear, 99, 0},
        {FogMode::Exponential, 10, std::exp(-0.5f)},
        {FogMode::Exponential, 40, std::exp(-2.0f)},
        {FogMode::ExponentialSquared, 10, std::exp(-0.25f)},
        {FogMode::ExponentialSquared, 40, std::exp(-4.0f)},
        {FogMode::Linear, 30, 0.5f},  // back to linear: the programs are made again
    };
    for (const auto& c : cases) {
        RenderSettings::fogMode = c.mode;
        wall->transform->SetPosition({0, 0, c.z});
        Draw();
        EXPECT_TRUE(Near(Center(), seen(c.surface), 0.03f))
            << "mode " << static_cast<int>(c.mode) << " at " << c.z << " got " << Center();
    }
    // The wall is still at 30 from the last case, where fog in any of the three modes would tint
    // it clearly, so plain white shows that the switch wins over the mode.
    RenderSettings::fog = false;
    for (FogMode mode : {FogMode::Linear, FogMode::Exponential, FogMode::ExponentialSquared}) {
        RenderSettings::fogMode = mode;
        Draw();
        EXPECT_TRUE(Near(Center(), White)) << "fog off, mode " << static_cast<int>(mode) << ": " << Center();
    }
    // The mode is global state, so it goes back to linear after the loop.
    RenderSettings::fogMode = FogMode::Linear;
}

TEST_F(GLTest, LayerCullDistanceRemovesFarObjectsOnly) {
    Camera* cam = MakeCamera();
    cam->layerCullSpherical = true;
    // The index is the layer number: 8 is the layer the box is created on below.
    cam->layerCullDistances[8] = 20;
    GameObject* box = MakeMeshObject(Cube(), MakeMaterial(Red), {0, 0, 15}, {2, 2, 2}, 8);
    Draw();
    EXPECT_TRUE(Near(Center(), Red)) << "inside the distance: " << Center();
    box->transform->SetPosition({0, 0, 25});
    Draw();
    EXPECT_TRUE(Near(Center(), Black)) << "beyond the distance: " << Center();
    // The box stays at 25, so its return shows that the limit belonged to layer 8 and not to the
    // camera as a whole.
    box->SetLayer(0);  // layer 0 has no distance of its own
    Draw();
    EXPECT_TRUE(Near(Center(), Red)) << Center();
}

TEST_F(GLTest, SunAndAmbientLightLitSurfaces) {
    MakeCamera({0, 0, -4});
    auto* sunGo = Make("Directional Light");
    sunGo->transform->SetEulerAngles({0, 0, 0});  // shining along +Z: onto faces that look towards −Z
    Light* sun = sunGo->AddComponent<Light>();
    RenderSettings::ambientLight = Color(0.1f, 0.1f, 0.1f, 1);
    // With reflections off, the sun and the flat ambient colour are what is left to light the
    // cube, so the unlit face must come out at exactly the ambient 0.1.
    RenderSettings::reflectionIntensity = 0;
    MakeMeshObject(Cube(), MakeMaterial(White, "Standard"), {0, 0, 0});
    Draw();
    // Full sun plus 0.1 ambient goes past 1 and is clamped to white in the frame.
    EXPECT_TRUE(Near(Center(), Color(1, 1, 1, 1), 0.03f)) << Center();
    sunGo->transform->SetEulerAngles({0, 180, 0});  // from behind the cube: the face we see is unlit
    Draw();
    EXPECT_TRUE(Near(Center(), Color(0.1f, 0.1f, 0.1f, 1), 0.03f)) << Center();
    sunGo->transform->SetEulerAngles({0, 0, 0});
    sun->useColorTemperature = true;
    sun->colorTemperature = 2000;
    Draw();
    // A low colour temperature is warm. The test asks for a clear lead of red over blue and does
    // not pin the exact tint.
    EXPECT_GT(Center().r, Center().b + 0.3f) << Center();
}

TEST_F(GLTest, TransparentObjectsBlendBackToFront) {
    MakeCamera();
    // Both quads have alpha 0.5 over a black background. The blue one leaves (0, 0, 0.5); the red
    // one then halves that and adds 0.5 red. Making the near quad first means that plain creation
    // order would give the wrong result.
    Material* nearRed = MakeMaterial(Color(1, 0, 0, 0.5f), "Unlit/Transparent");
    Material* farBlue = MakeMaterial(Color(0, 0, 1, 0.5f), "Unlit/Transparent");
    MakeMeshObject(Quad(), nearRed, {0, 0, 5}, {20, 20, 1});  // created first, drawn last
    MakeMeshObject(Quad(), farBlue, {0, 0, 10}, {40, 40, 1});
    Draw();
    // Blue first then red over it: (0.5, 0, 0.25); the other order would give (0.25, 0, 0.5).
    EXPECT_TRUE(Near(Center(), Color(0.5f, 0, 0.25f, 1), 0.03f)) << Center();
}

TEST_F(GLTest, ManyBoxesOfOneMaterialAreOneInstancedDraw) {
    MakeCamera({0, 20, -60}, {15, 0, 0});
    Material* mat = MakeMaterial(Red, "Standard");
    Material* other = MakeMaterial(Blue, "Standard");
    // The two materials alternate from box to box, so two draw calls are enough only if the
    // renderer groups by material and not just by neighbours in creation order. The grid is 50
    // wide and 40 deep.
    for (int i = 0; i < 2000; ++i)
        MakeMeshObject(Cube(), i % 2 ? mat : other, {static_cast<float>(i % 50) - 25, 0, static_cast<float>(i / 50) - 20});
    Draw();
    const RenderStats& s = rs->Stats();
    EXPECT_EQ(s.instances, 2000);
    EXPECT_LE(s.drawCalls, 2);
    // A cube has six faces of two triangles, and the instanced draws must still count them for
    // each box.
    EXPECT_EQ(s.triangles, 2000 * 12);
}

namespace {
// Tints the image on its way through, as an image effect component would.
class TintEffect final : public Behaviour, public RenderImageHook {
public:
    Color tint = White;
    // Lets the test tell a hook that was skipped from one that ran without a visible effect.
    int calls = 0;
    void OnRenderImage(RenderTexture* src, RenderTexture* dst) override {
        ++calls;
        Material m("Hidden/BlitCopy");
        m.SetColor(tint);
        // The effect has to write dst itself, since the next step in the chain reads its input
        // from there.
        Graphics::Blit(src, dst, &m);
    }
    const char* TypeName() const override { return "TintEffect"; }
};
}  // namespace

TEST_F(GLTest, RenderImageHooksChainAndGrayscaleComesLast) {
    Camera* cam = MakeCamera();
    MakeMeshObject(Quad(), MakeMaterial(White), {0, 0, 5}, {50, 50, 1});
    auto* effect = cam->gameObject->AddComponent<TintEffect>();
    // Yellow times the callback's cyan leaves green alone, so a pure green centre needs both steps
    // to have run.
    effect->tint = Color(1, 1, 0, 1);
    int callbackCalls = 0;
    cam->AddRenderImageCallback([&](RenderTexture* src, RenderTexture* dst) {
        ++callbackCalls;
        Material m("Hidden/BlitCopy");
        m.SetColor(Color(0, 1, 1, 1));
        Graphics::Blit(src, dst, &m);
    });
    Draw();
    EXPECT_EQ(effect->calls, 1);
    EXPECT_EQ(callbackCalls, 1);
    // Component first, then the callback, each fed the result of the one before.
    EXPECT_TRUE(Near(Center(), Green)) << Center();
    // A disabled component drops out of the chain: its count stays at 1, and the white wall gets
    // the callback's cyan alone.
    effect->SetEnabled(false);
    Draw();
    EXPECT_EQ(effect->calls, 1);
    EXPECT_TRUE(Near(Center(), Color(0, 1, 1, 1))) << Center();
    cam->grayscale = true;
    Draw();
    // Cyan has no red, so its luminance is 0.587 for green plus 0.114 for blue, 0.701. Were
    // grayscale applied before the callback, the cyan tint would colour the result again and the
    // channels would differ.
    const float l = 0.587f + 0.114f;
    EXPECT_TRUE(Near(Center(), Color(l, l, l, 1), 0.03f)) << Center();
}

TEST_F(GLTest, CommandListsDrawAfterTheCameraRenders) {
    Camera* cam = MakeCamera();
    cam->rect = Rect(0.5f, 0, 0.5f, 1);  // only the right half of the screen
    Material* flare = MakeMaterial(Green, "Hidden/LensFlareDrawerQuadShader");
    CommandList list("flares");
    // The matrix on the right applies first: the quad is scaled to 100 and then moved to z 5. The
    // other order would scale the distance as well.
    list.DrawMesh(Quad(), glm::translate(Matrix4x4(1.0f), Vector3(0, 0, 5)) * glm::scale(Matrix4x4(1.0f), Vector3(100)), flare);
    // Drawn over an opaque wall even though it is behind it: the flare shader ignores depth.
    MakeMeshObject(Quad(), MakeMaterial(Red), {0, 0, 2}, {50, 50, 1});
    cam->AddCommandList(CameraEvent::AfterEverything, &list);
    Draw();
    // Three quarters across the screen is the middle of the camera's half.
    EXPECT_TRUE(Near(Pixel(fw * 3 / 4, fh / 2), Color(1, 1, 0, 1))) << Pixel(fw * 3 / 4, fh / 2);  // red + green added
    EXPECT_TRUE(Near(Pixel(fw / 4, fh / 2), Black)) << "outside the camera's viewport";
    // With the list off the event, the green in the next frame can only come from the hook.
    cam->RemoveCommandList(CameraEvent::AfterEverything, &list);

    // From a hook, the list draws on the hook's destination, after the copy.
    cam->AddRenderImageCallback([&](RenderTexture* src, RenderTexture* dst) {
        // The copy fills all of dst, so it has to come before the list or it would cover the quad.
        // ExecuteCommandList is given no target and draws on the one in use after the Blit.
        Graphics::Blit(src, dst);
        Graphics::ExecuteCommandList(list);
    });
    Draw();
    EXPECT_TRUE(Near(Pixel(fw * 3 / 4, fh / 2), Color(1, 1, 0, 1))) << Pixel(fw * 3 / 4, fh / 2);
}

TEST_F(GLTest, ADeletedCommandListIsDropped) {
    Camera* cam = MakeCamera();
    auto list = std::make_unique<CommandList>();
    list->DrawMesh(Quad(), glm::translate(Matrix4x4(1.0f), Vector3(0, 0, 5)) * glm::scale(Matrix4x4(1.0f), Vector3(100)),
                   MakeMaterial(Green));
    cam->AddCommandList(CameraEvent::AfterForwardOpaque, list.get());
    Draw();
    EXPECT_TRUE(Near(Center(), Green));
    // The list is destroyed while still attached. The camera must forget it by itself, because a
    // pointer left behind would dangle in the next Draw.
    list.reset();
    EXPECT_TRUE(cam->GetCommandLists(CameraEvent::AfterForwardOpaque).empty());
    Draw();
    EXPECT_TRUE(Near(Center(), Black));
}

TEST_F(GLTest, RenderTexturesAndDepthAreReadableFromCode) {
    RenderTexture target(32, 16);
    Camera* rtCam = MakeCamera();
    rtCam->gameObject->tag = "Untagged";
    rtCam->targetTexture.Reset(&target);
    rtCam->backgroundColor = Blue;
    rtCam->farClipPlane = 100;
    rtCam->depthTextureMode = DepthTextureDepth;
    MakeMeshObject(Quad(), MakeMaterial(Red), {0, 0, 40}, {10, 10, 1});
    Camera* screenCam = MakeCamera();
    // The camera looks along +Z from beyond the quad at 40, so the screen should hold just its
    // background.
    screenCam->transform->SetPosition({0, 0, 100});  // sees nothing
    Draw();
    EXPECT_TRUE(Near(Center(), Black)) << "the texture camera does not draw on the screen";

    std::vector<uint8_t> rgba;
    ASSERT_TRUE(target.ReadPixels(rgba));
    ASSERT_EQ(rgba.size(), 32u * 16 * 4);
    // Pixels are stored row by row with four bytes each: (16, 8) starts at (8 * 32 + 16) * 4 =
    // 1088.
    auto at = [&](int x, int y) { return Color(rgba[(y * 32 + x) * 4] / 255.0f, rgba[(y * 32 + x) * 4 + 1] / 255.0f, rgba[(y * 32 + x) * 4 + 2] / 255.0f, 1); };
    EXPECT_TRUE(Near(at(16, 8), Red)) << at(16, 8);
    EXPECT_TRUE(Near(at(0, 0), Blue)) << at(0, 0);

    Texture2D copy(32, 16);
    // Texture2D::ReadPixels takes its pixels from the active render texture, so the target is made
    // active for the read and released again after it.
    RenderTexture::SetActive(&target);
    ASSERT_TRUE(copy.ReadPixels({0, 0, 32, 16}, 0, 0));
    RenderTexture::SetActive(nullptr);
    EXPECT_TRUE(Near(copy.GetPixel(16, 8), Red));

    RenderTexture* depth = rtCam->DepthTexture();
    ASSERT_NE(depth, nullptr);
    std::vector<float> d;
    ASSERT_TRUE(depth->ReadPixelsFloat(d));
    // The depth is in the fourth channel, hence the + 3, as a linear share of the far distance: 40
    // / 100.
    EXPECT_NEAR(d[(8 * 32 + 16) * 4 + 3], 0.40f, 0.002f);  // eye depth 40 of a far plane at 100
    EXPECT_NEAR(d[3], 1.0f, 0.002f);                       // nothing there: the far plane

    // The same through the depth shader inside a hook, read into a Texture2D (8 bits).
    Texture2D depthTex(32, 16);
    rtCam->AddRenderImageCallback([&](RenderTexture* src, RenderTexture* dst) {
        RenderTexture* tmp = RenderTexture::GetTemporary(src->Width(), src->Height());
        Material m("Hidden/LensFlareDepthItem_GetDepthShader");
        // The Blit into tmp changes the active target, and ReadPixels relies on that to read tmp.
        // The earlier target is kept here and put back before the hook writes dst. The read must
        // come before tmp is released.
        RenderTexture* before = RenderTexture::Active();
        Graphics::Blit(src, tmp, &m);
        depthTex.ReadPixels({0, 0, tmp->Width(), tmp->Height()}, 0, 0);
        RenderTexture::ReleaseTemporary(tmp);
        RenderTexture::SetActive(before);
        Graphics::Blit(src, dst);
    });
    Draw();
    // Eight bits store 0.40 as 102 of 255. One step is about 0.004, so the tolerance is wider than
    // for the float read above.
    EXPECT_NEAR(depthTex.GetPixel(16, 8).a, 0.40f, 0.005f);
    // The shader keeps the colour in the first three channels and puts depth in alpha, so one read
    // gives both.
    EXPECT_TRUE(Near(depthTex.GetPixel(16, 8), Red));
}

TEST_F(GLTest, ParticlesAndBlobShadows) {
    MakeCamera({0, 10, 0}, {90, 0, 0});  // looking straight down
    MakeMeshObject(Mesh::Builtin(PrimitiveType::Plane), MakeMaterial(White), {0, 0, 0}, {10, 1, 10});
    auto* ball = Make("Ball");
    ball->transform->SetPosition({0, 1, 0});
    // The ball has no mesh, so the camera above sees the ground beneath it and the shadow is what
    // darkens the centre.
    ball->AddComponent<BlobShadow>()->size = 2.0f;
    Draw();
    const float shaded = Center().r;
    EXPECT_LT(shaded, 0.75f);
    EXPECT_TRUE(Near(Pixel(5, 5), White)) << "away from the shadow";
    QualitySettings::SetLevel(0);
    Draw();
    EXPECT_TRUE(Near(Center(), White)) << "no blob shadows at the lowest quality";
    // Brings the shadow back, so that the billboard below is drawn over a darkened spot.
    QualitySettings::SetLevel(2);

    // A red additive billboard over the shadowed spot, drawn only where it is.
    ParticleBatch& b = rs->Particles().AddBatch(nullptr, ParticleBlend::Alpha);
    b.particles.push_back({{0, 5, 0}, 3.0f, Red, 0});
    // A source is called to fill the draw list for a frame, so its particles survive the clearing
    // that removes a batch added by hand.
    rs->Particles().AddSource([](ParticleDrawList& l) {
        l.AddBatch(nullptr, ParticleBlend::Alpha).particles.push_back({{0, 5, 0}, 3.0f, Color(1, 0, 0, 1), 0});
    });
    rs->RequestFrame();
    Draw();  // the batch added directly was cleared by the frame start; the source's stays
    EXPECT_GT(Center().r, 0.9f);
    // Alpha blending with an opaque red replaces the ground colour, so green has to drop and not
    // just red rise.
    EXPECT_LT(Center().g, 0.2f);
    EXPECT_TRUE(Near(Pixel(5, 5), White));
    // One particle and not two: the batch added by hand is gone and only the source's was drawn.
    EXPECT_EQ(rs->Stats().particles, 1);
}

TEST_F(GLTest, FigureWearsItsSlotMaterialsAndFollowsThePose) {
    MakeCamera({0, 1.2f, -4});
    auto* go = Make("Player");
    auto* fig = go->AddComponent<CharacterFigure>();
    // Keeps the animator out of it, so the pose set by hand below is the one drawn.
    fig->useAnimator = false;
    // Has to come before the slot renderers are used, as the next lines go straight through those
    // pointers.
    fig->CreateSlotRenderers();
    fig->shirtJeansRenderer->SetMaterial(MakeMaterial(Red));
    fig->glovesRenderer->SetMaterial(MakeMaterial(Green));
    fig->shoesRenderer->SetMaterial(MakeMaterial(Blue));
    fig->skinMaterial.Reset(MakeMaterial(Color(1, 1, 0, 1)));
    // Counts the frame's pixels near a colour. The four materials have distinct colours, so each
    // count stands for one part of the figure.
    auto count = [&](const Color& c) {
        int n = 0;
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x) n += Near(Pixel(x, y), c, 0.05f);
        return n;
    };
    auto armPixels = [&]() {
        // Red at shoulder height well outside the torso: only a raised arm gets there.
        Vector3 s = Camera::Main()->WorldToScreenPoint({0.55f, 1.4f, 0});
        int n = 0;
        // Samples seven pixels in a row, so the check does not hang on one exact edge pixel.
        for (int dx = -3; dx <= 3; ++dx) n += Near(Pixel(static_cast<int>(s.x) + dx, static_cast<int>(s.y)), Red, 0.05f);
        return n;
    };
    Draw();
    EXPECT_GT(count(Red), 50);
    EXPECT_GT(count(Green), 0);
    EXPECT_GT(count(Blue), 0);
    EXPECT_GT(count(Color(1, 1, 0, 1)), 10);
    EXPECT_EQ(armPixels(), 0);
    // Raises both arms sideways, so red must now appear at the spot that was empty in the first
    // frame.
    fig->pose.leftShoulderRoll = fig->pose.rightShoulderRoll = 90;
    Draw();
    EXPECT_GT(armPixels(), 0);
    // Outfit code changes the renderer's material; the figure follows.
    fig->shirtJeansRenderer->SetMaterial(MakeMaterial(Color(0, 1, 1, 1)));
    Draw();
    // Not one red pixel may remain: the new material has to reach the whole garment, raised arms
    // included.
    EXPECT_EQ(count(Red), 0);
}

TEST_F(GLTest, OverlayQuadsClipsAndFade) {
    MakeCamera()->backgroundColor = Blue;
    ui::UiDrawList list;  // built by hand: two triangles over the left half
    list.screenWidth = 1920;
    list.screenHeight = 1080;
    auto quad = [&](float x0, float x1, const Color& c, const ui::UiRect* clip) {
        // The count before the push is the number of this quad's first corner. The second quad
        // starts at 4, so its triangles are 4, 6, 7 and 4, 7, 5.
        uint32_t base = static_cast<uint32_t>(list.vertices.size());
        list.vertices.push_back({{x0, 0}, {0, 0}, c});
        list.vertices.push_back({{x1, 0}, {1, 0}, c});
        list.vertices.push_back({{x0, 1080}, {0, 1}, c});
        list.vertices.push_back({{x1, 1080}, {1, 1}, c});
        ui::UiDrawCommand cmd;
        // Must be read before the insert below, as it marks where this quad's six indices begin: 0
        // for the first and 6 for the second.
        cmd.firstIndex = static_cast<uint32_t>(list.indices.size());
        cmd.indexCount = 6;
        if (clip) cmd.clipped = true, cmd.clip = *clip;
        list.indices.insert(list.indices.end(), {base, base + 2, base + 3, base, base + 3, base + 1});
        list.commands.push_back(cmd);
    };
    quad(0, 960, Red, nullptr);
    ui::UiRect clip{960, 540, 960, 540};  // top-right quarter only
    quad(0, 1920, Color(0, 1, 0, 0.5f), &clip);
    // The provider hands out the address of a local, so the list has to stay alive for all draws
    // in this test.
    rs->SetOverlayProvider([&] { return &list; });
    Draw();
    EXPECT_TRUE(Near(Pixel(fw / 4, fh / 2), Red)) << Pixel(fw / 4, fh / 2);
    EXPECT_TRUE(Near(Pixel(fw * 3 / 4, fh / 4), Blue)) << "clipped away: " << Pixel(fw * 3 / 4, fh / 4);
    // Inside the clip, half-transparent green over blue gives (0, 0.5, 0.5).
    EXPECT_TRUE(Near(Pixel(fw * 3 / 4, fh * 3 / 4), Color(0, 0.5f, 0.5f, 1), 0.03f)) << Pixel(fw * 3 / 4, fh * 3 / 4);
    rs->fadeColor = Color(0, 0, 0, 1);
    Draw();
    // This spot was red from the overlay, so black shows that the fade lies over the overlay too.
    EXPECT_TRUE(Near(Pixel(fw / 4, fh / 2), Black));
    // Half-transparent white over the blue background gives (0.5, 0.5, 1).
    rs->fadeColor = Color(1, 1, 1, 0.5f);
    Draw();
    EXPECT_TRUE(Near(Pixel(fw * 3 / 4, fh / 4), Color(0.5f, 0.5f, 1, 1), 0.03f)) << Pixel(fw * 3 / 4, fh / 4);
}

TEST_F(GLTest, ScreenshotWritesTheFrameAsPng) {
    MakeCamera()->backgroundColor = Blue;
    MakeMeshObject(Quad(), MakeMaterial(Red), {0, 0, 5}, {2, 2, 1});
    Draw();
    const std::string path = std::string(SKYCLIMB_TEST_BINARY_DIR) + "/render_shot.png";
    ASSERT_TRUE(Screenshot::Capture(path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes;
    // The character is held in an int so that EOF stays distinct from a data byte of 255.
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    Texture2D back;
    ASSERT_TRUE(back.LoadImage(bytes.data(), bytes.size()));
    EXPECT_EQ(back.Width(), W);
    EXPECT_EQ(back.Height(), H);
    EXPECT_TRUE(Near(back.GetPixel(W / 2, H / 2), Red));
    EXPECT_TRUE(Near(back.GetPixel(2, H - 3), Blue));  // not flipped: the corner stays sky

    std::string err;
    LogCapture log;
    // Two different failures: here the file cannot be opened at all, while /dev/full opens but
    // refuses the data, so the error has to be noticed while writing.
    EXPECT_FALSE(Screenshot::Capture("/no/such/folder/shot.png", &err));
    EXPECT_NE(err.find("cannot write /no/such/folder/shot.png"), std::string::npos) << err;
    EXPECT_FALSE(Screenshot::Capture("/dev/full", &err));  // a full disk
    EXPECT_NE(err.find("writing /dev/full failed"), std::string::npos) << err;
}

TEST_F(GLTest, WithoutADeviceNothingIsDrawnUntilAFrameIsAskedFor) {
    rs->AttachDevice(nullptr);
    MakeCamera()->backgroundColor = Green;
    rs->SetOutputEnabled(true);
    // Output is enabled, but with no device and no request the frame leaves no image behind.
    Frame();
    EXPECT_FALSE(rs->HasFrame());
    // A screenshot draws its own offscreen frame.
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(Screenshot::CaptureToMemory(rgba, w, h));
    EXPECT_EQ(w, W);
    EXPECT_TRUE(rs->HasFrame());
    // The + 1 picks the green channel of the centre pixel, which the camera's background fills.
    EXPECT_EQ(rgba[(static_cast<size_t>(h / 2) * w + w / 2) * 4 + 1], 255);
    rs->SetOutputEnabled(false);
    // GL calls go to the context that is current on the thread, so the shared window's is put back
    // before the test ends.
    SharedGL::Get().window->MakeCurrent();
}

TEST_F(GLTest, MaterialsTexturesAndMeshesLoadAsDataAssets) {
    AssetDatabase& db = AssetDatabase::Get();
    db.AddFolder(std::string(SKYCLIMB_TEST_DATA) + "/render");
    Ref<Material> sky = db.Load<Material>("SkyBlend");
    ASSERT_TRUE(sky);
    EXPECT_FLOAT_EQ(sky->GetFloat("_Blend"), 0.5f);
    auto* red = dynamic_cast<Texture2D*>(sky->GetTexture("_FrontTex"));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->GetPixel(1, 1), Red);
    EXPECT_EQ(red->Width(), 2);
    Camera* cam = MakeCamera();
    cam->clearFlags = CameraClearFlags::Skybox;
    RenderSettings::SetSkybox(sky.Get());
    // Red at half weight gives 0.5, and the gradient's middle blue of 0.5 at half weight gives
    // 0.25.
    Draw();
    // Half red, half the gradient's blue at the horizon (its middle row).
    EXPECT_TRUE(Near(Center(), Color(0.5f, 0, 0.25f, 1), 0.03f)) << Center();

    Ref<Mesh> crate = db.Load<Mesh>("Crate");
    ASSERT_TRUE(crate);
    // Six faces with four corners each: corners are not shared between faces, so each face can
    // have its own normals.
    EXPECT_EQ(crate->VertexCount(), 24);
    MakeMeshObject(crate.Get(), MakeMaterial(Green), {0, 0, 5});
    Draw();
    EXPECT_TRUE(Near(Center(), Green)) << Center();

    // Triangles that name missing vertices are left out with an error, not drawn.
    LogCapture log;
    Ref<Mesh> bad = db.Load<Mesh>("BadTriangles");
    ASSERT_TRUE(bad);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Mesh 'BadTriangles': 3 of 3 triangle indices name missing vertices", true));
    EXPECT_TRUE(bad->Triangles().empty());
    // Stands nearer than the crate at 5, so anything drawn from it would show blue over the green.
    MakeMeshObject(bad.Get(), MakeMaterial(Blue), {0, 0, 2});
    Draw();
    EXPECT_TRUE(Near(Center(), Green));
}

// A frame the window's size is drawn straight into the window (its own depth, no copy);
// any other size into an image of its own. Both draw the same picture, test depth, and
// answer a camera's depth read: the window's at the frame's end, the image's as the next
// frame begins.
TEST_F(GLTest, FramesInTheWindowAndInAnImageDrawAndAnswerDepthAlike) {
    Camera* cam = MakeCamera();
    cam->farClipPlane = 100;
    MakeMeshObject(Cube(), MakeMaterial(Red), {0, 0, 5});
    MakeMeshObject(Quad(), MakeMaterial(Green), {0, 0, 20}, {500, 500, 1});  // behind the cube, drawn after it
    uint64_t ticket = 0;
    cam->onPostRender.AddListener([&](Camera*) {
        // Runs inside Draw and asks once per case: a ticket of 0 means none yet, and the loop sets
        // it back to 0. The extra Draw for the image case therefore keeps the first request.
        if (!ticket) ticket = Graphics::RequestCameraDepth(cam->PixelWidth() / 2, cam->PixelHeight() / 2);
    });
    struct Case {
        int w, h;
        bool window;
    } cases[] = {{64, 64, true}, {W, H, false}};  // the shared window is 64 x 64
    for (const auto& c : cases) {
        Screen::SetSize(c.w, c.h);
        ticket = 0;
        Draw();
        ASSERT_EQ(fw, c.w);
        EXPECT_TRUE(Near(Center(), Red)) << c.w << "x" << c.h << ": " << Center();
        EXPECT_TRUE(Near(Pixel(1, 1), Green)) << c.w << "x" << c.h << ": " << Pixel(1, 1);
        ASSERT_NE(ticket, 0u);
        float depth = -1;
        // For the window the answer is ready right after Draw. For the image it must not be, and
        // the second Draw brings it.
        EXPECT_EQ(Graphics::TakeCameraDepth(ticket, depth), c.window) << "answered with the frame itself";
        if (!c.window) {
            Draw();
            EXPECT_TRUE(Graphics::TakeCameraDepth(ticket, depth)) << "answered as the next frame began";
        }
        // The depth is a share of the far plane. The unit cube at 5 has its near face at 4.5, so
        // about 0.045 times 100.
        EXPECT_NEAR(depth * cam->farClipPlane, 4.5f, 0.05f) << c.w << "x" << c.h << ": the cube's near face";
    }
}

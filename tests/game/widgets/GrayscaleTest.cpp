// The grayscale camera effect and its G-key switch, drawn offscreen and read back.
#include "engine/render/GLFixture.h"
#include "engine/input/Input.h"
#include "engine/serialize/AssetDatabase.h"
#include "game/ui/GrayscaleEffect.h"
#include "game/ui/GrayscaleToggle.h"

using namespace engine;

// Puts a red quad in front of a camera, reads the centre pixel back after drawing, and compares it
// and the effect's enabled flag with what each input should give. The presses run in order on one
// effect, so each expected state builds on the one before. The last press leaves the effect on,
// and the check without a material relies on that.
TEST_F(GLTest, GKeyOrTheGrayscaleButtonTurnsTheFrameGreyAndBack) {
    Camera* cam = MakeCamera();
    MakeMeshObject(Quad(), MakeMaterial(Color(1, 0, 0, 1)), {0, 0, 5}, {50, 50, 1});
    auto* effect = cam->gameObject->AddComponent<game::GrayscaleEffect>();
    effect->grayscaleMaterial = AssetDatabase::Get().Load<Material>("Grayscale");
    ASSERT_TRUE(effect->grayscaleMaterial);
    auto* toggle = Make("GrayscaleSwitch")->AddComponent<game::GrayscaleToggle>();
    toggle->grayscaleEffect = effect;
    // Pure red weighted by the usual luma factors: 0.299 * 1 + 0.587 * 0 + 0.114 * 0 = 0.299 in
    // all three channels.
    const Color red(1, 0, 0, 1), grey(0.299f, 0.299f, 0.299f, 1);

    Draw();
    EXPECT_TRUE(Near(Center(), red)) << Center();

    struct Press {
        const char* what;
        std::function<void(bool)> input;
        bool on;
        Color seen;
    } presses[] = {
        {"G", [](bool d) { Input::InjectKey(KeyCode::G, d); }, true, grey},  // one press, one flip
        {"G again", [](bool d) { Input::InjectKey(KeyCode::G, d); }, false, red},
        {"the named button", [](bool d) { Input::InjectButton("Grayscale", d); }, true, grey},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.what);
        p.input(true);
        Draw();
        EXPECT_EQ(effect->isEnabled, p.on);
        EXPECT_TRUE(Near(Center(), p.seen, 0.03f)) << Center();
        Draw();  // held: no further flip
        EXPECT_EQ(effect->isEnabled, p.on);
        p.input(false);
        Draw();
        EXPECT_EQ(effect->isEnabled, p.on);
    }

    // Without a material the image passes through unchanged.
    effect->grayscaleMaterial = nullptr;
    Draw();
    EXPECT_TRUE(effect->isEnabled);
    EXPECT_TRUE(Near(Center(), red)) << Center();
    // Off before the material returns, so the red frame below comes from the flag and not from a
    // missing material.
    effect->EnableGrayscale(false);
    effect->grayscaleMaterial = AssetDatabase::Get().Load<Material>("Grayscale");
    Draw();
    EXPECT_TRUE(Near(Center(), red)) << Center();
}

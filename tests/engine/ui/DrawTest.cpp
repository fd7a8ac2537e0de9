// The draw list: fills, text glyphs and atlas, particle bursts, order, alpha and clipping.
#include "UiFixture.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIParticle.h"
#include <cmath>

using namespace engine;
using namespace engine::ui;

namespace {
// Adds half the absolute cross product of each triangle, so winding does not matter: sides of 200
// and 100 at a right angle give 10000. Overlapping triangles count twice, so anything drawn double
// shows up as extra area.
float TriangleArea(const UiDrawList& d, size_t firstIndex, size_t count) {
    float area = 0;
    for (size_t i = firstIndex; i + 2 < firstIndex + count + 1 && i + 2 < d.indices.size(); i += 3) {
        Vector2 a = d.vertices[d.indices[i]].position, b = d.vertices[d.indices[i + 1]].position,
                c = d.vertices[d.indices[i + 2]].position;
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    }
    return area;
}
float TotalArea(const UiDrawList& d) { return TriangleArea(d, 0, d.indices.size()); }
// Weights the middle of each triangle by its area, so the result does not depend on how a shape is
// cut up; a plain mean of the vertices would. With no area the sum is still zero and is returned
// without dividing.
Vector2 Centroid(const UiDrawList& d) {
    Vector2 sum(0.0f);
    float area = 0;
    for (size_t i = 0; i + 2 < d.indices.size(); i += 3) {
        Vector2 a = d.vertices[d.indices[i]].position, b = d.vertices[d.indices[i + 1]].position,
                c = d.vertices[d.indices[i + 2]].position;
        float w = std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
        sum += (a + b + c) / 3.0f * w;
        area += w;
    }
    return area > 0 ? sum / area : sum;
}
}  // namespace

TEST_F(UiTest, FilledImagesEmitTheFilledPartOnly) {
    GameObject* canvas = MakeCanvas();
    auto* img = Box(canvas, "Ring", {0, 0}, {200, 100})->GetComponent<Image>();  // x 860..1060, y 490..590
    img->type = ImageType::Filled;
    // Horizontal 0.3 from origin 0 covers x 860 to 920, centre 890; from origin 1 it covers 1000
    // to 1060, centre 1030. Radial 0.125 ends at the corner although the box is twice as wide as
    // high, so the sweep is measured in the box's own proportions. Its triangle (960,490),
    // (860,490), (960,540) has area 2500, an eighth of 20000.
    struct Case {
        FillMethod method;
        int origin;
        bool clockwise;
        float amount;
        float areaFraction;
        Vector2 centroid;  // of the drawn part, in screen pixels
    } cases[] = {
        // From the bottom, clockwise (seen on screen) sweeps through the left half first.
        {FillMethod::Radial360, 0, true, 0.5f, 0.5f, {910, 540}},
        {FillMethod::Radial360, 0, false, 0.5f, 0.5f, {1010, 540}},
        {FillMethod::Radial360, 2, true, 0.5f, 0.5f, {1010, 540}},
        {FillMethod::Radial360, 1, false, 0.25f, 0.25f, {1010, 565}},  // the top-right quarter
        {FillMethod::Radial360, 0, true, 0.125f, 0.125f, {960 - 100.0f / 3, 490 + 50.0f / 3}},  // to the corner
        {FillMethod::Radial360, 3, true, 1.0f, 1.0f, {960, 540}},
        {FillMethod::Horizontal, 0, true, 0.3f, 0.3f, {890, 540}},
        {FillMethod::Horizontal, 1, true, 0.3f, 0.3f, {1030, 540}},
        {FillMethod::Vertical, 0, true, 0.7f, 0.7f, {960, 525}},
        {FillMethod::Vertical, 1, true, 0.7f, 0.7f, {960, 555}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << static_cast<int>(c.method) << " origin " << c.origin << " amount "
                                        << c.amount << (c.clockwise ? " cw" : " ccw"));
        img->fillMethod = c.method;
        img->fillOrigin = c.origin;
        img->fillClockwise = c.clockwise;
        img->fillAmount = c.amount;
        Frame();
        const UiDrawList& d = CurrentDrawList();
        EXPECT_NEAR(TotalArea(d), c.areaFraction * 200 * 100, 1.0f);
        Vector2 ctr = Centroid(d);
        EXPECT_NEAR(ctr.x, c.centroid.x, 0.5f);
        EXPECT_NEAR(ctr.y, c.centroid.y, 0.5f);
        for (auto& v : d.vertices) {  // never outside the rectangle
            EXPECT_GE(v.position.x, 860 - 1e-3f);
            EXPECT_LE(v.position.x, 1060 + 1e-3f);
        }
    }
    // Checked by triangle count, because triangles of zero size would slip through a check of the
    // area.
    img->fillAmount = 0;
    Frame();
    EXPECT_EQ(CurrentDrawList().TriangleCount(), 0u);
}

TEST_F(UiTest, RadialFillTexturesFollowThePositions) {
    GameObject* canvas = MakeCanvas();
    auto* img = Box(canvas, "Ring", {0, 0}, {100, 100})->GetComponent<Image>();
    img->sprite = SpriteLibrary::Find("Ring");
    img->type = ImageType::Filled;
    img->fillAmount = 0.5f;
    Frame();
    const UiDrawList& d = CurrentDrawList();
    // Asserted first, since the next line reads commands[0].
    ASSERT_EQ(d.commands.size(), 1u);
    EXPECT_EQ(d.commands[0].texture, img->sprite->texture.get());
    for (auto& v : d.vertices) {
        // uv follows the position over the square; v runs down the bitmap.
        EXPECT_NEAR(v.uv.x, (v.position.x - 910) / 100, 1e-4f);
        // The box spans y 490 to 590, so its bottom edge has v = 1 and its top edge v = 0.
        EXPECT_NEAR(v.uv.y, 1 - (v.position.y - 490) / 100, 1e-4f);
    }
}

TEST_F(UiTest, NativeSizeAndPreserveAspectFollowTheSprite) {
    GameObject* canvas = MakeCanvas();
    // With anchors at the canvas corners the size is the canvas size plus the delta: 1920 - 1720 =
    // 200 and 1080 - 980 = 100.
    GameObject* go = Widget(canvas, "Icon", {0, 0}, {1, 1}, {0, 0}, {-1720, -980});  // stretched, 200x100
    auto* img = go->AddComponent<Image>();
    img->sprite = SpriteLibrary::Find("Circle");  // 64x64 pixels
    // The sprite is square, so the shorter side, 100, sets the drawn size.
    img->preserveAspect = true;
    Frame();
    const UiDrawList& d = CurrentDrawList();
    ASSERT_EQ(d.vertices.size(), 4u);
    EXPECT_EQ(d.vertices[0].position, Vector2(910, 490));  // 100x100, centred in the 200x100 rectangle
    EXPECT_EQ(d.vertices[2].position, Vector2(1010, 590));
    img->SetNativeSize();
    Frame();
    auto* rt = RectTransform::Of(go);
    // The anchors have to come together: while they are apart, the size still depends on the
    // parent.
    EXPECT_EQ(rt->anchorMax, rt->anchorMin);
    EXPECT_EQ(rt->Size(), Vector2(64, 64));
    EXPECT_EQ(SpriteLibrary::Find("NoSuchSprite"), nullptr);
}

TEST_F(UiTest, TextProducesGlyphQuadsFromACoveredAtlas) {
    GameObject* canvas = MakeCanvas();
    GameObject* go = Widget(canvas, "Label", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 100});
    auto* t = go->AddComponent<Text>();
    t->text = "Hello";
    t->fontSize = 40;
    t->color = Color(1, 0, 0, 1);
    t->alignment = TextAnchor::MiddleCenter;
    Frame();
    const UiDrawList& d = CurrentDrawList();
    // Asserted because the loop below indexes four vertices for each of five glyphs.
    ASSERT_EQ(t->GlyphCount(), 5);
    ASSERT_EQ(d.commands.size(), 1u);
    EXPECT_EQ(d.TriangleCount(), 10u);
    const UiTexture* atlas = d.commands[0].texture;
    ASSERT_NE(atlas, nullptr);
    // Every glyph quad samples a region of the atlas that has ink in it.
    for (size_t q = 0; q < 5; ++q) {
        // Since v grows downwards, the top-left corner has the smaller v, which keeps y0 below y1.
        Vector2 uv0 = d.vertices[q * 4 + 3].uv, uv1 = d.vertices[q * 4 + 1].uv;  // top-left, bottom-right
        // Multiplying uv by the atlas size gives texel positions, the range of texels to scan for
        // ink.
        int x0 = static_cast<int>(uv0.x * atlas->width), x1 = static_cast<int>(uv1.x * atlas->width);
        int y0 = static_cast<int>(uv0.y * atlas->height), y1 = static_cast<int>(uv1.y * atlas->height);
        ASSERT_LT(x0, x1);
        ASSERT_LT(y0, y1);
        int inked = 0;
        // This atlas holds two bytes per texel, grey and then alpha, although the field is called
        // rgba. The alpha of texel (3, 0) is thus at byte 3 * 2 + 1 = 7.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) inked += atlas->rgba[(static_cast<size_t>(y) * atlas->width + x) * 2 + 1] > 128;  // grey, alpha
        // More than a tenth of the texels must be mostly opaque, so an empty region or a few stray
        // pixels would not pass.
        EXPECT_GT(inked, (x1 - x0) * (y1 - y0) / 10) << "glyph " << q;
        EXPECT_EQ(d.vertices[q * 4].color, Color(1, 0, 0, 1));
    }
    // Centred: the ink sits around the rectangle's centre, glyphs run left to right.
    float lo = 1e9f, hi = -1e9f, bottom = 1e9f, top = -1e9f;
    for (auto& v : d.vertices) {
        lo = std::min(lo, v.position.x);
        hi = std::max(hi, v.position.x);
        bottom = std::min(bottom, v.position.y);
        top = std::max(top, v.position.y);
    }
    EXPECT_NEAR((lo + hi) / 2, 960, 4);
    // The word has tall letters but none that hang below the line, so its ink need not be centred
    // exactly; the vertical tolerance is wider for that.
    EXPECT_NEAR((bottom + top) / 2, 540, 8);
    EXPECT_GT(hi - lo, 80);
    // Vertices 0 and 4 are the first corners of the first two glyphs.
    EXPECT_LT(d.vertices[0].position.x, d.vertices[4].position.x);

    // Spaces make no quads; a changed string is laid out again.
    t->text = "a b";
    Frame();
    EXPECT_EQ(t->GlyphCount(), 2);
}

TEST_F(UiTest, TextWrapsTruncatesAndFitsBest) {
    GameObject* canvas = MakeCanvas();
    GameObject* go = Widget(canvas, "Label", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {150, 200});
    auto* t = go->AddComponent<Text>();
    t->text = "one two three four";
    t->fontSize = 30;
    Frame();
    EXPECT_GE(t->LineCount(), 2);
    // The box is 150 wide around x = 960, so the text has to stay within 885 to 1035, give or take
    // half a pixel.
    for (auto& v : CurrentDrawList().vertices) {
        EXPECT_GE(v.position.x, 885 - 0.5f);
        EXPECT_LE(v.position.x, 1035 + 0.5f);
    }
    // Kept now, because the next frame lays the text out again on a single line.
    int wrapped = t->LineCount();
    t->horizontalOverflow = HorizontalWrapMode::Overflow;
    Frame();
    EXPECT_EQ(t->LineCount(), 1);
    EXPECT_GT(wrapped, 1);

    // Truncate drops the lines that do not fit; best fit shrinks the font instead.
    t->horizontalOverflow = HorizontalWrapMode::Wrap;
    // At a height of 40 a single line of size 30 fits, so the words that wrapped further down are
    // lost.
    RectTransform::Of(go)->sizeDelta = {150, 40};
    Frame();
    EXPECT_EQ(t->LineCount(), 1);
    t->resizeTextForBestFit = true;
    t->resizeTextMinSize = 6;
    t->resizeTextMaxSize = 30;
    Frame();
    // Strictly below 30, since the frame before showed that size 30 cannot hold the whole text.
    EXPECT_LT(t->ShownFontSize(), 30);
    EXPECT_GE(t->ShownFontSize(), 6);
    // The words have 3 + 3 + 5 + 4 letters, and spaces make no glyphs.
    EXPECT_EQ(t->GlyphCount(), 15) << "all letters shown at the fitted size";
}

TEST_F(UiTest, DrawOrderIsCanvasOrderThenParentsBeforeChildren) {
    // The canvas with the higher order is made first, so drawing in order of creation would give a
    // different result.
    GameObject* top = MakeCanvas(2);
    GameObject* bottom = MakeCanvas(1);
    auto* overlay = Box(top, "Overlay", {0, 0}, {10, 10})->GetComponent<Image>();
    overlay->color = Color(0, 0, 1, 1);
    GameObject* panel = Box(bottom, "Panel", {0, 0}, {300, 300});
    panel->GetComponent<Image>()->color = Color(1, 0, 0, 1);
    Box(panel, "Child", {0, 0}, {20, 20})->GetComponent<Image>()->color = Color(0, 1, 0, 1);
    Frame();
    const UiDrawList& d = CurrentDrawList();
    // Three boxes of four vertices each: the panel starts at 0, its child at 4 and the overlay at
    // 8.
    ASSERT_EQ(d.vertices.size(), 12u);
    EXPECT_EQ(d.vertices[0].color, Color(1, 0, 0, 1));
    EXPECT_EQ(d.vertices[4].color, Color(0, 1, 0, 1));
    EXPECT_EQ(d.vertices[8].color, Color(0, 0, 1, 1));
    EXPECT_EQ(d.screenWidth, 1920);
}

TEST_F(UiTest, GroupAlphaMultipliesAndMasksClip) {
    GameObject* canvas = MakeCanvas();
    GameObject* panel = Box(canvas, "Panel", {0, 0}, {200, 200});
    panel->GetComponent<Image>()->color = Color(1, 1, 1, 0.8f);
    auto* group = panel->AddComponent<CanvasGroup>();
    group->alpha = 0.5f;
    panel->AddComponent<RectMask2D>();
    // At 1000 wide it runs from x 460 to 1460, far past the 200 wide mask, so x = 1300 lies on the
    // child but outside the clip.
    Box(panel, "Wide", {0, 0}, {1000, 20});
    Frame();
    const UiDrawList& d = CurrentDrawList();
    ASSERT_EQ(d.vertices.size(), 8u);
    // The panel's own 0.8 times the group's 0.5 gives 0.4. The child takes on the group's factor
    // but not the panel's colour alpha, so it has 0.5.
    EXPECT_FLOAT_EQ(d.vertices[0].color.a, 0.4f);
    EXPECT_FLOAT_EQ(d.vertices[4].color.a, 0.5f);
    ASSERT_FALSE(d.commands.empty());
    EXPECT_TRUE(d.commands.back().clipped);
    // The clip is the panel's rectangle: 960 - 100 = 860 and 540 - 100 = 440.
    EXPECT_EQ(d.commands.back().clip, (UiRect{860, 440, 200, 200}));
    // Hit testing honours the clip too: the child's part outside the mask is not there.
    EXPECT_EQ(Ui().Raycast({1300, 540}), nullptr);
    group->alpha = 0;
    Frame();
    // At zero alpha nothing is emitted at all, rather than quads that cannot be seen.
    EXPECT_EQ(CurrentDrawList().vertices.size(), 0u);
}

TEST_F(UiTest, ParticleBurstFliesOutFadesAndRepeatsWithTheSeed) {
    GameObject* canvas = MakeCanvas();
    GameObject* go = Widget(canvas, "Burst", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {50, 50});
    auto* p = go->AddComponent<UIParticle>();
    p->count = 12;
    p->lifetime = 1.0f;
    // Equal limits take the chance out of the speed, so the distance can be foretold: 200 * 0.5 =
    // 100 in any direction.
    p->speedMin = p->speedMax = 200;
    Frame();
    p->Play();
    ASSERT_TRUE(p->IsPlaying());
    EXPECT_EQ(p->AliveCount(), 12);
    Run(0.5f, 0.05f);
    for (auto& q : p->Particles()) EXPECT_NEAR(glm::length(q.position), 100, 1.0f) << "outward at 200/s for 0.5 s";
    // A frame of no length brings the draw list up to date without ageing the particles.
    Frame(0.0f);
    size_t before = CurrentDrawList().vertices.size();
    EXPECT_EQ(before, 12u * 4) << "a quad per particle";
    // Half of the 1 s lifetime is over, so about half of the alpha is left.
    EXPECT_NEAR(CurrentDrawList().vertices.back().color.a, 0.5f, 0.05f);
    // The total is now 1.1 s, past the 1 s lifetime.
    Run(0.6f, 0.05f);
    EXPECT_FALSE(p->IsPlaying());

    // Same seed and play count, same burst; another seed or the next play, another burst.
    auto make = [&](const char* name, int seed) {
        auto* q = Widget(canvas, name, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {50, 50})->AddComponent<UIParticle>();
        q->count = 12;
        q->seed = seed;
        return q;
    };
    UIParticle* a = make("A", 7);
    UIParticle* b = make("B", 7);
    UIParticle* other = make("C", 8);
    // This is the first play for all three, so their play counts agree and the seed alone sets
    // them apart.
    a->Play();
    b->Play();
    other->Play();
    // Compared exactly, without a tolerance: the same seed must repeat the same numbers.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(a->Particles()[i].velocity, b->Particles()[i].velocity);
    EXPECT_NE(a->Particles()[0].velocity, other->Particles()[0].velocity);
    Vector2 first = a->Particles()[0].velocity;
    // The seed is unchanged, so the difference has to come from the higher play count.
    a->Play();
    EXPECT_NE(a->Particles()[0].velocity, first);
}

// Canvas scaling, anchors and pivots, the Transform hand-over and layout groups.
#include "UiFixture.h"
#include "engine/ui/LayoutGroup.h"
#include <cmath>

using namespace engine;
using namespace engine::ui;

namespace {
void ExpectRect(const UiRect& got, const UiRect& want, float tol = 0.01f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.width, want.width, tol);
    EXPECT_NEAR(got.height, want.height, tol);
}
}  // namespace

TEST_F(UiTest, CanvasScaleFollowsTheScreenFromTheReference) {
    Canvas* c = MakeCanvas()->GetComponent<Canvas>();
    struct Case {
        float w, h, match, scale;
    } cases[] = {
        {1920, 1080, 0.5f, 1.0f},   {3840, 2160, 0.5f, 2.0f},          {1280, 720, 0.5f, 2.0f / 3.0f},
        {2560, 1080, 0.0f, 4.0f / 3.0f}, {2560, 1080, 1.0f, 1.0f}, {2560, 1080, 0.5f, std::sqrt(4.0f / 3.0f)},
    };
    for (auto k : cases) {
        c->matchWidthOrHeight = k.match;
        EXPECT_NEAR(c->ScaleFactorFor({k.w, k.h}), k.scale, 1e-4f) << k.w << "x" << k.h << " match " << k.match;
    }
    c->scaleMode = CanvasScaleMode::ConstantPixelSize;
    c->scaleFactor = 1.5f;
    EXPECT_FLOAT_EQ(c->ScaleFactorFor({2560, 1080}), 1.5f);
}

TEST_F(UiTest, AnchorsAndPivotsPlaceRectanglesAtEveryScreenSize) {
    GameObject* canvas = MakeCanvas();
    // A panel stretched over the canvas with a 50/25 margin, a button hung from the top-right
    // corner by its own top-right corner, and a label in the button's bottom-left corner.
    GameObject* panel = Widget(canvas, "Panel", {0, 0}, {1, 1}, {0, 0}, {-100, -50});
    GameObject* button = Widget(panel, "Button", {1, 1}, {1, 1}, {-20, -30}, {200, 80}, {1, 1});
    GameObject* label = Widget(button, "Label", {0, 0}, {0, 0}, {10, 10}, {50, 20}, {0, 0});
    // Stretched across the button's bottom half with 5 units of inset.
    GameObject* bar = Widget(button, "Bar", {0, 0}, {1, 0.5f}, {0, 0}, {-10, -10}, {0.5f, 0.5f});

    struct Screen {
        int w, h;
    } screens[] = {{1920, 1080}, {1280, 720}, {2560, 1080}};
    for (auto sc : screens) {
        SCOPED_TRACE(testing::Message() << sc.w << "x" << sc.h);
        Input::SetScreenSize(sc.w, sc.h);
        Ui().Layout();
        float s = canvas->GetComponent<Canvas>()->CurrentScale();
        float W = static_cast<float>(sc.w), H = static_cast<float>(sc.h);
        ExpectRect(RectTransform::Of(canvas)->ScreenRect(), {0, 0, W, H});
        ExpectRect(RectTransform::Of(panel)->ScreenRect(), {50 * s, 25 * s, W - 100 * s, H - 50 * s});
        ExpectRect(RectTransform::Of(button)->ScreenRect(), {W - 70 * s - 200 * s, H - 55 * s - 80 * s, 200 * s, 80 * s});
        ExpectRect(RectTransform::Of(label)->ScreenRect(), {W - 260 * s, H - 125 * s, 50 * s, 20 * s});
        ExpectRect(RectTransform::Of(bar)->ScreenRect(), {W - 265 * s, H - 130 * s, 190 * s, 30 * s});
        // The world position of a UI object is its pivot in screen pixels.
        Vector3 p = button->transform->Position();
        EXPECT_NEAR(p.x, W - 70 * s, 0.01f);
        EXPECT_NEAR(p.y, H - 55 * s, 0.01f);
    }
}

TEST_F(UiTest, TransformEditsAndScaleCarryOverToTheRectangle) {
    GameObject* canvas = MakeCanvas();
    GameObject* box = Box(canvas, "Box", {0, 0}, {100, 100});
    RectTransform* rt = RectTransform::Of(box);
    Ui().Layout();
    // A tween moving the object in world (screen) space: the layout keeps the new place.
    box->transform->SetPosition({1000, 600, 0});
    Ui().Layout();
    EXPECT_NEAR(rt->anchoredPosition.x, 40, 1e-3f);
    EXPECT_NEAR(rt->anchoredPosition.y, 60, 1e-3f);
    ExpectRect(rt->ScreenRect(), {950, 550, 100, 100});
    // And the other way round: a new anchored position moves the Transform at once.
    rt->SetAnchoredPosition({-100, 0});
    EXPECT_NEAR(box->transform->Position().x, 860, 1e-3f);
    // A pop-in scale shrinks the rectangle about its pivot.
    box->transform->SetLocalScale({0.5f, 0.5f, 1});
    Ui().Layout();
    ExpectRect(rt->ScreenRect(), {835, 515, 50, 50});
}

TEST_F(UiTest, HorizontalLayoutPlacesChildrenInARow) {
    GameObject* canvas = MakeCanvas();
    GameObject* strip = Widget(canvas, "Strip", {0, 0}, {0, 0}, {0, 0}, {500, 100}, {0, 0});
    auto* group = strip->AddComponent<HorizontalLayoutGroup>();
    group->padding = {20, 10, 5, 15};
    group->spacing = 10;
    group->childForceExpandWidth = false;
    group->childForceExpandHeight = false;
    group->childAlignment = TextAnchor::MiddleLeft;
    std::vector<RectTransform*> kids;
    for (int i = 0; i < 3; ++i) kids.push_back(RectTransform::Of(Box(strip, "K" + std::to_string(i), {0, 0}, {100, 40})));
    GameObject* hidden = Box(strip, "Hidden", {0, 0}, {100, 40});
    hidden->SetActive(false);  // inactive children take no place

    Ui().Layout();
    // Inner height 80 from y = 15; a 40-high child centred in it sits at y 35.
    for (int i = 0; i < 3; ++i) ExpectRect(kids[i]->ScreenRect(), {20.0f + 110 * i, 35, 100, 40});

    // Force expand spreads the spare width; with child size control the children fill it.
    group->childForceExpandWidth = true;
    Ui().Layout();
    // Each child gets a 150 slot (its 100 plus a third of the spare 150) and keeps its size.
    for (int i = 0; i < 3; ++i) ExpectRect(kids[i]->ScreenRect(), {20.0f + 160 * i, 35, 100, 40});
    group->childControlWidth = true;
    group->childControlHeight = true;
    group->childForceExpandHeight = true;
    Ui().Layout();
    float w = (470.0f - 20) / 3;  // inner 470 minus two gaps, shared out
    for (int i = 0; i < 3; ++i) ExpectRect(kids[i]->ScreenRect(), {20 + i * (w + 10), 15, w, 80});

    // Padding changed from code takes effect on an immediate rebuild, before any frame.
    group->padding.left = 50;
    LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform::Of(strip));
    float w2 = (440.0f - 20) / 3;
    ExpectRect(kids[0]->ScreenRect(), {50, 15, w2, 80});
    ExpectRect(kids[2]->ScreenRect(), {50 + 2 * (w2 + 10), 15, w2, 80});
}

TEST_F(UiTest, LayoutGroupAlignsAPackedRowAndReadsPreferredSizes) {
    GameObject* canvas = MakeCanvas();
    GameObject* strip = Widget(canvas, "Strip", {0, 0}, {0, 0}, {0, 0}, {500, 100}, {0, 0});
    auto* group = strip->AddComponent<HorizontalLayoutGroup>();
    group->childForceExpandWidth = group->childForceExpandHeight = false;
    group->childControlWidth = group->childControlHeight = true;
    group->childAlignment = TextAnchor::LowerRight;
    GameObject* a = Widget(strip, "A", {0, 0}, {0, 0}, {0, 0}, {10, 10});
    auto* le = a->AddComponent<LayoutElement>();
    le->preferredWidth = 120;
    le->preferredHeight = 30;
    GameObject* b = Widget(strip, "B", {0, 0}, {0, 0}, {0, 0}, {10, 10});
    auto* img = b->AddComponent<Image>();
    img->sprite = SpriteLibrary::Find("Circle");  // native 64x64
    Ui().Layout();
    // Packed against the right edge and the bottom.
    ExpectRect(RectTransform::Of(b)->ScreenRect(), {436, 0, 64, 64});
    ExpectRect(RectTransform::Of(a)->ScreenRect(), {316, 0, 120, 30});
}

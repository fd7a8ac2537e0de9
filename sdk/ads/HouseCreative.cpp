/*
 * Draws the house advert from plain UI rectangles, sprites and text. Both builders place their
 * parts through Shape and Label, which centre the anchors, so positions are offsets from the
 * middle of the parent and scale with the size passed in. Parts are created back to front, so the
 * order of the calls decides what covers what.
 */
#include "sdk/ads/HouseCreative.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"

namespace sdk::ads {

using namespace engine;

GameObject* MakeUiChild(GameObject* parent, const std::string& name, Vector2 anchorMin, Vector2 anchorMax, Vector2 pos,
                        Vector2 size, Vector2 pivot) {
    GameObject* go = GameObject::Create(name, parent->GetScene());
    go->transform->SetParent(parent->transform, false);
    auto* rt = ui::RectTransform::Of(go);
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->pivot = pivot;
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return go;
}

namespace {

GameObject* Shape(GameObject* parent, const std::string& name, Vector2 pos, Vector2 size, Color color,
                  const char* sprite = nullptr) {
    GameObject* go = MakeUiChild(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, size);
    auto* img = go->AddComponent<ui::Image>();
    // The art takes no pointer hits, so they are left to other objects such as the parent.
    img->raycastTarget = false;
    img->color = color;
    if (sprite) {
        img->sprite = ui::SpriteLibrary::Find(sprite);
        img->preserveAspect = true;
        if (!img->sprite) img->color.a = 0;  // no art: leave the place empty rather than a blank block
    }
    return go;
}

void Label(GameObject* parent, const std::string& name, const std::string& value, Vector2 pos, Vector2 size, int font,
           ui::TextAnchor align = ui::TextAnchor::MiddleCenter) {
    GameObject* go = MakeUiChild(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, size);
    auto* t = go->AddComponent<ui::Text>();
    t->text = value;
    t->fontSize = font;
    t->fontStyle = ui::FontStyle::Bold;
    t->alignment = align;
    t->color = Color(1, 1, 1, 1);
    t->shadowColor = Color(0.02f, 0.03f, 0.1f, 0.6f);
    t->shadowOffset = Vector2(3, -4);
    t->raycastTarget = false;
}

}  // namespace

void BuildHouseCreative(GameObject* parent, Vector2 size) {
    // Clips the turned peaks, which reach past the rectangle: the middle one's lower tip lies
    // about 0.85h below the centre, while the edge is at 0.5h.
    parent->AddComponent<ui::RectMask2D>();
    const float w = size.x, h = size.y;
    Shape(parent, "Sky", {0, 0}, size, Color(0.36f, 0.63f, 0.93f, 1));
    Shape(parent, "Haze", {0, -h * 0.18f}, {w, h * 0.5f}, Color(0.72f, 0.86f, 1.0f, 0.55f));
    Shape(parent, "Sun", {w * 0.3f, h * 0.2f}, {h * 0.24f, h * 0.24f}, Color(1.0f, 0.86f, 0.36f, 1), "Circle");
    // Peaks: squares turned on their corner, their lower halves under the ground band.
    struct Peak { float x, s; Color c; };
    const Peak peaks[] = {{-w * 0.3f, h * 0.62f, Color(0.42f, 0.47f, 0.62f, 1)},
                          {w * 0.05f, h * 0.8f, Color(0.34f, 0.39f, 0.55f, 1)},
                          {w * 0.36f, h * 0.55f, Color(0.47f, 0.52f, 0.67f, 1)}};
    int i = 0;
    for (const Peak& p : peaks) {
        // The centre height of -0.28h is the top edge of the ground band (-0.39h + 0.11h), so
        // exactly the upper half of each turned square stays visible.
        GameObject* peak = Shape(parent, "Peak" + std::to_string(i), {p.x, -h * 0.28f}, {p.s, p.s}, p.c);
        peak->transform->SetLocalEulerAngles({0, 0, 45});
        // Placed in the peak's own turned axes. The centre at 0.34s plus half the side, 0.16s,
        // reaches 0.5s, so the snow's corner meets the peak's corner, which the 45 degree turn
        // points straight up.
        GameObject* snow = Shape(peak, "Snow", {p.s * 0.34f, p.s * 0.34f}, {p.s * 0.32f, p.s * 0.32f},
                                 Color(0.95f, 0.97f, 1.0f, 1));
        (void)snow;
        ++i;
    }
    Shape(parent, "Ground", {0, -h * 0.39f}, {w, h * 0.22f}, Color(0.12f, 0.2f, 0.34f, 1));
    Shape(parent, "Logo", {0, h * 0.22f}, {w * 0.62f, w * 0.62f * 0.26f}, Color(1, 1, 1, 1), "Logo");
    Shape(parent, "Jetpack", {-w * 0.36f, h * 0.02f}, {h * 0.2f, h * 0.2f}, Color(1, 1, 1, 1), "IconJetpack");
    Shape(parent, "Coin", {w * 0.38f, -h * 0.04f}, {h * 0.16f, h * 0.16f}, Color(1, 1, 1, 1), "IconCoin");
    Label(parent, "Line", HouseCreativeLine, {0, -h * 0.39f}, {w * 0.9f, h * 0.16f}, static_cast<int>(h * 0.058f));
}

void BuildHouseBanner(GameObject* parent, Vector2 size) {
    const float w = size.x, h = size.y;
    Shape(parent, "Back", {0, 0}, size, Color(0.12f, 0.2f, 0.34f, 0.96f));
    Shape(parent, "Logo", {-w * 0.33f, 0}, {w * 0.3f, h * 0.8f}, Color(1, 1, 1, 1), "Logo");
    // The text spans -0.16w to 0.48w and the logo -0.48w to -0.18w, which leaves a gap of 0.02w
    // between them.
    Label(parent, "Line", HouseCreativeLine, {w * 0.16f, 0}, {w * 0.64f, h * 0.9f}, static_cast<int>(h * 0.26f));
    // Sized in fixed units, unlike the rest: its right edge stays 6 units inside the strip and its
    // top edge 4 units, whatever the strip's size.
    Label(parent, "Tag", "Ad", {w * 0.5f - 36, h * 0.5f - 22}, {60, 36}, 24);
}

}  // namespace sdk::ads

/*
 * Turns a sprite, or a plain colour, into triangles for the UI mesh. Populate takes the rectangle
 * from DrawRect, which may shrink it to the sprite's aspect, then emits a whole quad, a cut quad
 * or a triangle fan depending on the fill. Cuts shorten position and texture coordinates together,
 * so a partial image is cropped, not squeezed. SetNativeSize instead changes the RectTransform
 * itself.
 */
#include "engine/ui/Image.h"
#include "engine/core/TypeRegistry.h"
#include <algorithm>
#include <cmath>

ENGINE_UI_ENUM_NAMES(engine::ui::ImageType, {"Simple", 0}, {"Filled", 3})
ENGINE_UI_ENUM_NAMES(engine::ui::FillMethod, {"Horizontal", 0}, {"Vertical", 1}, {"Radial360", 4})

namespace engine::ui {

ENGINE_REGISTER_TYPE(Image).Base("Graphic").Method("SetNativeSize", &Image::SetNativeSize);

void Image::VisitFields(FieldVisitor& v) {
    Graphic::VisitFields(v);
    std::string name = sprite ? sprite->name : std::string();
    v("sprite", name);
    // Looks the sprite up only if the visitor changed the name; a visitor that just reads leaves
    // the current pointer alone.
    if (name != (sprite ? sprite->name : std::string())) sprite = SpriteLibrary::Find(name);
    v("imageType", type);  // "type" names the component in files
    v("fillMethod", fillMethod);
    v("fillOrigin", fillOrigin);
    v("fillClockwise", fillClockwise);
    v("fillAmount", fillAmount);
    v("preserveAspect", preserveAspect);
}

void Image::SetNativeSize() {
    if (!sprite) return;
    RectTransform* rt = Rect();
    // With both anchors equal, sizeDelta is the whole size and no longer an addition to the
    // parent's span.
    rt->anchorMax = rt->anchorMin;
    rt->sizeDelta = sprite->NativeSize();
    if (rt->laidOut) rt->SetAnchoredPosition(rt->anchoredPosition);
}

Vector2 Image::PreferredSize(const UiContext&) { return sprite ? sprite->NativeSize() : Vector2(0.0f); }

UiRect Image::DrawRect() const {
    RectTransform* rt = Rect();
    UiRect r = rt->Rect();
    if (!preserveAspect || !sprite || sprite->rect.width <= 0 || sprite->rect.height <= 0 || r.width <= 0 || r.height <= 0)
        return r;
    float spriteAspect = sprite->rect.width / sprite->rect.height;
    float rectAspect = r.width / r.height;
    if (rectAspect > spriteAspect) {
        float w = r.height * spriteAspect;
        r.x += (r.width - w) * rt->pivot.x;
        r.width = w;
    } else {
        float h = r.width / spriteAspect;
        r.y += (r.height - h) * rt->pivot.y;
        r.height = h;
    }
    return r;
}

namespace {
// A point on the border of the square [-1,1]^2 in the direction of `deg`.
Vector2 SquareEdge(float deg) {
    float a = deg * math::Deg2Rad;
    Vector2 d(std::cos(a), std::sin(a));
    // The larger of |cos| and |sin| is never below about 0.7, so the division is safe from zero;
    // 45 degrees gives (1, 1).
    float m = std::max(std::fabs(d.x), std::fabs(d.y));
    return d / m;
}
}  // namespace

void Image::Populate(UiMesh& mesh, const UiContext&) {
    mesh.texture = sprite ? sprite->texture.get() : nullptr;
    UiRect r = DrawRect();
    UiRect uv = sprite ? sprite->Uv() : UiRect{0, 0, 1, 1};
    Color c = DrawColor();
    if (r.width <= 0 || r.height <= 0) return;
    // fillAmount is public and can be set without SetFillAmount, so it is clamped again here.
    float amount = std::clamp(fillAmount, 0.0f, 1.0f);
    if (type != ImageType::Filled || amount >= 1.0f) {
        mesh.AddQuad(r, uv, c);
        return;
    }
    if (amount <= 0.0f) return;

    if (fillMethod == FillMethod::Horizontal) {
        UiRect part = r, puv = uv;
        part.width = r.width * amount;
        puv.width = uv.width * amount;
        if (fillOrigin == 1) {
            part.x = r.XMax() - part.width;
            puv.x = uv.x + uv.width - puv.width;
        }
        mesh.AddQuad(part, puv, c);
        return;
    }
    if (fillMethod == FillMethod::Vertical) {
        UiRect part = r, puv = uv;
        part.height = r.height * amount;
        puv.height = uv.height * amount;
        if (fillOrigin == 1) part.y = r.YMax() - part.height;  // from the top: the top rows of the bitmap
        else puv.y = uv.y + uv.height - puv.height;            // from the bottom: the bottom rows
        mesh.AddQuad(part, puv, c);
        return;
    }

    // Radial360: a fan from the centre over the square [-1,1]^2 mapped onto the rectangle,
    // so a quarter of the fill reaches a corner whatever the rectangle's shape.
    static const float kOriginAngle[4] = {270.0f, 0.0f, 90.0f, 180.0f};
    float start = kOriginAngle[std::clamp(fillOrigin, 0, 3)];
    float sweep = amount * 360.0f;
    float dir = fillClockwise ? -1.0f : 1.0f;
    std::vector<std::pair<float, Vector2>> pts;
    pts.push_back({0.0f, SquareEdge(start)});
    for (float corner : {45.0f, 135.0f, 225.0f, 315.0f}) {
        // Degrees from the start to this corner, measured in the fill direction. Filling clockwise
        // from the bottom (270), the corner at 225 is 45 away and the one at 315 is 315 away; an
        // amount of 0.25 sweeps 90 degrees and so passes only the first.
        float delta = math::Repeat(dir > 0 ? corner - start : start - corner, 360.0f);
        // Corners that coincide with either end of the sweep are dropped, as they would add
        // triangles with no area.
        if (delta > 1e-4f && delta < sweep - 1e-4f) pts.push_back({delta, SquareEdge(corner)});
    }
    pts.push_back({sweep, SquareEdge(start + dir * sweep)});
    // The corners were added by fixed angle, not by distance along the sweep; the two end points
    // already sit first and last, so they stay out of the sort.
    std::sort(pts.begin() + 1, pts.end() - 1, [](auto& a, auto& b) { return a.first < b.first; });

    auto place = [&](Vector2 n) {
        Vector2 p(r.x + (n.x + 1) * 0.5f * r.width, r.y + (n.y + 1) * 0.5f * r.height);
        Vector2 t(uv.x + (n.x + 1) * 0.5f * uv.width, uv.y + (1 - (n.y + 1) * 0.5f) * uv.height);
        return mesh.AddVertex(p, t, c);
    };
    uint32_t centre = place({0, 0});
    uint32_t prev = place(pts[0].second);
    for (size_t i = 1; i < pts.size(); ++i) {
        uint32_t cur = place(pts[i].second);
        mesh.AddTriangle(centre, prev, cur);
        prev = cur;
    }
}

}  // namespace engine::ui

/*
 * Builds quad geometry and ties a graphic to its object's RectTransform through a raw
 * back-pointer. InternalCreate sets that pointer and InternalDestroy clears it, so a destroyed
 * graphic does not stay reachable through it. The visited fields hold only the base color;
 * DrawColor mixes in the run-time tint and alpha.
 */
#include "engine/ui/Graphic.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace engine::ui {

void UiMesh::AddQuad(const UiRect& r, const UiRect& uv, const Color& c) {
    uint32_t a = AddVertex({r.x, r.y}, {uv.x, uv.y + uv.height}, c);
    AddVertex({r.XMax(), r.y}, {uv.x + uv.width, uv.y + uv.height}, c);
    AddVertex({r.XMax(), r.YMax()}, {uv.x + uv.width, uv.y}, c);
    AddVertex({r.x, r.YMax()}, {uv.x, uv.y}, c);
    AddTriangle(a, a + 1, a + 2);
    AddTriangle(a, a + 2, a + 3);
}

void Graphic::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("color", color);
    v("raycastTarget", raycastTarget);
}

void Graphic::InternalCreate() {
    RectTransform* rt = RectTransform::Of(gameObject);
    if (rt->graphic && rt->graphic != this)
        Log::Warning("UI object '{}' has more than one graphic; only the last one added is drawn", gameObject->name);
    rt->graphic = this;
}

void Graphic::InternalDestroy() {
    // If a second graphic has taken the slot, its pointer must survive the first one's
    // destruction.
    if (auto* rt = gameObject->GetComponent<RectTransform>(); rt && rt->graphic == this) rt->graphic = nullptr;
}

RectTransform* Graphic::Rect() const { return RectTransform::Of(gameObject, rect_); }

Color Graphic::DrawColor() const {
    return {color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a * rendererAlpha};
}

}  // namespace engine::ui

#include "engine/core/TypeRegistry.h"
namespace engine::ui {
ENGINE_REGISTER_TYPE(Graphic);
}

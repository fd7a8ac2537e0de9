#pragma once
// Graphic: the base of everything the UI draws (Image, Text, UIParticle). A graphic is
// drawn over its object's rectangle; with raycastTarget it also takes pointer events
// (even at alpha 0, so an invisible panel still blocks what is under it). An object has
// at most one graphic; put further ones on child objects.
#include "engine/core/Behaviour.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiDrawList.h"
#include <vector>

namespace engine::ui {

// Geometry of one graphic in its rectangle's local space (canvas units, pivot at 0).
struct UiMesh {
    const UiTexture* texture = nullptr;
    std::vector<UiVertex> vertices;
    std::vector<uint32_t> indices;

    void Clear() {
        texture = nullptr;
        vertices.clear();
        indices.clear();
    }
    uint32_t AddVertex(Vector2 p, Vector2 uv, const Color& c) {
        vertices.push_back({p, uv, c});
        return static_cast<uint32_t>(vertices.size() - 1);
    }
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c) { indices.insert(indices.end(), {a, b, c}); }
    // `uv.y` is the top edge of the region in the bitmap.
    void AddQuad(const UiRect& r, const UiRect& uv, const Color& c);
};

struct UiContext {
    float canvasScale = 1.0f;  // screen pixels per canvas unit
};

class Graphic : public Behaviour {
public:
    Color color = Color::White();
    bool raycastTarget = true;
    // Run-time multipliers that leave `color` alone: the colour tint of a selectable and
    // the show/hide of a toggle's mark.
    Color tint = Color::White();
    float rendererAlpha = 1.0f;

    void VisitFields(FieldVisitor& v) override;
    void InternalCreate() override;
    void InternalDestroy() override;

    RectTransform* Rect() const;
    // Called for every visible graphic before any is drawn in a frame (text rasterises its
    // glyphs here, so the atlas is final when the geometry is made).
    virtual void Prepare(const UiContext&) {}
    virtual void Populate(UiMesh& mesh, const UiContext& ctx) = 0;
    // Size the graphic would like (layout groups controlling child size use it).
    virtual Vector2 PreferredSize(const UiContext&) { return Rect()->Size(); }

    // `color` with the tint.
    Color DrawColor() const;

private:
    mutable Ref<RectTransform> rect_;
};

}  // namespace engine::ui

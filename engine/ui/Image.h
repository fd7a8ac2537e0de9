#pragma once
// Image: draws a sprite (or, without one, a solid colour) over its rectangle. A Filled
// image shows only a part of itself: fillAmount 0..1 of it, cut horizontally, vertically
// or as a pie (Radial360) starting at fillOrigin and turning clockwise or not.
//
// fillOrigin: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top;
// Radial360 0 bottom, 1 right, 2 top, 3 left.
#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiEnums.h"
#include <memory>

namespace engine::ui {

enum class ImageType { Simple = 0, Filled = 3 };
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial360 = 4 };

class Image : public Graphic {
    ENGINE_COMPONENT(Image)
public:
    std::shared_ptr<Sprite> sprite;  // files name it ("sprite": "Circle")
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    float fillAmount = 1.0f;
    bool preserveAspect = false;

    void VisitFields(FieldVisitor& v) override;
    void SetSprite(std::shared_ptr<Sprite> s) { sprite = std::move(s); }
    void SetFillAmount(float f) { fillAmount = std::clamp(f, 0.0f, 1.0f); }
    // Sizes the rectangle to the sprite's native size (anchors collapse to anchorMin).
    void SetNativeSize();

    void Populate(UiMesh& mesh, const UiContext& ctx) override;
    Vector2 PreferredSize(const UiContext& ctx) override;

    // The part of the rectangle drawn (after preserveAspect), in local units.
    UiRect DrawRect() const;
};

}  // namespace engine::ui

ENGINE_UI_DECLARE_ENUM_NAMES(engine::ui::ImageType)
ENGINE_UI_DECLARE_ENUM_NAMES(engine::ui::FillMethod)

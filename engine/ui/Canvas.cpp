/*
 * Ties three UI components to the RectTransform of their object and fits canvases to the screen.
 * On creation each stores itself in that RectTransform, and on destruction it clears the pointer
 * if it is still its own; canvases also join and leave UiSystem as they are enabled and disabled.
 * PlaceOnScreen computes the scale, lays out the rectangle in canvas units, then sets the
 * transform so that those units cover the screen.
 */
#include "engine/ui/Canvas.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include <cmath>

ENGINE_UI_ENUM_NAMES(engine::ui::CanvasScaleMode, {"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1})

namespace engine::ui {

ENGINE_REGISTER_TYPE(Canvas);
ENGINE_REGISTER_TYPE(CanvasGroup);
ENGINE_REGISTER_TYPE(RectMask2D);

void Canvas::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("sortingOrder", sortingOrder);
    v("scaleMode", scaleMode);
    v("referenceResolution", referenceResolution);
    v("matchWidthOrHeight", matchWidthOrHeight);
    v("scaleFactor", scaleFactor);
}

void Canvas::InternalCreate() { RectTransform::Of(gameObject)->canvas = this; }
void Canvas::InternalEnable() {
    if (UiSystem* s = UiSystem::Get()) s->AddCanvas(this);
}
void Canvas::InternalDisable() {
    if (UiSystem* s = UiSystem::Get()) s->RemoveCanvas(this);
}
void Canvas::InternalDestroy() {
    if (UiSystem* s = UiSystem::Get()) s->RemoveCanvas(this);
    if (auto* rt = gameObject->GetComponent<RectTransform>(); rt && rt->canvas == this) rt->canvas = nullptr;
}

namespace {
float& UserScale() {
    static float scale = 1.0f;
    return scale;
}
}  // namespace

void Canvas::SetInterfaceScale(float scale) {
    // One value shared by every canvas, read whenever a scale factor is computed. A scale of 2 is
    // clamped to 1.5; NaN or infinity resets it to 1.
    UserScale() = std::isfinite(scale) ? std::clamp(scale, MinInterfaceScale, MaxInterfaceScale) : 1.0f;
}
float Canvas::InterfaceScale() { return UserScale(); }

float Canvas::ScaleFactorFor(Vector2 screen) const {
    if (scaleMode == CanvasScaleMode::ConstantPixelSize) return (scaleFactor > 0 ? scaleFactor : 1.0f) * UserScale();
    // Sizes of zero or less have no usable ratio or logarithm, so only the interface scale
    // applies.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return UserScale();
    // Blend in log space, so that doubling one side and halving the other cancels out.
    float lw = std::log2(screen.x / referenceResolution.x);
    float lh = std::log2(screen.y / referenceResolution.y);
    float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // For a 3840x1080 screen, a 1920x1080 reference and a match of 0.5, lw is 1 and lh is 0,
    // giving 2^0.5, about 1.41, before the interface scale.
    return std::exp2(lw + (lh - lw) * m) * UserScale();
}

RectTransform* Canvas::Rect() const { return RectTransform::Of(gameObject); }

Vector2 Canvas::CanvasSize() const { return Rect()->Size(); }

void Canvas::PlaceOnScreen(Vector2 screen) {
    currentScale_ = ScaleFactorFor(screen);
    RectTransform* rt = Rect();
    rt->ApplyCanvasLayout(screen / currentScale_);
    // The transform sits at the pivot: (0.5, 0.5) on a 1920x1080 screen gives (960, 540).
    Vector3 pos(rt->pivot.x * screen.x, rt->pivot.y * screen.y, 0.0f);
    Transform* t = transform;
    if (t->Parent()) {
        if (t->Position() != pos) t->SetPosition(pos);
        if (t->Rotation() != math::Identity()) t->SetRotation(math::Identity());
    } else {
        if (t->LocalPosition() != pos) t->SetLocalPosition(pos);
        if (t->LocalRotation() != math::Identity()) t->SetLocalRotation(math::Identity());
    }
    // The parent's scale is divided out: a canvas scale of 1.5 under a parent scaled by 2 gives a
    // local 0.75. A parent scale of 0 counts as 1 to avoid dividing by zero.
    Vector3 parentScale = t->Parent() ? t->Parent()->LossyScale() : Vector3(1.0f);
    Vector3 scale(currentScale_ / (parentScale.x != 0 ? parentScale.x : 1.0f),
                  currentScale_ / (parentScale.y != 0 ? parentScale.y : 1.0f), 1.0f);
    if (t->LocalScale() != scale) t->SetLocalScale(scale);
}

void CanvasGroup::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("alpha", alpha);
    v("interactable", interactable);
    v("blocksRaycasts", blocksRaycasts);
    v("ignoreParentGroups", ignoreParentGroups);
}
void CanvasGroup::InternalCreate() { RectTransform::Of(gameObject)->canvasGroup = this; }
void CanvasGroup::InternalDestroy() {
    if (auto* rt = gameObject->GetComponent<RectTransform>(); rt && rt->canvasGroup == this) rt->canvasGroup = nullptr;
}

void RectMask2D::InternalCreate() { RectTransform::Of(gameObject)->mask = this; }
void RectMask2D::InternalDestroy() {
    if (auto* rt = gameObject->GetComponent<RectTransform>(); rt && rt->mask == this) rt->mask = nullptr;
}

}  // namespace engine::ui

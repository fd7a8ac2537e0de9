/*
 * Turns anchors, pivot and sizes into a rectangle and a Transform position. ApplyLayout does this
 * from the parent's rectangle and keeps that rectangle, so some setters can place the object again
 * between layouts. The result stays in rect_, which the screen conversions combine with the
 * Transform's world matrix. The Of functions find or add the component, directly or through a
 * cached reference.
 */
#include "engine/ui/RectTransform.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include <typeinfo>

namespace engine::ui {

ENGINE_REGISTER_TYPE(RectTransform);

RectTransform::RectTransform() { name = "RectTransform"; }

void RectTransform::VisitFields(FieldVisitor& v) {
    v("anchorMin", anchorMin);
    v("anchorMax", anchorMax);
    v("pivot", pivot);
    v("anchoredPosition", anchoredPosition);
    v("sizeDelta", sizeDelta);
}

void RectTransform::InternalDestroy() {
    graphic = nullptr;
    canvasGroup = nullptr;
    layoutGroup = nullptr;
    mask = nullptr;
    canvas = nullptr;
    layoutElement = nullptr;
    childCache_.clear();
}

RectTransform* RectTransform::Of(GameObject* go) {
    if (!go) return nullptr;
    // Exact type test: cheaper than a dynamic_cast over every component, and the type is final.
    for (auto& c : go->Components())
        if (typeid(*c) == typeid(RectTransform)) return static_cast<RectTransform*>(c.get());
    return go->AddComponent<RectTransform>();
}

RectTransform* RectTransform::Of(GameObject* go, Ref<RectTransform>& cache) {
    RectTransform* rt = cache.Get();
    // The owner is compared because a child slot may hold another object after a reorder; a
    // mismatch falls back to the search and refills the cache.
    if (rt && rt->gameObject == go) return rt;
    rt = Of(go);
    cache.Reset(rt);
    return rt;
}

RectTransform* RectTransform::ChildRect(size_t i, Transform* child) {
    if (childCache_.size() <= i) childCache_.resize(i + 1);
    return Of(child->gameObject, childCache_[i]);
}

RectTransform* RectTransform::ParentRect() const {
    Transform* p = transform ? transform->Parent() : nullptr;
    return p ? Of(p->gameObject) : nullptr;
}

void RectTransform::SetAnchoredPosition(Vector2 p) {
    anchoredPosition = p;
    if (laidOut) ApplyLayout(parentRect_);
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    if (axis < 0 || axis > 1) return;
    float span = parentRect_.width;
    if (axis == 1) span = parentRect_.height;
    // The anchors already give part of the size, so only the rest goes into sizeDelta: anchors 0
    // and 1 in a parent 800 wide with size 300 store 300 - 800 = -500.
    float anchorSpan = (anchorMax[axis] - anchorMin[axis]) * span;
    sizeDelta[axis] = size - anchorSpan;
    if (laidOut) ApplyLayout(parentRect_);
}

void RectTransform::ApplyLayout(const UiRect& pr) {
    parentRect_ = pr;
    Vector2 pmin(pr.x, pr.y), psize(pr.width, pr.height);
    Vector2 amin = pmin + anchorMin * psize, amax = pmin + anchorMax * psize;
    Vector2 size = (amax - amin) + sizeDelta;
    Vector3 lp = transform->LocalPosition();
    // A local position that differs from the last one written was set from outside. The difference
    // joins anchoredPosition before pos is worked out, or the write below would undo the move.
    if (hasWritten_ && (lp.x != written_.x || lp.y != written_.y)) anchoredPosition += Vector2(lp) - written_;
    // With a parent x of -400 and width 800, anchors 0.25 and 0.75 and pivot 0.5, the reference
    // point is -200 + 400 * 0.5 = 0.
    Vector2 pos = amin + (amax - amin) * pivot + anchoredPosition;
    rect_ = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
    if (lp.x != pos.x || lp.y != pos.y) transform->SetLocalPosition({pos.x, pos.y, lp.z});
    written_ = pos;
    hasWritten_ = true;
    laidOut = true;
}

void RectTransform::ApplyCanvasLayout(Vector2 canvasSize) {
    sizeDelta = canvasSize;
    rect_ = {-pivot.x * canvasSize.x, -pivot.y * canvasSize.y, canvasSize.x, canvasSize.y};
    parentRect_ = rect_;
    laidOut = true;
    // The Transform is not written here, so a later ApplyLayout must not take the gap to an older
    // written_ for an outside move.
    hasWritten_ = false;
}

UiRect RectTransform::ScreenRect() const {
    Affine2D m = Affine2D::From(transform->LocalToWorldMatrix());
    // All four corners are needed, since under rotation any of them can be the extreme one.
    Vector2 c[4] = {m.Apply({rect_.x, rect_.y}), m.Apply({rect_.XMax(), rect_.y}), m.Apply({rect_.XMax(), rect_.YMax()}),
                    m.Apply({rect_.x, rect_.YMax()})};
    Vector2 lo = c[0], hi = c[0];
    for (auto& p : c) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

Vector2 RectTransform::ScreenCenter() const {
    Affine2D m = Affine2D::From(transform->LocalToWorldMatrix());
    return m.Apply({rect_.x + rect_.width * 0.5f, rect_.y + rect_.height * 0.5f});
}

Vector2 RectTransform::ScreenToLocal(Vector2 screen) const {
    Affine2D inv;
    if (!Affine2D::From(transform->LocalToWorldMatrix()).Inverse(inv)) return Vector2(0.0f);
    return inv.Apply(screen);
}

}  // namespace engine::ui

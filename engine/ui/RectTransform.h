#pragma once
// RectTransform: the rectangle of a UI object, as a component next to its Transform.
//
// Units are canvas units (reference pixels of the canvas); the canvas maps them to
// screen pixels. anchorMin/anchorMax are fractions of the parent's rectangle, pivot a
// fraction of this one, anchoredPosition the pivot's offset from the anchor reference
// point and sizeDelta the size beyond the anchors' span.
//
// The Transform stays the pose of the object: layout writes the Transform's local
// position (x, y) from these fields, so the world position of a UI object is its pivot
// in screen pixels, and rotation and scale (a pop-in animation) come from the Transform.
// A position set on the Transform directly (a tween moving it) is taken over as a new
// anchoredPosition at the next layout.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include <vector>
#include "engine/ui/UiDrawList.h"

namespace engine {
class GameObject;
}

namespace engine::ui {

class Canvas;
class CanvasGroup;
class Graphic;
class LayoutGroup;
class LayoutElement;
class RectMask2D;

// The x-y part of a transform matrix: screen = a * x + b * y + t.
struct Affine2D {
    Vector2 a{1, 0}, b{0, 1}, t{0, 0};
    static Affine2D From(const Matrix4x4& m) { return {Vector2(m[0]), Vector2(m[1]), Vector2(m[3])}; }
    Vector2 Apply(Vector2 p) const { return a * p.x + b * p.y + t; }
    // False when the matrix is degenerate (zero scale).
    bool Inverse(Affine2D& out) const {
        float det = a.x * b.y - b.x * a.y;
        if (std::fabs(det) < 1e-12f) return false;
        float inv = 1.0f / det;
        out.a = Vector2(b.y, -a.y) * inv;
        out.b = Vector2(-b.x, a.x) * inv;
        out.t = -(out.a * t.x + out.b * t.y);
        return true;
    }
};

class RectTransform final : public Component {
    ENGINE_COMPONENT(RectTransform)
public:
    RectTransform();
    void VisitFields(FieldVisitor& v) override;
    void InternalDestroy() override;

    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0.0f, 0.0f};
    Vector2 sizeDelta{100.0f, 100.0f};

    // Gets the object's rect transform, adding one when it has none.
    static RectTransform* Of(GameObject* go);
    // The same through a cache held by the caller (a component asking about its own object).
    static RectTransform* Of(GameObject* go, Ref<RectTransform>& cache);

    void SetAnchoredPosition(Vector2 p);
    void SetSizeDelta(Vector2 s) { sizeDelta = s; }
    void SetAnchors(Vector2 min, Vector2 max) { anchorMin = min; anchorMax = max; }
    // Sets the size along one axis (0 x, 1 y) whatever the anchors.
    void SetSizeWithCurrentAnchors(int axis, float size);

    // The rectangle relative to the pivot, in canvas units, as of the last layout.
    UiRect Rect() const { return rect_; }
    Vector2 Size() const { return {rect_.width, rect_.height}; }
    // Screen-pixel bounds (axis-aligned) and centre, as of the last layout.
    UiRect ScreenRect() const;
    Vector2 ScreenCenter() const;
    // A screen point in this rectangle's local space (relative to the pivot).
    Vector2 ScreenToLocal(Vector2 screen) const;
    RectTransform* ParentRect() const;

    // ---- layout internals ----
    // Places this rectangle in its parent's rectangle (relative to the parent's pivot).
    void ApplyLayout(const UiRect& parentRect);
    // Driven by a canvas: fills the screen.
    void ApplyCanvasLayout(Vector2 canvasSize);
    bool laidOut = false;

    // UI components on the same object register here, so layout and drawing need not
    // search the component list.
    Graphic* graphic = nullptr;
    CanvasGroup* canvasGroup = nullptr;
    LayoutGroup* layoutGroup = nullptr;
    RectMask2D* mask = nullptr;
    Canvas* canvas = nullptr;
    LayoutElement* layoutElement = nullptr;
    // No canvas group above locks interaction (as of the last layout).
    bool interactableInHierarchy = true;
    // The rect transform of the i-th child transform, cached across frames.
    RectTransform* ChildRect(size_t i, Transform* child);

private:
    UiRect rect_{-50.0f, -50.0f, 100.0f, 100.0f};
    UiRect parentRect_;
    std::vector<Ref<RectTransform>> childCache_;
    Vector2 written_{0.0f};
    bool hasWritten_ = false;
};

}  // namespace engine::ui

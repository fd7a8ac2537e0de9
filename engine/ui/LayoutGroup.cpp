/*
 * Arranges active children in a row or column by writing their anchors, sizeDelta and
 * anchoredPosition. Arrange first collects minimum, preferred and flexible sizes per child, then
 * totals them along the main axis, and finally hands out slots and places each child. Layout
 * elements and groups register themselves on the RectTransform, which is where Arrange finds a
 * child's element and graphic. The SetLayout methods go through LayoutRebuilder to the UiSystem,
 * which lays out the subtree at once.
 */
#include "engine/ui/LayoutGroup.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiSystem.h"
#include <algorithm>

namespace engine::ui {

ENGINE_REGISTER_TYPE(LayoutElement);
ENGINE_REGISTER_TYPE(HorizontalLayoutGroup).Method("SetLayoutHorizontal", &HorizontalLayoutGroup::SetLayoutHorizontal);
ENGINE_REGISTER_TYPE(VerticalLayoutGroup).Method("SetLayoutVertical", &VerticalLayoutGroup::SetLayoutVertical);

void RectOffset::VisitFields(FieldVisitor& v) {
    v("left", left);
    v("right", right);
    v("top", top);
    v("bottom", bottom);
}

void LayoutElement::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("ignoreLayout", ignoreLayout);
    v("minWidth", minWidth);
    v("minHeight", minHeight);
    v("preferredWidth", preferredWidth);
    v("preferredHeight", preferredHeight);
    v("flexibleWidth", flexibleWidth);
    v("flexibleHeight", flexibleHeight);
}
void LayoutElement::InternalCreate() { RectTransform::Of(gameObject)->layoutElement = this; }
void LayoutElement::InternalDestroy() {
    // Clears the pointer only while it is still this element's, so a replacement stays registered.
    if (auto* rt = gameObject->GetComponent<RectTransform>(); rt && rt->layoutElement == this) rt->layoutElement = nullptr;
}

void LayoutGroup::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("padding", padding);
    v("childAlignment", childAlignment);
}
void LayoutGroup::InternalCreate() { RectTransform::Of(gameObject)->layoutGroup = this; }
void LayoutGroup::InternalDestroy() {
    if (auto* rt = gameObject->GetComponent<RectTransform>(); rt && rt->layoutGroup == this) rt->layoutGroup = nullptr;
}

void HorizontalOrVerticalLayoutGroup::VisitFields(FieldVisitor& v) {
    LayoutGroup::VisitFields(v);
    v("spacing", spacing);
    v("childControlWidth", childControlWidth);
    v("childControlHeight", childControlHeight);
    v("childForceExpandWidth", childForceExpandWidth);
    v("childForceExpandHeight", childForceExpandHeight);
    v("reverseArrangement", reverseArrangement);
}

namespace {
struct Child {
    RectTransform* rt;
    Vector2 own, min, pref, flex;
};
}  // namespace

void HorizontalOrVerticalLayoutGroup::Arrange(const UiContext& ctx) {
    RectTransform* self = RectTransform::Of(gameObject);
    const UiRect r = self->Rect();
    const bool control[2] = {childControlWidth, childControlHeight};
    const bool expand[2] = {childForceExpandWidth, childForceExpandHeight};
    const Vector2 inner(r.width - padding.left - padding.right, r.height - padding.top - padding.bottom);
    const Vector2 start(static_cast<float>(padding.left), static_cast<float>(padding.top));  // from the top-left
    // The alignment value is read as row * 3 + column: 4 gives column 1 and row 1, hence (0.5,
    // 0.5), the centre.
    const int col = static_cast<int>(childAlignment) % 3, row = static_cast<int>(childAlignment) / 3;
    const Vector2 align(col * 0.5f, row * 0.5f);  // x from the left, y from the top

    std::vector<Child> kids;
    const auto& children = transform->Children();
    for (size_t i = 0; i < children.size(); ++i) {
        Transform* t = children[i];
        if (!t->gameObject->ActiveInHierarchy()) continue;
        RectTransform* c = self->ChildRect(i, t);
        LayoutElement* le = c->layoutElement && c->layoutElement->running ? c->layoutElement : nullptr;
        if (le && le->ignoreLayout) continue;
        Child k{c, {}, {}, {}, {}};
        // Before a child's first layout its size is worked out from its anchors: stretched across
        // a 200 wide group with sizeDelta -20, it is 180 wide.
        k.own = c->laidOut ? c->Size() : c->sizeDelta + (c->anchorMax - c->anchorMin) * Vector2(r.width, r.height);
        Graphic* g = c->graphic && c->graphic->running ? c->graphic : nullptr;
        Vector2 gp = g ? g->PreferredSize(ctx) : Vector2(0.0f);
        for (int a = 0; a < 2; ++a) {
            // Index 0 is width and 1 is height; a missing element reads as -1, the same as an
            // unset field.
            float leMin = le ? (a ? le->minHeight : le->minWidth) : -1;
            float lePref = le ? (a ? le->preferredHeight : le->preferredWidth) : -1;
            float leFlex = le ? (a ? le->flexibleHeight : le->flexibleWidth) : -1;
            if (control[a]) {
                k.min[a] = std::max(0.0f, leMin);
                k.pref[a] = std::max(k.min[a], lePref >= 0 ? lePref : gp[a]);
            } else {
                // An uncontrolled child has equal minimum and preferred sizes, so a shortage of
                // room never shrinks its slot.
                k.min[a] = k.pref[a] = k.own[a];
            }
            k.flex[a] = std::max(leFlex, 0.0f);
            if (expand[a]) k.flex[a] = std::max(k.flex[a], 1.0f);
        }
        kids.push_back(k);
    }
    if (kids.empty()) return;
    // Reversing the list before placement changes only the order; alignment still works from the
    // same side.
    if (reverseArrangement) std::reverse(kids.begin(), kids.end());

    const int m = vertical_ ? 1 : 0, x = 1 - m;
    float totalMin = spacing * (kids.size() - 1), totalPref = totalMin, totalFlex = 0;
    for (auto& k : kids) {
        totalMin += k.min[m];
        totalPref += k.pref[m];
        totalFlex += k.flex[m];
    }
    float avail = inner[m];
    // How far the slots grow from minimum to preferred when room is short. Two children of minimum
    // 20 and preferred 60 with spacing 10 total 50 and 130; with 90 available this is 0.5, so each
    // gets 40. Equal totals skip the division by zero.
    float lerpT = totalPref > totalMin ? std::clamp((avail - totalMin) / (totalPref - totalMin), 0.0f, 1.0f) : 0.0f;
    float extra = std::max(0.0f, avail - totalPref);
    // Spare room shifts the whole row only when no child is flexible; otherwise the slots below
    // absorb it.
    float pos = start[m] + (totalFlex == 0 ? extra * align[m] : 0.0f);

    for (auto& k : kids) {
        // Spare room is split by flexible weight: 80 units over weights 1 and 3 add 20 and 60.
        float slot = avail >= totalPref ? k.pref[m] + (totalFlex > 0 ? extra * k.flex[m] / totalFlex : 0.0f)
                                        : k.min[m] + (k.pref[m] - k.min[m]) * lerpT;
        Vector2 size, at;
        size[m] = control[m] ? slot : k.own[m];
        // An uncontrolled child keeps its own size and is aligned within its slot: 40 in a slot of
        // 100, centred, starts 30 in.
        at[m] = pos + (slot - size[m]) * align[m];
        pos += slot + spacing;
        // The upper bound is never below the minimum, because std::clamp needs ordered bounds even
        // when the group is narrower than the child's minimum.
        if (control[x]) size[x] = expand[x] ? std::max(k.min[x], inner[x]) : std::clamp(k.pref[x], k.min[x], std::max(k.min[x], inner[x]));
        else size[x] = k.own[x];
        at[x] = start[x] + (inner[x] - size[x]) * align[x];

        RectTransform* c = k.rt;
        c->anchorMin = c->anchorMax = Vector2(0.0f, 1.0f);
        c->sizeDelta = size;
        // Converts a top-left corner measured downwards into a pivot position with y up. A 40x20
        // child at (10, 5) with a central pivot gets (30, -15).
        c->anchoredPosition = {at.x + c->pivot.x * size.x, -(at.y + (1.0f - c->pivot.y) * size.y)};
    }
}

// Both SetLayout methods run the same full rebuild, covering both axes.
void HorizontalOrVerticalLayoutGroup::SetLayoutHorizontal() { LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform::Of(gameObject)); }
void HorizontalOrVerticalLayoutGroup::SetLayoutVertical() { LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform::Of(gameObject)); }

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
    // Without a UiSystem this does nothing.
    if (UiSystem* s = UiSystem::Get()) s->LayoutSubtree(rect);
}

}  // namespace engine::ui

#pragma once
// Layout groups place their active children in a row (HorizontalLayoutGroup) or a
// column (VerticalLayoutGroup) inside their rectangle minus the padding, with spacing
// between them and the whole row aligned by childAlignment. With childControlWidth /
// Height a child is given its preferred size (LayoutElement, else its graphic's), else
// it keeps its own size; childForceExpand shares the spare room among the children.
// A driven child's anchors are set to the group's top-left corner.
//
// Layout runs every frame; LayoutRebuilder::ForceRebuildLayoutImmediate lays a subtree
// out at once (after changing padding from code, for instance).
#include "engine/core/Behaviour.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine::ui {

struct RectOffset {
    int left = 0, right = 0, top = 0, bottom = 0;
    void VisitFields(FieldVisitor& v);
};

class LayoutElement final : public Behaviour {
    ENGINE_COMPONENT(LayoutElement)
public:
    bool ignoreLayout = false;
    float minWidth = -1, minHeight = -1;  // -1: not set
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;

    void VisitFields(FieldVisitor& v) override;
    void InternalCreate() override;
    void InternalDestroy() override;
};

class LayoutGroup : public Behaviour {
public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    void VisitFields(FieldVisitor& v) override;
    void InternalCreate() override;
    void InternalDestroy() override;

    // Places the children in this object's current rectangle.
    virtual void Arrange(const UiContext& ctx) = 0;
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childControlWidth = false, childControlHeight = false;
    bool childForceExpandWidth = true, childForceExpandHeight = true;
    bool reverseArrangement = false;

    void VisitFields(FieldVisitor& v) override;
    void Arrange(const UiContext& ctx) override;
    // Lays the children out now along the main axis (and the cross axis).
    void SetLayoutHorizontal();
    void SetLayoutVertical();

protected:
    explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}

private:
    bool vertical_;
};

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
    ENGINE_COMPONENT(HorizontalLayoutGroup)
public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
    ENGINE_COMPONENT(VerticalLayoutGroup)
public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
};

class LayoutRebuilder {
public:
    static void ForceRebuildLayoutImmediate(RectTransform* rect);
};

}  // namespace engine::ui

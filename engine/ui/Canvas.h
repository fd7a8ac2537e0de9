#pragma once
// Canvas: the root of a screen-space overlay of UI. Its rectangle covers the screen in
// canvas units: the screen size divided by the scale factor, which with
// ScaleWithScreenSize follows the screen from the reference resolution (1920x1080),
// matching width (0), height (1) or a blend in between (0.5). Canvases draw in
// ascending sortingOrder (ties in the order they were enabled); a canvas below another
// canvas is just a container of the outer one.
//
// CanvasGroup fades (alpha), locks (interactable) or lets clicks through
// (blocksRaycasts) a whole subtree. RectMask2D clips its subtree to its rectangle.
#include "engine/core/Behaviour.h"
#include "engine/ui/UiEnums.h"

namespace engine::ui {

class RectTransform;

enum class CanvasScaleMode { ConstantPixelSize, ScaleWithScreenSize };

class Canvas final : public Behaviour {
    ENGINE_COMPONENT(Canvas)
public:
    int sortingOrder = 0;
    CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1920.0f, 1080.0f};
    float matchWidthOrHeight = 0.5f;
    float scaleFactor = 1.0f;  // used by ConstantPixelSize

    void VisitFields(FieldVisitor& v) override;
    void InternalCreate() override;
    void InternalEnable() override;
    void InternalDisable() override;
    void InternalDestroy() override;

    // Screen pixels per canvas unit for a screen of the given size (the interface scale
    // included).
    float ScaleFactorFor(Vector2 screenSize) const;
    // The player's interface scale, 0.75 … 1.5 (1 as built): every canvas grows or shrinks
    // by it, so text and buttons are that much larger on any screen.
    static void SetInterfaceScale(float scale);
    static float InterfaceScale();
    static constexpr float MinInterfaceScale = 0.75f, MaxInterfaceScale = 1.5f;
    // As of the last layout.
    float CurrentScale() const { return currentScale_; }
    Vector2 CanvasSize() const;
    RectTransform* Rect() const;

    // Layout internals: makes the canvas object cover the screen.
    void PlaceOnScreen(Vector2 screenSize);
    uint64_t enableOrder = 0;

private:
    float currentScale_ = 1.0f;
};

class CanvasGroup final : public Behaviour {
    ENGINE_COMPONENT(CanvasGroup)
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    void VisitFields(FieldVisitor& v) override;
    void InternalCreate() override;
    void InternalDestroy() override;
};

class RectMask2D final : public Behaviour {
    ENGINE_COMPONENT(RectMask2D)
public:
    void InternalCreate() override;
    void InternalDestroy() override;
};

}  // namespace engine::ui

ENGINE_UI_DECLARE_ENUM_NAMES(engine::ui::CanvasScaleMode)

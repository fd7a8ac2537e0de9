#pragma once
// Selectable: the base of the UI controls (Button, Slider, Toggle, TouchButton). It is a
// pointer handler that can be made non-interactable (then it still takes the pointer
// events aimed at it, so nothing under it gets them, but does nothing), and it tints its
// target graphic by state: normal, highlighted (mouse over), pressed, disabled.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UiEnums.h"
#include <set>

namespace engine::ui {

enum class Transition { None, ColorTint };

struct ColorBlock {
    Color normalColor = Color::White();
    Color highlightedColor{245.0f / 255, 245.0f / 255, 245.0f / 255, 1.0f};
    Color pressedColor{200.0f / 255, 200.0f / 255, 200.0f / 255, 1.0f};
    Color disabledColor{200.0f / 255, 200.0f / 255, 200.0f / 255, 0.5f};
    float colorMultiplier = 1.0f;
    float fadeDuration = 0.1f;  // seconds of real time
    void VisitFields(FieldVisitor& v);
};

class Selectable : public Behaviour, public PointerHandler {
public:
    bool interactable = true;
    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    Ref<Graphic> targetGraphic;  // the graphic on the same object when not set

    void VisitFields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnLateFrame() override;

    void SetInteractable(bool on) { interactable = on; }
    // Interactable, and no canvas group above it locks it (as of the last layout).
    bool IsInteractable() const;
    bool IsPressed() const { return !pressedBy_.empty(); }

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnPointerEnter(const PointerEventData& e) override;
    void OnPointerExit(const PointerEventData& e) override;

protected:
    Graphic* Target() const;
    // The tint to move towards now.
    Color StateColor() const;
    void SnapTint();

    std::set<int> pressedBy_;  // pointer ids holding it down
    bool hovered_ = false;
    mutable Ref<RectTransform> rect_;
};

}  // namespace engine::ui

ENGINE_UI_DECLARE_ENUM_NAMES(engine::ui::Transition)

#pragma once
// Slider: a value between minValue and maxValue (whole numbers optional) set by pressing
// or dragging along it. The fill rectangle stretches to the value and the handle sits at
// it; the drag is measured over the handle's parent rectangle (the slide area), else the
// fill's parent, else the slider's own rectangle. onValueChanged is raised when the
// value changes, with the new value.
#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEnums.h"

namespace engine::ui {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable {
    ENGINE_COMPONENT(Slider)
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    SliderDirection direction = SliderDirection::LeftToRight;
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    Event<float> onValueChanged;

    void VisitFields(FieldVisitor& v) override;
    void OnEnable() override;

    float Value() const { return value_; }
    // Clamped to the range (and rounded with wholeNumbers); raises onValueChanged on change.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float NormalizedValue() const;
    void SetNormalizedValue(float n);

    void OnPointerDown(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;

private:
    float Clean(float v) const;
    void Set(float v, bool notify);
    void UpdateVisuals();
    void SetFromPointer(Vector2 screen);
    float value_ = 0.0f;
};

}  // namespace engine::ui

ENGINE_UI_DECLARE_ENUM_NAMES(engine::ui::SliderDirection)

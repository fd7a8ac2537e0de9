#pragma once
// Pointer events of the UI: a press, drag and release of the mouse (pointer id -1) or of
// a finger (its finger id). The UI system sends them to the nearest PointerHandler at or
// above the topmost raycast target under the pointer; a target with no handler above it
// swallows the event (a panel covering a button). The handler that got the press gets
// the drags and the release of that pointer; a release over the same handler is a click.
#include "engine/core/Math.h"

namespace engine::ui {

class Graphic;

struct PointerEventData {
    int pointerId = -1;
    Vector2 position{0.0f};       // screen pixels
    Vector2 delta{0.0f};          // since the previous event of this pointer
    Vector2 pressPosition{0.0f};
    Graphic* hit = nullptr;       // topmost raycast target under the pointer, valid for the call
    bool canceled = false;        // the touch was cancelled (no click follows)
};

class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual void OnPointerDown(const PointerEventData&) {}
    virtual void OnPointerUp(const PointerEventData&) {}
    virtual void OnPointerClick(const PointerEventData&) {}
    virtual void OnDrag(const PointerEventData&) {}
    virtual void OnPointerEnter(const PointerEventData&) {}
    virtual void OnPointerExit(const PointerEventData&) {}
};

}  // namespace engine::ui

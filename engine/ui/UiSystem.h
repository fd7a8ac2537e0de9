#pragma once
// The UI system of an engine. In FrameBegin (after the input system) it lays out the
// canvases and turns mouse and touch input into pointer events; in Render (after every
// late-frame hook) it lays out again and rebuilds the draw list for the renderer.
#include "engine/core/Engine.h"
#include "engine/core/Ref.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiDrawList.h"
#include <map>
#include <vector>

namespace engine::ui {

class Canvas;
class Graphic;

class UiSystem final : public EngineSystem {
public:
    UiSystem();
    ~UiSystem() override;
    // The system of the current engine; null without an engine.
    static UiSystem* Get();

    void FrameBegin() override;
    void Render() override;
    void ApplicationPause(bool paused) override;
    void ObjectDestroyed(Object* obj) override;

    void AddCanvas(Canvas* c);
    void RemoveCanvas(Canvas* c);

    // Lays out every canvas now (rect transforms and layout groups).
    void Layout();
    // Lays out one subtree now, from its rectangle's last placement.
    void LayoutSubtree(RectTransform* root);

    // Topmost raycast target under a screen point, after laying out; null when none.
    Graphic* Raycast(Vector2 screen);
    // The pointer handler component a press at this point reaches; null when none (also
    // when a target without a handler covers the point).
    Component* HandlerAt(Vector2 screen);
    // True while the pointer (mouse -1 or a finger id) is pressed on a raycast target.
    bool IsPointerOverUi(int pointerId) const;

    const UiDrawList& DrawList() const {
        if (drawListStale_) const_cast<UiSystem*>(this)->BuildDrawList();
        return drawList_;
    }

    // One drawable or hittable graphic, in drawing order.
    struct Item {
        Graphic* graphic;
        RectTransform* rect;
        Affine2D toScreen;
        float alpha;         // product of the canvas groups above
        bool blocksRaycasts;
        bool clipped;
        UiRect clip;
        float canvasScale;
    };
    // Builds the list of the visible graphics, in drawing order (laying out first).
    const std::vector<Item>& CollectItems();

private:
    struct PointerState {
        Ref<Component> pressed;  // handler that got the press
        Ref<Component> hovered;  // mouse only
        Vector2 position{0.0f};
        Vector2 pressPosition{0.0f};
        bool overUi = false;
    };
    struct Inherited {
        float alpha = 1.0f;
        bool blocks = true;
        bool interactable = true;
        bool clipped = false;
        UiRect clip;
        float scale = 1.0f;
    };
    void Traverse(RectTransform* rt, Inherited in, bool collect);
    std::vector<Canvas*> RootCanvases();
    Component* ResolveHandler(Graphic* hit);
    const Item* HitItem(Vector2 screen);
    void Press(int id, Vector2 pos);
    void Drag(int id, Vector2 pos);
    void Release(int id, Vector2 pos, bool canceled);
    void Hover(Vector2 pos);
    void CancelAllPointers();
    void BuildDrawList();

    std::vector<Canvas*> canvases_;
    uint64_t nextCanvasOrder_ = 1;
    std::vector<Item> items_;
    std::map<int, PointerState> pointers_;
    UiDrawList drawList_;
    bool drawListStale_ = false;  // the last render skipped the build (nobody drew)
    Vector2 lastMouse_{-1e9f, -1e9f};
    bool itemsDirty_ = true;
};

}  // namespace engine::ui

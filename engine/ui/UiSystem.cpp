/*
 * Turns input into pointer events and canvas trees into a draw list. Traverse is the walk behind
 * both: it lays out rectangles, hands group and mask state down, and when collecting fills items_
 * in drawing order. Hit tests read that list backwards and BuildDrawList reads it forwards.
 * itemsDirty_ marks it stale, and the next hit test then rebuilds it. Pointer state is kept by id,
 * with -1 for the mouse and the finger id for touches.
 */
#include "engine/ui/UiSystem.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include <algorithm>

namespace engine::ui {

namespace {
// The variable exists for its initialiser, which registers the factory during static
// initialisation.
[[maybe_unused]] const bool registered = [] {
    Engine::RegisterSystemFactory([](Engine& e) { e.AddSystem(std::make_unique<UiSystem>()); });
    return true;
}();

bool Intersect(const UiRect& a, const UiRect& b, UiRect& out) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.XMax(), b.XMax()), y1 = std::min(a.YMax(), b.YMax());
    // The edges are computed before out is written, so out may be one of the inputs, as in
    // Traverse. Spans 0 to 10 and 20 to 30 give a width of 0 and a false result.
    out = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    return x1 > x0 && y1 > y0;
}

PointerHandler* AsHandler(Component* c) { return c ? dynamic_cast<PointerHandler*>(c) : nullptr; }

Vector2 ScreenSize() { return {static_cast<float>(Input::ScreenWidth()), static_cast<float>(Input::ScreenHeight())}; }
}  // namespace

const UiDrawList& CurrentDrawList() {
    // Gives callers a valid reference to an empty list when no system exists.
    static const UiDrawList empty;
    UiSystem* s = UiSystem::Get();
    return s ? s->DrawList() : empty;
}

UiSystem::UiSystem() = default;
UiSystem::~UiSystem() = default;

UiSystem* UiSystem::Get() { return Engine::HasCurrent() ? Engine::Current().GetSystem<UiSystem>() : nullptr; }

void UiSystem::AddCanvas(Canvas* c) {
    // A second add changes nothing, but a canvas that was removed and added again gets a new,
    // higher order and so moves above its equals.
    if (std::find(canvases_.begin(), canvases_.end(), c) != canvases_.end()) return;
    c->enableOrder = nextCanvasOrder_++;
    canvases_.push_back(c);
    itemsDirty_ = true;
}

void UiSystem::RemoveCanvas(Canvas* c) {
    canvases_.erase(std::remove(canvases_.begin(), canvases_.end(), c), canvases_.end());
    itemsDirty_ = true;
}

// Items hold plain pointers to graphics and rectangles, so after a destruction the next hit test
// must rebuild the list before following them.
void UiSystem::ObjectDestroyed(Object*) { itemsDirty_ = true; }

std::vector<Canvas*> UiSystem::RootCanvases() {
    std::vector<Canvas*> roots;
    for (Canvas* c : canvases_) {
        if (!c->running) continue;
        bool nested = false;
        // A canvas below another running canvas is reached by that canvas's traversal; listing it
        // as a root too would draw it twice. If the outer one is not running, the inner one
        // becomes a root.
        for (Transform* t = c->transform->Parent(); t && !nested; t = t->Parent())
            if (Canvas* o = t->gameObject->GetComponent<Canvas>(); o && o->running) nested = true;
        if (!nested) roots.push_back(c);
    }
    // Later roots are drawn on top: order 5 covers order 0, and among equals the canvas enabled
    // last wins.
    std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) {
        return a->sortingOrder != b->sortingOrder ? a->sortingOrder < b->sortingOrder : a->enableOrder < b->enableOrder;
    });
    return roots;
}

// The inherited state is passed by value, so a group or mask affects its own subtree and not its
// siblings. The caller must have laid out rt already.
void UiSystem::Traverse(RectTransform* rt, Inherited in, bool collect) {
    if (LayoutGroup* lg = rt->layoutGroup; lg && lg->running) lg->Arrange(UiContext{in.scale});
    if (CanvasGroup* g = rt->canvasGroup; g && g->running) {
        // Alpha multiplies down the tree: a group of 0.5 inside one of 0.5 gives 0.25, or 0.5 if
        // it ignores its parents. The two flags below combine with a logical and instead.
        in.alpha = (g->ignoreParentGroups ? 1.0f : in.alpha) * g->alpha;
        in.blocks = (g->ignoreParentGroups || in.blocks) && g->blocksRaycasts;
        in.interactable = (g->ignoreParentGroups || in.interactable) && g->interactable;
    }
    rt->interactableInHierarchy = in.interactable;
    if (RectMask2D* m = rt->mask; m && m->running) {
        UiRect own = rt->ScreenRect();
        // Nested masks can only shrink the clip. Masks that do not overlap leave an empty
        // rectangle that still counts as clipped, so nothing below them shows.
        if (in.clipped) Intersect(in.clip, own, in.clip);
        else in.clip = own;
        in.clipped = true;
    }
    // The parent's graphic is added before its children, which puts the children on top.
    if (collect)
        if (Graphic* g = rt->graphic; g && g->running)
            items_.push_back({g, rt, Affine2D::From(rt->transform->LocalToWorldMatrix()), in.alpha, in.blocks, in.clipped,
                              in.clip, in.scale});
    const UiRect own = rt->Rect();
    const auto& children = rt->transform->Children();
    for (size_t i = 0; i < children.size(); ++i) {
        Transform* ch = children[i];
        if (!ch->gameObject->ActiveInHierarchy()) continue;
        RectTransform* crt = rt->ChildRect(i, ch);
        // Each child is fitted to its parent before the walk descends, because its own children
        // depend on its size.
        crt->ApplyLayout(own);
        Traverse(crt, in, collect);
    }
}

void UiSystem::Layout() {
    Vector2 screen = ScreenSize();
    for (Canvas* c : RootCanvases()) {
        c->PlaceOnScreen(screen);
        Inherited in;
        in.scale = c->CurrentScale();
        Traverse(c->Rect(), in, false);
    }
}

const std::vector<UiSystem::Item>& UiSystem::CollectItems() {
    items_.clear();
    Vector2 screen = ScreenSize();
    for (Canvas* c : RootCanvases()) {
        // Collecting also lays everything out again, so the stored transforms and clips match the
        // current widget state.
        c->PlaceOnScreen(screen);
        Inherited in;
        in.scale = c->CurrentScale();
        Traverse(c->Rect(), in, true);
    }
    itemsDirty_ = false;
    return items_;
}

void UiSystem::LayoutSubtree(RectTransform* root) {
    if (!root || !root->gameObject->ActiveInHierarchy()) return;
    Canvas* canvas = nullptr;
    // The walk goes on past the first canvas found, since the scale comes from the root canvas.
    for (Transform* t = root->transform; t; t = t->Parent())
        if (Canvas* c = t->gameObject->GetComponent<Canvas>(); c && c->running) canvas = c;  // the outermost
    if (!canvas) return;
    if (root->transform == canvas->transform) {
        canvas->PlaceOnScreen(ScreenSize());
    } else if (RectTransform* p = root->ParentRect()) {
        root->ApplyLayout(p->Rect());
    }
    // Interaction locks from the canvas groups above the subtree.
    Inherited in;
    in.scale = canvas->CurrentScale();
    // Starts at the parent because Traverse applies the root's own group. Alpha, raycast blocking
    // and clip are not gathered here, as they matter only when items are collected.
    for (Transform* t = root->transform->Parent(); t; t = t->Parent()) {
        CanvasGroup* g = t->gameObject->GetComponent<CanvasGroup>();
        if (!g || !g->running) continue;
        in.interactable = in.interactable && g->interactable;
        // A group that ignores its parents still counts itself, so the loop stops after including
        // it.
        if (g->ignoreParentGroups) break;
    }
    Traverse(root, in, false);
    itemsDirty_ = true;
}

// ---------------------------------------------------------------- hit testing

const UiSystem::Item* UiSystem::HitItem(Vector2 p) {
    if (itemsDirty_) CollectItems();
    // The last item drawn is the topmost, so the search runs backwards. The result points into
    // items_ and is valid only until the next collection.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (!it->graphic->raycastTarget || !it->blocksRaycasts) continue;
        if (it->clipped && !it->clip.Contains(p)) continue;
        Affine2D inv;
        // A graphic scaled to zero has no inverse transform and cannot be hit.
        if (!it->toScreen.Inverse(inv)) continue;
        // Testing the point in local space keeps hits exact for rotated and scaled rectangles.
        if (it->rect->Rect().Contains(inv.Apply(p))) return &*it;
    }
    return nullptr;
}

Graphic* UiSystem::Raycast(Vector2 screen) {
    // Widgets may have moved since the last collection, so a query from outside always rebuilds
    // the list.
    itemsDirty_ = true;
    const Item* it = HitItem(screen);
    return it ? it->graphic : nullptr;
}

Component* UiSystem::ResolveHandler(Graphic* hit) {
    for (Transform* t = hit ? hit->transform : nullptr; t; t = t->Parent()) {
        GameObject* go = t->gameObject;
        // The nearest ancestor with a running handler wins, so a hit on a label inside a button
        // reaches the button. Components are checked before the canvas test below, so a handler on
        // the canvas object itself still counts.
        for (auto& c : go->Components())
            if (c->running && AsHandler(c.get())) return c.get();
        if (go->GetComponent<Canvas>()) break;  // events stay inside the canvas
    }
    return nullptr;
}

Component* UiSystem::HandlerAt(Vector2 screen) {
    itemsDirty_ = true;
    const Item* it = HitItem(screen);
    return it ? ResolveHandler(it->graphic) : nullptr;
}

bool UiSystem::IsPointerOverUi(int id) const {
    auto it = pointers_.find(id);
    return it != pointers_.end() && it->second.overUi;
}

// ---------------------------------------------------------------- pointer events

void UiSystem::Press(int id, Vector2 pos) {
    const Item* it = HitItem(pos);
    PointerState& ps = pointers_[id];
    ps.position = ps.pressPosition = pos;
    // True even when the graphic has no handler.
    ps.overUi = it != nullptr;
    Component* h = it ? ResolveHandler(it->graphic) : nullptr;
    // Done before the null check, so a press on nothing also clears an earlier target.
    ps.pressed.Reset(h);
    if (!h) return;
    PointerEventData e;
    e.pointerId = id;
    e.position = e.pressPosition = pos;
    e.hit = it->graphic;
    AsHandler(h)->OnPointerDown(e);
    itemsDirty_ = true;
}

void UiSystem::Drag(int id, Vector2 pos) {
    auto f = pointers_.find(id);
    if (f == pointers_.end()) return;
    PointerState& ps = f->second;
    Vector2 delta = pos - ps.position;
    if (delta == Vector2(0.0f)) return;
    // Stored even when the handler is not running, so a later delta covers only the latest
    // movement.
    ps.position = pos;
    Component* h = ps.pressed.Get();
    if (!h || !h->running) return;
    PointerEventData e;
    e.pointerId = id;
    e.position = pos;
    e.delta = delta;
    e.pressPosition = ps.pressPosition;
    AsHandler(h)->OnDrag(e);
    itemsDirty_ = true;
}

void UiSystem::Release(int id, Vector2 pos, bool canceled) {
    auto f = pointers_.find(id);
    if (f == pointers_.end()) return;
    PointerState& ps = f->second;
    // Copied because the erase below destroys the state that ps refers to; the event is filled in
    // before it for the same reason.
    Ref<Component> pressed = ps.pressed;
    PointerEventData e;
    e.pointerId = id;
    e.position = pos;
    e.delta = pos - ps.position;
    e.pressPosition = ps.pressPosition;
    e.canceled = canceled;
    ps.pressed.Reset();
    ps.overUi = false;
    ps.position = pos;
    if (id != -1) pointers_.erase(f);  // the mouse keeps its hover state
    Component* h = pressed.Get();
    if (!h) return;
    // Sent even if the handler has stopped running, so that it can end its pressed state.
    AsHandler(h)->OnPointerUp(e);
    itemsDirty_ = true;
    // The handler may have been disabled or destroyed by its own OnPointerUp, so the reference is
    // checked again.
    if (canceled || !pressed || !pressed->running) return;
    const Item* it = HitItem(pos);
    // A click needs the same handler at release, not the same graphic: pressing a button's label
    // and releasing on its background still clicks.
    if (!it || ResolveHandler(it->graphic) != pressed.Get()) return;
    e.hit = it->graphic;
    AsHandler(pressed.Get())->OnPointerClick(e);
}

void UiSystem::Hover(Vector2 pos) {
    const Item* it = HitItem(pos);
    Component* now = it ? ResolveHandler(it->graphic) : nullptr;
    PointerState& ps = pointers_[-1];
    Component* before = ps.hovered.Get();
    if (now == before) return;
    PointerEventData e;
    e.pointerId = -1;
    e.position = pos;
    ps.hovered.Reset(now);
    // The new target is stored first, then exit is sent before enter.
    if (before) AsHandler(before)->OnPointerExit(e);
    if (now) AsHandler(now)->OnPointerEnter(e);
    itemsDirty_ = true;
}

void UiSystem::CancelAllPointers() {
    std::vector<int> ids;
    // Ids are gathered first because Release erases from pointers_, which would break this loop.
    for (auto& [id, ps] : pointers_)
        if (ps.pressed) ids.push_back(id);
    for (int id : ids) Release(id, pointers_[id].position, true);
}

void UiSystem::ApplicationPause(bool paused) {
    // Canceled releases end each press without a click, so nothing stays held through the pause.
    if (paused) CancelAllPointers();
}

void UiSystem::FrameBegin() {
    const bool mouse = !Input::MouseSimulatesTouch();
    const Vector2 mp = Input::MousePosition();
    const bool mouseBusy = mouse && (Input::GetMouseButtonDown(0) || Input::GetMouseButtonUp(0) || mp != lastMouse_);
    // Idle frames leave here and keep the collected items.
    if (!mouseBusy && Input::TouchCount() == 0) return;
    itemsDirty_ = true;
    if (mouse) {
        if (mp != lastMouse_) Hover(mp);
        // Down and up are tested separately, so a click that begins and ends within one frame gets
        // both events. A press frame sends no drag.
        if (Input::GetMouseButtonDown(0)) Press(-1, mp);
        else if (Input::GetMouseButton(0)) Drag(-1, mp);
        if (Input::GetMouseButtonUp(0)) Release(-1, mp, false);
        lastMouse_ = mp;
    }
    const std::vector<Touch> touches = Input::Touches();
    for (const Touch& t : touches) {
        switch (t.phase) {
            case TouchPhase::Began: Press(t.fingerId, t.position); break;
            case TouchPhase::Moved: Drag(t.fingerId, t.position); break;
            case TouchPhase::Stationary: break;
            case TouchPhase::Ended: Release(t.fingerId, t.position, false); break;
            case TouchPhase::Canceled: Release(t.fingerId, t.position, true); break;
        }
    }
}

// ---------------------------------------------------------------- drawing

void UiSystem::Render() {
    // Built every frame, drawn or not: layout and hit tests read what the build leaves (a
    // headless run that skipped it pressed buttons at stale places).
    BuildDrawList();
}

void UiSystem::BuildDrawList() {
    drawListStale_ = false;
    CollectItems();
    Vector2 screen = ScreenSize();
    drawList_.Clear();
    drawList_.screenWidth = static_cast<int>(screen.x);
    drawList_.screenHeight = static_cast<int>(screen.y);
    // Both loops below use this test, so each graphic that is populated has been prepared first.
    auto visible = [](const Item& it) { return it.alpha > 0.0f && it.graphic->DrawColor().a > 0.0f; };
    // Text rasterises in Prepare; if that overflows the atlas and clears it, prepare again
    // so that every layout refers to the final atlas.
    for (int pass = 0; pass < 2; ++pass) {
        uint64_t gen = Font::Generation();
        for (auto& it : items_)
            if (visible(it)) it.graphic->Prepare(UiContext{it.canvasScale});
        // An unchanged generation means the atlas was not cleared, so one pass was enough.
        if (gen == Font::Generation()) break;
    }
    UiMesh mesh;
    for (auto& it : items_) {
        if (!visible(it)) continue;
        if (it.clipped && (it.clip.width <= 0 || it.clip.height <= 0)) continue;
        mesh.Clear();
        it.graphic->Populate(mesh, UiContext{it.canvasScale});
        // Leaving before Begin keeps an empty graphic from splitting a batch: its neighbours can
        // still share a command.
        if (mesh.indices.empty()) continue;
        uint32_t base = drawList_.Begin(mesh.texture, it.clipped ? &it.clip : nullptr);
        for (const UiVertex& v : mesh.vertices) {
            Color c = v.color;
            // Group alpha is applied per vertex: 0.8 under a group of 0.5 is drawn at 0.4.
            c.a *= it.alpha;
            drawList_.AddVertex(it.toScreen.Apply(v.position), v.uv, c);
        }
        // Mesh indices start at 0 for each graphic, so with base 12 index 3 becomes 15. Writing
        // the test as i + 2 avoids unsigned wraparound and drops an incomplete last triangle.
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
            drawList_.AddTriangle(base + mesh.indices[i], base + mesh.indices[i + 1], base + mesh.indices[i + 2]);
    }
}

}  // namespace engine::ui

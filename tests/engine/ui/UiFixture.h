#pragma once
// A fresh engine with a 1920x1080 screen and helpers to build canvases and widgets.
#include "support/EngineFixture.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

class UiTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Input::SetScreenSize(1920, 1080);
    }

    engine::GameObject* MakeCanvas(int sortingOrder = 0) {
        engine::GameObject* go = Make("Canvas");
        go->AddComponent<engine::ui::Canvas>()->sortingOrder = sortingOrder;
        return go;
    }

    // A child rectangle; position is the pivot's offset from the anchors (canvas units).
    engine::GameObject* Widget(engine::GameObject* parent, const std::string& name, engine::Vector2 anchorMin,
                               engine::Vector2 anchorMax, engine::Vector2 pos, engine::Vector2 size,
                               engine::Vector2 pivot = {0.5f, 0.5f}) {
        engine::GameObject* go = Make(name);
        go->transform->SetParent(parent->transform, false);
        auto* rt = engine::ui::RectTransform::Of(go);
        rt->anchorMin = anchorMin;
        rt->anchorMax = anchorMax;
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        rt->pivot = pivot;
        return go;
    }
    // A centred solid image of the given size.
    engine::GameObject* Box(engine::GameObject* parent, const std::string& name, engine::Vector2 pos, engine::Vector2 size) {
        engine::GameObject* go = Widget(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, size);
        go->AddComponent<engine::ui::Image>();
        return go;
    }

    engine::ui::UiSystem& Ui() { return *engine::ui::UiSystem::Get(); }

    // Mouse press and release at a screen point, in one frame or with frames between.
    void Click(engine::Vector2 p) {
        engine::Input::InjectMousePosition(p);
        engine::Input::InjectMouseButton(0, true);
        engine::Input::InjectMouseButton(0, false);
        Frame();
    }
    void MouseDown(engine::Vector2 p) {
        engine::Input::InjectMousePosition(p);
        engine::Input::InjectMouseButton(0, true);
        Frame();
    }
    void MouseUp(engine::Vector2 p) {
        engine::Input::InjectMousePosition(p);
        engine::Input::InjectMouseButton(0, false);
        Frame();
    }
};

// UI layout and hit testing over 500 widgets (goal: at most 0.2 ms for both).
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include <benchmark/benchmark.h>
#include <memory>
#include <random>

using namespace engine;
using namespace engine::ui;

namespace {
// 25 rows (panels with a horizontal layout group) of 19 buttons each, plus the panels:
// 500 widgets with a graphic.
struct Scene500 {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    UiSystem* ui = nullptr;
    Scene500() {
        Log::SetConsoleLevel(LogLevel::Error);
        Input::SetScreenSize(1920, 1080);
        GameObject* canvas = GameObject::Create("Canvas");
        canvas->AddComponent<Canvas>();
        for (int row = 0; row < 25; ++row) {
            GameObject* panel = GameObject::Create("Row");
            panel->transform->SetParent(canvas->transform, false);
            auto* rt = RectTransform::Of(panel);
            rt->anchorMin = {0.0f, row / 25.0f};
            rt->anchorMax = {1.0f, (row + 1) / 25.0f};
            rt->sizeDelta = {-20, -4};
            panel->AddComponent<Image>()->color = Color(0, 0, 0, 0.3f);
            auto* group = panel->AddComponent<HorizontalLayoutGroup>();
            group->spacing = 4;
            group->childControlWidth = group->childControlHeight = true;
            for (int i = 0; i < 19; ++i) {
                GameObject* b = GameObject::Create("Button");
                b->transform->SetParent(panel->transform, false);
                b->AddComponent<Image>();
                b->AddComponent<Button>();
            }
        }
        ui = UiSystem::Get();
        ui->Layout();
    }
};
}  // namespace

static void BM_Layout500(benchmark::State& state) {
    Scene500 s;
    for (auto _ : state) s.ui->Layout();
}
BENCHMARK(BM_Layout500)->Unit(benchmark::kMicrosecond);

// One layout pass and one hit test: what a press costs in a frame.
static void BM_LayoutAndHitTest500(benchmark::State& state) {
    Scene500 s;
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> x(0, 1920), y(0, 1080);
    for (auto _ : state) benchmark::DoNotOptimize(s.ui->HandlerAt({x(rng), y(rng)}));
}
BENCHMARK(BM_LayoutAndHitTest500)->Unit(benchmark::kMicrosecond);

// A whole engine frame with a pointer moving over the widgets: layout, hover and the draw list.
static void BM_Frame500(benchmark::State& state) {
    Scene500 s;
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> x(0, 1920), y(0, 1080);
    for (auto _ : state) {
        Input::InjectMousePosition({x(rng), y(rng)});
        s.engine->Frame(1.0f / 60.0f);
    }
}
BENCHMARK(BM_Frame500)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

// Animator cost: one frame of many animators with a cross-fade and an event per state.
#include "engine/animation/Animator.h"
#include "engine/animation/FigurePose.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include <benchmark/benchmark.h>

using namespace engine;

namespace {

AnimatorController Controller() {
    AnimatorController c;
    c.AddBool("IsGrounded", true).AddFloat("InputMagnitude");
    c.AddState("Locomotion", 1.0f, true).events.push_back({0.5f, "Step", 0, 0, ""});
    c.AddState("Falling", 2.0f, true);
    c.AddTransition("Locomotion", "Falling").conditions.push_back({"IsGrounded", AnimatorConditionMode::IfNot, 0});
    c.AddTransition("Falling", "Locomotion").conditions.push_back({"IsGrounded", AnimatorConditionMode::If, 0});
    return c;
}

// One frame with state.range(0) animators whose grounded flag flips every few frames.
void BM_AnimatorFrame(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    Engine e;
    const AnimatorController c = Controller();
    std::vector<Animator*> all;
    for (int i = 0; i < state.range(0); ++i) {
        Animator* a = GameObject::Create("A")->AddComponent<Animator>();
        a->SetController(c);
        a->onAnimationEvent.AddListener([](const AnimationEvent&) {});
        all.push_back(a);
    }
    int frame = 0;
    for (auto _ : state) {
        const bool grounded = (++frame / 10) % 2 == 0;
        for (Animator* a : all) a->SetBool("IsGrounded", grounded);
        e.Frame(1.0f / 60.0f);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimatorFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The pose of one animator in a fade, as the renderer asks for it each frame.
void BM_FigurePose(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    Engine e;
    Animator* a = GameObject::Create("A")->AddComponent<Animator>();
    a->SetController(Controller());
    a->CrossFadeInFixedTime("Falling", 10.0f);
    e.Frame(0.5f);
    for (auto _ : state) benchmark::DoNotOptimize(FigurePoseFrom(*a));
}
BENCHMARK(BM_FigurePose);

}  // namespace

BENCHMARK_MAIN();

// Replays: what recording costs a frame, on a file, flushes included. A 60 Hz frame is
// 16.7 ms; a headless frame of the game about 0.1 ms.
#include "engine/input/Recorder.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using namespace engine;
using namespace engine::input;
using detail::EventType;
using detail::RawEvent;

namespace {

struct TempFile {
    std::string path;
    TempFile() {
        char tmpl[] = "/tmp/skyclimb-bench-replay-XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd >= 0) ::close(fd);
        path = tmpl;
    }
    ~TempFile() { std::remove(path.c_str()); }
};

ReplayHeader Header() {
    ReplayHeader h;
    h.gameVersion = "bench";
    for (int i = 0; i < 60; ++i) h.store.push_back({"Key" + std::to_string(i), StoreValue::Kind::Int, i});
    return h;
}

// A frame as the bot plays: both move axes change, a button now and then.
void BotFrame(std::vector<RawEvent>& events, int frame) {
    RawEvent h(EventType::NamedAxis);
    h.name = "Horizontal";
    h.value = 0.001f * static_cast<float>(frame % 1000);
    events.push_back(h);
    RawEvent v(EventType::NamedAxis);
    v.name = "Vertical";
    v.value = 1.0f - h.value;
    events.push_back(v);
    if (frame % 30 == 0) {
        RawEvent jump(EventType::NamedButton);
        jump.name = "Jump";
        jump.down = frame % 60 == 0;
        events.push_back(jump);
    }
}

// A frame in the window: the mouse moves, keys now and then, a time step of its own.
void WindowFrame(std::vector<RawEvent>& events, int frame) {
    RawEvent m(EventType::MouseMove);
    m.position = Vector2(static_cast<float>(frame % 1280), static_cast<float>(frame % 720));
    events.push_back(m);
    RawEvent d(EventType::MouseDelta);
    d.position = Vector2(1.5f, -0.5f);
    events.push_back(d);
    if (frame % 10 == 0) {
        RawEvent k(EventType::Key);
        k.code = static_cast<int>(KeyCode::W) + frame % 4;
        k.down = frame % 20 == 0;
        events.push_back(k);
    }
}

template <void (*Make)(std::vector<RawEvent>&, int), bool VaryDt>
void BM_RecordFrame(benchmark::State& state) {
    TempFile file;
    InputRecorder rec;
    std::string error;
    if (!rec.Open(file.path, Header(), 0, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<RawEvent> events;
    int frame = 0;
    for (auto _ : state) {
        events.clear();
        Make(events, frame);
        rec.BeginFrame(VaryDt ? 0.016f + 0.0001f * static_cast<float>(frame % 7) : 1.0f / 60.0f);
        rec.FrameEvents(events);
        ++frame;
    }
    rec.Finish({});
    state.counters["bytes_per_frame"] = static_cast<double>(rec.BytesWritten()) / std::max(1, frame);
}

// A frame with no input: the common case headless between the bot's moves.
void BM_RecordEmptyFrame(benchmark::State& state) {
    TempFile file;
    InputRecorder rec;
    std::string error;
    if (!rec.Open(file.path, Header(), 0, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<RawEvent> none;
    for (auto _ : state) {
        rec.BeginFrame(1.0f / 60.0f);
        rec.FrameEvents(none);
    }
    rec.Finish({});
}

}  // namespace

BENCHMARK_TEMPLATE(BM_RecordFrame, BotFrame, false)->Name("BM_RecordFrame/bot");
BENCHMARK_TEMPLATE(BM_RecordFrame, WindowFrame, true)->Name("BM_RecordFrame/window");
BENCHMARK(BM_RecordEmptyFrame);

BENCHMARK_MAIN();

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include <cstdio>

int main() {
    engine::Engine e;
    engine::Log::Info("Skyclimb engine started");
    e.RunFor(1.0f);
    std::printf("ran %lld frames\n", static_cast<long long>(e.clock.frameCount));
    return 0;
}

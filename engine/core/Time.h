#pragma once
// Game time as the engine frame loop advances it. Scaled time follows the time scale;
// unscaled time is real frame time. During a physics step DeltaTime() is the fixed step.
#include <cstdint>

namespace engine {

struct Clock {
    double time = 0;              // scaled seconds since start
    double unscaledTime = 0;      // real seconds since start
    double fixedTime = 0;         // scaled time of the last physics step
    double realtimeSinceStartup = 0;
    // Frame time the game was actually stepped by: each frame counts at most
    // maximumDeltaTime, whatever the time scale (what --seconds measures).
    double simulatedTime = 0;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f;
    float timeScale = 1.0f;
    float maximumDeltaTime = 0.1f;  // a longer frame is treated as this long for scaled time
    int maxPhysicsStepsPerFrame = 8;
    int64_t frameCount = 0;
    bool inPhysicsStep = false;
    double accumulator = 0;
};

class Time {
public:
    static float Elapsed();            // scaled time since start
    static float UnscaledElapsed();
    static double ElapsedPrecise();
    static float DeltaTime();          // the fixed step inside a physics step
    static float UnscaledDeltaTime();
    static float FixedDeltaTime();
    static float TimeScale();
    static void SetTimeScale(float s);
    static int64_t FrameCount();
    static float RealtimeSinceStartup();
};

}  // namespace engine

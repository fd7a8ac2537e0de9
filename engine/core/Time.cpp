/*
 * Reads the current engine's clock on each call, so an engine must be current; inside a physics
 * step, elapsed and delta time switch to the fixed-step values.
 */
#include "engine/core/Time.h"
#include "engine/core/Engine.h"

namespace engine {

static Clock& clk() { return Engine::Current().clock; }

float Time::Elapsed() { return static_cast<float>(clk().inPhysicsStep ? clk().fixedTime : clk().time); }
double Time::ElapsedPrecise() { return clk().inPhysicsStep ? clk().fixedTime : clk().time; }
float Time::UnscaledElapsed() { return static_cast<float>(clk().unscaledTime); }
float Time::DeltaTime() { return clk().inPhysicsStep ? clk().fixedDeltaTime : clk().deltaTime; }
float Time::UnscaledDeltaTime() { return clk().unscaledDeltaTime; }
float Time::FixedDeltaTime() { return clk().fixedDeltaTime; }
float Time::TimeScale() { return clk().timeScale; }
// Negative scales are stored as 0: -0.5 becomes 0, while 2 stays 2.
void Time::SetTimeScale(float s) { clk().timeScale = s < 0 ? 0 : s; }
int64_t Time::FrameCount() { return clk().frameCount; }
float Time::RealtimeSinceStartup() { return static_cast<float>(clk().realtimeSinceStartup); }

}  // namespace engine

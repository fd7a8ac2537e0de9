#pragma once
// Bridge from the SDL event queue to Input.
//
// The window host calls HandleSdlEvent for every event it polls (keyboard, mouse, wheel,
// finger, game-controller device and window-size events; others are ignored). Events are
// queued and applied, in order, at the start of the next Engine::Frame by the input
// system's FrameBegin, which also rolls the per-frame edges. So the host does NOT need to
// call BeginFrame when it runs an Engine.
//
// BeginFrame is for a host that reads Input without running Engine::Frame (a tool loop):
// it applies the queued events and rolls the frame. Calling it in a frame that also runs
// Engine::Frame is harmless: the frame is rolled once.
//
// ApplyCursor puts Input's cursor state (visible, lock mode) on the system cursor over
// `window`: Locked is SDL's relative mouse mode (hidden, held; where the platform has
// none, hidden and grabbed instead), Confined grabs the mouse in the window. The host
// calls it when that state changes. While Locked, mouse motion arrives as movement only.
#include <SDL2/SDL_events.h>
#include <cstdint>

struct SDL_Window;

namespace engine::input {

void HandleSdlEvent(const SDL_Event& e);
void BeginFrame();
void ApplyCursor(SDL_Window* window);
// Rumbles every open game controller (strengths 0..65535 of the low and high frequency
// motors, for `ms`); returns how many took it. None open is no error.
int RumbleControllers(uint16_t low, uint16_t high, uint32_t ms);
// Controllers opened from the SDL events so far.
int OpenControllerCount();

}  // namespace engine::input

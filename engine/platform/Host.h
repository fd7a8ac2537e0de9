#pragma once
// Host: runs an engine on this machine. With a window: owns the SDL window and its GL 3.3
// context, pumps SDL events into the input module, drives the frame loop by real time
// (big gaps clamped), presents each frame, toggles fullscreen with F11, pauses on focus
// loss (a setting) and quits when the window closes. Headless: no window and no audio
// device; frames of a fixed time step as fast as possible, or paced to real time.
//
// With no display and no headless option, Start fails with one line that says so and how
// to run headless. A screenshot can be asked for at a moment of engine time; a headless
// run draws that one frame offscreen.
#include "engine/core/Engine.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

namespace gl {
class GLRenderer;
class GLWindow;
}  // namespace gl

struct HostOptions {
    bool headless = false;
    int width = 1280, height = 720;  // window, or the offscreen frame of a headless run
    std::string title = "Skyclimb";
    bool vsync = true;
    bool fullscreen = false;
    bool resizable = true;
    // Focus lost: the engine hears ApplicationPause(true) and frames stop (unless the
    // application runs in the background) until focus comes back.
    bool pauseOnFocusLoss = true;
    bool audio = true;                     // open the audio device (never when headless)
    float fixedDeltaTime = 1.0f / 60.0f;   // frame time of a headless run
    // Headless pacing: 0 runs frames as fast as the machine allows; X > 0 waits so that game
    // time runs at X times real time (each frame stays fixedDeltaTime of game time).
    float speed = 0.0f;
    float maxFrameTime = 0.25f;            // a longer real gap counts as this long
    // A hidden window on SDL's offscreen driver: a real GL context with no display.
    bool offscreenWindow = false;
};

class Host {
public:
    explicit Host(Engine& engine, HostOptions options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Opens the window (or prepares a headless run). False with the reason in `error`.
    bool Start(std::string* error = nullptr);
    // One loop iteration: events, one engine frame (unless paused), present. False once
    // the run has ended (quit, window closed).
    bool RunFrame();
    // Frames until the run ends, or, when `seconds` is positive, until that much game time
    // has been simulated (Clock::simulatedTime: frame time as the engine stepped it).
    // Returns the process exit code (non-zero when a screenshot failed).
    int Run(float seconds = -1.0f);
    // Called at the start of every loop iteration, before the engine frame: automation puts
    // its input and commands in here.
    void SetFrameHook(std::function<void()> hook) { frameHook_ = std::move(hook); }
    // Given each frame's time step as measured, returns the step to run it by (a recording
    // keeps it, a replay gives the recorded one).
    void SetFrameTimeSource(std::function<float(float)> source) { frameTimeSource_ = std::move(source); }
    void RequestQuit();
    bool IsRunning() const { return running_; }

    // Writes a PNG of the frame drawn when engine time (unscaled) reaches `atSeconds`.
    void RequestScreenshot(const std::string& path, float atSeconds, bool quitAfter = false);
    // Writes a PNG of the next drawn frame and reports the outcome to `done` (ok, error);
    // ScreenshotTaken/Failed and the exit code of Run are left to the requests above.
    void RequestScreenshotNextFrame(const std::string& path, std::function<void(bool, const std::string&)> done);
    bool ScreenshotTaken() const { return screenshotTaken_; }
    bool ScreenshotFailed() const { return screenshotFailed_; }

    bool ToggleFullscreen();
    bool IsFullscreen() const;
    bool IsHeadless() const { return options_.headless; }
    bool IsPaused() const { return paused_; }
    Engine& GetEngine() { return engine_; }
    const HostOptions& Options() const { return options_; }
    int Width() const;
    int Height() const;
    // Seconds from the host's construction to its first presented frame (-1 before).
    double SecondsToFirstFrame() const { return firstFrameSeconds_; }
    int64_t FramesRun() const { return frames_; }
    std::string VideoDriver() const { return videoDriver_; }

    // A line telling the user there is no display and how to run without one.
    static std::string NoDisplayMessage(const std::string& reason);
    // Empty when SDL's chosen video driver can show a window; otherwise the reason. SDL
    // falls back to its "offscreen" or "dummy" driver when there is no display, which
    // only counts as one when that driver was asked for.
    static std::string DisplayProblem(const std::string& driver, bool driverAskedFor);

private:
    void PumpEvents();
    void HandleWindowEvent(int event);
    void UpdateSizes();
    void SetFocus(bool focused);
    // Puts the game's cursor state (Input) on the window's cursor when it changed.
    void ApplyCursor();
    double Now() const;

    Engine& engine_;
    HostOptions options_;
    std::unique_ptr<gl::GLWindow> window_;
    std::unique_ptr<gl::GLRenderer> device_;
    bool started_ = false, running_ = false, paused_ = false;
    bool videoStarted_ = false;
    bool controllersStarted_ = false;
    std::string videoDriver_;
    uint64_t lastCounter_ = 0;
    double startTime_ = 0;
    double firstFrameSeconds_ = -1;
    int64_t frames_ = 0;
    uint64_t qualityToken_ = 0;
    bool qualityHooked_ = false;
    bool cursorApplied_ = false, cursorVisible_ = true;
    int cursorLock_ = 0;

    struct ShotRequest {
        std::string path;
        double at = 0;
        bool quitAfter = false;
        std::function<void(bool, const std::string&)> done;  // null: the flags below
    };
    std::vector<ShotRequest> shots_;
    bool screenshotTaken_ = false, screenshotFailed_ = false;
    std::function<void()> frameHook_;
    std::function<float(float)> frameTimeSource_;
};

}  // namespace engine

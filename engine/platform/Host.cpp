/*
 * Turns SDL events and timer readings into calls on one Engine, then shows or captures what each
 * frame drew. Start picks the headless or the windowed setup, Run loops over RunFrame, and
 * RunFrame pumps events, settles the time step, steps the engine, serves due screenshots, swaps
 * and paces itself. The started, running and paused flags tie these steps together: Start and the
 * event handlers set them and RunFrame acts on them. The engine is held by reference and has to
 * outlive the host, whose destructor still asks it for the render system.
 */
#include "engine/platform/Host.h"
#include "engine/application/Application.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/input/SdlInput.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "engine/render/Screenshot.h"
#include "engine/render/gl/GLRenderer.h"
#include "engine/render/gl/GLWindow.h"
#include <SDL2/SDL.h>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace engine {

namespace {
double SteadySeconds() {
    using namespace std::chrono;
    // The steady clock does not jump when the wall clock is adjusted, so differences between two
    // readings stay valid as durations.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

Host::Host(Engine& engine, HostOptions options) : engine_(engine), options_(std::move(options)) {
    startTime_ = SteadySeconds();
}

Host::~Host() {
    // The token is valid only once Start has registered the listener, which qualityHooked_
    // records.
    if (qualityHooked_) Application::OnQualityChanged.RemoveListener(qualityToken_);
    if (RenderSystem* rs = engine_.GetSystem<RenderSystem>()) {
        // The renderer lets go of the device before it is destroyed, and only if it is this host's
        // device: another one attached meanwhile stays.
        if (rs->Device() == device_.get()) rs->AttachDevice(nullptr);
        rs->SetOutputEnabled(false);
    }
    // GL objects have to be released with their context current, so the context is made current
    // first, the device goes next and the window that owns the context last.
    if (window_) window_->MakeCurrent();
    device_.reset();
    window_.reset();
    // Only subsystems this host started are shut down; ones that were already running belong to
    // whoever started them.
    if (controllersStarted_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string Host::NoDisplayMessage(const std::string& reason) {
    return "No display to open a window on (" + reason + "). To run without a window: skyclimb --headless";
}

std::string Host::DisplayProblem(const std::string& driver, bool driverAskedFor) {
    if (driver.empty()) return "SDL has no video driver";
    // Example: "dummy" with driverAskedFor false gives a reason, the same driver with true gives
    // an empty string, and "x11" passes either way.
    if ((driver == "offscreen" || driver == "dummy") && !driverAskedFor)
        return "SDL found only its '" + driver + "' video driver";
    return {};
}

double Host::Now() const { return SteadySeconds() - startTime_; }

bool Host::Start(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // A repeated call on a started host changes nothing and reports success.
    if (started_) return true;
    RenderSystem* rs = engine_.GetSystem<RenderSystem>();

    // The renderer follows the application's quality level.
    QualitySettings::SetLevel(Application::QualityLevel());
    qualityToken_ = Application::OnQualityChanged.AddListener([](int level) { QualitySettings::SetLevel(level); });
    qualityHooked_ = true;

    if (options_.headless) {
        Screen::SetSize(options_.width, options_.height);
        Input::SetScreenSize(options_.width, options_.height);
        if (rs) rs->SetOutputEnabled(false);
        // Most headless frames need no picture; RunFrame calls RequestFrame for those that have a
        // screenshot due.
        if (rs) rs->SetDrawOnlyWhenAsked(true);
    } else {
        const char* forced = std::getenv("SDL_VIDEODRIVER");
        // Override priority makes this hint win over the SDL_VIDEODRIVER environment variable. It
        // has to be set before the video subsystem starts, because that is when SDL picks its
        // driver.
        if (options_.offscreenWindow) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        if (!SDL_WasInit(SDL_INIT_VIDEO)) {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(NoDisplayMessage(SDL_GetError()));
            videoStarted_ = true;
        }
        videoDriver_ = gl::GLWindow::VideoDriver();
        // A driver counts as asked for through the option or through a non-empty environment
        // variable; one that is set but empty does not count.
        std::string problem = DisplayProblem(videoDriver_, options_.offscreenWindow || (forced && *forced));
        if (!problem.empty()) return fail(NoDisplayMessage(problem));
        gl::GLWindowOptions wo;
        wo.title = options_.title;
        wo.width = options_.width;
        wo.height = options_.height;
        wo.visible = !options_.offscreenWindow;
        wo.resizable = options_.resizable;
        wo.fullscreen = options_.fullscreen;
        wo.vsync = options_.vsync;
        wo.offscreenDriver = options_.offscreenWindow;
        std::string why;
        window_ = gl::GLWindow::Create(wo, &why);
        if (!window_) return fail("The window could not be opened: " + why);
        // The device comes after the window because GL calls need the window's context.
        device_ = std::make_unique<gl::GLRenderer>();
        if (!device_->Init(&why)) return fail("The renderer could not start: " + why);
        // Game controllers (input and rumble); without them the game plays on as it is.
        if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
            if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) controllersStarted_ = true;
            else Log::Info("Game controllers are not available: {}", SDL_GetError());
        }
        UpdateSizes();
        if (rs) {
            rs->AttachDevice(device_.get());
            rs->SetOutputEnabled(true, true);
        }
        Log::Info("Window {}x{} on {} ({})", Width(), Height(), window_->RendererName(), videoDriver_);
        ApplyCursor();
        if (options_.audio)
            if (AudioSystem* audio = AudioSystem::Current()) audio->OpenDevice();
    }
    // Taken last, so the time spent starting up is not counted in the first frame's step.
    lastCounter_ = SDL_GetPerformanceCounter();
    started_ = running_ = true;
    return true;
}

int Host::Width() const {
    if (window_) {
        int w = 0, h = 0;
        window_->DrawableSize(w, h);
        return w;
    }
    return options_.width;
}

int Host::Height() const {
    if (window_) {
        int w = 0, h = 0;
        window_->DrawableSize(w, h);
        return h;
    }
    return options_.height;
}

void Host::UpdateSizes() {
    if (!window_) return;
    int dw = 0, dh = 0, ww = 0, wh = 0;
    window_->DrawableSize(dw, dh);
    SDL_GetWindowSize(window_->Window(), &ww, &wh);
    Screen::SetSize(dw, dh);
    // The third argument is pixels per window unit: a 2560 pixel drawable in a 1280 unit window
    // gives 2.0. A window width of zero falls back to 1.0 and avoids the division.
    Input::SetScreenSize(dw, dh, ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f);
}

void Host::SetFocus(bool focused) {
    if (!options_.pauseOnFocusLoss) return;
    // Already in the wanted state, as when focus is gained while not paused: the engine hears one
    // call per change, not one per event.
    if (focused == !paused_) return;
    paused_ = !focused;
    engine_.ApplicationPause(paused_);
    if (!paused_) lastCounter_ = SDL_GetPerformanceCounter();  // the pause is no frame time
}

void Host::ApplyCursor() {
    if (!window_) return;
    const bool visible = Input::CursorVisible();
    const int lock = static_cast<int>(Input::GetCursorLockMode());
    // cursorApplied_ forces the first call through, since the initial cached values could equal
    // the game's state before anything was put on the window.
    if (cursorApplied_ && visible == cursorVisible_ && lock == cursorLock_) return;
    cursorApplied_ = true;
    cursorVisible_ = visible;
    cursorLock_ = lock;
    input::ApplyCursor(window_->Window());
}

void Host::HandleWindowEvent(int event) {
    switch (event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        // SDL may send both events for one resize; UpdateSizes reads the current sizes, so running
        // it twice does no harm.
        case SDL_WINDOWEVENT_RESIZED: UpdateSizes(); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: SetFocus(false); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: SetFocus(true); break;
        case SDL_WINDOWEVENT_CLOSE: RequestQuit(); break;
        default: break;
    }
}

void Host::PumpEvents() {
    if (!window_) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        input::HandleSdlEvent(e);
        switch (e.type) {
            case SDL_QUIT: RequestQuit(); break;
            case SDL_APP_LOWMEMORY: Application::RaiseLowMemory(); break;
            case SDL_WINDOWEVENT: HandleWindowEvent(e.window.event); break;
            case SDL_KEYDOWN:
                // Key repeats are skipped, or holding F11 would flip the mode back and forth.
                if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) ToggleFullscreen();
                break;
            default: break;
        }
    }
}

bool Host::ToggleFullscreen() {
    if (!window_) return false;
    bool ok = window_->SetFullscreen(!window_->IsFullscreen());
    if (!ok) Log::Warning("Fullscreen could not be switched: {}", SDL_GetError());
    UpdateSizes();
    return ok;
}

bool Host::IsFullscreen() const { return window_ && window_->IsFullscreen(); }

void Host::RequestQuit() {
    // Closing the window can bring both a close event and SDL_QUIT; the second finds running_
    // false and returns. The flag is cleared before the hooks run, so a hook that calls back here
    // returns too.
    if (!running_) return;
    running_ = false;
    Application::Quit();  // the engine's quit hooks, once
}

void Host::RequestScreenshot(const std::string& path, float atSeconds, bool quitAfter) {
    shots_.push_back({path, static_cast<double>(atSeconds), quitAfter, nullptr});
    screenshotTaken_ = screenshotFailed_ = false;
}

void Host::RequestScreenshotNextFrame(const std::string& path, std::function<void(bool, const std::string&)> done) {
    // Stamped with the current engine time, so the due test in RunFrame passes on the next frame
    // with any step of zero or more.
    shots_.push_back({path, engine_.clock.unscaledTime, false, std::move(done)});
}

bool Host::RunFrame() {
    if (!started_ && !Start()) return false;
    if (!running_) return false;
    PumpEvents();
    if (frameHook_) frameHook_();
    if (Application::IsQuitRequested()) running_ = false;
    if (!running_) return false;
    if (paused_ && !Application::RunInBackground()) {
        // Sleeping about 16 ms keeps a paused loop polling events some 60 times a second without
        // using a full core. The return value is true because the run goes on.
        SDL_Delay(16);
        return true;
    }

    float dt;
    const uint64_t now = SDL_GetPerformanceCounter();
    if (options_.headless) {
        dt = options_.fixedDeltaTime;
    } else {
        dt = static_cast<float>(static_cast<double>(now - lastCounter_) / static_cast<double>(SDL_GetPerformanceFrequency()));
        // A gap of 0.4 s runs as 0.25 s with the default limit, so a stall does not become one
        // huge simulation step.
        dt = std::clamp(dt, 0.0f, options_.maxFrameTime);
    }
    if (frameTimeSource_) dt = frameTimeSource_(dt);
    if (!running_) return false;  // a replay that has ended
    const double frameStart = Now();
    // Uses the reading from before the engine frame, so this frame's own work is part of the next
    // measured gap.
    lastCounter_ = now;

    RenderSystem* rs = engine_.GetSystem<RenderSystem>();
    std::vector<ShotRequest> due;
    for (auto it = shots_.begin(); it != shots_.end();) {
        // The test looks at the time this frame will reach: at 1.99 s with a step of 0.0167 s, a
        // shot for 2.0 s is due now. Due shots leave shots_ before any callback runs, so a
        // callback can queue another one.
        if (engine_.clock.unscaledTime + dt >= it->at - 1e-6) {
            due.push_back(std::move(*it));
            it = shots_.erase(it);
        } else {
            ++it;
        }
    }
    if (!due.empty() && rs && !window_) rs->RequestFrame();

    engine_.Frame(dt);
    ++frames_;
    ApplyCursor();

    for (ShotRequest& shot : due) {
        std::string err;
        // Captured before the swap, since GL leaves the back buffer undefined afterwards.
        const bool ok = Screenshot::Capture(shot.path, &err);
        if (shot.done) {
            shot.done(ok, err);
            continue;
        }
        screenshotTaken_ = true;
        // One failure sticks through later successes, until RequestScreenshot clears the flags.
        screenshotFailed_ = screenshotFailed_ || !ok;
        if (shot.quitAfter) RequestQuit();
    }
    if (window_) {
        window_->Swap();
        if (firstFrameSeconds_ < 0) firstFrameSeconds_ = Now();
    }
    if (Application::IsQuitRequested()) running_ = false;

    // Frame pacing: a headless run that follows real time, or a frame-rate target without vsync.
    double target = 0;
    // Real time per frame: a 1/60 s step at speed 2 gives 1/120 s, about 8.3 ms.
    if (options_.headless && options_.speed > 0) target = options_.fixedDeltaTime / options_.speed;
    else if (window_ && !options_.vsync && Application::TargetFrameRate() > 0) target = 1.0 / Application::TargetFrameRate();
    if (target > 0) {
        // Only the rest of the budget is slept: 8.3 ms less 3 ms of work leaves 5.3 ms. A frame
        // that overran sleeps not at all, and the loss is not made up later.
        double left = target - (Now() - frameStart);
        if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
    }
    return running_;
}

int Host::Run(float seconds) {
    if (!started_) {
        std::string err;
        if (!Start(&err)) {
            Log::Error("{}", err);
            return 1;
        }
    }
    while (running_) {
        // The small tolerance absorbs rounding in the summed steps, which could otherwise cost one
        // extra frame.
        if (seconds > 0 && engine_.clock.simulatedTime >= static_cast<double>(seconds) - 1e-6) break;
        if (!RunFrame()) break;
    }
    // Exit codes: 0 for a normal end, 1 when Start failed, 2 when a screenshot failed.
    return screenshotFailed_ ? 2 : 0;
}

}  // namespace engine

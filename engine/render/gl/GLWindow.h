#pragma once
// GLWindow: an SDL window with an OpenGL 3.3 core context current on this thread. Hidden
// on SDL's offscreen video driver it is a real GL context with no display, which is what
// tests and headless screenshots draw with.
#include <memory>
#include <string>

struct SDL_Window;

namespace engine::gl {

struct GLWindowOptions {
    std::string title = "Skyclimb";
    int width = 1280, height = 720;
    bool visible = true;
    bool resizable = true;
    bool fullscreen = false;
    bool vsync = true;
    // Forces SDL's offscreen video driver (no display needed).
    bool offscreenDriver = false;
};

class GLWindow {
public:
    // Null, with SDL's reason in `error`, when the window or the context cannot be made.
    static std::unique_ptr<GLWindow> Create(const GLWindowOptions& options, std::string* error);
    ~GLWindow();
    GLWindow(const GLWindow&) = delete;
    GLWindow& operator=(const GLWindow&) = delete;

    SDL_Window* Window() const { return window_; }
    void MakeCurrent();
    void Swap();
    void DrawableSize(int& width, int& height) const;
    bool SetFullscreen(bool on);
    bool IsFullscreen() const { return fullscreen_; }
    // The video driver SDL chose ("x11", "wayland", "offscreen", ...).
    static std::string VideoDriver();
    std::string RendererName() const { return renderer_; }

private:
    GLWindow() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool fullscreen_ = false;
    bool ownsVideo_ = false;
    std::string renderer_;
};

}  // namespace engine::gl

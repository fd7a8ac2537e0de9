/*
 * Opens an SDL window with a current OpenGL 3.3 core context and releases both again. Create does
 * the work in the order SDL needs: video subsystem, context attributes, window, context, then the
 * version check and swap interval, which need the context current. Each step stores its result in
 * the object at once, so an early return lets the destructor undo just what was made.
 */
#include "engine/render/gl/GLWindow.h"
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

namespace engine::gl {

std::unique_ptr<GLWindow> GLWindow::Create(const GLWindowOptions& o, std::string* error) {
    auto fail = [&](const std::string& what) -> std::unique_ptr<GLWindow> {
        if (error) *error = what + ": " + SDL_GetError();
        return nullptr;
    };
    std::unique_ptr<GLWindow> w(new GLWindow());
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        // The driver is chosen while video starts, so the hint has to come first; it has no effect
        // on video that is already running.
        if (o.offscreenDriver) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("SDL video could not start");
        w->ownsVideo_ = true;
    }
    // Attributes apply to windows and contexts made after them, so they must precede
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);  // frames of the window's size are drawn straight into it
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= o.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
    if (!w->window_) return fail("the window could not be created");
    w->fullscreen_ = o.fullscreen;
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) return fail("an OpenGL 3.3 core context could not be created");
    SDL_GL_MakeCurrent(w->window_, static_cast<SDL_GLContext>(w->context_));
    // epoxy reports major * 10 + minor, so 3.3 reads as 33; the same encoding is split again for
    // the message.
    if (epoxy_gl_version() < 33) {
        if (error) *error = "OpenGL 3.3 is needed, the driver offers " + std::to_string(epoxy_gl_version() / 10) + "." +
                            std::to_string(epoxy_gl_version() % 10);
        return nullptr;
    }
    // Late swap tearing first (smoother under load), plain vsync when that is refused.
    if (o.vsync) {
        if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    } else {
        SDL_GL_SetSwapInterval(0);
    }
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    w->renderer_ = r ? r : "";
    return w;
}

// The context goes before its window, and video stops last, only if Create started it here.
GLWindow::~GLWindow() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void GLWindow::MakeCurrent() { SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)); }
void GLWindow::Swap() { SDL_GL_SwapWindow(window_); }

// Gives pixels, which can exceed the window's size in screen units on high-DPI displays; use these
// for viewports.
void GLWindow::DrawableSize(int& width, int& height) const { SDL_GL_GetDrawableSize(window_, &width, &height); }

bool GLWindow::SetFullscreen(bool on) {
    // fullscreen_ changes only after SDL accepts the switch, so a refusal leaves the old state
    // reported.
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
    fullscreen_ = on;
    return true;
}

std::string GLWindow::VideoDriver() {
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "";
}

}  // namespace engine::gl

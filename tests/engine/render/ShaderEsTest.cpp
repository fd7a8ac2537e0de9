// Every shader body must also compile as GLSL ES 3.00 (the phone path). Mesa offers an
// OpenGL ES 3 context on the offscreen driver, so this is checked by its real compiler.
#include "GLFixture.h"
#include "engine/render/gl/GLShaders.h"
#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

using namespace engine::gl;

// Builds a throwaway ES 3.0 context on a hidden 16x16 window and compiles the shader bodies in it
// one by one, apart from the shared desktop device that the second test asks to compile its
// programs. SDL's context attributes and the choice of current context outlive a test, so the
// first test puts both back for the tests that draw through the shared window afterwards.
TEST(ShaderEsTest, EveryShaderCompilesAsGlslEs300) {
    SharedGL::Get();  // SDL video up on the offscreen driver
    ASSERT_TRUE(SDL_WasInit(SDL_INIT_VIDEO)) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* w = SDL_CreateWindow("es", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    SDL_GLContext ctx = SDL_GL_CreateContext(w);
    // Attributes apply to the next context created, so desktop 3.3 core is restored right after
    // the call and before the assertion, which would otherwise return with ES still selected.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    ASSERT_NE(ctx, nullptr) << SDL_GetError();
    // SDL makes a new context current and epoxy answers for the current one, so this proves that
    // the compiler used below is the ES one.
    ASSERT_FALSE(epoxy_is_desktop_gl());

    struct Src {
        const char* name;
        GLenum type;
        const char* body;
        const char* defines;
    } sources[] = {
        {"mesh vertex", GL_VERTEX_SHADER, shaders::MeshVertex, ""},
        {"lit fragment", GL_FRAGMENT_SHADER, shaders::MeshFragment, "#define LIT 1\n"},
        {"unlit fragment", GL_FRAGMENT_SHADER, shaders::MeshFragment, ""},
        {"sky vertex", GL_VERTEX_SHADER, shaders::SkyVertex, ""},
        {"sky fragment", GL_FRAGMENT_SHADER, shaders::SkyFragment, ""},
        {"blit vertex", GL_VERTEX_SHADER, shaders::BlitVertex, ""},
        {"copy fragment", GL_FRAGMENT_SHADER, shaders::BlitCopyFragment, ""},
        {"grayscale fragment", GL_FRAGMENT_SHADER, shaders::BlitGrayscaleFragment, ""},
        {"depth fragment", GL_FRAGMENT_SHADER, shaders::BlitDepthFragment, ""},
        {"ui vertex", GL_VERTEX_SHADER, shaders::UiVertex, ""},
        {"ui fragment", GL_FRAGMENT_SHADER, shaders::UiFragment, ""},
    };
    for (const auto& s : sources) {
        std::string text = shaders::WithHeader(s.body, true, s.defines);
        const char* p = text.c_str();
        GLuint sh = glCreateShader(s.type);
        glShaderSource(sh, 1, &p, nullptr);
        glCompileShader(sh);
        GLint ok = 0;
        glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
        char log[2048] = {};
        glGetShaderInfoLog(sh, sizeof log, nullptr, log);
        // EXPECT rather than ASSERT keeps the loop going, so one run names every body that fails.
        EXPECT_TRUE(ok) << s.name << ": " << log;
        glDeleteShader(sh);
    }
    SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(w);
    // Deleting the ES context leaves none current, so the shared window takes over again.
    if (SharedGL::Get().window) SharedGL::Get().window->MakeCurrent();
}

TEST_F(GLTest, EveryDesktopProgramCompilesAndLinks) {
    std::string err;
    EXPECT_TRUE(SharedGL::Get().device->CompileAll(&err)) << err;
}

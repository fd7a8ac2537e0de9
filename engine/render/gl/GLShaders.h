#pragma once
// GLSL sources of the GL backend. Each body compiles as GLSL 3.30 core and as GLSL ES
// 3.00 once a version header is put in front (WithHeader).
#include <string>

namespace engine::gl::shaders {

extern const char* const MeshVertex;
extern const char* const MeshFragment;  // LIT defined: sun, ambient, rim; otherwise unlit
extern const char* const SkyVertex;
extern const char* const SkyFragment;
extern const char* const BlitVertex;
extern const char* const BlitCopyFragment;
extern const char* const BlitGrayscaleFragment;
extern const char* const BlitDepthFragment;
extern const char* const UiVertex;
extern const char* const UiFragment;

// The version line (and default precision for ES) and the given #defines, then the body.
std::string WithHeader(const char* body, bool es, const std::string& defines = {});

}  // namespace engine::gl::shaders

/*
 * Holds the GLSL text of the mesh, sky, blit and UI programs as bodies without a version line, and
 * the one function that completes them. A body becomes a full shader when WithHeader puts the
 * version line and the caller's #defines in front, so one mesh fragment body yields lit, unlit,
 * textured, plain and per-fog-mode variants. Vertex and fragment bodies meet through their v_
 * variables, whose names and types must match within a pair. Attribute locations and uniform names
 * are a contract with the code that fills the buffers and sets the values.
 */
#include "engine/render/gl/GLShaders.h"

namespace engine::gl::shaders {

// GLSL wants #version before everything else, so the defines go after it and still ahead of the
// body's #ifdefs. Each define needs its own line end; the bodies start with one, which closes the
// last.
std::string WithHeader(const char* body, bool es, const std::string& defines) {
    std::string s = es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
    s += defines;
    s += body;
    return s;
}

// The model matrix arrives as four column attributes, so it can differ per instance. Example for
// the normal: with scale 2 along x, a normal x of 1 is divided by 4 and multiplied by 2, giving
// 0.5, the inverse scale. This holds only while the columns are perpendicular. The result is not
// unit length; the lit fragment path normalizes it.
const char* const MeshVertex = R"(
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 2) in vec2 a_UV;
layout(location = 3) in vec4 a_Color;
layout(location = 4) in vec4 a_Model0;
layout(location = 5) in vec4 a_Model1;
layout(location = 6) in vec4 a_Model2;
layout(location = 7) in vec4 a_Model3;
uniform mat4 u_ViewProj;
uniform vec4 _MainTex_ST;
out vec3 v_WorldPos;
out vec3 v_Normal;
out vec2 v_UV;
out vec4 v_Color;
void main() {
    mat4 model = mat4(a_Model0, a_Model1, a_Model2, a_Model3);
    vec4 world = model * vec4(a_Position, 1.0);
    // Inverse-transpose of a rotation-scale matrix without inverting it: divide by scale².
    vec3 s2 = vec3(dot(a_Model0.xyz, a_Model0.xyz), dot(a_Model1.xyz, a_Model1.xyz), dot(a_Model2.xyz, a_Model2.xyz));
    v_Normal = mat3(model) * (a_Normal / max(s2, vec3(1e-12)));
    v_WorldPos = world.xyz;
    v_UV = a_UV * _MainTex_ST.xy + _MainTex_ST.zw;
    v_Color = a_Color;
    gl_Position = u_ViewProj * world;
}
)";

// A fog factor of 1 keeps the surface colour and 0 gives pure fog. Linear example: fog from 10 to
// 110 folds to y = -0.01 and z = 1.1, so at d = 60 the factor is 0.5. Back faces flip their
// normal, so both sides of a surface are lit.
const char* const MeshFragment = R"(
in vec3 v_WorldPos;
in vec3 v_Normal;
in vec2 v_UV;
in vec4 v_Color;
uniform vec4 _Color;
uniform vec4 _EmissionColor;
uniform sampler2D _MainTex;
uniform vec3 u_CameraPos;
uniform vec3 u_SunDir;
uniform vec3 u_SunColor;
uniform vec3 u_Ambient;
uniform vec3 u_Reflection;
uniform vec4 u_FogColor;
uniform vec4 u_FogParams;
out vec4 o_Color;
// FOG_MODE (compiled in: software GL runs every branch and select of a fragment shader):
// 1 linear, clamp(d * y + z); 2 exp, exp2(-w d); 3 exp squared, exp2(-(w d)^2). The
// renderer folds start, end and density into y, z and w; no fog is y = 0, z = 1, w = 0.
#ifndef FOG_MODE
#define FOG_MODE 1
#endif
float FogFactor(float d) {
#if FOG_MODE == 1
    return clamp(d * u_FogParams.y + u_FogParams.z, 0.0, 1.0);
#elif FOG_MODE == 2
    return exp2(-u_FogParams.w * d);
#elif FOG_MODE == 3
    float k = u_FogParams.w * d;
    return exp2(-k * k);
#else
    return 1.0;
#endif
}
void main() {
#ifdef PLAIN
    vec4 albedo = _Color * v_Color;
#else
    vec4 albedo = texture(_MainTex, v_UV) * _Color * v_Color;
#endif
    vec3 c = albedo.rgb;
    vec3 toCamera = u_CameraPos - v_WorldPos;
    float d = length(toCamera);
#ifdef LIT
    vec3 n = normalize(v_Normal);
    if (!gl_FrontFacing) n = -n;
    vec3 v = toCamera / max(d, 1e-6);
    float ndl = max(dot(n, -u_SunDir), 0.0);
    float r = 1.0 - max(dot(n, v), 0.0);
    r *= r;
    float rim = r * r;  // (1 - n.v)^4 without pow's exp and log
    c = albedo.rgb * (u_Ambient + u_SunColor * ndl) + u_Reflection * rim;
#endif
    c += _EmissionColor.rgb;
    c = mix(u_FogColor.rgb, c, FogFactor(d));
    o_Color = vec4(c, albedo.a);
}
)";

// Writing w into z makes the depth exactly 1 after the divide, so the depth test must let equal
// values pass where the buffer was cleared to 1.
const char* const SkyVertex = R"(
layout(location = 0) in vec3 a_Position;
layout(location = 2) in vec2 a_UV;
uniform mat4 u_ViewProj;
out vec2 v_UV;
void main() {
    v_UV = a_UV;
    vec4 p = u_ViewProj * vec4(a_Position, 1.0);
    gl_Position = p.xyww;  // on the far plane: drawn only where nothing else was
}
)";

const char* const SkyFragment = R"(
in vec2 v_UV;
uniform sampler2D u_Face1;
uniform sampler2D u_Face2;
uniform float _Blend;
uniform vec4 _Tint;
uniform float _Exposure;
out vec4 o_Color;
void main() {
#ifdef ONE_FACE
    vec4 c = texture(u_Face1, v_UV);
#else
    vec4 c = mix(texture(u_Face1, v_UV), texture(u_Face2, v_UV), clamp(_Blend, 0.0, 1.0));
#endif
    o_Color = vec4(c.rgb * _Tint.rgb * _Exposure, 1.0);
}
)";

// Needs no vertex buffer: vertex ids 0, 1 and 2 give (0,0), (2,0) and (0,2), that is clip corners
// (-1,-1), (3,-1) and (-1,3). This single triangle covers the viewport, with v_UV running 0 to 1
// across the visible part.
const char* const BlitVertex = R"(
out vec2 v_UV;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_UV = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const BlitCopyFragment = R"(
in vec2 v_UV;
uniform sampler2D _MainTex;
uniform vec4 _Color;
out vec4 o_Color;
void main() { o_Color = texture(_MainTex, v_UV) * _Color; }
)";

// The weights add up to 1, so white stays white at full strength.
const char* const BlitGrayscaleFragment = R"(
in vec2 v_UV;
uniform sampler2D _MainTex;
uniform float _Amount;
out vec4 o_Color;
void main() {
    vec4 c = texture(_MainTex, v_UV);
    float l = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    o_Color = vec4(mix(c.rgb, vec3(l), clamp(_Amount, 0.0, 1.0)), c.a);
}
)";

// Keeps the colour and stores eye depth divided by the far distance in alpha. u_ZParams holds
// near, far and an orthographic flag. Perspective example with near 1 and far 99: depth 0.5 gives
// z = 0 and eye = 198 / 100 = 1.98, so alpha is 0.02.
const char* const BlitDepthFragment = R"(
in vec2 v_UV;
uniform sampler2D _MainTex;
uniform sampler2D _CameraDepthTexture;
uniform vec4 u_ZParams;
out vec4 o_Color;
void main() {
    float d = texture(_CameraDepthTexture, v_UV).r;
    float n = u_ZParams.x;
    float f = u_ZParams.y;
    float eye;
    if (u_ZParams.z > 0.5) {
        eye = n + d * (f - n);
    } else {
        float z = d * 2.0 - 1.0;
        eye = 2.0 * n * f / (f + n - z * (f - n));
    }
    o_Color = vec4(texture(_MainTex, v_UV).rgb, clamp(eye / f, 0.0, 1.0));
}
)";

// Positions are in the units of u_ScreenSize with y upwards: (0,0) lands in the bottom left
// corner, and on an 800 x 600 screen (400,300) lands in the centre.
const char* const UiVertex = R"(
layout(location = 0) in vec2 a_Position;
layout(location = 1) in vec2 a_UV;
layout(location = 2) in vec4 a_Color;
uniform vec2 u_ScreenSize;
out vec2 v_UV;
out vec4 v_Color;
void main() {
    v_UV = a_UV;
    v_Color = a_Color;
    gl_Position = vec4(a_Position / u_ScreenSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const UiFragment = R"(
in vec2 v_UV;
in vec4 v_Color;
uniform sampler2D u_Texture;
out vec4 o_Color;
void main() { o_Color = texture(u_Texture, v_UV) * v_Color; }
)";

}  // namespace engine::gl::shaders

#include "engine/render/gl/GLShaders.h"

namespace engine::gl::shaders {

std::string WithHeader(const char* body, bool es, const std::string& defines) {
    std::string s = es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
    s += defines;
    s += body;
    return s;
}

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
// Mode 0 none, 1 linear (start y, end z), 2 exp(-density d), 3 exp(-(density d)^2). Chosen
// by selects, not branches: software GL runs every branch of a fragment shader, so the
// modes share one exp.
float FogFactor(float d) {
    float mode = u_FogParams.x;
    float k = u_FogParams.w * d;
    float e = exp(-(mode > 2.5 ? k * k : k));
    float lin = (u_FogParams.z - d) / max(u_FogParams.z - u_FogParams.y, 1e-4);
    return clamp(mode > 1.5 ? e : (mode > 0.5 ? lin : 1.0), 0.0, 1.0);
}
void main() {
    vec4 albedo = texture(_MainTex, v_UV) * _Color * v_Color;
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
    vec4 c = mix(texture(u_Face1, v_UV), texture(u_Face2, v_UV), clamp(_Blend, 0.0, 1.0));
    o_Color = vec4(c.rgb * _Tint.rgb * _Exposure, 1.0);
}
)";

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

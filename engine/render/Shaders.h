#pragma once
// The built-in shaders, by the names materials use. Each name picks one of the GL
// backend's programs and its fixed state (blending, culling, depth, queue).
//
//   "Standard"                  lit: sun + ambient + a rim of reflected sky, fog; _Color, _MainTex,
//                               _MainTex_ST, _EmissionColor
//   "Unlit/Color", "Unlit/Texture"  unlit, fogged; "Unlit/Transparent" alpha-blended
//   "Sprites/Default"           unlit, alpha-blended, vertex colours, both faces
//   "Particles/Additive", "Particles/Alpha Blended"   billboards and meshes
//   "Skybox/6 Sided Blend"      _FrontTex.._DownTex (first set), _FrontTex2.._DownTex2
//                               (second set), _Blend (0 first, 1 second), _Tint, _Exposure,
//                               _Rotation (degrees about up)
//   "Hidden/BlitCopy"           copies _MainTex
//   "Hidden/Grayscale"          _MainTex as luminance; _Amount (default 1) mixes it in
//   "Hidden/LensFlareDepthItem_GetDepthShader"  rgb of _MainTex, alpha = the camera's linear
//                               eye depth divided by its far plane
//   "Hidden/LensFlareDrawerQuadShader"  _MainTex × _Color × vertex colour, added over the image
//                               (no depth test, both faces)
//
// Sky faces: Front is +Z, Back −Z, Right +X, Left −X, Up +Y, Down −Y.
#include <string>

namespace engine {

enum class ShaderProgram { Lit, Unlit, Skybox, BlitCopy, BlitGrayscale, BlitDepth };
// Additive: colour × alpha added; Add: colour added as it is.
enum class BlendMode { Opaque, Alpha, Additive, Add };
enum class CullMode { Back, Off };

struct ShaderDesc {
    const char* name = "Standard";
    ShaderProgram program = ShaderProgram::Lit;
    BlendMode blend = BlendMode::Opaque;
    CullMode cull = CullMode::Back;
    bool depthWrite = true;
    bool depthTest = true;
    bool fog = true;
    int queue = 2000;
    bool known = true;
};

namespace Shaders {
// The description of a shader name; an unknown name logs a warning once and answers
// "Standard" (with known = false).
const ShaderDesc& Find(const std::string& name);
bool Exists(const std::string& name);
}  // namespace Shaders

}  // namespace engine

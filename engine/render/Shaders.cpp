/*
 * Looks up built-in shaders by name in one fixed table. Exists only tests a name, while Find
 * always gives a description, using a marked copy of the Standard entry for names it does not
 * know. The table and that copy live until the program ends, so callers may keep the references.
 */
#include "engine/render/Shaders.h"
#include "engine/core/Log.h"
#include <mutex>
#include <set>
#include <vector>

namespace engine::Shaders {

namespace {
const std::vector<ShaderDesc>& Table() {
    using P = ShaderProgram;
    using B = BlendMode;
    // The values follow the member order of ShaderDesc: depthWrite, depthTest and fog are the
    // three flags before the queue. Standard must stay first, because Find copies entry 0 as its
    // fallback.
    static const std::vector<ShaderDesc> t = {
        {"Standard", P::Lit, B::Opaque, CullMode::Back, true, true, true, 2000, true},
        {"Unlit/Color", P::Unlit, B::Opaque, CullMode::Back, true, true, true, 2000, true},
        {"Unlit/Texture", P::Unlit, B::Opaque, CullMode::Back, true, true, true, 2000, true},
        {"Unlit/Transparent", P::Unlit, B::Alpha, CullMode::Back, false, true, true, 3000, true},
        {"Sprites/Default", P::Unlit, B::Alpha, CullMode::Off, false, true, false, 3000, true},
        {"Particles/Additive", P::Unlit, B::Additive, CullMode::Off, false, true, false, 3000, true},
        {"Particles/Alpha Blended", P::Unlit, B::Alpha, CullMode::Off, false, true, false, 3000, true},
        {"Skybox/6 Sided Blend", P::Skybox, B::Opaque, CullMode::Off, false, true, false, 1000, true},
        {"Hidden/BlitCopy", P::BlitCopy, B::Opaque, CullMode::Off, false, false, false, 2000, true},
        {"Hidden/Grayscale", P::BlitGrayscale, B::Opaque, CullMode::Off, false, false, false, 2000, true},
        {"Hidden/LensFlareDepthItem_GetDepthShader", P::BlitDepth, B::Opaque, CullMode::Off, false, false, false,
         2000, true},
        {"Hidden/LensFlareDrawerQuadShader", P::Unlit, B::Add, CullMode::Off, false, false, false, 3000, true},
    };
    return t;
}
}  // namespace

bool Exists(const std::string& name) {
    for (const auto& d : Table())
        if (name == d.name) return true;
    return false;
}

const ShaderDesc& Find(const std::string& name) {
    for (const auto& d : Table())
        if (name == d.name) return d;
    // Made once, at the first unknown name. Its name stays "Standard"; only known tells it from
    // the real entry.
    static const ShaderDesc fallback = [] {
        ShaderDesc d = Table()[0];
        d.known = false;
        return d;
    }();
    static std::mutex m;
    static std::set<std::string> warned;
    // Only unknown names get here, so lookups of built-in shaders take no lock. It guards the set
    // of names already warned about.
    std::lock_guard<std::mutex> lock(m);
    if (warned.insert(name).second)
        Log::Warning("Shader '{}' is not a built-in shader; drawing with Standard", name);
    return fallback;
}

}  // namespace engine::Shaders

#pragma once
// Physics and render layers 0..31: the name table, masks built from names, and the
// collision matrix (which layer pairs never collide). Process-wide, like the project's
// layer settings.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

class LayerMask {
public:
    static constexpr int LayerCount = 32;
    static constexpr int AllLayers = ~0;

    // Index of a named layer; logs "Invalid layer name: X" and returns -1 when unknown.
    static int NameToLayer(std::string_view name);
    // Name of a layer, "" when the index is unnamed or out of range.
    static std::string LayerToName(int layer);
    // Mask with the bits of every named layer; unknown names are logged and skipped.
    static int GetMask(std::initializer_list<std::string_view> names);
    template <class... Names>
    static int GetMask(const Names&... names) {
        return GetMask({std::string_view(names)...});
    }
    // Names a free layer (project settings); an empty name clears it. The built-in
    // names (0 Default ... 9 Player) cannot be changed.
    static bool SetLayerName(int layer, std::string_view name);

    // Collision matrix: symmetric, every pair collides unless ignored.
    static void IgnoreLayerCollision(int a, int b, bool ignore = true);
    static bool GetIgnoreLayerCollision(int a, int b);
    // Bit i set when layer `layer` collides with layer i.
    static uint32_t CollisionMaskOf(int layer);
    // Every pair collides again (tests and project reloads).
    static void ResetCollisionMatrix();
    // Bumped on every matrix change, so the physics world knows to refilter its pairs.
    static uint64_t MatrixVersion();

    // An instance wraps a mask value for convenience; serialized fields hold masks as int.
    int value = 0;
    LayerMask() = default;
    LayerMask(int v) : value(v) {}
    operator int() const { return value; }
    bool Contains(int layer) const { return layer >= 0 && layer < LayerCount && (value >> layer) & 1; }
};

}  // namespace engine

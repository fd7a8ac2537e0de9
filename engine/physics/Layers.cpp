/*
 * Holds the layer collision matrix as one 32-bit row per layer and passes name lookups on to the
 * shared Layers table. Changes write both rows of a pair, so the matrix stays symmetric and either
 * row can answer. A version counter lets a reader notice changes by comparing it with the last
 * value it saw.
 */
#include "engine/physics/Layers.h"
#include "engine/core/Log.h"
#include "engine/serialize/Layers.h"

namespace engine {

namespace {
std::string_view BuiltInName(int layer) {
    static constexpr std::string_view names[] = {"Default", "TransparentFX", "IgnoreLayer", "", "Water",
                                                 "UI",      "Ladder",        "Ground",      "Pipe", "Player"};
    return layer >= 0 && layer < 10 ? names[layer] : std::string_view();
}
// Names live in the one engine-wide table (engine::Layers); physics adds the matrix.
struct LayerTable {
    std::array<uint32_t, LayerMask::LayerCount> collides;
    uint64_t version = 1;
    LayerTable() { collides.fill(0xFFFFFFFFu); }
};
LayerTable& Table() {
    // Made on first use, so callers running during static initialisation already find it filled.
    static LayerTable t;
    return t;
}
bool InRange(int layer) { return layer >= 0 && layer < LayerMask::LayerCount; }
}  // namespace

int LayerMask::NameToLayer(std::string_view name) { return Layers::NameToLayer(std::string(name)); }

std::string LayerMask::LayerToName(int layer) { return Layers::LayerToName(layer); }

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    // Unsigned, because layer 31 uses the top bit; the returned int is then negative. Layers 0 and
    // 8 give 257.
    uint32_t mask = 0;
    for (std::string_view n : names) {
        int l = NameToLayer(n);
        if (l >= 0) mask |= 1u << l;
    }
    return static_cast<int>(mask);
}

bool LayerMask::SetLayerName(int layer, std::string_view name) {
    if (!InRange(layer) || !BuiltInName(layer).empty()) {
        Log::Error("Layer {} cannot be renamed (built-in or out of range)", layer);
        return false;
    }
    return Layers::SetName(layer, std::string(name));
}

void LayerMask::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (!InRange(a) || !InRange(b)) {
        Log::Error("IgnoreLayerCollision: layer out of range ({}, {})", a, b);
        return;
    }
    auto& c = Table().collides;
    // Ignoring (8, 9) clears bit 9 in row 8 and bit 8 in row 9. Repeating the call changes nothing
    // and leaves the version alone.
    const uint32_t beforeA = c[a], beforeB = c[b];
    if (ignore) {
        c[a] &= ~(1u << b);
        c[b] &= ~(1u << a);
    } else {
        c[a] |= 1u << b;
        c[b] |= 1u << a;
    }
    if (c[a] != beforeA || c[b] != beforeB) ++Table().version;
}

bool LayerMask::GetIgnoreLayerCollision(int a, int b) {
    if (!InRange(a) || !InRange(b)) return false;
    return ((Table().collides[a] >> b) & 1u) == 0;
}

// A layer out of range collides with nothing here, though GetIgnoreLayerCollision reports false
// for it.
uint32_t LayerMask::CollisionMaskOf(int layer) { return InRange(layer) ? Table().collides[layer] : 0u; }

void LayerMask::ResetCollisionMatrix() {
    Table().collides.fill(0xFFFFFFFFu);
    ++Table().version;
}

uint64_t LayerMask::MatrixVersion() { return Table().version; }

}  // namespace engine

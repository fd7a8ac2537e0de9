/*
 * Keeps one process-wide table of layer names and answers lookups in both directions. Find,
 * LayerToName and SetName lock the table's mutex while they touch it; NameToLayer and GetMask go
 * through Find and take no lock themselves.
 */
#include "engine/serialize/Layers.h"
#include "engine/core/Log.h"
#include <array>
#include <initializer_list>
#include <mutex>

namespace engine {

namespace {
struct LayerTable {
    std::mutex mutex;
    std::array<std::string, Layers::Count> names{};
    LayerTable() {
        names[0] = "Default";
        names[1] = "TransparentFX";
        names[2] = "IgnoreLayer";
        names[4] = "Water";
        names[5] = "UI";
        names[6] = "Ladder";
        names[7] = "Ground";
        names[8] = "Pipe";
        names[9] = "Player";
    }
};
LayerTable& table() {
    // Built on first use, and C++ makes that first use thread-safe.
    static LayerTable t;
    return t;
}
}  // namespace

int Layers::Find(const std::string& name) {
    // Unnamed slots hold an empty string, so without this test an empty name would match the first
    // of them.
    if (name.empty()) return -1;
    LayerTable& t = table();
    std::lock_guard lock(t.mutex);
    for (int i = 0; i < Count; ++i)
        if (t.names[i] == name) return i;
    return -1;
}

int Layers::NameToLayer(const std::string& name) {
    int i = Find(name);
    if (i < 0) Log::Error("Invalid layer name: {}", name);
    return i;
}

std::string Layers::LayerToName(int layer) {
    if (layer < 0 || layer >= Count) return {};
    LayerTable& t = table();
    std::lock_guard lock(t.mutex);
    return t.names[layer];
}

bool Layers::SetName(int layer, const std::string& name) {
    if (layer < 0 || layer >= Count) return false;
    LayerTable& t = table();
    std::lock_guard lock(t.mutex);
    t.names[layer] = name;
    return true;
}

unsigned Layers::GetMask(std::initializer_list<const char*> names) {
    unsigned mask = 0;
    for (const char* n : names) {
        int i = NameToLayer(n);
        // With the starting names, "Water" and "UI" set bits 4 and 5, giving 0x30.
        if (i >= 0) mask |= 1u << i;
    }
    return mask;
}

}  // namespace engine

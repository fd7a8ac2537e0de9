#pragma once
// Layers: the names of the 32 object layers. Files name layers by these names; the
// physics module adds its collision rules on top of the same indices.
#include <initializer_list>
#include <string>

namespace engine {

class Layers {
public:
    static constexpr int Count = 32;

    // Index of a named layer, or -1 (and the error "Invalid layer name: X" in the log).
    static int NameToLayer(const std::string& name);
    // Index of a named layer, or -1, without a log line.
    static int Find(const std::string& name);
    // Name of a layer; empty for an unnamed layer or an index out of range.
    static std::string LayerToName(int layer);
    // Names a layer (an empty name clears it); false for an index out of range.
    static bool SetName(int layer, const std::string& name);
    // Bit mask of the named layers; unknown names are logged and left out.
    static unsigned GetMask(std::initializer_list<const char*> names);
};

}  // namespace engine

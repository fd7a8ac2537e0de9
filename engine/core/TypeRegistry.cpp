/*
 * Keeps type records in a map whose entries never move, so pointers handed out by Add and Find
 * stay valid while more types register.
 */
#include "engine/core/TypeRegistry.h"

namespace engine {

TypeRegistry& TypeRegistry::Get() {
    static TypeRegistry r;
    return r;
}

TypeInfo& TypeRegistry::Add(const std::string& name) {
    TypeInfo& t = types_[name];
    t.name = name;
    return t;
}

const TypeInfo* TypeRegistry::Find(const std::string& name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : &it->second;
}

// Follows only the first base of each type. The limit of 16 types ends the search even if base
// names form a loop.
const NamedMethod* TypeRegistry::FindMethod(const std::string& type, const std::string& method) const {
    const TypeInfo* t = Find(type);
    for (int depth = 0; t && depth < 16; ++depth) {
        auto it = t->methods.find(method);
        if (it != t->methods.end()) return &it->second;
        if (t->bases.empty()) break;
        t = Find(t->bases.front());
    }
    return nullptr;
}

std::vector<std::string> TypeRegistry::Names() const {
    std::vector<std::string> out;
    for (auto& [n, _] : types_) out.push_back(n);
    return out;
}

}  // namespace engine

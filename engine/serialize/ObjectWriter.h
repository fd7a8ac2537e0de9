#pragma once
// Writes game objects, with their subtrees, components and fields, as a document that
// ReadObjects builds back (format in ObjectReader.h).
#include "engine/core/Ref.h"
#include "engine/serialize/Json.h"
#include <vector>

namespace engine {

class GameObject;

struct WriteOptions {
    // For copies in memory: references that leave the written objects are collected in
    // `externals` and written as {"external": n}; rotations stay quaternions.
    bool exact = false;
};

// Components whose type has no registered factory cannot be built back; they are left out
// with a warning.
JsonValue WriteObjects(const std::vector<GameObject*>& roots, const WriteOptions& options = {},
                       std::vector<Ref<Object>>* externals = nullptr);

}  // namespace engine

#pragma once
// Field readers and writers: move the fields a type declares in VisitFields between the
// object and a JsonValue. Used by the scene/prefab reader and writer and by data assets.
// See ObjectReader.h for the file format.
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"
#include "engine/serialize/Json.h"
#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class GameObject;
class Component;

using VisitFn = std::function<void(FieldVisitor&)>;

// Where the references of one document point.
struct ReadScope {
    std::string file;
    // Objects of this document by id; null where object references have no meaning
    // (data assets, which may still name assets and prefabs).
    const std::unordered_map<std::string, GameObject*>* ids = nullptr;
    // Objects outside the document, named by {"external": n}; only copies made in memory.
    const std::vector<Ref<Object>>* externals = nullptr;
};

// Reads the members of `node` (a JSON object) into the fields `visit` declares. Keys in
// `skip` belong to the caller; any other key no field claims is an error. `owner` names
// the fields in messages ("SpikeControls" gives "SpikeControls.delayBeforeOut").
// Throws SerializeError at the offending value.
void ReadFields(const JsonValue& node, const VisitFn& visit, const std::string& owner, const ReadScope& scope,
                std::initializer_list<const char*> skip = {});

// The game object `path` names: "<id>" or "<id>/<child>/<grandchild>". Throws when dangling.
GameObject* ResolveObjectPath(const JsonValue& at, const std::string& path, const ReadScope& scope);

[[noreturn]] void FailAt(const ReadScope& scope, const JsonValue& at, const std::string& reason);

// How a writer names what fields refer to.
struct WriteScope {
    // Copies in memory: references leaving the written objects become externals, and
    // rotations are kept as quaternions so nothing drifts through Euler angles.
    bool exact = false;
    const std::unordered_map<const GameObject*, std::string>* ids = nullptr;
    // Position of each written component on its object (transform not counted).
    const std::unordered_map<const Component*, int>* componentIndex = nullptr;
    std::vector<Ref<Object>>* externals = nullptr;
};

// Writes every field `visit` declares as the members of a JSON object.
JsonValue WriteFields(const VisitFn& visit, const WriteScope& scope);

// Readable name of a C++ type from typeid().name().
std::string DemangledName(const char* mangled);
// Euler degrees of a rotation, rounded to 1e-4 for files people read.
Vector3 RoundedEuler(const Quaternion& q);
// Type name of an engine object for messages ("GameObject", "SpikeControls", ...).
std::string ObjectTypeName(const Object* o);

}  // namespace engine

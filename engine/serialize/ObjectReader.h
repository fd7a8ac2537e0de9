#pragma once
// Builds game objects from a scene or prefab document.
//
// File format (JSON; // and /* */ comments and trailing commas are allowed):
//
//   { "objects": [
//       { "id": "player",               // unique in the file; how references name it
//         "name": "Player",             // default: the id, else "GameObject"
//         "active": true,               // default true
//         "layer": "Player",            // a layer name or an index 0..31
//         "tag": "Player",              // default "Untagged"
//         "parent": "rootId",           // or nest the object in its parent's "children"
//         "transform": { "position": [0, 1, 0],   // local to the parent
//                        "rotation": [0, 90, 0],  // Euler degrees, or a quaternion [x, y, z, w]
//                        "scale": [1, 1, 1] },
//         "components": [
//           { "type": "SpikeControls", "enabled": true, "delayBeforeOut": 2,
//             "audio": { "ref": "hazard/spikeAudio" } } ],
//         "children": [ { ... } ] },
//       { "prefab": "Spike",            // an instance of Spike.prefab.json
//         "id": "spike2", "transform": { "position": [4, 0, 0] },
//         "components": [ { "type": "SpikeControls", "delayBeforeOut": 3 } ],
//         "overrides": [ { "path": "Blade", "active": false } ] } ] }
//
// A prefab file has the same shape with exactly one root object; its root's name
// defaults to the prefab's name.
//
// Field values, by the kind of the field:
//   bool true/false; int a whole number; float/double a number; string a string;
//   Vector2/3/4 [x, y(, z(, w))]; Quaternion [ex, ey, ez] Euler degrees or [x, y, z, w];
//   Color [r, g, b(, a)] or "#rrggbb(aa)"; enum a value name or its number;
//   list [ ... ] of any kind; nested struct { "field": ... }.
//   References: null; "id" or "id/Child/Grandchild" (an object of this file); {"ref": "id",
//   "index": n} (the n-th component of that object, transform not counted; without
//   "index" a component field takes the first component of its type); "@Name" or
//   {"asset": "Name"} (a data asset); {"prefab": "Name"} (a prefab template).
//   Listener lists: [ { "target": "id", "component": "GameController",
//   "method": "StartGame", "arg": 3 } ]; "component": "GameObject" calls the object itself
//   (SetActive). The method must be registered for the type; "arg" must fit it.
//
// Prefab instances: the instance's own keys override the prefab's root; a "components"
// entry changes the first (second, ...) component of that type the prefab has, or adds one;
// "overrides" entries do the same for objects below the root, found by path; "children"
// adds objects. References into an instance go through its id: "spike2/Blade".
//
// Errors (malformed JSON, unknown key, unknown component type, unknown field, wrong value
// kind, dangling reference, duplicate id, unknown layer name, unknown method) fail the
// whole document with "file:line:col: reason"; nothing it built is left behind.
#include "engine/core/Ref.h"
#include "engine/serialize/Json.h"
#include <string>
#include <vector>

namespace engine {

class GameObject;
class Scene;

struct ReadOptions {
    // Objects outside the document that {"external": n} names (copies made in memory).
    const std::vector<Ref<Object>>* externals = nullptr;
    // A prefab document: exactly one root, whose name defaults to `prefabName`.
    bool prefab = false;
    std::string prefabName;
};

struct ReadResult {
    std::vector<GameObject*> roots;  // in document order
    std::string error;               // "file:line:col: reason" when it failed
    bool Ok() const { return error.empty(); }
};

// Builds the objects of `doc` into `scene` with hooks suspended; the caller runs them
// (Engine::Awaken on each root) once they are where they belong. On failure nothing built
// is left in `scene`.
ReadResult ReadObjects(const JsonValue& doc, const std::string& file, Scene* scene, const ReadOptions& options = {});

// Reads and parses a file of at most `maxBytes`; on failure returns false with
// "file[:line:col]: reason".
bool LoadJsonFile(const std::string& path, JsonValue& out, std::string& error, size_t maxBytes = DefaultMaxFileBytes);

}  // namespace engine

#pragma once
// Targets: how a script names an object of the running game.
//   Root/Child/Grandchild   a hierarchy path in the loaded scenes, from a root object, or
//                           else from any object of the first name (the first match); a
//                           leading '/' makes a single name a path, not a type
//   Type.field              the object a reference field of the first live Type refers to
//   @Type.Method            the visible button whose click is wired to Type.Method
//   Type                    the object of the first live component of Type
//   Type[field=value]       ... whose field (a plain value) has that value
// A target is resolved afresh at every use, so it follows the objects of a reloaded scene.
#include "engine/core/Math.h"
#include <string>

namespace engine {
class GameObject;
}

namespace game::automation {

struct Target {
    enum class Kind { Path, Field, Method, Type, Filter };
    Kind kind = Kind::Path;
    std::string text;    // as written
    std::string path;    // Path
    std::string type;    // Field, Method, Type, Filter
    std::string member;  // the field (Field, Filter) or the method (Method)
    std::string value;   // Filter
};

// Parses a target and checks its type, field and method names against the registered
// types. False with the reason in `error`.
bool ParseTarget(const std::string& text, Target& out, std::string& error);

// The object the target names now; null when it names nothing (the reason in `why`).
engine::GameObject* Resolve(const Target& target, std::string* why = nullptr);

// A hierarchy path from the roots of the loaded scenes, else from any object named as its
// first part; inactive objects included.
engine::GameObject* FindPath(const std::string& path);
// "HUD/MainMenuPanel/PlayButton": an object's path from its root, for messages.
std::string PathOf(const engine::GameObject* go);
// Where a player would press `go`: the centre of its rectangle, when it is shown, on a
// canvas, not covered by another widget and interactable; otherwise false and the reason.
bool TapPointOf(engine::GameObject* go, engine::Vector2& at, std::string& why);

// Whether a registered component type (or one of its bases) has a field of that name
// holding a reference (Field) or a plain value (Filter). Types that cannot be made on
// their own answer true for any name.
bool HasReferenceField(const std::string& type, const std::string& field);
bool HasValueField(const std::string& type, const std::string& field);
bool IsComponentType(const std::string& type);

}  // namespace game::automation

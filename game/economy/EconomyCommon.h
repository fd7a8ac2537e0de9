#pragma once
// Small steps the economy panels share: show/hide, texts, sounds and design events. Each
// does nothing when its object or manager is missing.
#include "engine/core/Ref.h"
#include <string>

namespace engine {
class AudioClip;
class GameObject;
}  // namespace engine
namespace engine::ui {
class Text;
}

namespace game::economy {

void Show(engine::GameObject* go, bool on);
void SetText(engine::ui::Text* t, const std::string& s);
void PlayClick();
void PlayUpgrade();
// A "Gameplay:" design event.
void SendDesign(const std::string& name);
bool ActiveInHierarchy(engine::GameObject* go);

}  // namespace game::economy

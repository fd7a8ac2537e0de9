#pragma once
// PlayerMainMenu: the menu character. Wears the saved outfit, follows the outfit panel's
// events and shows its previews. A saved index outside a list is shown as the nearest
// entry (the stored value is left as it is).
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "game/gameplay/PlayerHandler.h"
#include <vector>

namespace engine {
class Material;
class Renderer;
}  // namespace engine

namespace game {

class PlayerMainMenu : public engine::Behaviour {
    ENGINE_COMPONENT(PlayerMainMenu)

public:
    std::vector<engine::Ref<engine::Material>> shirtJeans, shoes, gloves;
    std::vector<engine::Ref<engine::GameObject>> outfitObjectsAll;
    std::vector<PlayerOutfit> playerOutfits;
    std::vector<engine::Ref<engine::Renderer>> shirtJeansItems;
    engine::Ref<engine::Renderer> gloveItems, shoesItems;
    bool isRegistered = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnCreate() override;
    void OnStart() override;
    void OnEnable() override;
    void OnDisable() override;

    void InitValues();
    void SelectGloves(int index);
    void SelectShoes(int index);
    void SelectShirt(int index, bool canChangeInMaterial);
    void RegisterEvents();
    void UnregisterEvents();
    void ShirtJeansUpdate() { InitValues(); }
    void ShoesUpdate() { InitValues(); }
    void GlovesUpdate() { InitValues(); }

private:
    bool subscribed_ = false;
};

}  // namespace game

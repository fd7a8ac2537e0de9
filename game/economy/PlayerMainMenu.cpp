/*
 * Dresses the menu character by putting materials on renderers and switching outfit objects on and
 * off. InitValues applies the indices stored in SaveManager, at creation and again on each
 * CustomizationHandler event, while the Select methods apply an index they are given and store
 * nothing. Subscribing starts in OnStart and then follows enable and disable, with subscribed_
 * keeping it to one set at a time.
 */
#include "game/economy/PlayerMainMenu.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "game/core/SaveManager.h"
#include "game/economy/CustomizationHandler.h"
#include <algorithm>

using namespace engine;

namespace game {

namespace {
// The entry at i, or the nearest one; null for an empty list.
template <class T>
T* Nearest(const std::vector<T>& list, int i) {
    if (list.empty()) return nullptr;
    // The index is clamped to the list: with 3 entries, 7 gives entry 2 and -1 gives entry 0. The
    // size is cast to int first so that a negative index compares as negative.
    return const_cast<T*>(&list[std::clamp(i, 0, static_cast<int>(list.size()) - 1)]);
}
Material* NearestMaterial(const std::vector<Ref<Material>>& list, int i) {
    Ref<Material>* m = Nearest(list, i);
    // Null stands for an empty list or an unset entry, and the callers then leave the current
    // material on.
    return m ? m->Get() : nullptr;
}
}  // namespace

void PlayerMainMenu::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("shirtJeans", shirtJeans);
    v("shoes", shoes);
    v("gloves", gloves);
    v("outfitObjectsAll", outfitObjectsAll);
    v("playerOutfits", playerOutfits);
    v("shirtJeansItems", shirtJeansItems);
    v("gloveItems", gloveItems);
    v("shoesItems", shoesItems);
}

void PlayerMainMenu::OnCreate() { InitValues(); }

void PlayerMainMenu::OnStart() {
    RegisterEvents();
    isRegistered = true;
}

void PlayerMainMenu::OnEnable() {
    // An enable before OnStart does nothing, because isRegistered is still false; later ones
    // subscribe again after OnDisable.
    if (isRegistered) RegisterEvents();
}

void PlayerMainMenu::OnDisable() { UnregisterEvents(); }

void PlayerMainMenu::InitValues() {
    const int shirt = SaveManager::GetShirtJeansIndex();
    if (Material* m = NearestMaterial(shirtJeans, shirt))
        for (auto& r : shirtJeansItems)
            if (r) r->SetMaterial(m);
    if (Material* m = NearestMaterial(gloves, SaveManager::GetGlovesIndex()))
        if (gloveItems) gloveItems->SetMaterial(m);
    if (Material* m = NearestMaterial(shoes, SaveManager::GetShoesIndex()))
        if (shoesItems) shoesItems->SetMaterial(m);
    // Everything goes off before the chosen outfit goes on; the other way round, this loop would
    // hide the chosen objects as well.
    for (auto& o : outfitObjectsAll)
        if (o) o->SetActive(false);
    if (PlayerOutfit* outfit = Nearest(playerOutfits, shirt))
        for (auto& o : outfit->outfitItems)
            if (o) o->SetActive(true);
}

void PlayerMainMenu::SelectGloves(int index) {
    if (Material* m = NearestMaterial(gloves, index))
        if (gloveItems) gloveItems->SetMaterial(m);
}

void PlayerMainMenu::SelectShoes(int index) {
    if (Material* m = NearestMaterial(shoes, index))
        if (shoesItems) shoesItems->SetMaterial(m);
}

// Previews a shirt without saving it, so a later InitValues brings the stored one back. The
// objects are swapped in either case, the material only when canChangeInMaterial is true.
void PlayerMainMenu::SelectShirt(int index, bool canChangeInMaterial) {
    for (auto& o : outfitObjectsAll)
        if (o) o->SetActive(false);
    if (PlayerOutfit* outfit = Nearest(playerOutfits, index))
        for (auto& o : outfit->outfitItems)
            if (o) o->SetActive(true);
    if (!canChangeInMaterial) return;
    if (Material* m = NearestMaterial(shirtJeans, index))
        for (auto& r : shirtJeansItems)
            if (r) r->SetMaterial(m);
}

void PlayerMainMenu::RegisterEvents() {
    CustomizationHandler* c = CustomizationHandler::Instance();
    // Without a handler subscribed_ stays false, so a later enable can try again.
    if (!c || subscribed_) return;
    c->OnSelectGloves.Add(this, &PlayerMainMenu::GlovesUpdate);
    c->OnSelectShirtJeans.Add(this, &PlayerMainMenu::ShirtJeansUpdate);
    c->OnSelectShoes.Add(this, &PlayerMainMenu::ShirtJeansUpdate);
    subscribed_ = true;
}

void PlayerMainMenu::UnregisterEvents() {
    if (!subscribed_) return;
    // Cleared even if the handler is already gone, so that the next enable subscribes to the new
    // one.
    subscribed_ = false;
    if (CustomizationHandler* c = CustomizationHandler::Instance()) {
        c->OnSelectGloves.Remove(this, &PlayerMainMenu::GlovesUpdate);
        c->OnSelectShirtJeans.Remove(this, &PlayerMainMenu::ShirtJeansUpdate);
        c->OnSelectShoes.Remove(this, &PlayerMainMenu::ShirtJeansUpdate);
    }
}

ENGINE_REGISTER_TYPE(PlayerMainMenu)
    .Method("InitValues", &PlayerMainMenu::InitValues)
    .Method("SelectGloves", &PlayerMainMenu::SelectGloves)
    .Method("SelectShoes", &PlayerMainMenu::SelectShoes)
    .Method("ShirtJeansUpdate", &PlayerMainMenu::ShirtJeansUpdate)
    .Method("ShoesUpdate", &PlayerMainMenu::ShoesUpdate)
    .Method("GlovesUpdate", &PlayerMainMenu::GlovesUpdate);

}  // namespace game

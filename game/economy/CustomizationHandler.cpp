/*
 * Runs the outfit shop on two levels: cards that unlock and wear one outfit, and a handler that
 * holds the three card lists, the preview and the panel. A card unlocks through coins, two advert
 * or skip-it rewards, or a daily reward. Wear then passes it to WearOutfit, which saves the index,
 * redraws the category, fires its event and previews the outfit. The worn index lives in
 * SaveManager and the unlocked flag in the outfit's details, and cards redraw from those two. An
 * index must be saved before a redraw, since UpdateUI reads it back.
 */
#include "game/economy/CustomizationHandler.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Text.h"
#include "game/core/SaveManager.h"
#include "game/economy/EconomyCommon.h"
#include "game/economy/PlayerMainMenu.h"
#include "game/economy/ResourceManager.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/ThirdPersonCamera.h"
#include "game/services/AdsManager.h"
#include "game/services/MonetizationController.h"
#include "game/ui/UIController.h"
#include <fmt/format.h>
#include <regex>

using namespace engine;

namespace game {

using economy::Show;

// ---------------------------------------------------------------- card

void CostumeUI::VisitFields(FieldVisitor& v) {
    // AdCount and subscribed_ are left out of the visited fields: they are running state that
    // starts at 0 and false with each card object.
    Behaviour::VisitFields(v);
    v("OutfitIndex", OutfitIndex);
    v("canChangeInMaterial", canChangeInMaterial);
    v("outfitDetails", outfitDetails);
    v("Selected", Selected);
    v("Hover", Hover);
    v("Use", Use);
    v("AdBtn", AdBtn);
    v("BuyBtn", BuyBtn);
    v("LockedIcon", LockedIcon);
    v("outfitCost", outfitCost);
    v("adCount", adCount);
}

// Redraws first, so changes missed while the card was disabled show up, and then listens for
// balance changes. The flag prevents a second registration.
void CostumeUI::OnEnable() {
    UpdateUI();
    if (ResourceManager* w = ResourceManager::Instance(); w && !subscribed_) {
        w->OnUpdateCoins.Add(this, &CostumeUI::CheckForCoins);
        w->OnUpdateSkipIts.Add(this, &CostumeUI::CheckForCoins);
        subscribed_ = true;
    }
}

void CostumeUI::OnDisable() {
    if (!subscribed_) return;
    // Cleared even when the wallet is already gone, so the next OnEnable can register with
    // whichever wallet exists then.
    subscribed_ = false;
    if (ResourceManager* w = ResourceManager::Instance()) {
        w->OnUpdateCoins.Remove(this, &CostumeUI::CheckForCoins);
        w->OnUpdateSkipIts.Remove(this, &CostumeUI::CheckForCoins);
    }
}

bool CostumeUI::Unlocked() const { return outfitDetails && outfitDetails->IsUnlocked; }

// An owned outfit shows exactly one of Selected and Use, decided by comparing the saved index of
// its category with OutfitIndex. OutfitIndex must therefore match the card's position in the
// handler's list. A locked card leaves the choice between the buy and advert buttons to
// CheckForCoins.
void CostumeUI::UpdateUI() {
    OutfitBoostSO* o = outfitDetails.Get();
    if (!o) return;
    if (o->IsUnlocked) {
        Show(LockedIcon.Get(), false);
        Show(BuyBtn.Get(), false);
        Show(AdBtn.Get(), false);
        const bool worn = CustomizationHandler::WornIndex(o->costumeCategory) == OutfitIndex;
        Show(Selected.Get(), worn);
        Show(Use.Get(), !worn);
    } else {
        economy::SetText(outfitCost.Get(), std::to_string(o->Cost));
        Show(LockedIcon.Get(), true);
        Show(Selected.Get(), false);
        Show(Use.Get(), false);
        CheckForCoins();
    }
}

// Runs for a locked card's redraw and for both wallet events. It returns early for owned outfits,
// so a balance change can't bring their buttons back. A balance equal to the cost is enough: at a
// cost of 500, 500 coins show the buy button, while 499 show the advert button with "0/2" before
// the first reward. No wallet counts as too few coins.
void CostumeUI::CheckForCoins() {
    OutfitBoostSO* o = outfitDetails.Get();
    if (!o || o->IsUnlocked) return;
    ResourceManager* w = ResourceManager::Instance();
    if (w && w->totalCoins >= o->Cost) {
        Show(AdBtn.Get(), false);
        Show(BuyBtn.Get(), true);
    } else {
        Show(AdBtn.Get(), true);
        Show(BuyBtn.Get(), false);
        economy::SetText(adCount.Get(), fmt::format("{0}/2", AdCount));
    }
}

// Needs outfitDetails to be set, which the callers check first. The unlocked flag is saved at
// once, but Selected and Use are not touched here, so the caller has to set them afterwards.
void CostumeUI::Unlock() {
    outfitDetails->IsUnlocked = true;
    outfitDetails->SaveDetails();
    Show(LockedIcon.Get(), false);
    Show(BuyBtn.Get(), false);
    Show(AdBtn.Get(), false);
}

// With a handler the whole category is redrawn, which takes the Selected mark off the card worn
// before. Without one, only the saved index and this card's own two marks change.
void CostumeUI::Wear() {
    const CostumeCategory c = outfitDetails->costumeCategory;
    if (CustomizationHandler* h = CustomizationHandler::Instance()) {
        h->WearOutfit(c, OutfitIndex);
    } else {
        switch (c) {
            case CostumeCategory::ShirtJeans: SaveManager::SetShirtJeansIndex(OutfitIndex); break;
            case CostumeCategory::Glove: SaveManager::SetGlovesIndex(OutfitIndex); break;
            case CostumeCategory::Shoes: SaveManager::SetShoesIndex(OutfitIndex); break;
        }
    }
    Show(Selected.Get(), true);
    Show(Use.Get(), false);
}

void CostumeUI::BuyBtnClick() {
    OutfitBoostSO* o = outfitDetails.Get();
    if (!o) return;
    // Owned already (a second press): nothing more to pay for.
    if (o->IsUnlocked) {
        UpdateUI();
        return;
    }
    // The button may be stale; sell only what the balance covers now.
    ResourceManager* w = ResourceManager::Instance();
    if (!w || w->totalCoins < o->Cost) {
        CheckForCoins();
        return;
    }
    economy::PlayClick();
    // The outfit becomes owned before the coins go, so a CheckForCoins call set off by the
    // deduction returns early for this card instead of offering it again. Wear comes last because
    // its redraw depends on the unlocked flag.
    Unlock();
    w->DeductCoins(o->Cost);
    Wear();
}

void CostumeUI::AdBtnClick() {
    economy::PlayClick();
    if (!outfitDetails || Unlocked()) {
        UpdateUI();
        return;
    }
    ResourceManager* w = ResourceManager::Instance();
    // A skip-it stands in for one advert, not for the whole price: starting from zero, two are
    // spent to unlock an outfit. Without one, the card hands itself to the advert service and
    // counts no progress yet.
    if (!w || !w->HaveSkipIt()) {
        if (MonetizationController* mc = MonetizationController::Instance()) mc->ShowCostumeRewardAd(this);
        return;
    }
    w->DeductSkipITs();
    CostumeReward();
}

void CostumeUI::CostumeReward() {
    // A reward that arrives for an outfit owned meanwhile counts for nothing.
    if (!outfitDetails || Unlocked()) return;
    // The first reward takes AdCount from 0 to 1 and shows "1/2"; the second reaches 2, then
    // unlocks and wears the outfit. Adverts and skip-its share this count, so one of each also
    // unlocks.
    ++AdCount;
    if (AdCount >= 2) {
        // Unlocked by adverts: no coins are taken.
        economy::PlayClick();
        Unlock();
        Wear();
    } else {
        economy::SetText(adCount.Get(), fmt::format("{0}/2", AdCount));
    }
}

// Grants the outfit outright, leaving coins and AdCount alone. The daily reward gets here through
// BuyShirtJeansOnReward.
void CostumeUI::BuyOutfitReward() {
    if (!outfitDetails) return;
    economy::PlayClick();
    Unlock();
    if (outfitDetails->costumeCategory == CostumeCategory::ShirtJeans) Wear();
    Show(Selected.Get(), true);
    Show(Use.Get(), false);
}

void CostumeUI::UseBtnClick() {
    if (!Unlocked()) return;
    economy::PlayClick();
    economy::SendDesign("MainMenu:Customization:" + RemoveSpecialCharacters(outfitDetails->OutfitName) + ":UseBtn");
    Wear();
}

// Works for locked outfits too, because selecting only moves the hover mark and the preview and
// leaves the saved index alone.
void CostumeUI::SelectClick() {
    CustomizationHandler* h = CustomizationHandler::Instance();
    if (!h || !outfitDetails) return;
    switch (outfitDetails->costumeCategory) {
        case CostumeCategory::ShirtJeans: h->SelectShirtJeans(OutfitIndex); break;
        case CostumeCategory::Glove: h->SelectGloves(OutfitIndex); break;
        case CostumeCategory::Shoes: h->SelectShoes(OutfitIndex); break;
    }
}

// Each run of other characters becomes a single dash, while spaces stay: "Red & Blue!!" turns into
// "Red - Blue-". A colon in an outfit name is replaced as well, so it can't add a level to the
// colon-separated event name.
std::string CostumeUI::RemoveSpecialCharacters(const std::string& input) {
    static const std::regex special("[^a-zA-Z0-9 ]+");
    return std::regex_replace(input, special, "-");
}

// ---------------------------------------------------------------- handler

void CustomizationHandler::VisitFields(FieldVisitor& v) {
    GenericSingleton::VisitFields(v);
    v("shirtJeans", shirtJeans);
    v("gloves", gloves);
    v("shoes", shoes);
    v("CustomizationPanel", CustomizationPanel);
    v("OnSelectShirtJeans", OnSelectShirtJeans);
    v("OnSelectGloves", OnSelectGloves);
    v("OnSelectShoes", OnSelectShoes);
    v("CustomizationPanelInside", CustomizationPanelInside);
    v("playerObject", playerObject);
}

// Loads the saved details through the lists, so it doesn't depend on the cards themselves being
// enabled.
void CustomizationHandler::OnStart() {
    for (auto* list : {&shirtJeans, &gloves, &shoes})
        for (auto& card : *list)
            if (card && card->outfitDetails) card->outfitDetails->LoadDetails();
}

int CustomizationHandler::WornIndex(CostumeCategory category) {
    switch (category) {
        case CostumeCategory::ShirtJeans: return SaveManager::GetShirtJeansIndex();
        case CostumeCategory::Glove: return SaveManager::GetGlovesIndex();
        case CostumeCategory::Shoes: return SaveManager::GetShoesIndex();
    }
    // Reached only by a value outside the three categories.
    return 0;
}

// Anything other than shirts and gloves reads the shoe list. Null covers both an index out of
// range and an empty slot, so callers need just one test.
CostumeUI* CustomizationHandler::Card(CostumeCategory category, int index) const {
    const auto& list = category == CostumeCategory::ShirtJeans ? shirtJeans
                       : category == CostumeCategory::Glove    ? gloves
                                                               : shoes;
    return index >= 0 && index < static_cast<int>(list.size()) ? list[index].Get() : nullptr;
}

namespace {
// Clears the mark on the whole list before setting one, so at most one card stays marked. An index
// out of range leaves none marked.
void Hover(const std::vector<Ref<CostumeUI>>& list, int index) {
    for (auto& c : list)
        if (c) Show(c->Hover.Get(), false);
    if (index >= 0 && index < static_cast<int>(list.size()) && list[index]) Show(list[index]->Hover.Get(), true);
}
}  // namespace

void CustomizationHandler::SelectShirtJeans(int index) {
    economy::PlayClick();
    Hover(shirtJeans, index);
    // Stays true when the index has no card, so the character is still told to show that index.
    bool material = true;
    if (index >= 0 && index < static_cast<int>(shirtJeans.size()) && shirtJeans[index])
        material = shirtJeans[index]->canChangeInMaterial;
    if (PlayerMainMenu* p = playerObject.Get()) p->SelectShirt(index, material);
}

void CustomizationHandler::SelectGloves(int index) {
    economy::PlayClick();
    Hover(gloves, index);
    if (PlayerMainMenu* p = playerObject.Get()) p->SelectGloves(index);
}

void CustomizationHandler::SelectShoes(int index) {
    economy::PlayClick();
    Hover(shoes, index);
    if (PlayerMainMenu* p = playerObject.Get()) p->SelectShoes(index);
}

// The index has to be saved before this call, because UpdateUI compares against it. The cards are
// redrawn before the event goes out, so listeners find them up to date. Gloves and shoes follow
// the same order.
void CustomizationHandler::UpdateShirt() {
    for (auto& c : shirtJeans)
        if (c) c->UpdateUI();
    OnSelectShirtJeans.Invoke();
}

void CustomizationHandler::UpdateGloves() {
    for (auto& c : gloves)
        if (c) c->UpdateUI();
    OnSelectGloves.Invoke();
}

void CustomizationHandler::UpdateShoes() {
    for (auto& c : shoes)
        if (c) c->UpdateUI();
    OnSelectShoes.Invoke();
}

// Save, redraw, preview, in that order. With gloves 1 and 3 both owned and 1 worn, wearing 3 saves
// 3, redraws card 1 with Use and card 3 with Selected, and then moves the hover mark to card 3.
void CustomizationHandler::WearOutfit(CostumeCategory category, int index) {
    switch (category) {
        case CostumeCategory::ShirtJeans:
            SaveManager::SetShirtJeansIndex(index);
            UpdateShirt();
            SelectShirtJeans(SaveManager::GetShirtJeansIndex());
            break;
        case CostumeCategory::Glove:
            SaveManager::SetGlovesIndex(index);
            UpdateGloves();
            SelectGloves(SaveManager::GetGlovesIndex());
            break;
        case CostumeCategory::Shoes:
            SaveManager::SetShoesIndex(index);
            UpdateShoes();
            SelectShoes(SaveManager::GetShoesIndex());
            break;
    }
}

void CustomizationHandler::BuyShirtJeansOnReward() {
    if (CostumeUI* card = Card(CostumeCategory::ShirtJeans, RewardShirtIndex)) card->BuyOutfitReward();
    else Log::Warning("KX >> No shirt-and-jeans card to grant");
}

void CustomizationHandler::EnableCustomizationPanel() {
    if (AdsManager* ads = AdsManager::Instance()) ads->HideBanner();
    economy::PlayClick();
    if (UIController* ui = UIController::Instance()) {
        Show(ui->MainMenuPanel.Get(), false);
        Show(ui->GameplayPanel.Get(), false);
        Show(ui->CamMainMenu.Get(), false);
        Show(ui->upgradeCostumeParent.Get(), false);
    }
    if (GameController* gc = GameController::Instance(); gc && gc->PlayerCamera)
        Show(gc->PlayerCamera->gameObject, false);
    Show(CustomizationPanel.Get(), true);
    Show(CustomizationPanelInside.Get(), true);
    // Starts from the saved outfit in all three categories, which replaces anything that was tried
    // on but not worn during an earlier visit.
    SelectShirtJeans(SaveManager::GetShirtJeansIndex());
    SelectShoes(SaveManager::GetShoesIndex());
    SelectGloves(SaveManager::GetGlovesIndex());
}

// IsMainMenu decides which view comes back. The menu gets its panel and camera; gameplay gets its
// panel, the player camera and the banner that was hidden on opening. With no UI controller the
// gameplay branch runs, but handles only the banner and the player camera.
void CustomizationHandler::DisableCustomization() {
    UIController* ui = UIController::Instance();
    GameObject* playerCam = nullptr;
    if (GameController* gc = GameController::Instance(); gc && gc->PlayerCamera) playerCam = gc->PlayerCamera->gameObject;
    if (ui && ui->IsMainMenu) {
        Show(ui->MainMenuPanel.Get(), true);
        Show(ui->CamMainMenu.Get(), true);
        Show(ui->GameplayPanel.Get(), false);
        Show(playerCam, false);
    } else {
        if (AdsManager* ads = AdsManager::Instance()) ads->ShowBanner();
        if (ui) {
            Show(ui->MainMenuPanel.Get(), false);
            Show(ui->CamMainMenu.Get(), false);
            Show(ui->GameplayPanel.Get(), true);
        }
        Show(playerCam, true);
    }
    if (ui) Show(ui->upgradeCostumeParent.Get(), true);
    Show(CustomizationPanelInside.Get(), false);
    Show(CustomizationPanel.Get(), false);
}

// The strings are separate from the C++ names, so renaming a method doesn't change the name it is
// registered under.
ENGINE_REGISTER_TYPE(CostumeUI)
    .Method("BuyBtnClick", &CostumeUI::BuyBtnClick)
    .Method("AdBtnClick", &CostumeUI::AdBtnClick)
    .Method("CostumeReward", &CostumeUI::CostumeReward)
    .Method("BuyOutfitReward", &CostumeUI::BuyOutfitReward)
    .Method("UseBtnClick", &CostumeUI::UseBtnClick)
    .Method("SelectClick", &CostumeUI::SelectClick)
    .Method("UpdateUI", &CostumeUI::UpdateUI)
    .Method("CheckForCoins", &CostumeUI::CheckForCoins);

ENGINE_REGISTER_TYPE(CustomizationHandler)
    .Method("EnableCustomizationPanel", &CustomizationHandler::EnableCustomizationPanel)
    .Method("DisableCustomization", &CustomizationHandler::DisableCustomization)
    .Method("SelectShirtJeans", &CustomizationHandler::SelectShirtJeans)
    .Method("SelectGloves", &CustomizationHandler::SelectGloves)
    .Method("SelectShoes", &CustomizationHandler::SelectShoes)
    .Method("UpdateShirt", &CustomizationHandler::UpdateShirt)
    .Method("UpdateGloves", &CustomizationHandler::UpdateGloves)
    .Method("UpdateShoes", &CustomizationHandler::UpdateShoes)
    .Method("BuyShirtJeansOnReward", &CustomizationHandler::BuyShirtJeansOnReward);

}  // namespace game

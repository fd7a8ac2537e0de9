// Outfits: cards bought with coins or unlocked by two adverts (or skip-its), worn with
// "use", previewed on the menu character; the analytics name; the shipped outfit data.
#include "EconomyFixture.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "game/core/SaveManager.h"
#include "game/economy/CustomizationHandler.h"
#include "game/economy/PlayerMainMenu.h"

using namespace engine;
using namespace game;

namespace {

// Builds a small customization panel by hand, with three shirts and two gloves and no shoes, on
// top of the wallet and advert router of EconomyTest. Prices and names are therefore fixed here
// and do not move with the shipped data.
class OutfitsTest : public EconomyTest {
protected:
    // The asset database takes ownership and the returned pointer only refers to the asset. The
    // asset key has "Test" in front, while the saved unlock uses the plain outfit name: "Classic"
    // is registered as TestClassic and stored under ClassicOutfitUnlocked.
    OutfitBoostSO* Outfit(const std::string& name, int cost, CostumeCategory c, bool byDefault = false) {
        auto o = std::make_unique<OutfitBoostSO>();
        o->OutfitName = name;
        o->Cost = cost;
        o->costumeCategory = c;
        o->IsUnlockedByDefault = byDefault;
        return static_cast<OutfitBoostSO*>(AssetDatabase::Get().Add("Test" + name, std::move(o)));
    }
    // The card and its markers are created inactive, so a marker that a test later finds active
    // was switched on by the economy code and not by this setup.
    CostumeUI* Card(GameObject* panel, OutfitBoostSO* o, int index) {
        GameObject* go = Child(panel, "Card" + std::to_string(index), false);
        auto* c = go->AddComponent<CostumeUI>();
        c->OutfitIndex = index;
        c->outfitDetails = o;
        c->Selected = Child(go, "Selected", false);
        c->Hover = Child(go, "Hover", false);
        c->Use = Child(go, "Use", false);
        c->AdBtn = Child(go, "Ad", false);
        c->BuyBtn = Child(go, "Buy", false);
        c->LockedIcon = Child(go, "Lock", false);
        c->outfitCost = Label(go, "Cost");
        c->adCount = Label(go, "AdCount");
        return c;
    }
    void SetUpPanel(int coins, int skipIts) {
        Wallet(coins, skipIts);
        GameObject* go = Make("Customization");
        // Kept inactive until the lists are filled, because the handler's start hook loads the
        // outfits from them and would find them empty.
        go->SetActive(false);
        h = go->AddComponent<CustomizationHandler>();
        GameObject* panel = Child(go, "Panel", false);
        h->CustomizationPanel = panel;
        // Card 0 is free and owned by default; the others cost 500 and 1200, so one balance can
        // cover the first and not the second. The slash and exclamation mark in the second name
        // are there for the analytics name check.
        shirts = {Card(panel, Outfit("Classic", 0, CostumeCategory::ShirtJeans, true), 0),
                  Card(panel, Outfit("Red/Blue Tee!", 500, CostumeCategory::ShirtJeans), 1),
                  Card(panel, Outfit("Trail", 1200, CostumeCategory::ShirtJeans), 2)};
        gloveCards = {Card(panel, Outfit("Bare", 0, CostumeCategory::Glove, true), 0),
                      Card(panel, Outfit("Grip", 400, CostumeCategory::Glove), 1)};
        for (auto* c : shirts) h->shirtJeans.emplace_back(c);
        for (auto* c : gloveCards) h->gloves.emplace_back(c);
        // Attached before the handler starts, so an event raised during the start would be counted
        // too. The tests expect exactly 1 after the first purchase, which means that the start
        // must raise none.
        h->OnSelectShirtJeans.AddListener([this] { ++shirtEvents; });
        go->SetActive(true);
        Frame();  // the handler loads every outfit at its start
        // The panel and cards are shown after the handler's frame, so the cards come up with their
        // outfits' saved state already loaded.
        panel->SetActive(true);
        for (auto* c : shirts) c->gameObject->SetActive(true);
        for (auto* c : gloveCards) c->gameObject->SetActive(true);
    }
    // These point at objects that belong to the scene; the fixture does not delete them. They are
    // unset until SetUpPanel has run.
    CustomizationHandler* h = nullptr;
    std::vector<CostumeUI*> shirts, gloveCards;
    int shirtEvents = 0;
};

}  // namespace

// With 450 coins the 500-coin shirt is out of reach and offers adverts, while the 400-coin glove
// offers its buy button.
TEST_F(OutfitsTest, ANewPlayerWearsCardZeroAndALockedCardOffersWhatTheBalanceAllows) {
    SetUpPanel(450, 0);
    EXPECT_TRUE(shirts[0]->Selected->ActiveSelf());
    EXPECT_FALSE(shirts[0]->LockedIcon->ActiveSelf());
    EXPECT_EQ(Prefs::GetInt("ClassicOutfitUnlocked"), 1) << "unlocked by default is stored";
    EXPECT_TRUE(shirts[1]->LockedIcon->ActiveSelf());
    EXPECT_EQ(shirts[1]->outfitCost->text, "500");
    EXPECT_TRUE(shirts[1]->AdBtn->ActiveSelf());
    EXPECT_EQ(shirts[1]->adCount->text, "0/2");
    EXPECT_TRUE(gloveCards[1]->BuyBtn->ActiveSelf()) << "450 covers 400";
    // The cards follow the wallet.
    wallet->AddCoins(50);
    // 450 + 50 is exactly the price of 500, so a balance equal to the price must be enough. No
    // panel is reopened: the wallet's coin event alone has to repaint the card.
    EXPECT_TRUE(shirts[1]->BuyBtn->ActiveSelf());
    EXPECT_FALSE(shirts[1]->AdBtn->ActiveSelf());
}

// A purchase does four things in one press: it takes 500 of the 800 coins, stores the unlock,
// saves the index as worn and raises the shirt event once.
TEST_F(OutfitsTest, BuyingWithCoinsTakesThePriceOnceStoresTheUnlockAndWearsIt) {
    SetUpPanel(800, 0);
    shirts[1]->BuyBtnClick();
    EXPECT_EQ(wallet->totalCoins, 300);
    EXPECT_EQ(Prefs::GetInt("Red/Blue Tee!OutfitUnlocked"), 1);
    EXPECT_EQ(SaveManager::GetShirtJeansIndex(), 1);
    EXPECT_EQ(shirtEvents, 1);
    EXPECT_TRUE(shirts[1]->Selected->ActiveSelf());
    EXPECT_FALSE(shirts[0]->Selected->ActiveSelf());
    // The card worn before is still owned, so it goes back to offering "use".
    EXPECT_TRUE(shirts[0]->Use->ActiveSelf());
    // A second press (double click) takes nothing more.
    shirts[1]->BuyBtnClick();
    EXPECT_EQ(wallet->totalCoins, 300);
    // A stale buy button on a card the balance no longer covers sells nothing.
    shirts[2]->BuyBtnClick();
    EXPECT_EQ(wallet->totalCoins, 300);
    EXPECT_EQ(Prefs::GetInt("TrailOutfitUnlocked"), 0);
    // 300 coins do not reach 1200, so the press leaves the card offering the advert.
    EXPECT_TRUE(shirts[2]->AdBtn->ActiveSelf());
}

// AdBtnClick registers the card with the router and AdvertPaysOut then delivers the reward, so the
// two calls form one advert. Two such rounds are needed to unlock.
TEST_F(OutfitsTest, TwoAdvertsUnlockWithoutTakingCoinsAndLateRewardsCountForNothing) {
    SetUpPanel(300, 0);
    shirts[1]->AdBtnClick();
    EXPECT_EQ(router->currentObjectInAd.Get(), shirts[1]) << "the router remembers the card";
    AdvertPaysOut(RewardedTypes::CostumeReward);
    EXPECT_EQ(shirts[1]->adCount->text, "1/2");
    EXPECT_TRUE(shirts[1]->LockedIcon->ActiveSelf());
    // The panel closes before the second reward arrives: the card still gets it.
    h->CustomizationPanel->SetActive(false);
    shirts[1]->AdBtnClick();
    AdvertPaysOut(RewardedTypes::CostumeReward);
    EXPECT_EQ(Prefs::GetInt("Red/Blue Tee!OutfitUnlocked"), 1);
    EXPECT_EQ(SaveManager::GetShirtJeansIndex(), 1);
    EXPECT_EQ(wallet->totalCoins, 300) << "an advert unlock never charges coins";
    // ActiveSelf reads the marker's own flag, so it is true here even though the panel above it is
    // hidden.
    EXPECT_TRUE(shirts[1]->Selected->ActiveSelf());
    // A reward for the owned card changes nothing.
    shirts[1]->CostumeReward();
    // CostumeReward is called directly, past the router, to show that the card itself ignores it:
    // the count stays at the 2 that unlocked the outfit.
    EXPECT_EQ(shirts[1]->AdCount, 2);
}

// While the wallet holds a skip-it, the same button spends one and counts it as a watched advert
// at once, with no payout call. Three skip-its go 3, 2, 1 and the second press unlocks the glove.
TEST_F(OutfitsTest, SkipItsTakeThePlaceOfTheAdverts) {
    SetUpPanel(0, 3);
    gloveCards[1]->AdBtnClick();
    EXPECT_EQ(wallet->totalSkipIts, 2);
    EXPECT_EQ(gloveCards[1]->adCount->text, "1/2");
    gloveCards[1]->AdBtnClick();
    EXPECT_EQ(wallet->totalSkipIts, 1);
    // The second skip-it not only unlocks the glove but also puts it on.
    EXPECT_EQ(SaveManager::GetGlovesIndex(), 1);
    gloveCards[1]->AdBtnClick();  // owned now: no skip-it spent
    EXPECT_EQ(wallet->totalSkipIts, 1);
}

TEST_F(OutfitsTest, UseWearsAnOwnedOutfitAndSendsItsCleanedName) {
    SetUpPanel(800, 0);
    shirts[1]->BuyBtnClick();
    shirts[0]->UseBtnClick();
    EXPECT_EQ(SaveManager::GetShirtJeansIndex(), 0);
    // One event came from the purchase and one from the "use" press.
    EXPECT_EQ(shirtEvents, 2);
    shirts[1]->UseBtnClick();
    EXPECT_TRUE(Sent("MainMenu:Customization:Red-Blue Tee-:UseBtn"));
    shirts[2]->UseBtnClick();  // locked: not worn
    // Still 1 from the "use" press on the second card; the press on the locked third card left the
    // saved index alone.
    EXPECT_EQ(SaveManager::GetShirtJeansIndex(), 1);
    // Letters, digits and spaces stay, and a run of other characters becomes a single dash, so
    // "a//b..c" gives "a-b-c". In UTF-8 each accented letter is two bytes outside the plain
    // letters, and the pair also shrinks to one dash. The first entry names the pair type that the
    // other entries take on.
    for (auto [in, out] : {std::pair{"Red/Blue Tee!", "Red-Blue Tee-"}, {"a//b..c", "a-b-c"}, {"Plain 7", "Plain 7"},
                           {"", ""}, {"Été", "-t-"}})
        EXPECT_EQ(CostumeUI::RemoveSpecialCharacters(in), out) << in;
}

// Previewing changes what the menu character shows, while the saved index stays the truth about
// what is worn. The test follows both through a preview and back.
TEST_F(OutfitsTest, PreviewsDressTheMenuCharacterWithoutChangingWhatIsWorn) {
    SetUpPanel(0, 0);
    // The database owns each material. The pointers are kept so that the checks can tell exactly
    // which one a renderer holds.
    auto mat = [](const char* name) {
        return static_cast<Material*>(AssetDatabase::Get().Add(name, std::make_unique<Material>()));
    };
    std::vector<Ref<Material>> shirtsM{mat("S0"), mat("S1"), mat("S2")}, glovesM{mat("G0"), mat("G1")};
    SaveManager::SetGlovesIndex(7);  // out of range: shown as the last, kept as stored
    GameObject* go = Make("MenuCharacter");
    // Inactive while it is wired, so the menu character's start already sees its materials,
    // renderers and outfit objects.
    go->SetActive(false);
    auto* body = Child(go, "Body")->AddComponent<SkinnedMeshRenderer>();
    auto* hands = Child(go, "Hands")->AddComponent<SkinnedMeshRenderer>();
    GameObject* hat = Child(go, "Hat");
    auto* menu = go->AddComponent<PlayerMainMenu>();
    menu->shirtJeans = shirtsM;
    menu->gloves = glovesM;
    menu->shirtJeansItems = {Ref<Renderer>(body)};
    menu->gloveItems = hands;
    menu->outfitObjectsAll = {Ref<GameObject>(hat)};
    // One entry for each shirt index. Entry 2 alone lists the hat, so shirt 2 must show it and
    // shirts 0 and 1 must hide it; outfitObjectsAll names the objects that such a switch covers.
    menu->playerOutfits = {PlayerOutfit{}, PlayerOutfit{}, PlayerOutfit{{Ref<GameObject>(hat)}}};
    h->playerObject = menu;
    go->SetActive(true);
    Frame();
    EXPECT_EQ(body->GetMaterial(), shirtsM[0].Get());
    // Saved index 7 with two glove materials falls back to the last one, index 1.
    EXPECT_EQ(hands->GetMaterial(), glovesM[1].Get());
    // The hat was created active, so this proves that the character hid it for shirt 0 at its
    // start.
    EXPECT_FALSE(hat->ActiveSelf());
    EXPECT_EQ(Prefs::GetInt("GlovesIndex"), 7);

    // Moves the hover marker to card 2 and dresses the character, but saves nothing and unlocks
    // nothing.
    h->SelectShirtJeans(2);  // a locked card previews too
    EXPECT_EQ(body->GetMaterial(), shirtsM[2].Get());
    EXPECT_TRUE(hat->ActiveSelf());
    EXPECT_TRUE(shirts[2]->Hover->ActiveSelf());
    EXPECT_FALSE(shirts[0]->Hover->ActiveSelf());
    EXPECT_EQ(SaveManager::GetShirtJeansIndex(), 0);
    // The next outfit event puts the worn outfit back.
    h->UpdateShoes();
    // It was a shoe update that brought the shirt back: the character is dressed again from all
    // its saved indexes, not just from the category that changed.
    EXPECT_EQ(body->GetMaterial(), shirtsM[0].Get());
    EXPECT_FALSE(hat->ActiveSelf());
}

// Pick-ups: the 1.7 s ring and its cancel, the payment (skip-it first, else an advert for
// this pick-up), the 5 s return, and the pick-ups shown only when the remote switch allows.
#include "PowerUpsFixture.h"
#include "game/core/SoundManager.h"
#include "game/core/SoundsSO.h"
#include "game/mechanics/Powerup.h"
#include "engine/audio/AudioSource.h"
#include "engine/serialize/AssetDatabase.h"

using namespace engine;
using namespace game;

namespace {
// Drives pick-ups by hand: a test calls the enter and exit handlers with the live player's
// capsule, advances the clock, then checks the mesh and trigger, the saved skip-its, the advert
// asked for and the effect on the player. The waits sit just either side of the two timers under
// test, 1.7 s for the ring and 5 s for the return, so changing either timer means moving them. One
// test also builds a sound manager to see which clips the steps play.
class PickupTest : public PowerUpsTest {
protected:
    // Builds a pick-up with its ring hidden and its trigger and mesh on. The trigger, mesh, ring
    // and image must all be set before the first contact, as the tests read every one of them.
    Powerup* MakePickup(PowerupType type, const std::string& name = "Pickup") {
        GameObject* go = Make(name);
        go->transform->SetPosition({40, 0, 40});  // away from the player: contacts are made by hand
        auto* trigger = go->AddComponent<BoxCollider>();
        trigger->SetIsTrigger(true);
        auto* p = go->AddComponent<Powerup>();
        p->powerup = type;
        p->triggerDetection = trigger;
        p->allMesh = Child(go, "Mesh");
        p->fillParent = Child(go, "Ring", false);
        p->fillerImage = p->fillParent->AddComponent<ui::Image>();
        return p;
    }
    Collider* PlayerCollider() { return gc->currentPlayer->GetComponent<CapsuleCollider>(); }
    // Needs both the mesh and the trigger on. A false result therefore means at least one is off,
    // not necessarily both.
    bool Shown(Powerup* p) { return p->allMesh->ActiveSelf() && p->triggerDetection->enabled(); }
};
}  // namespace

TEST_F(PickupTest, TheRingFillsOverTheCountdownAndSteppingOutCancelsIt) {
    Powerup* p = MakePickup(PowerupType::SpeedBooster);
    SetSkipIts(3);
    p->OnTriggerEnter(PlayerCollider());
    EXPECT_TRUE(p->CountdownStarted);
    EXPECT_TRUE(p->fillParent->ActiveSelf());
    Run(1.0f);
    // 1.0 s of 1.7 s is a fill of about 0.588; the tolerance of 0.03 allows about 0.05 s of
    // stepping error.
    EXPECT_NEAR(p->fillerImage->fillAmount, 1.0f / 1.7f, 0.03f);
    p->OnTriggerExit(PlayerCollider());
    EXPECT_FALSE(p->CountdownStarted);
    EXPECT_FLOAT_EQ(p->fillerImage->fillAmount, 0.0f);
    EXPECT_FALSE(p->fillParent->ActiveSelf());
    // Longer than the 0.7 s that was left, so a countdown that survived the exit would have
    // granted by now.
    Run(2.0f);
    EXPECT_FALSE(Booster()->canSprint) << "nothing after a cancel";
    EXPECT_EQ(SaveManager::GetSkipIts(), 3);

    // In again: a fresh 1.7 s, not the remaining 0.7.
    p->OnTriggerEnter(PlayerCollider());
    // A resumed countdown would end after 0.7 s, so still being shown at 1.0 s proves the restart;
    // 1.75 s in all then passes the full 1.7 s.
    Run(1.0f);
    EXPECT_TRUE(Shown(p));
    Run(0.75f);
    EXPECT_FALSE(Shown(p));
    EXPECT_TRUE(Booster()->canSprint);
}

TEST_F(PickupTest, ASkipItGrantsAtOnceAndThePickupReturnsFiveSecondsLater) {
    Powerup* p = MakePickup(PowerupType::SpeedBooster);
    SetSkipIts(3);
    p->OnTriggerEnter(PlayerCollider());
    Run(1.75f);
    EXPECT_TRUE(Booster()->canSprint);
    EXPECT_EQ(SaveManager::GetSkipIts(), 2);
    EXPECT_TRUE(analytics->WasSent("design:Gameplay:PowerUP:SpeedBooster:SkipIt"));
    EXPECT_FALSE(Shown(p));
    // Counted from the contact, the ring ends at 1.7 s and the return is due at 6.7 s. The checks
    // fall at 6.55 s and 6.85 s.
    Run(4.8f);
    EXPECT_FALSE(Shown(p));
    Run(0.3f);
    EXPECT_TRUE(Shown(p));
    EXPECT_FALSE(p->fillParent->ActiveSelf());
}

TEST_F(PickupTest, WithoutSkipItsTheAdvertPaysForThisPickup) {
    LoadAll();
    // A second pick-up of the same type shows that the advert is tied to the one touched, not to
    // the type.
    Powerup* other = MakePickup(PowerupType::PogoStick, "Other");
    Powerup* p = MakePickup(PowerupType::PogoStick);
    SetSkipIts(0);
    p->OnTriggerEnter(PlayerCollider());
    Run(1.75f);
    EXPECT_TRUE(analytics->WasSent("design:Gameplay:PowerUP:PogoStick:AD"));
    EXPECT_EQ(ads->rewardType, RewardedTypes::PowerupPogostick);
    EXPECT_EQ(mc->currentObjectInAd.Get(), p);
    EXPECT_FALSE(Shown(p));
    EXPECT_EQ(Player()->playerState, PlayerState::Normal) << "not before the advert has paid";
    CloseAdvert(true);
    // The grant comes some steps after the advert closes, so the test polls for up to 3 s instead
    // of assuming a fixed delay.
    ASSERT_TRUE(StepUntil([&] { return Player()->playerState == PlayerState::PogoStick; }, 3.0f));
    EXPECT_TRUE(Shown(other));
    // The return is timed from the payout: still hidden 4.5 s after the grant, back by 5.2 s.
    Steps(4.5f);
    EXPECT_FALSE(Shown(p));
    Steps(0.7f);
    EXPECT_TRUE(Shown(p));
}

TEST_F(PickupTest, APickupWhoseAdvertDoesNotPayComesBack) {
    Powerup* p = MakePickup(PowerupType::SpeedBooster);
    SetSkipIts(0);  // and no advert loaded
    p->OnTriggerEnter(PlayerCollider());
    Run(1.75f);
    // The request is recorded even though no advert can run, so the pick-up hides first and has to
    // come back without a grant.
    EXPECT_EQ(ads->rewardType, RewardedTypes::PowerupBooster);
    EXPECT_FALSE(Shown(p));
    Run(5.1f);
    EXPECT_TRUE(Shown(p));
    EXPECT_FALSE(Booster()->canSprint);
}

TEST_F(PickupTest, AJetpackPickupWithNowhereToFlyTakesNoPayment) {
    Powerup* p = MakePickup(PowerupType::Jetpack);
    SetSkipIts(1);
    SaveManager::SetMilestone(1);  // no jetpack points in milestone 1
    p->OnTriggerEnter(PlayerCollider());
    Run(1.75f);
    EXPECT_FALSE(Shown(p));
    EXPECT_EQ(SaveManager::GetSkipIts(), 1);
    EXPECT_EQ(ads->rewardType, RewardedTypes::None);
    EXPECT_FALSE(OnPlayer<ThirdPersonInput>()->lockAllInput);
    // A refused flight still hides the pick-up for the usual 5 s; only the payment is skipped.
    Run(5.1f);
    EXPECT_TRUE(Shown(p));

    // Where there is a point, the same pick-up flies there.
    SaveManager::SetMilestone(0);
    p->OnTriggerEnter(PlayerCollider());
    Run(1.75f);
    EXPECT_EQ(SaveManager::GetSkipIts(), 0);
    // The ring ended 0.05 s earlier, so this is 2.65 s into the flight, just past its arrival at
    // 2.5 s.
    Run(2.6f);
    EXPECT_LT(math::Distance(gc->currentPlayer->transform->Position(), points[0]->Position()), 0.3f);
}

TEST_F(PickupTest, ADisabledPickupStopsItsCountdownAndDoesNotComeBack) {
    Powerup* p = MakePickup(PowerupType::SpeedBooster);
    SetSkipIts(1);
    p->OnTriggerEnter(PlayerCollider());
    Run(0.5f);
    p->SetEnabled(false);
    EXPECT_FALSE(p->CountdownStarted);
    // Only 1.2 s of the ring was left, so 2 s would expose a countdown still running. The one
    // skip-it is still there for the second contact.
    Run(2.0f);
    EXPECT_FALSE(Booster()->canSprint);
    p->SetEnabled(true);
    p->OnTriggerEnter(PlayerCollider());
    Run(1.75f);
    // Switched off while it waits to return, after the grant, so the pending 5 s timer runs out on
    // an inactive object.
    p->gameObject->SetActive(false);
    Run(6.0f);
    EXPECT_FALSE(p->allMesh->ActiveSelf()) << "the return skips a pick-up switched off meanwhile";
}

TEST_F(PickupTest, PickupsShowOnlyWhenTheRemoteSwitchAllows) {
    Powerup* a = MakePickup(PowerupType::SpeedBooster, "A");
    Powerup* b = MakePickup(PowerupType::PogoStick, "B");
    gc->powerups = {Ref<GameObject>(a->gameObject), Ref<GameObject>(b->gameObject)};
    // Only exactly 1 shows them. Going 0, 1, 2 also checks that pick-ups already shown are hidden
    // again.
    for (int flag : {0, 1, 2}) {
        SaveManager::SetCanActivatePowerups(flag);
        gc->PowerupsToggle();
        EXPECT_EQ(a->gameObject->ActiveSelf(), flag == 1) << flag;
        EXPECT_EQ(b->gameObject->ActiveSelf(), flag == 1) << flag;
    }
}

TEST_F(PickupTest, EachStepPlaysItsSound) {
    // The clips have to exist before the lookups by id below can find them.
    SoundsSO::SynthesiseGameClips();
    auto table = std::make_unique<SoundsSO>();
    auto& db = AssetDatabase::Get();
    auto clip = [&db](const char* id) { return Ref<AudioClip>(dynamic_cast<AudioClip*>(db.FindLoaded(id))); };
    table->PowerCollect = clip("PowerCollect");
    table->PowerupSound = clip("PowerupSound");
    table->ShieldSound = clip("ShieldSound");
    table->PowerupEndSound = clip("PowerupEndSound");
    ASSERT_TRUE(table->ShieldSound && table->PowerupEndSound);
    // Taken before the move, which leaves the unique pointer empty.
    auto* t = table.get();
    db.Add("PowerUpTestSounds", std::move(table));
    GameObject* go = Make("Sounds");
    // Kept inactive until the table and all three sources are set, so the manager does not start
    // half wired.
    go->SetActive(false);
    auto* sm = go->AddComponent<SoundManager>();
    sm->Sounds = Ref<SoundsSO>(t);
    for (auto* src : {&sm->_BGAudioSource, &sm->_FGAudioSource, &sm->_VOAudioSource}) {
        auto* a = Make("Source")->AddComponent<AudioSource>();
        a->playOnAwake = false;
        *src = Ref<AudioSource>(a);
    }
    go->SetActive(true);

    Powerup* p = MakePickup(PowerupType::SpeedBooster);
    SetSkipIts(1);
    p->OnTriggerEnter(PlayerCollider());
    Run(1.75f);
    ui->ShieldBooster();
    // Outlasts the 20 s shield, so its end sound is in the list too. The check looks for presence
    // only, not order.
    Run(20.1f);
    const auto& played = SoundManager::PlayedSounds();
    for (const char* id : {"PowerCollect", "PowerupSound", "ShieldSound", "PowerupEndSound"})
        EXPECT_TRUE(std::find(played.begin(), played.end(), id) != played.end()) << id;
}

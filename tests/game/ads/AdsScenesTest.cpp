// The adverts in the shipped scenes: the ads manager of the start-up scene, the badge and
// the reward router of the game scene, the interstitial schedule and the automatic
// interstitial over the menu, and a revive paid by a rewarded advert.
#include "support/EngineFixture.h"
#include "engine/application/Application.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Screen.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/core/SoundsSO.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/services/AdsManager.h"
#include "game/services/AutoAdHandler.h"
#include "game/services/EventManager.h"
#include "game/services/MonetizationController.h"
#include "game/ui/NotificationCanvas.h"
#include "game/ui/UIController.h"
#include "sdk/ads/AdOverlay.h"
#include "sdk/ads/MobileAds.h"
#include "sdk/analytics/Services.h"
#include "sdk/consent/ConsentInformation.h"
#include <functional>

using namespace engine;
using namespace game;

namespace {

// Each test boots the shipped start-up scene on in-memory preferences, then drives simulated
// frames until the state it wants appears. Clicks go in as injected mouse input, so they pass
// through the same raycast a player's would, while the advert's own close button is pressed
// directly. Paid impressions arrive through a hook on the manager's static services and collect in
// a list. Because that hook and several switches are global, whatever set-up changes has to be put
// back in tear-down.
class AdsScenesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Prefs::OpenInMemory();
        Screen::SetSize(1280, 720);
        Application::ResetSettings();
        SoundsSO::SynthesiseGameClips();
        // Static members outlive the scene and the test, so a delay flag left set by an earlier
        // test would carry into this one.
        AdsManager::isStartI_AD_Dealy = AdsManager::isStartR_AD_Dealy = false;
        AdsManager::services = {};
        // Keeps only the ad unit and the type number; the tests below expect 3 for an interstitial
        // and 1 for a rewarded advert. The lambda holds this, so it must not outlive the fixture.
        AdsManager::services.paidImpression = [this](const std::string&, const sdk::ads::AdValue&,
                                                     const std::string& unit, int type) {
            paid.emplace_back(unit, type);
        };
        ASSERT_TRUE(SceneManager::SetBuildListFile(std::string(SKYCLIMB_ASSET_DIR) + "/build.json"));
        SceneManager::SetWaitForParse(true);
        // The start-up driver waits on consent and analytics answers; answered within the
        // frame, the boot takes the same frames however busy the machine is.
        sdk::consent::ConsentInformation::SetWaitForAnswers(true);
        sdk::analytics::SetWaitForAnswers(true);
    }
    void TearDown() override {
        sdk::consent::ConsentInformation::SetWaitForAnswers(false);
        sdk::analytics::SetWaitForAnswers(false);
        SceneManager::SetWaitForParse(false);
        Input::ClearInjected();
        // A test that stops while an advert is open leaves time at zero and the sound paused, and
        // both settings are global.
        Time::SetTimeScale(1.0f);
        AudioListener::SetPaused(false);
        EngineTest::TearDown();
        // Cleared after the engine has shut down, so the hook still works during that shutdown,
        // and before the fixture it points to is destroyed.
        AdsManager::services = {};
        Application::ResetSettings();
        Prefs::Close();
    }

    // The start-up scene on the given network settings; its driver starts the services
    // and loads the game scene behind the loading screen.
    void Boot(const sdk::ads::AdSettings& settings = sdk::ads::AdSettings()) {
        sdk::ads::MobileAds::UseSettings(settings);  // not the data folder's file
        ASSERT_TRUE(SceneManager::LoadScene(0));
        Frame();
        ASSERT_NE(NotificationCanvas::Instance(), nullptr);
        // The UI controller belongs to the game scene, so its appearance tells that the start-up
        // scene has handed over.
        ASSERT_TRUE(RunUntil([] { return UIController::Instance() != nullptr; }, 15.0f));
        Run(0.5f);
    }
    // Waiting for the advert network after every frame ties its answers to a frame count instead
    // of to the speed of the machine.
    void Step() {
        Frame();
        sdk::ads::MobileAds::WaitUntilIdle();
    }
    // The limit is in simulated time at 60 frames a second, so 1 second allows about 60 steps. The
    // condition is tested before each step, so one that already holds costs no frame, and once
    // more at the end, so one met by the last step still counts.
    bool RunUntil(const std::function<bool()>& done, float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60.0f) {
            if (done()) return true;
            Step();
        }
        return done();
    }
    // The path is relative to the HUD root. The result is null both when the HUD is not loaded and
    // when the path does not exist.
    GameObject* Find(const std::string& path) {
        GameObject* root = engine->FindObject("HUD");
        Transform* t = root ? root->transform->Find(path) : nullptr;
        return t ? t->gameObject : nullptr;
    }
    // A press and release at the middle of the object, which must be what is on top there.
    void Press(const std::string& path) {
        GameObject* go = Find(path);
        ASSERT_TRUE(go && go->ActiveInHierarchy()) << path;
        Vector2 at = go->GetComponent<ui::RectTransform>()->ScreenCenter();
        ui::Graphic* hit = ui::UiSystem::Get()->Raycast(at);
        bool onIt = false;
        // The raycast may return a label or an icon inside the button, so the walk goes up through
        // the parents until it meets the wanted object.
        for (Transform* t = hit ? hit->transform : nullptr; t && !onIt; t = t->Parent()) onIt = t == go->transform;
        ASSERT_TRUE(onIt) << path << " is covered by " << (hit ? hit->gameObject->name : std::string("nothing"));
        Input::InjectMousePosition(at);
        Input::InjectMouseButton(0, true);
        Frame();
        // The release needs a frame of its own; sent in the same frame as the press, the two would
        // not be seen as separate states.
        Input::InjectMouseButton(0, false);
        Frame();
    }
    void PressClose() {
        sdk::ads::AdOverlay* o = sdk::ads::AdOverlay::Current();
        ASSERT_NE(o, nullptr);
        Transform* close = o->transform->Find("Close");
        ASSERT_TRUE(close && close->gameObject->ActiveInHierarchy());
        close->gameObject->GetComponent<ui::Button>()->Press();
    }
    // Gives false while there is no event manager yet, so it can be polled from the first frames
    // of the boot.
    bool Sent(const std::string& e) const { return EventManager::Instance() && EventManager::Instance()->WasSent(e); }

    std::vector<std::pair<std::string, int>> paid;
};

TEST_F(AdsScenesTest, TheManagerLivesInTheStartUpSceneAndTheGameSceneHasTheBadgeAndTheRouter) {
    Boot();
    AdsManager* ads = AdsManager::Instance();
    ASSERT_NE(ads, nullptr);
    EXPECT_TRUE(ads->dontDestroyOnLoad);
    EXPECT_EQ(ads->gameObject->GetScene(), engine->PersistentScene()) << "survives the change to the game scene";
    EXPECT_FALSE(ads->initializeOnStart) << "the start-up driver starts the network";
    EXPECT_TRUE(Sent("design:Mediation:Admob:Initialized"));
    EXPECT_EQ(ads->notifyWhenSecondsLeft, 10);
    for (const std::string* unit : {&ads->iAdUnit, &ads->backfillIAdUnit, &ads->rAdUnit, &ads->aoaAdUnit,
                                    &ads->bannerAdUnit})
        EXPECT_FALSE(unit->empty());

    auto* handler = engine->FindObjectOfType<AutoAdHandler>();
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(handler->AdCounter && handler->AdCounterText);
    EXPECT_FALSE(handler->AdCounter->ActiveSelf());
    // The scene's own reference and the path lead to the same object, which lets the next test
    // find the badge by path.
    EXPECT_EQ(handler->AdCounter.Get(), Find("AutoAd/AdCounter"));
    // A count of exactly one shows that the scene object subscribed, and did so once; a second
    // subscription would run its handler twice per event.
    EXPECT_EQ(ads->OnCountdownStarted.Count(), 1u);
    EXPECT_EQ(ads->OnTimerReset.Count(), 1u);
    ASSERT_NE(MonetizationController::Instance(), nullptr);
    EXPECT_EQ(ads->OnUserEarnedReward.Count(), 1u);
    EXPECT_EQ(ads->OnAdStarted.Count(), 1u) << "the game controller's freeze";
}

TEST_F(AdsScenesTest, TheInterstitialLoadsOnScheduleAndTheAutomaticOneCountsDownOverTheMenu) {
    // Loads the scene itself instead of calling Boot, which would run past the two events whose
    // times are measured here.
    ASSERT_TRUE(SceneManager::LoadScene(0));
    sdk::ads::MobileAds::UseSettings(sdk::ads::AdSettings());
    // Minus one means not seen yet, so each time is taken once, on the first frame its event shows
    // up.
    float init = -1, request = -1;
    Frame();
    ASSERT_TRUE(RunUntil([&] {
        if (init < 0 && Sent("design:Mediation:Admob:Initialized")) init = Time::Elapsed();
        if (request < 0 && Sent("design:Admob:iAD:Request")) request = Time::Elapsed();
        return request >= 0;
    }, 15.0f));
    EXPECT_NEAR(request - init, 3.0f, 0.05f);

    AdsManager* ads = AdsManager::Instance();
    ASSERT_TRUE(RunUntil([] { return UIController::Instance() != nullptr; }, 10.0f));  // the game scene
    GameObject* badge = Find("AutoAd/AdCounter");
    ASSERT_NE(badge, nullptr);
    // The badge is due when 10 of the timer's 60 seconds are left, about 50 seconds into a period,
    // so 70 leaves room.
    ASSERT_TRUE(RunUntil([&] { return badge->ActiveInHierarchy(); }, 70.0f));
    EXPECT_NEAR(ads->remaining, 10.0f, 0.05f);
    EXPECT_EQ(Find("AutoAd/AdCounter/Value")->GetComponent<ui::Text>()->text, "AD in: 00:10");
    const float shownAt = Time::Elapsed();
    ASSERT_TRUE(RunUntil([] { return sdk::ads::AdOverlay::Current() != nullptr; }, 15.0f));
    // Eleven and not ten, because the label shows each value from 10 down to 0 for one second.
    EXPECT_NEAR(Time::Elapsed() - shownAt, 11.0f, 0.1f);
    EXPECT_FALSE(badge->ActiveInHierarchy());
    Step();
    Step();
    EXPECT_EQ(Time::TimeScale(), 0.0f);
    // The advert is above every screen: the menu's play button is under it.
    GameObject* play = Find("MainMenuPanel/PlayButton");
    ui::Graphic* hit = ui::UiSystem::Get()->Raycast(play->GetComponent<ui::RectTransform>()->ScreenCenter());
    ASSERT_NE(hit, nullptr);
    // The hit can be any graphic within the advert, so the roots are compared.
    EXPECT_EQ(hit->transform->Root(), sdk::ads::AdOverlay::Current()->transform);
    ASSERT_TRUE(RunUntil([] { return sdk::ads::AdOverlay::Current()->Closable(); }, 10.0f));
    PressClose();
    Step();
    Step();
    EXPECT_EQ(Time::TimeScale(), 1.0f);
    // Closing the advert starts a full new period of 60 seconds.
    EXPECT_NEAR(ads->remaining, 60.0f, 0.1f);
    EXPECT_TRUE(Sent("design:Admob:iAD:Closed"));
    ASSERT_FALSE(paid.empty());
    EXPECT_EQ(paid.back(), std::make_pair(ads->iAdUnit, 3));
}

TEST_F(AdsScenesTest, AReviveByAdvertFreezesTheGameAndRevivesOnThePhysicsStepAfterTheAdvert) {
    Prefs::SetInt("IsGameplay", 1);  // straight into play
    Boot();
    AdsManager* ads = AdsManager::Instance();
    GameController* gc = GameController::Instance();
    ASSERT_TRUE(ads && gc);
    // Both are needed: a character to lose, and a loaded rewarded advert, without which the button
    // only shows a toast.
    ASSERT_TRUE(RunUntil([&] { return gc->currentPlayer && ads->CanShowRewarded(); }, 30.0f));
    bool revivedInStep = false;
    int rewards = 0;
    ads->OnUserEarnedReward.AddListener([&](RewardedTypes t) {
        ++rewards;
        EXPECT_EQ(t, RewardedTypes::Revive);
        // Sampled inside the callback, since by the time the frame returns the physics step is
        // over.
        revivedInStep = engine->clock.inPhysicsStep;
    });
    // Kept only to be compared later: a different pointer means a new character has taken its
    // place. It is not dereferenced after the death.
    GameObject* body = gc->currentPlayer.Get();
    gc->currentController->ChangeHealth(0);
    Run(1.4f);
    ASSERT_TRUE(Find("LevelFailPanel")->ActiveInHierarchy());
    Press("LevelFailPanel/Window/Revive");
    EXPECT_TRUE(Sent("design:Gameplay:UI:RevivePanel:ReviveBtnAD"));
    ASSERT_NE(sdk::ads::AdOverlay::Current(), nullptr);
    Step();
    Step();
    EXPECT_EQ(Time::TimeScale(), 0.0f);
    EXPECT_TRUE(AudioListener::IsPaused());
    // Waits for the advert's end, not just for the moment it may be closed, and the reward must
    // still be held back then.
    ASSERT_TRUE(RunUntil([] { return sdk::ads::AdOverlay::Current()->ReachedEnd(); }, 20.0f));
    EXPECT_EQ(rewards, 0);
    EXPECT_TRUE(Find("LevelFailPanel")->ActiveInHierarchy()) << "nothing happens before the advert is closed";
    PressClose();
    // The reward is raised on a physics step after the close, not within the button press, so it
    // is polled for.
    ASSERT_TRUE(RunUntil([&] { return rewards > 0; }, 1.0f));
    EXPECT_TRUE(revivedInStep);
    EXPECT_EQ(Time::TimeScale(), 1.0f);
    EXPECT_FALSE(Find("LevelFailPanel")->ActiveInHierarchy());
    EXPECT_TRUE(Sent("design:Gameplay:Milestone0:PlayerRevivedLastCheckPoint"));
    ASSERT_TRUE(RunUntil([&] { return gc->currentPlayer && gc->currentPlayer.Get() != body; }, 8.0f));
    // Further time in which a second reward for the same advert would show up in the count.
    Run(3.0f);
    EXPECT_EQ(rewards, 1);
    ASSERT_FALSE(paid.empty());
    EXPECT_EQ(paid.back(), std::make_pair(ads->rAdUnit, 1));
}

TEST_F(AdsScenesTest, WithNoFillTheReviveButtonShowsTheToastAndNothingIsPaid) {
    sdk::ads::AdSettings dry;
    // A fill rate of zero makes rewarded requests fail, while the other formats keep their
    // defaults.
    dry.rewarded.fillRate = 0;
    Prefs::SetInt("IsGameplay", 1);
    Boot(dry);
    AdsManager* ads = AdsManager::Instance();
    GameController* gc = GameController::Instance();
    // Waiting for the reported failure makes sure the press meets an empty slot and not a request
    // still under way.
    ASSERT_TRUE(RunUntil([&] { return gc->currentPlayer && Sent("design:Admob:rAd:FailedToLoad"); }, 30.0f));
    int rewards = 0;
    ads->OnUserEarnedReward.AddListener([&](RewardedTypes) { ++rewards; });
    gc->currentController->ChangeHealth(0);
    Run(1.4f);
    Press("LevelFailPanel/Window/Revive");
    NotificationCanvas* nc = NotificationCanvas::Instance();
    EXPECT_EQ(nc->toastText->text, "No Ad Available");
    EXPECT_TRUE(nc->noVideo->ActiveSelf());
    EXPECT_EQ(sdk::ads::AdOverlay::Current(), nullptr);
    // Long enough for a late reward or a delayed revive to appear.
    Run(5.0f);
    EXPECT_EQ(rewards, 0);
    EXPECT_TRUE(Find("LevelFailPanel")->ActiveInHierarchy());
    // Other formats may still have paid during the run, so only type 1 is ruled out and the list
    // need not be empty.
    for (const auto& p : paid) EXPECT_NE(p.second, 1) << "no rewarded impression";
}

}  // namespace

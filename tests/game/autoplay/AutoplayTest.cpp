// The autoplay bot on the shipped course: it gets through the screens a player meets (the
// main menu, the milestone panel, the level-failed panel), makes each kind of move of the
// route by input alone, and finds its way back onto the route from wherever it lands.
#include "AutoplayFixture.h"
#include "engine/application/Application.h"
#include "engine/core/GameObject.h"
#include "engine/physics/BoxCollider.h"
#include "game/economy/ResourceManager.h"
#include "game/gameplay/character/Damage.h"
#include "game/gameplay/character/GenericAction.h"
#include "game/gameplay/character/LadderAction.h"
#include "game/gameplay/character/TriggerGenericAction.h"
#include "game/automation/Target.h"
#include "sdk/ads/AdSettings.h"
#include "sdk/ads/FullScreenAd.h"
#include "sdk/ads/MobileAds.h"
#include "engine/core/Time.h"
#include <cmath>

using namespace engine;
using namespace game;
using namespace game::automation;

namespace {

bool Shown(const char* path) {
    GameObject* go = FindPath(path);
    return go && go->ActiveInHierarchy();
}

TEST_F(AutoplayTest, PressesPlayInTheMainMenu) {
    LoadGame(false);
    MakeBot();
    ASSERT_TRUE(Play(3.0f, [] { return Shown("HUD/MainMenuPanel/PlayButton"); }));
    EXPECT_EQ(cc(), nullptr) << "play has not started yet";
    // Play reloads the scene behind the loading screen and opens play; the bot then climbs.
    ASSERT_TRUE(Play(20.0f, [this] { return cc() && bot->WaypointIndex() >= 0; })) << output;
    EXPECT_FALSE(Shown("HUD/MainMenuPanel"));
    EXPECT_TRUE(Play(10.0f, [this] { return StandingOn() == "Step1_00"; })) << "no first hop: " << bot->Activity();
}

TEST_F(AutoplayTest, TakesTheFreeRespawnAfterADeathAndGoesOn) {
    LoadGame();
    MakeBot();
    ASSERT_TRUE(Play(3.0f, [this] { return cc() != nullptr; }));
    ThirdPersonController* first = cc();
    Damage d;
    d.damageValue = 1000;
    first->TakeDamage(d);
    ASSERT_TRUE(first->isDead());
    ASSERT_TRUE(Play(4.0f, [] { return Shown("HUD/LevelFailPanel"); }));
    // The bot presses Respawn; the new character comes at the milestone's spawn point.
    ASSERT_TRUE(Play(10.0f, [&] { return cc() && cc() != first && !cc()->isDead(); })) << output;
    EXPECT_FALSE(Shown("HUD/LevelFailPanel"));
    EXPECT_EQ(bot->Deaths(), 1);
    EXPECT_NE(output.find("Death 1"), std::string::npos) << output;
    EXPECT_TRUE(Play(10.0f, [this] { return StandingOn() == "Step1_00"; })) << bot->Activity();
    EXPECT_EQ(bot->Deaths(), 1) << "a death counts once";
}

TEST_F(AutoplayTest, PassesTheMilestonePanelWithNext) {
    LoadGame();
    MakeBot();
    ASSERT_TRUE(Play(3.0f, [this] { return cc() != nullptr; }));
    PlaceOn("Step1_12");
    ResourceManager* rm = ResourceManager::Instance();
    ASSERT_NE(rm, nullptr);
    const int coins = rm->totalCoins;
    ASSERT_TRUE(Play(15.0f, [] { return SaveManager::GetMilestone() == 1; })) << bot->Activity();
    ASSERT_TRUE(Play(5.0f, [] { return Shown("HUD/MilestonePanel/Window/Next"); }));
    // Next pays the milestone's coins and hands the character back; the bot heads for the ladder.
    auto* ladder = cc()->GetComponent<LadderAction>();
    ASSERT_NE(ladder, nullptr);
    EXPECT_TRUE(Play(20.0f, [&] { return ladder->isUsingLadder; })) << bot->Activity();
    EXPECT_FALSE(Shown("HUD/MilestonePanel"));
    EXPECT_EQ(rm->totalCoins, coins + 70);
    EXPECT_EQ(bot->MilestoneReached(), 1);
    EXPECT_NE(output.find("Milestone 1 of 10 reached"), std::string::npos) << output;
}

// Each hazard platform: the bot lands on its near end, waits there while the hazard is busy
// and crosses as it rests; it is never in the hazard's reach while the hazard is busy.
TEST_F(AutoplayTest, WaitsOutEachHazard) {
    struct Case {
        const char* before;
        const char* platform;
        const char* hazard;
        const char* after;
    };
    const Case cases[] = {
        {"Step1_03", "SpikeWalk", "SpikeTrap1", "Step1_04"},
        {"Step1_08", "SteamWalk", "SteamHurdle1", "Step1_09"},
        {"Step2_01", "HammerWalk", "HammerTrap1", "Step2_02"},
        {"Step3_11", "FireWalk", "FireTrap1", "Step3_12"},
    };
    LoadGame();
    MakeBot();
    ASSERT_TRUE(Play(3.0f, [this] { return cc() != nullptr; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform);
        GameObject* hazard = engine->FindObject(c.hazard);
        ASSERT_NE(hazard, nullptr);
        const RoutePlatform* p = Platform(c.platform);
        ASSERT_NE(p, nullptr);
        PlaceOn(c.before);
        int caught = 0, busyFrames = 0;
        const bool across = Play(
            40.0f, [&] { return StandingOn() == c.after; },
            [&] {
                bool known = false;
                const bool rest = Autoplay::HazardAtRest(hazard, &known);
                ASSERT_TRUE(known);
                if (rest) return;
                ++busyFrames;
                const float along = glm::dot(Pos() - p->top, p->Forward());
                if (p->Contains(Pos()) && std::fabs(along) < 1.0f) ++caught;
            });
        EXPECT_TRUE(across) << bot->Activity();
        EXPECT_GT(busyFrames, 0);
        EXPECT_EQ(caught, 0) << "in the hazard's reach while it was busy";
        EXPECT_EQ(bot->Deaths(), 0);
    }
}

// An advert that comes up mid-crossing pauses the game while the hazard's clock (real
// time) runs on: the bot goes back to its waiting spot and waits for a fresh rest instead
// of walking on into a hammer that is now coming down.
TEST_F(AutoplayTest, AnAdvertMidCrossingSendsItBackToWait) {
    using namespace sdk::ads;
    AdSettings settings;
    settings.interstitial.latency = 0;
    settings.initLatency = 0;
    MobileAds::UseSettings(settings);
    MobileAds::SetRaiseAdEventsOnMainThread(true);
    std::shared_ptr<InterstitialAd> ad;
    InterstitialAd::Load("unit/test", AdRequest{}, [&](std::shared_ptr<InterstitialAd> a, std::optional<AdError>) { ad = a; });

    LoadGame();
    MakeBot();
    ASSERT_TRUE(Play(3.0f, [this] { return cc() != nullptr; }));
    ASSERT_TRUE(ad) << "no advert loaded";
    GameObject* hammer = engine->FindObject("HammerTrap1");
    ASSERT_NE(hammer, nullptr);
    PlaceOn("Step2_01");
    ASSERT_TRUE(Play(40.0f, [&] { return bot->Activity().rfind("crossing", 0) == 0; })) << bot->Activity();
    // The advert stops game time for a few seconds; the hammer's waits run on real time, so
    // its swing is due the moment the game goes on.
    ad->Show();
    Time::SetTimeScale(0.0f);
    ASSERT_TRUE(Play(20.0f, [] { return !Shown("AdOverlay"); })) << "the bot did not close the advert";
    for (int i = 0; i < 180; ++i) Frame();
    Time::SetTimeScale(1.0f);
    EXPECT_TRUE(Play(30.0f, [this] { return StandingOn() == "Step2_02"; })) << bot->Activity();
    EXPECT_EQ(bot->Deaths(), 0) << output;
}

TEST_F(AutoplayTest, ClimbsTheLadderAndClearsTheGap) {
    LoadGame(true, 1);
    MakeBot();
    ASSERT_TRUE(Play(3.0f, [this] { return cc() != nullptr; }));
    ASSERT_EQ(StandingOn(), "Milestone1Platform");
    bool climbed = false;
    EXPECT_TRUE(Play(
        60.0f, [this] { return StandingOn() == "GapLanding"; },
        [&] { climbed = climbed || StandingOn() == "LadderWall"; }))
        << bot->Activity();
    EXPECT_TRUE(climbed);
    EXPECT_EQ(bot->Deaths(), 0);
}

// Fallen to the grass and alive: the bot walks round the start platform to a side it can
// jump up from, and climbs on from there.
TEST_F(AutoplayTest, GetsBackOntoTheCourseFromTheGround) {
    LoadGame();
    MakeBot();
    ASSERT_TRUE(Play(3.0f, [this] { return cc() != nullptr; }));
    // Behind the stairs, beside them, past the low steps' bases, and out on the grass.
    for (Vector3 spot : {Vector3(0, 0, -8), Vector3(9, 0, 2), Vector3(-1, 0, 9), Vector3(-8, 0, -8), Vector3(20, 0, -5)}) {
        SCOPED_TRACE(testing::Message() << "from " << spot.x << ", " << spot.z);
        Place(spot);
        EXPECT_TRUE(Play(40.0f, [this] { return StandingOn() == "Step1_00"; })) << bot->Activity();
        EXPECT_EQ(bot->Deaths(), 0);
    }
}

TEST_F(AutoplayTest, GivesUpAtTheTimeLimit) {
    LoadGame();
    AutoplayOptions o;
    o.timeLimit = 3;
    MakeBot(o);
    Play(5.0f);
    ASSERT_TRUE(bot->Finished());
    EXPECT_EQ(bot->ExitCode(), 1);
    EXPECT_NEAR(engine->clock.unscaledTime, 3.0, 0.1);
    EXPECT_NE(output.find("did not reach the last milestone: the time limit of 0:03 ran out"), std::string::npos)
        << output;
    Frame();
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0.0f) << "the stick is let go";
    EXPECT_EQ(Input::GetAxisRaw("Vertical"), 0.0f);
}

TEST_F(AutoplayTest, AMissingOrBrokenRouteEndsTheRunAtOnce) {
    auto broken = std::make_unique<CourseRoute>();
    broken->platforms.push_back({"Here", Vector3(0.0f), Vector3(2.0f), 0.0f});
    RouteWaypoint w;
    w.hint = RouteHint::Jump;
    w.platform = "Nowhere";
    broken->waypoints.push_back(w);
    AssetDatabase::Get().Add("BrokenRoute", std::move(broken));
    struct Case {
        const char* route;
        const char* says;
    };
    for (Case c : {Case{"NoSuchRoute", "no route to follow"},
                   Case{"BrokenRoute", "waypoint 1 (Jump) ends on 'Nowhere', which is not a platform of the route"},
                   Case{"Sounds", "'Sounds' is a SoundsSO, not a route"}}) {
        SCOPED_TRACE(c.route);
        output.clear();
        AutoplayOptions o;
        o.route = c.route;
        MakeBot(o);
        bot->Tick();
        EXPECT_TRUE(bot->Finished());
        EXPECT_EQ(bot->ExitCode(), 1);
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
}

// A lever beside the start: the bot walks to it, presses the interact button and goes on
// once the action has played.
TEST_F(AutoplayTest, PressesALever) {
    LoadGame();
    auto route = std::make_unique<CourseRoute>();
    route->platforms.push_back({"StartPlatform", Vector3(0, 1, 0), Vector3(6, 1, 6), 0.0f});
    RouteWaypoint press;
    press.hint = RouteHint::PressButton;
    press.platform = "StartPlatform";
    press.from = press.position = Vector3(1.5f, 1.0f, 1.5f);
    press.target = "Interact";
    RouteWaypoint back;
    back.hint = RouteHint::Run;
    back.platform = "StartPlatform";
    back.position = Vector3(-1.5f, 1.0f, -1.0f);
    route->waypoints = {press, back};
    AssetDatabase::Get().Add("LeverRoute", std::move(route));

    GameObject* lever = GameObject::Create("Lever");
    lever->transform->SetPosition(Vector3(1.5f, 1.0f, 1.5f));
    auto* box = lever->AddComponent<BoxCollider>();
    box->SetIsTrigger(true);
    box->SetSize(Vector3(1.2f, 2.0f, 1.2f));
    box->SetCenter(Vector3(0, 1, 0));
    auto* action = lever->AddComponent<TriggerGenericAction>();
    action->actionDuration = 0.5f;
    int pulls = 0;
    action->OnDoAction.AddListener([&pulls] { ++pulls; });

    AutoplayOptions o;
    o.route = "LeverRoute";
    MakeBot(o);
    ASSERT_TRUE(Play(3.0f, [this] { return cc() != nullptr; }));
    ASSERT_TRUE(Play(15.0f, [&] { return pulls > 0; })) << bot->Activity();
    EXPECT_LT(glm::length(Vector3(Pos().x - 1.5f, 0, Pos().z - 1.5f)), 0.6f);
    EXPECT_TRUE(Play(10.0f, [this] { return bot->WaypointIndex() == 1 && glm::length(Pos() - Vector3(-1.5f, 1, -1)) < 0.6f; }))
        << bot->Activity();
    EXPECT_EQ(pulls, 1);
}

}  // namespace

namespace {

// A low-memory warning frees the data assets no scene refers to, the bot's route among them:
// the bot reads it again and climbs on (found by the faulty-services soak).
TEST_F(AutoplayTest, ClimbsOnAfterALowMemoryCleanUpFreesItsRoute) {
    LoadGame();
    MakeBot();
    ASSERT_TRUE(Play(3.0f, [this] { return cc() != nullptr && bot->Route() != nullptr; }));
    engine::Application::RaiseLowMemory();
    ASSERT_TRUE(Play(5.0f, [] { return engine::AssetDatabase::Get().FindLoaded("CourseRoute") == nullptr; }))
        << "the clean-up frees the route";
    const int at = bot->WaypointIndex();
    EXPECT_TRUE(Play(20.0f, [&] { return bot->WaypointIndex() >= at + 3; })) << bot->Activity();
    EXPECT_NE(bot->Route(), nullptr);
}

}  // namespace

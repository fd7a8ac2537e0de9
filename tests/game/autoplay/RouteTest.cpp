// The route stored with the course (assets/data/CourseRoute.asset.json): it must describe the
// shipped scene as it is — a stale route after a change of the course fails here — and the
// route's own look-ups (where the character stands, where to go on from) on a small route.
#include "AutoplayFixture.h"
#include "engine/core/GameObject.h"
#include "game/gameplay/character/Ladder.h"
#include "game/mechanics/FireTrigger.h"
#include "game/mechanics/HammerDamageController.h"
#include "game/mechanics/ParticleHurdleController.h"
#include "game/mechanics/SpikeControls.h"
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

using namespace engine;
using namespace game;
using namespace game::automation;

namespace {

float Flat(const Vector3& a, const Vector3& b) { return glm::length(Vector3(a.x - b.x, 0, a.z - b.z)); }

class ShippedRouteTest : public AutoplayTest {
protected:
    void SetUp() override {
        AutoplayTest::SetUp();
        LoadGame(false);
        route = AssetDatabase::Get().Load<CourseRoute>("CourseRoute");
        ASSERT_TRUE(route);
        ASSERT_EQ(route->Problem(), "");
    }
    Ref<CourseRoute> route;
};

TEST_F(ShippedRouteTest, ThePlatformsAreTheBoxesOfTheScene) {
    ASSERT_GT(route->platforms.size(), 10u);
    EXPECT_EQ(route->entry, route->platforms.front().name);
    for (const RoutePlatform& p : route->platforms) {
        SCOPED_TRACE(p.name);
        GameObject* go = engine->FindObject(p.name);
        ASSERT_NE(go, nullptr);
        const Vector3 size = go->transform->LocalScale();
        const Vector3 top = go->transform->Position() + Vector3(0, size.y / 2, 0);
        EXPECT_LT(glm::length(top - p.top), 0.01f);
        EXPECT_LT(glm::length(size - p.size), 0.01f);
        EXPECT_GT(glm::dot(glm::normalize(Vector3(go->transform->Forward().x, 0, go->transform->Forward().z)), p.Forward()),
                  0.9999f);
    }
}

TEST_F(ShippedRouteTest, EachMoveStartsWhereTheLastEnded) {
    const RoutePlatform* here = &route->platforms.front();
    for (size_t i = 0; i < route->waypoints.size(); ++i) {
        const RouteWaypoint& w = route->waypoints[i];
        SCOPED_TRACE(testing::Message() << "waypoint " << i + 1 << " " << HintName(w.hint) << " to " << w.platform);
        const RoutePlatform* end = route->Platform(w.platform);
        ASSERT_NE(end, nullptr);
        // A lift's ride ends in its cabin, beside the platform it serves, and starts in it.
        const bool cabin = w.hint == RouteHint::PressButton && !route->PlatformAt(w.from);
        EXPECT_TRUE(end->Contains(w.position, cabin ? 1.5f : 0.0f));
        EXPECT_NEAR(w.position.y, end->top.y, 0.01f);
        if (w.hint != RouteHint::Run && !cabin) {
            EXPECT_EQ(route->PlatformAt(w.from), here) << "starts off the platform the last move ended on";
        }
        if (w.hint == RouteHint::Jump || w.hint == RouteHint::RunningJump) {
            EXPECT_TRUE(here->Contains(w.takeoff)) << "takes off beyond the edge";
            EXPECT_GE(glm::dot(w.takeoff - w.from, w.position - w.from), 0.0f) << "takes off behind the run-up";
            EXPECT_LT(here->ExitDistance(w.takeoff, glm::normalize(Vector3(w.position.x - w.from.x, 0, w.position.z - w.from.z))),
                      0.6f) << "takes off far from the edge";
        }
        here = end;
    }
    // It ends at the last milestone, and passes every milestone's checkpoint on the way.
    GameController* game = GameController::Instance();
    ASSERT_NE(game, nullptr);
    ASSERT_GE(game->milestones.size(), 2u);
    for (size_t m = 1; m < game->milestones.size(); ++m) {
        const Vector3 point = game->milestones[m]->Position();
        bool passed = false;
        for (const RouteWaypoint& w : route->waypoints) passed = passed || Flat(w.position, point) < 0.3f;
        EXPECT_TRUE(passed) << "milestone " << m;
    }
    EXPECT_LT(Flat(route->waypoints.back().position, game->milestones.back()->Position()), 0.3f);
}

TEST_F(ShippedRouteTest, TheHintsFitWhatStandsOnTheCourse) {
    // Every resting hazard of the course is waited for, by the name it has in the scene.
    std::set<std::string> waited;
    for (const RouteWaypoint& w : route->waypoints)
        if (w.hint == RouteHint::WaitFor) {
            if (Autoplay::MechanismOpen(engine->FindObject(w.target), nullptr)) continue;  // a gate, a bridge
            bool known = false;
            Autoplay::HazardAtRest(engine->FindObject(w.target), &known);
            EXPECT_TRUE(known) << w.target << " is not a hazard the bot can watch";
            waited.insert(w.target);
        }
    auto root = [](Component* c) {
        Transform* t = c->transform;
        while (t->Parent() && t->Parent()->gameObject->name != "Hazards") t = t->Parent();
        return t->gameObject->name;
    };
    std::set<std::string> hazards;
    for (auto* c : engine->FindObjectsOfType<SpikeControls>()) hazards.insert(root(c));
    for (auto* c : engine->FindObjectsOfType<ParticleHurdleController>()) hazards.insert(root(c));
    for (auto* c : engine->FindObjectsOfType<HammerDamageController>()) hazards.insert(root(c));
    for (auto* c : engine->FindObjectsOfType<FireTrigger>()) hazards.insert(root(c));
    EXPECT_EQ(waited, hazards);

    // Each ladder is climbed from in front of its foot (1.2 m back, less where the piece
    // below is narrow) to its top exit.
    const auto ladders = engine->FindObjectsOfType<Ladder>();
    ASSERT_FALSE(ladders.empty());
    int climbs = 0, running = 0;
    for (const RouteWaypoint& w : route->waypoints) {
        if (w.hint == RouteHint::RunningJump) ++running;
        if (w.hint != RouteHint::Climb) continue;
        ++climbs;
        Ladder* ladder = ladders[0];
        for (Ladder* l : ladders)
            if (glm::length(w.position - l->TopExitPoint()) < glm::length(w.position - ladder->TopExitPoint()))
                ladder = l;
        SCOPED_TRACE(w.platform);
        EXPECT_LT(glm::length(w.position - ladder->TopExitPoint()), 0.2f);
        const Vector3 foot = ladder->BottomPoint();
        EXPECT_GE(Flat(w.from, foot), 0.45f);
        EXPECT_LE(Flat(w.from, foot), 1.25f);
        EXPECT_GT(glm::dot(foot - w.from, ladder->Facing()), 0.4f) << "does not face the ladder";
    }
    EXPECT_EQ(climbs, static_cast<int>(ladders.size()));
    EXPECT_EQ(running, 2) << "only the gaps beyond the two walls with a falling block need the long run-up";
}

// A small route: A -> B -> H (a hazard platform, waited on) -> C, a run and a lever on C,
// a lift up to L.
class RouteLookupsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        r.entry = "A";
        r.platforms = {{"A", Vector3(0, 1, 0), Vector3(4, 1, 4), 0},
                       {"B", Vector3(0, 2, 4), Vector3(2, 0.6f, 2), 0},
                       {"H", Vector3(5, 2, 4), Vector3(3, 1, 6), 90},
                       {"C", Vector3(10.5f, 3, 4), Vector3(2, 0.6f, 2), 45},
                       {"L", Vector3(13, 8, 4), Vector3(2, 0.6f, 2), 0}};
        auto add = [this](RouteHint h, const char* from, const char* platform, const char* target = "") {
            RouteWaypoint w;
            w.hint = h;
            w.platform = platform;
            w.from = r.Platform(from)->top;
            w.position = r.Platform(platform)->top;
            w.target = target;
            r.waypoints.push_back(w);
        };
        add(RouteHint::Jump, "A", "B");
        add(RouteHint::Jump, "B", "H");
        add(RouteHint::WaitFor, "H", "H", "Spikes");
        add(RouteHint::Jump, "H", "C");
        add(RouteHint::Run, "C", "C");
        add(RouteHint::PressButton, "C", "C", "Interact");     // a lever on C
        add(RouteHint::PressButton, "C", "L", "HUD/LiftBtn");  // a lift from C up to L
    }
    CourseRoute r;
};

TEST_F(RouteLookupsTest, WhereToGoOnFrom) {
    struct Case {
        const char* platform;
        int index;
    };
    // From the entry the climb starts; after arriving somewhere, the next move (on the hazard
    // platform, the wait); an unknown platform has no place on the route.
    for (Case c : {Case{"A", 0}, Case{"B", 1}, Case{"H", 2}, Case{"C", 4}, Case{"L", 7}, Case{"Elsewhere", -1}}) {
        SCOPED_TRACE(c.platform);
        EXPECT_EQ(r.ResumeIndex(c.platform), c.index);
    }
}

TEST_F(RouteLookupsTest, WhereTheCharacterStands) {
    struct Case {
        Vector3 feet;
        const char* platform;  // "" for none
    };
    const Case cases[] = {
        {Vector3(0, 2, 4), "B"},
        {Vector3(1.1f, 2.1f, 4), "B"},     // just over the edge, within the margin
        {Vector3(1.4f, 2, 4), ""},         // beyond it
        {Vector3(0, 2.6f, 4), ""},         // well above the top: in the air
        {Vector3(8.1f, 2, 4), "H"},        // H is turned: its length runs along x ...
        {Vector3(5, 2, 5.6f), "H"},
        {Vector3(5, 2, 6.9f), ""},         // ... and it is narrow along z
        {Vector3(11.4f, 3, 4.9f), ""},      // C is turned by 45 degrees: its corner is elsewhere
        {Vector3(10.5f, 3, 5.3f), "C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.feet.x << ", " << c.feet.y << ", " << c.feet.z);
        const RoutePlatform* p = r.PlatformAt(c.feet);
        EXPECT_EQ(p ? p->name : std::string(), c.platform);
    }
    // Distances to the edge along a direction, from the middle and off the middle.
    const RoutePlatform& h = *r.Platform("H");
    EXPECT_NEAR(h.ExitDistance(h.top, Vector3(1, 0, 0)), 3.0f, 1e-4f);
    EXPECT_NEAR(h.ExitDistance(h.top, Vector3(0, 0, -1)), 1.5f, 1e-4f);
    EXPECT_NEAR(h.ExitDistance(h.top + Vector3(2, 0, 0), Vector3(1, 0, 0)), 1.0f, 1e-4f);
    EXPECT_NEAR(h.ExitDistance(h.top + Vector3(2.5f, 0, 1), glm::normalize(Vector3(1, 0, 1))), 0.5f * std::sqrt(2.0f), 1e-4f);
}

TEST_F(RouteLookupsTest, WhatMakesARouteUnusable) {
    EXPECT_EQ(r.Problem(), "");
    struct Case {
        std::function<void(CourseRoute&)> spoil;
        const char* problem;
    };
    const Case cases[] = {
        {[](CourseRoute& x) { x.waypoints.clear(); }, "the route has no waypoints"},
        {[](CourseRoute& x) { x.waypoints[1].platform = "Q"; }, "waypoint 2 (Jump) ends on 'Q', which is not a platform of the route"},
        {[](CourseRoute& x) { x.waypoints[2].target.clear(); }, "waypoint 3 (WaitFor) names nothing to wait for or press"},
        {[](CourseRoute& x) { x.entry = "Z"; }, "the entry 'Z' is not a platform of the route"},
    };
    for (const Case& c : cases) {
        CourseRoute copy;
        copy.entry = r.entry;
        copy.platforms = r.platforms;
        copy.waypoints = r.waypoints;
        c.spoil(copy);
        EXPECT_EQ(copy.Problem(), c.problem);
    }
}

// The asset file's own checks: a hint the bot does not know fails the file with its place.
TEST_F(RouteLookupsTest, AnUnknownHintFailsTheFile) {
    const std::string dir = std::string(SKYCLIMB_TEST_BINARY_DIR) + "/autoplay_routes";
    std::filesystem::create_directories(dir);
    {
        std::ofstream f(dir + "/HopRoute.asset.json");
        f << "{ \"type\": \"CourseRoute\", \"platforms\": [],\n  \"waypoints\": [ { \"hint\": \"Fly\" } ] }\n";
    }
    AssetDatabase::Get().AddFolder(dir);
    std::string error;
    EXPECT_EQ(AssetDatabase::Get().LoadAsset("HopRoute", &error), nullptr);
    EXPECT_NE(error.find("HopRoute.asset.json:2:"), std::string::npos) << error;
}

}  // namespace

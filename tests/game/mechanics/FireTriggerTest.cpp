// The fire: 3 s lit in every 10 s; a living player inside is killed on the next physics
// step after it lights, and a body lying in the flame dies once.
#include "HazardSupport.h"
#include "game/gameplay/GameplayFixture.h"
#include "game/mechanics/FireTrigger.h"

using namespace engine;
using namespace game;
using namespace hazard_test;

namespace {

class FireTest : public GameplayTest {
protected:
    static constexpr float kDt = 0.02f;  // one physics step per frame

    void SetUp() override {
        GameplayTest::SetUp();
        gc->StartGame();
        Frame(kDt);
        ASSERT_TRUE(gc->currentController);
        GameObject* go = Make("FireTrap");
        go->transform->SetPosition(Vector3(0, 1, 15));
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize(Vector3(3, 3, 3));
        box->SetIsTrigger(true);
        flame = Make("Flame");
        flame->transform->SetParent(go->transform, false);
        flame->SetActive(false);
        fire = go->AddComponent<FireTrigger>();
        fire->Fire = flame;
        Frame(kDt);  // starts: lit now
        t0 = engine->clock.time;
    }
    double Since() const { return engine->clock.time - t0; }
    void IntoTheFire() {
        gc->currentController->GetRigidbody()->SetPosition(Vector3(0, 0.05f, 15));
    }

    FireTrigger* fire = nullptr;
    GameObject* flame = nullptr;
    double t0 = 0;
};

TEST_F(FireTest, BurnsThreeSecondsInEveryTenAndShowsTheFlameOnlyThen) {
    Timeline lit;
    lit.Add(0, fire->IsFireActive);
    while (Since() < 25.0) {
        Frame(kDt);
        ASSERT_EQ(flame->ActiveSelf(), fire->IsFireActive) << "at " << Since();
        lit.Add(Since(), fire->IsFireActive);
    }
    const std::vector<Interval> runs = lit.Runs();
    ASSERT_EQ(runs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(runs[i].from, 10.0 * i, 0.021) << i;
        EXPECT_NEAR(runs[i].to + kDt, 10.0 * i + 3.0, 0.021) << i;
    }
    EXPECT_FALSE(gc->currentController->isDead());  // the player was never in it
}

TEST_F(FireTest, KillsAPlayerInsideOnTheNextStepAfterLightingAndABodyOnlyOnce) {
    ThirdPersonController* first = gc->currentController.Get();
    int deaths = 0;
    first->onDead.AddListener([&deaths](GameObject*) { ++deaths; });
    Run(4.0f, kDt);  // into the rest
    ASSERT_FALSE(fire->IsFireActive);
    IntoTheFire();
    while (!fire->IsFireActive) {
        Frame(kDt);
        ASSERT_LT(Since(), 10.5);
        ASSERT_FALSE(first->isDead()) << "hurt during the rest, at " << Since();
    }
    EXPECT_FLOAT_EQ(first->currentHealth, first->maxHealth);
    EXPECT_NEAR(Since(), 10.0, 0.021);
    const double steps = engine->clock.fixedTime;
    Frame(kDt);
    ASSERT_EQ(engine->clock.fixedTime, steps + kDt);
    EXPECT_TRUE(first->isDead()) << "not killed on the next physics step";
    EXPECT_EQ(gc->currentState, GameState::LevelFail);

    // The body lies in the flame through this burn and the next one.
    Run(12.0f, kDt);
    EXPECT_EQ(deaths, 1);

    // A revive while the body lies in the fire brings exactly one new character.
    gc->PlayerRevive(false);
    Run(6.0f, kDt);
    ASSERT_TRUE(gc->currentController);
    EXPECT_NE(gc->currentController.Get(), first);
    EXPECT_FALSE(gc->currentController->isDead());
    EXPECT_EQ(engine->FindObjectsOfType<ThirdPersonController>().size(), 1u);
    EXPECT_EQ(deaths, 1);
}

}  // namespace

// The shipped tower (scripts/make_course.py from assets/data/tower.txt): ten milestones over
// 300 m, every hazard and mechanic at least twice (each gate with its own flag), five named
// clue milestones, each weather on a stretch, and the last milestone's checkpoint the
// game's end.
#include "support/ShippedScene.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Text.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundsSO.h"
#include "game/environment/WeatherHandler.h"
#include "game/gameplay/CheckPoint.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/Ladder.h"
#include "game/gameplay/character/ThirdPersonCamera.h"
#include "game/gameplay/character/ZiplineAction.h"
#include "game/mechanics/FallingObject.h"
#include "game/mechanics/FireTrigger.h"
#include "game/mechanics/HammerDamageController.h"
#include "game/mechanics/LeverPull.h"
#include "game/mechanics/LockedGate.h"
#include "game/mechanics/Lift.h"
#include "game/mechanics/MovingPlatform.h"
#include "game/mechanics/ParticleHurdleController.h"
#include "game/mechanics/PipeShaker.h"
#include "game/mechanics/Powerup.h"
#include "game/mechanics/PressureStoneHandler.h"
#include "game/mechanics/Projectile.h"
#include "game/mechanics/SpikeControls.h"
#include "game/ui/UIController.h"

#include <cmath>
#include <map>
#include <set>

using namespace engine;
using namespace game;

namespace {

class TowerTest : public ShippedSceneTest {
protected:
    template <typename T>
    size_t Count() const {
        return engine->FindObjectsOfType<T>(true).size();
    }
    CheckPoint* MilestoneCheckPoint(size_t i) const {
        auto* data = gc->milestones[i]->GetComponent<SaveCheckPointData>();
        return data ? data->checkPointData.Get() : nullptr;
    }
};

TEST_F(TowerTest, TenMilestonesOverThreeHundredMetres) {
    ASSERT_EQ(gc->milestones.size(), 11u);  // the start's spawn point and ten milestones
    const float start = gc->milestones[0]->Position().y;
    const float top = gc->milestones.back()->Position().y;
    EXPECT_GE(top - start, 300.0f);
    EXPECT_EQ(gc->GetMaxHeight(), static_cast<int>(std::lround(top - gc->GroundHeight->Position().y)));
    // Only the last milestone's checkpoint ends the game (the panel routine opens the
    // game-complete panel from index n - 1 on).
    CheckPoint* last = MilestoneCheckPoint(gc->milestones.size() - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->MilestoneCount, static_cast<int>(gc->milestones.size()) - 1);
}

TEST_F(TowerTest, EveryHazardAndMechanicStandsTwice) {
    const std::map<std::string, size_t> counts = {
        {"spikes", Count<SpikeControls>()},
        {"steam", Count<ParticleHurdleController>()},
        {"hammer", Count<HammerDamageController>()},
        {"fire", Count<FireTrigger>()},
        {"falling block", Count<FallingObject>()},
        {"lift", Count<Lift>()},
        {"moving platform", Count<MovingPlatform>()},
        {"lever", Count<LeverPull>()},
        {"pipe", Count<PipeEffects::PipeShaker>()},
        {"zipline", Count<ZiplineAnchorPoints>()},
        {"ladder", Count<Ladder>()},
        {"jetpack point", Count<HeldToCheckPoint>()},
        {"ball toss", Count<Projectile>()},
        {"pressure-stone gate", Count<PressureStoneHandler>()},
        {"locked-gate volume", Count<LockedChain>()},
    };
    for (const auto& [what, n] : counts) EXPECT_GE(n, 2u) << what;
    // Each gate pair keeps its own stored flag and shows its own camera; the first keeps
    // the flag every older save has.
    std::set<std::string> keys;
    std::set<const GameObject*> cameras;
    for (PressureStoneHandler* g : engine->FindObjectsOfType<PressureStoneHandler>(true)) {
        keys.insert(g->openedKey);
        cameras.insert(g->GateCamera.Get());
    }
    EXPECT_EQ(keys.size(), Count<PressureStoneHandler>());
    EXPECT_EQ(cameras.size(), Count<PressureStoneHandler>());
    EXPECT_FALSE(cameras.count(nullptr));
    EXPECT_TRUE(keys.count("IsGateOpened"));
    std::map<PowerupType, int> pickups;
    for (Powerup* p : engine->FindObjectsOfType<Powerup>(true)) ++pickups[p->powerup];
    for (PowerupType t : {PowerupType::Jetpack, PowerupType::PogoStick, PowerupType::SpeedBooster})
        EXPECT_GE(pickups[t], 2) << Powerup::TypeName(t);
}

TEST_F(TowerTest, FiveNamedClueMilestonesAndEveryWeather) {
    int clues = 0;
    std::set<WeatherType> weathers;
    for (size_t i = 0; i < gc->milestones.size(); ++i) {
        CheckPoint* cp = MilestoneCheckPoint(i);
        ASSERT_NE(cp, nullptr) << i;
        weathers.insert(cp->weather);
        if (cp->IsClue && i + 1 < gc->milestones.size()) ++clues;
    }
    for (WeatherZone* z : engine->FindObjectsOfType<WeatherZone>(true)) weathers.insert(z->weather);
    EXPECT_EQ(clues, 5);
    for (WeatherType w : {WeatherType::Sunny, WeatherType::Rain, WeatherType::Snow, WeatherType::Windy})
        EXPECT_TRUE(weathers.count(w)) << static_cast<int>(w);
    UIController* ui = engine->FindObjectOfType<UIController>(true);
    ASSERT_NE(ui, nullptr);
    ASSERT_EQ(ui->clueNames.size(), 5u);
    std::set<std::string> names(ui->clueNames.begin(), ui->clueNames.end());
    EXPECT_EQ(names.size(), 5u);
    EXPECT_FALSE(names.count(""));
}

// Each of the five clue milestones shows its own clue. The clue panel's next moves the clue
// number on only as far as the voice-over list reaches; with three voice-overs the fifth
// clue milestone showed the fourth clue again.
TEST_F(TowerTest, EachClueMilestoneShowsItsOwnClue) {
    UIController* ui = engine->FindObjectOfType<UIController>(true);
    ASSERT_NE(ui, nullptr);
    ASSERT_TRUE(ui->clueText);
    SaveManager::SetClueIndex(0);
    for (size_t i = 0; i < ui->clueNames.size(); ++i) {
        ui->OpenCluePanel(10);
        Run(0.2f);
        EXPECT_EQ(ui->clueText->text, ui->clueNames[i]) << "clue milestone " << i + 1;
        ui->NextClueBtnClick();
        Run(2.0f);
    }
    EXPECT_EQ(SaveManager::GetClueIndex(), static_cast<int>(ui->clueNames.size()));
}

// A player walks into a cabin, and out of it at the top, at an angle as well as straight:
// across each open end of every cabin there is floor at the cabin's level, where a landing
// turned from the cabin's way would leave a wedge of nothing beside its corner.
TEST_F(TowerTest, FloorAcrossEveryLiftCabinsOpenEndsAndItsRoofFades) {
    const auto lifts = engine->FindObjectsOfType<Lift>(true);
    ASSERT_GE(lifts.size(), 2u);
    const int cameraSees = ThirdPersonCamera().cullingLayer;
    for (Lift* lift : lifts) {
        ASSERT_TRUE(lift->target);
        // The roof has a collider the follow camera's rays meet, so it fades the roof when
        // that comes between the camera and the rider.
        Transform* roof = lift->transform->Find("Roof");
        ASSERT_NE(roof, nullptr);
        EXPECT_TRUE(roof->GetComponent<Collider>()) << lift->gameObject->name;
        EXPECT_TRUE(cameraSees & (1 << roof->gameObject->Layer())) << lift->gameObject->name;
        const Vector3 bottom = lift->transform->Position();
        const Vector3 top = lift->target->Position();
        Vector3 fwd = lift->transform->Forward();
        fwd = glm::normalize(Vector3(fwd.x, 0, fwd.z));
        const Vector3 right(fwd.z, 0, -fwd.x);
        // Both ends at each level: the landings sit before and after the cabin on its way.
        const struct {
            Vector3 level;
            float side;
        } ends[] = {{bottom, -1.0f}, {top, 1.0f}};
        for (const auto& end : ends)
            for (float out : {1.3f, 1.6f, 2.0f})
                for (float across : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}) {
                    const Vector3 at = end.level + fwd * (end.side * out) + right * across;
                    RaycastHit hit;
                    const bool found = Physics::Raycast(at + Vector3(0, 1.0f, 0), Vector3(0, -1, 0), hit, 1.5f);
                    EXPECT_TRUE(found && std::abs(hit.point.y - end.level.y) < 0.05f)
                        << lift->gameObject->name << (end.side < 0 ? " in" : " out") << " at " << out << " m out, "
                        << across << " m across: " << (found ? hit.collider->gameObject->name : "nothing");
                }
    }
}

// A fall from anywhere on the course lands on the ground, even steered outward all the way
// down: the ground reaches well beyond every piece (the tower once stood partly past its edge,
// and a fall there went on through the void with no death and no panel).
TEST_F(TowerTest, TheGroundReachesWellBeyondEveryPiece) {
    GameObject* groundObject = engine->FindObject("Ground");
    ASSERT_NE(groundObject, nullptr);
    Collider* ground = groundObject->GetComponent<Collider>();
    ASSERT_NE(ground, nullptr);
    const Bounds g = ground->GetBounds();
    GameObject* course = engine->FindObject("Course");
    ASSERT_NE(course, nullptr);
    constexpr float kDrift = 40.0f;
    int pieces = 0;
    for (Collider* c : course->GetComponentsInChildren<Collider>(true)) {
        const Bounds b = c->GetBounds();
        ++pieces;
        EXPECT_TRUE(b.Min().x - kDrift >= g.Min().x && b.Max().x + kDrift <= g.Max().x &&
                    b.Min().z - kDrift >= g.Min().z && b.Max().z + kDrift <= g.Max().z)
            << c->gameObject->name << " is within " << kDrift << " m of the ground's edge";
    }
    EXPECT_GT(pieces, 100);
}

}  // namespace

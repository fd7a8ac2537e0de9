// The shipped game scene and player prefab: they load whole, the player spawned by
// StartGame stands on the first platform, and the course keeps its shape (milestones in
// order of height, a drop beside the lookout that kills by fall damage).
#include "support/EngineFixture.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneManager.h"
#include "engine/serialize/Resources.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundManager.h"
#include "game/core/SoundsSO.h"
#include "game/economy/OutfitBoostSO.h"
#include "game/economy/PlayerStatSO.h"
#include "game/gameplay/CheckPoint.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/Ladder.h"
#include "game/gameplay/character/ThirdPersonCamera.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/ui/NotificationCanvas.h"
#include <set>

using namespace engine;
using namespace game;

namespace {

class CourseTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Prefs::OpenInMemory();
        SoundsSO::SynthesiseGameClips();
        ASSERT_TRUE(SceneManager::SetBuildListFile(std::string(SKYCLIMB_ASSET_DIR) + "/build.json"));
    }
    void TearDown() override {
        EngineTest::TearDown();
        Prefs::Close();
    }
    // Loads the game scene and lets it become active.
    void LoadGame() {
        ASSERT_TRUE(SceneManager::LoadScene(1));
        Frame();
        gc = GameController::Instance();
        ASSERT_NE(gc, nullptr);
    }
    GameObject* Find(const std::string& name) { return engine->FindObject(name); }
    GameController* gc = nullptr;
};

TEST_F(CourseTest, GameSceneWiresEveryManagerReference) {
    LoadGame();
    EXPECT_TRUE(gc->playerTemplate);
    EXPECT_TRUE(gc->spawnPointFirstTime);
    EXPECT_TRUE(gc->GroundHeight);
    EXPECT_TRUE(gc->MaximumHeight);
    EXPECT_TRUE(gc->LightGameplay);
    EXPECT_TRUE(gc->PlayerCamera);
    ASSERT_EQ(gc->milestones.size(), 11u);  // the start and the tower's ten milestones
    for (size_t i = 0; i < gc->milestones.size(); ++i) {
        ASSERT_TRUE(gc->milestones[i]) << i;
        auto* data = gc->milestones[i]->GetComponent<SaveCheckPointData>();
        ASSERT_NE(data, nullptr) << i;
        EXPECT_TRUE(data->checkPointData) << i;
    }
    ASSERT_FALSE(gc->CollidersToDisable.empty());
    for (auto& c : gc->CollidersToDisable) EXPECT_TRUE(c);
    EXPECT_EQ(gc->GetMaxHeight(), 304);

    SoundManager* sm = SoundManager::Instance();
    ASSERT_NE(sm, nullptr);
    ASSERT_TRUE(sm->Sounds);
    std::set<AudioSource*> sources{sm->_BGAudioSource.Get(), sm->_FGAudioSource.Get(), sm->_VOAudioSource.Get()};
    EXPECT_EQ(sources.size(), 3u);
    EXPECT_FALSE(sources.count(nullptr));
    // Every clip of the table is named and found.
    EXPECT_TRUE(sm->Sounds->ClickSound && sm->Sounds->DeathSound && sm->Sounds->LockedChain && sm->Sounds->BG_Sound);
    ASSERT_EQ(sm->Sounds->clueVoiceOvers.size(), 5u);  // one for each clue of the tower
    for (auto& c : sm->Sounds->clueVoiceOvers) EXPECT_TRUE(c);

    auto* cam = ThirdPersonCamera::instance.Get();
    ASSERT_NE(cam, nullptr);
    for (const char* s : {"Default", "FirstTime", "PowerUp"}) EXPECT_NE(cam->FindState(s), nullptr) << s;
}

TEST_F(CourseTest, PlayerPrefabResolvesItsReferences) {
    GameObject* templ = Resources::Load("Player");
    ASSERT_NE(templ, nullptr);
    auto* ph = templ->GetComponent<PlayerHandler>();
    ASSERT_NE(ph, nullptr);
    EXPECT_TRUE(ph->moveSpeedStat && ph->staminaStat && ph->maneuverabilityStat);
    EXPECT_TRUE(ph->controller && ph->controllerInput && ph->playerRagdoll && ph->zipLine);
    EXPECT_TRUE(ph->playerMesh && ph->shadowObject && ph->checkPointParticle && ph->pogoStick);
    EXPECT_TRUE(ph->gloveItems && ph->shoesItems);
    ASSERT_EQ(ph->shirtJeansItems.size(), 1u);
    EXPECT_TRUE(ph->shirtJeansItems[0]);
    for (auto* list : {&ph->Shirts, &ph->Gloves, &ph->Shoes}) {
        ASSERT_EQ(list->size(), 5u);
        for (auto& o : *list) EXPECT_TRUE(o);
    }
    for (auto* list : {&ph->shirtJeans, &ph->gloves, &ph->shoes}) {
        ASSERT_EQ(list->size(), 5u);
        for (auto& m : *list) EXPECT_TRUE(m);
    }
    for (auto* stat : {ph->moveSpeedStat.Get(), ph->staminaStat.Get(), ph->maneuverabilityStat.Get()})
        EXPECT_EQ(stat->levels.size(), 10u);
}

// Play starts on the first-time spawn for a new player and at the stored milestone's
// spawn point afterwards; in each case the character settles on its platform instead of
// falling through it or being moved elsewhere.
TEST_F(CourseTest, PlayerSpawnedByStartGameStandsOnItsPlatform) {
    struct Case {
        bool firstGame;
        int milestone;
    };
    for (Case c : {Case{true, 0}, Case{false, 0}, Case{false, 1}, Case{false, 2}}) {
        SCOPED_TRACE(c.firstGame ? std::string("first game") : "milestone " + std::to_string(c.milestone));
        TearDown();
        SetUp();
        Prefs::SetInt("IsFirstTime", c.firstGame ? 0 : 1);
        SaveManager::SetMilestone(c.milestone);
        LoadGame();
        gc->StartGame();
        const Transform* spawn = c.firstGame ? gc->spawnPointFirstTime.Get() : gc->milestones[c.milestone].Get();
        ASSERT_NE(spawn, nullptr);
        const Vector3 at = spawn->Position();
        Run(3.0f);
        ASSERT_TRUE(gc->currentPlayer);
        ASSERT_TRUE(gc->currentController);
        ASSERT_TRUE(gc->player);
        EXPECT_FALSE(gc->currentController->isDead());
        EXPECT_TRUE(gc->currentController->isGrounded());
        const Vector3 p = gc->currentPlayer->transform->Position();
        EXPECT_NEAR(p.y, at.y, 0.5f);
        EXPECT_LT(glm::length(Vector3(p.x - at.x, 0, p.z - at.z)), 0.5f);
        EXPECT_NE(gc->currentState, GameState::LevelFail);
    }
}

TEST_F(CourseTest, MilestoneCheckpointsClimbInOrder) {
    LoadGame();
    float lastHeight = 0;
    for (size_t i = 0; i < gc->milestones.size(); ++i) {
        const float y = gc->milestones[i]->Position().y;
        if (i > 0) {
            EXPECT_GT(y, lastHeight + 10.0f) << "milestone " << i;
        }
        lastHeight = y;
        CheckPoint* cp = gc->milestones[i]->GetComponent<SaveCheckPointData>()->checkPointData.Get();
        ASSERT_NE(cp, nullptr);
        // Touching milestone i's checkpoint starts milestone i; the start point completes nothing.
        EXPECT_EQ(cp->IsMilestone, i > 0) << i;
        if (i > 0) {
            EXPECT_EQ(cp->MilestoneCount, static_cast<int>(i));
        }
        EXPECT_NEAR(cp->transform->Position().y, y, 0.01f) << i;
    }
    EXPECT_NEAR(gc->milestones.back()->Position().y - gc->GroundHeight->Position().y, 304.1f, 0.01f);
    // The third milestone stands where the first course's top was.
    EXPECT_NEAR(gc->milestones[3]->Position().y - gc->GroundHeight->Position().y, 40.0f, 0.01f);
    // The ladder of the second milestone climbs from the first milestone's platform.
    auto* ladder = engine->FindObjectOfType<Ladder>();
    ASSERT_NE(ladder, nullptr);
    EXPECT_NEAR(ladder->BottomPoint().y, gc->milestones[1]->Position().y, 0.05f);
    EXPECT_GT(ladder->Length(), 5.0f);
}

// Stepping off the outer end of the lookout is a fall that fall damage (100 per metre past
// 20 m, health 100) makes deadly, with a margin.
TEST_F(CourseTest, DropBesideTheLedgeKills) {
    LoadGame();
    GameObject* ledge = Find("DropLedge");
    ASSERT_NE(ledge, nullptr);
    Physics::SyncTransforms();
    const Vector3 c = ledge->transform->Position();
    const Vector3 axis = ledge->transform->Right();
    const float half = ledge->transform->LocalScale().x / 2 + 0.5f;
    const float top = c.y + ledge->transform->LocalScale().y / 2;
    float drop = 0;
    for (float side : {-1.0f, 1.0f}) {
        const Vector3 from = c + axis * (side * half) + Vector3(0, top - c.y + 0.1f, 0);
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(from, Vector3(0, -1, 0), hit, 200.0f)) << "nothing below the ledge";
        drop = std::max(drop, hit.distance - 0.1f);
    }
    EXPECT_GT(drop, 20.0f + 5.0f);
}

TEST_F(CourseTest, NotificationCanvasOfStartupSurvivesTheGameScene) {
    ASSERT_TRUE(SceneManager::LoadScene(0));
    Frame();
    ASSERT_NE(NotificationCanvas::Instance(), nullptr);
    EXPECT_TRUE(NotificationCanvas::Instance()->toastText && NotificationCanvas::Instance()->loadingBar &&
                NotificationCanvas::Instance()->fadeImage && NotificationCanvas::Instance()->splashImage);
    LoadGame();
    EXPECT_EQ(SceneManager::GetActiveScene()->BuildIndex(), 1);
    EXPECT_NE(NotificationCanvas::Instance(), nullptr);
}

}  // namespace

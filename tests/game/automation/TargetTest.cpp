// Targets resolved in the shipped scenes: every form finds what a script author means, a
// target follows the objects of a reloaded scene, and naming nothing says why.
#include "AutomationFixture.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Text.h"
#include "game/automation/Target.h"
#include "game/core/SoundsSO.h"
#include "game/gameplay/CheckPoint.h"
#include "game/ui/NotificationCanvas.h"
#include "game/ui/UIController.h"
#include <functional>

using namespace engine;
using namespace game;
using namespace game::automation;

namespace {
// Brings each test to the main menu of the game scene by way of the start-up scene, so that
// targets are looked up among real objects.
class TargetTest : public AutomationTest {
protected:
    void SetUp() override {
        AutomationTest::SetUp();
        SoundsSO::SynthesiseGameClips();
        // A failed ASSERT in SetUp makes the test framework skip the test body, so tests may count
        // on the scene being there.
        ASSERT_TRUE(SceneManager::SetBuildListFile(std::string(SKYCLIMB_ASSET_DIR) + "/build.json"));
        // This setting isn't held by the fixture and would outlast the test, so TearDown turns it
        // off again.
        SceneManager::SetWaitForParse(true);
        Prefs::SetInt("FirstTimeCutscene", 1);  // the menu, not the opening fly-past
        ASSERT_TRUE(SceneManager::LoadScene(0));
        Frame();
        ASSERT_NE(NotificationCanvas::Instance(), nullptr);
        NotificationCanvas::Instance()->ChangeScene(1, LoadingType::Loading, 1.0f, true);
        // The scene change takes a number of frames, and the controller's instance is the sign
        // that the new scene is up.
        ASSERT_TRUE(RunUntil([] { return UIController::Instance() != nullptr; }));
        Run(0.5f);
    }
    void TearDown() override {
        SceneManager::SetWaitForParse(false);
        AutomationTest::TearDown();
    }
    // Counts game time in steps of a sixtieth, so 10 seconds is about 600 frames whatever the real
    // time. The condition is asked again at the end, so one that comes true in the last frame
    // counts; it must be harmless to call repeatedly.
    bool RunUntil(const std::function<bool()>& done, float seconds = 10.0f) {
        for (float t = 0; t < seconds && !done(); t += 1.0f / 60.0f) Frame();
        return done();
    }
    // Gives one string for either outcome, the object's path or "none: " with the reason, so a
    // single table can hold hits and misses.
    std::string At(const std::string& text) {
        Target t;
        std::string error;
        EXPECT_TRUE(ParseTarget(text, t, error)) << error;
        std::string why;
        GameObject* go = Resolve(t, &why);
        return go ? PathOf(go) : "none: " + why;
    }
};
}  // namespace

TEST_F(TargetTest, EveryFormFindsItsObjectInTheShippedScene) {
    // Found by its data rather than its name, to give an answer that doesn't come from the target
    // code under test.
    const CheckPoint* clue = nullptr;
    for (CheckPoint* c : Engine::Current().FindObjectsOfType<CheckPoint>(true))
        if (c->IsMilestone && c->MilestoneCount == 2) clue = c;
    ASSERT_NE(clue, nullptr);
    // The path is a std::string because some entries are worked out from live objects when the
    // table is built.
    struct Case {
        const char* target;
        std::string path;
    } cases[] = {
        {"HUD/MainMenuPanel/PlayButton", "HUD/MainMenuPanel/PlayButton"},
        {"/HUD", "HUD"},
        {"@UIController.PlayBtnClick", "HUD/MainMenuPanel/PlayButton"},
        {"UIController.CoinsText", PathOf(UIController::Instance()->CoinsText->gameObject)},
        {"UIController", PathOf(UIController::Instance()->gameObject)},
        {"CheckPoint[MilestoneCount=2]", PathOf(clue->gameObject)},
        {"CheckPoint[IsClue=true]", PathOf(clue->gameObject)},
        {"CheckPoint[IsClue=1]", PathOf(clue->gameObject)},
        {"FireTrap1/Fire", "none"},  // filled in below: a path from an object that is not a root
        {"HUD/PausePanel/Window/Resume", "HUD/PausePanel/Window/Resume"},  // hidden, still found
        {"HUD/NoSuchPanel", "none: HUD/NoSuchPanel is missing"},
        {"CheckPoint[MilestoneCount=99]", "none: no CheckPoint has MilestoneCount=99"},
        {"@UIController.PauseBtnClick", "none: no visible button calls UIController.PauseBtnClick"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string found = At(c.target);
        if (std::string(c.target) == "FireTrap1/Fire") {
            // The leading slash proves that FireTrap1 has a parent, so the path was matched from
            // below the root.
            EXPECT_NE(found.find("/FireTrap1/Fire"), std::string::npos) << found;
            continue;
        }
        EXPECT_EQ(found, c.path);
    }
    EXPECT_EQ(UIController::Instance()->CoinsText->text, "0");
}

TEST_F(TargetTest, ATargetIsResolvedAfreshAfterASceneReload) {
    // Parsed once and used on both sides of the reload: a target must describe what to look for,
    // not hold on to an object.
    Target menuPlay, pause, coins;
    std::string error;
    ASSERT_TRUE(ParseTarget("@UIController.PlayBtnClick", menuPlay, error));
    ASSERT_TRUE(ParseTarget("@UIController.PauseBtnClick", pause, error));
    ASSERT_TRUE(ParseTarget("UIController.CoinsText", coins, error));
    GameObject* before = Resolve(coins);
    ASSERT_NE(before, nullptr);
    // The Ref turns false once its object is destroyed, while the plain pointer would be left
    // dangling and must not be followed after the reload.
    Ref<GameObject> old(before);
    UIController* ui = UIController::Instance();
    ui->PlayBtnClick();
    // The old controller is only compared by address, never followed. The first half of the
    // condition covers frames in which no controller exists.
    ASSERT_TRUE(RunUntil([ui] { return UIController::Instance() && UIController::Instance() != ui; }));
    Run(1.0f);
    EXPECT_FALSE(old) << "the old scene is gone";
    GameObject* after = Resolve(coins);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after, UIController::Instance()->CoinsText->gameObject);
    // A method target needs a visible button, whereas a path also finds hidden objects, as the
    // pause panel's Resume button shows in the test above.
    EXPECT_EQ(Resolve(menuPlay), nullptr) << "the menu is hidden in play";
    EXPECT_EQ(PathOf(Resolve(pause)), "HUD/GameplayPanel/PauseButton");
}

TEST_F(TargetTest, APathFollowsObjectsThatComeMoveAndGo) {
    // The bot asks for the same paths every frame; what it is told must stay what a fresh
    // search of the scene would say.
    EXPECT_EQ(At("Extra/Panel/Close"), "none: Extra/Panel/Close is missing");
    GameObject* extra = GameObject::Create("Extra");
    GameObject* panel = GameObject::Create("Panel");
    panel->transform->SetParent(extra->transform, false);
    // Asked again with two of the three parts in place, so the miss is repeated just before the
    // last part appears.
    EXPECT_EQ(At("Extra/Panel/Close"), "none: Extra/Panel/Close is missing");
    GameObject* close = GameObject::Create("Close");
    close->transform->SetParent(panel->transform, false);
    EXPECT_EQ(FindPath("Extra/Panel/Close"), close) << "made after a search that found nothing";
    EXPECT_EQ(FindPath("Panel/Close"), close) << "by the tail of its path";

    GameObject* other = GameObject::Create("Other");
    // Only the panel is moved, yet the full path of its child changes too; an answer remembered
    // for the child must notice a change higher up.
    panel->transform->SetParent(other->transform, false);
    EXPECT_EQ(FindPath("Extra/Panel/Close"), nullptr) << "moved under another parent";
    EXPECT_EQ(FindPath("Other/Panel/Close"), close);
    // The tail is the same under either parent, so it still matches.
    EXPECT_EQ(FindPath("Panel/Close"), close);

    // Takes effect at once, with no frame run before the next search. The pointer is dead from
    // here on.
    Object::DestroyImmediate(close);
    EXPECT_EQ(FindPath("Other/Panel/Close"), nullptr) << "destroyed";
    GameObject* again = GameObject::Create("Close");  // at the root first
    // The right name is not enough: at the root its path is just "Close".
    EXPECT_EQ(FindPath("Other/Panel/Close"), nullptr);
    again->transform->SetParent(panel->transform, false);
    EXPECT_EQ(FindPath("Other/Panel/Close"), again) << "moved into its place";
}

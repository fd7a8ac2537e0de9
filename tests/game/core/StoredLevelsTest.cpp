// Upgrade levels read from the store are clamped to 0..9, so a damaged or hand-edited
// store cannot push a level past the formulas and tables that use it.
#include "support/EngineFixture.h"
#include "engine/prefs/Prefs.h"
#include "game/core/SaveManager.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include <climits>
#include <cmath>

using engine::Prefs;
using game::SaveManager;

namespace {
class StoredLevelsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Prefs::OpenInMemory();
    }
    void TearDown() override {
        EngineTest::TearDown();
        Prefs::Close();
    }
};
}  // namespace

TEST_F(StoredLevelsTest, EveryStoredLevelReadsWithinZeroToNine) {
    struct Stat {
        const char* key;
        int (*get)();
    } stats[] = {{"SpeedLevel", &SaveManager::GetSpeedLevel},
                 {"StaminaLevel", &SaveManager::GetStaminaLevel},
                 {"ManeuverabilityLevel", &SaveManager::GetManeuverabilityLevel}};
    const std::pair<int, int> cases[] = {{0, 0}, {4, 4}, {9, 9}, {10, 9}, {INT_MAX, 9}, {-1, 0}, {INT_MIN, 0}};
    for (const Stat& s : stats)
        for (auto [stored, read] : cases) {
            Prefs::SetInt(s.key, stored);
            EXPECT_EQ(s.get(), read) << s.key << " stored as " << stored;
            EXPECT_EQ(Prefs::GetInt(s.key), stored) << "reading does not rewrite the store";
        }
}

// A stored manoeuvrability of 2147483647 overflowed in level + 1 of the jump formula.
TEST_F(StoredLevelsTest, AHugeStoredLevelGivesTheTopLevelsJump) {
    Prefs::SetInt("ManeuverabilityLevel", INT_MAX);
    engine::GameObject* go = Make("Player");
    go->SetActive(false);  // the handler is driven by hand, no hooks
    auto* cc = go->AddComponent<game::ThirdPersonController>();
    auto* handler = go->AddComponent<game::PlayerHandler>();
    handler->controller = cc;
    handler->InitValues();
    EXPECT_TRUE(std::isfinite(cc->jumpHeight));
    EXPECT_FLOAT_EQ(cc->jumpHeight, handler->GetJumpHeight(10.0f));
    EXPECT_NEAR(cc->jumpHeight, 9 * 0.22222222f + 4, 1e-4);
}

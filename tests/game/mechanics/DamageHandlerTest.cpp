// The spike death trigger: it finishes only the live player's death that has played out
// on the ground, and harms nobody.
#include "game/character/CharacterFixture.h"
#include "game/mechanics/DamageHandler.h"

using namespace character_test;

namespace {

class DamageHandlerTest : public CharacterTest {};

TEST_F(DamageHandlerTest, FinishesOnlyTheCurrentPlayersPlayedOutDeath) {
    struct Case {
        const char* name;
        bool dead;
        bool isCurrentPlayer;
        bool hasHandler;
        bool removed;
    };
    const Case cases[] = {
        {"living player", false, true, true, false},
        {"death played out", true, true, true, true},
        {"not the current player", true, false, true, false},
        {"no player handler on the game controller", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Floor();
        Rig p = Player(Vector3(0, 0.02f, 0));
        BoxCollider* spike = Box("SpikeDeath", Vector3(10, 1, 0), Vector3(2, 2, 2), true);
        spike->gameObject->AddComponent<DamageHandler>();
        Seconds(0.3f);
        if (c.dead) {
            p.cc->ChangeHealth(0);
            Seconds(2.0f);  // the death animation ends on the ground
        }
        if (!c.isCurrentPlayer) gc->currentPlayer = Make("SomeoneElse");
        if (!c.hasHandler) gc->player = nullptr;
        const float health = p.cc->currentHealth;
        LogCapture log;
        spike->transform->SetPosition(Vector3(0, 1, 0));  // the player is inside now
        Step(3);
        EXPECT_EQ(log.Contains(LogLevel::Error, "RemoveComponents"), c.removed);
        EXPECT_EQ(p.go->GetComponent<ThirdPersonController>() == nullptr, c.removed);
        if (!c.removed) {
            EXPECT_FLOAT_EQ(p.cc->currentHealth, health);
            EXPECT_EQ(p.cc->isDead(), c.dead);
        }
    }
}

}  // namespace

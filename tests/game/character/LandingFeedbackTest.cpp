// Landing feedback: a drop ends in one landing with a puff of dust; walking about on flat
// ground makes none.
#include "CharacterFixture.h"
#include "engine/particles/ParticleSystem.h"
#include "game/gameplay/character/LandingFeedback.h"

using namespace character_test;


namespace {
class LandingFeedbackTest : public CharacterTest {};
}  // namespace

TEST_F(LandingFeedbackTest, ADropLandsOnceWithDustAndWalkingDoesNot) {
    Floor();
    Rig p = Player(Vector3(0, 0.02f, 0));
    GameObject* dustObj = Make("Dust");
    auto* dust = dustObj->AddComponent<ParticleSystem>();
    dust->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    auto* fb = p.go->AddComponent<LandingFeedback>();
    fb->dust = dust;
    Seconds(0.3f);
    Hold("Vertical", 1);
    Seconds(1.0f);
    Hold("Vertical", 0);
    Seconds(0.5f);
    EXPECT_EQ(fb->lands, 0) << "walking counted as a landing";
    EXPECT_EQ(dust->ParticleCount(), 0);

    p.Body()->SetPosition(Vector3(0, 2.0f, 0));
    Seconds(1.0f);
    EXPECT_EQ(fb->lands, 1);
    EXPECT_GT(dust->ParticleCount(), 0) << "no dust on landing";
}

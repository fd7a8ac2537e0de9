// The pressure-stone gate: the cut-scene's timings, the persisted opened state, a handler
// that goes away half-way; the lever's reset on revive; the locked-gate volumes.
#include "MechanicsSupport.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tweens.h"
#include "game/mechanics/LeverPull.h"
#include "game/mechanics/LockedGate.h"
#include "game/mechanics/PressureStoneHandler.h"

using namespace engine;
using namespace game;
using namespace mechanics_test;

namespace {

// Builds pressure-stone gates from bare objects and presses the stone by calling the handler's
// OnTriggerEnter with the player's collider. The cut-scene is then stepped frame by frame, and its
// progress is read from what it changes: active flags, wing rotations, toasts, sounds and the flag
// in Prefs. MakeGate leaves its objects in the fixture members, which the next call overwrites, so
// tests with several gates copy them through Last. The lever and locked-gate tests share the
// fixture only for its player, sound and toast support.
class GateTest : public MechanicsTest {
protected:
    void SetUp() override {
        MechanicsTest::SetUp();
        gc->StartGame();
        Frame();
        mainCamera = Make("MainCamera");
        gc->MainCamera = mainCamera->AddComponent<Camera>();
    }
    // A gate pair with its stone, cameras and blocker; the members name the last one made.
    // `key` is its stored flag (the component's default when null).
    PressureStoneHandler* MakeGate(const char* key = nullptr) {
        GameObject* root = Make("Gate");
        stone = Make("Stone");
        // Only the stone hangs under the root. Cameras, wings and blocker are separate objects, so
        // a test can still inspect them after destroying the handler's object.
        stone->transform->SetParent(root->transform, false);
        stone->transform->SetLocalPosition({1, 0.2f, 2});
        gateCamera = Make("GateCamera");
        gateCamera->SetActive(false);
        left = Make("Left");
        right = Make("Right");
        // The wings start half a turn apart, yet Open compares both with the same OpenEuler
        // rotation, so each has to swing to one shared world pose.
        right->transform->SetEulerAngles({0, 180, 0});
        blocker = Make("Blocker");
        effect = Make("Effect");
        message = Make("Message");
        auto* h = root->AddComponent<PressureStoneHandler>();
        // Local height of the pressed stone: it sinks from 0.2 to -0.1, which is what the timing
        // test watches for.
        h->y_value = -0.1f;
        h->pressureStone = stone;
        h->GateCamera = gateCamera;
        h->leftGate = left;
        h->rightGate = right;
        h->itemToDisableAfterAnimation = {Ref<GameObject>(blocker)};
        h->Effect = effect;
        h->gateMessageObject = message;
        // Set before the frame below, because a gate whose flag is already stored stands open by
        // the time MakeGate returns.
        if (key) h->openedKey = key;
        Frame();
        return h;
    }
    struct Parts {
        PressureStoneHandler* h;
        GameObject *stone, *camera, *left, *right, *blocker, *message;
    };
    // Call it before the next MakeGate. In Last(MakeGate()) the argument is evaluated first, so
    // the members already name the new gate when they are copied.
    Parts Last(PressureStoneHandler* h) const { return {h, stone, gateCamera, left, right, blocker, message}; }
    // Closed here means untouched: besides the wings, the blocker and the message must still be
    // showing. A wing counts as not open once it is 0.5 degrees or more from the open pose, so a
    // half-swung wing passes that part.
    static bool Closed(const Parts& g) {
        return g.blocker->ActiveSelf() && g.message->ActiveSelf() && !Open(g.left) && !Open(g.right);
    }
    void Step(PressureStoneHandler* h) { h->OnTriggerEnter(gc->currentPlayer->GetComponent<Collider>()); }
    static bool Open(GameObject* wing) {
        return math::Angle(wing->transform->Rotation(), math::Euler(PressureStoneHandler::OpenEuler())) < 0.5f;
    }
    GameObject *mainCamera = nullptr, *stone = nullptr, *gateCamera = nullptr, *left = nullptr, *right = nullptr;
    GameObject *blocker = nullptr, *effect = nullptr, *message = nullptr;
};

}  // namespace

// Press, 1.2 s down, 0.5 s fade, gate camera, 1 s, 0.5 s fade, 2 s swing and the toast,
// 2 s, 0.5 s fade, main camera and the flag, 1 s, 0.5 s fade: 9.2 s in all.
TEST_F(GateTest, TheStoneRunsTheCutSceneOnceWithItsTimings) {
    PressureStoneHandler* h = MakeGate();
    const uint64_t toasts0 = NotificationCanvas::ToastTotal();
    const uint64_t sounds0 = SoundManager::PlayedTotal();
    const float t0 = Time::Elapsed();
    Step(h);
    EXPECT_FALSE(effect->ActiveSelf());
    EXPECT_FALSE(message->ActiveSelf());
    // -1 means not seen yet. Each mark takes the time of the first frame that shows its event and
    // is not written again.
    struct Mark {
        float stoneDown = -1, camOn = -1, blockerOff = -1, toast = -1, camOff = -1, flag = -1, end = -1;
    } m;
    // 600 steps of 0.02 s make 12 s, which leaves room after the 9.2 s cut-scene for a wrongly
    // repeated one to show itself.
    for (int i = 0; i < 600; ++i) {
        Frame(kStep);
        Step(h);  // standing on the stone does nothing more
        const float t = Time::Elapsed() - t0;
        if (m.stoneDown < 0 && std::fabs(stone->transform->LocalPosition().y + 0.1f) < 1e-4f) m.stoneDown = t;
        if (m.camOn < 0 && gateCamera->ActiveSelf()) {
            m.camOn = t;
            EXPECT_FALSE(mainCamera->ActiveSelf());
        }
        if (m.blockerOff < 0 && !blocker->ActiveSelf()) m.blockerOff = t;
        if (m.toast < 0 && ToastsSince(toasts0, "Gate Opened!") > 0) {
            m.toast = t;
            EXPECT_TRUE(Open(left) && Open(right));
        }
        // The gate camera is also off before the cut-scene reaches it, so this mark waits until it
        // has been seen on.
        if (m.camOn >= 0 && m.camOff < 0 && !gateCamera->ActiveSelf()) {
            m.camOff = t;
            EXPECT_TRUE(mainCamera->ActiveSelf());
        }
        if (m.flag < 0 && Prefs::GetInt("IsGateOpened") == 1) m.flag = t;
        // Tied to the flag so that only the end after the opening counts, not some earlier moment
        // outside a cut-scene.
        if (m.end < 0 && m.flag >= 0 && !h->InCutscene()) m.end = t;
    }
    // The expected times are running sums: 1.2 down, + 0.5 fade = 1.7 camera, + 1 + 0.5 = 3.2
    // swing starts and the blocker goes, + 2 = 5.2 toast, + 2 + 0.5 = 7.7 camera back and flag
    // stored, + 1 + 0.5 = 9.2 end. Changing one wait shifts every later mark.
    EXPECT_NEAR(m.stoneDown, 1.2f, 0.06f);
    EXPECT_NEAR(m.camOn, 1.7f, 0.06f);
    EXPECT_NEAR(m.blockerOff, 3.2f, 0.06f);
    EXPECT_NEAR(m.toast, 5.2f, 0.06f);
    EXPECT_NEAR(m.camOff, 7.7f, 0.06f);
    EXPECT_NEAR(m.flag, 7.7f, 0.06f);
    EXPECT_NEAR(m.end, 9.2f, 0.08f);
    EXPECT_EQ(ToastsSince(toasts0, "Gate Opened!"), 1);
    const auto played = PlayedSince(sounds0);
    // The stone was stepped on again in every frame, so a count of one shows that the repeats were
    // ignored.
    EXPECT_EQ(Count(played, "StonePress"), 1);
    EXPECT_EQ(Count(played, "GateOpening"), 1);
    EXPECT_FALSE(canvas->fadeImage->gameObject->ActiveSelf()) << "the screen is clear again";
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(GateTest, AfterTheFlagIsStoredTheGatesStandOpenFromTheStart) {
    // Stored before the gate is made, since the handler picks its opened state up when it starts.
    Prefs::SetInt("IsGateOpened", 1);
    const uint64_t sounds0 = SoundManager::PlayedTotal();
    PressureStoneHandler* h = MakeGate();
    EXPECT_TRUE(Open(left) && Open(right));
    EXPECT_FALSE(blocker->ActiveSelf());
    EXPECT_FALSE(message->ActiveSelf());
    Step(h);
    // A press would take 1.2 s to sink the stone, so 2 s is enough to reveal one.
    Run(2.0f);
    EXPECT_NEAR(stone->transform->LocalPosition().y, 0.2f, 1e-5f) << "the stone stays up";
    EXPECT_FALSE(gateCamera->ActiveSelf());
    EXPECT_EQ(Count(PlayedSince(sounds0), "StonePress"), 0);
}

TEST_F(GateTest, LeavingHalfWayLeavesTheGateClosedAndGivesTheCameraBack) {
    PressureStoneHandler* h = MakeGate();
    Step(h);
    // The camera switched at 1.7 s and the wings would start at 3.2 s, so the handler is destroyed
    // while it holds the view but has opened nothing.
    Run(2.5f, kStep);  // the gate camera is on, the screen about to clear
    ASSERT_TRUE(gateCamera->ActiveSelf());
    Object::Destroy(h->gameObject);
    Run(1.0f, kStep);
    EXPECT_TRUE(mainCamera->ActiveSelf());
    EXPECT_FALSE(gateCamera->ActiveSelf());
    // The flag is written only at 7.7 s, so an interrupted cut-scene must leave the gate closed
    // for the next load.
    EXPECT_EQ(Prefs::GetInt("IsGateOpened"), 0);
    // A tween that outlived the handler could still run the rest of the sequence, and a fade image
    // left active would keep covering the screen.
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    EXPECT_FALSE(canvas->fadeImage->gameObject->ActiveSelf());
}

TEST_F(GateTest, ALeverObjectIsPutBackOnReviveEvenAfterTheLeverWasSwitchedOffAndOn) {
    GameObject* lever = Make("Lever");
    auto* trigger = lever->AddComponent<BoxCollider>();
    trigger->SetIsTrigger(true);
    GameObject* bridge = Make("Bridge");
    bridge->transform->SetPosition({4, 2, 1});
    bridge->transform->SetEulerAngles({-90, 90, 0});
    auto* pull = lever->AddComponent<LeverPull>();
    pull->objectToMove = bridge->transform;
    Frame();
    // Turns the bridge from pitch -90 to 0 with its yaw kept at 90; the 2.1 s that follow let the
    // turn finish.
    pull->MoveObject();
    Run(2.1f);
    EXPECT_LT(math::Angle(bridge->transform->Rotation(), math::Euler(0, 90, 0)), 0.5f);
    trigger->SetEnabled(false);  // the lever's action switches its trigger off once used
    lever->SetActive(false);
    // Going off and on again must renew the revive listener without recording the pose anew. A
    // start pose taken here would be the lowered (0, 90, 0), and the revive would restore that.
    lever->SetActive(true);
    gc->OnPlayerRevived.Invoke();
    EXPECT_TRUE(trigger->enabled());
    EXPECT_LT(math::Angle(bridge->transform->Rotation(), math::Euler(-90, 90, 0)), 0.01f);
    EXPECT_NEAR(glm::length(bridge->transform->Position() - Vector3(4, 2, 1)), 0.0f, 1e-5f);
    // Switched off, it no longer answers.
    pull->MoveObject();
    Run(2.1f);
    // Disabled after the bridge has turned, so the revive must leave it lowered.
    pull->SetEnabled(false);
    gc->OnPlayerRevived.Invoke();
    EXPECT_LT(math::Angle(bridge->transform->Rotation(), math::Euler(0, 90, 0)), 0.5f);
}

TEST_F(GateTest, LockedGateVolumesToastEachEntryAndTheChainStopsOnLeaving) {
    GameObject* chainGo = Make("Chain");
    auto* chain = chainGo->AddComponent<LockedChain>();
    auto* indicator = Make("Indicator")->AddComponent<GateIndicator>();
    // GateIndicator checks this tag, and the end of the test takes it away to show that.
    gc->currentPlayer->tag = "Player";
    Collider* player = gc->currentPlayer->GetComponent<Collider>();
    Collider* other = Make("Crate")->AddComponent<BoxCollider>();
    const uint64_t toasts0 = NotificationCanvas::ToastTotal();
    const uint64_t sounds0 = SoundManager::PlayedTotal();
    chain->OnTriggerEnter(player);
    chain->OnTriggerExit(player);
    // Leaving cuts the chain's sound off at once; no frame runs between the exit and this check.
    EXPECT_FALSE(sm->IsEffectsPlaying());
    chain->OnTriggerEnter(player);
    chain->OnTriggerEnter(other);
    // Three entries but two toasts: the crate's does not count, while the player's second entry
    // does.
    EXPECT_EQ(ToastsSince(toasts0, "Gate is Locked!"), 2);
    EXPECT_EQ(Count(PlayedSince(sounds0), "LockedChain"), 2);
    indicator->OnTriggerEnter(player);
    EXPECT_EQ(ToastsSince(toasts0, "Gate is Locked!"), 3);
    gc->currentPlayer->tag = "Untagged";
    indicator->OnTriggerEnter(player);
    EXPECT_EQ(ToastsSince(toasts0, "Gate is Locked!"), 3) << "GateIndicator wants the Player tag";
}

// Each gate pair keeps its own flag: opening one leaves the other closed, with its own
// camera off, and its stone still works afterwards.
TEST_F(GateTest, TwoGatesWithTheirOwnKeysOpenIndependently) {
    const Parts first = Last(MakeGate());
    const Parts second = Last(MakeGate("IsGateOpened2"));
    EXPECT_EQ(first.h->openedKey, "IsGateOpened") << "the default key";
    Step(first.h);
    bool secondCamera = false;
    for (int i = 0; i < 500; ++i) {
        Frame(kStep);
        // Collected over all frames, because a camera that came on and went off again would look
        // untouched at the end.
        secondCamera = secondCamera || second.camera->ActiveSelf();
    }
    EXPECT_EQ(Prefs::GetInt("IsGateOpened"), 1);
    // Asks for the key itself: GetInt gives 0 for a flag that was never stored, so it could not
    // tell a missing key from a stored 0.
    EXPECT_FALSE(Prefs::HasKey("IsGateOpened2"));
    EXPECT_FALSE(secondCamera) << "the first cut-scene shows the first gate only";
    EXPECT_TRUE(Open(first.left) && Open(first.right) && !first.blocker->ActiveSelf());
    EXPECT_TRUE(Closed(second));
    EXPECT_TRUE(first.h->IsOpened());
    EXPECT_FALSE(second.h->IsOpened());

    // A new baseline, so the first gate's toast is left out of the count for the second.
    const uint64_t toasts0 = NotificationCanvas::ToastTotal();
    Step(second.h);
    bool firstCamera = false;
    for (int i = 0; i < 500; ++i) {
        Frame(kStep);
        firstCamera = firstCamera || first.camera->ActiveSelf();
    }
    EXPECT_FALSE(firstCamera);
    EXPECT_EQ(ToastsSince(toasts0, "Gate Opened!"), 1);
    EXPECT_EQ(Prefs::GetInt("IsGateOpened2"), 1);
    EXPECT_TRUE(Open(second.left) && Open(second.right) && !second.blocker->ActiveSelf());
    EXPECT_FALSE(second.h->InCutscene());
    EXPECT_TRUE(mainCamera->ActiveSelf());
}

// A store from before the second gate ("IsGateOpened" = 1 only) opens the first gate at the
// start and leaves the second closed and pressable; an empty key reads as the default.
TEST_F(GateTest, AnOldStoreOpensOnlyTheFirstGate) {
    Prefs::SetInt("IsGateOpened", 1);
    const Parts first = Last(MakeGate());
    const Parts unnamed = Last(MakeGate(""));
    const Parts second = Last(MakeGate("IsGateOpened2"));
    EXPECT_TRUE(Open(first.left) && Open(first.right));
    EXPECT_FALSE(first.blocker->ActiveSelf());
    EXPECT_FALSE(first.message->ActiveSelf());
    EXPECT_FALSE(unnamed.blocker->ActiveSelf());
    EXPECT_TRUE(Closed(second));
    Step(second.h);
    EXPECT_TRUE(second.h->InCutscene());
    // Covers the whole 9.2 s cut-scene; the flag is stored at 7.7 s.
    Run(10.0f, kStep);
    EXPECT_EQ(Prefs::GetInt("IsGateOpened2"), 1);
    EXPECT_FALSE(second.blocker->ActiveSelf());
}

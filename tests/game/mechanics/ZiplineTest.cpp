// The zipline ride: the button and its listener, the easing to the top speed, the handle
// over the head, the end on leaving or on the exit input, the sounds.
#include "MechanicsSupport.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/gameplay/character/ThirdPersonInput.h"
#include "game/gameplay/character/ZiplineAction.h"
#include "game/mechanics/GroundProbes.h"

using namespace engine;
using namespace game;
using namespace mechanics_test;

namespace {

// Fixture for rides on one sloping line. SetUp wires the button and the two handle objects into
// the UI and game controller, starts play, then builds the line. A test calls StandInLine to get
// the character into the trigger, starts a ride by Click or the enter input, and steps frames of
// kStep while reading zip.
class ZiplineTest : public MechanicsTest {
protected:
    // The action goes on the template before play starts; SetUp later fetches the instance
    // belonging to the spawned character, which is the one the tests watch.
    void BeforeStart() override { templ->AddComponent<ZiplineAction>(); }
    void SetUp() override {
        MechanicsTest::SetUp();
        GameObject* btnGo = Make("ZiplineButton");
        // Hidden from the outset, so a test that finds the button active knows the trigger showed
        // it.
        btnGo->SetActive(false);
        button = btnGo->AddComponent<ui::Button>();
        ui->ziplineBtn = button;
        GameObject* handles = Make("ZiplineHandles");
        handler = handles->AddComponent<ZiplineHandler>();
        handler->ziplineHandler = Make("Handle");
        handler->ziplineHandler->SetActive(false);
        handler->dummyZiplineHandler = Make("Dummy");
        gc->ziplineHander = handles;
        gc->StartGame();
        Frame();
        MakeLine();
        Frame(kStep);
        zip = gc->currentPlayer->GetComponent<ZiplineAction>();
    }
    // A 40 m line along +x from (0, 12, 60), dropping 2 m, with its trigger around it.
    void MakeLine() {
        line = Make("Zipline");
        line->tag = "Zipline";
        const Vector3 a(0, 12, 60), b(40, 10, 60);
        // The box is centred on its object, so the object sits at the midpoint, (20, 11, 60), with
        // local z turned along the line. The z size is then the full length, sqrt(40² + 2²), about
        // 40.05 m.
        line->transform->SetPosition((a + b) * 0.5f);
        line->transform->SetRotation(math::LookRotation(b - a));
        auto* volume = line->AddComponent<BoxCollider>();
        volume->SetIsTrigger(true);
        volume->SetSize({2, 3, glm::length(b - a)});
        GameObject* start = Make("Start");
        // Half a metre along the line and 1.5 m under it, about (0.5, 10.5, 60). The box reaches
        // 1.5 m below the line, so feet placed here leave the body inside the volume.
        start->transform->SetPosition(a + Vector3(0, -1.5f, 0) + math::LookRotation(b - a) * Vector3(0, 0, 0.5f));
        line->AddComponent<ZiplineAnchorPoints>()->ziplineDirectionRef = start->transform;
        startPoint = start->transform;
    }
    // The character in the volume, on a shelf so it stands still there.
    void StandInLine() {
        GameObject* shelf = Make("Shelf");
        // The shelf is 0.5 m thick, so a centre 0.25 m down puts its top level with the start
        // point.
        shelf->transform->SetPosition(startPoint->Position() - Vector3(0, 0.25f, 0));
        shelf->AddComponent<BoxCollider>()->SetSize({1.5f, 0.5f, 1.5f});
        shelves.push_back(shelf);
        PlacePlayer(startPoint->Position() + Vector3(0, 0.02f, 0));
        // Two steps are needed: the first can report the entry, and the button shows only from a
        // later step inside.
        Frame(kStep);
        Frame(kStep);
    }
    // Fires the listeners directly, whether or not the button is showing, so visibility has to be
    // checked separately.
    void Click() { button->onClick.Invoke(); }
    // Holds the input for exactly one frame; the release is seen from the next frame on.
    void PressButton(const char* name) {
        Input::InjectButton(name, true);
        Frame(kStep);
        Input::InjectButton(name, false);
    }
    // Looked up through the controller on each call, whereas zip is fetched once in SetUp.
    Rigidbody* Body() const { return gc->currentPlayer->GetComponent<Rigidbody>(); }

    ui::Button* button = nullptr;
    ZiplineHandler* handler = nullptr;
    ZiplineAction* zip = nullptr;
    GameObject* line = nullptr;
    Transform* startPoint = nullptr;
    std::vector<GameObject*> shelves;
};

}  // namespace

// From rest: 10 × (1 − (1 − 0.5 dt)^n) after n steps; past 6.3 m/s after 2 s at 50 steps a second.
TEST_F(ZiplineTest, TheSpeedEasesUpAndTheHandleRidesAboveTheHead) {
    StandInLine();
    ASSERT_TRUE(button->gameObject->ActiveSelf());
    const RigidbodyConstraints before = Body()->Constraints();
    Click();
    ASSERT_TRUE(zip->IsRiding());
    EXPECT_FALSE(button->gameObject->ActiveSelf());
    EXPECT_FALSE(Body()->UseGravity());
    EXPECT_FALSE(gc->currentPlayer->GetComponent<ThirdPersonInput>()->enabled());
    EXPECT_TRUE(handler->ziplineHandler->ActiveSelf());
    EXPECT_FALSE(handler->dummyZiplineHandler->ActiveSelf());
    const float top = gc->currentController->Capsule()->Height() + 0.2f;
    int n = 0;
    for (int i = 0; i < 100; ++i) {
        // The expected speed depends on physics steps, not frames, so the steps run inside each
        // frame are counted. The check on n afterwards confirms one step per frame.
        const int s = counter->steps;
        Frame(kStep);
        n += counter->steps - s;
        ASSERT_TRUE(zip->IsRiding()) << i;
        EXPECT_NEAR(zip->currentSpeed, 10.0f * (1.0f - std::pow(1.0f - 0.5f * kStep, static_cast<float>(n))), 1e-3f);
        const Vector3 head = gc->currentPlayer->transform->Position() + Vector3(0, top, 0);
        EXPECT_LT(glm::length(handler->ziplineHandler->transform->Position() - head), 1e-3f);
        // The line slopes down, but the rider must stay upright instead of pitching with it.
        EXPECT_NEAR(gc->currentPlayer->transform->EulerAngles().x, 0.0f, 1e-3f);
    }
    EXPECT_EQ(n, 100);
    EXPECT_GT(zip->currentSpeed, 6.3f);
    // Easing towards 10 m/s covers roughly 7.4 m in 2 s, so 5 m leaves a margin.
    EXPECT_GT(gc->currentPlayer->transform->Position().x, 5.0f);
    EXPECT_LT(gc->currentPlayer->transform->Position().y, startPoint->Position().y) << "down the line";
    (void)before;
}

TEST_F(ZiplineTest, LeavingTheVolumeEndsTheRideAndTheNextEntryShowsTheButtonOnlyFromTheNextStep) {
    StandInLine();
    // Read before the click, so the check after the ride compares with the constraints of normal
    // play.
    const RigidbodyConstraints before = Body()->Constraints();
    const uint64_t sounds0 = SoundManager::PlayedTotal();
    Click();
    // The ride takes about 6 s, near 300 frames; the cap of 800 only keeps a ride that never ends
    // from hanging the test.
    for (int i = 0; i < 800 && zip->IsRiding(); ++i) Frame(kStep);
    ASSERT_FALSE(zip->IsRiding());
    EXPECT_TRUE(zip->IsZiplineExited);
    EXPECT_GT(gc->currentPlayer->transform->Position().x, 38.0f);
    EXPECT_TRUE(Body()->UseGravity());
    EXPECT_EQ(Body()->Constraints(), before);
    EXPECT_TRUE(gc->currentPlayer->GetComponent<ThirdPersonInput>()->enabled());
    EXPECT_FALSE(gc->thirdPersonInputRef->lockAllInput);
    EXPECT_FALSE(handler->ziplineHandler->ActiveSelf());
    EXPECT_TRUE(handler->dummyZiplineHandler->ActiveSelf());
    auto played = PlayedSince(sounds0);
    ASSERT_GE(played.size(), 3u);
    EXPECT_EQ(played.front(), "ZiplineEnterSound");
    EXPECT_EQ(Count(played, "ZiplineLoop"), 1) << "the loop took over after 2.4 s";
    EXPECT_EQ(played.back(), "ZiplineExitSound");
    EXPECT_FALSE(sm->_FGAudioSource->loop);
    Run(1.0f, kStep);

    // Entering again: no button at the entry, but the next step inside shows it.
    Collider* volume = line->GetComponent<Collider>();
    // The callbacks are called by hand to separate the entry from the first step inside, which the
    // physics would otherwise run on its own schedule.
    zip->OnTriggerEnter(volume);
    EXPECT_FALSE(button->gameObject->ActiveSelf());
    zip->OnTriggerStay(volume);
    EXPECT_TRUE(button->gameObject->ActiveSelf());
}

TEST_F(ZiplineTest, AShortRideLeavesNoLoopAndTheExitInputEndsItOnce) {
    StandInLine();
    const uint64_t sounds0 = SoundManager::PlayedTotal();
    Click();
    Run(0.5f, kStep);
    PressButton("ZiplineExit");
    // This second press comes when the ride is already over and must not play the exit sound
    // again.
    PressButton("ZiplineExit");
    EXPECT_FALSE(zip->IsRiding());
    // Goes well past 2.4 s from the start of the ride, so a loop still waiting to start would be
    // heard.
    Run(3.0f, kStep);
    const auto played = PlayedSince(sounds0);
    EXPECT_EQ(Count(played, "ZiplineLoop"), 0) << "a ride over before 2.4 s never starts the loop";
    EXPECT_EQ(Count(played, "ZiplineExitSound"), 1);
    EXPECT_FALSE(zip->inExitZipline) << "the enter input works again";
}

TEST_F(ZiplineTest, TheEnterInputAndTheButtonStartEveryRideAndADeadCharactersListenerGoes) {
    StandInLine();
    Input::InjectButton("ZiplineEnter", true);
    Frame(kStep);
    Frame(kStep);
    Input::InjectButton("ZiplineEnter", false);
    ASSERT_TRUE(zip->IsRiding());
    PressButton("ZiplineExit");
    ASSERT_FALSE(zip->IsRiding());
    // Back in the line: the enter input and the button both work again.
    StandInLine();
    Input::InjectButton("ZiplineEnter", true);
    Frame(kStep);
    Frame(kStep);
    Input::InjectButton("ZiplineEnter", false);
    EXPECT_TRUE(zip->IsRiding());
    PressButton("ZiplineExit");
    StandInLine();
    Click();
    EXPECT_TRUE(zip->IsRiding()) << "the button works for a second ride";
    PressButton("ZiplineExit");

    // The character dies riding: the ride ends and its listener goes with the body.
    StandInLine();
    Click();
    ASSERT_TRUE(zip->IsRiding());
    // Kept from before the death, because the component clean-up below is given the body itself.
    GameObject* body = gc->currentPlayer.Get();
    KillPlayer();
    Frame(kStep);
    EXPECT_FALSE(zip->IsRiding());
    // Death must undo the ride's hold on the body as a normal exit does, or the corpse would hang
    // in the air.
    EXPECT_TRUE(Body()->UseGravity());
    gc->DestroyPlayerComponents(body);
    Frame(kStep);
    Click();  // nobody's listener is left to call
    Frame(kStep);
    // With the character's components cleared, zip is no longer read; a handle that stays hidden
    // shows that the click started no ride.
    EXPECT_FALSE(handler->ziplineHandler->ActiveSelf());
}

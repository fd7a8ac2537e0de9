// Gamepad rumble against SDL's virtual joystick: the pulses of each kind reach the pad, the
// haptics setting switches them off, no pad is no error, and the player's landings, damage
// and death pulse.
#include "game/gameplay/GameplayFixture.h"
#include "engine/core/Log.h"
#include "engine/input/SdlInput.h"
#include "game/core/SaveManager.h"
#include "game/ui/Haptics.h"
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <vector>

using namespace engine;
using namespace game;

namespace {

// Attaches a virtual SDL game controller, records each rumble that reaches it and compares the
// motor strengths with those Haptics::For gives for the kind. SDL calls OnRumble as a plain
// function, so the pulses collect in the global g_felt, which the tests clear before each stretch
// they measure. A pad exists only while a test holds a VirtualPad: its constructor and destructor
// pass the SDL events to the engine's input, which opens and closes the controller. The fixture
// adds the HapticFeedback component that turns gameplay into pulses.
struct Felt {
    uint16_t low, high;
};
std::vector<Felt> g_felt;

// SDL reads 0 as success; another value would make the rumble count as failed.
int OnRumble(void*, Uint16 low, Uint16 high) {
    g_felt.push_back({low, high});
    return 0;
}

// A virtual game controller, opened through the same SDL events a real one sends.
class VirtualPad {
public:
    VirtualPad() {
        // SDL counts subsystem starts, so this one is paired with the quit in the destructor.
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_VirtualJoystickDesc desc;
        // Zeroing leaves the callbacks that are not set below null, and SDL skips those.
        SDL_zero(desc);
        // SDL refuses to attach a description whose version does not match.
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Skyclimb test pad";
        desc.Rumble = OnRumble;
        // Gives a device index, or a negative value on failure. The pump after it delivers the
        // event that makes the engine open the pad.
        index_ = SDL_JoystickAttachVirtualEx(&desc);
        Pump();
    }
    ~VirtualPad() {
        if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
        // The removal event must be handled while the subsystem still runs, so the pad does not
        // count as open in the next test.
        Pump();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    static void Pump() {
        SDL_Event e;
        SDL_PumpEvents();
        while (SDL_PollEvent(&e)) input::HandleSdlEvent(e);
    }
    int index_ = -1;
};

class HapticsTest : public GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        g_felt.clear();
        Make("Haptics")->AddComponent<HapticFeedback>();
    }
};

}  // namespace

TEST_F(HapticsTest, EachKindRumblesThePadUnlessTheSettingIsOff) {
    VirtualPad pad;
    ASSERT_GE(pad.index_, 0) << SDL_GetError();
    ASSERT_EQ(input::OpenControllerCount(), 1) << "the virtual pad opens as a game controller";
    for (HapticKind kind : {HapticKind::HeavyLanding, HapticKind::Damage, HapticKind::Death, HapticKind::PowerUp}) {
        g_felt.clear();
        Haptics::Pulse(kind);
        EXPECT_EQ(Haptics::LastDelivered(), 1);
        // The pulse arrives inside the call, so no frame is needed before counting.
        ASSERT_EQ(g_felt.size(), 1u) << static_cast<int>(kind);
        EXPECT_EQ(g_felt[0].low, Haptics::For(kind).low);
        EXPECT_EQ(g_felt[0].high, Haptics::For(kind).high);
        // The callback is not told the duration, so only the table's value can be checked.
        EXPECT_GT(Haptics::For(kind).ms, 0u);
    }
    EXPECT_GT(Haptics::For(HapticKind::Death).low, Haptics::For(HapticKind::Damage).low) << "a death is felt hardest";

    g_felt.clear();
    SaveManager::SetHapticEnabled(false);
    Haptics::Pulse(HapticKind::Death);
    EXPECT_TRUE(g_felt.empty());
    EXPECT_EQ(Haptics::LastDelivered(), 0);
}

TEST_F(HapticsTest, NoPadIsNoError) {
    LogCapture log;
    ASSERT_EQ(input::OpenControllerCount(), 0);
    Haptics::Pulse(HapticKind::Death);
    EXPECT_EQ(Haptics::LastDelivered(), 0);
    EXPECT_FALSE(log.Contains(LogLevel::Warning, "", true));
}

TEST_F(HapticsTest, PlayerDamageHeavyLandingAndDeathPulse) {
    VirtualPad pad;
    ASSERT_EQ(input::OpenControllerCount(), 1);
    gc->StartGame();
    Run(1.0f);  // settle on the floor
    // Drops whatever the start and the first landing caused.
    g_felt.clear();
    ThirdPersonController* cc = gc->currentController.Get();
    ASSERT_NE(cc, nullptr);

    // A small hop is no heavy landing; a 6 m drop is.
    cc->transform->SetPosition(cc->transform->Position() + Vector3(0, 1.5f, 0));
    Run(1.5f);
    EXPECT_TRUE(g_felt.empty()) << "a drop of 1.5 m is felt as nothing";
    cc->transform->SetPosition(cc->transform->Position() + Vector3(0, 6, 0));
    Run(2.0f);
    ASSERT_EQ(g_felt.size(), 1u);
    EXPECT_EQ(g_felt[0].low, Haptics::For(HapticKind::HeavyLanding).low);

    g_felt.clear();
    cc->ChangeHealth(cc->currentHealth - 10);
    Frame();
    ASSERT_EQ(g_felt.size(), 1u);
    EXPECT_EQ(g_felt[0].high, Haptics::For(HapticKind::Damage).high);

    g_felt.clear();
    KillPlayer();
    Frame();
    // The second frame gives a late damage pulse the chance to show up in the count.
    Frame();
    ASSERT_EQ(g_felt.size(), 1u) << "a death is one pulse, not a damage one as well";
    EXPECT_EQ(g_felt[0].low, Haptics::For(HapticKind::Death).low);

    g_felt.clear();
    SaveManager::SetHapticEnabled(false);
    gc->PlayerRevive(false);
    Frame();
    // The controller is taken from gc again and not from the pointer held since before the death.
    gc->currentController->ChangeHealth(1);
    Frame();
    EXPECT_TRUE(g_felt.empty()) << "off is off for the feedback too";
}

TEST_F(HapticsTest, PowerUpsStartingPulse) {
    VirtualPad pad;
    ASSERT_EQ(input::OpenControllerCount(), 1);
    gc->StartGame();
    Run(0.5f);
    // SDL only extends a rumble that is asked for again unchanged: a damage pulse between
    // the starts makes each one reach the pad anew.
    g_felt.clear();
    ui->SpeedBooster();
    Haptics::Pulse(HapticKind::Damage);
    ui->ShieldBooster();
    Haptics::Pulse(HapticKind::Damage);
    ui->PogostickClick();
    // Three starts with two damage pulses between them make five: the starts are at 0, 2 and 4.
    ASSERT_EQ(g_felt.size(), 5u);
    for (size_t i : {0u, 2u, 4u}) EXPECT_EQ(g_felt[i].high, Haptics::For(HapticKind::PowerUp).high) << i;
}

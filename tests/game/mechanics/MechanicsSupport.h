#pragma once
// The game-flow course of GameplayFixture with what the course mechanics talk to: a sound
// manager with the game's clips, a notification canvas with its fade image and toast, and
// a physics-step counter. Physics runs one 0.02 s step per Frame(kStep).
#include "game/gameplay/GameplayFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Time.h"
#include "engine/serialize/AssetDatabase.h"
#include "engine/ui/Image.h"
#include "game/core/SoundManager.h"
#include "game/core/SoundsSO.h"
#include "game/ui/NotificationCanvas.h"
#include <algorithm>
#include <deque>
#include <string>

namespace mechanics_test {

constexpr float kStep = 0.02f;

// Counts physics steps, so a test can tell how many a frame ran.
class StepCounter : public engine::Behaviour {
    ENGINE_COMPONENT(StepCounter)

public:
    int steps = 0;
    void OnPhysicsStep() override { ++steps; }
};

class MechanicsTest : public GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        using namespace engine;
        game::SoundsSO::SynthesiseGameClips();
        auto table = std::make_unique<game::SoundsSO>();
        sounds = table.get();
        AssetDatabase::Get().Add("MechanicsSounds", std::move(table));
        for (auto [field, id] : {std::pair{&sounds->LiftUp, "LiftUp"}, std::pair{&sounds->LiftDoor, "LiftDoor"},
                                 std::pair{&sounds->CheckpointSound, "CheckpointSound"},
                                 std::pair{&sounds->StonePress, "StonePress"}, std::pair{&sounds->GateOpening, "GateOpening"},
                                 std::pair{&sounds->LockedChain, "LockedChain"}, std::pair{&sounds->LeverSound, "LeverSound"},
                                 std::pair{&sounds->ZiplineEnterSound, "ZiplineEnterSound"},
                                 std::pair{&sounds->ZiplineLoop, "ZiplineLoop"},
                                 std::pair{&sounds->ZiplineExitSound, "ZiplineExitSound"}})
            *field = Ref<AudioClip>(dynamic_cast<AudioClip*>(AssetDatabase::Get().FindLoaded(id)));
        GameObject* smGo = Make("SoundManager");
        smGo->SetActive(false);
        sm = smGo->AddComponent<game::SoundManager>();
        sm->Sounds = Ref<game::SoundsSO>(sounds);
        for (auto* src : {&sm->_BGAudioSource, &sm->_FGAudioSource, &sm->_VOAudioSource}) {
            auto* s = Make("Source")->AddComponent<AudioSource>();
            s->playOnAwake = false;
            *src = Ref<AudioSource>(s);
        }
        smGo->SetActive(true);

        GameObject* canvasGo = Make("Canvas");
        canvas = canvasGo->AddComponent<game::NotificationCanvas>();
        GameObject* fade = Make("Fade");
        fade->SetActive(false);
        canvas->fadeImage = fade->AddComponent<ui::Image>();
        GameObject* toast = Make("Toast");
        toast->SetActive(false);
        canvas->noVideo = toast;
        counter = Make("Counter")->AddComponent<StepCounter>();
        Frame();
    }

    // Puts the live character at `p` (body and transform).
    void PlacePlayer(const engine::Vector3& p) {
        if (auto* rb = gc->currentPlayer->GetComponent<engine::Rigidbody>()) {
            rb->SetVelocity(engine::Vector3(0.0f));
            rb->SetPosition(p);
        } else {
            gc->currentPlayer->transform->SetPosition(p);
        }
    }
    // Sound ids started since `from` (a PlayedTotal() taken earlier).
    static std::deque<std::string> PlayedSince(uint64_t from) {
        const auto& all = game::SoundManager::PlayedSounds();
        const uint64_t n = game::SoundManager::PlayedTotal() - from;
        return std::deque<std::string>(all.end() - static_cast<long>(std::min<uint64_t>(n, all.size())), all.end());
    }
    static int Count(const std::deque<std::string>& list, const std::string& s) {
        return static_cast<int>(std::count(list.begin(), list.end(), s));
    }
    static int ToastsSince(uint64_t from, const std::string& text) {
        const auto& all = game::NotificationCanvas::ShownToasts();
        const uint64_t n = game::NotificationCanvas::ToastTotal() - from;
        int c = 0;
        for (auto it = all.end() - static_cast<long>(std::min<uint64_t>(n, all.size())); it != all.end(); ++it) c += *it == text;
        return c;
    }
    // Runs frames of kStep until `seconds` of game time have passed.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Frame(kStep);
    }

    game::SoundsSO* sounds = nullptr;
    game::SoundManager* sm = nullptr;
    game::NotificationCanvas* canvas = nullptr;
    StepCounter* counter = nullptr;
};

}  // namespace mechanics_test

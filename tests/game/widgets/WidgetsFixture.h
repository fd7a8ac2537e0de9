#pragma once
// Menu and widget tests: a fresh engine with an in-memory store and a sound manager whose
// click sound can be counted, plus the overlay canvas on request.
#include "support/EngineFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Time.h"
#include "engine/prefs/Prefs.h"
#include "engine/serialize/AssetDatabase.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/core/SoundManager.h"
#include "game/ui/NotificationCanvas.h"

class WidgetTest : public EngineTest {
protected:
    game::SoundManager* sm = nullptr;
    engine::AudioSource* effects = nullptr;
    game::NotificationCanvas* nc = nullptr;
    engine::GameObject* splash = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        using namespace engine;
        Prefs::OpenInMemory();
        game::SoundsSO::SynthesiseGameClips();
        auto table = std::make_unique<game::SoundsSO>();
        table->ClickSound = Ref<AudioClip>(dynamic_cast<AudioClip*>(AssetDatabase::Get().FindLoaded("ClickSound")));
        game::SoundsSO* t = table.get();
        AssetDatabase::Get().Add("WidgetSounds", std::move(table));

        GameObject* go = Make("SoundManager");
        go->SetActive(false);
        sm = go->AddComponent<game::SoundManager>();
        sm->Sounds = Ref<game::SoundsSO>(t);
        auto source = [&](const char* n) {
            auto* s = Make(n)->AddComponent<AudioSource>();
            s->playOnAwake = false;
            return s;
        };
        sm->_BGAudioSource = source("Music");
        effects = source("Effects");
        sm->_FGAudioSource = effects;
        sm->_VOAudioSource = source("Voice");
        go->SetActive(true);
    }
    void TearDown() override {
        EngineTest::TearDown();
        engine::Prefs::Close();
    }

    // Click sounds started so far and still sounding (read within one frame).
    int Clicks() const { return effects->PlayingOneShots(); }

    // The overlay with a splash screen (shown) and its loading bar.
    void MakeCanvas() {
        using namespace engine;
        GameObject* root = Make("Overlay");
        root->SetActive(false);
        nc = root->AddComponent<game::NotificationCanvas>();
        splash = Make("Splash");
        nc->splashImage = splash;
        nc->LoadingBarParent = Make("BarParent");
        nc->loadingBar = Make("Bar")->AddComponent<ui::Image>();
        root->SetActive(true);
    }
};

/*
 * Sets up weather tests without loading a scene: SetUp joins the sound and game objects in memory,
 * and a test then drives them and asks what is switched on and heard. The order matters. Clips are
 * synthesised before the sound table looks them up, the table is filled before the sound manager
 * wakes, and the game controller comes last with its effects. Playing() tells the music of the
 * moment, while PlayedSince() reads the shared record of started sounds from a mark the test took
 * earlier.
 */
#pragma once
// A game controller with its weather objects, skies and sun, and a sound manager whose
// table holds the weather clips and three quotes. Collider helpers for the volumes.
#include "support/EngineFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/BoxCollider.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "engine/serialize/AssetDatabase.h"
#include "game/core/SoundManager.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include <deque>
#include <memory>
#include <string>

class WeatherTest : public EngineTest {
protected:
    game::GameController* gc = nullptr;
    game::SoundManager* sm = nullptr;
    // The asset database owns the table; this pointer is only for reading ids and clips.
    game::SoundsSO* table = nullptr;
    engine::GameObject *rain = nullptr, *dummyRain = nullptr, *snow = nullptr, *dummySnow = nullptr, *wind = nullptr,
                       *sun = nullptr;
    // Owned here and handed out as plain pointers. Both use the same shader, so a test tells them
    // apart by address.
    std::unique_ptr<engine::Material> daySky, stormSky;

    void SetUp() override {
        EngineTest::SetUp();
        using namespace engine;
        Prefs::OpenInMemory();
        game::SoundsSO::SynthesiseGameClips();
        auto t = std::make_unique<game::SoundsSO>();
        // Taken before the move below, which leaves `t` empty.
        table = t.get();
        AssetDatabase::Get().Add("WeatherSounds", std::move(t));
        // Gives an empty reference if the id is not loaded or names another kind of asset.
        auto clip = [](const char* id) {
            return Ref<AudioClip>(dynamic_cast<AudioClip*>(AssetDatabase::Get().FindLoaded(id)));
        };
        table->BG_Sound = clip("BG_Sound");
        table->BG_Rain = clip("BG_Rain");
        table->BG_Snow = clip("BG_Snow");
        table->BG_Wind = clip("BG_Wind");
        table->ThunderSound = clip("ThunderSound");
        for (const char* q : {"Quote0", "Quote1", "Quote2"}) table->quotes.push_back(clip(q));

        GameObject* smGo = Make("SoundManager");
        // Inactive until the table and the three sources are set, so that the manager wakes
        // complete.
        smGo->SetActive(false);
        auto source = [&](const char* n) {
            auto* s = Make(n)->AddComponent<AudioSource>();
            s->playOnAwake = false;
            return Ref<AudioSource>(s);
        };
        sm = smGo->AddComponent<game::SoundManager>();
        sm->Sounds = Ref<game::SoundsSO>(table);
        sm->_BGAudioSource = source("BG");
        sm->_FGAudioSource = source("FG");
        sm->_VOAudioSource = source("VO");
        smGo->SetActive(true);

        daySky = std::make_unique<Material>("Skybox/6 Sided Blend");
        stormSky = std::make_unique<Material>("Skybox/6 Sided Blend");
        GameObject* gcGo = Make("GameController");
        gcGo->SetActive(false);
        gc = gcGo->AddComponent<game::GameController>();
        auto effect = [&](const char* n) {
            GameObject* g = Make(n);
            // Every effect starts switched off, so one found active later was turned on by the
            // code under test.
            g->SetActive(false);
            return g;
        };
        rain = effect("Rain");
        dummyRain = effect("DummyRain");
        snow = effect("Snow");
        dummySnow = effect("DummySnow");
        wind = effect("Wind");
        sun = Make("Sun");
        gc->rainEffect = rain;
        gc->dummyRain = dummyRain;
        gc->snowEffect = snow;
        gc->dummySnow = dummySnow;
        gc->windEffect = wind;
        gc->Sun = sun;
        gc->defaultSkybox = daySky.get();
        gc->weatherSkybox = stormSky.get();
        gcGo->SetActive(true);
        RenderSettings::SetSkybox(daySky.get());
        Frame();
    }
    void TearDown() override {
        // The engine goes first, so objects that are being destroyed still find the preferences
        // open.
        EngineTest::TearDown();
        engine::Prefs::Close();
    }

    engine::AudioSource* Music() const { return sm->_BGAudioSource.Get(); }
    // The music playing now, by sound id ("" when none).
    std::string Playing() const {
        if (!Music()->IsPlaying() || !Music()->clip) return "";
        return table->IdOf(Music()->clip.Get());
    }
    // Sounds started since `mark` (a PlayedTotal() value), oldest first.
    static std::deque<std::string> PlayedSince(uint64_t mark) {
        const auto& all = game::SoundManager::PlayedSounds();
        size_t n = static_cast<size_t>(game::SoundManager::PlayedTotal() - mark);
        return std::deque<std::string>(all.end() - static_cast<long>(std::min(n, all.size())), all.end());
    }
    // A collider on an object with a player handler, or without one.
    engine::Collider* Body(bool player) {
        engine::GameObject* g = Make(player ? "Player" : "Crate");
        g->SetActive(false);  // only its components are looked at
        g->tag = player ? "Player" : "Untagged";
        if (player) g->AddComponent<game::PlayerHandler>();
        return g->AddComponent<engine::BoxCollider>();
    }
};

// Sound manager: one effects source shared by every effect, music and voice rules.
#include "support/EngineFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/prefs/Prefs.h"
#include "engine/serialize/AssetDatabase.h"
#include "game/core/SoundManager.h"
#include <cmath>
#include <set>

using namespace engine;
using game::SoundManager;
using game::SoundsSO;

namespace {
// Drives a sound manager whose three sources sit on objects of their own, with clips synthesised
// in code and volumes kept in an in-memory store. The fixture fills a sounds table with four of
// those clips and wires everything while the manager's object is inactive, so activation finds all
// references set. The tests then call the manager directly and read the result from the sources
// and the store. They run no frames of their own between calls.
class SoundManagerTest : public EngineTest {
protected:
    SoundManager* sm = nullptr;
    SoundsSO* table = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        Prefs::OpenInMemory();
        SoundsSO::SynthesiseGameClips();
        // The asset database takes ownership of the table, so the raw pointer kept for the tests
        // stays usable only while the database holds it.
        auto t = std::make_unique<SoundsSO>();
        table = t.get();
        AssetDatabase::Get().Add("TestSounds", std::move(t));
        auto& db = AssetDatabase::Get();
        // These lookups only find clips that are already loaded, so SynthesiseGameClips has to run
        // first.
        table->ClickSound = Ref<AudioClip>(dynamic_cast<AudioClip*>(db.FindLoaded("ClickSound")));
        table->FallSound = Ref<AudioClip>(dynamic_cast<AudioClip*>(db.FindLoaded("FallSound")));
        table->BG_Sound = Ref<AudioClip>(dynamic_cast<AudioClip*>(db.FindLoaded("BG_Sound")));
        table->BG_Rain = Ref<AudioClip>(dynamic_cast<AudioClip*>(db.FindLoaded("BG_Rain")));

        GameObject* go = Make("SoundManager");
        go->SetActive(false);
        auto source = [&](const char* n) {
            auto* s = Make(n)->AddComponent<AudioSource>();
            s->playOnAwake = false;
            return Ref<AudioSource>(s);
        };
        sm = go->AddComponent<SoundManager>();
        sm->Sounds = Ref<SoundsSO>(table);
        sm->_BGAudioSource = source("BG");
        sm->_FGAudioSource = source("FG");
        sm->_VOAudioSource = source("VO");
        go->SetActive(true);
    }
    // The store closes after the engine has gone, the reverse of SetUp, so it is still open while
    // the scene's objects are torn down.
    void TearDown() override {
        EngineTest::TearDown();
        Prefs::Close();
    }
};
}  // namespace

TEST_F(SoundManagerTest, EveryIdHasADistinctAudibleClip) {
    auto& db = AssetDatabase::Get();
    std::vector<std::string> ids = {"BG_MainMenu", "BG_Sound", "BG_Rain", "BG_Snow", "BG_Wind", "ThunderSound", "ClickSound",
                                    "UpgradeSound", "FallSound", "DeathSound", "LevelFailSound", "LadderSound", "LiftUp",
                                    "LiftDoor", "CheckpointSound", "CoinCollectSound", "JetpackSound", "JumpSound",
                                    "JumpPlayer", "PowerCollect", "PowerupSound", "NotifySound", "TimerSound", "LeverSound",
                                    "ZiplineEnterSound", "ZiplineLoop", "ZiplineExitSound", "GateOpening", "StonePress",
                                    "LockedChain", "ClueVO0", "Quote0"};
    std::set<std::pair<size_t, double>> signatures;
    for (auto& id : ids) {
        auto* clip = dynamic_cast<AudioClip*>(db.FindLoaded(id));
        ASSERT_NE(clip, nullptr) << id;
        float peak = 0;
        double weighted = 0;  // a content fingerprint
        size_t i = 0;
        for (float s : clip->Samples()) {
            peak = std::max(peak, std::fabs(s));
            // The weight depends on the sample's position, so the same samples in another order
            // give another sum. It runs 1 to 976, then 0, and repeats.
            weighted += s * static_cast<double>(++i % 977);
        }
        EXPECT_GT(peak, 0.05f) << id;
        signatures.insert({clip->Frames(), weighted});
    }
    // The set merges equal pairs of length and fingerprint, so one clip reused under two ids would
    // leave it smaller than the list.
    EXPECT_EQ(signatures.size(), ids.size());  // no two clips are the same sound
}

TEST_F(SoundManagerTest, EffectsShareOneSourceAndStopTogether) {
    EXPECT_FLOAT_EQ(sm->_FGAudioSource->volume, 0.6f);  // stored defaults on first launch
    EXPECT_FLOAT_EQ(sm->_BGAudioSource->volume, 0.3f);
    sm->PlayEffect(table->FallSound.Get());
    sm->PlayEffect(table->ClickSound.Get());
    EXPECT_EQ(sm->_FGAudioSource->PlayingOneShots(), 2);
    // PlayEffectSecond gives way to whatever the effects source is playing, while PlayEffect
    // layers a new one-shot on top. The same call starts a sound once StopEffect has silenced the
    // source.
    sm->PlayEffectSecond(table->ClickSound.Get());  // something plays: ignored
    EXPECT_EQ(sm->_FGAudioSource->PlayingOneShots(), 2);
    sm->StopEffect();
    EXPECT_FALSE(sm->IsEffectsPlaying());
    sm->PlayEffectSecond(table->ClickSound.Get());
    EXPECT_TRUE(sm->IsEffectsPlaying());

    // A looping effect replaces the source's clip but lets one-shots ring on.
    sm->StopEffect();
    sm->PlayEffect(table->ClickSound.Get());
    sm->PlayEffect(table->FallSound.Get(), true);
    // The count is 1, not 2: the click is still a one-shot, while the looping fall sound plays as
    // the source's own clip.
    EXPECT_EQ(sm->_FGAudioSource->PlayingOneShots(), 1);
    EXPECT_TRUE(sm->_FGAudioSource->loop);
    // Passing false matters here: if the loop flag were written before the null check, the running
    // loop would lose it.
    sm->PlayEffect(nullptr, false);  // a missing clip changes nothing
    EXPECT_TRUE(sm->_FGAudioSource->loop);
    EXPECT_EQ(sm->_FGAudioSource->clip.Get(), table->FallSound.Get());
    sm->StopEffect();

    sm->PlayEffect(nullptr);  // a missing clip does nothing
    sm->PlayBackgroundMusic(nullptr);
    EXPECT_FALSE(sm->_BGAudioSource->IsPlaying());
    sm->PlayBackgroundMusic(table->BG_Sound.Get());
    EXPECT_TRUE(sm->_BGAudioSource->IsPlaying());
    EXPECT_TRUE(sm->_BGAudioSource->loop);
    sm->StopBackgroundMusic(table->BG_Rain.Get());  // another clip still stops the music
    EXPECT_FALSE(sm->_BGAudioSource->IsPlaying());
}

TEST_F(SoundManagerTest, SlidersStoreScaledVolumesAndRaiseTheEvent) {
    float raised = -1;
    sm->OnUpdateVolume.AddListener([&](float v) { raised = v; });
    sm->SetBgMusic(1.0f);
    sm->SetSFX(0.5f);
    // The listener gets the raw slider position, 0.5, not the scaled volume. It keeps only the
    // last value, so this is the one from SetSFX.
    EXPECT_FLOAT_EQ(raised, 0.5f);
    // Each slider has its own scale: music stores 1.0 x 0.3 = 0.3 and effects store 0.5 x 0.6 =
    // 0.3. A full slider thus matches the first-launch defaults of 0.3 and 0.6.
    EXPECT_FLOAT_EQ(Prefs::GetFloat("MusicVal"), 0.3f);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("SFXVal"), 0.3f);
    EXPECT_FLOAT_EQ(sm->_VOAudioSource->volume, 0.3f);
}

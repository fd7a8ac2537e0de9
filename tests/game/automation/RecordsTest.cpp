// What the sound manager plays and the notification canvas shows, as automation reads it:
// sounds by their id in the sound table, toasts by their text, counted across the records'
// windows.
#include "AutomationFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/serialize/AssetDatabase.h"
#include "game/automation/Checks.h"
#include "game/core/SoundManager.h"
#include "game/core/SoundsSO.h"
#include "game/ui/NotificationCanvas.h"

using namespace engine;
using namespace game;
using namespace game::automation;

namespace {
// Checks the records that the sound manager and the notification canvas keep of what they played
// or showed, mostly through Trails, which takes matches in order and uses each one up. SetUp fills
// a sound table with only four clips and gives the manager three silent sources. The records are
// read through static calls, so the sound test compares totals with a value read at its start
// instead of expecting zero.
class RecordsTest : public AutomationTest {
protected:
    void SetUp() override {
        AutomationTest::SetUp();
        // Clip only finds assets that are already loaded, so the clips must exist before the table
        // is filled.
        SoundsSO::SynthesiseGameClips();
        auto t = std::make_unique<SoundsSO>();
        // The raw pointer is taken before the move on the next line leaves t empty; from then on
        // the asset database owns the table.
        table = t.get();
        AssetDatabase::Get().Add("RecordSounds", std::move(t));
        // Pairs the address of each field with the clip name to put in it. Other fields, FallSound
        // among them, stay empty, and the tests rely on that.
        for (auto [field, id] : {std::pair{&table->ClickSound, "ClickSound"}, std::pair{&table->BG_Sound, "BG_Sound"}})
            *field = Ref<AudioClip>(Clip(id));
        table->clueVoiceOvers = {Ref<AudioClip>(Clip("ClueVO0")), Ref<AudioClip>(Clip("ClueVO1"))};
        GameObject* go = Make("SoundManager");
        // The object stays inactive while it is assembled, so the manager does not start up before
        // its table and sources are set. Activating it is the last step.
        go->SetActive(false);
        sm = go->AddComponent<SoundManager>();
        sm->Sounds = Ref<SoundsSO>(table);
        for (auto* src : {&sm->_BGAudioSource, &sm->_FGAudioSource, &sm->_VOAudioSource}) {
            auto* s = Make("Source")->AddComponent<AudioSource>();
            s->playOnAwake = false;
            *src = Ref<AudioSource>(s);
        }
        go->SetActive(true);
    }
    AudioClip* Clip(const char* name) { return dynamic_cast<AudioClip*>(AssetDatabase::Get().FindLoaded(name)); }
    SoundsSO* table = nullptr;
    SoundManager* sm = nullptr;
};
}  // namespace

TEST_F(RecordsTest, AClipIsNamedByItsFieldInTheTable) {
    EXPECT_EQ(table->IdOf(table->ClickSound.Get()), "ClickSound");
    // A clip in a list is named by the field and its index, not by the clip's own name, which is
    // ClueVO1 here.
    EXPECT_EQ(table->IdOf(table->clueVoiceOvers[1].Get()), "clueVoiceOvers[1]");
    EXPECT_EQ(table->IdOf(Clip("FallSound")), "") << "a clip the table does not hold";
    EXPECT_EQ(table->IdOf(nullptr), "");
}

TEST_F(RecordsTest, TheSoundManagerRecordsWhatItStarts) {
    Trails trails;
    const uint64_t before = SoundManager::PlayedTotal();
    sm->PlayEffect(table->ClickSound.Get());
    sm->PlayEffect(table->ClickSound.Get(), true);
    sm->PlayBackgroundMusic(table->BG_Sound.Get());
    sm->StopBackgroundMusic(table->BG_Sound.Get());   // stops: nothing played
    sm->PlayEffect(table->FallSound.Get());            // the table has no clip: nothing plays
    sm->PlayClueVO(table->clueVoiceOvers[1].Get());
    sm->PlayEnvVO(table->clueVoiceOvers[0].Get());     // the voice source is busy: skipped
    sm->PlayEffect(Clip("FallSound"));                 // a clip from outside the table: its own name
    // Eight calls give five records: two clicks, the music, one clue voice and the outside clip.
    // The stop, the empty field and the busy voice source add none.
    EXPECT_EQ(SoundManager::PlayedTotal() - before, 5u);
    // The ids are asked for in playing order, because a match moves the trail past everything
    // before it.
    for (const char* id : {"ClickSound", "ClickSound", "BG_Sound", "clueVoiceOvers[1]", "FallSound"})
        EXPECT_TRUE(trails.TakeSound(id)) << id;
    EXPECT_FALSE(trails.TakeSound("clueVoiceOvers[0]"));
    EXPECT_FALSE(trails.TakeSound("ClickSound")) << "both clicks are used up";

    // Far more than the record keeps: what is still in it counts.
    for (size_t i = 0; i < SoundManager::PlayedKept + 10; ++i) sm->PlayEffect(table->ClickSound.Get());
    sm->PlayBackgroundMusic(table->BG_Sound.Get());
    // Ten clicks too many and then the music were played, so the record has to drop its oldest
    // entries to stay at this size.
    EXPECT_EQ(SoundManager::PlayedSounds().size(), SoundManager::PlayedKept);
    EXPECT_TRUE(trails.TakeSound("BG_Sound"));
    EXPECT_FALSE(trails.TakeSound("ClickSound")) << "the clicks came before the music";
}

TEST_F(RecordsTest, TheCanvasRecordsTheToastsItShows) {
    GameObject* go = Make("Notifications");
    auto* nc = go->AddComponent<NotificationCanvas>();
    Trails trails;
    // The canvas has no toast object yet, so this message must leave no record.
    nc->ShowToast("Nothing to show it on");
    nc->noVideo = Make("Toast");
    nc->ShowToast("No Ad Available");
    // The same text again must count as a second toast and not be merged with the first: two takes
    // succeed and the third fails.
    nc->ShowToast("No Ad Available");
    EXPECT_TRUE(trails.TakeToast("No Ad Available"));
    EXPECT_TRUE(trails.TakeToast("No Ad Available"));
    EXPECT_FALSE(trails.TakeToast("No Ad Available"));
    EXPECT_FALSE(trails.TakeToast("Nothing to show it on"));
    EXPECT_EQ(NotificationCanvas::ShownToasts().back(), "No Ad Available");
}

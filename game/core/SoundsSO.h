#pragma once
// SoundsSO: the clip table of the game — one clip per sound id, plus the clue and
// environment voice-over lists.
#include "engine/audio/AudioClip.h"
#include "engine/core/Ref.h"
#include "engine/serialize/Asset.h"
#include <string>
#include <vector>

namespace game {

class SoundsSO : public engine::Asset {
    ENGINE_COMPONENT(SoundsSO)

public:
    using Clip = engine::Ref<engine::AudioClip>;
    Clip BG_MainMenu, BG_Sound, BG_Rain, BG_Snow, BG_Wind;
    Clip ThunderSound, ClickSound, UpgradeSound, FallSound, DeathSound, LevelFailSound, LadderSound;
    Clip LiftUp, LiftDoor, CheckpointSound, CoinCollectSound, JetpackSound, JumpSound, JumpPlayer;
    Clip PowerCollect, PowerupSound, NotifySound, TimerSound, LeverSound;
    Clip ZiplineEnterSound, ZiplineLoop, ZiplineExitSound, GateOpening, StonePress, LockedChain;
    Clip ShieldSound, PowerupEndSound;
    std::vector<Clip> clueVoiceOvers;
    std::vector<Clip> quotes;

    void VisitFields(engine::FieldVisitor& v) override;

    // The sound id of a clip of this table: the field that holds it ("ClickSound"), or
    // "clueVoiceOvers[2]" for an element of a list; empty when the table does not hold it.
    std::string IdOf(const engine::AudioClip* clip);

    // Synthesises one distinct clip for every sound id and voice-over and makes each
    // findable in the asset database under its id, so the table file can name them.
    // After BeginSynthesis it takes the clips its worker made (waiting for them if need be),
    // otherwise it makes them here; ids already in the database are left as they are.
    static void SynthesiseGameClips();
    // Starts making the clips on a worker thread (once per process); the current engine's
    // first LoadAsset of a name that is neither loaded nor a file, or a call of
    // SynthesiseGameClips, adds them.
    static void BeginSynthesis();
};

}  // namespace game

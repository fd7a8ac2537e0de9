#pragma once
// SoundManager: plays the game's music, effects and voice-overs on three sources, by the
// clips of the SoundsSO table. Volumes come from the save store.
#include "engine/audio/AudioSource.h"
#include "engine/core/Event.h"
#include "game/core/GenericSingleton.h"
#include "game/core/SoundsSO.h"
#include <cstdint>
#include <deque>
#include <string>

namespace game {

class SoundManager : public GenericSingleton<SoundManager> {
    ENGINE_COMPONENT(SoundManager)

public:
    engine::Ref<SoundsSO> Sounds;
    engine::Ref<engine::AudioSource> _BGAudioSource, _FGAudioSource, _VOAudioSource;
    bool _soundEnabled = true, _musicEnabled = true;
    engine::Event<float> OnUpdateVolume;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnCreate() override;

    void PlayEffect(engine::AudioClip* clip);
    void PlayEffect(engine::AudioClip* clip, bool status);
    void PlayEffectSecond(engine::AudioClip* clip);
    void StopEffect();
    void StopEffect(engine::AudioClip*) { StopEffect(); }
    void StopLoop();
    bool IsEffectsPlaying() const;
    void PlayBackgroundMusic(engine::AudioClip* clip);
    void StopBackgroundMusic(engine::AudioClip* clip);
    void PlayClueVO(engine::AudioClip* clip);
    void PlayEnvVO(engine::AudioClip* clip);
    void StopVO();
    void SetBgMusic(float slider);
    void SetSFX(float slider);
    void Init();

    // Every clip the manager started, by sound id (its field in the table, "BG_Sound";
    // the clip's own name when the table does not hold it), oldest first: the latest
    // PlayedKept entries of PlayedTotal() ever recorded. Automation checks against it.
    static const std::deque<std::string>& PlayedSounds();
    static uint64_t PlayedTotal();
    static constexpr size_t PlayedKept = 1024;

private:
    void RecordPlayed(const engine::AudioClip* clip);
};

}  // namespace game

#pragma once
// SoundManager: plays the game's music, effects and voice-overs on three sources, by the
// clips of the SoundsSO table. Volumes come from the save store.
#include "engine/audio/AudioSource.h"
#include "engine/core/Event.h"
#include "game/core/GenericSingleton.h"
#include "game/core/SoundsSO.h"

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
};

}  // namespace game

#include "game/core/SoundManager.h"
#include "engine/core/TypeRegistry.h"
#include "game/core/SaveManager.h"

using engine::AudioClip;

namespace game {

void SoundManager::VisitFields(engine::FieldVisitor& v) {
    GenericSingleton::VisitFields(v);
    v("Sounds", Sounds);
    v("_BGAudioSource", _BGAudioSource);
    v("_FGAudioSource", _FGAudioSource);
    v("_VOAudioSource", _VOAudioSource);
    v("_soundEnabled", _soundEnabled);
    v("_musicEnabled", _musicEnabled);
}

void SoundManager::OnCreate() {
    GenericSingleton::OnCreate();
    Init();
}

void SoundManager::Init() {
    float sfx = SaveManager::GetSFXVolume();
    float music = SaveManager::GetMusicVolume();
    if (_FGAudioSource) _FGAudioSource->volume = sfx;
    if (_VOAudioSource) _VOAudioSource->volume = sfx;
    if (_BGAudioSource) _BGAudioSource->volume = music;
}

void SoundManager::PlayEffect(AudioClip* clip) {
    if (!clip || !_FGAudioSource) return;
    _FGAudioSource->PlayOneShot(clip);
}

void SoundManager::PlayEffect(AudioClip* clip, bool status) {
    if (!clip || !_FGAudioSource) return;
    _FGAudioSource->clip = engine::Ref<AudioClip>(clip);
    _FGAudioSource->loop = status;
    _FGAudioSource->Play();
}

void SoundManager::PlayEffectSecond(AudioClip* clip) {
    if (IsEffectsPlaying()) return;
    PlayEffect(clip);
}

void SoundManager::StopEffect() {
    if (_FGAudioSource) _FGAudioSource->Stop();
}

void SoundManager::StopLoop() {
    if (_FGAudioSource) _FGAudioSource->loop = false;
}

bool SoundManager::IsEffectsPlaying() const { return _FGAudioSource && _FGAudioSource->IsPlaying(); }

void SoundManager::PlayBackgroundMusic(AudioClip* clip) {
    if (!clip || !_BGAudioSource) return;
    _BGAudioSource->clip = engine::Ref<AudioClip>(clip);
    _BGAudioSource->loop = true;
    _BGAudioSource->Play();
}

void SoundManager::StopBackgroundMusic(AudioClip* clip) {
    if (!clip || !_BGAudioSource) return;
    _BGAudioSource->clip = engine::Ref<AudioClip>(clip);
    _BGAudioSource->loop = true;
    _BGAudioSource->Stop();
}

void SoundManager::PlayClueVO(AudioClip* clip) {
    if (!_VOAudioSource) return;
    if (_VOAudioSource->IsPlaying()) _VOAudioSource->Stop();
    if (clip) _VOAudioSource->PlayOneShot(clip);
}

void SoundManager::PlayEnvVO(AudioClip* clip) {
    if (!clip || !_VOAudioSource || _VOAudioSource->IsPlaying()) return;
    _VOAudioSource->PlayOneShot(clip);
}

void SoundManager::StopVO() {
    if (_VOAudioSource) _VOAudioSource->Stop();
}

void SoundManager::SetBgMusic(float slider) {
    OnUpdateVolume.Invoke(slider);
    SaveManager::SetMusicVolume(slider * SaveManager::defaultMusicValue);
    Init();
}

void SoundManager::SetSFX(float slider) {
    OnUpdateVolume.Invoke(slider);
    SaveManager::SetSFXVolume(slider * SaveManager::defaultSFXValue);
    Init();
}

ENGINE_REGISTER_TYPE(SoundManager).Method("SetBgMusic", &SoundManager::SetBgMusic).Method("SetSFX", &SoundManager::SetSFX);

}  // namespace game

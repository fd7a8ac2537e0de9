/*
 * Routes music, effects and voice-overs to separate audio sources and notes each clip it starts in
 * a trail shared by the whole process. Volume flows one way: a slider change is announced, scaled
 * and saved, then Init reads the saved values back and sets them on the sources. Missing sources
 * are skipped, so the manager works with only some of them assigned.
 */
#include "game/core/SoundManager.h"
#include "engine/core/TypeRegistry.h"
#include "game/core/SaveManager.h"

using engine::AudioClip;

namespace game {

namespace {
struct PlayedTrail {
    std::deque<std::string> ids;
    uint64_t total = 0;
};
// A function-local static is built on first use and belongs to no manager instance, so the trail
// outlasts any one manager.
PlayedTrail& Played() {
    static PlayedTrail t;
    return t;
}
}  // namespace

const std::deque<std::string>& SoundManager::PlayedSounds() { return Played().ids; }
uint64_t SoundManager::PlayedTotal() { return Played().total; }

void SoundManager::RecordPlayed(const AudioClip* clip) {
    std::string id = Sounds ? Sounds->IdOf(clip) : std::string();
    if (id.empty() && clip) id = clip->name;
    PlayedTrail& t = Played();
    t.ids.push_back(std::move(id));
    ++t.total;
    // Dropping after the push keeps at most 1024 ids: the 1025th removes the oldest, while total
    // goes on to 1025.
    if (t.ids.size() > PlayedKept) t.ids.pop_front();
}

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
    RecordPlayed(clip);
}

// Here status is the loop flag. The clip is assigned to the source itself, so StopLoop can later
// clear looping on it.
void SoundManager::PlayEffect(AudioClip* clip, bool status) {
    if (!clip || !_FGAudioSource) return;
    _FGAudioSource->clip = engine::Ref<AudioClip>(clip);
    _FGAudioSource->loop = status;
    _FGAudioSource->Play();
    RecordPlayed(clip);
}

void SoundManager::PlayEffectSecond(AudioClip* clip) {
    // Any effect still playing on the effects source makes this request vanish; it is not queued.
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
    RecordPlayed(clip);
}

void SoundManager::StopBackgroundMusic(AudioClip* clip) {
    if (!clip || !_BGAudioSource) return;
    _BGAudioSource->clip = engine::Ref<AudioClip>(clip);
    _BGAudioSource->loop = true;
    _BGAudioSource->Stop();
}

void SoundManager::PlayClueVO(AudioClip* clip) {
    if (!_VOAudioSource) return;
    // Stopping comes before the null check, so a null clip still silences the current voice-over.
    // PlayEnvVO does the opposite and gives way to a line already playing.
    if (_VOAudioSource->IsPlaying()) _VOAudioSource->Stop();
    if (!clip) return;
    _VOAudioSource->PlayOneShot(clip);
    RecordPlayed(clip);
}

void SoundManager::PlayEnvVO(AudioClip* clip) {
    if (!clip || !_VOAudioSource || _VOAudioSource->IsPlaying()) return;
    _VOAudioSource->PlayOneShot(clip);
    RecordPlayed(clip);
}

void SoundManager::StopVO() {
    if (_VOAudioSource) _VOAudioSource->Stop();
}

void SoundManager::SetBgMusic(float slider) {
    // Listeners get the raw slider position, not the scaled volume, and hear of it before the
    // store changes. A slider at 0.5 saves 0.5 * 0.3 = 0.15.
    OnUpdateVolume.Invoke(slider);
    SaveManager::SetMusicVolume(slider * SaveManager::defaultMusicValue);
    Init();
}

void SoundManager::SetSFX(float slider) {
    OnUpdateVolume.Invoke(slider);
    // Init applies this one value to both effects and voice-overs: a slider at 0.5 gives each 0.3.
    SaveManager::SetSFXVolume(slider * SaveManager::defaultSFXValue);
    Init();
}

ENGINE_REGISTER_TYPE(SoundManager).Method("SetBgMusic", &SoundManager::SetBgMusic).Method("SetSFX", &SoundManager::SetSFX);

}  // namespace game

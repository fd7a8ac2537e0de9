/*
 * Plays one main sound and a list of overlapping one-shots for a game object. Play and PlayOneShot
 * only set up voices; Mix then renders them block by block, or Advance moves their playheads
 * without sound, and finished one-shots are removed afterwards. Volume, pan and pitch are read
 * anew for each block, so changes apply to sounds already playing. Playing requires the source to
 * be enabled and registered with the audio system, and disabling it stops everything.
 */
#include "engine/audio/AudioSource.h"
#include "engine/core/Transform.h"
#include <glm/glm.hpp>
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include <algorithm>

namespace engine {

ENGINE_REGISTER_TYPE(AudioSource).Base("Behaviour")
    .Method("Play", &AudioSource::Play)
    .Method("Stop", &AudioSource::Stop)
    .Method("Pause", &AudioSource::Pause)
    .Method("UnPause", &AudioSource::UnPause);

void AudioSource::VisitFields(FieldVisitor& v) {
    // The settings are visited here; voices, the pause flag and the cued position are runtime
    // state and are left out.
    Behaviour::VisitFields(v);
    v("clip", clip);
    v("loop", loop);
    v("volume", volume);
    v("pitch", pitch);
    v("panStereo", panStereo);
    v("mute", mute);
    v("playOnAwake", playOnAwake);
    v("spatialBlend", spatialBlend);
    v("minDistance", minDistance);
    v("maxDistance", maxDistance);
}

VoiceParams AudioSource::Params(float scale, bool looping) const {
    VoiceParams p;
    // Volume 0.5, scale 0.8 and spatial gain 0.5 give a gain of 0.2. Only volume is limited to 1;
    // a one-shot's scale may exceed it.
    p.gain = mute ? 0.0f : std::clamp(volume, 0.0f, 1.0f) * scale * spatialGain_;
    p.pan = std::clamp(panStereo + spatialPan_, -1.0f, 1.0f);
    // The lower bound keeps the playhead moving forward even for a zero or negative pitch.
    p.pitch = std::clamp(pitch, 0.01f, 4.0f);
    p.loop = looping;
    return p;
}

bool AudioSource::CanPlay(const char* what) const {
    if (running && system_) return true;
    Log::Warning("AudioSource on '{}': {} ignored, the source is disabled or inactive",
                 gameObject ? gameObject->name : std::string("?"), what);
    return false;
}

void AudioSource::Release(Voice& v, float scale, bool looping) {
    // The sound stops at once for the game; the mixer fades its last few milliseconds out.
    if (v.active && system_) system_->AddTail(v, Params(scale, looping));
    v.active = false;
    v.position = 0;
    v.delay = 0;
}

void AudioSource::Play() {
    if (!CanPlay("Play")) return;
    // A repeated Play restarts the sound, with the old voice fading out as a tail.
    Release(main_, 1.0f, loop);
    paused_ = false;
    AudioClip* c = clip.Get();
    // The cue set by SetPlaybackTime is used up by one Play, even when there is no clip to start.
    const double cued = cuedPosition_;
    cuedPosition_ = 0;
    if (!c || c->Frames() == 0) return;
    // The voice keeps its own reference, so assigning another clip to the source does not change
    // the sound already playing.
    main_.clip = clip;
    // The clip may have been replaced by a shorter one since the cue was set, so the position is
    // limited to its last frame.
    main_.position = std::min(cued, static_cast<double>(c->Frames() - 1));
    main_.delay = system_->PendingFrames();
    main_.volumeScale = 1.0f;
    main_.active = true;
}

void AudioSource::PlayOneShot(AudioClip* oneShot, float volumeScale) {
    if (!oneShot) {
        Log::Warning("AudioSource on '{}': PlayOneShot without a clip", gameObject ? gameObject->name : std::string("?"));
        return;
    }
    if (!CanPlay("PlayOneShot") || oneShot->Frames() == 0) return;
    // New voices go to the back, so the front is the oldest and gives way when the list is full.
    if (oneShots_.size() >= MaxOneShots) {
        Release(oneShots_.front(), oneShots_.front().volumeScale, false);
        oneShots_.erase(oneShots_.begin());
    }
    Voice v;
    v.clip.Reset(oneShot);
    v.delay = system_->PendingFrames();
    v.volumeScale = std::max(volumeScale, 0.0f);
    v.active = true;
    // paused_ is left as it is: a one-shot added to a paused source waits for UnPause or Play.
    oneShots_.push_back(v);
}

void AudioSource::Stop() {
    Release(main_, 1.0f, loop);
    for (Voice& v : oneShots_) Release(v, v.volumeScale, false);
    oneShots_.clear();
    paused_ = false;
    cuedPosition_ = 0;
}

void AudioSource::Pause() {
    // An idle source does not become paused; otherwise a later PlayOneShot would stay silent until
    // UnPause.
    if (main_.active || !oneShots_.empty()) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

bool AudioSource::IsPlaying() const { return !paused_ && (main_.active || !oneShots_.empty()); }

int AudioSource::PlayingOneShots() const { return static_cast<int>(oneShots_.size()); }

float AudioSource::PlaybackTime() const {
    // Before playback starts, the cued position is reported, so a time set on an idle source reads
    // back.
    if (main_.active) {
        const AudioClip* c = main_.clip.Get();
        return c ? static_cast<float>(main_.position / c->SampleRate()) : 0.0f;
    }
    const AudioClip* c = clip.Get();
    return c ? static_cast<float>(cuedPosition_ / c->SampleRate()) : 0.0f;
}

void AudioSource::SetPlaybackTime(float seconds) {
    const AudioClip* c = main_.active ? main_.clip.Get() : clip.Get();
    if (!c || c->Frames() == 0) return;
    // At 48 kHz, 2.5 seconds is frame 120000. Negative times go to the start, and times past the
    // end go to the last frame.
    const double frames = std::clamp(static_cast<double>(seconds) * c->SampleRate(), 0.0,
                                     static_cast<double>(c->Frames() - 1));
    if (main_.active) main_.position = frames;
    else cuedPosition_ = frames;
}

void AudioSource::UpdateSpatial() {
    // Neutral values first, so a source that is not spatial, or has no listener, plays unchanged.
    spatialGain_ = 1.0f;
    spatialPan_ = 0.0f;
    const float blend = std::clamp(spatialBlend, 0.0f, 1.0f);
    Vector3 ear, right;
    if (blend <= 0.0f || !system_ || !system_->Listener(ear, right)) return;
    const Vector3 to = transform->Position() - ear;
    const float d = glm::length(to);
    // These floors keep lo above zero and hi beyond lo, so the divisions below are valid for any
    // finite distances.
    const float lo = std::max(minDistance, 0.01f), hi = std::max(maxDistance, lo + 0.01f);
    float g = 1.0f;
    // Gain falls as lo / d and also fades linearly to zero over the last quarter of the range.
    // With lo 1 and hi 20, distance 4 gives 0.25, and distance 18 gives 1/18 * 2/5, about 0.022.
    if (d >= hi) g = 0.0f;
    else if (d > lo) g = (lo / d) * std::clamp((hi - d) / (0.25f * hi), 0.0f, 1.0f);
    // Blend moves between unchanged and fully spatial: a falloff gain of 0.25 at blend 0.5 gives
    // 0.625.
    spatialGain_ = 1.0f + (g - 1.0f) * blend;
    // Too close to the listener the direction is undefined, so the pan stays centred instead of
    // dividing by almost zero.
    if (d > 1e-3f) spatialPan_ = glm::dot(right, to / d) * 0.7f * blend;
}

void AudioSource::Mix(float* out, int frames) {
    if (paused_) return;
    // Must run before Params, which reads the spatial gain and pan set here.
    UpdateSpatial();
    if (main_.active) Mixer::MixVoice(main_, Params(1.0f, loop), out, frames);
    for (Voice& v : oneShots_) Mixer::MixVoice(v, Params(v.volumeScale, false), out, frames);
    // Finished voices are erased after the loop, because erasing inside it would invalidate the
    // iteration.
    std::erase_if(oneShots_, [](const Voice& v) { return !v.active; });
}

void AudioSource::Advance(int frames) {
    if (paused_) return;
    // Gain 0 only moves the playhead; the voice ends exactly where a mix would end it.
    VoiceParams p = Params(1.0f, loop);
    // The pitch from Params is kept since it sets how fast the playhead moves. Spatial values are
    // not refreshed, as they affect only gain and pan.
    p.gain = 0.0f;
    if (main_.active) Mixer::MixVoice(main_, p, nullptr, frames);
    p.loop = false;
    for (Voice& v : oneShots_) Mixer::MixVoice(v, p, nullptr, frames);
    std::erase_if(oneShots_, [](const Voice& v) { return !v.active; });
}

void AudioSource::InternalEnable() {
    // Without an engine or audio system, system_ stays null and CanPlay refuses later requests.
    if (!Engine::HasCurrent()) return;
    system_ = Engine::Current().GetSystem<AudioSystem>();
    if (!system_) return;
    system_->Register(this);
    if (playOnAwake && clip) Play();
}

void AudioSource::InternalDisable() {
    // Stop comes before system_ is cleared, because Release needs it to hand over the fading
    // tails.
    Stop();
    if (system_) system_->Unregister(this);
    system_ = nullptr;
}

void AudioSource::InternalDestroy() {
    // After InternalDisable system_ is already null, so this does nothing; otherwise it removes
    // the system's pointer to this source before the object goes away.
    if (system_) system_->Unregister(this);
    system_ = nullptr;
}

}  // namespace engine

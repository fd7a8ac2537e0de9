#pragma once
// AudioSource: plays a clip on a game object — once or looping, at a volume and pitch —
// plus any number of overlapping one-shots. Playback advances with engine time, so a
// 3 s clip started now stops being "playing" exactly 3 s of frames later. Disabling the
// component or deactivating its object stops it; enabling it again with playOnAwake
// starts the clip again.
#include "engine/audio/AudioClip.h"
#include "engine/audio/Mixer.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include <vector>

namespace engine {

class AudioSystem;

class AudioSource : public Behaviour {
    ENGINE_COMPONENT(AudioSource)
public:
    // The clip Play() starts; a new clip takes effect at the next Play().
    Ref<AudioClip> clip;
    bool loop = false;         // read live: clearing it lets the current pass finish
    float volume = 1.0f;       // 0..1, read live (also scales playing one-shots)
    float pitch = 1.0f;        // playback rate, 0.01..4
    float panStereo = 0.0f;    // -1 left .. 1 right
    bool mute = false;         // silent, but playback goes on
    bool playOnAwake = true;
    // 0 plays the same everywhere; 1 is heard from where the source stands: full volume
    // within minDistance of the listener, fading with distance, silent beyond maxDistance,
    // panned towards its side.
    float spatialBlend = 0.0f;
    float minDistance = 1.0f;
    float maxDistance = 40.0f;

    void VisitFields(FieldVisitor& v) override;

    // Starts `clip` from the beginning (or from a time set while stopped), replacing the
    // clip playing; one-shots carry on. Clears a pause.
    void Play();
    // Plays `oneShot` once at volume × volumeScale, over whatever else plays here (up to
    // 32 at once; beyond that the oldest one-shot makes way).
    void PlayOneShot(AudioClip* oneShot, float volumeScale = 1.0f);
    // Stops the clip and every one-shot; the playhead goes back to 0.
    void Stop();
    // Freezes everything playing here, playhead included, until UnPause().
    void Pause();
    void UnPause();

    // Something plays here (the clip or a one-shot) and the source is not paused. A global
    // pause does not change it: those sounds are still playing, just held.
    bool IsPlaying() const;
    bool IsPaused() const { return paused_; }
    int PlayingOneShots() const;
    // Playhead of the clip in seconds (0 when stopped).
    float PlaybackTime() const;
    // Seeks while playing; while stopped, sets where the next Play() starts.
    void SetPlaybackTime(float seconds);

    // Mixer side: adds this source's next `frames` frames into a stereo block.
    void Mix(float* out, int frames);
    // Moves the playheads on by `frames` without producing sound (no output to hear it).
    void Advance(int frames);

    void InternalEnable() override;
    void InternalDisable() override;
    void InternalDestroy() override;

private:
    static constexpr size_t MaxOneShots = 32;
    VoiceParams Params(float scale, bool looping) const;
    void UpdateSpatial();
    bool CanPlay(const char* what) const;
    void Release(Voice& v, float scale, bool looping);

    Voice main_;
    std::vector<Voice> oneShots_;
    double cuedPosition_ = 0;  // clip frames; where the next Play() starts
    bool paused_ = false;
    float spatialGain_ = 1.0f, spatialPan_ = 0.0f;  // of the block being mixed
    AudioSystem* system_ = nullptr;  // set while registered (enabled and active)
};

}  // namespace engine

#pragma once
// AudioSystem: the engine's audio. Each frame (late update) it mixes every playing source
// for exactly the unscaled time that frame took, so playback state follows engine time and
// headless runs are deterministic. The mix goes to the null output until the host calls
// OpenDevice(); then to the SDL device. Global pause and master volume live here too.
#include "engine/audio/AudioOutput.h"
#include "engine/audio/Mixer.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioSource;

class AudioSystem final : public EngineSystem {
public:
    explicit AudioSystem(Engine& engine);
    ~AudioSystem() override;

    // The audio system of the current engine, or null.
    static AudioSystem* Current();

    // Opens the default output device. When none opens, logs one line saying why, keeps
    // the null output and returns false; the game carries on without sound.
    bool OpenDevice();
    void CloseDevice();
    bool HasDevice() const { return output_->IsDevice(); }
    std::string OutputName() const { return output_->Name(); }
    AudioOutputStats OutputStats() const { return output_->Stats(); }

    // Holds every source where it is (the mix is silent) until released.
    void SetPaused(bool paused) { paused_ = paused; }
    bool IsPaused() const { return paused_; }
    void SetMasterVolume(float v);
    float MasterVolume() const { return masterVolume_; }

    // Keeps a copy of everything mixed (interleaved stereo, after the limiter) while on.
    void SetCapture(bool on);
    const std::vector<float>& Captured() const { return captured_; }
    void ClearCapture() { captured_.clear(); }
    // Output frames mixed since the engine started.
    int64_t FramesMixed() const { return mixed_; }

    // ---- for sources ----
    // Where sounds are heard from: the active object tagged "MainCamera" (its position and
    // right vector); false when there is none.
    bool Listener(Vector3& position, Vector3& right) const;
    void Register(AudioSource* s);
    void Unregister(AudioSource* s);
    // Frames between what is mixed and the engine's present time: a sound started now
    // begins that far into the next mix, so it lasts its length in engine time from now.
    int64_t PendingFrames() const;
    // A stopped voice, faded out over a few milliseconds so stopping does not click.
    void AddTail(const Voice& v, const VoiceParams& p);

    // ---- EngineSystem ----
    void LateUpdate() override;
    void ApplicationPause(bool paused) override;
    void Quit() override;
    void ObjectDestroyed(Object* o) override;

private:
    struct Tail {
        Voice voice;
        VoiceParams params;
        int remaining;
    };
    void MixBlock(int frames);
    void FindListener();
    int64_t TargetFrames() const;

    Engine& engine_;
    std::unique_ptr<AudioOutput> output_;
    std::vector<AudioSource*> sources_;  // registration order is mixing order
    Ref<GameObject> listener_;
    int listenerSearchIn_ = 0;  // frames until the next search while there is none
    std::vector<Tail> tails_;
    std::vector<float> block_, scratch_;
    std::vector<float> silence_;  // what the null output is given when nothing is mixed
    Limiter limiter_;
    int64_t mixed_ = 0;
    float masterVolume_ = 1.0f;
    bool paused_ = false;
    bool capture_ = false;
    std::vector<float> captured_;
};

// The listener's global controls, for game code: pause all audio and master volume.
class AudioListener {
public:
    static void SetPaused(bool paused);
    static bool IsPaused();
    static void SetVolume(float volume);
    static float Volume();
};

}  // namespace engine

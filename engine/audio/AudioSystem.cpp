/*
 * Turns elapsed engine time into mixed sound. LateUpdate measures how far the clock is ahead of
 * mixed_ and calls MixBlock until the two agree, so mixed_ is the one record of how much time has
 * been rendered. In each audible block the sources add themselves first, then the fading tails,
 * then master volume, limiter, capture and output follow in that order. Sources are held as plain
 * pointers, so each one must be unregistered before it dies.
 */
#include "engine/audio/AudioSystem.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr int TailFrames = AudioFormat::SampleRate / 200;  // 5 ms

// Runs during static initialisation; the variable exists only so that its initialiser registers
// the factory.
[[maybe_unused]] const bool registered = [] {
    Engine::RegisterSystemFactory([](Engine& e) { e.AddSystem(std::make_unique<AudioSystem>(e)); });
    return true;
}();
}  // namespace

AudioSystem::AudioSystem(Engine& engine)
    : engine_(engine),
      output_(std::make_unique<NullAudioOutput>()),
      block_(static_cast<size_t>(AudioFormat::BlockFrames) * AudioFormat::Channels),
      scratch_(static_cast<size_t>(AudioFormat::BlockFrames) * AudioFormat::Channels),
      silence_(static_cast<size_t>(AudioFormat::BlockFrames) * AudioFormat::Channels, 0.0f) {
    // Start level with the clock: a system created 10 s in begins at frame 480000 instead of
    // mixing those 10 s at the first update.
    mixed_ = TargetFrames();
}

AudioSystem::~AudioSystem() = default;

AudioSystem* AudioSystem::Current() { return Engine::HasCurrent() ? Engine::Current().GetSystem<AudioSystem>() : nullptr; }

bool AudioSystem::OpenDevice() {
    if (output_->IsDevice()) return true;
    std::string error;
    std::unique_ptr<SdlAudioOutput> device = SdlAudioOutput::Open(error);
    if (!device) {
        Log::Warning("Audio: no output device ({}); sound is off", error.empty() ? "unknown reason" : error);
        return false;
    }
    Log::Info("Audio: output device {}", device->Name());
    output_ = std::move(device);
    return true;
}

void AudioSystem::CloseDevice() {
    if (!output_->IsDevice()) return;
    output_ = std::make_unique<NullAudioOutput>();
}

// The finite check comes before the clamp because clamp passes NaN through. Infinity becomes 0 as
// well, not full volume.
void AudioSystem::SetMasterVolume(float v) { masterVolume_ = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f); }

void AudioSystem::SetCapture(bool on) { capture_ = on; }

void AudioSystem::Register(AudioSource* s) {
    // A source listed twice would be mixed twice in each block and its playhead would run at
    // double speed.
    if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.push_back(s);
}

void AudioSystem::Unregister(AudioSource* s) { std::erase(sources_, s); }

int64_t AudioSystem::TargetFrames() const {
    // Rounds the total time, not each frame's share, so errors do not add up: at 144 frames per
    // second the steps are 333, 334, 333.
    return std::llround(engine_.clock.unscaledTime * AudioFormat::SampleRate);
}

int64_t AudioSystem::PendingFrames() const { return std::max<int64_t>(0, TargetFrames() - mixed_); }

void AudioSystem::AddTail(const Voice& v, const VoiceParams& p) {
    if (!v.active || p.gain == 0.0f) return;
    tails_.push_back({v, p, TailFrames});
}

void AudioSystem::FindListener() {
    if (listener_ && listener_->ActiveInHierarchy()) return;
    listener_ = {};
    // The counter starts at 0, so the first search runs at once. Each search sets it to 30, found
    // or not, so 30 calls without a listener pass before the next scan of all objects.
    if (listenerSearchIn_-- > 0 || !Engine::HasCurrent()) return;
    listenerSearchIn_ = 30;
    for (GameObject* g : Engine::Current().AllGameObjects())
        if (g->ActiveInHierarchy() && g->tag == "MainCamera") {
            listener_ = g;
            return;
        }
}

bool AudioSystem::Listener(Vector3& position, Vector3& right) const {
    if (!listener_) return false;
    position = listener_->transform->Position();
    right = listener_->transform->Right();
    return true;
}

void AudioSystem::LateUpdate() {
    FindListener();
    // Zero or negative when the clock has not moved on, and then nothing is mixed. A 0.1 s frame
    // gives 4800: four blocks of 1024 and one of 704.
    int64_t frames = TargetFrames() - mixed_;
    while (frames > 0) {
        const int n = static_cast<int>(std::min<int64_t>(frames, AudioFormat::BlockFrames));
        MixBlock(n);
        mixed_ += n;
        frames -= n;
    }
}

void AudioSystem::MixBlock(int frames) {
    if (!output_->IsDevice() && !capture_) {
        // Nobody hears or keeps this mix: move every playhead on as the mix would and
        // hand the null output its frames, without mixing a sample.
        if (!paused_)
            for (AudioSource* s : sources_) s->Advance(frames);
        tails_.clear();
        output_->Write(silence_.data(), frames);
        return;
    }
    const size_t samples = static_cast<size_t>(frames) * AudioFormat::Channels;
    float* out = block_.data();
    std::fill(out, out + samples, 0.0f);
    // While paused the block stays at zero but still reaches the limiter, capture and output, so
    // the stream keeps its length.
    if (!paused_) {
        // Mix must not register or unregister sources, as that would change the vector under this
        // loop.
        for (AudioSource* s : sources_) s->Mix(out, frames);
        for (Tail& t : tails_) {
            const int n = std::min(frames, t.remaining);
            // Each tail is rendered alone in scratch first, because its fade must not touch what
            // is already in the block.
            float* tmp = scratch_.data();
            std::fill(tmp, tmp + static_cast<size_t>(n) * AudioFormat::Channels, 0.0f);
            const bool more = Mixer::MixVoice(t.voice, t.params, tmp, n);
            for (int i = 0; i < n; ++i) {
                // Counts down from 240/240 to 1/240. Since remaining is kept in the tail, the ramp
                // carries on smoothly when a short block splits it.
                const float g = static_cast<float>(t.remaining - i) / TailFrames;
                out[2 * i] += tmp[2 * i] * g;
                out[2 * i + 1] += tmp[2 * i + 1] * g;
            }
            t.remaining = more ? t.remaining - n : 0;
        }
        std::erase_if(tails_, [](const Tail& t) { return t.remaining <= 0; });
        if (masterVolume_ != 1.0f)
            for (size_t i = 0; i < samples; ++i) out[i] *= masterVolume_;
    }
    limiter_.Process(out, frames);
    if (capture_) captured_.insert(captured_.end(), out, out + samples);
    output_->Write(out, frames);
}

// Only the output is held; paused_ is left alone, so an application pause does not undo or set the
// game's own pause.
void AudioSystem::ApplicationPause(bool paused) { output_->SetPaused(paused); }

void AudioSystem::Quit() { CloseDevice(); }

void AudioSystem::ObjectDestroyed(Object* o) {
    // The cast finds the source only while the object is still a whole AudioSource, so this must
    // be called before its destructor has finished.
    if (auto* s = dynamic_cast<AudioSource*>(o)) Unregister(s);
}

// ---------------------------------------------------------------- listener

void AudioListener::SetPaused(bool paused) {
    if (AudioSystem* a = AudioSystem::Current()) a->SetPaused(paused);
}
bool AudioListener::IsPaused() {
    AudioSystem* a = AudioSystem::Current();
    return a && a->IsPaused();
}
void AudioListener::SetVolume(float volume) {
    if (AudioSystem* a = AudioSystem::Current()) a->SetMasterVolume(volume);
}
float AudioListener::Volume() {
    AudioSystem* a = AudioSystem::Current();
    return a ? a->MasterVolume() : 1.0f;
}

}  // namespace engine

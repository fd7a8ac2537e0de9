#pragma once
// Synth: the small toolbox our sounds are made with — oscillators, seeded noise, ADSR
// envelopes, pitch sweeps, one-pole filters and mixing on mono 48 kHz buffers — and the
// named presets built from it (click, chime, footstep, thunder, music loops, ...) that a
// sound table names its clips by. Everything is deterministic for a given seed.
#include "engine/audio/AudioClip.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace Synth {

constexpr int SampleRate = AudioClip::DefaultSampleRate;
using Buffer = std::vector<float>;

enum class Wave { Sine, Square, Triangle, Saw };
enum class Noise { White, Pink, Brown };
enum class Sweep { Linear, Exponential };

// Number of frames in `seconds` (rounded, never negative).
size_t Frames(float seconds);
float MidiToHz(float note);

// A reproducible random source (xorshift); seed 0 is remapped so it still makes noise.
class Random {
public:
    explicit Random(uint32_t seed);
    uint32_t Next();
    float Signed();          // [-1, 1)
    float Unit();            // [0, 1)
    float Range(float a, float b) { return a + (b - a) * Unit(); }

private:
    uint32_t state_;
};

// ---- sources ----
// A tone whose frequency moves from `f0` to `f1` over the buffer (f0 == f1: a steady tone).
// Square and saw are band-limited at their edges, so high notes do not alias harshly.
Buffer Tone(Wave wave, float f0, float seconds, float amplitude = 1.0f, float f1 = -1.0f,
            Sweep sweep = Sweep::Exponential);
Buffer MakeNoise(Noise kind, float seconds, uint32_t seed, float amplitude = 1.0f);
Buffer Silence(float seconds);

// ---- envelopes ----
struct Adsr {
    float attack = 0.005f;   // s
    float decay = 0.1f;      // s
    float sustain = 0.7f;    // level 0..1
    float release = 0.1f;    // s
};
// Envelope of a note held for `gate` seconds; its length is gate + release.
Buffer Envelope(const Adsr& env, float gate);
// Multiplies by the envelope of a note held for `gate` seconds (< 0: the buffer's length
// minus the release); samples past the envelope become silent.
void ApplyAdsr(Buffer& buf, const Adsr& env, float gate = -1.0f);
// Exponential fade to -60 dB over `seconds`.
void ApplyDecay(Buffer& buf, float seconds);
void ApplyFadeIn(Buffer& buf, float seconds);
void ApplyFadeOut(Buffer& buf, float seconds);

// ---- filters (one pole, 6 dB per octave) ----
void LowPass(Buffer& buf, float cutoffHz);
void HighPass(Buffer& buf, float cutoffHz);
// Low pass whose cutoff moves along `cutoffHz` (one value per sample; the last one holds).
void LowPass(Buffer& buf, const Buffer& cutoffHz);

// ---- level and mixing ----
void Gain(Buffer& buf, float gain);
// Scales so the largest magnitude is `peak` (a silent buffer stays silent).
void Normalize(Buffer& buf, float peak);
float Peak(const Buffer& buf);
float Rms(const Buffer& buf);
// Adds `src` × gain into `dst` starting at `offset` frames, growing `dst` as needed.
void MixInto(Buffer& dst, const Buffer& src, float gain = 1.0f, size_t offset = 0);
// Like MixInto but what runs past the end of `dst` wraps to its start (for loops).
void MixIntoLoop(Buffer& dst, const Buffer& src, float gain = 1.0f, size_t offset = 0);
// Makes a buffer loop without a seam: its last `seconds` are cross-faded into its start
// and cut off, so the result is that much shorter.
void MakeLoopable(Buffer& buf, float seconds);

// ---- sequenced notes ----
struct Note {
    float beat = 0;         // start, in beats
    float beats = 1;        // gate length, in beats
    float midi = 60;        // pitch (60 = middle C)
    float velocity = 1;     // gain
    Wave wave = Wave::Triangle;
    Adsr env;
};
struct Sequence {
    float bpm = 120;
    float lengthBeats = 16;
    std::vector<Note> notes;
    float SecondsPerBeat() const { return 60.0f / bpm; }
};
// Renders the notes into a buffer exactly `lengthBeats` long; with `wrap`, release tails
// that run past the end continue at the start, so the result loops cleanly.
Buffer Render(const Sequence& seq, bool wrap = true);

// ---- clips ----
std::unique_ptr<AudioClip> ToClip(const std::string& name, Buffer buf);
// For sounds with nothing to hear above a few kHz (rumbles, low-passed beds): stored at a
// third of the rate, each stored sample the mean of three, so the clip takes a third of the
// memory; the mixer plays it back at the output rate.
constexpr int LowRateDivisor = 3;
std::unique_ptr<AudioClip> ToLowRateClip(const std::string& name, const Buffer& buf);

// Presets, by name: "click", "chime", "whoosh", "thud", "footstep", "thunder", "rain",
// "wind", "jetpack", "music_menu", "music_gameplay". The loops (rain, wind, jetpack and
// the music) are seamless. The seed varies the noise and small details (a new footstep
// per seed); the menu music is the same for every seed. Unknown names give null and an error.
const std::vector<std::string>& PresetNames();
std::unique_ptr<AudioClip> MakePreset(const std::string& name, uint32_t seed = 1);
// The samples of a preset, without making a clip (safe on any thread); empty and an error
// for an unknown name. MakePreset(name) is a clip of these samples named `name`.
Buffer PresetSamples(const std::string& name, uint32_t seed = 1);

std::unique_ptr<AudioClip> Click(uint32_t seed = 1);
std::unique_ptr<AudioClip> Chime(uint32_t seed = 1);
std::unique_ptr<AudioClip> Whoosh(uint32_t seed = 1);
std::unique_ptr<AudioClip> Thud(uint32_t seed = 1);
std::unique_ptr<AudioClip> Footstep(uint32_t seed = 1);
std::unique_ptr<AudioClip> Thunder(uint32_t seed = 1);
std::unique_ptr<AudioClip> Rain(uint32_t seed = 1);
std::unique_ptr<AudioClip> Wind(uint32_t seed = 1);
std::unique_ptr<AudioClip> JetpackLoop(uint32_t seed = 1);
std::unique_ptr<AudioClip> MenuMusic(uint32_t seed = 1);
std::unique_ptr<AudioClip> GameplayMusic(uint32_t seed = 1);

}  // namespace Synth
}  // namespace engine

// The named sounds of the game, built from the Synth toolbox.
#include "engine/audio/Synth.h"
#include "engine/core/Log.h"
#include <cmath>
#include <functional>
#include <utility>

namespace engine {
namespace Synth {

namespace {
constexpr float Pi = 3.14159265f;

// Samples f once per frame, passing the time in seconds rather than the frame index: at 48 kHz,
// frame 24000 is evaluated at t = 0.5.
Buffer Shape(size_t n, const std::function<float(float)>& f) {
    Buffer out(n);
    for (size_t i = 0; i < n; ++i) out[i] = f(static_cast<float>(i) / SampleRate);
    return out;
}

// Works in place and keeps the length of buf. Samples beyond the end of the shorter factor become
// silent instead of staying at full level.
void Multiply(Buffer& buf, const Buffer& by) {
    for (size_t i = 0; i < buf.size(); ++i) buf[i] *= i < by.size() ? by[i] : 0.0f;
}

// The four chords both music loops are built on: Am, F, C, G (root, third, fifth as MIDI).
constexpr int Chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {60, 64, 67}, {55, 59, 62}};

// The pitch falls from 150 to 45 Hz, which gives the drum its punch. The decay reaches -60 dB at
// 0.22 s, just before the 0.25 s tone ends, so the cut is not heard.
Buffer Kick() {
    Buffer b = Tone(Wave::Sine, 150.0f, 0.25f, 1.0f, 45.0f);
    ApplyDecay(b, 0.22f);
    ApplyFadeIn(b, 0.002f);
    return b;
}

// The presets' samples; the clip makers below wrap them.
Buffer ClickSamples(uint32_t seed) {
    Random rng(seed);
    // Each seed lands between 1746 and 1854 Hz, and the tone then drops an octave over its 35 ms.
    const float f = 1800.0f * rng.Range(0.97f, 1.03f);
    Buffer b = Tone(Wave::Sine, f, 0.035f, 1.0f, f * 0.5f);
    ApplyDecay(b, 0.025f);
    Buffer tick = MakeNoise(Noise::White, 0.006f, seed, 0.4f);
    HighPass(tick, 2500.0f);
    ApplyDecay(tick, 0.006f);
    // The 6 ms tick lies within the 35 ms tone, so the mix does not lengthen the clip.
    MixInto(b, tick);
    ApplyFadeIn(b, 0.0005f);
    // Normalizing comes after the layers are summed, so the peak is 0.7 however the tone and the
    // tick happen to add up.
    Normalize(b, 0.7f);
    return b;
}

// The detune of up to a tenth of a semitone is drawn once and captured by the lambda, so both
// notes shift together and the interval between them stays true.
Buffer ChimeSamples(uint32_t seed) {
    Random rng(seed);
    const float detune = rng.Range(-0.1f, 0.1f);
    auto note = [&](float midi, float seconds, float decay) {
        const float hz = MidiToHz(midi + detune);
        Buffer n = Tone(Wave::Square, hz, seconds, 0.3f);
        MixInto(n, Tone(Wave::Sine, hz, seconds, 0.6f));
        MixInto(n, Tone(Wave::Sine, hz * 2.0f, seconds, 0.15f));
        ApplyDecay(n, decay);
        ApplyFadeIn(n, 0.002f);
        // A short note is cut while still loud: 0.08 s into a 0.5 s decay is only about -10 dB.
        // This fade keeps the cut from clicking.
        ApplyFadeOut(n, 0.01f);
        return n;
    };
    Buffer b = note(83.0f, 0.08f, 0.5f);  // B5
    // The second note enters at 75 ms, inside the first one's closing fade, and MixInto grows the
    // buffer to 0.575 s to hold it.
    MixInto(b, note(88.0f, 0.5f, 0.45f), 1.0f, Frames(0.075f));  // E6
    Normalize(b, 0.7f);
    return b;
}

Buffer WhooshSamples(uint32_t seed) {
    Random rng(seed);
    const float length = 0.7f;
    const float peakAt = rng.Range(0.35f, 0.5f);
    Buffer b = MakeNoise(Noise::White, length, seed);
    const size_t n = b.size();
    Buffer cutoff = Shape(n, [&](float t) {
        const float x = t / length;
        // The cutoff climbs from 300 to 3000 Hz at peakAt, then falls to 400 Hz at the end. With
        // peakAt = 0.4, x = 0.2 gives 1650 Hz and x = 0.7 gives 1700 Hz. Since peakAt stays
        // between 0.35 and 0.5, neither division can be by zero.
        return x < peakAt ? 300.0f + 2700.0f * (x / peakAt) : 3000.0f - 2600.0f * ((x - peakAt) / (1.0f - peakAt));
    });
    LowPass(b, cutoff);
    HighPass(b, 150.0f);
    // The squared sine is zero at both ends and one in the middle, so this sound needs no separate
    // fades.
    Multiply(b, Shape(n, [&](float t) {
                 const float s = std::sin(Pi * t / length);
                 return s * s;
             }));
    Normalize(b, 0.7f);
    return b;
}

Buffer ThudSamples(uint32_t seed) {
    Random rng(seed);
    // The starting pitch varies between 99 and 121 Hz, but the sweep ends at 40 Hz for every seed.
    Buffer b = Tone(Wave::Sine, 110.0f * rng.Range(0.9f, 1.1f), 0.4f, 1.0f, 40.0f);
    ApplyDecay(b, 0.35f);
    ApplyFadeIn(b, 0.002f);
    Buffer body = MakeNoise(Noise::Brown, 0.15f, seed, 0.6f);
    LowPass(body, 400.0f);
    ApplyDecay(body, 0.1f);
    // The noise body lasts 0.15 s against the tone's 0.4 s, so it colours the impact only and
    // leaves the length alone.
    MixInto(b, body);
    Normalize(b, 0.85f);
    return b;
}

// The random draws are taken in a fixed order: cutoff, thump pitch, scuff delay. Adding or moving
// a draw changes every later value, and so the sound that an existing seed gives.
Buffer FootstepSamples(uint32_t seed) {
    Random rng(seed);
    Buffer b = MakeNoise(Noise::White, 0.14f, seed);
    LowPass(b, rng.Range(1100.0f, 1800.0f));
    HighPass(b, 120.0f);
    ApplyDecay(b, 0.09f);
    ApplyFadeIn(b, 0.003f);
    Buffer thump = Tone(Wave::Sine, rng.Range(80.0f, 100.0f), 0.08f, 0.4f, 55.0f);
    ApplyDecay(thump, 0.05f);
    MixInto(b, thump);
    // A softer scuff a moment later, as the rest of the sole lands.
    Buffer scuff = MakeNoise(Noise::White, 0.05f, seed + 1, 0.25f);
    LowPass(scuff, 2500.0f);
    ApplyDecay(scuff, 0.04f);
    // The scuff ends at 0.095 s at the latest, inside the 0.14 s step, so the closing fade still
    // falls on the end of the main noise.
    MixInto(b, scuff, 1.0f, Frames(rng.Range(0.025f, 0.045f)));
    ApplyFadeOut(b, 0.005f);
    Normalize(b, 0.6f);
    return b;
}

Buffer ThunderSamples(uint32_t seed) {
    Random rng(seed);
    const float length = 4.5f;
    Buffer b = MakeNoise(Noise::Brown, length, seed);
    const size_t n = b.size();
    // The cutoff starts at 1500 Hz and sinks towards 150 Hz, so the sound darkens as it rolls
    // away: at 0.8 s it is about 647 Hz.
    LowPass(b, Shape(n, [&](float t) { return 150.0f + 1350.0f * std::exp(-t / 0.8f); }));
    // Rolling rumble: a few swells at random moments on a long decay.
    struct Swell { float at, width, level; };
    std::vector<Swell> swells;
    // The remainder is 0, 1 or 2, so there are four to six swells.
    const int count = 4 + static_cast<int>(rng.Next() % 3);
    // A braced list is evaluated from left to right, so the draws go to at, width and level in
    // that order for a given seed.
    for (int i = 0; i < count; ++i) swells.push_back({rng.Range(0.2f, 3.0f), rng.Range(0.15f, 0.5f), rng.Range(0.3f, 0.9f)});
    // Each swell is a bell curve: full level at its centre, about 37% of it one width away. The
    // base of 0.6 keeps the rumble audible between swells, and the first 80 ms ramp up from
    // silence.
    Multiply(b, Shape(n, [&](float t) {
                 float level = 0.6f;
                 for (const Swell& s : swells) {
                     const float d = (t - s.at) / s.width;
                     level += s.level * std::exp(-d * d);
                 }
                 const float attack = std::min(1.0f, t / 0.08f);
                 return attack * level * std::exp(-t / 1.4f);
             }));
    Buffer crack = MakeNoise(Noise::White, 0.4f, seed + 7, 0.5f);
    HighPass(crack, 800.0f);
    ApplyDecay(crack, 0.3f);
    ApplyFadeIn(crack, 0.002f);
    MixInto(b, crack, 1.0f, Frames(rng.Range(0.0f, 0.05f)));
    // At 4.5 s the decay has only come down to about 4%, so without this fade the clip would end
    // on an audible step.
    ApplyFadeOut(b, 0.3f);
    Normalize(b, 0.9f);
    return b;
}

Buffer RainSamples(uint32_t seed) {
    Random rng(seed);
    const float loop = 6.0f, fade = 0.5f;
    // The bed is rendered longer by the length of the fade because MakeLoopable cuts that much off
    // again: 6.5 s go in, 6 s come out.
    Buffer b = MakeNoise(Noise::Pink, loop + fade, seed, 0.5f);
    HighPass(b, 500.0f);
    LowPass(b, 6000.0f);
    // Single drops on top of the bed.
    const int drops = static_cast<int>((loop + fade) * 40.0f);
    // Forty drops per second over 6.5 s make 260. The latest one starts by 6.49 s and lasts 6 ms,
    // so it still ends inside the bed.
    for (int i = 0; i < drops; ++i) {
        Buffer drop = Tone(Wave::Sine, rng.Range(2000.0f, 5000.0f), 0.006f, rng.Range(0.05f, 0.2f));
        ApplyDecay(drop, 0.004f);
        MixInto(b, drop, 1.0f, Frames(rng.Range(0.0f, loop + fade - 0.01f)));
    }
    // MakeLoopable takes its fade from the buffer's end, so the length is pinned here in case
    // mixing has grown it.
    b.resize(Frames(loop + fade));
    MakeLoopable(b, fade);
    Normalize(b, 0.5f);
    return b;
}

Buffer WindSamples(uint32_t seed) {
    Random rng(seed);
    const float loop = 8.0f, fade = 0.6f;
    // Random phases let each seed start at another point of the gusts without changing their
    // period, so the loop still closes.
    const float p1 = rng.Range(0.0f, 2 * Pi), p2 = rng.Range(0.0f, 2 * Pi), p3 = rng.Range(0.0f, 2 * Pi);
    Buffer b = MakeNoise(Noise::Pink, loop + fade, seed);
    const size_t n = b.size();
    // Modulation at whole cycles per loop, so the cross-faded seam matches itself.
    const float w = 2 * Pi / loop;
    // The two sines swing the cutoff by at most 480 Hz around 500, so it stays between 20 and 980
    // Hz and never reaches zero.
    LowPass(b, Shape(n, [&](float t) { return 500.0f + 300.0f * std::sin(w * t + p1) + 180.0f * std::sin(3 * w * t + p2); }));
    // The gain stays between 0.2 and 1.0, so the wind drops but never falls silent.
    Multiply(b, Shape(n, [&](float t) { return 0.6f + 0.28f * std::sin(w * t + p2) + 0.12f * std::sin(2 * w * t + p3); }));
    MakeLoopable(b, fade);
    Normalize(b, 0.5f);
    return b;
}

Buffer JetpackLoopSamples(uint32_t seed) {
    const float loop = 2.0f, fade = 0.25f;
    Buffer b = MakeNoise(Noise::Brown, loop + fade, seed, 0.7f);
    Buffer hiss = MakeNoise(Noise::White, loop + fade, seed + 3, 0.5f);
    LowPass(hiss, 1200.0f);
    MixInto(b, hiss);
    const size_t n = b.size();
    // 15 Hz flutter and a 55 Hz hum: whole cycles in the 2 s loop.
    Multiply(b, Shape(n, [&](float t) { return 1.0f + 0.15f * std::sin(2 * Pi * 15.0f * t); }));
    Buffer hum = Tone(Wave::Saw, 55.0f, loop + fade, 0.35f);
    LowPass(hum, 400.0f);
    MixInto(b, hum);
    MixInto(b, Tone(Wave::Square, 110.0f, loop + fade, 0.08f));
    b.resize(n);
    MakeLoopable(b, fade);
    Normalize(b, 0.6f);
    return b;
}

// The seed is unused, but the parameter has to stay: the preset table needs the same signature for
// each maker. Sixteen beats at 90 bpm last about 10.7 s.
Buffer MenuMusicSamples(uint32_t /*seed*/) {
    Sequence seq;
    seq.bpm = 90;
    seq.lengthBeats = 16;
    const Adsr pluck{0.01f, 0.25f, 0.3f, 0.35f};
    const Adsr bass{0.05f, 0.5f, 0.6f, 0.8f};
    const Adsr lead{0.08f, 0.4f, 0.5f, 0.6f};
    constexpr int arp[8] = {0, 1, 2, 3, 2, 1, 0, 1};  // index into root, third, fifth, octave
    for (int bar = 0; bar < 4; ++bar) {
        const int* c = Chords[bar];
        // The fourth tone is the root an octave up, so the first bar's eighth notes run 57, 60,
        // 64, 69, 64, 60, 57, 60.
        const int tones[4] = {c[0], c[1], c[2], c[0] + 12};
        for (int e = 0; e < 8; ++e)
            seq.notes.push_back({bar * 4 + e * 0.5f, 0.45f, static_cast<float>(tones[arp[e]]), 0.3f, Wave::Triangle, pluck});
        // The bass sits two octaves under the root. Gate and release together last about 3.1 s
        // against a bar of 2.7 s, so each note rings into the next bar and the last one wraps to
        // the start.
        seq.notes.push_back({bar * 4.0f, 3.5f, static_cast<float>(c[0] - 24), 0.45f, Wave::Sine, bass});
    }
    // E5 D5 C5 | A4 | C5 B4 G4 | G4 B4 D5
    const float melody[][3] = {{0, 2, 76}, {2, 1, 74}, {3, 1, 72}, {4, 3.5f, 69}, {8, 2, 72}, {10, 1, 71},
                               {11, 1, 67}, {12, 1.5f, 67}, {13.5f, 1, 71}, {14.5f, 1.5f, 74}};
    // Each row holds start beat, length in beats and pitch. The last note ends exactly on beat 16,
    // so its whole release is carried round to the start.
    for (auto& m : melody) seq.notes.push_back({m[0], m[1], m[2], 0.22f, Wave::Sine, lead});
    Buffer b = Render(seq, true);
    LowPass(b, 6000.0f);
    Normalize(b, 0.5f);
    return b;
}

Buffer GameplayMusicSamples(uint32_t seed) {
    Sequence seq;
    seq.bpm = 120;
    seq.lengthBeats = 16;
    const Adsr bassEnv{0.005f, 0.1f, 0.5f, 0.05f};
    const Adsr leadEnv{0.005f, 0.12f, 0.4f, 0.1f};
    for (int bar = 0; bar < 4; ++bar) {
        // The pattern adds semitones to a root one octave below the chord: 0 is the root, 7 the
        // fifth, 12 the octave. In the first bar the root is 45, giving 45, 45, 57, 45, 52, 45,
        // 57, 52.
        const int root = Chords[bar][0] - 12;
        constexpr int pattern[8] = {0, 0, 12, 0, 7, 0, 12, 7};
        for (int e = 0; e < 8; ++e)
            seq.notes.push_back({bar * 4 + e * 0.5f, 0.4f, static_cast<float>(root + pattern[e]), 0.4f, Wave::Square, bassEnv});
    }
    // A short lead phrase over the first and third bars.
    const float lead[][3] = {{0, 0.5f, 69}, {0.5f, 0.5f, 72}, {1, 1, 76}, {2.5f, 0.5f, 74}, {3, 1, 72},
                             {8, 0.5f, 72}, {8.5f, 0.5f, 76}, {9, 1, 79}, {10.5f, 0.5f, 76}, {11, 1, 74}};
    for (auto& l : lead) seq.notes.push_back({l[0], l[1], l[2], 0.18f, Wave::Square, leadEnv});
    Buffer b = Render(seq, true);
    // The filter softens the square waves and must run before the drums are mixed in, or it would
    // dull the hat, which lies above 7 kHz.
    LowPass(b, 3500.0f);

    const float spb = seq.SecondsPerBeat();
    const Buffer kick = Kick();
    Buffer snare = MakeNoise(Noise::White, 0.15f, seed + 11, 0.6f);
    HighPass(snare, 1500.0f);
    MixInto(snare, Tone(Wave::Triangle, 190.0f, 0.15f, 0.4f));
    // The decay follows the mix so that the noise and the tone of the snare die away together.
    ApplyDecay(snare, 0.12f);
    ApplyFadeIn(snare, 0.001f);
    Buffer hat = MakeNoise(Noise::White, 0.04f, seed + 13, 0.5f);
    HighPass(hat, 7000.0f);
    ApplyDecay(hat, 0.03f);
    // The kick falls on each beat, the snare on every second one and the hat halfway between
    // beats. MixIntoLoop never grows b, so the loop stays exactly 8 s long.
    for (int beat = 0; beat < 16; ++beat) {
        MixIntoLoop(b, kick, 0.7f, Frames(beat * spb));
        if (beat % 2 == 1) MixIntoLoop(b, snare, 0.45f, Frames(beat * spb));
        MixIntoLoop(b, hat, 0.25f, Frames((beat + 0.5f) * spb));
    }
    Normalize(b, 0.55f);
    return b;
}

}  // namespace

// The clip names in these makers are repeated in kPresets; the two must stay equal for Click and
// MakePreset("click") to yield clips of the same name.
std::unique_ptr<AudioClip> Click(uint32_t seed) { return ToClip("click", ClickSamples(seed)); }
std::unique_ptr<AudioClip> Chime(uint32_t seed) { return ToClip("chime", ChimeSamples(seed)); }
std::unique_ptr<AudioClip> Whoosh(uint32_t seed) { return ToClip("whoosh", WhooshSamples(seed)); }
std::unique_ptr<AudioClip> Thud(uint32_t seed) { return ToClip("thud", ThudSamples(seed)); }
std::unique_ptr<AudioClip> Footstep(uint32_t seed) { return ToClip("footstep", FootstepSamples(seed)); }
std::unique_ptr<AudioClip> Thunder(uint32_t seed) { return ToClip("thunder", ThunderSamples(seed)); }
std::unique_ptr<AudioClip> Rain(uint32_t seed) { return ToClip("rain", RainSamples(seed)); }
std::unique_ptr<AudioClip> Wind(uint32_t seed) { return ToClip("wind", WindSamples(seed)); }
std::unique_ptr<AudioClip> JetpackLoop(uint32_t seed) { return ToClip("jetpack", JetpackLoopSamples(seed)); }
std::unique_ptr<AudioClip> MenuMusic(uint32_t seed) { return ToClip("music_menu", MenuMusicSamples(seed)); }
std::unique_ptr<AudioClip> GameplayMusic(uint32_t seed) { return ToClip("music_gameplay", GameplayMusicSamples(seed)); }

namespace {
using Maker = Buffer (*)(uint32_t);
// A plain function pointer and a literal name let the table be constexpr, which a std::function or
// a std::string member would prevent.
struct Preset {
    const char* name;
    Maker make;
};
// Plain constants, nothing to destroy: a worker making sounds may still read them while the
// process exits.
constexpr Preset kPresets[] = {
    {"click", ClickSamples},     {"chime", ChimeSamples},       {"whoosh", WhooshSamples},
    {"thud", ThudSamples},       {"footstep", FootstepSamples}, {"thunder", ThunderSamples},
    {"rain", RainSamples},       {"wind", WindSamples},         {"jetpack", JetpackLoopSamples},
    {"music_menu", MenuMusicSamples}, {"music_gameplay", GameplayMusicSamples},
};
}  // namespace

// The list is built on the first call, in table order, and every caller gets a reference to that
// same list. The language makes this first construction happen once even when threads race for it.
const std::vector<std::string>& PresetNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Preset& p : kPresets) n.push_back(p.name);
        return n;
    }();
    return names;
}

// Searches the constant table and not PresetNames, whose vector is destroyed at exit. The match is
// exact, including case.
Buffer PresetSamples(const std::string& name, uint32_t seed) {
    for (const Preset& p : kPresets)
        if (name == p.name) return p.make(seed);
    Log::Error("Synth: no sound generator named '{}'", name);
    return {};
}

std::unique_ptr<AudioClip> MakePreset(const std::string& name, uint32_t seed) {
    Buffer b = PresetSamples(name, seed);
    // An empty buffer is the sign of an unknown name, already logged by PresetSamples, so a maker
    // must never return one for a valid preset.
    return b.empty() ? nullptr : ToClip(name, std::move(b));
}

}  // namespace Synth
}  // namespace engine

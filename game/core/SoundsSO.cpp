#include "game/core/SoundsSO.h"
#include "engine/audio/Synth.h"
#include "engine/core/TypeRegistry.h"
#include "engine/serialize/AssetDatabase.h"
#include <functional>
#include <future>
#include <utility>

namespace game {

using namespace engine::Synth;
using engine::AudioClip;

void SoundsSO::VisitFields(engine::FieldVisitor& v) {
    v("BG_MainMenu", BG_MainMenu);
    v("BG_Sound", BG_Sound);
    v("BG_Rain", BG_Rain);
    v("BG_Snow", BG_Snow);
    v("BG_Wind", BG_Wind);
    v("ThunderSound", ThunderSound);
    v("ClickSound", ClickSound);
    v("UpgradeSound", UpgradeSound);
    v("FallSound", FallSound);
    v("DeathSound", DeathSound);
    v("LevelFailSound", LevelFailSound);
    v("LadderSound", LadderSound);
    v("LiftUp", LiftUp);
    v("LiftDoor", LiftDoor);
    v("CheckpointSound", CheckpointSound);
    v("CoinCollectSound", CoinCollectSound);
    v("JetpackSound", JetpackSound);
    v("JumpSound", JumpSound);
    v("JumpPlayer", JumpPlayer);
    v("PowerCollect", PowerCollect);
    v("PowerupSound", PowerupSound);
    v("ShieldSound", ShieldSound);
    v("PowerupEndSound", PowerupEndSound);
    v("NotifySound", NotifySound);
    v("TimerSound", TimerSound);
    v("LeverSound", LeverSound);
    v("ZiplineEnterSound", ZiplineEnterSound);
    v("ZiplineLoop", ZiplineLoop);
    v("ZiplineExitSound", ZiplineExitSound);
    v("GateOpening", GateOpening);
    v("StonePress", StonePress);
    v("LockedChain", LockedChain);
    v("clueVoiceOvers", clueVoiceOvers);
    v("quotes", quotes);
}

namespace {

// Walks the table's fields looking for one clip; records the name of the field holding it.
class ClipFinder final : public engine::SkippingFieldVisitor {
public:
    explicit ClipFinder(const AudioClip* clip) : clip_(clip) {}
    std::string found;

    void Reference(const char* name, engine::RefSlot& slot) override {
        if (!found.empty() || !slot.get || slot.get() != clip_) return;
        found = element_.empty() ? std::string(name) : element_;
    }
    void Array(const char* name, engine::ArrayAccess& array) override {
        for (size_t i = 0; i < array.size() && found.empty(); ++i) {
            element_ = std::string(name) + "[" + std::to_string(i) + "]";
            array.element(i, *this);
        }
        element_.clear();
    }

private:
    const AudioClip* clip_;
    std::string element_;  // "quotes[3]" while visiting a list element
};

// A short melodic figure: notes (midi, beats) played one after another.
Buffer Melody(std::initializer_list<std::pair<float, float>> notes, float bpm, Wave wave, float release = 0.08f) {
    Sequence s;
    s.bpm = bpm;
    float beat = 0;
    for (auto [midi, beats] : notes) {
        Note n;
        n.beat = beat;
        n.beats = beats * 0.9f;
        n.midi = midi;
        n.velocity = 0.6f;
        n.wave = wave;
        n.env = Adsr{0.005f, 0.05f, 0.6f, release};
        s.notes.push_back(n);
        beat += beats;
    }
    s.lengthBeats = beat + 1;
    Buffer out = Render(s, false);
    Normalize(out, 0.8f);  // overlapping release tails can add up past full scale
    return out;
}

Buffer Sweep(Wave w, float f0, float f1, float seconds, float amp, float decay) {
    Buffer b = Tone(w, f0, seconds, amp, f1);
    ApplyFadeIn(b, 0.005f);
    if (decay > 0) ApplyDecay(b, decay);
    else ApplyFadeOut(b, 0.02f);
    return b;
}

Buffer NoiseBurst(Noise kind, float seconds, uint32_t seed, float lowPass, float highPass, float decay, float amp) {
    Buffer b = MakeNoise(kind, seconds, seed, amp);
    if (lowPass > 0) LowPass(b, lowPass);
    if (highPass > 0) HighPass(b, highPass);
    ApplyFadeIn(b, 0.003f);
    ApplyDecay(b, decay);
    return b;
}

// A voice-like murmur: a low buzzy tone whose brightness moves like syllables.
Buffer Murmur(float seconds, float pitch, uint32_t seed) {
    Buffer b = Tone(Wave::Saw, pitch, seconds, 0.5f, pitch * 0.9f, engine::Synth::Sweep::Linear);
    Buffer cutoff(b.size());
    Random rng(seed);
    float target = 800, cur = 800;
    for (size_t i = 0; i < cutoff.size(); ++i) {
        if (i % 4800 == 0) target = 400 + rng.Unit() * 1800;
        cur += (target - cur) * 0.0015f;
        cutoff[i] = cur;
    }
    LowPass(b, cutoff);
    LowPass(b, 3000);
    ApplyFadeIn(b, 0.05f);
    ApplyFadeOut(b, 0.2f);
    Normalize(b, 0.6f);
    return b;
}

// One sound of the table: its id, the name of its clip and its samples.
struct Made {
    std::string id, clipName;
    Buffer samples;
    bool lowRate = false;  // nothing above a few kHz: stored at a third of the rate
};

// Every sound of the table, as samples only: no engine object is touched, so this runs on
// any thread.
std::vector<Made> MakeGameSounds() {
    std::vector<Made> out;
    out.reserve(48);
    auto addBuf = [&out](const std::string& id, Buffer b) { out.push_back({id, id, std::move(b)}); };
    auto preset = [&out](const std::string& id, const char* presetName, uint32_t seed) {
        out.push_back({id, presetName, PresetSamples(presetName, seed)});
    };
    auto lowRate = [&out] { out.back().lowRate = true; };

    preset("BG_MainMenu", "music_menu", 1);
    preset("BG_Sound", "music_gameplay", 1);
    preset("BG_Rain", "rain", 1);
    preset("BG_Wind", "wind", 1);  // low-passed below about 1 kHz
    lowRate();
    {  // snow: a hushed wind bed with slow bells
        Buffer bed = MakeNoise(Noise::Pink, 8.0f, 7, 0.25f);
        LowPass(bed, 600);
        Buffer bells = Melody({{76, 2}, {83, 2}, {79, 2}, {72, 2}}, 60, Wave::Sine, 1.2f);
        MixIntoLoop(bed, bells, 0.5f);
        MakeLoopable(bed, 0.5f);
        addBuf("BG_Snow", std::move(bed));
        lowRate();  // a 600 Hz bed and bells below 1 kHz
    }
    preset("ThunderSound", "thunder", 1);  // a rumble below 1.5 kHz
    lowRate();
    preset("ClickSound", "click", 1);
    addBuf("UpgradeSound", Melody({{60, 0.5f}, {64, 0.5f}, {67, 0.5f}, {72, 1.5f}}, 240, Wave::Square));
    addBuf("FallSound", Sweep(Wave::Sine, 1400, 180, 1.6f, 0.5f, 0));
    {
        Buffer b = Sweep(Wave::Square, 330, 55, 0.9f, 0.35f, 0.9f);
        MixInto(b, NoiseBurst(Noise::Brown, 0.5f, 3, 300, 0, 0.4f, 0.9f), 0.8f);
        addBuf("DeathSound", std::move(b));
    }
    addBuf("LevelFailSound", Melody({{67, 1}, {66, 1}, {65, 1}, {64, 3}}, 140, Wave::Triangle, 0.4f));
    addBuf("LadderSound", NoiseBurst(Noise::White, 0.12f, 5, 2500, 600, 0.08f, 0.7f));
    addBuf("LiftUp", Sweep(Wave::Saw, 80, 160, 2.0f, 0.25f, 0));
    preset("LiftDoor", "whoosh", 2);
    addBuf("CheckpointSound", Melody({{72, 0.5f}, {79, 1.5f}}, 200, Wave::Sine, 0.6f));
    preset("CoinCollectSound", "chime", 1);
    preset("JetpackSound", "jetpack", 1);
    addBuf("JumpSound", Sweep(Wave::Sine, 220, 880, 0.25f, 0.6f, 0.3f));
    addBuf("JumpPlayer", Sweep(Wave::Triangle, 300, 600, 0.15f, 0.4f, 0.15f));
    addBuf("PowerCollect", Melody({{84, 0.25f}, {88, 0.25f}, {91, 0.25f}, {96, 1}}, 300, Wave::Sine, 0.3f));
    addBuf("PowerupSound", Sweep(Wave::Square, 200, 1600, 0.6f, 0.3f, 0));
    {  // shield up: a bright shimmer over a low hum
        Buffer b = Sweep(Wave::Sine, 400, 1200, 0.5f, 0.35f, 0.2f);
        MixInto(b, Tone(Wave::Triangle, 110, 0.7f, 0.15f));
        MixInto(b, Melody({{86, 0.25f}, {93, 0.75f}}, 360, Wave::Sine, 0.25f), 0.6f, Frames(0.15f));
        addBuf("ShieldSound", std::move(b));
    }
    addBuf("PowerupEndSound", Sweep(Wave::Triangle, 900, 220, 0.45f, 0.35f, 0.25f));
    {
        Buffer b = Melody({{88, 0.5f}, {91, 0.5f}}, 180, Wave::Sine, 0.2f);
        b.resize(Frames(1.0f), 0.0f);
        addBuf("NotifySound", std::move(b));
    }
    addBuf("TimerSound", NoiseBurst(Noise::White, 0.05f, 9, 6000, 2000, 0.03f, 0.6f));
    {
        Buffer b = NoiseBurst(Noise::Brown, 0.25f, 11, 900, 0, 0.15f, 0.9f);
        MixInto(b, Sweep(Wave::Square, 140, 90, 0.12f, 0.3f, 0.1f), 0.6f);
        addBuf("LeverSound", std::move(b));
    }
    preset("ZiplineEnterSound", "whoosh", 5);
    {
        Buffer b = MakeNoise(Noise::Pink, 3.0f, 13, 0.3f);
        HighPass(b, 800);
        MixInto(b, Tone(Wave::Sine, 520, 3.0f, 0.08f));
        MakeLoopable(b, 0.3f);
        addBuf("ZiplineLoop", std::move(b));
    }
    preset("ZiplineExitSound", "thud", 5);
    addBuf("GateOpening", NoiseBurst(Noise::Brown, 2.5f, 17, 250, 0, 2.0f, 1.0f));
    lowRate();
    preset("StonePress", "thud", 9);
    {
        Buffer b;
        for (int i = 0; i < 6; ++i) MixInto(b, NoiseBurst(Noise::White, 0.08f, 19 + i, 5000, 1500, 0.05f, 0.6f), 1.0f, Frames(0.07f * i));
        addBuf("LockedChain", std::move(b));
    }
    // Hazards of the course (their prefabs name these clips).
    {  // spike warning: a metallic rattle of three quick ticks over a rising buzz
        Buffer b = Sweep(Wave::Square, 420, 640, 0.45f, 0.12f, 0.4f);
        for (int i = 0; i < 3; ++i)
            MixInto(b, NoiseBurst(Noise::White, 0.05f, 31 + i, 7000, 2500, 0.04f, 0.7f), 1.0f, Frames(0.11f * i));
        Normalize(b, 0.7f);
        addBuf("SpikeWarning", std::move(b));
    }
    {  // hammer impact: a heavy thud with a low boom and rubble
        Buffer b = Sweep(Wave::Sine, 120, 40, 0.7f, 0.9f, 0.6f);
        MixInto(b, NoiseBurst(Noise::Brown, 0.6f, 37, 500, 0, 0.45f, 1.0f), 0.8f);
        MixInto(b, NoiseBurst(Noise::White, 0.25f, 38, 3000, 400, 0.2f, 0.5f), 0.5f, Frames(0.03f));
        Normalize(b, 0.85f);
        addBuf("HammerImpact", std::move(b));
    }
    {  // fire whoosh: a rush of air that settles into a crackling burn
        Buffer b = NoiseBurst(Noise::Pink, 1.6f, 41, 1800, 120, 1.4f, 0.9f);
        ApplyFadeIn(b, 0.12f);
        for (int i = 0; i < 9; ++i)
            MixInto(b, NoiseBurst(Noise::White, 0.03f, 43 + i, 6000, 2000, 0.02f, 0.5f), 1.0f, Frames(0.25f + 0.13f * i));
        Normalize(b, 0.75f);
        addBuf("FireWhoosh", std::move(b));
    }
    {  // steam burst: a sharp hiss that fades
        Buffer b = NoiseBurst(Noise::White, 1.5f, 47, 9000, 1800, 1.1f, 0.8f);
        ApplyFadeIn(b, 0.02f);
        Normalize(b, 0.7f);
        addBuf("SteamBurst", std::move(b));
    }
    {  // landing: a soft low thump with a scuff of grit
        Buffer b = Sweep(Wave::Sine, 150, 55, 0.22f, 0.8f, 0.18f);
        MixInto(b, NoiseBurst(Noise::Brown, 0.18f, 53, 700, 0, 0.12f, 0.7f), 0.7f);
        MixInto(b, NoiseBurst(Noise::White, 0.08f, 54, 4000, 900, 0.05f, 0.25f), 0.5f, Frames(0.01f));
        Normalize(b, 0.7f);
        addBuf("LandSound", std::move(b));
    }
    // One voice-over per clue of the tower: the clue panel moves the clue number on only as
    // far as the list reaches.
    for (int i = 0; i < 5; ++i) addBuf("ClueVO" + std::to_string(i), Murmur(2.5f, 110.0f + 15.0f * i, 100 + i));
    for (int i = 0; i < 3; ++i) addBuf("Quote" + std::to_string(i), Murmur(2.0f, 170.0f + 20.0f * i, 200 + i));
    return out;
}

// Sounds being made on a worker (BeginSynthesis), until SynthesiseGameClips takes them.
std::future<std::vector<Made>>& Pending() {
    static std::future<std::vector<Made>> pending;
    return pending;
}

}  // namespace

void SoundsSO::BeginSynthesis() {
    auto& pending = Pending();
    if (pending.valid()) return;
    pending = std::async(std::launch::async, MakeGameSounds);
    // Whatever looks an asset up first takes the clips, on its own thread.
    engine::AssetDatabase::Get().AddPending([] { SynthesiseGameClips(); });
}

void SoundsSO::SynthesiseGameClips() {
    auto& pending = Pending();
    std::vector<Made> sounds = pending.valid() ? pending.get() : MakeGameSounds();
    auto& db = engine::AssetDatabase::Get();
    for (Made& m : sounds) {
        if (db.FindLoaded(m.id)) continue;
        auto clip = m.lowRate ? ToLowRateClip(m.clipName, m.samples) : ToClip(m.clipName, std::move(m.samples));
        if (clip) db.Add(m.id, std::move(clip));
    }
}

std::string SoundsSO::IdOf(const AudioClip* clip) {
    if (!clip) return {};
    ClipFinder finder(clip);
    VisitFields(finder);
    return finder.found;
}

ENGINE_REGISTER_TYPE(SoundsSO);

}  // namespace game

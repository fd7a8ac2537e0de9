// The sound table's clips: made on a worker thread or in place, they are the same sounds.
#include "support/EngineFixture.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/Synth.h"
#include "engine/core/Log.h"
#include "engine/serialize/AssetDatabase.h"
#include "engine/serialize/FieldIO.h"
#include "game/core/SoundsSO.h"
#include <map>
#include <string>
#include <vector>

using namespace engine;
using game::SoundsSO;

namespace {

// Builds the game's clips twice, each time in a fresh engine, once in place and once through the
// worker, and compares the two sets by id. The samples are copied out by value because the
// comparison runs after both engines have gone.
struct ClipCopy {
    std::string name;
    int channels = 0;
    std::vector<float> samples;
};

// Every clip the shipped table names, plus the hazards' clips their prefabs name.
std::map<std::string, ClipCopy> TableClips() {
    std::map<std::string, ClipCopy> out;
    auto& db = AssetDatabase::Get();
    std::string error;
    auto* table = dynamic_cast<SoundsSO*>(db.LoadAsset("Sounds", &error));
    EXPECT_NE(table, nullptr) << error;
    if (!table) return out;
    std::vector<const AudioClip*> clips;
    struct Collect final : SkippingFieldVisitor {
        std::vector<const AudioClip*>* clips;
        // An empty reference in the table is pushed as null, as is one that is not an audio clip,
        // so it fails the check below instead of being skipped.
        void Reference(const char*, RefSlot& slot) override {
            if (slot.get) clips->push_back(dynamic_cast<const AudioClip*>(slot.get()));
        }
        // Passing the visitor on to each element lets references inside lists reach Reference too.
        void Array(const char*, ArrayAccess& array) override {
            for (size_t i = 0; i < array.size(); ++i) array.element(i, *this);
        }
    } collect;
    collect.clips = &clips;
    table->VisitFields(collect);
    for (const char* hazard : {"SpikeWarning", "HammerImpact", "FireWhoosh", "SteamBurst", "LandSound"})
        clips.push_back(dynamic_cast<const AudioClip*>(db.FindLoaded(hazard)));
    for (const AudioClip* c : clips) {
        EXPECT_NE(c, nullptr);
        // The key is the table's id for the clip, or the clip's own name when the table has none.
        // A clip named by two fields ends up as one entry.
        if (c) out[table->IdOf(c).empty() ? c->name : table->IdOf(c)] = {c->name, c->Channels(), c->Samples()};
    }
    return out;
}

TEST(SoundsTableTest, ClipsMadeOnTheWorkerAreTheClipsMadeInPlace) {
    std::map<std::string, ClipCopy> inPlace, onWorker;
    {
        Engine e;
        SoundsSO::SynthesiseGameClips();
        inPlace = TableClips();
    }
    {
        Engine e;
        LogCapture log;
        SoundsSO::BeginSynthesis();
        onWorker = TableClips();  // the table's load takes them
        EXPECT_FALSE(log.Contains(LogLevel::Error, "", true));
    }
    // Without a minimum, two empty maps would compare equal and the test would pass having checked
    // nothing.
    ASSERT_GE(inPlace.size(), 30u);
    // Equal sizes, together with finding each in-place id below, mean that neither side has an id
    // the other lacks.
    ASSERT_EQ(onWorker.size(), inPlace.size());
    for (const auto& [id, want] : inPlace) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(onWorker.count(id));
        const ClipCopy& got = onWorker[id];
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.channels, want.channels);
        EXPECT_FALSE(want.samples.empty());
        // There is no tolerance, so synthesis must give identical floats on either thread.
        // Comparing inside EXPECT_TRUE also keeps a failure from printing whole sample arrays.
        EXPECT_TRUE(got.samples == want.samples);  // sample for sample
    }
    // A preset clip is the preset's own sound.
    EXPECT_TRUE(inPlace["ClickSound"].samples == Synth::Click(1)->Samples());
    // A missing id would make the map insert an empty entry here, which fails the comparison
    // rather than throwing.
    EXPECT_TRUE(inPlace["BG_MainMenu"].samples == Synth::MenuMusic(1)->Samples());
}

}  // namespace

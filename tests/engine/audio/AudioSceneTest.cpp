// Sources set up by a scene file, with a synthesised clip named as an asset.
#include "AudioTestSupport.h"
#include "engine/audio/Synth.h"
#include "engine/serialize/AssetDatabase.h"
#include "engine/serialize/ObjectReader.h"

using namespace engine;
using audiotest::AudioTest;

namespace {

// Stores a synthesised clip in the asset database, reads a scene whose source refers to it by
// name, then awakens the object and runs past the clip's end. The clip must be added before the
// scene is read, since the reference is looked up by that name.
TEST_F(AudioTest, SceneFileNamesASynthesisedClipAndPlaysOnAwake) {
    AudioClip* wind = static_cast<AudioClip*>(AssetDatabase::Get().Add("BG_Wind", Synth::MakePreset("wind")));
    ASSERT_NE(wind, nullptr);
    const JsonValue doc = ParseJson(R"({ "objects": [
        { "id": "music", "components": [
            { "type": "AudioSource", "clip": "@BG_Wind", "loop": true, "volume": 0.3,
              "pitch": 1, "panStereo": 0, "mute": false, "playOnAwake": true } ] } ] })",
                                    "music.scene.json");
    ReadResult r = ReadObjects(doc, "music.scene.json", engine->ActiveScene());
    ASSERT_TRUE(r.Ok()) << r.error;
    ASSERT_EQ(r.roots.size(), 1u);
    // Nothing here calls Play; awakening the object has to start the source.
    engine->Awaken(r.roots[0]);

    auto* s = r.roots[0]->GetComponent<AudioSource>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->clip.Get(), wind);
    EXPECT_FLOAT_EQ(s->volume, 0.3f);
    EXPECT_TRUE(s->IsPlaying());
    // Two and a half lengths end mid-pass, well clear of a loop boundary.
    Run(wind->Length() * 2.5f);
    EXPECT_TRUE(s->IsPlaying());  // looping
}

}  // namespace

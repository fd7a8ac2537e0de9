// Data assets by name, and the layer-name table.
#include "TestTypes.h"
#include "engine/core/Log.h"
#include "engine/serialize/Layers.h"
#include "engine/serialize/Resources.h"
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace engine;
using namespace sertest;

// Every identity check here compares raw pointers, so a second copy with equal values would fail.
// The chain goes Stats, its next asset (value 1), and back to Stats.
TEST_F(SerializeTest, AssetsLoadOnceByNameAndReferToEachOther) {
    Ref<TestData> stats = Resources::LoadAsset<TestData>("Stats");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->name, "Stats");
    EXPECT_EQ(stats->value, 7);
    EXPECT_EQ(stats->levels, (std::vector<Level>{{1, 1.5f}, {2, 3.0f}}));
    EXPECT_EQ(stats->prefab.Get(), Resources::Load("Spike"));
    ASSERT_TRUE(stats->next);
    EXPECT_EQ(stats->next->value, 1);
    EXPECT_EQ(stats->next->next.Get(), stats.Get());  // a cycle resolves to the one loaded object
    // Resources and AssetDatabase must hand out the same object, whichever of them loaded it
    // first.
    EXPECT_EQ(AssetDatabase::Get().Load<TestData>("Stats").Get(), stats.Get());

    auto made = std::make_unique<TestData>();
    made->value = 42;
    // Add takes the object over from the unique_ptr, so made is empty afterwards and the value has
    // to be read back through a lookup.
    AssetDatabase::Get().Add("Made", std::move(made));
    EXPECT_EQ(AssetDatabase::Get().Load<TestData>("Made")->value, 42);

    // A folder path picks one of several files with the same name. The bare name "Twin" is refused
    // in AssetErrorsAreLoggedWithTheReason.
    EXPECT_EQ(AssetDatabase::Get().Load<TestData>("data/b/Twin")->value, 2);
}

// The counter runs shows when the finisher is called: still 0 after lookups that can be answered
// without it, then 1 however many misses follow.
TEST_F(SerializeTest, PendingAssetsAreAddedAtTheFirstLookupThatFindsNothing) {
    auto& db = AssetDatabase::Get();
    int runs = 0;
    // The finisher captures runs and db by reference, so it has to run while this test's locals
    // are alive. The lookup of "Later" sees to that.
    db.AddPending([&] {
        ++runs;
        auto made = std::make_unique<TestData>();
        made->value = 5;
        db.Add("Later", std::move(made));
        // This miss happens while the finisher is running. If it started the finisher again, runs
        // would go past 1. It also shows that the error pointer may be null.
        EXPECT_FALSE(db.LoadAsset("StillMissing", nullptr));  // a lookup from the finisher itself
    });
    // Loaded assets and asset files do not wait for it.
    EXPECT_EQ(db.Load<TestData>("Stats")->value, 7);
    // FindLoaded reports nothing for "Later" and does not set off the finisher either, which the
    // next line confirms.
    EXPECT_EQ(db.FindLoaded("Later"), nullptr);
    EXPECT_EQ(runs, 0);

    std::string error;
    // The miss runs the finisher, and the same call then finds what it added, so the caller need
    // not ask twice.
    Asset* later = db.LoadAsset("Later", &error);
    ASSERT_NE(later, nullptr) << error;
    EXPECT_EQ(dynamic_cast<TestData*>(later)->value, 5);
    EXPECT_FALSE(db.LoadAsset("Nope", &error));
    // Two misses have happened by now, the nested one and "Nope", and neither ran the finisher a
    // second time.
    EXPECT_EQ(runs, 1);
}

TEST_F(SerializeTest, AFileAddedOrMovedAfterTheFirstLookupIsFoundByName) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running side by side out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("skyclimb-assets-" + std::to_string(::getpid()));
    // Clears what an aborted run with the same process id may have left, since the removal at the
    // end would not have happened then.
    fs::remove_all(dir);
    fs::create_directories(dir / "a");
    auto write = [](const fs::path& p, int value) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before the next lookup.
        std::ofstream(p) << "{ \"type\": \"TestData\", \"value\": " << value << " }";
    };
    auto& db = AssetDatabase::Get();
    db.AddFolder(dir.string());
    write(dir / "a" / "First.asset.json", 1);
    EXPECT_EQ(db.FindFile("First", AssetDatabase::AssetExtension), (dir / "a" / "First.asset.json").string());

    write(dir / "a" / "Second.asset.json", 2);  // after the folders were looked through
    // The lookup of "First" came before this file existed, so a file list remembered from then
    // cannot answer. The miss has to look at the disk again.
    EXPECT_EQ(db.Load<TestData>("Second")->value, 2);

    fs::create_directories(dir / "b");
    fs::rename(dir / "a" / "First.asset.json", dir / "b" / "First.asset.json");
    // The path found earlier no longer exists. The lookup has to notice that and return the new
    // place, not the remembered one.
    EXPECT_EQ(db.FindFile("First", AssetDatabase::AssetExtension), (dir / "b" / "First.asset.json").string());

    std::string error;
    // A failed FindFile returns an empty path and puts the reason in error.
    EXPECT_EQ(db.FindFile("Third", AssetDatabase::AssetExtension, &error), "");
    EXPECT_NE(error.find("no file Third.asset.json"), std::string::npos) << error;
    fs::remove_all(dir);
}

TEST_F(SerializeTest, AssetErrorsAreLoggedWithTheReason) {
    LogCapture log;
    EXPECT_FALSE(AssetDatabase::Get().Load<TestData>("Nope"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "no asset named 'Nope'", true));

    // The asset exists but has another type, so the typed Load gives an empty reference and logs
    // the actual type.
    EXPECT_FALSE(AssetDatabase::Get().Load<TestData>("Other"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Asset 'Other' is a OtherData", true));

    std::string error;
    EXPECT_FALSE(AssetDatabase::Get().LoadAsset("BrokenAsset", &error));
    // The text is searched for, not compared whole, so a folder may stand before the file name.
    EXPECT_NE(error.find("BrokenAsset.asset.json:3:3: unknown field 'valeu' on TestData"), std::string::npos) << error;
    // A failed load must not leave a half-read object behind for later lookups to find.
    EXPECT_FALSE(AssetDatabase::Get().FindLoaded("BrokenAsset"));

    // An ambiguous bare name is an error; no file is picked silently.
    EXPECT_FALSE(AssetDatabase::Get().LoadAsset("Twin", &error));
    EXPECT_NE(error.find("fits several files"), std::string::npos) << error;

    // Names stay inside the asset folders.
    for (const char* outside : {"../assets/data/Stats", SKYCLIMB_TEST_DATA "/serialize/assets/data/Stats"}) {
        // One name climbs out with "..", the other is built from the test data path. Both must be
        // refused for where they lead, not reported as missing.
        EXPECT_FALSE(AssetDatabase::Get().LoadAsset(outside, &error)) << outside;
        EXPECT_NE(error.find("leaves the asset folders"), std::string::npos) << error;
    }
}

TEST(LayersTest, NamesAndIndices) {
    // Each pair is checked in both directions, so a name and its index cannot drift apart.
    const std::pair<const char*, int> named[] = {{"Default", 0}, {"TransparentFX", 1}, {"IgnoreLayer", 2}, {"UI", 5},
                                                 {"Ladder", 6},  {"Ground", 7},        {"Pipe", 8},        {"Player", 9}};
    for (auto& [name, index] : named) {
        EXPECT_EQ(Layers::NameToLayer(name), index) << name;
        EXPECT_EQ(Layers::LayerToName(index), name);
    }
    // Index 3 is in range but has no name, and 32 is one past the last layer. Both give an empty
    // string.
    EXPECT_EQ(Layers::LayerToName(3), "");
    EXPECT_EQ(Layers::LayerToName(32), "");
    // A mask has one bit per layer: Ground is bit 7 (128) and Player bit 9 (512), together 640.
    EXPECT_EQ(Layers::GetMask({"Ground", "Player"}), (1u << 7) | (1u << 9));

    LogCapture log;
    // The capture has to exist before this call, because the message is logged during it.
    EXPECT_EQ(Layers::NameToLayer("Lava"), -1);
    EXPECT_EQ(Layers::NameToLayer(""), -1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Invalid layer name: Lava"));
}

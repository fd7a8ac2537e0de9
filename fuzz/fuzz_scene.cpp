// The scene, prefab and data-asset loader. The first byte picks what the rest is read as:
//   0 a scene document (objects built into a scene, then awakened and run for a frame),
//   1 a prefab file, 2 a data asset file (both through the asset database, from a folder
//   searched before the game's own, so they can name the game's real prefabs and assets).
// A bad document must fail whole, leaving nothing behind.
#include "FuzzSupport.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/serialize/AssetDatabase.h"
#include "engine/serialize/Json.h"
#include "engine/serialize/ObjectReader.h"
#include "engine/serialize/SerializeError.h"

namespace {

// Never destroyed at exit: the services' statics may already be gone by then.
engine::Engine* g_engine = nullptr;

void ReadScene(std::string_view text) {
    engine::Engine& e = *g_engine;
    engine::JsonValue doc;
    try {
        doc = engine::ParseJson(text, "fuzz.scene.json");
    } catch (const engine::SerializeError&) {
        return;
    }
    engine::Scene* scene = e.CreateScene("Fuzz");
    engine::ReadResult r = engine::ReadObjects(doc, "fuzz.scene.json", scene);
    if (!r.Ok()) {
        if (scene->ObjectCount() != 0) std::abort();  // a failed document leaves nothing
    } else {
        for (engine::GameObject* g : r.roots) e.Awaken(g);
        e.Frame(1.0f / 60.0f);
    }
    e.UnloadScene(scene);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    g_engine = new engine::Engine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text = fuzz::Text(data + 1, size - 1);
    const int what = data[0] % 3;
    if (what == 0) {
        ReadScene(text);
        return 0;
    }
    // The database keeps what it loaded for the life of its engine: each input gets a name of
    // its own, and a fresh engine comes every so often to keep the cache small.
    static unsigned count = 0;
    if (++count % 500 == 0) {
        delete g_engine;
        g_engine = new engine::Engine();
    }
    const std::filesystem::path dir = fuzz::ScratchDir();
    const std::string name = "FuzzInput" + std::to_string(count % 500);
    const std::string file = name + (what == 1 ? ".prefab.json" : ".asset.json");
    fuzz::WriteFile(dir / file, text);
    engine::AssetDatabase& db = engine::AssetDatabase::Get();
    if (db.Folders().size() < 2) db.AddFolder(dir.string());
    std::string error;
    if (what == 1) {
        if (!db.LoadPrefab(name, &error) && error.empty()) std::abort();
    } else if (!db.LoadAsset(name, &error) && error.empty()) {
        std::abort();
    }
    std::filesystem::remove(dir / file);
    return 0;
}

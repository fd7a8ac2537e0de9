#pragma once
// AssetDatabase: finds data assets, prefabs and scene files by name in the asset folders,
// loads each data asset and prefab once, and keeps them for the life of the engine.
// A name is a file's name without its extension ("Sounds" finds Sounds.asset.json in any
// sub-folder) or a path below an asset folder ("data/Sounds").
//
// Prefab templates are real game objects, built from their file with no hooks and kept
// inactive outside every scene: fields can refer to them ({"prefab": "Player"}) and
// Instantiate copies them.
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/serialize/Asset.h"
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class GameObject;
class Scene;

class AssetDatabase final : public EngineSystem {
public:
    static constexpr const char* AssetExtension = ".asset.json";
    static constexpr const char* PrefabExtension = ".prefab.json";
    static constexpr const char* SceneExtension = ".scene.json";

    AssetDatabase();
    ~AssetDatabase() override;

    // The database of the current engine.
    static AssetDatabase& Get();

    // Folders added here are searched first, in the order added, then the game's asset
    // folder (SKYCLIMB_ASSET_DIR).
    void AddFolder(const std::string& dir);
    std::vector<std::string> Folders() const;

    // Path of the file "<name><extension>" in the folders; empty when there is none, when
    // the name fits files in several sub-folders, or when it is absolute or climbs out
    // with ".." (the reason goes to `error`).
    std::string FindFile(const std::string& name, const std::string& extension, std::string* error = nullptr);

    // A data asset by name. Null when there is none or its file is bad: the reason goes
    // to `error` when given, otherwise to the log.
    Asset* LoadAsset(const std::string& name, std::string* error = nullptr);
    // A data asset of type T; null (and an error in the log) when missing or of another type.
    template <class T>
    Ref<T> Load(const std::string& name) {
        Asset* a = LoadAsset(name);
        if (!a) return {};
        T* t = dynamic_cast<T*>(a);
        if (!t) Log::Error("Asset '{}' is a {}, not the type asked for", name, a->TypeName());
        return Ref<T>(t);
    }
    // Makes an asset built in code findable by name (sounds synthesised at start-up, ...).
    Asset* Add(const std::string& name, std::unique_ptr<Asset> asset);
    // Loaded or added assets only; never reads a file and never waits for pending ones.
    Asset* FindLoaded(const std::string& name) const;
    // Assets being made elsewhere (on a worker thread) and not added yet: the first
    // LoadAsset of a name that is neither loaded nor a file runs `finish` (which adds them)
    // on its own thread, then looks again. Each runs once.
    void AddPending(std::function<void()> finish);

    // A prefab template by name. Null when there is none or its file is bad (reason to
    // `error` or the log).
    GameObject* LoadPrefab(const std::string& name, std::string* error = nullptr);
    // The prefab name of a template root; empty for any other object.
    std::string PrefabNameOf(const GameObject* go) const;
    // True for every object of a template (root or below).
    bool IsTemplate(const GameObject* go) const;

    // Frees the data assets read from files (textures, meshes, materials, ...) that
    // nothing references: no serialized field of an object in a loaded scene, of an
    // object kept across loads or of a prefab template, and no field of an asset that is
    // itself kept. Assets added in code are kept (there is no file to read them back
    // from). A freed asset is read again from its file when next asked for. Objects that
    // an asynchronous load is still building are not seen: call it between loads.
    // Returns how many were freed.
    size_t UnloadUnusedAssets();

private:
    Asset* LoadAssetFile(const std::string& name, const std::string& path);
    void FinishPending();
    // Every file below each folder, by file name (folders in search order).
    void IndexFiles();
    Scene* TemplateScene();

    std::vector<std::string> folders_;
    std::string defaultFolder_;
    std::map<std::pair<std::string, std::string>, std::string> foundFiles_;
    std::vector<std::unordered_map<std::string, std::vector<std::string>>> fileIndex_;
    bool filesIndexed_ = false;

    std::map<std::string, std::unique_ptr<Asset>> assets_;
    std::vector<std::function<void()>> pending_;
    std::set<std::string> fileAssets_;  // names of the assets read from files

    std::unique_ptr<Scene> templates_;
    GameObject* holder_ = nullptr;  // inactive root every template hangs under
    std::map<std::string, Ref<GameObject>> prefabs_;
    std::set<std::string> loadingPrefabs_;
};

}  // namespace engine

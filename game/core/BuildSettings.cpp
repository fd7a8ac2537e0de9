/*
 * Finds the build settings among the loaded assets or in their file, and falls back to the
 * built-in defaults when neither gives a BuildSettings object.
 */
#include "game/core/BuildSettings.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/serialize/AssetDatabase.h"

using namespace engine;

namespace game {

const BuildSettings& BuildSettings::Defaults() {
    static const BuildSettings defaults;
    return defaults;
}

const BuildSettings& BuildSettings::Get() {
    if (!Engine::HasCurrent()) return Defaults();
    AssetDatabase& db = AssetDatabase::Get();
    // Asked before the file lookup, so once the asset is loaded later calls return here.
    if (auto* loaded = dynamic_cast<BuildSettings*>(db.FindLoaded(AssetName))) return *loaded;
    std::string error;
    if (db.FindFile(AssetName, AssetDatabase::AssetExtension, &error).empty()) {
        Log::Warning("KX >> No {} asset ({}); using the built-in build settings", AssetName,
                     error.empty() ? std::string("no such file") : error);
        return Defaults();
    }
    Asset* asset = db.LoadAsset(AssetName, &error);
    if (auto* settings = dynamic_cast<BuildSettings*>(asset)) return *settings;
    // Replaced only when an asset of another type was loaded; otherwise the text passed through
    // LoadAsset is logged.
    if (asset) error = fmt::format("it is a {}", asset->TypeName());
    Log::Error("KX >> {} asset unusable: {}; using the built-in build settings", AssetName, error);
    return Defaults();
}

ENGINE_REGISTER_TYPE(BuildSettings);

}  // namespace game

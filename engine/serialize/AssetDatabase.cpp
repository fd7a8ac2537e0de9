/*
 * Turns names into files below the asset folders, and those files into cached data assets and
 * prefab templates. LoadAsset and LoadPrefab look in their cache first, then ask FindFile for a
 * path, parse the JSON and store the result under the name that was asked for. Reading fields can
 * call back into both loaders for the references it meets, so an asset enters its cache before its
 * fields are read, while a prefab that reaches itself is refused. UnloadUnusedAssets later walks
 * the same fields to find which file assets are still named.
 */
#include "engine/serialize/AssetDatabase.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/serialize/FieldIO.h"
#include "engine/serialize/ObjectReader.h"
#include "engine/serialize/SerializeError.h"
#include <filesystem>
#include <fmt/format.h>

namespace fs = std::filesystem;

namespace engine {

namespace {
// Registered during static initialisation; the returned bool only gives the lambda a variable to
// initialise.
[[maybe_unused]] const bool registered = [] {
    Engine::RegisterSystemFactory([](Engine& e) { e.AddSystem(std::make_unique<AssetDatabase>()); });
    return true;
}();

// Suspends the engine's hooks for a scope; the destructor resumes them on an early return or an
// exception too. It cannot be copied, because a copy would resume a second time.
struct HookPause {
    HookPause() { Engine::Current().SuspendHooks(); }
    ~HookPause() { Engine::Current().ResumeHooks(); }
    HookPause(const HookPause&) = delete;
    HookPause& operator=(const HookPause&) = delete;
};

// The error_code overload turns a path that cannot be examined into a plain false instead of an
// exception.
bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::string Join(const std::vector<std::string>& v) {
    std::string out;
    for (auto& s : v) out += (out.empty() ? "" : ", ") + s;
    return out;
}
}  // namespace

AssetDatabase::AssetDatabase() : defaultFolder_(SKYCLIMB_ASSET_DIR) {}

AssetDatabase::~AssetDatabase() {
    // Templates never ran a hook, so they go without the engine's destroy path.
    prefabs_.clear();
    // The holder lives in the template scene, so the raw pointer is dropped just before that scene
    // goes.
    holder_ = nullptr;
    templates_.reset();
    // Last, because fields of the templates may refer to assets.
    assets_.clear();
}

// Adds the database on demand, so it also works in an engine that has not been given one by the
// factory above.
AssetDatabase& AssetDatabase::Get() {
    Engine& e = Engine::Current();
    if (auto* db = e.GetSystem<AssetDatabase>()) return *db;
    return *e.AddSystem(std::make_unique<AssetDatabase>());
}

void AssetDatabase::AddFolder(const std::string& dir) {
    folders_.push_back(dir);
    // The new folder ranks ahead of the default one, so a remembered path may now be shadowed;
    // both the path cache and the index are dropped.
    foundFiles_.clear();
    filesIndexed_ = false;
}

std::vector<std::string> AssetDatabase::Folders() const {
    std::vector<std::string> out = folders_;
    if (!defaultFolder_.empty()) out.push_back(defaultFolder_);
    return out;
}

std::string AssetDatabase::FindFile(const std::string& name, const std::string& extension, std::string* error) {
    auto key = std::make_pair(name, extension);
    auto hit = foundFiles_.find(key);
    // A remembered path counts only while its file still exists; otherwise the search runs again
    // and a new find overwrites the entry.
    if (hit != foundFiles_.end() && IsFile(hit->second)) return hit->second;
    if (name.empty()) {
        if (error) *error = "empty name";
        return {};
    }
    auto found = [&](const fs::path& p) {
        std::string s = p.lexically_normal().string();
        foundFiles_[key] = s;
        return s;
    };
    std::string file = name + extension;
    // Names come from files: they stay inside the asset folders.
    fs::path asPath(file);
    bool escapes = asPath.is_absolute();
    // Compared part by part, so "a/../b" is refused while a name such as "a..b" passes.
    for (const fs::path& part : asPath)
        if (part == "..") escapes = true;
    if (escapes) {
        if (error) *error = fmt::format("'{}' leaves the asset folders; names are relative to them", name);
        return {};
    }
    {
        // All folders are tried for the direct path before the index is used, so a file right
        // below a later folder beats one deeper inside an earlier folder.
        for (const std::string& folder : Folders())
            if (IsFile(fs::path(folder) / file)) return found(fs::path(folder) / file);
        // A bare name may sit in any sub-folder: looked up in an index of the folders' files,
        // made again (once per lookup) when it knows no such file or names one that has gone.
        if (name.find('/') == std::string::npos) {
            bool fresh = false;
            if (!filesIndexed_) {
                IndexFiles();
                fresh = true;
            }
            for (;;) {
                // One vanished match is enough to distrust the index, since the number of matches
                // decides between a hit and an ambiguity.
                bool stale = false;
                for (const auto& folder : fileIndex_) {
                    auto hit = folder.find(file);
                    if (hit == folder.end()) continue;
                    const std::vector<std::string>& matches = hit->second;
                    for (const std::string& m : matches) stale = stale || !IsFile(m);
                    if (stale) break;
                    // The first folder that knows the name settles the matter: one match is taken,
                    // several are an error, and later folders are not consulted.
                    if (matches.size() == 1) return found(matches[0]);
                    if (error) *error = fmt::format("the name '{}' fits several files: {}", name, Join(matches));
                    return {};
                }
                // An index made during this lookup cannot be improved by making it again, so the
                // loop runs at most twice.
                if (fresh) break;
                IndexFiles();
                fresh = true;
            }
        }
    }
    if (error) *error = fmt::format("no file {} in the asset folders ({})", file, Join(Folders()));
    return {};
}

// Keeps one map per folder, even an empty one for a folder that cannot be opened. The error_code
// forms end a failed walk early rather than throw.
void AssetDatabase::IndexFiles() {
    fileIndex_.clear();
    for (const std::string& folder : Folders()) {
        auto& names = fileIndex_.emplace_back();
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            std::error_code fileEc;
            if (it->is_regular_file(fileEc)) names[it->path().filename().string()].push_back(it->path().string());
        }
    }
    filesIndexed_ = true;
}

// ---------------------------------------------------------------- data assets

void AssetDatabase::AddPending(std::function<void()> finish) {
    if (finish) pending_.push_back(std::move(finish));
}

void AssetDatabase::FinishPending() {
    // Taken out first: what a finisher adds looks assets up too.
    std::vector<std::function<void()>> run;
    // With pending_ already empty, a lookup from inside a finisher cannot run the same list again;
    // work registered meanwhile waits for the next miss.
    run.swap(pending_);
    for (auto& f : run) f();
}

Asset* AssetDatabase::FindLoaded(const std::string& name) const {
    auto it = assets_.find(name);
    return it == assets_.end() ? nullptr : it->second.get();
}

// Replaces, and so destroys, an earlier asset of the same name. Taking the name out of fileAssets_
// marks it as made in code, which UnloadUnusedAssets keeps even when nothing refers to it.
Asset* AssetDatabase::Add(const std::string& name, std::unique_ptr<Asset> asset) {
    if (!asset) return nullptr;
    asset->name = name;
    Asset* raw = asset.get();
    assets_[name] = std::move(asset);
    fileAssets_.erase(name);
    return raw;
}

Asset* AssetDatabase::LoadAsset(const std::string& name, std::string* error) {
    if (Asset* a = FindLoaded(name)) return a;
    auto report = [&](const std::string& why) -> Asset* {
        if (error) *error = why;
        else Log::Error("{}", why);
        return nullptr;
    };
    std::string why;
    std::string path = FindFile(name, AssetExtension, &why);
    // Finishers run only when no file has the name, so asking for an asset that has a file does
    // not by itself run them.
    if (path.empty() && !pending_.empty()) {
        FinishPending();
        if (Asset* a = FindLoaded(name)) return a;
    }
    if (path.empty()) return report(fmt::format("no asset named '{}': {}", name, why));
    try {
        return LoadAssetFile(name, path);
    } catch (const SerializeError& e) {
        return report(e.what());
    }
}

// Fails by throwing, and LoadAsset turns the SerializeError into its error text. When a field
// names another asset that is bad, this one fails too, because the field reader throws the inner
// reason at the place of the reference.
Asset* AssetDatabase::LoadAssetFile(const std::string& name, const std::string& path) {
    JsonValue doc;
    std::string err;
    if (!LoadJsonFile(path, doc, err)) throw SerializeError(err, 0, 0, "the asset cannot be read");
    ReadScope scope;
    scope.file = path;
    if (!doc.IsObject()) FailAt(scope, doc, fmt::format("expected an object with a \"type\", got {}", doc.KindName()));
    const JsonValue* typeNode = doc.Find("type");
    if (!typeNode) FailAt(scope, doc, "an asset file needs a \"type\"");
    if (!typeNode->IsString()) FailAt(scope, *typeNode, "\"type\" takes a string");
    const TypeInfo* info = TypeRegistry::Get().Find(typeNode->string);
    if (!info || !info->makeAsset) FailAt(scope, *typeNode, fmt::format("unknown asset type '{}'", typeNode->string));

    std::unique_ptr<Asset> made = info->makeAsset();
    Asset* raw = made.get();
    raw->name = name;
    // In the cache before its fields are read, so assets that refer to each other resolve.
    assets_[name] = std::move(made);
    try {
        ReadFields(doc, [raw](FieldVisitor& v) { raw->VisitFields(v); }, typeNode->string, scope, {"type"});
    } catch (...) {
        // The entry must not outlive a failed read, or the next lookup would hand out a
        // half-filled asset.
        assets_.erase(name);
        throw;
    }
    // Only a fully read asset counts as a file asset and may later be freed.
    fileAssets_.insert(name);
    return raw;
}

// ---------------------------------------------------------------- prefabs

Scene* AssetDatabase::TemplateScene() {
    if (!templates_) {
        templates_ = std::make_unique<Scene>("Templates");
        // Paused so that neither creating nor deactivating the holder runs a hook.
        HookPause pause;
        holder_ = GameObject::Create("Templates", templates_.get());
        holder_->SetActive(false);
    }
    return templates_.get();
}

GameObject* AssetDatabase::LoadPrefab(const std::string& name, std::string* error) {
    auto hit = prefabs_.find(name);
    // A reference whose object is gone tests false, and the prefab is then built from its file
    // again.
    if (hit != prefabs_.end() && hit->second) return hit->second.Get();
    auto report = [&](const std::string& why) -> GameObject* {
        if (error) *error = why;
        else Log::Error("{}", why);
        return nullptr;
    };
    // The name is in this set while its file is being read, so a prefab that names itself,
    // directly or through another one, comes back here and is refused instead of recursing without
    // end.
    if (loadingPrefabs_.count(name)) return report(fmt::format("prefab '{}' contains an instance of itself", name));
    std::string why;
    std::string path = FindFile(name, PrefabExtension, &why);
    if (path.empty()) return report(fmt::format("no prefab named '{}': {}", name, why));

    JsonValue doc;
    if (!LoadJsonFile(path, doc, why)) return report(why);
    loadingPrefabs_.insert(name);
    ReadOptions options;
    options.prefab = true;
    // Only the last part of a path is passed on: "chars/Player" gives "Player".
    options.prefabName = fs::path(name).filename().string();
    ReadResult r = ReadObjects(doc, path, TemplateScene(), options);
    loadingPrefabs_.erase(name);
    if (!r.Ok()) return report(r.error);
    GameObject* root = r.roots.front();
    {
        // The change of parent must not run hooks on the template either.
        HookPause pause;
        root->transform->SetParent(holder_->transform, false);
    }
    prefabs_[name] = Ref<GameObject>(root);
    return root;
}

// Only roots are stored in prefabs_, so an object below a root gets an empty name.
std::string AssetDatabase::PrefabNameOf(const GameObject* go) const {
    if (!go) return {};
    for (auto& [name, ref] : prefabs_)
        if (ref.Get() == go) return name;
    return {};
}

bool AssetDatabase::IsTemplate(const GameObject* go) const {
    return go && templates_ && go->GetScene() == templates_.get();
}

// ---------------------------------------------------------------- unloading

namespace {
// Collects the assets named by reference fields, through lists and nested structs.
class AssetRefCollector final : public SkippingFieldVisitor {
public:
    std::set<const Asset*> found;
    void Reference(const char*, RefSlot& slot) override {
        if (slot.kind != RefKind::Asset || !slot.get) return;
        if (auto* a = dynamic_cast<const Asset*>(slot.get())) found.insert(a);
    }
    // Elements are visited with this same collector, which is how lists inside structs and structs
    // inside lists are reached.
    void Array(const char*, ArrayAccess& array) override {
        const size_t n = array.size();
        for (size_t i = 0; i < n; ++i) array.element(i, *this);
    }
    void Struct(const char*, StructAccess& s) override { s.visit(*this); }
};
}  // namespace

// A mark and sweep: the fields of objects and templates give the first assets, each kept asset is
// followed through its own fields, and file assets that were not reached are erased. If an object
// names A and A names B, both stay.
size_t AssetDatabase::UnloadUnusedAssets() {
    AssetRefCollector refs;
    auto visitObject = [&](GameObject* go) {
        for (const auto& c : go->Components()) c->VisitFields(refs);
    };
    for (GameObject* go : Engine::Current().AllGameObjects()) visitObject(go);
    if (templates_)
        for (GameObject* go : templates_->AllObjects()) visitObject(go);

    // Kept: what objects name, what code added, and everything those assets name in turn.
    std::set<const Asset*> kept;
    std::vector<Asset*> pending;
    auto keep = [&](const Asset* a) {
        // The result of the insert ends cycles: two assets that refer to each other are each
        // queued once.
        if (kept.insert(a).second) pending.push_back(const_cast<Asset*>(a));
    };
    for (const Asset* a : refs.found) keep(a);
    for (auto& [name, owned] : assets_)
        if (!fileAssets_.count(name)) keep(owned.get());
    while (!pending.empty()) {
        Asset* a = pending.back();
        pending.pop_back();
        AssetRefCollector inner;
        a->VisitFields(inner);
        for (const Asset* b : inner.found) keep(b);
    }

    size_t freed = 0;
    for (auto it = assets_.begin(); it != assets_.end();) {
        if (fileAssets_.count(it->first) && !kept.count(it->second.get())) {
            // The name goes from fileAssets_ first, because it->first is part of the entry erased
            // next.
            fileAssets_.erase(it->first);
            it = assets_.erase(it);
            ++freed;
        } else {
            ++it;
        }
    }
    return freed;
}

}  // namespace engine

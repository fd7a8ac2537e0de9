/*
 * Finds scene files by build index, name or path, loads them at once or in the background, and
 * swaps them in at the end of a frame. Both kinds of load build their objects in a detached staged
 * scene, so a file that fails to load leaves the running scene alone. FrameEnd then hands a staged
 * scene to Activate, which unloads the old scene, moves the objects over and runs their creation
 * hooks. The static functions work on the manager of the current engine, and the build list is
 * read on first need unless one was set before.
 */
#include "engine/scene/SceneManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/serialize/AssetDatabase.h"
#include "engine/serialize/ObjectReader.h"
#include "engine/serialize/SerializeError.h"
#include <chrono>
#include <filesystem>
#include <fmt/format.h>

namespace fs = std::filesystem;

namespace engine {

namespace {
// The initializer runs for its side effect: it registers a factory that gives an engine its
// SceneManager.
[[maybe_unused]] const bool registered = [] {
    Engine::RegisterSystemFactory([](Engine& e) { e.AddSystem(std::make_unique<SceneManager>()); });
    return true;
}();

bool IsFile(const std::string& p) {
    // With an error_code the check returns false for a path that cannot be examined instead of
    // throwing.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// "scenes/game.scene.json" -> "game"
std::string SceneNameOf(const std::string& path) {
    std::string n = fs::path(path).filename().string();
    // The scene extension is tried before plain .json; the other way round "game.scene.json" would
    // become "game.scene". A name that is nothing but the extension is kept whole.
    for (const char* ext : {AssetDatabase::SceneExtension, ".json"}) {
        std::string e(ext);
        if (n.size() > e.size() && n.compare(n.size() - e.size(), e.size(), e) == 0) return n.substr(0, n.size() - e.size());
    }
    return n;
}
}  // namespace

SceneManager::Staged::~Staged() = default;  // staged objects never ran a hook: freed as they are

SceneManager::SceneManager() = default;
SceneManager::~SceneManager() = default;

SceneManager& SceneManager::Get() {
    Engine& e = Engine::Current();
    // The manager is added on demand when the current engine has none, so callers can rely on the
    // reference.
    if (auto* m = e.GetSystem<SceneManager>()) return *m;
    return *e.AddSystem(std::make_unique<SceneManager>());
}

// ---------------------------------------------------------------- build list

bool SceneManager::SetBuildListFile(const std::string& path) {
    SceneManager& m = Get();
    JsonValue doc;
    std::string error;
    if (!LoadJsonFile(path, doc, error)) {
        Log::Error("Build list: {}", error);
        return false;
    }
    const JsonValue* list = &doc;
    if (doc.IsObject()) {
        list = doc.Find("scenes");
        // An object form with further keys is refused, so a misspelt or unsupported key is
        // reported rather than ignored.
        if (!list || doc.members.size() != 1) {
            Log::Error("{}", SerializeError::Format(path, doc.line, doc.col, "a build list is a list of scene paths (or {\"scenes\": [...]})"));
            return false;
        }
    }
    if (!list->IsArray()) {
        Log::Error("{}", SerializeError::Format(path, list->line, list->col, "a build list is a list of scene paths"));
        return false;
    }
    // Paths gather in a local list, so a bad entry halfway through leaves the previous build list
    // in force.
    std::vector<std::string> scenes;
    fs::path dir = fs::path(path).parent_path();
    for (const JsonValue& v : list->items) {
        if (!v.IsString() || v.string.empty()) {
            Log::Error("{}", SerializeError::Format(path, v.line, v.col, fmt::format("expected a scene path, got {}", v.KindName())));
            return false;
        }
        fs::path p(v.string);
        // Relative entries count from the list file's folder, not the working directory: in
        // data/build.json, "scenes/../menu.scene.json" becomes data/menu.scene.json. Normalizing
        // works on the text alone and does not touch the disk.
        scenes.push_back((p.is_absolute() ? p : dir / p).lexically_normal().string());
    }
    m.buildList_ = std::move(scenes);
    m.buildListLoaded_ = true;
    return true;
}

void SceneManager::SetBuildList(std::vector<std::string> scenePaths) {
    SceneManager& m = Get();
    m.buildList_ = std::move(scenePaths);
    m.buildListLoaded_ = true;
}

void SceneManager::EnsureBuildList() {
    if (buildListLoaded_) return;
    // Set before the attempt, so a missing or broken default list is reported once and not on
    // every lookup.
    buildListLoaded_ = true;
    std::string path = std::string(SKYCLIMB_ASSET_DIR) + "/build.json";
    if (IsFile(path)) SetBuildListFile(path);
    else Log::Warning("No build list at {}; scenes load by name or path only", path);
}

int SceneManager::SceneCountInBuildSettings() {
    SceneManager& m = Get();
    m.EnsureBuildList();
    return static_cast<int>(m.buildList_.size());
}

std::string SceneManager::ScenePathByBuildIndex(int buildIndex) {
    SceneManager& m = Get();
    m.EnsureBuildList();
    // An index out of range gives an empty string and logs nothing.
    if (buildIndex < 0 || buildIndex >= static_cast<int>(m.buildList_.size())) return {};
    return m.buildList_[buildIndex];
}

bool SceneManager::Resolve(int buildIndex, Target& out, std::string& error) {
    EnsureBuildList();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size())) {
        error = fmt::format("Scene with build index {} is not in the build list ({} scenes)", buildIndex, buildList_.size());
        return false;
    }
    out.path = buildList_[buildIndex];
    // Entries passed to SetBuildList are kept as given and may be relative. One that does not
    // exist from the working directory is looked up in the asset database; if that finds nothing
    // the path stays, and the load reports the failure.
    if (!fs::path(out.path).is_absolute() && !IsFile(out.path)) {
        std::string found = AssetDatabase::Get().FindFile(out.path, "");
        if (!found.empty()) out.path = found;
    }
    out.name = SceneNameOf(out.path);
    out.buildIndex = buildIndex;
    return true;
}

// The build list is searched first, and its first match wins even if a file of that name exists
// elsewhere. An entry matches by scene name, by full path or by a tail that starts after a slash:
// "game.scene.json" matches "data/scenes/game.scene.json", but "ame.scene.json" does not.
bool SceneManager::Resolve(const std::string& nameOrPath, Target& out, std::string& error) {
    EnsureBuildList();
    for (size_t i = 0; i < buildList_.size(); ++i) {
        const std::string& p = buildList_[i];
        bool tail = p.size() > nameOrPath.size() && p.compare(p.size() - nameOrPath.size(), nameOrPath.size(), nameOrPath) == 0 &&
                    p[p.size() - nameOrPath.size() - 1] == '/';
        if (nameOrPath == SceneNameOf(p) || nameOrPath == p || tail) return Resolve(static_cast<int>(i), out, error);
    }
    std::string path;
    if (IsFile(nameOrPath)) {
        path = nameOrPath;
    } else {
        std::string base = nameOrPath;
        std::string ext = AssetDatabase::SceneExtension;
        // FindFile gets the extension separately, so one already in the name is cut off first.
        if (base.size() > ext.size() && base.compare(base.size() - ext.size(), ext.size(), ext) == 0)
            base.resize(base.size() - ext.size());
        path = AssetDatabase::Get().FindFile(base, ext);
    }
    if (path.empty()) {
        error = fmt::format("Scene '{}' is not in the build list and no such scene file exists", nameOrPath);
        return false;
    }
    out.path = path;
    out.name = SceneNameOf(path);
    // -1 marks a scene outside the build list; ReloadActive then goes by path.
    out.buildIndex = -1;
    return true;
}

// ---------------------------------------------------------------- loading

std::unique_ptr<SceneManager::Staged> SceneManager::Build(const Target& t, const JsonValue& doc, std::string& error) {
    // Objects are read into a scene the engine does not know yet. On a read error the staged scene
    // is dropped with whatever it holds, and the caller gets null with the reason.
    auto staged = std::make_unique<Staged>();
    staged->target = t;
    staged->scene = std::make_unique<Scene>(t.name, t.buildIndex, t.path);
    ReadResult r = ReadObjects(doc, t.path, staged->scene.get());
    if (!r.Ok()) {
        error = r.error;
        return nullptr;
    }
    for (GameObject* g : r.roots) staged->roots.emplace_back(g);
    return staged;
}

// Reads, parses and builds before returning, so the caller learns of a bad file at once. True
// means the scene is staged; the active scene changes only in the next FrameEnd that can activate
// it.
bool SceneManager::Load(const Target& t) {
    JsonValue doc;
    std::string error;
    if (!LoadJsonFile(t.path, doc, error)) {
        Log::Error("Scene load failed: {}", error);
        return false;
    }
    auto staged = Build(t, doc, error);
    if (!staged) {
        Log::Error("Scene load failed: {}", error);
        return false;
    }
    pendingLoad_ = std::move(staged);  // a later load in the same frame wins
    return true;
}

bool SceneManager::LoadScene(int buildIndex) {
    SceneManager& m = Get();
    Target t;
    std::string error;
    if (!m.Resolve(buildIndex, t, error)) {
        Log::Error("{}", error);
        return false;
    }
    return m.Load(t);
}

bool SceneManager::LoadScene(const std::string& nameOrPath) {
    SceneManager& m = Get();
    Target t;
    std::string error;
    if (!m.Resolve(nameOrPath, t, error)) {
        Log::Error("{}", error);
        return false;
    }
    return m.Load(t);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadAsync(const Target* t, const std::string& error) {
    auto op = std::make_shared<AsyncOperation>();
    if (!t) {
        Log::Error("{}", error);
        // A target that could not be resolved yields an operation that is already done when the
        // caller receives it, so check IsDone() as well as subscribing to completed.
        Finish(*op, error);
        return op;
    }
    op->path_ = t->path;
    op->name_ = t->name;
    op->buildIndex_ = t->buildIndex;
    // Raised before the worker starts; handlers get -1 for a scene outside the build list.
    asyncLoadRequested_.Invoke(t->buildIndex);
    std::string path = t->path;
    // The raw pointer stays valid while the worker runs: destroying the operation destroys parse_
    // first, and a future from std::async waits there for its task to end.
    std::atomic<float>* progress = &op->progress_;
    // The worker only reads and parses; objects are made on the main thread.
    op->parse_ = std::async(std::launch::async, [path, progress] {
        AsyncOperation::Parsed p;
        std::string text, why;
        if (!ReadTextFile(path, text, why)) {
            p.error = path + ": " + why;
            return p;
        }
        progress->store(0.3f);
        try {
            p.doc = ParseJson(text, path);
        } catch (const SerializeError& e) {
            // A parse error crosses the thread as text; FrameEnd logs it and finishes the
            // operation.
            p.error = e.what();
        }
        progress->store(0.6f);
        return p;
    });
    // The staged half stays null until FrameEnd has built the objects.
    asyncLoads_.push_back({op, nullptr});
    return op;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex) {
    SceneManager& m = Get();
    Target t;
    std::string error;
    bool ok = m.Resolve(buildIndex, t, error);
    return m.LoadAsync(ok ? &t : nullptr, error);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& nameOrPath) {
    SceneManager& m = Get();
    Target t;
    std::string error;
    bool ok = m.Resolve(nameOrPath, t, error);
    return m.LoadAsync(ok ? &t : nullptr, error);
}

bool SceneManager::ReloadActive() {
    Scene* s = GetActiveScene();
    if (!s) {
        Log::Error("ReloadActive: there is no active scene");
        return false;
    }
    // The index is preferred, so the reloaded scene keeps its place in the build list. The current
    // scene lives on until the frame ends.
    if (s->BuildIndex() >= 0) return LoadScene(s->BuildIndex());
    if (!s->Path().empty()) return LoadScene(s->Path());
    Log::Error("ReloadActive: scene '{}' was not loaded from a file", s->Name());
    return false;
}

// Used for failures only. The error and the done flag are set before the handlers run, so they see
// a finished, failed operation with a null scene.
void SceneManager::Finish(AsyncOperation& op, const std::string& error) {
    op.error_ = error;
    op.done_ = true;
    op.completed.Invoke(&op);
}

Scene* SceneManager::Activate(Staged& staged) {
    Engine& e = Engine::Current();
    // Hooks run in here; the flag makes a FrameEnd reached from one of them return at once instead
    // of starting a second activation.
    activating_ = true;
    e.FlushDestroys();  // nothing queued may outlive the scene it points into
    if (Scene* old = e.ActiveScene()) e.UnloadScene(old);
    const Target& t = staged.target;
    Scene* scene = e.CreateScene(t.name, t.buildIndex, t.path);
    // Ownership of each object moves from the staged scene to the live one, and this must be
    // complete before the emptied staged scene is freed and the first hook runs.
    for (GameObject* g : staged.scene->AllObjects()) scene->Adopt(staged.scene->Release(g));
    staged.scene.reset();
    e.SetActiveScene(scene);
    // Handles are read anew for each root because the hooks of earlier roots run in between; an
    // empty one is skipped.
    for (auto& r : staged.roots)
        if (GameObject* g = r.Get()) e.Awaken(g);
    // What a creation hook destroyed (a duplicate singleton) goes now, before any start hook.
    e.FlushDestroys();
    scene->SetLoaded(true);
    activating_ = false;
    return scene;
}

void SceneManager::SetWaitForParse(bool on) { Get().waitForParse_ = on; }

// Runs a direct load first, then advances the background loads, and activates at most one scene
// per call. When a direct load was activated, finished background loads wait for a later frame.
void SceneManager::FrameEnd() {
    if (activating_) return;
    bool activated = false;
    if (pendingLoad_) {
        // Moved out before activation, so a LoadScene call from a hook or handler fills
        // pendingLoad_ afresh for the next FrameEnd.
        std::unique_ptr<Staged> staged = std::move(pendingLoad_);
        Scene* s = Activate(*staged);
        activated = true;
        sceneLoaded_.Invoke(s);
    }
    for (auto it = asyncLoads_.begin(); it != asyncLoads_.end();) {
        AsyncOperation& op = *it->op;
        // With waitForParse_ on, the main thread blocks until the file is parsed, so the frame in
        // which a load is built no longer depends on the worker's speed.
        if (!op.built_ && op.parse_.valid() && waitForParse_) op.parse_.wait();
        // A zero wait only polls. get() below leaves the future invalid, so a parse result is
        // taken once.
        if (!op.built_ && op.parse_.valid() && op.parse_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            AsyncOperation::Parsed parsed = op.parse_.get();
            std::string error = parsed.error;
            if (error.empty()) it->staged = Build(Target{op.path_, op.name_, op.buildIndex_}, parsed.doc, error);
            if (!it->staged) {
                Log::Error("Scene load failed: {}", error);
                // Erasing the entry drops the list's reference; keep holds the operation alive
                // while its completed handlers run.
                auto keep = it->op;
                it = asyncLoads_.erase(it);
                Finish(*keep, error);
                continue;
            }
            op.built_ = true;
            op.progress_.store(0.9f);
        }
        ++it;
    }
    // Loads activate in the order they were asked for, one per frame.
    if (!activated && !asyncLoads_.empty() && asyncLoads_.front().op->built_ && asyncLoads_.front().op->allowSceneActivation) {
        // Only the front load is considered, so one held by allowSceneActivation also holds back
        // those behind it. It leaves the queue before any hook runs.
        AsyncLoad load = std::move(asyncLoads_.front());
        asyncLoads_.pop_front();
        Scene* s = Activate(*load.staged);
        // The operation is filled in before either event, so sceneLoaded_ handlers already see it
        // done with its scene.
        load.op->scene_ = s;
        load.op->progress_.store(1.0f);
        load.op->done_ = true;
        sceneLoaded_.Invoke(s);
        load.op->completed.Invoke(load.op.get());
    }
}

// ---------------------------------------------------------------- scenes

Scene* SceneManager::GetActiveScene() { return Engine::Current().ActiveScene(); }

Scene* SceneManager::GetSceneByBuildIndex(int buildIndex) {
    // Scenes outside the build list all carry -1, so a negative index matches none of them.
    for (auto& s : Engine::Current().Scenes())
        if (s->BuildIndex() == buildIndex && buildIndex >= 0) return s.get();
    return nullptr;
}

Scene* SceneManager::GetSceneByName(const std::string& name) {
    // Names need not be unique; the first scene in the engine's order is returned.
    for (auto& s : Engine::Current().Scenes())
        if (s->Name() == name) return s.get();
    return nullptr;
}

// Handlers belong to the current engine's manager, so subscribe once that engine is current.
Event<Scene*>& SceneManager::SceneLoaded() { return Get().sceneLoaded_; }
Event<int>& SceneManager::AsyncLoadRequested() { return Get().asyncLoadRequested_; }

}  // namespace engine

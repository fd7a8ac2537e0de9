#pragma once
// SceneManager: loads the scenes of the build list (index 0 the start-up scene, 1 the game
// scene) or any scene file. A load replaces the active scene at the end of the frame:
// every object of the old scene is destroyed except those marked to survive
// (Engine::DontDestroyOnLoad), the new objects run their creation and enable hooks, and
// SceneLoaded() is raised. A bad scene file is logged with its location and changes nothing.
//
// Asynchronous loads read and parse the file on a worker thread; the objects are built on
// the main thread at the end of a frame.
#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/scene/AsyncOperation.h"
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;
class Scene;

class SceneManager final : public EngineSystem {
public:
    SceneManager();
    ~SceneManager() override;

    // The scene manager of the current engine.
    static SceneManager& Get();

    // ---- build list ----
    // Reads a JSON list of scene paths, relative to the list file's folder. Without a
    // call, the list is read from "<asset folder>/build.json" when first needed.
    static bool SetBuildListFile(const std::string& path);
    static void SetBuildList(std::vector<std::string> scenePaths);
    static int SceneCountInBuildSettings();
    static std::string ScenePathByBuildIndex(int buildIndex);

    // ---- loading ----
    // Builds the scene now and makes it the active scene at the end of the frame. False
    // (and the error in the log) when the index, the name or the file is bad.
    static bool LoadScene(int buildIndex);
    // A scene by name ("game"), by its path in the build list, or by a scene file's path.
    static bool LoadScene(const std::string& nameOrPath);
    // Starts a background load; never null (a bad index or file gives a failed operation).
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& nameOrPath);
    // Loads the active scene again from its file.
    static bool ReloadActive();

    // ---- scenes ----
    static Scene* GetActiveScene();
    static Scene* GetSceneByBuildIndex(int buildIndex);  // a loaded scene, or null
    static Scene* GetSceneByName(const std::string& name);
    // Raised after each load, once the new objects' creation and enable hooks have run.
    static Event<Scene*>& SceneLoaded();
    // Raised when an asynchronous load of a resolved scene is asked for (its build index).
    static Event<int>& AsyncLoadRequested();
    // With this on, an asynchronous load's parse is waited for at the first frame end after
    // the request, so runs on a fixed time step load at the same game time on any machine.
    static void SetWaitForParse(bool on);
    // Asynchronous loads requested and not yet finished (for start-up timing).
    static int AsyncLoadsInProgress() { return static_cast<int>(Get().asyncLoads_.size()); }

    void FrameEnd() override;

private:
    struct Target {
        std::string path;
        std::string name;
        int buildIndex = -1;
    };
    struct Staged {
        Target target;
        std::unique_ptr<Scene> scene;  // outside the engine's scenes until activation
        std::vector<Ref<GameObject>> roots;
        ~Staged();
    };

    void EnsureBuildList();
    bool Resolve(int buildIndex, Target& out, std::string& error);
    bool Resolve(const std::string& nameOrPath, Target& out, std::string& error);
    bool Load(const Target& t);
    std::shared_ptr<AsyncOperation> LoadAsync(const Target* t, const std::string& error);
    std::unique_ptr<Staged> Build(const Target& t, const JsonValue& doc, std::string& error);
    Scene* Activate(Staged& staged);
    void Finish(AsyncOperation& op, const std::string& error);

    std::vector<std::string> buildList_;  // absolute or as given
    bool buildListLoaded_ = false;
    Event<Scene*> sceneLoaded_;
    Event<int> asyncLoadRequested_;

    std::unique_ptr<Staged> pendingLoad_;
    struct AsyncLoad {
        std::shared_ptr<AsyncOperation> op;
        std::unique_ptr<Staged> staged;
    };
    std::deque<AsyncLoad> asyncLoads_;
    bool waitForParse_ = false;
    bool activating_ = false;
};

}  // namespace engine

// Scene loads: build list, end-of-frame replacement, survivors, self-destroying duplicate
// singletons, asynchronous loads with held activation, the loaded notification, bad files.
#include "support/EngineFixture.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/scene/SceneManager.h"
#include "engine/serialize/AssetDatabase.h"
#include <chrono>
#include <thread>

using namespace engine;

namespace {

// Drives scene loads frame by frame and checks them through a journal of lifecycle hooks.
// Components from the test scenes append "label.hook" entries here, while the fixture notes the
// name of each loaded scene together with a copy of the journal at that moment. Loads only queue a
// replacement, so a test requests one, runs frames, then compares the journal, the active scene
// and the singleton slots. The journal and the slots are static and outlast a single test.
std::vector<std::string> journal;

class Journal : public Behaviour {
    ENGINE_COMPONENT(Journal)
public:
    std::string label = "j";
    Ref<GameObject> alsoDestroy;  // destroyed (at the end of the frame) when this one goes
    void VisitFields(FieldVisitor& v) override {
        // The base class visits its fields first. The strings are the keys used in scene files,
        // and a key that matches no field makes the load fail, as the bad scene test shows with
        // 'lable'.
        Behaviour::VisitFields(v);
        v("label", label);
        v("alsoDestroy", alsoDestroy);
    }
    void OnCreate() override { journal.push_back(label + ".create"); }
    void OnEnable() override { journal.push_back(label + ".enable"); }
    void OnStart() override { journal.push_back(label + ".start"); }
    void OnDestroy() override {
        journal.push_back(label + ".destroy");
        if (alsoDestroy) Object::Destroy(alsoDestroy.Get());
    }
};

// A scene-wide manager kept in one static slot per class: the first one created holds
// the slot (and survives loads when asked to); a later one destroys its whole object.
template <class T>
class Singleton : public Journal {
public:
    bool dontDestroyOnLoad = false;
    // Each T instantiates its own copy, so Keeper and Manager never compete for one slot.
    static inline Ref<T> slot;
    void VisitFields(FieldVisitor& v) override {
        Journal::VisitFields(v);
        v("dontDestroyOnLoad", dontDestroyOnLoad);
    }
    // The journal entry is written before the slot is looked at, so a duplicate still leaves its
    // ".create" behind. The cast holds because T derives from Singleton<T>.
    void OnCreate() override {
        Journal::OnCreate();
        T* self = static_cast<T*>(this);
        // A Ref to a destroyed object tests false, so the slot frees itself: after a reload the
        // new Manager finds it empty and takes it. That works only if the old scene's objects are
        // gone before the new ones are created.
        if (!slot) {
            slot = Ref<T>(self);
            if (dontDestroyOnLoad) Engine::Current().DontDestroyOnLoad(gameObject);
        } else if (slot.Get() != self) {
            // The whole object goes, not just this component, so anything else attached to the
            // duplicate goes with it.
            Object::Destroy(gameObject);
        }
    }
};
class Keeper : public Singleton<Keeper> {
    ENGINE_COMPONENT(Keeper)
};
class Manager : public Singleton<Manager> {
    ENGINE_COMPONENT(Manager)
};

// The start-up driver: when it starts, loads a scene in the background.
class StartupDriver : public Behaviour {
    ENGINE_COMPONENT(StartupDriver)
public:
    int sceneIndex = -1;
    void VisitFields(FieldVisitor& v) override {
        Behaviour::VisitFields(v);
        v("sceneIndex", sceneIndex);
    }
    void OnStart() override {
        // The default of -1 means no load, so a driver without a scene index does nothing.
        if (sceneIndex >= 0) StartRoutine(LoadGame());
    }
    Routine LoadGame() {
        auto op = SceneManager::LoadSceneAsync(sceneIndex);
        // A named awaiter: GCC 12 destroys a lambda temporary inside co_await twice.
        Until loaded([op] { return op->IsDone(); });
        co_await loaded;
    }
};

ENGINE_REGISTER_TYPE(Journal);
ENGINE_REGISTER_TYPE(Keeper);
ENGINE_REGISTER_TYPE(Manager);
ENGINE_REGISTER_TYPE(StartupDriver);

const std::string kAssets = SKYCLIMB_TEST_DATA "/serialize/assets";

bool Has(const std::string& entry) { return std::find(journal.begin(), journal.end(), entry) != journal.end(); }

class SceneManagerTest : public EngineTest {
protected:
    // The journal is cleared because entries of an earlier test would satisfy Has(). A fatal
    // failure in here, such as a missing build list, keeps the test body from running.
    void SetUp() override {
        EngineTest::SetUp();
        journal.clear();
        AssetDatabase::Get().AddFolder(kAssets);
        ASSERT_TRUE(SceneManager::SetBuildListFile(kAssets + "/build.json"));
        SceneManager::SceneLoaded().AddListener([this](Scene* s) {
            loaded.push_back(s->Name());
            // Stored by value, so journalAtLoad[n] shows which hooks had run when loaded[n] was
            // announced, whatever is appended later.
            journalAtLoad.push_back(journal);
        });
    }
    // Frames until `done` holds (at most 10 s of wall time); the worker thread gets a
    // moment between frames.
    bool RunUntil(const std::function<bool()>& done) {
        // The condition is checked before the first frame, so one that already holds runs no
        // frame. It can be called twice per pass, so conditions with side effects must tolerate
        // repeated calls. The deadline is looked at only between frames.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            Frame();
            if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    }
    std::vector<std::string> loaded;
    std::vector<std::vector<std::string>> journalAtLoad;
};

}  // namespace

TEST_F(SceneManagerTest, StartupSceneHandsOverToTheGameScene) {
    EXPECT_EQ(SceneManager::SceneCountInBuildSettings(), 2);
    // An object of the scene being replaced, whose destruction proves that the old contents went.
    GameObject* loose = Make("Loose");
    loose->AddComponent<Journal>()->label = "loose";

    ASSERT_TRUE(SceneManager::LoadScene(0));
    EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "Untitled");  // replaced at the end of the frame
    EXPECT_FALSE(Has("keeper.create"));
    Frame();
    Scene* startup = SceneManager::GetActiveScene();
    EXPECT_EQ(startup->Name(), "startup");
    EXPECT_EQ(startup->BuildIndex(), 0);
    EXPECT_EQ(SceneManager::GetSceneByBuildIndex(0), startup);
    EXPECT_TRUE(Has("loose.destroy"));
    ASSERT_EQ(loaded, (std::vector<std::string>{"startup"}));
    // The notification came after the new objects' creation and enable hooks.
    const auto& atStartup = journalAtLoad[0];
    EXPECT_NE(std::find(atStartup.begin(), atStartup.end(), "keeper.enable"), atStartup.end());
    EXPECT_NE(std::find(atStartup.begin(), atStartup.end(), "driver.enable"), atStartup.end());
    Keeper* keeper = Keeper::slot.Get();
    ASSERT_TRUE(keeper);
    EXPECT_EQ(keeper->gameObject->GetScene(), engine->PersistentScene());

    // The driver starts, loads the game scene in the background and waits for it.
    ASSERT_TRUE(RunUntil([] { return SceneManager::GetActiveScene()->Name() == "game"; }));
    Scene* game = SceneManager::GetActiveScene();
    EXPECT_EQ(game->BuildIndex(), 1);
    // The startup scene is no longer loaded, so its index finds nothing although it is still in
    // the build list.
    EXPECT_FALSE(SceneManager::GetSceneByBuildIndex(0));
    EXPECT_EQ(loaded, (std::vector<std::string>{"startup", "game"}));
    const auto& atGame = journalAtLoad[1];
    EXPECT_NE(std::find(atGame.begin(), atGame.end(), "hud.enable"), atGame.end());

    EXPECT_TRUE(Has("driver.destroy"));
    EXPECT_FALSE(Has("keeper.destroy"));
    EXPECT_EQ(Keeper::slot.Get(), keeper);
    // The game scene's copy ran its creation step, then went before it could start.
    EXPECT_TRUE(Has("copy.create"));
    EXPECT_TRUE(Has("copy.destroy"));
    // One more frame gives start hooks their turn: game.start shows that they ran, which makes the
    // absence of copy.start meaningful.
    Frame();
    EXPECT_FALSE(Has("copy.start"));
    EXPECT_TRUE(Has("game.start"));
    EXPECT_EQ(engine->FindObjectsOfType<Keeper>(true).size(), 1u);
    ASSERT_TRUE(engine->FindObject("Services"));
    EXPECT_EQ(engine->FindObject("Services")->GetComponent<Keeper>(), keeper);
}

TEST_F(SceneManagerTest, WaitingForTheParseLoadsAtTheFirstFrameEnd) {
    SceneManager::SetWaitForParse(true);
    std::vector<int> requested;
    auto token = SceneManager::AsyncLoadRequested().AddListener([&](int index) { requested.push_back(index); });
    auto op = SceneManager::LoadSceneAsync(1);
    EXPECT_EQ(requested, std::vector<int>{1}) << "the request is told at once";
    // The count stays at 1 because the name is resolved before the request is announced.
    SceneManager::LoadSceneAsync("no_such_scene");
    EXPECT_EQ(requested.size(), 1u) << "a scene that does not resolve is not requested";
    // The listener refers to a local vector, so it must be removed before the test returns.
    SceneManager::AsyncLoadRequested().RemoveListener(token);
    Frame();  // built and activated at this frame's end, however slow the worker is
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(Has("game.create"));
    // The setting is static and would carry over into later tests.
    SceneManager::SetWaitForParse(false);
}

TEST_F(SceneManagerTest, AsyncLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
    auto op = SceneManager::LoadSceneAsync(1);
    // Set before any frame runs, so the load has no chance to activate first.
    op->allowSceneActivation = false;
    int completed = 0;
    op->completed.AddListener([&](AsyncOperation* o) {
        ++completed;
        EXPECT_TRUE(o->IsDone());
    });
    float last = op->Progress();
    EXPECT_GE(last, 0.0f);
    EXPECT_LT(last, 0.9f);
    // Progress may repeat but not fall. With the cap checked at 0.9 and the exit at 0.9 or more, a
    // passing run stops at exactly 0.9.
    ASSERT_TRUE(RunUntil([&] {
        float p = op->Progress();
        EXPECT_GE(p, last);
        EXPECT_LE(p, 0.9f);
        last = p;
        return p >= 0.9f;
    }));
    EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
    // Thirty further frames show that the hold does not lapse by itself.
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
    EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "Untitled");
    EXPECT_FALSE(Has("game.create"));
    EXPECT_TRUE(loaded.empty());
    EXPECT_EQ(completed, 0);

    op->allowSceneActivation = true;
    Frame();
    EXPECT_TRUE(op->IsDone());
    EXPECT_FALSE(op->Failed());
    EXPECT_FLOAT_EQ(op->Progress(), 1.0f);
    EXPECT_EQ(op->GetScene(), SceneManager::GetActiveScene());
    EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "game");
    EXPECT_TRUE(Has("game.create"));
    EXPECT_EQ(loaded, (std::vector<std::string>{"game"}));
    EXPECT_EQ(completed, 1);
    // A second frame would expose a completion that is announced again.
    Frame();
    EXPECT_EQ(completed, 1);
}

TEST_F(SceneManagerTest, SynchronousLoadReplacesTheSceneAndKeepsSurvivors) {
    GameObject* keep = Make("Keep");
    GameObject* keepChild = Make("KeepChild");
    keepChild->transform->SetParent(keep->transform);
    engine->DontDestroyOnLoad(keepChild);  // marks the whole tree from its root
    GameObject* drop = Make("Drop");
    drop->AddComponent<Journal>()->label = "drop";
    // Raw pointers would dangle after the load, whereas a Ref can still be asked whether its
    // object lives.
    Ref<GameObject> keepRef(keep), childRef(keepChild), dropRef(drop);

    ASSERT_TRUE(SceneManager::LoadScene("game"));
    // Still alive here, since the replacement waits for the end of the frame.
    EXPECT_TRUE(dropRef);
    Frame();
    EXPECT_FALSE(dropRef);
    EXPECT_TRUE(Has("drop.destroy"));
    EXPECT_TRUE(keepRef);
    EXPECT_TRUE(childRef);
    EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "game");
    EXPECT_EQ(SceneManager::GetActiveScene()->BuildIndex(), 1);
    // From the game scene alone its own copy of the service takes the slot and survives.
    ASSERT_TRUE(Keeper::slot);
    // No keeper came over from a startup scene, so "copy" finds the slot empty. In the hand-over
    // test the same object met an occupied slot and destroyed itself.
    EXPECT_EQ(Keeper::slot->label, "copy");
    EXPECT_EQ(Keeper::slot->gameObject->GetScene(), engine->PersistentScene());
}

TEST_F(SceneManagerTest, ReloadGivesTheSlotToTheNewManagerAndKeepsTheSurvivor) {
    ASSERT_TRUE(SceneManager::LoadScene(1));
    Frame();
    Ref<Manager> firstManager = Manager::slot;
    Ref<Keeper> survivor = Keeper::slot;
    ASSERT_TRUE(firstManager);
    ASSERT_TRUE(survivor);
    Ref<GameObject> firstGame(engine->FindObject("Game"));
    // From here on Has() speaks of the reload alone, not of the first load's hooks.
    journal.clear();

    ASSERT_TRUE(SceneManager::ReloadActive());
    Frame();
    EXPECT_EQ(loaded, (std::vector<std::string>{"game", "game"}));
    EXPECT_FALSE(firstGame);
    // Manager does not survive the load, so its slot passes to a new instance. Keeper does, so the
    // reloaded copy removes itself and the count below stays at 1.
    EXPECT_FALSE(firstManager);
    ASSERT_TRUE(Manager::slot);
    EXPECT_TRUE(Manager::slot->gameObject->IsAlive());
    EXPECT_EQ(Keeper::slot.Get(), survivor.Get());
    EXPECT_TRUE(engine->FindObject("Game"));
    EXPECT_EQ(engine->FindObjectsOfType<Keeper>(true).size(), 1u);
    EXPECT_TRUE(Has("game.destroy"));
    EXPECT_TRUE(Has("game.create"));
}

TEST_F(SceneManagerTest, BadSceneFileLeavesTheCurrentSceneAndLogsTheLocation) {
    ASSERT_TRUE(SceneManager::LoadScene(1));
    Frame();
    Scene* game = SceneManager::GetActiveScene();
    size_t objects = game->ObjectCount();
    loaded.clear();
    journal.clear();

    LogCapture log;
    EXPECT_FALSE(SceneManager::LoadScene("bad"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "bad.scene.json:4:60: unknown field 'lable' on Journal", true));
    // A replacement would happen at the end of a frame, so running one proves that the failed load
    // left nothing queued.
    Frame();
    EXPECT_EQ(SceneManager::GetActiveScene(), game);
    EXPECT_EQ(game->ObjectCount(), objects);
    EXPECT_FALSE(Has("fine.create"));

    auto op = SceneManager::LoadSceneAsync(kAssets + "/scenes/bad.scene.json");
    int completed = 0;
    op->completed.AddListener([&](AsyncOperation*) { ++completed; });
    // The bad file is found only when its contents are read, so the failure arrives after the
    // call. The operation still finishes and announces completion once, with Failed() set.
    ASSERT_TRUE(RunUntil([&] { return op->IsDone(); }));
    EXPECT_TRUE(op->Failed());
    EXPECT_NE(op->Error().find("bad.scene.json:4:60:"), std::string::npos) << op->Error();
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(SceneManager::GetActiveScene(), game);
    EXPECT_EQ(game->ObjectCount(), objects);
    EXPECT_TRUE(loaded.empty());
    EXPECT_FALSE(Has("fine.create"));
    EXPECT_FALSE(Has("game.destroy"));

    // The build list has two entries, so only indices 0 and 1 resolve.
    EXPECT_FALSE(SceneManager::LoadScene(7));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "build index 7 is not in the build list", true));
    auto missing = SceneManager::LoadSceneAsync("nowhere");
    // An unknown name fails within the call: the operation comes back already done and failed,
    // with no frame needed, unlike the bad file above.
    EXPECT_TRUE(missing->IsDone());
    EXPECT_TRUE(missing->Failed());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Scene 'nowhere' is not in the build list", true));
}

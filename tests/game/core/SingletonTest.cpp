// The manager slot: first one wins, duplicates destroy their object, the slot empties
// with its object.
#include "support/EngineFixture.h"
#include "game/core/GameUtils.h"
#include "game/core/GenericSingleton.h"

using namespace engine;

namespace {
class TestManager : public game::GenericSingleton<TestManager> {
public:
    int ownCreations = 0;
    void OnCreate() override {
        GenericSingleton::OnCreate();
        ++ownCreations;  // runs on a duplicate too, before it goes at the end of the frame
    }
};
class SingletonTest : public EngineTest {};
}  // namespace

TEST_F(SingletonTest, DuplicateDestroysItsWholeObjectAndFirstStays) {
    GameObject* a = Make("A");
    auto* first = a->AddComponent<TestManager>();
    EXPECT_EQ(TestManager::Instance(), first);

    GameObject* b = Make("B");
    GameObject* bChild = Make("BChild");
    bChild->transform->SetParent(b->transform);
    auto* dup = b->AddComponent<TestManager>();
    EXPECT_EQ(dup->ownCreations, 1);
    Ref<GameObject> bRef(b), childRef(bChild);
    Frame();
    EXPECT_FALSE(bRef);
    EXPECT_FALSE(childRef);
    EXPECT_EQ(TestManager::Instance(), first);

    Object::Destroy(a);
    Frame();
    EXPECT_FALSE(TestManager::HasInstance());
    EXPECT_EQ(TestManager::Instance(), nullptr);

    auto* next = Make("C")->AddComponent<TestManager>();  // a new scene's manager fills it again
    EXPECT_EQ(TestManager::Instance(), next);
}

TEST_F(SingletonTest, SurvivingManagerKeepsSlotAcrossSceneUnload) {
    GameObject* keep = Make("Keep");
    keep->SetActive(false);
    auto* m = keep->AddComponent<TestManager>();
    m->dontDestroyOnLoad = true;  // as a scene file sets it, before creation
    keep->SetActive(true);
    Scene* old = engine->ActiveScene();
    Scene* next = engine->CreateScene("Next");
    engine->SetActiveScene(next);
    engine->UnloadScene(old);
    EXPECT_EQ(TestManager::Instance(), m);
    auto* copy = Make("Copy")->AddComponent<TestManager>();
    Ref<TestManager> copyRef(copy);
    Frame();
    EXPECT_FALSE(copyRef);
    EXPECT_EQ(TestManager::Instance(), m);
}

TEST_F(SingletonTest, SetActiveOnList) {
    GameObject* a = Make("A");
    GameObject* b = Make("B");
    b->SetActive(false);
    game::GameUtils::SetActiveOnList({Ref<GameObject>(a), Ref<GameObject>(b)}, true);
    EXPECT_TRUE(a->ActiveSelf());
    EXPECT_TRUE(b->ActiveSelf());
    game::GameUtils::SetActiveOnList({}, false);  // an empty list changes nothing
    EXPECT_TRUE(a->ActiveSelf());
    game::GameUtils::SetActiveOnList({Ref<GameObject>(a), Ref<GameObject>(), Ref<GameObject>(b)}, false);
    EXPECT_FALSE(a->ActiveSelf());
    EXPECT_FALSE(b->ActiveSelf());
}

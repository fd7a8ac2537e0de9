// Hook order, activation, enable/disable and destroy semantics of the object model.
#include "support/EngineFixture.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Log.h"
#include <string>
#include <vector>

using namespace engine;

namespace {
// Shared by all recorders, so hooks of different objects land in one list in the order they ran.
// It outlives each test, which is why SetUp clears it.
std::vector<std::string> journal;

// Writes "tag.hook" to the journal for each lifecycle hook, so a test can compare whole sequences,
// including hooks that should not have run.
class Recorder : public Behaviour {
public:
    std::string tag_;
    explicit Recorder(std::string t = "R") : tag_(std::move(t)) {}
    void OnCreate() override { journal.push_back(tag_ + ".create"); }
    void OnEnable() override { journal.push_back(tag_ + ".enable"); }
    void OnStart() override { journal.push_back(tag_ + ".start"); }
    void OnFrame() override { journal.push_back(tag_ + ".frame"); }
    void OnLateFrame() override { journal.push_back(tag_ + ".late"); }
    void OnPhysicsStep() override { journal.push_back(tag_ + ".physics"); }
    void OnDisable() override { journal.push_back(tag_ + ".disable"); }
    void OnDestroy() override { journal.push_back(tag_ + ".destroy"); }
};

class LifecycleTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        journal.clear();
    }
    // Returns the entries and empties the journal, so each expectation covers only what happened
    // since the previous call.
    std::vector<std::string> Take() {
        auto j = journal;
        journal.clear();
        return j;
    }
    // The journal without physics-step entries, for tests about other hooks.
    std::vector<std::string> TakeFrameHooks() {
        std::vector<std::string> out;
        // Take() empties the journal, so the physics entries are dropped for good, not kept for a
        // later check.
        for (auto& e : Take())
            if (e.find(".physics") == std::string::npos) out.push_back(e);
        return out;
    }
};
using V = std::vector<std::string>;
}  // namespace

TEST_F(LifecycleTest, CreationEnableStartThenFrameHooksInOrder) {
    GameObject* go = Make("A");
    go->AddComponent<Recorder>("a");
    go->AddComponent<Recorder>("b");
    // Create and enable run inside AddComponent, one component after the other, before any frame.
    EXPECT_EQ(Take(), (V{"a.create", "a.enable", "b.create", "b.enable"}));
    // 1/50 s: exactly one physics step, which comes after start.
    Frame(0.02f);
    // Within a frame the order goes hook by hook: both components finish one hook before either
    // gets the next.
    EXPECT_EQ(Take(), (V{"a.start", "b.start", "a.physics", "b.physics", "a.frame", "b.frame", "a.late", "b.late"}));
    Frame(0.01f);  // no physics step in this frame
    EXPECT_EQ(Take(), (V{"a.frame", "b.frame", "a.late", "b.late"}));
}

TEST_F(LifecycleTest, InactiveObjectGetsNoHooksUntilActivated) {
    GameObject* parent = Make("P");
    GameObject* child = Make("C");
    child->transform->SetParent(parent->transform);
    parent->SetActive(false);
    // The parent is inactive, so even the create hook is held back until the parent is activated.
    child->AddComponent<Recorder>("c");
    Frame();
    EXPECT_TRUE(Take().empty());
    // The child's own flag is still set; only the parent's state makes it inactive in the
    // hierarchy.
    EXPECT_TRUE(child->ActiveSelf());
    EXPECT_FALSE(child->ActiveInHierarchy());

    parent->SetActive(true);
    EXPECT_EQ(Take(), (V{"c.create", "c.enable"}));
    Frame(0.01f);
    // Time left over from the earlier frame can bring a physics step into this one, so physics
    // entries are filtered out.
    EXPECT_EQ(TakeFrameHooks(), (V{"c.start", "c.frame", "c.late"}));

    parent->SetActive(false);
    EXPECT_EQ(Take(), (V{"c.disable"}));
    parent->SetActive(true);  // created once only, started once only
    Frame(0.01f);
    EXPECT_EQ(TakeFrameHooks(), (V{"c.enable", "c.frame", "c.late"}));
}

TEST_F(LifecycleTest, DisabledBehaviourIsCreatedButNotEnabledOrStarted) {
    GameObject* go = Make();
    go->SetActive(false);
    auto* r = go->AddComponent<Recorder>("r");
    // Disabled while the object is inactive, so activation finds it already off: it gets create
    // but no enable.
    r->SetEnabled(false);
    go->SetActive(true);
    EXPECT_EQ(Take(), (V{"r.create"}));
    Frame(0.01f);
    EXPECT_TRUE(Take().empty());
    r->SetEnabled(true);
    Frame(0.01f);
    // Start was not used up by the frame spent disabled; it comes in the first frame after
    // enabling.
    EXPECT_EQ(TakeFrameHooks(), (V{"r.enable", "r.start", "r.frame", "r.late"}));
}

TEST_F(LifecycleTest, DestroyTakesEffectAtEndOfFrame) {
    GameObject* go = Make();
    auto* r = go->AddComponent<Recorder>("r");
    // These refs test false once their target is destroyed, so they can be checked afterwards
    // where the raw pointers must not be used.
    Ref<GameObject> goRef(go);
    Ref<Recorder> rRef(r);
    Frame(0.01f);
    Take();

    // Destroys its victim from inside a frame hook and notes whether a ref to it still holds right
    // after the call.
    class Killer : public Behaviour {
    public:
        GameObject* victim = nullptr;
        bool sawAlive = false;
        void OnFrame() override {
            if (!victim) return;
            Object::Destroy(victim);
            Ref<GameObject> v(victim);
            sawAlive = static_cast<bool>(v);  // still there until the frame ends
            // Cleared so that later frames do not touch the destroyed object.
            victim = nullptr;
        }
    };
    auto* killer = Make("K")->AddComponent<Killer>();
    killer->victim = go;
    Frame(0.01f);
    EXPECT_TRUE(killer->sawAlive);
    EXPECT_FALSE(goRef);
    EXPECT_FALSE(rRef);
    // The victim still got this frame's hooks, then disable and destroy at the end.
    EXPECT_EQ(TakeFrameHooks(), (V{"r.frame", "r.late", "r.disable", "r.destroy"}));
}

TEST_F(LifecycleTest, DestroyingParentDestroysChildrenAndImmediateRunsHooksNow) {
    GameObject* p = Make("P");
    GameObject* c = Make("C");
    c->transform->SetParent(p->transform);
    c->AddComponent<Recorder>("c");
    Ref<GameObject> cr(c);
    Take();
    Object::DestroyImmediate(p);
    // No frame has run, so there is no start entry, yet disable and destroy still come as a pair
    // before DestroyImmediate returns.
    EXPECT_EQ(Take(), (V{"c.disable", "c.destroy"}));
    EXPECT_FALSE(cr);
    // Both parent and child have left the scene by now.
    EXPECT_EQ(engine->ActiveScene()->ObjectCount(), 0u);
}

TEST_F(LifecycleTest, DestroyingComponentLeavesObject) {
    GameObject* go = Make();
    auto* r = go->AddComponent<Recorder>("r");
    Frame(0.01f);
    Take();
    // Destroys the component alone; the game object and its transform live on.
    Object::Destroy(r);
    EXPECT_EQ(go->GetComponent<Recorder>(), r);  // still there until the frame ends
    Frame(0.01f);
    EXPECT_EQ(TakeFrameHooks(), (V{"r.frame", "r.late", "r.disable", "r.destroy"}));
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
    EXPECT_NE(go->transform, nullptr);
}

TEST_F(LifecycleTest, ObjectsCreatedDuringFrameStartNextFrame) {
    // Creates an object in the middle of a frame; the flag limits it to one.
    class Spawner : public Behaviour {
    public:
        bool done = false;
        void OnFrame() override {
            if (done) return;
            done = true;
            GameObject::Create("Spawned")->AddComponent<Recorder>("s");
        }
    };
    Make()->AddComponent<Spawner>();
    Frame(0.01f);
    // Create and enable run at once, but the newcomer does not even get the late hook of this
    // frame, although that pass comes after the frame hooks.
    EXPECT_EQ(Take(), (V{"s.create", "s.enable"}));
    Frame(0.01f);
    EXPECT_EQ(TakeFrameHooks(), (V{"s.start", "s.frame", "s.late"}));
}

TEST_F(LifecycleTest, FindAndGetComponents) {
    GameObject* root = Make("Root");
    GameObject* arm = Make("Arm");
    GameObject* hand = Make("Hand");
    arm->transform->SetParent(root->transform);
    hand->transform->SetParent(arm->transform);
    auto* r = hand->AddComponent<Recorder>("h");
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), r);
    // The search upwards begins at the object itself, so it finds the hand's own transform and not
    // the arm's.
    EXPECT_EQ(r->GetComponentInParent<Transform>(), hand->transform);
    // Find takes a path below the transform it is called on, so the root is not named; the
    // engine-wide search below starts its path with the root.
    EXPECT_EQ(root->transform->Find("Arm/Hand"), hand->transform);
    EXPECT_EQ(engine->FindObject("Root/Arm/Hand"), hand);
    EXPECT_EQ(engine->FindObjectOfType<Recorder>(), r);
    arm->SetActive(false);
    // The hand's own flag is untouched, but an inactive ancestor is enough to hide it. Passing
    // true includes inactive objects.
    EXPECT_EQ(engine->FindObjectOfType<Recorder>(), nullptr);
    EXPECT_EQ(engine->FindObjectOfType<Recorder>(true), r);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(true), r);
}

TEST_F(LifecycleTest, ParentingRefusesCyclesAndKeepsWorldPose) {
    GameObject* a = Make("A");
    GameObject* b = Make("B");
    a->transform->SetPosition({1, 2, 3});
    b->transform->SetPosition({5, 0, 0});
    b->transform->SetParent(a->transform);
    EXPECT_NEAR(glm::length(b->transform->Position() - Vector3(5, 0, 0)), 0, 1e-5);
    // Parenting keeps the world position, so the local one becomes (5,0,0) - (1,2,3) = (4,-2,-3).
    EXPECT_NEAR(glm::length(b->transform->LocalPosition() - Vector3(4, -2, -3)), 0, 1e-5);
    a->transform->SetParent(b->transform);  // would be a cycle
    // The refused call leaves the existing hierarchy as it was: A stays a root.
    EXPECT_EQ(a->transform->Parent(), nullptr);
    a->transform->SetEulerAngles({0, 90, 0});
    // +Z of the parent turned to +X: child's local (4,-2,-3) is now world (1-3, 0, 3-4)
    EXPECT_NEAR(glm::length(b->transform->Position() - Vector3(-2, 0, -1)), 0, 1e-4);
    EXPECT_NEAR(glm::length(a->transform->Forward() - Vector3(1, 0, 0)), 0, 1e-5);
    // The turn takes local (0,0,1) to (1,0,0); adding A's position (1,2,3) gives (2,2,3).
    EXPECT_NEAR(glm::length(a->transform->TransformPoint({0, 0, 1}) - Vector3(2, 2, 3)), 0, 1e-5);
    EXPECT_NEAR(glm::length(a->transform->InverseTransformPoint({2, 2, 3}) - Vector3(0, 0, 1)), 0, 1e-5);
}

TEST(MathTest, EulerRoundTripsAndLookRotation) {
    for (Vector3 e : {Vector3(10, 20, 30), Vector3(0, 270, 0), Vector3(80, 10, 350), Vector3(300, 45, 5)}) {
        Vector3 back = math::ToEuler(math::Euler(e));
        // Compares the rotations and not the angles, because different Euler triples can describe
        // the same rotation.
        EXPECT_LT(math::Angle(math::Euler(back), math::Euler(e)), 1e-2f) << e.x << "," << e.y << "," << e.z;
    }
    Quaternion q = math::LookRotation({1, 0, 0});
    EXPECT_NEAR(glm::length(q * Vector3(0, 0, 1) - Vector3(1, 0, 0)), 0, 1e-5);
    EXPECT_NEAR(math::ToEuler(q).y, 90.0f, 1e-3);
    // Halves round to the even neighbour: 12.5 goes down to 12, while 13.5 goes up to 14.
    EXPECT_EQ(math::RoundToInt(12.5f), 12);
    EXPECT_EQ(math::RoundToInt(13.5f), 14);
    EXPECT_EQ(math::RoundToInt(-0.5f), 0);
    // The difference goes the short way round through 360, so it is +20 and not -340.
    EXPECT_NEAR(math::DeltaAngle(350, 10), 20, 1e-4);
}

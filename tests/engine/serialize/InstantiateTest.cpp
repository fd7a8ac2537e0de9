// Copies of object trees and prefab instances: reference remapping, hooks, placement.
#include "TestTypes.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/serialize/Instantiate.h"
#include "engine/serialize/Resources.h"

using namespace engine;
using namespace sertest;

namespace {
using V = std::vector<std::string>;

// Returns the journal and empties it, so each check sees just the hooks run since the last call.
// Journal gives a reference to one shared list, hence the copy before the clear. Called without
// using the result, it drops entries from the setup.
V Take() {
    V j = Recorder::Journal();
    Recorder::Journal().clear();
    return j;
}

// root (AllKinds, Recorder "root") with a child (Marker, Recorder "child"), and an
// object outside the tree (Marker).
struct Tree {
    GameObject* root;
    GameObject* child;
    GameObject* outside;
    // The root's component. Its references are what a copy has to remap or keep.
    AllKinds* kinds;
};

// Builds the references by hand in both flavours, into the tree and out of it, so that a copy can
// go wrong either way.
Tree MakeTree() {
    Tree tree{};
    tree.outside = GameObject::Create("Outside");
    auto* outsideMarker = tree.outside->AddComponent<Marker>();
    tree.root = GameObject::Create("Root");
    tree.child = GameObject::Create("Child");
    tree.child->transform->SetParent(tree.root->transform, false);
    // An offset other than zero lets the clone test see that the child's local pose was copied.
    tree.child->transform->SetLocalPosition({0, 2, 0});
    auto* childMarker = tree.child->AddComponent<Marker>();
    tree.child->AddComponent<Recorder>()->label = "child";
    tree.kinds = tree.root->AddComponent<AllKinds>();
    tree.root->AddComponent<Recorder>()->label = "root";
    tree.kinds->count = 11;
    // The child is referred to as an object, through a component and through its transform,
    // because each kind of reference has to be remapped.
    tree.kinds->other = Ref<GameObject>(tree.child);
    tree.kinds->marker = Ref<Marker>(childMarker);
    tree.kinds->anchor = Ref<Transform>(tree.child->transform);
    // One list holds an internal target, the root itself, and an external one, so the choice has
    // to be made per element and not per field.
    tree.kinds->targets = {Ref<GameObject>(tree.root), Ref<GameObject>(tree.outside)};
    // Scene-wired calls, as a file reader leaves them.
    for (Marker* m : {childMarker, outsideMarker}) {
        Ref<Marker> ref(m);
        // The call captures its own Ref by value, not the loop variable, and tests it before each
        // use.
        tree.kinds->onFire.AddPersistent(m, [ref] { if (ref) ref->Hit(); });
        // A finished closure cannot be pointed at another object, so the call is also recorded as
        // data: target, component and method. The two lists have to be filled together and in the
        // same order.
        tree.kinds->onFire.persistentCalls.push_back({Ref<Object>(m), "Marker", "Hit", "", false});
    }
    return tree;
}
}  // namespace

TEST_F(SerializeTest, CloneRemapsInternalReferencesAndKeepsExternalOnes) {
    Tree t = MakeTree();
    Take();
    GameObject* copy = Instantiate(t.root);
    ASSERT_TRUE(copy);
    // Just the copied root gets the suffix. The child keeps its name, which is why Find("Child")
    // works below.
    EXPECT_EQ(copy->name, "Root(Clone)");
    EXPECT_EQ(copy->GetScene(), engine->ActiveScene());
    GameObject* child = copy->transform->Find("Child")->gameObject;
    ASSERT_NE(child, t.child);
    auto* k = copy->GetComponent<AllKinds>();
    EXPECT_EQ(k->count, 11);
    EXPECT_EQ(k->other.Get(), child);
    EXPECT_EQ(k->marker.Get(), child->GetComponent<Marker>());
    EXPECT_EQ(k->anchor.Get(), child->transform);
    ASSERT_EQ(k->targets.size(), 2u);
    EXPECT_EQ(k->targets[0].Get(), copy);
    // The outside object was not copied, so the reference has to stay as it is and not become
    // null.
    EXPECT_EQ(k->targets[1].Get(), t.outside);
    EXPECT_EQ(child->transform->LocalPosition(), Vector3(0, 2, 0));

    k->onFire.Invoke();
    // The wired calls follow the same rule as the fields: the copy's child and the outside object
    // are hit once each, and the original child not at all.
    EXPECT_EQ(child->GetComponent<Marker>()->hits, 1);
    EXPECT_EQ(t.outside->GetComponent<Marker>()->hits, 1);
    EXPECT_EQ(t.child->GetComponent<Marker>()->hits, 0);
    // The original is untouched.
    EXPECT_EQ(t.kinds->other.Get(), t.child);
    EXPECT_EQ(t.root->name, "Root");
}

TEST_F(SerializeTest, CopiesRunHooksLikeNewObjects) {
    Tree t = MakeTree();
    // Lets the original run its start hooks now. Otherwise they would turn up in the journal after
    // the next Frame, mixed with those of the copy.
    Frame();
    Take();
    GameObject* copy = Instantiate(t.root);
    ASSERT_TRUE(copy);
    // Create and enable run inside Instantiate, parent before child, with both hooks of one object
    // done before the next object. Start waits for the frame.
    EXPECT_EQ(Take(), (V{"root.create", "root.enable", "child.create", "child.enable"}));
    Frame();
    EXPECT_EQ(Take(), (V{"root.start", "child.start"}));

    // An inactive original gives an inactive copy: no hooks until it is activated.
    t.root->SetActive(false);
    // Drops whatever switching the original off has logged, so that the empty journal below speaks
    // for the copy alone.
    Take();
    GameObject* sleeping = Instantiate(t.root);
    ASSERT_TRUE(sleeping);
    EXPECT_FALSE(sleeping->ActiveSelf());
    Frame();
    EXPECT_TRUE(Take().empty());
    sleeping->SetActive(true);
    // The first activation runs create as well as enable, at once and in the usual order.
    EXPECT_EQ(Take(), (V{"root.create", "root.enable", "child.create", "child.enable"}));
}

TEST_F(SerializeTest, PlacementUnderParentAndAtPose) {
    Tree t = MakeTree();
    t.root->transform->SetPosition({1, 0, 0});
    t.root->transform->SetLocalScale({2, 2, 2});
    GameObject* holder = Make("Holder");
    holder->transform->SetPosition({0, 10, 0});
    Scene* other = engine->CreateScene("other");
    GameObject* remote = GameObject::Create("Remote", other);

    GameObject* free = Instantiate(t.root);
    EXPECT_EQ(free->transform->Position(), Vector3(1, 0, 0));
    EXPECT_EQ(free->transform->LocalScale(), Vector3(2, 2, 2));

    GameObject* under = Instantiate(t.root, holder->transform);
    EXPECT_EQ(under->transform->Parent(), holder->transform);
    // Keeping the world position instead would give (1, -10, 0) here, since the holder sits at
    // height 10.
    EXPECT_EQ(under->transform->LocalPosition(), Vector3(1, 0, 0));  // the original's local pose

    Quaternion turn = math::Euler(0, 90, 0);
    // With an explicit pose, position and rotation are world values even under a parent, unlike
    // the call above.
    GameObject* placed = Instantiate(t.root, Vector3(5, 5, 5), turn, holder->transform);
    // Compared with a tolerance, since going through the parent's space may round the values.
    EXPECT_LT(glm::length(placed->transform->Position() - Vector3(5, 5, 5)), 1e-5f);
    EXPECT_LT(math::Angle(placed->transform->Rotation(), turn), 1e-3f);

    // A copy lives in its parent's scene.
    GameObject* away = Instantiate(t.root, remote->transform);
    // The parent's scene wins over the active scene, for the copied root and for its children.
    EXPECT_EQ(away->GetScene(), other);
    EXPECT_EQ(away->transform->Find("Child")->gameObject->GetScene(), other);

    // Copying a component gives the copy's matching component.
    Marker* m = Instantiate(t.child->GetComponent<Marker>());
    ASSERT_TRUE(m);
    EXPECT_NE(m, t.child->GetComponent<Marker>());
    EXPECT_EQ(m->gameObject->name, "Child(Clone)");
}

TEST_F(SerializeTest, PrefabByNameIsATemplateOutsideEveryScene) {
    LogCapture log;
    GameObject* tmpl = Resources::Load("Spike");
    ASSERT_TRUE(tmpl);
    EXPECT_EQ(Resources::Load("Spike"), tmpl);  // built once
    EXPECT_EQ(tmpl->name, "Spike");
    EXPECT_FALSE(tmpl->ActiveInHierarchy());
    // These searches have to come before the first Instantiate, because an instance would be found
    // by them while the template must not be.
    for (GameObject* g : engine->AllGameObjects()) EXPECT_NE(g, tmpl);
    EXPECT_FALSE(engine->FindObjectOfType<AllKinds>(true));
    EXPECT_TRUE(Recorder::Journal().empty());

    GameObject* a = Instantiate("Spike", Vector3(0, 3, 0), math::Identity());
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->ActiveInHierarchy());
    EXPECT_EQ(a->transform->Position(), Vector3(0, 3, 0));
    // The blade sits 1 above its root, and the root was placed at height 3, so its world height is
    // 4.
    EXPECT_EQ(a->transform->Find("Blade")->Position(), Vector3(0, 4, 0));
    // The root has no entries of its own here. The template stayed silent, so these hooks come
    // from the instance alone.
    EXPECT_EQ(Take(), (V{"blade.create", "blade.enable"}));
    auto* k = a->GetComponent<AllKinds>();
    EXPECT_EQ(k->other.Get(), a->transform->Find("Blade")->gameObject);
    GameObject* b = Instantiate(Resources::Load("Spike"));
    ASSERT_TRUE(b);
    // Each instance has its own blade, so the remapped references of two instances must differ.
    EXPECT_NE(b->GetComponent<AllKinds>()->other.Get(), k->other.Get());

    EXPECT_FALSE(Resources::Load("Ghost"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "no prefab named 'Ghost'", true));
    EXPECT_FALSE(Instantiate("Ghost"));
    // The cast selects the overload that takes an object, which a bare nullptr would not settle.
    EXPECT_FALSE(Instantiate(static_cast<GameObject*>(nullptr)));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "the original is null", true));
}

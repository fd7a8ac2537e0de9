// The per-hook dispatch lists: each frame hook runs in enable order, a behaviour that
// leaves (disabled, destroyed) during a dispatch is not called afterwards, one enabled
// during it waits for the next frame, and behaviours without a hook cost no visit.
#include "support/EngineFixture.h"
#include "engine/core/Behaviour.h"
#include <functional>
#include <string>
#include <vector>

using namespace engine;

namespace {
std::vector<std::string> calls;

class Hooked : public Behaviour {
public:
    explicit Hooked(std::string n) : name_(std::move(n)) {}
    void OnFrame() override {
        calls.push_back(name_ + ".frame");
        if (onFrame) onFrame();
    }
    void OnPhysicsStep() override { calls.push_back(name_ + ".physics"); }
    std::function<void()> onFrame;

private:
    std::string name_;
};

// Overrides the late hook only: leaves the frame and physics lists after its first visit.
class LateOnly : public Behaviour {
public:
    int late = 0;
    void OnLateFrame() override { ++late; }
};

class DispatchListTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        calls.clear();
    }
    Hooked* Add(const std::string& name) { return Make(name)->AddComponent<Hooked>(name); }
    std::vector<std::string> FrameCalls() {
        std::vector<std::string> out;
        for (auto& c : calls)
            if (c.ends_with(".frame")) out.push_back(c);
        calls.clear();
        return out;
    }
};
using Calls = std::vector<std::string>;
}  // namespace

TEST_F(DispatchListTest, EnableOrderIsKeptThroughDisableAndReEnable) {
    Hooked* a = Add("a");
    Hooked* b = Add("b");
    Add("c");
    Frame();
    EXPECT_EQ(FrameCalls(), (Calls{"a.frame", "b.frame", "c.frame"}));
    b->SetEnabled(false);
    Frame();
    EXPECT_EQ(FrameCalls(), (Calls{"a.frame", "c.frame"}));
    b->SetEnabled(true);  // enabled again: goes after the others
    Frame();
    EXPECT_EQ(FrameCalls(), (Calls{"a.frame", "c.frame", "b.frame"}));
    a->gameObject->SetActive(false);
    a->gameObject->SetActive(true);
    Frame();
    EXPECT_EQ(FrameCalls(), (Calls{"c.frame", "b.frame", "a.frame"}));
    // Physics steps follow the same order.
    calls.clear();
    Frame(0.02f);
    Calls physics;
    for (auto& s : calls)
        if (s.ends_with(".physics")) physics.push_back(s);
    EXPECT_EQ(physics, (Calls{"c.physics", "b.physics", "a.physics"}));
}

TEST_F(DispatchListTest, ChangesDuringADispatch) {
    Hooked* a = Add("a");
    Hooked* b = Add("b");
    Hooked* c = Add("c");
    Hooked* late = nullptr;
    Frame();
    calls.clear();
    // a destroys b at once, disables c and makes a new one: none of them runs this frame.
    bool once = true;
    a->onFrame = [&] {
        if (!once) return;
        once = false;
        Object::DestroyImmediate(b->gameObject);
        c->SetEnabled(false);
        late = Add("d");
    };
    Frame();
    EXPECT_EQ(FrameCalls(), (Calls{"a.frame"}));
    Frame();
    EXPECT_EQ(FrameCalls(), (Calls{"a.frame", "d.frame"}));
    ASSERT_NE(late, nullptr);
    // A behaviour that destroys itself in its own hook is not touched again.
    late->onFrame = [&] { Object::DestroyImmediate(late->gameObject); };
    Frame();
    Frame();
    EXPECT_EQ(FrameCalls(), (Calls{"a.frame", "d.frame", "a.frame"}));
}

TEST_F(DispatchListTest, ABehaviourWithoutAHookIsDroppedFromThatListOnly) {
    auto* l = Make("l")->AddComponent<LateOnly>();
    Frame(0.02f);  // physics steps in them too
    Frame(0.02f);
    EXPECT_FALSE(l->wantsFrame);
    EXPECT_FALSE(l->wantsPhysicsStep);
    EXPECT_TRUE(l->wantsLateFrame);
    EXPECT_EQ(l->hookSlot[0], -1);
    EXPECT_GE(l->hookSlot[1], 0);
    l->SetEnabled(false);
    l->SetEnabled(true);
    Frame();
    EXPECT_EQ(l->hookSlot[0], -1) << "not put back in a list it has no hook for";
    EXPECT_EQ(l->late, 3);
}

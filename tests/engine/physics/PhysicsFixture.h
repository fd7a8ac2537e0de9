/*
 * Builds small physics scenes for tests and records the callbacks they cause. Box and Ball place a
 * named object through At and then add and shape its collider, while Body adds a rigidbody to the
 * object that owns an existing component. Step then advances the engine in frames of kStep
 * seconds. A ContactLog on one of the objects turns callbacks into text lines, which a test counts
 * with Count or drains with Take. The layer matrix is static state, so TearDown resets it after
 * each test.
 */
#pragma once
// Shared set-up for the physics tests: a fresh engine, shape helpers and a behaviour that
// records the contact callbacks it gets.
#include "support/EngineFixture.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Layers.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include <string>
#include <vector>

namespace physics_test {

using namespace engine;

// Writes "enter:Other", "stay:Other", "exit:Other", "hit:Other" per callback.
class ContactLog : public Behaviour {
public:
    std::vector<std::string> lines;
    // Only OnCollisionEnter fills this, and Take does not clear it, so after a Take it can hold
    // more entries than there are hit lines.
    std::vector<Collision> collisions;
    void OnTriggerEnter(Collider* c) override { lines.push_back("enter:" + c->gameObject->name); }
    void OnTriggerStay(Collider* c) override { lines.push_back("stay:" + c->gameObject->name); }
    void OnTriggerExit(Collider* c) override { lines.push_back("exit:" + c->gameObject->name); }
    void OnCollisionEnter(const Collision& c) override {
        lines.push_back("hit:" + c.gameObject->name);
        collisions.push_back(c);
    }
    // Compares whole lines, so "enter:A" does not count "enter:AB". Each match adds 1 through the
    // bool result.
    int Count(const std::string& line) const {
        int n = 0;
        for (auto& l : lines) n += l == line;
        return n;
    }
    std::vector<std::string> Take() {
        // The copy is made before the clear, so the next Take returns only what was logged in
        // between.
        auto out = lines;
        lines.clear();
        return out;
    }
};

class PhysicsTest : public EngineTest {
protected:
    static constexpr float kStep = 0.02f;
    void TearDown() override {
        EngineTest::TearDown();
        LayerMask::ResetCollisionMatrix();
    }
    // One frame of exactly one physics step.
    void Step(int steps = 1) {
        // Step(50) runs 50 frames of 0.02 s, which is one simulated second.
        for (int i = 0; i < steps; ++i) Frame(kStep);
    }
    GameObject* At(const std::string& name, const Vector3& pos) {
        GameObject* go = Make(name);
        go->transform->SetPosition(pos);
        return go;
    }
    // The size is the full edge length, so a size of 2 reaches 1 m to each side of pos. The object
    // is moved into place before the collider is added.
    BoxCollider* Box(const std::string& name, const Vector3& pos, const Vector3& size, bool trigger = false) {
        GameObject* go = At(name, pos);
        auto* b = go->AddComponent<BoxCollider>();
        b->SetSize(size);
        b->SetIsTrigger(trigger);
        return b;
    }
    SphereCollider* Ball(const std::string& name, const Vector3& pos, float radius, bool trigger = false) {
        GameObject* go = At(name, pos);
        auto* s = go->AddComponent<SphereCollider>();
        s->SetRadius(radius);
        s->SetIsTrigger(trigger);
        return s;
    }
    // Takes any component and uses only its object, so the result of Box or Ball can be passed
    // straight in.
    Rigidbody* Body(Component* c, bool kinematic = false) {
        auto* rb = c->gameObject->AddComponent<Rigidbody>();
        rb->SetIsKinematic(kinematic);
        return rb;
    }
    // A 40 m × 1 m × 40 m floor whose top face is at y = 0.
    BoxCollider* Floor() { return Box("Floor", Vector3(0, -0.5f, 0), Vector3(40, 1, 40)); }
    PhysicsWorld* World() { return engine->GetSystem<PhysicsWorld>(); }
};

}  // namespace physics_test

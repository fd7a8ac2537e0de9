// The quad baker: corner order, rebuilds only when quads come and go, in-place stream
// updates, agents and the pool.
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "game/rendering/QuadBaker.h"
#include "support/EngineFixture.h"
#include <gtest/gtest.h>

using namespace engine;
using namespace game;

namespace {

// EXPECT rather than ASSERT, so a wrong corner reports each component that is off and the test
// goes on. The 1e-4 tolerance absorbs float rounding from the transform math; what names the
// corner in the failure text.
void ExpectNear(const Vector3& a, const Vector3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

class QuadBakerTest : public EngineTest {
protected:
    // Manual order leaves the mesh alone until a test calls UpdateQuadBaker itself, which the
    // rebuild and stream counts below depend on. The one test that wants automatic updates
    // switches the order afterwards.
    QuadBakerContainer* MakeContainer(const Vector3& pos = {0, 0, 0}) {
        GameObject* go = Make("Container");
        go->transform->SetPosition(pos);
        go->AddComponent<MeshFilter>();
        go->AddComponent<MeshRenderer>();
        auto* c = go->AddComponent<QuadBakerContainer>();
        c->updateOrder = EUpdateOrder::Manual;
        return c;
    }
    // With the default scale a point stands for a 1 x 1 quad centred on it, so its corners lie 0.5
    // to each side. The returned pointer belongs to the game object and dies with it.
    Transform* Point(const Vector3& pos, const Vector3& scale = {1, 1, 1}, const Vector3& euler = {0, 0, 0}) {
        GameObject* go = Make("Point");
        go->transform->SetPosition(pos);
        go->transform->SetLocalScale(scale);
        go->transform->SetEulerAngles(euler);
        return go->transform;
    }
};

TEST_F(QuadBakerTest, CornersAreInZOrderAndTrianglesFollowThem) {
    // The container sits off the origin so that a missing world-to-local step would show: the
    // point at world x = 1 has to come out centred on local x = 0.
    QuadBakerContainer* c = MakeContainer({1, 0, 0});
    Transform* a = Point({1, 0, 0});
    Transform* b = Point({3, 2, 0}, {2, 1, 1});
    Transform* z = Point({0, 5, 0}, {0, 0, 0});
    c->RegistVirtualQuadPoint(a);
    c->RegistVirtualQuadPoint(b);
    c->RegistVirtualQuadPoint(z);
    c->UpdateQuadBaker();
    Mesh* m = c->GetQuadBaker().Mesh();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, "QuadBaker Mesh");
    EXPECT_EQ(c->MeshFilter()->GetMesh(), m);
    ASSERT_EQ(m->VertexCount(), 12);
    const std::vector<int>& t = m->Triangles();
    ASSERT_EQ(t.size(), 18u);
    // The second quad's vertices start at 4, so its six indices are the pattern 0, 2, 3, 0, 3, 1
    // plus 4: bottom-left, top-left, top-right, then bottom-left, top-right, bottom-right.
    EXPECT_EQ(std::vector<int>(t.begin() + 6, t.begin() + 12), (std::vector<int>{4, 6, 7, 4, 7, 5}));
    // Bottom-left, bottom-right, top-left, top-right, in the container's space (it sits at x = 1).
    const auto& v = m->Vertices();
    ExpectNear(v[0], {-0.5f, -0.5f, 0}, "first quad bottom-left");
    ExpectNear(v[3], {0.5f, 0.5f, 0}, "first quad top-right");
    // Scale (2, 1, 1): two units wide along the point's x.
    ExpectNear(v[4], {1.0f, 1.5f, 0}, "second bottom-left");
    // World centre (3, 2) less the container's x of 1 gives (2, 2). Half the width is 1 and half
    // the height 0.5, so x runs from 1 to 3 and y from 1.5 to 2.5.
    ExpectNear(v[5], {3.0f, 1.5f, 0}, "second bottom-right");
    ExpectNear(v[6], {1.0f, 2.5f, 0}, "second top-left");
    ExpectNear(v[7], {3.0f, 2.5f, 0}, "second top-right");
    // Scale zero: all four corners on one point.
    for (int i = 8; i < 12; ++i) ExpectNear(v[static_cast<size_t>(i)], {-1, 5, 0}, "collapsed quad");
    // Rotated 90 degrees about z, the quad's width runs along the world's y.
    b->SetEulerAngles({0, 0, 90});
    c->UpdateQuadBaker();
    // Vertices 4 and 5 are the ends of the bottom edge. Its length must stay 2 while all of it
    // moves into y; the absolute value leaves the direction of the turn open. The mesh pointer
    // fetched before is read again, as an update writes into the same mesh.
    EXPECT_NEAR(glm::length(m->Vertices()[5] - m->Vertices()[4]), 2.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(m->Vertices()[5].y - m->Vertices()[4].y), 2.0f, 1e-4f);
}

TEST_F(QuadBakerTest, RebuildsOnlyWhenQuadsComeOrGoAndWritesOnlySwitchedOnStreams) {
    QuadBakerContainer* c = MakeContainer();
    Transform* p[3] = {Point({0, 0, 0}), Point({2, 0, 0}), Point({4, 0, 0})};
    QuadBaker::VirtualQuad q[3];
    for (int i = 0; i < 3; ++i) q[i] = c->RegistVirtualQuadPoint(p[i]);
    QuadBaker& baker = c->GetQuadBaker();
    // Taken after the three registrations and used as a baseline, so the one rebuild counted next
    // has to happen inside the update, not while points are being added.
    const int before = baker.RebuildCount();
    c->UpdateQuadBaker();
    EXPECT_EQ(baker.RebuildCount(), before + 1) << "three additions, one rebuild";
    Mesh* m = baker.Mesh();
    // The version numbers stand for writes: if one is unchanged after an update, that part of the
    // mesh was not written.
    const uint64_t layout = m->LayoutVersion();
    const uint64_t normals = m->StreamVersion(Mesh::StreamNormal);

    // Setting fields on the quad only stores them; they reach the mesh at a later update, and each
    // only if its stream is switched on.
    q[1]->UVPoint1 = {0.25f, 0.5f};
    q[1]->VertexColor = Color(0.5f, 0.25f, 1, 0.75f);
    p[1]->SetPosition({2, 1, 0});
    const uint64_t uvBefore = m->StreamVersion(Mesh::StreamUV);
    // Has to be off before the loop, or the first pass would already copy the new UVPoint1 into
    // vertex 4, the first corner of the second quad.
    c->updateUv = false;
    for (int i = 0; i < 5; ++i) c->UpdateQuadBaker();
    EXPECT_EQ(baker.RebuildCount(), before + 1) << "plain updates never rebuild";
    EXPECT_EQ(m->LayoutVersion(), layout);
    EXPECT_EQ(m->StreamVersion(Mesh::StreamNormal), normals) << "normals are only made on a rebuild";
    EXPECT_EQ(m->StreamVersion(Mesh::StreamUV), uvBefore) << "uv switched off: not written";
    EXPECT_EQ(m->UV()[4], Vector2(0, 0)) << "uv keeps the last rebuild's value";
    EXPECT_EQ(m->Colors()[5].g, 0.25f);
    ExpectNear(m->Vertices()[4], {1.5f, 0.5f, 0}, "moved point");
    // The moved point is at y = 1 and its quad reaches 0.5 above it, so the top is 1.5; the other
    // two quads end at 0.5.
    EXPECT_NEAR(m->GetBounds().Max().y, 1.5f, 1e-4f) << "bounds follow the corners";
    c->updateUv = true;
    c->UpdateQuadBaker();
    EXPECT_EQ(m->UV()[4], Vector2(0.25f, 0.5f));

    // Removing the first keeps the other two in order; the mesh follows at the next update.
    c->UnregistVirtualQuadPoint(p[0]);
    EXPECT_EQ(m->VertexCount(), 12) << "nothing changes before the update";
    c->UpdateQuadBaker();
    EXPECT_EQ(baker.RebuildCount(), before + 2);
    ASSERT_EQ(m->VertexCount(), 8);
    // The remaining quads must move down by one place. Filling the gap with the last quad would
    // put q[2] first and change the drawing order.
    EXPECT_EQ(baker.Quads()[0], q[1]);
    EXPECT_EQ(baker.Quads()[1], q[2]);
    ExpectNear(m->Vertices()[0], {1.5f, 0.5f, 0}, "second point first now");
    ExpectNear(m->Vertices()[4], {3.5f, -0.5f, 0}, "third point second");
}

TEST_F(QuadBakerTest, BadInputLeavesNoStaleQuad) {
    QuadBakerContainer* c = MakeContainer();
    c->UpdateQuadBaker();  // zero quads
    EXPECT_EQ(c->GetQuadBaker().Mesh()->VertexCount(), 0);
    Transform* a = Point({0, 0, 0});
    Transform* b = Point({1, 0, 0});
    // The handle is kept so that the same quad can be handed to the baker again after the
    // container has dropped it.
    auto qa = c->RegistVirtualQuadPoint(a);
    c->RegistVirtualQuadPoint(b);
    c->UpdateQuadBaker();
    // Removed twice: the second removal changes nothing.
    c->UnregistVirtualQuadPoint(a);
    c->UnregistVirtualQuadPoint(a);
    // This goes past the container straight to the baker, which must also ignore a quad it no
    // longer holds.
    c->GetQuadBaker().RemoveVirtualQuad(qa);
    c->UpdateQuadBaker();
    EXPECT_EQ(c->GetQuadBaker().Quads().size(), 1u);
    // A point destroyed without unregistering draws nothing.
    Object::DestroyImmediate(b->gameObject);
    c->UpdateQuadBaker();
    const Mesh* m = c->GetQuadBaker().Mesh();
    // The quad of the destroyed point stays in the list, but its corners collapse to the origin
    // and its alpha becomes 0.
    for (const Vector3& v : m->Vertices()) ExpectNear(v, {0, 0, 0}, "gone point");
    for (const Color& col : m->Colors()) EXPECT_EQ(col.a, 0.0f);

    // An agent destroyed while registered takes its quad with it.
    GameObject* go = Make("Agent");
    auto* agent = go->AddComponent<VirtualQuadAgent>();
    agent->quadBakerContainer.Reset(c);
    agent->Initialization();
    agent->Initialization();  // once only
    // One is the quad left by the destroyed point, the other the agent's. A second registration by
    // the repeated call would make it three.
    EXPECT_EQ(c->GetQuadBaker().Quads().size(), 2u);
    Object::DestroyImmediate(go);
    EXPECT_EQ(c->GetQuadBaker().Quads().size(), 1u);
    // The container's point list and the baker's quad list must shrink together; the entry left in
    // each is that of the destroyed point.
    EXPECT_EQ(c->PointInfos().size(), 1u);
}

TEST_F(QuadBakerTest, TheMeshNeverOutgrowsSixteenBitIndices) {
    QuadBaker baker;
    baker.Init();
    // Adding returns the quad's index, counting up from 0, and the limit is reached exactly: 65536
    // vertices at four a quad are 16384 quads, so the highest index is 65535, the largest a 16-bit
    // value holds.
    for (int i = 0; i < QuadBaker::MaxQuads; ++i)
        ASSERT_EQ(baker.AddVirtualQuad(std::make_shared<QuadBaker::QuadBaker_VirtualQuad>()), i);
    EXPECT_EQ(baker.AddVirtualQuad(std::make_shared<QuadBaker::QuadBaker_VirtualQuad>()), -1);
    EXPECT_EQ(baker.AddVirtualQuad(nullptr), -1);
    baker.Update();
    EXPECT_EQ(baker.Mesh()->VertexCount(), 65536);
    EXPECT_EQ(baker.Mesh()->Triangles().size(), static_cast<size_t>(QuadBaker::MaxQuads) * 6);
    // Clear empties the mesh at once, without the Update that a removed quad waits for.
    baker.Clear();
    EXPECT_TRUE(baker.Quads().empty());
    EXPECT_EQ(baker.Mesh()->VertexCount(), 0);
}

TEST_F(QuadBakerTest, AgentsRegisterByModeAndPushTheirValues) {
    QuadBakerContainer* c = MakeContainer();
    c->updateOrder = EUpdateOrder::LateUpdate;
    // The object is inactive while the component is added and set up, so the container and both
    // modes are in place when activation runs the agent's enable step. Set on an active object,
    // they would come too late for it.
    auto make = [&](ERegistMode r, EUpdateMode u) {
        GameObject* go = Make("Agent");
        go->SetActive(false);
        auto* a = go->AddComponent<VirtualQuadAgent>();
        a->quadBakerContainer.Reset(c);
        a->registMode = r;
        a->updateMode = u;
        a->vertexColor = Color(0.2f, 0.4f, 0.6f, 0.8f);
        a->uvP4 = {0.5f, 0.5f};
        go->SetActive(true);
        return a;
    };
    VirtualQuadAgent* onStart = make(ERegistMode::StartDestroy, EUpdateMode::Update);
    VirtualQuadAgent* onEnable = make(ERegistMode::EnableDisable, EUpdateMode::Manual);
    VirtualQuadAgent* manual = make(ERegistMode::Manual, EUpdateMode::Manual);
    EXPECT_TRUE(onEnable->IsInitialized());
    EXPECT_FALSE(onStart->IsInitialized()) << "registers on its first frame";
    EXPECT_FALSE(manual->IsInitialized());
    Frame();
    EXPECT_TRUE(onStart->IsInitialized());
    ASSERT_TRUE(onStart->Quad());
    EXPECT_EQ(onStart->Quad()->VertexColor.g, 0.4f) << "update mode pushes at once and each frame";
    // White is the quad's starting colour; the agent's 0.4 has not been copied yet although the
    // agent is registered.
    EXPECT_EQ(onEnable->Quad()->VertexColor.g, 1.0f) << "manual mode waits to be asked";
    onEnable->ManualUpdate();
    EXPECT_EQ(onEnable->Quad()->UVPoint4, Vector2(0.5f, 0.5f));
    onStart->vertexColor = Color(1, 0, 0, 1);
    Frame();
    EXPECT_EQ(onStart->Quad()->VertexColor.r, 1.0f);
    // Two registered agents with four corners each. UpdateQuadBaker is not called in this test, so
    // the vertices can only come from the container's own update inside Frame.
    EXPECT_EQ(c->GetQuadBaker().Mesh()->VertexCount(), 8) << "the container updated itself in the late step";
    onEnable->SetEnabled(false);
    EXPECT_FALSE(onEnable->IsInitialized());
    EXPECT_EQ(c->GetQuadBaker().Quads().size(), 1u);
    manual->Initialization();
    // The second Release finds nothing registered and must not take another agent's quad.
    manual->Release();
    manual->Release();
    Object::Destroy(onStart->gameObject);
    Frame();
    // The three quads left by three ways: one agent was disabled, one released by hand and one
    // destroyed.
    EXPECT_TRUE(c->GetQuadBaker().Quads().empty());
}

TEST(LensFlareSimplePoolTest, SpawnMakesWhenEmptyAndEveryReturnIsKept) {
    int made = 0;
    // The factory numbers its items, so made is both the count of items created and the last one's
    // value. Two are made up front, and the third Spawn has to call the factory.
    LensFlare_SimplePool<int> pool(2, [&] { return ++made; });
    EXPECT_EQ(pool.QueueCount(), 2);
    std::vector<int> taken;
    taken.push_back(pool.Spawn());
    taken.push_back(pool.Spawn());
    taken.push_back(pool.Spawn());
    EXPECT_EQ(taken, (std::vector<int>{1, 2, 3})) << "empty: a new item";
    // A sustained demand of five from a pool of two: after the first round nothing is made.
    for (int round = 0; round < 4; ++round) {
        for (int x : taken) pool.Despawn(x);
        taken.clear();
        // In the first round three items are returned and five taken, so 4 and 5 are made. Each
        // later round returns five and takes five, leaving the count at 5.
        for (int i = 0; i < 5; ++i) taken.push_back(pool.Spawn());
    }
    EXPECT_EQ(made, 5);
    for (int x : taken) pool.Despawn(x);
    EXPECT_EQ(pool.QueueCount(), 5) << "returns beyond the default size are kept, not dropped";
    // First in, first out: the queue was empty before these returns, so the first item given back
    // is at the front.
    EXPECT_EQ(pool.GetInternalQueue().front(), taken.front());
}

}  // namespace

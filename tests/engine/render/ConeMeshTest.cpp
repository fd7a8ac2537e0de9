// The cone primitive: shape, outward winding, and its data-asset form.
#include "engine/render/Mesh.h"
#include <gtest/gtest.h>

using namespace engine;

// Checks the cone by its geometry and not against a fixed vertex list: first the bounds, then the
// direction of the triangles, then the side normals. The second test builds the cone as a data
// asset and as a builtin and compares the two.
TEST(ConeMeshTest, StandsOnItsBaseWithTheTipUpAndFacesOutwards) {
    auto m = Mesh::Cone(0.5f, 2.0f, 16);
    const Bounds& b = m->GetBounds();
    EXPECT_NEAR(b.Min().y, -1.0f, 1e-5f);
    EXPECT_NEAR(b.Max().y, 1.0f, 1e-5f);
    EXPECT_NEAR(b.Size().x, 1.0f, 1e-3f);
    EXPECT_NEAR(b.Size().z, 1.0f, 1e-3f);
    const auto& v = m->Vertices();
    const auto& n = m->Normals();
    const auto& tris = m->Triangles();
    ASSERT_FALSE(tris.empty());
    ASSERT_EQ(n.size(), v.size());
    int side = 0, base = 0;
    for (size_t i = 0; i < tris.size(); i += 3) {
        const Vector3 a = v[tris[i]], c1 = v[tris[i + 1]], c2 = v[tris[i + 2]];
        const Vector3 f = glm::cross(c1 - a, c2 - a);
        // A triangle without area has no direction, and normalize below would divide by zero.
        if (glm::length(f) < 1e-7f) continue;  // slivers at the tip
        const Vector3 centre = (a + c1 + c2) / 3.0f;
        EXPECT_GT(glm::dot(f, n[tris[i]]), 0.0f) << "triangle " << i / 3;
        // The cone is convex around the origin, so an outward face points the same way as its
        // centre seen from there.
        EXPECT_GT(glm::dot(f, centre), 0.0f) << "triangle " << i / 3;
        (glm::normalize(f).y < -0.99f ? base : side)++;
    }
    EXPECT_EQ(base, 16);
    EXPECT_EQ(side, 16);
    // Side normals lean up by the slope (radius 0.5 over height 2).
    for (size_t i = 0; i < v.size(); ++i) {
        // Takes the vertices above the base. The slant is sqrt(4 + 0.25), about 2.06, so the
        // normal's y is 0.5 / 2.06, about 0.243.
        if (v[i].y > -0.99f) { EXPECT_NEAR(n[i].y, 0.5f / std::sqrt(4.25f), 1e-4f) << i; }
    }
}

TEST(ConeMeshTest, DataAssetAndBuiltinBuildIt) {
    Mesh asset;
    asset.primitive = PrimitiveType::Cone;
    EXPECT_GT(asset.VertexCount(), 0);
    EXPECT_NEAR(asset.GetBounds().Size().y, 1.0f, 1e-5f);
    EXPECT_EQ(Mesh::Builtin(PrimitiveType::Cone)->VertexCount(), asset.VertexCount());
    EXPECT_STREQ(EnumNames<PrimitiveType>::Get()->NameOf(7), "Cone");
}

// Layer names, masks and the collision matrix.
#include "engine/core/Log.h"
#include "engine/physics/Layers.h"
#include <gtest/gtest.h>

using namespace engine;

namespace {
class LayersTest : public ::testing::Test {
protected:
    // Names and the matrix are reached through static calls, so a change made in one test would
    // carry over into the next. Slot 20 is the only name changed successfully below, so it is the
    // only one put back.
    void TearDown() override {
        LayerMask::ResetCollisionMatrix();
        LayerMask::SetLayerName(20, "");
    }
};
}  // namespace

TEST_F(LayersTest, NamesMapBothWays) {
    const std::pair<int, const char*> table[] = {{0, "Default"}, {1, "TransparentFX"}, {2, "IgnoreLayer"},
                                                 {4, "Water"},   {5, "UI"},            {6, "Ladder"},
                                                 {7, "Ground"},  {8, "Pipe"},          {9, "Player"}};
    for (auto [index, name] : table) {
        // Each row is checked in both directions, so an index that shares its name with another
        // slot would fail one of the two lookups.
        EXPECT_EQ(LayerMask::NameToLayer(name), index) << name;
        EXPECT_EQ(LayerMask::LayerToName(index), name);
    }
    EXPECT_EQ(LayerMask::LayerToName(3), "");
    EXPECT_EQ(LayerMask::LayerToName(32), "");
    EXPECT_EQ(LayerMask::LayerToName(-1), "");
}

TEST_F(LayersTest, UnknownNameLogsAndGivesMinusOne) {
    LogCapture log;
    EXPECT_EQ(LayerMask::NameToLayer("Lava"), -1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Invalid layer name: Lava"));
    EXPECT_EQ(LayerMask::NameToLayer(""), -1);
    // Masks skip unknown names.
    EXPECT_EQ(LayerMask::GetMask("Ground", "Lava", "Pipe"), (1 << 7) | (1 << 8));
    // The first entry comes from the direct lookup and the second from GetMask, which reports the
    // name it skips and still keeps the bits of the names around it.
    EXPECT_EQ(log.Count("Invalid layer name: Lava"), 2u);
    EXPECT_EQ(LayerMask::GetMask("Default"), 1);
}

TEST_F(LayersTest, FreeLayersCanBeNamedBuiltInOnesCannot) {
    LogCapture log;
    EXPECT_TRUE(LayerMask::SetLayerName(20, "Hazard"));
    EXPECT_EQ(LayerMask::NameToLayer("Hazard"), 20);
    // Slot 7 already holds Ground. The refusal has to leave that name in place as well as return
    // false, which the next check proves.
    EXPECT_FALSE(LayerMask::SetLayerName(7, "Floor"));
    EXPECT_EQ(LayerMask::LayerToName(7), "Ground");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Layer 7 cannot be renamed (built-in or out of range)"));
}

TEST_F(LayersTest, MatrixIsSymmetricAndBumpsItsVersion) {
    // The version is compared only as larger or equal, so the test does not fix how far one change
    // moves it.
    const uint64_t v = LayerMask::MatrixVersion();
    EXPECT_FALSE(LayerMask::GetIgnoreLayerCollision(6, 9));
    LayerMask::IgnoreLayerCollision(9, 6);
    EXPECT_TRUE(LayerMask::GetIgnoreLayerCollision(6, 9));
    EXPECT_TRUE(LayerMask::GetIgnoreLayerCollision(9, 6));
    EXPECT_FALSE(LayerMask::GetIgnoreLayerCollision(6, 7));
    // A set bit in the mask means that the two layers collide, so ignoring layer 9 clears bit 9 in
    // the mask of layer 6.
    EXPECT_EQ(LayerMask::CollisionMaskOf(6) & (1u << 9), 0u);
    EXPECT_GT(LayerMask::MatrixVersion(), v);
    const uint64_t v2 = LayerMask::MatrixVersion();
    LayerMask::IgnoreLayerCollision(9, 6);  // no change
    EXPECT_EQ(LayerMask::MatrixVersion(), v2);
    // Passing false restores the pair. The arguments are swapped compared with the call that
    // ignored it, so this also covers symmetry when clearing.
    LayerMask::IgnoreLayerCollision(6, 9, false);
    EXPECT_FALSE(LayerMask::GetIgnoreLayerCollision(9, 6));
    LayerMask::IgnoreLayerCollision(3, 3);  // a layer can ignore itself
    EXPECT_TRUE(LayerMask::GetIgnoreLayerCollision(3, 3));
}

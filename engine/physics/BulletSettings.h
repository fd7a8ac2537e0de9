#pragma once
// Bullet's settings shared by the physics world and the raw-Bullet benchmark.
#include <btBulletCollisionCommon.h>

namespace engine::physics {

// Bullet's default pools hold 4096 contact manifolds and 4096 collision algorithms made up
// front (about 4 MB); the whole tower climb holds under 400 manifolds at a time. Past the
// pool, Bullet allocates from the heap, so a busier scene still works.
inline btDefaultCollisionConstructionInfo CollisionPools() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 1024;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
    return info;
}

}  // namespace engine::physics

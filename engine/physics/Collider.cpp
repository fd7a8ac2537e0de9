/*
 * Turns collider fields into Bullet shapes, volumes and boxes for a given world scale. Setters and
 * VisitFields bring values into range, store them and, where the shape depends on them, call
 * ShapeChanged, which tells the current world about colliders that have a data record. CreateShape
 * then reads the stored fields. Shapes are built around their own origin; Center() and LocalBounds
 * carry the offset. Each derived VisitFields runs the base one first and ends with ShapeChanged.
 */
#include "engine/physics/Collider.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/SphereCollider.h"
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <algorithm>
#include <cmath>

namespace engine {

ENGINE_REGISTER_TYPE(Collider);
ENGINE_REGISTER_TYPE(BoxCollider).Base("Collider");
ENGINE_REGISTER_TYPE(SphereCollider).Base("Collider");
ENGINE_REGISTER_TYPE(CapsuleCollider).Base("Collider");
ENGINE_REGISTER_TYPE(MeshCollider).Base("Collider");

// The numbers must match the enum's values. The static lives as long as the process, so the
// returned pointer stays valid.
const EnumInfo* EnumNames<MaterialCombine>::Get() {
    static const EnumInfo info{{{"Average", 0}, {"Minimum", 1}, {"Multiply", 2}, {"Maximum", 3}}};
    return &info;
}

namespace {
// Smallest half size or radius handed to Bullet, so a zero size or zero scale still gives a solid
// shape.
constexpr float kMinSize = 1e-4f;

std::string OwnerName(const Component* c) { return c->gameObject ? c->gameObject->name : std::string("?"); }

// The eight corners of a local box, transformed to world space.
engine::Bounds WorldBoundsOf(const Transform* t, const engine::Bounds& local) {
    // LocalBounds has already applied the scale, so just rotation and position are left to add
    // here.
    const Quaternion r = t->Rotation();
    const Vector3 p = t->Position();
    const Vector3 c = p + r * local.center;
    const glm::mat3 m = glm::mat3_cast(r);
    Vector3 e(0.0f);
    // Each world axis sums the absolute share of the local half sizes, which gives the box around
    // all eight corners without visiting them. Extents (1, 2, 3) turned 90 degrees about Z become
    // (2, 1, 3). glm indexes the column first, so m[j][i] is row i.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) e[i] += std::fabs(m[j][i]) * local.extents[j];
    engine::Bounds b;
    b.center = c;
    b.extents = e;
    return b;
}
}  // namespace

// ---------------------------------------------------------------- Collider

Collider::Collider() {
    // Colliders have no per-frame work; keep them out of the hook loops.
    wantsFrame = wantsLateFrame = wantsPhysicsStep = false;
    receivesContacts = false;
}
Collider::~Collider() = default;

void Collider::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("isTrigger", isTrigger_);
    v("friction", friction_);
    v("bounciness", bounciness_);
    v("frictionCombine", frictionCombine_);
    v("bounceCombine", bounceCombine_);
    // Values written through the visitor bypass the setters, so the same limits are applied again.
    // A changed isTrigger_ reaches the world through the ShapeChanged call at the end of the
    // derived VisitFields.
    friction_ = std::max(0.0f, friction_);
    bounciness_ = std::clamp(bounciness_, 0.0f, 1.0f);
}

void Collider::SetIsTrigger(bool on) {
    if (on == isTrigger_) return;
    isTrigger_ = on;
    ShapeChanged();
}

// Material values are just stored: they don't affect the shape, so no rebuild is asked for.
void Collider::SetFriction(float f) { friction_ = std::max(0.0f, f); }
void Collider::SetBounciness(float b) { bounciness_ = std::clamp(b, 0.0f, 1.0f); }

Rigidbody* Collider::AttachedRigidbody() const {
    // A built collider answers from the body it was built into; no body, or a body without a
    // Rigidbody, gives null.
    if (data && !data->pending) return data->body ? data->body->rb : nullptr;
    // Not built yet: the body it will join, the nearest one up that is in the world.
    const bool inWorld = PhysicsWorld::Current() != nullptr;
    // The walk starts at the collider's own object, so a Rigidbody there wins over one on a
    // parent. While a world exists, a Rigidbody without data is passed over and the search goes on
    // upwards; without a world the nearest one is taken.
    for (const Transform* t = transform; t; t = t->Parent())
        if (auto* rb = t->gameObject->GetComponent<Rigidbody>())
            if (rb->data || !inWorld) return rb;
    return nullptr;
}

engine::Bounds Collider::GetBounds() const {
    // Without a transform the result is a zero-size box at the origin.
    if (!transform) return {};
    return WorldBoundsOf(transform, LocalBounds(transform->LossyScale()));
}

void Collider::InternalEnable() {
    if (auto* w = PhysicsWorld::Current()) w->AddCollider(this);
}

void Collider::InternalDisable() {
    if (auto* w = PhysicsWorld::Current()) w->RemoveCollider(this);
}

void Collider::ShapeChanged() {
    // A collider without a data record has nothing to rebuild; its new fields are read when a
    // shape is created.
    if (data)
        if (auto* w = PhysicsWorld::Current()) w->ColliderChanged(this);
}

// ---------------------------------------------------------------- BoxCollider

void BoxCollider::VisitFields(FieldVisitor& v) {
    Collider::VisitFields(v);
    v("center", center_);
    v("size", size_);
    size_ = glm::abs(size_);
    ShapeChanged();
}

void BoxCollider::SetCenter(const Vector3& c) {
    center_ = c;
    ShapeChanged();
}

void BoxCollider::SetSize(const Vector3& s) {
    size_ = glm::abs(s);
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> BoxCollider::CreateShape(const Vector3& scale) {
    // Size (2, 0, 4) at scale 1 gives half sizes (1, 0.0001, 2), and the margin below drops to
    // 0.00005. The abs makes mirrored (negative) scales work.
    const Vector3 half = glm::max(glm::abs(size_ * scale) * 0.5f, Vector3(kMinSize));
    auto shape = std::make_unique<btBoxShape>(ToBt(half));
    // Bullet keeps the margin inside the given extents; it must not exceed a thin box.
    shape->setMargin(std::min(0.04f, std::min({half.x, half.y, half.z}) * 0.5f));
    return shape;
}

// Uses the true size without the kMinSize floor, so a flat box has volume 0.
float BoxCollider::Volume(const Vector3& scale) const {
    const Vector3 s = glm::abs(size_ * scale);
    return s.x * s.y * s.z;
}

engine::Bounds BoxCollider::LocalBounds(const Vector3& scale) const {
    // A negative scale moves the centre to the other side but leaves the size positive.
    return engine::Bounds(center_ * scale, glm::abs(size_ * scale));
}

// ---------------------------------------------------------------- SphereCollider

void SphereCollider::VisitFields(FieldVisitor& v) {
    Collider::VisitFields(v);
    v("center", center_);
    v("radius", radius_);
    radius_ = std::fabs(radius_);
    ShapeChanged();
}

void SphereCollider::SetCenter(const Vector3& c) {
    center_ = c;
    ShapeChanged();
}

void SphereCollider::SetRadius(float r) {
    radius_ = std::fabs(r);
    ShapeChanged();
}

float SphereCollider::ScaledRadius(const Vector3& scale) const {
    const Vector3 s = glm::abs(scale);
    // A sphere can't be stretched, so the largest axis scale is used: radius 0.5 at scale (1, 3,
    // 2) becomes 1.5.
    return std::max(kMinSize, radius_ * std::max({s.x, s.y, s.z}));
}

std::unique_ptr<btCollisionShape> SphereCollider::CreateShape(const Vector3& scale) {
    return std::make_unique<btSphereShape>(ScaledRadius(scale));
}

float SphereCollider::Volume(const Vector3& scale) const {
    const float r = ScaledRadius(scale);
    return 4.0f / 3.0f * math::Pi * r * r * r;
}

engine::Bounds SphereCollider::LocalBounds(const Vector3& scale) const {
    // Bounds takes a full size, hence the diameter.
    return engine::Bounds(center_ * scale, Vector3(ScaledRadius(scale) * 2.0f));
}

// ---------------------------------------------------------------- CapsuleCollider

void CapsuleCollider::VisitFields(FieldVisitor& v) {
    Collider::VisitFields(v);
    v("center", center_);
    v("radius", radius_);
    v("height", height_);
    v("direction", direction_);
    radius_ = std::fabs(radius_);
    height_ = std::fabs(height_);
    // direction_ is used as a vector index in ScaledSize and LocalBounds, so a bad loaded value
    // has to be replaced before anything reads it.
    if (direction_ < 0 || direction_ > 2) {
        Log::Error("CapsuleCollider on '{}': direction {} is not 0 (X), 1 (Y) or 2 (Z); using Y", OwnerName(this),
                   direction_);
        direction_ = 1;
    }
    ShapeChanged();
}

void CapsuleCollider::SetCenter(const Vector3& c) {
    center_ = c;
    ShapeChanged();
}

void CapsuleCollider::SetRadius(float r) {
    radius_ = std::fabs(r);
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float h) {
    height_ = std::fabs(h);
    ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
    // Unlike loading, a bad axis here leaves the current direction in place.
    if (axis < 0 || axis > 2) {
        Log::Error("CapsuleCollider on '{}': direction {} is not 0 (X), 1 (Y) or 2 (Z)", OwnerName(this), axis);
        return;
    }
    direction_ = axis;
    ShapeChanged();
}

void CapsuleCollider::ScaledSize(const Vector3& scale, float& radius, float& height) const {
    const Vector3 s = glm::abs(scale);
    // Height follows the scale along the axis, radius the larger of the other two; the modulo
    // picks those, 2 and 0 for Y. Radius 0.5 and height 2 along Y at scale (2, 3, 1) give radius 1
    // and height 6.
    const float along = s[direction_];
    const float across = std::max(s[(direction_ + 1) % 3], s[(direction_ + 2) % 3]);
    radius = std::max(kMinSize, radius_ * across);
    // Height is held to at least the diameter, so the cylinder part in CreateShape and Volume
    // can't go negative. With the default sizes, scale (4, 1, 1) gives radius 2 and height 4: a
    // sphere.
    height = std::max(height_ * along, radius * 2.0f);
}

std::unique_ptr<btCollisionShape> CapsuleCollider::CreateShape(const Vector3& scale) {
    float r, h;
    ScaledSize(scale, r, h);
    const float cylinder = h - 2.0f * r;  // Bullet's height excludes the caps
    switch (direction_) {
        case 0: return std::make_unique<btCapsuleShapeX>(r, cylinder);
        case 2: return std::make_unique<btCapsuleShapeZ>(r, cylinder);
        default: return std::make_unique<btCapsuleShape>(r, cylinder);
    }
}

float CapsuleCollider::Volume(const Vector3& scale) const {
    float r, h;
    ScaledSize(scale, r, h);
    // The cylinder between the caps plus two half spheres, which make one whole sphere.
    return math::Pi * r * r * (h - 2 * r) + 4.0f / 3.0f * math::Pi * r * r * r;
}

engine::Bounds CapsuleCollider::LocalBounds(const Vector3& scale) const {
    float r, h;
    ScaledSize(scale, r, h);
    Vector3 size(r * 2.0f);
    size[direction_] = h;
    return engine::Bounds(center_ * scale, size);
}

// ---------------------------------------------------------------- MeshCollider

MeshCollider::MeshCollider() = default;
// Defined here because destroying the unique_ptr members needs the complete Bullet types, which
// the header just forward declares. Members go in reverse order: bvh_ first, then triangles_, then
// the packed arrays they read.
MeshCollider::~MeshCollider() = default;

void MeshCollider::VisitFields(FieldVisitor& v) {
    Collider::VisitFields(v);
    v("vertices", vertices_);
    v("indices", indices_);
    Validate();
    ShapeChanged();
}

bool MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<int> indices) {
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    const bool ok = Validate();
    // Called for a rejected mesh too, so the world doesn't go on with the old shape; CreateShape
    // returns null until a good mesh is set.
    ShapeChanged();
    return ok;
}

bool MeshCollider::Validate() {
    // The built mesh stays until the world asks for the new shape: a shape made from it
    // may still be in the world until then.
    meshDirty_ = true;
    valid_ = false;
    // Two empty lists are a legal way to clear the mesh: the result is true, but valid_ stays
    // false and no shape is made.
    if (indices_.empty() && vertices_.empty()) return true;  // no mesh yet
    if (indices_.size() % 3 != 0) {
        Log::Error("MeshCollider on '{}': {} indices is not a whole number of triangles", OwnerName(this), indices_.size());
        return false;
    }
    // Bullet doesn't check indices against the vertex count, so a bad one would make it read
    // outside the packed array. The first bad index ends the check.
    for (size_t i = 0; i < indices_.size(); ++i)
        if (indices_[i] < 0 || indices_[i] >= static_cast<int>(vertices_.size())) {
            Log::Error("MeshCollider on '{}': index {} at position {} is out of range ({} vertices)", OwnerName(this),
                       indices_[i], i, vertices_.size());
            return false;
        }
    // Vertices without indices pass as well, yet leave nothing to collide with.
    valid_ = !indices_.empty();
    return true;
}

std::unique_ptr<btCollisionShape> MeshCollider::CreateShape(const Vector3& scale) {
    if (!valid_) {
        Log::Warning("MeshCollider on '{}' has no triangles; it collides with nothing", OwnerName(this));
        return nullptr;
    }
    // Refilling the packed arrays and replacing bvh_ takes away what earlier scaled shapes point
    // to, so those must be out of use before a changed mesh gets here. An unchanged mesh skips
    // this costly step.
    if (!bvh_ || meshDirty_) {
        meshDirty_ = false;
        packedIndices_ = indices_;
        packedVertices_.resize(vertices_.size() * 3);
        for (size_t i = 0; i < vertices_.size(); ++i) {
            packedVertices_[i * 3 + 0] = vertices_[i].x;
            packedVertices_[i * 3 + 1] = vertices_[i].y;
            packedVertices_[i * 3 + 2] = vertices_[i].z;
        }
        // The array keeps these pointers instead of copying, so both packed vectors must stay
        // unchanged while it is in use. Strides are in bytes.
        triangles_ = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(packedIndices_.size() / 3), packedIndices_.data(), static_cast<int>(3 * sizeof(int)),
            static_cast<int>(vertices_.size()), packedVertices_.data(), static_cast<int>(3 * sizeof(float)));
        bvh_ = std::make_unique<btBvhTriangleMeshShape>(triangles_.get(), true);
    }
    // Just this thin scaling wrapper is new for each call. It borrows bvh_, so the collider must
    // outlive it.
    return std::make_unique<btScaledBvhTriangleMeshShape>(bvh_.get(), ToBt(scale));
}

// The bounding box stands in for the mesh's volume; the floor keeps a flat mesh, such as a floor
// plane, above zero.
float MeshCollider::Volume(const Vector3& scale) const {
    const Vector3 s = LocalBounds(scale).Size();
    return std::max(kMinSize, s.x * s.y * s.z);
}

engine::Bounds MeshCollider::LocalBounds(const Vector3& scale) const {
    if (vertices_.empty()) return {};
    // Starting from the first vertex keeps the origin out of the box unless the mesh reaches it.
    // Scaling before the comparison keeps min and max right for negative scales.
    Vector3 mn = vertices_[0] * scale, mx = mn;
    for (const Vector3& v : vertices_) {
        mn = glm::min(mn, v * scale);
        mx = glm::max(mx, v * scale);
    }
    engine::Bounds b;
    b.SetMinMax(mn, mx);
    return b;
}

}  // namespace engine

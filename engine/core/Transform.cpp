/*
 * Keeps each transform's local pose as the source and derives the world pose from it on demand.
 * Pose setters end in Invalidate, which marks the whole subtree dirty and queues the watched
 * transforms in it; UpdateWorld recomputes only when a reader asks, bringing the ancestors up to
 * date first. World setters turn a world pose into a local one through the parent. The change
 * lists are static, one for each watcher, and shared by all transforms. SetParent also moves the
 * subtree into the new parent's scene.
 */
#include "engine/core/Transform.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include <algorithm>

namespace engine {

Transform::Transform() { name = "Transform"; }

namespace {
std::vector<Transform*>& ChangeList(int w) {
    static std::vector<Transform*> lists[Transform::WatcherCount];
    return lists[w];
}
}  // namespace

// The change lists hold raw pointers, so a transform that is still queued must leave them here, or
// TakeChanged would write through a dangling pointer.
Transform::~Transform() {
    for (int w = 0; w < WatcherCount; ++w)
        if ((queuedMask_ >> w) & 1u) std::erase(ChangeList(w), this);
}

// Switching a watch off does not remove an entry already queued; it stays until TakeChanged.
void Transform::Watch(Watcher w, bool on) {
    const uint8_t bit = static_cast<uint8_t>(1u << w);
    if (on) watchMask_ |= bit;
    else watchMask_ &= static_cast<uint8_t>(~bit);
}

const std::vector<Transform*>& Transform::Changed(Watcher w) { return ChangeList(w); }

void Transform::TakeChanged(Watcher w, std::vector<Transform*>& into) {
    auto& list = ChangeList(w);
    const uint8_t keep = static_cast<uint8_t>(~(1u << w));
    // Clearing the queued bit lets the next change queue the transform again. The swap below hands
    // the entries over without copying, and whatever `into` held before is dropped.
    for (Transform* t : list) t->queuedMask_ &= keep;
    into.swap(list);
    list.clear();
}

void Transform::VisitFields(FieldVisitor& v) {
    v("localPosition", localPosition_);
    v("localRotation", localRotation_);
    v("localScale", localScale_);
    // The visitor may have written the fields, so the cached world pose counts as stale.
    Invalidate();
}

void Transform::Invalidate() {
    dirty_ = true;
    hasChanged = true;
    ++worldVersion_;
    // `fresh` keeps the watchers that have no entry for this transform yet. With watchMask_ 3 and
    // queuedMask_ 1 it is 2, so only list 1 gets a new entry.
    if (const uint8_t fresh = watchMask_ & ~queuedMask_) {
        queuedMask_ |= fresh;
        for (int w = 0; w < WatcherCount; ++w)
            if ((fresh >> w) & 1u) ChangeList(w).push_back(this);
    }
    // The walk does not stop at children that are already dirty: their version must still rise,
    // and a watcher may have been added since.
    for (Transform* c : children_) c->Invalidate();
}

void Transform::UpdateWorld() const {
    if (!dirty_) return;
    Matrix4x4 local = glm::translate(Matrix4x4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                      glm::scale(Matrix4x4(1.0f), localScale_);
    if (parent_) {
        parent_->UpdateWorld();
        world_ = parent_->world_ * local;
        // Rotation is cached apart from the matrix, because with scaled parents the matrix also
        // carries scale and shear.
        worldRotation_ = glm::normalize(parent_->worldRotation_ * localRotation_);
    } else {
        world_ = local;
        worldRotation_ = localRotation_;
    }
    dirty_ = false;
}

void Transform::SetLocalPosition(const Vector3& p) {
    localPosition_ = p;
    Invalidate();
}
void Transform::SetLocalRotation(const Quaternion& q) {
    localRotation_ = glm::normalize(q);
    Invalidate();
}
void Transform::SetLocalScale(const Vector3& s) {
    localScale_ = s;
    Invalidate();
}

const Matrix4x4& Transform::LocalToWorldMatrix() const {
    UpdateWorld();
    return world_;
}
Matrix4x4 Transform::WorldToLocalMatrix() const { return glm::inverse(LocalToWorldMatrix()); }

Vector3 Transform::Position() const {
    UpdateWorld();
    return Vector3(world_[3]);
}
Quaternion Transform::Rotation() const {
    UpdateWorld();
    return worldRotation_;
}
// Multiplies the scales axis by axis and ignores rotation, so under a rotated, unevenly scaled
// parent the result is an approximation.
Vector3 Transform::LossyScale() const {
    Vector3 s = localScale_;
    for (const Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
    return s;
}

void Transform::SetPosition(const Vector3& p) {
    if (parent_) localPosition_ = Vector3(parent_->WorldToLocalMatrix() * Vector4(p, 1.0f));
    else localPosition_ = p;
    Invalidate();
}
void Transform::SetRotation(const Quaternion& q) {
    if (parent_) localRotation_ = glm::normalize(glm::inverse(parent_->Rotation()) * q);
    else localRotation_ = glm::normalize(q);
    Invalidate();
}
void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    SetPosition(p);
    SetRotation(q);
}

Vector3 Transform::TransformPoint(const Vector3& p) const { return Vector3(LocalToWorldMatrix() * Vector4(p, 1.0f)); }
Vector3 Transform::InverseTransformPoint(const Vector3& p) const { return Vector3(WorldToLocalMatrix() * Vector4(p, 1.0f)); }
// With w = 0 the translation drops out but scale still applies, unlike TransformDirection, which
// only rotates.
Vector3 Transform::TransformVector(const Vector3& v) const { return Vector3(LocalToWorldMatrix() * Vector4(v, 0.0f)); }

void Transform::LookAt(const Vector3& target, const Vector3& up) {
    Vector3 d = target - Position();
    if (glm::length(d) < 1e-6f) return;
    SetRotation(math::LookRotation(d, up));
}

void Transform::Translate(const Vector3& d, Space space) {
    if (space == Space::World) SetPosition(Position() + d);
    else SetPosition(Position() + TransformDirection(d));
}

void Transform::Rotate(const Vector3& eulerDeg, Space space) {
    Quaternion r = math::Euler(eulerDeg);
    // Multiplying on the right turns about the transform's own axes, on the left about the world
    // axes.
    if (space == Space::Self) SetLocalRotation(localRotation_ * r);
    else SetRotation(r * Rotation());
}

Transform* Transform::Root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

// A transform counts as a child of itself, which is how SetParent also refuses to make it its own
// parent.
bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == ancestor) return true;
    return false;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    if (parent && parent->IsChildOf(this)) return;  // would make a cycle
    GameObject::NoteHierarchyChange();
    // The world pose must be read before parent_ changes, since it is computed through the old
    // parent.
    Vector3 wp = Position();
    Quaternion wr = Rotation();
    Vector3 ws = LossyScale();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (worldPositionStays) {
        if (parent_) {
            localPosition_ = Vector3(parent_->WorldToLocalMatrix() * Vector4(wp, 1.0f));
            localRotation_ = glm::normalize(glm::inverse(parent_->Rotation()) * wr);
            Vector3 ps = parent_->LossyScale();
            // A zero parent scale cannot be divided out, so that axis takes the world scale as it
            // is. World (4, 3, 5) under parent (2, 1, 0) gives local (2, 3, 5).
            localScale_ = Vector3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                                  ps.z != 0 ? ws.z / ps.z : ws.z);
        } else {
            localPosition_ = wp;
            localRotation_ = wr;
            localScale_ = ws;
        }
    }
    Invalidate();
    // An object lives in its parent's scene.
    if (parent_ && gameObject && parent_->gameObject && parent_->gameObject->GetScene() != gameObject->GetScene()) {
        Scene* target = parent_->gameObject->GetScene();
        std::vector<GameObject*> subtree;
        std::vector<Transform*> stack{this};
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            subtree.push_back(t->gameObject);
            for (Transform* c : t->children_) stack.push_back(c);
        }
        // Each object is owned separately by its scene, so the whole subtree has to move, not only
        // its top.
        for (GameObject* g : subtree)
            if (Scene* from = g->GetScene())
                if (auto owned = from->Release(g)) target->Adopt(std::move(owned));
    }
    if (gameObject && Engine::HasCurrent()) Engine::Current().ActivationChanged(gameObject);
}

Transform* Transform::GetChild(int i) const {
    if (i < 0 || i >= static_cast<int>(children_.size())) return nullptr;
    return children_[i];
}

// Each part picks the first direct child of that name. A path such as "Arm/" ends in an empty
// part, which gives null unless a child has an empty name.
Transform* Transform::Find(const std::string& path) const {
    const Transform* cur = this;
    size_t start = 0;
    while (cur && start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->gameObject && c->gameObject->name == part) { next = c; break; }
        cur = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<Transform*>(cur == this ? nullptr : cur);
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    // Clamped after the removal, so the largest index means last place: among 3 siblings, 9
    // becomes 2.
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
}

}  // namespace engine

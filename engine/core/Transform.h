#pragma once
// Transform: position, rotation and scale of a game object, relative to its parent.
// World values are cached and recomputed when the transform or an ancestor changes.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include <string>
#include <vector>

namespace engine {

enum class Space { World, Self };

class Transform final : public Component {
public:
    Transform();
    const char* TypeName() const override { return "Transform"; }
    void VisitFields(FieldVisitor& v) override;

    Vector3 LocalPosition() const { return localPosition_; }
    Quaternion LocalRotation() const { return localRotation_; }
    Vector3 LocalScale() const { return localScale_; }
    Vector3 LocalEulerAngles() const { return math::ToEuler(localRotation_); }
    void SetLocalPosition(const Vector3& p);
    void SetLocalRotation(const Quaternion& q);
    void SetLocalScale(const Vector3& s);
    void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(math::Euler(e)); }

    Vector3 Position() const;
    Quaternion Rotation() const;
    Vector3 EulerAngles() const { return math::ToEuler(Rotation()); }
    Vector3 LossyScale() const;
    void SetPosition(const Vector3& p);
    void SetRotation(const Quaternion& q);
    void SetEulerAngles(const Vector3& e) { SetRotation(math::Euler(e)); }
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q);

    Vector3 Forward() const { return Rotation() * Vector3(0, 0, 1); }
    Vector3 Right() const { return Rotation() * Vector3(1, 0, 0); }
    Vector3 Up() const { return Rotation() * Vector3(0, 1, 0); }
    void SetForward(const Vector3& f) { SetRotation(math::LookRotation(f)); }

    const Matrix4x4& LocalToWorldMatrix() const;
    Matrix4x4 WorldToLocalMatrix() const;
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const { return Rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return glm::inverse(Rotation()) * d; }
    Vector3 TransformVector(const Vector3& v) const;

    void LookAt(const Vector3& target, const Vector3& up = Vector3(0, 1, 0));
    void LookAt(const Transform* target, const Vector3& up = Vector3(0, 1, 0)) {
        if (target) LookAt(target->Position(), up);
    }
    void Translate(const Vector3& d, Space space = Space::Self);
    void Rotate(const Vector3& eulerDeg, Space space = Space::Self);

    Transform* Parent() const { return parent_; }
    Transform* Root();
    // Re-parents; with worldPositionStays the world pose is kept. A cycle is refused.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int ChildCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int i) const;
    const std::vector<Transform*>& Children() const { return children_; }
    // Finds a descendant by a '/'-separated path of names ("Arm/Hand").
    Transform* Find(const std::string& path) const;
    bool IsChildOf(const Transform* ancestor) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);

    // Bumped whenever the world pose of this transform changes (own or an ancestor's edit).
    uint64_t WorldVersion() const { return worldVersion_; }
    bool hasChanged = false;

    // Change watch, for systems that must hear of world-pose changes of a few transforms
    // without polling every one: while watcher `w` watches this transform, a change of its
    // world pose (own edit, an ancestor's, a re-parent) puts it once on Changed(w).
    enum Watcher { PhysicsWatcher = 0, RenderWatcher = 1, WatcherCount = 2 };
    void Watch(Watcher w, bool on);
    bool Watched(Watcher w) const { return (watchMask_ >> w) & 1u; }
    // Transforms changed since the watcher last took its list; it clears the list with
    // TakeChanged, which also re-arms them.
    static const std::vector<Transform*>& Changed(Watcher w);
    static void TakeChanged(Watcher w, std::vector<Transform*>& into);
    ~Transform() override;

private:
    void Invalidate();
    void UpdateWorld() const;

    Vector3 localPosition_{0.0f};
    Quaternion localRotation_{1, 0, 0, 0};
    Vector3 localScale_{1.0f};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;

    mutable Matrix4x4 world_{1.0f};
    mutable Quaternion worldRotation_{1, 0, 0, 0};
    mutable bool dirty_ = true;
    uint64_t worldVersion_ = 1;
    uint8_t watchMask_ = 0, queuedMask_ = 0;
};

}  // namespace engine

#pragma once
// Component: a part attached to a game object. Behaviour adds the enabled flag and the
// engine hooks. Components are owned by their game object.
#include "engine/core/Fields.h"
#include "engine/core/Object.h"
#include <vector>

namespace engine {

class GameObject;
class Transform;
class Behaviour;

// Put in the class body of every concrete component or asset type: gives its type name.
#define ENGINE_COMPONENT(T)                                   \
public:                                                       \
    static constexpr const char* StaticTypeName = #T;         \
    const char* TypeName() const override { return #T; }      \
                                                              \
private:

class Component : public Object {
public:
    GameObject* gameObject = nullptr;  // set when attached; lives as long as this component
    Transform* transform = nullptr;

    // The registered type name ("Rigidbody", "SpikeControls"); set by the factory.
    virtual const char* TypeName() const;
    virtual void VisitFields(FieldVisitor&) {}

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;
    template <class T> std::vector<T*> GetComponents() const;

    bool CompareTag(const std::string& tag) const;

    // Engine-internal lifecycle, overridden by engine components (colliders, cameras, ...)
    // to register with their system. Game behaviours use the Behaviour hooks instead.
    virtual void InternalCreate() {}
    virtual void InternalEnable() {}
    virtual void InternalDisable() {}
    virtual void InternalDestroy() {}
    // Behaviours that can be switched off (and so gate the hooks) answer with their flag.
    virtual bool IsEnabledFlag() const { return true; }

    // This component as a Behaviour, null for other components: dispatch code asks this
    // instead of a dynamic_cast.
    Behaviour* AsBehaviour() const { return asBehaviour_; }

    bool created = false;   // creation hook has run
    bool running = false;   // enable hook has run and disable has not

protected:
    friend class GameObject;
    friend class Engine;
    Behaviour* asBehaviour_ = nullptr;
};

}  // namespace engine

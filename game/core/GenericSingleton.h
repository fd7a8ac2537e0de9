#pragma once
// Base of every scene-wide manager: one live instance per class, reached through the
// static slot `_instance`. The slot reads empty once the manager's object is destroyed.
#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

namespace game {

template <class T>
class GenericSingleton : public engine::Behaviour {
public:
    // The holder object survives loads of other scenes.
    bool dontDestroyOnLoad = false;

    // The live manager, or null.
    static T* Instance() { return _instance.Get(); }
    static bool HasInstance() { return static_cast<bool>(_instance); }

    void VisitFields(engine::FieldVisitor& v) override {
        engine::Behaviour::VisitFields(v);
        v("dontDestroyOnLoad", dontDestroyOnLoad);
    }

    // Derived managers with creation steps of their own call this first.
    void OnCreate() override {
        T* self = static_cast<T*>(this);
        if (!_instance) {
            _instance = engine::Ref<T>(self);
            if (dontDestroyOnLoad) engine::Engine::Current().DontDestroyOnLoad(gameObject);
        } else if (_instance.Get() != self) {
            // Takes effect at the end of the frame: the duplicate's own creation steps still run.
            engine::Object::Destroy(gameObject);
        }
    }

protected:
    static inline engine::Ref<T> _instance;
};

}  // namespace game

#pragma once
// Base of everything the engine owns by identity: game objects, components and assets.
// Every object has a slot in a registry with a generation counter, which is what lets a
// Ref<T> tell that its target is gone.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::string name;

    uint32_t InstanceId() const { return id_; }
    // False once Destroy() was asked for (the object still exists until the end of the frame).
    bool IsAlive() const { return alive_; }

    // Destroys a game object or a component at the end of the current frame.
    static void Destroy(Object* obj);
    // Destroys now; hooks run before this returns.
    static void DestroyImmediate(Object* obj);

    // Registry internals, used by Ref<T>.
    uint32_t RegistrySlot() const { return slot_; }
    uint32_t RegistryGeneration() const { return generation_; }
    static bool IsSlotCurrent(uint32_t slot, uint32_t generation);

protected:
    friend class GameObject;
    friend class Engine;
    bool alive_ = true;

private:
    uint32_t id_;
    uint32_t slot_;
    uint32_t generation_;
};

}  // namespace engine

#pragma once
// Ref<T>: a handle to an engine object that tests false once the object is destroyed.
// Every pointer held beyond one call to an object the engine may destroy is a Ref.
#include "engine/core/Object.h"
#include <type_traits>

namespace engine {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { Reset(p); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : ptr_(o.RawUnchecked()), slot_(o.Slot()), gen_(o.Generation()) {}

    void Reset(T* p = nullptr) {
        ptr_ = p;
        if (p) {
            const Object* o = p;
            slot_ = o->RegistrySlot();
            gen_ = o->RegistryGeneration();
        } else {
            slot_ = gen_ = 0;
        }
    }

    T* Get() const { return (ptr_ && Object::IsSlotCurrent(slot_, gen_)) ? ptr_ : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }

    template <class U>
    Ref<U> As() const { return Ref<U>(dynamic_cast<U*>(Get())); }

    T* RawUnchecked() const { return ptr_; }
    uint32_t Slot() const { return slot_; }
    uint32_t Generation() const { return gen_; }

private:
    T* ptr_ = nullptr;
    uint32_t slot_ = 0;
    uint32_t gen_ = 0;
};

}  // namespace engine

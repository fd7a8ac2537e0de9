/*
 * Hands out and recycles the registry slots behind object identity, and passes destroy requests on
 * to the engine. Construction takes a freed slot or appends one and copies its generation, which
 * destruction then raises.
 */
#include "engine/core/Object.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace engine {

namespace {
struct Slot {
    uint32_t generation = 1;
    bool used = false;
};
struct Registry {
    std::vector<Slot> slots{Slot{}};  // slot 0 is never used
    std::vector<uint32_t> freeList;
    uint32_t nextId = 1;
};
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

Object::Object() {
    Registry& r = registry();
    // Ids keep counting up, while slots are reused.
    id_ = r.nextId++;
    if (!r.freeList.empty()) {
        slot_ = r.freeList.back();
        r.freeList.pop_back();
    } else {
        slot_ = static_cast<uint32_t>(r.slots.size());
        r.slots.push_back(Slot{});
    }
    r.slots[slot_].used = true;
    generation_ = r.slots[slot_].generation;
}

Object::~Object() {
    Registry& r = registry();
    r.slots[slot_].used = false;
    // If slot 5 is released at generation 1 it moves to 2, so a handle holding (5, 1) fails
    // IsSlotCurrent even after a new object takes the slot.
    r.slots[slot_].generation++;
    r.freeList.push_back(slot_);
}

bool Object::IsSlotCurrent(uint32_t slot, uint32_t generation) {
    const Registry& r = registry();
    return slot < r.slots.size() && r.slots[slot].used && r.slots[slot].generation == generation;
}

void Object::Destroy(Object* obj) {
    if (!obj) return;
    Engine::Current().QueueDestroy(obj);
}

void Object::DestroyImmediate(Object* obj) {
    if (!obj) return;
    Engine::Current().DestroyNow(obj);
}

}  // namespace engine

#pragma once
// Event<Args...>: a list of subscribers called in order.
// - Delegates of (object, member function) have identity: Remove takes out one matching
//   entry; adding the same delegate twice makes it run twice.
// - Lambdas are added with a token, removed by that token.
// - Invoke runs over a snapshot, so subscribers may add or remove during a call, and
//   skips subscribers whose owner object has been destroyed.
// - Scene files fill the same list with persistent listeners (named methods).
#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include <functional>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
class Event : public PersistentListeners {
public:
    using Token = uint64_t;

    // Member delegate: obj->*m(args...).
    template <class T>
    void Add(T* obj, void (T::*m)(Args...)) {
        Entry e;
        e.owner = Ref<Object>(static_cast<Object*>(obj));
        e.hasOwner = true;
        e.key = KeyOf(m);
        e.fn = [obj, m](Args... a) { (obj->*m)(a...); };
        entries_.push_back(std::move(e));
    }
    // Removes one matching member delegate (the last added); false when none matched.
    template <class T>
    bool Remove(T* obj, void (T::*m)(Args...)) {
        MethodKey k = KeyOf(m);
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
            if (it->hasOwner && it->owner.RawUnchecked() == static_cast<Object*>(obj) && it->key == k) {
                entries_.erase(std::next(it).base());
                return true;
            }
        return false;
    }
    // Lambda subscriber; `owner`, when given, ends it with the owner's life.
    Token AddListener(std::function<void(Args...)> fn, Object* owner = nullptr) {
        Entry e;
        e.token = ++nextToken_;
        e.fn = std::move(fn);
        if (owner) {
            e.owner = Ref<Object>(owner);
            e.hasOwner = true;
        }
        entries_.push_back(std::move(e));
        return nextToken_;
    }
    bool RemoveListener(Token t) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->token == t) {
                entries_.erase(it);
                return true;
            }
        return false;
    }
    // Removes run-time subscribers; listeners wired in the scene stay.
    void RemoveAllListeners() {
        std::vector<Entry> keep;
        for (auto& e : entries_)
            if (e.persistent) keep.push_back(std::move(e));
        entries_.swap(keep);
    }
    void Clear() { entries_.clear(); }

    void Invoke(Args... args) const {
        if (entries_.empty()) return;
        std::vector<Entry> snapshot = entries_;
        for (auto& e : snapshot) {
            if (e.hasOwner && !e.owner) continue;
            e.fn(args...);
        }
    }
    void operator()(Args... args) const { Invoke(args...); }

    bool HasSubscribers() const { return !entries_.empty(); }
    size_t Count() const { return entries_.size(); }
    explicit operator bool() const { return HasSubscribers(); }

    // PersistentListeners
    void AddPersistent(Object* owner, std::function<void()> call) override {
        Entry e;
        e.persistent = true;
        if (owner) {
            e.owner = Ref<Object>(owner);
            e.hasOwner = true;
        }
        e.fn = [call](Args...) { call(); };
        entries_.push_back(std::move(e));
    }
    void ClearPersistent() override {
        std::vector<Entry> keep;
        for (auto& e : entries_)
            if (!e.persistent) keep.push_back(std::move(e));
        entries_.swap(keep);
    }

private:
    template <class T>
    static MethodKey KeyOf(void (T::*m)(Args...)) {
        static_assert(sizeof(m) <= sizeof(MethodKey::bytes));
        MethodKey k;
        std::memcpy(k.bytes, &m, sizeof m);
        k.type = &typeid(m);
        return k;
    }
    struct Entry {
        Ref<Object> owner;
        bool hasOwner = false;
        bool persistent = false;
        MethodKey key;
        Token token = 0;
        std::function<void(Args...)> fn;
    };
    std::vector<Entry> entries_;
    Token nextToken_ = 0;
};

}  // namespace engine

#pragma once
// Serialized fields. A component, data asset or plain struct lists its fields once in
// VisitFields(FieldVisitor&); scene files, prefabs, clones and data assets all go
// through that one list, so a file names a field exactly as the code does.
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Math.h"
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace engine {

class GameObject;
class Component;
class Asset;
class FieldVisitor;

// Names of an enum's values, for files that write them as text. Specialise
// EnumNames<E> with a static `const EnumInfo& Get()` to give them.
struct EnumInfo {
    std::vector<std::pair<std::string, int>> values;
    const char* NameOf(int v) const {
        for (auto& [n, x] : values)
            if (x == v) return n.c_str();
        return nullptr;
    }
    bool ValueOf(const std::string& n, int& out) const {
        for (auto& [s, x] : values)
            if (s == n) { out = x; return true; }
        return false;
    }
};
template <class E>
struct EnumNames {
    static const EnumInfo* Get() { return nullptr; }
};

enum class RefKind { GameObject, Component, Asset };

// A reference field seen without its static type.
struct RefSlot {
    RefKind kind;
    const char* typeName;                        // for messages
    std::function<Object*()> get;
    std::function<bool(Object*)> set;            // false when the object has the wrong type
    std::function<Object*(GameObject*)> findOn;  // component of the right type on an object
};

struct ArrayAccess {
    std::function<size_t()> size;
    std::function<void(size_t)> resize;
    std::function<void(size_t, FieldVisitor&)> element;  // visits element i under the name "[i]"
};

struct StructAccess {
    const char* typeName;
    std::function<void(FieldVisitor&)> visit;
};

// How a file described one persistent call, kept beside the list so that writers and
// clones can reproduce it.
struct PersistentCall {
    Ref<Object> target;  // the component (or game object) called
    std::string type;    // registered type the method was found on
    std::string method;
    std::string arg;     // the constant argument as text, when hasArg
    bool hasArg = false;
};

// A listener list filled from a scene file: each entry calls a named method on an object.
class PersistentListeners {
public:
    virtual ~PersistentListeners() = default;
    // Adds a call of `call` owned by `owner` (skipped once the owner is destroyed).
    virtual void AddPersistent(Object* owner, std::function<void()> call) = 0;
    virtual void ClearPersistent() = 0;
    // The calls added from files, in order; readers keep it in step with the list.
    std::vector<PersistentCall> persistentCalls;
};

template <class T, class = void>
struct HasVisitFields : std::false_type {};
template <class T>
struct HasVisitFields<T, std::void_t<decltype(std::declval<T&>().VisitFields(std::declval<FieldVisitor&>()))>>
    : std::true_type {};

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
    using Element = T;
};

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;

    virtual void Value(const char* name, bool& v) = 0;
    virtual void Value(const char* name, int& v) = 0;
    virtual void Value(const char* name, float& v) = 0;
    virtual void Value(const char* name, double& v) = 0;
    virtual void Value(const char* name, std::string& v) = 0;
    virtual void Value(const char* name, Vector2& v) = 0;
    virtual void Value(const char* name, Vector3& v) = 0;
    virtual void Value(const char* name, Vector4& v) = 0;
    virtual void Value(const char* name, Quaternion& v) = 0;  // written as Euler degrees
    virtual void Value(const char* name, Color& v) = 0;
    virtual void Enum(const char* name, int& v, const EnumInfo* names) = 0;
    virtual void Reference(const char* name, RefSlot& slot) = 0;
    virtual void Array(const char* name, ArrayAccess& array) = 0;
    virtual void Struct(const char* name, StructAccess& s) = 0;
    virtual void Listeners(const char* name, PersistentListeners& list) = 0;

    template <class T>
    void operator()(const char* name, T& v);
};

// A visitor that passes over every field: derive from it and override only what you look at.
class SkippingFieldVisitor : public FieldVisitor {
public:
    void Value(const char*, bool&) override {}
    void Value(const char*, int&) override {}
    void Value(const char*, float&) override {}
    void Value(const char*, double&) override {}
    void Value(const char*, std::string&) override {}
    void Value(const char*, Vector2&) override {}
    void Value(const char*, Vector3&) override {}
    void Value(const char*, Vector4&) override {}
    void Value(const char*, Quaternion&) override {}
    void Value(const char*, Color&) override {}
    void Enum(const char*, int&, const EnumInfo*) override {}
    void Reference(const char*, RefSlot&) override {}
    void Array(const char*, ArrayAccess&) override {}
    void Struct(const char*, StructAccess&) override {}
    void Listeners(const char*, PersistentListeners&) override {}
};

// The first component of `g` that `isType` accepts (defined with GameObject; it takes no
// template, so every user of reference fields links without seeing GameObject).
Object* FindComponentMatching(GameObject* g, bool (*isType)(const Object*));

template <class U>
RefSlot MakeRefSlot(Ref<U>& r) {
    RefSlot s;
    if constexpr (std::is_base_of_v<Asset, U>) s.kind = RefKind::Asset;
    else if constexpr (std::is_same_v<GameObject, U>) s.kind = RefKind::GameObject;
    else s.kind = RefKind::Component;
    s.typeName = typeid(U).name();
    s.get = [&r]() -> Object* { return r.Get(); };
    s.set = [&r](Object* o) -> bool {
        if (!o) { r.Reset(); return true; }
        U* u = dynamic_cast<U*>(o);
        if (!u) return false;
        r.Reset(u);
        return true;
    };
    if constexpr (std::is_base_of_v<Component, U>) {
        s.findOn = [](GameObject* g) -> Object* {
            return FindComponentMatching(g, [](const Object* o) { return dynamic_cast<const U*>(o) != nullptr; });
        };
    }
    return s;
}

template <class T>
void FieldVisitor::operator()(const char* name, T& v) {
    if constexpr (std::is_enum_v<T>) {
        int i = static_cast<int>(v);
        Enum(name, i, EnumNames<T>::Get());
        v = static_cast<T>(i);
    } else if constexpr (IsRef<T>::value) {
        RefSlot s = MakeRefSlot(v);
        Reference(name, s);
    } else if constexpr (IsVector<T>::value) {
        using E = typename IsVector<T>::Element;
        static_assert(!std::is_same_v<E, bool>, "use std::vector<int> for flag lists");
        ArrayAccess a;
        a.size = [&v]() { return v.size(); };
        a.resize = [&v](size_t n) { v.resize(n); };
        a.element = [&v](size_t i, FieldVisitor& fv) { fv("", v[i]); };
        Array(name, a);
    } else if constexpr (std::is_base_of_v<PersistentListeners, T>) {
        Listeners(name, v);
    } else if constexpr (HasVisitFields<T>::value) {
        StructAccess s{typeid(T).name(), [&v](FieldVisitor& fv) { v.VisitFields(fv); }};
        Struct(name, s);
    } else if constexpr (std::is_same_v<T, long> || std::is_same_v<T, unsigned> || std::is_same_v<T, int64_t>) {
        int i = static_cast<int>(v);
        Value(name, i);
        v = static_cast<T>(i);
    } else {
        Value(name, v);
    }
}

}  // namespace engine

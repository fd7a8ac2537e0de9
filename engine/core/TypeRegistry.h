#pragma once
// Factories for components and data assets by type name, so files can name them, and
// methods by name, so scene-wired listeners (a button's click, a spawn event) can call them.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {

class Component;
class Asset;
class Object;

struct NamedMethod {
    // Calls the method on `target` with an optional constant argument from the file.
    // Kinds: "" (no argument), "bool", "int", "float", "string".
    std::string argKind;
    std::function<void(Object* target, const std::string& arg)> call;
};

struct TypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> makeComponent;  // components
    std::function<std::unique_ptr<Asset>()> makeAsset;          // data assets
    std::function<bool(const Object*)> isInstance;
    std::map<std::string, NamedMethod> methods;
    std::vector<std::string> bases;  // registered base types, nearest first
};

class TypeRegistry {
public:
    static TypeRegistry& Get();
    TypeInfo& Add(const std::string& name);
    const TypeInfo* Find(const std::string& name) const;
    // Finds a method by name on the type or its registered bases.
    const NamedMethod* FindMethod(const std::string& type, const std::string& method) const;
    std::vector<std::string> Names() const;

private:
    std::map<std::string, TypeInfo> types_;
};

// Registration helper: ENGINE_REGISTER_COMPONENT(MyType) at namespace scope in the .cpp,
// optionally followed by .Method("Name", &MyType::Name) calls through RegisterType<T>().
template <class T>
class TypeRegistration {
public:
    explicit TypeRegistration(const char* name) : info_(&TypeRegistry::Get().Add(name)) {
        info_->isInstance = [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; };
        if constexpr (std::is_base_of_v<Component, T> && !std::is_abstract_v<T> && std::is_default_constructible_v<T>)
            info_->makeComponent = [] { return std::unique_ptr<Component>(new T()); };
        if constexpr (std::is_base_of_v<Asset, T> && !std::is_abstract_v<T> && std::is_default_constructible_v<T>)
            info_->makeAsset = [] { return std::unique_ptr<Asset>(new T()); };
    }
    TypeRegistration& Base(const char* baseName) {
        info_->bases.push_back(baseName);
        return *this;
    }
    TypeRegistration& Method(const char* name, void (T::*m)()) {
        info_->methods[name] = NamedMethod{"", [m](Object* o, const std::string&) {
                                               if (auto* t = dynamic_cast<T*>(o)) (t->*m)();
                                           }};
        return *this;
    }
    TypeRegistration& Method(const char* name, void (T::*m)(bool)) {
        info_->methods[name] = NamedMethod{"bool", [m](Object* o, const std::string& a) {
                                               if (auto* t = dynamic_cast<T*>(o)) (t->*m)(a == "true" || a == "1");
                                           }};
        return *this;
    }
    TypeRegistration& Method(const char* name, void (T::*m)(int)) {
        info_->methods[name] = NamedMethod{"int", [m](Object* o, const std::string& a) {
                                               if (auto* t = dynamic_cast<T*>(o)) (t->*m)(a.empty() ? 0 : std::stoi(a));
                                           }};
        return *this;
    }
    TypeRegistration& Method(const char* name, void (T::*m)(float)) {
        info_->methods[name] = NamedMethod{"float", [m](Object* o, const std::string& a) {
                                               if (auto* t = dynamic_cast<T*>(o)) (t->*m)(a.empty() ? 0.0f : std::stof(a));
                                           }};
        return *this;
    }
    TypeRegistration& Method(const char* name, void (T::*m)(const std::string&)) {
        info_->methods[name] = NamedMethod{"string", [m](Object* o, const std::string& a) {
                                               if (auto* t = dynamic_cast<T*>(o)) (t->*m)(a);
                                           }};
        return *this;
    }

private:
    TypeInfo* info_;
};

#define ENGINE_CONCAT_INNER(a, b) a##b
#define ENGINE_CONCAT(a, b) ENGINE_CONCAT_INNER(a, b)
// Registers a component or asset type under its own name; chain .Base("Parent") and
// .Method("Name", &Type::Name) to add bases and methods callable from files.
#define ENGINE_REGISTER_TYPE(T)                                                         \
    [[maybe_unused]] static ::engine::TypeRegistration<T>& ENGINE_CONCAT(engineTypeReg_, __LINE__) = \
        ::engine::RegisterType<T>(#T)

template <class T>
TypeRegistration<T>& RegisterType(const char* name) {
    return *new TypeRegistration<T>(name);  // lives for the program
}

}  // namespace engine

/*
 * Keeps a material as a shader name, queue settings and separate name-keyed lists for colours,
 * floats, vectors and textures. Setters overwrite the entry of that name or append one, and
 * getters fall back to a default, or null for textures. Changes made through the methods raise
 * version_; assigning a field such as shader directly does not.
 */
#include "engine/render/Material.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Shaders.h"

namespace engine {

ENGINE_REGISTER_TYPE(Material);

namespace {
// Linear search that returns a pointer into the list itself, or null. Use the pointer before
// appending, as growth can move the entries.
template <class V>
auto* FindProp(V& list, const std::string& name) {
    for (auto& p : list)
        if (p.name == name) return &p;
    // The cast gives null the same type as &p, which the deduced return type needs. The list[0]
    // inside decltype is never evaluated, so an empty list is fine.
    return static_cast<decltype(&list[0])>(nullptr);
}
}  // namespace

Material::Material(std::string shaderName) : shader(std::move(shaderName)) {}

// A null source gives a default material. The name is copied here because CopyPropertiesFrom
// leaves it alone.
std::unique_ptr<Material> Material::Copy(const Material* source) {
    auto m = std::make_unique<Material>();
    if (source) {
        m->CopyPropertiesFrom(*source);
        m->name = source->name;
    }
    return m;
}

// Replaces the lists instead of merging them, so properties that only this material had are gone.
// The version counts on from its own value and is not taken from o.
void Material::CopyPropertiesFrom(const Material& o) {
    shader = o.shader;
    renderQueue = o.renderQueue;
    transparent = o.transparent;
    colors_ = o.colors_;
    floats_ = o.floats_;
    vectors_ = o.vectors_;
    textures_ = o.textures_;
    ++version_;
}

// An explicit queue wins over the transparent flag, which wins over the shader's own queue.
// Negative means not set: renderQueue 2000 with transparent on still gives 2000.
int Material::RenderQueue() const {
    if (renderQueue >= 0) return renderQueue;
    if (transparent) return 3000;
    return Shaders::Find(shader).queue;
}

bool Material::HasProperty(const std::string& n) const {
    return FindProp(colors_, n) || FindProp(floats_, n) || FindProp(vectors_, n) || FindProp(textures_, n);
}

void Material::SetColor(const std::string& n, const Color& c) {
    if (auto* p = FindProp(colors_, n)) p->value = c;
    else colors_.push_back({n, c});
    ++version_;
}
Color Material::GetColor(const std::string& n, const Color& fallback) const {
    auto* p = FindProp(colors_, n);
    return p ? p->value : fallback;
}
bool Material::HasColor(const std::string& n) const { return FindProp(colors_, n) != nullptr; }

void Material::SetFloat(const std::string& n, float v) {
    if (auto* p = FindProp(floats_, n)) p->value = v;
    else floats_.push_back({n, v});
    ++version_;
}
float Material::GetFloat(const std::string& n, float fallback) const {
    auto* p = FindProp(floats_, n);
    return p ? p->value : fallback;
}
bool Material::HasFloat(const std::string& n) const { return FindProp(floats_, n) != nullptr; }

void Material::SetVector(const std::string& n, const Vector4& v) {
    if (auto* p = FindProp(vectors_, n)) p->value = v;
    else vectors_.push_back({n, v});
    ++version_;
}
Vector4 Material::GetVector(const std::string& n, const Vector4& fallback) const {
    auto* p = FindProp(vectors_, n);
    return p ? p->value : fallback;
}

void Material::SetTexture(const std::string& n, Texture* t) {
    // Setting null keeps the entry, so HasTexture tells whether the name was ever set, not whether
    // a texture is present.
    if (auto* p = FindProp(textures_, n)) p->value.Reset(t);
    else textures_.push_back({n, Ref<Texture>(t)});
    ++version_;
}
Texture* Material::GetTexture(const std::string& n) const {
    auto* p = FindProp(textures_, n);
    return p ? p->value.Get() : nullptr;
}
bool Material::HasTexture(const std::string& n) const { return FindProp(textures_, n) != nullptr; }

// Walks the properties of a: those missing from b take a's value, those only in b are ignored, and
// others already here stay. Textures, shader and queue are not touched. With floats 2 and 6, t =
// 0.25 gives 3. When a is this material, each name already exists, so the setters never append to
// the list being walked.
void Material::Lerp(const Material& a, const Material& b, float t) {
    t = math::Clamp01(t);
    for (const auto& pa : a.colors_) {
        const auto* pb = FindProp(b.colors_, pa.name);
        SetColor(pa.name, pb ? Color::Lerp(pa.value, pb->value, t) : pa.value);
    }
    for (const auto& pa : a.floats_) {
        const auto* pb = FindProp(b.floats_, pa.name);
        SetFloat(pa.name, pb ? math::LerpUnclamped(pa.value, pb->value, t) : pa.value);
    }
    for (const auto& pa : a.vectors_) {
        const auto* pb = FindProp(b.vectors_, pa.name);
        SetVector(pa.name, pb ? pa.value + (pb->value - pa.value) * t : pa.value);
    }
}

void Material::ColorProperty::VisitFields(FieldVisitor& v) {
    v("name", name);
    v("value", value);
}
void Material::FloatProperty::VisitFields(FieldVisitor& v) {
    v("name", name);
    v("value", value);
}
void Material::VectorProperty::VisitFields(FieldVisitor& v) {
    v("name", name);
    v("value", value);
}
void Material::TextureProperty::VisitFields(FieldVisitor& v) {
    v("name", name);
    v("value", value);
}

void Material::VisitFields(FieldVisitor& v) {
    v("shader", shader);
    v("renderQueue", renderQueue);
    v("transparent", transparent);
    v("colors", colors_);
    v("floats", floats_);
    v("vectors", vectors_);
    v("textures", textures_);
    // A visitor that loads values bypasses the setters, so every visit counts as a change, even
    // one that only reads.
    ++version_;
}

}  // namespace engine

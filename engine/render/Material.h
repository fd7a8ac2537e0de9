#pragma once
// Material: a shader name plus named properties (colours, floats, vectors, textures) that
// the shader reads by name ("_Color", "_MainTex", "_Blend", "_FrontTex2", ...). A name the
// shader does not use is kept and ignored, so any component can store what it needs.
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/render/Texture.h"
#include "engine/serialize/Asset.h"
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Material final : public Asset {
    ENGINE_COMPONENT(Material)
public:
    Material() = default;
    explicit Material(std::string shaderName);

    // A copy of every property under a new object (the source may be null: a default material).
    static std::unique_ptr<Material> Copy(const Material* source);
    void CopyPropertiesFrom(const Material& other);

    std::string shader = "Standard";
    // -1 takes the shader's queue; 2500 and above draws after the opaque queue, blended
    // and sorted back to front.
    int renderQueue = -1;
    bool transparent = false;  // the same as a queue of 3000 when renderQueue is -1

    int RenderQueue() const;
    bool IsTransparent() const { return RenderQueue() >= 2500; }

    bool HasProperty(const std::string& name) const;

    void SetColor(const std::string& name, const Color& c);
    // The colour, or `fallback` when the material has none of that name.
    Color GetColor(const std::string& name, const Color& fallback = Color::White()) const;
    bool HasColor(const std::string& name) const;
    void SetFloat(const std::string& name, float v);
    float GetFloat(const std::string& name, float fallback = 0.0f) const;
    bool HasFloat(const std::string& name) const;
    void SetVector(const std::string& name, const Vector4& v);
    Vector4 GetVector(const std::string& name, const Vector4& fallback = Vector4(0.0f)) const;
    void SetTexture(const std::string& name, Texture* t);
    Texture* GetTexture(const std::string& name) const;  // null when unset or destroyed
    bool HasTexture(const std::string& name) const;       // a slot exists (set, maybe null)

    // "_Color" and "_MainTex".
    Color color() const { return GetColor("_Color"); }
    void SetColor(const Color& c) { SetColor("_Color", c); }
    Texture* mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(Texture* t) { SetTexture("_MainTex", t); }

    // Blends the colours, floats and vectors of `a` and `b` by t into this material;
    // textures and other settings stay as they are.
    void Lerp(const Material& a, const Material& b, float t);

    struct ColorProperty {
        std::string name;
        Color value;
        void VisitFields(FieldVisitor& v);
    };
    struct FloatProperty {
        std::string name;
        float value = 0.0f;
        void VisitFields(FieldVisitor& v);
    };
    struct VectorProperty {
        std::string name;
        Vector4 value{0.0f};
        void VisitFields(FieldVisitor& v);
    };
    struct TextureProperty {
        std::string name;
        Ref<Texture> value;
        void VisitFields(FieldVisitor& v);
    };
    const std::vector<ColorProperty>& Colors() const { return colors_; }
    const std::vector<FloatProperty>& Floats() const { return floats_; }
    const std::vector<VectorProperty>& Vectors() const { return vectors_; }
    const std::vector<TextureProperty>& Textures() const { return textures_; }

    // Grows on every change, so caches of derived state know to refresh.
    uint64_t Version() const { return version_; }
    void VisitFields(FieldVisitor& v) override;

private:
    std::vector<ColorProperty> colors_;
    std::vector<FloatProperty> floats_;
    std::vector<VectorProperty> vectors_;
    std::vector<TextureProperty> textures_;
    uint64_t version_ = 1;
};

}  // namespace engine

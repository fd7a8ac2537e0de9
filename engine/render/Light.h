#pragma once
// Light: a directional light (the sun). Its colour can come from a colour temperature in
// kelvin instead of its colour field.
#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace engine {

enum class LightType { Directional };
template <> struct EnumNames<LightType> { static const EnumInfo* Get(); };

class Light final : public Behaviour {
    ENGINE_COMPONENT(Light)
public:
    Light();
    void VisitFields(FieldVisitor& v) override;
    void InternalEnable() override;
    void InternalDisable() override;

    LightType type = LightType::Directional;
    Color color = Color::White();
    float intensity = 1.0f;
    bool useColorTemperature = false;
    float colorTemperature = 6570.0f;  // kelvin

    // What the light adds: colour (or the temperature's colour, tinted by the colour
    // field) times intensity.
    Color EffectiveColor() const;
    // Direction the light travels, in the world (the object's forward).
    Vector3 Direction() const;
};

// Approximate sRGB colour of a black body at `kelvin` (1000 K .. 40000 K), white near 6600 K.
Color ColorFromTemperature(float kelvin);

}  // namespace engine

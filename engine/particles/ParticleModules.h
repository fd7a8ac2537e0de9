#pragma once
// The settings of a particle system, grouped in modules as files name them: "main",
// "emission", "shape", the over-lifetime modules, "collision" and "renderer". Plain data
// with VisitFields; the simulation is in ParticleSystem.
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/render/Texture.h"
#include <string>
#include <vector>

namespace engine {

class ParticleRandom;

enum class ParticleCurveMode { Constant, TwoConstants };
enum class ParticleColorMode { Color, TwoColors };
enum class ParticleSystemSimulationSpace { Local, World };
enum class ParticleSystemShapeType { Cone, Sphere, Hemisphere, Box };
enum class ParticleSystemStopBehavior { StopEmittingAndClear, StopEmitting };
enum class ParticleSystemStopAction { None, Disable, Destroy, Callback };
enum class ParticleCollisionHitAction { Kill, Bounce };

template <> struct EnumNames<ParticleCurveMode> { static const EnumInfo* Get(); };
template <> struct EnumNames<ParticleColorMode> { static const EnumInfo* Get(); };
template <> struct EnumNames<ParticleSystemSimulationSpace> { static const EnumInfo* Get(); };
template <> struct EnumNames<ParticleSystemShapeType> { static const EnumInfo* Get(); };
template <> struct EnumNames<ParticleSystemStopBehavior> { static const EnumInfo* Get(); };
template <> struct EnumNames<ParticleSystemStopAction> { static const EnumInfo* Get(); };
template <> struct EnumNames<ParticleCollisionHitAction> { static const EnumInfo* Get(); };

// A value that is either one constant or picked at random between two constants.
struct MinMaxCurve {
    ParticleCurveMode mode = ParticleCurveMode::Constant;
    float constant = 0.0f;
    float constantMin = 0.0f;
    float constantMax = 0.0f;

    MinMaxCurve() = default;
    MinMaxCurve(float c) : constant(c), constantMin(c), constantMax(c) {}
    MinMaxCurve(float min, float max) : mode(ParticleCurveMode::TwoConstants), constantMin(min), constantMax(max) {}

    // t in [0, 1): the random pick between the two constants.
    float Evaluate(float t) const;
    float Min() const;
    float Max() const;
    void VisitFields(FieldVisitor& v);
};

struct MinMaxColor {
    ParticleColorMode mode = ParticleColorMode::Color;
    Color color = Color::White();
    Color colorMin = Color::White();
    Color colorMax = Color::White();

    MinMaxColor() = default;
    MinMaxColor(const Color& c) : color(c), colorMin(c), colorMax(c) {}
    MinMaxColor(const Color& a, const Color& b) : mode(ParticleColorMode::TwoColors), colorMin(a), colorMax(b) {}

    Color Evaluate(float t) const;
    void VisitFields(FieldVisitor& v);
};

// Piecewise-linear curve over a particle's life (time 0..1); empty means 1 throughout.
struct ParticleCurve {
    struct Key {
        float time = 0.0f;
        float value = 1.0f;
        void VisitFields(FieldVisitor& v);
    };
    std::vector<Key> keys;
    float Evaluate(float t) const;
    void VisitFields(FieldVisitor& v);
    static ParticleCurve Linear(float from, float to);
};

// Piecewise-linear colour over a particle's life; empty means white throughout.
struct ParticleGradient {
    struct Key {
        float time = 0.0f;
        Color color = Color::White();
        void VisitFields(FieldVisitor& v);
    };
    std::vector<Key> keys;
    Color Evaluate(float t) const;
    void VisitFields(FieldVisitor& v);
    static ParticleGradient Linear(const Color& from, const Color& to);
};

struct MainModule {
    float duration = 5.0f;  // seconds of one emission cycle (at least 0.05)
    bool loop = true;
    float startDelay = 0.0f;
    MinMaxCurve startLifetime{5.0f};
    MinMaxCurve startSpeed{5.0f};
    MinMaxCurve startSize{1.0f};
    MinMaxColor startColor;
    float gravityModifier = 0.0f;  // times the world gravity
    ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
    float simulationSpeed = 1.0f;
    bool useUnscaledTime = false;
    int maxParticles = 1000;
    bool playOnAwake = true;
    ParticleSystemStopAction stopAction = ParticleSystemStopAction::None;
    void VisitFields(FieldVisitor& v);
};

struct ParticleBurst {
    float time = 0.0f;  // seconds into the cycle
    MinMaxCurve count{30.0f};
    int cycleCount = 1;
    float repeatInterval = 0.01f;
    float probability = 1.0f;
    ParticleBurst() = default;
    ParticleBurst(float t, float c) : time(t), count(c) {}
    void VisitFields(FieldVisitor& v);
};

struct EmissionModule {
    bool enabled = true;
    MinMaxCurve rateOverTime{10.0f};  // particles per second
    std::vector<ParticleBurst> bursts;
    void VisitFields(FieldVisitor& v);
};

// Where particles start and which way they go, in the system's local frame: the cone
// and the box emit along +Z, the sphere outwards.
struct ShapeModule {
    bool enabled = true;
    ParticleSystemShapeType shapeType = ParticleSystemShapeType::Cone;
    float angle = 25.0f;  // cone half-angle, degrees
    float radius = 1.0f;
    float radiusThickness = 1.0f;  // 1 fills the volume, 0 emits from the surface
    Vector3 boxSize{1.0f};
    Vector3 position{0.0f};
    Vector3 rotation{0.0f};  // Euler degrees
    float randomDirectionAmount = 0.0f;
    void VisitFields(FieldVisitor& v);

    // Samples a start point and direction (unit length) in the system's local frame.
    void Sample(ParticleRandom& rng, Vector3& position, Vector3& direction) const;
};

struct VelocityOverLifetimeModule {
    bool enabled = false;
    Vector3 velocity{0.0f};  // added to each particle's own velocity, in the simulation space
    void VisitFields(FieldVisitor& v);
};

struct ColorOverLifetimeModule {
    bool enabled = false;
    ParticleGradient color;  // multiplies the start colour
    void VisitFields(FieldVisitor& v);
};

struct SizeOverLifetimeModule {
    bool enabled = false;
    ParticleCurve size;  // multiplies the start size
    void VisitFields(FieldVisitor& v);
};

// Each particle's movement in a step is swept against the physics world.
struct CollisionModule {
    bool enabled = false;
    int collidesWith = ~0;  // layer mask
    ParticleCollisionHitAction onHit = ParticleCollisionHitAction::Kill;
    float bounce = 0.5f;        // share of the speed into the surface kept on a bounce
    float dampen = 0.0f;        // share of the speed along the surface lost on a bounce
    float lifetimeLoss = 0.0f;  // share of the start lifetime lost on each bounce
    bool sendCollisionMessages = true;
    void VisitFields(FieldVisitor& v);
};

enum class ParticleRenderBlend { Alpha, Additive };
template <> struct EnumNames<ParticleRenderBlend> { static const EnumInfo* Get(); };

// How the live particles are drawn: camera-facing squares of their size and colour.
struct ParticleRendererModule {
    bool enabled = true;
    Ref<Texture> texture;  // empty: a soft round dot
    ParticleRenderBlend blend = ParticleRenderBlend::Alpha;
    int sortingOrder = 0;  // higher draws later
    void VisitFields(FieldVisitor& v);
};

}  // namespace engine

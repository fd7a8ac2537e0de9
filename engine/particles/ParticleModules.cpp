/*
 * Holds the working parts of the particle settings: name tables for their enums, the field lists
 * of the modules, the evaluation of curves and gradients, and the choice of a start point and
 * direction. Each VisitFields passes its members to the visitor under fixed names, so renaming a
 * string changes the name files must use. The Evaluate methods and Sample are const and keep no
 * state; randomness comes in through the caller, as a number t or as a ParticleRandom.
 */
#include "engine/particles/ParticleModules.h"
#include "engine/particles/ParticleRandom.h"
#include <algorithm>
#include <cmath>

namespace engine {

// The numbers must agree with the enumerators' order in the header, here Constant 0 and
// TwoConstants 1. Anyone who adds or reorders an enumerator has to change its table too; this
// holds for all the tables below.
const EnumInfo* EnumNames<ParticleCurveMode>::Get() {
    static const EnumInfo info{{{"Constant", 0}, {"TwoConstants", 1}}};
    return &info;
}
const EnumInfo* EnumNames<ParticleColorMode>::Get() {
    static const EnumInfo info{{{"Color", 0}, {"TwoColors", 1}}};
    return &info;
}
const EnumInfo* EnumNames<ParticleSystemSimulationSpace>::Get() {
    static const EnumInfo info{{{"Local", 0}, {"World", 1}}};
    return &info;
}
const EnumInfo* EnumNames<ParticleSystemShapeType>::Get() {
    static const EnumInfo info{{{"Cone", 0}, {"Sphere", 1}, {"Hemisphere", 2}, {"Box", 3}}};
    return &info;
}
const EnumInfo* EnumNames<ParticleSystemStopBehavior>::Get() {
    static const EnumInfo info{{{"StopEmittingAndClear", 0}, {"StopEmitting", 1}}};
    return &info;
}
const EnumInfo* EnumNames<ParticleSystemStopAction>::Get() {
    static const EnumInfo info{{{"None", 0}, {"Disable", 1}, {"Destroy", 2}, {"Callback", 3}}};
    return &info;
}
const EnumInfo* EnumNames<ParticleRenderBlend>::Get() {
    static const EnumInfo info{{{"Alpha", 0}, {"Additive", 1}}};
    return &info;
}
const EnumInfo* EnumNames<ParticleCollisionHitAction>::Get() {
    static const EnumInfo info{{{"Kill", 0}, {"Bounce", 1}}};
    return &info;
}

// ---------------------------------------------------------------- values

float MinMaxCurve::Evaluate(float t) const {
    // With constants 2 and 6, t = 0.25 gives 3. In Constant mode t is ignored.
    return mode == ParticleCurveMode::Constant ? constant : constantMin + (constantMax - constantMin) * t;
}
float MinMaxCurve::Min() const {
    // The two constants may be given in either order, so the smaller is worked out here; Max does
    // the same for the larger. In Constant mode the pair is not looked at.
    return mode == ParticleCurveMode::Constant ? constant : std::min(constantMin, constantMax);
}
float MinMaxCurve::Max() const {
    return mode == ParticleCurveMode::Constant ? constant : std::max(constantMin, constantMax);
}
void MinMaxCurve::VisitFields(FieldVisitor& v) {
    // The fields are visited whatever the mode is, so the values of the mode not in use are kept
    // as well.
    v("mode", mode);
    v("constant", constant);
    v("constantMin", constantMin);
    v("constantMax", constantMax);
}

Color MinMaxColor::Evaluate(float t) const {
    return mode == ParticleColorMode::Color ? color : Color::Lerp(colorMin, colorMax, t);
}
void MinMaxColor::VisitFields(FieldVisitor& v) {
    v("mode", mode);
    v("color", color);
    v("colorMin", colorMin);
    v("colorMax", colorMax);
}

void ParticleCurve::Key::VisitFields(FieldVisitor& v) {
    v("time", time);
    v("value", value);
}
// Keys must be in rising time order; nothing here sorts them. Times before the first key or after
// the last take that key's value, without extending the line.
float ParticleCurve::Evaluate(float t) const {
    if (keys.empty()) return 1.0f;
    if (t <= keys.front().time) return keys.front().value;
    for (size_t i = 1; i < keys.size(); ++i)
        if (t <= keys[i].time) {
            const Key& a = keys[i - 1];
            const Key& b = keys[i];
            const float span = b.time - a.time;
            // With keys (0, 1) and (0.5, 3), t = 0.25 is halfway along the span and gives 2. Two
            // keys at the same time make a jump: at exactly that time the earlier key's value is
            // returned, just after it the line starts from the later one.
            return span > 0 ? a.value + (b.value - a.value) * (t - a.time) / span : b.value;
        }
    return keys.back().value;
}
void ParticleCurve::VisitFields(FieldVisitor& v) { v("keys", keys); }
ParticleCurve ParticleCurve::Linear(float from, float to) {
    ParticleCurve c;
    c.keys = {{0.0f, from}, {1.0f, to}};
    return c;
}

void ParticleGradient::Key::VisitFields(FieldVisitor& v) {
    v("time", time);
    v("color", color);
}
// Searches as ParticleCurve::Evaluate does and needs the same key order. Between keys at 0.2 and
// 0.6, t = 0.3 blends a quarter of the way.
Color ParticleGradient::Evaluate(float t) const {
    if (keys.empty()) return Color::White();
    if (t <= keys.front().time) return keys.front().color;
    for (size_t i = 1; i < keys.size(); ++i)
        if (t <= keys[i].time) {
            const Key& a = keys[i - 1];
            const Key& b = keys[i];
            const float span = b.time - a.time;
            return span > 0 ? Color::Lerp(a.color, b.color, (t - a.time) / span) : b.color;
        }
    return keys.back().color;
}
void ParticleGradient::VisitFields(FieldVisitor& v) { v("keys", keys); }
ParticleGradient ParticleGradient::Linear(const Color& from, const Color& to) {
    ParticleGradient g;
    g.keys = {{0.0f, from}, {1.0f, to}};
    return g;
}

// ---------------------------------------------------------------- modules

void MainModule::VisitFields(FieldVisitor& v) {
    // Values are passed on as they stand. Limits such as the shortest duration are not applied
    // here, so code that uses them must do it.
    v("duration", duration);
    v("loop", loop);
    v("startDelay", startDelay);
    v("startLifetime", startLifetime);
    v("startSpeed", startSpeed);
    v("startSize", startSize);
    v("startColor", startColor);
    v("gravityModifier", gravityModifier);
    v("simulationSpace", simulationSpace);
    v("simulationSpeed", simulationSpeed);
    v("useUnscaledTime", useUnscaledTime);
    v("maxParticles", maxParticles);
    v("playOnAwake", playOnAwake);
    v("stopAction", stopAction);
}

void ParticleBurst::VisitFields(FieldVisitor& v) {
    v("time", time);
    v("count", count);
    v("cycleCount", cycleCount);
    v("repeatInterval", repeatInterval);
    v("probability", probability);
}

void EmissionModule::VisitFields(FieldVisitor& v) {
    v("enabled", enabled);
    v("rateOverTime", rateOverTime);
    v("bursts", bursts);
}

void ShapeModule::VisitFields(FieldVisitor& v) {
    v("enabled", enabled);
    v("shapeType", shapeType);
    v("angle", angle);
    v("radius", radius);
    v("radiusThickness", radiusThickness);
    v("boxSize", boxSize);
    v("position", position);
    v("rotation", rotation);
    v("randomDirectionAmount", randomDirectionAmount);
}

// Builds the point and direction around the origin with +Z as the axis, then mixes in a random
// direction, turns both and last adds the offset. A disabled shape gives the origin and +Z,
// ignores position and rotation too, and draws no random numbers.
void ShapeModule::Sample(ParticleRandom& rng, Vector3& pos, Vector3& dir) const {
    pos = Vector3(0.0f);
    dir = Vector3(0, 0, 1);
    if (!enabled) return;
    const float thick = math::Clamp01(radiusThickness);
    // A negative radius counts as 0, which for a cone selects the point-cone branch.
    const float r0 = std::max(0.0f, radius);
    switch (shapeType) {
        case ParticleSystemShapeType::Cone: {
            const float halfAngle = std::clamp(angle, 0.0f, 90.0f) * math::Deg2Rad;
            const float a = rng.Range(0.0f, 2.0f * math::Pi);
            const Vector3 radial(std::cos(a), std::sin(a), 0.0f);
            if (r0 > 0.0f) {
                // Uniform over the ring between (1 - thickness) and 1 of the radius; the
                // spread grows with the distance from the axis, as on a cone's cut.
                const float inner = 1.0f - thick;
                // The area inside a radius grows with its square, so the square root keeps the
                // points from crowding at the centre. With thickness 1 a draw of 0.25 gives f =
                // 0.5; with thickness 0, f is 1 and all points lie on the rim.
                const float f = std::sqrt(inner * inner + (1.0f - inner * inner) * rng.Value());
                pos = radial * (r0 * f);
                // At a half-angle of 25 degrees, a point halfway out leans 12.5 degrees and one on
                // the rim the full 25. Sine and cosine of the same tilt keep the direction at unit
                // length.
                const float tilt = halfAngle * f;
                dir = radial * std::sin(tilt) + Vector3(0, 0, std::cos(tilt));
            } else {
                // A point cone: directions uniform over the cap.
                const float cosA = 1.0f - (1.0f - std::cos(halfAngle)) * rng.Value();
                // Equal steps of the cosine cover equal areas of a sphere, hence the even spread.
                // For a half-angle of 60 degrees a draw of 0.5 gives cosA = 0.75 and sinA of about
                // 0.66.
                const float sinA = std::sqrt(std::max(0.0f, 1.0f - cosA * cosA));
                dir = radial * sinA + Vector3(0, 0, cosA);
            }
            break;
        }
        case ParticleSystemShapeType::Sphere:
        case ParticleSystemShapeType::Hemisphere: {
            Vector3 d = rng.OnUnitSphere();
            // Mirroring the lower half upwards keeps the spread even without drawing again.
            if (shapeType == ParticleSystemShapeType::Hemisphere) d.z = std::fabs(d.z);
            const float inner = 1.0f - thick;
            const float inner3 = inner * inner * inner;
            // Volume grows with the cube of the radius, so the cube root does here what the square
            // root does for the ring. Thickness 0.5 gives inner3 = 0.125, and f runs from 0.5 to
            // 1.
            const float f = std::cbrt(inner3 + (1.0f - inner3) * rng.Value());
            pos = d * (r0 * f);
            dir = d;
            break;
        }
        case ParticleSystemShapeType::Box:
            // The box is centred on the origin: a size of 4 spans -2 to 2. The direction stays the
            // +Z set at the top, and radius and thickness play no part.
            pos = Vector3(rng.Range(-0.5f, 0.5f) * boxSize.x, rng.Range(-0.5f, 0.5f) * boxSize.y,
                          rng.Range(-0.5f, 0.5f) * boxSize.z);
            break;
    }
    if (randomDirectionAmount > 0.0f) {
        // An amount of 1 replaces the direction fully. Anything between gives a vector that is
        // usually shorter than 1, so it is normalized next.
        Vector3 mixed = dir + (rng.OnUnitSphere() - dir) * math::Clamp01(randomDirectionAmount);
        Vector3 n = math::Normalized(mixed);
        // Opposite directions mixed half and half cancel out; the direction from the shape is then
        // kept.
        if (glm::length(n) > 0.0f) dir = n;
    }
    // Turning comes before the offset is added, so the shape rotates about its own centre and
    // `position` itself is not turned.
    if (rotation != Vector3(0.0f)) {
        const Quaternion q = math::Euler(rotation);
        pos = q * pos;
        dir = q * dir;
    }
    pos += position;
}

void VelocityOverLifetimeModule::VisitFields(FieldVisitor& v) {
    v("enabled", enabled);
    v("velocity", velocity);
}

void ColorOverLifetimeModule::VisitFields(FieldVisitor& v) {
    v("enabled", enabled);
    v("color", color);
}

void SizeOverLifetimeModule::VisitFields(FieldVisitor& v) {
    v("enabled", enabled);
    v("size", size);
}

void CollisionModule::VisitFields(FieldVisitor& v) {
    // The shares bounce, dampen and lifetimeLoss are visited without a range check, so 0..1 is not
    // enforced here.
    v("enabled", enabled);
    v("collidesWith", collidesWith);
    v("onHit", onHit);
    v("bounce", bounce);
    v("dampen", dampen);
    v("lifetimeLoss", lifetimeLoss);
    v("sendCollisionMessages", sendCollisionMessages);
}

void ParticleRendererModule::VisitFields(FieldVisitor& v) {
    v("enabled", enabled);
    v("texture", texture);
    v("blend", blend);
    v("sortingOrder", sortingOrder);
}

}  // namespace engine

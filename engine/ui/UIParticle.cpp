/*
 * Play fills particles_ with a burst, the late-frame hook moves and ages it through Simulate, and
 * Populate turns the survivors into quads. Positions are in the rectangle's local units, so a
 * burst follows its object.
 */
#include "engine/ui/UIParticle.h"
#include "engine/core/Time.h"
#include "engine/core/Random.h"
#include "engine/core/TypeRegistry.h"
#include <cmath>
#include <random>

namespace engine::ui {

ENGINE_REGISTER_TYPE(UIParticle).Base("Graphic").Method("Play", &UIParticle::Play).Method("Stop", &UIParticle::Stop);

UIParticle::UIParticle() { raycastTarget = false; }

void UIParticle::VisitFields(FieldVisitor& v) {
    Graphic::VisitFields(v);
    std::string name = sprite ? sprite->name : std::string();
    v("sprite", name);
    // The library is searched only when the visitor changed the name, so a visit that just reads
    // the fields keeps the current sprite.
    if (name != (sprite ? sprite->name : std::string())) sprite = SpriteLibrary::Find(name);
    v("count", count);
    v("lifetime", lifetime);
    v("speedMin", speedMin);
    v("speedMax", speedMax);
    v("direction", direction);
    v("spreadAngle", spreadAngle);
    v("gravity", gravity);
    v("startSize", startSize);
    v("endSize", endSize);
    v("seed", seed);
    v("useUnscaledTime", useUnscaledTime);
    v("playOnEnable", playOnEnable);
}

void UIParticle::OnEnable() {
    if (playOnEnable) Play();
}

void UIParticle::Play() {
    // Each play of one component draws the next burst of a fixed sequence.
    std::mt19937 rng(static_cast<uint32_t>(Random::Derive(static_cast<uint32_t>(seed) * 2654435761u + static_cast<uint32_t>(plays_++))));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    UiRect r = Rect()->Rect();
    Vector2 centre(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
    particles_.clear();
    for (int i = 0; i < std::max(0, count); ++i) {
        // The random term runs from -0.5 to 0.5, so spreadAngle is the full width of the fan:
        // direction 90 with spread 60 gives angles from 60 to 120 degrees.
        float a = (direction + (unit(rng) - 0.5f) * spreadAngle) * math::Deg2Rad;
        float s = speedMin + (speedMax - speedMin) * unit(rng);
        particles_.push_back({centre, Vector2(std::cos(a), std::sin(a)) * s, 0.0f});
    }
}

void UIParticle::Stop() { particles_.clear(); }

void UIParticle::Simulate(float dt) {
    // A zero step freezes the burst without ageing it.
    if (particles_.empty() || dt <= 0) return;
    for (auto& p : particles_) {
        // Velocity changes before position, so gravity already acts in the first step: from rest,
        // gravity -100 and dt 0.1 give velocity -10 and a move of -1.
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        p.age += dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(), [this](const Particle& p) { return p.age >= lifetime; }),
                     particles_.end());
}

void UIParticle::OnLateFrame() { Simulate(useUnscaledTime ? Time::UnscaledDeltaTime() : Time::DeltaTime()); }

void UIParticle::Populate(UiMesh& mesh, const UiContext&) {
    mesh.texture = sprite ? sprite->texture.get() : nullptr;
    UiRect uv = sprite ? sprite->Uv() : UiRect{0, 0, 1, 1};
    Color base = DrawColor();
    for (auto& p : particles_) {
        // At half the lifetime t is 0.5, so sizes 40 to 20 give 30 and alpha is halved. A lifetime
        // of zero avoids the division and counts as fully aged.
        float t = lifetime > 0 ? std::clamp(p.age / lifetime, 0.0f, 1.0f) : 1.0f;
        float size = startSize + (endSize - startSize) * t;
        Color c = base;
        c.a *= 1.0f - t;
        mesh.AddQuad({p.position.x - size * 0.5f, p.position.y - size * 0.5f, size, size}, uv, c);
    }
}

}  // namespace engine::ui

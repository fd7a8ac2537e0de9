#pragma once
// UIParticle: a burst of sprites drawn on the canvas. Play() throws `count` particles out
// from the rectangle's centre in random directions within `spreadAngle` around
// `direction` (degrees, 90 = up), at speeds between speedMin and speedMax (canvas units
// per second), pulled by `gravity`; each shrinks from startSize to endSize and fades to
// transparent over its lifetime. The burst is the same for the same seed and play count,
// so runs are repeatable. It moves on real time unless useUnscaledTime is off.
#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"
#include <memory>
#include <vector>

namespace engine::ui {

class UIParticle : public Graphic {
    ENGINE_COMPONENT(UIParticle)
public:
    UIParticle();
    std::shared_ptr<Sprite> sprite;  // files name it; none draws squares of the colour
    int count = 20;
    float lifetime = 1.0f;
    float speedMin = 300.0f, speedMax = 700.0f;
    float direction = 90.0f;
    float spreadAngle = 360.0f;
    Vector2 gravity{0.0f, 0.0f};
    float startSize = 40.0f, endSize = 20.0f;
    int seed = 1;
    bool useUnscaledTime = true;
    bool playOnEnable = false;

    void VisitFields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnLateFrame() override;
    void Populate(UiMesh& mesh, const UiContext& ctx) override;

    void Play();
    void Stop();
    bool IsPlaying() const { return !particles_.empty(); }
    int AliveCount() const { return static_cast<int>(particles_.size()); }
    // Advances the burst (the late-frame hook does this each frame).
    void Simulate(float dt);

    struct Particle {
        Vector2 position, velocity;
        float age;
    };
    const std::vector<Particle>& Particles() const { return particles_; }

private:
    std::vector<Particle> particles_;
    int plays_ = 0;
};

}  // namespace engine::ui

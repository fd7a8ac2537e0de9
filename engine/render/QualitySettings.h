#pragma once
// QualitySettings: what the current quality level changes in drawing.
//   level 0: no blob shadows, half the particles, half the draw distance
//   level 1: shadows, every particle, three quarters of the draw distance
//   level 2 and up: everything, as far as each camera's far plane
// The draw distance is the share of a camera's far plane (and of its per-layer cull
// distances) within which renderers are drawn. The host keeps the level in step with the
// application's quality level.
namespace engine {

class QualitySettings {
public:
    static int Level();
    static void SetLevel(int level);  // negative values count as 0

    static bool BlobShadows();       // drawn at all
    // Share of each system's particles that particle systems put in the draw list.
    static float ParticleFraction();
    // Share of the far plane and layer cull distances that is drawn.
    static float DrawDistanceScale();
};

}  // namespace engine

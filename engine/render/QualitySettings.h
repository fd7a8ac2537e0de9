#pragma once
// QualitySettings: what the current quality level changes in drawing. Level 0 is the
// cheapest: no blob shadows and half the particles; levels 1 and up draw everything.
// The host keeps the level in step with the application's quality level.
namespace engine {

class QualitySettings {
public:
    static int Level();
    static void SetLevel(int level);  // negative values count as 0

    static bool BlobShadows();       // drawn at all
    // Share of each system's particles that particle systems put in the draw list.
    static float ParticleFraction();
};

}  // namespace engine

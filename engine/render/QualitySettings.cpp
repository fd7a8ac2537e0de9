/*
 * Keeps one program-wide level, 2 at the start and never below 0, from which the other functions
 * work out their answer at each call.
 */
#include "engine/render/QualitySettings.h"
#include <algorithm>

namespace engine {

namespace {
int g_level = 2;
}

int QualitySettings::Level() { return g_level; }
void QualitySettings::SetLevel(int level) { g_level = std::max(0, level); }
bool QualitySettings::BlobShadows() { return g_level > 0; }
float QualitySettings::ParticleFraction() { return g_level > 0 ? 1.0f : 0.5f; }
float QualitySettings::DrawDistanceScale() { return g_level >= 2 ? 1.0f : g_level == 1 ? 0.75f : 0.5f; }

}  // namespace engine

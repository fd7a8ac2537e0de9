/*
 * Compares the system memory with two limits once, at creation: 2201 MB sets level 2, 1100 MB sets
 * level 0, and 1101 to 2200 MB leaves the current level untouched.
 */
#include "game/services/QualityHandler.h"
#include "engine/application/Application.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"

namespace game {

using namespace engine;

void QualityHandler::OnCreate() {
    const int memory = Application::SystemMemorySizeMB();
    if (memory > HighMemoryMB) {
        Log::Info("KX >> Set Quality:{}", Application::QualityName(2));
        Application::SetQualityLevel(2);
    } else if (memory <= LowMemoryMB) {
        Application::SetQualityLevel(0);
        Log::Info("KX >> Set Quality:{}", Application::QualityName(0));
    }
}

ENGINE_REGISTER_TYPE(QualityHandler);

}  // namespace game

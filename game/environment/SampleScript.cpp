/*
 * Runs one endless routine that asks the environment manager for a new preset, waits and goes on
 * to the next; a missing manager skips the blend, not the wait.
 */
#include "game/environment/SampleScript.h"
#include "engine/core/TypeRegistry.h"
#include "game/environment/EnviromentManager.h"

namespace game {

void SampleScript::OnStart() { StartRoutine(Cycle()); }

engine::Routine SampleScript::Cycle() {
    static const char* const names[3] = {"Mid", "Night", "Day"};
    for (;;) {
        for (const char* name : names) {
            if (EnviromentManager* em = EnviromentManager::Instance()) em->BlendEnviroment(name, 5.0f);
            co_await engine::Seconds(10.0f);
        }
    }
}

ENGINE_REGISTER_TYPE(SampleScript);

}  // namespace game

// The automation script parser: a script is taken whole or refused with "<file>:<line>: why";
// the input names are checked against the default bindings as the runner does.
#include "FuzzSupport.h"
#include "engine/input/Input.h"
#include "game/automation/Script.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    fuzz::TheEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    game::automation::Script script;
    std::string error;
    if (game::automation::ParseScript(fuzz::Text(data, size), "fuzz.skys", script, error)) {
        (void)script.FirstWait();
        game::automation::CheckInputNames(script, error);
    } else if (error.rfind("fuzz.skys:", 0) != 0 || !script.commands.empty()) {
        std::abort();
    }
    return 0;
}

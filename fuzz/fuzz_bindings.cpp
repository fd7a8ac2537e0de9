// The input-bindings file, read over the defaults as the game reads it.
#include "FuzzSupport.h"
#include "engine/input/InputBindings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const engine::InputBindings defaults = engine::InputBindings::Defaults();
    engine::InputBindings out;
    std::string error;
    if (engine::InputBindings::Parse(std::string(fuzz::Text(data, size)), "bindings.json", defaults, out, error)) {
        // Every name the file kept can be found again.
        for (const auto& a : out.axes)
            if (!out.FindAxis(a.name)) std::abort();
        for (const auto& b : out.buttons)
            if (!out.FindButton(b.name)) std::abort();
    } else if (error.empty()) {
        std::abort();  // a refusal always says why
    }
    return 0;
}

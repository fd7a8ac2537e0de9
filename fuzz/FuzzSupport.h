#pragma once
// Shared set-up of the fuzz targets: a quiet log, one engine for the whole run and a
// scratch folder for targets whose reader takes a file.
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzz {

inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Log lines go nowhere: the readers report every bad input, which would only slow the run.
inline void QuietLog() { engine::Log::SetConsoleEnabled(false); }

inline engine::Engine& TheEngine() {
    static std::unique_ptr<engine::Engine> e = std::make_unique<engine::Engine>();
    return *e;
}

// A folder of this process below $TMPDIR (or /tmp), made once.
inline const std::filesystem::path& ScratchDir() {
    static const std::filesystem::path dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::filesystem::path d = std::filesystem::path(base && *base ? base : "/tmp") /
                                  ("skyclimb-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

inline void WriteFile(const std::filesystem::path& path, std::string_view text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace fuzz

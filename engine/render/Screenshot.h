#pragma once
// Screenshot: the last drawn frame as a PNG file or as pixels. In a run with no GPU device
// it first draws one frame offscreen.
#include <string>
#include <vector>

namespace engine {

class Screenshot {
public:
    // Writes the frame to `path` (PNG). False, with the reason (logged, and in `error`
    // when given), when there is no frame or the file cannot be written.
    static bool Capture(const std::string& path, std::string* error = nullptr);
    // RGBA8, top row first.
    static bool CaptureToMemory(std::vector<uint8_t>& rgba, int& width, int& height, std::string* error = nullptr);
    static bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgbaTopRowFirst,
                         std::string* error = nullptr);
};

}  // namespace engine

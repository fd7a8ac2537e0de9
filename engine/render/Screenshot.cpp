/*
 * Turns the last drawn frame into pixels or a PNG file. Capture chains the two steps:
 * CaptureToMemory fetches RGBA rows, top row first, from the running RenderSystem, and WritePng
 * encodes them and reports write errors. Each failure goes through Fail, so it is both logged and
 * handed to the caller.
 */
#include "engine/render/Screenshot.h"
#include "engine/core/Log.h"
#include "engine/render/RenderSystem.h"
#include <cerrno>
#include <cstdio>
#include <cstring>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace engine {

namespace {
// Returns false so that callers can log, store the reason and leave in one statement.
bool Fail(std::string* error, const std::string& why) {
    Log::Error("Screenshot: {}", why);
    if (error) *error = why;
    return false;
}

struct FileSink {
    FILE* file;
    int error = 0;  // errno of the first failed write
};

void WriteToFile(void* context, void* data, int size) {
    auto* sink = static_cast<FileSink*>(context);
    // After one failed write the rest of the image is dropped and the first error is kept.
    if (sink->error) return;
    if (std::fwrite(data, 1, static_cast<size_t>(size), sink->file) != static_cast<size_t>(size))
        sink->error = errno ? errno : EIO;
}
}  // namespace

bool Screenshot::CaptureToMemory(std::vector<uint8_t>& rgba, int& width, int& height, std::string* error) {
    RenderSystem* rs = RenderSystem::Current();
    if (!rs) return Fail(error, "no engine is running");
    if (!rs->Device() || !rs->HasFrame()) {
        // Covers a run with no GPU device as well as one that has not drawn yet; the frame made
        // here is what ReadFrame reads below.
        std::string why;
        if (!rs->RenderOffscreenFrame(&why)) return Fail(error, why);
    }
    if (!rs->Device()->ReadFrame(rgba, width, height)) return Fail(error, "the frame could not be read back");
    return true;
}

bool Screenshot::WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                          std::string* error) {
    // Checked before the file is opened, since opening it empties a file already there.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4)
        return Fail(error, "no pixels to write to " + path);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return Fail(error, "cannot write " + path + ": " + std::strerror(errno));
    // A frame is opaque: written as RGB.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    // Drops every fourth byte: pixel 2 is copied from offset 8 to offset 6.
    for (size_t i = 0, j = 0; i < rgba.size(); i += 4, j += 3) {
        rgb[j] = rgba[i];
        rgb[j + 1] = rgba[i + 1];
        rgb[j + 2] = rgba[i + 2];
    }
    FileSink sink{f};
    int ok = stbi_write_png_to_func(WriteToFile, &sink, width, height, 3, rgb.data(), width * 3);
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here first.
    if (std::fclose(f) != 0 && !sink.error) sink.error = errno ? errno : EIO;
    if (!ok || sink.error)
        return Fail(error, "writing " + path + " failed: " + std::strerror(sink.error ? sink.error : EIO));
    return true;
}

bool Screenshot::Capture(const std::string& path, std::string* error) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!CaptureToMemory(rgba, w, h, error)) return false;
    if (!WritePng(path, w, h, rgba, error)) return false;
    Log::Info("Screenshot written to {} ({}x{})", path, w, h);
    return true;
}

}  // namespace engine

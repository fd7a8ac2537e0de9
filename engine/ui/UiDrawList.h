#pragma once
// The UI drawn over the 3D image, rebuilt by the UI system every frame (in its Render
// step, after every late-frame hook, so it shows this frame's widget state).
//
// Coordinates: pixels of the current screen (after canvas scaling), origin at the
// BOTTOM-LEFT corner, x right, y up - draw with an orthographic projection
// (0, screenWidth, 0, screenHeight). Geometry is indexed triangles with a colour per
// vertex (straight, not premultiplied, alpha: blend SRC_ALPHA, ONE_MINUS_SRC_ALPHA);
// triangles wind either way, so draw without face culling or depth testing.
// Commands are in drawing order (back to front); each names one texture and an optional
// scissor rectangle, and covers a range of the index list.
//
// Textures: CPU RGBA8 bitmaps owned by the UI (sprites, the glyph atlas). Rows are
// stored top row first and uv (0,0) is the first byte of the bitmap, so upload the rows
// as they are. `id` is unique for the life of the process (never reused), `version`
// grows whenever the pixels change: cache the uploaded texture by id and re-upload
// when the version differs. A command with no texture samples opaque white.
#include "engine/core/Math.h"
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::ui {

// Rgba8: 4 bytes a pixel. LuminanceAlpha8: 2 bytes a pixel, grey level then alpha, read as
// (l, l, l, a) (glyphs: half the memory, on the CPU and in GL, for the same look).
enum class UiTextureFormat { Rgba8, LuminanceAlpha8 };

struct UiTexture {
    UiTexture() : id(NextId()) {}
    UiTexture(int w, int h, UiTextureFormat f = UiTextureFormat::Rgba8)  // filled with transparent black
        : width(w), height(h), format(f), rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * PixelBytes(f), 0), id(NextId()) {}
    UiTexture(const UiTexture&) = delete;
    UiTexture& operator=(const UiTexture&) = delete;

    int width = 0, height = 0;
    UiTextureFormat format = UiTextureFormat::Rgba8;
    static constexpr size_t PixelBytes(UiTextureFormat f) { return f == UiTextureFormat::LuminanceAlpha8 ? 2 : 4; }
    size_t BytesPerPixel() const { return PixelBytes(format); }
    // width * height * BytesPerPixel() bytes, top row first. Empty while a texture decoded on demand (an
    // image file's) is not decoded: read it through Pixels().
    mutable std::vector<uint8_t> rgba;
    uint64_t id;            // unique, never reused
    uint64_t version = 1;   // bump after editing rgba
    // When set, makes the pixels (an image file's texture): called when they are first asked
    // for, and again after ReleasePixels, so sheets nobody draws cost no memory and the GPU
    // copy is the only one. Answers width * height * 4 bytes, or nothing when it cannot.
    std::function<std::vector<uint8_t>()> decode;

    void MarkChanged() { ++version; }
    // The pixels, decoding them first when they are not held. Empty when decoding failed
    // (it is not tried again).
    const std::vector<uint8_t>& Pixels() const {
        if (rgba.empty() && decode && !decodeFailed_) {
            rgba = decode();
            if (rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * BytesPerPixel()) {
                std::vector<uint8_t>().swap(rgba);
                decodeFailed_ = true;
            }
        }
        return rgba;
    }
    // Drops the CPU copy of pixels that can be decoded again; other textures keep theirs.
    void ReleasePixels() const {
        if (decode) std::vector<uint8_t>().swap(rgba);
    }

private:
    // Inline (one counter for the whole process) so that code without the UI module, the
    // GL backend's tests, can make textures too.
    static uint64_t NextId() {
        static std::atomic<uint64_t> next{1};
        return next++;
    }
    mutable bool decodeFailed_ = false;
};

// Axis-aligned rectangle; x, y is the bottom-left corner.
struct UiRect {
    float x = 0, y = 0, width = 0, height = 0;
    float XMax() const { return x + width; }
    float YMax() const { return y + height; }
    bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    bool operator==(const UiRect&) const = default;
};

struct UiVertex {
    Vector2 position;  // screen pixels
    Vector2 uv;        // 0..1 over the texture
    Color color;
};

struct UiDrawCommand {
    const UiTexture* texture = nullptr;  // null: untextured
    bool clipped = false;
    UiRect clip;  // scissor rectangle in screen pixels, when clipped
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;  // a multiple of 3
};

class UiDrawList {
public:
    int screenWidth = 0, screenHeight = 0;
    std::vector<UiVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<UiDrawCommand> commands;

    void Clear();
    // A quad; `uv` spans the texture region (uv.y = top edge of the region in the bitmap).
    void AddQuad(const UiRect& rect, const UiRect& uv, const Color& color, const UiTexture* texture,
                 const UiRect* clip = nullptr);
    // Starts (or continues) a command for texture/clip and returns the index of the next
    // vertex; follow with AddVertex and AddTriangle.
    uint32_t Begin(const UiTexture* texture, const UiRect* clip = nullptr);
    void AddVertex(Vector2 position, Vector2 uv, const Color& color) { vertices.push_back({position, uv, color}); }
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c);

    size_t TriangleCount() const { return indices.size() / 3; }
};

// The list of the last frame's UI. Empty before the first frame and without an Engine.
const UiDrawList& CurrentDrawList();

}  // namespace engine::ui

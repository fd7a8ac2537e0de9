#pragma once
// Textures of the render model. Texture2D holds RGBA8 pixels on the CPU (row 0 is the
// bottom row, as texture coordinate v = 0); the GL backend uploads them when their
// version changes. RenderTexture is an image the GPU draws into (a camera target, a
// temporary of an image effect), with an optional depth attachment.
#include "engine/core/Math.h"
#include "engine/render/Geometry.h"
#include "engine/serialize/Asset.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class FilterMode { Point, Bilinear };
enum class TextureWrapMode { Repeat, Clamp };
template <> struct EnumNames<FilterMode> { static const EnumInfo* Get(); };
template <> struct EnumNames<TextureWrapMode> { static const EnumInfo* Get(); };

class Texture : public Asset {
public:
    int Width() const { return width_; }
    int Height() const { return height_; }
    FilterMode filterMode = FilterMode::Bilinear;
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;
    // Grows whenever the contents or size change, so the backend knows to re-upload.
    uint64_t Version() const { return version_; }
    void VisitFields(FieldVisitor& v) override;

protected:
    void Touch() { ++version_; }
    int width_ = 0, height_ = 0;
    uint64_t version_ = 1;
};

// What a data-asset Texture2D is made of when it has no pixels of its own.
enum class TexturePattern { Solid, VerticalGradient, Checker, SoftDot };
template <> struct EnumNames<TexturePattern> { static const EnumInfo* Get(); };

class Texture2D final : public Texture {
    ENGINE_COMPONENT(Texture2D)
public:
    Texture2D() = default;
    Texture2D(int width, int height, const Color& fill = Color::Clear());

    void Resize(int width, int height, const Color& fill = Color::Clear());
    Color GetPixel(int x, int y) const;  // clamped to the edges; clear when empty
    void SetPixel(int x, int y, const Color& c);
    // Bilinear sample at texture coordinates (clamped).
    Color GetPixelBilinear(float u, float v) const;
    // RGBA8, width * height * 4 bytes, bottom row first.
    const std::vector<uint8_t>& Pixels() const;
    std::vector<uint8_t>& MutablePixels();
    void SetPixels(int width, int height, std::vector<uint8_t> rgba);
    // Marks the pixels changed (after MutablePixels/SetPixel) so the GPU copy follows.
    void Apply() { Touch(); }

    // Decodes a PNG/JPEG/BMP/TGA image from memory. False (with the reason) when it is not
    // an image stb can read.
    bool LoadImage(const uint8_t* data, size_t size, std::string* error = nullptr);
    // Reads a rectangle of the active render target into this texture at (destX, destY).
    // Needs a GPU; false (and a warning) without one.
    bool ReadPixels(const RectInt& source, int destX, int destY);

    static std::unique_ptr<Texture2D> Solid(int width, int height, const Color& c);
    // Top colour at the top row, bottom colour at row 0.
    static std::unique_ptr<Texture2D> VerticalGradient(int width, int height, const Color& top, const Color& bottom);
    static std::unique_ptr<Texture2D> Checker(int width, int height, int cells, const Color& a, const Color& b);
    // A white disc fading to transparent at the rim (particles, blob shadows).
    static std::unique_ptr<Texture2D> SoftDot(int size);

    // ---- data-asset form: pixels come from an image file or a pattern on first use ----
    std::string file;  // path below the asset folder ("demo/sky.png"); no "..", not absolute
    TexturePattern pattern = TexturePattern::Solid;
    Color color = Color::White();
    Color color2 = Color::Black();
    int cells = 8;
    int sizeX = 0, sizeY = 0;  // pattern size; 0 means 4
    void VisitFields(FieldVisitor& v) override;

private:
    void EnsurePixels() const;
    mutable std::vector<uint8_t> pixels_;
    mutable bool generated_ = false;
};

enum class RenderTextureFormat { ARGB32, ARGBHalf, ARGBFloat };

struct RenderTextureDescriptor {
    int width = 0, height = 0;
    int depthBufferBits = 24;  // 0: colour only
    RenderTextureFormat format = RenderTextureFormat::ARGB32;
    bool operator==(const RenderTextureDescriptor&) const = default;
};

class RenderTexture final : public Texture {
    ENGINE_COMPONENT(RenderTexture)
public:
    RenderTexture() = default;
    RenderTexture(int width, int height, int depthBufferBits = 24,
                  RenderTextureFormat format = RenderTextureFormat::ARGB32);
    explicit RenderTexture(const RenderTextureDescriptor& d) : RenderTexture(d.width, d.height, d.depthBufferBits, d.format) {}

    RenderTextureDescriptor Descriptor() const { return {width_, height_, depth_, format_}; }
    int DepthBufferBits() const { return depth_; }
    RenderTextureFormat Format() const { return format_; }
    void SetSize(int width, int height);
    void VisitFields(FieldVisitor& v) override;

    // The render target that Graphics calls and ReadPixels use; null is the current
    // camera's output (or the frame when no camera is rendering).
    static RenderTexture* Active();
    static void SetActive(RenderTexture* rt);

    // A texture from the engine's pool of temporaries; give it back with ReleaseTemporary.
    static RenderTexture* GetTemporary(int width, int height, int depthBufferBits = 0,
                                       RenderTextureFormat format = RenderTextureFormat::ARGB32);
    static RenderTexture* GetTemporary(const RenderTextureDescriptor& d) {
        return GetTemporary(d.width, d.height, d.depthBufferBits, d.format);
    }
    static void ReleaseTemporary(RenderTexture* rt);

    // Reads the whole image back: RGBA8 bottom row first, or RGBA floats. Needs a GPU.
    bool ReadPixels(std::vector<uint8_t>& rgba) const;
    bool ReadPixelsFloat(std::vector<float>& rgba) const;

private:
    int depth_ = 24;
    RenderTextureFormat format_ = RenderTextureFormat::ARGB32;
};

}  // namespace engine

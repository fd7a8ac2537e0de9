/*
 * Holds the CPU side of textures. A Texture2D gets its pixels from code, or from an image file or
 * a pattern when EnsurePixels first needs them; until then its width and height are still 0. Each
 * change of content that calls Touch raises the version, which tells the renderer to upload again.
 * A RenderTexture has no pixels here: its read-back goes through the device of the running
 * RenderSystem, and one of them can be the active target.
 */
#include "engine/render/Texture.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/RenderSystem.h"
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_HDR
#define STBI_NO_PIC
#define STBI_NO_PNM
#define STBI_NO_PSD
#define STBI_NO_GIF
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace engine {

ENGINE_REGISTER_TYPE(Texture2D);
ENGINE_REGISTER_TYPE(RenderTexture);

const EnumInfo* EnumNames<FilterMode>::Get() {
    static const EnumInfo info{{{"Point", 0}, {"Bilinear", 1}}};
    return &info;
}
const EnumInfo* EnumNames<TextureWrapMode>::Get() {
    static const EnumInfo info{{{"Repeat", 0}, {"Clamp", 1}}};
    return &info;
}
const EnumInfo* EnumNames<TexturePattern>::Get() {
    static const EnumInfo info{{{"Solid", 0}, {"VerticalGradient", 1}, {"Checker", 2}, {"SoftDot", 3}}};
    return &info;
}

namespace {
// Clamps first, so colours brighter than 1 do not wrap around, then rounds: 0.5 becomes 127.5 and
// is stored as 128.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
float FromByte(uint8_t b) { return b / 255.0f; }
}  // namespace

void Texture::VisitFields(FieldVisitor& v) {
    v("filterMode", filterMode);
    v("wrapMode", wrapMode);
}

// ---------------------------------------------------------------- Texture2D

Texture2D::Texture2D(int width, int height, const Color& fill) { Resize(width, height, fill); }

// Throws the old pixels away and fills the new size with one colour. Negative sizes count as 0,
// which leaves an empty texture.
void Texture2D::Resize(int width, int height, const Color& fill) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    pixels_.assign(static_cast<size_t>(width_) * height_ * 4, 0);
    const uint8_t c[4] = {ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), ToByte(fill.a)};
    for (size_t i = 0; i < pixels_.size(); i += 4) std::copy(c, c + 4, pixels_.begin() + static_cast<long>(i));
    // Pixels set by code count as made, so EnsurePixels will not replace them with the file or
    // pattern.
    generated_ = true;
    Touch();
}

const std::vector<uint8_t>& Texture2D::Pixels() const {
    EnsurePixels();
    return pixels_;
}

// The caller must keep the length at width * height * 4, and must call Apply afterwards, since
// writing through the reference does not raise the version.
std::vector<uint8_t>& Texture2D::MutablePixels() {
    EnsurePixels();
    return pixels_;
}

void Texture2D::SetPixels(int width, int height, std::vector<uint8_t> rgba) {
    // A wrong length is refused as a whole and the old image stays; a 2x3 image needs exactly 24
    // bytes.
    if (width < 0 || height < 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
        Log::Error("Texture2D '{}': SetPixels needs {}x{}x4 bytes, got {}", name, width, height, rgba.size());
        return;
    }
    width_ = width;
    height_ = height;
    pixels_ = std::move(rgba);
    generated_ = true;
    Touch();
}

Color Texture2D::GetPixel(int x, int y) const {
    EnsurePixels();
    if (width_ <= 0 || height_ <= 0) return Color::Clear();
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    return {FromByte(p[0]), FromByte(p[1]), FromByte(p[2]), FromByte(p[3])};
}

// Points outside the image are ignored, unlike in GetPixel, which clamps them. The version stays
// as it is until Apply.
void Texture2D::SetPixel(int x, int y, const Color& c) {
    EnsurePixels();
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = ToByte(c.a);
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
    EnsurePixels();
    if (width_ <= 0 || height_ <= 0) return Color::Clear();
    // Pixel centres lie at half steps, hence the 0.5. With a width of 4, u = 0.5 gives fx = 1.5,
    // an even mix of columns 1 and 2. At u = 0, x0 is -1, and GetPixel clamps it to column 0.
    float fx = std::clamp(u, 0.0f, 1.0f) * width_ - 0.5f;
    float fy = std::clamp(v, 0.0f, 1.0f) * height_ - 0.5f;
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    float tx = fx - x0, ty = fy - y0;
    Color a = Color::Lerp(GetPixel(x0, y0), GetPixel(x0 + 1, y0), tx);
    Color b = Color::Lerp(GetPixel(x0, y0 + 1), GetPixel(x0 + 1, y0 + 1), tx);
    return Color::Lerp(a, b, ty);
}

// Replaces size and pixels through SetPixels, which also raises the version. After a failure the
// texture is as it was.
bool Texture2D::LoadImage(const uint8_t* data, size_t size, std::string* error) {
    int w = 0, h = 0, n = 0;
    stbi_set_flip_vertically_on_load_thread(1);  // our row 0 is the bottom row
    // The last argument asks for 4 channels whatever the file holds, so the buffer has w * h * 4
    // bytes; stb owns it until stbi_image_free.
    uint8_t* px = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, 4);
    if (!px) {
        if (error) *error = std::string("not a readable image: ") + stbi_failure_reason();
        return false;
    }
    SetPixels(w, h, std::vector<uint8_t>(px, px + static_cast<size_t>(w) * h * 4));
    stbi_image_free(px);
    return true;
}

// Copies part of the active target into the CPU pixels only. The version is not raised here, so
// Apply has to follow before the GPU copy shows the change.
bool Texture2D::ReadPixels(const RectInt& source, int destX, int destY) {
    RenderSystem* rs = RenderSystem::Current();
    if (!rs || !rs->Device()) {
        Log::Warning("Texture2D.ReadPixels: no GPU in this run, nothing read");
        return false;
    }
    std::vector<uint8_t> rgba;
    if (!rs->Device()->ReadActiveTarget(source, rgba)) return false;
    EnsurePixels();
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            int tx = destX + x, ty = destY + y;
            // Pixels that fall outside this texture are left out one by one, so a rectangle may
            // hang over an edge.
            if (tx < 0 || ty < 0 || tx >= width_ || ty >= height_) continue;
            const uint8_t* s = &rgba[(static_cast<size_t>(y) * source.width + x) * 4];
            std::copy(s, s + 4, &pixels_[(static_cast<size_t>(ty) * width_ + tx) * 4]);
        }
    return true;
}

std::unique_ptr<Texture2D> Texture2D::Solid(int width, int height, const Color& c) {
    return std::make_unique<Texture2D>(width, height, c);
}

std::unique_ptr<Texture2D> Texture2D::VerticalGradient(int width, int height, const Color& top, const Color& bottom) {
    auto t = std::make_unique<Texture2D>(width, height);
    for (int y = 0; y < height; ++y) {
        // Row 0 gets the bottom colour and the last row the top one: with a height of 5, row 1 is
        // a quarter of the way up. A single row takes the bottom colour, which avoids dividing by
        // 0.
        Color c = Color::Lerp(bottom, top, height > 1 ? static_cast<float>(y) / (height - 1) : 0.0f);
        for (int x = 0; x < width; ++x) t->SetPixel(x, y, c);
    }
    return t;
}

std::unique_ptr<Texture2D> Texture2D::Checker(int width, int height, int cells, const Color& a, const Color& b) {
    auto t = std::make_unique<Texture2D>(width, height);
    cells = std::max(1, cells);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer division finds the cell: with a width of 8 and 4 cells, columns 0 and 1 are
            // cell 0, columns 2 and 3 cell 1. An odd sum of the two cell numbers picks colour b.
            int cx = x * cells / std::max(1, width), cy = y * cells / std::max(1, height);
            t->SetPixel(x, y, ((cx + cy) & 1) ? b : a);
        }
    return t;
}

std::unique_ptr<Texture2D> Texture2D::SoftDot(int size) {
    auto t = std::make_unique<Texture2D>(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Maps pixel centres to the range -1 to 1, so the dot is symmetric for even and odd
            // sizes.
            float dx = (x + 0.5f) / size * 2.0f - 1.0f, dy = (y + 0.5f) / size * 2.0f - 1.0f;
            float r = std::sqrt(dx * dx + dy * dy);
            // Fully opaque up to a radius of 0.2 and clear from 1 on. Squaring softens the rim: at
            // 0.6 a is 0.5 and the stored alpha 0.25.
            float a = 1.0f - std::clamp((r - 0.2f) / 0.8f, 0.0f, 1.0f);
            t->SetPixel(x, y, Color(1, 1, 1, a * a));
        }
    // With Repeat, filtering at one edge would mix in pixels from the opposite one.
    t->wrapMode = TextureWrapMode::Clamp;
    return t;
}

// Visiting the fields of a texture that names a file or a size marks the pixels as not made, so
// the next use builds them again. With neither, existing pixels are kept.
void Texture2D::VisitFields(FieldVisitor& v) {
    Texture::VisitFields(v);
    v("file", file);
    v("pattern", pattern);
    v("color", color);
    v("color2", color2);
    v("cells", cells);
    v("width", sizeX);
    v("height", sizeY);
    // Fields may have changed what the pixels are made of.
    if (!file.empty() || sizeX > 0 || sizeY > 0) {
        generated_ = false;
        Touch();
    }
}

// Builds the pixels of a data asset at first use. It is const because readers call it, and it
// changes the object through const_cast and mutable members.
void Texture2D::EnsurePixels() const {
    if (generated_) return;
    // Set before the work starts, so a bad file is tried and logged once, not at each access.
    generated_ = true;
    auto* self = const_cast<Texture2D*>(this);
    if (!file.empty()) {
        namespace fs = std::filesystem;
        fs::path rel(file);
        // Joining an absolute path to the asset folder would replace the folder, so such paths are
        // refused. So is a part that is exactly "..", as in "a/../b"; a name like "a..b" is
        // allowed.
        bool escapes = rel.is_absolute();
        for (const auto& part : rel)
            if (part == "..") escapes = true;
        if (escapes) {
            Log::Error("Texture2D '{}': image path '{}' must stay inside the asset folder", name, file);
        } else {
            fs::path path = fs::path(SKYCLIMB_ASSET_DIR) / rel;
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                Log::Error("Texture2D '{}': cannot open image '{}'", name, path.string());
            } else {
                std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                std::string err;
                // On success SetPixels has already set size, pixels and version, so nothing is
                // left to do.
                if (self->LoadImage(bytes.data(), bytes.size(), &err)) return;
                Log::Error("Texture2D '{}': {}: {}", name, path.string(), err);
            }
        }
        // A magenta placeholder makes the bad texture visible without failing.
        self->Resize(4, 4, Color(1, 0, 1, 1));
        return;
    }
    int w = sizeX > 0 ? sizeX : 4, h = sizeY > 0 ? sizeY : 4;
    std::unique_ptr<Texture2D> t;
    switch (pattern) {
        case TexturePattern::Solid: t = Solid(w, h, color); break;
        case TexturePattern::VerticalGradient: t = VerticalGradient(w, h, color, color2); break;
        case TexturePattern::Checker: t = Checker(w, h, cells, color, color2); break;
        // The dot is always square and takes the larger of the two sides.
        case TexturePattern::SoftDot: t = SoftDot(std::max(w, h)); break;
    }
    // Only size and pixels are taken over; filter and wrap mode remain those of the asset.
    self->width_ = t->width_;
    self->height_ = t->height_;
    self->pixels_ = std::move(t->pixels_);
    self->Touch();
}

// ---------------------------------------------------------------- RenderTexture

namespace {
Ref<RenderTexture> g_active;
}

RenderTexture::RenderTexture(int width, int height, int depthBufferBits, RenderTextureFormat format)
    : depth_(depthBufferBits), format_(format) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    wrapMode = TextureWrapMode::Clamp;
}

// Raising the version makes the renderer drop the GPU image and make one of the new size, so the
// old contents are lost.
void RenderTexture::SetSize(int width, int height) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    Touch();
}

void RenderTexture::VisitFields(FieldVisitor& v) {
    Texture::VisitFields(v);
    v("width", width_);
    v("height", height_);
    v("depth", depth_);
    Touch();
}

RenderTexture* RenderTexture::Active() { return g_active.Get(); }
void RenderTexture::SetActive(RenderTexture* rt) { g_active.Reset(rt); }

// Gives null when no engine is running, so callers have to check the result.
RenderTexture* RenderTexture::GetTemporary(int width, int height, int depthBufferBits, RenderTextureFormat format) {
    RenderSystem* rs = RenderSystem::Current();
    if (!rs) {
        Log::Error("RenderTexture.GetTemporary: no engine is running");
        return nullptr;
    }
    return rs->GetTemporary({width, height, depthBufferBits, format});
}

void RenderTexture::ReleaseTemporary(RenderTexture* rt) {
    if (RenderSystem* rs = RenderSystem::Current()) rs->ReleaseTemporary(rt);
}

// Works on the GPU image, so it fails in a run without a device and then leaves rgba alone.
bool RenderTexture::ReadPixels(std::vector<uint8_t>& rgba) const {
    RenderSystem* rs = RenderSystem::Current();
    if (!rs || !rs->Device()) {
        Log::Warning("RenderTexture.ReadPixels: no GPU in this run, nothing read");
        return false;
    }
    return rs->Device()->ReadTexture(*this, rgba);
}

bool RenderTexture::ReadPixelsFloat(std::vector<float>& rgba) const {
    RenderSystem* rs = RenderSystem::Current();
    if (!rs || !rs->Device()) {
        Log::Warning("RenderTexture.ReadPixels: no GPU in this run, nothing read");
        return false;
    }
    return rs->Device()->ReadTextureFloat(*this, rgba);
}

}  // namespace engine

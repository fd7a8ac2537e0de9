#pragma once
// Font: DejaVu Sans for body text and the rounded Comfortaa Bold for bold text (headers,
// buttons; DejaVu Sans Bold when Comfortaa is not installed, and for the glyphs it lacks),
// through stb_truetype, rasterised on demand into
// one glyph atlas shared by all fonts and sizes. Glyph positions are in pixels with y up
// from the baseline; atlas regions are in atlas pixels (top-left origin).
//
// The atlas starts at 512x512 and grows, twice as tall then twice as wide, up to 4096x4096
// as glyphs arrive (regions stay where they are); when even that is full it is cleared,
// Generation() changes, and every cached text layout must be rebuilt.
#include "engine/ui/UiDrawList.h"
#include <cstdint>
#include <memory>
#include <string>

namespace engine::ui {

enum class FontStyle { Normal, Bold };

struct Glyph {
    UiRect atlasRect;           // pixels in the atlas; empty for blank glyphs (space)
    Vector2 offset{0.0f};       // bottom-left of the bitmap from the pen on the baseline
    Vector2 size{0.0f};         // bitmap size in pixels
    float advance = 0;          // pen advance in pixels
};

class Font {
public:
    ~Font();
    // The font of the style, loaded on first use; null when its file cannot be read
    // (logged once).
    static Font* Get(FontStyle style);

    // Metrics at a pixel size (the em square is `pixelSize` pixels).
    float Ascent(int pixelSize) const;
    float Descent(int pixelSize) const;  // negative: below the baseline
    float LineHeight(int pixelSize) const;
    float Advance(uint32_t codepoint, int pixelSize) const;
    // Rasterises the glyph into the atlas if needed.
    const Glyph& GetGlyph(uint32_t codepoint, int pixelSize);

    static UiTexture& Atlas();
    static uint64_t Generation();

    struct Impl;

private:
    explicit Font(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Decodes UTF-8; malformed bytes become U+FFFD.
std::u32string DecodeUtf8(const std::string& s);

}  // namespace engine::ui

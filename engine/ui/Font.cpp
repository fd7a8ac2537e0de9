#include "engine/ui/Font.h"
#include "engine/core/Log.h"
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace engine::ui {

namespace {
constexpr int kPad = 1;  // empty pixels around each glyph, so bilinear sampling does not bleed
constexpr int kFirstSize = 512, kMaxSize = 4096;

// Shelf packer over the shared atlas texture.
struct GlyphAtlas {
    // Grey and coverage (white glyphs on transparent black): two bytes a pixel.
    std::shared_ptr<UiTexture> texture = std::make_shared<UiTexture>(kFirstSize, kFirstSize, UiTextureFormat::LuminanceAlpha8);
    int shelfX = 0, shelfY = 0, shelfH = 0;
    uint64_t generation = 1;

    // Finds room for w x h pixels; false when the atlas is at its largest and full.
    bool Place(int w, int h, int& outX, int& outY) {
        for (;;) {
            const int width = texture->width, height = texture->height;
            // On the current shelf, else on a new one below it; nothing moves until it fits,
            // so a wider atlas still offers the current shelf's new room.
            int x = shelfX, y = shelfY, rowH = shelfH;
            if (x + w > width) {
                y += shelfH;
                x = 0;
                rowH = 0;
            }
            if (w <= width && y + h <= height) {
                outX = x;
                outY = y;
                shelfX = x + w;
                shelfY = y;
                shelfH = std::max(rowH, h);
                return true;
            }
            if (width >= kMaxSize && height >= kMaxSize) return false;
            Grow();
        }
    }
    // Twice as tall first, then twice as wide: each step holds the glyphs where they are,
    // and the atlas grows by half its size or less (a square doubling held 2 MB where 1 did).
    void Grow() {
        const int oldW = texture->width, oldH = texture->height;
        const int w = oldH > oldW ? oldW * 2 : oldW, h = oldH > oldW ? oldH : oldH * 2;
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 2, 0);
        for (int y = 0; y < oldH; ++y)
            std::copy_n(&texture->rgba[static_cast<size_t>(y) * oldW * 2], oldW * 2, &px[static_cast<size_t>(y) * w * 2]);
        texture->rgba.swap(px);
        texture->width = w;
        texture->height = h;
        texture->MarkChanged();
    }
    void Reset() {
        std::fill(texture->rgba.begin(), texture->rgba.end(), uint8_t{0});
        texture->MarkChanged();
        shelfX = shelfY = shelfH = 0;
        ++generation;
    }
};
GlyphAtlas& TheAtlas() {
    static GlyphAtlas a;
    return a;
}

uint64_t GlyphKey(uint32_t cp, int px) { return (static_cast<uint64_t>(px) << 32) | cp; }
}  // namespace

struct Font::Impl {
    // The font file, mapped read-only: only the tables and glyphs in use are paged in
    // (a copy on the heap held all of each file, and then some).
    const unsigned char* data = nullptr;
    size_t size = 0;
    ~Impl() {
        if (data) munmap(const_cast<unsigned char*>(data), size);
    }
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;
    std::unordered_map<uint64_t, Glyph> glyphs;
    uint64_t generation = 0;
    // Glyphs this face lacks (arrows, symbols) come from here, at the same pixel size.
    std::unique_ptr<Impl> fallback;

    float Scale(int px) const { return stbtt_ScaleForMappingEmToPixels(&info, static_cast<float>(px)); }
    // The face that draws a code point: this one, else the fallback when it has it.
    const Impl& FaceFor(uint32_t cp) const {
        if (fallback && stbtt_FindGlyphIndex(&info, static_cast<int>(cp)) == 0 &&
            stbtt_FindGlyphIndex(&fallback->info, static_cast<int>(cp)) != 0)
            return *fallback;
        return *this;
    }
};

namespace {
// Reads a font file; null when it is missing or not a font.
std::unique_ptr<Font::Impl> LoadFace(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    void* map = MAP_FAILED;
    if (fstat(fd, &st) == 0 && st.st_size > 0)
        map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return nullptr;
    auto impl = std::make_unique<Font::Impl>();
    impl->data = static_cast<const unsigned char*>(map);
    impl->size = static_cast<size_t>(st.st_size);
    const int offset = stbtt_GetFontOffsetForIndex(impl->data, 0);
    if (offset < 0 || !stbtt_InitFont(&impl->info, impl->data, offset)) return nullptr;
    stbtt_GetFontVMetrics(&impl->info, &impl->ascent, &impl->descent, &impl->lineGap);
    return impl;
}
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Headers and buttons: the rounded Comfortaa (fonts-comfortaa) to go with the icons.
constexpr const char* kRoundedBold = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";
}  // namespace

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

Font* Font::Get(FontStyle style) {
    static std::unique_ptr<Font> fonts[2];
    static bool tried[2] = {false, false};
    int i = style == FontStyle::Bold ? 1 : 0;
    if (tried[i]) return fonts[i].get();
    tried[i] = true;
    std::unique_ptr<Impl> impl;
    if (i == 1) {
        impl = LoadFace(kRoundedBold);
        if (impl) impl->fallback = LoadFace(kDejaVuBold);
        else Log::Info("{}: not installed; bold text uses DejaVu Sans Bold", kRoundedBold);
    }
    const char* path = i ? kDejaVuBold : kDejaVu;
    if (!impl) impl = LoadFace(path);
    if (!impl) {
        Log::Error("{}: cannot load the font; text will not be drawn", path);
        return nullptr;
    }
    fonts[i].reset(new Font(std::move(impl)));
    return fonts[i].get();
}

float Font::Ascent(int px) const { return impl_->ascent * impl_->Scale(px); }
float Font::Descent(int px) const { return impl_->descent * impl_->Scale(px); }
float Font::LineHeight(int px) const { return (impl_->ascent - impl_->descent + impl_->lineGap) * impl_->Scale(px); }

float Font::Advance(uint32_t cp, int px) const {
    const Impl& face = impl_->FaceFor(cp);
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&face.info, static_cast<int>(cp), &adv, &lsb);
    return adv * face.Scale(px);
}

const Glyph& Font::GetGlyph(uint32_t cp, int px) {
    GlyphAtlas& atlas = TheAtlas();
    if (impl_->generation != atlas.generation) {
        impl_->glyphs.clear();
        impl_->generation = atlas.generation;
    }
    uint64_t key = GlyphKey(cp, px);
    if (auto it = impl_->glyphs.find(key); it != impl_->glyphs.end()) return it->second;

    Glyph g;
    const Impl& face = impl_->FaceFor(cp);
    float scale = face.Scale(px);
    g.advance = Advance(cp, px);
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBox(&face.info, static_cast<int>(cp), scale, scale, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    if (w > 0 && h > 0) {
        int ax, ay;
        if (!atlas.Place(w + 2 * kPad, h + 2 * kPad, ax, ay)) {
            // Full at the largest size: start over. Texts rebuild their layouts on the
            // generation change, which re-requests what they need.
            atlas.Reset();
            impl_->glyphs.clear();
            impl_->generation = atlas.generation;
            if (!atlas.Place(w + 2 * kPad, h + 2 * kPad, ax, ay)) return impl_->glyphs[key] = g;  // larger than the atlas
        }
        UiTexture& t = *atlas.texture;
        std::vector<unsigned char> cov(static_cast<size_t>(w) * h);
        stbtt_MakeCodepointBitmap(&face.info, cov.data(), w, h, w, scale, scale, static_cast<int>(cp));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &t.rgba[(static_cast<size_t>(ay + kPad + y) * t.width + ax + kPad + x) * 2];
                p[0] = 255;
                p[1] = cov[static_cast<size_t>(y) * w + x];
            }
        t.MarkChanged();
        g.atlasRect = {static_cast<float>(ax + kPad), static_cast<float>(ay + kPad), static_cast<float>(w),
                       static_cast<float>(h)};
        g.size = {static_cast<float>(w), static_cast<float>(h)};
        g.offset = {static_cast<float>(x0), static_cast<float>(-y1)};
    }
    return impl_->glyphs[key] = g;
}

UiTexture& Font::Atlas() { return *TheAtlas().texture; }
uint64_t Font::Generation() { return TheAtlas().generation; }

std::u32string DecodeUtf8(const std::string& s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

}  // namespace engine::ui

/*
 * Finds sprites by name and makes or loads them when first asked for. Find goes from the cheapest
 * source to the dearest: the registered map, the built-in shapes, the list of failed names, then
 * the disk. Files it loads join the registered map, so later requests stop at the first step.
 * Loading a file reads only its size and leaves a decode function in the texture for the pixels.
 */
#include "engine/ui/Sprite.h"
#include "engine/core/Log.h"
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO_WARNINGS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace engine::ui {

namespace {
// The process-wide state behind the static functions. Sprites loaded by Find share the registered
// map, so Clear drops them too; missing holds names that failed, which saves another disk check
// and a repeated error.
struct Library {
    std::map<std::string, std::shared_ptr<Sprite>> registered;
    std::map<std::string, std::shared_ptr<Sprite>> builtIn;
    std::set<std::string> missing;
};
Library& Lib() {
    static Library l;
    return l;
}

// A disc or ring of radius r (pixels) with a one-pixel soft edge.
std::shared_ptr<UiTexture> MakeRound(int size, float innerFraction) {
    auto t = std::make_shared<UiTexture>(size, size);
    float r = size * 0.5f, inner = r * innerFraction;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Distance from the pixel's centre, hence the 0.5, to the middle of the texture. For
            // size 128, r is 64: a distance of 63.5 gives alpha 0.5, and 64 or more gives 0.
            float d = std::hypot(x + 0.5f - r, y + 0.5f - r);
            float a = std::clamp(r - d, 0.0f, 1.0f);
            // The inner edge is softened the same way, and the smaller alpha wins. At
            // innerFraction 0.75 and r = 64 the hole has a radius of 48.
            if (innerFraction > 0) a = std::min(a, std::clamp(d - inner, 0.0f, 1.0f));
            uint8_t* p = &t->rgba[(static_cast<size_t>(y) * size + x) * 4];
            // The colour is white even where alpha is 0, so only alpha varies across the soft
            // edge.
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(std::lround(a * 255.0f));
        }
    return t;
}

std::shared_ptr<Sprite> BuiltIn(const std::string& name) {
    auto& b = Lib().builtIn;
    if (auto it = b.find(name); it != b.end()) return it->second;
    std::shared_ptr<UiTexture> tex;
    if (name == "White") {
        tex = std::make_shared<UiTexture>(4, 4);
        std::fill(tex->rgba.begin(), tex->rgba.end(), uint8_t{255});
    } else if (name == "Circle") {
        tex = MakeRound(64, 0.0f);
    } else if (name == "Ring") {
        tex = MakeRound(128, 0.75f);
    } else {
        return nullptr;
    }
    auto s = SpriteLibrary::Create(name, tex);
    b[name] = s;
    return s;
}
}  // namespace

UiRect Sprite::Uv() const {
    // Without a usable size the whole uv square is returned, which avoids a division by zero.
    // Otherwise a 32 x 64 region at (64, 0) of a 128 x 128 texture gives {0.5, 0, 0.25, 0.5}.
    if (!texture || texture->width <= 0 || texture->height <= 0) return {0, 0, 1, 1};
    float w = static_cast<float>(texture->width), h = static_cast<float>(texture->height);
    return {rect.x / w, rect.y / h, rect.width / w, rect.height / h};
}

std::shared_ptr<Sprite> SpriteLibrary::Create(const std::string& name, std::shared_ptr<UiTexture> texture, UiRect rect) {
    auto s = std::make_shared<Sprite>();
    s->name = name;
    if (rect.width <= 0 || rect.height <= 0)
        rect = {0, 0, static_cast<float>(texture ? texture->width : 0), static_cast<float>(texture ? texture->height : 0)};
    s->rect = rect;
    s->texture = std::move(texture);
    return s;
}

void SpriteLibrary::Register(std::shared_ptr<Sprite> sprite) {
    if (!sprite) return;
    Lib().missing.erase(sprite->name);
    // Replaces a sprite of the same name; holders of the old one keep it alive through their
    // shared_ptr.
    Lib().registered[sprite->name] = std::move(sprite);
}

void SpriteLibrary::Clear() {
    Lib().registered.clear();
    Lib().missing.clear();
}

std::shared_ptr<Sprite> SpriteLibrary::LoadFile(const std::string& path, const std::string& name) {
    // Only the header is read here; the pixels are decoded when the texture is first drawn.
    int w = 0, h = 0, n = 0;
    if (!stbi_info(path.c_str(), &w, &h, &n) || w <= 0 || h <= 0) {
        Log::Error("{}: cannot read the image ({})", path, stbi_failure_reason() ? stbi_failure_reason() : "unknown");
        return nullptr;
    }
    auto tex = std::make_shared<UiTexture>();
    tex->width = w;
    tex->height = h;
    // Path and size are captured by value because the function runs after LoadFile has returned.
    tex->decode = [path, w, h]() {
        std::vector<uint8_t> px;
        int dw = 0, dh = 0, dn = 0;
        unsigned char* data = stbi_load(path.c_str(), &dw, &dh, &dn, 4);
        // The sprite's rect and the texture's size were fixed from the header, so pixels of
        // another size are refused and the result stays empty.
        if (data && dw == w && dh == h) px.assign(data, data + static_cast<size_t>(w) * h * 4);
        else
            Log::Error("{}: cannot decode the image ({})", path,
                       !data ? (stbi_failure_reason() ? stbi_failure_reason() : "unknown") : "its size changed");
        stbi_image_free(data);
        return px;
    };
    return Create(name, tex);
}

std::shared_ptr<Sprite> SpriteLibrary::Find(const std::string& name) {
    if (name.empty()) return nullptr;
    Library& l = Lib();
    if (auto it = l.registered.find(name); it != l.registered.end()) return it->second;
    if (auto s = BuiltIn(name)) return s;
    // Comes after the registered and built-in lookups but before the disk, so a failed name costs
    // no file access until Clear or Register removes it.
    if (l.missing.count(name)) return nullptr;
    std::filesystem::path file = std::filesystem::path(SKYCLIMB_ASSET_DIR) / "ui" / (name + ".png");
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        if (auto s = LoadFile(file.string(), name)) {
            l.registered[name] = s;
            return s;
        }
    } else {
        Log::Error("Sprite \"{}\" not found (no registered sprite and no {})", name, file.string());
    }
    // Reached both when the file is absent and when LoadFile failed; each path has logged its own
    // error by now.
    l.missing.insert(name);
    return nullptr;
}

}  // namespace engine::ui
